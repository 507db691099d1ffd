// Prints what the version routines report in this process, for tests that run it with the
// shell's libraries standing in a folder of their own (LD_LIBRARY_PATH):
//   shell <hr> <major> <minor>
//   comctl <hr> <major> <minor>
//   module <hr> <a.b.c.d>          (this program's own version)
// The out values start at 77, so that untouched ones show.
#include "ShellUtil.h"

#include <cstdio>

int main() {
    DWORD major = 77, minor = 77;
    HRESULT hr = GetShellVersion(&major, &minor);
    std::printf("shell %08X %u %u\n", unsigned(hr), unsigned(major), unsigned(minor));
    major = minor = 77;
    hr = GetCommonControlsVersion(&major, &minor);
    std::printf("comctl %08X %u %u\n", unsigned(hr), unsigned(major), unsigned(minor));
    WORD a = 0, b = 0, c = 0, d = 0;
    hr = GetModuleVersion(nullptr, &a, &b, &c, &d);
    std::printf("module %08X %u.%u.%u.%u\n", unsigned(hr), a, b, c, d);
    return 0;
}
