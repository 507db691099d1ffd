// Decoding by independent readers: every encoded image is placed on a PDF page and drawn by
// poppler (pdftoppm) and mupdf (mutool draw); the drawn pixels must be the original ones
// (exactly for lossless filters, within a tolerance for lossy ones).
//
// Each image pixel is drawn as a block of kScale x kScale device pixels and probed at the
// block's centre: at one device pixel per image pixel poppler interpolates bilinearly (it
// keeps pixels sharp only from four times up), which would blur neighbours together.
#include "image_codec.h"
#include "ImageProbeSupport.h"
#include "SampleImagesSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <cstdlib>
#include <sstream>

namespace {

using namespace dynapdf::img;
using probe::Renderer;
using testimg::Table;

constexpr int32_t kAllCodes[] = {kFilterFlate, kFilterJpeg, kFilterCcittG4, kFilterJpeg2000, kFilterJbig2};
constexpr Renderer kRenderers[] = {Renderer::Poppler, Renderer::Mupdf};
constexpr int kScale = 4;

bool isLossy(Filter f) {
    return f == Filter::DCT || f == Filter::JPX;
}

// The filter an image of this kind must get for a code.
Filter expectedFilter(int32_t code, bool oneBit, bool continuous) {
    switch (code) {
    case kFilterJpeg:
        return continuous ? Filter::DCT : Filter::Flate;
    case kFilterJpeg2000:
        return continuous ? Filter::JPX : Filter::Flate;
    case kFilterCcittG4:
        return oneBit ? Filter::CCITTFax : Filter::Flate;
    case kFilterJbig2:
#ifdef KV_TEST_HAVE_JBIG2
        return oneBit ? Filter::JBIG2 : Filter::Flate;
#else
        return Filter::Flate;
#endif
    default:
        return Filter::Flate;
    }
}

// The device pixel at the centre of image pixel (x, y).
const uint8_t* probeAt(const probe::RgbImage& img, int x, int y) {
    return img.at(x * kScale + kScale / 2, y * kScale + kScale / 2);
}

struct Difference {
    int maxError = 0;
    double meanError = 0;
    std::string first; // where the first mismatch is
};

// Compares the drawn page (image pixel blocks of kScale) with the expected colours (0xRRGGBB, top-down).
Difference compare(const probe::RgbImage& img, const std::vector<uint32_t>& expected, int w, int h) {
    Difference d;
    double sum = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t e = expected[size_t(y) * size_t(w) + size_t(x)];
            const uint8_t* p = probeAt(img, x, y);
            const int want[3] = {int(e >> 16 & 0xFF), int(e >> 8 & 0xFF), int(e & 0xFF)};
            for (int c = 0; c < 3; ++c) {
                const int err = std::abs(int(p[c]) - want[c]);
                sum += err;
                if (err > 0 && d.first.empty()) {
                    std::ostringstream s;
                    s << "pixel (" << x << "," << y << ") channel " << c << ": got " << int(p[c]) << " want "
                      << want[c];
                    d.first = s.str();
                }
                d.maxError = std::max(d.maxError, err);
            }
        }
    d.meanError = sum / (3.0 * w * h);
    return d;
}

struct RenderCase {
    int bpp;
    Table table;
    int width;
    int height;
    bool topDown;
};

void PrintTo(const RenderCase& c, std::ostream* os) {
    *os << c.bpp << "bpp_" << testimg::tableName(c.table) << "_" << c.width << "x" << c.height
        << (c.topDown ? "_TopDown" : "");
}

std::vector<RenderCase> renderCases() {
    struct Kind {
        int bpp;
        Table table;
    };
    const Kind kinds[] = {
        {1, Table::None},  {1, Table::BlackWhite}, {1, Table::WhiteBlack}, {1, Table::RedBlue},
        {4, Table::None},  {4, Table::Random},     {4, Table::Partial5},   {4, Table::GreyRamp},
        {8, Table::None},  {8, Table::Random},     {8, Table::Partial5},   {8, Table::GreyRamp},
        {24, Table::None}, {32, Table::None},
    };
    std::vector<RenderCase> cases;
    const int widths[] = {1, 3, 7, 33};
    for (const Kind& k : kinds)
        for (int w : widths)
            cases.push_back({k.bpp, k.table, w, w == 33 ? 21 : 6, false});
    // Top-down DIBs (negative height) of each depth.
    for (int bpp : {1, 8, 24, 32})
        cases.push_back({bpp, bpp == 1 ? Table::BlackWhite : Table::None, 13, 5, true});
    return cases;
}

// Encodes one image with every filter code, one page each, draws the pages with both readers
// and checks the drawn pixels.
void checkAllCodes(const std::vector<EncodedImage>& encoded, const std::vector<uint32_t>& expected, int w,
                   int h) {
    probe::TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    std::vector<probe::Placement> pages;
    for (const EncodedImage& e : encoded)
        pages.push_back({&e, double(w), double(h), 0, 0, double(w), double(h), std::nullopt});
    const auto pdf = dir.path / "img.pdf";
    ASSERT_EQ(probe::writeImagePdf(pdf, pages), "");
    for (Renderer r : kRenderers) {
        std::vector<probe::RgbImage> drawn;
        ASSERT_EQ(probe::renderPages(r, pdf, 72 * kScale, int(pages.size()), drawn), "")
            << probe::rendererName(r);
        for (size_t i = 0; i < encoded.size(); ++i) {
            SCOPED_TRACE(std::string(probe::rendererName(r)) + " filter " + filterName(encoded[i].filter) +
                         " (code " + std::to_string(encoded[i].requestedFilterCode) + ")");
            ASSERT_EQ(drawn[i].width, w * kScale);
            ASSERT_EQ(drawn[i].height, h * kScale);
            const Difference d = compare(drawn[i], expected, w, h);
            if (isLossy(encoded[i].filter)) {
                // Quality 85 on these tiny, steep test fields; a swapped channel, a flipped row
                // order or a shifted row gives errors many times larger.
                EXPECT_LE(d.meanError, 8.0) << d.first;
                EXPECT_LE(d.maxError, 48) << d.first;
            } else {
                EXPECT_EQ(d.maxError, 0) << d.first;
            }
        }
    }
}

class DibRender : public testing::TestWithParam<RenderCase> {};

TEST_P(DibRender, EveryFilterDecodesToTheOriginalPixels) {
    const RenderCase& c = GetParam();
    const testimg::Dib dib = testimg::makeDib(c.bpp, c.table, c.width, c.height, c.topDown);
    const bool oneBit = c.bpp == 1;
    // Grey tables and DIBs without a table are grey images; colour tables stay indexed.
    const bool continuous =
        c.bpp > 8 || (c.bpp > 1 && (c.table == Table::None || c.table == Table::GreyRamp));
    std::vector<EncodedImage> encoded;
    for (int32_t code : kAllCodes) {
        EncodeSettings s;
        s.filterCode = code;
        EncodedImage e;
        const ImageStatus st = encodeDibImage(dib.input(), s, e);
        ASSERT_TRUE(st.ok()) << st.message;
        EXPECT_EQ(e.filter, expectedFilter(code, oneBit, continuous)) << "code " << code;
        EXPECT_EQ(e.width, c.width);
        EXPECT_EQ(e.height, c.height);
        encoded.push_back(std::move(e));
    }
    checkAllCodes(encoded, dib.expected, c.width, c.height);
}

INSTANTIATE_TEST_SUITE_P(Images, DibRender, testing::ValuesIn(renderCases()),
                         testing::PrintToStringParamName());

// The raw-image record of 1-, 2-, 4- and 8-bit indexed images, rows bottom-up (negative
// stride, as the export engine passes them) and top-down with extra bytes per row.
struct RecordCase {
    int bpp;
    Table table;
    int width;
    bool bottomUp;
    size_t strideExtra;
};

void PrintTo(const RecordCase& c, std::ostream* os) {
    *os << c.bpp << "bit_" << testimg::tableName(c.table) << "_w" << c.width
        << (c.bottomUp ? "_BottomUp" : "_TopDown");
}

class RecordRender : public testing::TestWithParam<RecordCase> {};

TEST_P(RecordRender, EveryFilterDecodesToTheOriginalPixels) {
    const RecordCase& c = GetParam();
    const int h = 7;
    const testimg::Dib dib = testimg::makeDib(c.bpp, c.table, c.width, h);
    const testimg::Record rec = testimg::makeRecord(dib, c.bottomUp, c.strideExtra);
    RawImageRecord r;
    ASSERT_TRUE(readRawImageRecord(rec.bytes.data(), r).ok());
    const bool continuous = c.bpp > 1 && c.table == Table::GreyRamp;
    std::vector<EncodedImage> encoded;
    for (int32_t code : kAllCodes) {
        EncodeSettings s;
        s.filterCode = code;
        EncodedImage e;
        const ImageStatus st = encodeRawImage(r, rec.palette(), s, e);
        ASSERT_TRUE(st.ok()) << st.message;
        EXPECT_EQ(e.filter, expectedFilter(code, c.bpp == 1, continuous)) << "code " << code;
        encoded.push_back(std::move(e));
    }
    checkAllCodes(encoded, dib.expected, c.width, h);
}

INSTANTIATE_TEST_SUITE_P(
    Records, RecordRender,
    testing::Values(RecordCase{1, Table::WhiteBlack, 33, true, 0},
                    RecordCase{1, Table::BlackWhite, 7, true, 0}, RecordCase{1, Table::RedBlue, 3, false, 5},
                    RecordCase{4, Table::Random, 7, true, 0}, RecordCase{4, Table::GreyRamp, 33, false, 3},
                    RecordCase{8, Table::Random, 33, true, 0}, RecordCase{8, Table::Partial5, 1, false, 8},
                    RecordCase{8, Table::GreyRamp, 7, true, 0}),
    testing::PrintToStringParamName());

TEST(RecordRender, TwoBitIndexedImage) {
    // Two bits per index: not a DIB depth, but a record may carry it.
    const int w = 11, h = 4;
    testimg::Record rec;
    const size_t stride = 4;
    rec.pixels.assign(stride * h, 0);
    const uint32_t palette[4] = {0x102030, 0xE0C000, 0x00A0F0, 0x7F7F7F};
    std::vector<uint32_t> expected;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int v = (x + 2 * y) % 4;
            rec.pixels[stride * size_t(h - 1 - y) + size_t(x / 4)] |= uint8_t(v << (6 - 2 * (x % 4)));
            expected.push_back(palette[v]);
        }
    for (uint32_t c : palette)
        rec.paletteRgb.insert(rec.paletteRgb.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
    RawImageRecord r;
    r.pixels = rec.pixels.data();
    r.byteSize = uint32_t(rec.pixels.size());
    r.bitsPerComponent = 2;
    r.componentsPerPixel = 1;
    r.colourSpaceKind = kColourSpaceIndexed;
    r.stride = -int32_t(stride);
    r.width = w;
    r.height = h;
    EncodedImage e;
    ASSERT_TRUE(encodeRawImage(r, rec.palette(), EncodeSettings{}, e).ok());
    EXPECT_EQ(e.colourSpace, ColourSpace::Indexed);
    EXPECT_EQ(e.bitsPerComponent, 2);
    std::vector<EncodedImage> one;
    one.push_back(std::move(e));
    checkAllCodes(one, expected, w, h);
}

// A page-like 1-bit image: text-like strokes with long white runs and repeated rows, the
// material the mono codecs are made for (typical prediction, long run lengths).
testimg::Dib scanLike(Table table, int w, int h) {
    testimg::Dib d = testimg::makeDib(1, table, w, h);
    const bool inkIsOne = table == Table::WhiteBlack;
    const size_t stride = d.stride();
    uint8_t* bits = d.block.data() + 4 * size_t(d.colours);
    std::mt19937 rng(99);
    std::vector<uint8_t> ink(size_t(w) * size_t(h), 0);
    for (int line = 10; line + 30 < h; line += 40)
        for (int x = 8; x + 20 < w; x += 14 + int(rng() % 10)) {
            const int sx = x + int(rng() % 8), top = line + int(rng() % 6),
                      bottom = line + 22 + int(rng() % 6);
            for (int y = top; y < bottom; ++y)
                for (int t = 0; t < 3; ++t)
                    ink[size_t(y) * size_t(w) + size_t(sx + t)] = 1;
            const int hy = line + 8 + int(rng() % 10);
            for (int hx = x; hx < x + 10; ++hx)
                ink[size_t(hy) * size_t(w) + size_t(hx)] = 1;
        }
    for (int y = 0; y < h; ++y) {
        uint8_t* row = bits + stride * size_t(h - 1 - y);
        std::fill(row, row + stride, uint8_t(0x5A)); // junk pad bits
        for (int x = 0; x < w; ++x) {
            const bool on = ink[size_t(y) * size_t(w) + size_t(x)] != 0;
            const bool bit = on == inkIsOne;
            const uint8_t m = uint8_t(0x80 >> (x % 8));
            row[x / 8] = bit ? uint8_t(row[x / 8] | m) : uint8_t(row[x / 8] & ~m);
            d.expected[size_t(y) * size_t(w) + size_t(x)] = on ? 0x000000 : 0xFFFFFF;
        }
    }
    return d;
}

TEST(MonoCodecs, ScanLikePageDecodesExactly) {
    for (Table t : {Table::WhiteBlack, Table::BlackWhite}) {
        SCOPED_TRACE(testimg::tableName(t));
        const testimg::Dib dib = scanLike(t, 301, 170);
        std::vector<EncodedImage> encoded;
        for (int32_t code : {kFilterFlate, kFilterCcittG4, kFilterJbig2}) {
            EncodeSettings s;
            s.filterCode = code;
            EncodedImage e;
            ASSERT_TRUE(encodeDibImage(dib.input(), s, e).ok());
            EXPECT_EQ(e.filter, expectedFilter(code, true, false));
            encoded.push_back(std::move(e));
        }
        checkAllCodes(encoded, dib.expected, 301, 170);
    }
}

// ---------------------------------------------------------------- transparency

// Draws the image over a coloured background: masked pixels show the background, every other
// pixel its own colour.
void checkMasked(const EncodedImage& e, const testimg::Dib& dib, uint32_t keyColour, uint32_t background) {
    const int w = dib.width, h = dib.rows();
    std::vector<uint32_t> expected = dib.expected;
    size_t masked = 0;
    for (uint32_t& c : expected)
        if (c == keyColour) {
            c = background;
            ++masked;
        }
    ASSERT_GT(masked, 0u) << "test image lacks the key colour";
    ASSERT_LT(masked, expected.size()) << "test image is all key colour";
    probe::TempDir dir;
    const auto pdf = dir.path / "mask.pdf";
    ASSERT_EQ(probe::writeImagePdf(pdf, {{&e, double(w), double(h), 0, 0, double(w), double(h), background}}),
              "");
    for (Renderer r : kRenderers) {
        SCOPED_TRACE(probe::rendererName(r));
        std::vector<probe::RgbImage> drawn;
        ASSERT_EQ(probe::renderPages(r, pdf, 72 * kScale, 1, drawn), "");
        const Difference d = compare(drawn[0], expected, w, h);
        if (isLossy(e.filter)) {
            // The mask is exact even though the colours are not.
            for (size_t i = 0; i < expected.size(); ++i) {
                const int x = int(i % size_t(w)), y = int(i / size_t(w));
                const bool wantMasked = dib.expected[i] == keyColour;
                const uint8_t* p = probeAt(drawn[0], x, y);
                const uint32_t got = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
                if (wantMasked)
                    ASSERT_EQ(got, background) << "pixel " << x << "," << y << " should be masked";
                else
                    ASSERT_NE(got, background) << "pixel " << x << "," << y << " should be painted";
            }
            EXPECT_LE(d.meanError, 8.0);
        } else {
            EXPECT_EQ(d.maxError, 0) << d.first;
        }
    }
}

// An RGB DIB with areas of the key colour.
testimg::Dib rgbWithKey(int bpp, uint32_t key) {
    testimg::Dib d = testimg::makeDib(bpp, Table::None, 24, 16);
    const size_t stride = d.stride();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) {
            if (!((x >= 4 && x < 12 && y >= 3 && y < 9) || (x + y) % 11 == 0))
                continue;
            d.expected[size_t(y) * 24 + size_t(x)] = key;
            uint8_t* p = d.block.data() + stride * size_t(15 - y) + size_t(x) * size_t(bpp / 8);
            p[0] = uint8_t(key);
            p[1] = uint8_t(key >> 8);
            p[2] = uint8_t(key >> 16);
        }
    return d;
}

struct MaskCase {
    int bpp;
    int32_t code;
    uint32_t key; // 0xRRGGBB; the library colour form is 0x00BBGGRR
};

void PrintTo(const MaskCase& c, std::ostream* os) {
    *os << c.bpp << "bpp_code" << c.code << "_key" << std::hex << c.key << std::dec;
}

uint32_t libraryColour(uint32_t rgb) {
    return (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
}

class ColourKey : public testing::TestWithParam<MaskCase> {};

TEST_P(ColourKey, KeyColourShowsTheBackground) {
    const MaskCase& c = GetParam();
    const testimg::Dib dib = rgbWithKey(c.bpp, c.key);
    EncodeSettings s;
    s.filterCode = c.code;
    s.useTransparency = true;
    s.transparentColour = libraryColour(c.key);
    EncodedImage e;
    ASSERT_TRUE(encodeDibImage(dib.input(), s, e).ok());
    if (isLossy(e.filter)) {
        EXPECT_TRUE(e.colourKeyMask.empty());
        ASSERT_TRUE(e.explicitMask);
        EXPECT_TRUE(e.explicitMask->imageMask);
    } else {
        const int r = int(c.key >> 16), g = int(c.key >> 8 & 0xFF), b = int(c.key & 0xFF);
        EXPECT_EQ(e.colourKeyMask, (std::vector<int32_t>{r, r, g, g, b, b}));
    }
    checkMasked(e, dib, c.key, 0x3366CC);
}

INSTANTIATE_TEST_SUITE_P(Rgb, ColourKey,
                         testing::Values(MaskCase{24, kFilterFlate, 0xFFFFFF},
                                         MaskCase{32, kFilterFlate, 0x000000},
                                         MaskCase{24, kFilterJpeg, 0xFFFFFF},
                                         MaskCase{32, kFilterJpeg2000, 0xFFFFFF},
                                         MaskCase{24, kFilterFlate, 0x12AB34}),
                         testing::PrintToStringParamName());

TEST(ColourKey, IndexedImageMasksEveryIndexOfTheKeyColour) {
    // White stands at three indexes of the table; all three must come out masked.
    testimg::Dib dib = testimg::makeDib(8, Table::WithWhites, 40, 12);
    const size_t whites = size_t(std::count(dib.expected.begin(), dib.expected.end(), 0xFFFFFFu));
    ASSERT_GT(whites, 0u);
    // Make sure pixels of more than one white index occur.
    const size_t stride = dib.stride();
    uint8_t* bits = dib.block.data() + 4 * size_t(dib.colours);
    bits[stride * 11 + 0] = 85;  // top row, x = 0
    bits[stride * 11 + 1] = 128; // x = 1
    bits[stride * 11 + 2] = 255; // x = 2
    dib.expected[0] = dib.expected[1] = dib.expected[2] = 0xFFFFFF;
    for (int32_t code : {kFilterFlate, kFilterJpeg}) {
        EncodeSettings s;
        s.filterCode = code;
        s.useTransparency = true;
        s.transparentColour = 0xFFFFFF;
        EncodedImage e;
        ASSERT_TRUE(encodeDibImage(dib.input(), s, e).ok());
        EXPECT_EQ(e.filter, Filter::Flate);
        EXPECT_EQ(e.colourSpace, ColourSpace::Indexed);
        EXPECT_EQ(e.colourKeyMask, (std::vector<int32_t>{85, 85}));
        EXPECT_TRUE(e.samplesAreSourceIndexes);
        checkMasked(e, dib, 0xFFFFFF, 0xCC2200);
    }
}

TEST(ColourKey, OneBitImagesMaskByColour) {
    for (Table t : {Table::BlackWhite, Table::WhiteBlack}) {
        for (int32_t code : {kFilterFlate, kFilterCcittG4, kFilterJbig2}) {
            SCOPED_TRACE(std::string(testimg::tableName(t)) + " code " + std::to_string(code));
            const testimg::Dib dib = testimg::makeDib(1, t, 29, 9);
            for (uint32_t key : {0xFFFFFFu, 0x000000u}) {
                EncodeSettings s;
                s.filterCode = code;
                s.useTransparency = true;
                s.transparentColour = key;
                EncodedImage e;
                ASSERT_TRUE(encodeDibImage(dib.input(), s, e).ok());
                ASSERT_EQ(e.colourKeyMask.size(), 2u);
                checkMasked(e, dib, key, 0x22AA22);
            }
        }
    }
}

TEST(ColourKey, GreyImageWithAKeyItCannotHoldGetsNoMask) {
    const testimg::Dib dib = testimg::makeDib(4, Table::None, 8, 8);
    EncodeSettings s;
    s.useTransparency = true;
    s.transparentColour = 0x000080; // dark red: not a grey level
    EncodedImage e;
    ASSERT_TRUE(encodeDibImage(dib.input(), s, e).ok());
    EXPECT_TRUE(e.colourKeyMask.empty());
    EXPECT_FALSE(e.explicitMask);
    s.transparentColour = 0x888888; // grey level 8 of 15
    ASSERT_TRUE(encodeDibImage(dib.input(), s, e).ok());
    EXPECT_EQ(e.colourKeyMask, (std::vector<int32_t>{8, 8}));
    s.transparentColour = 0x808080; // between two levels
    ASSERT_TRUE(encodeDibImage(dib.input(), s, e).ok());
    EXPECT_TRUE(e.colourKeyMask.empty());
}

// ---------------------------------------------------------------- downsampling

std::string pdfimagesList(const std::filesystem::path& pdf) {
    std::string out;
    const int rc = probe::runCommand("pdfimages -list '" + pdf.string() + "'", out);
    return rc == 0 ? out : "pdfimages failed: " + out;
}

// Width and height of the first image that `pdfimages -list` shows.
std::pair<int, int> listedSize(const std::string& list) {
    std::istringstream in(list);
    std::string line;
    std::getline(in, line); // header
    std::getline(in, line); // rule
    std::getline(in, line);
    std::istringstream fields(line);
    int page = 0, num = 0, w = 0, h = 0;
    std::string type;
    fields >> page >> num >> type >> w >> h;
    return {w, h};
}

TEST(Downsample, ImageAtThreeTimesTheCeilingIsAveragedDownToIt) {
    // 300 x 150 pixels placed in 72 x 36 points is 300 dpi; with a 100 dpi ceiling it becomes
    // 100 x 50, each pixel the mean of a 3 x 3 block.
    for (int bpp : {24, 8}) {
        SCOPED_TRACE(std::to_string(bpp) + " bpp");
        testimg::Dib dib = testimg::makeDib(bpp, bpp == 8 ? Table::None : Table::None, 300, 150, false, 5);
        EncodeSettings s;
        s.maxResolution = 100;
        s.placedWidth = 72;
        s.placedHeight = 36;
        EncodedImage e;
        ASSERT_TRUE(encodeDibImage(dib.input(), s, e).ok());
        EXPECT_EQ(e.width, 100);
        EXPECT_EQ(e.height, 50);
        EXPECT_EQ(e.bitsPerComponent, 8);
        EXPECT_FALSE(e.samplesAreSourceIndexes);

        std::vector<uint32_t> averaged(100 * 50);
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 100; ++x) {
                int sum[3] = {0, 0, 0};
                for (int dy = 0; dy < 3; ++dy)
                    for (int dx = 0; dx < 3; ++dx) {
                        const uint32_t c = dib.expected[size_t(3 * y + dy) * 300 + size_t(3 * x + dx)];
                        sum[0] += int(c >> 16 & 0xFF);
                        sum[1] += int(c >> 8 & 0xFF);
                        sum[2] += int(c & 0xFF);
                    }
                averaged[size_t(y) * 100 + size_t(x)] = uint32_t((sum[0] + 4) / 9) << 16 |
                                                        uint32_t((sum[1] + 4) / 9) << 8 |
                                                        uint32_t((sum[2] + 4) / 9);
            }
        probe::TempDir dir;
        const auto pdf = dir.path / "down.pdf";
        ASSERT_EQ(probe::writeImagePdf(pdf, {{&e, 72, 36, 0, 0, 72, 36, std::nullopt}}), "");
        EXPECT_EQ(listedSize(pdfimagesList(pdf)), std::make_pair(100, 50));
        for (Renderer r : kRenderers) {
            SCOPED_TRACE(probe::rendererName(r));
            std::vector<probe::RgbImage> drawn;
            ASSERT_EQ(probe::renderPages(r, pdf, 100 * kScale, 1, drawn), "");
            ASSERT_EQ(drawn[0].width, 100 * kScale);
            ASSERT_EQ(drawn[0].height, 50 * kScale);
            const Difference d = compare(drawn[0], averaged, 100, 50);
            EXPECT_LE(d.maxError, 1) << d.first; // rounding of exact halves only
        }
    }
}

struct ResampleCase {
    int bpp;
    Table table;
    int pixels;     // square image
    double placed;  // points, square
    double ceiling; // dpi
    int expectPixels;
};

void PrintTo(const ResampleCase& c, std::ostream* os) {
    *os << c.bpp << "bpp_" << testimg::tableName(c.table) << "_" << c.pixels << "px_ceiling"
        << int(c.ceiling);
}

class Resample : public testing::TestWithParam<ResampleCase> {};

TEST_P(Resample, PixelSizeFollowsTheCeiling) {
    const ResampleCase& c = GetParam();
    const testimg::Dib dib = testimg::makeDib(c.bpp, c.table, c.pixels, c.pixels);
    EncodeSettings s;
    s.maxResolution = c.ceiling;
    s.placedWidth = c.placed;
    s.placedHeight = -c.placed; // the sign of a placed size does not matter
    EncodedImage e;
    ASSERT_TRUE(encodeDibImage(dib.input(), s, e).ok());
    EXPECT_EQ(e.width, c.expectPixels);
    EXPECT_EQ(e.height, c.expectPixels);
    probe::TempDir dir;
    const auto pdf = dir.path / "r.pdf";
    ASSERT_EQ(probe::writeImagePdf(pdf, {{&e, c.placed, c.placed, 0, 0, c.placed, c.placed, std::nullopt}}),
              "");
    EXPECT_EQ(listedSize(pdfimagesList(pdf)), std::make_pair(c.expectPixels, c.expectPixels));
}

INSTANTIATE_TEST_SUITE_P(
    Ceiling, Resample,
    testing::Values(ResampleCase{24, Table::None, 250, 72, 100, 100}, // 250 dpi: not a whole ratio
                    ResampleCase{24, Table::None, 150, 72, 100, 150}, // exactly 1.5 x: kept
                    ResampleCase{24, Table::None, 151, 72, 100, 100}, // just above: resampled
                    ResampleCase{32, Table::None, 300, 72, 0, 300},   // no ceiling
                    ResampleCase{4, Table::None, 200, 36, 150, 75},   // 4-bit grey resampled (8 bits out)
                    ResampleCase{1, Table::BlackWhite, 400, 72, 100, 400}, // 1-bit never
                    ResampleCase{8, Table::Random, 400, 72, 100, 400},     // indexed never
                    ResampleCase{24, Table::None, 60, 1, 100, 1}),         // tiny placement: at least 1 pixel
    testing::PrintToStringParamName());

TEST(Downsample, EachAxisFollowsItsOwnResolution) {
    // 300 dpi across, 100 dpi down: only the width shrinks.
    const testimg::Dib dib = testimg::makeDib(24, Table::None, 300, 100);
    EncodeSettings s;
    s.maxResolution = 100;
    s.placedWidth = 72;
    s.placedHeight = 72;
    EncodedImage e;
    ASSERT_TRUE(encodeDibImage(dib.input(), s, e).ok());
    EXPECT_EQ(e.width, 100);
    EXPECT_EQ(e.height, 100);
}

TEST(Downsample, MeaninglessCeilingsOrSizesKeepThePixels) {
    const testimg::Dib dib = testimg::makeDib(24, Table::None, 40, 30);
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    const double cases[][3] = {{nan, 10, 10},  {inf, 10, 10},  {-50, 10, 10},
                               {50, nan, nan}, {50, inf, inf}, {50, 0, 0}};
    for (const auto& c : cases) {
        EncodeSettings s;
        s.maxResolution = c[0];
        s.placedWidth = c[1];
        s.placedHeight = c[2];
        EncodedImage e;
        ASSERT_TRUE(encodeDibImage(dib.input(), s, e).ok());
        EXPECT_EQ(e.width, 40) << c[0] << " " << c[1];
        EXPECT_EQ(e.height, 30) << c[0] << " " << c[1];
    }
}

TEST(Downsample, ResampledJpegStillMasksTheKeyExactly) {
    // The explicit mask keeps the full resolution while the colours are averaged and lossy.
    const testimg::Dib dib = rgbWithKey(24, 0xFFFFFF);
    EncodeSettings s;
    s.filterCode = kFilterJpeg;
    s.useTransparency = true;
    s.transparentColour = 0xFFFFFF;
    s.maxResolution = 24;
    s.placedWidth = 24; // 72 dpi of pixels on a 24 dpi ceiling
    s.placedHeight = 16;
    EncodedImage e;
    ASSERT_TRUE(encodeDibImage(dib.input(), s, e).ok());
    EXPECT_EQ(e.width, 8);
    EXPECT_EQ(e.height, 5);
    ASSERT_TRUE(e.explicitMask);
    EXPECT_EQ(e.explicitMask->width, 24);
    EXPECT_EQ(e.explicitMask->height, 16);
    probe::TempDir dir;
    const auto pdf = dir.path / "m.pdf";
    ASSERT_EQ(probe::writeImagePdf(pdf, {{&e, 24, 16, 0, 0, 24, 16, 0x00FF00}}), "");
    for (Renderer r : kRenderers) {
        SCOPED_TRACE(probe::rendererName(r));
        std::vector<probe::RgbImage> drawn;
        ASSERT_EQ(probe::renderPages(r, pdf, 72 * kScale, 1, drawn), "");
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 24; ++x) {
                const uint8_t* p = probeAt(drawn[0], x, y);
                const bool green = p[0] == 0 && p[1] == 255 && p[2] == 0;
                EXPECT_EQ(green, dib.expected[size_t(y) * 24 + size_t(x)] == 0xFFFFFF) << x << "," << y;
            }
    }
}

// ---------------------------------------------------------------- PDF validity

TEST(PdfCheck, QpdfFindsNoProblemInAnyImageKind) {
    std::vector<testimg::Dib> dibs;
    dibs.push_back(testimg::makeDib(1, Table::WhiteBlack, 33, 8));
    dibs.push_back(testimg::makeDib(4, Table::Random, 7, 8));
    dibs.push_back(testimg::makeDib(8, Table::Random, 33, 8));
    dibs.push_back(rgbWithKey(24, 0xFFFFFF));
    std::vector<EncodedImage> encoded;
    for (const auto& d : dibs)
        for (int32_t code : kAllCodes) {
            EncodeSettings s;
            s.filterCode = code;
            s.useTransparency = true;
            EncodedImage e;
            ASSERT_TRUE(encodeDibImage(d.input(), s, e).ok());
            encoded.push_back(std::move(e));
        }
    std::vector<probe::Placement> pages;
    for (const auto& e : encoded)
        pages.push_back({&e, 100, 100, 10, 10, 80, 80, std::nullopt});
    probe::TempDir dir;
    const auto pdf = dir.path / "all.pdf";
    ASSERT_EQ(probe::writeImagePdf(pdf, pages), "");
    std::string out;
    EXPECT_EQ(probe::runCommand("qpdf --check '" + pdf.string() + "'", out), 0) << out;
    EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
}

} // namespace
