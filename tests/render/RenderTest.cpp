// Host scripts (scripts/*.hs) replayed by kvsave into the filter module, written by the real PDF
// library, rendered by poppler and mupdf and probed where the host put its drawing (the page and
// the probes: RenderFixture.h).
#include "RenderFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace render;

constexpr double kPi = 3.14159265358979323846;

constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kGreen{0, 200, 0};
constexpr Rgb kOrange{255, 160, 0};

Point Lerp(Point a, Point b, double t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

// Ink of the colour along the segment from a to b.
Probes Along(Point a, Point b, Rgb colour, const std::string& what) {
    Probes probes;
    for (double t : {0.1, 0.3, 0.5, 0.7, 0.9}) {
        probes.push_back({Lerp(a, b, t), Expect::Ink, colour, what});
    }
    return probes;
}

// White paper at some distance on both sides of the segment from a to b.
Probes Beside(Point a, Point b, double distance, const std::string& what) {
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    const double nx = -(b.y - a.y) / length * distance, ny = (b.x - a.x) / length * distance;
    Probes probes;
    for (double t : {0.25, 0.5, 0.75}) {
        const Point p = Lerp(a, b, t);
        probes.push_back({{p.x + nx, p.y + ny}, Expect::Fill, kWhite, what});
        probes.push_back({{p.x - nx, p.y - ny}, Expect::Fill, kWhite, what});
    }
    return probes;
}

// Eight points on a circle, one every 45 degrees.
Probes Around(Point center, double radius, Expect kind, Rgb colour, const std::string& what) {
    Probes probes;
    for (int i = 0; i < 8; ++i) {
        const double a = i * kPi / 4;
        probes.push_back(
            {{center.x + radius * std::cos(a), center.y + radius * std::sin(a)}, kind, colour, what});
    }
    return probes;
}

Probes Join(std::initializer_list<Probes> parts) {
    Probes all;
    for (const Probes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// One script and what its page must show.
struct Case {
    const char* name;
    const char* script;
    Probes probes;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.script;
}

// The diagonal line of the diagonal scripts, where a Y axis pointing down puts it, and where one
// pointing up does (its mirror image). They cross at t = 0.7, so the mirror is probed before.
constexpr Point kDownFrom{20, 30}, kDownTo{180, 130};
constexpr Point kUpFrom{20, 170}, kUpTo{180, 70};

Probes DiagonalAt(Point from, Point to, Point mirrorFrom, Point mirrorTo) {
    Probes probes =
        Join({Along(from, to, kRed, "the red line"), Beside(from, to, 8, "paper beside the line")});
    for (double t : {0.1, 0.3, 0.5}) {
        probes.push_back(
            {Lerp(mirrorFrom, mirrorTo, t), Expect::Fill, kWhite, "paper where the mirrored line would be"});
    }
    return probes;
}

Probes RectangleProbes() {
    // The rectangle spans x 40 to 160 and y 50 to 150 (from the top).
    Probes probes = {
        {{100, 100}, Expect::Fill, kGreen, "the fill at the center"},
        {{43, 53}, Expect::Fill, kGreen, "the fill inside the top left corner"},
        {{157, 53}, Expect::Fill, kGreen, "the fill inside the top right corner"},
        {{43, 147}, Expect::Fill, kGreen, "the fill inside the bottom left corner"},
        {{157, 147}, Expect::Fill, kGreen, "the fill inside the bottom right corner"},
        {{37, 100}, Expect::Fill, kWhite, "paper left of the rectangle"},
        {{163, 100}, Expect::Fill, kWhite, "paper right of the rectangle"},
        {{100, 47}, Expect::Fill, kWhite, "paper above the rectangle"},
        {{100, 153}, Expect::Fill, kWhite, "paper below the rectangle"},
        {{37, 47}, Expect::Fill, kWhite, "paper off the top left corner"},
        {{163, 153}, Expect::Fill, kWhite, "paper off the bottom right corner"},
    };
    const Point outline[] = {{40, 100}, {160, 100}, {100, 50}, {100, 150},
                             {40, 50},  {160, 50},  {40, 150}, {160, 150}};
    for (const Point& p : outline) {
        probes.push_back({p, Expect::Ink, kBlue, "the hairline outline in the draw colour", true});
    }
    return probes;
}

Probes CircleProbes() {
    const Point filled{55, 100}, outlined{150, 100};
    return Join({
        {{filled, Expect::Fill, kOrange, "the filled circle's center"}},
        Around(filled, 34, Expect::Fill, kOrange, "the filled circle inside its circumference"),
        Around(filled, 38.5, Expect::Ink, kOrange, "the filled circle at its circumference"),
        Around(filled, 46, Expect::Fill, kWhite, "paper outside the filled circle"),
        {{outlined, Expect::Fill, kWhite, "the outlined circle's empty center"}},
        Around(outlined, 35, Expect::Ink, kBlue, "the outlined circle's circumference"),
        Around(outlined, 29, Expect::Fill, kWhite, "paper inside the outlined circle"),
        Around(outlined, 41, Expect::Fill, kWhite, "paper outside the outlined circle"),
    });
}

Probes EvenOddProbes() {
    // The ring spans 30 to 170, its hole 70 to 130.
    return {
        {{50, 100}, Expect::Fill, kRed, "the ring left of the hole"},
        {{150, 100}, Expect::Fill, kRed, "the ring right of the hole"},
        {{100, 50}, Expect::Fill, kRed, "the ring above the hole"},
        {{100, 150}, Expect::Fill, kRed, "the ring below the hole"},
        {{40, 40}, Expect::Fill, kRed, "the ring's top left corner"},
        {{160, 160}, Expect::Fill, kRed, "the ring's bottom right corner"},
        {{100, 100}, Expect::Fill, kWhite, "the hole's center"},
        {{75, 75}, Expect::Fill, kWhite, "the hole's top left corner"},
        {{125, 125}, Expect::Fill, kWhite, "the hole's bottom right corner"},
        {{75, 125}, Expect::Fill, kWhite, "the hole's bottom left corner"},
        {{20, 100}, Expect::Fill, kWhite, "paper left of the ring"},
        {{100, 180}, Expect::Fill, kWhite, "paper below the ring"},
    };
}

Probes FillRulePerBlockProbes() {
    return {
        {{30, 100}, Expect::Fill, kRed, "the even-odd ring left of its hole"},
        {{55, 100}, Expect::Fill, kWhite, "the even-odd ring's empty hole"},
        {{120, 100}, Expect::Fill, kRed, "the non-zero ring left of its hole"},
        {{145, 100}, Expect::Fill, kRed, "the non-zero ring's filled hole: the rule did not carry over"},
        {{100, 100}, Expect::Fill, kWhite, "paper between the rings"},
    };
}

const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        // The host's Y axis points down: the integer block mirrors y about the top of the page.
        {"Diagonal", "diagonal.hs", DiagonalAt(kDownFrom, kDownTo, kUpFrom, kUpTo)},
        // "DirectionY": y counts from the bottom, nothing is mirrored.
        {"DiagonalDirectionY", "diagonal-directiony.hs", DiagonalAt(kUpFrom, kUpTo, kDownFrom, kDownTo)},
        // A block in double coordinates never mirrors its shapes.
        {"DiagonalDoubleBlock", "diagonal-double.hs", DiagonalAt(kUpFrom, kUpTo, kDownFrom, kDownTo)},
        // A media box away from the origin at two units per point lands on the same page.
        {"DiagonalShiftedAndScaled", "diagonal-offset.hs", DiagonalAt(kDownFrom, kDownTo, kUpFrom, kUpTo)},
        {"FilledRectangle", "rectangle.hs", RectangleProbes()},
        {"Circles", "circles.hs", CircleProbes()},
        {"EvenOddPolyPolygon", "even-odd.hs", EvenOddProbes()},
        // The even-odd rule of one block does not reach the next, which fills with the default.
        {"FillRulePerBlock", "fill-rule-per-block.hs", FillRulePerBlockProbes()},
    };
    return cases;
}

class RenderCase : public RenderTest, public ::testing::WithParamInterface<Case> {};

TEST_P(RenderCase, PageShowsWhatTheHostDrew) {
    const Case& c = GetParam();
    const fs::path pdf = Save(c.script);
    ASSERT_FALSE(HasFailure());
    CheckPage(pdf, folder, c.probes);
}

INSTANTIATE_TEST_SUITE_P(Shapes, RenderCase, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

// The runs of ink and paper along a row of the page from x0 to x1: a column is ink when a pixel
// of the row or of the rows next to it is nearer to the ink than to white.
// Line style 1 dashes a line 6 points on, 6 points off; with the round caps of the page and a
// width of 2 points, each dash shows about 8 pixels of ink and each gap about 4 of paper. Line
// style 0 then draws solid again.
TEST_F(RenderTest, DashedLineShowsGapsAndSolidLineNone) {
    const fs::path pdf = Save("dashes.hs");
    ASSERT_FALSE(HasFailure());
    for (const Renderer& renderer : Renderers()) {
        Image image;
        std::string error;
        ASSERT_TRUE(Render(renderer, pdf, folder, &image, &error)) << error;
        ASSERT_EQ(image.Width(), kPageSize) << renderer.name;

        // The dashed line from x 20 to 180, 60 points from the top, seen from 10 to 190.
        const std::vector<Stretch> dashed = Runs(image, Along::Row, 60, 10, 190, kBlue);
        int dashes = 0;
        for (size_t i = 0; i < dashed.size(); ++i) {
            const Stretch& r = dashed[i];
            const bool inner = i > 0 && i + 1 < dashed.size();
            if (r.ink) {
                ++dashes;
                EXPECT_GE(r.length, 5) << renderer.name << ": " << Show(dashed);
                EXPECT_LE(r.length, 10) << renderer.name << ": " << Show(dashed);
            } else if (inner) {
                EXPECT_GE(r.length, 2) << renderer.name << ": " << Show(dashed);
                EXPECT_LE(r.length, 6) << renderer.name << ": " << Show(dashed);
            }
        }
        // 160 points of line at 12 points a dash: 13 whole dashes and a part of one.
        EXPECT_GE(dashes, 12) << renderer.name << ": " << Show(dashed);
        EXPECT_LE(dashes, 15) << renderer.name << ": " << Show(dashed);
        ASSERT_FALSE(dashed.empty());
        EXPECT_FALSE(dashed.front().ink) << renderer.name << ": " << Show(dashed);
        EXPECT_FALSE(dashed.back().ink) << renderer.name << ": " << Show(dashed);
        if (dashed.size() > 2) {
            EXPECT_NEAR(dashed[1].start, 19, 2) << renderer.name << ": the first dash, " << Show(dashed);
            const Stretch& last = dashed[dashed.size() - 2];
            EXPECT_NEAR(last.start + last.length, 181, 2)
                << renderer.name << ": the last dash, " << Show(dashed);
        }

        // The solid line 120 points from the top: one run of ink from end to end.
        const std::vector<Stretch> solid = Runs(image, Along::Row, 120, 10, 190, kBlue);
        ASSERT_EQ(solid.size(), 3u) << renderer.name << ": " << Show(solid);
        EXPECT_TRUE(solid[1].ink) << renderer.name << ": " << Show(solid);
        EXPECT_NEAR(solid[1].start, 19, 2) << renderer.name << ": " << Show(solid);
        EXPECT_NEAR(solid[1].length, 162, 3) << renderer.name << ": " << Show(solid);
    }
}

// Under the even-odd rule that the host selects with AppendPolyFillMode, a hole stays empty
// whichever way its ring runs (the non-zero rule would fill a hole whose ring runs the same way
// as the outer one).
TEST_F(RenderTest, EvenOddHoleOfRingsRunningTheSameWayStaysEmpty) {
    const fs::path pdf = Save("even-odd-same-direction.hs");
    ASSERT_FALSE(HasFailure());
    CheckPage(pdf, folder, EvenOddProbes());
}

} // namespace
