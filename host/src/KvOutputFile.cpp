#include "KvOutputFile.h"

#include <cerrno>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvhost {

namespace {

// Write compares the result with STG_E_MEDIUMFULL and E_OUTOFMEMORY, so changing those two
// mappings also changes what Write reports.
HRESULT ErrnoResult(int err) {
    switch (err) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return STG_E_PATHNOTFOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EBUSY:
        return STG_E_ACCESSDENIED;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return STG_E_MEDIUMFULL;
    case ENOMEM:
        return E_OUTOFMEMORY;
    default:
        return E_FAIL;
    }
}

bool ToNative(const char16_t* path, std::string* out) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, path, -1, nullptr, 0, nullptr, nullptr);
    // The count includes the terminating zero, so 1 means an empty path and 0 a failed conversion;
    // both are refused.
    if (n <= 1)
        return false;
    std::string s(size_t(n), '\0');
    if (WideCharToMultiByte(CP_UTF8, 0, path, -1, s.data(), n, nullptr, nullptr) != n)
        return false;
    s.resize(size_t(n) - 1);
    for (char& c : s)
        if (c == '\\')
            c = '/';
    *out = std::move(s);
    return true;
}

std::u16string ToWide(const std::string& s) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, nullptr, 0);
    if (n <= 1)
        return {};
    std::u16string w(size_t(n), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, w.data(), n);
    w.resize(size_t(n) - 1);
    return w;
}

} // namespace

// A descriptor that is still open means Finish was never called, so the unfinished file is
// discarded.
CKvOutputFile::~CKvOutputFile() {
    if (fd_ >= 0)
        Finish(false);
}

HRESULT CKvOutputFile::Open(const char16_t* target) {
    if (fd_ >= 0 || !temporary_.empty())
        return E_UNEXPECTED;
    if (target == nullptr || *target == 0)
        return E_INVALIDARG;
    try {
        std::string path;
        if (!ToNative(target, &path) || path.back() == '/')
            return STG_E_INVALIDPARAMETER;
        const size_t slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
        const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);

        // The new file gets the permissions of the file it will replace; otherwise those that
        // the process's file-creation mask leaves of 0666.
        mode_t mode = 0666;
        struct stat st;
        const bool replaces = ::stat(path.c_str(), &st) == 0;
        if (replaces) {
            if (S_ISDIR(st.st_mode))
                return STG_E_ACCESSDENIED;
            if (!S_ISREG(st.st_mode)) {
                // A pipe or a device takes the bytes as they come; a file put in its place would
                // break whoever reads from it.
                const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
                if (fd < 0)
                    return ErrnoResult(errno);
                fd_ = fd;
                direct_ = true;
                target_ = path;
                targetName_ = target;
                return S_OK;
            }
            mode = st.st_mode & 07777;
        }

        std::random_device random;
        static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string suffix;
            for (int i = 0; i < 8; ++i)
                suffix += digits[random() % 36];
            std::string name = folder + "." + base + "." + suffix + ".part";
            const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0) {
                if (errno == EEXIST)
                    continue;
                return ErrnoResult(errno);
            }
            if (replaces)
                (void)::fchmod(fd, mode);
            fd_ = fd;
            target_ = path;
            temporary_ = std::move(name);
            targetName_ = target;
            temporaryName_ = ToWide(temporary_);
            return S_OK;
        }
        return STG_E_ACCESSDENIED;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CKvOutputFile::Finish(bool keep) {
    if (fd_ < 0)
        return E_UNEXPECTED;
    HRESULT hr = S_OK;
    if (direct_) {
        // Nothing to rename or delete: what was written has gone to the target.
        if (::close(fd_) != 0)
            hr = ErrnoResult(errno);
        fd_ = -1;
        return hr;
    }
    if (keep && ::fsync(fd_) != 0)
        hr = ErrnoResult(errno);
    if (::close(fd_) != 0 && SUCCEEDED(hr))
        hr = ErrnoResult(errno);
    fd_ = -1;
    if (keep && SUCCEEDED(hr)) {
        if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
            hr = ErrnoResult(errno);
        } else {
            // Make the new name itself last: flush the folder that holds it.
            const size_t slash = target_.rfind('/');
            const std::string folder =
                slash == std::string::npos ? std::string(".") : target_.substr(0, slash + 1);
            const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dir >= 0) {
                (void)::fsync(dir);
                ::close(dir);
            }
            return hr;
        }
    }
    ::unlink(temporary_.c_str());
    return hr;
}

STDMETHODIMP CKvOutputFile::Read(void* pv, ULONG cb, ULONG* pcbRead) {
    if (pcbRead != nullptr)
        *pcbRead = 0;
    if (fd_ < 0)
        return E_UNEXPECTED;
    if (pv == nullptr && cb != 0)
        return STG_E_INVALIDPOINTER;
    ULONG done = 0;
    while (done < cb) {
        // pread takes its offset explicitly and leaves the descriptor's own offset alone, so
        // position_ is the only one that counts.
        const ssize_t n = ::pread(fd_, static_cast<char*>(pv) + done, cb - done, off_t(position_ + done));
        if (n < 0 && errno == EINTR)
            continue;
        // Bytes read before the error still count: they are reported and the position moves past
        // them.
        if (n < 0) {
            position_ += done;
            if (pcbRead != nullptr)
                *pcbRead = done;
            return STG_E_READFAULT;
        }
        if (n == 0)
            break;
        done += ULONG(n);
    }
    position_ += done;
    if (pcbRead != nullptr)
        *pcbRead = done;
    // Asking for 10 bytes with 4 left reads 4 and returns S_FALSE.
    return done < cb ? S_FALSE : S_OK;
}

STDMETHODIMP CKvOutputFile::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
    if (pcbWritten != nullptr)
        *pcbWritten = 0;
    if (fd_ < 0)
        return E_UNEXPECTED;
    if (pv == nullptr && cb != 0)
        return STG_E_INVALIDPOINTER;
    ULONG done = 0;
    HRESULT hr = S_OK;
    // A pipe or a device is written in order only: it cannot go back over what it took.
    if (direct_ && position_ != size_)
        return STG_E_WRITEFAULT;
    while (done < cb) {
        const char* from = static_cast<const char*>(pv) + done;
        const ssize_t n =
            direct_ ? ::write(fd_, from, cb - done) : ::pwrite(fd_, from, cb - done, off_t(position_ + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            hr = n < 0 ? ErrnoResult(errno) : STG_E_MEDIUMFULL;
            if (hr != STG_E_MEDIUMFULL && hr != E_OUTOFMEMORY)
                hr = STG_E_WRITEFAULT;
            break;
        }
        done += ULONG(n);
    }
    position_ += done;
    if (position_ > size_)
        size_ = position_;
    if (pcbWritten != nullptr)
        *pcbWritten = done;
    return hr;
}

STDMETHODIMP CKvOutputFile::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) {
    if (fd_ < 0)
        return E_UNEXPECTED;
    long long base = 0;
    switch (dwOrigin) {
    case STREAM_SEEK_SET:
        base = 0;
        break;
    case STREAM_SEEK_CUR:
        base = (long long)position_;
        break;
    case STREAM_SEEK_END:
        base = (long long)size_;
        break;
    default:
        return STG_E_INVALIDFUNCTION;
    }
    const long long move = dlibMove.QuadPart;
    // The upper limit is 2^62 - 1. Subtracting move from the limit, instead of adding it to base,
    // avoids signed overflow. From base 10, a move of -11 would give -1 and is refused, with the
    // position unchanged.
    if ((move < 0 && base + move < 0) || (move > 0 && base > (long long)(~0ull >> 2) - move))
        return STG_E_INVALIDFUNCTION;
    position_ = ULONGLONG(base + move);
    if (plibNewPosition != nullptr)
        plibNewPosition->QuadPart = position_;
    return S_OK;
}

STDMETHODIMP CKvOutputFile::SetSize(ULARGE_INTEGER libNewSize) {
    if (fd_ < 0)
        return E_UNEXPECTED;
    if (libNewSize.QuadPart > (~0ull >> 2))
        return STG_E_INVALIDFUNCTION;
    if (::ftruncate(fd_, off_t(libNewSize.QuadPart)) != 0)
        return ErrnoResult(errno);
    // position_ stays where it is, even if it now lies beyond the end.
    size_ = libNewSize.QuadPart;
    return S_OK;
}

STDMETHODIMP CKvOutputFile::Commit(DWORD) {
    if (fd_ < 0)
        return E_UNEXPECTED;
    if (direct_)
        return S_OK; // a pipe or a device has nothing to flush to a disk
    return ::fsync(fd_) == 0 ? S_OK : ErrnoResult(errno);
}

STDMETHODIMP CKvOutputFile::Stat(STATSTG* pstatstg, DWORD grfStatFlag) {
    if (pstatstg == nullptr)
        return STG_E_INVALIDPOINTER;
    if (fd_ < 0)
        return E_UNEXPECTED;
    std::memset(pstatstg, 0, sizeof *pstatstg);
    pstatstg->type = STGTY_STREAM;
    pstatstg->cbSize.QuadPart = size_;
    pstatstg->grfMode = STGM_READWRITE;
    if ((grfStatFlag & STATFLAG_NONAME) == 0) {
        // The size covers the terminating zero. The name reported is the target's, not the
        // temporary one's, and the caller frees it with CoTaskMemFree.
        const size_t bytes = (targetName_.size() + 1) * sizeof(char16_t);
        auto* name = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
        if (name == nullptr)
            return STG_E_INSUFFICIENTMEMORY;
        std::memcpy(name, targetName_.c_str(), bytes);
        pstatstg->pwcsName = name;
    }
    return S_OK;
}

} // namespace kvhost
