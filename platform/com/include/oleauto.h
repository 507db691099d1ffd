// OLE Automation functions: BSTR, VARIANT, SAFEARRAY, dates and type-library registration.
//
// - BSTR: the byte length in the four bytes before the text, a null character after it; a null
//   BSTR is the empty string everywhere.
// - VARIANT: VariantClear frees BSTRs and arrays and releases interfaces; VariantCopy copies
//   deeply; invalid type codes give DISP_E_BADVARTYPE. VariantChangeType(Ex) converts between
//   the integer types, VT_R4, VT_R8, VT_DATE, VT_BSTR, VT_BOOL, VT_EMPTY, VT_NULL, VT_DISPATCH
//   (through its value property) and VT_UNKNOWN, and byte arrays to and from BSTRs, with
//   Windows' rules: range checks (DISP_E_OVERFLOW), rounding half to even, booleans as -1 and
//   0, texts in the en-US form whatever the locale (reals with 15 or 7 significant digits,
//   dates as "M/D/YYYY h:mm:ss AM"). VT_CY, VT_DECIMAL and VT_RECORD values are copied but not
//   converted. A failed conversion leaves the destination untouched.
// - Dates: VariantTimeToSystemTime and SystemTimeToVariantTime to the second, 1 January 100 to
//   31 December 9999, negative dates as on Windows (-1.25 is 29 December 1899, 06:00).
// - SAFEARRAY: the descriptor with its bounds (rightmost dimension first) and a separate
//   zeroed data block; the element type sits in front of the descriptor. Destroying releases
//   what the elements own and is refused while the array is locked (DISP_E_ARRAYISLOCKED, also
//   from VariantClear, which then keeps the array).
//
// Type libraries are not loaded as ITypeLib objects. KvRegisterTypeLibFromModule(path) reads the
// module's resource "TYPELIB" 1 (the MSFT format widl writes; every offset is checked against
// the image) without running the module, and writes what RegisterTypeLib writes on Windows:
// HKCR\TypeLib\{libid}\<major>.<minor> (help string, else name), its FLAGS, HELPDIR (the
// module's folder) and <lcid>\win64 (the module path), and for each dispinterface, dual or
// automation-compatible interface HKCR\Interface\{iid} with its name, ProxyStubClsid and
// ProxyStubClsid32 and TypeLib (with "Version"). Custom interfaces are not written, as on
// Windows. Versions and the locale are hexadecimal ("1.0", "409"). KvUnRegisterTypeLibFromModule
// and UnRegisterTypeLib(libid, major, minor, lcid, syskind) remove one entry, the interface keys
// that still name that library and version, and the locale, version and library keys once
// nothing else is under them. KvRegisterTypeLibImage and KvUnRegisterTypeLibImage do the same
// from an image in memory.
#pragma once

#include <oaidl.h>

// --- BSTR ---------------------------------------------------------------------------------
// A null BSTR is the empty string: SysStringLen(NULL) is 0 and SysFreeString(NULL) does nothing.
STDAPI_(BSTR) SysAllocString(const OLECHAR* psz);
// ui characters from strIn (which may hold null characters), or ui zeroed characters when strIn
// is null.
STDAPI_(BSTR) SysAllocStringLen(const OLECHAR* strIn, UINT ui);
// len bytes from psz (or zeroed bytes when psz is null), followed by a null character.
STDAPI_(BSTR) SysAllocStringByteLen(LPCSTR psz, UINT len);
// Replace *pbstr with a copy of psz (which may point into *pbstr); FALSE when out of memory.
STDAPI_(INT) SysReAllocString(BSTR* pbstr, const OLECHAR* psz);
STDAPI_(INT) SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len);
STDAPI_(void) SysFreeString(BSTR bstrString);
STDAPI_(UINT) SysStringLen(BSTR pbstr);
STDAPI_(UINT) SysStringByteLen(BSTR bstr);

// --- VARIANT ------------------------------------------------------------------------------
// Flags of VariantChangeType(Ex).
#define VARIANT_NOVALUEPROP 0x01
#define VARIANT_ALPHABOOL 0x02
#define VARIANT_NOUSEROVERRIDE 0x04
#define VARIANT_CALENDAR_HIJRI 0x08
#define VARIANT_LOCALBOOL 0x10
#define VARIANT_CALENDAR_THAI 0x20
#define VARIANT_CALENDAR_GREGORIAN 0x40
#define VARIANT_USE_NLS 0x80

#define LOCALE_SYSTEM_DEFAULT 0x0800
#define LOCALE_USER_DEFAULT 0x0400
#define LOCALE_NEUTRAL 0x0000

STDAPI_(void) VariantInit(VARIANTARG* pvarg);
// Frees what the variant owns (BSTR, array, interface reference) and leaves it VT_EMPTY.
// DISP_E_BADVARTYPE for a type code that no variant can hold; DISP_E_ARRAYISLOCKED for a locked
// array (the variant is left as it was).
STDAPI VariantClear(VARIANTARG* pvarg);
// A deep copy: BSTRs and arrays are duplicated, interfaces AddRef'd; by-reference values are
// copied as references. The destination is cleared first.
STDAPI VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc);
// Like VariantCopy, but a by-reference source is copied as the value it refers to.
STDAPI VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc);
// Converts with Windows' coercion rules, in place when pvargDest == pvarSrc. Texts are read and
// written in the en-US form whatever the locale (point as decimal separator, "True"/"False" with
// VARIANT_ALPHABOOL, dates as M/D/YYYY h:mm:ss AM). Supported types: VT_EMPTY, VT_NULL, VT_I1,
// VT_I2, VT_I4, VT_I8, VT_INT, VT_UI1, VT_UI2, VT_UI4, VT_UI8, VT_UINT, VT_R4, VT_R8, VT_DATE,
// VT_BSTR, VT_BOOL, VT_DISPATCH, VT_UNKNOWN, VT_ERROR (to itself) and arrays (to the same array
// type, and VT_ARRAY|VT_UI1 to and from VT_BSTR). DISP_E_TYPEMISMATCH when there is no
// conversion, DISP_E_OVERFLOW when the value does not fit, DISP_E_BADVARTYPE for a bad type.
// On failure the destination is left unchanged.
STDAPI VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags, VARTYPE vt);
STDAPI VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, LCID lcid, USHORT wFlags,
                           VARTYPE vt);

// --- Dates --------------------------------------------------------------------------------
// DATE <-> SYSTEMTIME, to the second (milliseconds are 0 in the result and ignored in the input).
// Both return TRUE on success and FALSE for a date outside 1 January 100 to 31 December 9999.
// SystemTimeToVariantTime takes years 0 to 29 as 2000 to 2029 and 30 to 99 as 1930 to 1999, and
// carries a day beyond the month's end into the next month (31 February is 3 March in a common
// year); a month outside 1..12, a day outside 1..31 or a time field out of range gives FALSE.
STDAPI_(INT) VariantTimeToSystemTime(DOUBLE vtime, LPSYSTEMTIME lpSystemTime);
STDAPI_(INT) SystemTimeToVariantTime(LPSYSTEMTIME lpSystemTime, DOUBLE* pvtime);

// --- SAFEARRAY ----------------------------------------------------------------------------
// Element types: VT_I1, VT_I2, VT_I4, VT_I8, VT_INT, VT_UI1, VT_UI2, VT_UI4, VT_UI8, VT_UINT,
// VT_R4, VT_R8, VT_CY, VT_DATE, VT_BSTR, VT_DISPATCH, VT_ERROR, VT_BOOL, VT_VARIANT, VT_UNKNOWN,
// VT_DECIMAL. The data is zeroed. NULL for any other type or when out of memory.
STDAPI_(SAFEARRAY*) SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound);
STDAPI_(SAFEARRAY*) SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements);
// Frees the elements (BSTRs, references, variants) and the array; DISP_E_ARRAYISLOCKED while the
// array is locked.
STDAPI SafeArrayDestroy(SAFEARRAY* psa);
STDAPI SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut);
STDAPI SafeArrayLock(SAFEARRAY* psa);
STDAPI SafeArrayUnlock(SAFEARRAY* psa);
STDAPI SafeArrayAccessData(SAFEARRAY* psa, void** ppvData);
STDAPI SafeArrayUnaccessData(SAFEARRAY* psa);
// nDim counts from 1; DISP_E_BADINDEX outside 1..cDims.
STDAPI SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound);
STDAPI SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound);
STDAPI_(UINT) SafeArrayGetDim(SAFEARRAY* psa);
STDAPI_(UINT) SafeArrayGetElemsize(SAFEARRAY* psa);
STDAPI SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt);

// --- Type libraries -----------------------------------------------------------------------
// Type libraries are not loaded as objects; a module's binary type library (resource "TYPELIB"
// 1, as widl writes it) is read for what registration needs. Registration writes, as
// RegisterTypeLib does on Windows:
//   HKCR\TypeLib\{libid}\<major>.<minor>              default = help string, else library name
//   HKCR\TypeLib\{libid}\<major>.<minor>\FLAGS        default = library flags (decimal)
//   HKCR\TypeLib\{libid}\<major>.<minor>\HELPDIR      default = help folder
//   HKCR\TypeLib\{libid}\<major>.<minor>\<lcid>\win64 default = module path (win32 for a 32-bit library)
// and, for each dispinterface, dual or automation-compatible interface of the library,
//   HKCR\Interface\{iid}                 default = interface name
//   HKCR\Interface\{iid}\ProxyStubClsid(32)  default = the automation marshaller's class
//   HKCR\Interface\{iid}\TypeLib         default = {libid}, "Version" = <major>.<minor>
// (version numbers and the locale are written in hexadecimal, as Windows does).

// Registers the TYPELIB 1 resource of the module at modulePath (loaded for the purpose when it is
// not yet), with the module's folder as help folder. TYPE_E_CANTLOADLIBRARY when the module or
// its type library cannot be read; TYPE_E_REGISTRYACCESS when the registry cannot be written.
STDAPI KvRegisterTypeLibFromModule(LPCWSTR modulePath);
// Removes what KvRegisterTypeLibFromModule wrote for the module's type library, as
// UnRegisterTypeLib does for its identifier, version, locale and platform; keys that other
// versions or locales of the library still use stay. TYPE_E_REGISTRYACCESS when it is not
// registered.
STDAPI KvUnRegisterTypeLibFromModule(LPCWSTR modulePath);
// The same from a type library image in memory: registers it with the given module path and help
// folder (may be null).
STDAPI KvRegisterTypeLibImage(const void* image, SIZE_T size, LPCOLESTR szFullPath, LPCOLESTR szHelpDir);
STDAPI KvUnRegisterTypeLibImage(const void* image, SIZE_T size);
// Removes the registration of a library version and locale, as on Windows: the interface keys of
// the library registered at that entry, then the entry; TYPE_E_REGISTRYACCESS when there is none.
STDAPI UnRegisterTypeLib(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID lcid, SYSKIND syskind);
