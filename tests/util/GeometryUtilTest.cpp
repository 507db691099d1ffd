// Geometry and colour routines: rotated extents, distances, polygon measures, the 45-degree
// snap, the point-in-polygon test, the contrast colour and the resolution scale.
#include "GeometryUtil.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

namespace {

// The arc tests take their angles in radians as multiples of this, while the extent tests pass
// degrees. The 30-degree extent row uses kPi / 6 only to compute its expected cosine.
constexpr double kPi = 3.141592653589793;
// Tolerance for results that pass through sines, cosines and square roots. Tests whose values are
// exact use EXPECT_EQ or EXPECT_DOUBLE_EQ instead.
constexpr double kEps = 1e-9;

// The angle is in degrees. The sizes before and after the turn share one row, because the function
// overwrites its width and height arguments.
struct ExtentCase {
    double angle, width, height, rotatedWidth, rotatedHeight;
};

TEST(GetRotatedExtent, GivesTheBoundingBoxOfTheTurnedRectangle) {
    // A 10 by 10 square turned by 45 degrees measures 10 * 0.7071 + 10 * 0.7071 = 14.142 each way,
    // which is its diagonal.
    const double diagonal = 10.0 * std::sqrt(2.0);
    // Quarter turns swap the sides or leave them, and the sign of the angle makes no difference.
    // The 30-degree row gives 3.464 + 1 = 4.464 by 2 + 1.732 = 3.732, so a swapped sine and cosine
    // would show up there, which the 45-degree rows cannot reveal.
    const ExtentCase cases[] = {
        {0, 20, 10, 20, 10},
        {180, 20, 10, 20, 10},
        {360, 20, 10, 20, 10},
        {90, 20, 10, 10, 20},
        {270, 20, 10, 10, 20},
        {-90, 20, 10, 10, 20},
        {45, 10, 10, diagonal, diagonal},
        {-45, 10, 10, diagonal, diagonal},
        // |w cos a| + |h sin a| by |w sin a| + |h cos a|
        {30, 4, 2, 4 * std::cos(kPi / 6) + 2 * 0.5, 4 * 0.5 + 2 * std::cos(kPi / 6)},
        {0, 0, 0, 0, 0},
        // Negative sizes give the size of their magnitude.
        {0, -20, -10, 20, 10},
    };
    for (const ExtentCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.angle << " degrees, " << c.width << " x " << c.height);
        // Each row needs writable copies, since the call replaces w and h with the extent of the
        // turned rectangle.
        double w = c.width, h = c.height;
        EXPECT_EQ(GetRotatedExtent(c.angle, w, h), 1);
        EXPECT_NEAR(w, c.rotatedWidth, kEps);
        EXPECT_NEAR(h, c.rotatedHeight, kEps);
    }
}

// Integer counterpart of ExtentCase: the angle stays a double, only the sizes are whole numbers.
struct ExtentIntCase {
    double angle;
    int width, height, rotatedWidth, rotatedHeight;
};

TEST(GetRotatedExtentInt, TruncatesTowardZero) {
    // 10 by 10 at 45 degrees is 14.14, cut to 14. INT_MAX at 45 degrees would be about 3.04e9,
    // beyond an int, so both sides stop at INT_MAX.
    const ExtentIntCase cases[] = {
        {45, 10, 10, 14, 14},
        {0, 7, 3, 7, 3},
        {90, 7, 3, 3, 7},
        {30, 100, 0, 86, 50}, // 86.60..., 50.000...
        // Held to the int range instead of overflowing.
        {45, INT_MAX, INT_MAX, INT_MAX, INT_MAX},
    };
    for (const ExtentIntCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.angle << " degrees, " << c.width << " x " << c.height);
        int w = c.width, h = c.height;
        EXPECT_EQ(GetRotatedExtentInt(c.angle, w, h), 1);
        // Rounding of the 90-degree case may fall just below the whole number.
        EXPECT_NEAR(w, c.rotatedWidth, c.angle == 90 ? 1 : 0);
        // A tolerance of 0 demands equality, so at every other angle the whole numbers must match
        // exactly. For 7 by 3 at 90 degrees a height of 6 to 8 passes.
        EXPECT_NEAR(h, c.rotatedHeight, c.angle == 90 ? 1 : 0);
    }
}

// The point comes first, then the start and the end of the segment, in the order of the function's
// parameters.
struct SegmentCase {
    const char* what;
    double x, y, x1, y1, x2, y2, distance;
};

TEST(DistancePointToSegment, MeasuresToTheNearestPointOfTheSegment) {
    // The two "beyond" rows tell a segment from an endless line: (-3, 4) is 4 away from the line
    // but 5 from the start, by the 3-4-5 triangle. In the diagonal row the nearest point is (1,
    // 1), hence the square root of 2. A segment of zero length has no direction, so the distance
    // to its start is expected.
    const SegmentCase cases[] = {
        {"zero length measures to the start", 3, 4, 0, 0, 0, 0, 5},
        {"beyond the start", -3, 4, 0, 0, 10, 0, 5},
        {"beyond the end", 13, 4, 0, 0, 10, 0, 5},
        {"above the middle", 5, 4, 0, 0, 10, 0, 4},
        {"below the middle", 5, -4, 0, 0, 10, 0, 4},
        {"over the start", 0, 4, 0, 0, 10, 0, 4},
        {"over the end", 10, 4, 0, 0, 10, 0, 4},
        {"on the segment", 7, 0, 0, 0, 10, 0, 0},
        {"diagonal", 0, 2, 0, 0, 2, 2, std::sqrt(2.0)},
        {"reversed segment, beyond its end", -3, 4, 10, 0, 0, 0, 5},
    };
    for (const SegmentCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(DistancePointToSegment(c.x, c.y, c.x1, c.y1, c.x2, c.y2), c.distance, kEps);
    }
}

// The second pair differs by 3 and 4, so negative coordinates must give the same 5 as the first.
// Equal points give exactly 0.
TEST(DistancePointToPoint, IsTheEuclideanDistance) {
    EXPECT_DOUBLE_EQ(DistancePointToPoint(0, 0, 3, 4), 5.0);
    EXPECT_DOUBLE_EQ(DistancePointToPoint(-1, -1, 2, 3), 5.0);
    EXPECT_DOUBLE_EQ(DistancePointToPoint(2, 2, 2, 2), 0.0);
}

struct CircleCase {
    const char* what;
    double x, y, cx, cy, r, distance;
};

// The distance is the absolute difference between the radius and the distance to the centre, so it
// is positive inside as well: 3 from the centre of a circle of radius 5 gives 2. For the
// off-centre circle, (4, 5) is 5 from (1, 1), less the radius 2 makes 3.
TEST(DistancePointToCircle, MeasuresToTheNearestPointOfTheCircle) {
    const CircleCase cases[] = {
        {"outside", 10, 0, 0, 0, 5, 5},
        {"inside", 0, 3, 0, 0, 5, 2},
        {"on it", 3, 4, 0, 0, 5, 0},
        {"the centre is r away", 1, 1, 1, 1, 5, 5},
        {"off-centre circle", 4, 5, 1, 1, 2, 3},
    };
    for (const CircleCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(DistancePointToCircle(c.x, c.y, c.cx, c.cy, c.r), c.distance, kEps);
    }
}

// Start and sweep are in radians. Centre and radius are fixed in the call below, and a negative
// distance marks the row whose expected value is computed in the loop.
struct ArcCase {
    const char* what;
    double x, y, start, sweep, distance;
};

TEST(DistancePointToArc, MeasuresToTheArcOrItsNearerEnd) {
    // Arcs of radius 1 about the origin.
    const ArcCase cases[] = {
        {"within the sweep", 0, 2, 0, kPi, 1},
        {"before the start goes to the start", 2, 1, kPi / 2, kPi / 2, 2},
        {"beyond the end goes to the end", 2, -0.0001, kPi / 2, kPi / 2, 3},
        {"after the end goes to the end", 0, -2, 0, kPi / 2, std::hypot(0.0, 3.0)},
        {"negative sweep swaps the ends", 0, 2, kPi, -kPi / 2, 1},
        {"negative start gets 2 pi once", 0, -2, -kPi / 2, kPi / 4, 1},
        // An arc across angle 0 ends above 2 pi: a direction just past 0 counts as before its start.
        {"across angle 0", 2, 0.01, 3 * kPi / 2, kPi, -1},
    };
    for (const ArcCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A real distance cannot be negative, so -1 is free to serve as the marker. The start of
        // that arc is (0, -1), which is 2 across and 1.01 down from (2, 0.01), about 2.2406.
        double expected = c.distance;
        if (expected < 0) // nearest is the start point at 3 pi / 2
            expected = std::hypot(2.0, 0.01 + 1.0);
        // The tolerance is wider than kEps because the point (2, -0.0001) lies about 1.7e-9
        // further than 3 from the end (-1, 0).
        EXPECT_NEAR(DistancePointToArc(c.x, c.y, 0, 0, 1, c.start, c.sweep), expected, 1e-6);
    }
    // Off-centre arc.
    EXPECT_NEAR(DistancePointToArc(5, 8, 5, 5, 2, 0, kPi), 1, kEps);
}

// Shared by the measuring and the inside tests. The first point is not repeated at the end, so the
// routines have to close the polygon themselves.
const std::vector<POINT> kSquare = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};

// The point count is not stored; the test takes it from the vector.
struct PolygonCase {
    const char* what;
    std::vector<POINT> points;
    double area, perimeter;
};

TEST(PolygonMeasures, AreaAndPerimeterOfTheClosedPolygon) {
    // Area carries no sign, so both orientations give 100. Two points count the way back too: 5 +
    // 5 = 10. The last two rows leave the int range: INT_MIN to INT_MAX is 4294967295 apart, and
    // 100000 * 100000 is 1e10, so differences and products have to be formed in a wider type.
    const PolygonCase cases[] = {
        {"square", kSquare, 100, 40},
        {"square, other orientation", {{0, 0}, {0, 10}, {10, 10}, {10, 0}}, 100, 40},
        {"triangle", {{0, 0}, {4, 0}, {0, 3}}, 6, 12},
        {"one point", {{5, 7}}, 0, 0},
        {"two points: there and back", {{0, 0}, {3, 4}}, 0, 10},
        {"far-apart points", {{INT_MIN, 0}, {INT_MAX, 0}}, 0, 2 * 4294967295.0},
        {"large square", {{0, 0}, {100000, 0}, {100000, 100000}, {0, 100000}}, 1e10, 400000},
    };
    for (const PolygonCase& c : cases) {
        SCOPED_TRACE(c.what);
        const int n = int(c.points.size());
        EXPECT_DOUBLE_EQ(PolygonArea(n, c.points.data()), c.area);
        EXPECT_DOUBLE_EQ(PolygonPerimeter(n, c.points.data()), c.perimeter);
    }
}

// With a valid pointer, a count of zero or less alone makes the polygon empty.
TEST(PolygonMeasures, AnEmptyPolygonMeasuresZero) {
    for (int n : {0, -1, INT_MIN}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(PolygonArea(n, kSquare.data()), 0.0);
        EXPECT_EQ(PolygonPerimeter(n, kSquare.data()), 0.0);
        EXPECT_FALSE(PointInPolygon(n, kSquare.data(), 5, 5));
    }
    // Here the count is plausible and the pointer is null, so the pointer has to be checked as
    // well as the count.
    EXPECT_EQ(PolygonArea(4, nullptr), 0.0);
    EXPECT_EQ(PolygonPerimeter(4, nullptr), 0.0);
    EXPECT_FALSE(PointInPolygon(4, nullptr, 5, 5));
}

// The fixed point, the end to be moved, and where that end must land.
struct SnapCase {
    int x0, y0, x1, y1, snappedX, snappedY;
};

TEST(SnapTo45Degrees, MovesTheEndOntoTheNearestOfEightDirections) {
    // The shorter offset is compared with half the longer one in whole numbers: below it the end
    // goes onto an axis, otherwise onto a diagonal. A diagonal takes the longer offset for both
    // axes and keeps the signs: (100, 50) to (90, 61) has offsets -10 and 11, so the end becomes
    // (100 - 11, 50 + 11) = (89, 61). In the last row the offsets are 4e9 and 2e9, and y would
    // reach 4e9, so it stops at INT_MAX.
    const SnapCase cases[] = {
        {0, 0, 10, 3, 10, 0},  // horizontal
        {0, 0, 3, 10, 0, 10},  // vertical
        {0, 0, 10, 6, 10, 10}, // diagonal
        {0, 0, -10, -7, -10, -10},
        {0, 0, -10, 7, -10, 10},
        {0, 0, 0, 0, 0, 0},
        {0, 0, 10, 5, 10, 10}, // dy equal to dx / 2 is diagonal
        {0, 0, 10, 4, 10, 0},
        {0, 0, 3, 9, 0, 9}, // dx below dy / 2 = 4 is vertical
        {0, 0, 4, 9, 9, 9}, // dx equal to dy / 2 is diagonal
        {0, 0, 5, 10, 10, 10},
        {100, 50, 90, 61, 89, 61}, // diagonal about a moved origin
        {5, 5, 5, -3, 5, -3},
        // Held to the int range.
        {INT_MAX - 1, 0, INT_MAX, 1, INT_MAX, 1},
        {-2000000000, 0, 2000000000, 2000000000, 2000000000, INT_MAX},
    };
    for (const SnapCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "(" << c.x0 << "," << c.y0 << ") to (" << c.x1 << "," << c.y1 << ")");
        // The end point is passed by reference and moved in place; the fixed point stays as it is.
        int x = c.x1, y = c.y1;
        SnapTo45Degrees(c.x0, c.y0, x, y);
        EXPECT_EQ(x, c.snappedX);
        EXPECT_EQ(y, c.snappedY);
    }
}

// The answer is compared for equality, so inside has to be exactly 1 and not just nonzero.
struct InsideCase {
    const char* what;
    int x, y;
    BOOL inside;
};

TEST(PointInPolygon, HalfOpenCrossingRule) {
    // Edges at the low x and low y belong to the polygon, those at the high x and high y do not. A
    // point on an edge shared by two neighbouring squares is therefore inside exactly one of them:
    // (10, 5) is outside this square but would be inside one starting at x = 10.
    const InsideCase cases[] = {
        {"centre", 5, 5, 1},
        {"right of it", 15, 5, 0},
        {"left of it", -5, 5, 0},
        {"above it", 5, 15, 0},
        {"left edge", 0, 5, 1},
        {"right edge", 10, 5, 0},
        {"bottom edge", 5, 0, 1},
        {"top edge", 5, 10, 0},
        {"bottom-left corner", 0, 0, 1},
        {"top-right corner", 10, 10, 0},
    };
    for (const InsideCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PointInPolygon(int(kSquare.size()), kSquare.data(), c.x, c.y), c.inside);
    }
    // A concave polygon (a U) and its notch.
    const std::vector<POINT> u = {{0, 0}, {30, 0}, {30, 30}, {20, 30}, {20, 10}, {10, 10}, {10, 30}, {0, 30}};
    // The arms span x 0 to 10 and 20 to 30, and the notch between them starts at y = 10. So (15,
    // 20) is outside while (15, 5), in the base below it, is inside.
    EXPECT_EQ(PointInPolygon(int(u.size()), u.data(), 5, 20), 1);
    EXPECT_EQ(PointInPolygon(int(u.size()), u.data(), 15, 20), 0);
    EXPECT_EQ(PointInPolygon(int(u.size()), u.data(), 25, 20), 1);
    EXPECT_EQ(PointInPolygon(int(u.size()), u.data(), 15, 5), 1);
    // Coordinates far apart do not overflow.
    const std::vector<POINT> huge = {
        {INT_MIN, INT_MIN}, {INT_MAX, INT_MIN}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MAX}};
    EXPECT_EQ(PointInPolygon(int(huge.size()), huge.data(), 0, 0), 1);
    // INT_MAX is the right edge here, so the half-open rule holds at the limit of the range too.
    EXPECT_EQ(PointInPolygon(int(huge.size()), huge.data(), INT_MAX, 0), 0);
}

// The colour to stand out from, the colour proposed, and the one that must come back.
struct ContrastCase {
    const char* what;
    COLORREF reference, candidate, result;
};

TEST(GetContrastColor, InvertsTheReferenceForTooAlikeColours) {
    // The difference is the sum over the three channels, and 30 is the smallest that keeps the
    // candidate: 10 + 10 + 10 keeps it, 10 + 10 + 9 = 29 does not. The replacement is the
    // reference with each channel taken from 255, so 100 becomes 155 and 0x12 becomes 0xED.
    const ContrastCase cases[] = {
        {"difference 45 keeps the candidate", RGB(255, 255, 255), RGB(240, 240, 240), RGB(240, 240, 240)},
        {"difference 15 gives black", RGB(255, 255, 255), RGB(250, 250, 250), RGB(0, 0, 0)},
        {"difference 30 keeps the candidate", RGB(100, 100, 100), RGB(110, 110, 110), RGB(110, 110, 110)},
        {"difference 29 inverts", RGB(100, 100, 100), RGB(110, 110, 109), RGB(155, 155, 155)},
        {"equal colours", RGB(0x12, 0x34, 0x56), RGB(0x12, 0x34, 0x56), RGB(0xED, 0xCB, 0xA9)},
        {"one channel far off", RGB(0, 0, 0), RGB(0, 0, 30), RGB(0, 0, 30)},
        {"the high byte is ignored and cleared", 0xFF000000 | RGB(1, 2, 3), RGB(1, 2, 3), RGB(254, 253, 252)},
    };
    for (const ContrastCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(GetContrastColor(c.reference, c.candidate), c.result);
    }
}

struct ScaleCase {
    int value, resolution, result;
};

TEST(ScaleByPointsPerInch, MultipliesByTheWholeUnitsPerPoint) {
    // The resolution is divided by 72 in whole numbers before the multiplication: 300 / 72 is 4,
    // so 10 becomes 40, and 143 / 72 is still 1. Below 72 the factor is 0 and so is the result.
    // The INT_MAX and INT_MIN rows have factor 10 and stop at the limits instead of wrapping.
    const ScaleCase cases[] = {
        {10, 300, 40},
        {10, 71, 0},
        {10, 72, 10},
        {10, 143, 10},
        {10, 144, 20},
        {-3, 600, -24},
        {10, -300, -40}, // truncated toward zero
        {INT_MAX, 720, INT_MAX},
        {INT_MIN, 720, INT_MIN},
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " at " << c.resolution);
        EXPECT_EQ(ScaleByPointsPerInch(c.value, c.resolution), c.result);
    }
}

// These values and their squares are exact in binary, so plain equality is enough.
TEST(Square, MultipliesByItself) {
    EXPECT_EQ(Square(3.0), 9.0);
    EXPECT_EQ(Square(-1.5), 2.25);
    EXPECT_EQ(Square(0.0), 0.0);
}

} // namespace
