// GUIDs, and the one declaration per interface that gives __uuidof its value.
#pragma once

#include <cstring>
#include "windef.h"

typedef struct _GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
} GUID;
typedef GUID IID;
typedef GUID CLSID;
typedef GUID UUID;
typedef GUID* LPGUID;
typedef IID* LPIID;
typedef CLSID* LPCLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;
static_assert(sizeof(GUID) == 16, "GUID is 16 bytes");

inline bool IsEqualGUID(REFGUID a, REFGUID b) {
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}
#define IsEqualIID(a, b) IsEqualGUID(a, b)
#define IsEqualCLSID(a, b) IsEqualGUID(a, b)
inline bool operator==(REFGUID a, REFGUID b) {
    return IsEqualGUID(a, b);
}
inline bool operator!=(REFGUID a, REFGUID b) {
    return !IsEqualGUID(a, b);
}

// A named GUID constant: one inline definition, usable from every module.
#define DEFINE_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8)                                         \
    inline constexpr GUID name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}

// The identifier of an interface or class, by type. Every interface declares it once with
// KV_DECLARE_UUID (widl's headers do so through __CRT_UUID_DECL); __uuidof(T) then names it.
template <class T> struct KvUuidOf;
#define KV_DECLARE_UUID(type, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8)                                     \
    template <> struct KvUuidOf<type> {                                                                      \
        static constexpr GUID value = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}};                         \
    }
// widl places these inside extern "C" blocks, where a template needs C++ linkage restored.
#define __CRT_UUID_DECL(type, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8)                                     \
    extern "C++" {                                                                                           \
    KV_DECLARE_UUID(type, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8);                                        \
    }
#define __uuidof(type) (::KvUuidOf<std::remove_cv_t<type>>::value)
#include <type_traits>

#define GUID_NULL_VALUE                                                                                      \
    {                                                                                                        \
        0, 0, 0, {                                                                                           \
            0, 0, 0, 0, 0, 0, 0, 0                                                                           \
        }                                                                                                    \
    }
inline constexpr GUID GUID_NULL = GUID_NULL_VALUE;
inline constexpr GUID IID_NULL = GUID_NULL_VALUE;
inline constexpr GUID CLSID_NULL = GUID_NULL_VALUE;
