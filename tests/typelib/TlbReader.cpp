#include "TlbReader.h"

#include <cstdio>
#include <cstring>
#include <utility>
#include <set>

namespace kvtlb {
namespace {

// The format's layout. A library starts with a header, the offsets of its type records, and a
// directory of fifteen segments; each type record points at a block of member records.
constexpr uint32_t kMagic1 = 0x5446534D; // "MSFT"
constexpr uint32_t kMagic2 = 0x00010002;
constexpr size_t kHeaderSize = 0x54;
constexpr uint32_t kHelpDllFlag = 0x100;
constexpr size_t kSegmentCount = 15;
constexpr size_t kTypeInfoSize = 0x64;
constexpr size_t kGuidEntrySize = 24;
constexpr size_t kImpInfoSize = 12;
constexpr size_t kRefRecordSize = 16;
constexpr size_t kTypeDescSize = 8;
constexpr size_t kParamInfoSize = 12;
constexpr size_t kFuncFixedSize = 24;
constexpr size_t kVarFixedSize = 20;
constexpr int32_t kImpInfoGuidFlag = 0x10000;
constexpr int kMaxTypeDepth = 32;
constexpr uint16_t kVtPtr = 26, kVtSafeArray = 27, kVtCArray = 28, kVtUserDefined = 29;

enum Segment {
    kSegTypeInfo = 0,
    kSegImpInfo = 1,
    kSegImpFiles = 2,
    kSegRefTab = 3,
    kSegGuidHash = 4,
    kSegGuid = 5,
    kSegNameHash = 6,
    kSegName = 7,
    kSegString = 8,
    kSegTypeDesc = 9,
    kSegArrayDesc = 10,
    kSegCustData = 11,
    kSegCDGuids = 12,
};

[[noreturn]] void Fail(const std::string& what) {
    throw TypeLibError(what);
}

class Parser {
public:
    explicit Parser(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    TypeLib Parse() {
        if (bytes_.size() < kHeaderSize) {
            Fail("shorter than a type library header");
        }
        if (U32(0) != kMagic1 || U32(4) != kMagic2) {
            Fail("not a type library in the MSFT format");
        }
        int32_t count = I32(0x20);
        if (count < 0 || count > 0xFFFF) {
            Fail("bad number of types");
        }
        count_ = count;
        uint32_t varflags = U32(0x14);
        size_t offsetsPos = kHeaderSize + ((varflags & kHelpDllFlag) ? 4 : 0);
        size_t segDirPos = offsetsPos + 4 * count_;
        for (size_t s = 0; s < kSegmentCount; ++s) {
            int32_t offset = I32(segDirPos + 16 * s);
            int32_t length = I32(segDirPos + 16 * s + 4);
            if (length < 0 ||
                (length > 0 && (offset < 0 || uint64_t(offset) + uint64_t(length) > bytes_.size()))) {
                Fail("segment " + std::to_string(s) + " lies outside the buffer");
            }
            segOffset_[s] = length > 0 ? size_t(offset) : 0;
            segLength_[s] = size_t(length);
        }
        if (segLength_[kSegTypeInfo] < count_ * kTypeInfoSize) {
            Fail("type record segment too short");
        }
        typeOffsets_.resize(count_);
        for (size_t i = 0; i < count_; ++i) {
            int32_t off = I32(offsetsPos + 4 * i);
            if (off < 0 || size_t(off) % kTypeInfoSize != 0 || size_t(off) / kTypeInfoSize >= count_) {
                Fail("bad type record offset");
            }
            typeOffsets_[i] = size_t(off);
        }

        TypeLib lib;
        lib.libid = GuidAt(I32(0x08));
        lib.lcid = U32(0x0C);
        lib.lcid2 = U32(0x10);
        lib.sysKind = int(varflags & 0xF);
        lib.versionMajor = U16(0x18);
        lib.versionMinor = U16(0x1A);
        lib.libFlags = U32(0x1C);
        lib.helpString = OptionalString(I32(0x24));
        lib.name = Name(I32(0x38));
        if (varflags & 0x10) {
            lib.helpFile = OptionalString(I32(0x3C));
        }
        ReadImports(lib);
        lib.types.resize(count_);
        for (size_t i = 0; i < count_; ++i) {
            ReadType(i, lib.types[i]);
        }
        return lib;
    }

private:
    // --- bounds-checked access -------------------------------------------------------------

    void Check(size_t pos, size_t n) const {
        if (pos > bytes_.size() || n > bytes_.size() - pos) {
            Fail("read outside the buffer");
        }
    }
    int32_t I32(size_t pos) const {
        Check(pos, 4);
        int32_t v;
        std::memcpy(&v, bytes_.data() + pos, 4);
        return v;
    }
    uint32_t U32(size_t pos) const { return uint32_t(I32(pos)); }
    int16_t I16(size_t pos) const {
        Check(pos, 2);
        int16_t v;
        std::memcpy(&v, bytes_.data() + pos, 2);
        return v;
    }
    uint16_t U16(size_t pos) const { return uint16_t(I16(pos)); }

    // The position of an entry of a segment, checked to lie within it.
    size_t SegPos(Segment s, int32_t off, size_t size) const {
        if (off < 0 || size_t(off) > segLength_[s] || size > segLength_[s] - size_t(off)) {
            Fail("offset " + std::to_string(off) + " outside segment " + std::to_string(int(s)));
        }
        return segOffset_[s] + size_t(off);
    }

    std::string Name(int32_t off) const {
        size_t pos = SegPos(kSegName, off, 12);
        size_t length = U32(pos + 8) & 0xFF;
        SegPos(kSegName, off, 12 + length);
        return std::string(reinterpret_cast<const char*>(bytes_.data() + pos + 12), length);
    }
    std::string OptionalName(int32_t off) const { return off == -1 ? std::string() : Name(off); }

    std::optional<std::string> OptionalString(int32_t off) const {
        if (off == -1) {
            return std::nullopt;
        }
        size_t pos = SegPos(kSegString, off, 2);
        size_t length = U16(pos);
        SegPos(kSegString, off, 2 + length);
        return std::string(reinterpret_cast<const char*>(bytes_.data() + pos + 2), length);
    }

    Guid GuidAt(int32_t off) const {
        size_t pos = SegPos(kSegGuid, off, kGuidEntrySize);
        Guid g;
        std::memcpy(g.bytes, bytes_.data() + pos, 16);
        return g;
    }

    // --- imports ----------------------------------------------------------------------------

    void ReadImports(TypeLib& lib) {
        for (size_t off = 0; off + 14 <= segLength_[kSegImpFiles];) {
            size_t pos = segOffset_[kSegImpFiles] + off;
            ImportedLib imp;
            imp.guid = GuidAt(I32(pos));
            imp.lcid = U32(pos + 4);
            imp.versionMajor = U16(pos + 8);
            imp.versionMinor = U16(pos + 10);
            size_t length = U16(pos + 12) >> 2;
            SegPos(kSegImpFiles, int32_t(off), 14 + length);
            imp.file.assign(reinterpret_cast<const char*>(bytes_.data() + pos + 14), length);
            importFileOffsets_.push_back(off);
            importFiles_.push_back(imp.file);
            lib.imports.push_back(imp);
            off += (14 + length + 3) & ~size_t(3);
        }
    }

    // --- references and type descriptions --------------------------------------------------

    TypeRef Href(int32_t href) const {
        TypeRef ref;
        if (href < 0) {
            Fail("missing type reference");
        }
        if (href & 1) {
            size_t pos = SegPos(kSegImpInfo, href & ~3, kImpInfoSize);
            int32_t flags = I32(pos);
            int32_t file = I32(pos + 4);
            int32_t target = I32(pos + 8);
            ref.imported = true;
            bool found = false;
            for (size_t f = 0; f < importFileOffsets_.size(); ++f) {
                if (int32_t(importFileOffsets_[f]) == file) {
                    ref.library = importFiles_[f];
                    found = true;
                }
            }
            if (!found) {
                Fail("import reference to an unknown library");
            }
            if (flags & kImpInfoGuidFlag) {
                ref.guid = GuidAt(target);
            } else {
                ref.index = target;
            }
            return ref;
        }
        if (size_t(href) % kTypeInfoSize != 0 || size_t(href) / kTypeInfoSize >= count_) {
            Fail("type reference " + std::to_string(href) + " names no type of the library");
        }
        ref.index = int(size_t(href) / kTypeInfoSize);
        return ref;
    }

    // A type is a basic type (negative: the variant type in the low bits) or the offset of a
    // type description.
    TypeDesc Type(int32_t type, int depth = 0) const {
        TypeDesc desc;
        if (type < 0) {
            desc.vt = uint16_t(type & 0x0FFF);
            return desc;
        }
        if (depth > kMaxTypeDepth) {
            Fail("type descriptions nest too deep");
        }
        size_t pos = SegPos(kSegTypeDesc, type, kTypeDescSize);
        desc.vt = U16(pos) & 0x0FFF;
        int32_t value = I32(pos + 4);
        switch (desc.vt) {
        case kVtPtr:
        case kVtSafeArray:
            desc.element.push_back(Type(value, depth + 1));
            break;
        case kVtCArray: {
            size_t apos = SegPos(kSegArrayDesc, value, 8);
            size_t dims = U16(apos + 4);
            SegPos(kSegArrayDesc, value, 8 + 8 * dims);
            desc.element.push_back(Type(I32(apos), depth + 1));
            for (size_t d = 0; d < dims; ++d) {
                desc.bounds.push_back(U32(apos + 8 + 8 * d));
            }
            break;
        }
        case kVtUserDefined:
            desc.ref = Href(value);
            break;
        default:
            break;
        }
        return desc;
    }

    // A constant: immediate (high bit set: variant type in bits 26-30, value in the low 26 bits)
    // or an entry of the custom-data segment (variant type, then the value).
    Value Constant(int32_t encoded) const {
        Value v;
        if (encoded < 0) {
            v.vt = uint16_t((uint32_t(encoded) >> 26) & 0x1F);
            v.number = int64_t(uint32_t(encoded) & 0x03FFFFFF);
            return v;
        }
        size_t pos = SegPos(kSegCustData, encoded, 2);
        v.vt = U16(pos);
        switch (v.vt) {
        case 2:  // VT_I2
        case 11: // VT_BOOL
            SegPos(kSegCustData, encoded, 4);
            v.number = I16(pos + 2);
            break;
        case 16: // VT_I1
            SegPos(kSegCustData, encoded, 3);
            v.number = int8_t(bytes_[pos + 2]);
            break;
        case 17: // VT_UI1
            SegPos(kSegCustData, encoded, 3);
            v.number = bytes_[pos + 2];
            break;
        case 18: // VT_UI2
            SegPos(kSegCustData, encoded, 4);
            v.number = U16(pos + 2);
            break;
        case 3:  // VT_I4
        case 10: // VT_ERROR
        case 22: // VT_INT
            SegPos(kSegCustData, encoded, 6);
            v.number = I32(pos + 2);
            break;
        case 19: // VT_UI4
        case 23: // VT_UINT
            SegPos(kSegCustData, encoded, 6);
            v.number = U32(pos + 2);
            break;
        default:
            break; // kept as its type only
        }
        return v;
    }

    // --- types ------------------------------------------------------------------------------

    void ReadType(size_t i, TypeInfo& t) {
        size_t pos = SegPos(kSegTypeInfo, int32_t(typeOffsets_[i]), kTypeInfoSize);
        uint32_t typekind = U32(pos);
        int kind = int(typekind & 0xF);
        if (kind > int(TypeKind::Union)) {
            Fail("unknown type kind");
        }
        t.kind = TypeKind(kind);
        t.alignment = int((typekind >> 11) & 0x1F);
        int32_t memoffset = I32(pos + 4);
        uint32_t elements = U32(pos + 24);
        int32_t posguid = I32(pos + 44);
        t.flags = U32(pos + 48);
        t.name = Name(I32(pos + 52));
        t.versionMajor = U16(pos + 56);
        t.versionMinor = U16(pos + 58);
        t.helpString = OptionalString(I32(pos + 60));
        int16_t implCount = I16(pos + 76);
        t.vtableSize = U16(pos + 78);
        t.size = U32(pos + 80);
        int32_t datatype1 = I32(pos + 84);
        if (posguid != -1) {
            t.guid = GuidAt(posguid);
        }
        if (implCount < 0) {
            Fail("negative number of implemented types");
        }

        if (t.kind == TypeKind::Coclass) {
            std::set<int32_t> seen;
            for (int32_t ref = datatype1; ref != -1 && t.implTypes.size() < size_t(implCount);) {
                if (!seen.insert(ref).second) {
                    Fail("reference list of " + t.name + " loops");
                }
                size_t rpos = SegPos(kSegRefTab, ref, kRefRecordSize);
                t.implTypes.push_back({Href(I32(rpos)), U32(rpos + 4)});
                ref = I32(rpos + 12);
            }
            if (t.implTypes.size() != size_t(implCount)) {
                Fail("coclass " + t.name + " lists fewer interfaces than it counts");
            }
        } else if ((t.kind == TypeKind::Interface || t.kind == TypeKind::Dispatch) && implCount > 0) {
            t.implTypes.push_back({Href(datatype1), 0});
        } else if (t.kind == TypeKind::Alias) {
            t.aliasOf = Type(datatype1);
        }

        size_t funcs = elements & 0xFFFF;
        size_t vars = elements >> 16;
        if (funcs + vars > 0) {
            ReadMembers(t, memoffset, funcs, vars);
        }
    }

    // A member block: its length, the records of the functions and then of the variables, then
    // member ids, name offsets and record offsets, one per member each.
    void ReadMembers(TypeInfo& t, int32_t memoffset, size_t funcs, size_t vars) {
        if (memoffset < 0) {
            Fail("bad member block of " + t.name);
        }
        size_t block = size_t(memoffset);
        int32_t infoLength = I32(block);
        size_t members = funcs + vars;
        if (infoLength < 0) {
            Fail("bad member block of " + t.name);
        }
        size_t recordsEnd = block + 4 + size_t(infoLength);
        size_t arrays = recordsEnd;
        Check(arrays, 12 * members);
        size_t pos = block + 4;
        for (size_t m = 0; m < members; ++m) {
            size_t recordSize = U32(pos) & 0xFFFF;
            bool isFunc = m < funcs;
            if (recordSize < (isFunc ? kFuncFixedSize : kVarFixedSize) || pos + recordSize > recordsEnd) {
                Fail("bad member record of " + t.name);
            }
            int32_t memberId = I32(arrays + 4 * m);
            std::string name = Name(I32(arrays + 4 * (members + m)));
            if (isFunc) {
                t.funcs.push_back(ReadFunc(pos, recordSize, name, memberId));
            } else {
                t.vars.push_back(ReadVar(pos, recordSize, name, memberId));
            }
            pos += recordSize;
        }
    }

    Func ReadFunc(size_t pos, size_t recordSize, const std::string& name, int32_t memberId) const {
        Func f;
        f.name = name;
        f.memberId = memberId;
        f.returnType = Type(I32(pos + 4));
        f.flags = U32(pos + 8) & 0xFFFF;
        f.vtableOffset = I16(pos + 12);
        uint32_t bits = U32(pos + 16);
        f.funcKind = int(bits & 0x7);
        f.invokeKind = int((bits >> 3) & 0xF);
        f.callConv = int((bits >> 8) & 0xF);
        bool hasDefaults = (bits & 0x1000) != 0;
        int16_t args = I16(pos + 20);
        f.optionalCount = I16(pos + 22);
        if (args < 0) {
            Fail("negative number of parameters of " + name);
        }
        size_t tail = size_t(args) * (kParamInfoSize + (hasDefaults ? 4 : 0));
        if (kFuncFixedSize + tail > recordSize) {
            Fail("parameters of " + name + " outside their record");
        }
        size_t optional = (recordSize - kFuncFixedSize - tail) / 4;
        if (optional > 1) {
            f.helpString = OptionalString(I32(pos + kFuncFixedSize + 4));
        }
        size_t params = pos + recordSize - size_t(args) * kParamInfoSize;
        size_t defaults = params - (hasDefaults ? size_t(args) * 4 : 0);
        for (int16_t a = 0; a < args; ++a) {
            Param p;
            p.type = Type(I32(params + kParamInfoSize * a));
            p.name = OptionalName(I32(params + kParamInfoSize * a + 4));
            p.flags = U32(params + kParamInfoSize * a + 8);
            if (hasDefaults && (p.flags & kParamHasDefault)) {
                p.defaultValue = Constant(I32(defaults + 4 * a));
            }
            f.params.push_back(std::move(p));
        }
        return f;
    }

    Var ReadVar(size_t pos, size_t recordSize, const std::string& name, int32_t memberId) const {
        Var v;
        v.name = name;
        v.memberId = memberId;
        v.type = Type(I32(pos + 4));
        v.flags = U32(pos + 8) & 0xFFFF;
        v.varKind = U16(pos + 12);
        int32_t offsValue = I32(pos + 16);
        if (v.varKind == kVarConst) {
            v.value = Constant(offsValue);
        } else {
            v.offset = offsValue;
        }
        if (recordSize >= kVarFixedSize + 8) {
            v.helpString = OptionalString(I32(pos + kVarFixedSize + 4));
        }
        return v;
    }

    std::span<const uint8_t> bytes_;
    size_t count_ = 0;
    size_t segOffset_[kSegmentCount] = {};
    size_t segLength_[kSegmentCount] = {};
    std::vector<size_t> typeOffsets_;
    std::vector<size_t> importFileOffsets_;
    std::vector<std::string> importFiles_;
};

} // namespace

std::string Guid::ToString() const {
    uint32_t d1;
    uint16_t d2, d3;
    std::memcpy(&d1, bytes, 4);
    std::memcpy(&d2, bytes + 4, 2);
    std::memcpy(&d3, bytes + 6, 2);
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(d1),
                  unsigned(d2), unsigned(d3), bytes[8], bytes[9], bytes[10], bytes[11], bytes[12], bytes[13],
                  bytes[14], bytes[15]);
    return text;
}

bool Guid::operator==(const Guid& other) const {
    return std::memcmp(bytes, other.bytes, 16) == 0;
}

const TypeInfo* TypeLib::Find(std::string_view typeName) const {
    for (const TypeInfo& t : types) {
        if (t.name == typeName) {
            return &t;
        }
    }
    return nullptr;
}

std::string TypeLib::Spell(const TypeRef& ref) const {
    if (ref.imported) {
        return ref.library + " " + (ref.guid ? ref.guid->ToString() : "#" + std::to_string(ref.index));
    }
    if (ref.index >= 0 && size_t(ref.index) < types.size()) {
        return types[ref.index].name;
    }
    return "?";
}

std::string TypeLib::Spell(const TypeDesc& type) const {
    std::string text = VariantTypeName(type.vt);
    switch (type.vt) {
    case kVtPtr:
    case kVtSafeArray:
        return text + "(" + (type.element.empty() ? "?" : Spell(type.element[0])) + ")";
    case kVtCArray: {
        text += "(" + (type.element.empty() ? "?" : Spell(type.element[0]));
        for (uint32_t b : type.bounds) {
            text += "[" + std::to_string(b) + "]";
        }
        return text + ")";
    }
    case kVtUserDefined:
        return text + "(" + Spell(type.ref) + ")";
    default:
        return text;
    }
}

std::string VariantTypeName(uint16_t vt) {
    static const char* const names[] = {
        "EMPTY", "NULL",     "I2",    "I4",        "R4",      "R8",          "CY",      "DATE",
        "BSTR",  "DISPATCH", "ERROR", "BOOL",      "VARIANT", "UNKNOWN",     "DECIMAL", nullptr,
        "I1",    "UI1",      "UI2",   "UI4",       "I8",      "UI8",         "INT",     "UINT",
        "VOID",  "HRESULT",  "PTR",   "SAFEARRAY", "CARRAY",  "USERDEFINED", "LPSTR",   "LPWSTR"};
    if (vt < sizeof names / sizeof names[0] && names[vt]) {
        return names[vt];
    }
    return "VT" + std::to_string(vt);
}

namespace {

const char* KindName(TypeKind kind) {
    static const char* const names[] = {"enum",     "record",  "module", "interface",
                                        "dispatch", "coclass", "alias",  "union"};
    const size_t i = size_t(kind);
    return i < sizeof names / sizeof names[0] ? names[i] : "?";
}

std::string Hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

std::string Quoted(const std::optional<std::string>& text) {
    return text ? "\"" + *text + "\"" : "(none)";
}

// A name from a table indexed by the number, or the number itself.
template <size_t N> std::string NameOf(const char* const (&names)[N], int value) {
    return value >= 0 && size_t(value) < N && names[value] ? names[value] : std::to_string(value);
}

std::string FuncKindName(int kind) {
    static const char* const names[] = {"virtual", "purevirtual", "nonvirtual", "static", "dispatch"};
    return NameOf(names, kind);
}

std::string VarKindName(int kind) {
    static const char* const names[] = {"perinstance", "static", "const", "dispatch"};
    return NameOf(names, kind);
}

std::string InvokeName(int invoke) {
    switch (invoke) {
    case kInvokeFunc:
        return "func";
    case kInvokePropertyGet:
        return "propget";
    case kInvokePropertyPut:
        return "propput";
    case kInvokePropertyPutRef:
        return "propputref";
    default:
        return std::to_string(invoke);
    }
}

// Parameter flags as "in|out|retval"; bits without a name stay as one hexadecimal rest.
std::string ParamFlagsText(uint32_t flags) {
    static const std::pair<uint32_t, const char*> names[] = {
        {kParamIn, "in"},         {kParamOut, "out"},           {kParamLcid, "lcid"},
        {kParamRetval, "retval"}, {kParamOptional, "optional"}, {kParamHasDefault, "hasdefault"}};
    std::string text;
    for (const auto& [bit, name] : names) {
        if (flags & bit) {
            text += (text.empty() ? "" : "|") + std::string(name);
            flags &= ~bit;
        }
    }
    if (flags)
        text += (text.empty() ? "" : "|") + Hex(flags);
    return text.empty() ? "none" : text;
}

std::string ValueText(const Value& v) {
    return std::to_string(v.number) + " " + VariantTypeName(v.vt);
}

} // namespace

std::string DumpTypeLib(const TypeLib& lib) {
    std::string out;
    auto line = [&out](int indent, const std::string& text) {
        out.append(size_t(indent) * 2, ' ');
        out += text;
        out += '\n';
    };
    line(0, "library " + lib.name + " " + lib.libid.ToString() + " version " +
                std::to_string(lib.versionMajor) + "." + std::to_string(lib.versionMinor) + " lcid " +
                Hex(lib.lcid) + " " + Hex(lib.lcid2) + " syskind " + std::to_string(lib.sysKind) + " flags " +
                Hex(lib.libFlags));
    line(1, "help " + Quoted(lib.helpString));
    line(1, "helpfile " + Quoted(lib.helpFile));
    for (const ImportedLib& import : lib.imports)
        line(1, "import " + import.file + " " + import.guid.ToString() + " version " +
                    std::to_string(import.versionMajor) + "." + std::to_string(import.versionMinor) +
                    " lcid " + Hex(import.lcid));
    for (size_t i = 0; i < lib.types.size(); ++i) {
        const TypeInfo& t = lib.types[i];
        line(0, "");
        line(0, "type " + std::to_string(i) + " " + KindName(t.kind) + " " + t.name + " " +
                    (t.guid ? t.guid->ToString() : "(no guid)") + " version " +
                    std::to_string(t.versionMajor) + "." + std::to_string(t.versionMinor) + " flags " +
                    Hex(t.flags));
        line(1, "help " + Quoted(t.helpString));
        line(1, "size " + std::to_string(t.size) + " alignment " + std::to_string(t.alignment) + " vtable " +
                    std::to_string(t.vtableSize));
        if (t.aliasOf)
            line(1, "alias of " + lib.Spell(*t.aliasOf));
        for (const ImplType& impl : t.implTypes)
            line(1, "implements " + lib.Spell(impl.ref) + " flags " + Hex(impl.flags));
        for (const Var& v : t.vars) {
            std::string text = "var " + v.name + " " + lib.Spell(v.type) + " kind " + VarKindName(v.varKind) +
                               " memid " + Hex(uint32_t(v.memberId)) + " flags " + Hex(v.flags);
            if (v.value)
                text += " value " + ValueText(*v.value);
            else
                text += " offset " + std::to_string(v.offset);
            line(1, text);
            if (v.helpString)
                line(2, "help " + Quoted(v.helpString));
        }
        for (const Func& f : t.funcs) {
            line(1, "func " + f.name + " slot " + std::to_string(f.vtableOffset / 8) + " offset " +
                        std::to_string(f.vtableOffset) + " memid " + Hex(uint32_t(f.memberId)));
            line(2, "kind " + FuncKindName(f.funcKind) + " invoke " + InvokeName(f.invokeKind) +
                        " callconv " + std::to_string(f.callConv) + " flags " + Hex(f.flags) + " optional " +
                        std::to_string(f.optionalCount));
            line(2, "returns " + lib.Spell(f.returnType));
            line(2, "help " + Quoted(f.helpString));
            for (const Param& p : f.params) {
                std::string text = "param " + (p.name.empty() ? std::string("(unnamed)") : p.name) + " " +
                                   lib.Spell(p.type) + " " + ParamFlagsText(p.flags);
                if (p.defaultValue)
                    text += " default " + ValueText(*p.defaultValue);
                line(2, text);
            }
        }
    }
    return out;
}

TypeLib ReadTypeLib(std::span<const uint8_t> bytes) {
    return Parser(bytes).Parse();
}

} // namespace kvtlb
