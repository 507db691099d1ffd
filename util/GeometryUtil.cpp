// Geometry and colour routines.
#include "GeometryUtil.h"
#include "NumberUtil.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;

// Callers work in 64 bits and pass through here, so a result past the int range lands on its
// nearest end instead of wrapping.
int ClampToInt(int64_t v) {
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

} // namespace

// Turns the four corners about the centre and doubles the largest absolute x and y. 100 x 40
// turned by 90 degrees takes the corner (-50, 20) to |x| = 20 and |y| = 50, giving 40 x 100.
int GetRotatedExtent(double angle, double& width, double& height) {
    const double a = (360.0 - angle) * kPi / 180.0;
    const double s = std::sin(a);
    const double c = std::cos(a);
    const double hw = width / 2.0;
    const double hh = height / 2.0;
    const double corners[4][2] = {{-hw, hh}, {hw, hh}, {hw, -hh}, {-hw, -hh}};
    double maxX = 0.0;
    double maxY = 0.0;
    for (const auto& p : corners) {
        const double x = std::fabs(p[0] * c - p[1] * s);
        const double y = std::fabs(p[0] * s + p[1] * c);
        if (x > maxX)
            maxX = x;
        if (y > maxY)
            maxY = y;
    }
    width = 2.0 * maxX;
    height = 2.0 * maxY;
    return 1;
}

int GetRotatedExtentInt(double angle, int& width, int& height) {
    double w = width;
    double h = height;
    const int result = GetRotatedExtent(angle, w, h);
    width = TruncateToInt32(w);
    height = TruncateToInt32(h);
    return result;
}

double DistancePointToSegment(double x, double y, double x1, double y1, double x2, double y2) {
    const double l = (x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1);
    // Both ends coincide, and the division by the length at the end would be by zero.
    if (l == 0.0)
        return DistancePointToPoint(x, y, x1, y1);
    // The projection onto the segment, left scaled by the squared length l, so 0 to l spans the
    // segment. For (0, 0)-(10, 0) and the point (13, 4), l is 100 and t is 130: the far end is
    // nearest, at distance 5.
    const double t = (x1 - x) * (x1 - x2) + (y1 - y) * (y1 - y2);
    if (t < 0.0)
        return DistancePointToPoint(x, y, x1, y1);
    if (t > l)
        return DistancePointToPoint(x, y, x2, y2);
    // The cross product is the area of a parallelogram on the segment; dividing by its length
    // leaves the perpendicular height.
    return std::fabs((x - x1) * (y2 - y1) - (y - y1) * (x2 - x1)) / std::sqrt(l);
}

double DistancePointToPoint(double x1, double y1, double x2, double y2) {
    return std::sqrt((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2));
}

double DistancePointToCircle(double x, double y, double cx, double cy, double r) {
    const double a = std::atan2(y - cy, x - cx);
    return DistancePointToPoint(x, y, cx + r * std::cos(a), cy + r * std::sin(a));
}

double DistancePointToArc(double x, double y, double cx, double cy, double r, double start, double sweep) {
    // atan2 answers within -pi to pi; negative angles move up a turn to compare with a start that
    // is treated the same way.
    double a = std::atan2(y - cy, x - cx);
    if (a < 0.0)
        a += kTwoPi;
    if (start < 0.0)
        start += kTwoPi;
    double end = start + sweep;
    // A negative sweep puts the end before the start. Start 1.5 with sweep -1 becomes the range
    // 0.5 to 1.5.
    if (start > end) {
        const double t = start;
        start = end;
        end = t;
    }
    const double at = a < start ? start : a <= end ? a : end;
    return DistancePointToPoint(x, y, cx + r * std::cos(at), cy + r * std::sin(at));
}

double PolygonArea(int count, const POINT* points) {
    if (count <= 0 || !points)
        return 0.0;
    // Shoelace sum in doubles, since products of two coordinates can overflow 32 bits. Its sign
    // follows the winding direction, hence the absolute value on return.
    double sum = 0.0;
    for (int i = 0; i + 1 < count; ++i)
        sum += double(points[i].x) * double(points[i + 1].y) - double(points[i + 1].x) * double(points[i].y);
    // The closing edge is added here, so callers need not repeat the first point.
    const POINT& last = points[count - 1];
    sum += double(last.x) * double(points[0].y) - double(points[0].x) * double(last.y);
    return std::fabs(sum / 2.0);
}

double PolygonPerimeter(int count, const POINT* points) {
    if (count <= 0 || !points)
        return 0.0;
    // The differences are exact in 64 bits (32-bit ones could overflow for far-apart points).
    auto edge = [](const POINT& from, const POINT& to) {
        const double dx = double(int64_t(to.x) - int64_t(from.x));
        const double dy = double(int64_t(to.y) - int64_t(from.y));
        return std::sqrt(dx * dx + dy * dy);
    };
    double sum = 0.0;
    for (int i = 0; i + 1 < count; ++i)
        sum += edge(points[i], points[i + 1]);
    // The closing edge adds nothing for a single point and counts the one edge of a two-point
    // polygon a second time.
    return sum + edge(points[0], points[count - 1]);
}

void SnapTo45Degrees(int x0, int y0, int& x1, int& y1) {
    const int64_t ddx = int64_t(x1) - x0;
    const int64_t ddy = int64_t(y1) - y0;
    const int64_t dx = ddx < 0 ? -ddx : ddx;
    const int64_t dy = ddy < 0 ? -ddy : ddy;
    // An offset under half the other one is dropped; otherwise both take the larger length. From
    // the origin, (10, 4) becomes (10, 0), but (10, 5) becomes (10, 10).
    if (dx < dy / 2) {
        x1 = x0;
    } else if (dy < dx / 2) {
        y1 = y0;
    } else {
        const int64_t d = dx > dy ? dx : dy;
        x1 = ClampToInt(x0 + (ddx < 0 ? -d : d));
        y1 = ClampToInt(y0 + (ddy < 0 ? -d : d));
    }
}

BOOL PointInPolygon(int count, const POINT* points, int x, int y) {
    if (count <= 0 || !points)
        return 0;
    BOOL inside = 0;
    // j trails i by one and starts at the last point, so the closing edge is tested first.
    for (int i = 0, j = count - 1; i < count; j = i++) {
        const POINT& pi = points[i];
        const POINT& pj = points[j];
        const double dx = double(int64_t(pj.x) - pi.x);
        const double dy = double(int64_t(pj.y) - pi.y);
        const double ry = double(y) - double(pi.y);
        const double rx = double(x) - double(pi.x);
        bool crosses = false;
        // Counts edges strictly to the right of the point. The half-open y range gives a vertex
        // shared by a rising and a further rising edge to just one of them, and skips horizontal
        // edges. Comparing products avoids a division; the sides swap below because dy is negative
        // there.
        if (pi.y <= y && y < pj.y)
            crosses = dx * ry > dy * rx;
        else if (pj.y <= y && y < pi.y)
            crosses = dy * rx > dx * ry;
        if (crosses)
            inside = !inside;
    }
    return inside;
}

COLORREF GetContrastColor(COLORREF reference, COLORREF candidate) {
    const int diff = std::abs(int(GetRValue(reference)) - int(GetRValue(candidate))) +
                     std::abs(int(GetGValue(reference)) - int(GetGValue(candidate))) +
                     std::abs(int(GetBValue(reference)) - int(GetBValue(candidate)));
    // White against 0x00F8F8F8 differs by 21, so black is returned. The mask keeps the top byte of
    // the COLORREF zero after the inversion.
    if (diff < 30)
        return ~reference & 0x00FFFFFF;
    return candidate;
}

int ScaleByPointsPerInch(int value, int resolution) {
    // The factor is truncated before multiplying: at 600 it is 8, so 10 gives 80 rather than 83,
    // and a resolution from 0 to 71 gives 0.
    const int64_t factor = int64_t(resolution / 72.0);
    return ClampToInt(int64_t(value) * factor);
}

double Square(double x) {
    return x * x;
}
