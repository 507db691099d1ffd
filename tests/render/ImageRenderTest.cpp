// Images and fill patterns through the whole chain: raster blocks and the bitmaps of vector
// blocks (scripts/raster-blocks.hs, scripts/dibs.hs) and a hatch fill (scripts/hatch.hs), saved
// by kvsave into the real PDF library, listed by pdfimages and rendered by poppler and mupdf,
// with the pixels probed where the host put them (page and probes: RenderFixture.h).
#include "RenderFixture.h"

#include <gtest/gtest.h>

#include <optional>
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
constexpr Rgb kMagenta{255, 0, 255};
constexpr Rgb kUnderlay{255, 220, 0}; // the yellow squares under the bitmaps of dibs.hs

// One line of "pdfimages -list": what the PDF holds for an image.
struct ImageEntry {
    std::string type; // image, mask, stencil
    int width = 0, height = 0;
    std::string color; // gray, index, rgb, "-" for masks
    int bitsPerComponent = 0;
    std::string encoding; // image (Flate or none), jpeg, jpx, jbig2, ccitt
    bool operator==(const ImageEntry&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ImageEntry& e) {
    return out << e.type << " " << e.width << "x" << e.height << " " << e.color << " " << e.bitsPerComponent
               << " bits " << e.encoding;
}

// The images of pages first to last in the order pdfimages finds them; false with the output
// when it failed.
bool ListImages(const fs::path& pdf, std::vector<ImageEntry>* images, std::string* error, int first = 1,
                int last = 1) {
    const CommandResult r =
        Run("pdfimages -f " + std::to_string(first) + " -l " + std::to_string(last) + " -list " + Quote(pdf));
    if (r.code != 0) {
        *error = "pdfimages -list failed: " + r.output;
        return false;
    }
    std::istringstream lines(r.output);
    std::string line;
    bool table = false;
    while (std::getline(lines, line)) {
        if (line.rfind("----", 0) == 0) {
            table = true;
            continue;
        }
        if (!table || line.find_first_not_of(' ') == std::string::npos) {
            continue;
        }
        // page num type width height color comp bpc enc ...
        std::istringstream fields(line);
        int page = 0, number = 0, components = 0;
        ImageEntry e;
        if (!(fields >> page >> number >> e.type >> e.width >> e.height >> e.color >> components >>
              e.bitsPerComponent >> e.encoding)) {
            *error = "unexpected pdfimages line: " + line;
            return false;
        }
        images->push_back(e);
    }
    return true;
}

// One script, the settings it is saved with, the images it must hold and what its page shows.
struct ImageCase {
    const char* name;
    const char* script;
    std::vector<std::string> settings;
    std::vector<ImageEntry> images;
    Probes probes;
};

void PrintTo(const ImageCase& c, std::ostream* out) {
    *out << c.name;
}

// Where a colour must fill the neighbourhood of a point.
Probe At(double x, double y, Rgb colour, const std::string& what) {
    return {{x, y}, Expect::Fill, colour, what};
}

// scripts/raster-blocks.hs: every image is 10 points a pixel.
Probes RasterProbes() {
    return {
        // 1 bit, x 20-60, y 20-60: black in the top left quadrant only (white is paper white).
        At(30, 30, kBlack, "the 1-bit image's black top left quadrant"),
        At(50, 30, kWhite, "the 1-bit image's white top right quadrant"),
        At(30, 50, kWhite, "the 1-bit image's white bottom left quadrant"),
        At(50, 50, kWhite, "the 1-bit image's white bottom right quadrant"),
        // 8 bits, x 120-160, y 20-60.
        At(130, 30, kRed, "the 8-bit image's red top left quadrant"),
        At(150, 30, kGreen, "the 8-bit image's green top right quadrant"),
        At(130, 50, kBlue, "the 8-bit image's blue bottom left quadrant"),
        At(150, 50, kYellow, "the 8-bit image's yellow bottom right quadrant"),
        At(115, 40, kWhite, "paper left of the 8-bit image"),
        At(165, 40, kWhite, "paper right of the 8-bit image"),
        At(140, 15, kWhite, "paper above the 8-bit image"),
        At(140, 65, kWhite, "paper below the 8-bit image"),
        // 24 bits, x 20-60, y 110-150.
        At(30, 120, kBlue, "the 24-bit image's blue top left quadrant"),
        At(50, 120, kRed, "the 24-bit image's red top right quadrant"),
        At(30, 140, kGreen, "the 24-bit image's green bottom left quadrant"),
        At(50, 140, kMagenta, "the 24-bit image's magenta bottom right quadrant"),
        At(15, 130, kWhite, "paper left of the 24-bit image"),
        At(65, 130, kWhite, "paper right of the 24-bit image"),
        At(40, 105, kWhite, "paper above the 24-bit image"),
        At(40, 155, kWhite, "paper below the 24-bit image"),
        // The image of 8 x 4 pixels that the host turned a quarter: its turned box spans x
        // 110-130, y 100-140. The filter draws a turned raster block upright, at the bottom
        // left corner of that box and at the block's scale: x 110-150, y 120-140.
        At(120, 125, kRed, "the turned image's red top left quadrant, drawn upright"),
        At(140, 125, kBlue, "the turned image's blue top right quadrant, drawn upright"),
        At(120, 135, kGreen, "the turned image's green bottom left quadrant, drawn upright"),
        At(140, 135, kYellow, "the turned image's yellow bottom right quadrant, drawn upright"),
        At(105, 130, kWhite, "paper left of the turned image"),
        At(155, 130, kWhite, "paper right of the turned image"),
        At(130, 145, kWhite, "paper below the turned image"),
    };
}

// The raster blocks' images with the compression of bi-level and of true-colour images; the
// 8-bit image is always Flate.
std::vector<ImageEntry> RasterImages(const std::string& mono, const std::string& trueColour) {
    return {
        {"image", 4, 4, "gray", 1, mono},
        {"image", 4, 4, "index", 8, "image"},
        {"image", 4, 4, "rgb", 8, trueColour},
        {"image", 8, 4, "rgb", 8, trueColour},
    };
}

// scripts/dibs.hs: 2 x 2 pixels stretched over yellow squares of 60 points.
Probes DibProbes() {
    return {
        At(35, 35, kRed, "the opaque DIB's red pixel"),
        At(65, 35, kWhite, "the opaque DIB's white pixel, hiding the yellow under it"),
        At(35, 65, kGreen, "the opaque DIB's green pixel"),
        At(65, 65, kBlue, "the opaque DIB's blue pixel"),
        At(135, 35, kRed, "the transparent 24-bit DIB's red pixel"),
        At(165, 35, kUnderlay, "the yellow through the transparent 24-bit DIB's white pixel"),
        At(135, 65, kGreen, "the transparent 24-bit DIB's green pixel"),
        At(165, 65, kBlue, "the transparent 24-bit DIB's blue pixel"),
        At(35, 135, kBlack, "the transparent 1-bit DIB's black top left pixel"),
        At(65, 135, kUnderlay, "the yellow through the transparent 1-bit DIB's white top right pixel"),
        At(35, 165, kUnderlay, "the yellow through the transparent 1-bit DIB's white bottom left pixel"),
        At(65, 165, kBlack, "the transparent 1-bit DIB's black bottom right pixel"),
        At(135, 135, kRed, "the transparent 8-bit DIB's red pixel"),
        At(165, 135, kUnderlay, "the yellow through the transparent 8-bit DIB's white pixel"),
        At(135, 165, kGreen, "the transparent 8-bit DIB's green pixel"),
        At(165, 165, kBlue, "the transparent 8-bit DIB's blue pixel"),
        At(100, 50, kWhite, "paper between the top squares"),
        At(100, 150, kWhite, "paper between the bottom squares"),
        At(50, 100, kWhite, "paper between the left squares"),
        At(150, 100, kWhite, "paper between the right squares"),
    };
}

// scripts/image-state.hs: bit-field DIBs, an OR in a transparent block and refused DIBs.
Probes ImageStateProbes() {
    Probes probes;
    for (double left : {20.0, 120.0}) {
        const std::string kind =
            left < 100 ? "the bit-field DIB's " : "the bit-field DIB with swapped masks' ";
        probes.push_back(At(left + 15, 35, kRed, kind + "red pixel"));
        probes.push_back(At(left + 45, 35, kWhite, kind + "white pixel"));
        probes.push_back(At(left + 15, 65, kGreen, kind + "green pixel"));
        probes.push_back(At(left + 45, 65, kBlue, kind + "blue pixel"));
    }
    const Probes more = {
        At(35, 135, kUnderlay, "the yellow under the OR image's black top left pixel"),
        At(65, 135, kWhite, "the OR image's white top right pixel"),
        At(35, 165, kWhite, "the OR image's white bottom left pixel"),
        At(65, 165, kUnderlay, "the yellow under the OR image's black bottom right pixel"),
        At(100, 100, kWhite, "paper where the refused DIBs would be"),
        At(100, 50, kWhite, "paper between the bit-field DIBs"),
    };
    probes.insert(probes.end(), more.begin(), more.end());
    return probes;
}

const std::vector<ImageCase>& ImageCases() {
    static const std::vector<ImageCase> cases = {
        // The default compression: JBIG2 for bi-level, JPEG for true-colour images.
        {"RasterBlocks", "raster-blocks.hs", {}, RasterImages("jbig2", "jpeg"), RasterProbes()},
        {"RasterBlocksFlate",
         "raster-blocks.hs",
         {"PDFMonoCompression=0", "PDFTrueColorCompression=0"},
         RasterImages("image", "image"),
         RasterProbes()},
        {"RasterBlocksCcittJpeg2000",
         "raster-blocks.hs",
         {"PDFMonoCompression=2", "PDFTrueColorCompression=2"},
         RasterImages("ccitt", "jpx"),
         RasterProbes()},
        // A transparent 24-bit image carries a mask made from its pixels before compression;
        // a transparent 1-bit image is a stencil in its dark colour; a transparent 8-bit image
        // a colour-key mask of its white entry, which pdfimages does not list.
        {"VectorBlockDibs",
         "dibs.hs",
         {},
         {
             {"image", 2, 2, "rgb", 8, "jpeg"},
             {"image", 2, 2, "rgb", 8, "jpeg"},
             {"mask", 2, 2, "-", 1, "image"},
             {"stencil", 2, 2, "-", 1, "jbig2"},
             {"image", 2, 2, "index", 8, "image"},
         },
         DibProbes()},
        // Both bit-field DIBs hold the same pixels once read (one image object, placed twice);
        // the OR image is a stencil painted white.
        // A strip of lines that runs past the image's last line keeps the lines inside it.
        {"RasterStripsPastTheLastLine",
         "raster-strips.hs",
         {},
         {{"image", 4, 4, "rgb", 8, "jpeg"}},
         {
             At(30, 25, kRed, "line 0, red"),
             At(50, 45, kRed, "line 2, red"),
             At(30, 55, kBlue, "line 3, the last line, from the strip that runs past the image"),
             At(40, 65, kWhite, "paper below the image"),
         }},
        {"BitmapKindsAndTheStateImagesLeave",
         "image-state.hs",
         {},
         {
             {"image", 2, 2, "rgb", 8, "jpeg"},
             {"image", 2, 2, "rgb", 8, "jpeg"},
             {"stencil", 2, 2, "-", 1, "jbig2"},
         },
         ImageStateProbes()},
    };
    return cases;
}

class ImageRender : public RenderTest, public ::testing::WithParamInterface<ImageCase> {};

TEST_P(ImageRender, ImagesLandWhereTheHostPutThemTheRightWayUp) {
    const ImageCase& c = GetParam();
    const fs::path pdf = Save(c.script, c.settings, c.name);
    ASSERT_FALSE(HasFailure());
    std::vector<ImageEntry> images;
    std::string error;
    ASSERT_TRUE(ListImages(pdf, &images, &error)) << error;
    EXPECT_EQ(images, c.images);
    CheckPage(pdf, folder, c.probes);
}

INSTANTIATE_TEST_SUITE_P(Images, ImageRender, ::testing::ValuesIn(ImageCases()),
                         [](const ::testing::TestParamInfo<ImageCase>& info) {
                             return std::string(info.param.name);
                         });

// The hatch of scripts/hatch.hs and image-state.hs down a column from y0 to y1: black stripes
// of about 4 points every 16 points with paper between them, between minimum and maximum
// stripes in all.
void ExpectStripes(const Image& image, const Renderer& renderer, int column, int y0, int y1, size_t minimum,
                   size_t maximum) {
    const std::vector<Stretch> runs = Runs(image, Along::Column, column, y0, y1, kBlack);
    std::vector<int> stripes;
    for (size_t i = 0; i < runs.size(); ++i) {
        const Stretch& r = runs[i];
        const bool inner = i > 0 && i + 1 < runs.size();
        if (r.ink && inner) {
            stripes.push_back(r.start);
            EXPECT_GE(r.length, 3) << renderer.name << " at x " << column << ": " << Show(runs);
            EXPECT_LE(r.length, 6) << renderer.name << " at x " << column << ": " << Show(runs);
        } else if (!r.ink && inner) {
            EXPECT_GE(r.length, 10) << renderer.name << " at x " << column << ": " << Show(runs);
            EXPECT_LE(r.length, 14) << renderer.name << " at x " << column << ": " << Show(runs);
        }
    }
    EXPECT_GE(stripes.size(), minimum) << renderer.name << " at x " << column << ": " << Show(runs);
    EXPECT_LE(stripes.size(), maximum) << renderer.name << " at x " << column << ": " << Show(runs);
    for (size_t i = 1; i < stripes.size(); ++i) {
        EXPECT_NEAR(stripes[i] - stripes[i - 1], 16, 1)
            << renderer.name << " at x " << column << ": " << Show(runs);
    }
}

// The runs of ink and paper down a column of the page from y0 to y1: a row is ink when the
// pixel of the column or of a column next to it is nearer to black than to white.
class HatchRender : public RenderTest {};

// The hatch cell is 16 points high with 4 black rows: inside the square, every column crosses
// a black stripe of about 4 points every 16 points; the stripes stop at the square's edges.
// The solid fill that follows is solid again.
TEST_F(HatchRender, StripesFillTheShapeAndNothingOutsideIt) {
    const fs::path pdf = Save("hatch.hs");
    ASSERT_FALSE(HasFailure());
    for (const Renderer& renderer : Renderers()) {
        Image image;
        std::string error;
        ASSERT_TRUE(Render(renderer, pdf, folder, &image, &error)) << error;
        ASSERT_EQ(image.Width(), kPageSize) << renderer.name;
        ASSERT_EQ(image.Height(), kPageSize) << renderer.name;

        // Inside the square (40 to 160 both ways), clear of its outline, at three columns; 114
        // rows hold 7 whole stripes (and parts of stripes at the ends).
        for (int column : {45, 100, 155}) {
            ExpectStripes(image, renderer, column, 43, 157, 6, 8);
        }

        // Outside the square nothing of the hatch: paper left and right of it all the way down,
        // and above it over more than one cell.
        for (int column : {30, 170}) {
            const std::vector<Stretch> runs = Runs(image, Along::Column, column, 20, 165, kBlack);
            EXPECT_TRUE(runs.size() == 1 && !runs[0].ink)
                << renderer.name << " at x " << column << ": " << Show(runs);
        }
        const std::vector<Stretch> above = Runs(image, Along::Column, 100, 5, 37, kBlack);
        EXPECT_TRUE(above.size() == 1 && !above[0].ink) << renderer.name << " above: " << Show(above);

        // The bar after the pattern is solid green.
        for (int x : {50, 100, 150}) {
            CheckProbe(image, renderer, At(x, 180, {0, 200, 0}, "the solid green bar after the hatch"));
        }
    }
}

// A hatch after an image that left a transparent colour on (an OR in a transparent block) is
// drawn as without it: black stripes on white, not inverted into white lines on black.
TEST_F(HatchRender, AHatchAfterAnOrImageIsBlackStripesOnWhite) {
    const fs::path pdf = Save("image-state.hs");
    ASSERT_FALSE(HasFailure());
    for (const Renderer& renderer : Renderers()) {
        Image image;
        std::string error;
        ASSERT_TRUE(Render(renderer, pdf, folder, &image, &error)) << error;
        // The square from 120 to 180 across and 110 to 190 down holds 4 or 5 stripes.
        for (int column : {130, 150, 170}) {
            ExpectStripes(image, renderer, column, 113, 187, 4, 5);
        }
    }
}

// scripts/banner.hs: an image keeps its physical resolution on a page with a user unit and on
// the page after it, where the user unit stays in force: 600 x 600 pixels placed 2 inches wide
// at the raster resolution of 300 dpi are not resampled.
TEST_F(RenderTest, ImagesKeepTheirResolutionUnderAUserUnit) {
    const fs::path pdf = Save("banner.hs");
    ASSERT_FALSE(HasFailure());
    std::vector<ImageEntry> images;
    std::string error;
    ASSERT_TRUE(ListImages(pdf, &images, &error, 1, 2)) << error;
    const ImageEntry full{"image", 600, 600, "rgb", 8, "jpeg"};
    EXPECT_EQ(images, (std::vector<ImageEntry>{full, full}));
    const CommandResult info = render::Run("pdfinfo -f 1 -l 1 -box " + Quote(pdf));
    EXPECT_NE(info.output.find("4500.00   360.00"), std::string::npos) << "the banner's box: " << info.output;
}

} // namespace
