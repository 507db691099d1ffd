// What independent readers make of the writer's files: qpdf's structural check, poppler's page
// count and boxes, and the pixels that poppler and mupdf render.
#include "PageExtrasSupport.h"

#include <fstream>

namespace pdfwriter_test {
namespace {

namespace fs = std::filesystem;
using render::Rgb;

// A command's output, and the same with every run of blanks made one blank, so that checks do
// not depend on how a reader aligns its columns.
struct Output {
    // Members are initialised in the order they are declared, so output already holds the moved
    // text and squeezed is empty when the body runs. The loop has to read output, since r.output
    // has been moved from.
    explicit Output(testsupport::CommandResult r) : code(r.code), output(std::move(r.output)) {
        for (char c : output) {
            // A character is dropped only when it is a blank and the last one kept is a blank too:
            // "Pages:    3" becomes "Pages: 3". Line ends are kept, so a pattern can still match
            // the end of a line. The empty() test keeps back() from being called on an empty
            // string.
            if (c != ' ' || squeezed.empty() || squeezed.back() != ' ') {
                squeezed.push_back(c);
            }
        }
    }
    int code;
    std::string output, squeezed;
};

class PdfReaderTest : public ReaderTest {};

TEST_F(PdfReaderTest, DrawingRendersWhereItWasPut) {
    SeekStream out;
    CPDFExport writer;
    // The box is 200 x 100 points and the images are expected to be 200 x 100 pixels, so one pixel
    // is one point and a point at height y lies in image row 100 - y.
    ASSERT_EQ(writer.BeginDocument(&out, 0, 0, 200, 100, 1), S_OK);
    // A red line 4 points wide from (10, 80) to (90, 80): image row 100 - 80 = 20.
    writer.SetStrokeColor(255, 0, 0);
    // With a width of 4 the line covers heights 78 to 82, which are rows 18 to 22. The probes in
    // rows 19 and 20 are therefore red, those in rows 15 and 25 white.
    writer.SetLineWidth(4);
    ASSERT_EQ(writer.Line(10, 80, 90, 80), S_OK);
    // A blue filled rectangle from (110, 10) over 40 x 30 (the writer adds one point to each).
    writer.SetFillColor(0, 0, 255);
    // Outline and fill get the same blue, so the probes 2 points inside the corners see blue
    // whichever of the two covers them.
    writer.SetStrokeColor(0, 0, 255);
    writer.SetLineWidth(1);
    ASSERT_EQ(writer.Rectangle(110, 10, 149, 39, true), S_OK);
    // A green filled triangle with its corners at (10, 10), (90, 10) and (50, 50).
    writer.SetFillColor(0, 160, 0);
    // At height 45 the triangle spans x from 45 to 55, so the probe at (50, 55) is green. At
    // height 40 it spans 40 to 60, so those at (15, 60) and (85, 60) are white.
    const double triangle[] = {10, 10, 90, 10, 50, 50};
    ASSERT_EQ(writer.Polygon(triangle, 3), S_OK);
    ASSERT_EQ(writer.EndPage(), S_OK);
    ASSERT_EQ(writer.EndDocument(), S_OK);
    const fs::path pdf = Save(out, "drawing.pdf");
    ExpectQpdfClean(pdf);

    struct Probe {
        int x, y; // image pixel, top left origin
        Rgb colour;
    };
    const Rgb white{255, 255, 255}, red{255, 0, 0}, blue{0, 0, 255}, green{0, 160, 0};
    // The probes stay at least a pixel away from the edges, where antialiasing would mix colours.
    // Each shape has probes inside it and white ones beside it, so a shape that is shifted or too
    // large is noticed as well as one that is missing.
    const Probe probes[] = {
        {50, 20, red},    {12, 19, red},    {50, 15, white}, {50, 25, white},
        {95, 20, white},  {130, 75, blue},  {112, 62, blue}, {147, 88, blue},
        {130, 55, white}, {155, 75, white}, {50, 80, green}, {15, 88, green},
        {50, 55, green},  {15, 60, white},  {85, 60, white}, {180, 10, white},
    };
    for (const render::Renderer& renderer : render::Renderers()) {
        SCOPED_TRACE(renderer.name);
        render::Image image;
        std::string error;
        ASSERT_TRUE(render::Render(renderer, pdf, scratch, &image, &error)) << error;
        // The size is checked before any pixel is read, because the probes' coordinates are only
        // meaningful, and only sure to lie within the image, at this scale.
        ASSERT_EQ(image.Width(), 200);
        ASSERT_EQ(image.Height(), 100);
        for (const Probe& p : probes) {
            // A difference of up to 8 passes, so the renderers need not agree on the exact colour
            // values.
            EXPECT_LE(render::Difference(image.At(p.x, p.y), p.colour), 8)
                << "at " << p.x << "," << p.y << ": " << render::Describe(image.At(p.x, p.y))
                << " instead of " << render::Describe(p.colour);
        }
    }
}

// Lines inside and after a clip are drawn in the pen's colour, not in the fill colour set after
// the pen, and not in white.
TEST_F(PdfReaderTest, StrokeColourInsideAndAfterAClipIsThePen) {
    SeekStream out;
    CPDFExport writer;
    ASSERT_EQ(writer.BeginDocument(&out, 0, 0, 200, 100, 1), S_OK);
    writer.SetStrokeColor(255, 0, 0);
    writer.SetLineWidth(4);
    writer.SetFillColor(0, 0, 255);
    const double left[] = {0, 0, 100, 0, 100, 100, 0, 100};
    ASSERT_EQ(writer.StartClipRegion(left, 4), S_OK);
    ASSERT_EQ(writer.Line(10, 80, 150, 80), S_OK); // clipped at x 100
    ASSERT_EQ(writer.EndClipRegion(), S_OK);
    ASSERT_EQ(writer.Line(110, 50, 190, 50), S_OK);
    // A pen set inside a clip stays the pen after it.
    ASSERT_EQ(writer.StartClipRegion(left, 4), S_OK);
    writer.SetStrokeColor(0, 160, 0);
    ASSERT_EQ(writer.Line(10, 20, 90, 20), S_OK);
    ASSERT_EQ(writer.EndClipRegion(), S_OK);
    ASSERT_EQ(writer.Line(110, 20, 190, 20), S_OK);
    ASSERT_EQ(writer.EndPage(), S_OK);
    ASSERT_EQ(writer.EndDocument(), S_OK);
    const fs::path pdf = Save(out, "clip.pdf");
    ExpectQpdfClean(pdf);

    const Rgb white{255, 255, 255}, red{255, 0, 0}, green{0, 160, 0};
    ExpectPixels(pdf, scratch,
                 {{50, 20, red},
                  {120, 20, white},
                  {150, 50, red},
                  {50, 80, green},
                  {150, 80, green},
                  {150, 65, white}});
}

TEST_F(PdfReaderTest, PagesAndBoxesAsPopplerReadsThem) {
    SeekStream out;
    CPDFExport writer;
    writer.EnableDrawModes();
    const LayerRecord layers[] = {{1, 0, "Walls"}, {2, 0, "Doors"}};
    ASSERT_EQ(writer.SetLayers(2, layers), S_OK);
    writer.AddCustomProperty("Drawing Number", "A-101 (rev 2)");
    // The document's own box is empty here; the first two pages bring theirs through BeginPage.
    // The page count of 3 matches the three EndPage calls below.
    ASSERT_EQ(writer.BeginDocument(&out, 0, 0, 0, 0, 3), S_OK);
    writer.BeginPage(0, 0, 612, 792);
    writer.SetLayer(1);
    writer.Circle(300, 400, 50, false);
    writer.SetDrawMode(9);
    writer.SetLayer(2);
    // The text is drawn on layer 2 under draw mode 9, and pdftotext must still find it on page 1.
    writer.TextElement(100, 100, 200, 112, "Hidden words");
    ASSERT_EQ(writer.EndPage(), S_OK);
    writer.BeginPage(0, 0, 842, 595);
    // The temporary vector lives until the end of this statement, so the pointer is valid during
    // the call only. Its six numbers are three x, y pairs.
    writer.StartClipRegion(std::vector<double>{0, 0, 100, 0, 100, 100}.data(), 3);
    writer.Rectangle(0, 0, 200, 200, true);
    ASSERT_EQ(writer.EndPage(), S_OK);
    ASSERT_EQ(writer.EndPage(), S_OK); // the third page repeats the second one's box
    ASSERT_EQ(writer.EndDocument(), S_OK);
    const fs::path pdf = Save(out, "pages.pdf");
    ExpectQpdfClean(pdf);

    const Output info(testsupport::Run("pdfinfo -f 1 -l 3 -box " + testsupport::Quote(pdf)));
    ASSERT_EQ(info.code, 0) << info.output;
    // The line end belongs to the pattern: without it "Pages: 30" would match too.
    EXPECT_NE(info.squeezed.find("Pages: 3\n"), std::string::npos) << info.output;
    EXPECT_NE(info.squeezed.find("PDF version: 1.6"), std::string::npos) << info.output;
    EXPECT_NE(info.squeezed.find("Producer: Kestrovan Software a.s"), std::string::npos) << info.output;
    EXPECT_NE(info.squeezed.find("Page 1 MediaBox: 0.00 0.00 612.00 792.00"), std::string::npos)
        << info.output;
    EXPECT_NE(info.squeezed.find("Page 2 MediaBox: 0.00 0.00 842.00 595.00"), std::string::npos)
        << info.output;
    EXPECT_NE(info.squeezed.find("Page 3 MediaBox: 0.00 0.00 842.00 595.00"), std::string::npos)
        << info.output;
    // In PDF the crop box defaults to the media box, so this holds for a page that states the same
    // box and for one that states none.
    EXPECT_NE(info.squeezed.find("Page 1 CropBox: 0.00 0.00 612.00 792.00"), std::string::npos)
        << info.output;

    // The final "-" sends the text to standard output, where it is captured, instead of to a file
    // beside the PDF.
    const testsupport::CommandResult text =
        testsupport::Run("pdftotext -f 1 -l 1 " + testsupport::Quote(pdf) + " -");
    EXPECT_EQ(text.code, 0) << text.output;
    EXPECT_NE(text.output.find("Hidden words"), std::string::npos) << text.output;

    const testsupport::CommandResult layersShown =
        testsupport::Run("mutool info -X " + testsupport::Quote(pdf));
    // Only the exit code counts: mutool must get through the file, but its listing is not
    // compared.
    EXPECT_EQ(layersShown.code, 0) << layersShown.output;
}

TEST_F(PdfReaderTest, EveryDocumentLayoutPassesQpdf) {
    struct Case {
        const char* name;
        bool drawModes;
        int layers;
        int pdfaPart;
        int pages;
    };
    const Case cases[] = {
        {"plain.pdf", false, 0, 0, 1}, {"modes.pdf", true, 0, 0, 2}, {"layers.pdf", false, 3, 0, 2},
        {"pdfa.pdf", false, 0, 1, 1},  {"all.pdf", true, 2, 2, 4},
    };
    const LayerRecord layers[] = {{1, 0, "one"}, {2, 0, "two"}, {3, 0, "three"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SeekStream out;
        CPDFExport writer;
        // SetUpWriter asserts inside a function, which on failure only returns from that function;
        // the wrapper ends the test as well. A count of 2 takes the first two records of the
        // table.
        ASSERT_NO_FATAL_FAILURE(SetUpWriter(writer, c.drawModes, c.layers, layers, c.pdfaPart));
        ASSERT_EQ(writer.BeginDocument(&out, 0, 0, 400, 300, c.pages), S_OK);
        for (int p = 0; p < c.pages; ++p) {
            // The layer runs 1, 2, 3, 1 over four pages whatever the case has set up. In "all.pdf"
            // the third page thus names layer 3 although two were given, and "plain.pdf" has none;
            // the files must pass all the same.
            writer.SetLayer(p % 3 + 1);
            writer.SetDrawMode(p % 2 == 0 ? 9 : 13);
            // Two triangles share one array: counts gives three points to each, so the second
            // starts at the seventh number.
            const double ring[] = {10, 10, 100, 10, 100, 100, 20, 20, 40, 20, 40, 40};
            const int32_t counts[] = {3, 3};
            writer.PolyPolygon(ring, counts, 2);
            writer.TextElement(10, 200, 100, 210, "label");
            ASSERT_EQ(writer.EndPage(), S_OK);
        }
        ASSERT_EQ(writer.EndDocument(), S_OK);
        ExpectQpdfClean(Save(out, c.name));
    }
}

} // namespace
} // namespace pdfwriter_test
