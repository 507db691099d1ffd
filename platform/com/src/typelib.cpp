// Type-library registration. The binary type library (the "MSFT" format that widl writes) is read
// only for what the registry needs: the library's identifier, version, locale, platform, flags,
// name and help string, and the identifier, name and kind of each of its types.
#include "comutil.h"

#include <oleauto.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Parses a binary type library into a LibraryInfo and writes or removes the matching keys under
// HKEY_CLASSES_ROOT. An image comes from the caller or from a module's resource; ReadImage runs
// Reader over it, and Register or Unregister then works from the result. Parsing finishes before
// the registry is touched, so a malformed image changes nothing there. Both directions build their
// key names with the same helpers, which must stay in step for removal to find what registration
// wrote. UnRegisterTypeLib starts from an identifier instead and finds the image through the
// registered path.
constexpr uint32_t kMagic = 0x5446534D; // "MSFT"
constexpr uint32_t kFormatVersion = 0x00010002;
constexpr size_t kHeaderSize = 0x54;
constexpr size_t kSegmentCount = 15;
constexpr size_t kTypeInfoSize = 0x64;
constexpr uint32_t kHelpDllFlag = 0x100;
// Indices into segments_, in the order of the segment directory. The remaining segments are loaded
// but not used.
enum Segment { kTypeInfoTable = 0, kGuidTable = 5, kNameTable = 7, kStringTable = 8 };

// Type kinds and type flags as the format stores them.
constexpr int kKindInterface = 3;
constexpr int kKindDispatch = 4;
// Either of these two flags makes Read treat a type as an automation interface.
constexpr uint32_t kFlagDual = 0x40;
constexpr uint32_t kFlagOleAutomation = 0x100;

// The marshallers Windows names for automation interfaces and for dispinterfaces.
const GUID kPSOAInterface = {0x00020424, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const GUID kPSDispatch = {0x00020420, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// One interface to register. Read picks proxyStub from the type's flags; Unregister needs just the
// iid.
struct InterfaceEntry {
    GUID iid;
    std::u16string name;
    GUID proxyStub;
};

// Filled by Reader::Read, which may leave it partly filled when it returns false, so use it only
// after success. An empty helpString makes Register fall back to name.
struct LibraryInfo {
    GUID libid;
    WORD major = 0, minor = 0;
    LCID lcid = 0;
    SYSKIND syskind = SYS_WIN64;
    WORD flags = 0;
    std::u16string name, helpString;
    std::vector<InterfaceEntry> interfaces; // those that registration writes
};

// Reads the format with every offset checked against the image.
class Reader {
public:
    // Keeps a pointer to the caller's bytes without copying them, so the image must outlive the
    // reader. The texts and identifiers in LibraryInfo are copies.
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool Read(LibraryInfo* info) {
        uint32_t magic, version, varflags, typeCount;
        int32_t libGuid, libName, helpString;
        uint32_t lcid, libVersion, libFlags;
        if (!U32(0x00, &magic) || magic != kMagic || !U32(0x04, &version) || version != kFormatVersion)
            return false;
        // Offsets into segments are read as signed because a negative one stands for an absent
        // entry.
        if (!I32(0x08, &libGuid) || !U32(0x0C, &lcid) || !U32(0x14, &varflags) || !U32(0x18, &libVersion) ||
            !U32(0x1C, &libFlags) || !U32(0x20, &typeCount) || !I32(0x24, &helpString) ||
            !I32(0x38, &libName))
            return false;
        // The segment directory follows the header, an optional help-DLL entry and one offset per
        // type.
        const uint64_t directory =
            kHeaderSize + ((varflags & kHelpDllFlag) ? 4 : 0) + uint64_t(typeCount) * 4;
        // Entries are 16 bytes apart, and the first two words are used. With 3 types and a
        // help-DLL entry the directory starts at 84 + 4 + 12 = 100, so the name table, index 7, is
        // described at 212.
        for (size_t i = 0; i < kSegmentCount; ++i) {
            int32_t offset, length;
            if (!I32(directory + i * 16, &offset) || !I32(directory + i * 16 + 4, &length))
                return false;
            segments_[i] = {offset, length};
        }
        // The identifier and the name are required: a negative offset fails here, whereas a
        // negative help string offset merely leaves that text empty.
        if (!Guid(libGuid, &info->libid) || !Name(libName, &info->name))
            return false;
        if (helpString >= 0 && !String(helpString, &info->helpString))
            return false;
        info->lcid = lcid;
        const uint32_t platform = varflags & 0xF;
        // Checked before the cast, so syskind holds one of the values from SYS_WIN16 to SYS_WIN64.
        if (platform > SYS_WIN64)
            return false;
        info->syskind = static_cast<SYSKIND>(platform);
        // The major version is in the low half: 0x00020001 is version 1.2.
        info->major = static_cast<WORD>(libVersion & 0xFFFF);
        info->minor = static_cast<WORD>(libVersion >> 16);
        info->flags = static_cast<WORD>(libFlags);

        const Span& types = segments_[kTypeInfoTable];
        // The table must hold the claimed number of types before the loop starts; 2 types need 200
        // bytes. The 64-bit product cannot wrap for a huge count.
        if (types.offset < 0 || types.length < 0 ||
            uint64_t(typeCount) * kTypeInfoSize > uint64_t(types.length))
            return false;
        for (uint32_t t = 0; t < typeCount; ++t) {
            const uint64_t base = uint64_t(types.offset) + uint64_t(t) * kTypeInfoSize;
            uint32_t kindWord, typeFlags;
            int32_t typeGuid, typeName;
            if (!U32(base + 0x00, &kindWord) || !I32(base + 0x2C, &typeGuid) ||
                !U32(base + 0x30, &typeFlags) || !I32(base + 0x34, &typeName))
                return false;
            const int kind = int(kindWord & 0xF);
            const bool automation = (typeFlags & (kFlagDual | kFlagOleAutomation)) != 0;
            // Dispinterfaces are kept regardless of flags, interfaces only when they are dual or
            // OLE automation. Other kinds are skipped without reading their identifier or name.
            if (kind != kKindDispatch && !(kind == kKindInterface && automation))
                continue;
            InterfaceEntry entry;
            // One bad entry rejects the whole library, so registration does not work from a
            // partial list.
            if (!Guid(typeGuid, &entry.iid) || !Name(typeName, &entry.name))
                return false;
            // The flags decide, not the kind: a dispatch type marked dual gets the automation
            // marshaller, and one with neither flag gets the dispatch marshaller.
            entry.proxyStub = automation ? kPSOAInterface : kPSDispatch;
            info->interfaces.push_back(entry);
        }
        return true;
    }

private:
    struct Span {
        int32_t offset = -1, length = 0;
    };

    // Every access to the image goes through here. Comparing count with the bytes left avoids an
    // overflowing sum: with size 10 and at 8, a count of 4 exceeds the 2 left and fails.
    bool Bytes(uint64_t at, size_t count, const uint8_t** p) const {
        if (at > size_ || count > size_ - at)
            return false;
        *p = data_ + at;
        return true;
    }
    bool U32(uint64_t at, uint32_t* v) const {
        const uint8_t* p;
        if (!Bytes(at, 4, &p))
            return false;
        *v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        return true;
    }
    bool I32(uint64_t at, int32_t* v) const {
        uint32_t u;
        if (!U32(at, &u))
            return false;
        *v = static_cast<int32_t>(u);
        return true;
    }
    // The position of an entry inside a segment, checked to lie within it.
    bool InSegment(Segment s, int32_t offset, size_t count, uint64_t* at) const {
        // This checks the segment's bounds, not the image's, so callers still pass the resulting
        // position to Bytes or U32. A span with a negative offset is refused as absent.
        const Span& span = segments_[s];
        if (offset < 0 || span.offset < 0 || span.length < 0 ||
            uint64_t(offset) + count > uint64_t(span.length))
            return false;
        *at = uint64_t(span.offset) + uint64_t(offset);
        return true;
    }
    bool Guid(int32_t offset, GUID* g) const {
        uint64_t at;
        const uint8_t* p;
        if (!InSegment(kGuidTable, offset, 16, &at) || !Bytes(at, 16, &p))
            return false;
        // The first three fields are stored little-endian, the last eight bytes in plain order.
        g->Data1 = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        g->Data2 = static_cast<uint16_t>(p[4] | p[5] << 8);
        g->Data3 = static_cast<uint16_t>(p[6] | p[7] << 8);
        std::memcpy(g->Data4, p + 8, 8);
        return true;
    }
    // Names: a 12-byte entry head whose third word holds the length in its low byte, then the
    // characters.
    bool Name(int32_t offset, std::u16string* out) const {
        uint64_t at;
        uint32_t length;
        const uint8_t* p;
        // The head is checked first because the length is inside it; the second check then covers
        // head and characters together.
        if (!InSegment(kNameTable, offset, 12, &at) || !U32(at + 8, &length))
            return false;
        // The upper bytes of the word are not part of the length, so a name has at most 255 bytes.
        length &= 0xFF;
        if (!InSegment(kNameTable, offset, 12 + length, &at) || !Bytes(at + 12, length, &p))
            return false;
        return Text(p, length, out);
    }
    // Strings: a 16-bit length, then the characters.
    bool String(int32_t offset, std::u16string* out) const {
        uint64_t at;
        const uint8_t* p;
        if (!InSegment(kStringTable, offset, 2, &at) || !Bytes(at, 2, &p))
            return false;
        // Read as signed, so a stored 0xFFFF is -1 and, like 0, yields an empty text and success.
        const int16_t length = static_cast<int16_t>(p[0] | p[1] << 8);
        if (length <= 0) {
            out->clear();
            return true;
        }
        if (!InSegment(kStringTable, offset, 2 + size_t(length), &at) || !Bytes(at + 2, size_t(length), &p))
            return false;
        return Text(p, size_t(length), out);
    }
    // The library's texts are in the ANSI code page.
    static bool Text(const uint8_t* p, size_t length, std::u16string* out) {
        out->clear();
        // MultiByteToWideChar reports an error for a length of 0, so empty text is handled here.
        if (length == 0)
            return true;
        // With an explicit length no terminator is added, so n is exactly the number of UTF-16
        // units to store. The second call must produce the same number.
        const int n = MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<LPCSTR>(p), int(length), nullptr, 0);
        if (n <= 0)
            return false;
        out->resize(size_t(n));
        return MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<LPCSTR>(p), int(length), out->data(), n) == n;
    }

    const uint8_t* data_;
    size_t size_;
    Span segments_[kSegmentCount];
};

// Lower case without leading zeros: locale 0x0409 becomes "409" and 0 becomes "0".
std::u16string Hex(uint32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%x", value);
    return kvcom::Widen(buffer);
}

// Both parts are hexadecimal, so version 1.10 is written as "1.a".
std::u16string VersionText(WORD major, WORD minor) {
    return Hex(major) + u"." + Hex(minor);
}

// Values outside the enumeration would also become "win64", so callers check the range first.
const char16_t* PlatformName(SYSKIND syskind) {
    switch (syskind) {
    case SYS_WIN16:
        return u"win16";
    case SYS_WIN32:
        return u"win32";
    case SYS_MAC:
        return u"mac";
    default:
        return u"win64";
    }
}

std::u16string LibraryKey(REFGUID libid) {
    return u"TypeLib\\" + kvcom::GuidText(libid);
}

std::u16string VersionKey(REFGUID libid, WORD major, WORD minor) {
    return LibraryKey(libid) + u"\\" + VersionText(major, minor);
}

std::u16string InterfaceKey(REFGUID iid) {
    return u"Interface\\" + kvcom::GuidText(iid);
}

// Number of subkeys of root\subKey, or -1 when it does not exist.
long SubKeyCount(const std::u16string& subKey) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return -1;
    // Counts direct subkeys, not values or deeper levels. A caller testing for 0 therefore leaves
    // a key alone when it is missing or could not be queried, since both give -1.
    DWORD count = 0;
    const LSTATUS status = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? long(count) : -1;
}

// Ignores case, so an identifier that was written to the registry in another case still matches.
bool SameText(const std::u16string& a, const std::u16string& b) {
    return a.size() == b.size() && _wcsicmp(a.c_str(), b.c_str()) == 0;
}

// Writes the version key with its description, then FLAGS, HELPDIR and the path under locale and
// platform, then the interface keys. The first failed write stops the rest through ok; what was
// written before it stays.
HRESULT Register(const LibraryInfo& lib, LPCOLESTR fullPath, LPCOLESTR helpDir) {
    const std::u16string version = VersionKey(lib.libid, lib.major, lib.minor);
    const std::u16string libid = kvcom::GuidText(lib.libid);
    const std::u16string versionText = VersionText(lib.major, lib.minor);
    bool ok = kvcom::WriteRegString(HKEY_CLASSES_ROOT, version, nullptr,
                                    lib.helpString.empty() ? lib.name : lib.helpString) == ERROR_SUCCESS;
    // The flags are written in decimal, unlike the version and the locale.
    ok = ok && kvcom::WriteRegString(HKEY_CLASSES_ROOT, version + u"\\FLAGS", nullptr,
                                     kvcom::Widen(std::to_string(lib.flags).c_str())) == ERROR_SUCCESS;
    ok = ok && kvcom::WriteRegString(HKEY_CLASSES_ROOT, version + u"\\HELPDIR", nullptr,
                                     helpDir ? std::u16string(helpDir) : std::u16string()) == ERROR_SUCCESS;
    ok = ok && kvcom::WriteRegString(HKEY_CLASSES_ROOT,
                                     version + u"\\" + Hex(lib.lcid) + u"\\" + PlatformName(lib.syskind),
                                     nullptr, fullPath) == ERROR_SUCCESS;
    for (const InterfaceEntry& itf : lib.interfaces) {
        if (!ok)
            break;
        const std::u16string key = InterfaceKey(itf.iid);
        const std::u16string proxy = kvcom::GuidText(itf.proxyStub);
        ok = kvcom::WriteRegString(HKEY_CLASSES_ROOT, key, nullptr, itf.name) == ERROR_SUCCESS &&
             kvcom::WriteRegString(HKEY_CLASSES_ROOT, key + u"\\ProxyStubClsid", nullptr, proxy) ==
                 ERROR_SUCCESS &&
             kvcom::WriteRegString(HKEY_CLASSES_ROOT, key + u"\\ProxyStubClsid32", nullptr, proxy) ==
                 ERROR_SUCCESS &&
             kvcom::WriteRegString(HKEY_CLASSES_ROOT, key + u"\\TypeLib", nullptr, libid) == ERROR_SUCCESS &&
             kvcom::WriteRegString(HKEY_CLASSES_ROOT, key + u"\\TypeLib", u"Version", versionText) ==
                 ERROR_SUCCESS;
    }
    return ok ? S_OK : TYPE_E_REGISTRYACCESS;
}

// Removes one registration entry of a library and, when a type list is at hand, the interface
// keys that still belong to that library and version.
HRESULT Unregister(REFGUID libid, WORD major, WORD minor, LCID lcid, SYSKIND syskind,
                   const std::vector<InterfaceEntry>* interfaces) {
    const std::u16string library = LibraryKey(libid);
    const std::u16string version = VersionKey(libid, major, minor);
    const std::u16string locale = version + u"\\" + Hex(lcid);
    const std::u16string platform = locale + u"\\" + PlatformName(syskind);
    // Tested before anything is deleted, so asking for an entry that is not registered leaves the
    // registry as it was.
    if (SubKeyCount(platform) < 0)
        return TYPE_E_REGISTRYACCESS;
    // Without a list the interface keys stay, since the registry is not searched for them.
    if (interfaces) {
        const std::u16string libText = kvcom::GuidText(libid);
        const std::u16string versionText = VersionText(major, minor);
        for (const InterfaceEntry& itf : *interfaces) {
            const std::u16string key = InterfaceKey(itf.iid);
            // Deleting needs a readable owner that matches the library. A missing Version value
            // counts as a match, a missing owner does not.
            std::u16string owner, ownerVersion;
            // An interface that another library or version registered since is left to it.
            if (kvcom::ReadRegString(HKEY_CLASSES_ROOT, key + u"\\TypeLib", nullptr, &owner) &&
                SameText(owner, libText) &&
                (!kvcom::ReadRegString(HKEY_CLASSES_ROOT, key + u"\\TypeLib", u"Version", &ownerVersion) ||
                 SameText(ownerVersion, versionText)))
                RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
        }
    }
    if (RegDeleteTreeW(HKEY_CLASSES_ROOT, platform.c_str()) != ERROR_SUCCESS)
        return TYPE_E_REGISTRYACCESS;
    // Another platform under the same locale, such as win32 beside win64, keeps the locale key.
    if (SubKeyCount(locale) == 0)
        RegDeleteKeyW(HKEY_CLASSES_ROOT, locale.c_str());
    // The version key goes with its last locale; FLAGS and HELPDIR are its own.
    const long left = SubKeyCount(version);
    // With FLAGS and HELPDIR present, own is 2. If left is also 2, no locale remains and the
    // version goes; a remaining locale "409" makes left 3 and keeps it.
    const long own =
        long(SubKeyCount(version + u"\\FLAGS") >= 0) + long(SubKeyCount(version + u"\\HELPDIR") >= 0);
    if (left >= 0 && left == own)
        RegDeleteTreeW(HKEY_CLASSES_ROOT, version.c_str());
    // Other versions of the library keep its key.
    if (SubKeyCount(library) == 0)
        RegDeleteKeyW(HKEY_CLASSES_ROOT, library.c_str());
    return S_OK;
}

// The TYPELIB 1 resource of the module at a path, read without running the module.
bool ModuleTypeLib(LPCWSTR modulePath, std::vector<uint8_t>* image) {
    if (!modulePath || !*modulePath)
        return false;
    HMODULE module = LoadLibraryExW(modulePath, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module)
        return false;
    bool ok = false;
    if (HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(1), u"TYPELIB")) {
        const DWORD size = SizeofResource(module, info);
        HGLOBAL data = LoadResource(module, info);
        const void* bytes = data ? LockResource(data) : nullptr;
        if (bytes && size) {
            const auto* p = static_cast<const uint8_t*>(bytes);
            // The resource memory belongs to the loaded module, so it is copied before
            // FreeLibrary.
            image->assign(p, p + size);
            ok = true;
        }
    }
    FreeLibrary(module);
    return ok;
}

bool ReadImage(const void* image, SIZE_T size, LibraryInfo* info) {
    return image && Reader(static_cast<const uint8_t*>(image), size).Read(info);
}

// The folder of a path, without its final separator.
std::u16string FolderOf(const std::u16string& path) {
    // Both separators count: "C:\a\b.dll" gives "C:\a", and a bare file name gives an empty
    // folder.
    const size_t slash = path.find_last_of(u"/\\");
    return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
}

} // namespace

STDAPI KvRegisterTypeLibImage(const void* image, SIZE_T size, LPCOLESTR szFullPath, LPCOLESTR szHelpDir) {
    if (!szFullPath)
        return E_INVALIDARG;
    LibraryInfo info;
    if (!ReadImage(image, size, &info))
        return TYPE_E_CANTLOADLIBRARY;
    return Register(info, szFullPath, szHelpDir);
}

STDAPI KvUnRegisterTypeLibImage(const void* image, SIZE_T size) {
    LibraryInfo info;
    if (!ReadImage(image, size, &info))
        return TYPE_E_CANTLOADLIBRARY;
    // Removes just the version, locale and platform named in the image; other registrations of the
    // library remain.
    return Unregister(info.libid, info.major, info.minor, info.lcid, info.syskind, &info.interfaces);
}

STDAPI KvRegisterTypeLibFromModule(LPCWSTR modulePath) {
    std::vector<uint8_t> image;
    // Also refuses a null or empty path, so FolderOf below receives a real string. The module's
    // folder is then registered as HELPDIR.
    if (!ModuleTypeLib(modulePath, &image))
        return TYPE_E_CANTLOADLIBRARY;
    const std::u16string folder = FolderOf(modulePath);
    return KvRegisterTypeLibImage(image.data(), image.size(), modulePath, folder.c_str());
}

STDAPI KvUnRegisterTypeLibFromModule(LPCWSTR modulePath) {
    std::vector<uint8_t> image;
    if (!ModuleTypeLib(modulePath, &image))
        return TYPE_E_CANTLOADLIBRARY;
    return KvUnRegisterTypeLibImage(image.data(), image.size());
}

STDAPI UnRegisterTypeLib(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID lcid, SYSKIND syskind) {
    // Without this check, PlatformName would turn an out-of-range value into "win64" and the wrong
    // entry could be removed.
    if (syskind < SYS_WIN16 || syskind > SYS_WIN64)
        return E_INVALIDARG;
    // The interfaces are those of the library file the entry names, when it can still be read.
    std::u16string path;
    const std::u16string platform =
        VersionKey(libID, wVerMajor, wVerMinor) + u"\\" + Hex(lcid) + u"\\" + PlatformName(syskind);
    std::vector<uint8_t> image;
    LibraryInfo info;
    // The steps depend on one another and stop at the first failure. Comparing the identifier
    // rejects a file that now holds a different library. When known is false, the library entry is
    // still removed but the interface keys are left.
    const bool known = kvcom::ReadRegString(HKEY_CLASSES_ROOT, platform, nullptr, &path) &&
                       ModuleTypeLib(path.c_str(), &image) && ReadImage(image.data(), image.size(), &info) &&
                       info.libid == libID;
    return Unregister(libID, wVerMajor, wVerMinor, lcid, syskind, known ? &info.interfaces : nullptr);
}
