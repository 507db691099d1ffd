// Documents under a PDF standard, written by the filter object with the real PDF library. The
// filter's settings are set on the object itself (as its settings interface would); this
// program carries the module's sRGB profile as its own resource "BINARY" 215.
#include "E2eSupport.h"

#include "CKvFilterSavePDF.h"

CComModule _Module;

namespace {

using namespace e2e;

class PdfaTest : public ScratchTest {
protected:
    CComPtr<IKvFilterSave> filterRef;
    CKvFilterSavePDF* filter = nullptr;

    void SetUp() override {
        ScratchTest::SetUp();
        ASSERT_EQ(testsupport::CreateObject(filterRef, filter), S_OK);
    }
    void TearDown() override {
        filterRef.Release();
        ScratchTest::TearDown();
    }

    // What mutool shows of an object of the file, by its path from the trailer.
    std::string Show(const fs::path& pdf, const std::string& path, bool bytes = false) {
        return e2e::Run(std::string("mutool show ") + (bytes ? "-b " : "") + Quote(pdf) + " " + path).output;
    }
};

TEST_F(PdfaTest, PdfA1bHasItsVersionAndTheSrgbOutputIntent) {
    // The folder an installer makes under the common application data.
    fs::create_directories(scratch / "appdata" / "Kestrovan");
    filter->PDFStandard = 1;
    const fs::path pdf = scratch / "pdfa.pdf";
    ASSERT_EQ(SaveSheets(filterRef, pdf, {{2550.0, 3300.0, 300.0, false}, {1169.0, 827.0, 100.0, true}}, 2),
              S_OK);

    const PdfFacts facts = ReadPdf(pdf);
    EXPECT_TRUE(facts.qpdfClean) << facts.qpdfOutput;
    EXPECT_EQ(facts.version, "1.4");
    EXPECT_EQ(facts.pages, 2);
    EXPECT_EQ(facts.producer, "Kestrovan Software a.s");

    EXPECT_NE(Show(pdf, "trailer/Root/OutputIntents/1/S").find("/GTS_PDFA1"), std::string::npos);
    // The output intent carries the module's profile, which was also written into the
    // Kestrovan folder.
    const std::vector<unsigned char> profile = ReadBytes(KV_FILTER_ICC);
    const std::string embedded = Show(pdf, "trailer/Root/OutputIntents/1/DestOutputProfile", true);
    EXPECT_EQ(std::vector<unsigned char>(embedded.begin(), embedded.end()), profile);
    EXPECT_EQ(ReadBytes(scratch / "appdata" / "Kestrovan" / "sRGB.icc"), profile);
    const std::string metadata = Show(pdf, "trailer/Root/Metadata", true);
    EXPECT_NE(metadata.find("pdfaid:part"), std::string::npos) << metadata;
}

TEST_F(PdfaTest, WithoutTheProfileFolderTheLibrarysOwnProfileIsUsed) {
    filter->PDFStandard = 1;
    const fs::path pdf = scratch / "pdfa-builtin.pdf";
    ASSERT_EQ(SaveSheets(filterRef, pdf, {{612.0, 792.0, 72.0, false}}, 1), S_OK);
    const PdfFacts facts = ReadPdf(pdf);
    EXPECT_TRUE(facts.qpdfClean) << facts.qpdfOutput;
    EXPECT_EQ(facts.version, "1.4");
    EXPECT_NE(Show(pdf, "trailer/Root/OutputIntents/1/S").find("/GTS_PDFA1"), std::string::npos);
    EXPECT_FALSE(Show(pdf, "trailer/Root/OutputIntents/1/DestOutputProfile", true).empty());
    EXPECT_FALSE(fs::exists(scratch / "appdata" / "Kestrovan"));
}

TEST_F(PdfaTest, PdfA1bKeepsLayersAndUserUnitsOut) {
    CComPtr<IKvLayers> layers;
    kvhost::LayerTableBuilder* builder = nullptr;
    ASSERT_EQ(kvhost::CreateLayerTable(&layers, &builder), S_OK);
    builder->AddLayer(1, u"Walls", 0, VARIANT_TRUE, VARIANT_TRUE);
    filter->PDFStandard = 1;
    const fs::path pdf = scratch / "pdfa-large.pdf";
    // 200 inches at 100 units per inch: large, but PDF/A-1b gets no user unit.
    ASSERT_EQ(SaveSheets(filterRef, pdf, {{20000.0, 1000.0, 100.0, false}}, 1, layers), S_OK);
    const PdfFacts facts = ReadPdf(pdf);
    EXPECT_TRUE(facts.qpdfClean) << facts.qpdfOutput;
    ASSERT_EQ(facts.mediaBoxes.size(), 1u);
    EXPECT_NEAR(facts.mediaBoxes[0][2], 14400.0, 0.01);
    const std::string objects = Uncompressed(pdf);
    EXPECT_EQ(objects.find("/UserUnit"), std::string::npos);
    EXPECT_EQ(objects.find("/OCProperties"), std::string::npos);
}

TEST_F(PdfaTest, WithoutAStandardThereIsNoOutputIntent) {
    fs::create_directories(scratch / "appdata" / "Kestrovan");
    const fs::path pdf = scratch / "plain.pdf";
    ASSERT_EQ(SaveSheets(filterRef, pdf, {{612.0, 792.0, 72.0, false}}, 1), S_OK);
    const PdfFacts facts = ReadPdf(pdf);
    EXPECT_TRUE(facts.qpdfClean) << facts.qpdfOutput;
    EXPECT_EQ(facts.version, "1.7");
    EXPECT_EQ(Uncompressed(pdf).find("/OutputIntents"), std::string::npos);
    EXPECT_FALSE(fs::exists(scratch / "appdata" / "Kestrovan" / "sRGB.icc"));
}

} // namespace
