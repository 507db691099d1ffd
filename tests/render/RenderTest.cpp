// Host scripts (scripts/*.hs) replayed by kvsave into the filter module, written by the real PDF
// library, rendered by poppler and mupdf and probed where the host put its drawing. Every page
// is 200 x 200 points and is rendered at 72 pixels per inch, so the probes below are positions in
// points from the top left corner of the page, as a viewer sees it. A probe looks at the pixel
// under it and its eight neighbours, so that an edge that anti-aliasing blends, or that one
// renderer puts a pixel further than the other, does not decide the result.
#include "RenderSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace render;

constexpr int kPageSize = 200;     // points, and pixels at 72 per inch
constexpr int kFillTolerance = 40; // every pixel of an area within this
constexpr int kInkTolerance = 48;  // some pixel of a stroke within this
constexpr double kPi = 3.14159265358979323846;

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kGreen{0, 200, 0};
constexpr Rgb kOrange{255, 160, 0};

struct Point {
    double x, y;
};

enum class Expect {
    Fill, // every pixel of the neighbourhood has the colour: inside an area
    Ink,  // some pixel of the neighbourhood has the colour: on a stroke
};

struct Probe {
    Point at;
    Expect kind;
    Rgb colour;
    std::string what;
    // A hairline of 1/72 point is blended almost away by anti-aliasing; without it both
    // renderers draw it one pixel wide.
    bool aliasedOnly = false;
};

using Probes = std::vector<Probe>;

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
    };
    return cases;
}

// The test program's own registry, temporary and application-data folders, made once for the
// process, with the host's attribute class registered in the registry (the vector receivers
// keep their attributes in one). The folder is removed at the end unless a test failed.
class Scratch : public ::testing::Environment {
public:
    void SetUp() override {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != 0 ? base : "/tmp") + "/kvrender-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            error = "cannot make a scratch folder under " + pattern;
            return;
        }
        folder = pattern;
        fs::create_directories(folder / "tmp");
        fs::create_directories(folder / "appdata");
        setenv("KV_REGISTRY", (folder / "registry.reg").c_str(), 1);
        setenv("KV_COMMON_APPDATA", (folder / "appdata").c_str(), 1);
        setenv("TMPDIR", (folder / "tmp").c_str(), 1);
        const CommandResult r =
            render::Run(Quote(KV_RENDER_KVREGSVR) + " /s " + Quote(KV_RENDER_HOST_MODULE));
        if (r.code != 0) {
            error = "kvregsvr exited with " + std::to_string(r.code) + ": " + r.output;
        }
    }

    void TearDown() override {
        if (!folder.empty() && !keep) {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
    }

    fs::path folder;
    std::string error;
    bool keep = false;
};

Scratch* const scratch = static_cast<Scratch*>(::testing::AddGlobalTestEnvironment(new Scratch));

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(scratch->error, "");
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name) {
            if (c == '/') {
                c = '_';
            }
        }
        folder = scratch->folder / name;
        fs::create_directories(folder);
    }

    void TearDown() override {
        if (HasFailure()) {
            scratch->keep = true;
            std::printf("the PDF and its images are kept in %s\n", folder.c_str());
        }
    }

    // kvsave writes the PDF of a script of scripts/; qpdf must find it clean.
    fs::path Save(const std::string& script) {
        const fs::path pdf = folder / (fs::path(script).stem().string() + ".pdf");
        const CommandResult saved =
            render::Run(Quote(KV_RENDER_KVSAVE) + " " + Quote(fs::path(KV_RENDER_SCRIPTS) / script) + " -o " +
                        Quote(pdf) + " --module " + Quote(KV_RENDER_FILTER_MODULE));
        EXPECT_EQ(saved.code, 0) << saved.output;
        // A clean run has no message of kvsave's own, not even the note that the attribute class
        // is missing (the sanitizers' summaries may follow it).
        EXPECT_EQ(saved.output.find("kvsave:"), std::string::npos) << saved.output;
        const CommandResult check = render::Run("qpdf --check " + Quote(pdf));
        EXPECT_EQ(check.code, 0) << check.output;
        EXPECT_NE(check.output.find("No syntax or stream encoding errors found"), std::string::npos)
            << check.output;
        return pdf;
    }

    fs::path folder;
};

// Checks one probe on an image; the failure names the renderer, the probe and the pixels seen.
void CheckProbe(const Image& image, const Renderer& renderer, const Probe& probe) {
    const int px = int(std::floor(probe.at.x)), py = int(std::floor(probe.at.y));
    const int tolerance = probe.kind == Expect::Fill ? kFillTolerance : kInkTolerance;
    int matching = 0, seen = 0, best = 1 << 30;
    Rgb bestPixel, worstPixel;
    int worst = -1;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (!image.Contains(px + dx, py + dy)) {
                continue;
            }
            const Rgb c = image.At(px + dx, py + dy);
            const int d = Difference(c, probe.colour);
            ++seen;
            matching += d <= tolerance ? 1 : 0;
            if (d < best) {
                best = d;
                bestPixel = c;
            }
            if (d > worst) {
                worst = d;
                worstPixel = c;
            }
        }
    }
    const bool ok = seen > 0 && (probe.kind == Expect::Fill ? matching == seen : matching > 0);
    EXPECT_TRUE(ok) << renderer.name << ": " << probe.what << " at (" << probe.at.x << ", " << probe.at.y
                    << ") should be " << Describe(probe.colour) << "; "
                    << (probe.kind == Expect::Fill ? "the farthest pixel is " + Describe(worstPixel)
                                                   : "the nearest pixel is " + Describe(bestPixel));
}

void CheckPage(const fs::path& pdf, const fs::path& folder, const Probes& probes) {
    for (const Renderer& renderer : Renderers()) {
        Image image;
        std::string error;
        ASSERT_TRUE(Render(renderer, pdf, folder, &image, &error)) << error;
        ASSERT_EQ(image.Width(), kPageSize) << renderer.name;
        ASSERT_EQ(image.Height(), kPageSize) << renderer.name;
        for (const Probe& probe : probes) {
            if (probe.aliasedOnly && renderer.antialiased) {
                continue;
            }
            CheckProbe(image, renderer, probe);
        }
    }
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
struct Stretch {
    bool ink;
    int start, length;
};

std::vector<Stretch> RunsAlong(const Image& image, int row, int x0, int x1, Rgb ink) {
    std::vector<Stretch> runs;
    for (int x = x0; x <= x1; ++x) {
        bool inked = false;
        for (int y = row - 1; y <= row + 1; ++y) {
            inked = inked || NearerTo(image.At(x, y), ink, kWhite);
        }
        if (runs.empty() || runs.back().ink != inked) {
            runs.push_back({inked, x, 0});
        }
        ++runs.back().length;
    }
    return runs;
}

std::string Show(const std::vector<Stretch>& runs) {
    std::string text;
    for (const Stretch& r : runs) {
        text +=
            (r.ink ? "ink " : "gap ") + std::to_string(r.length) + " at " + std::to_string(r.start) + "; ";
    }
    return text;
}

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
        const std::vector<Stretch> dashed = RunsAlong(image, 60, 10, 190, kBlue);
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
        const std::vector<Stretch> solid = RunsAlong(image, 120, 10, 190, kBlue);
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
