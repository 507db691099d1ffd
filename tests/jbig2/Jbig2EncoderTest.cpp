// The JBIG2 generic-region encoder: its arithmetic coder, its streams' structure, and round trips
// through libjbig2dec.
#include "jbig2enc_generic.h"

#include "Jbig2DecodeSupport.h"
#include "mq_encoder.h"
#include "Jbig2ImagesSupport.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

using namespace kvjbig2test;

Jbig2Buffer EncodeImage(PIX* pix, bool fullHeaders, bool typicalPrediction, int* length, int xres = 0,
                        int yres = 0) {
    return Jbig2Buffer(jbig2_encode_generic(pix, fullHeaders, xres, yres, typicalPrediction, length));
}

// The arithmetic coder's test sequence of ITU-T T.88 (Annex H.2): 256 decisions in one context.
TEST(MqEncoder, EncodesTheStandardTestSequence) {
    const uint8_t input[] = {0x00, 0x02, 0x00, 0x51, 0x00, 0x00, 0x00, 0xC0, 0x03, 0x52, 0x87,
                             0x2A, 0xAA, 0xAA, 0xAA, 0xAA, 0x82, 0xC0, 0x20, 0x00, 0xFC, 0xD7,
                             0x9E, 0xF6, 0xBF, 0x7F, 0xED, 0x90, 0x4F, 0x46, 0xA3, 0xBF};
    const std::vector<uint8_t> expected = {0x84, 0xC7, 0x3B, 0xFC, 0xE1, 0xA1, 0x43, 0x04, 0x02, 0x20,
                                           0x00, 0x00, 0x41, 0x0D, 0xBB, 0x86, 0xF4, 0x31, 0x7F, 0xFF,
                                           0x88, 0xFF, 0x37, 0x47, 0x1A, 0xDB, 0x6A, 0xDF, 0xFF, 0xAC};
    std::vector<uint8_t> out;
    kvjbig2::MqEncoder coder(out);
    uint8_t state = 0;
    for (uint8_t byte : input)
        for (int bit = 7; bit >= 0; --bit)
            coder.Encode(state, (byte >> bit) & 1u);
    coder.Flush();
    EXPECT_EQ(out, expected);
}

// Runs of zeros coded in one step give the very bytes that coding them one by one gives, across
// renormalisations, MPS switches and long runs.
TEST(MqEncoder, ZeroRunsMatchSingleDecisions) {
    Random rng(5);
    std::vector<std::pair<unsigned, uint32_t>> script; // (bit, run of zeros after it)
    for (int i = 0; i < 3000; ++i) {
        const int pick = rng.Below(10);
        script.emplace_back(pick < 3 ? 1u : 0u, pick < 6 ? rng.Below(5) : rng.Below(70000));
    }
    std::vector<uint8_t> stepwise, batched;
    kvjbig2::MqEncoder one(stepwise), many(batched);
    uint8_t s1[2] = {0, 0}, s2[2] = {0, 0};
    for (const auto& [bit, run] : script) {
        one.Encode(s1[0], bit);
        many.Encode(s2[0], bit);
        for (uint32_t k = 0; k < run; ++k)
            one.Encode(s1[1], 0);
        many.EncodeZeros(s2[1], run);
    }
    one.Flush();
    many.Flush();
    EXPECT_EQ(stepwise, batched);
}

TEST(Jbig2Encoder, RejectsMissingOrUnsuitableImages) {
    int length = -7;
    EXPECT_EQ(jbig2_encode_generic(nullptr, false, 0, 0, false, &length), nullptr);
    EXPECT_EQ(jbig2_encode_generic(nullptr, true, 0, 0, true, &length), nullptr);
    for (int depth : {2, 4, 8, 16, 32}) {
        SCOPED_TRACE(depth);
        PixPtr pix(pixCreate(16, 4, depth));
        ASSERT_TRUE(pix);
        EXPECT_EQ(jbig2_encode_generic(pix.get(), false, 0, 0, false, &length), nullptr);
        EXPECT_EQ(jbig2_encode_generic(pix.get(), true, 0, 0, true, &length), nullptr);
    }
    // A description without rows, and one whose rows are too short for its width.
    PixPtr header(pixCreateHeader(16, 4, 1));
    ASSERT_TRUE(header);
    EXPECT_EQ(jbig2_encode_generic(header.get(), false, 0, 0, false, &length), nullptr);
    PixPtr narrow(pixCreate(40, 4, 1));
    ASSERT_TRUE(narrow);
    pixSetWpl(narrow.get(), 1);
    EXPECT_EQ(jbig2_encode_generic(narrow.get(), false, 0, 0, false, &length), nullptr);
    pixSetWpl(narrow.get(), 2);
    EXPECT_EQ(length, -7);
    PixPtr good(pixCreate(16, 4, 1));
    EXPECT_EQ(jbig2_encode_generic(good.get(), false, 0, 0, false, nullptr), nullptr);
}

// Pixels past the width in the last word of a row are not part of the image: they are cleared in the
// image and do not reach the stream.
TEST(Jbig2Encoder, ClearsPadBitsBeforeEncoding) {
    PixPtr pix = MakeImage(ImageKind::Noise50, 37, 9);
    const std::vector<uint8_t> visible = PackedRows(pix.get());
    l_uint32* data = pixGetData(pix.get());
    const int wpl = pixGetWpl(pix.get());
    for (int y = 0; y < 9; ++y)
        data[y * wpl + wpl - 1] |= 0x07FFFFFFu; // pixels 37..63
    int length = 0;
    Jbig2Buffer out = EncodeImage(pix.get(), false, false, &length);
    ASSERT_TRUE(out);
    for (int y = 0; y < 9; ++y)
        EXPECT_EQ(data[y * wpl + wpl - 1] & 0x07FFFFFFu, 0u) << "row " << y;
    const DecodedPage page = DecodeJbig2(out.get(), length, true);
    ASSERT_TRUE(page.ok);
    EXPECT_EQ(page.rows, visible);
}

// A PIX whose rows are longer than they need be (more words per line) is read at its own stride.
TEST(Jbig2Encoder, ReadsRowsAtTheImageStride) {
    PixPtr source = MakeImage(ImageKind::Drawing, 70, 40, 3);
    PixPtr wide(pixCreateHeader(70, 40, 1));
    ASSERT_TRUE(wide);
    const int wpl = 5; // 3 would do
    std::vector<l_uint32> words(wpl * 40, 0xA5A5A5A5u);
    for (int y = 0; y < 40; ++y)
        for (int w = 0; w < 3; ++w)
            words[y * wpl + w] = pixGetData(source.get())[y * pixGetWpl(source.get()) + w];
    pixSetWpl(wide.get(), wpl);
    pixSetData(wide.get(), words.data());
    int length = 0;
    Jbig2Buffer out = EncodeImage(wide.get(), false, true, &length);
    pixSetData(wide.get(), nullptr); // the words are not Leptonica's to free
    ASSERT_TRUE(out);
    const DecodedPage page = DecodeJbig2(out.get(), length, true);
    ASSERT_TRUE(page.ok);
    EXPECT_EQ(page.rows, PackedRows(source.get()));
}

TEST(Jbig2Encoder, EmbeddedStreamIsPageInformationAndOneGenericRegion) {
    PixPtr pix = MakeImage(ImageKind::Drawing, 123, 45);
    for (bool tpgdon : {false, true}) {
        SCOPED_TRACE(tpgdon);
        int length = 0;
        Jbig2Buffer out = EncodeImage(pix.get(), false, tpgdon, &length, 300, 150);
        ASSERT_TRUE(out);
        std::vector<Segment> segments;
        ASSERT_TRUE(SplitSegments(out.get(), length, segments));
        ASSERT_EQ(segments.size(), 2u);

        const Segment& info = segments[0];
        EXPECT_EQ(info.type, 48);
        EXPECT_EQ(info.page, 1);
        ASSERT_EQ(info.data.size(), 19u);
        EXPECT_EQ(ReadU32(&info.data[0]), 123u);
        EXPECT_EQ(ReadU32(&info.data[4]), 45u);
        EXPECT_EQ(ReadU32(&info.data[8]), 300u);
        EXPECT_EQ(ReadU32(&info.data[12]), 150u);
        EXPECT_EQ(info.data[16] & 0x04, 0) << "default pixel white";
        EXPECT_EQ(info.data[17], 0);
        EXPECT_EQ(info.data[18], 0) << "not striped";

        const Segment& region = segments[1];
        EXPECT_EQ(region.type, 38);
        EXPECT_EQ(region.page, 1);
        EXPECT_GT(region.number, info.number);
        ASSERT_GT(region.data.size(), 26u);
        EXPECT_EQ(ReadU32(&region.data[0]), 123u);
        EXPECT_EQ(ReadU32(&region.data[4]), 45u);
        EXPECT_EQ(ReadU32(&region.data[8]), 0u);
        EXPECT_EQ(ReadU32(&region.data[12]), 0u);
        EXPECT_EQ(region.data[16], 0) << "combination operator OR";
        EXPECT_EQ(region.data[17], tpgdon ? 0x08 : 0x00) << "MMR off, template 0";
        const std::vector<uint8_t> at(region.data.begin() + 18, region.data.begin() + 26);
        EXPECT_EQ(at, (std::vector<uint8_t>{3, 0xFF, 0xFD, 0xFF, 2, 0xFE, 0xFE, 0xFE}));
        EXPECT_EQ(region.data[region.data.size() - 2], 0xFF);
        EXPECT_EQ(region.data.back(), 0xAC) << "arithmetic code ends with its marker";
    }
}

TEST(Jbig2Encoder, FullHeadersMakeAStandaloneFile) {
    PixPtr pix = MakeImage(ImageKind::Noise10, 50, 20);
    int length = 0;
    Jbig2Buffer out = EncodeImage(pix.get(), true, false, &length, 72, 72);
    ASSERT_TRUE(out);
    ASSERT_GT(length, 13);
    const std::vector<uint8_t> header(out.get(), out.get() + 13);
    EXPECT_EQ(header,
              (std::vector<uint8_t>{0x97, 0x4A, 0x42, 0x32, 0x0D, 0x0A, 0x1A, 0x0A, 0x01, 0, 0, 0, 1}));
    std::vector<Segment> segments;
    ASSERT_TRUE(SplitSegments(out.get() + 13, length - 13, segments));
    ASSERT_EQ(segments.size(), 4u);
    EXPECT_EQ(segments[0].type, 48);
    EXPECT_EQ(segments[1].type, 38);
    EXPECT_EQ(segments[2].type, 49);
    EXPECT_EQ(segments[2].page, 1);
    EXPECT_TRUE(segments[2].data.empty());
    EXPECT_EQ(segments[3].type, 51);
    EXPECT_EQ(segments[3].page, 0);
    EXPECT_TRUE(segments[3].data.empty());
    for (size_t i = 1; i < segments.size(); ++i)
        EXPECT_GT(segments[i].number, segments[i - 1].number);
}

TEST(Jbig2Encoder, NegativeResolutionIsWrittenAsUnknown) {
    PixPtr pix = MakeImage(ImageKind::Checkerboard, 8, 8);
    int length = 0;
    Jbig2Buffer out = EncodeImage(pix.get(), false, false, &length, -300, -1);
    ASSERT_TRUE(out);
    std::vector<Segment> segments;
    ASSERT_TRUE(SplitSegments(out.get(), length, segments));
    ASSERT_FALSE(segments.empty());
    EXPECT_EQ(ReadU32(&segments[0].data[8]), 0u);
    EXPECT_EQ(ReadU32(&segments[0].data[12]), 0u);
}

TEST(Jbig2Encoder, TypicalPredictionShrinksRepeatedRows) {
    for (ImageKind kind : {ImageKind::RepeatedRows, ImageKind::Blank, ImageKind::Drawing}) {
        SCOPED_TRACE(KindName(kind));
        PixPtr pix = MakeImage(kind, 1000, 300);
        int plain = 0, predicted = 0;
        Jbig2Buffer a = EncodeImage(pix.get(), false, false, &plain);
        Jbig2Buffer b = EncodeImage(pix.get(), false, true, &predicted);
        ASSERT_TRUE(a && b);
        EXPECT_LT(predicted, plain);
    }
}

// One image of the table: kind, width, height, typical prediction, full headers.
using RoundTripCase = std::tuple<ImageKind, int, int, bool, bool>;

class Jbig2RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(Jbig2RoundTrip, DecodesToTheInput) {
    const auto [kind, width, height, tpgdon, fullHeaders] = GetParam();
    PixPtr pix = MakeImage(kind, width, height);
    ASSERT_TRUE(pix);
    const std::vector<uint8_t> expected = PackedRows(pix.get());
    int length = 0;
    Jbig2Buffer out = EncodeImage(pix.get(), fullHeaders, tpgdon, &length);
    ASSERT_TRUE(out);
    ASSERT_GT(length, 0);
    EXPECT_EQ(PackedRows(pix.get()), expected) << "the encoder changed the image";

    const DecodedPage page = DecodeJbig2(out.get(), length, !fullHeaders);
    for (const std::string& problem : page.problems)
        ADD_FAILURE() << "decoder: " << problem;
    ASSERT_TRUE(page.ok);
    EXPECT_EQ(page.width, static_cast<uint32_t>(width));
    EXPECT_EQ(page.height, static_cast<uint32_t>(height));
    EXPECT_TRUE(page.rows == expected) << "decoded pixels differ";
}

std::string CaseName(const ::testing::TestParamInfo<RoundTripCase>& info) {
    const auto [kind, width, height, tpgdon, fullHeaders] = info.param;
    return std::string(KindName(kind)) + "_" + std::to_string(width) + "x" + std::to_string(height) +
           (tpgdon ? "_Tpgdon" : "") + (fullHeaders ? "_File" : "_Embedded");
}

const ImageKind kAllKinds[] = {ImageKind::Blank,       ImageKind::Black,   ImageKind::Checkerboard,
                               ImageKind::Noise10,     ImageKind::Noise50, ImageKind::Drawing,
                               ImageKind::RepeatedRows};

INSTANTIATE_TEST_SUITE_P(Table, Jbig2RoundTrip,
                         ::testing::Combine(::testing::ValuesIn(kAllKinds),
                                            ::testing::Values(1, 7, 8, 31, 32, 33, 1000),
                                            ::testing::Values(1, 2, 61), ::testing::Bool(),
                                            ::testing::Bool()),
                         CaseName);

// Larger images, where every context is visited often and typical prediction's shared context is hit.
INSTANTIATE_TEST_SUITE_P(Large, Jbig2RoundTrip,
                         ::testing::Combine(::testing::Values(ImageKind::Noise50, ImageKind::Drawing,
                                                              ImageKind::RepeatedRows),
                                            ::testing::Values(2049), ::testing::Values(700),
                                            ::testing::Bool(), ::testing::Values(false)),
                         CaseName);

} // namespace
