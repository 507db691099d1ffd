// Image placement end to end: the pixels land in the box they were placed in, transparency
// masks, equal data stored once. The encoding itself is tested with the image pipeline.
#include "DynaPdfSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace pdftest;

namespace {

int count(const std::string& hay, const std::string& needle) {
    int n = 0;
    for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + needle.size()))
        ++n;
    return n;
}

// A 24-bit DIB of w x h, bottom row first, rows padded to 4 bytes: the top-left quadrant blue,
// the rest red.
std::vector<uint8_t> quadrantDib(int w, int h) {
    int stride = (w * 3 + 3) / 4 * 4;
    std::vector<uint8_t> bits(size_t(stride * h), 0);
    for (int row = 0; row < h; ++row) {
        bool top = row >= h / 2; // stored bottom-up
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &bits[size_t(row * stride + x * 3)];
            bool blue = top && x < w / 2;
            p[0] = blue ? 255 : 0; // B
            p[1] = 0;
            p[2] = blue ? 0 : 255; // R
        }
    }
    return bits;
}

} // namespace

TEST(Images, CornersLandWherePlaced) {
    Doc d("image-place");
    std::vector<uint8_t> bits = quadrantDib(16, 16);
    int32_t h = pdfInsertRawImage(d.pdf, bits.data(), 24, 0, 16, 16, 50, 50, 100, 100);
    ASSERT_GE(h, 0);
    ASSERT_EQ(0, d.close());
    EXPECT_TRUE(qpdfClean(d.path));
    for (const Image& img : {renderPoppler(d.path, 72), renderMupdf(d.path, 72)}) {
        // Inside each corner of the box (50..150 both ways; y down in the rendering).
        EXPECT_TRUE(img.near(52, 52, 0x0000FF)) << std::hex << img.at(52, 52);   // top left
        EXPECT_TRUE(img.near(147, 52, 0xFF0000)) << std::hex << img.at(147, 52); // top right
        EXPECT_TRUE(img.near(52, 147, 0xFF0000));                                // bottom left
        EXPECT_TRUE(img.near(147, 147, 0xFF0000));                               // bottom right
        // Just outside.
        for (auto [x, y] : {std::pair{47, 47}, std::pair{152, 47}, std::pair{47, 152}, std::pair{152, 152}})
            EXPECT_TRUE(img.near(x, y, 0xFFFFFF)) << x << "," << y;
    }
}

TEST(Images, EqualDataIsStoredOnce) {
    Doc d("image-dedup");
    std::vector<uint8_t> bits = quadrantDib(16, 16);
    int32_t a = pdfInsertRawImage(d.pdf, bits.data(), 24, 0, 16, 16, 0, 0, 50, 50);
    ASSERT_GE(a, 0);
    int32_t b = pdfInsertRawImage(d.pdf, bits.data(), 24, 0, 16, 16, 100, 100, 50, 50);
    EXPECT_GE(b, 0);
    EXPECT_NE(a, b); // two placements
    pdfAppend(d.pdf);
    EXPECT_GE(pdfInsertRawImage(d.pdf, bits.data(), 24, 0, 16, 16, 0, 0, 50, 50), 0);
    bits[0] ^= 0xFF; // other data: a second image
    EXPECT_GE(pdfInsertRawImage(d.pdf, bits.data(), 24, 0, 16, 16, 100, 0, 50, 50), 0);
    ASSERT_EQ(0, d.close());
    EXPECT_TRUE(qpdfClean(d.path));
    EXPECT_EQ(2, count(qdfText(d.path), "/Subtype /Image"));
}

TEST(Images, IndexedImageWithAColourMask) {
    Doc d("image-mask");
    pdfSetFillColor(d.pdf, 0x00FF00);
    pdfRectangle(d.pdf, 0, 0, 200, 200, 3); // green behind the image
    // 8-bit indexed, 4 x 4: index 0 red, index 1 white; the right half is white.
    uint8_t palette[256 * 3] = {255, 0, 0, 255, 255, 255};
    int32_t cs = pdfCreateIndexedColorSpace(d.pdf, 0, -1, palette, 256);
    ASSERT_GE(cs, 0);
    std::vector<uint8_t> pixels(4 * 4, 0);
    for (int r = 0; r < 4; ++r)
        pixels[size_t(r * 4 + 2)] = pixels[size_t(r * 4 + 3)] = 1;
    DynaPdfRawImage rec;
    std::memset(&rec, 0, sizeof rec);
    rec.size = 64;
    rec.buffer = pixels.data();
    rec.bufferSize = uint32_t(pixels.size());
    rec.bitsPerComponent = 8;
    rec.numComponents = 1;
    rec.colorSpaceKind = 8;
    rec.colorSpaceHandle = cs;
    rec.stride = -4;
    rec.width = 4;
    rec.height = 4;
    pdfSetCompressionFilter(d.pdf, 0);
    int32_t image = pdfInsertRawImageEx(d.pdf, 50, 50, 100, 100, &rec);
    ASSERT_GE(image, 0);
    const int32_t range[2] = {1, 1};
    EXPECT_EQ(0, pdfSetColorMask(d.pdf, image, range, 2));
    EXPECT_EQ(DYNAPDF_E_ARGUMENT, pdfSetColorMask(d.pdf, image, range, 6)); // one component
    EXPECT_EQ(DYNAPDF_E_HANDLE, pdfSetColorMask(d.pdf, image + 1, range, 2));
    ASSERT_EQ(0, d.close());
    EXPECT_TRUE(qpdfClean(d.path));
    for (const Image& img : {renderPoppler(d.path, 72), renderMupdf(d.path, 72)}) {
        EXPECT_TRUE(img.near(70, 100, 0xFF0000)) << std::hex << img.at(70, 100);
        EXPECT_TRUE(img.near(130, 100, 0x00FF00)) << std::hex << img.at(130, 100); // masked: green shows
        EXPECT_TRUE(img.near(20, 20, 0x00FF00));
    }
}

class TransparentWhite : public ::testing::TestWithParam<int32_t> {};

// The white of a 24-bit image lets the background through with every true-colour filter: a
// colour key for Flate, an exact mask image for the lossy JPEG and JPEG 2000.
TEST_P(TransparentWhite, LetsTheBackgroundThrough) {
    const int32_t filter = GetParam();
    Doc d("image-transparent-" + std::to_string(filter));
    pdfSetFillColor(d.pdf, 0x00FF00);
    pdfRectangle(d.pdf, 0, 0, 200, 200, 3);
    // 24-bit 16 x 16, bottom row first: the left half red, the right half white.
    std::vector<uint8_t> bits(16 * 48);
    for (int r = 0; r < 16; ++r)
        for (int x = 0; x < 16; ++x) {
            uint8_t* p = &bits[size_t(r * 48 + x * 3)];
            p[0] = p[1] = x < 8 ? 0 : 255;
            p[2] = 255;
        }
    EXPECT_EQ(0, pdfSetCompressionFilter(d.pdf, filter));
    EXPECT_EQ(0, pdfSetTransparentColor(d.pdf, 0xFFFFFF));
    EXPECT_EQ(0, pdfSetUseTransparency(d.pdf, 1));
    int32_t image = pdfInsertRawImage(d.pdf, bits.data(), 24, 0, 16, 16, 0, 50, 200, 100);
    ASSERT_GE(image, 0);
    ASSERT_EQ(0, d.close());
    std::string q = qdfText(d.path);
    // (QDF output keeps the filters qpdf cannot decode; Flate data it shows decoded.)
    const char* expected = filter == 1 ? "/DCTDecode" : filter == 7 ? "/JPXDecode" : "/Mask [";
    EXPECT_NE(std::string::npos, q.find(expected));
    // Lossless data keeps an exact colour key; lossy data gets a mask image of its own.
    EXPECT_EQ(filter != 0, q.find("/ImageMask true") != std::string::npos);
    for (const Image& img : {renderPoppler(d.path, 72), renderMupdf(d.path, 72)}) {
        EXPECT_TRUE(img.near(50, 100, 0xFF0000, 60)) << std::hex << img.at(50, 100);
        EXPECT_TRUE(img.near(150, 100, 0x00FF00, 60)) << std::hex << img.at(150, 100);
        EXPECT_TRUE(img.near(100, 20, 0x00FF00)); // above the image
    }
}

INSTANTIATE_TEST_SUITE_P(Filters, TransparentWhite, ::testing::Values(0, 1, 7));

// A 1-bit DIB whose table is {white, black} (the way scans and masks usually arrive: 1 is
// ink) goes through JBIG2 and Flate alike: both readers draw exactly its pixels.
TEST(Images, WhiteBlackBitmapThroughJbig2DrawsItsPixels) {
    const int w = 64, h = 48, stride = (w + 31) / 32 * 4;
    // The table (white, black) stands right before the rows; bit 1 is black.
    std::vector<uint8_t> store(8 + size_t(stride * h), 0);
    const uint8_t table[8] = {255, 255, 255, 0, 0, 0, 0, 0};
    std::memcpy(store.data(), table, 8);
    uint8_t* bits = store.data() + 8;
    auto ink = [](int x, int y) { return (x / 4 + y / 3) % 5 == 0 || (x > 40 && y > 30 && y < 36); };
    for (int y = 0; y < h; ++y) // rows bottom-up
        for (int x = 0; x < w; ++x)
            if (ink(x, h - 1 - y))
                bits[size_t(y * stride + x / 8)] |= uint8_t(0x80 >> (x % 8));
    for (int32_t filter : {DYNAPDF_FILTER_JBIG2, DYNAPDF_FILTER_FLATE}) {
        SCOPED_TRACE("filter " + std::to_string(filter));
        Doc d("white-black-" + std::to_string(filter), w, h);
        ASSERT_EQ(0, pdfSetCompressionFilter(d.pdf, filter));
        int32_t image = pdfInsertRawImage(d.pdf, bits, 1, 2, w, h, 0, 0, w, h);
        ASSERT_GE(image, 0);
        ASSERT_EQ(0, d.close());
        EXPECT_TRUE(qpdfClean(d.path));
        const std::string qdf = qdfText(d.path);
        EXPECT_EQ(filter == DYNAPDF_FILTER_JBIG2 ? 1 : 0, count(qdf, "/JBIG2Decode"));
        // Four device pixels a sample; each sample's centre pixel is checked.
        for (const Image& img : {renderPoppler(d.path, 288), renderMupdf(d.path, 288)}) {
            ASSERT_EQ(4 * w, img.width);
            ASSERT_EQ(4 * h, img.height);
            int wrong = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    wrong += !img.near(4 * x + 2, 4 * y + 2, ink(x, y) ? 0x000000 : 0xFFFFFF);
            EXPECT_EQ(0, wrong);
        }
    }
}
