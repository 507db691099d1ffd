// Tiling patterns: a cell drawn once fills a shape.
#include "DynaPdfSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace pdftest;

TEST(Patterns, PatternFilledBox) {
    Doc d("pattern");
    // A cell of 8 x 8 whose left half is red: stripes 4 units wide, starting at x = 0 of the
    // page (pattern space is the page's default space).
    int32_t handle = pdfBeginPattern(d.pdf, 0, 0, 8, 8);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(DYNAPDF_E_STATE, pdfBeginPattern(d.pdf, 0, 0, 8, 8));    // one cell at a time
    EXPECT_EQ(DYNAPDF_E_HANDLE, pdfApplyPattern(d.pdf, handle, 0, 0)); // not finished yet
    pdfSetFillColor(d.pdf, 0x0000FF);
    EXPECT_EQ(0, pdfRectangle(d.pdf, 0, 0, 4, 8, 3));
    EXPECT_EQ(0, pdfEndPattern(d.pdf));
    EXPECT_EQ(DYNAPDF_E_STATE, pdfEndPattern(d.pdf));
    EXPECT_EQ(0, pdfApplyPattern(d.pdf, handle, 0, 0));
    EXPECT_EQ(0, pdfRectangle(d.pdf, 40, 40, 120, 120, 3));
    EXPECT_EQ(0, pdfSetFillColor(d.pdf, 0xFF0000)); // the next fill colour ends the pattern
    EXPECT_EQ(0, pdfRectangle(d.pdf, 0, 0, 30, 30, 3));
    ASSERT_EQ(0, d.close());
    EXPECT_TRUE(qpdfClean(d.path));
    const int dpi = 144;
    for (const Image& img : {renderPoppler(d.path, dpi), renderMupdf(d.path, dpi)}) {
        for (double x : {49.0, 57.0, 97.0})
            EXPECT_TRUE(img.near(px(x, dpi), py(100, 200, dpi), 0xFF0000)) << x;
        for (double x : {53.0, 61.0, 101.0})
            EXPECT_TRUE(img.near(px(x, dpi), py(100, 200, dpi), 0xFFFFFF)) << x;
        EXPECT_TRUE(img.near(px(20, dpi), py(100, 200, dpi), 0xFFFFFF)); // outside the box
        EXPECT_TRUE(img.near(px(15, dpi), py(15, 200, dpi), 0x0000FF));  // solid blue after it
    }
}

TEST(Patterns, HatchFromA1BitImage) {
    // The way the export engine fills with a hatch: a 1-bit image in the cell.
    Doc d("hatch");
    int32_t handle = pdfBeginPattern(d.pdf, 1, 0, 8, 8);
    ASSERT_GE(handle, 0);
    // 8 x 8, bottom row first, rows of 4 bytes: a black vertical bar in columns 0 to 3.
    std::vector<uint8_t> dib(8 + 8 * 4, 0);
    const uint8_t palette[8] = {0, 0, 0, 0, 255, 255, 255, 0}; // entry 0 black, entry 1 white
    std::copy(palette, palette + 8, dib.begin());
    for (int r = 0; r < 8; ++r)
        dib[8 + r * 4] = 0x0F;
    int32_t image = pdfInsertRawImage(d.pdf, dib.data() + 8, 1, 2, 8, 8, 0, 0, 8, 8);
    ASSERT_GE(image, 0);
    EXPECT_EQ(0, pdfEndPattern(d.pdf));
    EXPECT_EQ(0, pdfApplyPattern(d.pdf, handle, 0, 0));
    EXPECT_EQ(0, pdfRectangle(d.pdf, 40, 40, 120, 120, 3));
    ASSERT_EQ(0, d.close());
    EXPECT_TRUE(qpdfClean(d.path));
    const int dpi = 144;
    for (const Image& img : {renderPoppler(d.path, dpi), renderMupdf(d.path, dpi)}) {
        EXPECT_TRUE(img.near(px(49, dpi), py(100, 200, dpi), 0x000000))
            << std::hex << img.at(px(49, dpi), py(100, 200, dpi));
        EXPECT_TRUE(img.near(px(53, dpi), py(100, 200, dpi), 0xFFFFFF));
    }
}
