// Definitions shared by the ATL headers.
#pragma once

#include <cassert>
#include <windows.h>

#define ATLASSERT(expr) assert(expr)
#define ATL_NO_VTABLE
#define ATLINLINE inline
#define _ATL_PACKING 8
