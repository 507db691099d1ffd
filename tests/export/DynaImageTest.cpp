// The PDF-library back end's images: the library calls of DrawDib for every depth, compression
// setting, transparency and raster operation, and the routines that serve it.
#include "DynaTestSupport.h"
#include "TestDib.h"

#include <functional>

namespace {

using namespace dynatest;
using testdib::Dib;
using testdib::Entry;

// Windows raster operation codes SRCCOPY, SRCAND and SRCPAINT. The cases below show what becomes
// of them: a plain copy, a darkening graphics state around the image, and, for 1-bit images, a
// black key with a white fill.
const uint32_t kSrcCopy = 0xCC0020;
const uint32_t kSrcAnd = 0x8800C6;
const uint32_t kSrcPaint = 0xEE0086;

// Every case draws into the box (10, 20)-(110, 50): corner (10, 20), 100 wide, 30 high.
const double kBox[4] = {10, 20, 110, 50};
// Expectations are compared as text, so this has to change together with kBox: the width is 110 -
// 10 = 100 and the height 50 - 20 = 30.
const char kPlacement[] = "10, 20, 100, 30";
// The fill colour set before the image, in the library's form.
const uint32_t kFill = 0x030201;

// A buffer stands in an expected call as its hash, so a failed comparison tells that the bytes
// differ but not where.
std::string Bytes(const void* bytes, size_t length) {
    return "bytes(" + rec::HashBytes(bytes, length) + ")";
}

// The rgb triples of a colour table as the back end hands them over: entries past the DIB's
// own are zero.
std::vector<uint8_t> Rgb(const std::vector<RGBQUAD>& table, size_t entries) {
    // Starting from zeros makes missing entries black: one white entry with entries = 2 gives FF
    // FF FF 00 00 00. A table longer than entries is cut off by the loop.
    std::vector<uint8_t> rgb(3 * entries, 0);
    for (size_t i = 0; i < table.size() && i < entries; ++i) {
        // RGBQUAD keeps blue first in memory, so the channels are picked by name rather than
        // copied as a block.
        rgb[3 * i] = table[i].rgbRed;
        rgb[3 * i + 1] = table[i].rgbGreen;
        rgb[3 * i + 2] = table[i].rgbBlue;
    }
    return rgb;
}

// The last argument is the number of colours, not bytes: 48 bytes for a 4-bit image give 16.
std::string Indexed(const std::vector<uint8_t>& rgb) {
    return "pdfCreateIndexedColorSpace(0, -1, " + Bytes(rgb.data(), rgb.size()) + ", " +
           std::to_string(rgb.size() / 3) + ")";
}

// pdfInsertRawImageEx with the record over the given pixel bytes.
std::string Ex(const std::vector<uint8_t>& pixels, int bpc, int colorSpace, int stride, int width,
               int height) {
    // The sign of stride carries the row order, negative for bottom-up rows, while height stays
    // positive in the cases below. colorSpace is the handle that the colour space call returned,
    // so a failed creation shows up here as well.
    return std::string("pdfInsertRawImageEx(") + kPlacement + ", {64, 0, " +
           Bytes(pixels.data(), pixels.size()) + ", " + std::to_string(pixels.size()) + ", " +
           std::to_string(bpc) + ", 1, 8, " + std::to_string(colorSpace) + ", " + std::to_string(stride) +
           ", 0, 0, 0, " + std::to_string(width) + ", " + std::to_string(height) + ", 0})";
}

// Copies the whole bit block, so the result can be changed without touching the DIB that was
// drawn.
std::vector<uint8_t> Pixels(const Dib& dib) {
    return std::vector<uint8_t>(dib.Bits(), dib.Bits() + dib.BitsSize());
}

// Flips the whole block, whatever part of a row the image width covers, so the expected hash
// covers the same number of bytes as the original.
std::vector<uint8_t> Inverted(const Dib& dib) {
    std::vector<uint8_t> p = Pixels(dib);
    for (uint8_t& b : p) {
        // The operator ~ works on int: ~0x0F is -16, and the cast brings it back to the byte 0xF0.
        b = uint8_t(~b);
    }
    return p;
}

// The width is fixed at 10, so this fits only DIBs made 10 pixels wide. The height keeps its sign,
// because this call has no stride argument to carry the row order.
std::string Raw(const Dib& dib, int depth, int colors, int height) {
    return "pdfInsertRawImage(" + Bytes(dib.Bits(), dib.BitsSize()) + ", " + std::to_string(depth) + ", " +
           std::to_string(colors) + ", 10, " + std::to_string(height) + ", " + kPlacement + ")";
}

// The colour is in the library's form with red in the low byte, so red is 0x0000FF. Six padded
// digits keep black as 0x000000.
std::string Fill(uint32_t color) {
    char text[48];
    std::snprintf(text, sizeof text, "pdfSetFillColor(0x%06X)", color);
    return text;
}

// An opaque image expects this call alone. A keyed image expects a key colour followed by kUse
// instead, and the order of the two is part of the expectation.
const std::string kUseNone = "pdfSetUseTransparency(0)";
const std::string kUse = "pdfSetUseTransparency(1)";
const std::string kKeyWhite = "pdfSetTransparentColor(0xFFFFFF)";
const std::string kKeyBlack = "pdfSetTransparentColor(0x000000)";
const std::string kInitGs = "pdfInitExtGState(ptr)";
// This record and kNormalRecord differ only in the second value, 5 for darkening and 1 for normal.
const std::string kDarkenRecord =
    "pdfCreateExtGState({64, 5, -1, -1, -1, -1, -1, -1, 1, 1, -1, -1, -1, -1, 0, 0})";
const std::string kNormalRecord =
    "pdfCreateExtGState({64, 1, -1, -1, -1, -1, -1, -1, 1, 1, -1, -1, -1, -1, 0, 0})";

// Takes the library's code, not the exporter's setting: setting 1 becomes code 8 for 1-bit images
// and code 1 for true colour.
std::string Compression(int code) {
    return "pdfSetCompressionFilter(" + std::to_string(code) + ")";
}

// The order of the two entries decides how a transparent 1-bit image is drawn: with white in entry
// 0 the bits are inverted, with white in entry 1 they go in as they are.
const std::vector<RGBQUAD> kWhiteBlack = {Entry(0xFFFFFF), Entry(0x000000)};
const std::vector<RGBQUAD> kBlackWhite = {Entry(0x000000), Entry(0xFFFFFF)};
// Entry 0 blue is brighter than entry 1 red in its blue component.
const std::vector<RGBQUAD> kBlueRed = {Entry(0x0000FF), Entry(0xFF0000)};

// Builds a table of distinct test colours with up to two white entries. The default positions ~0u
// lie beyond the end of the table, so they set nothing.
std::vector<RGBQUAD> Ramp(int entries, uint32_t whiteAt1 = ~0u, uint32_t whiteAt2 = ~0u) {
    std::vector<RGBQUAD> table;
    for (int i = 0; i < entries; ++i) {
        // The remainder is at most 0xFFFFFD, so white appears only where it is asked for. With 256
        // entries just the last one wraps: 255 * 0x010203 = 0x10100FD becomes 0x0100FF.
        table.push_back(Entry(uint32_t(i) * 0x010203u % 0xFFFFFE)); // never white by chance
    }
    if (whiteAt1 < table.size()) {
        table[whiteAt1] = Entry(0xFFFFFF);
    }
    if (whiteAt2 < table.size()) {
        table[whiteAt2] = Entry(0xFFFFFF);
    }
    return table;
}

// The masks of a 32-bit BI_BITFIELDS DIB as the entries that follow its header: red, green,
// blue in the order of the uncompressed rows, and the reverse order.
const std::vector<RGBQUAD> kBgrMasks = {Entry(0xFF0000), Entry(0x00FF00), Entry(0x0000FF)};
const std::vector<RGBQUAD> kRgbMasks = {Entry(0x0000FF), Entry(0x00FF00), Entry(0xFF0000)};

Dib Bitfields(const std::vector<RGBQUAD>& masks) {
    Dib d(32, 10, 3, masks);
    d.Header().biCompression = BI_BITFIELDS;
    return d;
}

// One row of the DrawDib table. The DIB is built inside the test, and calls receives that same
// DIB, so the expected hashes come from the very pixels that were drawn.
struct DibCase {
    const char* name;
    std::function<Dib()> make;
    uint32_t rop;
    bool transparent;
    std::function<void(CPDFDynaExport&)> prepare; // settings before the call, without library calls
    std::function<std::vector<std::string>(const Dib&)> calls;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DibCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const DibCase& c, std::ostream* os) {
    *os << c.name;
}

void NoSettings(CPDFDynaExport&) {}

class DynaDrawDibTest : public DynaPageTest, public ::testing::WithParamInterface<DibCase> {};

TEST_P(DynaDrawDibTest, MakesExactlyTheseLibraryCalls) {
    const DibCase& c = GetParam();
    const Dib dib = c.make();
    // The field is set directly, because SetFillColor would add a library call to the recording.
    // Cases that change the fill must end by restoring this value.
    e.fillColor = kFill;
    c.prepare(e);
    // Success is expected in all cases of the table, including those whose list of calls is empty.
    EXPECT_EQ(e.DrawDib(kBox[0], kBox[1], kBox[2], kBox[3], dib.Info(), dib.Size(), c.rop, c.transparent),
              S_OK);
    EXPECT_EQ(rec::Calls(), c.calls(dib));
}

// The name becomes part of the test's name, so GoogleTest requires it to be unique within its
// suite and free of spaces and punctuation.
std::string CaseName(const ::testing::TestParamInfo<DibCase>& info) {
    return info.param.name;
}

// A negative height makes the rows top-down. A row of 10 pixels takes 10 bits, so 2 bytes, padded
// to the 4 bytes that the expected stride shows.
Dib OneBit(const std::vector<RGBQUAD>& table, int height = 3) {
    return Dib(1, 10, height, table);
}

INSTANTIATE_TEST_SUITE_P(
    OneBit, DynaDrawDibTest,
    ::testing::Values(
        DibCase{"OpaqueGoesInUnchanged", [] { return OneBit(kWhiteBlack); }, kSrcCopy, false, NoSettings,
                [](const Dib& d) {
                    return std::vector<std::string>{kUseNone, Indexed(Rgb(kWhiteBlack, 2)), Compression(8),
                                                    Ex(Pixels(d), 1, 1, -4, 10, 3)};
                }},
        DibCase{"TransparentWhiteOverBlackIsInvertedAndDrawnInEntryOne", [] { return OneBit(kWhiteBlack); },
                kSrcCopy, true, NoSettings,
                [](const Dib& d) {
                    return std::vector<std::string>{kKeyWhite,      kUse,    Indexed(Rgb(kWhiteBlack, 2)),
                                                    Compression(8), Fill(0), Ex(Inverted(d), 1, 1, -4, 10, 3),
                                                    Fill(kFill)};
                }},
        DibCase{"TransparentBlueOverRedIsInvertedAndDrawnInRed", [] { return OneBit(kBlueRed); }, kSrcCopy,
                true, NoSettings,
                [](const Dib& d) {
                    return std::vector<std::string>{
                        kKeyWhite,      kUse,           Indexed(Rgb(kBlueRed, 2)),
                        Compression(8), Fill(0x0000FF), Ex(Inverted(d), 1, 1, -4, 10, 3),
                        Fill(kFill)};
                }},
        DibCase{"TransparentBlackOverWhiteIsDrawnInEntryZero", [] { return OneBit(kBlackWhite); }, kSrcCopy,
                true, NoSettings,
                [](const Dib& d) {
                    return std::vector<std::string>{kKeyWhite,      kUse,    Indexed(Rgb(kBlackWhite, 2)),
                                                    Compression(8), Fill(0), Ex(Pixels(d), 1, 1, -4, 10, 3),
                                                    Fill(kFill)};
                }},
        DibCase{"TransparencyNotAllowedDrawsOpaque", [] { return OneBit(kWhiteBlack); }, kSrcCopy, true,
                [](CPDFDynaExport& x) { x.transparencyAllowed = 0; },
                [](const Dib& d) {
                    return std::vector<std::string>{kUseNone, Indexed(Rgb(kWhiteBlack, 2)), Compression(8),
                                                    Ex(Pixels(d), 1, 1, -4, 10, 3)};
                }},
        DibCase{"SrcPaintBlackOverWhiteKeysBlackAndFillsWhite", [] { return OneBit(kBlackWhite); }, kSrcPaint,
                false, NoSettings,
                [](const Dib& d) {
                    return std::vector<std::string>{kKeyBlack,      kUse,
                                                    Fill(0xFFFFFF), Indexed(Rgb(kBlackWhite, 2)),
                                                    Compression(8), Ex(Pixels(d), 1, 1, -4, 10, 3),
                                                    Fill(kFill)};
                }},
        DibCase{"SrcPaintWhiteOverBlackIsInverted", [] { return OneBit(kWhiteBlack); }, kSrcPaint, false,
                NoSettings,
                [](const Dib& d) {
                    return std::vector<std::string>{kKeyBlack,      kUse,
                                                    Fill(0xFFFFFF), Indexed(Rgb(kWhiteBlack, 2)),
                                                    Compression(8), Ex(Inverted(d), 1, 1, -4, 10, 3),
                                                    Fill(kFill)};
                }},
        // An OR leaves the black pixels as they are also in a transparent block: the black key
        // stays, and only the white pixels are painted (in white).
        DibCase{"SrcPaintAndTransparentKeepsTheBlackKey", [] { return OneBit(kWhiteBlack); }, kSrcPaint, true,
                NoSettings,
                [](const Dib& d) {
                    return std::vector<std::string>{kKeyBlack,      kUse,
                                                    Fill(0xFFFFFF), Indexed(Rgb(kWhiteBlack, 2)),
                                                    Compression(8), Ex(Inverted(d), 1, 1, -4, 10, 3),
                                                    Fill(kFill)};
                }},
        DibCase{"TopDownRowsGoWithAPositiveStride", [] { return OneBit(kWhiteBlack, -3); }, kSrcCopy, false,
                NoSettings,
                [](const Dib& d) {
                    return std::vector<std::string>{kUseNone, Indexed(Rgb(kWhiteBlack, 2)), Compression(8),
                                                    Ex(Pixels(d), 1, 1, 4, 10, 3)};
                }},
        DibCase{"MissingSecondEntryIsBlack", [] { return Dib(1, 10, 3, {Entry(0xFFFFFF)}, 1); }, kSrcCopy,
                false, NoSettings,
                [](const Dib& d) {
                    return std::vector<std::string>{kUseNone, Indexed(Rgb({Entry(0xFFFFFF)}, 2)),
                                                    Compression(8), Ex(Pixels(d), 1, 1, -4, 10, 3)};
                }},
        DibCase{"UnknownRopIsACopy", [] { return OneBit(kWhiteBlack); }, 0x00330008, false, NoSettings,
                [](const Dib& d) {
                    return std::vector<std::string>{kUseNone, Indexed(Rgb(kWhiteBlack, 2)), Compression(8),
                                                    Ex(Pixels(d), 1, 1, -4, 10, 3)};
                }}),
    CaseName);

// Images of 4 and 8 bits always get a full table of 16 or 256 colours and filter 0. SRCPAINT draws
// nothing at these depths, not even a transparency call, with or without the transparent flag.
INSTANTIATE_TEST_SUITE_P(
    Indexed, DynaDrawDibTest,
    ::testing::Values(
        DibCase{"FourBitFullTable", [] { return Dib(4, 10, 3, Ramp(16)); }, kSrcCopy, false, NoSettings,
                [](const Dib& d) {
                    // Ten pixels of 4 bits take 5 bytes, padded to 8, hence the stride -8.
                    return std::vector<std::string>{kUseNone, Indexed(Rgb(Ramp(16), 16)), Compression(0),
                                                    Ex(Pixels(d), 4, 1, -8, 10, 3)};
                }},
        DibCase{"FourBitThreeEntriesFillTheRestWithBlack", [] { return Dib(4, 10, 3, Ramp(3), 3); }, kSrcCopy,
                true, NoSettings,
                [](const Dib& d) {
                    // No colour mask for 4 bits, only the white key.
                    return std::vector<std::string>{kKeyWhite, kUse, Indexed(Rgb(Ramp(3), 16)),
                                                    Compression(0), Ex(Pixels(d), 4, 1, -8, 10, 3)};
                }},
        DibCase{"EightBitOpaque", [] { return Dib(8, 10, 3, Ramp(256, 5)); }, kSrcCopy, false, NoSettings,
                [](const Dib& d) {
                    // Ten bytes are padded to 12. The table has white at index 5, but an opaque
                    // image gets no colour mask.
                    return std::vector<std::string>{kUseNone, Indexed(Rgb(Ramp(256, 5), 256)), Compression(0),
                                                    Ex(Pixels(d), 8, 1, -12, 10, 3)};
                }},
        DibCase{"EightBitTransparentMasksTheFirstWhiteIndex", [] { return Dib(8, 10, 3, Ramp(256, 9, 5)); },
                kSrcCopy, true, NoSettings,
                [](const Dib& d) {
                    // White stands at 9 and at 5, and the search stops at the lower one. The mask
                    // is the range from 5 to 5, so index 9 is not masked. It comes last because
                    // its first argument is the handle returned by the image call.
                    return std::vector<std::string>{kKeyWhite,
                                                    kUse,
                                                    Indexed(Rgb(Ramp(256, 9, 5), 256)),
                                                    Compression(0),
                                                    Ex(Pixels(d), 8, 1, -12, 10, 3),
                                                    "pdfSetColorMask(1, {5, 5}, 2)"};
                }},
        DibCase{"EightBitTransparentWithoutWhiteMasksIndex255", [] { return Dib(8, 10, 3, Ramp(256)); },
                kSrcCopy, true, NoSettings,
                [](const Dib& d) {
                    // Ramp(256) has no white entry, so the mask falls back to index 255.
                    return std::vector<std::string>{kKeyWhite,
                                                    kUse,
                                                    Indexed(Rgb(Ramp(256), 256)),
                                                    Compression(0),
                                                    Ex(Pixels(d), 8, 1, -12, 10, 3),
                                                    "pdfSetColorMask(1, {255, 255}, 2)"};
                }},
        DibCase{"EightBitFourEntriesSearchOnlyThoseForWhite", [] { return Dib(8, 10, 3, Ramp(4), 4); },
                kSrcCopy, true, NoSettings,
                [](const Dib& d) {
                    // Four entries without white give the same fallback, although the colour space
                    // is filled up to 256 colours.
                    return std::vector<std::string>{kKeyWhite,
                                                    kUse,
                                                    Indexed(Rgb(Ramp(4), 256)),
                                                    Compression(0),
                                                    Ex(Pixels(d), 8, 1, -12, 10, 3),
                                                    "pdfSetColorMask(1, {255, 255}, 2)"};
                }},
        DibCase{"SrcPaintOnEightBitsDrawsNothing", [] { return Dib(8, 10, 3, Ramp(256)); }, kSrcPaint, true,
                NoSettings, [](const Dib&) { return std::vector<std::string>{}; }},
        DibCase{"SrcPaintOnFourBitsDrawsNothing", [] { return Dib(4, 10, 3, Ramp(16)); }, kSrcPaint, false,
                NoSettings, [](const Dib&) { return std::vector<std::string>{}; }}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    TrueColor, DynaDrawDibTest,
    ::testing::Values(
        DibCase{"TwentyFourBitOpaque", [] { return Dib(24, 10, 3, {}); }, kSrcCopy, false, NoSettings,
                [](const Dib& d) {
                    return std::vector<std::string>{kUseNone, Compression(1), Raw(d, 24, 0, 3)};
                }},
        DibCase{"TwentyFourBitTransparentKeysWhite", [] { return Dib(24, 10, 3, {}); }, kSrcCopy, true,
                NoSettings,
                [](const Dib& d) {
                    return std::vector<std::string>{kKeyWhite, kUse, Compression(1), Raw(d, 24, 0, 3)};
                }},
        DibCase{"TwentyFourBitTopDownKeepsItsHeight", [] { return Dib(24, 10, -3, {}); }, kSrcCopy, false,
                NoSettings,
                [](const Dib& d) {
                    return std::vector<std::string>{kUseNone, Compression(1), Raw(d, 24, 0, -3)};
                }},
        DibCase{"TwentyFourBitPassesItsColourCount", [] { return Dib(24, 10, 3, Ramp(3), 3); }, kSrcCopy,
                false, NoSettings,
                [](const Dib& d) {
                    return std::vector<std::string>{kUseNone, Compression(1), Raw(d, 24, 3, 3)};
                }},
        // A 32-bit image sets its own transparency too, as the other depths do.
        DibCase{"ThirtyTwoBitTransparentSetsTheWhiteKey", [] { return Dib(32, 10, 3, {}); }, kSrcCopy, true,
                NoSettings,
                [](const Dib& d) {
                    return std::vector<std::string>{kKeyWhite, kUse, Compression(1), Raw(d, 32, 0, 3)};
                }},
        DibCase{"ThirtyTwoBitOpaqueSwitchesTransparencyOff", [] { return Dib(32, 10, 3, {}); }, kSrcCopy,
                false, NoSettings,
                [](const Dib& d) {
                    return std::vector<std::string>{kUseNone, Compression(1), Raw(d, 32, 0, 3)};
                }},
        // BI_BITFIELDS: the pixels after the three masks; masks in another order are read into
        // blue, green, red and an unused byte, as the library takes 32-bit rows.
        DibCase{"ThirtyTwoBitBitfieldsDrawTheRowsAfterTheMasks", [] { return Bitfields(kBgrMasks); },
                kSrcCopy, false, NoSettings,
                [](const Dib& d) {
                    return std::vector<std::string>{kUseNone, Compression(1), Raw(d, 32, 0, 3)};
                }},
        DibCase{"ThirtyTwoBitBitfieldsInRgbOrderAreReordered", [] { return Bitfields(kRgbMasks); }, kSrcCopy,
                false, NoSettings,
                [](const Dib& d) {
                    std::vector<uint8_t> bgr = Pixels(d);
                    for (size_t at = 0; at + 4 <= bgr.size(); at += 4) {
                        std::swap(bgr[at], bgr[at + 2]);
                        bgr[at + 3] = 0;
                    }
                    return std::vector<std::string>{kUseNone, Compression(1),
                                                    "pdfInsertRawImage(" + Bytes(bgr.data(), bgr.size()) +
                                                        ", 32, 0, 10, 3, " + kPlacement + ")"};
                }},
        DibCase{"SrcAndDarkensThisImageOnly", [] { return Dib(24, 10, 3, {}); }, kSrcAnd, false, NoSettings,
                [](const Dib& d) {
                    return std::vector<std::string>{kInitGs,       kDarkenRecord,       "pdfSetExtGState(1)",
                                                    kUseNone,      Compression(1),      Raw(d, 24, 0, 3),
                                                    kNormalRecord, "pdfSetExtGState(2)"};
                }},
        DibCase{"SrcAndWithoutTransparencyIsACopy", [] { return Dib(24, 10, 3, {}); }, kSrcAnd, false,
                [](CPDFDynaExport& x) { x.transparencyAllowed = 0; },
                [](const Dib& d) {
                    return std::vector<std::string>{kUseNone, Compression(1), Raw(d, 24, 0, 3)};
                }}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    Compression, DynaDrawDibTest,
    ::testing::Values(
        DibCase{"MonoFlate", [] { return OneBit(kWhiteBlack); }, kSrcCopy, false,
                [](CPDFDynaExport& x) { x.monoCompression = 0; },
                [](const Dib& d) {
                    return std::vector<std::string>{kUseNone, Indexed(Rgb(kWhiteBlack, 2)), Compression(0),
                                                    Ex(Pixels(d), 1, 1, -4, 10, 3)};
                }},
        DibCase{"MonoGroupFour", [] { return OneBit(kWhiteBlack); }, kSrcCopy, false,
                [](CPDFDynaExport& x) { x.monoCompression = 2; },
                [](const Dib& d) {
                    return std::vector<std::string>{kUseNone, Indexed(Rgb(kWhiteBlack, 2)), Compression(3),
                                                    Ex(Pixels(d), 1, 1, -4, 10, 3)};
                }},
        DibCase{"TrueColorJpeg2000", [] { return Dib(32, 10, 3, {}); }, kSrcCopy, false,
                [](CPDFDynaExport& x) { x.trueColorCompression = 2; },
                [](const Dib& d) {
                    return std::vector<std::string>{kUseNone, Compression(7), Raw(d, 32, 0, 3)};
                }},
        DibCase{"TrueColorFlate", [] { return Dib(24, 10, 3, {}); }, kSrcCopy, false,
                [](CPDFDynaExport& x) { x.trueColorCompression = 0; },
                [](const Dib& d) {
                    return std::vector<std::string>{kUseNone, Compression(0), Raw(d, 24, 0, 3)};
                }},
        DibCase{"IndexedIsAlwaysFlate", [] { return Dib(8, 10, 3, Ramp(256)); }, kSrcCopy, false,
                [](CPDFDynaExport& x) {
                    x.monoCompression = 2;
                    x.trueColorCompression = 2;
                },
                [](const Dib& d) {
                    return std::vector<std::string>{kUseNone, Indexed(Rgb(Ramp(256), 256)), Compression(0),
                                                    Ex(Pixels(d), 8, 1, -12, 10, 3)};
                }}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    NothingDrawn, DynaDrawDibTest,
    ::testing::Values(
        DibCase{"SixteenBits", [] { return Dib(16, 10, 3, {}); }, kSrcCopy, true, NoSettings,
                [](const Dib&) { return std::vector<std::string>{}; }},
        DibCase{"TwoBits", [] { return Dib(2, 10, 3, {}); }, kSrcCopy, false, NoSettings,
                [](const Dib&) { return std::vector<std::string>{}; }},
        // Encoded rows are not decoded, so not drawn as if they were raw.
        DibCase{"RunLengthEncoded",
                [] {
                    Dib d(8, 10, 3, Ramp(256));
                    d.Header().biCompression = BI_RLE8;
                    return d;
                },
                kSrcCopy, false, NoSettings, [](const Dib&) { return std::vector<std::string>{}; }},
        DibCase{"BitfieldsOnTwentyFourBits",
                [] {
                    Dib d(24, 10, 3, kBgrMasks);
                    d.Header().biCompression = BI_BITFIELDS;
                    return d;
                },
                kSrcCopy, false, NoSettings, [](const Dib&) { return std::vector<std::string>{}; }},
        DibCase{"SrcAndOnSixteenBits", [] { return Dib(16, 10, 3, {}); }, kSrcAnd, false, NoSettings,
                [](const Dib&) { return std::vector<std::string>{}; }},
        DibCase{"NoWidth",
                [] {
                    Dib d(24, 10, 3, {});
                    d.Header().biWidth = 0;
                    return d;
                },
                kSrcCopy, false, NoSettings, [](const Dib&) { return std::vector<std::string>{}; }},
        DibCase{"NoRows",
                [] {
                    Dib d(24, 10, 3, {});
                    d.Header().biHeight = 0;
                    return d;
                },
                kSrcCopy, false, NoSettings, [](const Dib&) { return std::vector<std::string>{}; }}),
    CaseName);

TEST_F(DynaPageTest, ReversedBoxPlacesTheImageAsTheOrderedBox) {
    const Dib dib(24, 10, 3, {});
    e.DrawDib(110, 50, 10, 20, dib.Info(), dib.Size(), kSrcCopy, false);
    const std::vector<std::string> reversed = rec::Calls();
    // Without clearing, the second recording would also contain the calls of the first.
    rec::Clear();
    e.DrawDib(10, 20, 110, 50, dib.Info(), dib.Size(), kSrcCopy, false);
    EXPECT_EQ(reversed, rec::Calls());
    // Two equal recordings could both be wrong, so the image call is also checked against the
    // ordered placement 10, 20, 100, 30.
    EXPECT_EQ(reversed.back(), Raw(dib, 24, 0, 3));
}

TEST_F(DynaPageTest, NullDibDrawsNothing) {
    EXPECT_EQ(e.DrawDib(0, 0, 1, 1, nullptr, 0, kSrcCopy, true), S_OK);
    EXPECT_TRUE(rec::Calls().empty());
}

// An image the library refuses is reported by the call and, once the document is written, by
// its end: the host learns that its document is incomplete. No mask goes to a failed handle.
TEST_F(DynaPageTest, AnImageTheLibraryRefusesIsReportedByTheCallAndTheDocument) {
    rec::SetResult("pdfCreateIndexedColorSpace", -2);
    rec::SetResult("pdfInsertRawImageEx", -3);
    const Dib dib(8, 10, 3, Ramp(256));
    EXPECT_EQ(e.DrawDib(kBox[0], kBox[1], kBox[2], kBox[3], dib.Info(), dib.Size(), kSrcCopy, true), E_FAIL);
    const std::vector<std::string> calls = rec::Calls();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[4], Ex(Pixels(dib), 8, -2, -12, 10, 3));
    e.EndPage();
    EXPECT_EQ(e.EndDocument(), E_FAIL);
}

TEST_F(DynaPageTest, DrawnImagesLeaveTheDocumentsResultAlone) {
    const Dib dib(8, 10, 3, Ramp(256));
    EXPECT_EQ(e.DrawDib(kBox[0], kBox[1], kBox[2], kBox[3], dib.Info(), dib.Size(), kSrcCopy, true), S_OK);
    e.EndPage();
    EXPECT_EQ(e.EndDocument(), S_OK);
}

// A DIB 14 bytes into a bitmap file, as a host may hand it over, has its 32-bit fields out of
// alignment: it is drawn with exactly the calls of the same DIB on its own (and the sanitizer
// build stops on any read through a misaligned header).
TEST_P(DynaDrawDibTest, ADibThatIsNotAlignedDrawsTheSame) {
    const DibCase& c = GetParam();
    const Dib dib = c.make();
    std::vector<uint8_t> file(14 + size_t(dib.Size()));
    std::memcpy(file.data() + 14, dib.Info(), size_t(dib.Size()));
    e.fillColor = kFill;
    c.prepare(e);
    EXPECT_EQ(e.DrawDib(kBox[0], kBox[1], kBox[2], kBox[3],
                        reinterpret_cast<const BITMAPINFO*>(file.data() + 14), dib.Size(), c.rop,
                        c.transparent),
              S_OK);
    EXPECT_EQ(rec::Calls(), c.calls(dib));
}

TEST(DynaImageNoDocument, DrawDibBeforeTheDocumentMakesNoCall) {
    // There is no fixture here to start the recording, so it is reset by hand. The exporter is
    // used as constructed, with no document begun.
    rec::Reset();
    CPDFDynaExport e;
    const Dib dib(1, 10, 3, kWhiteBlack);
    EXPECT_EQ(e.DrawDib(0, 0, 1, 1, dib.Info(), dib.Size(), kSrcCopy, true), S_OK);
    EXPECT_TRUE(rec::Calls().empty());
}

// --- With the "PDFDrawMode" setting on -----------------------------------------------------------

class DynaImageDrawModeTest : public DynaPageTest {
protected:
    // Through this hook twelve states exist before a test body runs, so states made by a test
    // start at handle 13.
    void Prepare(CPDFDynaExport& x) override { x.EnableDrawModes(); }
};

TEST_F(DynaImageDrawModeTest, EveryDepthEndsInTheNormalState) {
    // Handles 1 to 10 are the alpha states, 11 darken, 12 normal.
    for (int depth : {1, 4, 8, 24, 32}) {
        rec::Clear();
        // The table has 2, 16 or 256 colours, matching the depth; true colour gets none.
        const Dib dib(depth, 10, 3, depth <= 8 ? Ramp(1 << depth) : std::vector<RGBQUAD>{});
        e.DrawDib(kBox[0], kBox[1], kBox[2], kBox[3], dib.Info(), dib.Size(), kSrcCopy, false);
        // Stops the test if nothing was recorded, since back() on an empty vector is undefined.
        ASSERT_FALSE(rec::Calls().empty()) << depth;
        EXPECT_EQ(rec::Calls().back(), "pdfSetExtGState(12)") << depth;
    }
}

TEST_F(DynaImageDrawModeTest, SrcAndMakesADarkeningStateOfItsOwnForEveryImage) {
    const Dib dib(32, 10, 3, {});
    for (int image = 0; image < 2; ++image) {
        rec::Clear();
        e.DrawDib(kBox[0], kBox[1], kBox[2], kBox[3], dib.Info(), dib.Size(), kSrcAnd, false);
        const std::string state = std::to_string(13 + image);
        EXPECT_EQ(rec::Calls(), (std::vector<std::string>{
                                    kInitGs, kDarkenRecord, "pdfSetExtGState(" + state + ")", kUseNone,
                                    Compression(1), Raw(dib, 32, 0, 3), "pdfSetExtGState(12)"}));
    }
}

TEST_F(DynaImageDrawModeTest, TransparentOneBitRestoresTheFillAfterTheNormalState) {
    const Dib dib(1, 10, 3, kWhiteBlack);
    e.fillColor = kFill;
    e.DrawDib(kBox[0], kBox[1], kBox[2], kBox[3], dib.Info(), dib.Size(), kSrcCopy, true);
    const std::vector<std::string> calls = rec::Calls();
    // Guards the index below: with fewer than two calls size() - 2 would wrap round to a huge
    // number.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], "pdfSetExtGState(12)");
    EXPECT_EQ(calls.back(), Fill(kFill));
}

// --- The routines that serve DrawDib ---------------------------------------------------------------

TEST(DynaImageRoutines, CompressionCodesFollowTheSettings) {
    CPDFDynaExport e;
    // Settings outside 0 to 2 have different defaults: 1-bit images fall back to filter 3, true
    // colour to 0.
    const struct {
        int32_t setting;
        int32_t mono;
        int32_t trueColor;
    } cases[] = {{0, 0, 0}, {1, 8, 1}, {2, 3, 7}, {3, 3, 0}, {-1, 3, 0}};
    for (const auto& c : cases) {
        // Both fields get the same number, so a routine that read the wrong field could go
        // unnoticed here; the table cases set them separately.
        e.monoCompression = c.setting;
        e.trueColorCompression = c.setting;
        EXPECT_EQ(e.MonoCompressionFilter(), c.mono) << c.setting;
        EXPECT_EQ(e.TrueColorCompressionFilter(), c.trueColor) << c.setting;
        EXPECT_EQ(e.IndexedCompressionFilter(), 0) << c.setting;
    }
}

TEST(DynaImageRoutines, InvertBitsWritesWholeUnitsOnly) {
    // count is in bytes and is rounded down to whole 2-byte units: 5 gives two units and 4 written
    // bytes, 1 gives none.
    const struct {
        int32_t count;
        std::vector<uint8_t> expected;
    } cases[] = {
        {4, {0xFF, 0x00, 0xED, 0xCB, 0x77}},
        {5, {0xFF, 0x00, 0xED, 0xCB, 0x77}}, // the odd last byte is not written
        {1, {0x77, 0x77, 0x77, 0x77, 0x77}},
        {0, {0x77, 0x77, 0x77, 0x77, 0x77}},
    };
    // One byte in front of the source, so that it is not 2-byte aligned.
    const uint8_t source[6] = {0, 0x00, 0xFF, 0x12, 0x34, 0x56};
    for (const auto& c : cases) {
        // The filler 0x77 shows which bytes were written, as no source byte inverts to it. Writing
        // the fifth byte would turn it into 0xA9, the inverse of 0x56.
        std::vector<uint8_t> target(5, 0x77);
        CPDFDynaExport::InvertBits16(c.count, reinterpret_cast<const uint16_t*>(source + 1),
                                     reinterpret_cast<uint16_t*>(target.data()));
        EXPECT_EQ(target, c.expected) << c.count;
    }
}

} // namespace
