// What the stream implementations of the COM layer share (not part of its interface).
#pragma once

#include <objbase.h>

#include <atomic>

namespace kvcom {

// The interface identity, reference count and the operations whose behaviour does not depend on
// the medium. Direct-mode streams: Commit and Revert have nothing to do, regions cannot be locked.
class StreamBase : public IStream {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppvObject) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                        ULARGE_INTEGER* pcbWritten) override;
    STDMETHODIMP Revert() override { return S_OK; }
    STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }

protected:
    StreamBase() = default;
    virtual ~StreamBase() = default;
    // Lets a derived stream answer an identifier of its own.
    virtual void* QueryOwn(REFIID) { return nullptr; }

    // What every Read and Write does first: clears the count (when there is one) and refuses a
    // null buffer for a non-zero count (STG_E_INVALIDPOINTER).
    static HRESULT BeginTransfer(const void* buffer, ULONG cb, ULONG* done);

    // Stat's checks of its arguments: a null output (STG_E_INVALIDPOINTER), unknown flags
    // (STG_E_INVALIDFLAG).
    static HRESULT CheckStatArguments(const STATSTG* pstatstg, DWORD grfStatFlag);

    // The position a seek arrives at, or STG_E_INVALIDFUNCTION for a bad origin or a position
    // before the start (or beyond what a file offset can hold).
    static HRESULT SeekTarget(uint64_t current, uint64_t size, LARGE_INTEGER move, DWORD origin,
                              uint64_t* target);

private:
    std::atomic<ULONG> refs_{1};
};

} // namespace kvcom
