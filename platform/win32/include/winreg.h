// The registry: HKEY_CLASSES_ROOT, HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER in one persistent
// store, a file in the text format of a Windows registry export at $KV_REGISTRY (default
// ${XDG_CONFIG_HOME:-~/.config}/kvfilter/registry.reg). Every call reads the file under a lock
// when another process changed it, and every change is written whole to a temporary file that
// replaces it, so that processes share the store safely. Key and value names compare without
// regard to case and keep the case they were created with. HKEY_CLASSES_ROOT is a root of its
// own (not a view of the two Software\Classes keys).
//
// Every key has its own section (empty keys too), subkeys in case-insensitive order, values in
// the order they were first set. A REG_SZ that is a plain string (one terminating NUL, no
// control characters) is written as text, other data as hex(N): (long lines continue with "\").
// The reader also takes CR LF line ends, a UTF-8 or UTF-16 byte-order mark, comments (";") and
// the short root names HKCR, HKCU, HKLM.
//
// Every change is a read-modify-write under an exclusive flock on <store>.lock (opened anew for
// each change, since a lock on a descriptor inherited across fork would not exclude the child):
// the file is read again if its identity (device, inode, size, modification and change times)
// differs from what this process last saw, the change is applied, and the whole store is written
// to a temporary file beside it (mkostemp, fsync, mode 0644) that replaces it by rename. Readers
// take no lock: a rename is atomic, so they always see a whole file, and they read it again when
// it changed. A store that does not parse is never overwritten: every call then fails with
// ERROR_REGISTRY_CORRUPT until the file is repaired or removed. Within a process one mutex
// serialises the calls.
//
// Key and value names compare without regard to case (ASCII and Latin-1 letters) and keep the
// case they were created with. Handles record the root and the path, not a node: a key deleted
// while a handle is open makes calls on that handle fail with ERROR_KEY_DELETED, a handle that
// is not open gives ERROR_INVALID_HANDLE. Rights are checked as on Windows: KEY_SET_VALUE for
// setting and deleting values, KEY_QUERY_VALUE for queries and RegQueryInfoKey,
// KEY_ENUMERATE_SUB_KEYS for RegEnumKeyEx, KEY_CREATE_SUB_KEY for creating a key below a handle;
// the roots have every right. RegDeleteKey of a key that has subkeys fails with
// ERROR_ACCESS_DENIED; an empty subkey names the handle's own key. RegOpenKeyEx of a root with
// an empty subkey gives the root itself. Sizes follow Windows: no data buffer gives the size; a
// buffer too small ERROR_MORE_DATA with the size needed; a missing value ERROR_FILE_NOT_FOUND;
// RegEnumKeyEx/RegEnumValue past the end ERROR_NO_MORE_ITEMS. The A forms convert names and the
// data of REG_SZ, REG_EXPAND_SZ and REG_MULTI_SZ between Windows-1252 and the stored UTF-16
// (sizes are those of the ANSI data).
#pragma once

#include "windef.h"
#include "winerror.h"

// Defines the constants and declares the calls through which a program works with the registry.
// Work starts from one of these predefined root handles: a create or open call turns a root and a
// subkey path into a new handle limited to the requested rights, the value, enumeration and delete
// calls take that handle, and RegCloseKey ends its use. Calls return their error code as an
// LSTATUS, so callers test the result against ERROR_SUCCESS instead of calling GetLastError. Text
// calls come in an A and a W form, and UNICODE picks the one behind each unsuffixed name.
#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)((LONG)0x80000000))
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))

// Access rights. A handle opened without a right fails the calls that need it with
// ERROR_ACCESS_DENIED, as on Windows.
#define DELETE 0x00010000L
#define READ_CONTROL 0x00020000L
#define SYNCHRONIZE 0x00100000L
#define STANDARD_RIGHTS_READ READ_CONTROL
#define STANDARD_RIGHTS_WRITE READ_CONTROL
#define STANDARD_RIGHTS_ALL 0x001F0000L
#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_CREATE_LINK 0x0020
#define KEY_WOW64_32KEY 0x0200
#define KEY_WOW64_64KEY 0x0100
// The mask covering both view bits, 0x0200 | 0x0100, rather than a third view.
#define KEY_WOW64_RES 0x0300
// Works out to 0x20019: 0x20000 | 0x1 | 0x8 | 0x10. It holds no right to set values or create
// subkeys.
#define KEY_READ                                                                                             \
    ((STANDARD_RIGHTS_READ | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY) & (~SYNCHRONIZE))
// Works out to 0x20006. It lacks KEY_QUERY_VALUE, so code that also reads values through the
// handle must request KEY_READ as well.
#define KEY_WRITE ((STANDARD_RIGHTS_WRITE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY) & (~SYNCHRONIZE))
#define KEY_EXECUTE ((KEY_READ) & (~SYNCHRONIZE))
// Works out to 0xF003F: STANDARD_RIGHTS_ALL brings in the SYNCHRONIZE bit (0x100000), and the
// final mask takes it out again.
#define KEY_ALL_ACCESS                                                                                       \
    ((STANDARD_RIGHTS_ALL | KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_ENUMERATE_SUB_KEYS |  \
      KEY_NOTIFY | KEY_CREATE_LINK) &                                                                        \
     (~SYNCHRONIZE))

#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
// Same number as REG_DWORD, so a switch can't have a case for both.
#define REG_DWORD_LITTLE_ENDIAN 4
#define REG_DWORD_BIG_ENDIAN 5
#define REG_LINK 6
#define REG_MULTI_SZ 7
#define REG_QWORD 11
#define REG_QWORD_LITTLE_ENDIAN 11

#define REG_OPTION_RESERVED 0x00000000L
// Zero, so it can't be tested with &; a key is non-volatile when the REG_OPTION_VOLATILE bit is
// clear.
#define REG_OPTION_NON_VOLATILE 0x00000000L
#define REG_OPTION_VOLATILE 0x00000001L
#define REG_OPTION_CREATE_LINK 0x00000002L
#define REG_OPTION_BACKUP_RESTORE 0x00000004L
#define REG_OPTION_OPEN_LINK 0x00000008L

#define REG_CREATED_NEW_KEY 0x00000001L
#define REG_OPENED_EXISTING_KEY 0x00000002L

typedef struct _SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *PSECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

#ifdef __cplusplus
extern "C" {
#endif

// Opens the key if it exists and creates it otherwise; lpdwDisposition receives which of the two
// happened. The const applies to the pointer itself, not to the structure it points to.
LSTATUS WINAPI RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions,
                               REGSAM samDesired, const LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                               PHKEY phkResult, LPDWORD lpdwDisposition);
LSTATUS WINAPI RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions,
                               REGSAM samDesired, const LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                               PHKEY phkResult, LPDWORD lpdwDisposition);
// Unlike RegCreateKeyExA, it never creates the key: a missing one gives ERROR_FILE_NOT_FOUND.
LSTATUS WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
LSTATUS WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                             PHKEY phkResult);
LSTATUS WINAPI RegCloseKey(HKEY hKey);
// cbData counts bytes and, for string types, includes the terminating NUL: "ab" as REG_SZ takes 3.
LSTATUS WINAPI RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                              DWORD cbData);
// cbData is still in bytes, not characters: "ab" with its NUL takes 6 in UTF-16.
LSTATUS WINAPI RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType,
                              const BYTE* lpData, DWORD cbData);
// lpcbData holds the buffer size on entry and the data size on return, so it must be set again
// before each call. A null lpData asks for the size alone; a buffer too small gives
// ERROR_MORE_DATA.
LSTATUS WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                                LPBYTE lpData, LPDWORD lpcbData);
LSTATUS WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                                LPBYTE lpData, LPDWORD lpcbData);
// Refuses a key that still has subkeys; RegDeleteTreeA removes those too.
LSTATUS WINAPI RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey);
LSTATUS WINAPI RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey);
LSTATUS WINAPI RegDeleteTreeA(HKEY hKey, LPCSTR lpSubKey);
LSTATUS WINAPI RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey);
LSTATUS WINAPI RegDeleteValueA(HKEY hKey, LPCSTR lpValueName);
LSTATUS WINAPI RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);
// Callers count dwIndex up from 0 until ERROR_NO_MORE_ITEMS. lpcchName goes in as the buffer size
// with room for the NUL and comes back without it, so reset it for each key. Deleting keys during
// the loop shifts the indexes.
LSTATUS WINAPI RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                             LPSTR lpClass, LPDWORD lpcchClass, LPFILETIME lpftLastWriteTime);
LSTATUS WINAPI RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                             LPWSTR lpClass, LPDWORD lpcchClass, LPFILETIME lpftLastWriteTime);
// Mixes units: lpcchValueName counts characters, lpcbData counts bytes.
LSTATUS WINAPI RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName,
                             LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
LSTATUS WINAPI RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                             LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
// The longest name lengths leave out the NUL, so a buffer for RegEnumKeyExA or RegEnumValueA needs
// one more character.
LSTATUS WINAPI RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                                LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                                LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                                LPDWORD lpcbSecurityDescriptor, LPFILETIME lpftLastWriteTime);
LSTATUS WINAPI RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                                LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                                LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                                LPDWORD lpcbSecurityDescriptor, LPFILETIME lpftLastWriteTime);

#ifdef __cplusplus
}
#endif

#ifdef UNICODE
#define RegCreateKeyEx RegCreateKeyExW
#define RegOpenKeyEx RegOpenKeyExW
#define RegSetValueEx RegSetValueExW
#define RegQueryValueEx RegQueryValueExW
#define RegDeleteKey RegDeleteKeyW
#define RegDeleteTree RegDeleteTreeW
#define RegDeleteValue RegDeleteValueW
#define RegEnumKeyEx RegEnumKeyExW
#define RegEnumValue RegEnumValueW
#define RegQueryInfoKey RegQueryInfoKeyW
#else
#define RegCreateKeyEx RegCreateKeyExA
#define RegOpenKeyEx RegOpenKeyExA
#define RegSetValueEx RegSetValueExA
#define RegQueryValueEx RegQueryValueExA
#define RegDeleteKey RegDeleteKeyA
#define RegDeleteTree RegDeleteTreeA
#define RegDeleteValue RegDeleteValueA
#define RegEnumKeyEx RegEnumKeyExA
#define RegEnumValue RegEnumValueA
#define RegQueryInfoKey RegQueryInfoKeyA
#endif
