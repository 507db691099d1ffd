// Content streams: the buffer, its flushes, the Flate stream and the length object.
#include "PdfTestSupport.h"

namespace pdfwriter_test {
namespace {

class PdfContentTest : public WriterTest {};

TEST_F(PdfContentTest, EmptyPageHoldsTheInitialStateAndItsLength) {
    Begin();
    ASSERT_EQ(writer.EndPage(), S_OK);
    const Document doc(out.Text());
    EXPECT_EQ(
        doc.Object(10).rfind("10 0 obj\r\n<</Length 11 0 R\r\n/Filter [/FlateDecode]\n\r>>\r\nstream\r\n", 0),
        0u);
    const std::string data = doc.StreamData(10);
    bool ok = false;
    EXPECT_EQ(Inflate(data, &ok), InitialState());
    EXPECT_TRUE(ok);
    // The length object follows the stream at once and holds the bytes between the keywords.
    const size_t lengthAt = doc.ObjectOffset(11);
    EXPECT_EQ(lengthAt, doc.ObjectOffset(10) + doc.Object(10).size());
    EXPECT_EQ(doc.Object(11), "11 0 obj\r\n" + std::to_string(data.size()) + "\r\nendobj\r\n");
    EXPECT_EQ(writer.pageRecords[0].streamLength, data.size());
}

TEST_F(PdfContentTest, ReservationFlushesWhenTheBufferWouldBeFull) {
    Begin();
    const uint32_t initial = writer.contentUsed;
    ASSERT_EQ(initial, std::string(InitialState()).size());
    struct Case {
        uint32_t n;
        HRESULT result;
        bool flushed;
    };
    const Case cases[] = {
        {CPDFExport::kContentBufferSize - initial - 1, S_OK, false}, // one byte stays free
        {CPDFExport::kContentBufferSize - initial, S_OK, true},      // would fill it: flushed first
        {CPDFExport::kContentBufferSize, S_OK, true},                // the whole buffer is accepted
        {CPDFExport::kContentBufferSize + 1, E_OUTOFMEMORY, true},
        {0xFFFFFFFFu, E_OUTOFMEMORY, true}, // no wrap-round of the sum
    };
    for (const Case& c : cases) {
        CPDFExport w;
        SeekStream s;
        ASSERT_EQ(w.BeginDocument(&s, 0, 0, 10, 10, 1), S_OK);
        EXPECT_EQ(w.ReserveContent(c.n), c.result) << c.n;
        EXPECT_EQ(w.contentUsed, c.flushed ? 0u : initial) << c.n;
        EXPECT_EQ(w.contentWritePos, w.contentBuffer + w.contentUsed);
    }
}

TEST_F(PdfContentTest, LongPageIsOneContinuousStream) {
    Begin();
    std::string expected;
    // About 1.3 MB of text: several flushes, one finish.
    for (int i = 0; i < 60000; ++i) {
        ASSERT_EQ(writer.Line(i, i + 0.5, 2 * i, 3.25), S_OK);
        expected += PdfFormat("%4.2f %4.2f m\r\n%4.2f %4.2f l\r\nS\r\n", double(i), i + 0.5, 2.0 * i, 3.25);
    }
    ASSERT_GT(expected.size(), 4 * CPDFExport::kContentBufferSize);
    ASSERT_EQ(writer.EndPage(), S_OK);
    const Document doc(out.Text());
    bool ok = false;
    EXPECT_EQ(Inflate(doc.StreamData(10), &ok), InitialState() + expected);
    EXPECT_TRUE(ok);
    EXPECT_EQ(doc.Object(11), "11 0 obj\r\n" + std::to_string(doc.StreamData(10).size()) + "\r\nendobj\r\n");
}

TEST_F(PdfContentTest, TextLargerThanTheBufferIsLostAndTheStreamStaysValid) {
    Begin();
    ASSERT_EQ(writer.Line(1, 2, 3, 4), S_OK);
    const std::string huge(CPDFExport::kContentBufferSize + 10, 'x');
    EXPECT_EQ(writer.TextElement(0, 0, 10, 10, huge.c_str()), E_OUTOFMEMORY);
    ASSERT_EQ(writer.Line(5, 6, 7, 8), S_OK);
    EXPECT_EQ(EndAndReadPage(), "1.00 2.00 m\r\n3.00 4.00 l\r\nS\r\n5.00 6.00 m\r\n7.00 8.00 l\r\nS\r\n");
}

TEST_F(PdfContentTest, OpenMarkedContentIsEndedWithThePage) {
    const LayerRecord layer{3, 0, "A"};
    ASSERT_EQ(writer.SetLayers(1, &layer), S_OK);
    Begin(2);
    ASSERT_EQ(writer.SetLayer(3), S_OK);
    ASSERT_EQ(writer.Line(0, 0, 1, 1), S_OK);
    EXPECT_EQ(EndAndReadPage(), "/OC /OC1 BDC\r\n0.00 0.00 m\r\n1.00 1.00 l\r\nS\r\nEMC\r\n");
    // The next page begins outside any group.
    EXPECT_EQ(writer.markedContentOpen, 0);
    EXPECT_EQ(EndAndReadPage(), "");
}

TEST_F(PdfContentTest, SecondPageHasItsOwnStreamAndLength) {
    Begin(2);
    ASSERT_EQ(writer.Line(0, 0, 1, 1), S_OK);
    ASSERT_EQ(writer.EndPage(), S_OK);
    ASSERT_EQ(writer.Rectangle(1, 1, 2, 2, false), S_OK);
    ASSERT_EQ(writer.EndPage(), S_OK);
    const Document doc(out.Text());
    EXPECT_EQ(doc.Content(13), std::string(InitialState()) + "1.00 1.00 2.00 2.00 re S\r\n");
    EXPECT_EQ(doc.Object(14), "14 0 obj\r\n" + std::to_string(doc.StreamData(13).size()) + "\r\nendobj\r\n");
    EXPECT_EQ(writer.pageRecords[1].streamLength, doc.StreamData(13).size());
}

} // namespace
} // namespace pdfwriter_test
