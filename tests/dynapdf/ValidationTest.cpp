// Argument and state checks: every refused call returns a negative result, writes nothing and
// leaves the document as if it had not been made.
#include "DynaPdfSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace pdftest;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

struct Call {
    const char* name;
    std::function<int32_t(DynaPdfInstance*)> call;
};

// Every operation that takes an instance, with otherwise valid arguments.
std::vector<Call> everyOperation() {
    static uint8_t rgb[6] = {0, 0, 0, 255, 255, 255};
    static uint8_t bits[64] = {};
    static int32_t range[2] = {0, 0};
    static DynaPdfExtGState gs;
    pdfInitExtGState(&gs);
    static DynaPdfRawImage rec{};
    return {
        {"CreateNewREDE", [](DynaPdfInstance* p) { return pdfCreateNewREDE(p, u"/tmp/x.pdf"); }},
        {"SetPDFVersion", [](DynaPdfInstance* p) { return pdfSetPDFVersion(p, 7); }},
        {"CloseFile", [](DynaPdfInstance* p) { return pdfCloseFile(p); }},
        {"FreePDF", [](DynaPdfInstance* p) { return pdfFreePDF(p); }},
        {"SetResolution", [](DynaPdfInstance* p) { return pdfSetResolution(p, 300); }},
        {"SetColorSpace", [](DynaPdfInstance* p) { return pdfSetColorSpace(p, 0); }},
        {"SetDocInfoW", [](DynaPdfInstance* p) { return pdfSetDocInfoW(p, 3, u"x"); }},
        {"AddOutputIntentW", [](DynaPdfInstance* p) { return pdfAddOutputIntentW(p, u"/tmp/x.icc"); }},
        {"CreateOCGA", [](DynaPdfInstance* p) { return pdfCreateOCGA(p, "x", 1, 1, 8); }},
        {"SetPageCoords", [](DynaPdfInstance* p) { return pdfSetPageCoords(p, 0); }},
        {"Append", [](DynaPdfInstance* p) { return pdfAppend(p); }},
        {"SetUserUnit", [](DynaPdfInstance* p) { return pdfSetUserUnit(p, 4.0f); }},
        {"SetBBox", [](DynaPdfInstance* p) { return pdfSetBBox(p, 4, 0, 0, 100, 100); }},
        {"EndPage", [](DynaPdfInstance* p) { return pdfEndPage(p); }},
        {"BeginLayer", [](DynaPdfInstance* p) { return pdfBeginLayer(p, 0); }},
        {"EndLayer", [](DynaPdfInstance* p) { return pdfEndLayer(p); }},
        {"SetStrokeColor", [](DynaPdfInstance* p) { return pdfSetStrokeColor(p, 0); }},
        {"SetFillColor", [](DynaPdfInstance* p) { return pdfSetFillColor(p, 0); }},
        {"SetLineWidth", [](DynaPdfInstance* p) { return pdfSetLineWidth(p, 1); }},
        {"SetLineCapStyle", [](DynaPdfInstance* p) { return pdfSetLineCapStyle(p, 1); }},
        {"SetLineJoinStyle", [](DynaPdfInstance* p) { return pdfSetLineJoinStyle(p, 1); }},
        {"SetLineDashPattern", [](DynaPdfInstance* p) { return pdfSetLineDashPattern(p, nullptr, 0); }},
        {"CreateExtGState", [](DynaPdfInstance* p) { return pdfCreateExtGState(p, &gs); }},
        {"SetExtGState", [](DynaPdfInstance* p) { return pdfSetExtGState(p, 0); }},
        {"SaveGraphicState", [](DynaPdfInstance* p) { return pdfSaveGraphicState(p); }},
        {"RestoreGraphicState", [](DynaPdfInstance* p) { return pdfRestoreGraphicState(p); }},
        {"RotateCoords", [](DynaPdfInstance* p) { return pdfRotateCoords(p, 90, 0, 0); }},
        {"SetGStateFlags", [](DynaPdfInstance* p) { return pdfSetGStateFlags(p, 0, 1); }},
        {"MoveTo", [](DynaPdfInstance* p) { return pdfMoveTo(p, 0, 0); }},
        {"LineTo", [](DynaPdfInstance* p) { return pdfLineTo(p, 0, 0); }},
        {"Bezier_1_2_3", [](DynaPdfInstance* p) { return pdfBezier_1_2_3(p, 0, 0, 1, 1, 2, 2); }},
        {"Rectangle", [](DynaPdfInstance* p) { return pdfRectangle(p, 0, 0, 1, 1, 3); }},
        {"SetDrawDirection", [](DynaPdfInstance* p) { return pdfSetDrawDirection(p, 0); }},
        {"DrawArc", [](DynaPdfInstance* p) { return pdfDrawArc(p, 0, 0, 1, 0, 90); }},
        {"ClosePath", [](DynaPdfInstance* p) { return pdfClosePath(p, 1); }},
        {"SetFontExW", [](DynaPdfInstance* p) { return pdfSetFontExW(p, u"DejaVu Sans", 0x500, 12, 1, 39); }},
        {"ChangeFontStyle", [](DynaPdfInstance* p) { return pdfChangeFontStyle(p, 0); }},
        {"SetFontOrigin", [](DynaPdfInstance* p) { return pdfSetFontOrigin(p, 1); }},
        {"WriteTextExW", [](DynaPdfInstance* p) { return pdfWriteTextExW(p, 0, 0, u"x", 1); }},
        {"WebLinkW", [](DynaPdfInstance* p) { return pdfWebLinkW(p, 0, 0, 1, 1, u"https://x"); }},
        {"FileLinkW", [](DynaPdfInstance* p) { return pdfFileLinkW(p, 0, 0, 1, 1, u"x.pdf"); }},
        {"TextAnnotW", [](DynaPdfInstance* p) { return pdfTextAnnotW(p, 0, 0, 1, 1, u"", u"x", 5, 0); }},
        {"SetCompressionFilter", [](DynaPdfInstance* p) { return pdfSetCompressionFilter(p, 0); }},
        {"SetUseTransparency", [](DynaPdfInstance* p) { return pdfSetUseTransparency(p, 0); }},
        {"SetTransparentColor", [](DynaPdfInstance* p) { return pdfSetTransparentColor(p, 0); }},
        {"CreateIndexedColorSpace",
         [](DynaPdfInstance* p) { return pdfCreateIndexedColorSpace(p, 0, -1, rgb, 2); }},
        {"InsertRawImage",
         [](DynaPdfInstance* p) { return pdfInsertRawImage(p, bits + 8, 1, 2, 8, 8, 0, 0, 8, 8); }},
        {"InsertRawImageEx", [](DynaPdfInstance* p) { return pdfInsertRawImageEx(p, 0, 0, 8, 8, &rec); }},
        {"SetColorMask", [](DynaPdfInstance* p) { return pdfSetColorMask(p, 0, range, 2); }},
        {"BeginPattern", [](DynaPdfInstance* p) { return pdfBeginPattern(p, 0, 0, 8, 8); }},
        {"EndPattern", [](DynaPdfInstance* p) { return pdfEndPattern(p); }},
        {"ApplyPattern", [](DynaPdfInstance* p) { return pdfApplyPattern(p, 0, 0, 0); }},
    };
}

} // namespace

TEST(Validation, NullOrUnknownInstanceIsRefused) {
    DynaPdfInstance* deleted = pdfNewPDF();
    pdfDeletePDF(deleted);
    alignas(64) static unsigned char forged[256] = {};
    for (const Call& c : everyOperation()) {
        EXPECT_EQ(DYNAPDF_E_INSTANCE, c.call(nullptr)) << c.name;
        EXPECT_EQ(DYNAPDF_E_INSTANCE, c.call(reinterpret_cast<DynaPdfInstance*>(forged))) << c.name;
        EXPECT_EQ(DYNAPDF_E_INSTANCE, c.call(deleted)) << c.name;
    }
    EXPECT_EQ(DYNAPDF_E_ARGUMENT, pdfInitExtGState(nullptr));
    pdfDeletePDF(nullptr);
}

TEST(Validation, DrawingOutsideAPageIsRefused) {
    DynaPdfInstance* pdf = pdfNewPDF();
    std::u16string p = u16(scratchPath("outside.pdf"));
    ASSERT_EQ(0, pdfCreateNewREDE(pdf, p.c_str()));
    pdfSetFontExW(pdf, u"DejaVu Sans", 0x500, 12, 1, 39);
    uint8_t bits[64] = {};
    const std::vector<Call> outside = {
        {"MoveTo", [](DynaPdfInstance* d) { return pdfMoveTo(d, 0, 0); }},
        {"Rectangle", [](DynaPdfInstance* d) { return pdfRectangle(d, 0, 0, 1, 1, 3); }},
        {"DrawArc", [](DynaPdfInstance* d) { return pdfDrawArc(d, 0, 0, 1, 0, 90); }},
        {"ClosePath", [](DynaPdfInstance* d) { return pdfClosePath(d, 1); }},
        {"WriteTextExW", [](DynaPdfInstance* d) { return pdfWriteTextExW(d, 0, 0, u"x", 1); }},
        {"SaveGraphicState", [](DynaPdfInstance* d) { return pdfSaveGraphicState(d); }},
        {"RotateCoords", [](DynaPdfInstance* d) { return pdfRotateCoords(d, 90, 0, 0); }},
        {"EndPage", [](DynaPdfInstance* d) { return pdfEndPage(d); }},
        {"SetBBox", [](DynaPdfInstance* d) { return pdfSetBBox(d, 4, 0, 0, 10, 10); }},
        {"SetUserUnit", [](DynaPdfInstance* d) { return pdfSetUserUnit(d, 2.0f); }},
        {"EndLayer", [](DynaPdfInstance* d) { return pdfEndLayer(d); }},
        {"WebLinkW", [](DynaPdfInstance* d) { return pdfWebLinkW(d, 0, 0, 1, 1, u"https://x"); }},
        {"InsertRawImage",
         [&bits](DynaPdfInstance* d) { return pdfInsertRawImage(d, bits + 8, 1, 2, 8, 8, 0, 0, 8, 8); }},
    };
    for (const Call& c : outside)
        EXPECT_EQ(DYNAPDF_E_STATE, c.call(pdf)) << c.name;
    EXPECT_EQ(0, pdfCloseFile(pdf));
    pdfDeletePDF(pdf);
}

TEST(Validation, BadArgumentsChangeNothing) {
    uint8_t rgb[6] = {};
    uint8_t bits[64] = {};
    int32_t range[2] = {0, 0};
    DynaPdfExtGState badGs;
    pdfInitExtGState(&badGs);
    badGs.fillAlpha = 2.0f;
    DynaPdfRawImage badRec{};
    badRec.size = 64;
    badRec.colorSpaceKind = 8;
    badRec.colorSpaceHandle = 99;
    const std::vector<std::pair<Call, int32_t>> refused = {
        {{"line width NaN", [](DynaPdfInstance* d) { return pdfSetLineWidth(d, kNaN); }}, DYNAPDF_E_ARGUMENT},
        {{"line width negative", [](DynaPdfInstance* d) { return pdfSetLineWidth(d, -1); }},
         DYNAPDF_E_ARGUMENT},
        {{"colour above 24 bits", [](DynaPdfInstance* d) { return pdfSetFillColor(d, 0x1000000); }},
         DYNAPDF_E_ARGUMENT},
        {{"move to infinity", [](DynaPdfInstance* d) { return pdfMoveTo(d, kInf, 0); }}, DYNAPDF_E_ARGUMENT},
        {{"line without a point", [](DynaPdfInstance* d) { return pdfLineTo(d, 1, 1); }}, DYNAPDF_E_STATE},
        {{"bezier without a point", [](DynaPdfInstance* d) { return pdfBezier_1_2_3(d, 0, 0, 1, 1, 2, 2); }},
         DYNAPDF_E_STATE},
        {{"close nothing", [](DynaPdfInstance* d) { return pdfClosePath(d, 1); }}, DYNAPDF_E_STATE},
        {{"unknown paint code", [](DynaPdfInstance* d) { return pdfRectangle(d, 0, 0, 10, 10, 2); }},
         DYNAPDF_E_ARGUMENT},
        {{"arc of radius 0", [](DynaPdfInstance* d) { return pdfDrawArc(d, 0, 0, 0, 0, 90); }},
         DYNAPDF_E_ARGUMENT},
        {{"draw direction 2", [](DynaPdfInstance* d) { return pdfSetDrawDirection(d, 2); }},
         DYNAPDF_E_ARGUMENT},
        {{"dash with letters", [](DynaPdfInstance* d) { return pdfSetLineDashPattern(d, "6 x", 0); }},
         DYNAPDF_E_ARGUMENT},
        {{"dash all zero", [](DynaPdfInstance* d) { return pdfSetLineDashPattern(d, "0 0", 0); }},
         DYNAPDF_E_ARGUMENT},
        {{"dash negative", [](DynaPdfInstance* d) { return pdfSetLineDashPattern(d, "3 -1", 0); }},
         DYNAPDF_E_ARGUMENT},
        {{"unknown graphics state", [](DynaPdfInstance* d) { return pdfSetExtGState(d, 5); }},
         DYNAPDF_E_HANDLE},
        {{"negative graphics state", [](DynaPdfInstance* d) { return pdfSetExtGState(d, -1); }},
         DYNAPDF_E_HANDLE},
        {{"alpha above 1", [&badGs](DynaPdfInstance* d) { return pdfCreateExtGState(d, &badGs); }},
         DYNAPDF_E_ARGUMENT},
        {{"null record", [](DynaPdfInstance* d) { return pdfCreateExtGState(d, nullptr); }},
         DYNAPDF_E_ARGUMENT},
        {{"unknown layer", [](DynaPdfInstance* d) { return pdfBeginLayer(d, 3); }}, DYNAPDF_E_HANDLE},
        {{"OCG null name", [](DynaPdfInstance* d) { return pdfCreateOCGA(d, nullptr, 1, 1, 8); }},
         DYNAPDF_E_ARGUMENT},
        {{"OCG bad intent", [](DynaPdfInstance* d) { return pdfCreateOCGA(d, "x", 1, 1, 3); }},
         DYNAPDF_E_ARGUMENT},
        {{"font size NaN",
          [](DynaPdfInstance* d) { return pdfSetFontExW(d, u"DejaVu Sans", 0x500, kNaN, 1, 39); }},
         DYNAPDF_E_ARGUMENT},
        {{"font size 0",
          [](DynaPdfInstance* d) { return pdfSetFontExW(d, u"DejaVu Sans", 0x500, 0, 1, 39); }},
         DYNAPDF_E_ARGUMENT},
        {{"font null face", [](DynaPdfInstance* d) { return pdfSetFontExW(d, nullptr, 0x500, 12, 1, 39); }},
         DYNAPDF_E_ARGUMENT},
        {{"font empty face", [](DynaPdfInstance* d) { return pdfSetFontExW(d, u"", 0x500, 12, 1, 39); }},
         DYNAPDF_E_ARGUMENT},
        {{"font code page",
          [](DynaPdfInstance* d) { return pdfSetFontExW(d, u"DejaVu Sans", 0x500, 12, 1, 0); }},
         DYNAPDF_E_ARGUMENT},
        {{"text negative length", [](DynaPdfInstance* d) { return pdfWriteTextExW(d, 0, 0, u"x", -1); }},
         DYNAPDF_E_ARGUMENT},
        {{"text null", [](DynaPdfInstance* d) { return pdfWriteTextExW(d, 0, 0, nullptr, 3); }},
         DYNAPDF_E_ARGUMENT},
        {{"text absurd length",
          [](DynaPdfInstance* d) { return pdfWriteTextExW(d, 0, 0, u"x", 0x7FFFFFFF); }},
         DYNAPDF_E_ARGUMENT},
        {{"origin 2", [](DynaPdfInstance* d) { return pdfSetFontOrigin(d, 2); }}, DYNAPDF_E_ARGUMENT},
        {{"unknown gstate flag", [](DynaPdfInstance* d) { return pdfSetGStateFlags(d, 0x1, 1); }},
         DYNAPDF_E_ARGUMENT},
        {{"box code", [](DynaPdfInstance* d) { return pdfSetBBox(d, 1, 0, 0, 100, 100); }},
         DYNAPDF_E_ARGUMENT},
        {{"box empty", [](DynaPdfInstance* d) { return pdfSetBBox(d, 4, 0, 0, 0, 100); }},
         DYNAPDF_E_ARGUMENT},
        {{"box absurd", [](DynaPdfInstance* d) { return pdfSetBBox(d, 4, 0, 0, 1e8, 100); }},
         DYNAPDF_E_ARGUMENT},
        {{"user unit 0", [](DynaPdfInstance* d) { return pdfSetUserUnit(d, 0.0f); }}, DYNAPDF_E_ARGUMENT},
        {{"page coords top-down", [](DynaPdfInstance* d) { return pdfSetPageCoords(d, 1); }},
         DYNAPDF_E_ARGUMENT},
        {{"colour space CMYK", [](DynaPdfInstance* d) { return pdfSetColorSpace(d, 2); }},
         DYNAPDF_E_ARGUMENT},
        {{"doc info key", [](DynaPdfInstance* d) { return pdfSetDocInfoW(d, 99, u"x"); }},
         DYNAPDF_E_ARGUMENT},
        {{"resolution 0", [](DynaPdfInstance* d) { return pdfSetResolution(d, 0); }}, DYNAPDF_E_ARGUMENT},
        {{"palette count 0",
          [&rgb](DynaPdfInstance* d) { return pdfCreateIndexedColorSpace(d, 0, -1, rgb, 0); }},
         DYNAPDF_E_ARGUMENT},
        {{"palette count -1",
          [&rgb](DynaPdfInstance* d) { return pdfCreateIndexedColorSpace(d, 0, -1, rgb, -1); }},
         DYNAPDF_E_ARGUMENT},
        {{"palette count 257",
          [&rgb](DynaPdfInstance* d) { return pdfCreateIndexedColorSpace(d, 0, -1, rgb, 257); }},
         DYNAPDF_E_ARGUMENT},
        {{"palette null",
          [](DynaPdfInstance* d) { return pdfCreateIndexedColorSpace(d, 0, -1, nullptr, 2); }},
         DYNAPDF_E_ARGUMENT},
        {{"image null bits",
          [](DynaPdfInstance* d) { return pdfInsertRawImage(d, nullptr, 24, 0, 1, 1, 0, 0, 1, 1); }},
         DYNAPDF_E_ARGUMENT},
        {{"image depth 16",
          [&bits](DynaPdfInstance* d) { return pdfInsertRawImage(d, bits, 16, 0, 1, 1, 0, 0, 1, 1); }},
         DYNAPDF_E_ARGUMENT},
        {{"image width 0",
          [&bits](DynaPdfInstance* d) { return pdfInsertRawImage(d, bits, 24, 0, 0, 1, 0, 0, 1, 1); }},
         DYNAPDF_E_ARGUMENT},
        {{"image negative colours",
          [&bits](DynaPdfInstance* d) { return pdfInsertRawImage(d, bits + 8, 8, -2, 1, 1, 0, 0, 1, 1); }},
         DYNAPDF_E_ARGUMENT},
        {{"image placed 0 wide",
          [&bits](DynaPdfInstance* d) { return pdfInsertRawImage(d, bits, 24, 0, 1, 1, 0, 0, 0, 1); }},
         DYNAPDF_E_ARGUMENT},
        {{"raw record null", [](DynaPdfInstance* d) { return pdfInsertRawImageEx(d, 0, 0, 1, 1, nullptr); }},
         DYNAPDF_E_ARGUMENT},
        {{"raw record unknown space",
          [&badRec](DynaPdfInstance* d) { return pdfInsertRawImageEx(d, 0, 0, 1, 1, &badRec); }},
         DYNAPDF_E_HANDLE},
        {{"mask unknown image", [&range](DynaPdfInstance* d) { return pdfSetColorMask(d, 0, range, 2); }},
         DYNAPDF_E_HANDLE},
        {{"mask negative count", [&range](DynaPdfInstance* d) { return pdfSetColorMask(d, 0, range, -2); }},
         DYNAPDF_E_ARGUMENT},
        {{"use transparency 2", [](DynaPdfInstance* d) { return pdfSetUseTransparency(d, 2); }},
         DYNAPDF_E_ARGUMENT},
        {{"pattern kind 5", [](DynaPdfInstance* d) { return pdfBeginPattern(d, 5, 0, 8, 8); }},
         DYNAPDF_E_ARGUMENT},
        {{"pattern size 0", [](DynaPdfInstance* d) { return pdfBeginPattern(d, 0, 0, 0, 8); }},
         DYNAPDF_E_ARGUMENT},
        {{"pattern unknown", [](DynaPdfInstance* d) { return pdfApplyPattern(d, 4, 0, 0); }},
         DYNAPDF_E_HANDLE},
        {{"end no pattern", [](DynaPdfInstance* d) { return pdfEndPattern(d); }}, DYNAPDF_E_STATE},
        {{"restore without save", [](DynaPdfInstance* d) { return pdfRestoreGraphicState(d); }},
         DYNAPDF_E_STATE},
        {{"end layer without one", [](DynaPdfInstance* d) { return pdfEndLayer(d); }}, DYNAPDF_E_STATE},
        {{"link null target", [](DynaPdfInstance* d) { return pdfWebLinkW(d, 0, 0, 1, 1, nullptr); }},
         DYNAPDF_E_ARGUMENT},
        {{"note icon 7", [](DynaPdfInstance* d) { return pdfTextAnnotW(d, 0, 0, 1, 1, u"", u"x", 7, 0); }},
         DYNAPDF_E_ARGUMENT},
        {{"rotate NaN", [](DynaPdfInstance* d) { return pdfRotateCoords(d, kNaN, 0, 0); }},
         DYNAPDF_E_ARGUMENT},
    };

    // The same drawing twice: once plain, once with every refused call woven in. The two
    // pages must come out byte for byte the same.
    std::string contents[2];
    for (int withRefused = 0; withRefused < 2; ++withRefused) {
        Doc d(withRefused ? "refused" : "reference");
        ASSERT_GE(pdfSetFontExW(d.pdf, u"DejaVu Sans", 0x500, 12, 1, 39), 0);
        pdfSetFontOrigin(d.pdf, 1);
        pdfSetStrokeColor(d.pdf, 0x0000FF);
        if (withRefused) {
            for (auto& [c, expected] : refused)
                EXPECT_EQ(expected, c.call(d.pdf)) << c.name;
        }
        pdfMoveTo(d.pdf, 10, 10);
        pdfLineTo(d.pdf, 100, 100);
        pdfClosePath(d.pdf, 1);
        text(d.pdf, 20, 150, "unchanged");
        pdfRectangle(d.pdf, 120, 20, 50, 50, 3);
        ASSERT_EQ(0, d.close());
        EXPECT_TRUE(qpdfClean(d.path));
        contents[withRefused] = firstPageContent(d.path);
    }
    EXPECT_FALSE(contents[0].empty());
    EXPECT_EQ(contents[0], contents[1]);
}

TEST(Validation, OpenPathRefusesStateChangesThatCannotBeWrittenInside) {
    Doc d("openpath");
    pdfSetFontExW(d.pdf, u"DejaVu Sans", 0x500, 12, 1, 39);
    ASSERT_EQ(0, pdfMoveTo(d.pdf, 10, 10));
    EXPECT_EQ(DYNAPDF_E_STATE, pdfSaveGraphicState(d.pdf));
    EXPECT_EQ(DYNAPDF_E_STATE, pdfRotateCoords(d.pdf, 10, 0, 0));
    EXPECT_EQ(DYNAPDF_E_STATE, pdfWriteTextExW(d.pdf, 0, 0, u"x", 1));
    EXPECT_EQ(0, pdfLineTo(d.pdf, 100, 100));
    EXPECT_EQ(0, pdfClosePath(d.pdf, 1));
    ASSERT_EQ(0, d.close());
    EXPECT_TRUE(qpdfClean(d.path));
}

TEST(Validation, SaveDepthIsBounded) {
    Doc d("depth");
    int ok = 0;
    while (pdfSaveGraphicState(d.pdf) == 0 && ok < 100)
        ++ok;
    EXPECT_EQ(28, ok);
    ASSERT_EQ(0, d.close());
    EXPECT_TRUE(qpdfClean(d.path));
}
