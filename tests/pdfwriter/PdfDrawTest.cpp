// Drawing operations: the content text each one appends, in and out of markup mode; clip
// regions, text elements, dash lists and layers.
#include "PdfTestSupport.h"

#include <functional>
#include <limits>

namespace pdfwriter_test {
namespace {

struct DrawCase {
    const char* what;
    std::function<HRESULT(CPDFExport&)> draw;
    const char* content; // appended after the initial state
    HRESULT result = S_OK;
};

class PdfDrawTest : public WriterTest {
protected:
    void RunCases(const std::vector<DrawCase>& cases,
                  const std::function<void(CPDFExport&)>& prepare = nullptr) {
        for (const DrawCase& c : cases) {
            SCOPED_TRACE(c.what);
            SeekStream s;
            CPDFExport w;
            if (prepare) {
                prepare(w);
            }
            ASSERT_EQ(w.BeginDocument(&s, 0, 0, 100, 100, 1), S_OK);
            EXPECT_EQ(c.draw(w), c.result);
            ASSERT_EQ(w.EndPage(), S_OK);
            EXPECT_EQ(Document(s.Text()).Content(10), std::string(InitialState()) + c.content);
        }
    }
};

const double kSquare[] = {10, 10, 20, 10, 20, 20, 10, 20};

TEST_F(PdfDrawTest, OperatorsOutsideMarkupMode) {
    RunCases({
        {"stroke colour", [](CPDFExport& w) { return w.SetStrokeColor(255, 128, 0); },
         "1.000 0.502 0.000 RG\r\n"},
        {"fill colour", [](CPDFExport& w) { return w.SetFillColor(0, 0, 255); }, "0.000 0.000 1.000 rg\r\n"},
        {"line width", [](CPDFExport& w) { return w.SetLineWidth(0.3527); }, "0.353 w\r\n"},
        {"line", [](CPDFExport& w) { return w.Line(1, 2.5, -3, 4.125); },
         "1.00 2.50 m\r\n-3.00 4.12 l\r\nS\r\n"},
        {"polyline", [](CPDFExport& w) { return w.Polyline(kSquare, 3); },
         "10.00 10.00 m\r\n20.00 10.00 l\r\n20.00 20.00 l\r\nS\r\n"},
        {"polygon", [](CPDFExport& w) { return w.Polygon(kSquare, 4); },
         "10.00 10.00 m\r\n20.00 10.00 l\r\n20.00 20.00 l\r\n10.00 20.00 l\r\nf\r\n"},
        {"single point", [](CPDFExport& w) { return w.Polyline(kSquare, 1); }, "10.00 10.00 m\r\nS\r\n"},
        {"rectangle", [](CPDFExport& w) { return w.Rectangle(10, 20, 30, 40, false); },
         "10.00 20.00 21.00 21.00 re S\r\n"},
        {"filled rectangle, corners as given",
         [](CPDFExport& w) { return w.Rectangle(30, 40, 10, 20, true); },
         "30.00 40.00 -19.00 -19.00 re B\r\n"},
        {"filled circle", [](CPDFExport& w) { return w.Circle(100, 100, 10, true); },
         "90.00 100.00 m\r\n90.00 105.52 94.48 110.00 100.00 110.00 c\r\n"
         "105.52 110.00 110.00 105.52 110.00 100.00 c\r\n110.00 94.48 105.52 90.00 100.00 90.00 c\r\n"
         "94.48 90.00 90.00 94.48 90.00 100.00 c\r\nB\r\n"},
        {"circle", [](CPDFExport& w) { return w.Circle(0, 0, 1, false); },
         "-1.00 0.00 m\r\n-1.00 0.55 -0.55 1.00 0.00 1.00 c\r\n0.55 1.00 1.00 0.55 1.00 0.00 c\r\n"
         "1.00 -0.55 0.55 -1.00 0.00 -1.00 c\r\n-0.55 -1.00 -1.00 -0.55 -1.00 0.00 c\r\nS\r\n"},
        {"two rings",
         [](CPDFExport& w) {
             const double xy[] = {0, 0, 10, 0, 10, 10, 0, 10, 2, 2, 4, 2, 4, 4};
             const int32_t counts[] = {4, 3};
             return w.PolyPolygon(xy, counts, 2);
         },
         "0.00 0.00 m\r\n10.00 0.00 l\r\n10.00 10.00 l\r\n0.00 10.00 l\r\n2.00 2.00 m\r\n4.00 2.00 l\r\n"
         "4.00 4.00 l\r\nf*\r\n"},
        {"one ring is a polygon",
         [](CPDFExport& w) {
             const int32_t counts[] = {2};
             return w.PolyPolygon(kSquare, counts, 1);
         },
         "10.00 10.00 m\r\n20.00 10.00 l\r\nf\r\n"},
        {"huge numbers in full", [](CPDFExport& w) { return w.Line(1e15, 0, 0, 0); },
         "1000000000000000.00 0.00 m\r\n0.00 0.00 l\r\nS\r\n"},
    });
}

TEST_F(PdfDrawTest, LineStyles) {
    const std::pair<int32_t, const char*> styles[] = {
        {0, "[] 0 d\r\n"},        {1, "[6] 0 d\r\n"},           {2, "[1 3] 0 d\r\n"},
        {3, "[6 3 1 3] 0 d\r\n"}, {4, "[6 3 1 3 1 3] 0 d\r\n"}, {7, "[] 0 d\r\n"},
        {-1, "[] 0 d\r\n"},
    };
    std::vector<DrawCase> cases;
    for (const auto& [style, text] : styles) {
        cases.push_back({text, [style = style](CPDFExport& w) { return w.SetLineStyle(style); }, text});
    }
    RunCases(cases);
}

TEST_F(PdfDrawTest, BadPointArraysAreRefusedBeforeAnythingIsWritten) {
    const int32_t zeroRing[] = {4, 0};
    const int32_t negativeRing[] = {-2, 4};
    const int32_t hugeRings[] = {0x7FFFFFFF, 0x7FFFFFFF};
    RunCases({
        {"polyline without points", [](CPDFExport& w) { return w.Polyline(nullptr, 3); }, "", E_INVALIDARG},
        {"polyline count 0", [](CPDFExport& w) { return w.Polyline(kSquare, 0); }, "", E_INVALIDARG},
        {"polygon count -1", [](CPDFExport& w) { return w.Polygon(kSquare, -1); }, "", E_INVALIDARG},
        {"rings without points", [&](CPDFExport& w) { return w.PolyPolygon(nullptr, zeroRing, 1); }, "",
         E_INVALIDARG},
        {"rings without counts", [](CPDFExport& w) { return w.PolyPolygon(kSquare, nullptr, 2); }, "",
         E_INVALIDARG},
        {"no rings", [&](CPDFExport& w) { return w.PolyPolygon(kSquare, zeroRing, 0); }, "", E_INVALIDARG},
        {"empty second ring", [&](CPDFExport& w) { return w.PolyPolygon(kSquare, zeroRing, 2); }, "",
         E_INVALIDARG},
        {"negative ring", [&](CPDFExport& w) { return w.PolyPolygon(kSquare, negativeRing, 2); }, "",
         E_INVALIDARG},
        {"rings beyond any array", [&](CPDFExport& w) { return w.PolyPolygon(kSquare, hugeRings, 2); }, "",
         E_INVALIDARG},
        {"clip without points", [](CPDFExport& w) { return w.StartClipRegion(nullptr, 4); }, "",
         E_INVALIDARG},
        {"clip count 0", [](CPDFExport& w) { return w.StartClipRegion(kSquare, 0); }, "", E_INVALIDARG},
        {"dash without lengths", [](CPDFExport& w) { return w.SetLineDash(2, nullptr); }, "", E_INVALIDARG},
        {"negative dash count", [](CPDFExport& w) { return w.SetLineDash(-1, nullptr); }, "", E_INVALIDARG},
    });
}

// NaN and infinities have no form in PDF: a call that carries one writes nothing at all.
TEST_F(PdfDrawTest, NonFiniteNumbersAreRefusedBeforeAnythingIsWritten) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double badSecondPoint[] = {10, 10, nan, 20, 30, 30};
    const double badLastRing[] = {0, 0, 10, 0, 10, 10, 2, 2, 4, inf};
    const int32_t rings[] = {3, 2};
    RunCases({
        {"line", [=](CPDFExport& w) { return w.Line(0, nan, 10, 10); }, "", E_INVALIDARG},
        {"polyline", [&](CPDFExport& w) { return w.Polyline(badSecondPoint, 3); }, "", E_INVALIDARG},
        {"polygon", [&](CPDFExport& w) { return w.Polygon(badSecondPoint, 3); }, "", E_INVALIDARG},
        {"markup polyline",
         [&](CPDFExport& w) {
             w.markupMode = 1;
             const HRESULT hr = w.Polyline(badSecondPoint, 3);
             EXPECT_EQ(w.pageRecords[0].annotationCount, 0);
             return hr;
         },
         "", E_INVALIDARG},
        {"rings", [&](CPDFExport& w) { return w.PolyPolygon(badLastRing, rings, 2); }, "", E_INVALIDARG},
        {"one ring", [&](CPDFExport& w) { return w.PolyPolygon(badSecondPoint, rings, 1); }, "",
         E_INVALIDARG},
        {"circle centre", [=](CPDFExport& w) { return w.Circle(inf, 0, 5, true); }, "", E_INVALIDARG},
        {"circle radius", [=](CPDFExport& w) { return w.Circle(0, 0, -inf, false); }, "", E_INVALIDARG},
        {"circle beyond any double", [](CPDFExport& w) { return w.Circle(1e308, 0, 1e308, false); }, "",
         E_INVALIDARG},
        {"rectangle", [=](CPDFExport& w) { return w.Rectangle(0, 0, nan, 10, true); }, "", E_INVALIDARG},
        {"rectangle wider than any double",
         [](CPDFExport& w) { return w.Rectangle(-1e308, 0, 1e308, 1, false); }, "", E_INVALIDARG},
        {"clip", [&](CPDFExport& w) { return w.StartClipRegion(badSecondPoint, 3); }, "", E_INVALIDARG},
        {"text box", [=](CPDFExport& w) { return w.TextElement(0, 0, 10, inf, "x"); }, "", E_INVALIDARG},
        {"line width",
         [=](CPDFExport& w) {
             const HRESULT hr = w.SetLineWidth(nan);
             EXPECT_EQ(w.lineWidth, 0.0);
             return hr;
         },
         "", E_INVALIDARG},
    });
}

TEST_F(PdfDrawTest, MarkupModeRemembersColoursAndWidthWithoutWriting) {
    Begin();
    writer.markupMode = 1;
    EXPECT_EQ(writer.SetFillColor(10, 20, 30), S_OK);
    EXPECT_EQ(writer.currentColor[0], 10);
    EXPECT_EQ(writer.currentColor[2], 30);
    EXPECT_EQ(writer.SetStrokeColor(1, 2, 3), S_OK);
    EXPECT_EQ(writer.currentColor[1], 2);
    EXPECT_EQ(writer.SetLineWidth(2.5), S_OK);
    EXPECT_EQ(writer.lineWidth, 2.5);
    // The polyline becomes an annotation of the page, not a path.
    EXPECT_EQ(writer.Polyline(kSquare, 2), S_OK);
    EXPECT_EQ(writer.pageRecords[0].annotationCount, 1);
    EXPECT_EQ(writer.SetLineStyle(1), S_OK);
    EXPECT_EQ(EndAndReadPage(), "[6] 0 d\r\n");
}

TEST_F(PdfDrawTest, NearWhiteSubstitution) {
    struct Case {
        BYTE r, g, b;
        const char* stroke;
    };
    const Case cases[] = {
        {250, 250, 250, "0.000 0.000 0.000 RG\r\n"}, // distance 15
        {255, 255, 226, "0.000 0.000 0.000 RG\r\n"}, // distance 29
        {255, 255, 225, "1.000 1.000 0.882 RG\r\n"}, // distance 30: unchanged
        {0, 0, 0, "0.000 0.000 0.000 RG\r\n"},
    };
    for (const Case& c : cases) {
        SeekStream s;
        CPDFExport w;
        w.substituteNearWhite = 1;
        ASSERT_EQ(w.BeginDocument(&s, 0, 0, 10, 10, 1), S_OK);
        ASSERT_EQ(w.SetStrokeColor(c.r, c.g, c.b), S_OK);
        EXPECT_EQ(w.currentColor[0], c.r);
        EXPECT_EQ(w.currentColor[2], c.b);
        ASSERT_EQ(w.EndPage(), S_OK);
        EXPECT_EQ(Document(s.Text()).Content(10), std::string(InitialState()) + c.stroke);
    }
    // Without the setting nothing is substituted.
    BYTE r = 250, g = 250, b = 250;
    EXPECT_FALSE(writer.AdjustColorToBackground(r, g, b));
    EXPECT_EQ(r, 250);
}

TEST_F(PdfDrawTest, DrawModesOnlyWithTheirBlendStates) {
    RunCases({{"without draw modes", [](CPDFExport& w) { return w.SetDrawMode(9); }, ""}});
    EXPECT_EQ(writer.drawMode, 13);
    RunCases({{"darken, then copy",
               [](CPDFExport& w) {
                   w.SetDrawMode(9);
                   EXPECT_EQ(w.drawMode, 9);
                   return w.SetDrawMode(13);
               },
               "/GS1 gs\r\n/GS2 gs\r\n"}},
             [](CPDFExport& w) { w.EnableDrawModes(); });
}

TEST(PdfUserUnitTest, UnitAndPointsPerInchByLargerSide) {
    const struct {
        double inches;
        int unit, pointsPerInch;
    } cases[] = {{2000, 12, 6}, {1600.5, 12, 6}, {1600, 8, 9}, {1200.1, 8, 9},
                 {1200, 6, 12}, {800.1, 6, 12},  {800, 4, 18}, {200, 4, 18}};
    for (const auto& c : cases) {
        CPDFExport w;
        EXPECT_EQ(w.userUnitSet, 0);
        w.SetUserUnit(c.inches);
        EXPECT_EQ(w.userUnitSet, 1);
        EXPECT_EQ(w.userUnit, c.unit) << c.inches;
        EXPECT_EQ(w.GetPointsPerInch(), c.pointsPerInch) << c.inches;
    }
}

TEST_F(PdfDrawTest, ClipRegions) {
    const double triangle[] = {0, 0, 50, 0, 25, 40};
    RunCases({
        {"clip with the pen's colour",
         [&](CPDFExport& w) {
             w.SetStrokeColor(255, 0, 0);
             return w.StartClipRegion(triangle, 3);
         },
         "1.000 0.000 0.000 RG\r\nq\r\n0.00 0.00 m\r\n50.00 0.00 l\r\n25.00 40.00 l\r\nW\r\nn\r\n"
         "1.000 0.000 0.000 RG\r\nQ\r\n"},
        {"a fill colour after the pen does not become the stroke colour",
         [&](CPDFExport& w) {
             w.SetStrokeColor(0, 0, 255);
             w.SetFillColor(255, 0, 0);
             return w.StartClipRegion(triangle, 1);
         },
         "0.000 0.000 1.000 RG\r\n1.000 0.000 0.000 rg\r\nq\r\n0.00 0.00 m\r\nW\r\nn\r\n"
         "0.000 0.000 1.000 RG\r\nQ\r\n"},
        {"a pen set inside the clip stays the stroke colour after it",
         [&](CPDFExport& w) {
             w.StartClipRegion(triangle, 1);
             w.SetStrokeColor(0, 255, 0);
             w.EndClipRegion();
             return w.Line(0, 0, 1, 1);
         },
         "q\r\n0.00 0.00 m\r\nW\r\nn\r\n0.000 0.000 0.000 RG\r\n0.000 1.000 0.000 RG\r\nQ\r\n"
         "0.000 1.000 0.000 RG\r\n0.00 0.00 m\r\n1.00 1.00 l\r\nS\r\n"},
        {"a pen set inside the clip and ended there again needs nothing after it",
         [&](CPDFExport& w) {
             w.StartClipRegion(triangle, 1);
             w.SetStrokeColor(0, 255, 0);
             w.SetStrokeColor(0, 0, 0);
             return w.EndClipRegion();
         },
         "q\r\n0.00 0.00 m\r\nW\r\nn\r\n0.000 0.000 0.000 RG\r\n0.000 1.000 0.000 RG\r\n"
         "0.000 0.000 0.000 RG\r\nQ\r\n"},
        {"second clip ends the first",
         [&](CPDFExport& w) {
             w.StartClipRegion(triangle, 1);
             w.StartClipRegion(triangle, 1);
             return w.EndClipRegion();
         },
         "q\r\n0.00 0.00 m\r\nW\r\nn\r\n0.000 0.000 0.000 RG\r\nQ\r\n"
         "q\r\n0.00 0.00 m\r\nW\r\nn\r\n0.000 0.000 0.000 RG\r\nQ\r\n"},
        {"end without a clip", [](CPDFExport& w) { return w.EndClipRegion(); }, ""},
        {"clip open at the page end is restored there",
         [&](CPDFExport& w) { return w.StartClipRegion(triangle, 1); },
         "q\r\n0.00 0.00 m\r\nW\r\nn\r\n0.000 0.000 0.000 RG\r\nQ\r\n"},
    });
}

TEST_F(PdfDrawTest, ClipDoesNotLeakIntoTheNextPage) {
    Begin(2);
    ASSERT_EQ(writer.StartClipRegion(kSquare, 4), S_OK);
    ASSERT_EQ(writer.EndPage(), S_OK);
    EXPECT_EQ(writer.clipOpen, 0);
    EXPECT_EQ(writer.EndClipRegion(), S_OK);
    EXPECT_EQ(EndAndReadPage(), "");
}

TEST_F(PdfDrawTest, TextElements) {
    RunCases({
        {"text in its box", [](CPDFExport& w) { return w.TextElement(100, 200, 300, 210, "Area (m2)"); },
         "BT\r\n/F1 12 Tf\r\n3 Tr\r\n 100.00 200.00 Td (Area  m2 ) Tj\r\nET\r\n"},
        {"box given upside down", [](CPDFExport& w) { return w.TextElement(300, 210, 100, 200, "a\\b"); },
         "BT\r\n/F1 12 Tf\r\n3 Tr\r\n 100.00 200.00 Td (a\\\\b) Tj\r\nET\r\n"},
        {"flat box", [](CPDFExport& w) { return w.TextElement(0, 0, 10, 0.5, " "); },
         "BT\r\n/F1 0 Tf\r\n3 Tr\r\n 0.00 0.00 Td ( ) Tj\r\nET\r\n"},
        {"empty text", [](CPDFExport& w) { return w.TextElement(0, 0, 10, 10, ""); }, ""},
        {"no text", [](CPDFExport& w) { return w.TextElement(0, 0, 10, 10, nullptr); }, ""},
        {"box beyond any size", [](CPDFExport& w) { return w.TextElement(0, 0, 1, 1e300, "x"); },
         "BT\r\n/F1 2147483647 Tf\r\n3 Tr\r\n 0.00 0.00 Td (x) Tj\r\nET\r\n"},
    });
}

TEST_F(PdfDrawTest, DashLists) {
    RunCases({
        {"dash and gap",
         [](CPDFExport& w) {
             const int32_t d[] = {10, 5};
             return w.SetLineDash(2, d);
         },
         "[10 7] 0 d\r\n"},
        {"zero entry",
         [](CPDFExport& w) {
             const int32_t d[] = {4, 2, 0};
             return w.SetLineDash(3, d);
         },
         "[4 3 1] 0 d\r\n"},
        {"negative entries",
         [](CPDFExport& w) {
             const int32_t d[] = {-4, -2};
             return w.SetLineDash(2, d);
         },
         "[1 1] 0 d\r\n"},
        {"largest gap",
         [](CPDFExport& w) {
             const int32_t d[] = {1, 0x7FFFFFFF};
             return w.SetLineDash(2, d);
         },
         "[1 3221225470] 0 d\r\n"},
        {"solid", [](CPDFExport& w) { return w.SetLineDash(0, nullptr); }, "[] 0 d\r\n"},
    });
}

TEST_F(PdfDrawTest, LayersByNumber) {
    const LayerRecord layers[] = {{5, 0, "five"}, {7, 0, "seven"}, {9, 0, "nine"}};
    const auto withLayers = [&](CPDFExport& w) { w.SetLayers(3, layers); };
    RunCases({{"switching groups",
               [](CPDFExport& w) {
                   w.SetLayer(7);
                   w.SetLayer(9);
                   return w.SetLayer(4);
               },
               "/OC /OC2 BDC\r\nEMC\r\n/OC /OC3 BDC\r\nEMC\r\n/OC /OC1 BDC\r\nEMC\r\n"},
              {"same group again",
               [](CPDFExport& w) {
                   w.SetLayer(5);
                   return w.SetLayer(5);
               },
               "/OC /OC1 BDC\r\nEMC\r\n/OC /OC1 BDC\r\nEMC\r\n"},
              {"markup mode opens no group",
               [](CPDFExport& w) {
                   w.markupMode = 1;
                   return w.SetLayer(9);
               },
               ""},
              {"markup mode still switches an open group",
               [](CPDFExport& w) {
                   w.SetLayer(9);
                   w.markupMode = 1;
                   return w.SetLayer(7);
               },
               "/OC /OC3 BDC\r\nEMC\r\n/OC /OC2 BDC\r\nEMC\r\n"}},
             withLayers);
    RunCases({{"no layers", [](CPDFExport& w) { return w.SetLayer(5); }, ""}});
}

} // namespace
} // namespace pdfwriter_test
