// RPC UUID functions.
#include <cstdio>
#include <cstdlib>
#include <sys/random.h>
#include "kv_internal.h"

// Creates random UUIDs, formats them as text and frees that text. UuidCreate draws 16 random bytes
// and then overwrites the version and variant bits. UuidToStringA allocates its result with
// malloc, so the caller must release it through RpcStringFreeA.
extern "C" RPC_STATUS RPC_ENTRY UuidCreate(UUID* Uuid) {
    if (!Uuid)
        return RPC_S_INVALID_ARG;
    uint8_t b[16];
    size_t got = 0;
    // getrandom may deliver fewer bytes than asked, so the loop continues after those already
    // received.
    while (got < sizeof b) {
        ssize_t n = getrandom(b + got, sizeof b - got, 0);
        if (n <= 0)
            return RPC_S_UUID_NO_ADDRESS; // no random source: no identifier rather than a weak one
        got += size_t(n);
    }
    b[6] = uint8_t((b[6] & 0x0F) | 0x40); // version 4
    b[8] = uint8_t((b[8] & 0x3F) | 0x80); // RFC 4122 variant
    // The high byte comes first, so the text form shows b[0] to b[15] in order.
    Uuid->Data1 = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    Uuid->Data2 = uint16_t(b[4] << 8 | b[5]);
    Uuid->Data3 = uint16_t(b[6] << 8 | b[7]);
    for (int i = 0; i < 8; ++i)
        Uuid->Data4[i] = b[8 + i];
    return RPC_S_OK;
}

extern "C" RPC_STATUS RPC_ENTRY UuidToStringA(const UUID* Uuid, RPC_CSTR* StringUuid) {
    if (!StringUuid)
        return RPC_S_INVALID_ARG;
    UUID u = Uuid ? *Uuid : GUID_NULL; // a NULL UUID is the nil UUID, as on Windows
    // 36 characters and the final zero.
    char* s = static_cast<char*>(std::malloc(37));
    if (!s)
        return RPC_S_OUT_OF_MEMORY;
    std::snprintf(s, 37, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", unsigned(u.Data1),
                  unsigned(u.Data2), unsigned(u.Data3), u.Data4[0], u.Data4[1], u.Data4[2], u.Data4[3],
                  u.Data4[4], u.Data4[5], u.Data4[6], u.Data4[7]);
    *StringUuid = reinterpret_cast<RPC_CSTR>(s);
    return RPC_S_OK;
}

extern "C" RPC_STATUS RPC_ENTRY RpcStringFreeA(RPC_CSTR* String) {
    if (!String)
        return RPC_S_INVALID_ARG;
    // free accepts null, so a second call on the same variable does nothing.
    std::free(*String);
    *String = nullptr;
    return RPC_S_OK;
}
