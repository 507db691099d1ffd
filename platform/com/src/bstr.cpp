// BSTR: a UTF-16 string in its own allocation, its byte length in the four bytes before the first
// character and a null character after the last. The allocation starts eight bytes before the
// string so that the characters are aligned as on Windows.
#include <oleauto.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kHeader = 8;
// Longest byte length a BSTR may hold: the length prefix is 32 bits and the allocation adds the
// header and the terminator.
constexpr size_t kMaxBytes = 0xFFFFFFFFu - kHeader - sizeof(OLECHAR) - 1;

BSTR AllocBytes(const void* data, size_t bytes) {
    if (bytes > kMaxBytes)
        return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(kHeader + bytes + sizeof(OLECHAR)));
    if (!block)
        return nullptr;
    const uint32_t length = static_cast<uint32_t>(bytes);
    std::memcpy(block + kHeader - sizeof(length), &length, sizeof(length));
    unsigned char* text = block + kHeader;
    if (data)
        std::memcpy(text, data, bytes);
    else
        std::memset(text, 0, bytes);
    text[bytes] = 0;
    text[bytes + 1] = 0;
    return reinterpret_cast<BSTR>(text);
}

size_t Length(const OLECHAR* psz) {
    size_t n = 0;
    while (psz[n])
        ++n;
    return n;
}

} // namespace

STDAPI_(BSTR) SysAllocString(const OLECHAR* psz) {
    if (!psz)
        return nullptr;
    return AllocBytes(psz, Length(psz) * sizeof(OLECHAR));
}

STDAPI_(BSTR) SysAllocStringLen(const OLECHAR* strIn, UINT ui) {
    if (ui > kMaxBytes / sizeof(OLECHAR))
        return nullptr;
    return AllocBytes(strIn, size_t(ui) * sizeof(OLECHAR));
}

STDAPI_(BSTR) SysAllocStringByteLen(LPCSTR psz, UINT len) {
    return AllocBytes(psz, len);
}

STDAPI_(INT) SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len) {
    if (!pbstr)
        return FALSE;
    // The new text may lie inside the old string: copy it before freeing the old one.
    BSTR copy = SysAllocStringLen(psz, len);
    if (!copy)
        return FALSE;
    SysFreeString(*pbstr);
    *pbstr = copy;
    return TRUE;
}

STDAPI_(INT) SysReAllocString(BSTR* pbstr, const OLECHAR* psz) {
    if (!pbstr)
        return FALSE;
    if (!psz) {
        // As on Windows: a null string stays null, any other becomes the empty string.
        if (!*pbstr)
            return TRUE;
        return SysReAllocStringLen(pbstr, nullptr, 0);
    }
    const size_t n = Length(psz);
    if (n > kMaxBytes / sizeof(OLECHAR))
        return FALSE;
    return SysReAllocStringLen(pbstr, psz, static_cast<UINT>(n));
}

STDAPI_(void) SysFreeString(BSTR bstrString) {
    if (bstrString)
        std::free(reinterpret_cast<unsigned char*>(bstrString) - kHeader);
}

STDAPI_(UINT) SysStringByteLen(BSTR bstr) {
    if (!bstr)
        return 0;
    uint32_t length;
    std::memcpy(&length, reinterpret_cast<unsigned char*>(bstr) - sizeof(length), sizeof(length));
    return length;
}

STDAPI_(UINT) SysStringLen(BSTR pbstr) {
    return SysStringByteLen(pbstr) / sizeof(OLECHAR);
}
