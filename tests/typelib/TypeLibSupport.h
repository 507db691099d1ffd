// Shared by the type-library tests: the built files, and the parameter lists of a library's
// methods written the way the interface tables write them ("[in] long X, [out, retval] IUnknown**
// SaveObject").
#pragma once

#include "TlbReader.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace kvtlb_test {

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string ReadText(const std::string& path) {
    std::vector<uint8_t> bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// The filter's library as the build made it, read once.
inline const kvtlb::TypeLib& FilterLibrary() {
    static const kvtlb::TypeLib lib = kvtlb::ReadTypeLib(ReadBytes(KV_TEST_TLB));
    return lib;
}

inline std::string TypeText(const kvtlb::TypeLib& lib, const kvtlb::TypeDesc& t) {
    switch (t.vt) {
    case 3:
        return "long";
    case 4:
        return "float";
    case 5:
        return "double";
    case 8:
        return "BSTR";
    case 9:
        return "IDispatch*";
    case 11:
        return "VARIANT_BOOL";
    case 12:
        return "VARIANT";
    case 13:
        return "IUnknown*";
    case 17:
        return "unsigned char";
    case 25:
        return "HRESULT";
    case 26:
        return TypeText(lib, t.element.at(0)) + "*";
    case 28: {
        std::string text = TypeText(lib, t.element.at(0));
        for (uint32_t b : t.bounds) {
            text += "[" + std::to_string(b) + "]";
        }
        return text;
    }
    case 29:
        return lib.Spell(t.ref);
    default:
        return lib.Spell(t);
    }
}

inline std::string ParamText(const kvtlb::TypeLib& lib, const kvtlb::Param& p) {
    std::vector<std::string> attrs;
    if (p.flags & kvtlb::kParamIn) {
        attrs.push_back("in");
    }
    if (p.flags & kvtlb::kParamOut) {
        attrs.push_back("out");
    }
    if (p.flags & kvtlb::kParamRetval) {
        attrs.push_back("retval");
    }
    if (p.flags & kvtlb::kParamOptional) {
        attrs.push_back("optional");
    }
    std::string text;
    if (!attrs.empty()) {
        text = "[";
        for (size_t i = 0; i < attrs.size(); ++i) {
            text += (i ? ", " : "") + attrs[i];
        }
        text += "] ";
    }
    text += TypeText(lib, p.type) + " " + (p.name.empty() ? "(unnamed)" : p.name);
    if (p.defaultValue) {
        text += " = " + std::to_string(p.defaultValue->number);
    }
    return text;
}

inline std::string ParamsText(const kvtlb::TypeLib& lib, const kvtlb::Func& f) {
    if (f.params.empty()) {
        return "(none)";
    }
    std::string text;
    for (size_t i = 0; i < f.params.size(); ++i) {
        text += (i ? ", " : "") + ParamText(lib, f.params[i]);
    }
    return text;
}

} // namespace kvtlb_test
