// The PDF-library back end's graphics-state and path operations: the library calls of each.
#include "DynaTestSupport.h"

#include <cmath>
#include <functional>

namespace {

using namespace dynatest;

// One row of an operation table. The expected calls are fixed text, and any set-up inside op is
// recorded too unless op clears the recording.
struct OpCase {
    const char* name;
    std::function<void(CPDFDynaExport&)> op;
    std::vector<std::string> calls;
};

// Prints the case name in failure messages. GoogleTest looks it up in the namespace of OpCase, so
// the two have to stay together.
void PrintTo(const OpCase& c, std::ostream* os) {
    *os << c.name;
}

class DynaOperationTest : public DynaPageTest, public ::testing::WithParamInterface<OpCase> {};

// The whole list is compared, so an extra call, a missing one or a changed order fails the case.
TEST_P(DynaOperationTest, MakesExactlyTheseLibraryCalls) {
    GetParam().op(e);
    EXPECT_EQ(rec::Calls(), GetParam().calls);
}

// Flat x, y pairs for the points (1, 2), (3, 4) and (5, 0). The counts passed along with it are
// points, not doubles.
const double kTriangle[6] = {1, 2, 3, 4, 5, 0};
// The outline width that Polygon sets for its own drawing before it returns to the exporter's line
// width.
const double kHairline = 1.0 / 72.0;

// The first point becomes a move and the others lines; no points give no calls. The painting call
// is left out, because its code differs between the operations.
std::vector<std::string> Path(const std::vector<std::pair<double, double>>& points) {
    std::vector<std::string> calls;
    for (size_t i = 0; i < points.size(); ++i) {
        calls.push_back(std::string(i == 0 ? "pdfMoveTo(" : "pdfLineTo(") + D(points[i].first) + ", " +
                        D(points[i].second) + ")");
    }
    return calls;
}

// The first list is taken by value, so it can be extended without changing the caller's copy.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The circle starts at its leftmost point and runs through (cx, cy + r), the rightmost point and
// (cx, cy - r) back to the start, as four curves. For (10, 20) and radius 5 it moves to (5, 20),
// and the first curve ends at (10, 25).
std::vector<std::string> CircleCalls(double cx, double cy, double r, int paint) {
    // 0.552 is close to 4/3 * (sqrt(2) - 1), the usual control point distance for a quarter circle
    // of radius 1. Radius 5 gives 2.76.
    const double k = 0.552 * r;
    auto bezier = [](double a, double b, double c, double d, double x, double y) {
        return "pdfBezier_1_2_3(" + D(a) + ", " + D(b) + ", " + D(c) + ", " + D(d) + ", " + D(x) + ", " +
               D(y) + ")";
    };
    return {
        "pdfMoveTo(" + D(cx - r) + ", " + D(cy) + ")",
        bezier(cx - r, cy + k, cx - k, cy + r, cx, cy + r),
        bezier(cx + k, cy + r, cx + r, cy + k, cx + r, cy),
        bezier(cx + r, cy - k, cx + k, cy - r, cx, cy - r),
        bezier(cx - k, cy - r, cx - r, cy - k, cx - r, cy),
        "pdfClosePath(" + std::to_string(paint) + ")",
    };
}

// Library colours have red in the low byte, so (1, 2, 3) becomes 0x030201. With
// substituteNearWhite on, the distances of the three components from 255 are added up, and a sum
// below 30 turns the colour black. With it off even pure white passes.
INSTANTIATE_TEST_SUITE_P(Colours, DynaOperationTest,
                         ::testing::Values(OpCase{"StrokeRed",
                                                  [](CPDFDynaExport& e) { e.SetStrokeColor(255, 0, 0); },
                                                  {"pdfSetStrokeColor(0x0000FF)"}},
                                           OpCase{"FillComponentsInLibraryOrder",
                                                  [](CPDFDynaExport& e) { e.SetFillColor(1, 2, 3); },
                                                  {"pdfSetFillColor(0x030201)"}},
                                           OpCase{"WhitePassesWithoutSubstitution",
                                                  [](CPDFDynaExport& e) { e.SetStrokeColor(255, 255, 255); },
                                                  {"pdfSetStrokeColor(0xFFFFFF)"}},
                                           OpCase{"NearWhiteStrokeBecomesBlack",
                                                  [](CPDFDynaExport& e) {
                                                      e.substituteNearWhite = 1;
                                                      e.SetStrokeColor(240, 250, 255); // 15 + 5 + 0 < 30
                                                  },
                                                  {"pdfSetStrokeColor(0x000000)"}},
                                           OpCase{"NearWhiteFillBecomesBlack",
                                                  [](CPDFDynaExport& e) {
                                                      // Stroke and fill follow the same rule. The sum here
                                                      // is 0 + 0 + 29, the largest that is still replaced.
                                                      e.substituteNearWhite = 1;
                                                      e.SetFillColor(255, 255, 226); // 29
                                                  },
                                                  {"pdfSetFillColor(0x000000)"}},
                                           OpCase{"ThirtyAwayFromWhiteStays",
                                                  [](CPDFDynaExport& e) {
                                                      // The limit itself is not replaced: at a sum of
                                                      // exactly 30 the colour goes through, as blue FF,
                                                      // green FA and red E6.
                                                      e.substituteNearWhite = 1;
                                                      e.SetFillColor(230, 250, 255); // 25 + 5 + 0 = 30
                                                  },
                                                  {"pdfSetFillColor(0xFFFAE6)"}}),
                         [](const ::testing::TestParamInfo<OpCase>& info) {
                             return std::string(info.param.name);
                         });

// Styles 1 to 4 have a dash pattern, and other numbers give a null one, which is solid. Cap code 2
// gives 2, code 4 gives 1 and others 0; join code 5 gives 2, code 7 gives 0 and others 1. The
// third argument of SetLineAttributes leads to no call. Without the draw mode setting, SetDrawMode
// and SetTransparency make no call either.
INSTANTIATE_TEST_SUITE_P(
    Lines, DynaOperationTest,
    ::testing::Values(
        OpCase{"Width", [](CPDFDynaExport& e) { e.SetLineWidth(2.5); }, {"pdfSetLineWidth(2.5)"}},
        OpCase{"Solid", [](CPDFDynaExport& e) { e.SetLineStyle(0); }, {"pdfSetLineDashPattern(null, 0)"}},
        OpCase{"Dash", [](CPDFDynaExport& e) { e.SetLineStyle(1); }, {"pdfSetLineDashPattern(\"6\", 0)"}},
        OpCase{"Dot", [](CPDFDynaExport& e) { e.SetLineStyle(2); }, {"pdfSetLineDashPattern(\"1 3\", 0)"}},
        OpCase{"DashDot",
               [](CPDFDynaExport& e) { e.SetLineStyle(3); },
               {"pdfSetLineDashPattern(\"6 3 1 3\", 0)"}},
        OpCase{"DashDotDot",
               [](CPDFDynaExport& e) { e.SetLineStyle(4); },
               {"pdfSetLineDashPattern(\"6 3 1 3 1 3\", 0)"}},
        OpCase{"UnknownStyleIsSolid",
               [](CPDFDynaExport& e) { e.SetLineStyle(5); },
               {"pdfSetLineDashPattern(null, 0)"}},
        OpCase{"NegativeStyleIsSolid",
               [](CPDFDynaExport& e) { e.SetLineStyle(-1); },
               {"pdfSetLineDashPattern(null, 0)"}},
        OpCase{"SquareCapsBevelJoins",
               [](CPDFDynaExport& e) { e.SetLineAttributes(2, 5, 99); },
               {"pdfSetLineCapStyle(2)", "pdfSetLineJoinStyle(2)"}},
        OpCase{"RoundCapsMiterJoins",
               [](CPDFDynaExport& e) { e.SetLineAttributes(4, 7, 0); },
               {"pdfSetLineCapStyle(1)", "pdfSetLineJoinStyle(0)"}},
        OpCase{"OtherCodesButtCapsRoundJoins",
               [](CPDFDynaExport& e) { e.SetLineAttributes(0, 0, 0); },
               {"pdfSetLineCapStyle(0)", "pdfSetLineJoinStyle(1)"}},
        OpCase{"DrawModeWithoutTheSetting", [](CPDFDynaExport& e) { e.SetDrawMode(9); }, {}},
        OpCase{"TransparencyWithoutTheSetting", [](CPDFDynaExport& e) { e.SetTransparency(128); }, {}},
        OpCase{"Reserved", [](CPDFDynaExport& e) { e.Reserved(3); }, {}}),
    [](const ::testing::TestParamInfo<OpCase>& info) { return std::string(info.param.name); });

// The argument of pdfClosePath selects the painting: 1 for lines and arcs, 3 for the filled
// circle, 4 for the open one, 5 and 7 for polygons. Rectangles order their corners first: filled
// ones become a five-point polygon, open ones pass width and height, so (1, 2)-(4, 8) gives 3 by
// 6. Arcs turn radians into degrees and the sign of the sweep into a direction, so a sweep of -90
// degrees is passed as direction 1 and 90.
INSTANTIATE_TEST_SUITE_P(
    Paths, DynaOperationTest,
    ::testing::Values(
        OpCase{"Line", [](CPDFDynaExport& e) { e.Line(1, 2, 3, 4); },
               {"pdfMoveTo(1, 2)", "pdfLineTo(3, 4)", "pdfClosePath(1)"}},
        OpCase{"Polyline", [](CPDFDynaExport& e) { e.Polyline(kTriangle, 3); },
               Join(Path({{1, 2}, {3, 4}, {5, 0}}), {"pdfClosePath(1)"})},
        OpCase{"PolylineOfOnePoint", [](CPDFDynaExport& e) { e.Polyline(kTriangle, 1); },
               {"pdfMoveTo(1, 2)", "pdfClosePath(1)"}},
        OpCase{"PolylineWithoutPoints", [](CPDFDynaExport& e) { e.Polyline(kTriangle, 0); }, {}},
        OpCase{"PolylineWithANegativeCount", [](CPDFDynaExport& e) { e.Polyline(kTriangle, -2); }, {}},
        OpCase{"PolylineWithoutAnArray", [](CPDFDynaExport& e) { e.Polyline(nullptr, 3); }, {}},
        OpCase{"PolygonHasAHairlineOutline",
               [](CPDFDynaExport& e) {
                   // A width other than 0 shows that the polygon restores the exporter's own value
                   // and not a fixed one.
                   e.SetLineWidth(2);
                   // Drops the call made by the set-up, so that the expected list starts with the
                   // polygon's hairline.
                   rec::Clear();
                   e.Polygon(kTriangle, 3);
                   // The hairline goes to the library alone. If it were stored in the field, the
                   // width to restore would be lost.
                   EXPECT_EQ(e.lineWidth, 2.0);
               },
               Join(Join({"pdfSetLineWidth(" + D(kHairline) + ")"}, Path({{1, 2}, {3, 4}, {5, 0}})),
                    {"pdfClosePath(5)", "pdfSetLineWidth(2)"})},
        OpCase{"PolygonEvenOdd",
               [](CPDFDynaExport& e) {
                   // SetPolyFillMode makes no library call; it shows only in the painting code, 7
                   // instead of 5. No width was set here, so the restored one is 0.
                   e.SetPolyFillMode(1);
                   e.Polygon(kTriangle, 3);
               },
               Join(Join({"pdfSetLineWidth(" + D(kHairline) + ")"}, Path({{1, 2}, {3, 4}, {5, 0}})),
                    {"pdfClosePath(7)", "pdfSetLineWidth(0)"})},
        OpCase{"PolygonFillModeOtherThanOneIsNonZero",
               [](CPDFDynaExport& e) {
                   // Only mode 1 selects even-odd. Mode 2 paints with the same code as a polygon
                   // with no mode set.
                   e.SetPolyFillMode(2);
                   e.Polygon(kTriangle, 3);
               },
               Join(Join({"pdfSetLineWidth(" + D(kHairline) + ")"}, Path({{1, 2}, {3, 4}, {5, 0}})),
                    {"pdfClosePath(5)", "pdfSetLineWidth(0)"})},
        OpCase{"PolygonWithoutPoints", [](CPDFDynaExport& e) { e.Polygon(kTriangle, 0); }, {}},
        OpCase{"PolygonWithoutAnArray", [](CPDFDynaExport& e) { e.Polygon(nullptr, 5); }, {}},
        OpCase{"FilledRectangleIsAnOrderedPolygon", [](CPDFDynaExport& e) { e.Rectangle(10, 20, 0, 0, true); },
               Join(Join({"pdfSetLineWidth(" + D(kHairline) + ")"}, Path({{0, 0}, {10, 0}, {10, 20}, {0, 20}, {0, 0}})),
                    {"pdfClosePath(5)", "pdfSetLineWidth(0)"})},
        OpCase{"OpenRectangleIsALibraryRectangle", [](CPDFDynaExport& e) { e.Rectangle(10, 20, 0, 0, false); },
               {"pdfRectangle(0, 0, 10, 20, 4)"}},
        OpCase{"OpenRectangleInOrder", [](CPDFDynaExport& e) { e.Rectangle(1, 2, 4, 8, false); },
               {"pdfRectangle(1, 2, 3, 6, 4)"}},
        OpCase{"FilledCircleHasNoOutline", [](CPDFDynaExport& e) { e.Circle(10, 20, 5, true); },
               CircleCalls(10, 20, 5, 3)},
        OpCase{"OpenCircleIsClosedAndStroked", [](CPDFDynaExport& e) { e.Circle(-3, 4.5, 12.25, false); },
               CircleCalls(-3, 4.5, 12.25, 4)},
        OpCase{"ArcCounterClockwise", [](CPDFDynaExport& e) { e.Arc(1, 2, 10, 0, M_PI / 2); },
               {"pdfSetDrawDirection(0)", "pdfDrawArc(1, 2, 10, 0, 90)", "pdfClosePath(1)"}},
        OpCase{"ArcClockwise", [](CPDFDynaExport& e) { e.Arc(0, 0, 10, M_PI, -M_PI / 2); },
               {"pdfSetDrawDirection(1)", "pdfDrawArc(0, 0, 10, 180, 90)", "pdfClosePath(1)"}},
        OpCase{"ArcWithoutSweepIsClockwise", [](CPDFDynaExport& e) { e.Arc(0, 0, 10, 0, 0); },
               {"pdfSetDrawDirection(1)", "pdfDrawArc(0, 0, 10, 0, 0)", "pdfClosePath(1)"}},
        OpCase{"LineArray",
               [](CPDFDynaExport& e) {
                   // Four values make a line, so eight values are two lines. Each starts with its
                   // own move, and one painting call covers them all.
                   const double lines[8] = {0, 0, 1, 1, 2, 2, 3, 0};
                   e.LineArray(lines, 2);
               },
               {"pdfMoveTo(0, 0)", "pdfLineTo(1, 1)", "pdfMoveTo(2, 2)", "pdfLineTo(3, 0)", "pdfClosePath(1)"}},
        OpCase{"LineArrayWithoutLines", [](CPDFDynaExport& e) { e.LineArray(kTriangle, 0); }, {}},
        OpCase{"DotArrayRestoresTheWidth",
               [](CPDFDynaExport& e) {
                   // Gives the width a value that can be recognised when it is restored after the
                   // dots.
                   e.SetLineWidth(0.5);
                   rec::Clear();
                   const double dots[4] = {10, 20, 30, 40};
                   e.DotArray(dots, 2);
               },
               {"pdfSetLineWidth(0.01)", "pdfMoveTo(10, 20)", "pdfLineTo(" + D(10 + 0.01) + ", 20)",
                "pdfMoveTo(30, 40)", "pdfLineTo(" + D(30 + 0.01) + ", 40)", "pdfClosePath(1)",
                "pdfSetLineWidth(0.5)"}},
        OpCase{"DotArrayAfterANewPageRestoresZero",
               [](CPDFDynaExport& e) {
                   // No width has been set, so the field still holds 0 and that is what is
                   // restored.
                   const double dots[2] = {1, 1};
                   e.DotArray(dots, 1);
               },
               {"pdfSetLineWidth(0.01)", "pdfMoveTo(1, 1)", "pdfLineTo(1.01, 1)", "pdfClosePath(1)",
                "pdfSetLineWidth(0)"}},
        OpCase{"DotArrayWithoutDots", [](CPDFDynaExport& e) { e.DotArray(kTriangle, 0); }, {}}),
    [](const ::testing::TestParamInfo<OpCase>& info) { return std::string(info.param.name); });

// Rings of 4 and 3 points, and rings that add nothing.
const double kRings[14] = {0, 0, 10, 0, 10, 10, 0, 10, 2, 2, 4, 2, 3, 4};

// All rings go into one path with a single painting call, so the fill rule applies across rings.
// Unlike Polygon there is no hairline: the codes are 3 and 6, and the line width is left alone.
INSTANTIATE_TEST_SUITE_P(
    PolyPolygons, DynaOperationTest,
    ::testing::Values(
        OpCase{"TwoRingsOneFill",
               [](CPDFDynaExport& e) {
                   // The counts are points in each ring. 4 + 3 = 7 points use up the 14 values of
                   // kRings, and the second ring starts at (2, 2).
                   const int32_t counts[2] = {4, 3};
                   e.PolyPolygon(kRings, counts, 2);
               },
               Join(Join(Path({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), Path({{2, 2}, {4, 2}, {3, 4}})),
                    {"pdfClosePath(3)"})},
        OpCase{"EvenOdd",
               [](CPDFDynaExport& e) {
                   const int32_t counts[2] = {4, 3};
                   // Mode 1 changes the painting code from 3 to 6 and leaves the path as it was.
                   e.SetPolyFillMode(1);
                   e.PolyPolygon(kRings, counts, 2);
               },
               Join(Join(Path({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), Path({{2, 2}, {4, 2}, {3, 4}})),
                    {"pdfClosePath(6)"})},
        OpCase{"EmptyRingsAddNoSubPath",
               [](CPDFDynaExport& e) {
                   // Counts of 0 and -2 are skipped without moving the position in the point
                   // array. The ring of 4 therefore still starts at the first point, and the ring
                   // of 3 at the fifth, (2, 2).
                   const int32_t counts[4] = {0, 4, -2, 3};
                   e.PolyPolygon(kRings, counts, 4);
               },
               Join(Join(Path({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), Path({{2, 2}, {4, 2}, {3, 4}})),
                    {"pdfClosePath(3)"})},
        OpCase{"OnlyEmptyRingsPaintNothing",
               [](CPDFDynaExport& e) {
                   // With no point added there is no path, so the painting call has to be left out
                   // as well.
                   const int32_t counts[2] = {0, 0};
                   e.PolyPolygon(kRings, counts, 2);
               },
               {}},
        OpCase{"NoRings",
               [](CPDFDynaExport& e) {
                   // The number of rings decides: the count of 4 is valid, but with zero rings it
                   // is not used.
                   const int32_t counts[1] = {4};
                   e.PolyPolygon(kRings, counts, 0);
               },
               {}},
        OpCase{"NoCounts", [](CPDFDynaExport& e) { e.PolyPolygon(kRings, nullptr, 2); }, {}},
        OpCase{"NoPoints",
               [](CPDFDynaExport& e) {
                   // A null point array is caught before any call, even though the count asks for
                   // four points.
                   const int32_t counts[1] = {4};
                   e.PolyPolygon(nullptr, counts, 1);
               },
               {}},
        // These stay with the base class: nothing reaches the library.
        OpCase{"UnfilledPolyPolygon",
               [](CPDFDynaExport& e) {
                   const int32_t counts[2] = {4, 3};
                   e.PolyPolyline(kRings, counts, 2);
               },
               {}},
        OpCase{"ClipRegion",
               [](CPDFDynaExport& e) {
                   e.StartClipRegion(kRings, 4);
                   e.EndClipRegion();
               },
               {}},
        OpCase{"TextElement", [](CPDFDynaExport& e) { e.TextElement(0, 0, 10, 10, "text"); }, {}},
        OpCase{"CustomDashes",
               [](CPDFDynaExport& e) {
                   const int32_t dashes[2] = {5, 2};
                   e.SetLineDash(2, dashes);
               },
               {}}),
    [](const ::testing::TestParamInfo<OpCase>& info) { return std::string(info.param.name); });

// Success does not mean that something was drawn: the polyline without points returns S_OK too.
TEST_F(DynaPageTest, OperationsReturnSuccess) {
    const int32_t counts[1] = {3};
    EXPECT_EQ(e.Polygon(kTriangle, 3), S_OK);
    EXPECT_EQ(e.Polyline(kTriangle, 0), S_OK);
    EXPECT_EQ(e.Rectangle(0, 0, 1, 1, true), S_OK);
    EXPECT_EQ(e.Rectangle(0, 0, 1, 1, false), S_OK);
    EXPECT_EQ(e.Circle(0, 0, 1, false), S_OK);
    EXPECT_EQ(e.Arc(0, 0, 1, 0, 1), S_OK);
    EXPECT_EQ(e.PolyPolygon(kTriangle, counts, 1), S_OK);
}

// --- Draw modes and transparency, with the "PDFDrawMode" setting on ---------------------------

class DynaDrawModeTest : public DynaPageTest {
protected:
    // Switches the draw modes on, which creates the states that the tests below select by handle:
    // 1 to 10 for alpha, 11 for darkening and 12 for normal.
    void Prepare(CPDFDynaExport& x) override { x.EnableDrawModes(); }
};

TEST_F(DynaDrawModeTest, ModeNineDarkensAndEveryOtherModeIsNormal) {
    // Selecting a mode makes one call on an existing state and creates none. The value -9 shows
    // that the sign counts, as it gives the normal state and not darkening.
    const struct {
        int32_t mode;
        int32_t state;
    } cases[] = {{9, 11}, {0, 12}, {13, 12}, {-9, 12}};
    for (const auto& c : cases) {
        rec::Clear();
        EXPECT_EQ(e.SetDrawMode(c.mode), S_OK);
        EXPECT_EQ(rec::Calls(),
                  (std::vector<std::string>{"pdfSetExtGState(" + std::to_string(c.state) + ")"}))
            << c.mode;
    }
}

TEST_F(DynaDrawModeTest, DrawModesNeedTransparencyToBeAllowed) {
    // The states already exist here, so it is SetDrawMode itself that has to check the field and
    // stay silent.
    e.transparencyAllowed = 0;
    e.SetDrawMode(9);
    EXPECT_TRUE(rec::Calls().empty());
}

// The rows fit alpha * 10 / 255 rounded down and held between 1 and 10. For example 127 gives
// 4.98, so state 4, and 128 gives 5.02, so state 5. Values from 0 to 25 would give 0 and are
// raised to state 1, and 1000 is held at 10.
TEST_F(DynaDrawModeTest, AlphaSelectsOneOfTenStates) {
    // alphaStates[k] holds handle k + 1 (0.1 ... 1.0).
    const struct {
        int32_t alpha;
        int32_t state; // 0: nothing selected
    } cases[] = {
        {0, 1},   {50, 1},  {51, 2},   {76, 2},    {77, 3},  {101, 3}, {102, 4}, {127, 4},
        {128, 5}, {152, 5}, {153, 6},  {178, 6},   {179, 7}, {203, 7}, {204, 8}, {229, 8},
        {230, 9}, {254, 9}, {255, 10}, {1000, 10}, {-1, 0},  {-25, 0}, {-26, 0}, {-1000, 0},
    };
    for (const auto& c : cases) {
        rec::Clear();
        EXPECT_EQ(e.SetTransparency(c.alpha), S_OK);
        // State 0 is not a handle: it stands for an empty recording, so a negative alpha leaves
        // the state chosen before in force.
        const std::vector<std::string> expected =
            c.state == 0 ? std::vector<std::string>{}
                         : std::vector<std::string>{"pdfSetExtGState(" + std::to_string(c.state) + ")"};
        EXPECT_EQ(rec::Calls(), expected) << c.alpha;
    }
}

} // namespace
