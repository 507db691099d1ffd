// Version information: the RT_VERSION resource of the module at a path, read from the file
// (the module need not be loaded), and the queries into the VS_VERSIONINFO block.
//
// The block that GetFileVersionInfo fills is the resource, padded to 4 bytes, then the tag
// "KVA1" and a scratch area as large as the resource, where VerQueryValueA puts the ANSI forms
// of the texts it returns (each text at the same offset as its UTF-16 form, so none overlap).
#include <cstring>
#include <string>
#include "kv_internal.h"

namespace {

// Copies a module's version resource into a caller's buffer and looks up values in it by path.
// InfoSize and Info each read the resource from the file, and the size that the first reports is
// the least the second accepts. Query then needs only the filled buffer, which it searches through
// Walk and ReadNode. The tag lets an ANSI query recognise a buffer that Info filled before it
// writes converted text into the scratch area behind it.
constexpr char kTag[4] = {'K', 'V', 'A', '1'};

// Rounds up to a multiple of 4: 93 becomes 96, and 96 stays.
size_t Align4(size_t n) {
    return (n + 3) & ~size_t(3);
}

uint16_t Read16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Reads the version resource of the module at path.
bool ReadVersionResource(const std::string& path, std::string* out, DWORD* error) {
    std::string blob;
    if (!kvwin::ReadResourceBlobFromFile(path, &blob, error)) {
        // A module without any resources is reported like one that merely lacks this type.
        if (*error == ERROR_RESOURCE_DATA_NOT_FOUND)
            *error = ERROR_RESOURCE_TYPE_NOT_FOUND;
        return false;
    }
    // Only the ids are set; both keys rely on a new ResourceKey being an id.
    kvwin::ResourceKey type, name;
    type.id = 16; // RT_VERSION
    name.id = 1;  // VS_VERSION_INFO
    size_t offset;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(blob.data());
    if (!kvwin::FindInBlob(b, blob.size(), type, name, &offset, error))
        return false;
    const uint8_t* data;
    DWORD length;
    // A node starts with three 16-bit words, hence the minimum of 6. The first is the root's total
    // length, and it must not exceed the entry, or the copy below would run past the data.
    if (!kvwin::EntryData(b, blob.size(), offset, &data, &length) || length < 6 || Read16(data) > length) {
        *error = ERROR_RESOURCE_DATA_NOT_FOUND;
        return false;
    }
    // Copies exactly the root's length, so res.size() equals the block's first word. Query depends
    // on this when it computes the tag's position from that word.
    out->assign(reinterpret_cast<const char*>(data), Read16(data));
    return true;
}

// A resource of 93 bytes needs 96 + 4 + 96 = 196 bytes.
DWORD BlockSize(size_t raw) {
    return DWORD(Align4(raw) + sizeof kTag + Align4(raw));
}

// One node of the VS_VERSIONINFO tree.
struct Node {
    size_t offset = 0; // from the block's start
    // Bytes in the whole node: header, key, value and children.
    uint16_t length = 0;
    // Counts UTF-16 units when type is 1, bytes otherwise.
    uint16_t valueLength = 0;
    uint16_t type = 0;
    std::u16string key;
    // Like offset, this and childrenOffset count from the block's start.
    size_t valueOffset = 0;
    size_t childrenOffset = 0;
};

// Reads the node at offset, which must end within limit.
bool ReadNode(const uint8_t* block, size_t offset, size_t limit, Node* n) {
    if (offset + 6 > limit)
        return false;
    n->offset = offset;
    n->length = Read16(block + offset);
    n->valueLength = Read16(block + offset + 2);
    n->type = Read16(block + offset + 4);
    // The lower bound also guarantees that Walk moves forward from one sibling to the next; a
    // length of 0 would keep it in place.
    if (n->length < 6 || offset + n->length > limit)
        return false;
    size_t end = offset + n->length;
    size_t p = offset + 6;
    n->key.clear();
    for (;;) {
        // Checked for each unit, so a key without a final zero fails instead of running into the
        // next node.
        if (p + 2 > end)
            return false;
        char16_t c = char16_t(Read16(block + p));
        p += 2;
        if (!c)
            break;
        n->key.push_back(c);
    }
    // Alignment counts from the block's start. The root key "VS_VERSION_INFO" has 15 units, so it
    // ends at 6 + 32 = 38 and the value starts at 40.
    p = Align4(p);
    n->valueOffset = p;
    size_t valueBytes = n->type == 1 ? size_t(n->valueLength) * 2 : n->valueLength;
    if (p + valueBytes > end)
        return false;
    // May lie at or past the node's end, in which case Walk finds no children.
    n->childrenOffset = Align4(p + valueBytes);
    return true;
}

// Walks the path ("\" separated; empty components are skipped) from the root.
bool Walk(const uint8_t* block, const std::u16string& path, Node* found) {
    Node node;
    // The root's own length serves as the limit, since the block's size is not passed in.
    if (!ReadNode(block, 0, Read16(block), &node))
        return false;
    size_t i = 0;
    while (i < path.size()) {
        size_t j = path.find(u'\\', i);
        if (j == std::u16string::npos)
            j = path.size();
        std::u16string part = path.substr(i, j - i);
        // After the last component i is beyond the path's size, which ends the loop. The path "\"
        // has only empty components and so yields the root.
        i = j + 1;
        if (part.empty())
            continue;
        size_t end = node.offset + node.length;
        size_t child = node.childrenOffset;
        bool matched = false;
        while (child < end) {
            Node c;
            // Siblings are read in order, so a malformed one ahead of the match fails the whole
            // lookup.
            if (!ReadNode(block, child, end, &c))
                return false;
            if (kvwin::EqualNoCase(c.key, part)) {
                // The match becomes the parent for the next component; end and child are computed
                // afresh from it.
                node = c;
                matched = true;
                break;
            }
            child = Align4(child + c.length);
        }
        if (!matched)
            return false;
    }
    *found = node;
    return true;
}

bool Query(LPCVOID pBlock, const std::u16string& path, bool ansi, LPVOID* lplpBuffer, PUINT puLen) {
    if (!pBlock || !lplpBuffer || !puLen) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const uint8_t* block = static_cast<const uint8_t*>(pBlock);
    Node node;
    // A node that exists but holds no value, as one with only children, is reported like a missing
    // one.
    if (!Walk(block, path, &node) || node.valueLength == 0) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return false;
    }
    if (node.type == 1 && ansi) {
        size_t scratch = Align4(Read16(block));
        if (std::memcmp(block + scratch, kTag, sizeof kTag) != 0) {
            SetLastError(ERROR_INVALID_DATA); // not a block that GetFileVersionInfo filled
            return false;
        }
        std::u16string text(node.valueLength, u'\0');
        std::memcpy(text.data(), block + node.valueOffset, text.size() * 2);
        std::string a = kvwin::Utf16ToAnsi(text);
        // The block is written to although it arrives as const. With a 93-byte resource and a
        // value at 40, the text goes to 96 + 4 + 40 = 140.
        uint8_t* out = const_cast<uint8_t*>(block) + scratch + sizeof kTag + node.valueOffset;
        std::memcpy(out, a.data(), a.size());
        *lplpBuffer = out;
        *puLen = UINT(a.size());
        return true;
    }
    *lplpBuffer = const_cast<uint8_t*>(block + node.valueOffset);
    *puLen = node.valueLength;
    return true;
}

DWORD InfoSize(const std::string& path, LPDWORD lpdwHandle) {
    // The handle carries no information; it is zeroed even when the lookup then fails.
    if (lpdwHandle)
        *lpdwHandle = 0;
    std::string res;
    DWORD error = 0;
    if (!ReadVersionResource(path, &res, &error)) {
        SetLastError(error);
        return 0;
    }
    return BlockSize(res.size());
}

BOOL Info(const std::string& path, DWORD dwLen, LPVOID lpData) {
    if (!lpData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string res;
    DWORD error = 0;
    if (!ReadVersionResource(path, &res, &error)) {
        SetLastError(error);
        return FALSE;
    }
    // A buffer smaller than GetFileVersionInfoSize reported would leave a block whose lengths
    // point past its end; refuse it rather than truncate.
    if (dwLen < BlockSize(res.size())) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    uint8_t* out = static_cast<uint8_t*>(lpData);
    // Clears the padding and the scratch area too. Bytes of a larger buffer beyond the block's
    // size are left alone.
    std::memset(out, 0, BlockSize(res.size()));
    std::memcpy(out, res.data(), res.size());
    std::memcpy(out + Align4(res.size()), kTag, sizeof kTag);
    return TRUE;
}

} // namespace

extern "C" DWORD WINAPI GetFileVersionInfoSizeW(LPCWSTR lptstrFilename, LPDWORD lpdwHandle) {
    return kvwin::Shielded<DWORD>(DWORD(0), [&]() -> DWORD {
        if (!lptstrFilename) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        return InfoSize(kvwin::PathFromW(lptstrFilename), lpdwHandle);
    });
}

extern "C" DWORD WINAPI GetFileVersionInfoSizeA(LPCSTR lptstrFilename, LPDWORD lpdwHandle) {
    return kvwin::Shielded<DWORD>(DWORD(0), [&]() -> DWORD {
        if (!lptstrFilename) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        return InfoSize(kvwin::PathFromA(lptstrFilename), lpdwHandle);
    });
}

// The unnamed DWORD is the handle from the size query; it is ignored, as the file is read again.
extern "C" BOOL WINAPI GetFileVersionInfoW(LPCWSTR lptstrFilename, DWORD, DWORD dwLen, LPVOID lpData) {
    return kvwin::Shielded<BOOL>(BOOL(FALSE), [&]() -> BOOL {
        if (!lptstrFilename) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        return Info(kvwin::PathFromW(lptstrFilename), dwLen, lpData);
    });
}

extern "C" BOOL WINAPI GetFileVersionInfoA(LPCSTR lptstrFilename, DWORD, DWORD dwLen, LPVOID lpData) {
    return kvwin::Shielded<BOOL>(BOOL(FALSE), [&]() -> BOOL {
        if (!lptstrFilename) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        return Info(kvwin::PathFromA(lptstrFilename), dwLen, lpData);
    });
}

extern "C" BOOL WINAPI VerQueryValueW(LPCVOID pBlock, LPCWSTR lpSubBlock, LPVOID* lplpBuffer, PUINT puLen) {
    return kvwin::Shielded<BOOL>(BOOL(FALSE), [&]() -> BOOL {
        if (!lpSubBlock) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // With ansi false, Query returns a pointer into the resource itself and writes nothing to
        // the block.
        return Query(pBlock, std::u16string(lpSubBlock, kvwin::Length16(lpSubBlock)), false, lplpBuffer,
                     puLen)
                   ? TRUE
                   : FALSE;
    });
}

extern "C" BOOL WINAPI VerQueryValueA(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID* lplpBuffer, PUINT puLen) {
    return kvwin::Shielded<BOOL>(BOOL(FALSE), [&]() -> BOOL {
        if (!lpSubBlock) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // With ansi true, text results point into the scratch area, while binary values still
        // point into the resource. Both stay valid only as long as the caller keeps the block.
        return Query(pBlock, kvwin::AnsiToUtf16(lpSubBlock), true, lplpBuffer, puLen) ? TRUE : FALSE;
    });
}
