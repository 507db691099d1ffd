// The Windows subset that the system is written against. Each area has its header; this one
// brings them all, as <windows.h> does.
#pragma once

#include "windef.h"
#include "winerror.h"
#include "guiddef.h"
#include "winbase.h"
#include "winnls.h"
#include "winreg.h"
#include "winver.h"
#include "winuser.h"
#include "wingdi.h"
#include "kvwchar.h"
#include "kvcrt.h"
#include "rpc.h"
