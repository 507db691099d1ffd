// The parts of the stream implementations that do not depend on the medium.
#include "stream.h"

#include <cstdint>
#include <limits>

namespace kvcom {

// Gives derived streams their COM identity, lifetime, copying and shared argument checks.
// QueryInterface answers the three standard identifiers with one IStream pointer, asks QueryOwn
// about others, and adds a reference to what it hands out. The count starts at 1 for the creator,
// and the Release that reaches 0 deletes the object. CopyTo moves data through the derived Read
// and the target's Write, while the static helpers keep no state and leave positions to their
// callers.
STDMETHODIMP StreamBase::QueryInterface(REFIID riid, void** ppvObject) {
    if (!ppvObject)
        return E_POINTER;
    *ppvObject = nullptr;
    if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream)
        *ppvObject = static_cast<IStream*>(this);
    else
        *ppvObject = QueryOwn(riid);
    if (!*ppvObject)
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) StreamBase::AddRef() {
    return ++refs_;
}

STDMETHODIMP_(ULONG) StreamBase::Release() {
    const ULONG left = --refs_;
    if (left == 0)
        delete this;
    return left;
}

STDMETHODIMP StreamBase::CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                ULARGE_INTEGER* pcbWritten) {
    if (pcbRead)
        pcbRead->QuadPart = 0;
    if (pcbWritten)
        pcbWritten->QuadPart = 0;
    if (!pstm)
        return STG_E_INVALIDPOINTER;
    unsigned char buffer[65536];
    uint64_t left = cb.QuadPart, totalRead = 0, totalWritten = 0;
    HRESULT hr = S_OK;
    while (left > 0) {
        // For cb = 100000, full reads ask for 65536 and then 34464 bytes; a shorter read just
        // leads to another round.
        const ULONG want = left < sizeof buffer ? static_cast<ULONG>(left) : ULONG(sizeof buffer);
        ULONG got = 0;
        hr = Read(buffer, want, &got);
        // A read of 0 bytes is the end of the source, so copying less than cb still succeeds.
        if (FAILED(hr) || got == 0)
            break;
        totalRead += got;
        ULONG put = 0;
        hr = pstm->Write(buffer, got, &put);
        // Counted before the failure check, so a partly failed write is still reported.
        totalWritten += put;
        if (FAILED(hr))
            break;
        if (put < got) {
            hr = STG_E_MEDIUMFULL;
            break;
        }
        left -= got;
    }
    if (pcbRead)
        pcbRead->QuadPart = totalRead;
    if (pcbWritten)
        pcbWritten->QuadPart = totalWritten;
    return FAILED(hr) ? hr : S_OK;
}

HRESULT StreamBase::BeginTransfer(const void* buffer, ULONG cb, ULONG* done) {
    if (done)
        *done = 0;
    if (!buffer && cb)
        return STG_E_INVALIDPOINTER;
    return S_OK;
}

HRESULT StreamBase::CheckStatArguments(const STATSTG* pstatstg, DWORD grfStatFlag) {
    if (!pstatstg)
        return STG_E_INVALIDPOINTER;
    if (grfStatFlag > (STATFLAG_NONAME | STATFLAG_NOOPEN))
        return STG_E_INVALIDFLAG;
    return S_OK;
}

HRESULT StreamBase::SeekTarget(uint64_t current, uint64_t size, LARGE_INTEGER move, DWORD origin,
                               uint64_t* target) {
    uint64_t base;
    switch (origin) {
    case STREAM_SEEK_SET:
        base = 0;
        break;
    case STREAM_SEEK_CUR:
        base = current;
        break;
    case STREAM_SEEK_END:
        base = size;
        break;
    default:
        return STG_E_INVALIDFUNCTION;
    }
    const int64_t delta = move.QuadPart;
    constexpr uint64_t kLimit = uint64_t(std::numeric_limits<int64_t>::max());
    if (delta < 0) {
        // Negating in unsigned arithmetic turns -5 into 5 and also handles the smallest int64_t,
        // whose negation would overflow.
        const uint64_t back = uint64_t(0) - uint64_t(delta);
        if (back > base)
            return STG_E_INVALIDFUNCTION;
        *target = base - back;
    } else {
        // Comparing with the remaining room avoids a sum that could wrap.
        if (uint64_t(delta) > kLimit - (base > kLimit ? kLimit : base))
            return STG_E_INVALIDFUNCTION;
        *target = base + uint64_t(delta);
    }
    return S_OK;
}

} // namespace kvcom
