// The page set-up: the shift of the media box to the origin, the user unit of very large
// pages and the scale from drawing units to points, as the back end receives them.
#include "CPDFExport.h"
#include "FilterTestSupport.h"

#include <cmath>
#include <limits>

namespace {

using namespace filtertest;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Plain: a back end of neither kind; Dyna: the PDF library's; Direct: the direct writer.
enum class BackEnd { Plain, Dyna, Direct };

// One row of the table. The defaults describe a level without a resolution on the PDF-library back
// end, so a row names just the fields that differ. Designated initializers have to follow the
// order of declaration, so a new field needs its place in that order in the rows too.
struct SetupCase {
    const char* what;
    // The level's attributes and options (the maxima as the host gives them).
    double minX, minY, maxX, maxY;
    // Units per inch from the level's own attribute, which the scaling does not touch: 300 gives
    // 300 / 72 units per point even with a scaling of 2.
    double lpiX = 0.0;
    // Units per inch from the host, multiplied by the scaling: 300 with a scaling of 2 gives 600 /
    // 72.
    double userDPI = 0.0;
    double scaling = 1.0;
    // With 0 there is no user unit, and a page of 300 inches stays at 21600 points.
    BOOL largeFormat = 1;
    BackEnd backEnd = BackEnd::Dyna;
    int standard = 0;
    // The scale the back end holds before the set-up. It survives when there is no usable
    // resolution and the page needs no fitting: 14400 units at 3 give 4800 points.
    double scaleBefore = 1.0;
    int pointsPerInch = 72;
    // What the back end holds and is asked for afterwards.
    int originX = 0, originY = 0;
    // Drawing units per point, so lengths are divided by it.
    double scale = 1.0;
    float userUnit = 1.0f;
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
};

class PageSetup : public ScratchTest {
protected:
    // Runs the set-up of one level as its first block does, and checks the outcome.
    void Run(const SetupCase& c) {
        SCOPED_TRACE(c.what);
        CComObject<CKvFilterSavePDF>* made = nullptr;
        ASSERT_EQ(CComObject<CKvFilterSavePDF>::CreateInstance(&made), S_OK);
        CComPtr<IKvFilterSave> filterRef(made);
        RecordingExport* plain = nullptr;
        RecordingDynaExport* dyna = nullptr;
        CPDFExport* direct = nullptr;
        if (c.backEnd == BackEnd::Plain) {
            made->Export = plain = new RecordingExport();
        } else if (c.backEnd == BackEnd::Direct) {
            made->Export = direct = new CPDFExport();
            direct->pdfaPart = c.standard;
        } else {
            made->Export = dyna = new RecordingDynaExport();
            dyna->pdfStandard = c.standard;
        }
        made->Export->scale = c.scaleBefore;
        made->Export->pointsPerInch = c.pointsPerInch;
        CComObject<CKvSaveStructure>* level = nullptr;
        ASSERT_EQ(CComObject<CKvSaveStructure>::CreateInstance(&level), S_OK);
        CComPtr<IUnknown> levelRef(level->GetUnknown());
        level->SetExport(made->Export);
        level->SetFilter(made);
        PutMediaBox(levelRef, c.minX, c.minY, c.maxX, c.maxY);
        Put(levelRef, u"LpiX", Number(c.lpiX));
        Put(levelRef, u"OriginalScaling", Number(c.scaling));
        level->SetUserDPI(c.userDPI);
        level->SetPDFLargeFormat(c.largeFormat);

        CComPtr<IUnknown> block;
        ASSERT_EQ(Make(levelRef, KV_VECTOR_BLOCKD, block), S_OK);

        const CExport& e = *made->Export;
        EXPECT_EQ(e.originX, c.originX);
        EXPECT_EQ(e.originY, c.originY);
        EXPECT_EQ(e.pageBoxKnown, 1);
        EXPECT_NEAR(e.scale, c.scale, 1e-9);
        EXPECT_EQ(level->PageBegun, 1);
        if (direct != nullptr) {
            // The writer keeps the box it was given as its page box.
            EXPECT_NEAR(direct->pageBox[0], c.x0, 1e-6);
            EXPECT_NEAR(direct->pageBox[1], c.y0, 1e-6);
            EXPECT_NEAR(direct->pageBox[2], c.x1, 1e-6);
            EXPECT_NEAR(direct->pageBox[3], c.y1, 1e-6);
            EXPECT_EQ(direct->userUnitSet, c.userUnit != 1.0f ? 1 : 0);
            EXPECT_EQ(direct->userUnit, static_cast<int32_t>(c.userUnit));
            EXPECT_EQ(direct->GetPointsPerInch(),
                      c.userUnit == 1.0f ? c.pointsPerInch : int(72.0 / c.userUnit));
            return;
        }
        const std::vector<RecordingExport::Box>& pages = plain != nullptr ? plain->pages : dyna->pages;
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_NEAR(pages[0].x0, c.x0, 1e-6);
        EXPECT_NEAR(pages[0].y0, c.y0, 1e-6);
        EXPECT_NEAR(pages[0].x1, c.x1, 1e-6);
        EXPECT_NEAR(pages[0].y1, c.y1, 1e-6);
        if (dyna != nullptr) {
            EXPECT_EQ(dyna->userUnit, c.userUnit);
            EXPECT_EQ(dyna->pointsPerInch, c.userUnit == 1.0f ? c.pointsPerInch : int(72.0 / c.userUnit));
        }
    }
};

TEST_F(PageSetup, TheSetUpTable) {
    const double s300 = 300.0 / 72.0;
    SetupCase cases[] = {
        {.what = "the box moves by whole units towards the origin",
         .minX = -100.4,
         .minY = 0.0,
         .maxX = 999.0,
         .maxY = 999.0,
         .originX = 100,
         .x0 = -100.4 + 100.0,
         .y0 = 0.0,
         .x1 = 1100.0,
         .y1 = 1000.0},
        {.what = "a positive minimum moves down",
         .minX = 250.75,
         .minY = 10.5,
         .maxX = 999.0,
         .maxY = 99.0,
         .originX = -250,
         .originY = -10,
         .x0 = 0.75,
         .y0 = 0.5,
         .x1 = 750.0,
         .y1 = 90.0},
        {.what = "less than one unit does not move",
         .minX = -0.6,
         .minY = 0.0,
         .maxX = 99.0,
         .maxY = 99.0,
         .x0 = -0.6,
         .x1 = 100.0,
         .y1 = 100.0},
        {.what = "the host's resolution with the scaling factor",
         .minX = 0.0,
         .minY = 0.0,
         .maxX = 2550.0,
         .maxY = 3300.0,
         .userDPI = 300.0,
         .scaling = 2.0,
         .scale = s300 * 2.0,
         .x1 = 2551.0 / (s300 * 2.0),
         .y1 = 3301.0 / (s300 * 2.0)},
        {.what = "the level's resolution without the scaling factor",
         .minX = 0.0,
         .minY = 0.0,
         .maxX = 2550.0,
         .maxY = 3300.0,
         .lpiX = 300.0,
         .scaling = 2.0,
         .scale = s300,
         .x1 = 2551.0 / s300,
         .y1 = 3301.0 / s300},
        {.what = "a page of 300 inches gets the user unit 4",
         .minX = 0.0,
         .minY = 0.0,
         .maxX = 29999.0,
         .maxY = 9999.0,
         .userDPI = 100.0,
         .scale = 100.0 / 18.0,
         .userUnit = 4.0f,
         .x1 = 5400.0,
         .y1 = 1800.0},
        {.what = "PDF/A-1b has no user unit",
         .minX = 0.0,
         .minY = 0.0,
         .maxX = 29999.0,
         .maxY = 9999.0,
         .userDPI = 100.0,
         .standard = 1,
         .scale = 100.0 / 72.0,
         .x1 = 21600.0,
         .y1 = 7200.0},
        {.what = "large format off",
         .minX = 0.0,
         .minY = 0.0,
         .maxX = 29999.0,
         .maxY = 9999.0,
         .userDPI = 100.0,
         .largeFormat = 0,
         .scale = 100.0 / 72.0,
         .x1 = 21600.0,
         .y1 = 7200.0},
        {.what = "the direct writer: a page of 300 inches gets the user unit 4",
         .minX = 0.0,
         .minY = 0.0,
         .maxX = 29999.0,
         .maxY = 9999.0,
         .userDPI = 100.0,
         .backEnd = BackEnd::Direct,
         .scale = 100.0 / 18.0,
         .userUnit = 4.0f,
         .x1 = 5400.0,
         .y1 = 1800.0},
        {.what = "the direct writer: PDF/A-2 has the user unit",
         .minX = 0.0,
         .minY = 0.0,
         .maxX = 129999.0,
         .maxY = 999.0,
         .userDPI = 100.0,
         .backEnd = BackEnd::Direct,
         .standard = 2,
         .scale = 100.0 / 9.0,
         .userUnit = 8.0f,
         .x1 = 11700.0,
         .y1 = 90.0},
        {.what = "the direct writer: PDF/A-1 has no user unit",
         .minX = 0.0,
         .minY = 0.0,
         .maxX = 29999.0,
         .maxY = 9999.0,
         .userDPI = 100.0,
         .backEnd = BackEnd::Direct,
         .standard = 1,
         .scale = 100.0 / 72.0,
         .x1 = 21600.0,
         .y1 = 7200.0},
        {.what = "the direct writer: large format off",
         .minX = 0.0,
         .minY = 0.0,
         .maxX = 29999.0,
         .maxY = 9999.0,
         .userDPI = 100.0,
         .largeFormat = 0,
         .backEnd = BackEnd::Direct,
         .scale = 100.0 / 72.0,
         .x1 = 21600.0,
         .y1 = 7200.0},
        {.what = "a back end that is no PDF-library back end",
         .minX = 0.0,
         .minY = 0.0,
         .maxX = 29999.0,
         .maxY = 9999.0,
         .userDPI = 100.0,
         .backEnd = BackEnd::Plain,
         .scale = 100.0 / 72.0,
         .x1 = 21600.0,
         .y1 = 7200.0},
        {.what = "exactly 200 inches is large",
         .minX = 0.0,
         .minY = 0.0,
         .maxX = 999.0,
         .maxY = 19999.0,
         .userDPI = 100.0,
         .scale = 100.0 / 18.0,
         .userUnit = 4.0f,
         .x1 = 180.0,
         .y1 = 3600.0},
        {.what = "199.99 inches is not",
         .minX = 0.0,
         .minY = 0.0,
         .maxX = 999.0,
         .maxY = 19998.0,
         .userDPI = 100.0,
         .scale = 100.0 / 72.0,
         .x1 = 720.0,
         .y1 = 19999.0 * 0.72},
        {.what = "a larger page takes a larger user unit",
         .minX = 0.0,
         .minY = 0.0,
         .maxX = 129999.0,
         .maxY = 999.0,
         .userDPI = 100.0,
         .scale = 100.0 / 9.0,
         .userUnit = 8.0f,
         .x1 = 11700.0,
         .y1 = 90.0},
        {.what = "without resolution a large page is fitted to 10000 points",
         .minX = 0.0,
         .minY = 0.0,
         .maxX = 19999.0,
         .maxY = 9999.0,
         .largeFormat = 0,
         .scale = 2.0,
         .x1 = 10000.0,
         .y1 = 5000.0},
        // Under a user unit of 4 (18 points per inch) a PDF unit is 4 points: the larger side
        // becomes 2500 units, 10000 points.
        {.what = "without resolution a large page is fitted to 10000 points under a user unit",
         .minX = 0.0,
         .minY = 0.0,
         .maxX = 19999.0,
         .maxY = 9999.0,
         .largeFormat = 0,
         .pointsPerInch = 18,
         .scale = 8.0,
         .x1 = 2500.0,
         .y1 = 1250.0},
        {.what = "without resolution a page of 14400 units keeps the scale",
         .minX = 0.0,
         .minY = 0.0,
         .maxX = 14399.0,
         .maxY = 99.0,
         .scaleBefore = 3.0,
         .scale = 3.0,
         .x1 = 4800.0,
         .y1 = 100.0 / 3.0},
        {.what = "without resolution no user unit, however large",
         .minX = 0.0,
         .minY = 0.0,
         .maxX = 199999.0,
         .maxY = 9999.0,
         .scale = 20.0,
         .x1 = 10000.0,
         .y1 = 500.0},
        {.what = "a negative resolution falls back on the last rule",
         .minX = 0.0,
         .minY = 0.0,
         .maxX = 99.0,
         .maxY = 99.0,
         .userDPI = -50.0,
         .scale = 1.0,
         .x1 = 100.0,
         .y1 = 100.0},
        {.what = "a resolution that is no number falls back",
         .minX = 0.0,
         .minY = 0.0,
         .maxX = 19999.0,
         .maxY = 99.0,
         .userDPI = kNaN,
         .scale = 2.0,
         .x1 = 10000.0,
         .y1 = 50.0},
        {.what = "a scaling of 0 falls back",
         .minX = 0.0,
         .minY = 0.0,
         .maxX = 99.0,
         .maxY = 99.0,
         .userDPI = 300.0,
         .scaling = 0.0,
         .scaleBefore = 4.0,
         .scale = 4.0,
         .x1 = 25.0,
         .y1 = 25.0},
        {.what = "no points per inch falls back",
         .minX = 0.0,
         .minY = 0.0,
         .maxX = 99.0,
         .maxY = 99.0,
         .lpiX = 100.0,
         .backEnd = BackEnd::Plain,
         .pointsPerInch = 0,
         .scale = 1.0,
         .x1 = 100.0,
         .y1 = 100.0},
    };
    for (const SetupCase& c : cases) {
        Run(c);
    }
}

TEST_F(PageSetup, AMinimumThatCannotBeShiftedStays) {
    // The origin is an int, at most 2147483647. A shift of 3e9 does not fit, nor do NaN and
    // infinity, and converting such a double to int is undefined, so the set-up has to leave the
    // origin at 0 and begin the page all the same.
    for (double minimum : {kNaN, std::numeric_limits<double>::infinity(), -1e300, 3e9, -3e9}) {
        SCOPED_TRACE(minimum);
        CComObject<CKvFilterSavePDF>* made = nullptr;
        ASSERT_EQ(CComObject<CKvFilterSavePDF>::CreateInstance(&made), S_OK);
        CComPtr<IKvFilterSave> filterRef(made);
        RecordingExport* e = new RecordingExport();
        made->Export = e;
        CComObject<CKvSaveStructure>* level = nullptr;
        ASSERT_EQ(CComObject<CKvSaveStructure>::CreateInstance(&level), S_OK);
        CComPtr<IUnknown> levelRef(level->GetUnknown());
        level->SetExport(e);
        level->SetFilter(made);
        PutMediaBox(levelRef, minimum, minimum, 99.0, 99.0);
        CComPtr<IUnknown> block;
        ASSERT_EQ(Make(levelRef, KV_VECTOR_BLOCK, block), S_OK);
        EXPECT_EQ(e->originX, 0);
        EXPECT_EQ(e->originY, 0);
        EXPECT_EQ(e->pages.size(), 1u);
    }
}

// Two pages of one document on the PDF-library back end.
class PageSequence : public ScratchTest {
protected:
    CComPtr<IKvFilterSave> filterRef;
    // The same object as filterRef, for access to its fields; it is valid as long as filterRef
    // holds it.
    CKvFilterSavePDF* filter = nullptr;
    RecordingDynaExport* e = nullptr;
    CComPtr<IUnknown> contents;

    void SetUp() override {
        ScratchTest::SetUp();
        ASSERT_EQ(testsupport::CreateObject(filterRef, filter), S_OK);
        filter->Export = e = new RecordingDynaExport();
        filter->Pages = 10;
        CComObject<CKvSaveStructure>* level = nullptr;
        ASSERT_EQ(CComObject<CKvSaveStructure>::CreateInstance(&level), S_OK);
        contents = level->GetUnknown();
        level->SetExport(e);
        level->SetFilter(filter);
        // The containers made under this level take the resolution over: their pages come out at
        // 100 units per inch.
        level->SetUserDPI(100.0);
    }
    void TearDown() override {
        // Released here because the fixture's members are destroyed only after
        // ScratchTest::TearDown has run. The level goes before the filter whose back end it uses.
        contents.Release();
        filterRef.Release();
        ScratchTest::TearDown();
    }

    CComPtr<IUnknown> Page(double width, double height, bool newBox) {
        CComPtr<IUnknown> page, block;
        EXPECT_EQ(Make(contents, KV_CONTAINER, page), S_OK);
        PutMediaBox(page, 0.0, 0.0, width - 1.0, height - 1.0);
        if (newBox) {
            // The presence of the attribute counts, not its value: 0 has the effect here that 1
            // has in the page rules.
            Put(page, u"NodeID", Int(0));
        }
        EXPECT_EQ(Make(page, KV_VECTOR_BLOCK, block), S_OK);
        return page;
    }
};

TEST_F(PageSequence, ALaterContainerAsksForTheKeptBox) {
    CComPtr<IUnknown> first = Page(1000.0, 2000.0, false);
    const int originX = e->originX;
    const double scale = e->scale;
    CComPtr<IUnknown> second = Page(5000.0, 5000.0, false);
    ASSERT_EQ(e->pages.size(), 2u);
    // A box of four zeros asks the back end for the box it kept, so the 5000 x 5000 of this
    // container does not reach it.
    EXPECT_EQ(e->pages[1].x0, 0.0);
    EXPECT_EQ(e->pages[1].y0, 0.0);
    EXPECT_EQ(e->pages[1].x1, 0.0);
    EXPECT_EQ(e->pages[1].y1, 0.0);
    EXPECT_EQ(e->originX, originX);
    EXPECT_EQ(e->scale, scale);
    // Page gave 4999; the level stores the maximum with 1 added.
    EXPECT_EQ(AsStructure(second)->MediaMaxX, 5000.0) << "the level's box stays as stored";
    EXPECT_EQ(AsStructure(second)->PageBegun, 1);
}

// Containers that keep the page box mirror their drawing about that box's top edge, with its
// origin and scale: the same line lands at the same place on every page, also when a container
// gives a box of its own that is not computed, or none at all. Vector and raster receivers
// take the same mirror line.
TEST_F(PageSequence, KeptBoxesMirrorAboutTheirOwnTopEdge) {
    auto drawLine = [&](double minY, double maxY, bool mediaBox) {
        CComPtr<IUnknown> page, block, raster;
        EXPECT_EQ(Make(contents, KV_CONTAINER, page), S_OK);
        if (mediaBox) {
            PutMediaBox(page, 0.0, minY, 999.0, maxY);
        }
        EXPECT_EQ(Make(page, KV_VECTOR_BLOCK, block), S_OK);
        CComQIPtr<IKvSaveVectorData> vector(block);
        EXPECT_TRUE(vector);
        if (vector) {
            EXPECT_EQ(vector->AppendLine(100, 100, 200, 100), S_OK);
        }
        EXPECT_EQ(Make(page, KV_RASTER_BLOCK, raster), S_OK);
        CComQIPtr<IKvSaveRasterData> rasterData(raster);
        return rasterData ? static_cast<CKvSaveRasterData*>(rasterData.p)->MediaMaxY : kNaN;
    };
    // The first container computes the box: shifted up by 500 units, its top edge at 1000.
    EXPECT_EQ(drawLine(-500.0, 499.0, true), 1000.0);
    EXPECT_EQ(drawLine(-500.0, 499.0, true), 1000.0);
    EXPECT_EQ(drawLine(0.0, 0.0, false), 1000.0);
    ASSERT_EQ(e->lines.size(), 3u);
    const double y = (1000.0 - 100.0 - 500.0) / e->scale;
    for (const RecordingExport::Box& line : e->lines) {
        EXPECT_NEAR(line.y0, y, 1e-9);
        EXPECT_NEAR(line.y1, y, 1e-9);
        EXPECT_NEAR(line.x0, 100.0 / e->scale, 1e-9);
    }
}

// The library's image resolution follows the user unit, so that an image keeps its physical
// resolution on a page with one and on every page after it.
TEST_F(PageSequence, TheImageResolutionFollowsTheUserUnit) {
    TestStream* stream = new TestStream();
    CComPtr<IStream> streamRef;
    streamRef.Attach(stream);
    e->SetRasterResolution(300);
    ASSERT_EQ(e->BeginDocument(stream, 0, 0, 0, 0, 10), S_OK);
    EXPECT_EQ(CountCalls("pdfSetResolution(300)"), 1);
    Page(30000.0, 10000.0, true);
    EXPECT_EQ(e->userUnit, 4.0f);
    EXPECT_EQ(CountCalls("pdfSetResolution(1200)"), 1);
    // The unit stays for the document: a later page asks for nothing new.
    Page(850.0, 1100.0, true);
    EXPECT_EQ(CountCalls("pdfSetResolution(1200)"), 1);
    // A larger page takes a larger unit and the resolution with it.
    Page(130000.0, 1000.0, true);
    EXPECT_EQ(e->userUnit, 8.0f);
    EXPECT_EQ(CountCalls("pdfSetResolution(2400)"), 1);
    // Ended while the stream is still held.
    EXPECT_EQ(filterRef->CloseDocument(), S_OK);
}

TEST_F(PageSequence, APageAfterALargeFormatPageIsScaledWithTheUserUnit) {
    Page(30000.0, 10000.0, true);
    EXPECT_EQ(e->userUnit, 4.0f);
    // A small page computed afresh: the user unit stays for the document, so its points per
    // inch are the back end's 18, not 72.
    Page(850.0, 1100.0, true);
    ASSERT_EQ(e->pages.size(), 2u);
    EXPECT_NEAR(e->scale, 100.0 / 18.0, 1e-12);
    // 850 units at 100 per inch are 8.5 inches, which at 18 points each make 153; the height comes
    // to 198.
    EXPECT_NEAR(e->pages[1].x1, 850.0 * 18.0 / 100.0, 1e-9);
    EXPECT_NEAR(e->pages[1].y1, 1100.0 * 18.0 / 100.0, 1e-9);
}

} // namespace
