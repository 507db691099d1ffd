// SAFEARRAY: a descriptor with its bounds, and the elements in a separate zeroed block. Sixteen
// bytes in front of the descriptor are reserved as on Windows; the element type sits in the last
// four of them (FADF_HAVEVARTYPE).
#include "comutil.h"

#include <oleauto.h>

#include <cstdlib>
#include <cstring>

namespace {

// Creates, copies, locks and destroys SAFEARRAYs. Creation allocates the descriptor, fills in the
// bounds and only then allocates the data, whose size comes from those bounds. The feature flags
// then decide how elements are copied and released, and whether the array's memory may be freed.
// Element blocks start zeroed, so a partly filled array can go through the normal cleanup. The
// lock count guards only against destruction; nothing here synchronizes threads.
constexpr size_t kPrefix = 16;
// The flags a copy inherits. Those that describe where the memory lives are left out, because a
// copy is always on the heap.
constexpr USHORT kTypeFlags =
    FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH | FADF_VARIANT | FADF_RECORD | FADF_HAVEIID | FADF_HAVEVARTYPE;
// With one of these flags the memory belongs to someone else, and SafeArrayDestroy clears the
// elements without freeing anything.
constexpr USHORT kNotOwned = FADF_AUTO | FADF_STATIC | FADF_EMBEDDED;
constexpr ULONG kMaxLocks = 0xFFFF;

// Size of one element, 0 for a type that cannot be an element.
ULONG ElementSize(VARTYPE vt) {
    // Scalars are settled first; a size of 0 leaves the pointer and structure types to the switch.
    if (const size_t size = kvcom::ScalarSize(vt))
        return ULONG(size);
    switch (vt) {
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_UNKNOWN:
        return sizeof(void*);
    case VT_DECIMAL:
        return sizeof(DECIMAL);
    case VT_VARIANT:
        return sizeof(VARIANT);
    default:
        return 0;
    }
}

// These flags, not the stored type, select the release code in ClearElements and the copy code in
// SafeArrayCopy.
USHORT FeaturesOf(VARTYPE vt) {
    switch (vt) {
    case VT_BSTR:
        return FADF_HAVEVARTYPE | FADF_BSTR;
    case VT_UNKNOWN:
        return FADF_HAVEVARTYPE | FADF_UNKNOWN;
    case VT_DISPATCH:
        return FADF_HAVEVARTYPE | FADF_DISPATCH;
    case VT_VARIANT:
        return FADF_HAVEVARTYPE | FADF_VARIANT;
    default:
        return FADF_HAVEVARTYPE;
    }
}

// SAFEARRAY already contains one bound, so three dimensions add two more. cDims must be at least
// 1, which both callers of AllocDescriptor check.
size_t DescriptorBytes(UINT cDims) {
    return sizeof(SAFEARRAY) + (size_t(cDims) - 1) * sizeof(SAFEARRAYBOUND);
}

// Number of elements, or false when the product overflows.
bool ElementCount(const SAFEARRAY* psa, size_t* count) {
    size_t n = 1;
    for (USHORT i = 0; i < psa->cDims; ++i) {
        const size_t c = psa->rgsabound[i].cElements;
        // The test divides instead of multiplying, so it cannot overflow itself; a dimension of
        // zero elements skips it and makes the product 0.
        if (c != 0 && n > SIZE_MAX / c)
            return false;
        n *= c;
    }
    *count = n;
    return true;
}

// Zeroed memory leaves the data pointer null, the lock count 0 and the bounds empty for the caller
// to fill.
SAFEARRAY* AllocDescriptor(VARTYPE vt, UINT cDims) {
    auto* block = static_cast<unsigned char*>(std::calloc(1, kPrefix + DescriptorBytes(cDims)));
    if (!block)
        return nullptr;
    auto* psa = reinterpret_cast<SAFEARRAY*>(block + kPrefix);
    const DWORD type = vt;
    // SafeArrayGetVartype reads the type back from these four bytes.
    std::memcpy(block + kPrefix - sizeof(type), &type, sizeof(type));
    psa->cDims = static_cast<USHORT>(cDims);
    psa->fFeatures = FeaturesOf(vt);
    psa->cbElements = ElementSize(vt);
    return psa;
}

// The allocation starts kPrefix bytes before the descriptor, so this fits only descriptors from
// AllocDescriptor.
void FreeDescriptor(SAFEARRAY* psa) {
    std::free(reinterpret_cast<unsigned char*>(psa) - kPrefix);
}

// Needs the bounds and cbElements to be set. The count and the byte size are both checked for
// overflow.
bool AllocData(SAFEARRAY* psa) {
    size_t count;
    if (!ElementCount(psa, &count) || (psa->cbElements && count > SIZE_MAX / psa->cbElements))
        return false;
    // An empty array still gets a block, so that its data pointer is never null.
    psa->pvData = std::calloc(count ? count : 1, psa->cbElements ? psa->cbElements : 1);
    return psa->pvData != nullptr;
}

// Releases what the elements own and zeroes them.
void ClearElements(SAFEARRAY* psa) {
    size_t count;
    if (!psa->pvData || !ElementCount(psa, &count))
        return;
    if (psa->fFeatures & FADF_BSTR) {
        auto* items = static_cast<BSTR*>(psa->pvData);
        for (size_t i = 0; i < count; ++i) {
            SysFreeString(items[i]);
            items[i] = nullptr;
        }
    } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
        // IDispatch derives from IUnknown, so both kinds of pointer are released through IUnknown.
        auto* items = static_cast<IUnknown**>(psa->pvData);
        for (size_t i = 0; i < count; ++i) {
            if (items[i])
                items[i]->Release();
            items[i] = nullptr;
        }
    } else if (psa->fFeatures & FADF_VARIANT) {
        auto* items = static_cast<VARIANT*>(psa->pvData);
        for (size_t i = 0; i < count; ++i)
            VariantClear(&items[i]);
    }
}

} // namespace

STDAPI_(SAFEARRAY*) SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound) {
    // cDims is stored in 16 bits, hence the upper limit.
    if (cDims == 0 || cDims > 0xFFFF || !rgsabound || ElementSize(vt) == 0)
        return nullptr;
    SAFEARRAY* psa = AllocDescriptor(vt, cDims);
    if (!psa)
        return nullptr;
    // The descriptor holds the bounds rightmost dimension first.
    for (UINT i = 0; i < cDims; ++i)
        psa->rgsabound[i] = rgsabound[cDims - 1 - i];
    // No data block exists after a failure, so only the descriptor is freed.
    if (!AllocData(psa)) {
        FreeDescriptor(psa);
        return nullptr;
    }
    return psa;
}

STDAPI_(SAFEARRAY*) SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
    SAFEARRAYBOUND bound = {cElements, lLbound};
    return SafeArrayCreate(vt, 1, &bound);
}

STDAPI SafeArrayDestroy(SAFEARRAY* psa) {
    if (!psa)
        return S_OK;
    // A locked array is left wholly untouched, since someone may still hold its data pointer.
    if (psa->cLocks > 0)
        return DISP_E_ARRAYISLOCKED;
    // Elements must be released while the data block that lists them still exists.
    ClearElements(psa);
    if (!(psa->fFeatures & kNotOwned)) {
        std::free(psa->pvData);
        psa->pvData = nullptr;
        FreeDescriptor(psa);
    }
    return S_OK;
}

STDAPI SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt) {
    if (!psa || !pvt)
        return E_INVALIDARG;
    // The prefix may be read only when this flag says it holds a type; otherwise the type is
    // inferred from the element flags.
    if (psa->fFeatures & FADF_HAVEVARTYPE) {
        DWORD type;
        std::memcpy(&type, reinterpret_cast<unsigned char*>(psa) - sizeof(type), sizeof(type));
        *pvt = static_cast<VARTYPE>(type);
    } else if (psa->fFeatures & FADF_BSTR) {
        *pvt = VT_BSTR;
    } else if (psa->fFeatures & FADF_UNKNOWN) {
        *pvt = VT_UNKNOWN;
    } else if (psa->fFeatures & FADF_DISPATCH) {
        *pvt = VT_DISPATCH;
    } else if (psa->fFeatures & FADF_VARIANT) {
        *pvt = VT_VARIANT;
    } else if (psa->fFeatures & FADF_RECORD) {
        *pvt = VT_RECORD;
    } else {
        return E_INVALIDARG;
    }
    return S_OK;
}

// A null source is a success with a null result. The copy starts unlocked even when the source is
// locked.
STDAPI SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut) {
    if (!ppsaOut)
        return E_INVALIDARG;
    *ppsaOut = nullptr;
    if (!psa)
        return S_OK;
    if (psa->cDims == 0 || (psa->fFeatures & FADF_RECORD))
        return E_INVALIDARG;
    VARTYPE vt = VT_EMPTY;
    SafeArrayGetVartype(psa, &vt);
    SAFEARRAY* copy = AllocDescriptor(vt, psa->cDims);
    if (!copy)
        return E_OUTOFMEMORY;
    copy->fFeatures = static_cast<USHORT>((psa->fFeatures & kTypeFlags) | FADF_HAVEVARTYPE);
    // The source's element size replaces the one derived from the type, and must be in place
    // before AllocData uses it.
    copy->cbElements = psa->cbElements;
    // Both descriptors store the bounds in the same order, so they are copied without reversing.
    std::memcpy(copy->rgsabound, psa->rgsabound, psa->cDims * sizeof(SAFEARRAYBOUND));
    size_t count = 0;
    if (!AllocData(copy) || !ElementCount(copy, &count)) {
        FreeDescriptor(copy);
        return E_OUTOFMEMORY;
    }
    HRESULT hr = S_OK;
    if (!psa->pvData || count == 0) {
        // nothing to copy
    } else if (psa->fFeatures & FADF_BSTR) {
        auto* from = static_cast<BSTR*>(psa->pvData);
        auto* to = static_cast<BSTR*>(copy->pvData);
        // Copying by byte length keeps embedded nulls and odd lengths. Null strings stay null, and
        // the loop stops at the first failed allocation.
        for (size_t i = 0; i < count && SUCCEEDED(hr); ++i) {
            if (from[i] && !(to[i] = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(from[i]),
                                                           SysStringByteLen(from[i]))))
                hr = E_OUTOFMEMORY;
        }
    } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
        auto* from = static_cast<IUnknown**>(psa->pvData);
        auto* to = static_cast<IUnknown**>(copy->pvData);
        // The copy shares the objects and takes its own reference to each one.
        for (size_t i = 0; i < count; ++i) {
            to[i] = from[i];
            if (to[i])
                to[i]->AddRef();
        }
    } else if (psa->fFeatures & FADF_VARIANT) {
        auto* from = static_cast<VARIANT*>(psa->pvData);
        auto* to = static_cast<VARIANT*>(copy->pvData);
        // The zeroed targets are VT_EMPTY, so VariantCopy has nothing old to release.
        for (size_t i = 0; i < count && SUCCEEDED(hr); ++i)
            hr = VariantCopy(&to[i], &from[i]);
    } else {
        std::memcpy(copy->pvData, psa->pvData, count * psa->cbElements);
    }
    if (FAILED(hr)) {
        // Elements not reached are still zero, so this releases just what was copied, then both
        // blocks.
        SafeArrayDestroy(copy);
        return hr;
    }
    *ppsaOut = copy;
    return S_OK;
}

// Each successful lock needs one unlock before the array can be destroyed.
STDAPI SafeArrayLock(SAFEARRAY* psa) {
    if (!psa)
        return E_INVALIDARG;
    if (psa->cLocks >= kMaxLocks)
        return E_UNEXPECTED;
    ++psa->cLocks;
    return S_OK;
}

STDAPI SafeArrayUnlock(SAFEARRAY* psa) {
    if (!psa)
        return E_INVALIDARG;
    if (psa->cLocks == 0)
        return E_UNEXPECTED;
    --psa->cLocks;
    return S_OK;
}

// Success leaves the array locked until SafeArrayUnaccessData; a failed lock hands out a null
// pointer.
STDAPI SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) {
    if (!psa || !ppvData)
        return E_INVALIDARG;
    const HRESULT hr = SafeArrayLock(psa);
    *ppvData = SUCCEEDED(hr) ? psa->pvData : nullptr;
    return hr;
}

STDAPI SafeArrayUnaccessData(SAFEARRAY* psa) {
    return SafeArrayUnlock(psa);
}

STDAPI SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound) {
    if (!psa || !plLbound)
        return E_INVALIDARG;
    // Dimensions count from 1 at the left while storage runs from the right: with two dimensions,
    // dimension 1 is at index 1.
    if (nDim == 0 || nDim > psa->cDims)
        return DISP_E_BADINDEX;
    *plLbound = psa->rgsabound[psa->cDims - nDim].lLbound;
    return S_OK;
}

STDAPI SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound) {
    if (!psa || !plUbound)
        return E_INVALIDARG;
    if (nDim == 0 || nDim > psa->cDims)
        return DISP_E_BADINDEX;
    // The bound is inclusive: lower bound 0 with 5 elements gives 4, and with none gives -1. The
    // 64-bit sum avoids mixing signed and unsigned 32-bit values.
    const SAFEARRAYBOUND& bound = psa->rgsabound[psa->cDims - nDim];
    *plUbound = static_cast<LONG>(int64_t(bound.lLbound) + int64_t(bound.cElements) - 1);
    return S_OK;
}

STDAPI_(UINT) SafeArrayGetDim(SAFEARRAY* psa) {
    return psa ? psa->cDims : 0;
}

STDAPI_(UINT) SafeArrayGetElemsize(SAFEARRAY* psa) {
    return psa ? psa->cbElements : 0;
}
