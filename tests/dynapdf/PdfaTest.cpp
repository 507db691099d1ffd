// PDF/A: XMP identification, output intent (the caller's or the built-in sRGB profile), and
// what part 1 forbids.
#include "DynaPdfSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>

using namespace pdftest;

namespace {

struct PartCase {
    int32_t code;
    const char* part;
    const char* conformance; // nullptr: none
};

void PrintTo(const PartCase& c, std::ostream* os) {
    *os << "part" << c.part << (c.conformance ? c.conformance : "");
}

std::string metadataOf(const std::string& pdf) {
    std::string catalog = qdfText(pdf);
    size_t at = catalog.find("/Type /Metadata");
    if (at == std::string::npos)
        return "";
    size_t begin = catalog.find("<?xpacket begin", at);
    size_t end = catalog.find("<?xpacket end", begin);
    return begin == std::string::npos || end == std::string::npos ? "" : catalog.substr(begin, end - begin);
}

// The decoded data of the first output intent's profile.
std::string outputProfile(const std::string& pdf) {
    std::string q = qdfText(pdf);
    long object = numberAfter(q, "/DestOutputProfile");
    if (object < 0)
        return "";
    // Object numbers as in the QDF form, which qpdf renumbers.
    return run("qpdf --show-object=" + std::to_string(object) + " --filtered-stream-data " +
               quote(pdf + ".qdf"))
        .text;
}

uint32_t be32(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 |
           uint32_t(uint8_t(s[at + 2])) << 8 | uint8_t(s[at + 3]);
}
double s15(const std::string& s, size_t at) {
    return int32_t(be32(s, at)) / 65536.0;
}

// Finds a tag's data in an ICC profile.
std::string tag(const std::string& icc, const char* sig) {
    uint32_t n = be32(icc, 128);
    for (uint32_t i = 0; i < n; ++i) {
        size_t e = 132 + 12 * i;
        if (icc.compare(e, 4, sig) == 0)
            return icc.substr(be32(icc, e + 4), be32(icc, e + 8));
    }
    return "";
}

std::string makePdfA(const std::string& name, int32_t code, const char16_t* profile, int32_t* intentResult) {
    Doc d(name);
    if (profile)
        *intentResult = pdfAddOutputIntentW(d.pdf, profile);
    int32_t ocg = pdfCreateOCGA(d.pdf, "Layer", 1, 1, 8);
    DynaPdfExtGState gs;
    pdfInitExtGState(&gs);
    gs.fillAlpha = gs.strokeAlpha = 0.3f;
    gs.blendMode = DYNAPDF_BLEND_DARKEN;
    int32_t alpha = pdfCreateExtGState(d.pdf, &gs);
    pdfSetExtGState(d.pdf, alpha);
    pdfBeginLayer(d.pdf, ocg);
    pdfSetFillColor(d.pdf, 0x0000FF);
    pdfRectangle(d.pdf, 10, 10, 100, 100, 3);
    pdfEndLayer(d.pdf);
    pdfSetFontExW(d.pdf, u"DejaVu Sans", 0x500, 12, 1, 39);
    text(d.pdf, 10, 150, "PDF/A text");
    std::u16string note = u16("a note");
    pdfTextAnnotW(d.pdf, 150, 150, 0, 0, u"", note.c_str(), 5, 0);
    pdfEndPage(d.pdf);
    EXPECT_EQ(0, pdfSetPDFVersion(d.pdf, code));
    EXPECT_EQ(0, d.close());
    return d.path;
}

} // namespace

class Parts : public ::testing::TestWithParam<PartCase> {};

TEST_P(Parts, MetadataIntentAndFonts) {
    const PartCase& c = GetParam();
    std::u16string missing = u16(scratchPath("missing-profile.icc"));
    int32_t intent = 0;
    std::string path = makePdfA("pdfa" + std::to_string(c.code), c.code, missing.c_str(), &intent);
    EXPECT_LT(intent, 0); // the profile cannot be read
    EXPECT_TRUE(qpdfClean(path));
    std::string xmp = metadataOf(path);
    EXPECT_NE(std::string::npos, xmp.find(std::string("<pdfaid:part>") + c.part + "</pdfaid:part>")) << xmp;
    if (c.conformance) {
        EXPECT_NE(std::string::npos, xmp.find(std::string("<pdfaid:conformance>") + c.conformance)) << xmp;
    } else {
        EXPECT_EQ(std::string::npos, xmp.find("pdfaid:conformance")) << xmp;
    }
    EXPECT_NE(std::string::npos, xmp.find("<xmp:CreateDate>"));
    EXPECT_NE(std::string::npos, xmp.find("<pdf:Producer>"));
    // The metadata stream is left uncompressed, as PDF/A-1 wants it.
    std::string q = qdfText(path);
    EXPECT_NE(std::string::npos, q.find("/S /GTS_PDFA1"));
    std::string raw;
    {
        std::ifstream in(path, std::ios::binary);
        raw.assign(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_NE(std::string::npos, raw.find("pdfaid:part"));
    // The built-in profile stands in for the unreadable one.
    std::string icc = outputProfile(path);
    ASSERT_GE(icc.size(), 132u);
    EXPECT_EQ("acsp", icc.substr(36, 4));
    EXPECT_EQ("RGB ", icc.substr(16, 4));
    // Every font embedded.
    std::string fonts = pdfFonts(path);
    EXPECT_NE(std::string::npos, fonts.find("yes yes yes")) << fonts;
    EXPECT_EQ(0, run("mutool draw -q -o /dev/null " + quote(path)).status);

    const bool part1 = c.code == 14;
    // Part 1: no optional content, no transparency, no object streams.
    EXPECT_EQ(part1, q.find("/OCProperties") == std::string::npos);
    EXPECT_EQ(part1, q.find("/CA 0.3") == std::string::npos);
    EXPECT_EQ(part1, q.find("/BM /Darken") == std::string::npos);
    EXPECT_EQ(part1, raw.find("/ObjStm") == std::string::npos);
    if (part1) {
        EXPECT_EQ(std::string::npos, q.find(" BDC"));
        EXPECT_NE(std::string::npos, q.find("/CIDSet"));
    } else {
        EXPECT_EQ(std::string::npos, q.find("/AS")); // PDF/A-2 and later forbid it
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Parts,
                         ::testing::Values(PartCase{14, "1", "B"}, PartCase{18, "2", "B"},
                                           PartCase{19, "2", "U"}, PartCase{21, "3", "B"},
                                           PartCase{22, "3", "U"}, PartCase{31, "4", nullptr},
                                           PartCase{32, "4", "F"}));

TEST(PdfA, BuiltInProfileIsAValidSrgbProfile) {
    int32_t intent = 0;
    std::u16string missing = u16(scratchPath("missing-profile.icc"));
    std::string path = makePdfA("pdfa-profile", 18, missing.c_str(), &intent);
    std::string icc = outputProfile(path);
    ASSERT_GE(icc.size(), 132u);
    EXPECT_EQ(icc.size(), be32(icc, 0));
    EXPECT_EQ(2, icc[8]); // version 2
    EXPECT_EQ("mntr", icc.substr(12, 4));
    EXPECT_EQ("XYZ ", icc.substr(20, 4));
    // The colorants add up to the D50 white of the connection space...
    std::string r = tag(icc, "rXYZ"), g = tag(icc, "gXYZ"), b = tag(icc, "bXYZ");
    ASSERT_EQ(20u, r.size());
    ASSERT_EQ(20u, g.size());
    ASSERT_EQ(20u, b.size());
    EXPECT_NEAR(0.9642, s15(r, 8) + s15(g, 8) + s15(b, 8), 0.001);
    EXPECT_NEAR(1.0, s15(r, 12) + s15(g, 12) + s15(b, 12), 0.001);
    EXPECT_NEAR(0.8249, s15(r, 16) + s15(g, 16) + s15(b, 16), 0.001);
    // ...and are the published Bradford-adapted sRGB values.
    EXPECT_NEAR(0.4361, s15(r, 8), 0.0005);
    EXPECT_NEAR(0.2225, s15(r, 12), 0.0005);
    EXPECT_NEAR(0.3851, s15(g, 8), 0.0005);
    EXPECT_NEAR(0.7169, s15(g, 12), 0.0005);
    EXPECT_NEAR(0.1431, s15(b, 8), 0.0005);
    EXPECT_NEAR(0.7141, s15(b, 16), 0.0005);
    // The tone curve: sRGB 0.5 is 21.4 % linear light.
    std::string trc = tag(icc, "gTRC");
    ASSERT_EQ("curv", trc.substr(0, 4));
    uint32_t n = be32(trc, 8);
    ASSERT_GT(n, 2u);
    double mid = (double(n) - 1) / 2;
    size_t i0 = size_t(mid);
    auto entry = [&](size_t i) {
        return (uint8_t(trc[12 + 2 * i]) << 8 | uint8_t(trc[13 + 2 * i])) / 65535.0;
    };
    double v = entry(i0) + (entry(i0 + 1) - entry(i0)) * (mid - double(i0));
    EXPECT_NEAR(0.2140, v, 0.002);
    EXPECT_FALSE(tag(icc, "desc").empty());
    EXPECT_FALSE(tag(icc, "wtpt").empty());
    EXPECT_FALSE(tag(icc, "cprt").empty());
}

TEST(PdfA, CallersProfileIsEmbedded) {
    // A small but complete RGB display profile header written here, byte by byte.
    std::string icc(132, '\0');
    auto put = [&icc](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            icc[at + size_t(i)] = char(v >> (24 - 8 * i));
    };
    put(0, 132);
    put(8, 0x02100000);
    icc.replace(12, 4, "mntr");
    icc.replace(16, 4, "RGB ");
    icc.replace(20, 4, "XYZ ");
    icc.replace(36, 4, "acsp");
    put(128, 0);
    std::string file = scratchPath("caller.icc");
    std::ofstream(file, std::ios::binary) << icc;
    std::u16string p = u16(file);
    int32_t intent = -1;
    std::string path = makePdfA("pdfa-caller", 18, p.c_str(), &intent);
    EXPECT_EQ(0, intent);
    EXPECT_EQ(icc, outputProfile(path));

    // A CMYK profile does not describe RGB colours: refused.
    icc.replace(16, 4, "CMYK");
    std::string cmyk = scratchPath("cmyk.icc");
    std::ofstream(cmyk, std::ios::binary) << icc;
    DynaPdfInstance* pdf = pdfNewPDF();
    std::u16string c = u16(cmyk);
    EXPECT_LT(pdfAddOutputIntentW(pdf, c.c_str()), 0);
    pdfDeletePDF(pdf);
}

TEST(PdfA, PlainPdfHasNoOutputIntentUnlessAsked) {
    Doc d("plain-nointent");
    ASSERT_EQ(0, d.close());
    EXPECT_EQ(std::string::npos, qdfText(d.path).find("/OutputIntents"));
    EXPECT_EQ(std::string::npos, metadataOf(d.path).find("pdfaid"));
}
