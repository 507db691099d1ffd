// Instance, file, document settings and pages.
#include "DynaPdfSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace pdftest;

namespace {

std::string fileHead(const std::string& path, size_t n) {
    std::ifstream in(path, std::ios::binary);
    std::string s(n, '\0');
    in.read(s.data(), std::streamsize(n));
    s.resize(size_t(in.gcount()));
    return s;
}

int count(const std::string& hay, const std::string& needle) {
    int n = 0;
    for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + needle.size()))
        ++n;
    return n;
}

} // namespace

TEST(Document, NewInstanceAndLifecycle) {
    DynaPdfInstance* pdf = pdfNewPDF();
    ASSERT_NE(nullptr, pdf);
    EXPECT_EQ(0, pdfFreePDF(pdf));
    EXPECT_EQ(0, pdfFreePDF(pdf)); // freeing an empty instance again is harmless
    pdfDeletePDF(pdf);
    EXPECT_EQ(DYNAPDF_E_INSTANCE, pdfFreePDF(pdf)); // deleted: refused, not dereferenced
    pdfDeletePDF(pdf);                              // a second delete is ignored
}

TEST(Document, SettingsBeforeTheFileAndPagesOfDifferentSizes) {
    std::string path = scratchPath("sizes.pdf");
    DynaPdfInstance* pdf = pdfNewPDF();
    // What the export engine does before it names the file.
    EXPECT_EQ(0, pdfSetResolution(pdf, 300));
    DynaPdfExtGState gs;
    ASSERT_EQ(0, pdfInitExtGState(&gs));
    EXPECT_EQ(0, pdfCreateExtGState(pdf, &gs));
    EXPECT_EQ(0, pdfCreateOCGA(pdf, "Walls", 1, 1, 8));
    std::u16string producer = u16("Kestrovan Software a.s");
    EXPECT_EQ(0, pdfSetDocInfoW(pdf, DYNAPDF_INFO_PRODUCER, producer.c_str()));
    EXPECT_EQ(DYNAPDF_E_STATE, pdfAppend(pdf)); // no file yet
    std::u16string p = u16(path);
    ASSERT_EQ(0, pdfCreateNewREDE(pdf, p.c_str()));
    EXPECT_EQ(DYNAPDF_E_STATE, pdfCreateNewREDE(pdf, p.c_str()));
    EXPECT_EQ(0, pdfSetColorSpace(pdf, 0));
    const double sizes[][2] = {{200, 300}, {595.28, 841.89}, {1000, 500}};
    for (auto& s : sizes) {
        EXPECT_EQ(0, pdfSetPageCoords(pdf, 0));
        EXPECT_GT(pdfAppend(pdf), 0);
        EXPECT_EQ(0, pdfSetBBox(pdf, 4, 0, 0, s[0], s[1]));
        EXPECT_EQ(0, pdfEndPage(pdf));
    }
    // A page appended without a box takes the last one.
    EXPECT_EQ(4, pdfAppend(pdf));
    EXPECT_EQ(0, pdfEndPage(pdf));
    EXPECT_EQ(0, pdfSetPDFVersion(pdf, 7)); // after the last page, as the export engine calls it
    EXPECT_EQ(0, pdfCloseFile(pdf));
    EXPECT_EQ(DYNAPDF_E_STATE, pdfCloseFile(pdf));
    pdfFreePDF(pdf);
    pdfDeletePDF(pdf);

    EXPECT_TRUE(qpdfClean(path));
    std::string info = run("pdfinfo -f 1 -l 4 " + quote(path)).text;
    EXPECT_NE(std::string::npos, info.find("Producer:        Kestrovan Software a.s")) << info;
    EXPECT_NE(std::string::npos, info.find("Pages:           4")) << info;
    info = squeezeBlanks(info);
    EXPECT_NE(std::string::npos, info.find("Page 1 size: 200 x 300 pts")) << info;
    EXPECT_NE(std::string::npos, info.find("Page 2 size: 595.28 x 841.89 pts")) << info;
    EXPECT_NE(std::string::npos, info.find("Page 3 size: 1000 x 500 pts")) << info;
    EXPECT_NE(std::string::npos, info.find("Page 4 size: 1000 x 500 pts")) << info;
    EXPECT_EQ(0, run("mutool draw -q -o /dev/null " + quote(path)).status);
}

// A page larger than 14,400 units without a user unit (a PDF/A-1 document, or large formats
// switched off) keeps the size asked for instead of falling back to the default box.
TEST(Document, PageBeyond14400UnitsKeepsItsBox) {
    Doc d("large", 21600, 1728);
    EXPECT_EQ(0, d.close());
    EXPECT_TRUE(qpdfClean(d.path));
    EXPECT_NE(std::string::npos, pdfInfo(d.path).find("21600 x 1728 pts")) << pdfInfo(d.path);
}

TEST(Document, UserUnitIsOnThePage) {
    Doc d("userunit", 1200, 600);
    EXPECT_EQ(0, pdfSetUserUnit(d.pdf, 12.0f));
    EXPECT_EQ(0, d.close());
    EXPECT_TRUE(qpdfClean(d.path));
    EXPECT_NE(std::string::npos, pdfInfo(d.path).find("1200 x 600 pts"));
    std::string pages = run("mutool pages " + quote(d.path)).text;
    EXPECT_NE(std::string::npos, pages.find("<UserUnit v=\"12\" />")) << pages;
}

namespace {

struct VersionCase {
    int32_t code;
    const char* header;
    const char* pdfinfoVersion;
};

void PrintTo(const VersionCase& c, std::ostream* os) {
    *os << "code" << c.code;
}

} // namespace

class Versions : public ::testing::TestWithParam<VersionCase> {};

TEST_P(Versions, HeaderFollowsTheCode) {
    const VersionCase& c = GetParam();
    Doc d("version" + std::to_string(c.code));
    pdfSetStrokeColor(d.pdf, 0xFF);
    pdfMoveTo(d.pdf, 10, 10);
    pdfLineTo(d.pdf, 100, 100);
    pdfClosePath(d.pdf, 1);
    pdfEndPage(d.pdf);
    EXPECT_EQ(0, pdfSetPDFVersion(d.pdf, c.code));
    EXPECT_EQ(0, d.close());
    EXPECT_EQ(std::string("%PDF-") + c.header, fileHead(d.path, 8));
    std::string info = pdfInfo(d.path);
    EXPECT_NE(std::string::npos, info.find(std::string("PDF version:     ") + c.pdfinfoVersion)) << info;
    EXPECT_TRUE(qpdfClean(d.path));
    // A file identifier in the trailer, which PDF/A needs and every file gets.
    std::string q = qdfText(d.path);
    size_t id = q.find("/ID [");
    ASSERT_NE(std::string::npos, id);
    size_t open = q.find('<', id), close = q.find('>', open);
    ASSERT_NE(std::string::npos, close);
    EXPECT_EQ(32u, close - open - 1);
}

INSTANTIATE_TEST_SUITE_P(Table, Versions,
                         ::testing::Values(VersionCase{7, "1.7", "1.7"}, VersionCase{14, "1.4", "1.4"},
                                           VersionCase{18, "1.7", "1.7"}, VersionCase{19, "1.7", "1.7"},
                                           VersionCase{21, "1.7", "1.7"}, VersionCase{22, "1.7", "1.7"},
                                           VersionCase{31, "2.0", "2.0"}, VersionCase{32, "2.0", "2.0"}));

TEST(Document, UnknownVersionCodeIsRefused) {
    DynaPdfInstance* pdf = pdfNewPDF();
    for (int32_t code : {0, 1, 6, 8, 15, 20, 30, 33, -1})
        EXPECT_EQ(DYNAPDF_E_ARGUMENT, pdfSetPDFVersion(pdf, code)) << code;
    pdfDeletePDF(pdf);
}

TEST(Document, FileThatCannotBeWrittenGivesANegativeResult) {
    DynaPdfInstance* pdf = pdfNewPDF();
    std::u16string missing = u16(scratchPath("no/such/folder/x.pdf"));
    EXPECT_EQ(DYNAPDF_E_IO, pdfCreateNewREDE(pdf, missing.c_str()));
    pdfDeletePDF(pdf);

    // A file size limit in a child process makes the writes fail part way: the close must
    // say so and leave no partial file behind.
    std::string path = scratchPath("too-large.pdf");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{2000, 2000};
        setrlimit(RLIMIT_FSIZE, &limit);
        DynaPdfInstance* p = pdfNewPDF();
        std::u16string name = u16(path);
        if (pdfCreateNewREDE(p, name.c_str()) != 0)
            _exit(2);
        pdfAppend(p);
        pdfSetFontExW(p, u"DejaVu Sans", 0x500, 12, 1, 39);
        for (int i = 0; i < 200; ++i)
            text(p, 10, 10 + i, "a line of text " + std::to_string(i));
        int32_t result = pdfCloseFile(p);
        _exit(result < 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    EXPECT_NE(0, access(path.c_str(), F_OK));
}

TEST(Document, PathsWithBackslashesAreFound) {
    std::string path = scratchPath("back\\slash.pdf");
    std::string expected = scratchPath("back/slash.pdf");
    run("mkdir -p " + quote(scratchPath("back")));
    DynaPdfInstance* pdf = pdfNewPDF();
    std::u16string p = u16(path);
    ASSERT_EQ(0, pdfCreateNewREDE(pdf, p.c_str()));
    pdfAppend(pdf);
    EXPECT_EQ(0, pdfCloseFile(pdf)); // also ends the open page
    pdfDeletePDF(pdf);
    EXPECT_TRUE(qpdfClean(expected));
}

TEST(Document, PagesAreNeverLeftUnbalanced) {
    Doc d("balanced");
    int32_t ocg = pdfCreateOCGA(d.pdf, "A", 1, 1, 8);
    ASSERT_GE(ocg, 0);
    EXPECT_EQ(0, pdfSaveGraphicState(d.pdf));
    EXPECT_EQ(0, pdfBeginLayer(d.pdf, ocg));
    EXPECT_EQ(0, pdfSaveGraphicState(d.pdf));
    EXPECT_EQ(DYNAPDF_E_STATE, pdfEndLayer(d.pdf)); // a q is open inside the layer
    pdfRectangle(d.pdf, 10, 10, 50, 50, 3);
    EXPECT_EQ(0, d.close());
    std::string q = qdfText(d.path);
    EXPECT_EQ(count(q, "\nq\n"), count(q, "\nQ\n"));
    EXPECT_EQ(count(q, " BDC\n"), count(q, "\nEMC\n"));
    EXPECT_EQ(1, count(q, " BDC\n"));
    EXPECT_TRUE(qpdfClean(d.path));
}

TEST(Document, ManyPagesAreSpooledAndReadBack) {
    // Every page goes to the spool file when it ends; the written file must have them all,
    // each with its own content.
    std::string path = scratchPath("many.pdf");
    DynaPdfInstance* pdf = pdfNewPDF();
    std::u16string p = u16(path);
    ASSERT_EQ(0, pdfCreateNewREDE(pdf, p.c_str()));
    ASSERT_GE(pdfSetFontExW(pdf, u"DejaVu Sans", 0x500, 10, 1, 39), 0);
    pdfSetFontOrigin(pdf, 1);
    for (int i = 1; i <= 300; ++i) {
        pdfAppend(pdf);
        pdfSetBBox(pdf, 4, 0, 0, 200, 100);
        text(pdf, 10, 50, "page " + std::to_string(i));
        pdfEndPage(pdf);
    }
    EXPECT_EQ(0, pdfCloseFile(pdf));
    pdfDeletePDF(pdf);
    EXPECT_TRUE(qpdfClean(path));
    EXPECT_NE(std::string::npos, pdfText(path, 1).find("page 1"));
    EXPECT_NE(std::string::npos, pdfText(path, 150).find("page 150"));
    EXPECT_NE(std::string::npos, pdfText(path, 300).find("page 300"));
}

TEST(Document, PageOfManyShapesIsWrittenInPartsThatReadAsOne) {
    // A page's content goes to the spool in parts while it is drawn; readers join the parts,
    // so the text before, the shapes and the text after all come back in order.
    Doc d("many-shapes", 400, 400);
    ASSERT_GE(pdfSetFontExW(d.pdf, u"DejaVu Sans", 0x500, 12, 1, 39), 0);
    pdfSetFontOrigin(d.pdf, 1);
    EXPECT_EQ(0, text(d.pdf, 10, 380, "before"));
    for (int i = 0; i < 30000; ++i) { // about 1.4 MB of content
        pdfSetStrokeColor(d.pdf, uint32_t(i & 1 ? 0x0000FF : 0x00FF00));
        pdfMoveTo(d.pdf, 100 + (i % 200) * 0.25, 100.5);
        pdfLineTo(d.pdf, 100 + (i % 200) * 0.25, 299.5);
        pdfClosePath(d.pdf, DYNAPDF_PAINT_STROKE);
    }
    pdfSetFillColor(d.pdf, 0xFF0000); // blue, drawn last, over the strokes
    pdfRectangle(d.pdf, 120, 120, 20, 20, DYNAPDF_PAINT_FILL);
    EXPECT_EQ(0, text(d.pdf, 10, 20, "after"));
    ASSERT_EQ(0, d.close());
    EXPECT_TRUE(qpdfClean(d.path));
    EXPECT_EQ(1, count(qdfText(d.path), "/Contents ["));
    std::string t = pdfText(d.path);
    ASSERT_NE(std::string::npos, t.find("before"));
    EXPECT_LT(t.find("before"), t.find("after"));
    for (const Image& img : {renderPoppler(d.path, 72), renderMupdf(d.path, 72)}) {
        EXPECT_TRUE(img.near(130, 400 - 130, 0x0000FF)) << std::hex << img.at(130, 270);
        EXPECT_TRUE(img.near(110, 400 - 200, 0xFF0000, 120) || img.near(110, 400 - 200, 0x00FF00, 120))
            << std::hex << img.at(110, 200);
    }
}

TEST(Document, SpoolThatCannotBeMadeIsReported) {
    std::string path = scratchPath("nospool.pdf");
    std::string saved = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    setenv("TMPDIR", scratchPath("no-such-folder").c_str(), 1);
    DynaPdfInstance* pdf = pdfNewPDF();
    std::u16string p = u16(path);
    ASSERT_EQ(0, pdfCreateNewREDE(pdf, p.c_str()));
    pdfAppend(pdf);
    pdfRectangle(pdf, 0, 0, 10, 10, 3);
    EXPECT_LT(pdfEndPage(pdf), 0); // the page's content has nowhere to go
    EXPECT_LT(pdfCloseFile(pdf), 0);
    pdfDeletePDF(pdf);
    if (saved.empty())
        unsetenv("TMPDIR");
    else
        setenv("TMPDIR", saved.c_str(), 1);
    EXPECT_NE(0, access(path.c_str(), F_OK)); // no partial file left behind
}
