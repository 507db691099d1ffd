// What every rendering test of a host script shares: the scratch folders of the test program
// (registry, temporary and application-data folders, with the host's attribute class
// registered), a fixture that saves a script of scripts/ through kvsave and checks the PDF with
// qpdf, and probes of the page images.
//
// Every page is 200 x 200 points and is rendered at 72 pixels per inch, so probes are positions
// in points from the top left corner of the page, as a viewer sees it. A probe looks at the pixel
// under it and its eight neighbours, so that an edge that anti-aliasing blends, or that one
// renderer puts a pixel further than the other, does not decide the result.
#pragma once

#include "RenderSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace render {

constexpr int kPageSize = 200;     // points, and pixels at 72 per inch
constexpr int kFillTolerance = 40; // every pixel of an area within this
constexpr int kInkTolerance = 48;  // some pixel of a stroke within this

constexpr Rgb kWhite{255, 255, 255};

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
    // mupdf without anti-aliasing paints a translucent fill opaque; such a colour is probed on
    // the anti-aliased pages only.
    bool antialiasedOnly = false;
};

using Probes = std::vector<Probe>;

// The folder of the test program's scratch files, and the reason why it could not be made
// (empty when it was).
const fs::path& ScratchFolder();
const std::string& ScratchError();

// One folder per test under the scratch folder, kept (with every scratch file) when the test
// failed.
class RenderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // kvsave writes the PDF of a script of scripts/, with the given "--set NAME=VALUE" settings;
    // the run must be clean and qpdf must find the PDF clean. The PDF is named after the script
    // and the tag, so that one test may save a script more than once.
    fs::path Save(const std::string& script, const std::vector<std::string>& settings = {},
                  const std::string& tag = "");

    fs::path folder;
};

// A stretch of pixels along a line of the image, inked or paper.
struct Stretch {
    bool ink;
    int start, length;
};
enum class Along { Row, Column };
// The stretches of a row (x from..to) or a column (y from..to) of the image; a pixel counts as ink
// when a pixel of the three across the line is nearer to ink than to white.
std::vector<Stretch> Runs(const Image& image, Along along, int line, int from, int to, Rgb ink);
// The stretches as text, for failure messages.
std::string Show(const std::vector<Stretch>& runs);

// Checks one probe on an image; the failure names the renderer, the probe and the pixels seen.
void CheckProbe(const Image& image, const Renderer& renderer, const Probe& probe);

// Renders page 1 with every renderer and checks every probe on it. The page is width x height
// points (so many pixels, give or take the one a renderer adds for a fraction of a point).
void CheckPage(const fs::path& pdf, const fs::path& folder, const Probes& probes, double width = kPageSize,
               double height = kPageSize);

} // namespace render
