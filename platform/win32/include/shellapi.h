// The shell's ShellExecute. Without a desktop, a file or address is opened by the command that
// the registry store associates with it, as the shell does: HKEY_CLASSES_ROOT\<scheme> for an
// address ("scheme:..."), else the class named by HKEY_CLASSES_ROOT\.<extension> (or the
// extension key itself), then its shell\<verb>\command.
//
// ShellExecuteA has no desktop to ask: it opens a file or address with the command the registry
// store associates with it, as the shell does (HKCR\<scheme> for "scheme:...", else the class
// named by HKCR\.<ext> or the extension key itself, then shell\<verb>\command, with %1 or %L
// replaced by the file and the file appended when the command names neither); it answers 42,
// SE_ERR_FNF for a missing file, SE_ERR_NOASSOC without a command.
#pragma once

#include "windef.h"
#include "winerror.h"

// Results of ShellExecute; above 32 means success.
#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_DLLNOTFOUND 32
#define SE_ERR_SHARE 26
#define SE_ERR_ASSOCINCOMPLETE 27
#define SE_ERR_DDETIMEOUT 28
#define SE_ERR_DDEFAIL 29
#define SE_ERR_DDEBUSY 30
#define SE_ERR_NOASSOC 31

#ifdef __cplusplus
extern "C" {
#endif

// Runs the verb (NULL: "open") of lpFile: its command with "%1" (or "%L") replaced by lpFile,
// or lpFile appended when the command names neither, then lpParameters; the program starts in
// lpDirectory when one is given. A file that does not exist gives SE_ERR_FNF, one without an
// associated command SE_ERR_NOASSOC; a command that cannot start gives SE_ERR_FNF, SE_ERR_PNF
// or ERROR_BAD_FORMAT. The show command has no effect.
HINSTANCE WINAPI ShellExecuteA(HWND hwnd, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters,
                               LPCSTR lpDirectory, INT nShowCmd);

#ifdef __cplusplus
}
#endif

#ifndef UNICODE
#define ShellExecute ShellExecuteA
#endif
