// Input validation, the choice of colour space and filter, and the dedup hash of the image
// pipeline (decoding by independent readers is in ImageRenderTest.cpp).
#include "image_codec.h"
#include "SampleImagesSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace dynapdf::img;
using testimg::Table;

// ---------------------------------------------------------------- validation

struct BadDib {
    const char* name;
    int bpp, colours, width, height;
    bool nullBits;
    ImageError expect;
};

void PrintTo(const BadDib& c, std::ostream* os) {
    *os << c.name;
}

class DibValidation : public testing::TestWithParam<BadDib> {};

TEST_P(DibValidation, RejectedWithAClearError) {
    const BadDib& c = GetParam();
    // A real buffer, so that a wrongly accepted input would still be read in bounds.
    std::vector<uint8_t> block(4096, 0);
    DibImage in{c.nullBits ? nullptr : block.data() + 1024, c.bpp, c.colours, c.width, c.height};
    EncodedImage out;
    out.width = 99;
    const ImageStatus s = encodeDibImage(in, EncodeSettings{}, out);
    EXPECT_EQ(s.code, c.expect);
    EXPECT_FALSE(s.message.empty());
    EXPECT_TRUE(out.data.empty());
    EXPECT_EQ(out.width, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Bad, DibValidation,
    testing::Values(BadDib{"NullBits", 24, 0, 4, 4, true, ImageError::NullPointer},
                    BadDib{"Depth16", 16, 0, 4, 4, false, ImageError::UnsupportedDepth},
                    BadDib{"Depth0", 0, 0, 4, 4, false, ImageError::UnsupportedDepth},
                    BadDib{"Depth2", 2, 0, 4, 4, false, ImageError::UnsupportedDepth},
                    BadDib{"WidthZero", 24, 0, 0, 4, false, ImageError::BadDimensions},
                    BadDib{"WidthNegative", 24, 0, -3, 4, false, ImageError::BadDimensions},
                    BadDib{"HeightZero", 8, 0, 4, 0, false, ImageError::BadDimensions},
                    BadDib{"WidthAbsurd", 1, 0, 70000, 1, false, ImageError::BadDimensions},
                    BadDib{"HeightAbsurd", 1, 0, 1, 70000, false, ImageError::BadDimensions},
                    BadDib{"HeightMostNegative", 1, 0, 1, INT32_MIN, false, ImageError::BadDimensions},
                    BadDib{"TooManyPixels", 1, 0, 65535, 65535, false, ImageError::BadDimensions},
                    BadDib{"TooManyBytes", 24, 0, 14000, 14000, false, ImageError::BadDimensions},
                    BadDib{"ColoursNegative", 8, -1, 4, 4, false, ImageError::BadPalette},
                    BadDib{"ColoursAbove256", 8, 257, 4, 4, false, ImageError::BadPalette}),
    testing::PrintToStringParamName());

struct BadRecord {
    const char* name;
    void (*spoil)(RawImageRecord&, IndexedPalette&);
    ImageError expect;
};

void PrintTo(const BadRecord& c, std::ostream* os) {
    *os << c.name;
}

class RecordValidation : public testing::TestWithParam<BadRecord> {};

TEST_P(RecordValidation, RejectedWithAClearError) {
    const testimg::Dib dib = testimg::makeDib(8, Table::Random, 9, 5);
    const testimg::Record rec = testimg::makeRecord(dib);
    RawImageRecord r;
    ASSERT_TRUE(readRawImageRecord(rec.bytes.data(), r).ok());
    IndexedPalette pal = rec.palette();
    GetParam().spoil(r, pal);
    EncodedImage out;
    const ImageStatus s = encodeRawImage(r, pal, EncodeSettings{}, out);
    EXPECT_EQ(s.code, GetParam().expect);
    EXPECT_FALSE(s.message.empty());
    EXPECT_TRUE(out.data.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Bad, RecordValidation,
    testing::Values(
        BadRecord{"NullPixels", [](RawImageRecord& r, IndexedPalette&) { r.pixels = nullptr; },
                  ImageError::NullPointer},
        BadRecord{"NullPalette", [](RawImageRecord&, IndexedPalette& p) { p.rgb = nullptr; },
                  ImageError::NullPointer},
        BadRecord{"PaletteEmpty", [](RawImageRecord&, IndexedPalette& p) { p.entries = 0; },
                  ImageError::BadPalette},
        BadRecord{"PaletteAbove256", [](RawImageRecord&, IndexedPalette& p) { p.entries = 257; },
                  ImageError::BadPalette},
        BadRecord{"KindRgb", [](RawImageRecord& r, IndexedPalette&) { r.colourSpaceKind = 0; },
                  ImageError::UnsupportedColourSpace},
        BadRecord{"ThreeComponents", [](RawImageRecord& r, IndexedPalette&) { r.componentsPerPixel = 3; },
                  ImageError::UnsupportedColourSpace},
        BadRecord{"Depth3", [](RawImageRecord& r, IndexedPalette&) { r.bitsPerComponent = 3; },
                  ImageError::UnsupportedDepth},
        BadRecord{"Depth16", [](RawImageRecord& r, IndexedPalette&) { r.bitsPerComponent = 16; },
                  ImageError::UnsupportedDepth},
        BadRecord{"WidthZero", [](RawImageRecord& r, IndexedPalette&) { r.width = 0; },
                  ImageError::BadDimensions},
        BadRecord{"HeightHuge", [](RawImageRecord& r, IndexedPalette&) { r.height = 0xFFFFFFFBu; },
                  ImageError::BadDimensions},
        BadRecord{
            "ByteSizeOneShort",
            // The last row needs its 9 pixel bytes only, not the whole stride.
            [](RawImageRecord& r, IndexedPalette&) { r.byteSize = uint32_t(-r.stride) * (r.height - 1) + 8; },
            ImageError::BufferTooSmall},
        BadRecord{"ByteSizeZero", [](RawImageRecord& r, IndexedPalette&) { r.byteSize = 0; },
                  ImageError::BufferTooSmall},
        BadRecord{"StrideShorterThanRow", [](RawImageRecord& r, IndexedPalette&) { r.stride = -8; },
                  ImageError::BufferTooSmall},
        BadRecord{"StrideZero", [](RawImageRecord& r, IndexedPalette&) { r.stride = 0; },
                  ImageError::BufferTooSmall},
        BadRecord{"StrideMostNegative", [](RawImageRecord& r, IndexedPalette&) { r.stride = INT32_MIN; },
                  ImageError::BufferTooSmall},
        BadRecord{"WiderThanTheRows", [](RawImageRecord& r, IndexedPalette&) { r.width = 13; },
                  ImageError::BufferTooSmall}),
    testing::PrintToStringParamName());

TEST(RecordParsing, FieldsComeFromTheirOffsets) {
    const testimg::Dib dib = testimg::makeDib(4, Table::Random, 9, 5);
    const testimg::Record rec = testimg::makeRecord(dib);
    RawImageRecord r;
    ASSERT_TRUE(readRawImageRecord(rec.bytes.data(), r).ok());
    EXPECT_EQ(r.pixels, rec.pixels.data());
    EXPECT_EQ(r.byteSize, rec.pixels.size());
    EXPECT_EQ(r.bitsPerComponent, 4u);
    EXPECT_EQ(r.componentsPerPixel, 1u);
    EXPECT_EQ(r.colourSpaceKind, 8u);
    EXPECT_EQ(r.colourSpaceHandle, 3);
    EXPECT_EQ(r.stride, -8);
    EXPECT_EQ(r.width, 9u);
    EXPECT_EQ(r.height, 5u);
}

TEST(RecordParsing, SizeFieldAndNullAreChecked) {
    RawImageRecord r;
    EXPECT_EQ(readRawImageRecord(nullptr, r).code, ImageError::NullPointer);
    std::vector<uint8_t> bytes(64, 0);
    for (uint32_t size : {0u, 63u, 65u, 128u}) {
        std::memcpy(bytes.data(), &size, 4);
        EXPECT_EQ(readRawImageRecord(bytes.data(), r).code, ImageError::BadRecord) << size;
    }
}

TEST(RecordParsing, ExactlySizedBufferIsReadInBounds) {
    // The last row needs only its pixel bytes, not a whole stride.
    const int w = 10, h = 6;
    const size_t stride = 16;
    std::vector<uint8_t> pixels(stride * (h - 1) + size_t(w));
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i % 3);
    const uint8_t pal[9] = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    for (int32_t s : {int32_t(stride), -int32_t(stride)}) {
        RawImageRecord r;
        r.pixels = pixels.data();
        r.byteSize = uint32_t(pixels.size());
        r.bitsPerComponent = 8;
        r.componentsPerPixel = 1;
        r.colourSpaceKind = 8;
        r.stride = s;
        r.width = w;
        r.height = h;
        EncodedImage e;
        const ImageStatus st = encodeRawImage(r, {pal, 3}, EncodeSettings{}, e);
        EXPECT_TRUE(st.ok()) << st.message;
        EXPECT_EQ(e.palette, std::vector<uint8_t>(pal, pal + 9));
    }
}

// ---------------------------------------------------------------- colour spaces and filters

struct SpaceCase {
    int bpp;
    Table table;
    ColourSpace space;
    int bpc;
    std::vector<double> decode;
    bool indexes;
};

void PrintTo(const SpaceCase& c, std::ostream* os) {
    *os << c.bpp << "bpp_" << testimg::tableName(c.table);
}

class ColourSpaceChoice : public testing::TestWithParam<SpaceCase> {};

TEST_P(ColourSpaceChoice, FollowsTheTable) {
    const SpaceCase& c = GetParam();
    const testimg::Dib dib = testimg::makeDib(c.bpp, c.table, 5, 3);
    EncodedImage e;
    ASSERT_TRUE(encodeDibImage(dib.input(), EncodeSettings{}, e).ok());
    EXPECT_EQ(e.colourSpace, c.space);
    EXPECT_EQ(e.bitsPerComponent, c.bpc);
    EXPECT_EQ(e.decode, c.decode);
    EXPECT_EQ(e.samplesAreSourceIndexes, c.indexes);
    if (c.space == ColourSpace::Indexed) {
        ASSERT_EQ(e.palette.size(), dib.palette.size() * 3);
        for (size_t i = 0; i < dib.palette.size(); ++i) {
            EXPECT_EQ(e.palette[3 * i], uint8_t(dib.palette[i] >> 16)) << i;
            EXPECT_EQ(e.palette[3 * i + 1], uint8_t(dib.palette[i] >> 8)) << i;
            EXPECT_EQ(e.palette[3 * i + 2], uint8_t(dib.palette[i])) << i;
        }
    } else {
        EXPECT_TRUE(e.palette.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tables, ColourSpaceChoice,
    testing::Values(SpaceCase{1, Table::None, ColourSpace::DeviceGray, 1, {}, true},
                    SpaceCase{1, Table::BlackWhite, ColourSpace::DeviceGray, 1, {}, true},
                    SpaceCase{1, Table::WhiteBlack, ColourSpace::DeviceGray, 1, {1, 0}, true},
                    SpaceCase{1, Table::RedBlue, ColourSpace::Indexed, 1, {}, true},
                    SpaceCase{4, Table::None, ColourSpace::DeviceGray, 4, {}, true},
                    SpaceCase{4, Table::GreyRamp, ColourSpace::DeviceGray, 4, {}, true},
                    SpaceCase{4, Table::Random, ColourSpace::Indexed, 4, {}, true},
                    SpaceCase{4, Table::Partial5, ColourSpace::Indexed, 4, {}, true},
                    SpaceCase{8, Table::None, ColourSpace::DeviceGray, 8, {}, true},
                    SpaceCase{8, Table::GreyRamp, ColourSpace::DeviceGray, 8, {}, true},
                    SpaceCase{8, Table::Random, ColourSpace::Indexed, 8, {}, true},
                    SpaceCase{24, Table::None, ColourSpace::DeviceRGB, 8, {}, false},
                    SpaceCase{32, Table::None, ColourSpace::DeviceRGB, 8, {}, false}),
    testing::PrintToStringParamName());

TEST(ColourSpaceChoice, ColourCountAboveTheDepthUsesTheFirstEntries) {
    // A 4-bit DIB with 20 table entries: the table starts 80 bytes before the bits, and only
    // its first 16 entries can be addressed.
    const size_t stride = 4;
    std::vector<uint8_t> block(80 + stride * 2, 0);
    for (size_t i = 0; i < 20; ++i)
        block[4 * i + 2] = uint8_t(10 * i + 1); // red
    EncodedImage e;
    ASSERT_TRUE(encodeDibImage({block.data() + 80, 4, 20, 6, 2}, EncodeSettings{}, e).ok());
    EXPECT_EQ(e.colourSpace, ColourSpace::Indexed);
    ASSERT_EQ(e.palette.size(), 48u);
    for (size_t i = 0; i < 16; ++i)
        EXPECT_EQ(e.palette[3 * i], 10 * i + 1) << i;
}

struct FallbackCase {
    const char* name;
    int bpp;
    Table table;
    int32_t code;
    Filter filter;
    bool fellBack;
};

void PrintTo(const FallbackCase& c, std::ostream* os) {
    *os << c.name;
}

class FilterChoice : public testing::TestWithParam<FallbackCase> {};

TEST_P(FilterChoice, CodeThatDoesNotFitFallsBackToFlate) {
    const FallbackCase& c = GetParam();
    const testimg::Dib dib = testimg::makeDib(c.bpp, c.table, 17, 9);
    EncodeSettings s;
    s.filterCode = c.code;
    EncodedImage e;
    ASSERT_TRUE(encodeDibImage(dib.input(), s, e).ok());
    EXPECT_EQ(e.filter, c.filter);
    EXPECT_EQ(e.filterFellBack, c.fellBack);
    EXPECT_EQ(e.requestedFilterCode, c.code);
}

#ifdef KV_TEST_HAVE_JBIG2
constexpr Filter kJbig2OrFlate = Filter::JBIG2;
constexpr bool kJbig2FallsBack = false;
#else
constexpr Filter kJbig2OrFlate = Filter::Flate;
constexpr bool kJbig2FallsBack = true;
#endif

INSTANTIATE_TEST_SUITE_P(
    Codes, FilterChoice,
    testing::Values(
        FallbackCase{"JpegFor1Bit", 1, Table::BlackWhite, kFilterJpeg, Filter::Flate, true},
        FallbackCase{"JpxFor1Bit", 1, Table::None, kFilterJpeg2000, Filter::Flate, true},
        FallbackCase{"JpegForIndexed", 8, Table::Random, kFilterJpeg, Filter::Flate, true},
        FallbackCase{"JpxForIndexed", 4, Table::Random, kFilterJpeg2000, Filter::Flate, true},
        FallbackCase{"G4For24Bit", 24, Table::None, kFilterCcittG4, Filter::Flate, true},
        FallbackCase{"G4ForIndexed", 8, Table::Random, kFilterCcittG4, Filter::Flate, true},
        FallbackCase{"Jbig2For8Bit", 8, Table::None, kFilterJbig2, Filter::Flate, true},
        FallbackCase{"Jbig2For32Bit", 32, Table::None, kFilterJbig2, Filter::Flate, true},
        FallbackCase{"UnknownCode", 24, Table::None, 5, Filter::Flate, false},
        FallbackCase{"NegativeCode", 1, Table::None, -1, Filter::Flate, false},
        FallbackCase{"JpegForGreyRamp", 8, Table::None, kFilterJpeg, Filter::DCT, false},
        FallbackCase{"JpxFor4BitGrey", 4, Table::None, kFilterJpeg2000, Filter::JPX, false},
        FallbackCase{"JpegFor24Bit", 24, Table::None, kFilterJpeg, Filter::DCT, false},
        FallbackCase{"G4For1BitColours", 1, Table::RedBlue, kFilterCcittG4, Filter::CCITTFax, false},
        FallbackCase{"Jbig2For1Bit", 1, Table::WhiteBlack, kFilterJbig2, kJbig2OrFlate, kJbig2FallsBack}),
    testing::PrintToStringParamName());

TEST(FilterChoice, LossyGreySamplesAreNoLongerIndexes) {
    // An index range from pdfSetColorMask cannot be matched on JPEG samples.
    const testimg::Dib dib = testimg::makeDib(8, Table::GreyRamp, 16, 16);
    for (int32_t code : {kFilterFlate, kFilterJpeg, kFilterJpeg2000}) {
        EncodeSettings s;
        s.filterCode = code;
        EncodedImage e;
        ASSERT_TRUE(encodeDibImage(dib.input(), s, e).ok());
        EXPECT_EQ(e.colourSpace, ColourSpace::DeviceGray);
        EXPECT_EQ(e.samplesAreSourceIndexes, code == kFilterFlate) << code;
    }
}

TEST(FilterChoice, FlatePredictorParametersDescribeTheRows) {
    // A smooth 24-bit image: the PNG predictor pays.
    const testimg::Dib dib = testimg::makeDib(24, Table::None, 64, 64);
    EncodedImage e;
    ASSERT_TRUE(encodeDibImage(dib.input(), EncodeSettings{}, e).ok());
    ASSERT_EQ(e.decodeParms.size(), 4u);
    EXPECT_EQ(e.decodeParms[0].key, "Predictor");
    EXPECT_EQ(e.decodeParms[0].value, 15);
    EXPECT_EQ(e.decodeParms[1].key, "Colors");
    EXPECT_EQ(e.decodeParms[1].value, 3);
    EXPECT_EQ(e.decodeParms[2].key, "BitsPerComponent");
    EXPECT_EQ(e.decodeParms[2].value, 8);
    EXPECT_EQ(e.decodeParms[3].key, "Columns");
    EXPECT_EQ(e.decodeParms[3].value, 64);
}

TEST(FilterChoice, CcittParametersGiveTheSizeAndSense) {
    for (Table t : {Table::BlackWhite, Table::WhiteBlack}) {
        const testimg::Dib dib = testimg::makeDib(1, t, 19, 7);
        EncodeSettings s;
        s.filterCode = kFilterCcittG4;
        EncodedImage e;
        ASSERT_TRUE(encodeDibImage(dib.input(), s, e).ok());
        ASSERT_EQ(e.filter, Filter::CCITTFax);
        ASSERT_GE(e.decodeParms.size(), 3u);
        EXPECT_EQ(e.decodeParms[0].key, "K");
        EXPECT_EQ(e.decodeParms[0].value, -1);
        EXPECT_EQ(e.decodeParms[1].key, "Columns");
        EXPECT_EQ(e.decodeParms[1].value, 19);
        EXPECT_EQ(e.decodeParms[2].key, "Rows");
        EXPECT_EQ(e.decodeParms[2].value, 7);
        // White is coded as fax white: sample 1 is white for black/white, sample 0 for white/black.
        const bool blackIs1 = e.decodeParms.size() == 4 && e.decodeParms[3].key == "BlackIs1" &&
                              e.decodeParms[3].isBool && e.decodeParms[3].value == 1;
        EXPECT_EQ(blackIs1, t == Table::WhiteBlack);
    }
}

TEST(FilterChoice, NamesOfFiltersAndSpaces) {
    EXPECT_STREQ(filterName(Filter::Flate), "FlateDecode");
    EXPECT_STREQ(filterName(Filter::DCT), "DCTDecode");
    EXPECT_STREQ(filterName(Filter::CCITTFax), "CCITTFaxDecode");
    EXPECT_STREQ(filterName(Filter::JBIG2), "JBIG2Decode");
    EXPECT_STREQ(filterName(Filter::JPX), "JPXDecode");
    EXPECT_STREQ(colourSpaceName(ColourSpace::DeviceGray), "DeviceGray");
    EXPECT_STREQ(colourSpaceName(ColourSpace::DeviceRGB), "DeviceRGB");
    EXPECT_STREQ(colourSpaceName(ColourSpace::Indexed), "Indexed");
    EXPECT_EQ(colourSpaceName(ColourSpace::None), nullptr);
}

// ---------------------------------------------------------------- dedup hash

TEST(ContentHash, EqualImagesHashEquallyWhateverTheirPadding) {
    for (int bpp : {1, 4, 24}) {
        testimg::Dib a = testimg::makeDib(bpp, bpp == 24 ? Table::None : Table::Random, 7, 5);
        testimg::Dib b = a;
        // Different junk in the row pads (and in the unused byte of the table entries).
        const size_t rowBits = size_t(bpp) * 7;
        for (int y = 0; y < 5; ++y) {
            uint8_t* row = b.block.data() + 4 * size_t(b.colours) + b.stride() * size_t(y);
            for (size_t i = (rowBits + 7) / 8; i < b.stride(); ++i)
                row[i] ^= 0xFF;
            if (rowBits % 8)
                row[rowBits / 8] ^= uint8_t(0xFF >> (rowBits % 8));
        }
        for (int i = 0; i < b.colours; ++i)
            b.block[4 * size_t(i) + 3] = 0x99;
        for (int32_t code : {kFilterFlate, kFilterCcittG4, kFilterJpeg}) {
            EncodeSettings s;
            s.filterCode = code;
            EncodedImage ea, eb;
            ASSERT_TRUE(encodeDibImage(a.input(), s, ea).ok());
            ASSERT_TRUE(encodeDibImage(b.input(), s, eb).ok());
            EXPECT_EQ(ea.data, eb.data) << bpp << " bpp, code " << code;
            EXPECT_EQ(ea.hash, eb.hash) << bpp << " bpp, code " << code;
        }
    }
}

TEST(ContentHash, DiffersWhenPixelsOrDictionaryDiffer) {
    const testimg::Dib a = testimg::makeDib(8, Table::Random, 9, 9);
    testimg::Dib pixel = a;
    pixel.block[4 * 256 + 3] ^= 1;
    testimg::Dib colour = a;
    colour.block[4 * 7] ^= 1; // one palette entry
    EncodedImage ea, ep, ec, ek;
    ASSERT_TRUE(encodeDibImage(a.input(), EncodeSettings{}, ea).ok());
    ASSERT_TRUE(encodeDibImage(pixel.input(), EncodeSettings{}, ep).ok());
    ASSERT_TRUE(encodeDibImage(colour.input(), EncodeSettings{}, ec).ok());
    EncodeSettings keyed;
    keyed.useTransparency = true;
    keyed.transparentColour = a.palette[0] >> 16 | (a.palette[0] & 0xFF00) | (a.palette[0] & 0xFF) << 16;
    ASSERT_TRUE(encodeDibImage(a.input(), keyed, ek).ok());
    ASSERT_FALSE(ek.colourKeyMask.empty());
    EXPECT_NE(ea.hash, ep.hash);
    EXPECT_NE(ea.hash, ec.hash);
    EXPECT_EQ(ea.data, ek.data) << "same samples";
    EXPECT_NE(ea.hash, ek.hash) << "the /Mask differs";
    EXPECT_NE(contentHash("abc", 3), contentHash("abd", 3));
    EXPECT_NE(contentHash("", 0), contentHash("\0", 1));
    EXPECT_EQ(contentHash("abcdefghijk", 11, 7), contentHash("abcdefghijk", 11, 7));
}

TEST(ContentHash, DibAndRecordOfTheSameImageAreOneImage) {
    const testimg::Dib dib = testimg::makeDib(8, Table::Random, 13, 6);
    const testimg::Record rec = testimg::makeRecord(dib);
    RawImageRecord r;
    ASSERT_TRUE(readRawImageRecord(rec.bytes.data(), r).ok());
    EncodedImage a, b;
    ASSERT_TRUE(encodeDibImage(dib.input(), EncodeSettings{}, a).ok());
    ASSERT_TRUE(encodeRawImage(r, rec.palette(), EncodeSettings{}, b).ok());
    EXPECT_EQ(a.hash, b.hash);
    EXPECT_EQ(a.data, b.data);
}

} // namespace
