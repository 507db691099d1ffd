// What the setup page's tests share: a property frame's side of the page (a frame window, a
// page site that records what it is told), filters of the tests' own behind the settings
// interface, the user-interface text file beside the test program, and the host's attribute
// class registered in a registry of the test's own.
#pragma once

#include "CKvFilterSavePDF.h"
#include "CKvResStrings.h"
#include "CKvSetupSavePDF.h"
#include "ComObjects.h"
#include "DialogTemplate.h"
#include "HostClasses.h"
#include "ScratchTest.h"
#include "TestObjects.h"
#include "VariantValues.h"

#include <kvhost/KvHost.h>
#include <kvuser.h>
#include <ocidl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace setuptest {

namespace fs = std::filesystem;

using testsupport::Attributes;
using testsupport::Contents;
using testsupport::PlainObject;
using testsupport::TestObject;
using testsupport::Typed;
using testsupport::Wide;

// The site of a frame: the status changes the page reported.
class RecordingSite : public TestObject<IPropertyPageSite> {
public:
    std::vector<DWORD> changes;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) {
            return E_POINTER;
        }
        *ppv = nullptr;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPropertyPageSite)) {
            *ppv = static_cast<IPropertyPageSite*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE OnStatusChange(DWORD flags) override {
        changes.push_back(flags);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetLocaleID(LCID* id) override {
        *id = 1033;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPageContainer(IUnknown** unk) override {
        *unk = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG*) override { return S_FALSE; }
};

// A filter of the test's own behind the settings interface: it names the class text it is
// given, hands out the attribute object it holds, and records what it is given back.
class FakeSetup : public TestObject<IKvSetup> {
public:
    const char16_t* clsid = u"49fd890d-4ef2-433b-8d7f-65db2a2440db"; // null: no string at all
    CComPtr<IUnknown> settings;                                      // what GetSettings hands out
    HRESULT getResult = S_OK;
    HRESULT putResult = S_OK;
    int getCalls = 0;
    int clsidCalls = 0;
    std::vector<CComPtr<IUnknown>> puts;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) {
            return E_POINTER;
        }
        *ppv = nullptr;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IKvSetup)) {
            *ppv = static_cast<IKvSetup*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE GetSettings(IUnknown** out) override {
        ++getCalls;
        *out = nullptr;
        if (FAILED(getResult)) {
            return getResult;
        }
        return settings.CopyTo(out);
    }
    HRESULT STDMETHODCALLTYPE PutSettings(IUnknown* in) override {
        puts.emplace_back(in);
        return putResult;
    }
    HRESULT STDMETHODCALLTYPE GetFilterClsid(BSTR* out) override {
        ++clsidCalls;
        *out = clsid != nullptr ? SysAllocString(clsid) : nullptr;
        return S_OK;
    }
};

// The texts of the test's own text file: labels that differ from the template's, and the
// lists' items.
inline std::string StandardTextFile() {
    return "; labels\n"
           "0-0 \"Group one\"\n0-1 \"Draw modes\"\n0-2 \"Layers\"\n0-3 \"Group two\"\n0-4 \"Standard:\"\n"
           "0-5 \"Group three\"\n0-6 \"Markups\"\n0-7 \"Group four\"\n0-8 \"Compression:\"\n0-9 \"Large\"\n"
           "1-0 \"S0\"\n1-1 \"S1\"\n1-2 \"S2\"\n1-3 \"S3\"\n1-4 \"S4\"\n1-5 \"S5\"\n1-6 \"S6\"\n"
           "2-0 \"M0\"\n2-1 \"M1\"\n2-2 \"M2\"\n";
}

// The page in a frame: a frame window, the host's attribute class registered, the page and a
// site, and the text file beside the test program (replaced by each test as it needs).
class PageTest : public testsupport::ScratchTest {
protected:
    PageTest() : ScratchTest("kvsetup-") {}

    testsupport::HostClasses hostClasses;
    HWND frame = nullptr;
    CComPtr<IPropertyPage> page;
    CKvSetupSavePDF* pageObject = nullptr;
    RecordingSite* site = nullptr;
    fs::path textFile;

    void SetUp() override {
        ScratchTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(hostClasses.SetUp(scratch, KV_HOST_MODULE));
        textFile = fs::path(KV_PAGE_FOLDER) / "KvFilter_REDE.txt";
        WriteTextFile(StandardTextFile());
        static const testsupport::DialogTemplate frameTemplate(WS_POPUP | WS_VISIBLE, 400, 300, u"Frame");
        frame = CreateDialogIndirectParamW(nullptr, frameTemplate.get(), nullptr, nullptr, 0);
        ASSERT_NE(frame, nullptr);
        ASSERT_EQ(testsupport::CreateObject(page, pageObject), S_OK);
        site = new RecordingSite;
        ASSERT_EQ(page->SetPageSite(site), S_OK);
        KvTakeMessageBoxes();
        KvTakeWinHelpCalls();
    }

    void TearDown() override {
        if (page) {
            page->SetPageSite(nullptr);
            page.Release();
        }
        if (site != nullptr) {
            site->Release();
        }
        DestroyWindow(frame);
        std::error_code ignored;
        fs::remove(textFile, ignored);
        KvTakeMessageBoxes();
        hostClasses.TearDown();
        ScratchTest::TearDown();
    }

    void WriteTextFile(const std::string& content) {
        std::ofstream out(textFile, std::ios::binary | std::ios::trunc);
        out << content;
    }
    void RemoveTextFile() {
        std::error_code ignored;
        fs::remove(textFile, ignored);
    }

    HRESULT SetObjects(std::vector<IUnknown*> objects) {
        return page->SetObjects(static_cast<ULONG>(objects.size()), objects.data());
    }
    HRESULT Activate() {
        const RECT r{10, 20, 410, 420};
        return page->Activate(frame, &r, FALSE);
    }
    HWND Dialog() const { return pageObject->m_hWnd; }

    std::string Text(int id) const {
        char buffer[256];
        GetDlgItemTextA(Dialog(), id, buffer, sizeof buffer);
        return buffer;
    }
    int Selection(int id) const {
        return static_cast<int>(SendDlgItemMessageA(Dialog(), id, CB_GETCURSEL, 0, 0));
    }
    int Count(int id) const { return static_cast<int>(SendDlgItemMessageA(Dialog(), id, CB_GETCOUNT, 0, 0)); }
    std::string Item(int id, int index) const {
        char buffer[256] = {};
        SendDlgItemMessageA(Dialog(), id, CB_GETLBTEXT, static_cast<WPARAM>(index),
                            reinterpret_cast<LPARAM>(buffer));
        return buffer;
    }
};

inline CComVariant Bool(bool b) {
    return Typed(VT_BOOL, b ? VARIANT_TRUE : VARIANT_FALSE);
}
inline CComVariant Long(LONG n) {
    return Typed(VT_I4, n);
}

} // namespace setuptest
