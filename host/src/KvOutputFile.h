// The output stream of a data object bound to a file. The bytes go to a temporary file in the
// target's folder (created exclusively, with the target's permissions when it exists), and only
// Finish(true) renames it over the target, after flushing it to the disk. Finish(false), or
// the stream's end without Finish, deletes the temporary file: a document that did not close
// properly never replaces what the target held. A target that is a symbolic link is replaced
// by the new file (the link itself, not the file it points to). A target that is no regular
// file (a pipe, a device such as /dev/stdout, also through a link) is written straight into,
// in order, and is never replaced.
#pragma once

#include <string>

#include <atlbase.h>
#include <atlcom.h>

namespace kvhost {

class ATL_NO_VTABLE CKvOutputFile : public CComObjectRootEx<CComSingleThreadModel>, public IStream {
public:
    BEGIN_COM_MAP(CKvOutputFile)
    COM_INTERFACE_ENTRY(IStream)
    COM_INTERFACE_ENTRY(ISequentialStream)
    END_COM_MAP()

    ~CKvOutputFile();

    // Opens the temporary file for target ("\" also separates).
    HRESULT Open(const char16_t* target);
    // Renames (keep) or deletes the temporary file; the stream is closed afterwards and every
    // call on it fails with E_UNEXPECTED.
    HRESULT Finish(bool keep);

    const std::u16string& TargetName() const { return targetName_; }
    const std::u16string& TemporaryName() const { return temporaryName_; }
    ULONGLONG Size() const { return size_; }

    STDMETHOD(Read)(void* pv, ULONG cb, ULONG* pcbRead) override;
    STDMETHOD(Write)(const void* pv, ULONG cb, ULONG* pcbWritten) override;
    STDMETHOD(Seek)(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override;
    STDMETHOD(SetSize)(ULARGE_INTEGER libNewSize) override;
    STDMETHOD(CopyTo)(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
        return E_NOTIMPL;
    }
    STDMETHOD(Commit)(DWORD grfCommitFlags) override;
    STDMETHOD(Revert)() override { return S_OK; }
    STDMETHOD(LockRegion)(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    STDMETHOD(UnlockRegion)(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    STDMETHOD(Stat)(STATSTG* pstatstg, DWORD grfStatFlag) override;
    STDMETHOD(Clone)(IStream** ppstm) override {
        if (ppstm != nullptr)
            *ppstm = nullptr;
        return E_NOTIMPL;
    }

private:
    int fd_ = -1;
    bool direct_ = false;            // the bytes go straight to the target, which is no regular file
    std::string target_, temporary_; // native paths
    std::u16string targetName_, temporaryName_;
    ULONGLONG position_ = 0;
    ULONGLONG size_ = 0;
};

} // namespace kvhost
