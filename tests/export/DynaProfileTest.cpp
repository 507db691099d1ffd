// The colour profile that a document with a PDF standard writes under the common
// application-data folder, and the output intent that names it.
#include "DynaTestSupport.h"
#include "ResourceInstance.h"

namespace {

using namespace dynatest;

class DynaProfileTest : public DynaTest {
protected:
    fs::path folder, profile;
    std::vector<unsigned char> resource;

    void SetUp() override {
        DynaTest::SetUp();
        KvSetResourceInstance(KvThisModule()); // this program carries resource 215 for the tests
        folder = appdata / "Kestrovan";
        profile = folder / "sRGB.icc";
        resource = ReadFile(fs::path(KV_TEST_PROFILE));
        ASSERT_FALSE(resource.empty());
    }
    void TearDown() override {
        KvSetResourceInstance(nullptr);
        DynaTest::TearDown();
    }

    // The path as the back end builds it: the folder, "\Kestrovan" and "\sRGB.icc".
    std::string IntentCall() const {
        return "pdfAddOutputIntentW(\"" + appdata.string() + "\\Kestrovan\\sRGB.icc\")";
    }

    std::vector<std::string> Begin1b() {
        CPDFDynaExport e;
        e.pdfStandard = 1;
        EXPECT_EQ(Begin(e), S_OK);
        std::vector<std::string> calls = Calls(e);
        EXPECT_EQ(e.EndDocument(), S_OK);
        return calls;
    }
};

TEST_F(DynaProfileTest, WithoutAStandardNoProfileAndNoIntent) {
    fs::create_directories(folder);
    CPDFDynaExport e;
    ASSERT_EQ(Begin(e), S_OK);
    for (const std::string& call : rec::Calls()) {
        EXPECT_EQ(call.find("pdfAddOutputIntentW"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(profile));
}

TEST_F(DynaProfileTest, TheProfileIsWrittenAndNamedAsTheOutputIntent) {
    fs::create_directories(folder);
    const std::vector<std::string> calls = Begin1b();
    EXPECT_EQ(calls, (std::vector<std::string>{"pdfNewPDF()", "pdfSetResolution(300)",
                                               "pdfSetDocInfoW(3, \"Kestrovan Software a.s\")",
                                               "pdfCreateNewREDE(\"<temp>\")", "pdfSetColorSpace(0)",
                                               IntentCall()}));
    EXPECT_EQ(ReadFile(profile), resource);
    EXPECT_EQ(FilesIn(folder), (std::vector<std::string>{"sRGB.icc"})); // no partial file left
}

TEST_F(DynaProfileTest, AMissingFolderWritesNothingButStillNamesTheIntent) {
    const std::vector<std::string> calls = Begin1b();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), IntentCall());
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(fs::is_directory(appdata)); // the common folder itself is made when missing
}

TEST_F(DynaProfileTest, EveryDocumentWritesTheProfileAgain) {
    fs::create_directories(folder);
    {
        std::ofstream(profile, std::ios::binary)
            << "an old profile that is longer than the resource ........" << std::string(500, 'x');
    }
    Begin1b();
    EXPECT_EQ(ReadFile(profile), resource);
    Begin1b();
    EXPECT_EQ(ReadFile(profile), resource);
}

TEST_F(DynaProfileTest, ALinkAtTheProfilePathIsReplacedNotWrittenThrough) {
    fs::create_directories(folder);
    const fs::path target = scratch / "elsewhere.txt";
    std::ofstream(target) << "keep";
    fs::create_symlink(target, profile);
    Begin1b();
    EXPECT_FALSE(fs::is_symlink(profile));
    EXPECT_EQ(ReadFile(profile), resource);
    EXPECT_EQ(ReadFile(target), (std::vector<unsigned char>{'k', 'e', 'e', 'p'}));
}

TEST_F(DynaProfileTest, WithoutTheResourceNoFileButStillTheIntent) {
    fs::create_directories(folder);
    // The platform library is a module without resources.
    const HINSTANCE platform = KvModuleFromAddress(reinterpret_cast<const void*>(&GetTempPathW));
    ASSERT_NE(platform, nullptr);
    ASSERT_NE(platform, KvThisModule());
    KvSetResourceInstance(platform);
    const std::vector<std::string> calls = Begin1b();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), IntentCall());
    EXPECT_FALSE(fs::exists(profile));
}

TEST_F(DynaProfileTest, APathThatWouldNotFitGivesAnIntentWithoutPath) {
    // A common folder of 250 characters: the folder itself fits, the profile's path would not.
    const std::string base = scratch.string() + "/";
    ASSERT_LT(base.size(), 200u);
    setenv("KV_COMMON_APPDATA", (base + std::string(250 - base.size(), 'd')).c_str(), 1);
    std::vector<std::string> calls = Begin1b();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "pdfAddOutputIntentW(\"\")");
    // One that does not fit the folder buffer at all.
    rec::Reset();
    setenv("KV_COMMON_APPDATA", (base + std::string(200, 'e') + "/" + std::string(60, 'f')).c_str(), 1);
    calls = Begin1b();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "pdfAddOutputIntentW(\"\")");
}

} // namespace
