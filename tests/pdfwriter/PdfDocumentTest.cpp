// The document's objects, their numbering, the page objects and the cross-reference table.
#include "PdfTestSupport.h"

#include <cctype>
#include <fstream>
#include <functional>
#include <limits>

namespace pdfwriter_test {
namespace {

LayerRecord Layer(int32_t number, const char* name) {
    LayerRecord r{};
    r.number = number;
    std::snprintf(r.name, sizeof(r.name), "%s", name);
    return r;
}

// text equals pattern, where each '?' of the pattern stands for any decimal digit.
bool MatchesWithDigits(const std::string& text, const std::string& pattern) {
    if (text.size() != pattern.size()) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        if (pattern[i] == '?' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != pattern[i]) {
            return false;
        }
    }
    return true;
}

// Writes a whole document: pages pages, each ended, then the end of the document.
std::string WriteDocument(CPDFExport& writer, SeekStream& out, int pages) {
    EXPECT_EQ(writer.BeginDocument(&out, 0, 0, 612, 792, pages), S_OK);
    for (int p = 0; p < pages; ++p) {
        EXPECT_EQ(writer.EndPage(), S_OK);
    }
    EXPECT_EQ(writer.EndDocument(), S_OK);
    return out.Text();
}

TEST(PdfDocumentTest, HeaderIsSixteenBytesWithBinaryMarker) {
    SeekStream out;
    CPDFExport writer;
    const std::string text = WriteDocument(writer, out, 1);
    EXPECT_EQ(text.substr(0, 16), std::string("%PDF-1.6\n%\xE2\xE3\xCF\xD3\r\n"));
    EXPECT_EQ(text.compare(16, 9, "1 0 obj\r\n"), 0);
    EXPECT_EQ(text.substr(text.size() - 7), "%%EOF\r\n");
}

struct LayoutCase {
    bool drawModes;
    int layers;
    int pages;
    int firstPage;    // number of the first page object
    int size;         // /Size: every object number and the free object 0
    const char* kids; // the /Kids line
};

TEST(PdfDocumentTest, ObjectNumberingAndCrossReference) {
    const LayoutCase cases[] = {
        {false, 0, 1, 9, 12, "/Kids [9 0 R ]\r\n"},
        {false, 0, 2, 9, 15, "/Kids [9 0 R 12 0 R ]\r\n"},
        {false, 0, 3, 9, 18, "/Kids [9 0 R 12 0 R 15 0 R ]\r\n"},
        {true, 0, 1, 11, 14, "/Kids [11 0 R ]\r\n"},
        {true, 3, 1, 14, 17, "/Kids [14 0 R ]\r\n"},
        {false, 2, 2, 11, 17, "/Kids [11 0 R 14 0 R ]\r\n"},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "draw modes " << c.drawModes << ", layers " << c.layers << ", pages " << c.pages);
        SeekStream out;
        CPDFExport writer;
        if (c.drawModes) {
            writer.EnableDrawModes();
        }
        std::vector<LayerRecord> layers;
        for (int i = 0; i < c.layers; ++i) {
            layers.push_back(Layer(5 + 2 * i, "layer"));
        }
        if (c.layers > 0) {
            ASSERT_EQ(writer.SetLayers(c.layers, layers.data()), S_OK);
        }
        const Document doc(WriteDocument(writer, out, c.pages));
        EXPECT_EQ(writer.firstPageObject, c.firstPage);
        EXPECT_EQ(writer.firstExtraObject, c.firstPage + 3 * c.pages);
        EXPECT_EQ(writer.nextObjectNumber, c.size);
        EXPECT_NE(doc.Object(3).find(c.kids), std::string::npos) << doc.Object(3);
        EXPECT_NE(doc.Text().find("trailer\r\n<<\r\n/Size " + std::to_string(c.size) +
                                  "\r\n/Root 1 0 R\r\n/Info 5 0 R\r\n"),
                  std::string::npos);

        std::vector<std::string> lines;
        const std::vector<long long> offsets = doc.XrefOffsets(&lines);
        ASSERT_EQ(static_cast<int>(offsets.size()), c.size);
        EXPECT_EQ(lines[0], "0000000000 65535 f\r\n");
        EXPECT_NE(doc.Text().find("xref\r\n0 " + std::to_string(c.size) + "\r\n"), std::string::npos);
        for (int n = 1; n < c.size; ++n) {
            EXPECT_EQ(offsets[n], static_cast<long>(doc.ObjectOffset(n))) << "object " << n;
            EXPECT_TRUE(MatchesWithDigits(lines[n], "?????????? 00000 n\r\n")) << lines[n];
        }
        EXPECT_EQ(doc.StartXref(), static_cast<long>(doc.Text().rfind("\nxref\r\n") + 1));
        // Nothing but the numbered objects: no number beyond the table.
        EXPECT_EQ(doc.ObjectOffset(c.size), std::string::npos);
        for (int p = 0; p < c.pages; ++p) {
            const int page = c.firstPage + 3 * p;
            EXPECT_NE(doc.Object(page).find("/Type /Page\r\n"), std::string::npos);
            EXPECT_NE(doc.Object(page).find("/Contents " + std::to_string(page + 1) + " 0 R\r\n"),
                      std::string::npos);
            EXPECT_NE(doc.Object(page + 1).find("/Length " + std::to_string(page + 2) + " 0 R\r\n"),
                      std::string::npos);
        }
    }
}

TEST(PdfDocumentTest, CatalogListsLayerGroupsWithDrawModes) {
    SeekStream out;
    CPDFExport writer;
    writer.EnableDrawModes();
    const LayerRecord layers[] = {Layer(5, "Walls"), Layer(7, "Doors (old)"), Layer(9, "back\\slash")};
    ASSERT_EQ(writer.SetLayers(3, layers), S_OK);
    const Document doc(WriteDocument(writer, out, 1));
    EXPECT_EQ(doc.Object(1), "1 0 obj\r\n<<\r\n/Type /Catalog\r\n/Pages 3 0 R\r\n/Outlines 2 0 R\r\n"
                             "/OCProperties\r\n<< /OCGs [11 0 R 12 0 R 13 0 R]\r\n"
                             "/D <</Name (Layers) /BaseState /ON /Order [11 0 R 12 0 R 13 0 R] >>\r\n>>\r\n"
                             ">>\r\nendobj\r\n");
    EXPECT_EQ(doc.Object(11), "11 0 obj\r\n<< /Type /OCG\r\n/Name (Walls) >>\r\nendobj\r\n");
    EXPECT_EQ(doc.Object(12), "12 0 obj\r\n<< /Type /OCG\r\n/Name (Doors \\(old\\)) >>\r\nendobj\r\n");
    EXPECT_EQ(doc.Object(13), "13 0 obj\r\n<< /Type /OCG\r\n/Name (back\\\\slash) >>\r\nendobj\r\n");
    EXPECT_EQ(doc.Object(9), "9 0 obj\r\n<< /Type /ExtGState\r\n/BM /Darken\r\n>>\r\nendobj\r\n");
    EXPECT_EQ(doc.Object(10), "10 0 obj\r\n<< /Type /ExtGState\r\n/BM /Normal\r\n>>\r\nendobj\r\n");
    const std::string page = doc.Object(14);
    EXPECT_NE(page.find("/ExtGState << /GS1 9 0 R\r\n              /GS2 10 0 R\r\n>>\r\n"),
              std::string::npos);
    EXPECT_NE(page.find("/Properties <<\r\n/OC1 11 0 R\r\n/OC2 12 0 R\r\n/OC3 13 0 R\r\n>>\r\n"),
              std::string::npos);
    EXPECT_NE(page.find("/Group << /S /Transparency /CS /DeviceRGB /I true >>\r\n"), std::string::npos);
}

TEST(PdfDocumentTest, FixedObjectsWithoutLayersOrDrawModes) {
    SeekStream out;
    CPDFExport writer;
    const Document doc(WriteDocument(writer, out, 1));
    EXPECT_EQ(doc.Object(1),
              "1 0 obj\r\n<<\r\n/Type /Catalog\r\n/Pages 3 0 R\r\n/Outlines 2 0 R\r\n>>\r\nendobj\r\n");
    EXPECT_EQ(doc.Object(2), "2 0 obj\r\n<<\r\n/Type /Outlines\r\n/Count 0\r\n>>\r\nendobj\r\n");
    EXPECT_EQ(doc.Object(3),
              "3 0 obj\r\n<<\r\n/Type /Pages \r\n/Count 1\r\n/Kids [9 0 R ]\r\n>>\r\nendobj\r\n");
    EXPECT_EQ(doc.Object(4), "4 0 obj\r\n[/PDF /Text /ImageC ]\r\nendobj\r\n");
    EXPECT_EQ(doc.Object(6), "6 0 obj\r\n<<\r\n/Type /Font\r\n/Subtype /TrueType\r\n/Name /F1\r\n"
                             "/BaseFont /Helvetica\r\n/Encoding /WinAnsiEncoding\r\n>>\r\nendobj\r\n");
    EXPECT_EQ(doc.Object(7), "7 0 obj\r\n<</Subject ()>>\r\nendobj\r\n");
    EXPECT_EQ(doc.Object(9),
              "9 0 obj\r\n<<\r\n/Type /Page\r\n/Parent 3 0 R\r\n/Resources <<\r\n"
              "/Font <</F1 6 0 R>>\r\n/ProcSet 4 0 R\r\n"
              "/ColorSpace << /CS0 [/Indexed /DeviceRGB 255 8 0 R] >>\r\n>>\r\n"
              "/MediaBox [ 0 0 612 792 ]\r\n/CropBox [ 0 0 612 792 ]\r\n/Contents 10 0 R\r\n>>\r\n"
              "endobj\r\n");
}

TEST(PdfDocumentTest, ProfileObjectCarriesTheModuleProfile) {
    SeekStream out;
    CPDFExport writer;
    const Document doc(WriteDocument(writer, out, 1));
    const std::string object = doc.Object(8);
#ifdef KV_TEST_PROFILE
    std::ifstream file(KV_TEST_PROFILE, std::ios::binary);
    const std::string profile((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(profile.empty());
    const std::string data = doc.StreamData(8);
    EXPECT_EQ(object.rfind("8 0 obj\r\n<</Filter/FlateDecode/Length " + std::to_string(data.size()) +
                               "/N 3>>stream\r\n",
                           0),
              0u)
        << object.substr(0, 60);
    EXPECT_EQ(Inflate(data), profile);
#else
    EXPECT_EQ(object, "8 0 obj\r\n<</Length 0/N 3>>stream\r\n\r\nendstream\r\nendobj\r\n");
#endif
}

struct FontCase {
    int pdfaPart;
    bool font;
};

TEST(PdfDocumentTest, PdfaPartsHaveNoFontAndNoText) {
    const FontCase cases[] = {{0, true}, {1, false}, {2, false}, {3, true}};
    for (const FontCase& c : cases) {
        SCOPED_TRACE(c.pdfaPart);
        SeekStream out;
        CPDFExport writer;
        writer.pdfaPart = c.pdfaPart;
        ASSERT_EQ(writer.BeginDocument(&out, 0, 0, 100, 100, 1), S_OK);
        EXPECT_EQ(writer.TextElement(10, 10, 50, 20, "hello"), S_OK);
        ASSERT_EQ(writer.EndPage(), S_OK);
        ASSERT_EQ(writer.EndDocument(), S_OK);
        const Document doc(out.Text());
        EXPECT_EQ(doc.Object(6) == "6 0 obj\r\n64\r\nendobj\r\n", !c.font);
        EXPECT_EQ(doc.Object(9).find("/Font <</F1 6 0 R>>") != std::string::npos, c.font);
        EXPECT_EQ(doc.Content(10).find("(hello) Tj") != std::string::npos, c.font);
        // Parts 1 and 2 carry the XMP metadata instead of the placeholder.
        EXPECT_EQ(doc.Object(7) == "7 0 obj\r\n<</Subject ()>>\r\nendobj\r\n", c.font);
    }
}

TEST(PdfDocumentTest, InformationWithCustomProperties) {
    SeekStream out;
    CPDFExport writer;
    writer.AddCustomProperty("Project Name", "Tower (B)");
    writer.AddCustomProperty("Project Name", "second");
    writer.AddCustomProperty("a/b#c", "back\\slash");
    const Document doc(WriteDocument(writer, out, 1));
    EXPECT_TRUE(MatchesWithDigits(doc.Object(5),
                                  "5 0 obj\r\n<<\r\n/Producer (Kestrovan Software a.s)\r\n"
                                  "/Project_Name (Tower \\(B\\))\r\n/Project_Name (second)\r\n"
                                  "/a#2Fb#23c (back\\\\slash)\r\n"
                                  "/CreationDate (D:??????????????+00'00')\r\n>>\r\nendobj\r\n"))
        << doc.Object(5);
}

TEST(PdfDocumentTest, InformationWithoutCustomProperties) {
    SeekStream out;
    CPDFExport writer;
    const Document doc(WriteDocument(writer, out, 1));
    EXPECT_TRUE(MatchesWithDigits(doc.Object(5),
                                  "5 0 obj\r\n<<\r\n/Producer (Kestrovan Software a.s)\r\n"
                                  "/CreationDate (D:??????????????+00'00')\r\n>>\r\nendobj\r\n"))
        << doc.Object(5);
}

TEST(PdfDocumentTest, IdentifierIsOneNewUuidTwice) {
    std::string ids[2];
    for (std::string& id : ids) {
        SeekStream out;
        CPDFExport writer;
        const std::string text = WriteDocument(writer, out, 1);
        const size_t at = text.find("/ID [ <");
        ASSERT_NE(at, std::string::npos);
        id = text.substr(at + 7, 32);
        EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF"), std::string::npos) << id;
        EXPECT_EQ(text.substr(at, 7 + 32 + 3 + 32 + 5), "/ID [ <" + id + "> <" + id + "> ]\r\n");
    }
    EXPECT_NE(ids[0], ids[1]);
}

struct BoxCase {
    double x0, y0, x1, y1;
    const char* box;
};

TEST(PdfDocumentTest, MediaAndCropBoxFromThePageBox) {
    const BoxCase cases[] = {
        {10.5, 20.2, 595.3, 841.95, "[ 10 20 596 842 ]"},
        {-0.5, 0, -10.0, 5.0, "[ 0 0 -9 5 ]"},
        {0, 0, 612, 792, "[ 0 0 612 792 ]"},
        {0, 0, 1e30, -1e30, "[ 0 0 2147483647 -2147483648 ]"},
        // A box that is not finite gives the default page, A4.
        {std::numeric_limits<double>::quiet_NaN(), 0, 612, 792, "[ 0 0 596 842 ]"},
        {0, 0, std::numeric_limits<double>::infinity(), 792, "[ 0 0 596 842 ]"},
        {0, -std::numeric_limits<double>::infinity(), 612, 792, "[ 0 0 596 842 ]"},
    };
    for (const BoxCase& c : cases) {
        SeekStream out;
        CPDFExport writer;
        ASSERT_EQ(writer.BeginDocument(&out, 0, 0, 0, 0, 1), S_OK);
        EXPECT_EQ(writer.BeginPage(c.x0, c.y0, c.x1, c.y1), S_OK);
        ASSERT_EQ(writer.EndPage(), S_OK);
        const std::string page = Document(out.Text()).Object(9);
        EXPECT_NE(page.find(std::string("/MediaBox ") + c.box + "\r\n/CropBox " + c.box + "\r\n"),
                  std::string::npos)
            << page;
    }
    // The same for the box the document begins with.
    SeekStream out;
    CPDFExport writer;
    ASSERT_EQ(writer.BeginDocument(&out, 0, std::numeric_limits<double>::quiet_NaN(), 612, 792, 1), S_OK);
    ASSERT_EQ(writer.EndPage(), S_OK);
    EXPECT_NE(Document(out.Text()).Object(9).find("/MediaBox [ 0 0 596 842 ]\r\n"), std::string::npos);
}

TEST(PdfDocumentTest, PagesWithoutTheirOwnBoxRepeatThePreviousOne) {
    SeekStream out;
    CPDFExport writer;
    ASSERT_EQ(writer.BeginDocument(&out, 0, 0, 0, 0, 3), S_OK);
    writer.BeginPage(0, 0, 612, 792);
    writer.pageBoxKnown = 1;
    ASSERT_EQ(writer.EndPage(), S_OK);
    EXPECT_EQ(writer.pageBoxKnown, 0);
    writer.BeginPage(0, 0, 0, 0);
    ASSERT_EQ(writer.EndPage(), S_OK);
    ASSERT_EQ(writer.EndPage(), S_OK);
    ASSERT_EQ(writer.EndDocument(), S_OK);
    const Document doc(out.Text());
    for (int page : {9, 12, 15}) {
        EXPECT_NE(doc.Object(page).find("/MediaBox [ 0 0 612 792 ]"), std::string::npos) << page;
        EXPECT_EQ(doc.Content(page + 1), InitialState());
    }
}

TEST(PdfDocumentTest, UserUnitInEveryPageObject) {
    SeekStream out;
    CPDFExport writer;
    ASSERT_EQ(writer.BeginDocument(&out, 0, 0, 612, 792, 2), S_OK);
    writer.SetUserUnit(1700.0);
    ASSERT_EQ(writer.EndPage(), S_OK);
    ASSERT_EQ(writer.EndPage(), S_OK);
    ASSERT_EQ(writer.EndDocument(), S_OK);
    const Document doc(out.Text());
    EXPECT_NE(doc.Object(9).find("/CropBox [ 0 0 612 792 ]\r\n/UserUnit 12\r\n/Contents 10 0 R\r\n"),
              std::string::npos);
    EXPECT_NE(doc.Object(12).find("/UserUnit 12\r\n"), std::string::npos);
}

TEST(PdfDocumentTest, PagesNotEndedAreEndedByTheDocumentEnd) {
    SeekStream out;
    CPDFExport writer;
    ASSERT_EQ(writer.BeginDocument(&out, 0, 0, 300, 200, 3), S_OK);
    ASSERT_EQ(writer.Line(0, 0, 10, 10), S_OK);
    ASSERT_EQ(writer.EndDocument(), S_OK);
    const Document doc(out.Text());
    const std::vector<long long> offsets = doc.XrefOffsets();
    ASSERT_EQ(offsets.size(), 18u);
    for (int n = 1; n < 18; ++n) {
        EXPECT_EQ(offsets[n], static_cast<long>(doc.ObjectOffset(n))) << n;
    }
    EXPECT_NE(doc.Content(10).find("10.00 10.00 l\r\nS\r\n"), std::string::npos);
}

// A stream that fails or writes short, whose Seek fails, or whose offsets outgrow the
// cross-reference table's ten digits makes the document end fail: the host must not take an
// incomplete file for its PDF. Nothing is written after the failure.
TEST(PdfDocumentTest, AFailingOrShortWriteFailsTheDocumentEnd) {
    struct Case {
        const char* what;
        int failAt, shortAt, seekFailAt;
        uint64_t start;
        HRESULT expected;
    };
    const Case cases[] = {
        {"the first write fails", 0, -1, -1, 0, STG_E_MEDIUMFULL},
        {"a later write fails", 5, -1, -1, 0, STG_E_MEDIUMFULL},
        {"a write is short", -1, 3, -1, 0, STG_E_WRITEFAULT},
        {"the first seek fails", -1, -1, 0, 0, STG_E_SEEKERROR},
        {"a later seek fails", -1, -1, 9, 0, STG_E_SEEKERROR},
        {"offsets beyond ten digits", -1, -1, -1, 9999999999ull - 500, E_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SeekStream out;
        out.failAtWrite = c.failAt;
        out.shortAtWrite = c.shortAt;
        out.failAtSeek = c.seekFailAt;
        out.start = c.start;
        CPDFExport writer;
        writer.BeginDocument(&out, 0, 0, 300, 200, 2);
        writer.Line(0, 0, 10, 10);
        writer.EndPage();
        writer.BeginPage(0, 0, 0, 0);
        writer.Line(0, 0, 20, 20);
        EXPECT_EQ(writer.EndDocument(), c.expected);
        if (c.seekFailAt >= 0) {
            EXPECT_EQ(out.writeSizes.size(), out.writesBeforeSeekFail) << "writes after the failure";
        } else if (c.start == 0) {
            const int failedCall = c.failAt >= 0 ? c.failAt : c.shortAt;
            EXPECT_EQ(out.writeSizes.size(), static_cast<size_t>(failedCall) + 1)
                << "writes after the failure";
        }
        // No object begins where the table could not name it, and the file has no end.
        const size_t lastObject = out.Text().rfind(" 0 obj\r\n");
        if (lastObject != std::string::npos) {
            EXPECT_LE(c.start + lastObject, 9999999999ull);
        }
        EXPECT_EQ(out.Text().find("%%EOF"), std::string::npos);
    }
}

// A host stream handed over at a position past 4 GiB: every offset is the full position, in
// the table's ten digits, and startxref names the table's own.
TEST(PdfDocumentTest, OffsetsPastFourGibibytes) {
    for (uint64_t start : {uint64_t{0x100000000}, uint64_t{9999980000}}) {
        SCOPED_TRACE(start);
        SeekStream out;
        out.start = start;
        CPDFExport writer;
        writer.EnableDrawModes();
        const LayerRecord layers[] = {Layer(1, "one")};
        ASSERT_EQ(writer.SetLayers(1, layers), S_OK);
        ASSERT_EQ(writer.BeginDocument(&out, 0, 0, 300, 200, 2), S_OK);
        writer.SetMarkupMode(1);
        const double line[] = {1, 1, 5, 5};
        ASSERT_EQ(writer.Polyline(line, 2), S_OK);
        ASSERT_EQ(writer.EndPage(), S_OK);
        ASSERT_EQ(writer.EndPage(), S_OK);
        ASSERT_EQ(writer.EndDocument(), S_OK);
        const Document doc(out.Text());
        std::vector<std::string> lines;
        const std::vector<long long> offsets = doc.XrefOffsets(&lines, start);
        ASSERT_EQ(offsets.size(), static_cast<size_t>(writer.nextObjectNumber));
        for (size_t n = 1; n < offsets.size(); ++n) {
            EXPECT_EQ(static_cast<uint64_t>(offsets[n]), start + doc.ObjectOffset(static_cast<int>(n))) << n;
            EXPECT_TRUE(MatchesWithDigits(lines[n], "?????????? 00000 n\r\n")) << lines[n];
        }
        EXPECT_EQ(static_cast<uint64_t>(doc.StartXref()), start + doc.Text().rfind("\nxref\r\n") + 1);
    }
}

// Stream lengths are counted in 64 bits: a stream of more than 2 GiB gets its length, not a
// negative number. (The page's count stands for 3,000,000,000 bytes written before its end.)
TEST(PdfDocumentTest, StreamLengthsBeyondTwoGibibytesAreWrittenInFull) {
    SeekStream out;
    CPDFExport writer;
    ASSERT_EQ(writer.BeginDocument(&out, 0, 0, 300, 200, 1), S_OK);
    writer.pageRecords[0].streamLength += 3000000000ull;
    ASSERT_EQ(writer.EndPage(), S_OK);
    ASSERT_EQ(writer.EndDocument(), S_OK);
    const Document doc(out.Text());
    const uint64_t written = doc.StreamData(10).size();
    EXPECT_EQ(doc.Object(11), "11 0 obj\r\n" + std::to_string(3000000000ull + written) + "\r\nendobj\r\n");
}

TEST(PdfDocumentTest, RefusedCallsWriteNothing) {
    struct Case {
        const char* what;
        std::function<HRESULT(CPDFExport&, SeekStream&)> call;
        HRESULT expected;
    };
    const Case cases[] = {
        {"null stream", [](CPDFExport& w, SeekStream&) { return w.BeginDocument(nullptr, 0, 0, 1, 1, 1); },
         E_FAIL},
        {"no pages", [](CPDFExport& w, SeekStream& s) { return w.BeginDocument(&s, 0, 0, 1, 1, 0); },
         E_INVALIDARG},
        {"negative pages", [](CPDFExport& w, SeekStream& s) { return w.BeginDocument(&s, 0, 0, 1, 1, -3); },
         E_INVALIDARG},
        {"pages beyond the object numbers",
         [](CPDFExport& w, SeekStream& s) { return w.BeginDocument(&s, 0, 0, 1, 1, 2796200); }, E_INVALIDARG},
        {"page end without a document", [](CPDFExport& w, SeekStream&) { return w.EndPage(); }, E_FAIL},
        {"document end without a document", [](CPDFExport& w, SeekStream&) { return w.EndDocument(); },
         E_FAIL},
        {"drawing without a document", [](CPDFExport& w, SeekStream&) { return w.Line(0, 0, 1, 1); }, E_FAIL},
        {"colour without a document", [](CPDFExport& w, SeekStream&) { return w.SetStrokeColor(1, 2, 3); },
         E_FAIL},
    };
    for (const Case& c : cases) {
        SeekStream out;
        CPDFExport writer;
        EXPECT_EQ(c.call(writer, out), c.expected) << c.what;
        EXPECT_TRUE(out.bytes.empty()) << c.what;
    }
}

TEST(PdfDocumentTest, LayersHandedOverLateMakeNoGroups) {
    SeekStream out;
    CPDFExport writer;
    const LayerRecord first[] = {{4, 0, "four"}};
    ASSERT_EQ(writer.SetLayers(1, first), S_OK);
    ASSERT_EQ(writer.BeginDocument(&out, 0, 0, 100, 100, 1), S_OK);
    const LayerRecord late[] = {{1, 0, "one"}, {2, 0, "two"}, {4, 0, "four"}};
    ASSERT_EQ(writer.SetLayers(3, late), S_OK);
    EXPECT_EQ(writer.SetLayer(4), S_OK); // record 3 has no group: the first group takes it
    ASSERT_EQ(writer.EndPage(), S_OK);
    ASSERT_EQ(writer.EndDocument(), S_OK);
    const Document doc(out.Text());
    EXPECT_NE(doc.Object(10).find("/Properties <<\r\n/OC1 9 0 R\r\n>>\r\n"), std::string::npos)
        << doc.Object(10);
    EXPECT_EQ(doc.Content(11), std::string(InitialState()) + "/OC /OC1 BDC\r\nEMC\r\n");
    const std::vector<long long> offsets = doc.XrefOffsets();
    ASSERT_EQ(offsets.size(), 13u);
    for (int n = 1; n < 13; ++n) {
        EXPECT_EQ(offsets[n], static_cast<long>(doc.ObjectOffset(n))) << n;
    }
}

TEST(PdfDocumentTest, CallsAfterTheLastPageAreRefused) {
    SeekStream out;
    CPDFExport writer;
    ASSERT_EQ(writer.BeginDocument(&out, 0, 0, 100, 100, 1), S_OK);
    EXPECT_EQ(writer.BeginDocument(&out, 0, 0, 100, 100, 1), E_UNEXPECTED);
    ASSERT_EQ(writer.EndPage(), S_OK);
    const size_t written = out.bytes.size();
    EXPECT_EQ(writer.EndPage(), E_FAIL);
    EXPECT_EQ(writer.Line(0, 0, 5, 5), E_FAIL);
    EXPECT_EQ(writer.SetLayer(1), S_OK); // no layers: nothing to do
    EXPECT_EQ(out.bytes.size(), written);
    ASSERT_EQ(writer.EndDocument(), S_OK);
    const size_t ended = out.bytes.size();
    EXPECT_EQ(writer.EndDocument(), E_FAIL);
    EXPECT_EQ(writer.BeginDocument(&out, 0, 0, 100, 100, 1), E_UNEXPECTED);
    EXPECT_EQ(out.bytes.size(), ended);
}

} // namespace
} // namespace pdfwriter_test
