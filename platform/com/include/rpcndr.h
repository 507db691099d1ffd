// What the C++ headers that widl generates from an interface definition expect of the RPC/NDR
// layer: the keywords and types its declarations use. Nothing here marshals: all calls are
// in-process through the interfaces' method tables.
#pragma once

#include <unknwn.h>

#ifndef __RPCNDR_H_VERSION__
#define __RPCNDR_H_VERSION__ 500
#endif
#ifndef __REQUIRED_RPCNDR_H_VERSION__
#define __REQUIRED_RPCNDR_H_VERSION__ 475
#endif

#ifndef interface
#define interface struct
#endif
#define __RPC_FAR
#define __RPC_API
#define __RPC_USER
#define __RPC_STUB
#define RPC_ENTRY
#define CONST_VTBL const
#ifndef FORCEINLINE
#define FORCEINLINE inline
#endif
#ifndef DECLSPEC_NOTHROW
#define DECLSPEC_NOTHROW
#endif

typedef unsigned char byte;
typedef unsigned char boolean;
typedef signed char small;
typedef int64_t hyper;
typedef void* RPC_IF_HANDLE;
