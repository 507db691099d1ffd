// Helpers shared by the tests of the COM layer.
#pragma once

#include <ole2.h>

#include <string>

namespace kvtest {

// The folder of this test run, made in $TMPDIR when the tests start.
const std::string& ScratchFolder();

// UTF-16 <-> UTF-8 for ASCII test texts.
std::u16string W(const std::string& s);
std::string N(const std::u16string& s);

// The default (valueName null) or named string value of HKCR\subKey; "<missing>" when absent.
std::string ReadHkcr(const std::u16string& subKey, const char16_t* valueName = nullptr);
bool HkcrKeyExists(const std::u16string& subKey);
void WriteHkcr(const std::u16string& subKey, const char16_t* valueName, const std::u16string& value);
void DeleteHkcrTree(const std::u16string& subKey);

// Text form of a GUID.
std::u16string GuidText(REFGUID g);

// An object that counts its references, to check that the layer AddRefs and Releases.
class CountingUnknown final : public IUnknown {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    ULONG refs = 1;
};

} // namespace kvtest
