// Tiling patterns: the tile image that SetFillPattern makes from the host's rows, the pattern
// and resources objects the page end writes, the limits of a page, and a hatched fill as poppler
// and mupdf paint it.
#include "PageExtrasSupport.h"
#include "RenderSupport.h"

namespace pdfwriter_test {
namespace {

namespace fs = std::filesystem;
using render::Rgb;

// Rows of the host's tile form: (width + 7) / 8 bytes made even, top row first; every byte
// distinct, so that a row taken from the wrong place shows.
std::vector<BYTE> TileRows(int32_t width, int32_t height) {
    // A width of 9 needs 2 bytes, already even; a width of 17 needs 3 and gets 4; a width of 8
    // needs 1 and gets 2.
    size_t bytes = (static_cast<size_t>(width) + 7) / 8;
    bytes += bytes % 2;
    std::vector<BYTE> rows(bytes * static_cast<size_t>(height));
    for (size_t i = 0; i < rows.size(); ++i) {
        // The step of 3 is odd, so values stay distinct for 256 bytes even after they wrap. The
        // largest tile made here, 24 x 24, has 96.
        rows[i] = static_cast<BYTE>(0x11 + 3 * i);
    }
    return rows;
}

// The finished document, with the number of its pattern object so that callers can find the
// objects around it.
struct Written {
    std::string text;
    int patternObject = 0;
};

// One page with priorImages small DIBs and then one pattern of the size given.
Written WritePattern(int32_t width, int32_t height, int priorImages) {
    SeekStream out;
    CPDFExport writer;
    EXPECT_EQ(writer.BeginDocument(&out, 0, 0, 100, 100, 1), S_OK);
    TestDib dib(2, 2, 24);
    // Each prior image takes one place in the page's image list and so raises the number in the
    // tile's name: after 11 of them the tile is Im11.
    for (int i = 0; i < priorImages; ++i) {
        EXPECT_EQ(writer.DrawDib(0, 0, 1, 1, dib.Info(), dib.Size(), 0, false), S_OK);
    }
    const std::vector<BYTE> rows = TileRows(width, height);
    EXPECT_EQ(writer.SetFillPattern(1, 0xFFFFFF, 0, width, height, rows.data()), S_OK);
    EXPECT_EQ(writer.EndPage(), S_OK);
    Written w;
    // EndPage writes the pattern last, so its number is one below the next free one. This must be
    // read after EndPage, which assigns the numbers.
    w.patternObject = writer.nextObjectNumber - 1;
    EXPECT_EQ(writer.EndDocument(), S_OK);
    w.text = out.Text();
    return w;
}

TEST(PatternsTest, CellMatrixAndLengthFollowTheTileSize) {
    struct Case {
        int32_t width, height;
        int priorImages;
        const char* bbox;
        const char* steps;
        const char* paint;
        int length;
    };
    // A cell is half the tile's size in pixels, rounded down: 9 x 7 gives 4 x 3. The length
    // follows the digits in the stream: 56 bytes for "4 0 0 4" with Im0, one more for Im11, two
    // more when both sides are 12.
    const Case cases[] = {
        {8, 8, 0, "[ 0 0 4 4 ]", "/XStep 4\r\n/YStep 4\r\n", "4 0 0 4 0 0 cm\r\n/Im0 Do\r\n", 56},
        {16, 16, 11, "[ 0 0 8 8 ]", "/XStep 8\r\n/YStep 8\r\n", "8 0 0 8 0 0 cm\r\n/Im11 Do\r\n", 57},
        {24, 24, 0, "[ 0 0 12 12 ]", "/XStep 12\r\n/YStep 12\r\n", "12 0 0 12 0 0 cm\r\n/Im0 Do\r\n", 58},
        {9, 7, 0, "[ 0 0 4 3 ]", "/XStep 4\r\n/YStep 3\r\n", "4 0 0 3 0 0 cm\r\n/Im0 Do\r\n", 56},
        // A tile of one pixel keeps a cell of one unit: a pattern's cell cannot be empty.
        {1, 5, 0, "[ 0 0 1 2 ]", "/XStep 1\r\n/YStep 2\r\n", "1 0 0 2 0 0 cm\r\n/Im0 Do\r\n", 56},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        const Written w = WritePattern(c.width, c.height, c.priorImages);
        const Document doc(w.text);
        const std::string pattern = doc.Object(w.patternObject);
        EXPECT_NE(pattern.find(PdfFormat("<<\r\n/Type /Pattern\r\n/PatternType 1\r\n/Resources %d 0 R\r\n"
                                         "/PaintType 1\r\n/TilingType 1\r\n/BBox %s\r\n%s/Length %d\r\n>>\r\n"
                                         "stream\r\n",
                                         w.patternObject - 1, c.bbox, c.steps, c.length)),
                  std::string::npos)
            << pattern;
        // StreamData leaves off the last line break, but /Length counts it, so it is put back
        // before the sizes are compared.
        const std::string data = doc.StreamData(w.patternObject) + "\r\n";
        EXPECT_EQ(data, std::string("q\r\n/DeviceRGB cs 0 0 0 scn\r\n") + c.paint + "Q\r\n");
        EXPECT_EQ(data.size(), static_cast<size_t>(c.length));
        // The resources name the tile image, the object written just before them.
        const int tileObject = w.patternObject - 3;
        // An image takes two numbers, then come the resources and the pattern. Without prior
        // images these are 12 and 13, 14, and 15, so the tile is three below the pattern.
        EXPECT_NE(
            doc.Object(w.patternObject - 1)
                .find(PdfFormat("/ProcSet [/PDF /ImageB ]\r\n/XObject<<\r\n/Im%d %d 0 R\r\n>>\r\n>>\r\n",
                                c.priorImages, tileObject)),
            std::string::npos);
        const std::string tile = doc.Object(tileObject);
        EXPECT_NE(tile.find(PdfFormat("/Width %d\r\n/Height %d\r\n/BitsPerComponent 1\r\n/ImageMask true\r\n",
                                      c.width, c.height)),
                  std::string::npos)
            << tile;
        EXPECT_NE(doc.Object(9).find(PdfFormat("/Pattern <<\r\n/P1 %d 0 R\r\n>>\r\n", w.patternObject)),
                  std::string::npos);
        // The pattern is the last object of the file; ending the document adds none after it.
        EXPECT_EQ(doc.XrefOffsets().size(), static_cast<size_t>(w.patternObject + 1));
    }
}

TEST(PatternsTest, TileRowsAreCopiedBottomUpAtTheirSourceLength) {
    struct Case {
        int32_t width;
        size_t sourceBytes;
    };
    // Source rows are padded to 2 bytes and DIB rows to 4. Widths 9, 8 and 33 therefore need
    // padding added (33 goes from 6 bytes to 8), while 17 and 64 have equal lengths in both forms.
    const Case cases[] = {{9, 2}, {17, 4}, {8, 2}, {33, 6}, {64, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const int32_t height = 3;
        // The caller's buffer is exactly as long as its rows, so that a read past it is caught.
        const std::vector<BYTE> rows = TileRows(c.width, height);
        ASSERT_EQ(rows.size(), c.sourceBytes * height);
        SeekStream out;
        CPDFExport writer;
        ASSERT_EQ(writer.BeginDocument(&out, 0, 0, 100, 100, 1), S_OK);
        ASSERT_EQ(writer.SetFillPattern(1, 0xFFFFFF, 0, c.width, height, rows.data()), S_OK);
        const ImageRecord& image = writer.pageRecords[0].images[0];
        const size_t stride = (static_cast<size_t>(c.width) + 31) / 32 * 4;
        // The 48 bytes are the 40-byte header and two colour entries of 4 bytes. For width 9 the
        // total is 3 * 4 + 48 = 60.
        ASSERT_EQ(image.dibSize, static_cast<int32_t>(stride * height + 48));
        EXPECT_TRUE(image.imageMask);
        BITMAPINFOHEADER h;
        std::memcpy(&h, image.dib, sizeof(h));
        EXPECT_EQ(h.biSize, 40u);
        EXPECT_EQ(h.biWidth, c.width);
        EXPECT_EQ(h.biHeight, height);
        EXPECT_EQ(h.biBitCount, 1);
        EXPECT_EQ(h.biClrUsed, 2u);
        // The length is passed to the string constructor because the bytes begin with zeros;
        // without it the expected text would end at once. Entry 0 is black and entry 1 white.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.dib) + 40, 8),
                  std::string("\0\0\0\0\xFF\xFF\xFF\0", 8));
        for (int32_t k = 0; k < height; ++k) {
            // Source row k lies at height - 1 - k in the DIB: with three rows, the top one is
            // stored last.
            const BYTE* row = image.dib + 48 + (height - 1 - k) * stride;
            EXPECT_EQ(std::memcmp(row, rows.data() + k * c.sourceBytes, c.sourceBytes), 0) << "row " << k;
            // The bytes beyond the source row must be zero, not the start of the next row. For
            // width 9 these are bytes 2 and 3.
            for (size_t b = c.sourceBytes; b < stride; ++b) {
                EXPECT_EQ(row[b], 0);
            }
        }
        ASSERT_EQ(writer.EndPage(), S_OK);
    }
}

TEST(PatternsTest, NamesCountPerPageAndTheSixtyFourthIsRefused) {
    SeekStream out;
    CPDFExport writer;
    ASSERT_EQ(writer.BeginDocument(&out, 0, 0, 100, 100, 2), S_OK);
    const std::vector<BYTE> rows = TileRows(8, 8);
    for (int i = 0; i < 63; ++i) {
        ASSERT_EQ(writer.SetFillPattern(1, 0xFFFFFF, 0, 8, 8, rows.data()), S_OK) << i;
    }
    // S_FALSE is a success code, so a caller that tests only for failure would not notice that the
    // pattern was refused.
    EXPECT_EQ(writer.SetFillPattern(1, 0xFFFFFF, 0, 8, 8, rows.data()), S_FALSE);
    EXPECT_EQ(writer.pageRecords[0].patternCount, 63);
    // The refused call must not leave its tile image behind, or the page would write an image that
    // no pattern uses.
    EXPECT_EQ(writer.pageRecords[0].imageCount, 63);
    ASSERT_EQ(writer.EndPage(), S_OK);
    ASSERT_EQ(writer.SetFillPattern(1, 0xFFFFFF, 0, 8, 8, rows.data()), S_OK);
    // Switching the pattern off needs no tile: zero sizes and null rows are accepted, and the
    // content goes back to /DeviceRGB.
    ASSERT_EQ(writer.SetFillPattern(0, 0xFFFFFF, 0, 0, 0, nullptr), S_OK);
    ASSERT_EQ(writer.EndPage(), S_OK);
    ASSERT_EQ(writer.EndDocument(), S_OK);
    const Document doc(out.Text());
    const std::string first = doc.Content(10).substr(std::strlen(InitialState()));
    // Searching backwards from position 0 can match only at the start, so this is a test for a
    // prefix.
    EXPECT_EQ(first.rfind("/Pattern cs\r\n/P1 scn\r\n/Pattern cs\r\n/P2 scn\r\n", 0), 0u);
    EXPECT_NE(first.find("/P63 scn\r\n"), std::string::npos);
    EXPECT_EQ(first.find("/P64"), std::string::npos);
    EXPECT_EQ(doc.Content(13).substr(std::strlen(InitialState())),
              "/Pattern cs\r\n/P1 scn\r\n/DeviceRGB cs\r\n");
    // Two pages without extras have entries 0 to 14. Each of the 64 patterns adds four objects:
    // two for its image, one for the resources and one for itself.
    EXPECT_EQ(doc.XrefOffsets().size(), 15u + 63 * 4 + 4);
}

TEST(PatternsTest, PatternsFollowThePageImages) {
    SeekStream out;
    CPDFExport writer;
    ASSERT_EQ(writer.BeginDocument(&out, 0, 0, 100, 100, 1), S_OK);
    TestDib dib(2, 2, 24);
    ASSERT_EQ(writer.DrawDib(0, 0, 1, 1, dib.Info(), dib.Size(), 0, false), S_OK);
    ASSERT_EQ(writer.DrawDib(0, 0, 1, 1, dib.Info(), dib.Size(), 0, false), S_OK);
    const std::vector<BYTE> rows = TileRows(8, 8);
    ASSERT_EQ(writer.SetFillPattern(1, 0xFFFFFF, 0, 8, 8, rows.data()), S_OK);
    ASSERT_EQ(writer.SetFillPattern(1, 0xFFFFFF, 0, 8, 8, rows.data()), S_OK);
    // tileImage is a zero-based index into the page's image list, which tiles share with drawn
    // images. The two DIBs hold 0 and 1.
    EXPECT_EQ(writer.pageRecords[0].patterns[0].tileImage, 2);
    EXPECT_EQ(writer.pageRecords[0].patterns[1].tileImage, 3);
    ASSERT_EQ(writer.EndPage(), S_OK);
    ASSERT_EQ(writer.EndDocument(), S_OK);
    const Document doc(out.Text());
    // Images 12 to 19 (two numbers each), then resources and pattern 20, 21 and 22, 23.
    EXPECT_NE(doc.Object(20).find("/Im2 16 0 R"), std::string::npos);
    // Image index 3 is object 12 + 2 * 3 = 18.
    EXPECT_NE(doc.Object(22).find("/Im3 18 0 R"), std::string::npos);
    EXPECT_NE(doc.Object(9).find("/Pattern <<\r\n/P1 21 0 R\r\n/P2 23 0 R\r\n>>\r\n"), std::string::npos)
        << doc.Object(9);
    // The tiles are listed among the page's own images too, as im2 and im3 in lower case; the
    // pattern's resources spell the name Im.
    EXPECT_NE(doc.Object(9).find("/im2 16 0 R\r\n/im3 18 0 R\r\n"), std::string::npos);
    EXPECT_EQ(doc.XrefOffsets().size(), 24u);
}

TEST(PatternsTest, BadTilesAreRefused) {
    const std::vector<BYTE> rows = TileRows(8, 8);
    struct Case {
        const char* name;
        int32_t width, height;
        const BYTE* rows;
        HRESULT expected;
    };
    // The rows hold only 16 bytes, so the huge tile has to be refused from its sizes alone, before
    // any row is read. Its byte count would not fit in 32 bits.
    const Case cases[] = {
        {"no rows", 8, 8, nullptr, E_POINTER},
        {"no width", 0, 8, rows.data(), E_INVALIDARG},
        {"negative height", 8, -8, rows.data(), E_INVALIDARG},
        {"a tile too large for its image", 0x7FFFFFFF, 0x7FFFFFFF, rows.data(), E_INVALIDARG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SeekStream out;
        CPDFExport writer;
        ASSERT_EQ(writer.BeginDocument(&out, 0, 0, 100, 100, 1), S_OK);
        EXPECT_EQ(writer.SetFillPattern(1, 0xFFFFFF, 0, c.width, c.height, c.rows), c.expected);
        // A refused tile leaves neither a pattern nor an image in the page's record.
        EXPECT_EQ(writer.pageRecords[0].patternCount, 0);
        EXPECT_EQ(writer.pageRecords[0].imageCount, 0);
    }
    CPDFExport notBegun;
    // Without a document both switching on and switching off fail, even with a valid tile.
    EXPECT_EQ(notBegun.SetFillPattern(1, 0xFFFFFF, 0, 8, 8, rows.data()), E_FAIL);
    EXPECT_EQ(notBegun.SetFillPattern(0, 0xFFFFFF, 0, 8, 8, rows.data()), E_FAIL);
}

class PatternsReaderTest : public ReaderTest {};

TEST_F(PatternsReaderTest, HatchedFillPaintsBlackStripes) {
    // A 32 x 32 tile whose left 16 pixels are 0 (painted) and right 16 are 1: a cell of 16
    // units with black on its left 8 units, repeated from the page's origin.
    std::vector<BYTE> rows;
    for (int y = 0; y < 32; ++y) {
        rows.insert(rows.end(), {0x00, 0x00, 0xFF, 0xFF});
    }
    SeekStream out;
    CPDFExport writer;
    ASSERT_EQ(writer.BeginDocument(&out, 0, 0, 200, 100, 1), S_OK);
    ASSERT_EQ(writer.SetFillPattern(1, 0xFFFFFF, 0, 32, 32, rows.data()), S_OK);
    // The box begins at x = 16, a multiple of the cell, and is 160 units wide, so it holds ten
    // whole cells. It spans y from 20 to 80, the same distance from both page edges, so the
    // direction in which a renderer counts rows does not matter.
    const double box[] = {16, 20, 176, 20, 176, 80, 16, 80};
    ASSERT_EQ(writer.Polygon(box, 4), S_OK);
    ASSERT_EQ(writer.SetFillPattern(0, 0xFFFFFF, 0, 0, 0, nullptr), S_OK);
    ASSERT_EQ(writer.EndPage(), S_OK);
    ASSERT_EQ(writer.EndDocument(), S_OK);
    const fs::path pdf = Save(out, "hatch.pdf");
    ExpectQpdfClean(pdf);

    const Rgb black{0, 0, 0}, white{255, 255, 255};
    for (const render::Renderer& renderer : render::Renderers()) {
        SCOPED_TRACE(renderer.name);
        render::Image image;
        std::string error;
        ASSERT_TRUE(render::Render(renderer, pdf, scratch, &image, &error)) << error;
        for (int y : {30, 50, 70}) {
            for (int x = 20; x < 176; x += 16) {
                // Samples sit in the middle of the stripes, away from smoothed edges: 20 is 4
                // units into its cell, in the black half, and 28 is 12 units in, in the white
                // half. The last pair is 164 and 172, still inside the box.
                EXPECT_LE(render::Difference(image.At(x, y), black), 8) << x << "," << y;
                EXPECT_LE(render::Difference(image.At(x + 8, y), white), 8) << x + 8 << "," << y;
            }
        }
        // Outside the shape nothing is painted.
        for (int x : {4, 20, 36, 188}) {
            // Rows 10 and 90 lie below and above the box. Columns 4, 20 and 36 would be black
            // there if the pattern spread past the shape.
            EXPECT_LE(render::Difference(image.At(x, 10), white), 8) << x;
            EXPECT_LE(render::Difference(image.At(x, 90), white), 8) << x;
        }
    }
}

} // namespace
} // namespace pdfwriter_test
