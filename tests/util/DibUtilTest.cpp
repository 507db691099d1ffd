// DIB routines: colour counts and pixel offsets of packed DIBs, palettes made from colour tables,
// and the round trip of DIBs through device-dependent bitmaps of the headless GDI.
#include "DibUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The size goes into biSize only; the structure itself stays 40 bytes. A caller that passes 108 or
// 124 must supply a block long enough for the rest of the header. The 4 x 2 picture has no
// influence on the expected counts.
BITMAPINFOHEADER Header(WORD bitCount, DWORD clrUsed, DWORD size = sizeof(BITMAPINFOHEADER)) {
    BITMAPINFOHEADER h{};
    h.biSize = size;
    h.biWidth = 4;
    h.biHeight = 2;
    h.biPlanes = 1;
    h.biBitCount = bitCount;
    h.biClrUsed = clrUsed;
    return h;
}

// One header and the results expected for it. The offset counts from the start of the block: 8
// bits with biClrUsed 0 gives 256 colours, 256 * 4 = 1024 bytes of palette, and 40 + 1024 = 1064.
struct CountCase {
    WORD bitCount;
    DWORD clrUsed;
    DWORD headerSize;
    WORD colours;
    DWORD paletteSize;
    size_t bitsOffset;
};

TEST(DibCounting, ColoursPaletteSizeAndBitsOffsetFollowTheHeader) {
    const CountCase cases[] = {
        {1, 0, 40, 2, 8, 48},
        {4, 0, 40, 16, 64, 104},
        {8, 0, 40, 256, 1024, 1064},
        // biClrUsed wins whatever the depth.
        {8, 3, 40, 3, 12, 52},
        {1, 3, 40, 3, 12, 52},
        {24, 3, 40, 3, 12, 52},
        // No colour table for the other depths: the bits follow the header.
        {16, 0, 40, 0, 0, 40},
        {24, 0, 40, 0, 0, 40},
        {32, 0, 40, 0, 0, 40},
        {0, 0, 40, 0, 0, 40},
        {2, 0, 40, 0, 0, 40},
        // The table starts biSize bytes after the block's start.
        {8, 0, 108, 256, 1024, 1132},
        {24, 0, 124, 0, 0, 124},
        // Only the low 16 bits of biClrUsed count.
        {8, 0x10002, 40, 2, 8, 48},
        {24, 0x10000, 40, 0, 0, 40},
        // The bits offset takes the low 16 bits of the palette size.
        {8, 0x4000, 40, 0x4000, 0x10000, 40},
        {8, 0xFFFF, 40, 0xFFFF, 0x3FFFC, 40 + 0xFFFC},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "bits " << c.bitCount << " clrUsed " << c.clrUsed << " biSize " << c.headerSize);
        // Large enough for the farthest expected offset, 40 + 0xFFFC = 65572 of 69632 bytes, so
        // each pointer compared below stays inside the block.
        std::vector<BYTE> block(0x11000);
        BITMAPINFOHEADER h = Header(c.bitCount, c.clrUsed, c.headerSize);
        std::memcpy(block.data(), &h, sizeof h);
        auto* header = reinterpret_cast<BITMAPINFOHEADER*>(block.data());
        const auto* constHeader = header;
        const BYTE* constBlock = block.data();

        EXPECT_EQ(DibNumColors(header), c.colours);
        EXPECT_EQ(DibPaletteSize(header), c.paletteSize);
        // The block and header forms must agree, each in its const and non-const overload. With
        // 0x4000 colours the palette size is 0x10000, whose low 16 bits are 0, so the bits are
        // expected directly after the 40-byte header.
        EXPECT_EQ(FindDibBits(block.data()), block.data() + c.bitsOffset);
        EXPECT_EQ(FindDibBits(constBlock), constBlock + c.bitsOffset);
        EXPECT_EQ(FindDibBitsHdr(header), block.data() + c.bitsOffset);
        EXPECT_EQ(FindDibBitsHdr(constHeader), constBlock + c.bitsOffset);
    }
}

// The three masks of a BI_BITFIELDS DIB follow a 40-byte header; a longer header holds them.
TEST(DibCounting, BitsFollowTheMasksOfABitfieldsDib) {
    const struct {
        WORD bitCount;
        DWORD compression;
        DWORD headerSize;
        size_t bitsOffset;
    } cases[] = {
        {32, BI_BITFIELDS, 40, 52},
        {16, BI_BITFIELDS, 40, 52},
        {32, BI_BITFIELDS, 108, 108},
        {32, BI_RGB, 40, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "bits " << c.bitCount << " biSize " << c.headerSize);
        std::vector<BYTE> block(256);
        BITMAPINFOHEADER h = Header(c.bitCount, 0, c.headerSize);
        h.biCompression = c.compression;
        std::memcpy(block.data(), &h, sizeof h);
        EXPECT_EQ(FindDibBits(block.data()), block.data() + c.bitsOffset);
    }
}

// A DIB 14 bytes into a bitmap file, as a host may hand it over: its 32-bit fields are not
// aligned, and every routine reads them by copying (the sanitizer build stops on any other read).
TEST(DibCounting, ReadsAHeaderThatIsNotAligned) {
    std::vector<BYTE> file(14 + 40 + 1024 + 4, 0);
    BITMAPINFOHEADER h = Header(8, 3);
    std::memcpy(file.data() + 14, &h, sizeof h);
    BYTE* block = file.data() + 14;
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(block);
    EXPECT_EQ(ReadDibHeader(block).biClrUsed, 3u);
    EXPECT_EQ(DibNumColors(header), 3);
    EXPECT_EQ(DibPaletteSize(header), 12u);
    EXPECT_EQ(FindDibBits(block), block + 52);
    EXPECT_EQ(FindDibBitsHdr(header), block + 52);
    PackedDibLayout layout{};
    EXPECT_EQ(CheckPackedDib(block, 40 + 12 + 8, &layout), S_OK);
    EXPECT_EQ(CheckPackedDib(block, 40 + 12 + 7), E_INVALIDARG);
    EXPECT_EQ(CheckPackedDib(nullptr, 60), E_POINTER);
    EXPECT_EQ(layout.bitsOffset, 52u);
    EXPECT_EQ(layout.tableEntries, 3u);
    EXPECT_EQ(layout.stride, 4u);
    EXPECT_EQ(layout.rows, 2u);
    HPALETTE palette = CreateDibPalette(header);
    EXPECT_NE(palette, nullptr);
    DeleteObject(palette);
}

TEST(DibCounting, NullHeaderHasNoColoursAndNoBits) {
    EXPECT_EQ(DibNumColors(nullptr), 0);
    EXPECT_EQ(DibPaletteSize(nullptr), 0u);
    // The casts pick the overload; a bare nullptr would fit both.
    EXPECT_EQ(FindDibBits(static_cast<BYTE*>(nullptr)), nullptr);
    EXPECT_EQ(FindDibBits(static_cast<const BYTE*>(nullptr)), nullptr);
    EXPECT_EQ(FindDibBitsHdr(static_cast<BITMAPINFOHEADER*>(nullptr)), nullptr);
    EXPECT_EQ(FindDibBitsHdr(static_cast<const BITMAPINFOHEADER*>(nullptr)), nullptr);
}

// Owners of the test's global blocks and GDI objects.
struct Global {
    // Tests may release the handle themselves and must then set this to null, or the destructor
    // releases it a second time.
    HGLOBAL h = nullptr;
    explicit Global(HGLOBAL handle) : h(handle) {}
    // Copying is forbidden because two owners would free the same block.
    Global(const Global&) = delete;
    Global& operator=(const Global&) = delete;
    ~Global() {
        if (h)
            GlobalFree(h);
    }
};
// Deletes its object at the end of the scope, also when a fatal assertion leaves the test early.
// It holds a palette or a bitmap and does not record which.
struct GdiObject {
    HGDIOBJ h = nullptr;
    explicit GdiObject(HGDIOBJ handle) : h(handle) {}
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;
    ~GdiObject() {
        if (h)
            DeleteObject(h);
    }
    // The two conversions are bare casts without a check, so the caller must know what kind of
    // object is held. A null handle stays null, which lets an empty owner stand for "no palette".
    HPALETTE Palette() const { return static_cast<HPALETTE>(h); }
    HBITMAP Bitmap() const { return static_cast<HBITMAP>(h); }
};

// Rows are rounded up to whole 32-bit units. Seven pixels of 4 bits are 28 bits, (28 + 31) / 32 =
// 1 unit, so 4 bytes; 33 pixels of 1 bit need 2 units, so 8 bytes.
size_t Stride(LONG width, WORD bits) {
    return (size_t(width) * bits + 31) / 32 * 4;
}

RGBQUAD Quad(BYTE r, BYTE g, BYTE b) {
    // RGBQUAD stores blue first, so the arguments are turned round here.
    return RGBQUAD{b, g, r, 0};
}

// A packed DIB (bottom-up, BI_RGB) in a movable global block. Indexed images get a table of the
// given colours and index (x + 3y) mod colours; 24-bit images a gradient.
HGLOBAL MakeDib(WORD bits, LONG width, LONG height, const std::vector<RGBQUAD>& table) {
    const size_t stride = Stride(width, bits);
    const size_t size = sizeof(BITMAPINFOHEADER) + table.size() * sizeof(RGBQUAD) + stride * size_t(height);
    // GHND gives zeroed memory. The index loop ORs pixels into their bytes, and the padding at the
    // end of each row must be zero for the row comparisons in the tests.
    HGLOBAL h = GlobalAlloc(GHND, size);
    auto* block = static_cast<BYTE*>(GlobalLock(h));
    BITMAPINFOHEADER hdr{};
    hdr.biSize = sizeof hdr;
    hdr.biWidth = width;
    hdr.biHeight = height;
    hdr.biPlanes = 1;
    hdr.biBitCount = bits;
    // A full table is written as 0, the header's way of saying "all colours of this depth": 256
    // entries at 8 bits give 0, while 40 entries give 40.
    hdr.biClrUsed = DWORD(table.size() == (1u << bits) || bits > 8 ? 0 : table.size());
    // The header and its colour count must be in place before FindDibBits is called, because the
    // position of the rows is worked out from them.
    std::memcpy(block, &hdr, sizeof hdr);
    if (!table.empty())
        std::memcpy(block + sizeof hdr, table.data(), table.size() * sizeof(RGBQUAD));
    BYTE* rows = FindDibBits(block);
    for (LONG y = 0; y < height; ++y) {
        BYTE* line = rows + size_t(y) * stride;
        for (LONG x = 0; x < width; ++x) {
            if (bits <= 8) {
                // At 8 bits and below the table must not be empty, as its size is the divisor.
                unsigned index = unsigned(x + 3 * y) % unsigned(table.size());
                size_t bit = size_t(x) * bits;
                // The leftmost pixel takes the highest bits. At 4 bits, x = 0 shifts by 4 into the
                // high half and x = 1 shifts by 8 - 4 - 4 = 0 into the low half.
                line[bit / 8] |= BYTE(index << (8 - bits - bit % 8));
            } else {
                // The three bytes are blue, green and red. Blue follows the column and green the
                // row, so pictures with swapped rows or columns do not compare equal.
                line[x * 3] = BYTE(x * 40);
                line[x * 3 + 1] = BYTE(y * 50 + 7);
                line[x * 3 + 2] = BYTE(255 - x * y);
            }
        }
    }
    GlobalUnlock(h);
    return h;
}

// Red and green rise while blue falls: for n = 5, entry 1 is 255 / 4 = 63, 63 and 255 - 63 = 192.
// Up to 256 entries all colours differ, so a colour leads back to a single index. n must be at
// least 2, because n - 1 is the divisor.
std::vector<RGBQUAD> Greys(unsigned n) {
    std::vector<RGBQUAD> t;
    for (unsigned i = 0; i < n; ++i)
        t.push_back(Quad(BYTE(i * 255 / (n - 1)), BYTE(i * 255 / (n - 1)), BYTE(255 - i * 255 / (n - 1))));
    return t;
}

// The colour table and rows of a packed DIB block.
struct DibContents {
    // Everything is copied out, so the contents stay valid after the block is unlocked or freed.
    BITMAPINFOHEADER header{};
    std::vector<RGBQUAD> table;
    std::vector<BYTE> rows;
};

// Expects a bottom-up DIB: a negative biHeight would turn into a huge count when converted to
// size_t. The table length and the position of the rows come from the routines under test,
// DibNumColors and FindDibBitsHdr.
DibContents Read(HGLOBAL h) {
    DibContents c;
    const auto* hdr = static_cast<const BITMAPINFOHEADER*>(GlobalLock(h));
    c.header = *hdr;
    // The table is found through biSize and not the size of the structure, so longer headers work
    // too.
    const auto* quads = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(hdr) + hdr->biSize);
    c.table.assign(quads, quads + DibNumColors(hdr));
    const BYTE* bits = FindDibBitsHdr(hdr);
    c.rows.assign(bits, bits + Stride(hdr->biWidth, hdr->biBitCount) * size_t(hdr->biHeight));
    // Unlocking comes last, since the pointers above are valid only while the block is locked.
    GlobalUnlock(h);
    return c;
}

bool SameColours(const std::vector<RGBQUAD>& a, const std::vector<RGBQUAD>& b) {
    // The form of equal with both end iterators also returns false when the lengths differ. The
    // fields are compared one by one because RGBQUAD has no comparison operator.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const RGBQUAD& x, const RGBQUAD& y) {
        return x.rgbRed == y.rgbRed && x.rgbGreen == y.rgbGreen && x.rgbBlue == y.rgbBlue &&
               x.rgbReserved == y.rgbReserved;
    });
}

// The colour table that a palette gives an 8-bit DIB made through it.
std::vector<RGBQUAD> TableThrough(HPALETTE palette) {
    // The single pixel is only a vehicle: BitmapToDib needs some bitmap, and what matters is the
    // table it writes for the palette.
    HGLOBAL one = MakeDib(24, 1, 1, {});
    GdiObject bitmap(DibToBitmap(one, nullptr));
    // The bitmap holds its own pixels, so the source block can go at once.
    GlobalFree(one);
    // Asking for 8 bits gives a table with room for 256 entries, the most these tests put in a
    // palette.
    Global dib(BitmapToDib(bitmap.Bitmap(), palette, BI_RGB, 8));
    EXPECT_NE(dib.h, nullptr);
    // A fatal assertion cannot be used in a function that returns a value, so a failure is
    // recorded and an empty table returned. Callers that index the table check its size first.
    return dib.h ? Read(dib.h).table : std::vector<RGBQUAD>{};
}

// For a palette GetObject gives the number of entries as one WORD, and returns the number of bytes
// it wrote.
WORD PaletteEntries(HPALETTE palette) {
    WORD n = 0;
    EXPECT_EQ(GetObject(palette, sizeof n, &n), int(sizeof n));
    return n;
}

TEST(CreateDibPalette, TakesTheColourTableOfAnIndexedDib) {
    const std::vector<RGBQUAD> colours = {Quad(10, 20, 30), Quad(200, 100, 50), Quad(1, 2, 3)};
    // The block ends after the colour table; there are no pixel rows in it.
    std::vector<BYTE> block(sizeof(BITMAPINFOHEADER) + colours.size() * sizeof(RGBQUAD));
    BITMAPINFOHEADER h = Header(8, DWORD(colours.size()));
    std::memcpy(block.data(), &h, sizeof h);
    std::memcpy(block.data() + sizeof h, colours.data(), colours.size() * sizeof(RGBQUAD));

    GdiObject palette(CreateDibPalette(reinterpret_cast<BITMAPINFOHEADER*>(block.data())));
    ASSERT_NE(palette.h, nullptr);
    EXPECT_EQ(PaletteEntries(palette.Palette()), 3);
    std::vector<RGBQUAD> table = TableThrough(palette.Palette());
    ASSERT_EQ(table.size(), 256u);
    // The 8-bit DIB has 256 entries but the palette fills only the first three, so the rest is cut
    // off before comparing.
    table.resize(3);
    EXPECT_TRUE(SameColours(table, colours));
}

TEST(CreateDibPalette, TakesTheTableAfterALongerHeader) {
    // Only the first 40 bytes of the header are filled and the vector zeroes the rest. A table
    // wrongly read at offset 40 would therefore come out black instead of giving the two colours
    // at 124. At 1 bit, biClrUsed 0 means two entries.
    std::vector<BYTE> block(124 + 2 * sizeof(RGBQUAD));
    BITMAPINFOHEADER h = Header(1, 0, 124);
    std::memcpy(block.data(), &h, sizeof h);
    const RGBQUAD colours[] = {Quad(9, 8, 7), Quad(6, 5, 4)};
    std::memcpy(block.data() + 124, colours, sizeof colours);
    GdiObject palette(CreateDibPalette(reinterpret_cast<BITMAPINFOHEADER*>(block.data())));
    ASSERT_NE(palette.h, nullptr);
    EXPECT_EQ(PaletteEntries(palette.Palette()), 2);
    std::vector<RGBQUAD> table = TableThrough(palette.Palette());
    table.resize(2);
    EXPECT_TRUE(SameColours(table, {colours[0], colours[1]}));
}

TEST(CreateDibPalette, GeneratesEightRedsEightGreensFourBluesForTwentyFourBits) {
    // A bare header is enough here, because a 24-bit DIB has no colour table after it.
    BITMAPINFOHEADER h = Header(24, 0);
    GdiObject palette(CreateDibPalette(&h));
    ASSERT_NE(palette.h, nullptr);
    EXPECT_EQ(PaletteEntries(palette.Palette()), 256);
    const std::vector<RGBQUAD> table = TableThrough(palette.Palette());
    ASSERT_EQ(table.size(), 256u);
    for (unsigned i = 0; i < 256; ++i) {
        SCOPED_TRACE(i);
        // The index is split into three bits of red, three of green and two of blue. Entry 77 has
        // red 77 % 8 = 5, so 160; green 77 / 8 = 9, 9 % 8 = 1, so 32; and blue 77 / 64 = 1, so 64.
        EXPECT_EQ(table[i].rgbRed, (i % 8) * 32);
        EXPECT_EQ(table[i].rgbGreen, ((i / 8) % 8) * 32);
        EXPECT_EQ(table[i].rgbBlue, (i / 64) * 64);
    }
}

TEST(CreateDibPalette, GivesNullWithoutAColourTableOrHeader) {
    EXPECT_EQ(CreateDibPalette(nullptr), nullptr);
    // These are depths for which the header gives no colours; unlike 24 bits, no palette is
    // generated for them.
    for (WORD bits : {WORD(16), WORD(32), WORD(0), WORD(2)}) {
        SCOPED_TRACE(bits);
        BITMAPINFOHEADER h = Header(bits, 0);
        EXPECT_EQ(CreateDibPalette(&h), nullptr);
    }
}

struct RoundTripCase {
    WORD bits;
    LONG width;
    LONG height;
    unsigned colours; // entries of the colour table
    bool withPalette; // through the DIB's own palette
};

TEST(DibBitmapRoundTrip, KeepsTheRowsOfEveryDepth) {
    const RoundTripCase cases[] = {
        {1, 13, 3, 2, false}, // black and white need no palette
        {1, 33, 2, 2, true},  // two other colours through the DIB's palette
        {4, 7, 5, 16, true},  // an odd width: padded rows
        {4, 3, 2, 5, true},   // biClrUsed 5
        {8, 5, 4, 256, true}, // the full table
        {8, 6, 3, 40, true},  // part of it
        {24, 7, 3, 0, false}, // literal colours
        {24, 4, 4, 0, true},  // a generated palette changes nothing at 24 bits
    };
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.width << " x " << c.height << ", "
                                        << c.colours << " colours");
        std::vector<RGBQUAD> table;
        // Without a palette the 1-bit conversion back uses black and white, so the source needs
        // the same table for its indexes to match.
        if (c.bits == 1 && !c.withPalette)
            table = {Quad(0, 0, 0), Quad(255, 255, 255)};
        else if (c.colours)
            table = Greys(c.colours);
        Global dib(MakeDib(c.bits, c.width, c.height, table));
        // Taken before any conversion, as the reference for the result.
        const DibContents before = Read(dib.h);

        // Declared before the bitmap and holding null when the case has no palette, so the same
        // calls below serve both kinds of case.
        GdiObject palette(nullptr);
        if (c.withPalette) {
            // The header pointer is needed only during the call, so the block is unlocked straight
            // after it. DibToBitmap takes the handle, not this pointer.
            palette.h = CreateDibPalette(static_cast<BITMAPINFOHEADER*>(GlobalLock(dib.h)));
            GlobalUnlock(dib.h);
            ASSERT_NE(palette.h, nullptr);
        }
        GdiObject bitmap(DibToBitmap(dib.h, palette.Palette()));
        ASSERT_NE(bitmap.h, nullptr);
        BITMAP bm{};
        ASSERT_EQ(GetObject(bitmap.h, sizeof bm, &bm), int(sizeof bm));
        EXPECT_EQ(bm.bmWidth, c.width);
        EXPECT_EQ(bm.bmHeight, c.height);
        // The bitmap has the depth of the screen whatever the depth of the DIB, so indexes become
        // colours here and must be found again through the same palette on the way back.
        EXPECT_EQ(bm.bmPlanes * bm.bmBitsPixel, 24);

        Global back(BitmapToDib(bitmap.Bitmap(), palette.Palette(), BI_RGB, c.bits));
        ASSERT_NE(back.h, nullptr);
        const DibContents after = Read(back.h);
        EXPECT_EQ(after.header.biSize, 40u);
        EXPECT_EQ(after.header.biWidth, c.width);
        EXPECT_EQ(after.header.biHeight, c.height);
        EXPECT_EQ(after.header.biPlanes, 1);
        EXPECT_EQ(after.header.biBitCount, c.bits);
        EXPECT_EQ(after.header.biCompression, DWORD(BI_RGB));
        // The new DIB does not carry over a short colour count. A source with biClrUsed 5 at 4
        // bits comes back with 0, which means 16 entries.
        EXPECT_EQ(after.header.biClrUsed, 0u);
        EXPECT_EQ(after.header.biSizeImage, Stride(c.width, c.bits) * size_t(c.height));
        // The block must fit exactly. For 4 bits and 7 x 5 pixels that is a 40-byte header, 16 * 4
        // = 64 bytes of table and 4 * 5 = 20 bytes of rows, 124 in all.
        EXPECT_EQ(GlobalSize(back.h), 40 + DibPaletteSize(&after.header) + after.header.biSizeImage);
        // Compares whole rows, padding bytes included.
        EXPECT_EQ(after.rows, before.rows);
        // The table of the new DIB is full size and starts with the original colours.
        ASSERT_GE(after.table.size(), before.table.size());
        EXPECT_TRUE(
            SameColours(std::vector<RGBQUAD>(after.table.begin(), after.table.begin() + before.table.size()),
                        before.table));
        // The palette is no longer selected anywhere: it can be deleted.
        if (palette.h) {
            // A palette still selected into a device context cannot be deleted, so success shows
            // that both conversions put the old palette back. The handle is then cleared to keep
            // the owner from deleting it again.
            EXPECT_TRUE(DeleteObject(palette.h));
            palette.h = nullptr;
        }
    }
}

// The bit count passed in, the bit count expected in the new header, and the expected number of
// table entries.
struct DepthCase {
    WORD asked;
    WORD made;
    unsigned colours;
};

TEST(BitmapToDib, RaisesTheBitCountToADibDepth) {
    Global dib(MakeDib(24, 9, 2, {}));
    GdiObject bitmap(DibToBitmap(dib.h, nullptr));
    ASSERT_NE(bitmap.h, nullptr);
    const DepthCase cases[] = {
        {0, 24, 0}, // the bitmap's planes times bits per pixel
        {1, 1, 2},   {2, 4, 16}, {3, 4, 16},  {4, 4, 16},  {5, 8, 256},
        {8, 8, 256}, {9, 24, 0}, {16, 24, 0}, {24, 24, 0}, {32, 24, 0},
    };
    for (const DepthCase& c : cases) {
        SCOPED_TRACE(c.asked);
        // Odd requests move up to the next depth, so 5 gives 8 bits; above 8 the result is 24, and
        // 32 also comes down to 24.
        Global made(BitmapToDib(bitmap.Bitmap(), nullptr, BI_RGB, c.asked));
        ASSERT_NE(made.h, nullptr);
        const DibContents contents = Read(made.h);
        EXPECT_EQ(contents.header.biBitCount, c.made);
        EXPECT_EQ(contents.table.size(), c.colours);
        // For a request of 5 bits the row is 9 bytes padded to 12, so the block is 40 + 256 * 4 +
        // 12 * 2 = 1088 bytes.
        EXPECT_EQ(GlobalSize(made.h), 40 + c.colours * 4 + Stride(9, c.made) * 2);
    }
}

TEST(BitmapToDib, MapsColoursToTheDefaultPaletteWithoutOne) {
    // Pure red and a near-white through the 16 standard colours: indexes 9 (red) and 15 (white).
    Global dib(MakeDib(24, 2, 1, {}));
    {
        auto* bits = FindDibBits(static_cast<BYTE*>(GlobalLock(dib.h)));
        // Replaces the gradient from MakeDib. Each pixel is blue, green, red, so the first is red;
        // the two padding bytes of the row stay zero.
        const BYTE pixels[] = {0, 0, 255, 250, 250, 250};
        std::memcpy(bits, pixels, sizeof pixels);
        GlobalUnlock(dib.h);
    }
    GdiObject bitmap(DibToBitmap(dib.h, nullptr));
    Global made(BitmapToDib(bitmap.Bitmap(), nullptr, BI_RGB, 4));
    ASSERT_NE(made.h, nullptr);
    const DibContents contents = Read(made.h);
    ASSERT_EQ(contents.table.size(), 16u);
    // The left pixel is in the high half of the byte: index 9, then index 15.
    EXPECT_EQ(contents.rows[0], 0x9F);
    EXPECT_EQ(contents.table[9].rgbRed, 0xFF);
    EXPECT_EQ(contents.table[15].rgbBlue, 0xFF);
}

TEST(BitmapToDib, FailsWithoutAUsableBitmap) {
    EXPECT_EQ(BitmapToDib(nullptr, nullptr, BI_RGB, 8), nullptr);
    // A handle that is no bitmap: a palette, and a deleted bitmap.
    GdiObject palette(GetStockObject(DEFAULT_PALETTE));
    EXPECT_EQ(BitmapToDib(reinterpret_cast<HBITMAP>(palette.h), nullptr, BI_RGB, 8), nullptr);
    // The stock palette is not the test's to delete, so the owner lets go of it.
    palette.h = nullptr;
    Global dib(MakeDib(24, 2, 2, {}));
    // Kept as a plain handle because the test deletes it itself and then passes the dead handle
    // on.
    HBITMAP deleted = DibToBitmap(dib.h, nullptr);
    ASSERT_TRUE(DeleteObject(deleted));
    EXPECT_EQ(BitmapToDib(deleted, nullptr, BI_RGB, 24), nullptr);
}

TEST(BitmapToDib, FailsForACompressionTheBitmapCannotGive) {
    Global dib(MakeDib(24, 4, 4, {}));
    GdiObject bitmap(DibToBitmap(dib.h, nullptr));
    for (DWORD compression : {DWORD(BI_RLE8), DWORD(BI_RLE4)}) {
        SCOPED_TRACE(compression);
        EXPECT_EQ(BitmapToDib(bitmap.Bitmap(), nullptr, compression, 8), nullptr);
    }
}

TEST(DibToBitmap, RefusesBlocksThatDoNotHoldTheirDib) {
    EXPECT_EQ(DibToBitmap(nullptr, nullptr), nullptr);
    Global freed(MakeDib(24, 2, 2, {}));
    GlobalFree(freed.h);
    EXPECT_EQ(DibToBitmap(freed.h, nullptr), nullptr);
    // The block is already freed; clearing the handle stops the destructor from freeing it again.
    // It is cleared only now because the call above needs the stale value.
    freed.h = nullptr;

    struct Case {
        // Names the damage in the trace of a failing case.
        const char* what;
        // Changes one header field in place. The lambdas capture nothing, so they convert to this
        // plain function pointer.
        void (*damage)(BITMAPINFOHEADER&);
    };
    // The block below is 40 + 2 * 4 + 3 rows of 8 bytes = 72 bytes. One more row needs 80. The
    // width must grow by 3, as widths 7 and 8 still fit the padded 8 bytes; 9 pixels take 12 bytes
    // a row, so 84 in all.
    const Case cases[] = {
        {"more rows than the block holds", [](BITMAPINFOHEADER& h) { h.biHeight += 1; }},
        {"a wider row than the block holds", [](BITMAPINFOHEADER& h) { h.biWidth += 3; }},
        {"a header size beyond the block", [](BITMAPINFOHEADER& h) { h.biSize = 0xFFFFFFF0u; }},
        {"a header size below the header", [](BITMAPINFOHEADER& h) { h.biSize = 12; }},
        // The bits still follow two entries, but the bitmap functions read 256.
        {"a colour table beyond the block", [](BITMAPINFOHEADER& h) { h.biClrUsed = 0x10002; }},
        {"an unsupported depth", [](BITMAPINFOHEADER& h) { h.biBitCount = 3; }},
        {"no width", [](BITMAPINFOHEADER& h) { h.biWidth = 0; }},
        {"run-length compression", [](BITMAPINFOHEADER& h) { h.biCompression = BI_RLE8; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Global dib(MakeDib(8, 6, 3, Greys(2)));
        // The undamaged DIB must be accepted first, so that the refusal below can only come from
        // the changed field. The temporary owner deletes this bitmap at the end of the statement.
        ASSERT_NE(GdiObject(DibToBitmap(dib.h, nullptr)).h, nullptr);
        c.damage(*static_cast<BITMAPINFOHEADER*>(GlobalLock(dib.h)));
        GlobalUnlock(dib.h);
        EXPECT_EQ(DibToBitmap(dib.h, nullptr), nullptr);
    }
    // A top-down DIB is accepted.
    Global topDown(MakeDib(24, 3, 2, {}));
    // The same two rows are now declared top row first, so the block size still fits.
    static_cast<BITMAPINFOHEADER*>(GlobalLock(topDown.h))->biHeight = -2;
    GlobalUnlock(topDown.h);
    GdiObject bitmap(DibToBitmap(topDown.h, nullptr));
    EXPECT_NE(bitmap.h, nullptr);
}

TEST(DibToBitmap, FlipsATopDownDibIntoTheBitmap) {
    Global bottomUp(MakeDib(24, 3, 2, {}));
    // The reference comes from the bottom-up block, because Read needs a positive height.
    const DibContents original = Read(bottomUp.h);
    // The same picture stored top row first.
    Global topDown(MakeDib(24, 3, 2, {}));
    {
        auto* hdr = static_cast<BITMAPINFOHEADER*>(GlobalLock(topDown.h));
        hdr->biHeight = -2;
        BYTE* bits = FindDibBitsHdr(hdr);
        const size_t stride = Stride(3, 24);
        // Each row is 9 bytes padded to 12. The second stored row, the upper one of the picture,
        // goes first and the lower one after it.
        std::memcpy(bits, original.rows.data() + stride, stride);
        std::memcpy(bits + stride, original.rows.data(), stride);
        GlobalUnlock(topDown.h);
    }
    GdiObject bitmap(DibToBitmap(topDown.h, nullptr));
    Global back(BitmapToDib(bitmap.Bitmap(), nullptr, BI_RGB, 24));
    ASSERT_NE(back.h, nullptr);
    // BitmapToDib writes rows bottom-up, so they match the original only if the rows were turned
    // over on the way into the bitmap.
    EXPECT_EQ(Read(back.h).rows, original.rows);
}

TEST(IsTrueColorDevice, TheScreenIsTrueColour) {
    HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(IsTrueColorDevice(screen));
    ASSERT_EQ(ReleaseDC(nullptr, screen), 1);
    // A released or null DC has no capabilities.
    EXPECT_FALSE(IsTrueColorDevice(screen));
    EXPECT_FALSE(IsTrueColorDevice(nullptr));
}

} // namespace
