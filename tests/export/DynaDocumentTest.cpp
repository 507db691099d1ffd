#include <algorithm>
// The PDF-library back end's document and page operations: the library calls they make, in
// order, and how they fail.
#include "DynaTestSupport.h"
#include "TextRecords.h"

#include <clocale>
#include <cstring>

namespace {

using namespace dynatest;

// The calls that put the graphics state back to its start values, in order. BeginPage makes them
// after setting the page box, and ResetGraphicsState after ending an open layer.
const std::vector<std::string> kResetCalls = {
    "pdfSetLineJoinStyle(1)",    "pdfSetLineCapStyle(1)",       "pdfSetLineWidth(0)",
    "pdfSetFillColor(0x000000)", "pdfSetStrokeColor(0x000000)", "pdfSetLineDashPattern(null, 0)",
};

// The first list is taken by value, so it can be extended and returned while shared lists such as
// kResetCalls stay unchanged.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Builds the recorded text of one graphics state. The alpha value goes in twice, and it comes as
// text because std::to_string would write 0.1 as 0.100000, which would not match the recording.
std::string GState(int blend, const std::string& alpha) {
    return "pdfCreateExtGState({64, " + std::to_string(blend) + ", -1, -1, -1, -1, -1, -1, " + alpha + ", " +
           alpha + ", -1, -1, -1, -1, 0, 0})";
}

using exporttest::Layer;

// --- Construction ----------------------------------------------------------------------------

// The raster resolution set before the document is the one the library is given; without it,
// BeginDocumentMakesTheInstanceAndTheTemporaryFile shows 300.
TEST_F(DynaTest, RasterResolutionSetBeforeTheDocumentReachesTheLibrary) {
    CPDFDynaExport e;
    e.SetRasterResolution(600);
    ASSERT_EQ(Begin(e), S_OK);
    const std::vector<std::string> calls = Calls(e);
    EXPECT_NE(std::find(calls.begin(), calls.end(), "pdfSetResolution(600)"), calls.end());
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "pdfSetResolution(300)"), calls.end());
}

// --- BeginDocument ---------------------------------------------------------------------------

TEST_F(DynaTest, BeginDocumentMakesTheInstanceAndTheTemporaryFile) {
    CPDFDynaExport e;
    ASSERT_EQ(e.BeginDocument(&stream, 1, 2, 3, 4, 5), S_OK);
    // BeginDocument is called directly here, to pass a box and a page limit, so the test notes the
    // temporary path itself. Tests that start with Begin use tempName without setting it.
    tempName = Utf8(e.tempPath);
    // The instance must exist before anything can be set on it, and the file is started after the
    // resolution and the document information. The resolution is the default 300, unscaled because
    // no user unit was chosen.
    EXPECT_EQ(Calls(e), (std::vector<std::string>{
                            "pdfNewPDF()",
                            "pdfSetResolution(300)",
                            "pdfSetDocInfoW(3, \"Kestrovan Software a.s\")",
                            "pdfCreateNewREDE(\"<temp>\")",
                            "pdfSetColorSpace(0)",
                        }));
    EXPECT_NE(e.pdf, nullptr);
    EXPECT_EQ(e.stream, &stream);
    EXPECT_EQ(e.pageCount, 5);
    // The box given here is kept in pageBox, the same field that BeginPage later overwrites with
    // the box of a page.
    EXPECT_EQ(e.pageBox[0], 1);
    EXPECT_EQ(e.pageBox[3], 4);
    // The temporary file: "kvp" in the user's temporary folder, created before the library
    // writes to it.
    const fs::path temp(tempName);
    EXPECT_EQ(temp.parent_path(), tmp);
    EXPECT_EQ(temp.filename().string().rfind("kvp", 0), 0u);
    EXPECT_TRUE(fs::is_regular_file(temp));
    EXPECT_EQ(e.alphaStates[0], 0); // no draw modes: no graphics states
    EXPECT_EQ(e.ocgHandles, nullptr);
    // The document is built in the temporary file; the stream receives its bytes in EndDocument.
    EXPECT_TRUE(stream.writeSizes.empty());
    EXPECT_EQ(FilesIn(appdata).size(), 0u);
}

TEST_F(DynaTest, BeginDocumentSetsTheNumericLocaleToC) {
    ASSERT_NE(std::setlocale(LC_NUMERIC, "C.UTF-8"), nullptr) << "no C.UTF-8 locale";
    CPDFDynaExport e;
    ASSERT_EQ(Begin(e), S_OK);
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    std::setlocale(LC_NUMERIC, "C.UTF-8");
    CPDFDynaExport refused;
    EXPECT_EQ(refused.BeginDocument(nullptr, 0, 0, 0, 0, 0), E_FAIL);
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C"); // set before anything can fail
}

TEST_F(DynaTest, DrawModesMakeTenAlphaStatesADarkenAndANormalState) {
    CPDFDynaExport e;
    // Draw modes must be enabled before the document begins, because the graphics states are made
    // in BeginDocument.
    e.EnableDrawModes();
    ASSERT_EQ(Begin(e), S_OK);
    std::vector<std::string> expected = {"pdfNewPDF()", "pdfSetResolution(300)", "pdfInitExtGState(ptr)"};
    const char* alphas[] = {"0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9", "1"};
    for (const char* a : alphas) {
        expected.push_back(GState(1, a));
    }
    // The structure is initialised a second time before the last two states, so they do not start
    // from the values of the tenth alpha state.
    expected.push_back("pdfInitExtGState(ptr)");
    expected.push_back(GState(5, "1"));
    expected.push_back(GState(1, "1"));
    expected = Join(expected, {"pdfSetDocInfoW(3, \"Kestrovan Software a.s\")",
                               "pdfCreateNewREDE(\"<temp>\")", "pdfSetColorSpace(0)"});
    EXPECT_EQ(Calls(e), expected);
    // Handles count up in order of creation: alphaStates[k] holds opacity (k + 1) / 10, so index 4
    // is 0.5 with handle 5. The darken state then gets 11 and the normal state 12.
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(e.alphaStates[k], k + 1);
    }
    EXPECT_EQ(e.darkenState, 11);
    EXPECT_EQ(e.normalState, 12);
}

TEST_F(DynaTest, EveryLayerRecordGetsAGroupInOrder) {
    CPDFDynaExport e;
    const LayerRecord records[3] = {Layer(4, "Walls"), Layer(1, "Doors"), Layer(9, "Text")};
    // The layers have to be known before the document begins, since their groups are created in
    // BeginDocument.
    ASSERT_EQ(e.SetLayers(3, records), S_OK);
    ASSERT_EQ(Begin(e), S_OK);
    EXPECT_EQ(Calls(e), (std::vector<std::string>{
                            "pdfNewPDF()",
                            "pdfSetResolution(300)",
                            "pdfCreateOCGA(\"Walls\", 1, 1, 8)",
                            "pdfCreateOCGA(\"Doors\", 1, 1, 8)",
                            "pdfCreateOCGA(\"Text\", 1, 1, 8)",
                            "pdfSetDocInfoW(3, \"Kestrovan Software a.s\")",
                            "pdfCreateNewREDE(\"<temp>\")",
                            "pdfSetColorSpace(0)",
                        }));
    ASSERT_NE(e.ocgHandles, nullptr);
    // Handles follow the position of the record, not its layer number: the numbers 4, 1, 9 get 1,
    // 2, 3. Code that looks up a group must first find the record's index.
    EXPECT_EQ(e.ocgHandles[0], 1);
    EXPECT_EQ(e.ocgHandles[1], 2);
    EXPECT_EQ(e.ocgHandles[2], 3);
}

struct ResolutionCase {
    int32_t dpi;
    double largerSide; // 0: no user unit
    const char* call;
};

// The resolution passed on is the raster resolution times the user unit. A side of 300 chooses
// unit 4, so 300 * 4 = 1200, and a side of 3000 chooses unit 24, so 300 * 24 = 7200.
TEST_F(DynaTest, ResolutionIsScaledByAUserUnitChosenBeforeTheDocument) {
    const ResolutionCase cases[] = {
        {300, 0, "pdfSetResolution(300)"},
        {150, 0, "pdfSetResolution(150)"},
        {300, 300, "pdfSetResolution(1200)"},
        {300, 3000, "pdfSetResolution(7200)"},
    };
    for (const ResolutionCase& c : cases) {
        // The recording is shared by all instances, so each case clears it; otherwise index 1
        // below would still be a call of the first case.
        rec::Reset();
        CPDFDynaExport e;
        e.SetRasterResolution(c.dpi);
        if (c.largerSide > 0) {
            e.SetUserUnit(c.largerSide);
        }
        ASSERT_EQ(Begin(e), S_OK);
        ASSERT_GE(rec::Calls().size(), 2u);
        EXPECT_EQ(rec::Calls()[1], c.call);
    }
}

// --- BeginDocument failures ------------------------------------------------------------------

TEST_F(DynaTest, ANullStreamFailsBeforeTheLibraryIsAsked) {
    CPDFDynaExport e;
    EXPECT_EQ(e.BeginDocument(nullptr, 0, 0, 0, 0, 3), E_FAIL);
    // The stream is checked first: no instance is created, and the page limit of 3 is not stored
    // either.
    EXPECT_TRUE(rec::Calls().empty());
    EXPECT_EQ(e.pdf, nullptr);
    EXPECT_EQ(e.pageCount, 0);
}

TEST_F(DynaTest, NoInstanceFailsAndLeavesNoFile) {
    CPDFDynaExport e;
    // The recorder returns 0 from pdfNewPDF, which stands for a null instance. There is nothing to
    // free then, so no release calls follow.
    rec::SetResult("pdfNewPDF", 0);
    EXPECT_EQ(Begin(e), E_FAIL);
    EXPECT_EQ(rec::Calls(), (std::vector<std::string>{"pdfNewPDF()"}));
    EXPECT_EQ(e.pdf, nullptr);
    // The temporary file is made after the instance, so a failure at this point has none to
    // delete.
    EXPECT_TRUE(FilesIn(tmp).empty());
}

TEST_F(DynaTest, NoTemporaryFileFailsAndReleasesTheInstance) {
    CPDFDynaExport e;
    // The temporary folder does not exist, so creating the file fails. By then the instance is
    // already made and has to be released on the way out.
    setenv("TMPDIR", (scratch / "missing").c_str(), 1);
    EXPECT_EQ(Begin(e), E_FAIL);
    // The failure comes before the resolution is set, which shows that the temporary file is
    // created straight after the instance.
    EXPECT_EQ(rec::Calls(), (std::vector<std::string>{"pdfNewPDF()", "pdfFreePDF()", "pdfDeletePDF()"}));
    EXPECT_EQ(e.pdf, nullptr);
    EXPECT_EQ(e.tempPath[0], 0);
    EXPECT_EQ(rec::LiveInstances(), 0);
}

TEST_F(DynaTest, ALibraryThatCannotStartTheFileFailsAndLeavesNothingBehind) {
    CPDFDynaExport e;
    const LayerRecord records[1] = {Layer(1, "A")};
    e.SetLayers(1, records);
    rec::SetResult("pdfCreateNewREDE", DYNAPDF_E_IO);
    EXPECT_EQ(Begin(e), E_FAIL);
    const std::vector<std::string> calls = rec::Calls();
    // Guards the three index calculations below, which would run before the start of a shorter
    // list.
    ASSERT_GE(calls.size(), 3u);
    // Only the start of the path is compared, as the rest of the temporary name differs from run
    // to run.
    EXPECT_EQ(calls[calls.size() - 3].rfind("pdfCreateNewREDE(\"" + (tmp / "kvp").string(), 0), 0u);
    EXPECT_EQ(calls[calls.size() - 2], "pdfFreePDF()");
    EXPECT_EQ(calls[calls.size() - 1], "pdfDeletePDF()");
    EXPECT_EQ(e.pdf, nullptr);
    // The group handles belong to the released instance, so they are dropped with it.
    EXPECT_EQ(e.ocgHandles, nullptr);
    EXPECT_EQ(rec::LiveInstances(), 0);
    EXPECT_TRUE(FilesIn(tmp).empty());
    // Nothing of the document remains to be ended.
    rec::Clear();
    // After a failed start the object behaves as if it had no document: EndPage does nothing and
    // succeeds, while EndDocument reports a failure.
    EXPECT_EQ(e.EndPage(), S_OK);
    EXPECT_TRUE(FAILED(e.EndDocument()));
    EXPECT_TRUE(rec::Calls().empty());
    EXPECT_TRUE(stream.writeSizes.empty());
}

// The inner block makes the destructor run before the checks. An abandoned document is thrown
// away: its open page is not ended, its file is not closed by the library, the temporary file is
// deleted and the stream gets nothing.
TEST_F(DynaTest, TheDestructorReleasesADocumentThatWasNeverEnded) {
    {
        CPDFDynaExport e;
        ASSERT_EQ(Begin(e), S_OK);
        ASSERT_EQ(e.BeginPage(0, 0, 100, 100), S_OK);
        rec::Clear();
    }
    EXPECT_EQ(rec::Calls(), (std::vector<std::string>{"pdfFreePDF()", "pdfDeletePDF()"}));
    EXPECT_EQ(rec::LiveInstances(), 0);
    EXPECT_TRUE(FilesIn(tmp).empty());
    EXPECT_TRUE(stream.writeSizes.empty());
}

// --- Operations without a document -----------------------------------------------------------

TEST_F(DynaTest, WithoutADocumentNothingReachesTheLibrary) {
    CPDFDynaExport e;
    // With draw modes on, that switch cannot be the reason why SetDrawMode and SetTransparency
    // stay away from the library.
    e.EnableDrawModes();
    const double points[8] = {0, 0, 1, 1, 2, 0, 0, 0};
    // Two groups of 2 points use up the four points in the array above.
    const int32_t counts[2] = {2, 2};
    EXPECT_EQ(e.BeginPage(0, 0, 10, 10), S_OK);
    EXPECT_EQ(e.SetStrokeColor(1, 2, 3), S_OK);
    EXPECT_EQ(e.SetFillColor(1, 2, 3), S_OK);
    EXPECT_EQ(e.SetLineWidth(2), S_OK);
    EXPECT_EQ(e.SetDrawMode(9), S_OK);
    EXPECT_EQ(e.SetLineStyle(1), S_OK);
    EXPECT_EQ(e.Line(0, 0, 1, 1), S_OK);
    EXPECT_EQ(e.Polyline(points, 4), S_OK);
    EXPECT_EQ(e.Polygon(points, 4), S_OK);
    EXPECT_EQ(e.Circle(0, 0, 1, true), S_OK);
    EXPECT_EQ(e.Rectangle(0, 0, 1, 1, true), S_OK);
    EXPECT_EQ(e.Arc(0, 0, 1, 0, 1), S_OK);
    EXPECT_EQ(e.PolyPolygon(points, counts, 2), S_OK);
    EXPECT_EQ(e.SetTransparency(100), S_OK);
    EXPECT_EQ(e.LineArray(points, 2), S_OK);
    EXPECT_EQ(e.DotArray(points, 4), S_OK);
    EXPECT_EQ(e.SetLineAttributes(2, 5, 0), S_OK);
    EXPECT_EQ(e.ResetGraphicsState(), S_OK);
    EXPECT_EQ(e.EndPage(), S_OK);
    // The drawing and state calls quietly succeed without a document; EndDocument is the one that
    // tells the caller nothing was produced.
    EXPECT_TRUE(FAILED(e.EndDocument()));
    EXPECT_TRUE(rec::Calls().empty());
}

// --- EndDocument -----------------------------------------------------------------------------

struct VersionCase {
    int32_t standard;
    int32_t code;
};

TEST_F(DynaTest, EndDocumentSetsTheVersionOfTheStandard) {
    const VersionCase cases[] = {{0, 7},  {1, 14}, {2, 18}, {3, 21}, {4, 19},
                                 {5, 22}, {6, 31}, {7, 32}, {8, 7},  {-1, 7}};
    fs::create_directories(appdata / "Kestrovan");
    for (const VersionCase& c : cases) {
        rec::Reset();
        CPDFDynaExport e;
        e.pdfStandard = c.standard;
        ASSERT_EQ(Begin(e), S_OK);
        rec::Clear();
        EXPECT_EQ(e.EndDocument(), S_OK);
        EXPECT_EQ(Calls(e), (std::vector<std::string>{"pdfAppend()", "pdfEndPage()",
                                                      "pdfSetPDFVersion(" + std::to_string(c.code) + ")",
                                                      "pdfCloseFile()", "pdfFreePDF()", "pdfDeletePDF()"}))
            << c.standard;
    }
}

// A document needs a page to be read: one that got none gets one empty page of the library's
// default box when it ends; one that has a page gets no other.
TEST_F(DynaTest, ADocumentWithoutPagesEndsWithOneEmptyPage) {
    for (bool drawn : {false, true}) {
        SCOPED_TRACE(drawn);
        rec::Reset();
        CPDFDynaExport e;
        ASSERT_EQ(Begin(e), S_OK);
        if (drawn) {
            e.BeginPage(0, 0, 100, 100);
            e.EndPage();
        }
        rec::Clear();
        EXPECT_EQ(e.EndDocument(), S_OK);
        const std::vector<std::string> calls = Calls(e);
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls[0] == "pdfAppend()", !drawn);
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "pdfEndPage()"), drawn ? 0 : 1);
    }
}

struct CopyCase {
    size_t size;
    // The byte count of each Write call on the stream, in order.
    std::vector<ULONG> writes;
};

TEST_F(DynaTest, EndDocumentCopiesTheFileIn2000ByteChunksAndDeletesIt) {
    // The copy ends with the first block shorter than 2000 bytes, and that block is still written.
    // A file of 5500 bytes gives 2000, 2000 and 1500, and an empty file still causes one write of
    // 0 bytes.
    const CopyCase cases[] = {
        {0, {0}},
        {1, {1}},
        {1999, {1999}},
        {2000, {2000, 0}}, // a multiple of 2000 ends with a write of 0 bytes
        {2001, {2000, 1}},
        {4000, {2000, 2000, 0}},
        {5500, {2000, 2000, 1500}},
    };
    for (const CopyCase& c : cases) {
        rec::Reset();
        // A fresh stream for each case, so the sizes and bytes of the previous document do not add
        // up with the new ones.
        stream = TestStream();
        CPDFDynaExport e;
        rec::SetOutputSize(c.size);
        ASSERT_EQ(Begin(e), S_OK);
        EXPECT_EQ(e.EndDocument(), S_OK) << c.size;
        EXPECT_EQ(stream.writeSizes, c.writes) << c.size;
        EXPECT_EQ(stream.bytes, rec::OutputBytes(c.size)) << c.size;
        EXPECT_FALSE(fs::exists(tempName)) << c.size;
        EXPECT_EQ(e.pdf, nullptr);
        EXPECT_EQ(e.tempPath[0], 0);
        EXPECT_EQ(rec::LiveInstances(), 0);
    }
    EXPECT_TRUE(FilesIn(tmp).empty());
}

TEST_F(DynaTest, EndDocumentEndsThePageFirstOnlyThroughEndPage) {
    CPDFDynaExport e;
    ASSERT_EQ(Begin(e), S_OK);
    ASSERT_EQ(e.BeginPage(0, 0, 612, 792), S_OK);
    // Clearing here leaves just the calls of EndPage and EndDocument. The single pdfEndPage comes
    // from EndPage, so a caller ends its page before the document.
    rec::Clear();
    EXPECT_EQ(e.EndPage(), S_OK);
    EXPECT_EQ(e.EndDocument(), S_OK);
    EXPECT_EQ(Calls(e), (std::vector<std::string>{"pdfEndPage()", "pdfSetPDFVersion(7)", "pdfCloseFile()",
                                                  "pdfFreePDF()", "pdfDeletePDF()"}));
}

TEST_F(DynaTest, AFileTheLibraryCouldNotWriteIsAFailure) {
    CPDFDynaExport e;
    rec::SetOutputSize(3000);
    rec::SetResult("pdfCloseFile", DYNAPDF_E_IO);
    ASSERT_EQ(Begin(e), S_OK);
    EXPECT_TRUE(FAILED(e.EndDocument()));
    EXPECT_EQ(Calls(e), (std::vector<std::string>{"pdfNewPDF()", "pdfSetResolution(300)",
                                                  "pdfSetDocInfoW(3, \"Kestrovan Software a.s\")",
                                                  "pdfCreateNewREDE(\"<temp>\")", "pdfSetColorSpace(0)",
                                                  "pdfAppend()", "pdfEndPage()", "pdfSetPDFVersion(7)",
                                                  "pdfCloseFile()", "pdfFreePDF()", "pdfDeletePDF()"}));
    EXPECT_TRUE(stream.writeSizes.empty());
    EXPECT_EQ(rec::LiveInstances(), 0);
    EXPECT_TRUE(FilesIn(tmp).empty());
}

TEST_F(DynaTest, AFailingStreamWriteStopsTheCopyAndIsReported) {
    CPDFDynaExport e;
    rec::SetOutputSize(7000);
    // Writes count from 0, so the second one fails. The 7000 bytes would have taken four writes,
    // 2000 three times and then 1000.
    stream.failAtWrite = 1;
    ASSERT_EQ(Begin(e), S_OK);
    // The stream's own error code comes back unchanged, so the caller learns the real cause.
    EXPECT_EQ(e.EndDocument(), STG_E_MEDIUMFULL);
    // The sizes record what was asked for, including the failed write, while bytes holds just the
    // 2000 that were accepted.
    EXPECT_EQ(stream.writeSizes, (std::vector<ULONG>{2000, 2000}));
    EXPECT_EQ(stream.bytes.size(), 2000u);
    EXPECT_FALSE(stream.nullCountSeen);
    EXPECT_TRUE(FilesIn(tmp).empty());
}

TEST_F(DynaTest, AShortStreamWriteStopsTheCopyAndIsReported) {
    CPDFDynaExport e;
    rec::SetOutputSize(4500);
    // The first write accepts less than it was given. IStream::Write tells this through the count
    // it hands back, so the copy has to compare that count with the block size. It stops there,
    // although 4500 bytes would need three writes.
    stream.shortAtWrite = 0;
    ASSERT_EQ(Begin(e), S_OK);
    EXPECT_TRUE(FAILED(e.EndDocument()));
    EXPECT_EQ(stream.writeSizes, (std::vector<ULONG>{2000}));
    EXPECT_TRUE(FilesIn(tmp).empty());
}

TEST_F(DynaTest, ATemporaryFileThatCannotBeReadIsAFailure) {
    CPDFDynaExport e;
    rec::SetOutputSize(100);
    ASSERT_EQ(Begin(e), S_OK);
    // In place of the file, a folder: it opens but cannot be read.
    fs::remove(tempName);
    fs::create_directory(tempName);
    EXPECT_TRUE(FAILED(e.EndDocument()));
    EXPECT_TRUE(stream.bytes.empty());
    // A failed read still clears the path and releases the instance, just as a successful end
    // does.
    EXPECT_EQ(e.tempPath[0], 0);
    EXPECT_EQ(rec::LiveInstances(), 0);
}

// --- Pages -----------------------------------------------------------------------------------

TEST_F(DynaTest, BeginPageAppendsAPageWithItsMediaBoxAndResetsTheState) {
    CPDFDynaExport e;
    ASSERT_EQ(Begin(e), S_OK);
    rec::Clear();
    ASSERT_EQ(e.BeginPage(10, 20, 612, 792), S_OK);
    // The box is set after pdfAppend because it applies to the open page. The four values are two
    // corners, passed on as they came.
    EXPECT_EQ(Calls(e),
              Join({"pdfSetPageCoords(0)", "pdfAppend()", "pdfSetBBox(4, 10, 20, 612, 792)"}, kResetCalls));
    EXPECT_EQ(e.pageBox[2], 612);
    // EndPage looks at this flag to decide whether there is a page to end.
    EXPECT_EQ(e.pageOpen, 1);
}

struct KeepBoxCase {
    double x0, y0, x1, y1;
    const char* box;
};

// Both upper values must be above zero: one at zero or below is enough to keep 595 by 842. The
// last case has a usable box and replaces it.
TEST_F(DynaTest, ABoxWithoutAPositiveUpperCornerKeepsThePreviousBox) {
    const KeepBoxCase cases[] = {
        {0, 0, 0, 0, "pdfSetBBox(4, 0, 0, 595, 842)"},     {0, 0, 500, 0, "pdfSetBBox(4, 0, 0, 595, 842)"},
        {0, 0, 0, 500, "pdfSetBBox(4, 0, 0, 595, 842)"},   {0, 0, -5, 500, "pdfSetBBox(4, 0, 0, 595, 842)"},
        {5, 5, 300, 400, "pdfSetBBox(4, 5, 5, 300, 400)"},
    };
    for (const KeepBoxCase& c : cases) {
        rec::Reset();
        CPDFDynaExport e;
        ASSERT_EQ(Begin(e), S_OK);
        ASSERT_EQ(e.BeginPage(0, 0, 595, 842), S_OK);
        ASSERT_EQ(e.EndPage(), S_OK);
        // A colour and a width left over from the first page show below that the stored copies are
        // reset along with the library's state.
        e.SetStrokeColor(255, 0, 0);
        e.SetLineWidth(3);
        rec::Clear();
        ASSERT_EQ(e.BeginPage(c.x0, c.y0, c.x1, c.y1), S_OK);
        // A new library page every time, with the box set again and the state reset.
        EXPECT_EQ(Calls(e), Join({"pdfSetPageCoords(0)", "pdfAppend()", c.box}, kResetCalls));
        EXPECT_EQ(e.strokeColor, 0u);
        EXPECT_EQ(e.lineWidth, 0.0);
        e.EndPage();
        e.EndDocument();
    }
}

TEST_F(DynaTest, EndPageClosesAnOpenLayerAndThePage) {
    CPDFDynaExport e;
    ASSERT_EQ(Begin(e), S_OK);
    ASSERT_EQ(e.BeginPage(0, 0, 100, 100), S_OK);
    // Set by hand, as if a layer had been started on this page.
    e.layerOpen = 1;
    rec::Clear();
    EXPECT_EQ(e.EndPage(), S_OK);
    // The layer ends before the page, because its content is nested inside the page's content.
    EXPECT_EQ(rec::Calls(), (std::vector<std::string>{"pdfEndLayer()", "pdfEndPage()"}));
    EXPECT_EQ(e.layerOpen, 0);
    rec::Clear();
    EXPECT_EQ(e.EndPage(), S_OK); // no page open any more
    EXPECT_TRUE(rec::Calls().empty());
}

// A document without a page is a normal state: EndPage succeeds, but pdfEndPage must not be called
// with no page open.
TEST_F(DynaTest, EndPageWithoutAPageEndsNothing) {
    CPDFDynaExport e;
    ASSERT_EQ(Begin(e), S_OK);
    rec::Clear();
    EXPECT_EQ(e.EndPage(), S_OK);
    EXPECT_TRUE(rec::Calls().empty());
}

TEST_F(DynaTest, ResetGraphicsStateEndsAnOpenLayerFirst) {
    CPDFDynaExport e;
    ASSERT_EQ(Begin(e), S_OK);
    ASSERT_EQ(e.BeginPage(0, 0, 100, 100), S_OK);
    e.SetFillColor(0, 0, 255);
    e.layerOpen = 1;
    rec::Clear();
    EXPECT_EQ(e.ResetGraphicsState(), S_OK);
    // The layer is ended before the first reset call. The stored fill colour goes back to 0 as
    // well, so it agrees with what the library was told.
    EXPECT_EQ(rec::Calls(), Join({"pdfEndLayer()"}, kResetCalls));
    EXPECT_EQ(e.layerOpen, 0);
    EXPECT_EQ(e.fillColor, 0u);
}

struct UserUnitCase {
    double side;
    float unit;
    int32_t pointsPerInch;
};

// Points per inch is 72 divided by the unit, for example 72 / 24 = 3. Each bound still belongs to
// the smaller unit: 1600 * 9 is exactly 14,400, while 1601 moves to unit 12 with 6 points per
// inch. Sides below 800 all stay at unit 4.
TEST(DynaUserUnit, TheLargerSideChoosesUnitAndPointsPerInch) {
    const UserUnitCase cases[] = {
        {5000, 24, 3}, {2401, 24, 3}, {2400, 12, 6}, {1601, 12, 6}, {1600, 8, 9}, {1201, 8, 9},
        {1200, 6, 12}, {801, 6, 12},  {800, 4, 18},  {300, 4, 18},  {200, 4, 18},
    };
    for (const UserUnitCase& c : cases) {
        CPDFDynaExport e;
        EXPECT_EQ(e.SetUserUnit(c.side), S_OK);
        EXPECT_EQ(e.userUnit, c.unit) << c.side;
        EXPECT_EQ(e.GetPointsPerInch(), c.pointsPerInch) << c.side;
        // The upper bound of each range in points stays within 14,400.
        EXPECT_LE(std::min(c.side, 2400.0) * c.pointsPerInch, 14400.0 + 1e-9) << c.side;
    }
}

TEST_F(DynaTest, EveryPageAfterAUserUnitDeclaresIt) {
    CPDFDynaExport e;
    ASSERT_EQ(Begin(e), S_OK);
    // The unit is chosen after the document began here and still reaches every page, since in a
    // PDF the user unit belongs to the page and not to the document.
    e.SetUserUnit(300);
    for (int page = 0; page < 2; ++page) {
        rec::Clear();
        // A side of 300 gives 18 points per inch, and 300 * 18 = 5400 is the width passed in.
        ASSERT_EQ(e.BeginPage(0, 0, 5400, 3600), S_OK);
        EXPECT_EQ(Calls(e), Join({"pdfSetPageCoords(0)", "pdfAppend()", "pdfSetUserUnit(4)",
                                  "pdfSetBBox(4, 0, 0, 5400, 3600)"},
                                 kResetCalls));
        e.EndPage();
    }
}

} // namespace

namespace {

using namespace dynatest;

TEST_F(DynaTest, TheDocumentArrivesWholeInAMemoryStream) {
    IStream* memory = nullptr;
    // A real system stream takes the place of the recording one. TRUE makes the stream free its
    // memory on the last Release.
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &memory), S_OK);
    CPDFDynaExport e;
    // This size takes two full blocks and a last one of 321 bytes.
    rec::SetOutputSize(4321);
    ASSERT_EQ(e.BeginDocument(memory, 0, 0, 0, 0, 0), S_OK);
    ASSERT_EQ(e.EndDocument(), S_OK);
    ULARGE_INTEGER end{};
    LARGE_INTEGER zero{};
    // Seeking by zero from the end returns the position there, which is the length of the stream.
    ASSERT_EQ(memory->Seek(zero, STREAM_SEEK_END, &end), S_OK);
    EXPECT_EQ(end.QuadPart, 4321u);
    // The position stands at the end after the copy, so it must go back to the start or the read
    // would return nothing.
    ASSERT_EQ(memory->Seek(zero, STREAM_SEEK_SET, nullptr), S_OK);
    // The buffer is larger than the document, so the number of bytes read is set by the stream.
    // The vector is then cut to that number for the comparison.
    std::vector<unsigned char> bytes(5000);
    ULONG read = 0;
    ASSERT_EQ(memory->Read(bytes.data(), 5000, &read), S_OK);
    bytes.resize(read);
    EXPECT_EQ(bytes, rec::OutputBytes(4321));
    memory->Release();
}

} // namespace
