// Graphics state and paths, rendered by poppler and mupdf.
#include "DynaPdfSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>

using namespace pdftest;

namespace {

constexpr uint32_t kRed = 0xFF0000, kWhite = 0xFFFFFF, kBlue = 0x0000FF, kBlack = 0;
constexpr uint32_t kRedBGR = 0x0000FF, kBlueBGR = 0xFF0000;

// Both renderers, so that a fault one of them forgives is still caught.
std::vector<Image> renderBoth(const std::string& pdf, int dpi = 72) {
    return {renderPoppler(pdf, dpi), renderMupdf(pdf, dpi)};
}

int count(const std::string& hay, const std::string& needle) {
    int n = 0;
    for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + needle.size()))
        ++n;
    return n;
}

} // namespace

TEST(Graphics, RedLine) {
    Doc d("redline");
    EXPECT_EQ(0, pdfSetStrokeColor(d.pdf, kRedBGR));
    EXPECT_EQ(0, pdfSetLineWidth(d.pdf, 4));
    EXPECT_EQ(0, pdfMoveTo(d.pdf, 10, 100));
    EXPECT_EQ(0, pdfLineTo(d.pdf, 190, 100));
    EXPECT_EQ(0, pdfClosePath(d.pdf, 1));
    ASSERT_EQ(0, d.close());
    EXPECT_TRUE(qpdfClean(d.path));
    for (const Image& img : renderBoth(d.path)) {
        ASSERT_EQ(200, img.width);
        EXPECT_TRUE(img.near(100, 100, kRed));
        EXPECT_TRUE(img.near(20, 99, kRed));
        EXPECT_TRUE(img.near(100, 110, kWhite));
        EXPECT_TRUE(img.near(5, 100, kWhite)); // before the line's start
    }
}

namespace {

struct FillCase {
    int32_t paint;
    bool centreFilled;
    bool outlined;
};

void PrintTo(const FillCase& c, std::ostream* os) {
    *os << "paint" << c.paint;
}

} // namespace

class StarFill : public ::testing::TestWithParam<FillCase> {};

// A five-pointed star drawn as one self-intersecting path: the even-odd rule leaves the
// pentagon in the middle empty, the non-zero rule fills it.
TEST_P(StarFill, RuleDecidesTheCentre) {
    const FillCase& c = GetParam();
    Doc d("star" + std::to_string(c.paint));
    pdfSetFillColor(d.pdf, kBlueBGR);
    pdfSetStrokeColor(d.pdf, kRedBGR);
    pdfSetLineWidth(d.pdf, 3);
    const double cx = 100, cy = 100, r = 90;
    for (int i = 0; i < 5; ++i) {
        double a = M_PI / 2 + i * 4 * M_PI / 5;
        double x = cx + r * std::cos(a), y = cy + r * std::sin(a);
        if (i == 0)
            EXPECT_EQ(0, pdfMoveTo(d.pdf, x, y));
        else
            EXPECT_EQ(0, pdfLineTo(d.pdf, x, y));
    }
    EXPECT_EQ(0, pdfClosePath(d.pdf, c.paint));
    ASSERT_EQ(0, d.close());
    EXPECT_TRUE(qpdfClean(d.path));
    for (const Image& img : renderBoth(d.path)) {
        EXPECT_TRUE(img.near(100, 100, c.centreFilled ? kBlue : kWhite)) << std::hex << img.at(100, 100);
        // Inside the top arm, near its tip: filled in every case.
        EXPECT_TRUE(img.near(100, 40, kBlue)) << std::hex << img.at(100, 40);
        // The tip itself carries the outline when the path is stroked.
        EXPECT_EQ(c.outlined, img.near(100, 11, kRed, 60)) << std::hex << img.at(100, 11);
        EXPECT_TRUE(img.near(5, 5, kWhite));
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, StarFill,
                         ::testing::Values(FillCase{3, true, false}, FillCase{5, true, true},
                                           FillCase{6, false, false}, FillCase{7, false, true}));

TEST(Graphics, RectangleClosedAndStroked) {
    Doc d("rect");
    pdfSetStrokeColor(d.pdf, kRedBGR);
    pdfSetLineWidth(d.pdf, 4);
    EXPECT_EQ(0, pdfRectangle(d.pdf, 50, 50, 100, 100, 4));
    ASSERT_EQ(0, d.close());
    for (const Image& img : renderBoth(d.path)) {
        EXPECT_TRUE(img.near(50, 100, kRed));
        EXPECT_TRUE(img.near(150, 100, kRed));
        EXPECT_TRUE(img.near(100, 50, kRed));
        EXPECT_TRUE(img.near(100, 100, kWhite));
    }
}

struct ArcCase {
    double r, start, end;
    int32_t direction;
    double expectedSweep; // degrees, signed
};

// Printed by value: gtest's byte dump would show the padding after direction, which is not
// initialised, in the test's name.
void PrintTo(const ArcCase& c, std::ostream* os) {
    *os << "r " << c.r << " from " << c.start << " to " << c.end << " direction " << c.direction;
}

class Arcs : public ::testing::TestWithParam<ArcCase> {};

// The arc's Bézier curves stay within 0.01 pt of the true circle, start with their own
// sub-path at the start angle and sweep the way the direction says.
TEST_P(Arcs, WithinTolerance) {
    const ArcCase& c = GetParam();
    Doc d("arc", 14400, 14400);
    EXPECT_EQ(0, pdfSetDrawDirection(d.pdf, c.direction));
    const double cx = 7200, cy = 7200;
    EXPECT_EQ(0, pdfDrawArc(d.pdf, cx, cy, c.r, c.start, c.end));
    EXPECT_EQ(0, pdfClosePath(d.pdf, 1));
    ASSERT_EQ(0, d.close());
    EXPECT_TRUE(qpdfClean(d.path));
    std::string content = firstPageContent(d.path);
    std::istringstream in(content);
    std::vector<double> stack;
    std::string tok;
    double px0 = 0, py0 = 0, maxErr = 0, swept = 0;
    bool started = false;
    double lastAngle = 0;
    int curves = 0;
    while (in >> tok) {
        if (tok == "m") {
            ASSERT_FALSE(started);
            started = true;
            px0 = stack[0], py0 = stack[1];
            EXPECT_NEAR(cx + c.r * std::cos(c.start * M_PI / 180), px0, 0.001);
            EXPECT_NEAR(cy + c.r * std::sin(c.start * M_PI / 180), py0, 0.001);
            lastAngle = std::atan2(py0 - cy, px0 - cx);
            stack.clear();
        } else if (tok == "c") {
            ASSERT_EQ(6u, stack.size());
            for (int i = 0; i <= 64; ++i) {
                double t = i / 64.0, u = 1 - t;
                double x = u * u * u * px0 + 3 * u * u * t * stack[0] + 3 * u * t * t * stack[2] +
                           t * t * t * stack[4];
                double y = u * u * u * py0 + 3 * u * u * t * stack[1] + 3 * u * t * t * stack[3] +
                           t * t * t * stack[5];
                maxErr = std::max(maxErr, std::fabs(std::hypot(x - cx, y - cy) - c.r));
            }
            double a = std::atan2(stack[5] - cy, stack[4] - cx);
            double delta = a - lastAngle;
            while (delta > M_PI)
                delta -= 2 * M_PI;
            while (delta < -M_PI)
                delta += 2 * M_PI;
            swept += delta;
            lastAngle = a;
            px0 = stack[4], py0 = stack[5];
            stack.clear();
            ++curves;
        } else if (tok == "S") {
            break;
        } else if (tok == "w" || tok == "J" || tok == "j" || tok == "RG" || tok == "d" || tok == "[]") {
            stack.clear();
        } else {
            char* end = nullptr;
            double v = std::strtod(tok.c_str(), &end);
            if (end && *end == 0)
                stack.push_back(v);
            else
                stack.clear();
        }
    }
    EXPECT_TRUE(started);
    EXPECT_GT(curves, 0);
    EXPECT_LT(maxErr, 0.01) << "radius " << c.r;
    EXPECT_NEAR(c.expectedSweep, swept * 180 / M_PI, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Table, Arcs,
                         ::testing::Values(ArcCase{100, 0, 90, 0, 90}, ArcCase{100, 0, 90, 1, -270},
                                           ArcCase{50, 30, 300, 0, 270}, ArcCase{50, 300, 30, 1, -270},
                                           ArcCase{5000, 10, 350, 0, 340}, ArcCase{1, 0, 360, 0, 360},
                                           ArcCase{200, 90, 45, 0, 315}, ArcCase{7000, -45, 45, 0, 90}));

TEST(Graphics, ArcWithoutSweepIsOnlyItsStart) {
    Doc d("arc0");
    EXPECT_EQ(0, pdfSetDrawDirection(d.pdf, 1));
    EXPECT_EQ(0, pdfDrawArc(d.pdf, 100, 100, 50, 30, 30));
    EXPECT_EQ(0, pdfClosePath(d.pdf, 1));
    ASSERT_EQ(0, d.close());
    std::string content = firstPageContent(d.path);
    EXPECT_EQ(1, count(content, " m\n"));
    EXPECT_EQ(0, count(content, " c\n"));
}

TEST(Graphics, OnlyChangesAreWritten) {
    Doc d("changes");
    for (int i = 0; i < 3; ++i) {
        pdfSetStrokeColor(d.pdf, kRedBGR);
        pdfSetLineWidth(d.pdf, 2);
        pdfSetLineDashPattern(d.pdf, "6 3", 0);
        pdfMoveTo(d.pdf, 10, 10 + 20 * i);
        pdfLineTo(d.pdf, 190, 10 + 20 * i);
        pdfClosePath(d.pdf, 1);
    }
    pdfSetFillColor(d.pdf, kRedBGR); // set, but nothing is filled
    pdfSetLineDashPattern(d.pdf, nullptr, 0);
    pdfMoveTo(d.pdf, 10, 100);
    pdfLineTo(d.pdf, 190, 100);
    pdfClosePath(d.pdf, 1);
    ASSERT_EQ(0, d.close());
    std::string content = firstPageContent(d.path);
    EXPECT_EQ(1, count(content, " RG\n"));
    EXPECT_EQ(0, count(content, " rg\n"));
    EXPECT_EQ(1, count(content, " w\n"));
    EXPECT_EQ(1, count(content, "[6 3] 0 d\n"));
    EXPECT_EQ(1, count(content, "[] 0 d\n"));
    EXPECT_EQ(4, count(content, "S\n"));
}

namespace {

struct DashCase {
    const char* dash;
    const char* written;
};

// The dash text with its blanks as underscores, so that the printed case stays one word.
void PrintTo(const DashCase& c, std::ostream* os) {
    if (c.dash == nullptr) {
        *os << "null";
    } else if (*c.dash == '\0') {
        *os << "empty";
    } else {
        for (const char* p = c.dash; *p; ++p)
            *os << (*p == ' ' ? '_' : *p);
    }
}

} // namespace

class Dashes : public ::testing::TestWithParam<DashCase> {};

TEST_P(Dashes, PatternFromText) {
    Doc d("dash");
    pdfSetLineDashPattern(d.pdf, "2", 0); // something to change from
    pdfMoveTo(d.pdf, 10, 10);
    pdfLineTo(d.pdf, 190, 10);
    pdfClosePath(d.pdf, 1);
    EXPECT_EQ(0, pdfSetLineDashPattern(d.pdf, GetParam().dash, 0));
    pdfMoveTo(d.pdf, 10, 50);
    pdfLineTo(d.pdf, 190, 50);
    pdfClosePath(d.pdf, 1);
    ASSERT_EQ(0, d.close());
    EXPECT_NE(std::string::npos, firstPageContent(d.path).find(GetParam().written))
        << firstPageContent(d.path);
    EXPECT_TRUE(qpdfClean(d.path));
}

INSTANTIATE_TEST_SUITE_P(Styles, Dashes,
                         ::testing::Values(DashCase{"6", "[6] 0 d"}, DashCase{"1 3", "[1 3] 0 d"},
                                           DashCase{"6 3 1 3", "[6 3 1 3] 0 d"},
                                           DashCase{"6 3 1 3 1 3", "[6 3 1 3 1 3] 0 d"},
                                           DashCase{nullptr, "[] 0 d"}, DashCase{"", "[] 0 d"}));

TEST(Graphics, InitExtGStateGivesNormalBlendAndFullAlpha) {
    DynaPdfExtGState gs;
    std::memset(&gs, 0x55, sizeof gs);
    ASSERT_EQ(0, pdfInitExtGState(&gs));
    EXPECT_EQ(DYNAPDF_BLEND_NORMAL, gs.blendMode);
    EXPECT_EQ(1.0f, gs.strokeAlpha);
    EXPECT_EQ(1.0f, gs.fillAlpha);
}

TEST(Graphics, AlphaAndBlendStates) {
    Doc d("alpha");
    DynaPdfExtGState gs;
    pdfInitExtGState(&gs);
    gs.strokeAlpha = gs.fillAlpha = 0.5f;
    int32_t half = pdfCreateExtGState(d.pdf, &gs);
    EXPECT_GE(half, 0);
    EXPECT_EQ(half, pdfCreateExtGState(d.pdf, &gs)); // the same record: the same state
    pdfInitExtGState(&gs);
    gs.blendMode = DYNAPDF_BLEND_DARKEN;
    int32_t darken = pdfCreateExtGState(d.pdf, &gs);
    EXPECT_GT(darken, half);
    EXPECT_EQ(0, pdfSetExtGState(d.pdf, half));
    pdfSetFillColor(d.pdf, kRedBGR);
    pdfRectangle(d.pdf, 0, 0, 100, 200, 3);
    EXPECT_EQ(0, pdfSetExtGState(d.pdf, darken));
    pdfSetFillColor(d.pdf, 0x00FFFF); // yellow, darkened over the half red: red stays
    pdfRectangle(d.pdf, 0, 0, 200, 100, 3);
    ASSERT_EQ(0, d.close());
    EXPECT_TRUE(qpdfClean(d.path));
    std::string q = qdfText(d.path);
    EXPECT_NE(std::string::npos, q.find("/CA 0.5"));
    EXPECT_NE(std::string::npos, q.find("/ca 0.5"));
    EXPECT_NE(std::string::npos, q.find("/BM /Darken"));
    for (const Image& img : renderBoth(d.path)) {
        EXPECT_TRUE(img.near(50, 50, 0xFF8080, 12)) << std::hex << img.at(50, 50);     // half red on white
        EXPECT_TRUE(img.near(50, 150, 0xFF8000, 12)) << std::hex << img.at(50, 150);   // darken(yellow, pink)
        EXPECT_TRUE(img.near(150, 150, 0xFFFF00, 12)) << std::hex << img.at(150, 150); // yellow on white
    }
}

TEST(Graphics, SaveAndRestoreBringTheColourBack) {
    Doc d("saverestore");
    pdfSetFillColor(d.pdf, kBlueBGR);
    EXPECT_EQ(0, pdfSaveGraphicState(d.pdf));
    pdfSetFillColor(d.pdf, kRedBGR);
    pdfRectangle(d.pdf, 0, 0, 100, 100, 3);
    EXPECT_EQ(0, pdfRestoreGraphicState(d.pdf));
    EXPECT_EQ(DYNAPDF_E_STATE, pdfRestoreGraphicState(d.pdf));
    pdfRectangle(d.pdf, 100, 100, 100, 100, 3);
    ASSERT_EQ(0, d.close());
    for (const Image& img : renderBoth(d.path)) {
        EXPECT_TRUE(img.near(50, 150, kRed));
        EXPECT_TRUE(img.near(150, 50, kBlue));
    }
}

TEST(Graphics, RotateCoordsTurnsAboutThePoint) {
    Doc d("rotate");
    pdfSetStrokeColor(d.pdf, kRedBGR);
    pdfSetLineWidth(d.pdf, 4);
    pdfSaveGraphicState(d.pdf);
    EXPECT_EQ(0, pdfRotateCoords(d.pdf, 90, 100, 100));
    pdfMoveTo(d.pdf, 0, 0);
    pdfLineTo(d.pdf, 80, 0); // along the turned x axis: straight up from (100, 100)
    pdfClosePath(d.pdf, 1);
    pdfRestoreGraphicState(d.pdf);
    ASSERT_EQ(0, d.close());
    for (const Image& img : renderBoth(d.path)) {
        EXPECT_TRUE(img.near(100, 60, kRed)) << std::hex << img.at(100, 60); // 140 pt up
        EXPECT_TRUE(img.near(140, 100, kWhite));
    }
}

TEST(Graphics, CapsAndJoins) {
    Doc d("caps");
    pdfSetStrokeColor(d.pdf, kBlack);
    pdfSetLineWidth(d.pdf, 20);
    EXPECT_EQ(0, pdfSetLineCapStyle(d.pdf, 2)); // square: reaches 10 pt past the end
    pdfMoveTo(d.pdf, 50, 100);
    pdfLineTo(d.pdf, 150, 100);
    pdfClosePath(d.pdf, 1);
    EXPECT_EQ(0, pdfSetLineCapStyle(d.pdf, 0)); // butt: ends at the point
    pdfMoveTo(d.pdf, 50, 50);
    pdfLineTo(d.pdf, 150, 50);
    pdfClosePath(d.pdf, 1);
    EXPECT_EQ(0, pdfSetLineJoinStyle(d.pdf, 1));
    EXPECT_EQ(DYNAPDF_E_ARGUMENT, pdfSetLineCapStyle(d.pdf, 3));
    EXPECT_EQ(DYNAPDF_E_ARGUMENT, pdfSetLineJoinStyle(d.pdf, -1));
    ASSERT_EQ(0, d.close());
    for (const Image& img : renderBoth(d.path)) {
        EXPECT_TRUE(img.near(155, 100, kBlack));
        EXPECT_TRUE(img.near(155, 150, kWhite));
    }
}
