// Fonts and text: extraction in logical order, embedding and subsetting, underline, origin.
#include "DynaPdfSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

using namespace pdftest;

namespace {

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \n\r\t"), e = s.find_last_not_of(" \n\r\t");
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// Every font line of pdffonts: embedded, subset and with a ToUnicode map.
void expectFontsEmbeddedAndSubset(const std::string& pdf, size_t expectedFonts) {
    std::istringstream in(pdfFonts(pdf));
    std::string line;
    size_t fonts = 0;
    int lineNo = 0;
    while (std::getline(in, line)) {
        if (++lineNo <= 2 || line.empty())
            continue;
        ++fonts;
        EXPECT_NE(std::string::npos, line.find("CID TrueType")) << line;
        EXPECT_NE(std::string::npos, line.find("Identity-H")) << line;
        EXPECT_NE(std::string::npos, line.find("yes yes yes")) << line;
        EXPECT_EQ('+', line[6]) << line; // ABCDEF+Name: a subset
    }
    EXPECT_EQ(expectedFonts, fonts);
}

} // namespace

namespace {

struct ScriptCase {
    const char* name;
    const char* text;
    bool complex;
};

void PrintTo(const ScriptCase& c, std::ostream* os) {
    *os << c.name;
}

} // namespace

class Scripts : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(Scripts, TextComesBackInLogicalOrder) {
    const ScriptCase& c = GetParam();
    Doc d(std::string("script-") + c.name, 400, 100);
    ASSERT_GE(pdfSetFontExW(d.pdf, u"DejaVu Sans", 0x500, 14, 1, 39), 0);
    EXPECT_EQ(0, pdfSetGStateFlags(d.pdf, c.complex ? 0x400 : 0, 1));
    EXPECT_EQ(0, pdfSetFontOrigin(d.pdf, 1));
    EXPECT_EQ(0, text(d.pdf, 10, 40, c.text));
    ASSERT_EQ(0, d.close());
    EXPECT_TRUE(qpdfClean(d.path));
    EXPECT_EQ(c.text, trim(pdfText(d.path)));
    expectFontsEmbeddedAndSubset(d.path, 1);
    EXPECT_EQ(0, run("mutool draw -q -o /dev/null " + quote(d.path)).status);
    // Both renderers put ink on the page.
    Image img = renderPoppler(d.path, 72);
    int dark = 0;
    for (int x = 0; x < img.width; ++x)
        for (int y = 40; y < 70; ++y)
            dark += img.at(x, y) != 0xFFFFFF;
    EXPECT_GT(dark, 50);
}

INSTANTIATE_TEST_SUITE_P(Table, Scripts,
                         ::testing::Values(ScriptCase{"latin", "Grüße aus Brno, naïve façade", false},
                                           ScriptCase{"greek", "Καλημέρα κόσμε", false},
                                           ScriptCase{"cyrillic", "Съешь же ещё этих булок", false},
                                           ScriptCase{"arabic", "مرحبا بالعالم", true},
                                           // The lam-alef ligature: one glyph for two letters.
                                           ScriptCase{"arabic-ligature", "سلام عليكم", true},
                                           ScriptCase{"hebrew", "שלום עולם", true},
                                           ScriptCase{"latin-complex", "office affine", true},
                                           ScriptCase{"astral", "smile \xF0\x9F\x98\x80 here", false}),
                         [](const ::testing::TestParamInfo<ScriptCase>& i) {
                             std::string n = i.param.name;
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });

TEST(Text, MixedDirectionsKeepTheirOrder) {
    Doc d("bidi", 400, 100);
    ASSERT_GE(pdfSetFontExW(d.pdf, u"DejaVu Sans", 0x500, 14, 1, 39), 0);
    pdfSetGStateFlags(d.pdf, 0x400, 1);
    pdfSetFontOrigin(d.pdf, 1);
    EXPECT_EQ(0, text(d.pdf, 10, 40, "abc שלום def"));
    ASSERT_EQ(0, d.close());
    std::string t = trim(pdfText(d.path));
    EXPECT_NE(std::string::npos, t.find("abc")) << t;
    EXPECT_NE(std::string::npos, t.find("שלום")) << t;
    EXPECT_LT(t.find("abc"), t.find("def")) << t;
}

TEST(Text, FamilyMustBeInstalled) {
    DynaPdfInstance* pdf = pdfNewPDF();
    EXPECT_EQ(DYNAPDF_E_NOT_FOUND, pdfSetFontExW(pdf, u"No Such Family Anywhere", 0x500, 12, 1, 39));
    // A metric-compatible replacement counts as installed.
    EXPECT_GE(pdfSetFontExW(pdf, u"Arial", 0x500, 12, 1, 39), 0);
    EXPECT_GE(pdfSetFontExW(pdf, u"Times New Roman", 0x500, 12, 1, 39), 0);
    int32_t dejavu = pdfSetFontExW(pdf, u"DejaVu Sans", 0x500, 12, 1, 39);
    EXPECT_GE(dejavu, 0);
    EXPECT_EQ(dejavu, pdfSetFontExW(pdf, u"dejavu sans", 0x500, 20, 1, 39)); // one font object per face
    pdfDeletePDF(pdf);
}

TEST(Text, CharactersTheFontLacksComeFromAnotherFace) {
    Doc d("fallback", 400, 100);
    ASSERT_GE(pdfSetFontExW(d.pdf, u"Arial", 0x500, 14, 1, 39), 0); // Liberation Sans: no Arabic
    pdfSetGStateFlags(d.pdf, 0x400, 1);
    pdfSetFontOrigin(d.pdf, 1);
    EXPECT_EQ(0, text(d.pdf, 10, 40, "Sum مرحبا"));
    ASSERT_EQ(0, d.close());
    EXPECT_TRUE(qpdfClean(d.path));
    expectFontsEmbeddedAndSubset(d.path, 2);
    std::string t = trim(pdfText(d.path));
    EXPECT_NE(std::string::npos, t.find("Sum")) << t;
    EXPECT_NE(std::string::npos, t.find("مرحبا")) << t;
}

TEST(Text, UnderlineUsesTheFontsPositionAndThickness) {
    const int dpi = 144;
    std::string paths[2];
    for (int underline = 0; underline < 2; ++underline) {
        Doc d(underline ? "underlined" : "plain", 300, 100);
        ASSERT_GE(pdfSetFontExW(d.pdf, u"DejaVu Sans", 0x500, 30, 1, 39), 0);
        pdfSetFillColor(d.pdf, 0x0000FF);
        pdfSetFontOrigin(d.pdf, 1);
        if (underline) {
            EXPECT_EQ(0, pdfChangeFontStyle(d.pdf, 4));
        }
        EXPECT_EQ(0, text(d.pdf, 20, 50, "uuuu"));
        EXPECT_EQ(0, pdfChangeFontStyle(d.pdf, 0));
        EXPECT_EQ(0, text(d.pdf, 20, 10, "uuuu")); // plain again
        ASSERT_EQ(0, d.close());
        paths[underline] = d.path;
    }
    // DejaVu Sans: the underline's centre is 85/2048 of the size below the baseline and it is
    // 90/2048 thick: at 30 pt, 1.25 pt below and 1.3 pt thick.
    const double below = 30.0 * 85 / 2048;
    for (int underline = 0; underline < 2; ++underline) {
        Image img = renderPoppler(paths[underline], dpi);
        int row = py(50 - below, 100, dpi);
        int red = 0;
        for (int x = px(22, dpi); x < px(80, dpi); ++x)
            red += img.near(x, row, 0xFF0000, 80);
        if (underline) {
            EXPECT_GT(red, px(50, dpi)) << "underline row";
        } else {
            EXPECT_EQ(0, red) << "no underline";
        }
        // The second text is never underlined.
        int rowPlain = py(10 - below, 100, dpi), redPlain = 0;
        for (int x = px(22, dpi); x < px(80, dpi); ++x)
            redPlain += img.near(x, rowPlain, 0xFF0000, 80);
        EXPECT_EQ(0, redPlain);
    }
}

TEST(Text, OriginBaselineOrTop) {
    const int dpi = 72;
    Doc d("origin", 300, 200);
    ASSERT_GE(pdfSetFontExW(d.pdf, u"DejaVu Sans", 0x500, 40, 1, 39), 0);
    EXPECT_EQ(0, pdfSetFontOrigin(d.pdf, 1));
    EXPECT_EQ(0, text(d.pdf, 10, 100, "H")); // stands on y = 100
    EXPECT_EQ(0, pdfSetFontOrigin(d.pdf, 0));
    EXPECT_EQ(0, text(d.pdf, 150, 100, "H")); // hangs below y = 100
    ASSERT_EQ(0, d.close());
    Image img = renderPoppler(d.path, dpi);
    auto inkInRows = [&](int x0, int x1, double yTop, double yBottom) {
        int ink = 0;
        for (int x = px(x0, dpi); x < px(x1, dpi); ++x)
            for (int y = py(yTop, 200, dpi); y < py(yBottom, 200, dpi); ++y)
                ink += img.at(x, y) != 0xFFFFFF;
        return ink;
    };
    EXPECT_GT(inkInRows(10, 50, 125, 105), 20);
    EXPECT_EQ(0, inkInRows(10, 50, 95, 60));
    EXPECT_EQ(0, inkInRows(150, 190, 140, 102));
    EXPECT_GT(inkInRows(150, 190, 85, 70), 20);
}

TEST(Text, TurnedTextStillExtracts) {
    Doc d("turned", 200, 300);
    ASSERT_GE(pdfSetFontExW(d.pdf, u"DejaVu Sans", 0x500, 12, 1, 39), 0);
    pdfSaveGraphicState(d.pdf);
    pdfRotateCoords(d.pdf, 90, 100, 50);
    pdfSetFontOrigin(d.pdf, 1);
    EXPECT_EQ(0, text(d.pdf, 0, 0, "upwards"));
    pdfRestoreGraphicState(d.pdf);
    ASSERT_EQ(0, d.close());
    EXPECT_NE(std::string::npos, pdfText(d.path).find("upwards"));
    Image img = renderMupdf(d.path, 72);
    int ink = 0;
    for (int y = py(120, 300, 72); y < py(50, 300, 72); ++y)
        for (int x = 88; x < 100; ++x)
            ink += img.at(x, y) != 0xFFFFFF;
    EXPECT_GT(ink, 20);
}

// In DejaVu Sans these characters have glyph ids with a byte that a literal string must
// escape: E 0x0028 "(", F 0x0029 ")", y 0x005C "\\", * 0x000D CR, ' 0x000A LF, and the
// Greek U+1F10 0x0A0A (LF twice) and U+1F33 0x0A29.
TEST(Text, GlyphCodesThatNeedEscapesRenderAndExtract) {
    const std::string written = "E(F)y*'\xE1\xBC\x90\xE1\xBC\xB3 yE";
    Doc d("escaped-codes", 300, 100);
    ASSERT_GE(pdfSetFontExW(d.pdf, u"DejaVu Sans", 0x500, 24, 1, 39), 0);
    EXPECT_EQ(0, pdfSetFontOrigin(d.pdf, 1));
    EXPECT_EQ(0, text(d.pdf, 10, 40, written));
    ASSERT_EQ(0, d.close());
    std::string report;
    EXPECT_TRUE(qpdfClean(d.path, &report)) << report;
    // The codes went into the content as escapes, so the case is what it says.
    const std::string content = firstPageContent(d.path);
    for (const char* escape : {"\\(", "\\)", "\\\\", "\\r", "\\n"})
        EXPECT_NE(std::string::npos, content.find(escape)) << escape << " in " << content;
    EXPECT_EQ(written, trim(pdfText(d.path)));
    const std::string txt = d.path + ".txt";
    EXPECT_EQ(0, run("mutool draw -q -F txt -o " + quote(txt) + " " + quote(d.path)).status);
    std::ifstream in(txt);
    std::string mupdfText((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    mupdfText.erase(std::remove(mupdfText.begin(), mupdfText.end(), '\f'), mupdfText.end());
    EXPECT_EQ(written, trim(mupdfText));
    // Every glyph is drawn by both readers: the same ink, none of it lost to a string cut short.
    std::vector<int> ink;
    for (const Image& img : {renderPoppler(d.path, 72), renderMupdf(d.path, 72)}) {
        int dark = 0;
        for (int x = 0; x < img.width; ++x)
            for (int y = 20; y < 70; ++y)
                dark += img.at(x, y) != 0xFFFFFF;
        ink.push_back(dark);
    }
    EXPECT_GT(ink[0], 400);
    EXPECT_NEAR(ink[0], ink[1], ink[0] / 5);
}

TEST(Text, NeedsAFontAndAPage) {
    DynaPdfInstance* pdf = pdfNewPDF();
    std::u16string p = u16(scratchPath("nofont.pdf"));
    pdfCreateNewREDE(pdf, p.c_str());
    pdfAppend(pdf);
    EXPECT_EQ(DYNAPDF_E_STATE, text(pdf, 10, 10, "x"));
    ASSERT_GE(pdfSetFontExW(pdf, u"DejaVu Sans", 0x500, 12, 1, 39), 0);
    EXPECT_EQ(0, text(pdf, 10, 10, "x"));
    EXPECT_EQ(0, pdfWriteTextExW(pdf, 10, 10, nullptr, 0)); // nothing to write
    pdfEndPage(pdf);
    EXPECT_EQ(DYNAPDF_E_STATE, text(pdf, 10, 10, "x"));
    EXPECT_EQ(0, pdfCloseFile(pdf));
    pdfDeletePDF(pdf);
}
