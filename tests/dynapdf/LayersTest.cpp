// Optional-content groups: content in a layer disappears when the layer is turned off.
#include "DynaPdfSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace pdftest;

namespace {

// Turns every group off in the default configuration, by editing the QDF form of the file and
// letting qpdf's fix-qdf repair the offsets (a hand edit of /OCProperties).
std::string withLayersOff(const std::string& pdf) {
    std::string q = qdfText(pdf);
    size_t on = q.find("/ON [");
    size_t off = q.find("/OFF [");
    if (on == std::string::npos || off == std::string::npos)
        return "";
    q.replace(off, 5, "/XOF"); // the empty OFF list is dropped
    on = q.find("/ON [");
    q.replace(on, 4, "/OFF");
    std::string edited = pdf + ".off.qdf", fixed = pdf + ".off.pdf";
    std::ofstream(edited, std::ios::binary) << q;
    run("fix-qdf " + quote(edited) + " > " + quote(fixed));
    return fixed;
}

} // namespace

TEST(Layers, ContentInALayerDisappearsWhenItIsOff) {
    Doc d("layers");
    int32_t walls = pdfCreateOCGA(d.pdf, "Walls", 1, 1, 8);
    ASSERT_GE(walls, 0);
    pdfSetFillColor(d.pdf, 0x0000FF);
    pdfRectangle(d.pdf, 0, 0, 100, 100, 3); // outside any layer
    EXPECT_EQ(0, pdfBeginLayer(d.pdf, walls));
    pdfSetFillColor(d.pdf, 0xFF0000);
    pdfRectangle(d.pdf, 100, 100, 100, 100, 3);
    EXPECT_EQ(0, pdfEndLayer(d.pdf));
    EXPECT_EQ(DYNAPDF_E_STATE, pdfEndLayer(d.pdf));
    ASSERT_EQ(0, d.close());
    EXPECT_TRUE(qpdfClean(d.path));

    for (const Image& img : {renderPoppler(d.path, 72), renderMupdf(d.path, 72)}) {
        EXPECT_TRUE(img.near(50, 150, 0xFF0000));
        EXPECT_TRUE(img.near(150, 50, 0x0000FF));
    }
    std::string off = withLayersOff(d.path);
    ASSERT_FALSE(off.empty());
    EXPECT_TRUE(qpdfClean(off));
    for (const Image& img : {renderPoppler(off, 72), renderMupdf(off, 72)}) {
        EXPECT_TRUE(img.near(50, 150, 0xFF0000));
        EXPECT_TRUE(img.near(150, 50, 0xFFFFFF)) << std::hex << img.at(150, 50);
    }
}

TEST(Layers, NamesAreTextStringsFromWindows1252) {
    Doc d("layernames");
    EXPECT_EQ(0, pdfCreateOCGA(d.pdf, "Caf\xe9 \x80 \x93quoted\x94", 1, 1, 8));
    EXPECT_EQ(1, pdfCreateOCGA(d.pdf, "Plain", 1, 1, 8));
    ASSERT_EQ(0, d.close());
    // qpdf's JSON shows text strings decoded, prefixed "u:".
    std::string json = run("qpdf --json=2 --json-key=qpdf " + quote(d.path)).text;
    EXPECT_NE(std::string::npos, json.find("u:Café € “quoted”")) << json.substr(0, 3000);
    EXPECT_NE(std::string::npos, json.find("u:Plain"));
    // Both groups are listed and visible; printable groups have no usage that says otherwise.
    std::string q = qdfText(d.path);
    EXPECT_NE(std::string::npos, q.find("/OCProperties"));
    EXPECT_EQ(std::string::npos, q.find("/PrintState"));
}

TEST(Layers, GroupsThatNeverPrint) {
    Doc d("noprint");
    int32_t g = pdfCreateOCGA(d.pdf, "Screen only", 1, 0, 8);
    ASSERT_GE(g, 0);
    ASSERT_EQ(0, d.close());
    std::string q = qdfText(d.path);
    EXPECT_NE(std::string::npos, q.find("/PrintState /OFF"));
    EXPECT_NE(std::string::npos, q.find("/Event /Print"));
}

TEST(Layers, GroupsMayStartHidden) {
    Doc d("hidden");
    int32_t g = pdfCreateOCGA(d.pdf, "Hidden", 0, 1, 8);
    pdfBeginLayer(d.pdf, g);
    pdfSetFillColor(d.pdf, 0xFF0000);
    pdfRectangle(d.pdf, 0, 0, 200, 200, 3);
    pdfEndLayer(d.pdf);
    ASSERT_EQ(0, d.close());
    for (const Image& img : {renderPoppler(d.path, 72), renderMupdf(d.path, 72)})
        EXPECT_TRUE(img.near(100, 100, 0xFFFFFF));
}
