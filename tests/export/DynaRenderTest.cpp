// The PDF-library back end's images and fill patterns through the real library: the documents
// it writes are checked by qpdf and rendered by poppler and mupdf, and the pixels compared with
// what the drawing calls mean.
#include "CPDFDynaExport.h"
#include "TestDib.h"
#include "TestStream.h"
#include "DynaPdfSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace pdftest;
using testdib::Dib;
using testdib::Entry;

const uint32_t kSrcCopy = 0xCC0020;
const uint32_t kSrcPaint = 0xEE0086;
const uint32_t kGreen = 0x00FF00;
const uint32_t kRed = 0xFF0000;
const uint32_t kWhite = 0xFFFFFF;
const uint32_t kBlack = 0x000000;
const uint32_t kBlue = 0x0000FF;
const int kDpi = 72; // one pixel a point on the 200 x 200 page

// Writes a one-page document: the page green all over, the drawing, then a small square in the
// fill colour at the bottom left (to see which fill colour the drawing left in force).
std::string Write(const std::string& name, const std::function<void(CPDFDynaExport&)>& draw,
                  const std::function<void(CPDFDynaExport&)>& settings = nullptr) {
    testsupport::TestStream stream;
    {
        CPDFDynaExport e;
        if (settings) {
            settings(e);
        }
        EXPECT_EQ(e.BeginDocument(&stream, 0, 0, 0, 0, 0), S_OK);
        e.BeginPage(0, 0, 200, 200);
        e.SetFillColor(0, 255, 0);
        e.SetStrokeColor(0, 255, 0);
        e.Rectangle(0, 0, 200, 200, true);
        e.SetFillColor(255, 0, 0); // the host's fill colour while the image is drawn
        draw(e);
        e.Rectangle(2, 2, 12, 12, true);
        e.EndPage();
        EXPECT_EQ(e.EndDocument(), S_OK);
    }
    const std::string path = scratchPath(name + ".pdf");
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(stream.bytes.data()), std::streamsize(stream.bytes.size()));
    return path;
}

// The colour at the PDF point (x, y) of the 200-point page.
uint32_t At(const Image& image, double x, double y) {
    return image.at(px(x, kDpi), py(y, 200, kDpi));
}

void ExpectColour(const Image& image, double x, double y, uint32_t colour, const char* what) {
    EXPECT_TRUE(image.near(px(x, kDpi), py(y, 200, kDpi), colour))
        << what << ": " << std::hex << At(image, x, y) << " instead of " << colour;
}

// An 8 x 8 one-bit DIB whose rows all hold `row`: the left four pixels are the high nibble.
Dib OneBit(const std::vector<RGBQUAD>& table, uint8_t row) {
    Dib dib(1, 8, 8, table);
    for (int y = 0; y < 8; ++y) {
        uint8_t* r = dib.RowFromTop(y);
        r[0] = row;
        r[1] = r[2] = r[3] = 0;
    }
    return dib;
}

struct ImageCase {
    const char* name;
    std::vector<RGBQUAD> table;
    uint8_t row; // pixel bits of every row
    uint32_t rop;
    bool transparent;
    int32_t monoCompression;
    uint32_t left, right; // what the left and right halves must show
};

void PrintTo(const ImageCase& c, std::ostream* os) {
    *os << c.name;
}

class DynaOneBitRender : public ::testing::TestWithParam<ImageCase> {};

// The image fills (20, 20)-(180, 180); its left half covers x < 100.
TEST_P(DynaOneBitRender, ShowsWhatTheDrawingMeans) {
    const ImageCase& c = GetParam();
    const Dib dib = OneBit(c.table, c.row);
    const std::string path = Write(
        std::string("image-") + c.name,
        [&](CPDFDynaExport& e) { e.DrawDib(20, 20, 180, 180, dib.Info(), dib.Size(), c.rop, c.transparent); },
        [&](CPDFDynaExport& e) { e.monoCompression = c.monoCompression; });
    std::string report;
    EXPECT_TRUE(qpdfClean(path, &report)) << report;
    for (const Image& image : {renderPoppler(path, kDpi), renderMupdf(path, kDpi)}) {
        ASSERT_EQ(image.width, 200);
        ExpectColour(image, 60, 100, c.left, "left half");
        ExpectColour(image, 140, 100, c.right, "right half");
        ExpectColour(image, 100, 190, kGreen, "above the image");
        ExpectColour(image, 7, 7, kRed, "fill colour after the image");
    }
}

const std::vector<RGBQUAD> kWhiteBlack = {Entry(kWhite), Entry(kBlack)};
const std::vector<RGBQUAD> kBlackWhite = {Entry(kBlack), Entry(kWhite)};
const std::vector<RGBQUAD> kBlueRed = {Entry(kBlue), Entry(kRed)};

INSTANTIATE_TEST_SUITE_P(
    Cases, DynaOneBitRender,
    ::testing::Values(
        // A bi-level scan as the raster receiver sends it: black ink over the page.
        ImageCase{"TransparentWhiteBlackJbig2", kWhiteBlack, 0xF0, kSrcCopy, true, 1, kBlack, kGreen},
        ImageCase{"TransparentWhiteBlackFlate", kWhiteBlack, 0xF0, kSrcCopy, true, 0, kBlack, kGreen},
        ImageCase{"TransparentWhiteBlackGroupFour", kWhiteBlack, 0xF0, kSrcCopy, true, 2, kBlack, kGreen},
        // The ink keeps its own colour, not the fill colour in force.
        ImageCase{"TransparentBlackWhite", kBlackWhite, 0x0F, kSrcCopy, true, 1, kBlack, kGreen},
        ImageCase{"TransparentBlueRedShowsRedInk", kBlueRed, 0xF0, kSrcCopy, true, 0, kRed, kGreen},
        ImageCase{"OpaqueWhiteBlack", kWhiteBlack, 0xF0, kSrcCopy, false, 1, kBlack, kWhite},
        ImageCase{"OpaqueBlueRed", kBlueRed, 0xF0, kSrcCopy, false, 0, kRed, kBlue},
        // SRCPAINT: black leaves the page as it is, white paints white.
        ImageCase{"SrcPaintBlackWhite", kBlackWhite, 0x0F, kSrcPaint, false, 1, kGreen, kWhite},
        ImageCase{"SrcPaintWhiteBlack", kWhiteBlack, 0xF0, kSrcPaint, false, 2, kGreen, kWhite},
        // In a block that names a transparent colour an OR still leaves the black pixels alone.
        ImageCase{"SrcPaintTransparentWhiteBlack", kWhiteBlack, 0xF0, kSrcPaint, true, 1, kGreen, kWhite},
        ImageCase{"SrcPaintTransparentBlackWhite", kBlackWhite, 0x0F, kSrcPaint, true, 0, kGreen, kWhite}),
    [](const ::testing::TestParamInfo<ImageCase>& info) { return std::string(info.param.name); });

TEST(DynaImageRender, EightBitImageLetsItsWhiteThrough) {
    // Index 1 blue on the left, index 0 white on the right.
    std::vector<RGBQUAD> table(256, Entry(0x808080));
    table[0] = Entry(kWhite);
    table[1] = Entry(kBlue);
    Dib dib(8, 8, 8, table);
    for (int y = 0; y < 8; ++y) {
        uint8_t* r = dib.RowFromTop(y);
        for (int x = 0; x < 8; ++x) {
            r[x] = x < 4 ? 1 : 0;
        }
    }
    for (bool transparent : {true, false}) {
        const std::string path = Write(
            std::string("eight-bit-") + (transparent ? "transparent" : "opaque"), [&](CPDFDynaExport& e) {
                e.DrawDib(20, 20, 180, 180, dib.Info(), dib.Size(), kSrcCopy, transparent);
            });
        EXPECT_TRUE(qpdfClean(path));
        for (const Image& image : {renderPoppler(path, kDpi), renderMupdf(path, kDpi)}) {
            ExpectColour(image, 60, 100, kBlue, "left half");
            ExpectColour(image, 140, 100, transparent ? kGreen : kWhite, "right half");
        }
    }
}

TEST(DynaImageRender, TrueColourImagesArePlacedUpright) {
    // Red on the top half, blue on the bottom half, for 24 and 32 bits, rows bottom-up or top-down.
    for (int depth : {24, 32}) {
        for (int height : {8, -8}) {
            Dib dib(depth, 8, height, {});
            for (int y = 0; y < 8; ++y) {
                uint8_t* r = height > 0 ? dib.RowFromTop(y) : dib.Bits() + dib.Stride() * size_t(y);
                for (int x = 0; x < 8; ++x) {
                    uint8_t* p = r + size_t(x) * size_t(depth / 8);
                    const uint32_t c = y < 4 ? kRed : kBlue;
                    p[0] = uint8_t(c);
                    p[1] = uint8_t(c >> 8);
                    p[2] = uint8_t(c >> 16);
                }
            }
            const std::string path = Write(
                "true-colour-" + std::to_string(depth) + "-" + std::to_string(height),
                [&](CPDFDynaExport& e) {
                    e.DrawDib(180, 180, 20, 20, dib.Info(), dib.Size(), kSrcCopy, false);
                },
                [](CPDFDynaExport& e) { e.trueColorCompression = 0; });
            EXPECT_TRUE(qpdfClean(path));
            for (const Image& image : {renderPoppler(path, kDpi), renderMupdf(path, kDpi)}) {
                ExpectColour(image, 100, 140, kRed, "top half");
                ExpectColour(image, 100, 60, kBlue, "bottom half");
            }
        }
    }
}

TEST(DynaImageRender, TrueColourDibWithALongColourTableStillDraws) {
    // A 24-bit DIB may carry a colour table of any length for display; the rows follow it.
    Dib dib(24, 8, 8, std::vector<RGBQUAD>(300, Entry(kWhite)), 300);
    for (size_t i = 0; i + 2 < dib.BitsSize(); i += 3) {
        dib.Bits()[i] = 0xFF; // blue
        dib.Bits()[i + 1] = dib.Bits()[i + 2] = 0;
    }
    const std::string path = Write("long-table", [&](CPDFDynaExport& e) {
        e.DrawDib(20, 20, 180, 180, dib.Info(), dib.Size(), kSrcCopy, false);
    });
    EXPECT_TRUE(qpdfClean(path));
    for (const Image& image : {renderPoppler(path, kDpi), renderMupdf(path, kDpi)}) {
        ExpectColour(image, 100, 100, kBlue, "image");
    }
}

// Hatch rows of 8 x 8: every row 0x0F, so the left four pixels of each cell are black (bit 0)
// and the right four white.
TEST(DynaPatternRender, HatchFillShowsTheCellBars) {
    const std::vector<uint8_t> rows(16, 0);
    std::vector<uint8_t> bars = rows;
    for (size_t i = 0; i < bars.size(); i += 2) {
        bars[i] = 0x0F;
    }
    const std::string path = Write("hatch", [&](CPDFDynaExport& e) {
        e.SetFillPattern(1, 0xFFFFFF, 0, 8, 8, bars.data());
        e.Rectangle(40, 40, 160, 160, true);
        e.SetFillPattern(0, 0, 0, 0, 0, nullptr);
        e.SetFillColor(255, 0, 0);
    });
    std::string report;
    EXPECT_TRUE(qpdfClean(path, &report)) << report;
    const int dpi = 144;
    for (const Image& image : {renderPoppler(path, dpi), renderMupdf(path, dpi)}) {
        // Cells start at multiples of 8 points: x = 96 begins a cell.
        EXPECT_TRUE(image.near(px(97, dpi), py(100, 200, dpi), kBlack));
        EXPECT_TRUE(image.near(px(102, dpi), py(100, 200, dpi), kWhite));
        EXPECT_TRUE(image.near(px(105, dpi), py(100, 200, dpi), kBlack));
        EXPECT_TRUE(image.near(px(100, dpi), py(180, 200, dpi), kGreen)); // outside the rectangle
        EXPECT_TRUE(image.near(px(7, dpi), py(7, 200, dpi), kRed));       // switched off again
    }
}

// A hatch cell sets its own transparency: after a transparent image or a SRCPAINT image (both
// leave a transparent colour on) it is drawn as without one, black bars on white, not inverted
// and not see-through.
TEST(DynaPatternRender, HatchAfterAnImageThatLeftTransparencyOnIsBlackOnWhite) {
    std::vector<uint8_t> bars(16, 0);
    for (size_t i = 0; i < bars.size(); i += 2) {
        bars[i] = 0x0F;
    }
    const Dib dib = OneBit(kWhiteBlack, 0xF0);
    const struct {
        const char* name;
        uint32_t rop;
        bool transparent;
    } images[] = {{"hatch-after-transparent", kSrcCopy, true}, {"hatch-after-srcpaint", kSrcPaint, false}};
    for (const auto& before : images) {
        SCOPED_TRACE(before.name);
        const std::string path = Write(before.name, [&](CPDFDynaExport& e) {
            e.DrawDib(0, 0, 16, 16, dib.Info(), dib.Size(), before.rop, before.transparent);
            e.SetFillPattern(1, 0xFFFFFF, 0, 8, 8, bars.data());
            e.Rectangle(40, 40, 160, 160, true);
            e.SetFillPattern(0, 0, 0, 0, 0, nullptr);
            e.SetFillColor(255, 0, 0);
        });
        EXPECT_TRUE(qpdfClean(path));
        const int dpi = 144;
        for (const Image& image : {renderPoppler(path, dpi), renderMupdf(path, dpi)}) {
            EXPECT_TRUE(image.near(px(97, dpi), py(100, 200, dpi), kBlack));
            EXPECT_TRUE(image.near(px(102, dpi), py(100, 200, dpi), kWhite));
            EXPECT_TRUE(image.near(px(105, dpi), py(100, 200, dpi), kBlack));
        }
    }
}

TEST(DynaPatternRender, DibFillTilesItsCell) {
    // A 2 x 2 DIB stretched over a 16 x 16 cell: red on the top row, blue on the bottom.
    Dib dib(24, 2, 2, {});
    for (int y = 0; y < 2; ++y) {
        uint8_t* r = dib.RowFromTop(y);
        for (int x = 0; x < 2; ++x) {
            const uint32_t c = y == 0 ? kRed : kBlue;
            r[3 * x] = uint8_t(c);
            r[3 * x + 1] = uint8_t(c >> 8);
            r[3 * x + 2] = uint8_t(c >> 16);
        }
    }
    const std::string path = Write("dib-fill", [&](CPDFDynaExport& e) {
        e.SetFillPatternDib(16, 16, dib.Info());
        e.Rectangle(32, 32, 160, 160, true);
        e.SetFillPattern(0, 0, 0, 0, 0, nullptr);
        e.SetFillColor(255, 0, 0);
    });
    EXPECT_TRUE(qpdfClean(path));
    for (const Image& image : {renderPoppler(path, kDpi), renderMupdf(path, kDpi)}) {
        // The cell from y = 96 to 112: blue below 104, red above.
        ExpectColour(image, 100, 100, kBlue, "lower half of a cell");
        ExpectColour(image, 100, 108, kRed, "upper half of a cell");
        ExpectColour(image, 100, 180, kGreen, "outside the rectangle");
    }
}

} // namespace
