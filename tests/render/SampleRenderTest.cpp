// The README's samples (samples/*.hs) through the whole chain: saved by kvsave through the
// filter module into the real PDF library, checked by qpdf, their texts read by pdftotext, their
// images listed by pdfimages, their layers by mutool, and their pages rendered by poppler and
// mupdf with the pixels probed where each sample's comments put its drawing.
#include "RenderFixture.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace render;

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kYellow{255, 255, 0};

// A sample, the settings it is saved with, and what its single page must hold and show.
struct SampleCase {
    const char* name;
    const char* sample;
    std::vector<std::string> settings;
    double width, height;            // the page in points
    std::vector<std::string> texts;  // lines pdftotext finds
    std::vector<std::string> images; // "type width height bpc" of each image, as pdfimages lists them
    std::vector<std::string> groups; // the optional-content groups, in order
    Probes probes;                   // positions in points from the top left corner
};

void PrintTo(const SampleCase& c, std::ostream* out) {
    *out << c.sample;
}

Probe At(double x, double y, Rgb colour, const std::string& what) {
    return {{x, y}, Expect::Fill, colour, what};
}

Probe Ink(double x, double y, Rgb colour, const std::string& what) {
    return {{x, y}, Expect::Ink, colour, what};
}

// Drawing units to points: floor-plan.hs has 254 units an inch, the others 300.
Point FloorPlan(double x, double y) {
    return {x * 72.0 / 254.0, y * 72.0 / 254.0};
}
Point A4(double x, double y) {
    return {x * 72.0 / 300.0, y * 72.0 / 300.0};
}
// A markup block is not mirrored: its y values count from the bottom of the 3508-unit sheet.
Point A4FromBottom(double x, double y) {
    return A4(x, 3508.0 - y);
}

Probe At(Point p, Rgb colour, const std::string& what) {
    return At(p.x, p.y, colour, what);
}
Probe Ink(Point p, Rgb colour, const std::string& what) {
    return Ink(p.x, p.y, colour, what);
}

const std::vector<SampleCase>& SampleCases() {
    // Yellow (255, 220, 0) at 30 % over white.
    constexpr Rgb kHighlight{255, 244, 179};
    static const std::vector<SampleCase> cases = {
        {"FloorPlan",
         "floor-plan.hs",
         {"PDFLayers=true"},
         4200.0 * 72.0 / 254.0,
         2970.0 * 72.0 / 254.0,
         {},
         {},
         {"Walls", "Doors and windows", "Furniture", "Dimensions", "Construction lines", "Screen notes"},
         {
             At(FloorPlan(325, 1400), kBlack, "the outer wall's ring"),
             At(FloorPlan(2015, 1800), kBlack, "the inner wall"),
             {FloorPlan(500, 1300), Expect::Fill, kHighlight, "the living room under the translucent yellow",
              false, true},
             At(FloorPlan(600, 2200), kWhite, "the room below the living room, not highlighted"),
             At(FloorPlan(3000, 2000), {160, 180, 200}, "the sofa's fill"),
             Ink(FloorPlan(300, 2700), {192, 0, 0}, "the red dimension tick"),
             At(FloorPlan(210, 148), kWhite, "paper under the hidden construction line"),
             At(FloorPlan(150, 2800), kWhite, "paper under the unplotted screen notes"),
         }},
        {"Markup",
         "markup.hs",
         {"PDFMarkups=1"},
         2480.0 * 72.0 / 300.0,
         3508.0 * 72.0 / 300.0,
         {},
         {},
         {},
         {
             At(A4(1540, 1100), {230, 230, 230}, "the flange's grey face"),
             At(A4(1360, 1300), kWhite, "the centre bore, clear of the centre lines"),
             At(A4(100, 100), kWhite, "paper outside the frame"),
             At(A4FromBottom(1908, 2290), {220, 0, 0}, "the arrowhead of the markup, drawn from the bottom"),
             Ink(A4FromBottom(1182.4, 2392.2), {0, 90, 200}, "the ellipse around the bore"),
         }},
        {"TextAndImages",
         "text-and-images.hs",
         {},
         2480.0 * 72.0 / 300.0,
         3508.0 * 72.0 / 300.0,
         {"Texts, fonts and images", "Gr\u00fc\u00dfe, \u00e9t\u00e9, 12 \u20ac, \u0394x = 3 mm",
          "Turned by 90 degrees", "Drawn once, underlined"},
         {"image 8 8 1", "image 2 2 8", "image 8 8 1", "stencil 8 8 1"},
         {},
         {
             At(A4(300, 850), kBlack, "the checkerboard's black top left square"),
             At(A4(400, 850), kWhite, "the checkerboard's white second square"),
             At(A4(1550, 1000), kRed, "the colour bitmap's red top left"),
             At(A4(1950, 1000), kYellow, "the colour bitmap's yellow top right"),
             At(A4(1550, 1400), kBlue, "the colour bitmap's blue bottom left"),
             At(A4(1950, 1400), kGreen, "the colour bitmap's green bottom right"),
             At(A4(300, 1850), kBlack, "the clipped checkerboard's black top left square"),
             At(A4(1400, 1850), kBlack, "the transparent checkerboard's black top left square"),
             At(A4(1500, 1850), {255, 220, 0}, "the yellow through the transparent checkerboard's white"),
         }},
    };
    return cases;
}

// "type width height bpc" of every image of page 1.
std::vector<std::string> ListImages(const fs::path& pdf, std::string* output) {
    const CommandResult r = Run("pdfimages -f 1 -l 1 -list " + Quote(pdf));
    *output = r.output;
    std::vector<std::string> images;
    std::istringstream lines(r.output);
    std::string line;
    for (int number = 0; std::getline(lines, line);) {
        if (++number <= 2) {
            continue;
        }
        std::istringstream fields(line);
        std::string page, index, type, width, height, colour, components, bpc;
        if (fields >> page >> index >> type >> width >> height >> colour >> components >> bpc) {
            images.push_back(type + " " + width + " " + height + " " + bpc);
        }
    }
    return images;
}

// The optional-content groups in mutool's order.
std::vector<std::string> ListGroups(const fs::path& pdf, std::string* output) {
    const CommandResult r = Run("mutool draw -Y -o /dev/null " + Quote(pdf) + " 1");
    *output = r.output;
    std::vector<std::string> groups;
    std::istringstream lines(r.output);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t colon = line.find("): ");
        if (line.rfind("layer ", 0) == 0 && colon != std::string::npos) {
            groups.push_back(line.substr(colon + 3));
        }
    }
    return groups;
}

class SampleRender : public RenderTest, public ::testing::WithParamInterface<SampleCase> {};

TEST_P(SampleRender, TheSampleShowsWhatItsCommentsSay) {
    const SampleCase& c = GetParam();
    const fs::path pdf = Save((fs::path(KV_RENDER_SAMPLES) / c.sample).string(), c.settings, c.name);
    ASSERT_FALSE(HasFailure());

    const CommandResult info = render::Run("pdfinfo " + Quote(pdf));
    EXPECT_NE(info.output.find("Pages:           1"), std::string::npos) << info.output;

    const CommandResult text = render::Run("pdftotext " + Quote(pdf) + " -");
    EXPECT_EQ(text.code, 0) << text.output;
    for (const std::string& line : c.texts) {
        EXPECT_NE(text.output.find(line), std::string::npos) << "\"" << line << "\" in " << text.output;
    }

    std::string output;
    EXPECT_EQ(ListImages(pdf, &output), c.images) << output;
    EXPECT_EQ(ListGroups(pdf, &output), c.groups) << output;

    CheckPage(pdf, folder, c.probes, c.width, c.height);
}

INSTANTIATE_TEST_SUITE_P(Samples, SampleRender, ::testing::ValuesIn(SampleCases()),
                         [](const ::testing::TestParamInfo<SampleCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
