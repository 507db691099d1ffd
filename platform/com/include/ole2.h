// COM and OLE Automation in one header, as <ole2.h> brings them on Windows. Headers that widl
// generates include it.
#pragma once

#include <rpcndr.h>
#include <objbase.h>
#include <oleauto.h>
