// The headless GDI under the DIB routines: the screen's device context, palettes and their
// selection, device-dependent bitmaps and the conversions of DIB pixels.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

HPALETTE Palette(std::initializer_list<PALETTEENTRY> entries) {
    // LOGPALETTE already contains one entry, so the block has room for one more than the list
    // needs.
    std::vector<BYTE> block(sizeof(LOGPALETTE) + entries.size() * sizeof(PALETTEENTRY));
    auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = WORD(entries.size());
    // The entries go into the trailing array in the order of the list, so list positions become
    // palette indexes.
    std::memcpy(lp->palPalEntry, entries.begin(), entries.size() * sizeof(PALETTEENTRY));
    // CreatePalette copies the entries, so the vector may go away on return. The caller owns the
    // palette.
    return CreatePalette(lp);
}

// A packed DIB in a byte vector: header, colour table, rows.
std::vector<BYTE> Dib(WORD bits, LONG width, LONG height, std::vector<RGBQUAD> table,
                      std::vector<BYTE> rows) {
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = bits;
    // Written as the exact table length, so a full table is not shortened to 0 as in some DIBs.
    // Bitmap() relies on this to find the rows.
    h.biClrUsed = DWORD(table.size());
    std::vector<BYTE> dib(sizeof h + table.size() * sizeof(RGBQUAD));
    std::memcpy(dib.data(), &h, sizeof h);
    // An empty vector may have a null data pointer, which memcpy must not be given.
    if (!table.empty())
        std::memcpy(dib.data() + sizeof h, table.data(), table.size() * sizeof(RGBQUAD));
    // Rows are appended as they are, so the caller supplies the padding to 4 bytes.
    dib.insert(dib.end(), rows.begin(), rows.end());
    return dib;
}

// Finds the rows directly from biClrUsed, so it suits DIBs built by Dib() but not an indexed one
// whose count is 0. The caller must delete the bitmap.
HBITMAP Bitmap(HDC dc, std::vector<BYTE>& dib) {
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
    const BYTE* bits = dib.data() + h->biSize + h->biClrUsed * sizeof(RGBQUAD);
    // The header is passed twice: first for the size of the new bitmap, then with its colour table
    // as the description of the bits.
    return CreateDIBitmap(dc, h, CBM_INIT, bits, reinterpret_cast<BITMAPINFO*>(h), DIB_RGB_COLORS);
}

// The rows of a bitmap as a 24-bit DIB.
std::vector<BYTE> Rows24(HDC dc, HBITMAP bitmap, LONG width, LONG height) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    // Three bytes a pixel, rounded up to 4: a width of 2 gives (6 + 3) / 4 * 4 = 8 bytes a row.
    std::vector<BYTE> rows((size_t(width) * 3 + 3) / 4 * 4 * size_t(height));
    // The return value is the number of rows copied, so fewer rows than asked for are reported
    // here.
    EXPECT_EQ(GetDIBits(dc, bitmap, 0, UINT(height), rows.data(), &bi, DIB_RGB_COLORS), height);
    return rows;
}

class Gdi : public testing::Test {
protected:
    void SetUp() override {
        dc = GetDC(nullptr);
        ASSERT_NE(dc, nullptr);
    }
    // A release returns 1 only once per context, so this also fails if a test released the shared
    // one itself.
    void TearDown() override { EXPECT_EQ(ReleaseDC(nullptr, dc), 1); }
    HDC dc = nullptr;
};

TEST_F(Gdi, ScreenIsTwentyFourBitsOnOnePlane) {
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 24);
    EXPECT_EQ(GetDeviceCaps(dc, PLANES), 1);
    EXPECT_EQ(GetDeviceCaps(nullptr, BITSPIXEL), 0);
}

TEST(GdiDc, ThereAreNoWindowsAndADcIsReleasedOnce) {
    EXPECT_EQ(GetDC(reinterpret_cast<HWND>(0x1234)), nullptr);
    HDC a = GetDC(nullptr);
    HDC b = GetDC(nullptr);
    ASSERT_NE(a, nullptr);
    // Each call gives a context of its own, so releasing one leaves the other usable, as the last
    // line confirms.
    EXPECT_NE(a, b);
    EXPECT_EQ(ReleaseDC(nullptr, a), 1);
    EXPECT_EQ(ReleaseDC(nullptr, a), 0);
    EXPECT_EQ(ReleaseDC(nullptr, nullptr), 0);
    EXPECT_EQ(RealizePalette(a), UINT(GDI_ERROR));
    EXPECT_EQ(ReleaseDC(nullptr, b), 1);
}

TEST_F(Gdi, PaletteSelectionAndDeletion) {
    HPALETTE stock = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
    ASSERT_NE(stock, nullptr);
    HPALETTE pal = Palette({{1, 2, 3, 0}, {4, 5, 6, 0}});
    ASSERT_NE(pal, nullptr);
    WORD n = 0;
    // This 2 is the size of a WORD in bytes, while n is the number of entries. They happen to be
    // equal here; the stock palette below gives 2 bytes and 20 entries.
    EXPECT_EQ(GetObject(pal, sizeof n, &n), 2);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(GetObject(stock, sizeof n, &n), 2);
    EXPECT_EQ(n, 20);

    // A new DC has the default palette.
    EXPECT_EQ(SelectPalette(dc, pal, FALSE), stock);
    EXPECT_EQ(RealizePalette(dc), 0u);
    EXPECT_FALSE(DeleteObject(pal)); // selected into the DC
    // Putting the stock palette back releases the test's own, and only then does the deletion
    // below succeed.
    EXPECT_EQ(SelectPalette(dc, stock, FALSE), pal);
    EXPECT_TRUE(DeleteObject(pal));
    EXPECT_FALSE(DeleteObject(pal));
    // A deleted palette is refused and leaves the current selection alone.
    EXPECT_EQ(SelectPalette(dc, pal, FALSE), nullptr);
    EXPECT_EQ(SelectPalette(nullptr, stock, FALSE), nullptr);

    // The stock palette survives DeleteObject.
    EXPECT_TRUE(DeleteObject(stock));
    EXPECT_EQ(GetObject(stock, sizeof n, &n), 2);
    EXPECT_FALSE(DeleteObject(nullptr));
    EXPECT_FALSE(DeleteObject(dc));
    EXPECT_EQ(GetStockObject(0), nullptr);

    // A palette without entries is refused.
    LOGPALETTE empty{0x300, 0, {}};
    EXPECT_EQ(CreatePalette(&empty), nullptr);
    EXPECT_EQ(CreatePalette(nullptr), nullptr);
}

TEST_F(Gdi, ReleasingADcDeselectsItsPalette) {
    HDC other = GetDC(nullptr);
    HPALETTE pal = Palette({{1, 2, 3, 0}});
    // From here the second context holds the palette, so the deletion fails until that context is
    // released.
    SelectPalette(other, pal, TRUE);
    EXPECT_FALSE(DeleteObject(pal));
    ReleaseDC(nullptr, other);
    EXPECT_TRUE(DeleteObject(pal));
}

TEST_F(Gdi, BitmapDescribesItself) {
    // Five pixels are 15 bytes, padded to 16, for three rows.
    std::vector<BYTE> dib = Dib(24, 5, 3, {}, std::vector<BYTE>(16 * 3));
    HBITMAP bm = Bitmap(dc, dib);
    ASSERT_NE(bm, nullptr);
    BITMAP desc{};
    // A null buffer asks for the size needed; a buffer one byte too short gets nothing.
    EXPECT_EQ(GetObject(bm, 0, nullptr), int(sizeof(BITMAP)));
    EXPECT_EQ(GetObject(bm, sizeof desc - 1, &desc), 0);
    ASSERT_EQ(GetObject(bm, sizeof desc, &desc), int(sizeof desc));
    EXPECT_EQ(desc.bmType, 0);
    EXPECT_EQ(desc.bmWidth, 5);
    EXPECT_EQ(desc.bmHeight, 3);
    EXPECT_EQ(desc.bmWidthBytes, 16); // 15 bytes rounded to a word
    EXPECT_EQ(desc.bmPlanes, 1);
    EXPECT_EQ(desc.bmBitsPixel, 24);
    EXPECT_EQ(desc.bmBits, nullptr);

    // A query with biBitCount 0 gives the bitmap's format without a colour table.
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    // A marker in the colour entry, checked afterwards to show that the query writes the header
    // only.
    bi.bmiColors[0] = RGBQUAD{9, 9, 9, 9};
    EXPECT_EQ(GetDIBits(dc, bm, 0, 3, nullptr, &bi, DIB_RGB_COLORS), 3);
    EXPECT_EQ(bi.bmiHeader.biWidth, 5);
    EXPECT_EQ(bi.bmiHeader.biHeight, 3);
    EXPECT_EQ(bi.bmiHeader.biBitCount, 24);
    // Three rows of 16 bytes.
    EXPECT_EQ(bi.bmiHeader.biSizeImage, 48u);
    EXPECT_EQ(bi.bmiColors[0].rgbRed, 9);

    EXPECT_TRUE(DeleteObject(bm));
    EXPECT_EQ(GetObject(bm, sizeof desc, &desc), 0);
    // A deleted bitmap no longer answers either kind of query.
    EXPECT_EQ(GetDIBits(dc, bm, 0, 3, nullptr, &bi, DIB_RGB_COLORS), 0);
}

// Source pixels and the colours expected for them. RGBQUAD starts with blue, so a table entry {1,
// 2, 3, 0} appears as 1, 2, 3 in the expected bytes.
struct PixelCase {
    const char* what;
    WORD bits;
    std::vector<RGBQUAD> table;
    std::vector<BYTE> row; // one row of two pixels, padded
    BYTE expected[6];      // the two pixels as 24-bit blue, green, red
};

TEST_F(Gdi, DibPixelsBecomeColours) {
    // Pixels are read from the highest bits down: 0x40 is 01 in its top two bits, so entry 0, then
    // entry 1. The 16-bit values have their low byte first: FF 7F is 0x7FFF, white, and 00 7C is
    // 0x7C00, which is red only.
    const PixelCase cases[] = {
        {"1 bit", 1, {{1, 2, 3, 0}, {4, 5, 6, 0}}, {0x40, 0, 0, 0}, {1, 2, 3, 4, 5, 6}},
        {"4 bits, index beyond the table is black", 4, {{1, 2, 3, 0}}, {0x05, 0, 0, 0}, {1, 2, 3, 0, 0, 0}},
        {"8 bits", 8, {{1, 2, 3, 0}, {7, 8, 9, 0}}, {1, 0, 0, 0}, {7, 8, 9, 1, 2, 3}},
        {"16 bits, five bits each", 16, {}, {0xFF, 0x7F, 0x00, 0x7C}, {255, 255, 255, 0, 0, 255}},
        {"24 bits", 24, {}, {1, 2, 3, 4, 5, 6, 0, 0}, {1, 2, 3, 4, 5, 6}},
        {"32 bits", 32, {}, {1, 2, 3, 99, 4, 5, 6, 99}, {1, 2, 3, 4, 5, 6}},
    };
    for (const PixelCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BYTE> dib = Dib(c.bits, 2, 1, c.table, c.row);
        HBITMAP bm = Bitmap(dc, dib);
        ASSERT_NE(bm, nullptr);
        std::vector<BYTE> rows = Rows24(dc, bm, 2, 1);
        // Only the six colour bytes are compared; the row has two more of padding.
        EXPECT_EQ(std::vector<BYTE>(rows.begin(), rows.begin() + 6),
                  std::vector<BYTE>(c.expected, c.expected + 6));
        EXPECT_TRUE(DeleteObject(bm));
    }
}

TEST_F(Gdi, GetDIBitsGivesEveryDepth) {
    // Two pixels: pure blue and near-white.
    std::vector<BYTE> dib = Dib(24, 2, 1, {}, {255, 0, 0, 250, 251, 252, 0, 0});
    HBITMAP bm = Bitmap(dc, dib);
    struct Case {
        WORD bits;
        std::vector<BYTE> row;
    };
    // At 16 bits pure blue keeps its top five bits, 0x001F, stored as 1F 00. The near-white values
    // 250, 251 and 252 all become 31, so the pixel is 0x7FFF. Each row is written out with its
    // padding, and its length is also the expected biSizeImage.
    const Case cases[] = {
        {1, {0x40, 0, 0, 0}},           // black, white
        {4, {0xCF, 0, 0, 0}},           // standard blue 12, white 15
        {8, {0xFC, 0xFF, 0, 0}},        // static blue 252, white 255
        {16, {0x1F, 0x00, 0xFF, 0x7F}}, // 5-5-5
        {32, {255, 0, 0, 0, 250, 251, 252, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        // At 8 bits and below GetDIBits also writes a colour table after the header. BITMAPINFO
        // has room for a single entry, so the buffer is made for 256.
        std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
        auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
        bi->bmiHeader.biSize = sizeof bi->bmiHeader;
        bi->bmiHeader.biWidth = 2;
        bi->bmiHeader.biHeight = 1;
        bi->bmiHeader.biPlanes = 1;
        bi->bmiHeader.biBitCount = c.bits;
        // Filled with a value other than zero, so that the zero padding expected below must really
        // have been written.
        std::vector<BYTE> row(c.row.size(), 0xAA);
        EXPECT_EQ(GetDIBits(dc, bm, 0, 1, row.data(), bi, DIB_RGB_COLORS), 1);
        EXPECT_EQ(row, c.row);
        EXPECT_EQ(bi->bmiHeader.biSizeImage, c.row.size());
    }
    // Rows beyond the bitmap are not copied; usage and compression that the subset lacks fail.
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, 1, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    BYTE row[8];
    // The bitmap has one row, number 0, so starting at row 1 finds nothing to copy.
    EXPECT_EQ(GetDIBits(dc, bm, 1, 1, row, &bi, DIB_RGB_COLORS), 0);
    EXPECT_EQ(GetDIBits(dc, bm, 0, 1, row, &bi, DIB_PAL_COLORS), 0);
    bi.bmiHeader.biCompression = BI_RLE8;
    EXPECT_EQ(GetDIBits(dc, bm, 0, 1, row, &bi, DIB_RGB_COLORS), 0);
    EXPECT_EQ(GetDIBits(nullptr, bm, 0, 1, row, &bi, DIB_RGB_COLORS), 0);
    EXPECT_TRUE(DeleteObject(bm));
}

TEST_F(Gdi, CreateDIBitmapRefusesWhatItCannotRead) {
    std::vector<BYTE> dib = Dib(24, 2, 1, {}, std::vector<BYTE>(8));
    // Both pointers refer to the start of the same block, so the width and height set at the end
    // change the DIB itself.
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
    auto* bi = reinterpret_cast<BITMAPINFO*>(dib.data());
    const BYTE* bits = dib.data() + sizeof(BITMAPINFOHEADER);
    // Each call spoils one argument and leaves the others good, so every refusal has a single
    // cause.
    EXPECT_EQ(CreateDIBitmap(nullptr, h, CBM_INIT, bits, bi, DIB_RGB_COLORS), nullptr);
    EXPECT_EQ(CreateDIBitmap(dc, nullptr, CBM_INIT, bits, bi, DIB_RGB_COLORS), nullptr);
    EXPECT_EQ(CreateDIBitmap(dc, h, CBM_INIT, nullptr, bi, DIB_RGB_COLORS), nullptr);
    EXPECT_EQ(CreateDIBitmap(dc, h, CBM_INIT, bits, nullptr, DIB_RGB_COLORS), nullptr);
    EXPECT_EQ(CreateDIBitmap(dc, h, CBM_INIT, bits, bi, DIB_PAL_COLORS), nullptr);
    // Without CBM_INIT the bitmap is made black.
    HBITMAP blank = CreateDIBitmap(dc, h, 0, nullptr, nullptr, DIB_RGB_COLORS);
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(Rows24(dc, blank, 2, 1), std::vector<BYTE>(8, 0));
    EXPECT_TRUE(DeleteObject(blank));
    // Too many pixels for memory.
    h->biWidth = 1 << 20;
    h->biHeight = 1 << 20;
    EXPECT_EQ(CreateDIBitmap(dc, h, 0, nullptr, nullptr, DIB_RGB_COLORS), nullptr);
}

} // namespace
