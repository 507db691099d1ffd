// PDF/A parts 1 and 2: the Catalog's metadata and output intent, the XMP packet filled in from
// the document's instant, storage name and part, and what xmllint, poppler, qpdf and mupdf read
// of them.
#include "PageExtrasSupport.h"

#include <fstream>

namespace pdfwriter_test {
namespace {

namespace fs = std::filesystem;

// Without PDF/A, object 7 is still written with this text, so the colour profile is object 8 in
// both kinds of document. The constant runs from the "obj" line to the end of the "endobj" line,
// just as Document::Object returns it.
const char kPlaceholder[] = "7 0 obj\r\n<</Subject ()>>\r\nendobj\r\n";
// The adjacent literals join into one text that is searched for byte by byte, so a change of
// spacing or key order in the writer's Catalog has to be made here too.
const char kIntentCatalog[] =
    "/Type /Catalog/Metadata 7 0 R/OutputIntents[<</Type/OutputIntent/S/GTS_PDFA1/OutputCondition(sRGB "
    "IEC61966-2.1)/OutputConditionIdentifier(sRGB IEC61966-2.1)/RegistryName(http://www.color.org)/Info(sRGB "
    "IEC61966-2.1)/DestOutputProfile 8 0 R>>]\r\n";

// Writes a one-page document with the given part and storage name and returns its bytes. It uses
// EXPECT because the ASSERT macros need a function that returns void.
std::string WritePdfa(int32_t part, const WCHAR* outputPath) {
    SeekStream out;
    CPDFExport writer;
    writer.pdfaPart = part;
    std::u16string path(outputPath);
    // At most 259 of the field's 260 characters are overwritten. The copy adds no terminator, so
    // the expected titles rest on the field being zero after the name in a new writer.
    path.resize(std::min<size_t>(path.size(), 259));
    std::copy(path.begin(), path.end(), writer.outputPath);
    EXPECT_EQ(writer.BeginDocument(&out, 0, 0, 100, 100, 1), S_OK);
    EXPECT_EQ(writer.EndPage(), S_OK);
    EXPECT_EQ(writer.EndDocument(), S_OK);
    return out.Text();
}

// True when text has the shape given: 'D' stands for a decimal digit, 'H' for an upper-case
// hexadecimal digit, any other character for itself.
bool HasShape(const std::string& text, const std::string& shape) {
    // Equal lengths make shape[i] valid for every i and rule out anything extra before or after
    // the value.
    if (text.size() != shape.size()) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool digit = c >= '0' && c <= '9';
        const bool ok = shape[i] == 'D'   ? digit
                        : shape[i] == 'H' ? digit || (c >= 'A' && c <= 'F')
                                          : c == shape[i];
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Five groups of 8, 4, 4, 4 and 12 digits. Lower-case hexadecimal digits do not match.
const char kUuidShape[] = "uuid:HHHHHHHH-HHHH-HHHH-HHHH-HHHHHHHHHHHH";

// The text between <tag> and </tag>.
std::string Element(const std::string& xmp, const std::string& tag) {
    // Only a tag without attributes is found, and the first one of that name counts. "<missing>"
    // tells an absent element from an empty one, which yields "".
    const size_t at = xmp.find("<" + tag + ">");
    const size_t end = xmp.find("</" + tag + ">");
    if (at == std::string::npos || end == std::string::npos) {
        return "<missing>";
    }
    // The 2 stands for '<' and '>': for "pdfaid:part", 11 characters long, the value starts 13
    // after the opening tag and its length is end - at - 13.
    return xmp.substr(at + tag.size() + 2, end - at - tag.size() - 2);
}

// The title's item carries a language attribute, so Element cannot read it. The search starts at
// <dc:title>, which keeps it from stopping at an item of another list. The packet must contain a
// title.
std::string Title(const std::string& xmp) {
    const std::string open = "<rdf:li xml:lang=\"x-default\">";
    const size_t title = xmp.find("<dc:title>");
    const size_t at = xmp.find(open, title);
    const size_t end = xmp.find("</rdf:li>", at);
    return xmp.substr(at + open.size(), end - at - open.size());
}

TEST(PdfaTest, CatalogAndMetadataByPart) {
    struct Case {
        int32_t part;
        bool pdfa;
    };
    // Parts 1 and 2 switch PDF/A on; 3 is treated like 0 and gives an ordinary document.
    const Case cases[] = {{0, false}, {1, true}, {2, true}, {3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        const Document doc(WritePdfa(c.part, u"C:\\plans\\tower.pdf"));
        const std::string catalog = doc.Object(1);
        EXPECT_EQ(catalog.find(kIntentCatalog) != std::string::npos, c.pdfa) << catalog;
        // The ordinary Catalog has its type and page tree on lines of their own. Each document
        // must have exactly one of the two forms.
        EXPECT_EQ(catalog.find("<<\r\n/Type /Catalog\r\n/Pages 3 0 R\r\n") != std::string::npos, !c.pdfa);
        EXPECT_EQ(doc.Object(7) == kPlaceholder, !c.pdfa);
        // The profile is written in every document.
        EXPECT_NE(doc.Object(8).find("/N 3>>stream\r\n"), std::string::npos);
        if (!c.pdfa) {
            continue;
        }
        const std::string xmp = doc.StreamData(7);
        // The stated Length must equal the number of bytes found between the stream markers. The
        // dictionary names no filter, so the packet can be searched as it stands, without
        // inflating it.
        EXPECT_NE(
            doc.Object(7).find(PdfFormat("7 0 obj\r\n<</Length %d/Subtype/XML/Type/Metadata>>stream\r\n",
                                         static_cast<int>(xmp.size()))),
            std::string::npos);
        // Searching backwards from position 0 can match only at the very start, so this tests how
        // the packet begins.
        EXPECT_EQ(xmp.rfind("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\r\n", 0), 0u);
        EXPECT_EQ(xmp.substr(xmp.size() - 19), "<?xpacket end=\"w\"?>");
        // The values filled in here contain no "$$$", so any that is found belongs to a
        // placeholder left unfilled.
        EXPECT_EQ(xmp.find("$$$"), std::string::npos);
        EXPECT_EQ(Element(xmp, "pdfaid:part"), c.part == 1 ? "1" : "2");
        EXPECT_EQ(Element(xmp, "pdfaid:conformance"), "B");
        EXPECT_EQ(Element(xmp, "pdf:Producer"), "Kestrovan Software a.s");
        EXPECT_EQ(Title(xmp), "tower.pdf");
        // Every line ends with CR LF: no LF stands alone.
        for (size_t at = xmp.find('\n'); at != std::string::npos; at = xmp.find('\n', at + 1)) {
            ASSERT_EQ(xmp[at - 1], '\r') << at;
        }
    }
}

TEST(PdfaTest, DatesAndIdentifiers) {
    const Document doc(WritePdfa(1, u"plan.pdf"));
    const std::string xmp = doc.StreamData(7);
    const std::string created = Element(xmp, "xmp:CreateDate");
    EXPECT_EQ(Element(xmp, "xmp:ModifyDate"), created);
    EXPECT_EQ(Element(xmp, "xmp:MetadataDate"), created);
    ASSERT_TRUE(HasShape(created, "DDDD-DD-DDTDD:DD:DD+00:00")) << created;
    // The same instant as the information dictionary's, there as D:YYYYMMDDHHmmSS+00'00'.
    std::string compact;
    // The first 19 characters are the date and time without the offset, whose digits would add
    // four zeros. Dropping the separators leaves the 14 digits that the information dictionary
    // uses.
    for (char ch : created.substr(0, 19)) {
        if (ch >= '0' && ch <= '9') {
            compact.push_back(ch);
        }
    }
    EXPECT_NE(doc.Object(5).find("/CreationDate (D:" + compact + "+00'00')"), std::string::npos);
    const std::string documentId = Element(xmp, "xmpMM:DocumentID");
    const std::string instanceId = Element(xmp, "xmpMM:InstanceID");
    EXPECT_TRUE(HasShape(documentId, kUuidShape)) << documentId;
    EXPECT_TRUE(HasShape(instanceId, kUuidShape)) << instanceId;
    EXPECT_NE(documentId, instanceId);
}

TEST(PdfaTest, TitleIsTheFileNameAsXmlText) {
    struct Case {
        const char16_t* path;
        const char* title;
    };
    // The title is what follows the last backslash, slash or colon, so "C:\\dir\\" gives an empty
    // one. It goes from UTF-16 to UTF-8: U+1F600 takes two units in the path and four bytes in the
    // packet.
    const Case cases[] = {
        {u"C:\\plans\\A&B <1>.pdf", "A&amp;B &lt;1&gt;.pdf"},
        {u"/home/user/Plän.pdf", "Pl\xC3\xA4n.pdf"},
        {u"D:report.pdf", "report.pdf"},
        {u"", ""},
        {u"C:\\dir\\", ""},
        // A name that holds a placeholder's text keeps it: values are not filled in again.
        {u"$$$docid$$$.pdf", "$$$docid$$$.pdf"},
        {u"\U0001F600.pdf", "\xF0\x9F\x98\x80.pdf"},
        // A lone surrogate is no character: it becomes the replacement character.
        {u"\xD800x.pdf", "\xEF\xBF\xBDx.pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const std::string xmp = Document(WritePdfa(2, c.path)).StreamData(7);
        EXPECT_EQ(Title(xmp), c.title);
        // With "$$$docid$$$.pdf" as the name, this shows that the real identifier was still filled
        // in although the title holds the same text.
        EXPECT_TRUE(HasShape(Element(xmp, "xmpMM:DocumentID"), kUuidShape));
    }
}

// GoogleTest does not allow TEST and TEST_F in one suite, so the test that needs the fixture's
// scratch folder and helpers has a suite of its own.
class PdfaReaderTest : public ReaderTest {};

TEST(PdfaTest, StorageNameWithoutTerminatorIsReadWithinItsField) {
    SeekStream out;
    CPDFExport writer;
    writer.pdfaPart = 1;
    // Every character of the field is set, so no zero marks the end of the name and reading has to
    // stop at the field's size. With the separator at index 100 the name is 101 to 259, which
    // makes 159 characters.
    std::fill(std::begin(writer.outputPath), std::end(writer.outputPath), u'a');
    writer.outputPath[100] = u'\\';
    ASSERT_EQ(writer.BeginDocument(&out, 0, 0, 100, 100, 1), S_OK);
    ASSERT_EQ(writer.EndPage(), S_OK);
    ASSERT_EQ(writer.EndDocument(), S_OK);
    EXPECT_EQ(Title(Document(out.Text()).StreamData(7)), std::string(159, 'a'));
}

// A PDF/A-1 document drawn with draw modes and markups carries no transparency (no blend
// states, no page group, no annotation opacity), and every annotation is printed and brings an
// appearance that readers draw.
TEST_F(PdfaReaderTest, PdfaOneMarkupsWithDrawModesHaveNoTransparency) {
    SeekStream out;
    CPDFExport writer;
    writer.pdfaPart = 1;
    writer.EnableDrawModes();
    ASSERT_EQ(writer.BeginDocument(&out, 0, 0, 200, 100, 1), S_OK);
    writer.SetDrawMode(9);
    TestDib dib(4, 4, 24);
    ASSERT_EQ(writer.DrawDib(10, 70, 30, 90, dib.Info(), dib.Size(), 0, true), S_OK);
    writer.SetMarkupsEnabled(1);
    writer.SetMarkupMode(1);
    writer.SetStrokeColor(255, 0, 0);
    const double line[] = {10, 50.5, 90, 50.5};
    ASSERT_EQ(writer.Polyline(line, 2), S_OK);
    writer.SetFillColor(0, 0, 255);
    const double shape[] = {110, 10, 190, 10, 150, 90};
    ASSERT_EQ(writer.Polygon(shape, 3), S_OK);
    writer.SetMarkupMode(0);
    ASSERT_EQ(writer.EndPage(), S_OK);
    ASSERT_EQ(writer.EndDocument(), S_OK);
    const fs::path pdf = Save(out, "pdfa1-markups.pdf");
    ExpectQpdfClean(pdf);

    // Every object and stream as qpdf writes it out uncompressed.
    const fs::path plain = scratch / "plain.pdf";
    const testsupport::CommandResult qdf = testsupport::Run(
        "qpdf --qdf --object-streams=disable " + testsupport::Quote(pdf) + " " + testsupport::Quote(plain));
    ASSERT_EQ(qdf.code, 0) << qdf.output;
    std::ifstream file(plain, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    for (const char* transparency : {"/BM", "/Group", "/CA", "/ca", "/SMask", "/ExtGState", " gs"}) {
        EXPECT_EQ(text.find(transparency), std::string::npos) << transparency;
    }

    // The page lists the two annotations, each followed by its appearance form.
    const testsupport::CommandResult page = testsupport::Run("mutool show " + testsupport::Quote(pdf) + " 9");
    EXPECT_NE(Squeezed(page.output).find("/Annots [ 12 0 R 14 0 R ]"), std::string::npos) << page.output;
    for (int object : {12, 14}) {
        SCOPED_TRACE(object);
        const testsupport::CommandResult shown =
            testsupport::Run("mutool show " + testsupport::Quote(pdf) + " " + std::to_string(object));
        ASSERT_EQ(shown.code, 0) << shown.output;
        const std::string annotation = Squeezed(shown.output);
        EXPECT_NE(annotation.find("/F 4"), std::string::npos) << shown.output;
        EXPECT_NE(annotation.find("/AP <<\n /N " + std::to_string(object + 1) + " 0 R\n >>"),
                  std::string::npos)
            << shown.output;
        const testsupport::CommandResult form =
            testsupport::Run("mutool show " + testsupport::Quote(pdf) + " " + std::to_string(object + 1));
        EXPECT_NE(Squeezed(form.output).find("/Subtype /Form"), std::string::npos) << form.output;
    }

    // Both readers draw the appearances: the red line (image row 49 is the line's band from 50 to
    // 51) and the blue triangle.
    const render::Rgb red{255, 0, 0}, blue{0, 0, 255}, white{255, 255, 255};
    ExpectPixels(pdf, scratch, {{50, 49, red}, {150, 64, blue}, {50, 40, white}, {115, 20, white}});
}

TEST_F(PdfaReaderTest, ReadersFindTheMetadataAndTheOutputIntent) {
    SeekStream out;
    CPDFExport writer;
    writer.pdfaPart = 1;
    // The '&' makes the escaping matter: written as it is, it would make the packet ill-formed and
    // xmllint would reject it.
    const std::u16string path = u"C:\\out\\Site & Plan.pdf";
    std::copy(path.begin(), path.end(), writer.outputPath);
    ASSERT_EQ(writer.BeginDocument(&out, 0, 0, 200, 100, 1), S_OK);
    writer.SetFillColor(0, 0, 255);
    writer.Rectangle(10, 10, 50, 50, true);
    ASSERT_EQ(writer.EndPage(), S_OK);
    ASSERT_EQ(writer.EndDocument(), S_OK);
    const fs::path pdf = Save(out, "pdfa.pdf");
    ExpectQpdfClean(pdf);

    // The packet is well-formed XML.
    const fs::path xmpFile = scratch / "meta.xml";
    {
        const std::string xmp = Document(out.Text()).StreamData(7);
        // The file closes at the end of this block, so the whole packet is written out before
        // xmllint opens it.
        std::ofstream file(xmpFile, std::ios::binary);
        file.write(xmp.data(), static_cast<std::streamsize>(xmp.size()));
    }
    const testsupport::CommandResult lint =
        testsupport::Run("xmllint --noout " + testsupport::Quote(xmpFile));
    EXPECT_EQ(lint.code, 0) << lint.output;

    const testsupport::CommandResult meta = testsupport::Run("pdfinfo -meta " + testsupport::Quote(pdf));
    ASSERT_EQ(meta.code, 0) << meta.output;
    EXPECT_NE(meta.output.find("<pdfaid:part>1</pdfaid:part>"), std::string::npos) << meta.output;
    // pdfinfo prints the packet as XML, so the name appears in its escaped form.
    EXPECT_NE(meta.output.find("Site &amp; Plan.pdf"), std::string::npos) << meta.output;

    const testsupport::CommandResult intent =
        testsupport::Run("mutool show " + testsupport::Quote(pdf) + " trailer/Root/OutputIntents");
    ASSERT_EQ(intent.code, 0) << intent.output;
    const std::string squeezed = Squeezed(intent.output);
    // The patterns follow mutool's own layout, with a blank between key and value, where the
    // writer puts "/S/GTS_PDFA1" without one.
    EXPECT_NE(squeezed.find("/S /GTS_PDFA1"), std::string::npos) << intent.output;
    EXPECT_NE(squeezed.find("/DestOutputProfile 8 0 R"), std::string::npos) << intent.output;
    // The output intent's profile decodes to an ICC profile (its signature at byte 36).
    const fs::path icc = scratch / "profile.icc";
    // qpdf undoes the stream's filters, and the redirection puts the binary result into a file
    // instead of the captured output.
    const testsupport::CommandResult profile =
        testsupport::Run("qpdf --show-object=8 --filtered-stream-data " + testsupport::Quote(pdf) + " > " +
                         testsupport::Quote(icc));
    EXPECT_EQ(profile.code, 0) << profile.output;
    std::ifstream iccFile(icc, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(iccFile)), std::istreambuf_iterator<char>());
    // Asserted first, so that the four bytes from 36 on exist when they are read.
    ASSERT_GT(bytes.size(), 40u);
    EXPECT_EQ(bytes.substr(36, 4), "acsp");
}

} // namespace
} // namespace pdfwriter_test
