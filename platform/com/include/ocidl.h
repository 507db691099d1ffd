// Property-page interfaces: the contract between a host's property frame and an object's pages.
#pragma once

#include <unknwn.h>
#include <oaidl.h>

// A forward declaration is enough because the interfaces below only take pointers to it, which
// keeps this header independent of the user-interface layer.
struct tagMSG; // the window message record of the user-interface layer

// A counted array of class identifiers in task memory (the receiver frees pElems).
typedef struct tagCAUUID {
    ULONG cElems;
    GUID* pElems;
} CAUUID;

typedef struct tagPROPPAGEINFO {
    // Size of this record in bytes, padding included: cb is followed by 4 bytes on 64-bit so that
    // pszTitle is 8-aligned.
    ULONG cb;
    LPOLESTR pszTitle; // task memory, freed by the caller
    SIZE size;
    LPOLESTR pszDocString;
    LPOLESTR pszHelpFile;
    DWORD dwHelpContext;
} PROPPAGEINFO;

// Bits that combine in the dwFlags of IPropertyPageSite::OnStatusChange: a page that is both
// changed and in need of validation passes 0x1 | 0x2 = 0x3.
#define PROPPAGESTATUS_DIRTY 0x1
#define PROPPAGESTATUS_VALIDATE 0x2
#define PROPPAGESTATUS_CLEAN 0x4

#define __ISpecifyPropertyPages_FWD_DEFINED__
#define __ISpecifyPropertyPages_INTERFACE_DEFINED__
// Implemented by the object being edited; the host creates one page from each class identifier it
// returns.
struct ISpecifyPropertyPages : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pPages) = 0;

protected:
    ~ISpecifyPropertyPages() = default;
};
typedef ISpecifyPropertyPages* LPSPECIFYPROPERTYPAGES;
KV_DECLARE_UUID(ISpecifyPropertyPages, 0xb196b28b, 0xbab4, 0x101a, 0xb6, 0x9c, 0x00, 0xaa, 0x00, 0x34, 0x1d,
                0x07);
DEFINE_GUID(IID_ISpecifyPropertyPages, 0xb196b28b, 0xbab4, 0x101a, 0xb6, 0x9c, 0x00, 0xaa, 0x00, 0x34, 0x1d,
            0x07);

#define __IPropertyPageSite_FWD_DEFINED__
#define __IPropertyPageSite_INTERFACE_DEFINED__
// Implemented by the host's frame, one site for each page, and called by the page.
struct IPropertyPageSite : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE OnStatusChange(DWORD dwFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetLocaleID(LCID* pLocaleID) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPageContainer(IUnknown** ppUnk) = 0;
    virtual HRESULT STDMETHODCALLTYPE TranslateAccelerator(struct tagMSG* pMsg) = 0;

protected:
    ~IPropertyPageSite() = default;
};
typedef IPropertyPageSite* LPPROPERTYPAGESITE;
KV_DECLARE_UUID(IPropertyPageSite, 0xb196b290, 0xbab4, 0x101a, 0xb6, 0x9c, 0x00, 0xaa, 0x00, 0x34, 0x1d,
                0x07);
DEFINE_GUID(IID_IPropertyPageSite, 0xb196b290, 0xbab4, 0x101a, 0xb6, 0x9c, 0x00, 0xaa, 0x00, 0x34, 0x1d,
            0x07);

#define __IPropertyPage_FWD_DEFINED__
#define __IPropertyPage_INTERFACE_DEFINED__
// Implemented by the page and driven by the frame: SetPageSite and SetObjects come before
// Activate, which creates the window that Show and Move act on; Deactivate destroys that window.
struct IPropertyPage : public IUnknown {
    // Page and site hold references to each other, so the frame passes null at the end to make the
    // page release the site; otherwise neither count reaches zero.
    virtual HRESULT STDMETHODCALLTYPE SetPageSite(IPropertyPageSite* pPageSite) = 0;
    virtual HRESULT STDMETHODCALLTYPE Activate(HWND hWndParent, LPCRECT pRect, BOOL bModal) = 0;
    virtual HRESULT STDMETHODCALLTYPE Deactivate() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPageInfo(PROPPAGEINFO* pPageInfo) = 0;
    // A count of 0 makes the page release the objects it holds.
    virtual HRESULT STDMETHODCALLTYPE SetObjects(ULONG cObjects, IUnknown** ppUnk) = 0;
    virtual HRESULT STDMETHODCALLTYPE Show(UINT nCmdShow) = 0;
    virtual HRESULT STDMETHODCALLTYPE Move(LPCRECT pRect) = 0;
    // Answers S_OK for dirty and S_FALSE for unchanged. Both pass SUCCEEDED(), so compare with
    // S_OK.
    virtual HRESULT STDMETHODCALLTYPE IsPageDirty() = 0;
    virtual HRESULT STDMETHODCALLTYPE Apply() = 0;
    virtual HRESULT STDMETHODCALLTYPE Help(LPCOLESTR pszHelpDir) = 0;
    virtual HRESULT STDMETHODCALLTYPE TranslateAccelerator(struct tagMSG* pMsg) = 0;

protected:
    ~IPropertyPage() = default;
};
typedef IPropertyPage* LPPROPERTYPAGE;
KV_DECLARE_UUID(IPropertyPage, 0xb196b28d, 0xbab4, 0x101a, 0xb6, 0x9c, 0x00, 0xaa, 0x00, 0x34, 0x1d, 0x07);
DEFINE_GUID(IID_IPropertyPage, 0xb196b28d, 0xbab4, 0x101a, 0xb6, 0x9c, 0x00, 0xaa, 0x00, 0x34, 0x1d, 0x07);

#define __IPropertyNotifySink_FWD_DEFINED__
#define __IPropertyNotifySink_INTERFACE_DEFINED__
struct IPropertyNotifySink : public IUnknown {
    // Comes after the change; DISPID_UNKNOWN (-1) means that several properties may have changed.
    virtual HRESULT STDMETHODCALLTYPE OnChanged(DISPID dispID) = 0;
    // Comes before the change, and S_FALSE refuses it, so a caller must compare with S_OK rather
    // than use SUCCEEDED().
    virtual HRESULT STDMETHODCALLTYPE OnRequestEdit(DISPID dispID) = 0;

protected:
    ~IPropertyNotifySink() = default;
};
typedef IPropertyNotifySink* LPPROPERTYNOTIFYSINK;
KV_DECLARE_UUID(IPropertyNotifySink, 0x9bfbbc02, 0xeff1, 0x101a, 0x84, 0xed, 0x00, 0xaa, 0x00, 0x34, 0x1d,
                0x07);
DEFINE_GUID(IID_IPropertyNotifySink, 0x9bfbbc02, 0xeff1, 0x101a, 0x84, 0xed, 0x00, 0xaa, 0x00, 0x34, 0x1d,
            0x07);
