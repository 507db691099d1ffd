// A stream on a file, read and written at its own position with pread/pwrite.
#include "stream.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The file name for the system calls: UTF-8, with "\" as a separator too.
bool NativePath(LPCWSTR path, std::string* out) {
    // The length -1 makes the count include the terminator: an empty path gives 1 and a failed
    // conversion 0, and both are refused. "a\b" gives 4.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, path, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 1)
        return false;
    std::string native(static_cast<size_t>(bytes), '\0');
    if (WideCharToMultiByte(CP_UTF8, 0, path, -1, native.data(), bytes, nullptr, nullptr) != bytes)
        return false;
    // The conversion also wrote the terminator into the string; drop it so that the length is that
    // of the text.
    native.resize(static_cast<size_t>(bytes) - 1);
    // Replacing byte by byte works in UTF-8, because bytes of multi-byte characters are 0x80 or
    // higher and cannot equal a backslash.
    for (char& c : native)
        if (c == '\\')
            c = '/';
    *out = native;
    return true;
}

// Maps errno from open to a storage error. ENOENT also arises when a folder on the way is missing,
// so that case is reported as a missing file rather than a missing path.
HRESULT OpenError(int err) {
    switch (err) {
    case ENOENT:
        return STG_E_FILENOTFOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return STG_E_PATHNOTFOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
        return STG_E_ACCESSDENIED;
    case ENOSPC:
    case EDQUOT:
        return STG_E_MEDIUMFULL;
    case ENOMEM:
        return E_OUTOFMEMORY;
    case EMFILE:
    case ENFILE:
        return STG_E_INSUFFICIENTMEMORY;
    default:
        return E_FAIL;
    }
}

// EFBIG, the file size limit, counts as a full medium too. Pass errno before another call can
// change it.
bool IsFull(int err) {
    return err == ENOSPC || err == EDQUOT || err == EFBIG;
}

// The Unix epoch (0 s, 0 ns) becomes 116444736000000000 ticks, split into high 0x019DB1DE and low
// 0xD53E8000. Times before 1970 but after 1601 also work, since the unsigned sum wraps back into
// range.
FILETIME FileTimeOf(const struct timespec& t) {
    // 100-nanosecond intervals since 1 January 1601.
    const uint64_t ticks = (uint64_t(t.tv_sec) + 11644473600ull) * 10000000ull + uint64_t(t.tv_nsec) / 100;
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(ticks);
    ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return ft;
}

// Owns the descriptor from construction until the last Release. The position lives in the object,
// not in the descriptor, so every transfer passes its offset explicitly and a failed seek has
// nothing to undo.
class FileStream final : public kvcom::StreamBase {
public:
    FileStream(int fd, std::u16string name, DWORD mode) : fd_(fd), name_(std::move(name)), mode_(mode) {}

    STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override {
        if (const HRESULT hr = BeginTransfer(pv, cb, pcbRead); FAILED(hr))
            return hr;
        if (Access() == STGM_WRITE)
            return STG_E_ACCESSDENIED;
        ULONG done = 0;
        HRESULT hr = S_OK;
        // pread may return less than asked, so the loop goes on until cb bytes, the end of the
        // file or an error. The offset uses position_ + done because position_ moves only after
        // the loop.
        while (done < cb) {
            const ssize_t n = pread(fd_, static_cast<char*>(pv) + done, cb - done, off_t(position_ + done));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                hr = STG_E_READFAULT;
                break;
            }
            if (n == 0)
                break; // end of the file
            done += static_cast<ULONG>(n);
        }
        // Also done after a read error: bytes that arrived earlier in the loop are counted and
        // skipped by the next Read. Reaching the end of the file returns S_OK with a smaller
        // count.
        position_ += done;
        if (pcbRead)
            *pcbRead = done;
        return hr;
    }

    STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
        if (const HRESULT hr = BeginTransfer(pv, cb, pcbWritten); FAILED(hr))
            return hr;
        if (Access() == STGM_READ)
            return STG_E_ACCESSDENIED;
        ULONG done = 0;
        HRESULT hr = S_OK;
        while (done < cb) {
            const ssize_t n =
                pwrite(fd_, static_cast<const char*>(pv) + done, cb - done, off_t(position_ + done));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                hr = IsFull(errno) ? STG_E_MEDIUMFULL : STG_E_WRITEFAULT;
                break;
            }
            // Treating 0 as a full medium keeps the loop from repeating without progress.
            if (n == 0) {
                hr = STG_E_MEDIUMFULL;
                break;
            }
            done += static_cast<ULONG>(n);
        }
        // A short write leaves the position after what was written and reports that count.
        position_ += done;
        if (pcbWritten)
            *pcbWritten = done;
        return hr;
    }

    STDMETHODIMP Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override {
        uint64_t size = 0;
        HRESULT hr = S_OK;
        // The file size matters for this origin alone, so other seeks need no system call. With
        // 100 bytes in the file, a move of -10 from the end arrives at 90.
        if (dwOrigin == STREAM_SEEK_END)
            hr = Size(&size);
        uint64_t target = position_;
        if (SUCCEEDED(hr))
            hr = SeekTarget(position_, size, dlibMove, dwOrigin, &target);
        if (SUCCEEDED(hr))
            position_ = target;
        // Filled in on failure too, with the unchanged position. A target beyond the end is
        // accepted: Read then returns 0 bytes, and Write leaves a gap that reads as zeros.
        if (plibNewPosition)
            plibNewPosition->QuadPart = position_;
        return hr;
    }

    STDMETHODIMP SetSize(ULARGE_INTEGER libNewSize) override {
        if (Access() == STGM_READ)
            return STG_E_ACCESSDENIED;
        // A larger value would turn negative as a signed file offset.
        if (libNewSize.QuadPart > uint64_t(INT64_MAX))
            return STG_E_INVALIDFUNCTION;
        // Changes the file's length but not position_, which may therefore end up beyond the new
        // end.
        while (ftruncate(fd_, off_t(libNewSize.QuadPart)) != 0) {
            if (errno == EINTR)
                continue;
            return IsFull(errno) ? STG_E_MEDIUMFULL : STG_E_WRITEFAULT;
        }
        return S_OK;
    }

    STDMETHODIMP Commit(DWORD grfCommitFlags) override {
        if (grfCommitFlags & ~DWORD(STGC_OVERWRITE | STGC_ONLYIFCURRENT |
                                    STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE | STGC_CONSOLIDATE))
            return STG_E_INVALIDFLAG;
        // A read-only stream has nothing to flush, and the disk-cache flag asks for no more than
        // pwrite has already done: handing the data to the system.
        if (Access() == STGM_READ || (grfCommitFlags & STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE))
            return S_OK;
        // EINVAL and EROFS mean that the descriptor does not support syncing, which is not treated
        // as lost data.
        if (fsync(fd_) != 0 && errno != EINVAL && errno != EROFS)
            return IsFull(errno) ? STG_E_MEDIUMFULL : STG_E_WRITEFAULT;
        return S_OK;
    }

    STDMETHODIMP Stat(STATSTG* pstatstg, DWORD grfStatFlag) override {
        if (const HRESULT hr = CheckStatArguments(pstatstg, grfStatFlag); FAILED(hr))
            return hr;
        struct stat st;
        if (fstat(fd_, &st) != 0)
            return STG_E_ACCESSDENIED;
        // Clearing first leaves pwcsName null when STATFLAG_NONAME is set, and zeroes the fields
        // not filled below.
        std::memset(pstatstg, 0, sizeof *pstatstg);
        if (!(grfStatFlag & STATFLAG_NONAME)) {
            // The size includes the terminator, so "ab" takes 6 bytes. The caller owns the copy
            // and releases it with CoTaskMemFree.
            const size_t bytes = (name_.size() + 1) * sizeof(OLECHAR);
            pstatstg->pwcsName = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
            if (!pstatstg->pwcsName)
                return STG_E_INSUFFICIENTMEMORY;
            std::memcpy(pstatstg->pwcsName, name_.c_str(), bytes);
        }
        pstatstg->type = STGTY_STREAM;
        pstatstg->cbSize.QuadPart = uint64_t(st.st_size);
        pstatstg->mtime = FileTimeOf(st.st_mtim);
        pstatstg->ctime = FileTimeOf(st.st_ctim);
        pstatstg->atime = FileTimeOf(st.st_atim);
        pstatstg->grfMode = mode_;
        return S_OK;
    }

    STDMETHODIMP Clone(IStream** ppstm) override {
        if (ppstm)
            *ppstm = nullptr;
        return E_NOTIMPL;
    }

private:
    // Private, so a stream ends through Release, whose delete reaches this through the virtual
    // destructor of StreamBase.
    ~FileStream() override { close(fd_); }

    // The low two bits hold the access mode: STGM_READ is 0, STGM_WRITE 1 and STGM_READWRITE 2.
    // Compare the result for equality; STGM_READ cannot be tested as a bit.
    DWORD Access() const { return mode_ & 3; }

    HRESULT Size(uint64_t* size) {
        struct stat st;
        if (fstat(fd_, &st) != 0)
            return STG_E_SEEKERROR;
        *size = uint64_t(st.st_size);
        return S_OK;
    }

    int fd_;
    std::u16string name_;
    DWORD mode_;
    uint64_t position_ = 0;
};

} // namespace

STDAPI KvCreateStreamOnFile(LPCWSTR pszFile, DWORD grfMode, LPSTREAM* ppstm) {
    if (!ppstm)
        return E_INVALIDARG;
    *ppstm = nullptr;
    if (!pszFile)
        return STG_E_INVALIDPOINTER;
    const DWORD access = grfMode & 3;
    // The sharing modes are accepted and show up in the mode that Stat reports, but they do not
    // change the flags given to open.
    const DWORD known = 3 | STGM_SHARE_EXCLUSIVE | STGM_SHARE_DENY_WRITE | STGM_SHARE_DENY_READ |
                        STGM_SHARE_DENY_NONE | STGM_CREATE;
    // Creating (and so emptying) a file that the stream could not write makes no sense.
    if (access == 3 || (grfMode & ~known) || ((grfMode & STGM_CREATE) && access == STGM_READ))
        return STG_E_INVALIDFLAG;
    std::string path;
    if (!NativePath(pszFile, &path))
        return STG_E_FILENOTFOUND;
    // Without STGM_CREATE the file must exist already; a missing one comes back as
    // STG_E_FILENOTFOUND.
    int flags = O_CLOEXEC | (access == STGM_READ ? O_RDONLY : access == STGM_WRITE ? O_WRONLY : O_RDWR);
    if (grfMode & STGM_CREATE)
        flags |= O_CREAT | O_TRUNC;
    int fd;
    do {
        fd = open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return OpenError(errno);
    // Opening a directory for reading succeeds on POSIX systems, so it has to be refused here.
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        return STG_E_ACCESSDENIED;
    }
    // The stream keeps the name as the caller spelled it, not the converted path. From here the
    // stream owns fd, so this function closes it only if the allocation fails.
    auto* stream = new (std::nothrow) FileStream(fd, std::u16string(pszFile), grfMode);
    if (!stream) {
        close(fd);
        return E_OUTOFMEMORY;
    }
    *ppstm = stream;
    return S_OK;
}
