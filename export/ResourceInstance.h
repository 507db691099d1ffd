// The module instance whose resources the export engine reads (the ICC profile). The filter
// module sets it from DllMain; until then it is null, which FindResourceW takes as the program
// that runs the process.
#pragma once

#include <windows.h>

void KvSetResourceInstance(HINSTANCE instance);
HINSTANCE KvGetResourceInstance();
