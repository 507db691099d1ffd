// The raster receiver: the DIB it assembles from the host's lines, where it places it on the
// page, the blocks it leaves undrawn, and what it answers to bad host input. A recording back
// end keeps every DrawDib call with a copy of the DIB it was handed (the receiver frees the DIB
// right after the call).
#include "CKvFilterSavePDF.h"
#include "CKvSaveRasterData.h"
#include "CKvSaveStructure.h"
#include "ComObjects.h"
#include "RecorderScratchTest.h"
#include "RecordingExport.h"

#include <kvhost/KvHost.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

// The ATL headers refer to this global object by name, so it is defined outside the unnamed
// namespace, and once in the program.
CComModule _Module;

namespace {

// The raster operation SRCCOPY, a double here because CallText takes its arguments as doubles.
constexpr double kSrcCopy = 0xCC0020;

// The recording back end of the receiver tests, which also keeps the bytes of every DIB.
class DibExport : public RecordingExport {
public:
    HRESULT drawResult = S_OK; // what DrawDib answers, as a back end that could not draw would
    HRESULT DrawDib(double x0, double y0, double x1, double y1, const BITMAPINFO* dib, int32_t dibSize,
                    uint32_t rop, bool transparent) override {
        const HRESULT hr = RecordingExport::DrawDib(x0, y0, x1, y1, dib, dibSize, rop, transparent);
        if (dib != nullptr && dibSize > 0) {
            const BYTE* p = reinterpret_cast<const BYTE*>(dib);
            calls.back().bytes.assign(p, p + dibSize);
        }
        return FAILED(drawResult) ? drawResult : hr;
    }

    // The DIB of the only DrawDib call.
    const std::vector<BYTE>* Dib() const {
        const RecordedCall* found = nullptr;
        for (const RecordedCall& call : calls) {
            if (call.name == "DrawDib") {
                if (found != nullptr) {
                    // Two draws give null just as none does, so a test that expects one draw fails
                    // on its null check and does not examine the wrong DIB.
                    return nullptr;
                }
                found = &call;
            }
        }
        // Points into calls, so it holds only until the record is cleared or grows.
        return found != nullptr ? &found->bytes : nullptr;
    }
};

// The text a DrawDib call is recorded as: the box in points, the size of the DIB in bytes, the
// raster operation, and 1 or 0 for transparent.
std::string DrawDibText(double x0, double y0, double x1, double y1, double size, bool transparent = false) {
    return CallText("DrawDib", {x0, y0, x1, y1, size, kSrcCopy, transparent ? 1.0 : 0.0});
}

// One AddScanline1 call.
struct Lines {
    KV_RASTER_TYPE type;
    // Counted from the top row of the image, although the DIB stores its bottom row first.
    LONG startLine;
    LONG noLines;
    // The distance from one source line to the next. It is independent of the DIB's stride, which
    // is rounded up to 4 bytes.
    LONG bytesPerLine;
    std::vector<BYTE> bytes; // exactly noLines x bytesPerLine, so that a read past it is caught
};

// Writes each value low byte first, as 16-bit runs lie in memory: 3 becomes 03 00.
std::vector<BYTE> U16(std::initializer_list<uint16_t> values) {
    std::vector<BYTE> out;
    for (uint16_t v : values) {
        out.push_back(BYTE(v & 0xFF));
        out.push_back(BYTE(v >> 8));
    }
    return out;
}

std::vector<BYTE> I32(std::initializer_list<int32_t> values) {
    std::vector<BYTE> out;
    for (int32_t v : values) {
        // The unsigned value keeps the bit pattern of a negative number, so -1 gives four bytes of
        // 0xFF.
        const uint32_t u = uint32_t(v);
        for (int k = 0; k < 4; ++k) {
            out.push_back(BYTE(u >> (8 * k)));
        }
    }
    return out;
}

std::vector<BYTE> Join(std::initializer_list<std::vector<BYTE>> parts) {
    std::vector<BYTE> out;
    for (const auto& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// A receiver of its own, without a structure level.
class RasterTest : public testsupport::RecorderScratchTest {
protected:
    RasterTest() : testsupport::RecorderScratchTest("kvraster-") {}

    // The receiver gets a plain pointer to this member and does not own it. TearDown releases the
    // receiver while the member still exists.
    DibExport backEnd;
    CComPtr<IKvSaveRasterData> raster;
    // The same object as raster, for reading its fields; not to be used once raster is released.
    CKvSaveRasterData* r = nullptr;

    void SetUp() override {
        RecorderScratchTest::SetUp();
        ASSERT_EQ(testsupport::CreateObject(raster, r), S_OK);
        r->SetExport(&backEnd);
    }

    void TearDown() override {
        raster.Release();
        RecorderScratchTest::TearDown();
    }

    HRESULT Push(const Lines& l) {
        // Catches a slip in a test's own table, where a wrong byte count would look like an error
        // of the receiver.
        EXPECT_EQ(l.bytes.size(), size_t(l.noLines) * size_t(l.bytesPerLine)) << "a test's own line data";
        // A buffer of exactly the declared size, so that the sanitizer sees any read beyond it.
        std::vector<BYTE> exact(l.bytes);
        return raster->AddScanline1(l.type, l.startLine, l.noLines, l.bytesPerLine,
                                    exact.empty() ? nullptr : exact.data());
    }
};

// --- the DIB ---------------------------------------------------------------------------------

struct DibCase {
    const char* what;
    LONG width, height, bitsPerPixel, noColors;
    std::vector<LONG> colorTable; // empty: a null table
    std::vector<Lines> lines;
    // What the DrawDib call carries.
    WORD bitCount;
    // Stride x height, plus 4 bytes for each table entry, plus 44 for a BITMAPINFO, which is the
    // header of 40 bytes and one colour. The rows begin right after the table, so 4 bytes are left
    // over at the end.
    int32_t size;
    std::vector<BYTE> table;             // the colour table's first entries, blue, green, red, reserved
    // In these cases 2 for 1 bit, 16 for 4 bits, 256 for 8 bits and 0 above that. The host may
    // give fewer colours than the table holds.
    size_t tableEntries;                 // the entries the rows follow
    std::vector<std::vector<BYTE>> rows; // the image's rows, top row first, each a stride long
};

// Blue, green and red are equal in each entry, so these cases do not depend on the order of the
// colour bytes; GreyBytes gives the same colours as they lie in the DIB.
std::vector<LONG> Greys(int n) {
    std::vector<LONG> t;
    for (int i = 0; i < n; ++i) {
        t.push_back(LONG(i * 0x010101));
    }
    return t;
}

std::vector<BYTE> GreyBytes(int n) {
    std::vector<BYTE> t;
    for (int i = 0; i < n; ++i) {
        t.insert(t.end(), {BYTE(i), BYTE(i), BYTE(i), 0});
    }
    return t;
}

// One case a few lines: the raster, its lines, then what the DrawDib call carries.
// clang-format off
const DibCase kDibCases[] = {
    {"1 bit without a colour table, lines as 16-bit runs, one call out of order",
     10, 3, 1, 0, {},
     {{KV_RASTER_RLC_16, 1, 2, 6, Join({U16({7, 7, 0xFFFF}), U16({0xFFFF, 0, 0})})},
      {KV_RASTER_RLC_16, 0, 1, 6, U16({3, 5, 0xFFFF})}},
     1, 4 * 3 + 8 + 44, {255, 255, 255, 0, 0, 0, 0, 0}, 2,
     {{0x18, 0, 0, 0}, {0x01, 0, 0, 0}, {0, 0, 0, 0}}},
    {"1 bit: the host's colours give way to white and black, their reserved bytes stay",
     24, 1, 1, 2, {0x7F112233, 0x55445566},
     {{KV_RASTER_RLC_32, 0, 1, 20, I32({0, 12, 20, 18, -1})}},
     1, 4 + 8 + 44, {255, 255, 255, 0x7F, 0, 0, 0, 0x55}, 2,
     {{0xFF, 0xF0, 0x08, 0}}},
    {"1 bit: runs reaching outside the row are cut at its end, a list ends with its line",
     10, 2, 1, 0, {},
     {{KV_RASTER_RLC_16, 0, 1, 8, U16({30, 1000, 0xFFFF, 0})},
      {KV_RASTER_RLC_32, 1, 1, 12, I32({-5, 3, 9})}},
     1, 4 * 2 + 8 + 44, {255, 255, 255, 0, 0, 0, 0, 0}, 2,
     {{0, 0, 0, 0x03}, {0xE0, 0, 0, 0}}},
    {"4 bits with 16 colours, rows copied a stride at a time",
     5, 2, 4, 16, Greys(16),
     {{KV_RASTER_INDEX_4, 0, 2, 4, {0x12, 0x34, 0x50, 0x00, 0xAB, 0xCD, 0xE0, 0x00}}},
     4, 4 * 2 + 64 + 44, GreyBytes(16), 16,
     {{0x12, 0x34, 0x50, 0x00}, {0xAB, 0xCD, 0xE0, 0x00}}},
    {"8 bits with 256 colours, lines not padded to 4 bytes",
     3, 2, 8, 256, Greys(256),
     {{KV_RASTER_INDEX_8, 0, 2, 3, {1, 2, 3, 4, 5, 6}}},
     8, 4 * 2 + 1024 + 44, GreyBytes(256), 256,
     {{1, 2, 3, 0}, {4, 5, 6, 0}}},
    {"8 bits with 16 colours get the full table, its other entries black",
     4, 1, 8, 16, Greys(16),
     {{KV_RASTER_INDEX_8, 0, 1, 4, {15, 0, 255, 7}}},
     8, 4 + 1024 + 44, Join({GreyBytes(16), std::vector<BYTE>(4 * 240, 0)}), 256,
     {{15, 0, 255, 7}}},
    {"24 bits: BytesPerLine only advances the source",
     2, 2, 24, 0, {},
     {{KV_RASTER_RGB, 0, 2, 10, {1, 2, 3, 4, 5, 6, 7, 8, 0xEE, 0xEE, 11, 12, 13, 14, 15, 16, 17, 18, 0xEE, 0xEE}}},
     24, 8 * 2 + 44, {}, 0,
     {{1, 2, 3, 4, 5, 6, 7, 8}, {11, 12, 13, 14, 15, 16, 17, 18}}},
    {"32 bits sent as RGBA are stored as 24: the fourth byte of every pixel is dropped",
     2, 2, 32, 0, {},
     {{KV_RASTER_RGBA, 0, 1, 8, {1, 2, 3, 0xAA, 4, 5, 6, 0xBB}},
      {KV_RASTER_RGB, 1, 1, 7, {7, 8, 9, 0xCC, 10, 11, 12}}},
     24, 8 * 2 + 44, {}, 0,
     {{1, 2, 3, 4, 5, 6, 0, 0}, {7, 8, 9, 10, 11, 12, 0, 0}}},
    {"32 bits: index lines are copied whole, only colour lines lose every fourth byte",
     2, 2, 32, 0, {},
     {{KV_RASTER_INDEX_8, 0, 1, 8, {1, 2, 3, 4, 5, 6, 7, 8}},
      {KV_RASTER_RGBA, 1, 1, 8, {1, 2, 3, 4, 5, 6, 7, 8}}},
     24, 8 * 2 + 44, {}, 0,
     {{1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 5, 6, 7, 0, 0}}},
    {"1 bit given no colours and a table: nothing of the table is read, white and black stay",
     8, 1, 1, 0, {0x7F112233},
     {{KV_RASTER_RLC_16, 0, 1, 6, U16({0, 2, 0xFFFF})}},
     1, 4 + 8 + 44, {255, 255, 255, 0, 0, 0, 0, 0}, 2,
     {{0xC0, 0, 0, 0}}},
    {"a strip running past the last line gives the lines inside the image",
     2, 2, 24, 0, {},
     {{KV_RASTER_RGB, 1, 3, 8, Join({{1, 2, 3, 4, 5, 6, 7, 8}, std::vector<BYTE>(16, 0xEE)})}},
     24, 8 * 2 + 44, {}, 0,
     {{0, 0, 0, 0, 0, 0, 0, 0}, {1, 2, 3, 4, 5, 6, 7, 8}}},
    {"16 bits are assembled like any other depth",
     2, 1, 16, 0, {},
     {{KV_RASTER_RGB, 0, 1, 4, {0x1F, 0x00, 0xE0, 0x03}}},
     16, 4 + 44, {}, 0,
     {{0x1F, 0x00, 0xE0, 0x03}}},
    {"lines of the kinds that are not taken change nothing",
     2, 2, 24, 0, {},
     {{KV_RASTER_BW, 0, 1, 8, {1, 2, 3, 4, 5, 6, 7, 8}},
      {KV_RASTER_INDEX_2, 0, 1, 8, {1, 2, 3, 4, 5, 6, 7, 8}},
      {KV_RASTER_RLE_8, 1, 1, 8, {1, 2, 3, 4, 5, 6, 7, 8}},
      {KV_RASTER_WB, 1, 1, 8, {1, 2, 3, 4, 5, 6, 7, 8}},
      {KV_RASTER_TYPE(12), 1, 1, 8, {1, 2, 3, 4, 5, 6, 7, 8}}},
     24, 8 * 2 + 44, {}, 0,
     {{0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}}},
};
// clang-format on

TEST_F(RasterTest, AssemblesTheDibFromTheLines) {
    // In the 1-bit cases a line is a list of pairs, a start and the pixel after the end, closed by
    // -1 or 0xFFFF or by the end of the line. 3, 5 sets pixels 3 and 4, which is 0x18. A pair that
    // does not go forward still sets its first pixel: 7, 7 gives 0x01. A run from 30 to 1000 is
    // cut at the stride of 32 bits, not at the width of 10, and sets pixels 30 and 31. -5, 3
    // begins at 0, and a lone 9 at the end is dropped.
    for (const DibCase& c : kDibCases) {
        SCOPED_TRACE(c.what);
        backEnd.Clear();
        std::vector<LONG> table(c.colorTable);
        ASSERT_EQ(raster->CreateRasterStorage(c.width, c.height, c.bitsPerPixel, 300, 600, nullptr,
                                              c.noColors, table.empty() ? nullptr : table.data()),
                  S_OK);
        for (const Lines& l : c.lines) {
            // Line kinds the receiver does not take return S_OK as well and leave the rows as they
            // were.
            EXPECT_EQ(Push(l), S_OK);
        }
        EXPECT_EQ(r->DpiX, 300);
        EXPECT_EQ(r->DpiY, 600);
        ASSERT_EQ(raster->EndObject(), S_OK);
        // No descriptor is set here, so the box is the pixel size, one point for a pixel.
        EXPECT_TRUE(CallsAre(backEnd, {DrawDibText(0, 0, c.width, c.height, c.size)}));
        const std::vector<BYTE>* dib = backEnd.Dib();
        ASSERT_NE(dib, nullptr);
        ASSERT_EQ(dib->size(), size_t(c.size));

        BITMAPINFOHEADER h;
        // Copied into a real header, so that the bytes are not read through a pointer of another
        // type.
        std::memcpy(&h, dib->data(), sizeof h);
        EXPECT_EQ(h.biSize, 40u);
        EXPECT_EQ(h.biWidth, c.width);
        EXPECT_EQ(h.biHeight, c.height);
        EXPECT_EQ(h.biPlanes, 1);
        EXPECT_EQ(h.biBitCount, c.bitCount);
        EXPECT_EQ(h.biCompression, DWORD(BI_RGB));
        EXPECT_EQ(h.biSizeImage, 0u);
        EXPECT_EQ(h.biXPelsPerMeter, 0);
        EXPECT_EQ(h.biYPelsPerMeter, 0);
        // 0 means the full table of the depth, which is why 16 colours at 8 bits still need 256
        // entries in the DIB.
        EXPECT_EQ(h.biClrUsed, 0u);
        EXPECT_EQ(h.biClrImportant, 0u);

        ASSERT_LE(40 + c.table.size(), dib->size());
        EXPECT_EQ(std::vector<BYTE>(dib->begin() + 40, dib->begin() + 40 + long(c.table.size())), c.table);
        // The rows follow the table of the depth, bottom row first.
        const size_t bits = 40 + 4 * c.tableEntries;
        size_t at = bits;
        // Counts down with an unsigned index: the comparison comes before the decrement, so three
        // rows are visited as 2, 1, 0 and the loop then ends.
        for (size_t k = c.rows.size(); k-- > 0;) {
            const std::vector<BYTE>& row = c.rows[k];
            ASSERT_LE(at + row.size(), dib->size());
            EXPECT_EQ(std::vector<BYTE>(dib->begin() + long(at), dib->begin() + long(at + row.size())), row)
                << "image row " << k;
            at += row.size();
        }
        // Whatever lies after the rows is zero.
        for (; at < dib->size(); ++at) {
            EXPECT_EQ((*dib)[at], 0) << "byte " << at;
        }
        EXPECT_EQ(r->Bits, nullptr) << "the storage is freed";
    }
}

// A later storage replaces the earlier one, lines and all; 32 bits then 24 bits copy rows again.
TEST_F(RasterTest, ASecondStorageReplacesTheFirst) {
    ASSERT_EQ(raster->CreateRasterStorage(2, 1, 32, 0, 0, nullptr, 0, nullptr), S_OK);
    EXPECT_EQ(Push({KV_RASTER_RGBA, 0, 1, 8, {1, 2, 3, 4, 5, 6, 7, 8}}), S_OK);
    ASSERT_EQ(raster->CreateRasterStorage(2, 1, 24, 0, 0, nullptr, 0, nullptr), S_OK);
    EXPECT_EQ(Push({KV_RASTER_RGB, 0, 1, 8, {9, 10, 11, 12, 13, 14, 15, 16}}), S_OK);
    ASSERT_EQ(raster->EndObject(), S_OK);
    ASSERT_TRUE(CallsAre(backEnd, {DrawDibText(0, 0, 2, 1, 8 + 44)}));
    const std::vector<BYTE>& dib = *backEnd.Dib();
    // At 24 bits the whole stride of 8 is copied, the two padding bytes included. If the fourth
    // bytes were still dropped as for the first storage, the row would read 9, 10, 11, 13, 14, 15,
    // 0, 0.
    EXPECT_EQ(std::vector<BYTE>(dib.begin() + 40, dib.begin() + 48),
              (std::vector<BYTE>{9, 10, 11, 12, 13, 14, 15, 16}));
}

// --- placing -----------------------------------------------------------------------------------

struct PlaceCase {
    const char* what;
    LONG width, height;
    // The descriptor: scale, then a quarter turn when turned, then translation.
    bool descriptor;
    double scaleX, scaleY;
    bool turned;
    double translateX, translateY;
    // The page.
    int originX, originY;
    double scale;
    BOOL directionY;
    double mediaMaxY;
    double x0, y0, x1, y1;
};

// Each case: the raster; the descriptor; the page (origin, scale, DirectionY, MediaMaxY); the box.
// clang-format off
const PlaceCase kPlaceCases[] = {
    {"without a descriptor: the pixel size as points at the origin, whatever the page",
     40, 30,   false, 1, 1, false, 0, 0,      500, 700, 4.0, 0, 1000,   0, 0, 40, 30},
    {"the Y axis mirrored about the page's top edge",
     100, 200, true, 2, 2, false, 100, 200,   0, 0, 1.0, 0, 1000,       100, 400, 300, 800},
    {"the page's shift and scale",
     100, 200, true, 2, 2, false, 100, 200,   50, -20, 2.0, 0, 1000,    75, 210, 175, 410},
    {"a Y axis that points up: the top-left pixel maps to the image's top edge",
     100, 200, true, 2, -2, false, 100, 900,  0, 0, 1.0, 1, 1000,       100, 500, 300, 900},
    {"a quarter turn is drawn upright at the scale of its bounding box",
     100, 50,  true, 2, 2, true, 500, 100,    0, 0, 1.0, 0, 1000,       400, 700, 600, 800},
};
// clang-format on

TEST_F(RasterTest, PlacesTheImageInPoints) {
    // The page's shift is applied first, then the mirroring, then the scale. In the third case the
    // image covers y from 200 to 600; shifted by -20 that is 180 to 580, mirrored in 1000 it is
    // 420 to 820, and halved 210 to 410. The turned image of 100 x 50 pixels keeps a box of 200 x
    // 100, placed at the corner (400, 700) of its bounding box.
    for (const PlaceCase& c : kPlaceCases) {
        SCOPED_TRACE(c.what);
        backEnd.Clear();
        backEnd.originX = c.originX;
        backEnd.originY = c.originY;
        backEnd.scale = c.scale;
        CComPtr<IKvDescriptorNative> descriptor;
        if (c.descriptor) {
            ASSERT_EQ(kvhost::CreateDescriptor(false, &descriptor), S_OK);
            // Post-multiplied steps act in the order they are written, so the translation is not
            // scaled: in the second case pixel 100 lands at 100 x 2 + 100 = 300.
            ASSERT_EQ(descriptor->Scale(KV_POST_MULTIPLY, c.scaleX, c.scaleY, 1), S_OK);
            if (c.turned) {
                ASSERT_EQ(descriptor->Rotate(KV_POST_MULTIPLY, 90, 0, 0, 1), S_OK);
            }
            ASSERT_EQ(descriptor->Translate(KV_POST_MULTIPLY, c.translateX, c.translateY, 0), S_OK);
        }
        // All cases share one receiver, so its settings are given afresh each round; the first
        // case passes a null descriptor.
        r->SetDescriptor(descriptor);
        r->SetDirectionY(c.directionY);
        // The mirroring is on just when the Y axis does not already point up, so the two settings
        // have to be given as opposites.
        r->SetFlipY(c.directionY ? 0 : 1, c.mediaMaxY);
        ASSERT_EQ(raster->CreateRasterStorage(c.width, c.height, 8, 0, 0, nullptr, 256, nullptr), S_OK);
        ASSERT_EQ(raster->EndObject(), S_OK);
        // The integer division rounds a row up to whole groups of 32 bits: 40 pixels are 320 bits,
        // which give 10 groups or 40 bytes.
        const double size = ((8 * c.width + 31) / 32) * 4 * c.height + 1024 + 44;
        EXPECT_TRUE(CallsAre(backEnd, {DrawDibText(c.x0, c.y0, c.x1, c.y1, size)}));
    }
}

// Any colour named by the block's descriptor but -1 makes the image transparent.
TEST_F(RasterTest, TransparentColor) {
    struct Case {
        const char* what;
        bool named;
        CComVariant value;
        bool transparent;
    };
    // Black is the value 0 and counts as a named colour, so "none" has to be told by -1 and not by
    // 0.
    const Case cases[] = {
        {"no colour named", false, CComVariant(), false},
        {"white", true, CComVariant(0x00FFFFFF), true},
        {"black", true, CComVariant(0), true},
        {"-1 names none", true, CComVariant(-1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        backEnd.Clear();
        CComPtr<IKvDescriptorNative> descriptor;
        ASSERT_EQ(kvhost::CreateDescriptor(false, &descriptor), S_OK);
        if (c.named) {
            ASSERT_EQ(descriptor->PutAttribute(CComBSTR(u"TransparentColor"), c.value, 0), S_OK);
        }
        // A new receiver for each case, so a colour from the case before cannot linger.
        CComPtr<IKvSaveRasterData> fresh;
        CKvSaveRasterData* f = nullptr;
        ASSERT_EQ(testsupport::CreateObject(fresh, f), S_OK);
        f->SetExport(&backEnd);
        f->SetDescriptor(descriptor);
        // Mirroring an image 8 pixels high in 8 leaves it at 0 to 8.
        f->SetFlipY(1, 8);
        ASSERT_EQ(fresh->CreateRasterStorage(8, 8, 1, 0, 0, nullptr, 0, nullptr), S_OK);
        ASSERT_EQ(fresh->EndObject(), S_OK);
        EXPECT_TRUE(CallsAre(backEnd, {DrawDibText(0, 0, 8, 8, 8 * 4 + 8 + 44, c.transparent)}));
    }
}

// --- blocks that are not drawn -----------------------------------------------------------------

TEST_F(RasterTest, ASkippedBlockIsAssembledAndFreedWithoutDrawing) {
    // Skipping suppresses only the drawing: the host still gets S_OK for each call, and the
    // storage is freed as usual.
    r->SetSkipDrawing(1);
    ASSERT_EQ(raster->CreateRasterStorage(4, 2, 24, 0, 0, nullptr, 0, nullptr), S_OK);
    EXPECT_EQ(Push({KV_RASTER_RGB, 0, 2, 12, std::vector<BYTE>(24, 7)}), S_OK);
    EXPECT_EQ(raster->EndObject(), S_OK);
    EXPECT_TRUE(CallsAre(backEnd, {}));
    EXPECT_EQ(r->Storage, nullptr);
    EXPECT_EQ(r->Bits, nullptr);
}

TEST_F(RasterTest, EndingTwiceOrWithoutStorageDrawsNothing) {
    EXPECT_EQ(raster->EndObject(), S_OK) << "no storage yet";
    // 7 is no accepted depth, so the call fails and leaves no storage for the EndObject after it.
    EXPECT_EQ(raster->CreateRasterStorage(4, 2, 7, 0, 0, nullptr, 0, nullptr), E_FAIL);
    EXPECT_EQ(raster->EndObject(), S_OK) << "after a failed storage";
    EXPECT_TRUE(CallsAre(backEnd, {}));
    ASSERT_EQ(raster->CreateRasterStorage(4, 2, 24, 0, 0, nullptr, 0, nullptr), S_OK);
    EXPECT_EQ(raster->EndObject(), S_OK);
    // The first EndObject freed the storage, so the second finds nothing to draw.
    EXPECT_EQ(raster->EndObject(), S_OK);
    EXPECT_TRUE(CallsAre(backEnd, {DrawDibText(0, 0, 4, 2, 12 * 2 + 44)})) << "drawn once";
    EXPECT_EQ(Push({KV_RASTER_RGB, 0, 1, 12, std::vector<BYTE>(12, 1)}), E_FAIL) << "no lines after the end";
}

// An image the back end could not draw is reported by the block's end; the storage is freed
// all the same.
TEST_F(RasterTest, AnImageTheBackEndCouldNotDrawFailsTheEnd) {
    for (HRESULT drawn : {E_FAIL, E_OUTOFMEMORY}) {
        backEnd.drawResult = drawn;
        ASSERT_EQ(raster->CreateRasterStorage(4, 2, 24, 0, 0, nullptr, 0, nullptr), S_OK);
        EXPECT_EQ(raster->EndObject(), drawn);
        EXPECT_EQ(r->Storage, nullptr);
    }
}

// A block whose back end has gone (the document was closed under it) draws nothing.
TEST_F(RasterTest, ABlockOutlivingItsBackEndDrawsNothing) {
    DibExport* gone = new DibExport();
    r->SetExport(gone);
    ASSERT_EQ(raster->CreateRasterStorage(4, 2, 24, 0, 0, nullptr, 0, nullptr), S_OK);
    // The receiver was given its pointer before this, so EndObject has to find out that the back
    // end is gone, make no call to it and free the storage nevertheless.
    delete gone;
    EXPECT_EQ(raster->EndObject(), S_OK);
    EXPECT_EQ(r->Storage, nullptr);
}

// A host that lets go of the receiver with its storage still held leaks nothing (the leak
// checker of the sanitizer build would say so).
TEST_F(RasterTest, ReleasingWithoutEndingFreesTheStorage) {
    ASSERT_EQ(raster->CreateRasterStorage(64, 64, 8, 0, 0, nullptr, 256, nullptr), S_OK);
    // This is the last reference, so r must not be used afterwards. TearDown releases the pointer
    // again, which does nothing on an empty CComPtr.
    raster.Release();
    EXPECT_TRUE(CallsAre(backEnd, {}));
}

// --- bad host input ----------------------------------------------------------------------------

struct StorageError {
    const char* what;
    LONG width, height, bitsPerPixel, noColors;
    HRESULT result;
};

// A DIB's size has to fit the signed 32-bit number that DrawDib takes. 65536 x 65536 is 4294967296
// and would wrap to 0; 65536 x 32768 is 2147483648, one more than the largest; INT_MAX pixels of 3
// bytes are too many in a single row. A size wrapped to a small number would give a block too
// short for its rows.
const StorageError kStorageErrors[] = {
    {"depth 0", 4, 4, 0, 0, E_FAIL},
    {"depth 2", 4, 4, 2, 0, E_FAIL},
    {"depth 7", 4, 4, 7, 0, E_FAIL},
    {"depth 15", 4, 4, 15, 0, E_FAIL},
    {"depth 33", 4, 4, 33, 0, E_FAIL},
    {"depth -24", 4, 4, -24, 0, E_FAIL},
    {"width 0", 0, 4, 24, 0, E_INVALIDARG},
    {"height 0", 4, 0, 24, 0, E_INVALIDARG},
    {"negative width", -4, 4, 8, 256, E_INVALIDARG},
    {"negative height (a top-down image)", 4, -4, 8, 256, E_INVALIDARG},
    {"negative colour count", 4, 4, 8, -1, E_INVALIDARG},
    {"more colours than a DIB holds", 4, 4, 8, 257, E_INVALIDARG},
    {"a row longer than 2 GiB", INT_MAX, 1, 24, 0, E_OUTOFMEMORY},
    {"rows of 64 KiB, 64 Ki of them", 65536, 65536, 8, 256, E_OUTOFMEMORY},
    {"a size that wraps to a small 32-bit number", 46341, 46341, 8, 256, E_OUTOFMEMORY},
    {"a size just past 2 GiB", 65536, 32768, 8, 256, E_OUTOFMEMORY},
};

TEST_F(RasterTest, BadStorageIsRefusedWithNothingAllocated) {
    for (const StorageError& c : kStorageErrors) {
        SCOPED_TRACE(c.what);
        // A storage held before the failed call is given up: no line can reach a block made
        // for other numbers.
        ASSERT_EQ(raster->CreateRasterStorage(2, 2, 24, 0, 0, nullptr, 0, nullptr), S_OK);
        // 300 entries cover even the refused count of 257, so a read of that many colours would
        // stay inside the table.
        std::vector<LONG> table(300, 0x00FFFFFF);
        EXPECT_EQ(raster->CreateRasterStorage(c.width, c.height, c.bitsPerPixel, 0, 0, nullptr, c.noColors,
                                              table.data()),
                  c.result);
        EXPECT_EQ(r->Storage, nullptr);
        EXPECT_EQ(r->Bits, nullptr);
        EXPECT_EQ(Push({KV_RASTER_RGB, 0, 1, 8, std::vector<BYTE>(8, 1)}), E_FAIL);
        EXPECT_EQ(raster->EndObject(), S_OK);
    }
    EXPECT_TRUE(CallsAre(backEnd, {}));
}

struct LineError {
    const char* what;
    LONG startLine, noLines, bytesPerLine;
    bool nullLines;
    HRESULT result;
};

const LineError kLineErrors[] = {
    {"a negative start line", -1, 1, 12, false, E_INVALIDARG},
    {"a start line below the image", 4, 1, 12, false, E_INVALIDARG},
    {"a negative line count", 0, -1, 12, false, E_INVALIDARG},
    {"a start and a count whose sum overflows", INT_MAX, INT_MAX, 12, false, E_INVALIDARG},
    {"a line length of 0", 0, 1, 0, false, E_INVALIDARG},
    {"a negative line length", 1, 2, -12, false, E_INVALIDARG},
    {"no lines", 0, 2, 12, true, E_POINTER},
};

TEST_F(RasterTest, BadLinesAreRefusedWithNothingWritten) {
    // Both widths of runs are tried beside plain rows, since the bounds have to hold whatever the
    // kind of line.
    for (KV_RASTER_TYPE type : {KV_RASTER_RGB, KV_RASTER_RLC_16, KV_RASTER_RLC_32}) {
        for (const LineError& c : kLineErrors) {
            SCOPED_TRACE(std::string(c.what) + ", line kind " + std::to_string(int(type)));
            backEnd.Clear();
            ASSERT_EQ(raster->CreateRasterStorage(4, 4, 24, 0, 0, nullptr, 0, nullptr), S_OK);
            // Enough bytes for the lines that fit; a wrong call reads none of them.
            std::vector<BYTE> bytes(4 * 12, 0x5A);
            EXPECT_EQ(raster->AddScanline1(type, c.startLine, c.noLines, c.bytesPerLine,
                                           c.nullLines ? nullptr : bytes.data()),
                      c.result);
            // A refused call keeps the storage, so the image can still be ended and drawn.
            ASSERT_EQ(raster->EndObject(), S_OK);
            const std::vector<BYTE>* dib = backEnd.Dib();
            ASSERT_NE(dib, nullptr);
            // The rows start out as zeros and the source bytes are 0x5A, so a byte copied from
            // them would show.
            EXPECT_EQ(std::vector<BYTE>(dib->begin() + 40, dib->end()),
                      std::vector<BYTE>(dib->size() - 40, 0));
        }
    }
}

// No lines is no error; without storage every line is refused.
TEST_F(RasterTest, LineCountsAtTheEdges) {
    EXPECT_EQ(Push({KV_RASTER_RGB, 0, 1, 3, {1, 2, 3}}), E_FAIL) << "no storage";
    // With a storage this kind is ignored with S_OK, so the storage has to be checked before the
    // kind.
    EXPECT_EQ(Push({KV_RASTER_BW, 0, 1, 3, {1, 2, 3}}), E_FAIL) << "no storage, whatever the kind";
    ASSERT_EQ(raster->CreateRasterStorage(1, 4, 24, 0, 0, nullptr, 0, nullptr), S_OK);
    // A start equal to the height is allowed when no line follows, and the null pointer is no
    // error because nothing is read.
    EXPECT_EQ(raster->AddScanline1(KV_RASTER_RGB, 4, 0, 4, nullptr), S_OK) << "no lines, at the very end";
    // The source line has 3 bytes for a stride of 4, so the copy has to stop at the end of the
    // source.
    EXPECT_EQ(Push({KV_RASTER_RGB, 3, 1, 3, {1, 2, 3}}), S_OK) << "the last line";
    EXPECT_EQ(Push({KV_RASTER_RGB, 0, 4, 4, std::vector<BYTE>(16, 9)}), S_OK) << "every line at once";
}

// --- through the structure receiver --------------------------------------------------------------

// A filter object whose document has a recording back end, and a contents level of it.
class RasterPageTest : public testsupport::RecorderScratchTest {
protected:
    RasterPageTest() : testsupport::RecorderScratchTest("kvraster-") {}

    CComPtr<IKvFilterSave> filterRef;
    CKvFilterSavePDF* filter = nullptr;
    DibExport* backEnd = nullptr; // owned by the filter
    CComPtr<IUnknown> contents;

    void SetUp() override {
        RecorderScratchTest::SetUp();
        ASSERT_EQ(testsupport::CreateObject(filterRef, filter), S_OK);
        backEnd = new DibExport();
        // From here on the filter owns the back end. The level is given the same pointer by hand,
        // as no document is created.
        filter->Export = backEnd;
        CComObject<CKvSaveStructure>* made = nullptr;
        ASSERT_EQ(CComObject<CKvSaveStructure>::CreateInstance(&made), S_OK);
        contents = made->GetUnknown();
        made->SetExport(backEnd);
        made->SetFilter(filter);
    }

    void TearDown() override {
        // The filter takes the back end with it, so backEnd must not be used after this.
        contents.Release();
        filterRef.Release();
        RecorderScratchTest::TearDown();
    }

    static CComPtr<IUnknown> Make(IUnknown* level, KV_OBJECT_TYPE type,
                                  IKvDescriptorNative* descriptor = nullptr) {
        CComQIPtr<IKvSaveStructure> s(level);
        CComPtr<IUnknown> made;
        // A null descriptor gives the image no placement, so it lands at the origin with its pixel
        // size.
        EXPECT_EQ(s->CreateObject(type, CComVariant(), descriptor, &made), S_OK);
        return made;
    }

    static void Put(IUnknown* level, const char16_t* name, double value) {
        CComQIPtr<IKvSaveStructure> s(level);
        EXPECT_EQ(s->PutAttribute(CComBSTR(name), CComVariant(value)), S_OK);
    }

    // One 16 x 8 bi-level block with one black run on its top line.
    static void DrawBlock(IUnknown* block) {
        CComQIPtr<IKvSaveRasterData> raster(block);
        ASSERT_TRUE(raster);
        EXPECT_EQ(raster->CreateRasterStorage(16, 8, 1, 144, 144, nullptr, 0, nullptr), S_OK);
        // The pair 0, 16 makes the whole top line black; the other seven lines are not sent and
        // stay white.
        std::vector<BYTE> line = U16({0, 16, 0xFFFF});
        EXPECT_EQ(raster->AddScanline1(KV_RASTER_RLC_16, 0, 1, LONG(line.size()), line.data()), S_OK);
        EXPECT_EQ(raster->EndObject(), S_OK);
    }
};

// The page set-up's shift and scale reach the block; a page beyond the limit draws nothing.
TEST_F(RasterPageTest, ABlockIsPlacedOnItsPageAndSkippedBeyondTheLimit) {
    filter->Pages = 1;
    CComPtr<IKvDescriptorNative> descriptor;
    ASSERT_EQ(kvhost::CreateDescriptor(false, &descriptor), S_OK);
    // A mere shift: the 16 x 8 pixels cover 60 to 76 and 120 to 128 in drawing units.
    ASSERT_EQ(descriptor->Translate(KV_POST_MULTIPLY, 60, 120, 0), S_OK);

    CComPtr<IUnknown> page = Make(contents, KV_CONTAINER);
    Put(page, u"MediaMinX", 50);
    Put(page, u"MediaMinY", 100);
    Put(page, u"MediaMaxX", 1049);
    Put(page, u"MediaMaxY", 1099);
    // 144 units per inch are 2 units per point, so the page of 1000 x 1000 units becomes 500 x 500
    // points.
    Put(page, u"LpiX", 144);
    // Made after the attributes, because this call begins the page from them.
    CComPtr<IUnknown> block = Make(page, KV_RASTER_BLOCK, descriptor);
    DrawBlock(block);
    // Shifted by (-50, -100) and halved: the corners (60, 120) and (76, 128) become (5, 486)
    // and (13, 490) below a top edge of 1000 units.
    EXPECT_TRUE(CallsAre(
        *backEnd, {CallText("BeginPage", {0, 0, 500, 500}), DrawDibText(5, 486, 13, 490, 4 * 8 + 8 + 44)}));
    const std::vector<BYTE>& dib = *backEnd->Dib();
    // 48 passes over the header and two colours; seven rows of 4 bytes then lie before the last
    // one.
    EXPECT_EQ(std::vector<BYTE>(dib.begin() + 48 + 7 * 4, dib.begin() + 48 + 8 * 4),
              (std::vector<BYTE>{0xFF, 0xFF, 0, 0}))
        << "the top line is the last row";

    backEnd->Clear();
    // The limit is 1 and this is the second container, so the level and the block made under it
    // are skipped.
    CComPtr<IUnknown> second = Make(contents, KV_CONTAINER);
    Put(second, u"MediaMaxX", 1049);
    Put(second, u"MediaMaxY", 1099);
    CComPtr<IUnknown> skipped = Make(second, KV_RASTER_BLOCK, descriptor);
    // DrawBlock expects S_OK from the skipped block as well; the difference shows only in the
    // recorded calls.
    DrawBlock(skipped);
    EXPECT_TRUE(CallsAre(*backEnd, {})) << "the page beyond the limit is neither begun nor drawn";
}

// Two raster blocks of one container draw on the page the first began.
TEST_F(RasterPageTest, BlocksOfOneContainerShareItsPage) {
    CComPtr<IUnknown> page = Make(contents, KV_CONTAINER);
    Put(page, u"MediaMaxX", 99);
    Put(page, u"MediaMaxY", 99);
    CComPtr<IUnknown> first = Make(page, KV_RASTER_BLOCK);
    // Both blocks exist before either is drawn. Making the first has begun the page, and making
    // this one must not begin another.
    CComPtr<IUnknown> second = Make(page, KV_RASTER_BLOCK);
    DrawBlock(first);
    DrawBlock(second);
    EXPECT_TRUE(
        CallsAre(*backEnd, {CallText("BeginPage", {0, 0, 100, 100}), DrawDibText(0, 0, 16, 8, 4 * 8 + 8 + 44),
                            DrawDibText(0, 0, 16, 8, 4 * 8 + 8 + 44)}));
}

} // namespace
