// CDialogImpl and IPropertyPageImpl: a dialog tied to its object through its message map, and
// the standard property page over it.
#include "AtlObjectsSupport.h"

#include <atlctl.h>
#include <atlwin.h>
#include <kvuser.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A frame window for the pages: a popup dialog from a template in memory.
const WORD kFrameTemplate[] = {0x0000, 0x8000, 0, 0, 0, 0, 0, 200, 100, 0, 0, 0, 0};

class CKvTestPage : public CComObjectRootEx<CComSingleThreadModel>,
                    public IPropertyPageImpl<CKvTestPage>,
                    public CDialogImpl<CKvTestPage> {
public:
    enum { IDD = 300 };
    CKvTestPage() {
        m_dwTitleID = 300;
        m_dwHelpFileID = 301;
        m_dwDocStringID = 302;
    }

    BEGIN_COM_MAP(CKvTestPage)
    COM_INTERFACE_ENTRY(IPropertyPage)
    END_COM_MAP()

    BEGIN_MSG_MAP(CKvTestPage)
    CHAIN_MSG_MAP(IPropertyPageImpl<CKvTestPage>)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(1, BN_CLICKED, OnClicked)
    MESSAGE_HANDLER(WM_USER, OnPassedOn)
    MESSAGE_HANDLER(WM_USER, OnUser)
    END_MSG_MAP()

    LRESULT OnInitDialog(UINT, WPARAM, LPARAM lParam, BOOL&) {
        initParam = lParam;
        initWindow = m_hWnd;
        SendDlgItemMessageA(2, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("item"));
        return 1;
    }
    LRESULT OnClicked(WORD, WORD, HWND, BOOL&) {
        SetDirty(TRUE);
        return 0;
    }
    LRESULT OnPassedOn(UINT, WPARAM, LPARAM, BOOL& bHandled) {
        ++passedOn;
        bHandled = FALSE;
        return 0;
    }
    LRESULT OnUser(UINT, WPARAM wParam, LPARAM, BOOL&) { return LRESULT(wParam) * 2; }
    void OnFinalMessage(HWND hWnd) override { finalWindows.push_back(hWnd); }

    LPARAM initParam = 0;
    HWND initWindow = nullptr;
    int passedOn = 0;
    std::vector<HWND> finalWindows;
};

// A page whose dialog template the module lacks.
class CKvMissingPage : public CComObjectRootEx<CComSingleThreadModel>,
                       public IPropertyPageImpl<CKvMissingPage>,
                       public CDialogImpl<CKvMissingPage> {
public:
    enum { IDD = 399 };
    BEGIN_COM_MAP(CKvMissingPage)
    COM_INTERFACE_ENTRY(IPropertyPage)
    END_COM_MAP()
    BEGIN_MSG_MAP(CKvMissingPage)
    CHAIN_MSG_MAP(IPropertyPageImpl<CKvMissingPage>)
    END_MSG_MAP()
};

class DialogTest : public ::testing::Test {
protected:
    HWND frame = nullptr;
    CComObject<CKvTestPage>* page = nullptr;
    CComPtr<IPropertyPage> ref;
    void SetUp() override {
        frame = CreateDialogIndirectParamW(nullptr, reinterpret_cast<const DLGTEMPLATE*>(kFrameTemplate),
                                           nullptr, nullptr, 0);
        ASSERT_NE(frame, nullptr);
        ASSERT_EQ(CComObject<CKvTestPage>::CreateInstance(&page), S_OK);
        ref = page;
    }
    void TearDown() override {
        ref.Release();
        DestroyWindow(frame);
    }
};

TEST_F(DialogTest, CreateTiesTheDialogToItsObjectUntilItsLastMessage) {
    HWND hWnd = page->Create(frame, 42);
    ASSERT_NE(hWnd, nullptr);
    EXPECT_EQ(page->m_hWnd, hWnd);
    EXPECT_EQ(page->initWindow, hWnd) << "the window is known in WM_INITDIALOG";
    EXPECT_EQ(page->initParam, 42);
    EXPECT_EQ(GetParent(hWnd), frame);
    EXPECT_EQ(SendDlgItemMessageA(hWnd, 2, CB_GETCOUNT, 0, 0), 1);
    EXPECT_EQ(page->Create(frame), nullptr) << "one window per object";
    EXPECT_EQ(page->m_hWnd, hWnd);
    const RECT r{0, 0, 10, 10};
    EXPECT_EQ(page->Activate(frame, &r, FALSE), E_UNEXPECTED) << "the page is active already";

    EXPECT_EQ(SendMessageA(hWnd, WM_USER, 21, 0), 42) << "the handler's result";
    EXPECT_EQ(page->passedOn, 1) << "a handler that declines passes the message on";
    EXPECT_EQ(SendMessageA(hWnd, WM_USER + 1, 0, 0), 0) << "not in the map";

    EXPECT_TRUE(page->DestroyWindow());
    EXPECT_EQ(page->m_hWnd, nullptr);
    EXPECT_EQ(page->finalWindows, std::vector<HWND>{hWnd});
    EXPECT_FALSE(IsWindow(hWnd));
}

TEST_F(DialogTest, TheObjectGoingFirstTakesItsDialogWithIt) {
    HWND hWnd = page->Create(frame);
    ASSERT_NE(hWnd, nullptr);
    ref.Release();
    EXPECT_FALSE(IsWindow(hWnd));
}

TEST_F(DialogTest, APageIsActivatedInItsFrameAndReportsItsChanges) {
    struct Site : public IPropertyPageSite {
        std::vector<DWORD> changes;
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
        ULONG STDMETHODCALLTYPE Release() override { return --refs; }
        HRESULT STDMETHODCALLTYPE OnStatusChange(DWORD flags) override {
            changes.push_back(flags);
            return S_OK;
        }
        HRESULT STDMETHODCALLTYPE GetLocaleID(LCID*) override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE GetPageContainer(IUnknown**) override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG*) override { return S_FALSE; }
        ULONG refs = 1;
    } site;
    ASSERT_EQ(ref->SetPageSite(&site), S_OK);
    EXPECT_EQ(site.refs, 2u);
    const RECT r{5, 6, 105, 66};
    ASSERT_EQ(ref->Activate(frame, &r, TRUE), S_OK);
    RECT placed;
    ASSERT_TRUE(GetWindowRect(page->m_hWnd, &placed));
    EXPECT_EQ(placed.left, 5);
    EXPECT_EQ(placed.bottom, 66);
    EXPECT_EQ(page->m_size.cx, 100);
    EXPECT_EQ(page->m_size.cy, 60);
    EXPECT_EQ(ref->IsPageDirty(), S_FALSE);
    ASSERT_TRUE(KvUserClick(page->m_hWnd, 1));
    EXPECT_EQ(ref->IsPageDirty(), S_OK);
    EXPECT_EQ(site.changes, std::vector<DWORD>{PROPPAGESTATUS_DIRTY});
    EXPECT_EQ(ref->Apply(), S_OK) << "the base applies nothing";
    ASSERT_EQ(ref->Deactivate(), S_OK);
    EXPECT_EQ(page->m_hWnd, nullptr);
    EXPECT_EQ(ref->Deactivate(), S_OK);
    ASSERT_EQ(ref->SetPageSite(nullptr), S_OK);
    EXPECT_EQ(site.refs, 1u);
}

TEST_F(DialogTest, GetPageInfoReadsTheTemplateAndTheStrings) {
    PROPPAGEINFO info;
    std::memset(&info, 0, sizeof info);
    ASSERT_EQ(ref->GetPageInfo(&info), S_OK);
    EXPECT_EQ(info.cb, sizeof(PROPPAGEINFO));
    EXPECT_EQ(std::u16string(info.pszTitle), u"Title");
    EXPECT_EQ(std::u16string(info.pszHelpFile), u"Help.hlp");
    EXPECT_EQ(info.pszDocString, nullptr) << "an empty string resource gives no text";
    EXPECT_EQ(info.size.cx, 150);
    EXPECT_EQ(info.size.cy, 130);
    CoTaskMemFree(info.pszTitle);
    CoTaskMemFree(info.pszHelpFile);
}

TEST(DialogMissing, APageWithoutItsTemplate) {
    CComObject<CKvMissingPage>* page = nullptr;
    ASSERT_EQ(CComObject<CKvMissingPage>::CreateInstance(&page), S_OK);
    CComPtr<IPropertyPage> ref(page);
    PROPPAGEINFO info;
    EXPECT_EQ(ref->GetPageInfo(&info), E_UNEXPECTED);
    HWND frame = CreateDialogIndirectParamW(nullptr, reinterpret_cast<const DLGTEMPLATE*>(kFrameTemplate),
                                            nullptr, nullptr, 0);
    const RECT r{0, 0, 10, 10};
    EXPECT_EQ(ref->Activate(frame, &r, FALSE), E_FAIL);
    EXPECT_EQ(ref->Show(SW_SHOW), E_UNEXPECTED);
    DestroyWindow(frame);
}

TEST(DialogSize, AtlGetDialogSizeReadsBothTemplateForms) {
    const WORD plain[] = {0, 0, 0, 0, 0, 0, 0, 40, 16, 0, 0, 0};
    const WORD extended[] = {1, 0xFFFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 80, 24, 0, 0, 0};
    SIZE s;
    AtlGetDialogSize(reinterpret_cast<const DLGTEMPLATE*>(plain), &s);
    EXPECT_EQ(s.cx, 60);
    EXPECT_EQ(s.cy, 26);
    AtlGetDialogSize(reinterpret_cast<const DLGTEMPLATE*>(extended), &s);
    EXPECT_EQ(s.cx, 120);
    EXPECT_EQ(s.cy, 39);
}

} // namespace
