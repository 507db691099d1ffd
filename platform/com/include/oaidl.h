// OLE Automation records and interfaces: VARIANT, SAFEARRAY, IDispatch, IEnumVARIANT and
// ISupportErrorInfo. VARIANT keeps the Windows layout (24 bytes, tagVARIANT's nested unions), so
// that v.vt, v.lVal, v.bstrVal and the other members read as they do on Windows.
#pragma once

#include <unknwn.h>
#include <wtypes.h>

// VARIANT needs IDispatch and IRecordInfo just as pointer targets, and GetTypeInfo needs ITypeInfo
// the same way, so incomplete types are enough. IDispatch itself can be defined only after VARIANT
// and EXCEPINFO, whose names its Invoke uses.
struct IDispatch;
struct IRecordInfo; // not provided: VT_RECORD values are not supported
struct ITypeInfo;   // opaque: nothing in this system asks for type information
struct ITypeLib;    // opaque likewise

typedef enum tagSYSKIND { SYS_WIN16 = 0, SYS_WIN32 = 1, SYS_MAC = 2, SYS_WIN64 = 3 } SYSKIND;
typedef enum tagLIBFLAGS {
    LIBFLAG_FRESTRICTED = 0x1,
    LIBFLAG_FCONTROL = 0x2,
    LIBFLAG_FHIDDEN = 0x4,
    LIBFLAG_FHASDISKIMAGE = 0x8
} LIBFLAGS;

// One dimension of a safe array.
typedef struct tagSAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
} SAFEARRAYBOUND, *LPSAFEARRAYBOUND;

// A safe array descriptor. rgsabound holds cDims bounds, the rightmost dimension first, as on
// Windows.
typedef struct tagSAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    PVOID pvData;
    // Declared with one bound, but cDims bounds follow in memory. A descriptor of n dimensions
    // takes sizeof(SAFEARRAY) + (n - 1) * 8 bytes, so three dimensions take 32 + 16 = 48; copying
    // the struct by value keeps the first bound alone.
    SAFEARRAYBOUND rgsabound[1];
} SAFEARRAY, *LPSAFEARRAY;
// The counters end at byte 12, padding brings pvData to 16, and one bound at 24 ends the record at
// 32. This needs 8-byte pointers and a 4-byte ULONG; with other widths the build stops here.
static_assert(sizeof(SAFEARRAY) == 32, "SAFEARRAY has its Windows size");

// Bits of fFeatures, to be combined with | and tested with &. FADF_RESERVED is the complement of
// the other flags in 16 bits: they add up to 0x0FF7, which leaves 0xF008.
#define FADF_AUTO 0x0001
#define FADF_STATIC 0x0002
#define FADF_EMBEDDED 0x0004
#define FADF_FIXEDSIZE 0x0010
#define FADF_RECORD 0x0020
#define FADF_HAVEIID 0x0040
#define FADF_HAVEVARTYPE 0x0080
#define FADF_BSTR 0x0100
#define FADF_UNKNOWN 0x0200
#define FADF_DISPATCH 0x0400
#define FADF_VARIANT 0x0800
#define FADF_RESERVED 0xF008

// Named ahead of its definition because the record holds pointers to its own type (pvarVal).
typedef struct tagVARIANT VARIANT;
typedef VARIANT* LPVARIANT;
typedef VARIANT VARIANTARG;
typedef VARIANT* LPVARIANTARG;

struct tagVARIANT {
    union {
        struct {
            // Tells which member of the union below holds the value, so the two must be set
            // together; nothing in the record checks that they agree.
            VARTYPE vt;
            WORD wReserved1;
            WORD wReserved2;
            WORD wReserved3;
            // All members share the bytes from offset 8, after four 2-byte fields. Storing a
            // narrow one leaves the rest as it was: after a write to iVal, the upper six bytes of
            // llVal still hold old data.
            union {
                LONGLONG llVal;
                LONG lVal;
                BYTE bVal;
                SHORT iVal;
                FLOAT fltVal;
                DOUBLE dblVal;
                // 16 bits wide, with true as -1 (all bits set), so test it against VARIANT_FALSE
                // and not against 1.
                VARIANT_BOOL boolVal;
                SCODE scode;
                CY cyVal;
                DATE date;
                BSTR bstrVal;
                IUnknown* punkVal;
                IDispatch* pdispVal;
                SAFEARRAY* parray;
                BYTE* pbVal;
                SHORT* piVal;
                LONG* plVal;
                LONGLONG* pllVal;
                FLOAT* pfltVal;
                DOUBLE* pdblVal;
                VARIANT_BOOL* pboolVal;
                SCODE* pscode;
                CY* pcyVal;
                DATE* pdate;
                BSTR* pbstrVal;
                IUnknown** ppunkVal;
                IDispatch** ppdispVal;
                SAFEARRAY** pparray;
                VARIANT* pvarVal;
                PVOID byref;
                CHAR cVal;
                USHORT uiVal;
                ULONG ulVal;
                ULONGLONG ullVal;
                INT intVal;
                UINT uintVal;
                // A DECIMAL takes 16 bytes and would not fit beside the other 8-byte values, so
                // here it appears by pointer; the value itself lies over the whole record as
                // decVal.
                DECIMAL* pdecVal;
                CHAR* pcVal;
                USHORT* puiVal;
                ULONG* pulVal;
                ULONGLONG* pullVal;
                INT* pintVal;
                UINT* puintVal;
                // Two pointers make this union 16 bytes, which gives VARIANT its 8 + 16 = 24. The
                // pair has to stay for the size even though records are not supported.
                struct {
                    PVOID pvRecord;
                    IRecordInfo* pRecInfo;
                };
            };
        };
        // Starts at offset 0, so its first two bytes are vt. Storing a DECIMAL overwrites the
        // type; set vt to VT_DECIMAL after the value, not before.
        DECIMAL decVal;
    };
};
static_assert(sizeof(VARIANT) == 24, "VARIANT has its Windows size");

// Accessors in the form Windows code uses them.
#define V_VT(X) ((X)->vt)
// Yields the masked bit, not 0 or 1: a by-reference variant gives 0x4000. Test for nonzero; the
// same goes for the two macros below.
#define V_ISBYREF(X) (V_VT(X) & VT_BYREF)
#define V_ISARRAY(X) (V_VT(X) & VT_ARRAY)
#define V_ISVECTOR(X) (V_VT(X) & VT_VECTOR)
#define V_NONE(X) V_I2(X)
#define V_UI1(X) ((X)->bVal)
#define V_I2(X) ((X)->iVal)
#define V_I4(X) ((X)->lVal)
#define V_I8(X) ((X)->llVal)
#define V_R4(X) ((X)->fltVal)
#define V_R8(X) ((X)->dblVal)
#define V_I1(X) ((X)->cVal)
#define V_UI2(X) ((X)->uiVal)
#define V_UI4(X) ((X)->ulVal)
#define V_UI8(X) ((X)->ullVal)
#define V_INT(X) ((X)->intVal)
#define V_UINT(X) ((X)->uintVal)
#define V_CY(X) ((X)->cyVal)
#define V_DATE(X) ((X)->date)
#define V_BSTR(X) ((X)->bstrVal)
#define V_DISPATCH(X) ((X)->pdispVal)
#define V_ERROR(X) ((X)->scode)
#define V_BOOL(X) ((X)->boolVal)
#define V_UNKNOWN(X) ((X)->punkVal)
#define V_ARRAY(X) ((X)->parray)
#define V_BYREF(X) ((X)->byref)
// Assigning through this also overwrites V_VT, so set the type afterwards.
#define V_DECIMAL(X) ((X)->decVal)
#define V_UI1REF(X) ((X)->pbVal)
#define V_I2REF(X) ((X)->piVal)
#define V_I4REF(X) ((X)->plVal)
#define V_R4REF(X) ((X)->pfltVal)
#define V_R8REF(X) ((X)->pdblVal)
#define V_BOOLREF(X) ((X)->pboolVal)
#define V_DATEREF(X) ((X)->pdate)
#define V_BSTRREF(X) ((X)->pbstrVal)
#define V_UNKNOWNREF(X) ((X)->ppunkVal)
#define V_DISPATCHREF(X) ((X)->ppdispVal)
#define V_ARRAYREF(X) ((X)->pparray)
#define V_VARIANTREF(X) ((X)->pvarVal)

// Dispatch identifiers and Invoke flags.
#define DISPID_UNKNOWN (-1)
#define DISPID_VALUE (0)
// Not a member to call but the name of an argument: a property put passes the new value as a named
// argument with this identifier, in rgdispidNamedArgs[0].
#define DISPID_PROPERTYPUT (-3)
#define DISPID_NEWENUM (-4)
#define DISPID_EVALUATE (-5)
#define DISPID_CONSTRUCTOR (-6)
#define DISPID_DESTRUCTOR (-7)
#define DISPID_COLLECT (-8)
// Flags may arrive combined, such as 0x3 for a method or property get when the caller's syntax
// cannot tell them apart, so test wFlags with & and not ==.
#define DISPATCH_METHOD 0x1
#define DISPATCH_PROPERTYGET 0x2
#define DISPATCH_PROPERTYPUT 0x4
#define DISPATCH_PROPERTYPUTREF 0x8

typedef struct tagDISPPARAMS {
    // Arguments stand in reverse order: for f(a, b, c), rgvarg[0] is c and rgvarg[2] is a. Named
    // arguments come first in the array.
    VARIANTARG* rgvarg;
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    // Named arguments are counted in cArgs too, so the positional ones number cArgs - cNamedArgs.
    UINT cNamedArgs;
} DISPPARAMS;

typedef struct tagEXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    PVOID pvReserved;
    // When set, the caller runs it before reading the strings, which the callee may have left
    // unfilled until then.
    HRESULT(STDMETHODCALLTYPE* pfnDeferredFillIn)(struct tagEXCEPINFO*);
    SCODE scode;
} EXCEPINFO, *LPEXCEPINFO;

#define __IDispatch_FWD_DEFINED__
#define __IDispatch_INTERFACE_DEFINED__
// The order of the virtual methods is the binary contract: after IUnknown's three slots come these
// four, so Invoke is slot 6 counted from 0. Adding or moving a method breaks callers built against
// the old order.
struct IDispatch : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                                    DISPID* rgDispId) = 0;
    virtual HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                                             DISPPARAMS* pDispParams, VARIANT* pVarResult,
                                             EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;

protected:
    // Protected, so that delete through an interface pointer does not compile and lifetime goes
    // through Release. It is not virtual, as a virtual destructor would add entries to the vtable.
    ~IDispatch() = default;
};
typedef IDispatch* LPDISPATCH;
// The GUID is spelled out twice, here for the type and below for the IID_ constant; the two must
// stay equal.
KV_DECLARE_UUID(IDispatch, 0x00020400, 0x0000, 0x0000, 0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
DEFINE_GUID(IID_IDispatch, 0x00020400, 0x0000, 0x0000, 0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

#define __ITypeInfo_FWD_DEFINED__
KV_DECLARE_UUID(ITypeInfo, 0x00020401, 0x0000, 0x0000, 0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
DEFINE_GUID(IID_ITypeInfo, 0x00020401, 0x0000, 0x0000, 0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
#define __ITypeLib_FWD_DEFINED__
KV_DECLARE_UUID(ITypeLib, 0x00020402, 0x0000, 0x0000, 0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
DEFINE_GUID(IID_ITypeLib, 0x00020402, 0x0000, 0x0000, 0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

#define __IEnumVARIANT_FWD_DEFINED__
#define __IEnumVARIANT_INTERFACE_DEFINED__
struct IEnumVARIANT : public IUnknown {
    // Fills up to celt items; S_OK when all celt were delivered, S_FALSE when fewer were.
    virtual HRESULT STDMETHODCALLTYPE Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) = 0;
    virtual HRESULT STDMETHODCALLTYPE Skip(ULONG celt) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
    // On success the caller owns a reference to a separate enumerator that starts at the current
    // position and then advances by itself.
    virtual HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT** ppEnum) = 0;

protected:
    ~IEnumVARIANT() = default;
};
typedef IEnumVARIANT* LPENUMVARIANT;
KV_DECLARE_UUID(IEnumVARIANT, 0x00020404, 0x0000, 0x0000, 0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
DEFINE_GUID(IID_IEnumVARIANT, 0x00020404, 0x0000, 0x0000, 0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

#define __ISupportErrorInfo_FWD_DEFINED__
#define __ISupportErrorInfo_INTERFACE_DEFINED__
struct ISupportErrorInfo : public IUnknown {
    // S_OK means yes and S_FALSE no; both pass SUCCEEDED, so compare the result with S_OK.
    virtual HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) = 0;

protected:
    ~ISupportErrorInfo() = default;
};
typedef ISupportErrorInfo* LPSUPPORTERRORINFO;
KV_DECLARE_UUID(ISupportErrorInfo, 0xdf0b3d60, 0x548f, 0x101b, 0x8e, 0x65, 0x08, 0x00, 0x2b, 0x2b, 0xd1,
                0x19);
DEFINE_GUID(IID_ISupportErrorInfo, 0xdf0b3d60, 0x548f, 0x101b, 0x8e, 0x65, 0x08, 0x00, 0x2b, 0x2b, 0xd1,
            0x19);
