// The receivers' coordinates and shapes: the mapping to points with the flip table, integer
// truncation in the integer twin, every shape, and the refusals of counts and arrays that the
// back end could not read.
#include "VectorTestSupport.h"

#include <climits>
#include <cmath>
#include <limits>

namespace kvtest {
namespace {

constexpr double kPi = 3.14159265358979323846;

template <class R> using ShapesTest = TwinTest<R>;
TYPED_TEST_SUITE(ShapesTest, Twins);

struct Page {
    double scale = 1.0;
    int32_t originX = 0, originY = 0;
    BOOL flipY = 0;
    double mediaMaxY = 0.0;
};

template <class Fixture> auto* MakeOnPage(Fixture* f, const Page& page) {
    f->backEnd.scale = page.scale;
    f->backEnd.originX = page.originX;
    f->backEnd.originY = page.originY;
    BlockOptions o;
    o.flipY = page.flipY;
    o.mediaMaxY = page.mediaMaxY;
    return f->Make(o);
}

// Single points: 32-bit sums and a flip truncated to whole units in the integer twin; the double
// twin never mirrors a shape.
TYPED_TEST(ShapesTest, PointsMapToPagePoints) {
    using Coord = typename TestFixture::Coord;
    struct Case {
        const char* what;
        Page page;
        Coord x1, y1, x2, y2;
        const char* integerLine;
        const char* doubleLine;
    };
    const Case cases[] = {
        {"scale", {2.0, 0, 0, 0, 0.0}, 10, 20, 30, 40, "Line(5, 10, 15, 20)", "Line(5, 10, 15, 20)"},
        {"origin", {10.0, 100, -50, 0, 0.0}, 10, 20, 30, 40, "Line(11, -3, 13, -1)", "Line(11, -3, 13, -1)"},
        // The flip: 1001.6 - 1 = 1000.6 is truncated to 1000 before the origin comes off.
        {"flipped", {2.0, 0, -50, 1, 1001.6}, 0, 1, 4, 3, "Line(0, 525, 2, 524)", "Line(0, -24.5, 2, -23.5)"},
        {"flipped below zero", {1.0, 0, 0, 1, 10.5}, 0, 20, 0, 0, "Line(0, -9, 0, 10)", "Line(0, 20, 0, 0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* v = MakeOnPage(this, c.page);
        EXPECT_EQ(v->AppendLine(c.x1, c.y1, c.x2, c.y2), S_OK);
        EXPECT_TRUE(CallsAre(this->backEnd, {TestFixture::kInteger ? c.integerLine : c.doubleLine}));
    }
}

TYPED_TEST(ShapesTest, PointIsAShortStroke) {
    auto* v = MakeOnPage(this, {2.0, 0, 0, 0, 0.0});
    EXPECT_EQ(v->AppendPoint(10, 20), S_OK);
    EXPECT_TRUE(CallsAre(this->backEnd, {"Line(5, 10, 5.01, 10)"}));
}

TEST(IntegerShapes, SumsWrapAndFlipsSaturateInThirtyTwoBits) {
    RecordingExport backEnd;
    backEnd.originX = 1;
    BlockOptions o;
    o.flipY = 1;
    o.mediaMaxY = 1e12;
    auto v = MakeReceiver<CKvSaveVectorData>(&backEnd, o);
    v->AppendPoint(INT_MAX, 0);
    EXPECT_TRUE(CallsAre(backEnd, {"Line(-2147483648, 2147483647, -2147483647.99, 2147483647)"}));
}

TYPED_TEST(ShapesTest, RectanglesAndCircles) {
    auto* v = MakeOnPage(this, {2.0, 10, 0, 1, 100.0});
    EXPECT_EQ(v->AppendRectangle(10, 20, 0, 0, VARIANT_TRUE), S_OK);
    EXPECT_EQ(v->AppendRectangle(0, 0, 10, 20, VARIANT_FALSE), S_OK);
    EXPECT_EQ(v->AppendCircle(10, 20, 30, VARIANT_FALSE), S_OK);
    EXPECT_EQ(v->AppendCircle(10, 20, 30, 1), S_OK) << "any non-zero Filled fills";
    if (TestFixture::kInteger)
        EXPECT_TRUE(CallsAre(this->backEnd, {"Rectangle(10, 40, 5, 50, 1)", "Rectangle(5, 50, 10, 40, 0)",
                                             "Circle(10, 40, 15, 0)", "Circle(10, 40, 15, 1)"}));
    else
        EXPECT_TRUE(CallsAre(this->backEnd, {"Rectangle(10, 10, 5, 0, 1)", "Rectangle(5, 0, 10, 10, 0)",
                                             "Circle(10, 10, 15, 0)", "Circle(10, 10, 15, 1)"}));
}

// Which calls pass the back end's result on, and which answer S_OK whatever it says.
TYPED_TEST(ShapesTest, BackEndResults) {
    using Coord = typename TestFixture::Coord;
    this->backEnd.result = E_FAIL;
    auto* v = this->Make();
    Coord points[6] = {0, 0, 10, 0, 10, 10};
    LONG rings[1] = {3};
    EXPECT_EQ(v->AppendPoint(1, 2), S_OK);
    EXPECT_EQ(v->AppendLine(1, 2, 3, 4), S_OK);
    EXPECT_EQ(v->AppendRectangle(1, 2, 3, 4, VARIANT_TRUE), E_FAIL);
    EXPECT_EQ(v->AppendCircle(1, 2, 3, VARIANT_TRUE), E_FAIL);
    EXPECT_EQ(v->AppendEllipse(1, 2, 3, 4, 0, VARIANT_TRUE), E_FAIL);
    EXPECT_EQ(ArcOf(v, 1, 2, 3, 3, 0, 90, 0), E_FAIL);
    EXPECT_EQ(ArcOf(v, 1, 2, 3, 4, 0, 90, 0), E_FAIL);
    EXPECT_EQ(v->AppendPolygon(3, points, VARIANT_TRUE), E_FAIL);
    EXPECT_EQ(v->AppendPolygon(3, points, VARIANT_FALSE), E_FAIL);
    EXPECT_EQ(v->AppendPolyPolygon(1, rings, 3, points, VARIANT_TRUE), E_FAIL);
    EXPECT_EQ(v->AppendPolyPolygon(1, rings, 3, points, VARIANT_FALSE), E_FAIL);
    if constexpr (!TestFixture::kInteger) {
        double lines[4] = {0, 0, 1, 1};
        EXPECT_EQ(v->AppendLineArray(1, lines), E_FAIL);
        EXPECT_EQ(v->AppendDotArray(2, lines), S_OK);
    }
}

// Arrays: in the integer twin x is a 32-bit sum and y is mirrored in double, untruncated.
TYPED_TEST(ShapesTest, PolygonsMapTheirPointsAsAnArray) {
    using Coord = typename TestFixture::Coord;
    auto* v = MakeOnPage(this, {2.0, 0, -50, 1, 1001.6});
    Coord points[4] = {0, 1, 4, 3};
    EXPECT_EQ(v->AppendPolygon(2, points, VARIANT_FALSE), S_OK);
    EXPECT_TRUE(CallsAre(this->backEnd, {TestFixture::kInteger ? "Polyline(2, 0, 525.3, 2, 524.3)"
                                                               : "Polyline(2, 0, -24.5, 2, -23.5)"}));
}

// Fills: the integer twin draws them with line width 0 and then restores its width.
TYPED_TEST(ShapesTest, FilledPolygons) {
    using Coord = typename TestFixture::Coord;
    auto* v = this->Make();
    v->AppendLineWidth(3);
    this->backEnd.Clear();
    Coord points[6] = {0, 0, 10, 0, 10, 10};
    EXPECT_EQ(v->AppendPolygon(3, points, VARIANT_TRUE), S_OK);
    EXPECT_EQ(v->AppendPolygon(0, points, VARIANT_FALSE), S_OK) << "an empty array with count 0";
    const char* polygon = "Polygon(3, 0, 0, 10, 0, 10, 10)";
    if (TestFixture::kInteger)
        EXPECT_TRUE(CallsAre(this->backEnd, {"SetLineWidth(0)", polygon, "SetLineWidth(3)", "Polyline(0)"}));
    else
        EXPECT_TRUE(CallsAre(this->backEnd, {polygon, "Polyline(0)"}));
}

TYPED_TEST(ShapesTest, PolyPolygons) {
    using Coord = typename TestFixture::Coord;
    auto* v = this->Make();
    v->AppendLineWidth(2);
    this->backEnd.Clear();
    // A square with a triangular hole; one spare point that no ring counts.
    Coord points[16] = {0, 0, 10, 0, 10, 10, 0, 10, 2, 2, 4, 2, 3, 4, 99, 99};
    LONG rings[2] = {4, 3};
    EXPECT_EQ(v->AppendPolyPolygon(2, rings, 8, points, VARIANT_TRUE), S_OK);
    EXPECT_EQ(v->AppendPolyPolygon(2, rings, 8, points, VARIANT_FALSE), S_OK);
    const char* points7 = "2, 4, 3, 0, 0, 10, 0, 10, 10, 0, 10, 2, 2, 4, 2, 3, 4)";
    std::vector<std::string> expected;
    if (TestFixture::kInteger)
        expected.push_back("SetLineWidth(0)");
    expected.push_back(std::string("PolyPolygon(") + points7);
    if (TestFixture::kInteger)
        expected.push_back("SetLineWidth(2)");
    expected.push_back(std::string("PolyPolyline(") + points7);
    EXPECT_TRUE(CallsAre(this->backEnd, expected));
}

// Counts and arrays that would make the back end read what is not there are refused, with
// nothing sent.
TYPED_TEST(ShapesTest, ArraysTheBackEndCouldNotReadAreRefused) {
    using Coord = typename TestFixture::Coord;
    Coord points[8] = {0, 0, 10, 0, 10, 10, 0, 10};
    struct Case {
        const char* what;
        LONG rings;
        std::vector<LONG> counts;
        bool nullCounts;
        LONG total;
        bool nullPoints;
        HRESULT result;
    };
    const Case cases[] = {
        {"rings within the points", 2, {2, 1}, false, 4, false, S_OK},
        {"no rings", 0, {}, true, 0, true, S_OK},
        {"a negative ring", 2, {5, -1}, false, 4, false, E_INVALIDARG},
        {"rings beyond the points", 2, {3, 2}, false, 4, false, E_INVALIDARG},
        {"rings that overflow 32 bits", 2, {INT_MAX, INT_MAX}, false, 4, false, E_INVALIDARG},
        {"a negative number of rings", -1, {4}, false, 4, false, E_INVALIDARG},
        {"no ring counts", 1, {}, true, 4, false, E_POINTER},
        {"no points", 1, {4}, false, 4, true, E_POINTER},
        {"a negative total", 1, {4}, false, -4, false, E_OUTOFMEMORY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (VARIANT_BOOL filled : {VARIANT_TRUE, VARIANT_FALSE}) {
            auto* v = this->Make();
            std::vector<LONG> counts = c.counts;
            counts.push_back(0);
            EXPECT_EQ(v->AppendPolyPolygon(c.rings, c.nullCounts ? nullptr : counts.data(), c.total,
                                           c.nullPoints ? nullptr : points, filled),
                      c.result);
            if (FAILED(c.result)) {
                EXPECT_TRUE(CallsAre(this->backEnd, {}));
            }
        }
    }
    auto* v = this->Make();
    EXPECT_EQ(v->AppendPolygon(-1, points, VARIANT_TRUE), E_OUTOFMEMORY);
    EXPECT_EQ(v->AppendPolygon(2, nullptr, VARIANT_TRUE), E_POINTER);
    // A huge count without points: the pointer answers before anything is sized by the count.
    EXPECT_EQ(v->AppendPolygon(0x40000001, nullptr, VARIANT_TRUE), E_POINTER);
    EXPECT_EQ(v->AppendPolygon(0, nullptr, VARIANT_FALSE), S_OK);
    EXPECT_TRUE(CallsAre(this->backEnd, {"Polyline(0)"}));
}

// The outline of an ellipse: 90 segments and the first point again.
template <class Coord> std::vector<double> Outline(const RecordedCall& call) {
    EXPECT_EQ(call.args.at(0), 91);
    return std::vector<double>(call.args.begin() + 1, call.args.end());
}

TYPED_TEST(ShapesTest, EllipseOutlines) {
    auto* v = this->Make();
    EXPECT_EQ(v->AppendEllipse(100, 50, 10, 5, 0, VARIANT_FALSE), S_OK);
    ASSERT_EQ(this->backEnd.calls.size(), 1u);
    EXPECT_EQ(this->backEnd.calls[0].name, "Polyline");
    std::vector<double> p = Outline<typename TestFixture::Coord>(this->backEnd.calls[0]);
    ASSERT_EQ(p.size(), 182u);
    EXPECT_EQ(p[0], 110);
    EXPECT_EQ(p[1], 50);
    EXPECT_EQ(p[180], p[0]);
    EXPECT_EQ(p[181], p[1]);
    const double a = 2 * kPi / 90; // the second point, 4 degrees on
    if (TestFixture::kInteger) {
        // Whole drawing units, truncated toward zero.
        EXPECT_EQ(p[2], 109);
        EXPECT_EQ(p[3], 50);
        EXPECT_EQ(p[2 * 46], 90) << "90.02 truncated to a whole unit";
        for (double coordinate : p)
            EXPECT_EQ(coordinate, std::trunc(coordinate));
    } else {
        EXPECT_DOUBLE_EQ(p[2], 100 + 10 * std::cos(a));
        EXPECT_DOUBLE_EQ(p[3], 50 + 5 * std::sin(a));
    }
}

TYPED_TEST(ShapesTest, EllipseRotationIsInRadians) {
    auto* v = this->Make();
    EXPECT_EQ(v->AppendEllipse(0, 0, 1000, 500, 0.5f, VARIANT_FALSE), S_OK);
    std::vector<double> p = Outline<typename TestFixture::Coord>(this->backEnd.calls.at(0));
    const double r = double(0.5f);
    const double x = 1000 * std::cos(r), y = 1000 * std::sin(r);
    EXPECT_EQ(p[0], TestFixture::kInteger ? std::trunc(x) : x);
    EXPECT_EQ(p[1], TestFixture::kInteger ? std::trunc(y) : y);
}

TEST(IntegerShapes, FlippedEllipseMirrorsOnlyItsCenter) {
    RecordingExport backEnd;
    backEnd.originY = -50;
    BlockOptions o;
    o.flipY = 1;
    o.mediaMaxY = 100.5;
    auto v = MakeReceiver<CKvSaveVectorData>(&backEnd, o);
    EXPECT_EQ(v->AppendEllipse(0, 10, 10, 5, 0, VARIANT_FALSE), S_OK);
    std::vector<double> p = Outline<LONG>(backEnd.calls.at(0));
    // The center 100.5 - 10 truncated to 90; the origin comes off once.
    EXPECT_EQ(p[1], 140);
    // 88 degrees on, the outline lies above the center: rotations stay counterclockwise.
    EXPECT_EQ(p[2 * 22 + 1], 144);
}

TEST(IntegerShapes, EllipseWithoutRadiiIsAPointAtWidthZero) {
    RecordingExport backEnd;
    BlockOptions o;
    o.flipY = 1;
    o.mediaMaxY = 100.0;
    auto v = MakeReceiver<CKvSaveVectorData>(&backEnd, o);
    v->AppendLineWidth(3);
    backEnd.Clear();
    EXPECT_EQ(v->AppendEllipse(10, 20, 0, 0, 0, VARIANT_TRUE), S_OK);
    EXPECT_TRUE(CallsAre(backEnd, {"SetLineWidth(0)", "Line(10, 80, 10.01, 80)", "SetLineWidth(3)"}));

    // In a suppressed block only the two widths are sent.
    o.skipDrawing = 1;
    v = MakeReceiver<CKvSaveVectorData>(&backEnd, o);
    backEnd.Clear();
    EXPECT_EQ(v->AppendEllipse(10, 20, 0, 0, 0, VARIANT_TRUE), S_OK);
    EXPECT_EQ(v->AppendEllipse(10, 20, 5, 5, 0, VARIANT_TRUE), S_OK);
    EXPECT_TRUE(CallsAre(backEnd, {"SetLineWidth(0)", "SetLineWidth(0)"}));
}

TEST(DoubleShapes, EllipseWithoutRadiiIsAnOutlineOfEqualPoints) {
    RecordingExport backEnd;
    auto v = MakeReceiver<CKvSaveVectorDataD>(&backEnd);
    EXPECT_EQ(v->AppendEllipse(10, 20, 0, 0, 0, VARIANT_TRUE), S_OK);
    ASSERT_EQ(backEnd.calls.size(), 1u) << "no width change around the fill";
    EXPECT_EQ(backEnd.calls[0].name, "Polygon");
    std::vector<double> p = Outline<double>(backEnd.calls[0]);
    for (size_t i = 0; i < p.size(); i += 2) {
        EXPECT_EQ(p[i], 10);
        EXPECT_EQ(p[i + 1], 20);
    }
}

TEST(IntegerShapes, FilledEllipseIsDrawnAtWidthZero) {
    RecordingExport backEnd;
    auto v = MakeReceiver<CKvSaveVectorData>(&backEnd);
    v->AppendLineWidth(2);
    backEnd.Clear();
    EXPECT_EQ(v->AppendEllipse(10, 20, 5, 0, 0, VARIANT_TRUE), S_OK);
    ASSERT_EQ(backEnd.calls.size(), 3u);
    EXPECT_EQ(backEnd.calls[0].Text(), "SetLineWidth(0)");
    EXPECT_EQ(backEnd.calls[1].name, "Polygon");
    EXPECT_EQ(backEnd.calls[1].args[2], 20) << "one radius 0: a flat outline";
    EXPECT_EQ(backEnd.calls[2].Text(), "SetLineWidth(2)");
}

// Arc angles in the twin's precision: the integer twin's are floats.
template <class Angle> double Radians(double degrees) {
    return double(Angle(degrees * kPi / 180.0));
}

TYPED_TEST(ShapesTest, CircularArcGoesToTheBackEndInRadians) {
    using Angle = std::conditional_t<TestFixture::kInteger, float, double>;
    auto* v = MakeOnPage(this, {2.0, 0, 0, 0, 0.0});
    EXPECT_EQ(ArcOf(v, 10, 20, 30, 30, 30, -45, 0), S_OK);
    EXPECT_TRUE(
        CallsAre(this->backEnd, {CallText("Arc", {5, 10, 15, Radians<Angle>(30), Radians<Angle>(-45)})}));
}

TYPED_TEST(ShapesTest, EllipticArcsAreFlattenedInFiveDegreeSegments) {
    using Angle = std::conditional_t<TestFixture::kInteger, float, double>;
    struct Case {
        const char* what;
        double start, span, rotation;
        LONG radiusY;
        int points;
    };
    const Case cases[] = {
        {"4 degrees: one segment", 10, 4, 0, 50, 2},
        {"12 degrees: two segments", 0, 12, 0, 50, 3},
        {"-90 degrees: clockwise", 90, -90, 0, 50, 19},
        {"a full turn", 0, 360, 0, 50, 73},
        {"equal radii with a rotation", 0, 90, 1, 100, 19},
        {"a rotation of half a degree", 20, 30, 0.5, 50, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* v = this->Make();
        EXPECT_EQ(ArcOf(v, 1000, 2000, 100, c.radiusY, c.start, c.span, c.rotation), S_OK);
        ASSERT_EQ(this->backEnd.calls.size(), 1u);
        const RecordedCall& call = this->backEnd.calls[0];
        ASSERT_EQ(call.name, "Polyline");
        ASSERT_EQ(call.args[0], c.points);
        ASSERT_EQ(call.args.size(), size_t(1 + 2 * c.points));
        // Point i lies at the angle start + i * step on the ellipse, turned by the rotation in
        // degrees; the last one at the exact end angle.
        const Angle start = Angle(Radians<Angle>(c.start)), span = Angle(Radians<Angle>(c.span));
        const Angle step = span / Angle(c.points - 1);
        const double r = double(Angle(c.rotation)) * kPi / 180.0;
        Angle a = start;
        for (int i = 0; i < c.points; ++i, a += step) {
            double angle = i == c.points - 1 ? double(Angle(start + span)) : double(a);
            double dx = 100 * std::cos(angle), dy = c.radiusY * std::sin(angle);
            double x = 1000 + dx * std::cos(r) - dy * std::sin(r),
                   y = 2000 + dx * std::sin(r) + dy * std::cos(r);
            EXPECT_NEAR(call.args[1 + 2 * i], x, 1e-9) << i;
            EXPECT_NEAR(call.args[2 + 2 * i], y, 1e-9) << i;
        }
    }
}

TYPED_TEST(ShapesTest, ArcsWithoutAFiniteSpanAreRefused) {
    const double inf = std::numeric_limits<double>::infinity(),
                 nan = std::numeric_limits<double>::quiet_NaN();
    auto* v = this->Make();
    for (LONG radiusY : {30, 40}) {
        EXPECT_EQ(ArcOf(v, 0, 0, 30, radiusY, 0, inf, 0), E_INVALIDARG);
        EXPECT_EQ(ArcOf(v, 0, 0, 30, radiusY, 0, -inf, 0), E_INVALIDARG);
        EXPECT_EQ(ArcOf(v, 0, 0, 30, radiusY, 0, nan, 0), E_INVALIDARG);
    }
    EXPECT_TRUE(CallsAre(this->backEnd, {}));
}

// A span beyond one turn only retraces the arc: it is drawn as one turn in its direction, with
// no more points than a full turn needs, however large the host's number.
TYPED_TEST(ShapesTest, SpansBeyondOneTurnDrawOneTurn) {
    using Angle = std::conditional_t<TestFixture::kInteger, float, double>;
    for (double span : {361.0, 1e8, 1e9, 1e30, -2147483648.0, -1e30}) {
        SCOPED_TRACE(span);
        const double turn = span > 0 ? 360.0 : -360.0;
        auto* v = this->Make();
        EXPECT_EQ(ArcOf(v, 0, 0, 30, 40, 10, span, 0), S_OK);
        ASSERT_EQ(this->backEnd.calls.size(), 1u);
        EXPECT_EQ(this->backEnd.calls[0].name, "Polyline");
        EXPECT_EQ(this->backEnd.calls[0].args[0], 73) << "72 segments of 5 degrees";
        this->backEnd.Clear();
        EXPECT_EQ(ArcOf(v, 0, 0, 30, 30, 10, span, 0), S_OK);
        EXPECT_TRUE(
            CallsAre(this->backEnd, {CallText("Arc", {0, 0, 30, Radians<Angle>(10), Radians<Angle>(turn)})}));
        this->backEnd.Clear();
    }
}

TEST(DoubleShapes, LineAndDotArrays) {
    RecordingExport backEnd;
    backEnd.scale = 2.0;
    backEnd.originX = 10;
    backEnd.originY = -10;
    BlockOptions o;
    o.flipY = 1; // never reaches shapes of the double twin
    o.mediaMaxY = 500;
    auto v = MakeReceiver<CKvSaveVectorDataD>(&backEnd, o);
    double lines[8] = {0, 10, 10, 10, 20, 30, 40, 50};
    EXPECT_EQ(v->AppendLineArray(2, lines), S_OK);
    EXPECT_EQ(v->AppendDotArray(3, lines), S_OK);
    EXPECT_EQ(v->AppendLineArray(0, nullptr), S_OK);
    EXPECT_TRUE(CallsAre(backEnd, {"LineArray(2, 5, 0, 10, 0, 15, 10, 25, 20)",
                                   "DotArray(3, 5, 0, 10, 0, 15, 10)", "LineArray(0)"}));
    backEnd.Clear();
    EXPECT_EQ(v->AppendLineArray(-1, lines), E_OUTOFMEMORY);
    EXPECT_EQ(v->AppendDotArray(-1, lines), E_OUTOFMEMORY);
    EXPECT_EQ(v->AppendLineArray(1, nullptr), E_POINTER);
    EXPECT_EQ(v->AppendDotArray(1, nullptr), E_POINTER);
    // Huge counts without points: the pointer answers before anything is sized by the count
    // (the lines' count is too large to size at all, yet the missing pointer is what is said).
    EXPECT_EQ(v->AppendDotArray(0x40000001, nullptr), E_POINTER);
    EXPECT_EQ(v->AppendLineArray(0x7FFFFFFF, nullptr), E_POINTER);
    // Twice 2^30 lines' points do not fit a 32-bit count: refused before anything is read.
    EXPECT_EQ(v->AppendLineArray(1 << 30, lines), E_OUTOFMEMORY);
    EXPECT_TRUE(CallsAre(backEnd, {}));
}

// The double twin drops the strokes of a text that a font has drawn, inside the vector-text
// bracket; the integer twin has no such rule.
TYPED_TEST(ShapesTest, VectorTextStrokesAreDroppedAfterAFont) {
    using Coord = typename TestFixture::Coord;
    Coord points[6] = {0, 0, 10, 0, 10, 10};
    LONG rings[1] = {3};
    auto draw = [&](typename TestFixture::Interface* v) {
        v->AppendLine(0, 0, 1, 1);
        v->AppendPolygon(3, points, VARIANT_FALSE);
        v->AppendPolyPolygon(1, rings, 3, points, VARIANT_FALSE);
        v->AppendEllipse(0, 0, 0, 0, 0, VARIANT_FALSE);
        v->AppendPoint(0, 0);
        v->AppendRectangle(0, 0, 1, 1, VARIANT_FALSE);
        v->AppendCircle(0, 0, 1, VARIANT_FALSE);
        ArcOf(v, 0, 0, 1, 1, 0, 90, 0);
    };
    std::vector<std::string> all = {"Line", "Polyline",  "PolyPolyline", "Polyline",
                                    "Line", "Rectangle", "Circle",       "Arc"};
    if (TestFixture::kInteger) // the integer twin's ellipse without radii is a point at width 0
        all = {"Line",         "Polyline", "PolyPolyline", "SetLineWidth", "Line",
               "SetLineWidth", "Line",     "Rectangle",    "Circle",       "Arc"};
    auto names = [&] {
        std::vector<std::string> out;
        for (const RecordedCall& call : this->backEnd.calls)
            out.push_back(call.name);
        this->backEnd.Clear();
        return out;
    };

    auto* v = this->Make();
    v->PutAttribute(CComBSTR(u"TrueTypeAndVectorText"), Bool(VARIANT_TRUE));
    v->AppendVectorTextStart();
    this->Receiver()->FontSet = 1; // as a font given inside the bracket sets it
    draw(v);
    if (TestFixture::kInteger)
        EXPECT_EQ(names(), all);
    else
        EXPECT_EQ(names(), (std::vector<std::string>{"Line", "Rectangle", "Circle", "Arc"}));
    v->AppendVectorTextEnd();
    if (!TestFixture::kInteger) {
        EXPECT_EQ(this->Receiver()->FontSet, 0) << "the bracket's end forgets the font";
    }
    this->Receiver()->FontSet = 1;
    draw(v);
    EXPECT_EQ(names(), all) << "outside the bracket everything draws";

    // Without the block attribute the strokes stay.
    v = this->Make();
    v->AppendVectorTextStart();
    this->Receiver()->FontSet = 1;
    draw(v);
    EXPECT_EQ(names(), all);
}

TEST(DoubleShapes, VectorTextRuleLeavesArraysAlone) {
    RecordingExport backEnd;
    auto v = MakeReceiver<CKvSaveVectorDataD>(&backEnd);
    v->PutAttribute(CComBSTR(u"TrueTypeAndVectorText"), Bool(VARIANT_TRUE));
    v->AppendVectorTextStart();
    Object(v.p)->FontSet = 1;
    double points[4] = {0, 0, 1, 1};
    v->AppendLineArray(1, points);
    v->AppendDotArray(2, points);
    EXPECT_TRUE(CallsAre(backEnd, {"LineArray(1, 0, 0, 1, 1)", "DotArray(2, 0, 0, 1, 1)"}));
}

} // namespace
} // namespace kvtest
