// The receivers' clip regions, text elements, DIBs, fonts and texts: what each call sends to the
// back end, the mapping of their coordinates (with the flip that texts and clip regions take in
// both twins), the conversions of texts and font records, the transparency of DIBs, the
// vector-text bracket, the skip rule, and the refusal of counts, pointers and sizes that the
// back end could not read.
#include "VectorTestSupport.h"

#include <kvhost/KvHost.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace kvtest {
namespace {

template <class R> using TextImagesTest = TwinTest<R>;
TYPED_TEST_SUITE(TextImagesTest, Twins);

struct Page {
    double scale = 1.0;
    int32_t originX = 0, originY = 0;
    BOOL flipY = 0;
    double mediaMaxY = 0.0;
};

template <class Fixture> auto* OnPage(Fixture* f, const Page& page, BlockOptions o = {}) {
    f->backEnd.scale = page.scale;
    f->backEnd.originX = page.originX;
    f->backEnd.originY = page.originY;
    o.flipY = page.flipY;
    o.mediaMaxY = page.mediaMaxY;
    return f->Make(o);
}

// The names of the calls the back end received, in order.
std::vector<std::string> Names(const RecordingExport& backEnd) {
    std::vector<std::string> names;
    for (const RecordedCall& call : backEnd.calls)
        names.push_back(call.name);
    return names;
}

// A packed DIB of the given size: header, colour table (zeros) and rows (zeros).
std::vector<BYTE> Dib(LONG width, LONG height, WORD bits, DWORD clrUsed = 0) {
    BITMAPINFOHEADER h = {};
    h.biSize = sizeof h;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = bits;
    h.biClrUsed = clrUsed;
    size_t colours = clrUsed != 0 ? clrUsed : (bits <= 8 ? size_t(1) << bits : 0);
    size_t stride = (size_t(width) * bits + 31) / 32 * 4;
    size_t rows = stride * size_t(height < 0 ? -int64_t(height) : height);
    std::vector<BYTE> dib(sizeof h + 4 * colours + rows, 0);
    std::memcpy(dib.data(), &h, sizeof h);
    return dib;
}

// A header alone that claims whatever it is told.
std::vector<BYTE> Header(DWORD size, LONG width, LONG height, WORD bits) {
    BITMAPINFOHEADER h = {};
    h.biSize = size;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = bits;
    std::vector<BYTE> bytes(sizeof h);
    std::memcpy(bytes.data(), &h, sizeof h);
    return bytes;
}

// The host's ANSI font record (LOGFONTA, 60 bytes), built as a test host would.
struct HostLogFontA {
    LONG lfHeight, lfWidth, lfEscapement, lfOrientation, lfWeight;
    BYTE lfItalic, lfUnderline, lfStrikeOut, lfCharSet, lfOutPrecision, lfClipPrecision, lfQuality,
        lfPitchAndFamily;
    char lfFaceName[32];
};
static_assert(sizeof(HostLogFontA) == 60);

HostLogFontA AnsiFont(const char* face, LONG height = -240) {
    HostLogFontA f = {};
    f.lfHeight = height;
    std::strncpy(f.lfFaceName, face, sizeof f.lfFaceName);
    return f;
}

LOGFONTW WideFont(const char16_t* face, LONG height = -240) {
    LOGFONTW f = {};
    f.lfHeight = height;
    for (int i = 0; face[i] != 0 && i < 31; ++i)
        f.lfFaceName[i] = face[i];
    return f;
}

template <class Record> std::vector<BYTE> BytesOf(const Record& record) {
    const BYTE* p = reinterpret_cast<const BYTE*>(&record);
    return std::vector<BYTE>(p, p + sizeof record);
}

// A block descriptor of the host with one attribute.
CComPtr<IKvDescriptorNative> DescriptorWith(const char16_t* name, const CComVariant& value) {
    CComPtr<IKvDescriptorNative> descriptor;
    EXPECT_EQ(kvhost::CreateDescriptor(false, &descriptor), S_OK);
    if (descriptor != nullptr) {
        EXPECT_EQ(descriptor->PutAttribute(CComBSTR(name), value, 0), S_OK);
    }
    return descriptor;
}

CComVariant Short(SHORT value) {
    CComVariant v;
    V_VT(&v) = VT_I2;
    V_I2(&v) = value;
    return v;
}

// --- Clip regions -------------------------------------------------------------------------------

// Both twins mirror clip regions, as arrays: x is a 32-bit sum in the integer twin, y is mirrored
// in double without truncation.
TYPED_TEST(TextImagesTest, ClipRegionsMapTheirPointsAsAnArrayWithTheFlip) {
    using Coord = typename TestFixture::Coord;
    struct Case {
        const char* what;
        Page page;
        Coord region[4];
        const char* call;
    };
    const Case cases[] = {
        {"plain", {2.0, 10, -50, 0, 0.0}, {0, 100, 4, 3}, "StartClipRegion(2, 5, 25, 7, -23.5)"},
        {"flipped", {2.0, 10, -50, 1, 1001.6}, {0, 1, 4, 3}, "StartClipRegion(2, 5, 525.3, 7, 524.3)"},
        {"flipped above the top",
         {1.0, 0, 0, 1, 10.5},
         {0, 20, 0, 0},
         "StartClipRegion(2, 0, -9.5, 0, 10.5)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* v = OnPage(this, c.page);
        Coord region[4];
        std::copy(c.region, c.region + 4, region);
        EXPECT_EQ(v->StartClipRegion(2, region), S_OK);
        EXPECT_TRUE(CallsAre(this->backEnd, {c.call}));
    }
}

TEST(DoubleClipRegions, FlipIsNotTruncated) {
    RecordingExport backEnd;
    BlockOptions o;
    o.flipY = 1;
    o.mediaMaxY = 10.0;
    auto v = MakeReceiver<CKvSaveVectorDataD>(&backEnd, o);
    double region[2] = {0.5, 1.25};
    EXPECT_EQ(v->StartClipRegion(1, region), S_OK);
    EXPECT_TRUE(CallsAre(backEnd, {"StartClipRegion(1, 0.5, 8.75)"}));
}

TEST(IntegerClipRegions, XSumsWrapInThirtyTwoBits) {
    RecordingExport backEnd;
    backEnd.originX = 1;
    auto v = MakeReceiver<CKvSaveVectorData>(&backEnd);
    LONG region[2] = {INT_MAX, 7};
    EXPECT_EQ(v->StartClipRegion(1, region), S_OK);
    EXPECT_TRUE(CallsAre(backEnd, {"StartClipRegion(1, -2147483648, 7)"}));
}

// The receivers keep no record of an open clip: starts and ends go to the back end as they
// come, further polygons of a clip are ignored, and the end of the block ends a clip again.
TYPED_TEST(TextImagesTest, ClipRegionsAreSentAsTheyCome) {
    using Coord = typename TestFixture::Coord;
    auto* v = this->Make();
    Coord square[8] = {0, 0, 10, 0, 10, 10, 0, 10};
    Coord inner[6] = {2, 2, 4, 2, 4, 4};
    EXPECT_EQ(v->EndClipRegion(), S_OK) << "an end without a start is still sent";
    EXPECT_EQ(v->StartClipRegion(4, square), S_OK);
    EXPECT_EQ(v->AppendClipRegion(3, inner), S_OK);
    EXPECT_EQ(v->StartClipRegion(3, inner), S_OK) << "a start inside a clip is sent, not merged";
    EXPECT_EQ(v->EndClipRegion(), S_OK);
    EXPECT_EQ(v->EndClipRegion(), S_OK);
    EXPECT_EQ(v->EndObject(), S_OK);
    EXPECT_TRUE(CallsAre(this->backEnd, {"EndClipRegion()", "StartClipRegion(4, 0, 0, 10, 0, 10, 10, 0, 10)",
                                         "StartClipRegion(3, 2, 2, 4, 2, 4, 4)", "EndClipRegion()",
                                         "EndClipRegion()", "EndClipRegion()"}));
}

TYPED_TEST(TextImagesTest, ClipRegionCountsAndArraysAreChecked) {
    using Coord = typename TestFixture::Coord;
    auto* v = this->Make();
    Coord point[2] = {1, 2};
    EXPECT_EQ(v->StartClipRegion(-1, point), E_OUTOFMEMORY);
    EXPECT_EQ(v->StartClipRegion(INT_MIN, nullptr), E_OUTOFMEMORY);
    EXPECT_EQ(v->StartClipRegion(2, nullptr), E_POINTER);
    EXPECT_TRUE(CallsAre(this->backEnd, {}));
    // An empty region is a valid, empty array.
    EXPECT_EQ(v->StartClipRegion(0, nullptr), S_OK);
    // AppendClipRegion reads nothing, so nothing of it is checked.
    EXPECT_EQ(v->AppendClipRegion(-5, nullptr), S_OK);
    EXPECT_EQ(v->AppendClipRegion(1000, nullptr), S_OK);
    EXPECT_TRUE(CallsAre(this->backEnd, {"StartClipRegion(0)"}));
}

// --- Text elements ------------------------------------------------------------------------------

// Text corners take the flip in both twins: the mirrored y is truncated toward zero to a whole
// unit before the origin comes off (in 32 bits in the integer twin, in double in the other).
TYPED_TEST(TextImagesTest, TextElementCornersTakeTheFlip) {
    using Coord = typename TestFixture::Coord;
    struct Case {
        const char* what;
        Page page;
        Coord x1, y1, x2, y2;
        const char* call;
    };
    const Case cases[] = {
        {"plain", {2.0, 10, -50, 0, 0.0}, 0, 100, 4, 3, "TextElement(5, 25, 7, -23.5)"},
        {"flipped", {2.0, 10, -50, 1, 1001.6}, 0, 1, 4, 3, "TextElement(5, 525, 7, 524)"},
        {"flipped above the top", {1.0, 0, 0, 1, 10.5}, 0, 20, 0, 0, "TextElement(0, -9, 0, 10)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* v = OnPage(this, c.page);
        EXPECT_EQ(v->AppendTextElement(c.x1, c.y1, c.x2, c.y2, 0.0, 10, 0, CComBSTR(u"A")), S_OK);
        EXPECT_TRUE(CallsAre(this->backEnd, {c.call}));
    }
}

TEST(DoubleTextElements, OnlyTheMirroredYIsTruncated) {
    RecordingExport backEnd;
    backEnd.scale = 2.0;
    backEnd.originX = 10;
    backEnd.originY = -50;
    BlockOptions o;
    o.flipY = 1;
    o.mediaMaxY = 1001.6;
    auto v = MakeReceiver<CKvSaveVectorDataD>(&backEnd, o);
    EXPECT_EQ(v->AppendTextElement(0.5, 1.5, 1.0, 2.0, 0.0, 10.0, 0, CComBSTR(u"A")), S_OK);
    // 1001.6 - 1.5 = 1000.1 becomes 1000; 1001.6 - 2 = 999.6 becomes 999.
    EXPECT_TRUE(CallsAre(backEnd, {"TextElement(5.25, 525, 5.5, 524.5)"}));
    // Its shapes keep y unmirrored on the same page.
    EXPECT_EQ(v->AppendLine(0.5, 1.5, 1.0, 2.0), S_OK);
    EXPECT_EQ(backEnd.calls.back().Text(), "Line(5.25, -24.25, 5.5, -24)");
}

TEST(IntegerTextElements, MarkupBlocksAreNotMirrored) {
    RecordingExport backEnd;
    BlockOptions o;
    o.flipY = 1;
    o.mediaMaxY = 100.0;
    auto v = MakeReceiver<CKvSaveVectorData>(&backEnd, o);
    EXPECT_EQ(v->PutAttribute(CComBSTR(u"BlockName"), Text(u"Kestrovan Markup Data")), S_OK);
    backEnd.Clear();
    EXPECT_EQ(v->AppendTextElement(1, 2, 3, 4, 0.0, 10, 0, CComBSTR(u"A")), S_OK);
    EXPECT_TRUE(CallsAre(backEnd, {"TextElement(1, 2, 3, 4)"}));
}

// The host's UTF-16 text reaches the back end in the thread's ANSI code page (Windows-1252),
// up to its first NUL; a null text is a null string.
TYPED_TEST(TextImagesTest, TextElementTextIsConvertedToTheAnsiCodePage) {
    struct Case {
        const char* what;
        CComBSTR text;
        bool null;
        std::string ansi;
    };
    const Case cases[] = {
        {"plain", CComBSTR(u"Plan A"), false, "Plan A"},
        {"Windows-1252", CComBSTR(u"Gr\u00fc\u00dfe \u20ac"), false,
         "Gr\xfc\xdf"
         "e \x80"},
        {"not in the code page", CComBSTR(u"\u65e5\u672c"), false, "??"},
        {"empty", CComBSTR(u""), false, ""},
        {"embedded NUL", CComBSTR(5, u"ab\0cd"), false, "ab"},
        {"null", CComBSTR(), true, ""},
    };
    auto* v = this->Make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        this->backEnd.Clear();
        EXPECT_EQ(v->AppendTextElement(0, 0, 10, 10, 0.0, 10, 0, c.text.m_str), S_OK);
        ASSERT_EQ(this->backEnd.calls.size(), 1u);
        EXPECT_EQ(this->backEnd.calls[0].nullText, c.null);
        EXPECT_EQ(this->backEnd.calls[0].text, c.ansi);
    }
}

// Rotation, height and alignment are not used: a turned text element draws as an upright one.
TYPED_TEST(TextImagesTest, TextElementIgnoresRotationHeightAndAlignment) {
    auto* v = this->Make();
    CComBSTR text(u"Room 1");
    EXPECT_EQ(v->AppendTextElement(10, 20, 30, 40, 0.0, 10, 0, text), S_OK);
    EXPECT_EQ(v->AppendTextElement(10, 20, 30, 40, 45.0, 99, 6, text), S_OK);
    EXPECT_EQ(v->AppendTextElement(10, 20, 30, 40, -1e300, -5, -1, text), S_OK);
    EXPECT_TRUE(CallsAre(this->backEnd, {"TextElement(10, 20, 30, 40)", "TextElement(10, 20, 30, 40)",
                                         "TextElement(10, 20, 30, 40)"}));
    for (const RecordedCall& call : this->backEnd.calls)
        EXPECT_EQ(call.text, "Room 1");
}

// --- DIBs ---------------------------------------------------------------------------------------

// The integer twin maps DIB corners as single points, flipped; the double twin never mirrors
// them. The corners go in the order given, with the host's own bytes, size and operation.
TYPED_TEST(TextImagesTest, DibsArePlacedAsGivenWithTheHostsBytes) {
    using Coord = typename TestFixture::Coord;
    struct Case {
        const char* what;
        Page page;
        Coord x1, y1, x2, y2;
        const char* integerCall;
        const char* doubleCall;
    };
    const Case cases[] = {
        {"plain",
         {2.0, 10, -50, 0, 0.0},
         4,
         3,
         0,
         100,
         "DrawDib(7, -23.5, 5, 25, 52, 13369376, 0)",
         "DrawDib(7, -23.5, 5, 25, 52, 13369376, 0)"},
        {"flipped",
         {2.0, 10, -50, 1, 1001.6},
         0,
         1,
         4,
         3,
         "DrawDib(5, 525, 7, 524, 52, 13369376, 0)",
         "DrawDib(5, -24.5, 7, -23.5, 52, 13369376, 0)"},
    };
    std::vector<BYTE> dib = Dib(1, 1, 1);
    ASSERT_EQ(dib.size(), 52u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* v = OnPage(this, c.page);
        EXPECT_EQ(v->AppendDib(c.x1, c.y1, c.x2, c.y2, LONG(dib.size()), dib.data(), 0xCC0020), S_OK);
        EXPECT_TRUE(CallsAre(this->backEnd, {TestFixture::kInteger ? c.integerCall : c.doubleCall}));
        ASSERT_EQ(this->backEnd.calls.size(), 1u);
        EXPECT_EQ(this->backEnd.calls[0].buffer, dib.data()) << "the DIB is neither copied nor moved";
    }
}

TYPED_TEST(TextImagesTest, DibRasterOperationsAndLargerBuffersPassUnchanged) {
    auto* v = this->Make();
    std::vector<BYTE> dib = Dib(3, 2, 24);
    ASSERT_EQ(dib.size(), 64u);
    dib.resize(100);
    EXPECT_EQ(v->AppendDib(0, 0, 3, 2, 100, dib.data(), 0x8800C6), S_OK);
    EXPECT_EQ(v->AppendDib(0, 0, 3, 2, 64, dib.data(), -1), S_OK);
    EXPECT_TRUE(CallsAre(this->backEnd,
                         {"DrawDib(0, 0, 3, 2, 100, 8913094, 0)", "DrawDib(0, 0, 3, 2, 64, 4294967295, 0)"}));
}

// Only the integer twin draws DIBs transparent: when its block's descriptor names a transparent
// colour other than -1 (no colour, as for raster blocks), and always in a markup block.
TYPED_TEST(TextImagesTest, DibTransparency) {
    struct Case {
        const char* what;
        const char16_t* attribute; // null: no descriptor
        CComVariant value;
        bool markup;
        bool integerTransparent;
    };
    const Case cases[] = {
        {"no descriptor", nullptr, CComVariant(), false, false},
        {"a colour", u"TransparentColor", CComVariant(LONG(0xFFFFFF)), false, true},
        {"black", u"TransparentColor", CComVariant(LONG(0)), false, true},
        {"a value of another type", u"TransparentColor", Text(u"white"), false, true},
        {"no colour", u"TransparentColor", CComVariant(LONG(-1)), false, false},
        {"no colour, 16 bits", u"TransparentColor", Short(-1), false, false},
        {"another attribute", u"Transparent", CComVariant(LONG(0xFFFFFF)), false, false},
        {"markup block", nullptr, CComVariant(), true, true},
        {"markup block, no colour", u"TransparentColor", CComVariant(LONG(-1)), true, true},
    };
    std::vector<BYTE> dib = Dib(2, 2, 8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CComPtr<IKvDescriptorNative> descriptor;
        if (c.attribute != nullptr)
            descriptor = DescriptorWith(c.attribute, c.value);
        BlockOptions o;
        o.descriptor = descriptor;
        auto* v = this->Make(o);
        if (c.markup) {
            EXPECT_EQ(v->PutAttribute(CComBSTR(u"BlockName"), Text(u"Kestrovan Markup Data")), S_OK);
        }
        this->backEnd.Clear();
        EXPECT_EQ(v->AppendDib(0, 0, 2, 2, LONG(dib.size()), dib.data(), 0xCC0020), S_OK);
        ASSERT_EQ(this->backEnd.calls.size(), 1u);
        bool transparent = TestFixture::kInteger && c.integerTransparent;
        EXPECT_EQ(this->backEnd.calls[0].args.back(), transparent ? 1.0 : 0.0);
        this->receiver.Release();
    }
}

// What the back end would read of a DIB (header, colour table, every row) must lie within the
// bytes the host gave; anything else is refused and nothing is drawn.
TYPED_TEST(TextImagesTest, DibsThatDoNotFitTheirBuffersAreRefused) {
    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
        LONG size; // -2: the size of bytes
        HRESULT result;
    };
    auto with = [](std::vector<BYTE> dib, size_t offset, DWORD value) {
        std::memcpy(dib.data() + offset, &value, sizeof value);
        return dib;
    };
    // The DIB as BI_BITFIELDS with its three masks after the header.
    auto bitfields = [&](std::vector<BYTE> dib) {
        const BYTE masks[12] = {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0};
        dib.insert(dib.begin() + 40, masks, masks + 12);
        return with(dib, 16, BI_BITFIELDS);
    };
    const Case cases[] = {
        {"1 x 1, 1 bit, exact", Dib(1, 1, 1), 52, S_OK},
        {"one byte short", Dib(1, 1, 1), 51, E_INVALIDARG},
        {"3 x 2, 24 bits, padded rows", Dib(3, 2, 24), 64, S_OK},
        {"padding missing", Dib(3, 2, 24), 63, E_INVALIDARG},
        {"2 x 2, 32 bits, no colour table", Dib(2, 2, 32), 56, S_OK},
        {"8 bits, 3 colours used", Dib(5, 1, 8, 3), 60, S_OK},
        {"colour table short", Dib(5, 1, 8, 3), 59, E_INVALIDARG},
        {"4 bits, full table", Dib(9, 1, 4), 112, S_OK},
        {"rows stored top-down", Dib(1, -2, 1), 56, S_OK},
        {"16 bits", Dib(2, 1, 16), 44, S_OK},
        {"smaller than a header", Dib(1, 1, 1), 39, E_INVALIDARG},
        {"size 0", Dib(1, 1, 1), 0, E_INVALIDARG},
        {"negative size", Dib(1, 1, 1), -1, E_INVALIDARG},
        {"header larger than the buffer", with(Dib(1, 1, 1), 0, 0x7FFFFFFF), 52, E_INVALIDARG},
        {"header smaller than a BITMAPINFOHEADER", with(Dib(1, 1, 1), 0, 39), 52, E_INVALIDARG},
        {"2 bits a pixel", Header(40, 1, 1, 2), 40, E_INVALIDARG},
        {"0 bits a pixel", Header(40, 1, 1, 0), 40, E_INVALIDARG},
        {"width 0", Header(40, 0, 1, 24), 40, E_INVALIDARG},
        {"negative width", Header(40, -3, 1, 24), 40, E_INVALIDARG},
        {"height 0", Header(40, 1, 0, 24), 40, E_INVALIDARG},
        {"lowest height", Header(40, 1, INT_MIN, 24), 40, E_INVALIDARG},
        {"rows beyond any size", Header(40, INT_MAX, INT_MAX, 32), 40, E_INVALIDARG},
        {"rows beyond any size, top-down", Header(40, INT_MAX, -INT_MAX, 32), 40, E_INVALIDARG},
        // Colour counts: at most what the depth can index; a count whose table size leaves 16
        // bits would otherwise pass and the back end read up to 1,024 bytes past the buffer.
        {"8 bits, 0x4001 colours in 48 bytes", with(Header(40, 1, 1, 8), 32, 0x4001), 48, E_INVALIDARG},
        {"8 bits, 0x4000 colours", with(Header(40, 1, 1, 8), 32, 0x4000), 48, E_INVALIDARG},
        {"8 bits, 257 colours", Dib(1, 1, 8, 257), 40 + 4 * 257 + 4, E_INVALIDARG},
        {"8 bits, 256 colours", Dib(1, 1, 8, 256), 40 + 4 * 256 + 4, S_OK},
        {"4 bits, 17 colours", Dib(1, 1, 4, 17), 40 + 4 * 17 + 4, E_INVALIDARG},
        {"1 bit, 3 colours", Dib(1, 1, 1, 3), 40 + 4 * 3 + 4, E_INVALIDARG},
        {"24 bits, 0x4000 colours", with(Header(40, 1, 1, 24), 32, 0x4000), 48, E_INVALIDARG},
        {"24 bits, 2 colours stepped over", Dib(1, 1, 24, 2), 40 + 8 + 4, S_OK},
        // Compressions: the masks of BI_BITFIELDS count; encoded rows are refused.
        {"32 bits with masks", bitfields(Dib(2, 2, 32)), 40 + 12 + 16, S_OK},
        {"32 bits, masks not counted", bitfields(Dib(2, 2, 32)), 40 + 16, E_INVALIDARG},
        {"16 bits with masks", bitfields(Dib(2, 1, 16)), 40 + 12 + 4, S_OK},
        {"24 bits with masks", bitfields(Dib(1, 1, 24)), 40 + 12 + 4, E_INVALIDARG},
        {"8 bits run-length encoded", with(Dib(4, 1, 8), 16, BI_RLE8), 40 + 1024 + 4, E_INVALIDARG},
        {"4 bits run-length encoded", with(Dib(8, 1, 4), 16, BI_RLE4), 40 + 64 + 4, E_INVALIDARG},
        {"24 bits as JPEG", with(Dib(1, 1, 24), 16, 4), 44, E_INVALIDARG},
    };
    auto* v = this->Make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        this->backEnd.Clear();
        std::vector<BYTE> bytes = c.bytes;
        bytes.resize(std::max<size_t>(bytes.size(), 40));
        EXPECT_EQ(v->AppendDib(0, 0, 1, 1, c.size, bytes.data(), 0xCC0020), c.result);
        EXPECT_EQ(this->backEnd.calls.size(), SUCCEEDED(c.result) ? 1u : 0u);
    }
    this->backEnd.Clear();
    EXPECT_EQ(v->AppendDib(0, 0, 1, 1, 52, nullptr, 0xCC0020), E_POINTER);
    EXPECT_EQ(v->AppendDib(0, 0, 1, 1, 0, nullptr, 0xCC0020), E_POINTER);
    EXPECT_TRUE(CallsAre(this->backEnd, {}));
}

// The host's buffer need not be aligned for the header.
TYPED_TEST(TextImagesTest, UnalignedDibIsRead) {
    auto* v = this->Make();
    std::vector<BYTE> dib = Dib(3, 2, 24);
    std::vector<BYTE> shifted(dib.size() + 1);
    std::copy(dib.begin(), dib.end(), shifted.begin() + 1);
    EXPECT_EQ(v->AppendDib(0, 0, 3, 2, LONG(dib.size()), shifted.data() + 1, 0xCC0020), S_OK);
    ASSERT_EQ(this->backEnd.calls.size(), 1u);
    EXPECT_EQ(this->backEnd.calls[0].buffer, shifted.data() + 1);
}

// --- Fonts and texts ----------------------------------------------------------------------------

// An ANSI font record becomes a LOGFONTW: every field copied, the face name converted from
// Windows-1252 up to its NUL, every other byte 0. The height goes in points.
TEST(DoubleFonts, AnsiRecordBecomesAWideOne) {
    RecordingExport backEnd;
    backEnd.scale = 20.0;
    auto v = MakeReceiver<CKvSaveVectorDataD>(&backEnd);
    HostLogFontA ansi = AnsiFont("\xc4rial");
    ansi.lfWidth = 7;
    ansi.lfEscapement = 450;
    ansi.lfOrientation = 900;
    ansi.lfWeight = 700;
    ansi.lfItalic = 1;
    ansi.lfUnderline = 1;
    ansi.lfStrikeOut = 1;
    ansi.lfCharSet = 238;
    ansi.lfOutPrecision = 3;
    ansi.lfClipPrecision = 2;
    ansi.lfQuality = 5;
    ansi.lfPitchAndFamily = 34;
    std::memcpy(ansi.lfFaceName + 6, "garbage", 8); // after the NUL: not part of the name
    std::vector<BYTE> bytes = BytesOf(ansi);
    EXPECT_EQ(v->AppendLogFont(60, bytes.data()), S_OK);
    EXPECT_TRUE(CallsAre(backEnd, {"SetFont(12)"}));

    LOGFONTW expected = WideFont(u"\u00c4rial");
    expected.lfWidth = 7;
    expected.lfEscapement = 450;
    expected.lfOrientation = 900;
    expected.lfWeight = 700;
    expected.lfItalic = 1;
    expected.lfUnderline = 1;
    expected.lfStrikeOut = 1;
    expected.lfCharSet = 238;
    expected.lfOutPrecision = 3;
    expected.lfClipPrecision = 2;
    expected.lfQuality = 5;
    expected.lfPitchAndFamily = 34;
    ASSERT_EQ(backEnd.calls.size(), 1u);
    EXPECT_EQ(backEnd.calls[0].font, BytesOf(expected));
}

TEST(DoubleFonts, WideRecordIsTakenAsItIs) {
    RecordingExport backEnd;
    backEnd.scale = 20.0;
    auto v = MakeReceiver<CKvSaveVectorDataD>(&backEnd);
    LOGFONTW wide = WideFont(u"\u5b8b\u4f53", 240);
    wide.lfEscapement = 900;
    wide.lfWeight = 400;
    // Any size from that of a LOGFONTW up holds one; the host's buffer need not be aligned.
    std::vector<BYTE> buffer(1 + 120, 0xEE);
    std::memcpy(buffer.data() + 1, &wide, sizeof wide);
    EXPECT_EQ(v->AppendLogFont(92, buffer.data() + 1), S_OK);
    EXPECT_EQ(v->AppendLogFont(120, buffer.data() + 1), S_OK);
    EXPECT_TRUE(CallsAre(backEnd, {"SetFont(12)", "SetFont(12)"}));
    for (const RecordedCall& call : backEnd.calls)
        EXPECT_EQ(call.font, BytesOf(wide));
}

TEST(DoubleFonts, HeightIsTheMagnitudeInPoints) {
    struct Case {
        LONG height;
        double scale;
        const char* call;
    };
    const Case cases[] = {
        {-240, 20.0, "SetFont(12)"},
        {240, 20.0, "SetFont(12)"},
        // A height of 0 asks for the default height: 12 points whatever the scale.
        {0, 20.0, "SetFont(12)"},
        {0, 1.0, "SetFont(12)"},
        {INT_MIN, 1.0, "SetFont(2147483648)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        RecordingExport backEnd;
        backEnd.scale = c.scale;
        auto v = MakeReceiver<CKvSaveVectorDataD>(&backEnd);
        HostLogFontA ansi = AnsiFont("Arial", c.height);
        EXPECT_EQ(v->AppendLogFont(60, reinterpret_cast<unsigned char*>(&ansi)), S_OK);
        EXPECT_TRUE(CallsAre(backEnd, {c.call}));
    }
}

// A record that its size cannot hold, or whose face name does not end within its field, is
// refused: nothing is sent and no font counts as set.
TEST(DoubleFonts, RecordsThatDoNotFitAreRefused) {
    HostLogFontA ansi = AnsiFont("Arial");
    HostLogFontA longAnsi = AnsiFont("");
    std::memset(longAnsi.lfFaceName, 'A', sizeof longAnsi.lfFaceName);
    HostLogFontA fullAnsi = longAnsi;
    fullAnsi.lfFaceName[31] = 0; // 31 characters and the NUL
    LOGFONTW wide = WideFont(u"Arial");
    LOGFONTW longWide = WideFont(u"");
    for (WCHAR& unit : longWide.lfFaceName)
        unit = u'A';
    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
        LONG size;
        HRESULT result;
    };
    const Case cases[] = {
        {"ANSI", BytesOf(ansi), 60, S_OK},
        {"ANSI, longest name", BytesOf(fullAnsi), 60, S_OK},
        {"ANSI, name without NUL", BytesOf(longAnsi), 60, E_INVALIDARG},
        {"wide", BytesOf(wide), 92, S_OK},
        {"wide, name without NUL", BytesOf(longWide), 92, E_INVALIDARG},
        {"size 59", BytesOf(wide), 59, E_INVALIDARG},
        {"size 61", BytesOf(wide), 61, E_INVALIDARG},
        {"size 91", BytesOf(wide), 91, E_INVALIDARG},
        {"size 0", BytesOf(wide), 0, E_INVALIDARG},
        {"negative size", BytesOf(wide), -60, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingExport backEnd;
        auto v = MakeReceiver<CKvSaveVectorDataD>(&backEnd);
        std::vector<BYTE> bytes = c.bytes;
        EXPECT_EQ(v->AppendLogFont(c.size, bytes.data()), c.result);
        EXPECT_EQ(backEnd.calls.size(), SUCCEEDED(c.result) ? 1u : 0u);
        EXPECT_EQ(Object(v.p)->FontSet, SUCCEEDED(c.result) ? 1 : 0);
    }
    RecordingExport backEnd;
    auto v = MakeReceiver<CKvSaveVectorDataD>(&backEnd);
    EXPECT_EQ(v->AppendLogFont(60, nullptr), E_POINTER);
    EXPECT_EQ(v->AppendLogFont(92, nullptr), E_POINTER);
    EXPECT_EQ(Object(v.p)->FontSet, 0);
    EXPECT_EQ(v->AppendText(0, 0, CComBSTR(u"x")), S_OK);
    EXPECT_TRUE(CallsAre(backEnd, {}));
}

// The text's anchor takes the flip, truncated to a whole unit; the host's BSTR goes on as it is.
TEST(DoubleTexts, AnchorTakesTheFlipAndTheTextGoesOnUnconverted) {
    struct Case {
        const char* what;
        Page page;
        double x, y;
        const char* call;
    };
    const Case cases[] = {
        {"plain", {2.0, 10, -50, 0, 0.0}, 0.5, 1.5, "DrawText(5.25, -24.25)"},
        {"flipped", {2.0, 10, -50, 1, 1001.6}, 0.5, 1.5, "DrawText(5.25, 525)"},
        {"flipped above the top", {1.0, 0, 0, 1, 10.5}, 0.0, 20.0, "DrawText(0, -9)"},
    };
    HostLogFontA ansi = AnsiFont("Arial");
    CComBSTR text(u"\u05e9\u05dc\u05d5\u05dd \u20ac");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingExport backEnd;
        backEnd.scale = c.page.scale;
        backEnd.originX = c.page.originX;
        backEnd.originY = c.page.originY;
        BlockOptions o;
        o.flipY = c.page.flipY;
        o.mediaMaxY = c.page.mediaMaxY;
        auto v = MakeReceiver<CKvSaveVectorDataD>(&backEnd, o);
        EXPECT_EQ(v->AppendLogFont(60, reinterpret_cast<unsigned char*>(&ansi)), S_OK);
        backEnd.Clear();
        EXPECT_EQ(v->AppendText(c.x, c.y, text), S_OK);
        EXPECT_TRUE(CallsAre(backEnd, {c.call}));
        ASSERT_EQ(backEnd.calls.size(), 1u);
        EXPECT_EQ(backEnd.calls[0].buffer, text.m_str);
        EXPECT_EQ(backEnd.calls[0].wideText, std::u16string(text.m_str));
    }
}

// A null BSTR is COM's empty text: the back end gets an empty string, never a null pointer.
TEST(DoubleTexts, NullTextIsEmpty) {
    RecordingExport backEnd;
    auto v = MakeReceiver<CKvSaveVectorDataD>(&backEnd);
    HostLogFontA ansi = AnsiFont("Arial");
    EXPECT_EQ(v->AppendLogFont(60, reinterpret_cast<unsigned char*>(&ansi)), S_OK);
    EXPECT_EQ(v->AppendText(1, 2, nullptr), S_OK);
    ASSERT_EQ(backEnd.calls.size(), 2u);
    EXPECT_FALSE(backEnd.calls[1].nullText);
    EXPECT_EQ(backEnd.calls[1].wideText, u"");
}

// A text needs a font given since the last bracket began or ended: the bracket clears the
// font, and a font given before a bracket does not count inside it.
TEST(DoubleTexts, FontAndBracketState) {
    enum Step { Font, Start, End, Draw };
    struct Expect {
        Step step;
        BOOL inVectorText, fontSet;
        bool draws; // Draw only
    };
    const Expect steps[] = {
        {Draw, 0, 0, false}, // no font yet
        {Font, 0, 1, false}, {Draw, 0, 1, true},  {Start, 1, 0, false}, {Draw, 1, 0, false},
        {Font, 1, 1, false}, {Draw, 1, 1, true},  {Start, 1, 0, false}, {Draw, 1, 0, false},
        {End, 0, 0, false},  {Draw, 0, 0, false}, {Font, 0, 1, false},  {End, 0, 0, false},
        {Draw, 0, 0, false}, {Font, 0, 1, false}, {Draw, 0, 1, true},
    };
    RecordingExport backEnd;
    auto v = MakeReceiver<CKvSaveVectorDataD>(&backEnd);
    HostLogFontA ansi = AnsiFont("Arial");
    int index = 0;
    for (const Expect& e : steps) {
        SCOPED_TRACE(index++);
        backEnd.Clear();
        switch (e.step) {
        case Font:
            EXPECT_EQ(v->AppendLogFont(60, reinterpret_cast<unsigned char*>(&ansi)), S_OK);
            break;
        case Start:
            EXPECT_EQ(v->AppendVectorTextStart(), S_OK);
            break;
        case End:
            EXPECT_EQ(v->AppendVectorTextEnd(), S_OK);
            break;
        case Draw:
            EXPECT_EQ(v->AppendText(1, 2, CComBSTR(u"A")), S_OK);
            EXPECT_EQ(backEnd.calls.size(), e.draws ? 1u : 0u);
            break;
        }
        EXPECT_EQ(Object(v.p)->InVectorText, e.inVectorText);
        EXPECT_EQ(Object(v.p)->FontSet, e.fontSet);
    }
}

// With texts as fonts and as strokes, a text drawn with a font inside the bracket drops its
// strokes until the bracket ends.
TEST(DoubleTexts, TextDrawnWithAFontDropsItsStrokes) {
    RecordingExport backEnd;
    auto v = MakeReceiver<CKvSaveVectorDataD>(&backEnd);
    EXPECT_EQ(v->PutAttribute(CComBSTR(u"TrueTypeAndVectorText"), Bool(VARIANT_TRUE)), S_OK);
    HostLogFontA ansi = AnsiFont("Arial", -10);
    EXPECT_EQ(v->AppendVectorTextStart(), S_OK);
    EXPECT_EQ(v->AppendLine(0, 0, 1, 1), S_OK);
    EXPECT_EQ(v->AppendLogFont(60, reinterpret_cast<unsigned char*>(&ansi)), S_OK);
    EXPECT_EQ(v->AppendText(5, 6, CComBSTR(u"T")), S_OK);
    EXPECT_EQ(v->AppendLine(0, 0, 2, 2), S_OK);
    EXPECT_EQ(v->AppendVectorTextEnd(), S_OK);
    EXPECT_EQ(v->AppendLine(0, 0, 3, 3), S_OK);
    EXPECT_TRUE(CallsAre(backEnd, {"Line(0, 0, 1, 1)", "SetFont(10)", "DrawText(5, 6)", "Line(0, 0, 3, 3)"}));
}

// The integer twin has fonts, texts and the bracket in its interface, and does nothing with
// them, whatever it is given.
TEST(IntegerTexts, FontsTextsAndTheBracketDoNothing) {
    RecordingExport backEnd;
    auto v = MakeReceiver<CKvSaveVectorData>(&backEnd);
    HostLogFontA ansi = AnsiFont("Arial");
    EXPECT_EQ(v->AppendLogFont(60, reinterpret_cast<unsigned char*>(&ansi)), S_OK);
    EXPECT_EQ(v->AppendLogFont(3, nullptr), S_OK);
    EXPECT_EQ(v->AppendVectorTextStart(), S_OK);
    EXPECT_EQ(Object(v.p)->InVectorText, 0);
    EXPECT_EQ(v->AppendText(1, 2, CComBSTR(u"A")), S_OK);
    EXPECT_EQ(v->AppendVectorTextEnd(), S_OK);
    EXPECT_EQ(Object(v.p)->FontSet, 0);
    EXPECT_TRUE(CallsAre(backEnd, {}));
}

// --- Results, the skip rule, a back end that is gone ------------------------------------------------

TYPED_TEST(TextImagesTest, BackEndResultsArePassedOn) {
    using Coord = typename TestFixture::Coord;
    this->backEnd.result = E_FAIL;
    auto* v = this->Make();
    Coord region[2] = {1, 2};
    std::vector<BYTE> dib = Dib(1, 1, 1);
    EXPECT_EQ(v->StartClipRegion(1, region), E_FAIL);
    EXPECT_EQ(v->AppendClipRegion(1, region), S_OK);
    EXPECT_EQ(v->EndClipRegion(), E_FAIL);
    EXPECT_EQ(v->EndObject(), S_OK);
    EXPECT_EQ(v->AppendTextElement(0, 0, 1, 1, 0.0, 1, 0, CComBSTR(u"A")), E_FAIL);
    EXPECT_EQ(v->AppendDib(0, 0, 1, 1, 52, dib.data(), 0xCC0020), E_FAIL);
    if constexpr (!TestFixture::kInteger) {
        HostLogFontA ansi = AnsiFont("Arial");
        // A font the back end failed still counts as given.
        EXPECT_EQ(v->AppendLogFont(60, reinterpret_cast<unsigned char*>(&ansi)), E_FAIL);
        EXPECT_EQ(v->AppendText(0, 0, CComBSTR(u"A")), E_FAIL);
    }
    EXPECT_EQ(this->backEnd.calls.size(), TestFixture::kInteger ? 5u : 7u);
}

// A block beyond the page limit sends nothing of these, whatever it is given; the bracket
// still keeps its state.
TYPED_TEST(TextImagesTest, SkippedBlockSendsNothing) {
    BlockOptions o;
    o.skipDrawing = 1;
    auto* v = this->Make(o);
    HostLogFontA ansi = AnsiFont("Arial");
    EXPECT_EQ(v->StartClipRegion(-1, nullptr), S_OK);
    EXPECT_EQ(v->StartClipRegion(2, nullptr), S_OK);
    EXPECT_EQ(v->AppendClipRegion(2, nullptr), S_OK);
    EXPECT_EQ(v->EndClipRegion(), S_OK);
    EXPECT_EQ(v->EndObject(), S_OK);
    EXPECT_EQ(v->AppendTextElement(0, 0, 1, 1, 0.0, 1, 0, CComBSTR(u"A")), S_OK);
    EXPECT_EQ(v->AppendDib(0, 0, 1, 1, 52, nullptr, 0xCC0020), S_OK);
    EXPECT_EQ(v->AppendLogFont(60, reinterpret_cast<unsigned char*>(&ansi)), S_OK);
    EXPECT_EQ(v->AppendLogFont(3, nullptr), S_OK);
    EXPECT_EQ(this->Receiver()->FontSet, 0);
    EXPECT_EQ(v->AppendVectorTextStart(), S_OK);
    EXPECT_EQ(this->Receiver()->InVectorText, TestFixture::kInteger ? 0 : 1);
    EXPECT_EQ(v->AppendText(0, 0, CComBSTR(u"A")), S_OK);
    EXPECT_TRUE(CallsAre(this->backEnd, {}));
}

// A clip started on a shown layer is not ended while a hidden layer suppresses the drawing, nor
// by the end of the block then; a font given while hidden leaves the font state as it was.
TYPED_TEST(TextImagesTest, HiddenLayerSuppressesEndsAndFonts) {
    using Coord = typename TestFixture::Coord;
    FakeLayers* layers = new FakeLayers;
    layers->layers[1].visible = VARIANT_TRUE;
    layers->layers[2].visible = VARIANT_FALSE;
    BlockOptions o;
    o.layers = layers;
    auto* v = this->Make(o);
    HostLogFontA ansi = AnsiFont("Arial");
    Coord region[6] = {0, 0, 10, 0, 10, 10};
    EXPECT_EQ(v->AppendLayer(1), S_OK);
    EXPECT_EQ(v->StartClipRegion(3, region), S_OK);
    if constexpr (!TestFixture::kInteger) {
        EXPECT_EQ(v->AppendLogFont(60, reinterpret_cast<unsigned char*>(&ansi)), S_OK);
    }
    EXPECT_EQ(v->AppendLayer(2), S_OK);
    EXPECT_EQ(v->EndClipRegion(), S_OK);
    EXPECT_EQ(v->EndObject(), S_OK);
    if constexpr (!TestFixture::kInteger) {
        EXPECT_EQ(v->AppendVectorTextStart(), S_OK);
        EXPECT_EQ(v->AppendLogFont(60, reinterpret_cast<unsigned char*>(&ansi)), S_OK);
        EXPECT_EQ(this->Receiver()->FontSet, 0) << "a font while hidden sets none";
        EXPECT_EQ(v->AppendVectorTextEnd(), S_OK);
        EXPECT_EQ(v->AppendLogFont(60, reinterpret_cast<unsigned char*>(&ansi)), S_OK);
        EXPECT_EQ(this->Receiver()->FontSet, 0);
    }
    if (TestFixture::kInteger)
        EXPECT_EQ(Names(this->backEnd),
                  (std::vector<std::string>{"SetLayer", "StartClipRegion", "SetLayer"}));
    else
        EXPECT_EQ(Names(this->backEnd), (std::vector<std::string>{"SetLayer", "StartClipRegion", "SetFont"}));
    layers->Release();
}

TYPED_TEST(TextImagesTest, DrawsNothingOnceItsBackEndIsGone) {
    using Coord = typename TestFixture::Coord;
    auto* gone = new RecordingExport;
    CComPtr<typename TestFixture::Interface> v = MakeReceiver<TypeParam>(gone);
    ASSERT_NE(v, nullptr);
    delete gone;
    RecordingExport successor;
    Coord region[2] = {1, 2};
    std::vector<BYTE> dib = Dib(1, 1, 1);
    HostLogFontA ansi = AnsiFont("Arial");
    EXPECT_EQ(v->StartClipRegion(1, region), S_OK);
    EXPECT_EQ(v->EndClipRegion(), S_OK);
    EXPECT_EQ(v->AppendTextElement(0, 0, 1, 1, 0.0, 1, 0, CComBSTR(u"A")), S_OK);
    EXPECT_EQ(v->AppendDib(0, 0, 1, 1, 52, dib.data(), 0xCC0020), S_OK);
    EXPECT_EQ(v->AppendLogFont(60, reinterpret_cast<unsigned char*>(&ansi)), S_OK);
    EXPECT_EQ(v->AppendText(0, 0, CComBSTR(u"A")), S_OK);
    EXPECT_EQ(v->EndObject(), S_OK);
    EXPECT_TRUE(CallsAre(successor, {}));
}

TEST(DoubleMetafiles, DrawNothing) {
    RecordingExport backEnd;
    auto v = MakeReceiver<CKvSaveVectorDataD>(&backEnd);
    BYTE meta[8] = {};
    EXPECT_EQ(v->AppendMeta(0, 0, 10, 10, 8, meta, VARIANT_FALSE), S_OK);
    EXPECT_EQ(v->AppendMeta(0, 0, 10, 10, -1, nullptr, VARIANT_TRUE), S_OK);
    EXPECT_TRUE(CallsAre(backEnd, {}));
}

} // namespace
} // namespace kvtest
