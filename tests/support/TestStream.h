// An IStream for the tests: keeps what is written, call by call, and can be told to fail every
// Write, or to fail or to write short at a chosen Write call.
#pragma once

#include <objidl.h>

#include <vector>

namespace testsupport {

// Everything of the stream but its reference count, which the test's own class adds: TestStream
// below, or one that deletes itself at the last Release.
class RecordingStream : public IStream {
public:
    std::vector<unsigned char> bytes;
    std::vector<ULONG> writeSizes; // the count of every Write call, in order
    bool failWrites = false;       // every Write call fails (STG_E_MEDIUMFULL)
    int failAtWrite = -1;          // index of the Write call that fails (STG_E_MEDIUMFULL)
    int shortAtWrite = -1;         // index of the Write call that writes one byte less
    bool nullCountSeen = false;    // a Write without a count-written pointer

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) {
            return E_POINTER;
        }
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ISequentialStream) ||
            IsEqualIID(riid, IID_IStream)) {
            *ppv = static_cast<IStream*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }

    HRESULT STDMETHODCALLTYPE Read(void*, ULONG, ULONG* read) override {
        if (read != nullptr) {
            *read = 0;
        }
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* written) override {
        const int index = static_cast<int>(writeSizes.size());
        writeSizes.push_back(cb);
        nullCountSeen = nullCountSeen || written == nullptr;
        if (failWrites || index == failAtWrite) {
            if (written != nullptr) {
                *written = 0;
            }
            return STG_E_MEDIUMFULL;
        }
        ULONG n = cb;
        if (index == shortAtWrite && n > 0) {
            --n;
        }
        const unsigned char* p = static_cast<const unsigned char*>(pv);
        bytes.insert(bytes.end(), p, p + n);
        if (written != nullptr) {
            *written = n;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }
};

// A stream that the test keeps (a member or a local): it counts references but never deletes
// itself.
class TestStream : public RecordingStream {
public:
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }

private:
    ULONG refs = 1;
};

} // namespace testsupport
