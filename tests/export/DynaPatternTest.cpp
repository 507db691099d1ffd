// The PDF-library back end's fill patterns: the hatch cells of SetFillPattern, the DIB cells of
// SetFillPatternDib, and switching patterns off.
#include "DynaTestSupport.h"
#include "TestDib.h"

namespace {

using namespace dynatest;
using testdib::Dib;
using testdib::Entry;

// Checks fill patterns by comparing the recorder's log of pdf calls, text and order alike, with
// lists built here. HatchRows makes the source rows, DibRows works out separately which image must
// come from them, and Bytes turns that image into the hash text the log shows for a buffer. Tests
// on the page fixture start with an empty log, so a whole-list comparison also catches extra
// calls.
std::string Bytes(const void* bytes, size_t length) {
    return "bytes(" + rec::HashBytes(bytes, length) + ")";
}

// Compared as a whole list, so the order counts as well as the values. Both switching-off tests
// rely on it.
const std::vector<std::string> kReset = {"pdfSetLineJoinStyle(1)",      "pdfSetLineCapStyle(1)",
                                         "pdfSetLineWidth(0)",          "pdfSetFillColor(0x000000)",
                                         "pdfSetStrokeColor(0x000000)", "pdfSetLineDashPattern(null, 0)"};

// Source rows of a hatch, top row first, each (width + 7) div 8 bytes rounded up to even.
std::vector<uint8_t> HatchRows(int width, int height) {
    size_t row = (size_t(width) + 7) / 8;
    // Adds one only to an odd count: width 17 gives 3 bytes, then 4; width 33 gives 5, then 6.
    row += row & 1;
    std::vector<uint8_t> rows(row * size_t(height));
    for (size_t i = 0; i < rows.size(); ++i) {
        // The value wraps at 256, and as 13 is odd it repeats only after 256 bytes. Rows in these
        // small hatches therefore differ, and a swapped or shifted row changes the hash.
        rows[i] = uint8_t(0x81 + 13 * i);
    }
    return rows;
}

// The DIB rows the back end must build from them: 4-byte padded, bottom row first, each source
// row in the first bytes of its DIB row, the rest zero.
std::vector<uint8_t> DibRows(const std::vector<uint8_t>& rows, int width, int height) {
    size_t row = (size_t(width) + 7) / 8;
    row += row & 1;
    // Width 32 gives 4 bytes and width 33 gives 8. The stride is never smaller than the even
    // source row, so the copy below stays inside its DIB row.
    const size_t stride = (size_t(width) + 31) / 32 * 4;
    std::vector<uint8_t> bits(stride * size_t(height), 0);
    for (int i = 0; i < height; ++i) {
        // The target index flips the rows: with 17 x 5 and a stride of 4, source row 0 lands at
        // offset 16 and row 4 at offset 0.
        std::copy(rows.begin() + std::ptrdiff_t(size_t(i) * row),
                  rows.begin() + std::ptrdiff_t(size_t(i + 1) * row),
                  bits.begin() + std::ptrdiff_t(size_t(height - 1 - i) * stride));
    }
    return bits;
}

std::string N(int v) {
    return std::to_string(v);
}

using DynaPatternTest = DynaPageTest;

TEST_F(DynaPatternTest, HatchBecomesAOneBitCellWithTwoColours) {
    // Widths around the row sizes: source rows of 2, 2, 4, 4, 6 bytes in DIB rows of 4, 4, 4, 4, 8.
    const struct {
        int width;
        int height;
    } cases[] = {{1, 1}, {8, 8}, {16, 3}, {17, 5}, {32, 2}, {33, 4}};
    int handle = 0; // the recorder counts pattern handles 1, 2, 3 ...
    for (const auto& c : cases) {
        rec::Clear();
        ++handle;
        const std::vector<uint8_t> rows = HatchRows(c.width, c.height);
        const std::vector<uint8_t> bits = DibRows(rows, c.width, c.height);
        EXPECT_EQ(e.SetFillPattern(1, 0xFFFFFF, 0, c.width, c.height, rows.data()), S_OK);
        // The colour argument is the table's entry count (2), as the library reads it.
        EXPECT_EQ(
            rec::Calls(),
            (std::vector<std::string>{
                "pdfBeginPattern(1, 0, " + N(c.width) + ", " + N(c.height) + ")", "pdfSetUseTransparency(0)",
                "pdfInsertRawImage(" + Bytes(bits.data(), bits.size()) + ", 1, 2, " + N(c.width) + ", " +
                    N(c.height) + ", 0, 0, " + N(c.width) + ", " + N(c.height) + ")",
                "pdfEndPattern()", "pdfApplyPattern(" + N(handle) + ", 0, 0x000000)"}))
            << c.width << " x " << c.height;
    }
}

TEST_F(DynaPatternTest, EightByEightHatchPutsTheFirstSourceRowOnTop) {
    std::vector<uint8_t> rows(16, 0);
    rows[0] = 0xAA; // first (top) source row
    rows[1] = 0xBB; // its pad byte
    const std::vector<uint8_t> bits = DibRows(rows, 8, 8);
    // Eight rows of 4 bytes. The check also guards the indexes below, where the last row starts at
    // 7 * 4 = 28.
    ASSERT_EQ(bits.size(), 32u);
    EXPECT_EQ(bits[28], 0xAA); // last DIB row, the image's top
    EXPECT_EQ(bits[29], 0xBB);
    e.SetFillPattern(1, 0xFFFFFF, 0, 8, 8, rows.data());
    ASSERT_EQ(rec::Calls().size(), 5u);
    EXPECT_EQ(rec::Calls()[2],
              "pdfInsertRawImage(" + Bytes(bits.data(), bits.size()) + ", 1, 2, 8, 8, 0, 0, 8, 8)");
}

// The hatch keeps the compression of the last image but sets its own transparency (off): a
// transparent colour an image left on would make the cell a stencil and invert it.
TEST_F(DynaPatternTest, HatchLeavesCompressionAloneAndSwitchesTransparencyOff) {
    const std::vector<uint8_t> rows = HatchRows(8, 8);
    e.SetFillPattern(1, 0xFFFFFF, 0, 8, 8, rows.data());
    int transparencyCalls = 0;
    for (const std::string& call : rec::Calls()) {
        EXPECT_EQ(call.find("pdfSetCompressionFilter"), std::string::npos) << call;
        if (call.find("pdfSetUseTransparency") != std::string::npos) {
            EXPECT_EQ(call, "pdfSetUseTransparency(0)");
            ++transparencyCalls;
        }
    }
    EXPECT_EQ(transparencyCalls, 1);
}

TEST_F(DynaPatternTest, SwitchingOffResetsTheGraphicsStateAndEndsAnOpenLayer) {
    // Every field starts away from zero, so the checks at the end prove that the call cleared
    // them.
    e.layerOpen = 1;
    e.fillColor = 0x123456;
    e.strokeColor = 0x654321;
    e.lineWidth = 3;
    EXPECT_EQ(e.SetFillPattern(0, 0, 0, 0, 0, nullptr), S_OK);
    std::vector<std::string> expected = {"pdfEndLayer()"};
    expected.insert(expected.end(), kReset.begin(), kReset.end());
    EXPECT_EQ(rec::Calls(), expected);
    EXPECT_EQ(e.layerOpen, 0);
    EXPECT_EQ(e.fillColor, 0u);
    EXPECT_EQ(e.strokeColor, 0u);
    EXPECT_EQ(e.lineWidth, 0.0);
}

TEST_F(DynaPatternTest, SwitchingOffWithoutALayerOnlyResets) {
    const std::vector<uint8_t> rows = HatchRows(8, 8);
    // The rows and size are valid here, so it is the first argument alone that selects the reset.
    EXPECT_EQ(e.SetFillPattern(0, 0xFFFFFF, 0, 8, 8, rows.data()), S_OK);
    EXPECT_EQ(rec::Calls(), kReset);
}

TEST_F(DynaPatternTest, FailedPatternStillSucceedsAndAppliesNothing) {
    // A negative handle stops the work at once: no image, no end and no apply call follows.
    rec::SetResult("pdfBeginPattern", -4);
    const std::vector<uint8_t> rows = HatchRows(8, 8);
    EXPECT_EQ(e.SetFillPattern(1, 0xFFFFFF, 0, 8, 8, rows.data()), S_OK);
    EXPECT_EQ(rec::Calls(), (std::vector<std::string>{"pdfBeginPattern(1, 0, 8, 8)"}));
    // The forced result outlives the clearing, so the DIB variant meets the same failure.
    rec::Clear();
    const Dib dib(24, 4, 4, {});
    EXPECT_EQ(e.SetFillPatternDib(16, 12, dib.Info()), S_OK);
    EXPECT_EQ(rec::Calls(), (std::vector<std::string>{"pdfBeginPattern(0, 0, 16, 12)"}));
}

TEST_F(DynaPatternTest, HatchWithoutRowsOrSizeMakesNoPattern) {
    const std::vector<uint8_t> rows = HatchRows(8, 8);
    const struct {
        int width;
        int height;
        const BYTE* rows;
    } cases[] = {{8, 8, nullptr}, {0, 8, rows.data()}, {8, 0, rows.data()}, {-8, 8, rows.data()}};
    for (const auto& c : cases) {
        EXPECT_EQ(e.SetFillPattern(1, 0xFFFFFF, 0, c.width, c.height, c.rows), S_OK);
    }
    EXPECT_TRUE(rec::Calls().empty());
}

TEST_F(DynaPatternTest, EveryHatchIsANewPattern) {
    const std::vector<uint8_t> rows = HatchRows(8, 8);
    e.SetFillPattern(1, 0xFFFFFF, 0, 8, 8, rows.data());
    e.SetFillPattern(1, 0xFFFFFF, 0, 8, 8, rows.data());
    ASSERT_EQ(rec::Calls().size(), 10u);
    // Each hatch logs five calls, so indexes 4 and 9 are the two apply calls. Identical rows still
    // get a new handle.
    EXPECT_EQ(rec::Calls()[4], "pdfApplyPattern(1, 0, 0x000000)");
    EXPECT_EQ(rec::Calls()[9], "pdfApplyPattern(2, 0, 0x000000)");
}

// SetFillPatternDib: the cell takes the numbers given, the image the DIB's pixels; the colour
// argument is the DIB's colour-table entry count.
struct DibCellCase {
    const char* name;
    int depth;
    int width;
    // Negative for a top-down DIB; the sign is passed on unchanged to the image call.
    int height; // of the DIB
    std::vector<RGBQUAD> table;
    // Zero stands for the full table of the depth: 2 entries at 1 bit, 256 at 8 bits. A count such
    // as 3 is taken as it is, and the 24 and 32-bit cases expect 0.
    DWORD clrUsed;
    int colors;
};

// GoogleTest finds this by argument lookup and prints the case name on failure instead of raw
// bytes.
void PrintTo(const DibCellCase& c, std::ostream* os) {
    *os << c.name;
}

class DynaPatternDibTest : public DynaPageTest, public ::testing::WithParamInterface<DibCellCase> {};

TEST_P(DynaPatternDibTest, CellOfTheGivenSizeFilledByTheDib) {
    const DibCellCase& c = GetParam();
    const Dib dib(c.depth, c.width, c.height, c.table, c.clrUsed);
    // The 16 x 12 cell matches none of the DIB sizes, so mixing up cell and image dimensions would
    // show.
    EXPECT_EQ(e.SetFillPatternDib(16, 12, dib.Info()), S_OK);
    EXPECT_EQ(rec::Calls(),
              (std::vector<std::string>{
                  "pdfBeginPattern(0, 0, 16, 12)", "pdfSetCompressionFilter(0)", "pdfSetUseTransparency(0)",
                  "pdfInsertRawImage(" + Bytes(dib.Bits(), dib.BitsSize()) + ", " + N(c.depth) + ", " +
                      N(c.colors) + ", " + N(c.width) + ", " + N(c.height) + ", 0, 0, 16, 12)",
                  "pdfEndPattern()", "pdfApplyPattern(1, 0, 0x000000)"}));
}

INSTANTIATE_TEST_SUITE_P(
    Depths, DynaPatternDibTest,
    ::testing::Values(DibCellCase{"OneBit", 1, 8, 8, {Entry(0), Entry(0xFFFFFF)}, 0, 2},
                      DibCellCase{"FourBitThreeEntries", 4, 5, 3, {Entry(1), Entry(2), Entry(3)}, 3, 3},
                      DibCellCase{"EightBitFullTable", 8, 3, 2, std::vector<RGBQUAD>(256, Entry(0x808080)), 0,
                                  256},
                      DibCellCase{"TwentyFourBit", 24, 4, 4, {}, 0, 0},
                      DibCellCase{"ThirtyTwoBitTopDown", 32, 4, -4, {}, 0, 0}),
    [](const ::testing::TestParamInfo<DibCellCase>& info) { return std::string(info.param.name); });

TEST_F(DynaPatternTest, NullDibMakesNoPattern) {
    EXPECT_EQ(e.SetFillPatternDib(8, 8, nullptr), S_OK);
    EXPECT_TRUE(rec::Calls().empty());
}

// Uses no fixture, so it resets the recorder itself and never begins a document. Even switching
// off, which otherwise logs the reset calls, must stay silent.
TEST(DynaPatternNoDocument, PatternsBeforeTheDocumentMakeNoCall) {
    rec::Reset();
    CPDFDynaExport e;
    const std::vector<uint8_t> rows = HatchRows(8, 8);
    const Dib dib(24, 4, 4, {});
    EXPECT_EQ(e.SetFillPattern(1, 0xFFFFFF, 0, 8, 8, rows.data()), S_OK);
    EXPECT_EQ(e.SetFillPattern(0, 0, 0, 0, 0, nullptr), S_OK);
    EXPECT_EQ(e.SetFillPatternDib(8, 8, dib.Info()), S_OK);
    EXPECT_TRUE(rec::Calls().empty());
}

} // namespace
