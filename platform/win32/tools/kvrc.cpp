// kvrc: the resource compiler step. Reads the resource list that kv_add_resources writes and
// produces a C++ source that embeds the resources in the module as one blob in the ELF section
// ".kvrsrc" (layout: platform/win32/src/resources.cpp), and registers it with the platform
// library when the module loads. Files are embedded with the assembler's .incbin, so that large
// files cost no compile time; string tables and the version block are built here.
//
//   kvrc LIST OUTPUT.cpp SYMBOL
//
// LIST has one resource per line, fields separated by tabs:
//   FILETYPE  DLL|APP
//   FILE      type name path        type/name: a number, #number, RT_xxx (types) or a word
//   STRING    id hex(UTF-8 text)
//   VERSION   a.b.c.d
//   PRODUCT_VERSION a.b.c.d
//   VSTRING   hex(UTF-8 key) hex(UTF-8 value)
//
// String tables are laid out as Windows lays them out (block id/16 + 1 of 16 strings, each a
// length word and its UTF-16 units). The version block is a real VS_VERSIONINFO: a
// VS_FIXEDFILEINFO with signature 0xFEEF04BD, file and product version, VOS_NT_WINDOWS32 and
// VFT_DLL or VFT_APP; a StringFileInfo block 040904B0 when strings are given; and
// VarFileInfo\Translation 0x0409/0x04B0. The blob is a header ("KVRSRC1", size, count), 20-byte
// entries (type, name, language, offset, length; names as counted UTF-16) and the data, 8-byte
// aligned. The generated source registers it with KvRegisterModuleResources from a constructor
// of priority 101, before the module's own static constructors, so that they may already use
// resources, and removes it again when the module unloads.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

[[noreturn]] void Fail(const std::string& message) {
    std::cerr << "kvrc: " << message << "\n";
    std::exit(1);
}

std::vector<std::string> SplitTabs(const std::string& line, size_t maxFields) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (fields.size() + 1 < maxFields) {
        size_t tab = line.find('\t', start);
        if (tab == std::string::npos)
            break;
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    fields.push_back(line.substr(start));
    return fields;
}

std::string FromHex(const std::string& hex) {
    if (hex.size() % 2)
        Fail("bad hex text in the resource list");
    std::string out;
    for (size_t i = 0; i < hex.size(); i += 2)
        out.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::u16string Utf16(const std::string& s) {
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char b = (unsigned char)s[i];
        uint32_t cp;
        int extra;
        if (b < 0x80) {
            cp = b;
            extra = 0;
        } else if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F;
            extra = 1;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F;
            extra = 2;
        } else if ((b & 0xF8) == 0xF0) {
            cp = b & 0x07;
            extra = 3;
        } else {
            Fail("text is not UTF-8");
        }
        if (extra && i + extra >= s.size())
            Fail("text is not UTF-8");
        for (int k = 1; k <= extra; ++k) {
            unsigned char c = (unsigned char)s[i + k];
            if ((c & 0xC0) != 0x80)
                Fail("text is not UTF-8");
            cp = (cp << 6) | (c & 0x3F);
        }
        i += 1 + extra;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
    }
    return out;
}

struct Id {
    bool isId = true;
    uint32_t id = 0;
    std::u16string name;
};

Id ParseId(const std::string& token, bool isType) {
    static const std::map<std::string, uint32_t> types = {
        {"RT_CURSOR", 1},      {"RT_BITMAP", 2},     {"RT_ICON", 3},          {"RT_MENU", 4},
        {"RT_DIALOG", 5},      {"RT_STRING", 6},     {"RT_FONTDIR", 7},       {"RT_FONT", 8},
        {"RT_ACCELERATOR", 9}, {"RT_RCDATA", 10},    {"RT_MESSAGETABLE", 11}, {"RT_GROUP_CURSOR", 12},
        {"RT_GROUP_ICON", 14}, {"RT_VERSION", 16},   {"RT_DLGINCLUDE", 17},   {"RT_PLUGPLAY", 19},
        {"RT_VXD", 20},        {"RT_ANICURSOR", 21}, {"RT_ANIICON", 22},      {"RT_HTML", 23},
        {"RT_MANIFEST", 24}};
    if (token.empty())
        Fail("empty resource type or name");
    Id r;
    if (isType) {
        auto it = types.find(token);
        if (it != types.end()) {
            r.id = it->second;
            return r;
        }
    }
    std::string digits = token[0] == '#' ? token.substr(1) : token;
    if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos) {
        unsigned long v = std::stoul(digits);
        if (v == 0 || v > 0xFFFF)
            Fail("resource id out of range: " + token);
        r.id = uint32_t(v);
        return r;
    }
    r.isId = false;
    r.name = Utf16(token);
    for (char16_t& c : r.name)
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - 32);
    if (r.name.size() > 0xFFFF)
        Fail("resource name too long");
    return r;
}

void Put16(std::string& out, uint16_t v) {
    out.append(reinterpret_cast<const char*>(&v), 2);
}
void Put32(std::string& out, uint32_t v) {
    out.append(reinterpret_cast<const char*>(&v), 4);
}
void Pad4(std::string& out) {
    while (out.size() % 4)
        out.push_back('\0');
}
void PutText(std::string& out, const std::u16string& s) {
    for (char16_t c : s)
        Put16(out, c);
    Put16(out, 0);
}

// One node of a VS_VERSIONINFO block: header, key, value, then the children, each child at a
// 4-byte boundary. wLength covers everything but the padding after the last child.
std::string VersionNode(const std::u16string& key, uint16_t type, const std::string& value,
                        uint16_t valueLength, const std::vector<std::string>& children) {
    std::string n;
    Put16(n, 0);
    Put16(n, valueLength);
    Put16(n, type);
    PutText(n, key);
    Pad4(n);
    n += value;
    for (const std::string& c : children) {
        Pad4(n);
        n += c;
    }
    if (n.size() > 0xFFFF)
        Fail("version block too large");
    uint16_t length = uint16_t(n.size());
    std::memcpy(n.data(), &length, 2);
    return n;
}

void ParseVersion(const std::string& text, uint32_t* ms, uint32_t* ls) {
    uint32_t part[4] = {0, 0, 0, 0};
    std::stringstream in(text);
    std::string piece;
    int k = 0;
    while (std::getline(in, piece, '.')) {
        if (k == 4 || piece.empty() || piece.find_first_not_of("0123456789") != std::string::npos ||
            std::stoul(piece) > 0xFFFF)
            Fail("bad version number: " + text);
        part[k++] = uint32_t(std::stoul(piece));
    }
    if (k == 0)
        Fail("bad version number: " + text);
    *ms = part[0] << 16 | part[1];
    *ls = part[2] << 16 | part[3];
}

std::string AsmString(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '\\' || c == '"')
            out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

// One line of assembler as a C++ string literal.
std::string Line(const std::string& s) {
    std::string out = "    \"";
    for (char c : s) {
        if (c == '\\' || c == '"')
            out.push_back('\\');
        out.push_back(c);
    }
    return out + "\\n\"\n";
}

struct Resource {
    Id type, name;
    std::string path;  // file to embed, or
    std::string bytes; // bytes built here
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 4)
        Fail("usage: kvrc LIST OUTPUT.cpp SYMBOL");
    std::ifstream list(argv[1]);
    if (!list)
        Fail(std::string("cannot read ") + argv[1]);
    std::string symbol = std::string("kv_rsrc_") + argv[3];
    bool app = false;
    std::vector<Resource> resources;
    std::map<uint32_t, std::array<std::u16string, 16>> stringBlocks;
    std::map<uint32_t, bool> stringSeen;
    std::string version, productVersion;
    std::vector<std::pair<std::u16string, std::u16string>> versionStrings;
    std::string line;
    while (std::getline(list, line)) {
        if (line.empty())
            continue;
        std::vector<std::string> f = SplitTabs(line, 4);
        const std::string& kind = f[0];
        if (kind == "FILETYPE" && f.size() == 2) {
            app = f[1] == "APP";
        } else if (kind == "FILE" && f.size() == 4) {
            struct stat st {};
            if (stat(f[3].c_str(), &st) != 0 || !S_ISREG(st.st_mode))
                Fail("resource file not found: " + f[3]);
            if (uint64_t(st.st_size) > 0x7FFFFFFFu)
                Fail("resource file too large: " + f[3]);
            resources.push_back(Resource{ParseId(f[1], true), ParseId(f[2], false), f[3], {}});
        } else if (kind == "STRING" && f.size() == 3) {
            if (f[1].empty() || f[1].size() > 5 || f[1].find_first_not_of("0123456789") != std::string::npos)
                Fail("a string id must be a number: " + f[1]);
            unsigned long n = std::stoul(f[1]);
            if (n > 0xFFFF || stringSeen[uint32_t(n)])
                Fail("string id out of range or given twice: " + f[1]);
            stringSeen[uint32_t(n)] = true;
            std::u16string text = Utf16(FromHex(f[2]));
            if (text.size() > 0xFFFF)
                Fail("string too long: " + f[1]);
            stringBlocks[uint32_t(n >> 4) + 1][n & 15] = text;
        } else if (kind == "VERSION" && f.size() == 2) {
            version = f[1];
        } else if (kind == "PRODUCT_VERSION" && f.size() == 2) {
            productVersion = f[1];
        } else if (kind == "VSTRING" && f.size() == 3) {
            versionStrings.emplace_back(Utf16(FromHex(f[1])), Utf16(FromHex(f[2])));
        } else {
            Fail("bad line in the resource list: " + line);
        }
    }
    for (auto& [block, strings] : stringBlocks) {
        Resource r;
        r.type.id = 6;
        r.name.id = block;
        for (const std::u16string& s : strings) {
            Put16(r.bytes, uint16_t(s.size()));
            for (char16_t c : s)
                Put16(r.bytes, c);
        }
        resources.push_back(std::move(r));
    }
    if (!version.empty()) {
        uint32_t fileMS, fileLS, prodMS, prodLS;
        ParseVersion(version, &fileMS, &fileLS);
        ParseVersion(productVersion.empty() ? version : productVersion, &prodMS, &prodLS);
        std::string fixed;
        for (uint32_t v : {0xFEEF04BDu, 0x00010000u, fileMS, fileLS, prodMS, prodLS, 0x3Fu, 0u, 0x00040004u,
                           app ? 1u : 2u, 0u, 0u, 0u})
            Put32(fixed, v);
        std::vector<std::string> children;
        if (!versionStrings.empty()) {
            std::vector<std::string> strings;
            for (auto& [key, value] : versionStrings) {
                std::string v;
                PutText(v, value);
                strings.push_back(VersionNode(key, 1, v, uint16_t(value.size() + 1), {}));
            }
            std::string table = VersionNode(u"040904B0", 1, "", 0, strings);
            children.push_back(VersionNode(u"StringFileInfo", 1, "", 0, {table}));
        }
        std::string translation;
        Put16(translation, 0x0409);
        Put16(translation, 0x04B0);
        std::string var = VersionNode(u"Translation", 0, translation, 4, {});
        children.push_back(VersionNode(u"VarFileInfo", 1, "", 0, {var}));
        Resource r;
        r.type.id = 16;
        r.name.id = 1;
        r.bytes = VersionNode(u"VS_VERSION_INFO", 0, fixed, 52, children);
        resources.push_back(std::move(r));
    }

    // The assembler text of the blob; offsets are label differences, resolved by the assembler.
    std::string s;
    s += Line(".pushsection .kvrsrc,\"a\",@progbits");
    s += Line(".balign 8");
    s += Line(".globl " + symbol);
    s += Line(".hidden " + symbol);
    s += Line(symbol + ":");
    s += Line(".ascii \"KVRSRC1\\0\"");
    s += Line(".long .Lkvrsrc_end - " + symbol);
    s += Line(".long " + std::to_string(resources.size()));
    auto idField = [&](const Id& id, const std::string& label) {
        return id.isId ? std::to_string(id.id) : "0x80000000 + (" + label + " - " + symbol + ")";
    };
    for (size_t i = 0; i < resources.size(); ++i) {
        std::string n = std::to_string(i);
        s += Line(".long " + idField(resources[i].type, ".Lkvrsrc_t" + n));
        s += Line(".long " + idField(resources[i].name, ".Lkvrsrc_n" + n));
        s += Line(".long 0");
        s += Line(".long .Lkvrsrc_d" + n + " - " + symbol);
        s += Line(".long .Lkvrsrc_e" + n + " - .Lkvrsrc_d" + n);
    }
    auto nameData = [&](const Id& id, const std::string& label) {
        if (id.isId)
            return;
        s += Line(label + ":");
        std::string shorts = ".short " + std::to_string(id.name.size());
        for (char16_t c : id.name)
            shorts += "," + std::to_string(unsigned(c));
        s += Line(shorts);
    };
    for (size_t i = 0; i < resources.size(); ++i) {
        nameData(resources[i].type, ".Lkvrsrc_t" + std::to_string(i));
        nameData(resources[i].name, ".Lkvrsrc_n" + std::to_string(i));
    }
    for (size_t i = 0; i < resources.size(); ++i) {
        std::string n = std::to_string(i);
        s += Line(".balign 8");
        s += Line(".Lkvrsrc_d" + n + ":");
        if (!resources[i].path.empty()) {
            s += Line(".incbin " + AsmString(resources[i].path));
        } else {
            const std::string& b = resources[i].bytes;
            for (size_t k = 0; k < b.size(); k += 24) {
                std::string bytes = ".byte ";
                for (size_t j = k; j < b.size() && j < k + 24; ++j)
                    bytes += (j > k ? "," : "") + std::to_string(unsigned((unsigned char)b[j]));
                s += Line(bytes);
            }
        }
        s += Line(".Lkvrsrc_e" + n + ":");
    }
    s += Line(".balign 8");
    s += Line(".Lkvrsrc_end:");
    s += Line(".popsection");

    std::string out;
    out += "// Generated by kvrc from " + std::string(argv[1]) + ". Do not edit.\n";
    out += "extern \"C\" const unsigned char " + symbol + "[] __attribute__((visibility(\"hidden\")));\n";
    out += "extern \"C\" void KvRegisterModuleResources(const void*) __attribute__((weak));\n";
    out += "extern \"C\" void KvUnregisterModuleResources(const void*) __attribute__((weak));\n\n";
    out += "__asm__(\n" + s + ");\n\n";
    out += "// Registered before the module's own static constructors run, removed after its destructors.\n";
    out += "__attribute__((constructor(101))) static void KvRegisterResources() {\n";
    out += "    if (KvRegisterModuleResources)\n        KvRegisterModuleResources(" + symbol + ");\n}\n";
    out += "__attribute__((destructor(101))) static void KvUnregisterResources() {\n";
    out += "    if (KvUnregisterModuleResources)\n        KvUnregisterModuleResources(" + symbol + ");\n}\n";

    std::string tmp = std::string(argv[2]) + ".tmp";
    {
        std::ofstream file(tmp, std::ios::binary | std::ios::trunc);
        file << out;
        if (!file.flush())
            Fail(std::string("cannot write ") + tmp);
    }
    if (std::rename(tmp.c_str(), argv[2]) != 0)
        Fail(std::string("cannot write ") + argv[2]);
    return 0;
}
