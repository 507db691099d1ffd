// The Microsoft C runtime additions the system uses, beside the C library's own stdio (fopen,
// fread, fwrite, fgets, fclose are the C library's and pass through unchanged).
//
// Paths may use "\" as a separator. Narrow paths are in the ANSI code page (Windows-1252), wide
// ones UTF-16; both become UTF-8 file names.
//
// Text mode: a mode with "t", or with neither "t" nor "b", opens the file in text mode as the
// Microsoft runtime does: reading turns CR LF into LF, writing turns LF into CR LF. "b" is binary.
// Sharing flags are checked and accepted; files are never locked against other openers (every
// open behaves as _SH_DENYNO).
//
// File names are POSIX paths in which "\" also separates: every file function turns "\" into
// "/". Wide paths are UTF-16 and narrow paths Windows-1252 (as on Windows); both become UTF-8
// file names. fopen, fread, fwrite, fgets, fclose are the C library's and take UTF-8 paths.
// _wfopen, _wfsopen and _fsopen parse the Microsoft modes; a mode with "t", or with neither "t"
// nor "b", is text mode: reading turns CR LF into LF (a CR not followed by LF stays), writing
// turns LF into CR LF (a stream made with fopencookie). Sharing flags are checked (an unknown
// one is EINVAL) but never enforced: every open behaves as _SH_DENYNO. _splitpath splits at the
// drive colon, the last "\" or "/" and the last dot; a part longer than its _MAX_ size empties
// all parts and sets ERANGE instead of writing past a buffer.
#pragma once

#include <cstdio>
#include "windef.h"

#define _SH_DENYRW 0x10
#define _SH_DENYWR 0x20
#define _SH_DENYRD 0x30
#define _SH_DENYNO 0x40
#define _SH_SECURE 0x80

#define _MAX_PATH 260
#define _MAX_DRIVE 3
#define _MAX_DIR 256
#define _MAX_FNAME 256
#define _MAX_EXT 256

extern "C" {
FILE* _wfopen(const WCHAR* filename, const WCHAR* mode);
FILE* _wfsopen(const WCHAR* filename, const WCHAR* mode, int shflag);
FILE* _fsopen(const char* filename, const char* mode, int shflag);
int _wremove(const WCHAR* path);
int _mkdir(const char* dirname);
int _wmkdir(const WCHAR* dirname);
// Splits a path into drive ("X:"), directory (with its trailing separator), file name and
// extension (with its dot). Any output may be NULL. A wanted part longer than its _MAX_ size
// leaves every part empty and sets errno to ERANGE.
void _splitpath(const char* path, char* drive, char* dir, char* fname, char* ext);
}
