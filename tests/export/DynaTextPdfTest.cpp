// The back end's layers and texts over the real PDF library, read back with qpdf and poppler.
#include "CPDFDynaExport.h"
#include "Command.h"
#include "ScratchTest.h"
#include "TestStream.h"
#include "TextRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::Quote;
// testing::Test has a Run of its own.
const auto Shell = testsupport::Run;

using exporttest::Font;
using exporttest::Layer;

struct PlacedText {
    const char* what;
    int32_t layer; // 0: no SetLayer before it
    const char16_t* face;
    LONG escapement;
    BYTE underline;
    double x, y;
    const char16_t* text;
    const char* extracted; // what pdftotext gives back, UTF-8
};

// Layers numbered 7 and 3, in this order; the texts exercise the mapping, the fonts (one of
// them not installed, so that the fallback draws it), rotation, underline and complex scripts.
const PlacedText kTexts[] = {
    {"latin in layer 3", 3, u"Arial", 0, 0, 20, 250, u"Ground floor", "Ground floor"},
    {"underlined in layer 7", 7, u"Arial", 0, 1, 20, 220, u"Kitchen", "Kitchen"},
    {"unknown face", 0, u"No Such Face Kv", 0, 0, 20, 190, u"Fallback face", "Fallback face"},
    {"hebrew", 0, u"DejaVu Sans", 0, 0, 20, 160, u"שלום עולם", "שלום עולם"},
    {"arabic", 0, u"DejaVu Sans", 0, 0, 20, 130, u"مرحبا بالعالم", "مرحبا بالعالم"},
    {"turned", 0, u"DejaVu Sans", 900, 0, 350, 40, u"North", "North"},
};

class DynaTextPdfTest : public testsupport::ScratchTest {
protected:
    DynaTextPdfTest() : testsupport::ScratchTest("kvexport-pdf-") {}

    fs::path pdfPath;

    void SetUp() override {
        ScratchTest::SetUp();
        pdfPath = scratch / "text.pdf";

        testsupport::TestStream stream;
        CPDFDynaExport e;
        const LayerRecord records[2] = {Layer(7, "Furniture"), Layer(3, "Walls")};
        ASSERT_EQ(e.SetLayers(2, records), S_OK);
        ASSERT_EQ(e.BeginDocument(&stream, 0, 0, 0, 0, 1), S_OK);
        ASSERT_EQ(e.BeginPage(0, 0, 400, 300), S_OK);
        e.SetFillColor(0x20, 0x20, 0x80);
        for (const PlacedText& t : kTexts) {
            if (t.layer != 0) {
                EXPECT_EQ(e.SetLayer(t.layer), S_OK);
            }
            const LOGFONTW f = Font(t.face, t.escapement, t.underline);
            EXPECT_EQ(e.SetFont(&f, 14), S_OK) << t.what;
            EXPECT_EQ(e.DrawText(t.x, t.y, t.text), S_OK) << t.what;
        }
        EXPECT_EQ(e.EndPage(), S_OK);
        ASSERT_EQ(e.EndDocument(), S_OK);
        ASSERT_FALSE(stream.bytes.empty());
        std::ofstream(pdfPath, std::ios::binary)
            .write(reinterpret_cast<const char*>(stream.bytes.data()),
                   static_cast<std::streamsize>(stream.bytes.size()));
    }

    // The document rewritten by qpdf with its streams uncompressed.
    std::string Uncompressed() const {
        const fs::path qdf = scratch / "text.qdf";
        const testsupport::CommandResult r =
            Shell("qpdf --qdf --object-streams=disable " + Quote(pdfPath) + " " + Quote(qdf));
        EXPECT_EQ(r.code, 0) << r.output;
        std::ifstream in(qdf, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(DynaTextPdfTest, TheFileIsCleanForQpdf) {
    const testsupport::CommandResult r = Shell("qpdf --check " + Quote(pdfPath));
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(r.output.find("WARNING"), std::string::npos) << r.output;
}

TEST_F(DynaTextPdfTest, EveryTextIsFoundByPdftotext) {
    const testsupport::CommandResult r = Shell("pdftotext -enc UTF-8 " + Quote(pdfPath) + " -");
    ASSERT_EQ(r.code, 0) << r.output;
    // poppler marks right-to-left runs with directional marks; they are no part of the text.
    std::string text = r.output;
    for (const char* mark : {"\u200F", "\u200E", "\u202B", "\u202C"}) {
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark)) {
            text.erase(at, std::strlen(mark));
        }
    }
    for (const PlacedText& t : kTexts) {
        EXPECT_NE(text.find(t.extracted), std::string::npos) << t.what << " in:\n" << text;
    }
}

TEST_F(DynaTextPdfTest, TheFontsAreEmbedded) {
    const testsupport::CommandResult r = Shell("pdffonts " + Quote(pdfPath));
    ASSERT_EQ(r.code, 0) << r.output;
    std::istringstream lines(r.output);
    std::string line;
    std::vector<std::string> fonts;
    for (int n = 0; std::getline(lines, line); ++n) {
        if (n >= 2 && !line.empty()) {
            fonts.push_back(line);
            EXPECT_NE(line.find(" yes yes "), std::string::npos) << "not embedded as a subset: " << line;
        }
    }
    // Arial stands for its metric twin; the unknown face fell back to it as well.
    bool liberation = false, dejavu = false;
    for (const std::string& font : fonts) {
        liberation = liberation || font.find("LiberationSans") != std::string::npos;
        dejavu = dejavu || font.find("DejaVuSans") != std::string::npos;
    }
    EXPECT_TRUE(liberation) << r.output;
    EXPECT_TRUE(dejavu) << r.output;
}

TEST_F(DynaTextPdfTest, LayerNumbersSelectTheirOwnGroups) {
    const std::string qdf = Uncompressed();
    // Groups are made in record order: OC0 is "Furniture" (layer 7), OC1 "Walls" (layer 3).
    EXPECT_NE(qdf.find("/Name (Furniture)"), std::string::npos);
    EXPECT_NE(qdf.find("/Name (Walls)"), std::string::npos);
    const size_t walls = qdf.find("/OC /OC1 BDC");
    const size_t furniture = qdf.find("/OC /OC0 BDC");
    ASSERT_NE(walls, std::string::npos);
    ASSERT_NE(furniture, std::string::npos);
    EXPECT_LT(walls, furniture) << "layer 3 was drawn first";
    EXPECT_NE(qdf.find("EMC", walls), std::string::npos);
}

TEST_F(DynaTextPdfTest, TurnedAndUnderlinedTextsAreDrawnSo) {
    const std::string qdf = Uncompressed();
    // A quarter turn about the anchor, and the underline as a filled bar: no other shape is
    // drawn on the page.
    EXPECT_NE(qdf.find("0 1 -1 0 350 40 cm"), std::string::npos);
    EXPECT_NE(qdf.find(" re\nf\n"), std::string::npos);
}

} // namespace
