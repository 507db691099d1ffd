// Images of a page: what DrawDib queues and refuses, the image objects the page end writes for
// every depth (Flate and JBIG2), and what pdfimages, poppler and mupdf make of them.
#include "PageExtrasSupport.h"
#include "PdfJbig2.h"
#include "RenderSupport.h"
#include "Jbig2DecodeSupport.h"

#include <limits>

namespace pdfwriter_test {
namespace {

namespace fs = std::filesystem;
using render::Rgb;

const std::array<BYTE, 3> kBlack{0, 0, 0}, kWhite{255, 255, 255};

// One page of 200 x 100 points holding the DIBs given, each placed in the box given; the
// document is ended and read back. A 1-page document without layers or draw modes numbers its
// page 9, 10, 11 and its extras from 12.
struct Placed {
    // Borrowed: the DIB must live until WriteImages returns.
    TestDib* dib;
    double x0, y0, x1, y1;
    bool transparent;
};
Document WriteImages(SeekStream& out, const std::vector<Placed>& images, int32_t monoCompression = 1,
                     bool drawModes = false) {
    // The field and EnableDrawModes are set before BeginDocument. Failures are EXPECTs because a
    // function that returns a value cannot use ASSERT, so a Document comes back even from a failed
    // run. The default monoCompression of 1 gives JBIG2 for bi-level images; 0 and 2 give Flate,
    // as the tests below show.
    CPDFExport writer;
    writer.monoCompression = monoCompression;
    if (drawModes) {
        writer.EnableDrawModes();
    }
    EXPECT_EQ(writer.BeginDocument(&out, 0, 0, 200, 100, 1), S_OK);
    for (const Placed& p : images) {
        EXPECT_EQ(
            writer.DrawDib(p.x0, p.y0, p.x1, p.y1, p.dib->Info(), p.dib->Size(), 0xCC0020, p.transparent),
            S_OK);
    }
    EXPECT_EQ(writer.EndPage(), S_OK);
    EXPECT_EQ(writer.EndDocument(), S_OK);
    return Document(out.Text());
}

// The value of an image's length object (the number after its "n 0 obj" line).
long LengthValue(const Document& doc, int lengthObject) {
    // An image's /Length refers to a separate object, so that object is looked up by number. The +
    // 5 skips "obj" and the line end, strtol stops at the next non-digit, and -1 stands for an
    // object not found.
    const std::string o = doc.Object(lengthObject);
    const size_t at = o.find("obj\r\n");
    return at == std::string::npos ? -1 : std::strtol(o.c_str() + at + 5, nullptr, 10);
}

TEST(ImagesTest, TrueColourRowsAreRgbTopRowFirstWithWhiteKeyed) {
    TestDib dib(2, 2, 24);
    // Top row: blue 1, green 2, red 3; bottom row: blue 4, green 5, red 6.
    const BYTE top[] = {1, 2, 3, 1, 2, 3}, bottom[] = {4, 5, 6, 4, 5, 6};
    // A 24-bit DIB stores blue, green, red, so the 1, 2, 3 put in here must come out as 3, 2, 1.
    // Two pixels take 6 bytes, and DIB rows are padded to 8; the 12 bytes expected below show that
    // the padding is left out.
    std::memcpy(dib.Row(0), top, 6);
    std::memcpy(dib.Row(1), bottom, 6);
    SeekStream out;
    const Document doc = WriteImages(out, {{&dib, 10, 10, 50, 50, false}});
    const std::string image = doc.Object(12);
    EXPECT_NE(image.find("/Type /XObject\r\n/Subtype /Image\r\n/Name /im0\r\n/Filter /FlateDecode\r\n"
                         "/Width 2\r\n/Height 2\r\n/BitsPerComponent 8\r\n/ColorSpace /DeviceRGB\r\n"
                         "/Mask [255 255 255 255 255 255]\r\n/Length 13 0 R\r\n>>\r\nstream\r\n"),
              std::string::npos)
        << image;
    bool ok = false;
    EXPECT_EQ(Inflate(doc.StreamData(12), &ok),
              std::string("\x03\x02\x01\x03\x02\x01\x06\x05\x04\x06\x05\x04", 12));
    EXPECT_TRUE(ok);
    EXPECT_EQ(LengthValue(doc, 13), static_cast<long>(doc.StreamData(12).size()));
    // rfind with position 0 is a test for a prefix: object 14 must not exist. The 14 table entries
    // are then 0, the free one, and 1 to 13, the last being the length object.
    EXPECT_EQ(doc.Object(14).rfind("14 0 obj", 0), std::string::npos); // no palette object
    EXPECT_EQ(doc.XrefOffsets().size(), 14u);
}

TEST(ImagesTest, DibsTheWriterDoesNotPlaceAreIgnored) {
    struct Case {
        const char* name;
        int32_t width, height;
        int bits;
    };
    // These are well formed but outside what is placed, so DrawDib answers S_OK and queues
    // nothing, in contrast to the malformed blocks of the next test, which get an error.
    const Case cases[] = {
        {"one pixel wide", 1, 10, 24}, {"one pixel high", 10, 1, 24}, {"top-down", 10, -10, 24},
        {"16-bit", 10, 10, 16},        {"32-bit", 10, 10, 32},        {"2-bit", 10, 10, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDib dib(c.width, c.height < 0 ? -c.height : c.height, c.bits);
        // TestDib is built with a positive height; the sign goes into the header afterwards, as a
        // negative biHeight is how a DIB says that its rows run from the top down.
        dib.Header().biHeight = c.height;
        SeekStream out;
        CPDFExport writer;
        ASSERT_EQ(writer.BeginDocument(&out, 0, 0, 100, 100, 1), S_OK);
        EXPECT_EQ(writer.DrawDib(0, 0, 10, 10, dib.Info(), dib.Size(), 0, false), S_OK);
        EXPECT_EQ(writer.pageRecords[0].imageCount, 0);
    }
}

TEST(ImagesTest, MalformedDibsAreRefusedWithoutReadingPastThem) {
    struct Case {
        const char* name;
        void (*spoil)(TestDib&, int32_t& size);
        HRESULT expected;
    };
    const Case cases[] = {
        {"size below the header", [](TestDib&, int32_t& size) { size = 39; }, E_INVALIDARG},
        {"negative size", [](TestDib&, int32_t& size) { size = -1; }, E_INVALIDARG},
        {"rows cut short", [](TestDib&, int32_t& size) { size -= 1; }, E_INVALIDARG},
        {"header size beyond the block", [](TestDib& d, int32_t& size) { d.Header().biSize = size + 1; },
         E_INVALIDARG},
        {"core header size", [](TestDib& d, int32_t&) { d.Header().biSize = 12; }, E_INVALIDARG},
        {"colour count beyond the block", [](TestDib& d, int32_t&) { d.Header().biClrUsed = 1000; },
         E_INVALIDARG},
        // One check for every back end: more colours than 8 bits can name, and encoded rows.
        {"257 colours at 8 bits", [](TestDib& d, int32_t&) { d.Header().biClrUsed = 257; }, E_INVALIDARG},
        {"colour count 0x4001", [](TestDib& d, int32_t&) { d.Header().biClrUsed = 0x4001; }, E_INVALIDARG},
        {"run-length rows", [](TestDib& d, int32_t&) { d.Header().biCompression = BI_RLE8; }, E_INVALIDARG},
        {"width whose rows overflow", [](TestDib& d, int32_t&) { d.Header().biWidth = 0x7FFFFFFF; },
         E_INVALIDARG},
        {"height beyond the block", [](TestDib& d, int32_t&) { d.Header().biHeight = 0x7FFFFFFF; },
         E_INVALIDARG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDib dib(16, 4, 8, GreyRamp());
        int32_t size = dib.Size();
        c.spoil(dib, size);
        // The block handed over is exactly size bytes long, so that a read past it is caught.
        std::vector<BYTE> block(dib.Bytes().begin(),
                                dib.Bytes().begin() +
                                    std::min<int32_t>(std::max<int32_t>(size, 0), dib.Size()));
        SeekStream out;
        CPDFExport writer;
        ASSERT_EQ(writer.BeginDocument(&out, 0, 0, 100, 100, 1), S_OK);
        const BYTE* start = block.empty() ? dib.Bytes().data() : block.data();
        EXPECT_EQ(writer.DrawDib(0, 0, 10, 10, reinterpret_cast<const BITMAPINFO*>(start), size, 0, false),
                  c.expected);
        EXPECT_EQ(writer.pageRecords[0].imageCount, 0);
    }
}

TEST(ImagesTest, NoPageToDrawOn) {
    TestDib dib(4, 4, 24);
    CPDFExport notBegun;
    EXPECT_EQ(notBegun.DrawDib(0, 0, 10, 10, dib.Info(), dib.Size(), 0, false), E_FAIL);
    SeekStream out;
    CPDFExport writer;
    ASSERT_EQ(writer.BeginDocument(&out, 0, 0, 100, 100, 1), S_OK);
    EXPECT_EQ(writer.DrawDib(0, 0, 10, 10, nullptr, 100, 0, false), E_POINTER);
    // A box that is not finite, or whose size overflows, places nothing.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(writer.DrawDib(nan, 0, 10, 10, dib.Info(), dib.Size(), 0, false), E_INVALIDARG);
    EXPECT_EQ(
        writer.DrawDib(0, 0, 10, std::numeric_limits<double>::infinity(), dib.Info(), dib.Size(), 0, false),
        E_INVALIDARG);
    EXPECT_EQ(writer.DrawDib(-1e308, 0, 1e308, 10, dib.Info(), dib.Size(), 0, false), E_INVALIDARG);
    EXPECT_EQ(writer.pageRecords[0].imageCount, 0);
    ASSERT_EQ(writer.EndPage(), S_OK);
    EXPECT_EQ(Document(out.Text()).Content(10), InitialState());
    // After the last announced page no page is open.
    EXPECT_EQ(writer.DrawDib(0, 0, 10, 10, dib.Info(), dib.Size(), 0, false), E_FAIL);
    EXPECT_EQ(writer.EndDocument(), S_OK);
}

TEST(ImagesTest, ColourSpacesAndPalettesByDepth) {
    std::vector<std::array<BYTE, 3>> notRamp = GreyRamp();
    // One entry off the grey ramp is enough to turn the image from DeviceGray into Indexed,
    // because its samples are no longer grey values themselves.
    notRamp[200] = {200, 0, 200};
    std::vector<std::array<BYTE, 3>> sixteen(16);
    for (int i = 0; i < 16; ++i) {
        sixteen[static_cast<size_t>(i)] = {static_cast<BYTE>(i * 16), static_cast<BYTE>(255 - i), 7};
    }
    struct Case {
        const char* name;
        int bits;
        std::vector<std::array<BYTE, 3>> table;
        const char* colourSpace;
        int paletteLength; // 0: no palette object
    };
    // A palette takes 3 bytes an entry: 256 * 3 = 768 and 16 * 3 = 48. It is the object after the
    // image (12) and its length (13), hence 14 0 R.
    const Case cases[] = {
        {"grey ramp", 8, GreyRamp(), "/ColorSpace /DeviceGray\r\n", 0},
        {"one entry changed", 8, notRamp, "/ColorSpace [ /Indexed /DeviceRGB 255 14 0 R ]\r\n", 768},
        {"4-bit", 4, sixteen, "/ColorSpace [ /Indexed /DeviceRGB 15 14 0 R ]\r\n", 48},
        {"1-bit", 1, {kBlack, kWhite}, "/ColorSpace /DeviceGray\r\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDib dib(8, 3, c.bits, c.table);
        SeekStream out;
        const Document doc = WriteImages(out, {{&dib, 0, 0, 80, 30, false}});
        const std::string image = doc.Object(12);
        EXPECT_NE(image.find(PdfFormat("/BitsPerComponent %d\r\n", c.bits == 4 || c.bits == 1 ? c.bits : 8)),
                  std::string::npos);
        EXPECT_NE(image.find(c.colourSpace), std::string::npos) << image;
        const size_t numbers = c.paletteLength > 0 ? 3 : 2;
        // Entries 0 to 11 stand for the free entry and the document without extras, then come
        // image, length and, if there is one, palette: 14 or 15 in total.
        EXPECT_EQ(doc.XrefOffsets().size(), 12u + numbers);
        if (c.paletteLength > 0) {
            EXPECT_NE(doc.Object(14).find(PdfFormat("<</Length %d>>\r\nstream\r\n", c.paletteLength)),
                      std::string::npos);
            const std::string palette = doc.StreamData(14);
            ASSERT_EQ(palette.size(), static_cast<size_t>(c.paletteLength));
            for (size_t i = 0; i < c.table.size(); ++i) {
                EXPECT_EQ(static_cast<BYTE>(palette[3 * i]), c.table[i][0]);
                EXPECT_EQ(static_cast<BYTE>(palette[3 * i + 1]), c.table[i][1]);
                EXPECT_EQ(static_cast<BYTE>(palette[3 * i + 2]), c.table[i][2]);
            }
        }
    }
}

TEST(ImagesTest, ShortColourTableReadsMissingEntriesAsBlack) {
    // Three entries given: the rows start after them, and the palette's other entries are black.
    TestDib dib(4, 2, 8, {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}}, 3);
    dib.Row(0)[0] = 2;
    SeekStream out;
    const Document doc = WriteImages(out, {{&dib, 0, 0, 40, 20, false}});
    const std::string palette = doc.StreamData(14);
    ASSERT_EQ(palette.size(), 768u);
    EXPECT_EQ(palette.substr(0, 12), std::string("\x0A\x14\x1E\x28\x32\x3C\x46\x50\x5A\0\0\0", 12));
    // Offset 9 is 3 given entries of 3 bytes; from there to the end at 768 the palette must be
    // zero.
    EXPECT_EQ(palette.find_first_not_of('\0', 9), std::string::npos);
    // Had the rows been looked for behind a full table of 256 entries, the index 2 put into the
    // first pixel would not turn up here. The explicit length keeps the zero bytes in the string.
    EXPECT_EQ(Inflate(doc.StreamData(12)), std::string("\x02\0\0\0\0\0\0\0", 8));
}

TEST(ImagesTest, BiLevelFlateSamplesMakeZeroTheDarkerEntry) {
    struct Case {
        const char* name;
        std::vector<std::array<BYTE, 3>> table;
        int32_t monoCompression;
        BYTE expected; // the first byte of the top row, given as 0xF0
    };
    const Case cases[] = {
        {"white, black", {kWhite, kBlack}, 0, 0x0F},
        {"black, white", {kBlack, kWhite}, 0, 0xF0},
        {"red, blue: red is the brighter", {{255, 0, 0}, {0, 0, 255}}, 0, 0x0F},
        {"white, red: tied in red, white is the brighter", {kWhite, {255, 0, 0}}, 0, 0x0F},
        {"black, blue: tied in red and green, blue is the brighter", {kBlack, {0, 0, 255}}, 0, 0xF0},
        {"equal entries: entry 1 is the paper", {{90, 90, 90}, {90, 90, 90}}, 0, 0xF0},
        {"setting 2 is written as Flate", {kWhite, kBlack}, 2, 0x0F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDib dib(8, 2, 1, c.table);
        dib.Row(0)[0] = 0xF0;
        SeekStream out;
        const Document doc = WriteImages(out, {{&dib, 0, 0, 80, 20, false}}, c.monoCompression);
        EXPECT_NE(doc.Object(12).find("/Filter /FlateDecode\r\n"), std::string::npos);
        const std::string data = Inflate(doc.StreamData(12));
        ASSERT_EQ(data.size(), 2u); // one byte a row
        EXPECT_EQ(static_cast<BYTE>(data[0]), c.expected);
    }
}

TEST(ImagesTest, EachBiLevelImageIsArrangedByItsOwnPalette) {
    TestDib whiteBlack(8, 2, 1, {kWhite, kBlack}), blackWhite(8, 2, 1, {kBlack, kWhite});
    // Equal bits under opposite palettes must come out as 0x0F and 0xF0, so a decision carried
    // over from the first image to the second would show. The images are objects 12 and 14, each
    // followed by its length.
    whiteBlack.Row(0)[0] = blackWhite.Row(0)[0] = 0xF0;
    SeekStream out;
    const Document doc =
        WriteImages(out, {{&whiteBlack, 0, 0, 10, 10, false}, {&blackWhite, 20, 0, 30, 10, false}}, 0);
    EXPECT_EQ(static_cast<BYTE>(Inflate(doc.StreamData(12))[0]), 0x0F);
    EXPECT_EQ(static_cast<BYTE>(Inflate(doc.StreamData(14))[0]), 0xF0);
}

TEST(ImagesTest, JbigImagesCodeTheDarkerEntryAsBlack) {
    struct Case {
        const char* name;
        std::vector<std::array<BYTE, 3>> table;
        bool complemented;
    };
    const Case cases[] = {
        {"black, white", {kBlack, kWhite}, true},
        {"white, black", {kWhite, kBlack}, false},
        {"white, red", {kWhite, {255, 0, 0}}, false},
        {"black, blue", {kBlack, {0, 0, 255}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 100 pixels wide: 16 bytes a row in memory, 13 of them image.
        TestDib dib(100, 3, 1, c.table);
        for (int y = 0; y < 3; ++y) {
            for (uint32_t k = 0; k < dib.Stride(); ++k) {
                dib.Row(y)[k] = static_cast<BYTE>(0x5A + 17 * y + k);
            }
        }
        std::vector<BYTE> original;
        for (int y = 0; y < 3; ++y) {
            original.insert(original.end(), dib.Row(y), dib.Row(y) + 13);
        }
        SeekStream out;
        const Document doc = WriteImages(out, {{&dib, 0, 0, 100, 3, false}});
        const std::string image = doc.Object(12);
        EXPECT_NE(image.find("/Filter /JBIG2Decode\r\n/Width 100\r\n/Height 3\r\n/BitsPerComponent 1\r\n"
                             "/ColorSpace /DeviceGray\r\n"),
                  std::string::npos)
            << image;
        EXPECT_EQ(image.find("/DecodeParms"), std::string::npos);
        const std::string data = doc.StreamData(12);
        EXPECT_EQ(LengthValue(doc, 13), static_cast<long>(data.size()));
        const kvjbig2test::DecodedPage page =
            kvjbig2test::DecodeJbig2(reinterpret_cast<const uint8_t*>(data.data()), data.size(), true);
        ASSERT_TRUE(page.ok);
        EXPECT_TRUE(page.problems.empty());
        ASSERT_EQ(page.width, 100u);
        ASSERT_EQ(page.height, 3u);
        for (size_t i = 0; i < original.size(); ++i) {
            BYTE want = c.complemented ? static_cast<BYTE>(~original[i]) : original[i];
            if (i % 13 == 12) {
                want &= 0xF0; // the pad bits of the last byte are cleared
            }
            EXPECT_EQ(page.rows[i], want) << "byte " << i;
        }
    }
}

TEST(ImagesTest, JbigEncoderRefusesWhatDoesNotDescribeRows) {
    BYTE rows[64] = {};
    BYTE* out = reinterpret_cast<BYTE*>(1);
    uint32_t length = 7;
    struct Case {
        const char* name;
        uint32_t width, height, stride;
        const BYTE* bits;
        BYTE** out;
        uint32_t* length;
        HRESULT expected;
    };
    // Each row spoils one argument of the call. 40 pixels need 5 bytes, more than the stride of 4;
    // a stride of 3 is enough for 8 pixels but is not a multiple of 4.
    const Case cases[] = {
        {"null bits", 8, 2, 4, nullptr, &out, &length, E_POINTER},
        {"null result", 8, 2, 4, rows, nullptr, &length, E_POINTER},
        {"null length", 8, 2, 4, rows, &out, nullptr, E_POINTER},
        {"no width", 0, 2, 4, rows, &out, &length, E_INVALIDARG},
        {"no height", 8, 0, 4, rows, &out, &length, E_INVALIDARG},
        {"stride not whole words", 8, 2, 3, rows, &out, &length, E_INVALIDARG},
        {"stride shorter than the width", 40, 2, 4, rows, &out, &length, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EncodeDibJbig2(c.width, c.height, c.stride, c.bits, c.out, c.length), c.expected);
    }
    EXPECT_EQ(EncodeRowsJbig2(8, 2, 6, TRUE, rows, &length), nullptr);
    // 16 rows of 4 bytes use up exactly the 64 bytes of rows. On success the caller owns the
    // buffer and gives it back through FreeJbig2Buffer.
    ASSERT_EQ(EncodeDibJbig2(32, 16, 4, rows, &out, &length), S_OK);
    EXPECT_GT(length, 0u);
    EXPECT_EQ(FreeJbig2Buffer(out), 0);
}

TEST(ImagesTest, DrawOperatorsAndNames) {
    struct Case {
        bool drawModes, transparent;
        const char* content;
    };
    // The /GS1 and /GS2 switches appear when draw modes are on and the image is transparent;
    // either one alone leaves the plain form. The box is drawn from (50, 25) to (10, 5), so cm
    // must get width 50 - 10 = 40, height 25 - 5 = 20 and origin (10, 5).
    const Case cases[] = {
        {true, true, "q\r\n40.00 0 0 20.00 10.00 5.00 cm\r\n/GS1 gs\r\n/im0 Do\r\n/GS2 gs\r\nQ\r\n"},
        {true, false, "q\r\n40.00 0 0 20.00 10.00 5.00 cm\r\n/im0 Do\r\nQ\r\n"},
        {false, true, "q\r\n40.00 0 0 20.00 10.00 5.00 cm\r\n/im0 Do\r\nQ\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.drawModes << c.transparent);
        TestDib dib(4, 4, 24);
        SeekStream out;
        CPDFExport writer;
        if (c.drawModes) {
            writer.EnableDrawModes();
        }
        ASSERT_EQ(writer.BeginDocument(&out, 0, 0, 100, 100, 1), S_OK);
        // The box comes reversed in both directions.
        ASSERT_EQ(writer.DrawDib(50, 25, 10, 5, dib.Info(), dib.Size(), 0, c.transparent), S_OK);
        // The content stream is numbered one after its page, as with 9 and 10 in a plain document.
        const int stream = writer.pageRecords[0].objectNumber + 1;
        ASSERT_EQ(writer.EndPage(), S_OK);
        const std::string content = Document(out.Text()).Content(stream);
        EXPECT_EQ(content.substr(std::strlen(InitialState())), c.content);
    }
}

TEST(ImagesTest, TwoImagesAreNamedByTheirIndexEverywhere) {
    // The first image needs two objects, 12 and 13, and has no palette, so the second starts at
    // 14. The index in a name has to agree in the content stream, in the image's /Name and in the
    // page's resources.
    TestDib first(4, 4, 24), second(8, 2, 8, GreyRamp());
    SeekStream out;
    const Document doc = WriteImages(out, {{&first, 0, 0, 10, 10, false}, {&second, 20, 20, 40, 30, false}});
    EXPECT_NE(doc.Content(10).find("/im0 Do"), std::string::npos);
    EXPECT_NE(doc.Content(10).find("/im1 Do"), std::string::npos);
    EXPECT_NE(doc.Object(12).find("/Name /im0\r\n"), std::string::npos);
    EXPECT_NE(doc.Object(14).find("/Name /im1\r\n"), std::string::npos);
    EXPECT_NE(doc.Object(9).find("/XObject <<\r\n/im0 12 0 R\r\n/im1 14 0 R\r\n>>\r\n"), std::string::npos)
        << doc.Object(9);
}

TEST(ImagesTest, RowsLongerThanTheContentBufferGoInPieces) {
    // 90,000 pixels of 3 bytes: a row of 270,000 bytes, more than the 256,000-byte buffer.
    const int32_t width = 90000;
    TestDib dib(width, 2, 24);
    for (int32_t x = 0; x < width; ++x) {
        // Low bytes of x in one row and high bytes in the other give a pattern in which a piece
        // lost or written twice would move the values behind it.
        dib.Row(0)[3 * x] = static_cast<BYTE>(x);          // blue
        dib.Row(1)[3 * x + 2] = static_cast<BYTE>(x >> 8); // red
    }
    SeekStream out;
    const Document doc = WriteImages(out, {{&dib, 0, 0, 200, 100, false}});
    bool ok = false;
    const std::string data = Inflate(doc.StreamData(12), &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(data.size(), static_cast<size_t>(width) * 3 * 2);
    // Steps of 997 check 91 places over the whole row, on both sides of byte 256,000.
    for (int32_t x = 0; x < width; x += 997) {
        EXPECT_EQ(static_cast<BYTE>(data[3 * x + 2]), static_cast<BYTE>(x));              // top row blue
        EXPECT_EQ(static_cast<BYTE>(data[3 * width + 3 * x]), static_cast<BYTE>(x >> 8)); // bottom row red
    }
    EXPECT_NE(doc.Object(9).find("/Type /Page"), std::string::npos);
}

TEST(ImagesTest, TransparentBiLevelImageKeysTheBrighterSamples) {
    TestDib dib(8, 2, 1, {kBlack, kWhite});
    // Sample 1 is the bright one in DeviceGray for both codings, as the JBIG2 filter hands out
    // black as 0, so the key is [1 1] with either setting.
    for (int32_t monoCompression : {0, 1}) {
        SCOPED_TRACE(monoCompression);
        SeekStream out;
        const Document doc = WriteImages(out, {{&dib, 0, 0, 10, 10, true}}, monoCompression);
        EXPECT_NE(doc.Object(12).find("/ColorSpace /DeviceGray\r\n/Mask [1 1]\r\n"), std::string::npos);
    }
}

class ImagesReaderTest : public ReaderTest {};

// Whatever a bi-level palette holds, its darker entry is the ink and the brighter the paper,
// in Flate and in JBIG2 alike; the transparent copy leaves the paper unpainted.
TEST_F(ImagesReaderTest, BiLevelInkIsDarkWhateverThePalette) {
    struct Palette {
        const char* name;
        std::array<BYTE, 3> entry0, entry1;
        BYTE ink; // the entry that is the ink
    };
    const Palette palettes[] = {
        {"white, black", kWhite, kBlack, 1},
        {"black, white", kBlack, kWhite, 0},
        {"white, red", kWhite, {255, 0, 0}, 1},
        {"black, blue", kBlack, {0, 0, 255}, 0},
    };
    for (int32_t monoCompression : {0, 1}) {
        SCOPED_TRACE(monoCompression == 0 ? "Flate" : "JBIG2");
        // Column p holds palette p: above, the image on white paper; below, its transparent copy
        // over a green square. Each image has the ink on its left half, the paper on its right.
        SeekStream out;
        CPDFExport writer;
        writer.monoCompression = monoCompression;
        ASSERT_EQ(writer.BeginDocument(&out, 0, 0, 400, 100, 1), S_OK);
        std::vector<TestDib> dibs;
        for (const Palette& p : palettes) {
            dibs.emplace_back(16, 16, 1, std::vector<std::array<BYTE, 3>>{p.entry0, p.entry1});
            for (int y = 0; y < 16; ++y) {
                dibs.back().Row(y)[0] = p.ink == 1 ? 0xFF : 0x00;
                dibs.back().Row(y)[1] = p.ink == 1 ? 0x00 : 0xFF;
            }
        }
        writer.SetFillColor(0, 160, 0);
        for (size_t i = 0; i < dibs.size(); ++i) {
            const double x = 10.0 + 100.0 * static_cast<double>(i);
            ASSERT_EQ(writer.Rectangle(x, 5, x + 39, 44, true), S_OK);
            ASSERT_EQ(writer.DrawDib(x, 55, x + 40, 95, dibs[i].Info(), dibs[i].Size(), 0, false), S_OK);
            ASSERT_EQ(writer.DrawDib(x, 5, x + 40, 45, dibs[i].Info(), dibs[i].Size(), 0, true), S_OK);
        }
        ASSERT_EQ(writer.EndPage(), S_OK);
        ASSERT_EQ(writer.EndDocument(), S_OK);
        const fs::path pdf = Save(out, monoCompression == 0 ? "mono-flate.pdf" : "mono-jbig2.pdf");
        ExpectQpdfClean(pdf);
        const Rgb black{0, 0, 0}, white{255, 255, 255}, green{0, 160, 0};
        std::vector<PixelProbe> probes;
        for (size_t i = 0; i < dibs.size(); ++i) {
            // Image rows count from the top: the images span rows 5 to 45, the copies 55 to 95.
            const int x = 10 + 100 * static_cast<int>(i);
            probes.insert(
                probes.end(),
                {{x + 10, 25, black}, {x + 30, 25, white}, {x + 10, 75, black}, {x + 30, 75, green}});
        }
        ExpectPixels(pdf, scratch, probes);
    }
}

TEST_F(ImagesReaderTest, ReadersListAndRenderEveryKind) {
    // Left: a 24-bit image, red on its top half and blue below; middle: a JBIG2 image, black on
    // its left half; right: an indexed 8-bit image in green. Each 40 x 40 points.
    TestDib colour(20, 20, 24);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            BYTE* p = colour.Row(y) + 3 * x;
            p[y < 10 ? 2 : 0] = 255;
        }
    }
    TestDib mono(32, 16, 1, {kBlack, kWhite});
    for (int y = 0; y < 16; ++y) {
        mono.Row(y)[2] = mono.Row(y)[3] = 0xFF; // right half white
    }
    std::vector<std::array<BYTE, 3>> table = GreyRamp();
    table[1] = {0, 160, 0};
    TestDib indexed(10, 10, 8, table);
    for (int y = 0; y < 10; ++y) {
        std::memset(indexed.Row(y), 1, 10);
    }
    SeekStream out;
    WriteImages(out, {{&colour, 10, 30, 50, 70, false},
                      {&mono, 80, 30, 120, 70, false},
                      {&indexed, 150, 30, 190, 70, false}});
    const fs::path pdf = Save(out, "images.pdf");
    ExpectQpdfClean(pdf);

    const testsupport::CommandResult list = testsupport::Run("pdfimages -list " + testsupport::Quote(pdf));
    ASSERT_EQ(list.code, 0) << list.output;
    const std::string listed = Squeezed(list.output);
    EXPECT_NE(listed.find(" 0 image 20 20 rgb 3 8 image no "), std::string::npos) << list.output;
    EXPECT_NE(listed.find(" 1 image 32 16 gray 1 1 jbig2 no "), std::string::npos) << list.output;
    EXPECT_NE(listed.find(" 2 image 10 10 index 1 8 image no "), std::string::npos) << list.output;

    const Rgb red{255, 0, 0}, blue{0, 0, 255}, black{0, 0, 0}, white{255, 255, 255}, green{0, 160, 0};
    // Image rows count from the top: the images span rows 30 to 70.
    ExpectPixels(pdf, scratch,
                 {{30, 40, red},
                  {30, 60, blue},
                  {90, 50, black},
                  {110, 50, white},
                  {170, 50, green},
                  {65, 50, white},
                  {30, 20, white},
                  {170, 80, white}});
}

} // namespace
} // namespace pdfwriter_test

namespace pdfwriter_test {
namespace {

TEST_F(ImagesReaderTest, PagesWithEveryKindOfExtraPassQpdf) {
    struct Case {
        const char* name;
        bool drawModes;
        int layers;
        int32_t pdfaPart;
        int32_t monoCompression;
    };
    const Case cases[] = {
        {"plain.pdf", false, 0, 0, 1},
        {"modes-layers.pdf", true, 2, 0, 0},
        {"pdfa.pdf", false, 0, 2, 1},
    };
    const LayerRecord layers[] = {{1, 0, "one"}, {2, 0, "two"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SeekStream out;
        CPDFExport writer;
        ASSERT_NO_FATAL_FAILURE(SetUpWriter(writer, c.drawModes, c.layers, layers, c.pdfaPart));
        writer.monoCompression = c.monoCompression;
        ASSERT_EQ(writer.BeginDocument(&out, 0, 0, 300, 200, 3), S_OK);
        std::vector<std::array<BYTE, 3>> table = GreyRamp();
        table[3] = {200, 10, 10};
        TestDib indexed(12, 6, 8, table), grey(12, 6, 8, GreyRamp()), mono(40, 9, 1, {kWhite, kBlack}),
            nibbles(5, 5, 4, std::vector<std::array<BYTE, 3>>(16, {9, 99, 199})), colour(3, 3, 24);
        const std::vector<BYTE> tile(2 * 8, 0x55);
        const double line[] = {10, 10, 50, 60, 90, 20};
        for (int page = 0; page < 3; ++page) {
            writer.SetLayer(page % 2 + 1);
            // The middle page has only annotations; the others every kind of extra.
            if (page != 1) {
                ASSERT_EQ(writer.DrawDib(10, 10, 60, 40, indexed.Info(), indexed.Size(), 0, true), S_OK);
                ASSERT_EQ(writer.SetFillPattern(1, 0xFFFFFF, 0, 8, 8, tile.data()), S_OK);
                writer.Rectangle(100, 100, 150, 150, true);
                ASSERT_EQ(writer.DrawDib(70, 10, 120, 40, grey.Info(), grey.Size(), 0, false), S_OK);
                ASSERT_EQ(writer.DrawDib(130, 10, 180, 40, mono.Info(), mono.Size(), 0, page == 2), S_OK);
                ASSERT_EQ(writer.DrawDib(190, 10, 240, 40, nibbles.Info(), nibbles.Size(), 0, false), S_OK);
                ASSERT_EQ(writer.SetFillPattern(0, 0, 0, 0, 0, nullptr), S_OK);
                ASSERT_EQ(writer.DrawDib(250, 10, 290, 40, colour.Info(), colour.Size(), 0, false), S_OK);
            }
            writer.SetMarkupsEnabled(1);
            writer.SetMarkupMode(1);
            ASSERT_EQ(writer.Polyline(line, 3), S_OK);
            ASSERT_EQ(writer.Polygon(line, 3), S_OK);
            writer.SetMarkupMode(0);
            ASSERT_EQ(writer.EndPage(), S_OK);
        }
        ASSERT_EQ(writer.EndDocument(), S_OK);
        const fs::path pdf = Save(out, c.name);
        ExpectQpdfClean(pdf);
        // Every entry of the table stands where its object begins.
        const Document doc(out.Text());
        const std::vector<long long> offsets = doc.XrefOffsets();
        ASSERT_EQ(offsets.size(), static_cast<size_t>(writer.nextObjectNumber));
        for (size_t n = 1; n < offsets.size(); ++n) {
            EXPECT_EQ(static_cast<size_t>(offsets[n]), doc.ObjectOffset(static_cast<int>(n))) << n;
        }
        const testsupport::CommandResult list =
            testsupport::Run("pdfimages -list " + testsupport::Quote(pdf));
        EXPECT_EQ(list.code, 0) << list.output;
        EXPECT_EQ(list.output.find("Error"), std::string::npos) << list.output;
        // Both renderers draw every page without a complaint.
        const testsupport::CommandResult poppler = testsupport::Run(
            "pdftoppm -r 36 " + testsupport::Quote(pdf) + " " + testsupport::Quote(scratch / "p"));
        EXPECT_EQ(poppler.code, 0) << poppler.output;
        EXPECT_EQ(poppler.output, "") << poppler.output;
        const testsupport::CommandResult mupdf =
            testsupport::Run("mutool draw -r 36 -o " + testsupport::Quote(scratch / "m%d.png") + " " +
                             testsupport::Quote(pdf));
        EXPECT_EQ(mupdf.code, 0) << mupdf.output;
        // Debian's mupdf is built without colour management and says so: not a fault of the file.
        std::string said = mupdf.output;
        const std::string noIcc = "warning: ICC support is not available\n";
        for (size_t at = said.find(noIcc); at != std::string::npos; at = said.find(noIcc)) {
            said.erase(at, noIcc.size());
        }
        EXPECT_EQ(said.find("error"), std::string::npos) << mupdf.output;
        EXPECT_EQ(said.find("warning"), std::string::npos) << mupdf.output;
    }
}

} // namespace
} // namespace pdfwriter_test
