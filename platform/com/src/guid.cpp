// Class and interface identifiers as text: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#include <objbase.h>

#include "../../win32/src/kv_internal.h"

#include <cstring>

namespace {

// Converts GUIDs to and from their 38-character braced text, working at fixed character positions
// in both directions. Formatting goes through FormatGuid, either into a caller's buffer or into
// task memory. Parsing goes through ParseGuid, which writes its result only on success, so the
// public functions can set the null GUID first and leave it there on failure. Text for a class
// that does not start with a brace is looked up as a ProgID instead.
constexpr int kGuidChars = CHARS_IN_GUID - 1; // without the null character

int HexValue(OLECHAR c) {
    return kvwin::HexDigitValue(c);
}

bool ReadHex(const OLECHAR* s, int digits, uint64_t* value) {
    uint64_t v = 0;
    for (int i = 0; i < digits; ++i) {
        const int h = HexValue(s[i]);
        if (h < 0)
            return false;
        // Each digit shifts the earlier ones up by four bits: "1F" gives 1, then 0x1F. The callers
        // ask for 8 digits at most, far below the 64 bits available.
        v = v << 4 | uint64_t(h);
    }
    *value = v;
    return true;
}

// Parses exactly the braced form; true on success.
bool ParseGuid(const OLECHAR* s, GUID* out) {
    // Finding a null early keeps the fixed-position reads below inside a short string.
    for (int i = 0; i < kGuidChars; ++i)
        if (!s[i])
            return false;
    // A character after the closing brace also fails the parse.
    if (s[kGuidChars] != 0 || s[0] != '{' || s[9] != '-' || s[14] != '-' || s[19] != '-' || s[24] != '-' ||
        s[37] != '}')
        return false;
    uint64_t v;
    GUID g;
    if (!ReadHex(s + 1, 8, &v))
        return false;
    g.Data1 = static_cast<uint32_t>(v);
    if (!ReadHex(s + 10, 4, &v))
        return false;
    g.Data2 = static_cast<uint16_t>(v);
    if (!ReadHex(s + 15, 4, &v))
        return false;
    g.Data3 = static_cast<uint16_t>(v);
    // Start of each two-digit byte of Data4; the step from 22 to 25 skips the hyphen at 24.
    static const int offsets[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        if (!ReadHex(s + offsets[i], 2, &v))
            return false;
        g.Data4[i] = static_cast<uint8_t>(v);
    }
    *out = g;
    return true;
}

void FormatGuid(REFGUID g, OLECHAR* out) {
    static const char digits[] = "0123456789ABCDEF";
    int p = 0;
    // Writes the highest digit first and keeps leading zeros: a value of 0x2A with count 4 gives
    // "002A".
    auto put = [&](uint64_t value, int count) {
        for (int i = count - 1; i >= 0; --i)
            out[p++] = OLECHAR(digits[(value >> (4 * i)) & 0xF]);
    };
    out[p++] = '{';
    put(g.Data1, 8);
    out[p++] = '-';
    put(g.Data2, 4);
    out[p++] = '-';
    put(g.Data3, 4);
    out[p++] = '-';
    put(g.Data4[0], 2);
    put(g.Data4[1], 2);
    out[p++] = '-';
    for (int i = 2; i < 8; ++i)
        put(g.Data4[i], 2);
    out[p++] = '}';
    out[p] = 0;
}

// The caller owns the text and frees it with CoTaskMemFree.
HRESULT GuidToTaskString(REFGUID g, LPOLESTR* out) {
    if (!out)
        return E_INVALIDARG;
    *out = static_cast<LPOLESTR>(CoTaskMemAlloc(CHARS_IN_GUID * sizeof(OLECHAR)));
    if (!*out)
        return E_OUTOFMEMORY;
    FormatGuid(g, *out);
    return S_OK;
}

} // namespace

// Returns the characters written including the null, or 0 with the buffer untouched when it is too
// small.
STDAPI_(int) StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
    if (!lpsz || cchMax < CHARS_IN_GUID)
        return 0;
    FormatGuid(rguid, lpsz);
    return CHARS_IN_GUID;
}

STDAPI StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz) {
    return GuidToTaskString(rclsid, lplpsz);
}

STDAPI StringFromIID(REFIID rclsid, LPOLESTR* lplpsz) {
    return GuidToTaskString(rclsid, lplpsz);
}

STDAPI CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid) {
    if (!pclsid)
        return E_INVALIDARG;
    *pclsid = CLSID_NULL;
    if (!lpsz)
        return S_OK;
    // CLSIDFromProgID calls back here only with text that starts with a brace, so the two cannot
    // recurse endlessly.
    if (lpsz[0] != '{')
        return CLSIDFromProgID(lpsz, pclsid);
    return ParseGuid(lpsz, pclsid) ? S_OK : CO_E_CLASSSTRING;
}

// Unlike CLSIDFromString, this has no ProgID lookup, and malformed text gives E_INVALIDARG.
STDAPI IIDFromString(LPCOLESTR lpsz, LPIID lpiid) {
    if (!lpiid)
        return E_INVALIDARG;
    *lpiid = IID_NULL;
    if (!lpsz)
        return S_OK;
    return ParseGuid(lpsz, lpiid) ? S_OK : E_INVALIDARG;
}
