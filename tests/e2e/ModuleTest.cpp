// The filter module as a host meets it: loaded as a library, asked for its class object,
// creating the filter through COM and saving documents with the real PDF library; and its
// resources (type library, colour profile, version).
#include "E2eSupport.h"

#include "DialogTemplate.h"

#include <ocidl.h>

#include <windows.h>
#include <winver.h>

#include <lcms2.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <utility>

namespace {

using namespace e2e;

// Loads the built filter module with LoadLibraryW and drives it through its exported entry points.
// SetUp fetches DllGetClassObject and DllCanUnloadNow; tests then make filters through
// CreateFilter, save sheets to a PDF in the scratch folder and inspect the result with ReadPdf and
// Uncompressed. TearDown expects the module to report that it can be unloaded, so a test must have
// given up its COM pointers by the end of its body. A second group of tests copies raw resources
// out with Resource and checks the type library and two ICC profiles, the latter through Little
// CMS transforms.
typedef HRESULT(STDAPICALLTYPE* GetClassObjectProc)(REFCLSID, REFIID, LPVOID*);
typedef HRESULT(STDAPICALLTYPE* CanUnloadNowProc)(void);

// Held as char16_t because the Windows calls take 16-bit characters, a width wchar_t need not have
// here; hence the casts to LPCWSTR where the path is passed.
const std::u16string kModulePath = Wide(KV_FILTER_MODULE);

// The module loaded for one test, as COM would load it.
class ModuleTest : public ScratchTest {
protected:
    // Null until SetUp fills them. The two procedure pointers lead into the loaded module, so they
    // are dead once TearDown has freed it.
    HMODULE module = nullptr;
    GetClassObjectProc getClassObject = nullptr;
    CanUnloadNowProc canUnloadNow = nullptr;

    // A failed assertion here ends the test before its body runs. GetProcAddress returns an
    // untyped pointer, so the casts alone fix signature and calling convention and must agree with
    // what the module exports.
    void SetUp() override {
        ScratchTest::SetUp();
        module = LoadLibraryW(reinterpret_cast<LPCWSTR>(kModulePath.c_str()));
        ASSERT_NE(module, nullptr) << KV_FILTER_MODULE;
        getClassObject = reinterpret_cast<GetClassObjectProc>(GetProcAddress(module, "DllGetClassObject"));
        canUnloadNow = reinterpret_cast<CanUnloadNowProc>(GetProcAddress(module, "DllCanUnloadNow"));
        ASSERT_NE(getClassObject, nullptr);
        ASSERT_NE(canUnloadNow, nullptr);
    }

    // GoogleTest runs this after the test body, when the body's CComPtr locals have already
    // released their objects; a leaked reference makes DllCanUnloadNow answer S_FALSE. The
    // question has to come before FreeLibrary, after which the function may no longer be mapped.
    // The null check covers a SetUp whose load failed, since TearDown runs then too.
    void TearDown() override {
        if (module != nullptr) {
            EXPECT_EQ(canUnloadNow(), S_OK) << "every object of the test is gone";
            FreeLibrary(module);
        }
        ScratchTest::TearDown();
    }

    // Takes the usual COM route, class factory first and then the object. The factory pointer is a
    // local released on return, so afterwards the filter alone keeps the module in use, which
    // AFilterObjectKeepsTheModuleLoaded relies on. A failing HRESULT from either step is passed
    // back unchanged. Callers hand in an empty pointer.
    HRESULT CreateFilter(CComPtr<IKvFilterSave>& filter) {
        CComPtr<IClassFactory> factory;
        HRESULT hr =
            getClassObject(CLSID_KvFilterSavePDF, IID_IClassFactory, reinterpret_cast<void**>(&factory));
        if (FAILED(hr)) {
            return hr;
        }
        return factory->CreateInstance(nullptr, IID_IKvFilterSave, reinterpret_cast<void**>(&filter));
    }
};

TEST_F(ModuleTest, ExportsTheEntryPointsOnly) {
    EXPECT_NE(GetProcAddress(module, "DllMain"), nullptr);
    // Nothing of the module's inside is exported.
    for (const char* hidden : {"_Module", "g_hInstance", "KvSetResourceInstance"}) {
        // A null result means the name is not in the export table, so a symbol that becomes
        // visible through a changed build setting is reported here by name.
        EXPECT_EQ(GetProcAddress(module, hidden), nullptr) << hidden;
    }
}

TEST_F(ModuleTest, ServesTheFilterAndItsSetupPageOnly) {
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(getClassObject(CLSID_KvFilterSavePDF, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
              S_OK);
    {
        // The property page and its factory live in a scope of their own, so that afterwards the
        // outer factory pointer is the one reference left. The last two checks depend on that:
        // S_FALSE then comes from that factory, and releasing it must turn the answer into S_OK.
        CComPtr<IClassFactory> pages;
        ASSERT_EQ(getClassObject(CLSID_KvSetupSavePDF, IID_IClassFactory, reinterpret_cast<void**>(&pages)),
                  S_OK);
        CComPtr<IPropertyPage> page;
        ASSERT_EQ(pages->CreateInstance(nullptr, IID_IPropertyPage, reinterpret_cast<void**>(&page)), S_OK);
        EXPECT_TRUE(page);
    }
    for (const CLSID* other :
         {&CLSID_KvSaveStructure, &CLSID_KvSaveVectorData, &CLSID_KvSaveRasterData, &IID_IKvFilterSave}) {
        // Starts as a non-null dummy, so the null check below proves that the refused request
        // cleared the pointer. The last identifier in the list belongs to an interface, which must
        // not be taken for a class either.
        void* p = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(getClassObject(*other, IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
        EXPECT_EQ(p, nullptr);
    }
    EXPECT_EQ(canUnloadNow(), S_FALSE) << "a client holds the class factory";
    factory.Release();
    EXPECT_EQ(canUnloadNow(), S_OK);
}

TEST_F(ModuleTest, AFilterObjectKeepsTheModuleLoaded) {
    CComPtr<IKvFilterSave> filter;
    ASSERT_EQ(CreateFilter(filter), S_OK);
    EXPECT_EQ(canUnloadNow(), S_FALSE);
    // Queries the filter for ISupportErrorInfo and stays null if that fails. It holds a second
    // reference to the filter, so both pointers have to be released before the module can answer
    // S_OK.
    CComQIPtr<ISupportErrorInfo> errorInfo(filter);
    ASSERT_TRUE(errorInfo);
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(IID_IKvFilterSave), S_OK);
    errorInfo.Release();
    filter.Release();
    EXPECT_EQ(canUnloadNow(), S_OK);
}

// An outer object that aggregates the filter and hands its own identity out.
class Outer : public IUnknown {
public:
    // IUnknown yields the outer object, and any other interface is asked of the inner part. For
    // that, inner must be the part's non-delegating IUnknown; a delegating pointer would send the
    // query straight back here and recurse without end.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (IsEqualIID(riid, IID_IUnknown)) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        return inner != nullptr ? inner->QueryInterface(riid, ppv) : E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    // The object lives on the test's stack, so reaching zero deletes nothing. The count begins at
    // 1 for the test itself.
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    IUnknown* inner = nullptr;
    ULONG refs = 1;
};

TEST_F(ModuleTest, TheFilterCanBeAggregated) {
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(getClassObject(CLSID_KvFilterSavePDF, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
              S_OK);
    Outer outer;
    // COM lets an aggregated object be created for IUnknown alone, because the outer object needs
    // the part's private IUnknown to control its lifetime. Asking for IKvFilterSave straight away
    // must therefore be refused.
    EXPECT_EQ(factory->CreateInstance(&outer, IID_IKvFilterSave, reinterpret_cast<void**>(&outer.inner)),
              CLASS_E_NOAGGREGATION);
    ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&outer.inner)), S_OK);
    IKvFilterSave* save = nullptr;
    // The outer object passes this on to the inner part, whose IKvFilterSave must then forward its
    // IUnknown calls outward. Asking save for IUnknown thus has to lead back to the outer object
    // and not to the pointer kept in inner.
    ASSERT_EQ(outer.QueryInterface(IID_IKvFilterSave, reinterpret_cast<void**>(&save)), S_OK);
    IUnknown* identity = nullptr;
    ASSERT_EQ(save->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_EQ(identity, static_cast<IUnknown*>(&outer)) << "the aggregated part answers the outer identity";
    // identity and save count on the outer object, while inner holds the filter itself. It goes
    // last because its release destroys the filter that save points into.
    identity->Release();
    save->Release();
    outer.inner->Release();
}

TEST_F(ModuleTest, ThreePagesWithTheirMediaBoxesAndALimit) {
    CComPtr<IKvFilterSave> filter;
    ASSERT_EQ(CreateFilter(filter), S_OK);
    const fs::path pdf = scratch / "three.pdf";
    // Letter at 300 units per inch, A4 landscape at 100, a banner of 300 by 30 inches at 100
    // (a PDF user unit of 4), and a fourth sheet beyond the page limit.
    ASSERT_EQ(SaveSheets(filter, pdf,
                         {{2550.0, 3300.0, 300.0, false},
                          {1169.0, 827.0, 100.0, true},
                          {30000.0, 3000.0, 100.0, true},
                          {500.0, 500.0, 72.0, true}},
                         3),
              S_OK);
    const PdfFacts facts = ReadPdf(pdf);
    EXPECT_TRUE(facts.qpdfClean) << facts.qpdfOutput;
    EXPECT_EQ(facts.pages, 3);
    EXPECT_EQ(facts.producer, "Kestrovan Software a.s");
    EXPECT_EQ(facts.version, "1.7");
    ASSERT_EQ(facts.mediaBoxes.size(), 3u);
    // A PDF point is 1/72 inch, so a side is units / units per inch * 72. Letter gives 2550 / 300
    // * 72 = 612 and A4 gives 1169 / 100 * 72 = 841.68. The banner is 21600 by 2160 points;
    // divided by its user unit of 4 that becomes 5400 by 540.
    const std::array<double, 4> expected[] = {
        {0.0, 0.0, 612.0, 792.0}, {0.0, 0.0, 841.68, 595.44}, {0.0, 0.0, 5400.0, 540.0}};
    for (size_t i = 0; i < 3; ++i) {
        for (size_t k = 0; k < 4; ++k) {
            // A value rounded to two decimals is off by at most 0.005, so 0.006 accepts it and
            // still catches a difference of 0.01.
            EXPECT_NEAR(facts.mediaBoxes[i][k], expected[i][k], 0.006) << "page " << i + 1;
        }
    }
    // Only the banner has a user unit.
    const std::string objects = Uncompressed(pdf);
    size_t count = 0;
    // Each search resumes one character past the last hit, so every occurrence in the text is
    // counted. A single hit means that the Letter and A4 pages carry no entry at all, not even the
    // default of 1.
    for (size_t at = objects.find("/UserUnit"); at != std::string::npos;
         at = objects.find("/UserUnit", at + 1)) {
        ++count;
    }
    EXPECT_EQ(count, 1u);
    EXPECT_NE(objects.find("/UserUnit 4"), std::string::npos);
    // No temporary file is left.
    EXPECT_TRUE(fs::is_empty(scratch / "tmp"));
}

TEST_F(ModuleTest, PageLimitsOfOneAndTwo) {
    // Four sheets are offered each time and the surplus must be dropped without an error, as
    // SaveSheets still has to return S_OK. Each round has a fresh filter and its own file name, so
    // nothing left from limit 1 can satisfy the check for limit 2.
    for (int limit : {1, 2}) {
        SCOPED_TRACE(limit);
        CComPtr<IKvFilterSave> filter;
        ASSERT_EQ(CreateFilter(filter), S_OK);
        const fs::path pdf = scratch / ("limit" + std::to_string(limit) + ".pdf");
        ASSERT_EQ(SaveSheets(filter, pdf,
                             {{612.0, 792.0, 72.0, false},
                              {792.0, 612.0, 72.0, true},
                              {300.0, 300.0, 72.0, true},
                              {200.0, 200.0, 72.0, true}},
                             limit),
                  S_OK);
        const PdfFacts facts = ReadPdf(pdf);
        EXPECT_TRUE(facts.qpdfClean) << facts.qpdfOutput;
        EXPECT_EQ(facts.pages, limit);
    }
}

TEST_F(ModuleTest, LayersBecomeOptionalContentGroups) {
    CComPtr<IKvLayers> layers;
    // A plain pointer used to fill the table, which the test never releases; layers holds the
    // reference. The layers have to be added before SaveSheets hands the table to the filter.
    kvhost::LayerTableBuilder* builder = nullptr;
    ASSERT_EQ(kvhost::CreateLayerTable(&layers, &builder), S_OK);
    builder->AddLayer(4, u"Walls", 0, VARIANT_TRUE, VARIANT_TRUE);
    builder->AddLayer(9, u"Dimensions", 0, VARIANT_TRUE, VARIANT_TRUE);
    CComPtr<IKvFilterSave> filter;
    ASSERT_EQ(CreateFilter(filter), S_OK);
    const fs::path pdf = scratch / "layers.pdf";
    ASSERT_EQ(SaveSheets(filter, pdf, {{612.0, 792.0, 72.0, false}}, 1, layers), S_OK);
    EXPECT_TRUE(ReadPdf(pdf).qpdfClean);
    const std::string objects = Uncompressed(pdf);
    EXPECT_NE(objects.find("/OCProperties"), std::string::npos);
    // PDF writes a literal string in parentheses, so this matches the name as a string object and
    // not as a stray word. The search needs uncompressed text because a PDF may pack its objects
    // into compressed streams.
    EXPECT_NE(objects.find("(Walls)"), std::string::npos);
    EXPECT_NE(objects.find("(Dimensions)"), std::string::npos);
}

TEST_F(ModuleTest, ADocumentThatCannotBeBegunLeavesNoFile) {
    CComPtr<IKvFilterSave> filter;
    ASSERT_EQ(CreateFilter(filter), S_OK);
    // A temporary folder that does not exist: the temporary PDF cannot be made.
    setenv("TMPDIR", (scratch / "missing").c_str(), 1);
    const fs::path pdf = scratch / "never.pdf";
    // TMPDIR is changed after the filter was made, so the failure falls on saving and not on
    // creation. The error must reach the caller, and the target path must not hold an empty or
    // partial PDF.
    EXPECT_EQ(SaveSheets(filter, pdf, {{612.0, 792.0, 72.0, false}}, 1), E_FAIL);
    EXPECT_FALSE(fs::exists(pdf));
}

// --- resources -------------------------------------------------------------------------------

std::vector<unsigned char> Resource(HMODULE module, LPCWSTR name, LPCWSTR type) {
    // An absent resource comes back as an empty vector, which callers have to rule out themselves.
    // The bytes are copied because LockResource points into the loaded module; the copy outlives
    // FreeLibrary, and the original needs no freeing.
    HRSRC info = FindResourceW(module, name, type);
    if (info == nullptr) {
        return {};
    }
    HGLOBAL data = LoadResource(module, info);
    const unsigned char* bytes = static_cast<const unsigned char*>(LockResource(data));
    return std::vector<unsigned char>(bytes, bytes + SizeofResource(module, info));
}

TEST_F(ModuleTest, CarriesTheTypeLibrary) {
    const std::vector<unsigned char> typelib =
        Resource(module, MAKEINTRESOURCEW(1), reinterpret_cast<LPCWSTR>(u"TYPELIB"));
    // Two empty vectors would compare equal as well. The size check that follows rules that out
    // and also keeps memcmp inside the buffer.
    EXPECT_EQ(typelib, ReadBytes(KV_FILTER_TLB));
    ASSERT_GE(typelib.size(), 4u);
    EXPECT_EQ(std::memcmp(typelib.data(), "MSFT", 4), 0);
}

TEST_F(ModuleTest, CarriesItsVersion) {
    const DWORD size = GetFileVersionInfoSizeW(reinterpret_cast<LPCWSTR>(kModulePath.c_str()), nullptr);
    ASSERT_GT(size, 0u);
    std::vector<unsigned char> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(reinterpret_cast<LPCWSTR>(kModulePath.c_str()), 0, size, block.data()));
    // VerQueryValueW points this into block, so block must stay alive and keep its size while the
    // fields are read. The single backslash names the root block, which holds the fixed version
    // data.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), reinterpret_cast<LPCWSTR>(u"\\"),
                               reinterpret_cast<LPVOID*>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, (14u << 16) | 0u);
    EXPECT_EQ(fixed->dwFileVersionLS, (0u << 16) | 93u);
    EXPECT_EQ(fixed->dwProductVersionMS, (14u << 16) | 0u);
    EXPECT_EQ(fixed->dwProductVersionLS, (0u << 16) | 93u);
}

// The colour profile, read by Little CMS: an ICC version 2 display profile of sRGB that
// converts colours as Little CMS's own sRGB profile does.
TEST_F(ModuleTest, CarriesAnSrgbProfile) {
    const std::vector<unsigned char> icc =
        Resource(module, MAKEINTRESOURCEW(215), reinterpret_cast<LPCWSTR>(u"BINARY"));
    ASSERT_FALSE(icc.empty());
    EXPECT_EQ(icc, ReadBytes(KV_FILTER_ICC));
    cmsHPROFILE profile = cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(cmsGetDeviceClass(profile), cmsSigDisplayClass);
    EXPECT_EQ(cmsGetColorSpace(profile), cmsSigRgbData);
    EXPECT_EQ(cmsGetPCS(profile), cmsSigXYZData);
    EXPECT_NEAR(cmsGetProfileVersion(profile), 2.1, 1e-6);
    char description[64] = {};
    cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", description, sizeof(description));
    EXPECT_STREQ(description, "sRGB");
    // A matrix profile describes RGB by three colorants and three tone curves, so conversion needs
    // all six. In hex, a missing tag's signature appears as its four packed ASCII bytes.
    for (cmsTagSignature tag : {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag,
                                cmsSigMediaWhitePointTag, cmsSigRedTRCTag, cmsSigGreenTRCTag,
                                cmsSigBlueTRCTag, cmsSigCopyrightTag, cmsSigProfileDescriptionTag}) {
        EXPECT_TRUE(cmsIsTag(profile, tag)) << std::hex << tag;
    }
    // The colorants match the sRGB primaries adapted to D50.
    cmsHPROFILE reference = cmsCreate_sRGBProfile();
    for (cmsTagSignature tag : {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag}) {
        // cmsReadTag returns memory owned by the profile, so it is not freed here and must be read
        // while both profiles are open.
        const cmsCIEXYZ* ours = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, tag));
        const cmsCIEXYZ* theirs = static_cast<const cmsCIEXYZ*>(cmsReadTag(reference, tag));
        ASSERT_NE(ours, nullptr);
        EXPECT_NEAR(ours->X, theirs->X, 2e-3);
        EXPECT_NEAR(ours->Y, theirs->Y, 2e-3);
        EXPECT_NEAR(ours->Z, theirs->Z, 2e-3);
    }
    // Colours through the profile to Lab come out as through Little CMS's sRGB.
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    // Both transforms end in the same Lab profile with the same formats and intent, so a
    // difference between their results stems from the source profiles.
    cmsHTRANSFORM mine =
        cmsCreateTransform(profile, TYPE_RGB_8, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsHTRANSFORM lcms =
        cmsCreateTransform(reference, TYPE_RGB_8, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(lcms, nullptr);
    const unsigned char colours[][3] = {{0, 0, 0},   {255, 255, 255}, {255, 0, 0},  {0, 255, 0},
                                        {0, 0, 255}, {128, 128, 128}, {10, 20, 30}, {200, 150, 50}};
    for (const auto& rgb : colours) {
        cmsCIELab a, b;
        cmsDoTransform(mine, rgb, &a, 1);
        cmsDoTransform(lcms, rgb, &b, 1);
        // cmsDeltaE is the straight-line distance in Lab: differences of 0.3 in both L and a give
        // about 0.42 and pass, 0.4 in both give about 0.57 and fail. The casts to int matter for
        // the message, since an unsigned char would print as a character.
        EXPECT_LT(cmsDeltaE(&a, &b), 0.5) << int(rgb[0]) << " " << int(rgb[1]) << " " << int(rgb[2]);
    }
    cmsDeleteTransform(mine);
    cmsDeleteTransform(lcms);
    cmsCloseProfile(lab);
    cmsCloseProfile(reference);
    cmsCloseProfile(profile);
}

// The CMYK output profile, read by Little CMS: an ICC version 2 output profile from CMYK to
// Lab whose paper is white and whose full black ink is dark, and whose Lab to CMYK table
// inverts its CMYK to Lab table.
TEST_F(ModuleTest, CarriesACmykProfile) {
    const std::vector<unsigned char> icc =
        Resource(module, MAKEINTRESOURCEW(214), reinterpret_cast<LPCWSTR>(u"BINARY"));
    ASSERT_FALSE(icc.empty());
    cmsHPROFILE profile = cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(cmsGetDeviceClass(profile), cmsSigOutputClass);
    EXPECT_EQ(cmsGetColorSpace(profile), cmsSigCmykData);
    EXPECT_EQ(cmsGetPCS(profile), cmsSigLabData);
    EXPECT_GE(cmsGetProfileVersion(profile), 2.0);
    EXPECT_LT(cmsGetProfileVersion(profile), 3.0);
    char description[64] = {};
    cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", description, sizeof(description));
    EXPECT_STREQ(description, "CMYK");
    // AToB0 leads from inks to Lab and BToA0 back again. Little CMS falls back on these two tables
    // when a profile has none of its own for the colorimetric intent requested below.
    for (cmsTagSignature tag : {cmsSigAToB0Tag, cmsSigBToA0Tag, cmsSigMediaWhitePointTag, cmsSigCopyrightTag,
                                cmsSigProfileDescriptionTag}) {
        EXPECT_TRUE(cmsIsTag(profile, tag)) << std::hex << tag;
    }

    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM toLab =
        cmsCreateTransform(profile, TYPE_CMYK_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsHTRANSFORM toCmyk =
        cmsCreateTransform(lab, TYPE_Lab_DBL, profile, TYPE_CMYK_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    ASSERT_NE(toLab, nullptr);
    ASSERT_NE(toCmyk, nullptr);
    // Ink amounts in per cent.
    const double paper[4] = {0, 0, 0, 0};
    const double black[4] = {0, 0, 0, 100};
    cmsCIELab white, dark;
    cmsDoTransform(toLab, paper, &white, 1);
    cmsDoTransform(toLab, black, &dark, 1);
    // L runs from 0 for black to 100 for white. The loose bounds would still catch an inverted ink
    // scale, where 0 per cent comes out dark.
    EXPECT_GT(white.L, 90.0);
    EXPECT_LT(dark.L, 30.0);
    // Lab to CMYK and back lands on the same colour, within what the tables' coarse grids allow
    // (they interpolate worst at the corners of the gamut, such as full cyan and magenta).
    const double colours[][4] = {{0, 0, 0, 0},     {0, 0, 0, 100},   {100, 0, 0, 0},  {0, 100, 0, 0},
                                 {0, 0, 100, 0},   {100, 100, 0, 0}, {20, 40, 60, 0}, {10, 50, 0, 30},
                                 {50, 50, 50, 50}, {0, 0, 0, 50}};
    for (const auto& cmyk : colours) {
        // The inks go to Lab, back to inks and to Lab again, and the two Lab values are compared.
        // The inks themselves cannot be: four amounts describe three coordinates, so several mixes
        // share one colour, and 50, 50, 50, 50 may return with other amounts although the colour
        // holds.
        cmsCIELab a, b;
        double back[4];
        cmsDoTransform(toLab, cmyk, &a, 1);
        cmsDoTransform(toCmyk, &a, back, 1);
        cmsDoTransform(toLab, back, &b, 1);
        EXPECT_LT(cmsDeltaE(&a, &b), 4.0) << cmyk[0] << " " << cmyk[1] << " " << cmyk[2] << " " << cmyk[3];
    }
    cmsDeleteTransform(toCmyk);
    cmsDeleteTransform(toLab);
    cmsCloseProfile(lab);
    cmsCloseProfile(profile);
}

// The setup page of a copy of the module named "k": in a short folder it reads the text file
// beside it; in a folder whose path, with its last separator, is 256 characters (one too many
// for the folder part of a split path, while the module's whole path still fits in 260) it reads
// no file at all, neither the one beside it nor one in the current folder.
class PageTextFileTest : public ScratchTest {
protected:
    void SetUp() override {
        ScratchTest::SetUp();
        savedFolder_ = fs::current_path();
    }
    void TearDown() override {
        fs::current_path(savedFolder_);
        ScratchTest::TearDown();
    }

    // The label of group 201 and the number of items of list 210 in the page of the module at
    // path, activated in a frame of its own.
    std::pair<std::string, int> PageTexts(const fs::path& path) {
        std::pair<std::string, int> texts{"<no page>", -1};
        const std::u16string wide = path.u16string();
        HMODULE copy = LoadLibraryW(reinterpret_cast<LPCWSTR>(wide.c_str()));
        EXPECT_NE(copy, nullptr) << path;
        if (copy == nullptr) {
            return texts;
        }
        auto getClassObject = reinterpret_cast<GetClassObjectProc>(GetProcAddress(copy, "DllGetClassObject"));
        CComPtr<IClassFactory> pages;
        CComPtr<IPropertyPage> page;
        if (getClassObject != nullptr &&
            SUCCEEDED(
                getClassObject(CLSID_KvSetupSavePDF, IID_IClassFactory, reinterpret_cast<void**>(&pages))) &&
            SUCCEEDED(pages->CreateInstance(nullptr, IID_IPropertyPage, reinterpret_cast<void**>(&page)))) {
            const testsupport::DialogTemplate frameTemplate(WS_POPUP, 400, 300);
            HWND frame = CreateDialogIndirectParamW(nullptr, frameTemplate.get(), nullptr, nullptr, 0);
            const RECT r{0, 0, 400, 300};
            page->Activate(frame, &r, FALSE);   // no filter among its objects: the dialog stays
            HWND dialog = GetDlgItem(frame, 0); // the page's dialog, the frame's only child
            EXPECT_NE(dialog, nullptr);
            char label[256] = {};
            GetDlgItemTextA(dialog, 201, label, sizeof label);
            texts = {label, static_cast<int>(SendDlgItemMessageA(dialog, 210, CB_GETCOUNT, 0, 0))};
            page->Deactivate();
            DestroyWindow(frame);
        }
        page.Release();
        pages.Release();
        FreeLibrary(copy);
        return texts;
    }

private:
    fs::path savedFolder_;
};

TEST_F(PageTextFileTest, AModuleFolderTooLongForItsPartReadsNoTextFile) {
    const fs::path base = fs::canonical(scratch);
    const size_t padding = 256 - 2 - base.string().size(); // base, "/", padding, "/"
    ASSERT_LT(base.string().size(), 200u) << "the scratch folder leaves no room for the case";
    const fs::path here = base / "current";
    fs::create_directories(here);
    std::ofstream(here / "KvFilter_REDE.txt") << "0-0 \"current folder\"\n2-0 \"c\"\n";
    fs::current_path(here);

    struct Case {
        const char* name;
        fs::path folder;
        std::pair<std::string, int> texts;
    };
    const Case cases[] = {
        {"a short folder", base / "short", {"beside", 2}},
        {"a folder too long", base / std::string(padding, 'f'), {"Compatibility Settings", 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(c.folder);
        fs::copy_file(KV_FILTER_MODULE, c.folder / "k");
        std::ofstream(c.folder / "KvFilter_REDE.txt") << "0-0 \"beside\"\n2-0 \"b\"\n2-1 \"b\"\n";
        EXPECT_EQ(PageTexts(c.folder / "k"), c.texts);
    }
    EXPECT_EQ((base / std::string(padding, 'f') / "").string().size(), 256u);
    EXPECT_LT((base / std::string(padding, 'f') / "k").string().size(), size_t(MAX_PATH));
}

} // namespace
