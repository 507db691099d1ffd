// RPC UUID functions: new random identifiers and their text form.
//
// UuidCreate gives a random version-4 UUID from getrandom; UuidToStringA the lower-case
// 8-4-4-4-12 text without braces in memory that RpcStringFreeA frees (setting the pointer to
// NULL).
#pragma once

#include "windef.h"
#include "winerror.h"
#include "guiddef.h"

typedef LONG RPC_STATUS;
typedef unsigned char* RPC_CSTR;
#ifndef RPC_ENTRY
#define RPC_ENTRY
#endif

#define RPC_S_OK 0L
#define RPC_S_OUT_OF_MEMORY 14L
#define RPC_S_INVALID_ARG 87L
#define RPC_S_INVALID_STRING_UUID 1705L
#define RPC_S_UUID_LOCAL_ONLY 1824L
#define RPC_S_UUID_NO_ADDRESS 1739L

#ifdef __cplusplus
extern "C" {
#endif

// A random (version 4) UUID.
RPC_STATUS RPC_ENTRY UuidCreate(UUID* Uuid);
// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" in lower case, without braces; free with RpcStringFreeA.
RPC_STATUS RPC_ENTRY UuidToStringA(const UUID* Uuid, RPC_CSTR* StringUuid);
RPC_STATUS RPC_ENTRY RpcStringFreeA(RPC_CSTR* String);

#ifdef __cplusplus
}
#endif

#if __has_include(<rpcndr.h>)
#include <rpcndr.h>
#endif
