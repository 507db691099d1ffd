// The Microsoft C runtime's file additions: _wfopen, _fsopen, _wfsopen with text mode,
// _wremove, _mkdir, _wmkdir, _splitpath.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include "kv_internal.h"

namespace {

// One mode in two forms that must agree: flags for open, and stdioMode for the stream put on top,
// which is also given to fopencookie for text files.
struct OpenMode {
    int flags = 0;
    bool text = true;
    std::string stdioMode; // for fdopen
};

// Parses a Microsoft fopen mode: r, w or a, then "+", "t", "b", "x" and the hint letters
// (c, n, N, S, R, T, D), which have no effect here. A ",ccs=" encoding is not supported.
bool ParseMode(const std::string& mode, OpenMode* m) {
    if (mode.empty())
        return false;
    bool plus = false, excl = false, t = false, b = false;
    for (size_t i = 1; i < mode.size(); ++i) {
        switch (mode[i]) {
        // A second '+' is refused, while the other letters may be repeated.
        case '+':
            if (plus)
                return false;
            plus = true;
            break;
        case 't':
            t = true;
            break;
        case 'b':
            b = true;
            break;
        case 'x':
            excl = true;
            break;
        case 'c':
        case 'n':
        case 'N':
        case 'S':
        case 'R':
        case 'T':
        case 'D':
        case ' ':
            break;
        default:
            return false;
        }
    }
    if (t && b)
        return false;
    // Text is the default, so "r" and "rt" mean the same and just 'b' turns translation off.
    m->text = !b;
    switch (mode[0]) {
    case 'r':
        m->flags = plus ? O_RDWR : O_RDONLY;
        m->stdioMode = plus ? "r+" : "r";
        // 'x' asks that the file be newly created, so it is accepted with 'w' alone.
        if (excl)
            return false;
        break;
    case 'w':
        // "w+x" gives O_RDWR | O_CREAT | O_TRUNC | O_EXCL, and open then fails if the file exists.
        m->flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC | (excl ? O_EXCL : 0);
        m->stdioMode = plus ? "w+" : "w";
        break;
    case 'a':
        m->flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
        m->stdioMode = plus ? "a+" : "a";
        if (excl)
            return false;
        break;
    default:
        return false;
    }
    // Added in every mode, so that a program started with exec does not inherit the descriptor.
    m->flags |= O_CLOEXEC;
    return true;
}

// A text-mode stream: CR LF reads as LF, LF writes as CR LF.
struct TextFile {
    // Owned by the stream once fopencookie succeeds; TextClose closes it.
    int fd;
    int pending = -1; // a byte read ahead to look past a CR
};

// Translates in place, which works because out never runs ahead of i. A dropped CR is always
// followed by a kept LF, so at least one byte remains and a result of 0 means end of file.
ssize_t TextRead(void* cookie, char* buf, size_t size) {
    TextFile* f = static_cast<TextFile*>(cookie);
    if (size == 0)
        return 0;
    size_t n = 0;
    // The byte held back goes first and passes through the loop below like the others, so a held
    // CR can still pair with an LF just read.
    if (f->pending >= 0) {
        buf[n++] = char(f->pending);
        f->pending = -1;
    }
    if (n < size) {
        ssize_t got;
        do {
            got = read(f->fd, buf + n, size - n);
        } while (got < 0 && errno == EINTR);
        // A byte taken from pending is no longer stored anywhere else, so it is delivered now
        // instead of being lost to the error.
        if (got < 0)
            return n ? ssize_t(n) : -1;
        n += size_t(got);
    }
    if (n == 0)
        return 0;
    size_t out = 0;
    for (size_t i = 0; i < n; ++i) {
        if (buf[i] == '\r') {
            if (i + 1 < n) {
                if (buf[i + 1] == '\n')
                    continue; // the LF that follows is kept
            } else {
                // A CR at the end of what was read: look at the next byte.
                char next;
                ssize_t got;
                do {
                    got = read(f->fd, &next, 1);
                } while (got < 0 && errno == EINTR);
                // If "ab\r" fills the buffer and LF comes next, the result is "ab\n". At the end
                // of the file or on an error the CR is kept as data.
                if (got == 1) {
                    if (next == '\n') {
                        buf[out++] = '\n';
                        continue;
                    }
                    // Made unsigned so that byte 0xFF is stored as 255 and not as -1, which means
                    // nothing is pending.
                    f->pending = (unsigned char)next;
                }
            }
        }
        buf[out++] = buf[i];
    }
    return ssize_t(out);
}

// Repeats until everything is written, since write may take fewer bytes than asked. On false, part
// of the data may already be in the file.
bool WriteAll(int fd, const char* p, size_t n) {
    while (n) {
        ssize_t w = write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += w;
        n -= size_t(w);
    }
    return true;
}

// Writes the runs between LFs unchanged: "a\nb" goes out as "a", CR LF, "b". Success returns the
// size given, not the larger number written, because stdio counts its own bytes.
ssize_t TextWrite(void* cookie, const char* buf, size_t size) {
    TextFile* f = static_cast<TextFile*>(cookie);
    size_t start = 0;
    for (size_t i = 0; i < size; ++i) {
        if (buf[i] == '\n') {
            if (!WriteAll(f->fd, buf + start, i - start) || !WriteAll(f->fd, "\r\n", 2))
                return -1;
            start = i + 1;
        }
    }
    if (!WriteAll(f->fd, buf + start, size - start))
        return -1;
    return ssize_t(size);
}

int TextSeek(void* cookie, off64_t* pos, int whence) {
    TextFile* f = static_cast<TextFile*>(cookie);
    off64_t offset = *pos;
    // With a byte pending, the descriptor is one past what the reader has been given. At offset
    // 10, a seek of 0 from here must land on 9.
    if (whence == SEEK_CUR && f->pending >= 0)
        offset -= 1;
    off64_t r = lseek64(f->fd, offset, whence);
    if (r < 0)
        return -1;
    // Dropped only after the seek has worked; a failed seek leaves the held byte to be read next.
    f->pending = -1;
    *pos = r;
    return 0;
}

int TextClose(void* cookie) {
    TextFile* f = static_cast<TextFile*>(cookie);
    int r = close(f->fd);
    delete f;
    return r;
}

FILE* OpenFile(const std::string& path, const std::string& mode) {
    OpenMode m;
    if (!ParseMode(mode, &m)) {
        errno = EINVAL;
        return nullptr;
    }
    // The permission bits are the widest allowed; the process umask narrows them.
    int fd = open(path.c_str(), m.flags, 0666);
    if (fd < 0)
        return nullptr;
    if (!m.text) {
        FILE* f = fdopen(fd, m.stdioMode.c_str());
        if (!f) {
            // close may overwrite errno, so the reason for the failure is saved first.
            int e = errno;
            close(fd);
            errno = e;
        }
        return f;
    }
    // The non-throwing form lets the descriptor be closed here on failure. pending keeps its
    // default of -1.
    TextFile* cookie = new (std::nothrow) TextFile{fd};
    if (!cookie) {
        close(fd);
        errno = ENOMEM;
        return nullptr;
    }
    cookie_io_functions_t io{TextRead, TextWrite, TextSeek, TextClose};
    FILE* f = fopencookie(cookie, m.stdioMode.c_str(), io);
    // No stream exists to call TextClose, so both the descriptor and the cookie are released here.
    if (!f) {
        int e = errno;
        close(fd);
        delete cookie;
        errno = e;
    }
    return f;
}

// Just checks that the value is a known sharing mode; OpenFile is not given it. The _SH_SECURE
// bits are removed before the comparison.
bool ValidShare(int shflag) {
    int s = shflag & ~_SH_SECURE;
    return s == _SH_DENYRW || s == _SH_DENYWR || s == _SH_DENYRD || s == _SH_DENYNO;
}

// A character outside ASCII turns into bytes that ParseMode does not know, so such a mode ends as
// EINVAL.
std::string ModeFromW(const WCHAR* mode) {
    return kvwin::Utf16ToUtf8(std::u16string_view(mode, kvwin::Length16(mode)));
}

} // namespace

extern "C" FILE* _wfopen(const WCHAR* filename, const WCHAR* mode) {
    return kvwin::ShieldedErrno<FILE*>(static_cast<FILE*>(nullptr), [&]() -> FILE* {
        if (!filename || !mode) {
            errno = EINVAL;
            return nullptr;
        }
        return OpenFile(kvwin::PathFromW(filename), ModeFromW(mode));
    });
}

extern "C" FILE* _wfsopen(const WCHAR* filename, const WCHAR* mode, int shflag) {
    return kvwin::ShieldedErrno<FILE*>(static_cast<FILE*>(nullptr), [&]() -> FILE* {
        if (!filename || !mode || !ValidShare(shflag)) {
            errno = EINVAL;
            return nullptr;
        }
        return OpenFile(kvwin::PathFromW(filename), ModeFromW(mode));
    });
}

extern "C" FILE* _fsopen(const char* filename, const char* mode, int shflag) {
    return kvwin::ShieldedErrno<FILE*>(static_cast<FILE*>(nullptr), [&]() -> FILE* {
        if (!filename || !mode || !ValidShare(shflag)) {
            errno = EINVAL;
            return nullptr;
        }
        // The path is converted from the ANSI page, but the mode is passed on byte for byte.
        return OpenFile(kvwin::PathFromA(filename), mode);
    });
}

extern "C" int _wremove(const WCHAR* path) {
    return kvwin::ShieldedErrno<int>(-1, [&]() -> int {
        if (!path) {
            errno = EINVAL;
            return -1;
        }
        return std::remove(kvwin::PathFromW(path).c_str());
    });
}

extern "C" int _mkdir(const char* dirname) {
    return kvwin::ShieldedErrno<int>(-1, [&]() -> int {
        if (!dirname) {
            errno = EINVAL;
            return -1;
        }
        return mkdir(kvwin::PathFromA(dirname).c_str(), 0777);
    });
}

extern "C" int _wmkdir(const WCHAR* dirname) {
    return kvwin::ShieldedErrno<int>(-1, [&]() -> int {
        if (!dirname) {
            errno = EINVAL;
            return -1;
        }
        return mkdir(kvwin::PathFromW(dirname).c_str(), 0777);
    });
}

// Works on the text alone and does not touch the file system. An output pointer may be null when
// that part is not wanted.
extern "C" void _splitpath(const char* path, char* drive, char* dir, char* fname, char* ext) {
    auto clear = [&] {
        for (char* p : {drive, dir, fname, ext})
            if (p)
                *p = 0;
    };
    if (!path) {
        clear();
        errno = EINVAL;
        return;
    }
    const char* p = path;
    size_t driveLen = 0;
    // p[0] is tested first so that an empty string is not read past its end.
    if (p[0] && p[1] == ':')
        driveLen = 2;
    const char* rest = p + driveLen;
    const char* lastSep = nullptr;
    for (const char* q = rest; *q; ++q)
        if (*q == '\\' || *q == '/')
            lastSep = q;
    // The directory keeps its last separator: C:\dir\a.tar.gz splits into "C:", "\dir\", "a.tar"
    // and ".gz".
    const char* name = lastSep ? lastSep + 1 : rest;
    size_t dirLen = size_t(name - rest);
    const char* lastDot = nullptr;
    // The search starts at the name, so a dot in a directory is ignored. The last dot wins, and
    // ".profile" gives an empty name with ".profile" as extension.
    for (const char* q = name; *q; ++q)
        if (*q == '.')
            lastDot = q;
    size_t nameLen = lastDot ? size_t(lastDot - name) : std::strlen(name);
    size_t extLen = lastDot ? std::strlen(lastDot) : 0;
    // A part longer than its buffer gives empty parts and ERANGE, as the runtime's checked
    // version does, instead of writing past the buffer.
    if ((drive && driveLen >= _MAX_DRIVE) || (dir && dirLen >= _MAX_DIR) ||
        (fname && nameLen >= _MAX_FNAME) || (ext && extLen >= _MAX_EXT)) {
        clear();
        errno = ERANGE;
        return;
    }
    // Lengths were checked above with >=, which leaves room for the terminating null.
    auto put = [](char* out, const char* from, size_t n) {
        if (out) {
            std::memcpy(out, from, n);
            out[n] = 0;
        }
    };
    put(drive, p, driveLen);
    put(dir, rest, dirLen);
    put(fname, name, nameLen);
    put(ext, lastDot ? lastDot : name + nameLen, extLen);
}
