// A stream on global memory. The memory block and the stream's size are shared by the stream and
// its clones; each has its own position. The block always has exactly the stream's size, so that
// whoever takes it with GetHGlobalFromStream finds the data with GlobalSize.
#include "stream.h"

#include <cstring>
#include <mutex>
#include <new>

namespace {

// Asked of a stream to find out whether it is one of these (and answered only by them).
DEFINE_GUID(IID_KvHGlobalStream, 0x4b5110a8, 0x3c23, 0x460d, 0x96, 0x4b, 0x13, 0xb3, 0xe8, 0x60, 0x85, 0x2b);

// What a stream and its clones have in common. The lock guards the other fields as well as the
// memory contents. users counts stream objects, not COM references: a stream with five references
// is still one user.
struct SharedBlock {
    std::mutex lock;
    HGLOBAL handle = nullptr;
    uint64_t size = 0;
    bool deleteOnRelease = false;
    ULONG users = 1;
};

class HGlobalStream final : public kvcom::StreamBase {
public:
    HGlobalStream(SharedBlock* block, uint64_t position) : block_(block), position_(position) {}

    HGLOBAL Handle() {
        // Needed because a Resize through another clone can replace the handle.
        std::lock_guard<std::mutex> guard(block_->lock);
        return block_->handle;
    }

    STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override {
        if (const HRESULT hr = BeginTransfer(pv, cb, pcbRead); FAILED(hr))
            return hr;
        std::lock_guard<std::mutex> guard(block_->lock);
        ULONG count = 0;
        // A position at or beyond the end reads 0 bytes, and the test keeps the subtraction from
        // wrapping. With size 10, position 7 and cb 8, the count is 3.
        if (position_ < block_->size) {
            const uint64_t available = block_->size - position_;
            count = available < cb ? static_cast<ULONG>(available) : cb;
        }
        if (count) {
            // The block is movable, so its address is valid only between GlobalLock and
            // GlobalUnlock and is fetched anew for each transfer.
            const auto* data = static_cast<const unsigned char*>(GlobalLock(block_->handle));
            if (!data)
                return STG_E_READFAULT;
            std::memcpy(pv, data + position_, count);
            GlobalUnlock(block_->handle);
        }
        position_ += count;
        if (pcbRead)
            *pcbRead = count;
        return S_OK;
    }

    STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
        if (const HRESULT hr = BeginTransfer(pv, cb, pcbWritten); FAILED(hr))
            return hr;
        // Returning here keeps an empty write at a position beyond the end from growing the block.
        if (cb == 0)
            return S_OK;
        std::lock_guard<std::mutex> guard(block_->lock);
        // With size 10, position 15 and cb 5 the block grows to 20, and bytes 10 to 14 read as
        // zeros. If growing fails, size and position stay as they were.
        const uint64_t end = position_ + cb;
        if (end > block_->size && FAILED(Resize(end)))
            return STG_E_MEDIUMFULL;
        auto* data = static_cast<unsigned char*>(GlobalLock(block_->handle));
        if (!data)
            return STG_E_WRITEFAULT;
        std::memcpy(data + position_, pv, cb);
        GlobalUnlock(block_->handle);
        position_ = end;
        if (pcbWritten)
            *pcbWritten = cb;
        return S_OK;
    }

    STDMETHODIMP Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override {
        // The lock covers the size used for STREAM_SEEK_END, which a clone may be changing.
        std::lock_guard<std::mutex> guard(block_->lock);
        uint64_t target;
        const HRESULT hr = SeekTarget(position_, block_->size, dlibMove, dwOrigin, &target);
        if (SUCCEEDED(hr))
            position_ = target;
        if (plibNewPosition)
            plibNewPosition->QuadPart = position_;
        return hr;
    }

    STDMETHODIMP SetSize(ULARGE_INTEGER libNewSize) override {
        std::lock_guard<std::mutex> guard(block_->lock);
        // An unchanged size needs no reallocation, so the handle stays the same.
        if (libNewSize.QuadPart == block_->size)
            return S_OK;
        return FAILED(Resize(libNewSize.QuadPart)) ? STG_E_MEDIUMFULL : S_OK;
    }

    STDMETHODIMP Commit(DWORD) override { return S_OK; }

    STDMETHODIMP Stat(STATSTG* pstatstg, DWORD grfStatFlag) override {
        if (const HRESULT hr = CheckStatArguments(pstatstg, grfStatFlag); FAILED(hr))
            return hr;
        // pwcsName stays null whatever the flags say, as a memory stream has no name.
        std::memset(pstatstg, 0, sizeof *pstatstg);
        std::lock_guard<std::mutex> guard(block_->lock);
        pstatstg->type = STGTY_STREAM;
        pstatstg->cbSize.QuadPart = block_->size;
        pstatstg->grfMode = STGM_READWRITE;
        return S_OK;
    }

    STDMETHODIMP Clone(IStream** ppstm) override {
        if (!ppstm)
            return STG_E_INVALIDPOINTER;
        // Held until users is raised. The clone starts at this stream's position and moves
        // independently afterwards; the count goes up only once the clone exists, so a failed
        // allocation needs no correction.
        std::lock_guard<std::mutex> guard(block_->lock);
        auto* clone = new (std::nothrow) HGlobalStream(block_, position_);
        if (!clone) {
            *ppstm = nullptr;
            return E_OUTOFMEMORY;
        }
        ++block_->users;
        *ppstm = clone;
        return S_OK;
    }

protected:
    // Returns an HGlobalStream pointer as void*, which GetHGlobalFromStream casts back to that
    // same type. QueryInterface adds the reference.
    void* QueryOwn(REFIID riid) override { return riid == IID_KvHGlobalStream ? this : nullptr; }

private:
    ~HGlobalStream() override {
        bool last;
        {
            // The inner scope ends the guard before the block is deleted, since the mutex is part
            // of that block.
            std::lock_guard<std::mutex> guard(block_->lock);
            last = --block_->users == 0;
        }
        if (last) {
            if (block_->deleteOnRelease)
                GlobalFree(block_->handle);
            delete block_;
        }
    }

    // Gives the block the new size, zeroing what it gains. Called with the lock held.
    HRESULT Resize(uint64_t size) {
        if (size > SIZE_MAX)
            return E_OUTOFMEMORY;
        // A failed reallocation leaves the old block valid, so handle and size are updated only
        // after success.
        HGLOBAL handle =
            GlobalReAlloc(block_->handle, static_cast<SIZE_T>(size), GMEM_MOVEABLE | GMEM_ZEROINIT);
        if (!handle)
            return E_OUTOFMEMORY;
        block_->handle = handle;
        block_->size = size;
        return S_OK;
    }

    SharedBlock* block_;
    uint64_t position_;
};

} // namespace

STDAPI CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, LPSTREAM* ppstm) {
    if (!ppstm)
        return E_INVALIDARG;
    *ppstm = nullptr;
    // Remembers who supplied the memory: on failure below, a block allocated here is freed and the
    // caller's is left alone.
    const bool own = hGlobal == nullptr;
    if (own) {
        hGlobal = GlobalAlloc(GMEM_MOVEABLE | GMEM_NODISCARD, 0);
        if (!hGlobal)
            return E_OUTOFMEMORY;
    }
    // Both objects are allocated before the block is filled in. The constructor just stores the
    // pointer, and a failed allocation can delete the block without touching the memory handle.
    auto* block = new (std::nothrow) SharedBlock;
    auto* stream = block ? new (std::nothrow) HGlobalStream(block, 0) : nullptr;
    if (!stream) {
        delete block;
        if (own)
            GlobalFree(hGlobal);
        return E_OUTOFMEMORY;
    }
    block->handle = hGlobal;
    // Existing contents become the stream's data, with the position at 0.
    block->size = GlobalSize(hGlobal);
    block->deleteOnRelease = fDeleteOnRelease != FALSE;
    *ppstm = stream;
    return S_OK;
}

STDAPI GetHGlobalFromStream(LPSTREAM pstm, HGLOBAL* phglobal) {
    if (!phglobal)
        return E_INVALIDARG;
    *phglobal = nullptr;
    if (!pstm)
        return E_INVALIDARG;
    void* own = nullptr;
    // A stream of another kind does not know this identifier and is refused. Success adds a
    // reference, which the Release below gives back.
    if (FAILED(pstm->QueryInterface(IID_KvHGlobalStream, &own)) || !own)
        return E_INVALIDARG;
    auto* stream = static_cast<HGlobalStream*>(own);
    *phglobal = stream->Handle();
    stream->Release();
    return S_OK;
}
