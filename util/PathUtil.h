// Path routines of the utility library.
#pragma once

#include <windows.h>

// Joins a folder (or a web address) and a name into destination, which holds MAX_PATH units
// with the terminator: a backslash goes between them (a slash for an address beginning with
// "http" or "HTTP") unless the base already ends with one; an empty base gives the name alone.
// A result that would not fit leaves destination empty. Returns destination.
WCHAR* AppendPathOrUrl(WCHAR* destination, const WCHAR* base, const WCHAR* name);
