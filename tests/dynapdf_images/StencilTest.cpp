// One-bit images under a black or white transparent colour as the document layer draws them:
// stencil masks whose bits alone say which pixels are painted (0 black, 1 white, the key's
// samples left out), painted by the reader in its fill colour. Rendered by poppler and mupdf.
#include "image_codec.h"
#include "ImageProbeSupport.h"
#include "SampleImagesSupport.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using namespace dynapdf::img;
using probe::Renderer;
using testimg::Table;

constexpr int kScale = 4; // device pixels per image pixel

struct StencilCase {
    Table table;
    uint32_t key; // 0x000000 or 0xFFFFFF
    int32_t code;
    bool record; // through the raw-image record instead of DIB rows
};

void PrintTo(const StencilCase& c, std::ostream* os) {
    *os << testimg::tableName(c.table) << (c.key ? "_keyWhite" : "_keyBlack") << "_code" << c.code
        << (c.record ? "_record" : "_dib");
}

EncodeSettings StencilSettings(uint32_t key, int32_t code) {
    EncodeSettings s;
    s.filterCode = code;
    s.useTransparency = true;
    s.transparentColour = key;
    s.oneBitStencil = true;
    return s;
}

class OneBitStencil : public ::testing::TestWithParam<StencilCase> {};

TEST_P(OneBitStencil, BitsAloneDecideWhatIsPainted) {
    const StencilCase& c = GetParam();
    const testimg::Dib dib = testimg::makeDib(1, c.table, 29, 9);
    EncodedImage e;
    if (c.record) {
        const testimg::Record r = testimg::makeRecord(dib);
        RawImageRecord raw;
        ASSERT_TRUE(readRawImageRecord(r.bytes.data(), raw).ok());
        ASSERT_TRUE(encodeRawImage(raw, r.palette(), StencilSettings(c.key, c.code), e).ok());
    } else {
        ASSERT_TRUE(encodeDibImage(dib.input(), StencilSettings(c.key, c.code), e).ok());
    }
    EXPECT_TRUE(e.imageMask);
    EXPECT_EQ(e.colourSpace, ColourSpace::None);
    EXPECT_EQ(e.bitsPerComponent, 1);
    EXPECT_TRUE(e.colourKeyMask.empty());
    EXPECT_FALSE(e.explicitMask);
    EXPECT_TRUE(e.palette.empty());
    EXPECT_FALSE(e.samplesAreSourceIndexes);
    // A white key leaves out sample 1, which /ImageMask does by default; a black key sample 0.
    EXPECT_EQ(e.decode, c.key ? std::vector<double>{} : (std::vector<double>{1, 0}));

    probe::TempDir dir;
    const auto pdf = dir.path / "stencil.pdf";
    ASSERT_EQ(probe::writeImagePdf(pdf, {{&e, 29, 9, 0, 0, 29, 9, std::nullopt}}), "");
    const int maskedSample = c.key ? 1 : 0;
    for (Renderer r : {Renderer::Poppler, Renderer::Mupdf}) {
        SCOPED_TRACE(probe::rendererName(r));
        std::vector<probe::RgbImage> drawn;
        ASSERT_EQ(probe::renderPages(r, pdf, 72 * kScale, 1, drawn), "");
        ASSERT_EQ(drawn.size(), 1u);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 29; ++x) {
                const uint8_t* p = drawn[0].at(x * kScale + kScale / 2, y * kScale + kScale / 2);
                const uint32_t got = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
                // The probe's page is white and paints in its initial fill colour, black.
                const bool masked = dib.index[size_t(y) * 29 + size_t(x)] == maskedSample;
                ASSERT_EQ(got, masked ? 0xFFFFFFu : 0x000000u) << "pixel " << x << "," << y;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, OneBitStencil,
                         ::testing::Values(StencilCase{Table::WhiteBlack, 0xFFFFFF, kFilterFlate, false},
                                           StencilCase{Table::WhiteBlack, 0xFFFFFF, kFilterJbig2, true},
                                           StencilCase{Table::WhiteBlack, 0x000000, kFilterCcittG4, false},
                                           StencilCase{Table::BlackWhite, 0xFFFFFF, kFilterCcittG4, true},
                                           StencilCase{Table::BlackWhite, 0x000000, kFilterJbig2, false},
                                           StencilCase{Table::BlackWhite, 0x000000, kFilterFlate, true},
                                           StencilCase{Table::RedBlue, 0xFFFFFF, kFilterJpeg, false},
                                           StencilCase{Table::None, 0x000000, kFilterCcittG4, false},
                                           StencilCase{Table::None, 0xFFFFFF, kFilterFlate, true}),
                         ::testing::PrintToStringParamName());

// What stays a colour-keyed image even with stencils asked for.
TEST(OneBitStencil, OnlyOneBitImagesUnderABlackOrWhiteKeyBecomeStencils) {
    const struct {
        const char* what;
        int bpp;
        Table table;
        bool transparency;
        uint32_t key;
    } cases[] = {
        {"key neither black nor white", 1, Table::RedBlue, true, 0x0000FF},
        {"transparency off", 1, Table::WhiteBlack, false, 0xFFFFFF},
        {"four bits", 4, Table::Random, true, 0xFFFFFF},
        {"eight bits", 8, Table::WithWhites, true, 0x000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const testimg::Dib dib = testimg::makeDib(c.bpp, c.table, 16, 4);
        EncodeSettings s = StencilSettings(c.key, kFilterFlate);
        s.useTransparency = c.transparency;
        EncodedImage e;
        ASSERT_TRUE(encodeDibImage(dib.input(), s, e).ok());
        EXPECT_FALSE(e.imageMask);
        EXPECT_NE(e.colourSpace, ColourSpace::None);
    }
    // The red of a red and blue image is keyed by its colour, as without stencils.
    const testimg::Dib dib = testimg::makeDib(1, Table::RedBlue, 16, 4);
    EncodedImage e;
    ASSERT_TRUE(encodeDibImage(dib.input(), StencilSettings(0x0000FF, kFilterFlate), e).ok());
    EXPECT_EQ(e.colourKeyMask, (std::vector<int32_t>{0, 0}));
}

TEST(OneBitStencil, StencilAndImageOfTheSameBitsAreDifferentImages) {
    const testimg::Dib dib = testimg::makeDib(1, Table::WhiteBlack, 16, 4);
    EncodedImage stencil, image;
    ASSERT_TRUE(encodeDibImage(dib.input(), StencilSettings(0xFFFFFF, kFilterFlate), stencil).ok());
    EncodeSettings plain;
    ASSERT_TRUE(encodeDibImage(dib.input(), plain, image).ok());
    EXPECT_NE(stencil.hash, image.hash);
}

} // namespace
