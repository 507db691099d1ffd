/*
 * Splits and joins path strings in buffers the caller owns, and makes chains of folders with
 * _mkdir. The file-name and folder routines share one backward scan, so they agree on where a name
 * starts. The two joins work separately: the narrow one relies on the caller for enough room,
 * while the wide one measures both parts before it writes. No memory is allocated and no state is
 * kept between calls.
 */
#include "PathUtil.h"

#include <cerrno>
#include <cstring>
#include <direct.h>

namespace {

template <class Char> bool IsSeparator(Char c) {
    return c == Char('\\') || c == Char(':') || c == Char('/');
}

// Finds the terminator, then steps back until the unit before the position is a separator. The
// result points into path itself, so it is valid only as long as that buffer. Both "C:\a\b.txt"
// and "C:b.txt" give "b.txt".
template <class Char> const Char* FileNameOf(const Char* path) {
    if (path == nullptr) {
        return nullptr;
    }
    const Char* end = path;
    while (*end != 0) {
        ++end;
    }
    const Char* at = end;
    while (at > path && !IsSeparator(at[-1])) {
        --at;
    }
    return at;
}

// Null counts as length 0, so AppendPathOrUrl never reads through a null base or name.
size_t Length(const WCHAR* text) {
    size_t n = 0;
    if (text != nullptr) {
        while (text[n] != 0) {
            ++n;
        }
    }
    return n;
}

// Mixed case such as "Http" matches neither spelling and is joined like a folder. The length test
// keeps the loop inside base.
bool IsWebAddress(const WCHAR* base, size_t length) {
    if (length < 4) {
        return false;
    }
    const WCHAR lower[] = u"http";
    const WCHAR upper[] = u"HTTP";
    bool isLower = true;
    bool isUpper = true;
    for (size_t i = 0; i < 4; ++i) {
        isLower = isLower && base[i] == lower[i];
        isUpper = isUpper && base[i] == upper[i];
    }
    return isLower || isUpper;
}

} // namespace

WCHAR* AppendPathOrUrl(WCHAR* destination, const WCHAR* base, const WCHAR* name) {
    if (destination == nullptr) {
        return nullptr;
    }
    const size_t baseLength = Length(base);
    const size_t nameLength = Length(name);
    WCHAR separator = 0;
    if (baseLength > 0) {
        separator = IsWebAddress(base, baseLength) ? u'/' : u'\\';
        if (base[baseLength - 1] == separator) {
            separator = 0;
        }
    }
    // The terminator is not counted, hence >= in the test below: with MAX_PATH at 260, 259 units
    // still fit.
    const size_t total = baseLength + (separator != 0 ? 1 : 0) + nameLength;
    if (total >= MAX_PATH) {
        // A cut path would name another file: refuse the join instead.
        destination[0] = 0;
        return destination;
    }
    size_t at = 0;
    for (size_t i = 0; i < baseLength; ++i) {
        destination[at++] = base[i];
    }
    if (separator != 0) {
        destination[at++] = separator;
    }
    for (size_t i = 0; i < nameLength; ++i) {
        destination[at++] = name[i];
    }
    destination[at] = 0;
    return destination;
}

const WCHAR* FileNameFromPathW(const WCHAR* path) {
    return FileNameOf(path);
}

const char* FileNameFromPathA(const char* path) {
    return FileNameOf(path);
}

char* DirectoryFromPath(const char* path, char* destination) {
    if (destination == nullptr) {
        return nullptr;
    }
    if (path == nullptr) {
        destination[0] = 0;
        return destination;
    }
    // memmove allows path and destination to be the same buffer.
    std::memmove(destination, path, std::strlen(path) + 1);
    const char* name = FileNameOf(destination);
    if (name != destination) {
        destination[name - destination] = 0;
    }
    return destination;
}

char* AppendPath(char* destination, const char* folder, const char* name) {
    if (destination == nullptr) {
        return nullptr;
    }
    const char* safeName = name != nullptr ? name : "";
    if (folder == nullptr || folder[0] == 0) {
        std::memmove(destination, safeName, std::strlen(safeName) + 1);
        return destination;
    }
    const size_t folderLength = std::strlen(folder);
    // The folder is written before the name is read, so folder may be destination itself but name
    // must not overlap the part written here.
    std::memmove(destination, folder, folderLength);
    size_t at = folderLength;
    if (folder[folderLength - 1] != '\\') {
        destination[at++] = '\\';
    }
    std::memmove(destination + at, safeName, std::strlen(safeName) + 1);
    return destination;
}

int CreateDirectoryChain(const char* path) {
    if (path == nullptr) {
        errno = EINVAL;
        return -1;
    }
    const size_t length = std::strlen(path);
    if (length >= MAX_PATH) {
        // The levels are cut in a buffer of MAX_PATH characters; a longer path would be cut into
        // another one.
        errno = ENAMETOOLONG;
        return -1;
    }
    char buffer[MAX_PATH];
    std::memcpy(buffer, path, length + 1);
    // Every backslash from the second character to the one before the last ends a level; the
    // results are not examined, as a level that exists already is what is wanted.
    for (size_t i = 1; i + 1 < length; ++i) {
        if (buffer[i] == '\\') {
            // The cut is undone after each call so that the next level sees its full prefix:
            // "a\b\c" makes "a", then "a\b".
            buffer[i] = 0;
            (void)_mkdir(buffer);
            buffer[i] = '\\';
        }
    }
    // A level that failed above shows up here, because _mkdir cannot create a folder whose parent
    // is missing.
    return _mkdir(buffer);
}
