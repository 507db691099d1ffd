// Links and text notes.
#include "DynaPdfSupport.h"

#include <gtest/gtest.h>

using namespace pdftest;

TEST(Annotations, WebLink) {
    Doc d("weblink");
    std::u16string uri = u16("https://example.com/straße?q=1");
    EXPECT_EQ(0, pdfWebLinkW(d.pdf, 10, 20, 100, 30, uri.c_str()));
    ASSERT_EQ(0, d.close());
    EXPECT_TRUE(qpdfClean(d.path));
    std::string q = qdfText(d.path);
    EXPECT_NE(std::string::npos, q.find("/Subtype /Link"));
    EXPECT_NE(std::string::npos, q.find("/S /URI"));
    EXPECT_NE(std::string::npos, q.find("(https://example.com/stra%C3%9Fe?q=1)")) << q;
    EXPECT_NE(std::string::npos, q.find("/Rect [\n    10\n    20\n    110\n    50\n  ]")) << q;
    EXPECT_NE(std::string::npos, q.find("/F 4"));
}

TEST(Annotations, FileLinkLaunchesOrBecomesAFileUri) {
    for (int32_t version : {7, 18}) {
        Doc d("filelink" + std::to_string(version));
        std::u16string file = u16("C:\\plans\\sheet 2.pdf");
        EXPECT_EQ(0, pdfFileLinkW(d.pdf, 10, 20, 100, 30, file.c_str()));
        pdfEndPage(d.pdf);
        pdfSetPDFVersion(d.pdf, version);
        ASSERT_EQ(0, d.close());
        EXPECT_TRUE(qpdfClean(d.path));
        std::string q = qdfText(d.path);
        if (version == 7) {
            EXPECT_NE(std::string::npos, q.find("/S /Launch"));
            EXPECT_NE(std::string::npos, q.find("(C:/plans/sheet 2.pdf)")) << q;
        } else {
            // PDF/A has no launch actions.
            EXPECT_EQ(std::string::npos, q.find("/Launch"));
            EXPECT_NE(std::string::npos, q.find("(file:C:/plans/sheet%202.pdf)")) << q;
        }
    }
}

TEST(Annotations, TextNoteWithAppearance) {
    Doc d("note");
    std::u16string author = u16(""), body = u16("Check the wall Ω");
    // The position that centres an 18-unit icon in a 100 x 50 box at (0, 0).
    EXPECT_EQ(0, pdfTextAnnotW(d.pdf, 41, 16, 100, 50, author.c_str(), body.c_str(), 5, 0));
    ASSERT_EQ(0, d.close());
    EXPECT_TRUE(qpdfClean(d.path));
    std::string q = qdfText(d.path);
    EXPECT_NE(std::string::npos, q.find("/Subtype /Text"));
    EXPECT_NE(std::string::npos, q.find("/Name /Note"));
    EXPECT_NE(std::string::npos, q.find("/AP"));
    EXPECT_NE(std::string::npos, q.find("/Subtype /Popup"));
    EXPECT_NE(std::string::npos, q.find("/F 28")); // print, no zoom, no rotate
    std::string json = run("qpdf --json=2 --json-key=qpdf " + quote(d.path)).text;
    EXPECT_NE(std::string::npos, json.find("u:Check the wall Ω"));
    // Both renderers draw the icon from its appearance stream, centred on (50, 25).
    for (const Image& img : {renderPoppler(d.path, 72), renderMupdf(d.path, 72)}) {
        uint32_t c = img.at(50, 200 - 25);
        EXPECT_NE(0xFFFFFFu, c) << std::hex << c;
        EXPECT_TRUE(img.near(150, 150, 0xFFFFFF));
    }
}

TEST(Annotations, NeedAPage) {
    DynaPdfInstance* pdf = pdfNewPDF();
    std::u16string p = u16(scratchPath("annot-nopage.pdf")), uri = u16("https://example.com");
    pdfCreateNewREDE(pdf, p.c_str());
    EXPECT_EQ(DYNAPDF_E_STATE, pdfWebLinkW(pdf, 0, 0, 10, 10, uri.c_str()));
    pdfAppend(pdf);
    EXPECT_EQ(DYNAPDF_E_ARGUMENT, pdfWebLinkW(pdf, 0, 0, -10, 10, uri.c_str()));
    EXPECT_EQ(DYNAPDF_E_ARGUMENT, pdfTextAnnotW(pdf, 0, 0, 10, 10, uri.c_str(), uri.c_str(), 9, 0));
    EXPECT_EQ(0, pdfCloseFile(pdf));
    pdfDeletePDF(pdf);
}
