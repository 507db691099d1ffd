// Markup annotations: the records that polylines and polygons leave in markup mode, the
// annotation objects the page end writes from them, and the annotations as qpdf and mupdf read
// them.
#include "PageExtrasSupport.h"

#include <algorithm>

namespace pdfwriter_test {
namespace {

namespace fs = std::filesystem;

// A writer with an open one-page document in markup mode (page 9, extras from 12).
class MarkupsTest : public ::testing::Test {
protected:
    SeekStream out;
    CPDFExport writer;

    // Draw modes are switched on before BeginDocument and markup mode after it. An ASSERT that
    // fails here leaves only this helper, not the test that called it.
    void Begin(bool drawModes = false, int pages = 1) {
        if (drawModes) {
            writer.EnableDrawModes();
        }
        ASSERT_EQ(writer.BeginDocument(&out, 0, 0, 200, 100, pages), S_OK);
        writer.SetMarkupMode(1);
        ASSERT_EQ(writer.markupMode, 1);
    }
    // Page and document are closed before the text is read, so a test does all its drawing first.
    // The checks are EXPECT because gtest's ASSERT macros cannot be used in a function that
    // returns a value.
    Document End() {
        EXPECT_EQ(writer.EndPage(), S_OK);
        EXPECT_EQ(writer.EndDocument(), S_OK);
        return Document(out.Text());
    }
};

// /Rect holds the smallest x and y, then the largest, while /Vertices keeps the points in the
// order given. The points (10, 20) and (30.5, 5) give the rectangle 10 5 30.5 20. With all
// coordinates negative, bounds that started from zero would show up as a wrong maximum, and a
// single point gives a rectangle without area.
TEST_F(MarkupsTest, BoundsAndVerticesOfTheShape) {
    struct Case {
        std::vector<double> points;
        const char* rect;
        const char* vertices;
    };
    const Case cases[] = {
        {{10, 20, 30.5, 5},
         "/Rect[10.0000 5.0000 30.5000 20.0000]\r\n",
         "/Vertices[10.0000 20.0000 30.5000 5.0000]\r\n"},
        {{-10, -20, -5, -30},
         "/Rect[-10.0000 -30.0000 -5.0000 -20.0000]\r\n",
         "/Vertices[-10.0000 -20.0000 -5.0000 -30.0000]\r\n"},
        {{7, 8}, "/Rect[7.0000 8.0000 7.0000 8.0000]\r\n", "/Vertices[7.0000 8.0000]\r\n"},
    };
    // A fresh stream and writer for each case keep the annotation at object 12. The object is
    // already in the stream after EndPage, so the document need not be ended.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rect);
        SeekStream s;
        CPDFExport w;
        ASSERT_EQ(w.BeginDocument(&s, 0, 0, 200, 100, 1), S_OK);
        w.SetMarkupMode(1);
        // The count is in points, not in doubles: four values are two points.
        ASSERT_EQ(w.Polyline(c.points.data(), static_cast<int32_t>(c.points.size() / 2)), S_OK);
        ASSERT_EQ(w.EndPage(), S_OK);
        const std::string annot = Document(s.Text()).Object(12);
        EXPECT_NE(annot.find(c.rect), std::string::npos) << annot;
        EXPECT_NE(annot.find(c.vertices), std::string::npos) << annot;
    }
}

TEST_F(MarkupsTest, PolylineAndPolygonObjects) {
    Begin();
    writer.SetMarkupAuthor("A(b)");
    writer.SetMarkupName("Note 1");
    writer.SetMarkupContents("Check \\ this");
    const SYSTEMTIME date{2024, 3, 2, 5, 14, 7, 9, 500};
    writer.SetMarkupDate(&date);
    writer.SetStrokeColor(255, 0, 128);
    writer.SetLineWidth(3);
    const double line[] = {10, 20, 30.5, 5};
    ASSERT_EQ(writer.Polyline(line, 2), S_OK);
    EXPECT_EQ(writer.pageRecords[0].annotations[0].width, 3.0);
    writer.SetMarkupName("");
    writer.SetMarkupContents("");
    const double shape[] = {0, 0, 10, 0, 10, 10};
    ASSERT_EQ(writer.Polygon(shape, 3), S_OK);
    EXPECT_EQ(writer.pageRecords[0].annotations[1].width, 1.0);
    const Document doc = End();
    EXPECT_EQ(doc.Object(12),
              "12 0 obj\r\n<<\r\n/Type /Annot\r\n/F 4\r\n/T(A\\(b\\))\r\n/M(D:20240305140709+00'00')\r\n"
              "/NM(Note 1)\r\n/Contents(Check \\\\ this)\r\n/Subtype /PolyLine\r\n"
              "/Rect[10.0000 5.0000 30.5000 20.0000]\r\n/Subj(Polygonal Line)\r\n/C[1.0 0.0 0.5]\r\n"
              "/Vertices[10.0000 20.0000 30.5000 5.0000]\r\n>>\r\nendobj\r\n");
    EXPECT_EQ(doc.Object(13),
              "13 0 obj\r\n<<\r\n/Type /Annot\r\n/F 4\r\n/T(A\\(b\\))\r\n/M(D:20240305140709+00'00')\r\n"
              "/Subtype /Polygon\r\n/Rect[0.0000 0.0000 10.0000 10.0000]\r\n/Subj(Polygon)\r\n"
              "/IC[1.0 0.0 0.5]\r\n/Vertices[0.0000 0.0000 10.0000 0.0000 10.0000 10.0000]\r\n"
              ">>\r\nendobj\r\n");
    EXPECT_NE(doc.Object(9).find("/Annots [12 0 R 13 0 R ]\r\n"), std::string::npos);
    // Nothing of the shapes went into the content stream.
    EXPECT_EQ(doc.Content(10), InitialState());
    EXPECT_EQ(doc.XrefOffsets().size(), 14u);
}

TEST_F(MarkupsTest, AuthorDefaultsAndTransparency) {
    struct Case {
        bool drawModes;
        int32_t mode;
        int32_t pdfaPart;
        bool polygonCarriesAlpha;
    };
    // PDF/A-1 allows no transparency; PDF/A-2 does. Both give every annotation an appearance.
    const Case cases[] = {{true, 9, 0, true},
                          {true, 13, 0, false},
                          {false, 9, 0, false},
                          {true, 9, 1, false},
                          {true, 9, 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.drawModes << " " << c.mode << " PDF/A " << c.pdfaPart);
        SeekStream s;
        CPDFExport w;
        if (c.drawModes) {
            w.EnableDrawModes();
        }
        w.pdfaPart = c.pdfaPart;
        ASSERT_EQ(w.BeginDocument(&s, 0, 0, 200, 100, 1), S_OK);
        w.SetMarkupMode(1);
        w.SetDrawMode(c.mode);
        const double shape[] = {0, 0, 10, 0, 10, 10};
        ASSERT_EQ(w.Polygon(shape, 3), S_OK);
        ASSERT_EQ(w.Polyline(shape, 3), S_OK);
        const int first = w.firstExtraObject;
        ASSERT_EQ(w.EndPage(), S_OK);
        const Document doc(s.Text());
        const bool appearance = c.pdfaPart != 0;
        const std::string polygon = doc.Object(first), polyline = doc.Object(first + (appearance ? 2 : 1));
        EXPECT_EQ(polygon.find("/CA 0.505005\r\n") != std::string::npos, c.polygonCarriesAlpha) << polygon;
        EXPECT_EQ(polyline.find("/CA"), std::string::npos);
        EXPECT_NE(polygon.find("/T(Unknown)\r\n"), std::string::npos);
        EXPECT_EQ(polygon.find("/NM"), std::string::npos);
        EXPECT_EQ(polygon.find("/Contents"), std::string::npos);
        for (const std::string& annotation : {polygon, polyline}) {
            // Printed with the page; outside PDF/A no appearance of its own.
            EXPECT_NE(annotation.find("/F 4\r\n"), std::string::npos) << annotation;
            EXPECT_EQ(annotation.find("/AP") != std::string::npos, appearance) << annotation;
            for (const char* key : {"/BS", "/P "}) {
                EXPECT_EQ(annotation.find(key), std::string::npos) << key;
            }
        }
        if (appearance) {
            EXPECT_NE(polygon.find(PdfFormat("/AP << /N %d 0 R >>\r\n", first + 1)), std::string::npos);
            EXPECT_NE(polyline.find(PdfFormat("/AP << /N %d 0 R >>\r\n", first + 3)), std::string::npos);
        }
    }
}

// Under PDF/A the appearance draws the shape within the annotation's rectangle, which takes in
// half of the border's width around the vertices.
TEST_F(MarkupsTest, PdfaAppearanceDrawsTheShape) {
    SeekStream s;
    CPDFExport w;
    w.pdfaPart = 2;
    ASSERT_EQ(w.BeginDocument(&s, 0, 0, 200, 100, 1), S_OK);
    w.SetMarkupMode(1);
    w.SetStrokeColor(255, 0, 0);
    const double line[] = {10, 20, 30.5, 20};
    ASSERT_EQ(w.Polyline(line, 2), S_OK);
    w.SetFillColor(0, 0, 255);
    const double shape[] = {0, 0, 10, 0, 10, 10};
    ASSERT_EQ(w.Polygon(shape, 3), S_OK);
    ASSERT_EQ(w.EndPage(), S_OK);
    ASSERT_EQ(w.EndDocument(), S_OK);
    const Document doc(s.Text());
    EXPECT_NE(doc.Object(12).find("/Rect[9.5000 19.5000 31.0000 20.5000]\r\n"), std::string::npos)
        << doc.Object(12);
    EXPECT_EQ(doc.Object(13), "13 0 obj\r\n<< /Type /XObject /Subtype /Form /BBox [9.5000 19.5000 31.0000 "
                              "20.5000] /Resources << /ProcSet [/PDF] >> /Length 84 >>\r\nstream\r\n"
                              "q\r\n1.000 0.000 0.000 RG\r\n1 w\r\n1 J\r\n1 j\r\n10.0000 20.0000 m\r\n"
                              "30.5000 20.0000 l\r\nS\r\nQ\r\nendstream\r\nendobj\r\n");
    EXPECT_NE(doc.Object(14).find("/Rect[-0.5000 -0.5000 10.5000 10.5000]\r\n"), std::string::npos);
    EXPECT_NE(doc.Object(15).find("q\r\n0.000 0.000 1.000 rg\r\n0.0000 0.0000 m\r\n10.0000 0.0000 l\r\n"
                                  "10.0000 10.0000 l\r\nh\r\nf\r\nQ\r\nendstream"),
              std::string::npos)
        << doc.Object(15);
    EXPECT_NE(doc.Object(9).find("/Annots [12 0 R 14 0 R ]\r\n"), std::string::npos);
    const std::vector<long long> offsets = doc.XrefOffsets();
    ASSERT_EQ(offsets.size(), 16u);
    for (int n = 12; n < 16; ++n) {
        EXPECT_EQ(static_cast<size_t>(offsets[n]), doc.ObjectOffset(n)) << n;
    }
}

TEST_F(MarkupsTest, AnnotationsComeBeforeTheImagesAndOnTheirPage) {
    Begin(false, 2);
    // Page 1 holds an image only, page 2 an annotation: the annotation's number follows the
    // first page's extras.
    TestDib dib(2, 2, 24);
    ASSERT_EQ(writer.DrawDib(0, 0, 1, 1, dib.Info(), dib.Size(), 0, false), S_OK);
    ASSERT_EQ(writer.EndPage(), S_OK);
    const double line[] = {1, 1, 5, 5};
    ASSERT_EQ(writer.Polyline(line, 2), S_OK);
    ASSERT_EQ(writer.DrawDib(0, 0, 1, 1, dib.Info(), dib.Size(), 0, false), S_OK);
    const Document doc = End();
    // Pages 9 and 12; extras from 15: page 1's image 15, 16; page 2's annotation 17, image 18, 19.
    EXPECT_NE(doc.Object(17).find("/Subtype /PolyLine"), std::string::npos);
    EXPECT_NE(doc.Object(12).find("/Annots [17 0 R ]\r\n"), std::string::npos);
    EXPECT_EQ(doc.Object(9).find("/Annots"), std::string::npos);
    EXPECT_NE(doc.Object(12).find("/im0 18 0 R"), std::string::npos);
    const std::vector<long long> offsets = doc.XrefOffsets();
    ASSERT_EQ(offsets.size(), 20u);
    EXPECT_EQ(static_cast<size_t>(offsets[17]), doc.ObjectOffset(17));
}

TEST_F(MarkupsTest, OutsideMarkupModeShapesAreDrawn) {
    Begin();
    writer.SetMarkupMode(0);
    const double line[] = {1, 1, 5, 5};
    ASSERT_EQ(writer.Polyline(line, 2), S_OK);
    EXPECT_EQ(writer.pageRecords[0].annotationCount, 0);
    // A single ring of a poly-polygon is a polygon, so in markup mode it becomes an annotation.
    writer.SetMarkupMode(1);
    // One ring of two points, taken from the same array as the polyline.
    const int32_t counts[] = {2};
    ASSERT_EQ(writer.PolyPolygon(line, counts, 1), S_OK);
    EXPECT_EQ(writer.pageRecords[0].annotationCount, 1);
    // Type 1 marks the polygon, although the call was PolyPolygon.
    EXPECT_EQ(writer.pageRecords[0].annotations[0].type, 1);
    const Document doc = End();
    // After the initial state the content holds only the polyline drawn with markup mode off; the
    // ring added nothing to it.
    EXPECT_EQ(doc.Content(10).substr(std::strlen(InitialState())), "1.00 1.00 m\r\n5.00 5.00 l\r\nS\r\n");
}

TEST_F(MarkupsTest, NoPageNoRecord) {
    Begin();
    ASSERT_EQ(writer.EndPage(), S_OK);
    // After the last page no record can be made, and the path has no stream to go to.
    const double line[] = {1, 1, 5, 5};
    EXPECT_EQ(writer.AddAnnotation(), nullptr);
    // Markup mode is still on, so this failure shows that a polyline without a record falls
    // through to ordinary drawing.
    EXPECT_EQ(writer.Polyline(line, 2), E_FAIL);
    // Missing points are reported as a bad argument even though there is no page either.
    EXPECT_EQ(writer.Polygon(nullptr, 2), E_INVALIDARG);
    EXPECT_EQ(writer.EndDocument(), S_OK);
    // Nothing is checked afterwards: the call only has to return when given no record.
    writer.FillAnnotationFromMarkup(nullptr);
}

TEST_F(MarkupsTest, TablesGrowByFifty) {
    Begin();
    const double line[] = {1, 1, 5, 5};
    for (int i = 0; i < 120; ++i) {
        ASSERT_EQ(writer.Polyline(line, 2), S_OK);
    }
    // 120 records need three steps of fifty, hence a capacity of 150 with 30 places free.
    EXPECT_EQ(writer.pageRecords[0].annotationCount, 120);
    EXPECT_EQ(writer.pageRecords[0].annotationCapacity, 150);
    const Document doc = End();
    // Objects 0 to 11 come before the extras, then one object follows for each annotation, so none
    // was lost when the table grew.
    EXPECT_EQ(doc.XrefOffsets().size(), 12u + 120);
}

class MarkupsReaderTest : public ReaderTest {};

TEST_F(MarkupsReaderTest, QpdfAndMutoolSeeTheAnnotations) {
    SeekStream out;
    CPDFExport writer;
    ASSERT_EQ(writer.BeginDocument(&out, 0, 0, 200, 100, 1), S_OK);
    writer.SetMarkupMode(1);
    writer.SetMarkupAuthor("Reviewer (QA)");
    writer.SetMarkupContents("Move this wall");
    writer.SetStrokeColor(255, 0, 0);
    const double line[] = {10, 10, 90, 50, 150, 20};
    ASSERT_EQ(writer.Polyline(line, 3), S_OK);
    const double shape[] = {100, 60, 180, 60, 140, 95};
    ASSERT_EQ(writer.Polygon(shape, 3), S_OK);
    ASSERT_EQ(writer.EndPage(), S_OK);
    ASSERT_EQ(writer.EndDocument(), S_OK);
    // Saved after EndDocument, since the readers need the complete file with its cross-reference
    // table.
    const fs::path pdf = Save(out, "markups.pdf");
    ExpectQpdfClean(pdf);

    const testsupport::CommandResult objects =
        testsupport::Run("qpdf --json --json-key=qpdf --json-object=9 --json-object=12 --json-object=13 " +
                         testsupport::Quote(pdf));
    ASSERT_EQ(objects.code, 0) << objects.output;
    // The JSON spreads an array over several indented lines. Removing the line breaks and then
    // squeezing the blanks puts it on one line, so the searches below need not know the layout.
    std::string flat = objects.output;
    flat.erase(std::remove(flat.begin(), flat.end(), '\n'), flat.end());
    const std::string json = Squeezed(flat);
    EXPECT_NE(json.find("\"/Annots\": [ \"12 0 R\", \"13 0 R\" ]"), std::string::npos) << objects.output;
    EXPECT_NE(json.find("\"/Subtype\": \"/PolyLine\""), std::string::npos) << objects.output;
    EXPECT_NE(json.find("\"/Subtype\": \"/Polygon\""), std::string::npos) << objects.output;
    // The "u:" is qpdf's mark for a text string. The parentheses are plain again, which shows that
    // the escapes were read back correctly.
    EXPECT_NE(json.find("\"/T\": \"u:Reviewer (QA)\""), std::string::npos) << objects.output;
    EXPECT_NE(json.find("\"/Contents\": \"u:Move this wall\""), std::string::npos) << objects.output;

    // The path counts from 1, so annotation 2 is the polygon. The numbers are printed without
    // their four decimals, so they were parsed and not merely copied.
    const testsupport::CommandResult shown =
        testsupport::Run("mutool show " + testsupport::Quote(pdf) + " 'pages/1/Annots/2/Vertices'");
    ASSERT_EQ(shown.code, 0) << shown.output;
    EXPECT_NE(shown.output.find("[ 100 60 180 60 140 95 ]"), std::string::npos) << shown.output;
}

} // namespace
} // namespace pdfwriter_test
