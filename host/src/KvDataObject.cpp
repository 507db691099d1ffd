// The data object: where a document goes. Its storage is a stream, on memory or on a file
// (CKvOutputFile); Storage answers it. Reading storages (BindToStorage) and the time properties
// are not needed by a save and answer E_NOTIMPL, as does the dispatch part.
#include <new>

#include "KvNoDispatch.h"
#include "KvOutputFile.h"
#include "kvhost/KvHost.h"

namespace kvhost {

namespace {

// Holds at most one storage at a time, in one of three forms: a file (file_ and storage_ set),
// memory (memory_ and storage_ set) or an object attached from outside (storage_ alone). Binding
// or attaching discards the earlier storage first. A file has to be ended by Commit; if it is not,
// Discard or the destructor ends it with Finish(false).
class ATL_NO_VTABLE CKvDataObject : public CComObjectRootEx<CComSingleThreadModel>,
                                    public NoDispatch<IKvDataObject>,
                                    public DataObjectControl {
public:
    BEGIN_COM_MAP(CKvDataObject)
    COM_INTERFACE_ENTRY(IKvDataObject)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    ~CKvDataObject() { Discard(); }

    // --- DataObjectControl -------------------------------------------------------------------
    HRESULT BindFile(const char16_t* target) override {
        // The earlier storage is given up before the new file is tried, so a failed bind leaves
        // the object with no storage at all.
        Discard();
        CComObject<CKvOutputFile>* file = nullptr;
        HRESULT hr = CComObject<CKvOutputFile>::CreateInstance(&file);
        if (FAILED(hr))
            return hr;
        // The new object starts without references. This one keeps it alive during Open and
        // destroys it on the early return if Open fails.
        CComPtr<IStream> hold(file);
        hr = file->Open(target);
        if (FAILED(hr))
            return hr;
        file_ = file;
        storage_ = hold;
        return S_OK;
    }
    HRESULT BindMemory() override {
        Discard();
        CComPtr<IStream> stream;
        // A null handle makes the stream allocate its own block, and TRUE has that block freed
        // when the stream is finally released.
        HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, &stream);
        if (FAILED(hr))
            return hr;
        memory_ = stream;
        storage_ = stream;
        return S_OK;
    }
    HRESULT Commit() override {
        // Memory and attached storages have nothing to finish and stay bound, so ReadMemory still
        // works after a Commit. With no storage the answer is S_FALSE.
        if (file_ == nullptr)
            return storage_ ? S_OK : S_FALSE;
        // Finish has to run before storage_ is released, as that may be the last reference to the
        // file. The file is unbound even when Finish fails, so a second Commit does not retry it
        // but returns S_FALSE.
        HRESULT hr = file_->Finish(true);
        file_ = nullptr;
        storage_.Release();
        return hr;
    }
    void Discard() override {
        // The raw pointer is used first and cleared before storage_ lets go of the object it
        // points to. Calling Discard with nothing bound does nothing.
        if (file_ != nullptr)
            file_->Finish(false);
        file_ = nullptr;
        storage_.Release();
        memory_.Release();
    }
    bool IsFileStorage() override { return file_ != nullptr; }
    HRESULT ReadMemory(std::string* bytes) override {
        if (bytes == nullptr)
            return E_POINTER;
        if (!memory_)
            return E_FAIL;
        HGLOBAL block = nullptr;
        // The block still belongs to the stream, so it is only locked and unlocked here, not
        // freed.
        HRESULT hr = GetHGlobalFromStream(memory_, &block);
        if (FAILED(hr))
            return hr;
        STATSTG st;
        // The length comes from the stream because the memory block may be larger than what was
        // written.
        hr = memory_->Stat(&st, STATFLAG_NONAME);
        if (FAILED(hr))
            return hr;
        const void* data = GlobalLock(block);
        // A null pointer is an error only when there are bytes to copy; an empty stream gives an
        // empty string.
        if (data == nullptr && st.cbSize.QuadPart != 0)
            return E_FAIL;
        try {
            bytes->assign(static_cast<const char*>(data), size_t(st.cbSize.QuadPart));
        } catch (const std::bad_alloc&) {
            GlobalUnlock(block);
            return E_OUTOFMEMORY;
        }
        GlobalUnlock(block);
        return S_OK;
    }

    // --- IKvDataObject -----------------------------------------------------------------------
    STDMETHOD(AttachToStorage)(IUnknown* Storage) override {
        if (Storage == nullptr)
            return E_POINTER;
        // With storage_ alone set, the scheme reads as unknown, and the names and ReadMemory
        // answer E_FAIL. Null is refused above, before the current storage is lost.
        Discard();
        storage_ = Storage;
        return S_OK;
    }
    STDMETHOD(BindToStorage)(BSTR, VARIANT_BOOL) override { return E_NOTIMPL; }
    STDMETHOD(ResetStorage)() override {
        Discard();
        return S_OK;
    }
    STDMETHOD(get_Storage)(IUnknown** Storage) override {
        if (Storage == nullptr)
            return E_POINTER;
        *Storage = nullptr;
        if (!storage_)
            return E_FAIL;
        return storage_.CopyTo(Storage);
    }
    STDMETHOD(get_StorageName)(BSTR* StorageName) override {
        return Name(StorageName, file_ ? &file_->TargetName() : nullptr);
    }
    STDMETHOD(get_TemporaryName)(BSTR* TemporaryName) override {
        return Name(TemporaryName, file_ ? &file_->TemporaryName() : nullptr);
    }
    STDMETHOD(get_StorageType)(KV_STORAGE_TYPE* StorageType) override {
        if (StorageType == nullptr)
            return E_POINTER;
        *StorageType = storage_ ? KV_STORAGE_STREAM : KV_STORAGE_NONE;
        return S_OK;
    }
    STDMETHOD(get_StorageScheme)(KV_STORAGE_SCHEME* StorageScheme) override {
        if (StorageScheme == nullptr)
            return E_POINTER;
        *StorageScheme = file_ ? KV_STORAGE_SCHEME_FILE : KV_STORAGE_SCHEME_UNKNOWN;
        return S_OK;
    }
    // The bytes written so far, as the low or the high 32 bits.
    STDMETHOD(get_FileSize)(VARIANT_BOOL HighVal, LONG* Value) override {
        if (Value == nullptr)
            return E_POINTER;
        // A size of 4294967301 gives 1 as the high half and 5 as the low. A low half of 2147483648
        // or more comes out negative (3000000000 as -1294967296), so callers must read it as
        // unsigned.
        ULONGLONG size = 0;
        if (file_ != nullptr) {
            size = file_->Size();
        } else if (storage_) {
            // A storage that is not a file is asked through IStream; an attached object without
            // that interface has no size to give.
            CComQIPtr<IStream> stream(storage_);
            STATSTG st;
            if (!stream || FAILED(stream->Stat(&st, STATFLAG_NONAME)))
                return E_FAIL;
            size = st.cbSize.QuadPart;
        } else {
            return E_FAIL;
        }
        *Value = LONG(DWORD(HighVal ? size >> 32 : size));
        return S_OK;
    }
    STDMETHOD(get_CreationTime)(VARIANT_BOOL, LONG*) override { return E_NOTIMPL; }
    STDMETHOD(get_LastAccessTime)(VARIANT_BOOL, LONG*) override { return E_NOTIMPL; }
    STDMETHOD(get_LastWriteTime)(VARIANT_BOOL, LONG*) override { return E_NOTIMPL; }
    STDMETHOD(BindToStorageWrite)(BSTR DisplayName, KV_STORAGE_TYPE eStorageType) override {
        if (eStorageType != KV_STORAGE_STREAM)
            return eStorageType == KV_STORAGE_STRUCTURED ? E_NOTIMPL : E_INVALIDARG;
        // SysStringLen is 0 for a null BSTR too, so null and empty names are both refused.
        if (SysStringLen(DisplayName) == 0)
            return E_INVALIDARG;
        try {
            // A BSTR can contain null characters, but BindFile takes a null-terminated string and
            // would see only the part before the first one. Such names are refused before the
            // current storage is discarded.
            const std::u16string name(DisplayName, SysStringLen(DisplayName));
            if (name.find(u'\0') != std::u16string::npos)
                return E_INVALIDARG;
            return BindFile(name.c_str());
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

private:
    // Returns a new BSTR that the caller frees. A null name means that no file is bound.
    static HRESULT Name(BSTR* out, const std::u16string* name) {
        if (out == nullptr)
            return E_POINTER;
        *out = nullptr;
        if (name == nullptr)
            return E_FAIL;
        *out = SysAllocStringLen(name->data(), UINT(name->size()));
        return *out != nullptr ? S_OK : E_OUTOFMEMORY;
    }

    CComPtr<IUnknown> storage_;
    // Not counted: storage_ holds the reference, so the two must be set and cleared together.
    CKvOutputFile* file_ = nullptr; // storage_ when it is a file
    CComPtr<IStream> memory_;       // storage_ when it is memory made by BindMemory
};

} // namespace

// The caller owns one reference through dataObject. control is a plain pointer to the same object
// without a reference of its own, so it is valid only while the object is kept alive by others.
HRESULT CreateDataObject(IKvDataObject** dataObject, DataObjectControl** control) {
    if (dataObject == nullptr || control == nullptr)
        return E_POINTER;
    *dataObject = nullptr;
    *control = nullptr;
    CComObject<CKvDataObject>* object = nullptr;
    HRESULT hr = CComObject<CKvDataObject>::CreateInstance(&object);
    if (FAILED(hr))
        return hr;
    hr = object->QueryInterface(__uuidof(IKvDataObject), reinterpret_cast<void**>(dataObject));
    if (SUCCEEDED(hr))
        *control = object;
    return hr;
}

} // namespace kvhost
