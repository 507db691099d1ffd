#include "VectorTestSupport.h"

#include "Readers.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

// ATL code refers to the module object by this exact global name.
CComModule _Module;

namespace kvtest {

namespace {

const char16_t kAttributeClassKey[] = u"CLSID\\{6F4AD122-89F6-11D2-B664-8CCD9EEA7763}";

// Each char becomes one UTF-16 unit without decoding, so only ASCII text keeps its meaning.
std::u16string Wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

} // namespace

std::string FakeLayers::Queries() const {
    std::string out;
    // Calls are joined in order, for example "GetLayer(1) GetLayerEx(2)".
    for (const Presets& q : queries)
        out += (out.empty() ? "" : " ") + q.query;
    return out;
}

STDMETHODIMP FakeLayers::GetEnumerator(IUnknown** Enumerator) {
    if (Enumerator != nullptr)
        *Enumerator = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP FakeLayers::GetLayer(LONG LayerNumber, BSTR* Name, LONG* State, VARIANT_BOOL* Flag,
                                  VARIANT_BOOL* Visible) {
    // Logged before the lookup, so unknown layers count too and the caller's initial output values
    // are kept. The two zeros fill the places GetLayerEx uses for Plot and LastFlag.
    queries.push_back(
        {"GetLayer(" + std::to_string(LayerNumber) + ")", *State, *Flag, *Visible, 0, 0, *Name == nullptr});
    auto found = layers.find(LayerNumber);
    if (found == layers.end())
        return E_INVALIDARG;
    const Layer& layer = found->second;
    // With writesOnFailure a failing call still fills the outputs, including an allocated name.
    if (SUCCEEDED(layer.result) || layer.writesOnFailure) {
        *Name = SysAllocString(u"Layer");
        *State = 7;
        *Flag = VARIANT_FALSE;
        *Visible = layer.visible;
    }
    return layer.result;
}

STDMETHODIMP FakeLayers::GetLayerEx(LONG LayerNumber, BSTR* Name, LONG* State, VARIANT_BOOL* Flag,
                                    VARIANT_BOOL* Visible, VARIANT_BOOL* Plot, VARIANT_BOOL* LastFlag) {
    queries.push_back({"GetLayerEx(" + std::to_string(LayerNumber) + ")", *State, *Flag, *Visible, *Plot,
                       *LastFlag, *Name == nullptr});
    auto found = layers.find(LayerNumber);
    if (found == layers.end())
        return E_INVALIDARG;
    // Unlike GetLayer, this ignores the layer's result and writesOnFailure.
    const Layer& layer = found->second;
    *Name = SysAllocString(u"Layer");
    *State = 7;
    *Flag = VARIANT_FALSE;
    *Visible = layer.visible;
    *Plot = layer.plot;
    *LastFlag = VARIANT_FALSE;
    return S_OK;
}

STDMETHODIMP FakePenTable::GetPen(LONG PenNumber, LONG* Reserved, double* Width, LONG* Color) {
    queries.push_back({PenNumber, *Reserved, *Width, *Color});
    // An unknown pen leaves the outputs as the caller set them.
    auto found = pens.find(PenNumber);
    if (found == pens.end())
        return E_INVALIDARG;
    *Reserved = 99;
    *Width = found->second.width;
    *Color = found->second.color;
    return S_OK;
}

CComVariant Text(const char16_t* text) {
    return CComVariant(text);
}

CComVariant Bool(VARIANT_BOOL value) {
    // VARIANT_BOOL is a short, so passing it to the constructor would give VT_I2 instead of
    // VT_BOOL.
    CComVariant v;
    V_VT(&v) = VT_BOOL;
    V_BOOL(&v) = value;
    return v;
}

void RegisterAttributeClass() {
    std::u16string key = std::u16string(kAttributeClassKey) + u"\\InprocServer32";
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle,
                              nullptr),
              ERROR_SUCCESS);
    std::u16string path = Wide(KV_HOST_MODULE);
    // The size is in bytes and includes the terminator: 10 characters give 22.
    LONG rc = RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                             DWORD((path.size() + 1) * sizeof(char16_t)));
    // Closed before the assertion, which returns on failure and would leak the handle.
    RegCloseKey(handle);
    ASSERT_EQ(rc, ERROR_SUCCESS);
}

void UnregisterAttributeClass() {
    ASSERT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, kAttributeClassKey), ERROR_SUCCESS);
}

namespace {

// A registry store and temporary folder of the test program's own, with the attribute class.
class VectorEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        folder_ = std::make_unique<testsupport::ScratchFolder>("kvvector.");
        ASSERT_TRUE(folder_->Ok()) << folder_->Error();
        dir_ = folder_->Path().string();
        ASSERT_EQ(setenv("KV_REGISTRY", (dir_ + "/registry.reg").c_str(), 1), 0);
        ASSERT_EQ(setenv("KV_COMMON_APPDATA", (dir_ + "/appdata").c_str(), 1), 0);
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        RegisterAttributeClass();
    }
    void TearDown() override {
        CoUninitialize();
        folder_.reset();
    }

private:
    std::unique_ptr<testsupport::ScratchFolder> folder_;
    std::string dir_;
};

} // namespace

} // namespace kvtest

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new kvtest::VectorEnvironment);
    // The environment must be added before this call; googletest owns and deletes it.
    return RUN_ALL_TESTS();
}
