// Routines on 16-bit (UTF-16, WCHAR = char16_t) strings.
//
// The C library's wcs* functions work on wchar_t, which is 32-bit here. The same names are given
// here as C++ overloads that take WCHAR (char16_t) strings, so that code written against Windows
// calls them unchanged: wcslen(p) with a WCHAR* p picks the overload below. The C library's own
// functions are untouched. The Windows lstr* functions take NULL as an empty string, as on
// Windows.
//
// swprintf follows the Microsoft conventions for wide formats: %s and %c take a WCHAR string and
// character (so do %ls, %lc, %ws, %wc); %S, %hs, %C, %hc take a narrow (ANSI) string and char.
// An "l" on an integer conversion is 32-bit (long is 32-bit on Windows); "ll", "I64" are 64-bit
// and "I", "z" are pointer-sized. %n is refused. The result is the number of units written
// without the terminator, or -1 when the buffer is too small (the buffer then holds the text cut
// to fit and terminated) or the format is bad.
//
// WCHAR strings are UTF-16. The C library's wcs* functions take 32-bit wchar_t, so kvwchar.h
// gives the same names as overloads on const WCHAR*: wcslen(p) with a WCHAR* calls ours, with a
// wchar_t* the C library's. swprintf follows the Microsoft wide-format conventions: %s/%c take a
// WCHAR string or character, %S/%hs/%C/%hc a narrow one (converted from Windows-1252); l on an
// integer is 32-bit, ll/I64 64-bit, I/z pointer-sized; %p is 16 upper-case hex digits; %n is
// refused; the result is -1 when the text does not fit (the buffer then holds what fits,
// terminated).
#pragma once

#include <cstdarg>
#include <cstddef>
#include "windef.h"

size_t wcslen(const WCHAR* s);
size_t wcsnlen(const WCHAR* s, size_t maxlen);
int wcscmp(const WCHAR* a, const WCHAR* b);
int wcsncmp(const WCHAR* a, const WCHAR* b, size_t n);
int _wcsicmp(const WCHAR* a, const WCHAR* b);
int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t n);
WCHAR* wcscpy(WCHAR* dst, const WCHAR* src);
WCHAR* wcsncpy(WCHAR* dst, const WCHAR* src, size_t n);
WCHAR* wcscat(WCHAR* dst, const WCHAR* src);
WCHAR* wcsncat(WCHAR* dst, const WCHAR* src, size_t n);
const WCHAR* wcschr(const WCHAR* s, WCHAR c);
WCHAR* wcschr(WCHAR* s, WCHAR c);
const WCHAR* wcsrchr(const WCHAR* s, WCHAR c);
WCHAR* wcsrchr(WCHAR* s, WCHAR c);
const WCHAR* wcsstr(const WCHAR* s, const WCHAR* sub);
WCHAR* wcsstr(WCHAR* s, const WCHAR* sub);
int swprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...);
int vswprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list args);

// Upper case of a UTF-16 unit for the case-insensitive comparisons (ASCII and Latin-1).
WCHAR KvUpperW(WCHAR c);

extern "C" {
int WINAPI lstrlenW(LPCWSTR lpString);
int WINAPI lstrlenA(LPCSTR lpString);
LPWSTR WINAPI lstrcpyW(LPWSTR lpString1, LPCWSTR lpString2);
LPSTR WINAPI lstrcpyA(LPSTR lpString1, LPCSTR lpString2);
LPWSTR WINAPI lstrcpynW(LPWSTR lpString1, LPCWSTR lpString2, int iMaxLength);
LPSTR WINAPI lstrcpynA(LPSTR lpString1, LPCSTR lpString2, int iMaxLength);
LPWSTR WINAPI lstrcatW(LPWSTR lpString1, LPCWSTR lpString2);
LPSTR WINAPI lstrcatA(LPSTR lpString1, LPCSTR lpString2);
int WINAPI lstrcmpW(LPCWSTR lpString1, LPCWSTR lpString2);
int WINAPI lstrcmpA(LPCSTR lpString1, LPCSTR lpString2);
int WINAPI lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2);
int WINAPI lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2);
}

#ifdef UNICODE
#define lstrlen lstrlenW
#define lstrcpy lstrcpyW
#define lstrcpyn lstrcpynW
#define lstrcat lstrcatW
#define lstrcmp lstrcmpW
#define lstrcmpi lstrcmpiW
#else
#define lstrlen lstrlenA
#define lstrcpy lstrcpyA
#define lstrcpyn lstrcpynA
#define lstrcat lstrcatA
#define lstrcmp lstrcmpA
#define lstrcmpi lstrcmpiA
#endif
