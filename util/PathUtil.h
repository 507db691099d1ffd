// Path routines of the utility library: the file-name and folder parts of a path, joining a
// folder (or a web address) and a name, and creating a chain of folders. Backslash, colon and
// slash separate the parts of a path for the file-name and folder routines.
#pragma once

#include <windows.h>

// The position in path where its file-name part begins: just after the last backslash, colon or
// slash, or the whole path when it has none. A path ending with a separator gives its empty end.
const WCHAR* FileNameFromPathW(const WCHAR* path);
const char* FileNameFromPathA(const char* path);

// Copies path into destination, cut just after its last separator (which stays); without a
// separator the copy stays whole. destination must hold the whole path. Returns destination.
char* DirectoryFromPath(const char* path, char* destination);

// Joins folder and name with a backslash between them, unless the folder already ends with one;
// an empty folder gives the name alone. destination must hold the result. Returns destination.
char* AppendPath(char* destination, const char* folder, const char* name);

// Joins a folder (or a web address) and a name into destination, which holds MAX_PATH units
// with the terminator: a backslash goes between them (a slash for an address beginning with
// "http" or "HTTP") unless the base already ends with one; an empty base gives the name alone.
// A result that would not fit leaves destination empty. Returns destination.
WCHAR* AppendPathOrUrl(WCHAR* destination, const WCHAR* base, const WCHAR* name);

// Creates every folder of path (levels separated by backslashes) and then path itself. Returns
// the runtime library's result for the last one: 0 when it was created, -1 when not (it exists
// already, or cannot be made). A path of MAX_PATH characters or more is refused: -1.
int CreateDirectoryChain(const char* path);
