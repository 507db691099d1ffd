// Test support: scratch files, the C API's UTF-16 strings, and the independent readers that
// check what the library wrote (qpdf, poppler's tools, mupdf's mutool), run as processes.
#pragma once

#include "dynapdf.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pdftest {

// A fresh folder under $TMPDIR for this test program, removed when it ends (KV_KEEP_TEST_FILES
// keeps it); throws when it cannot be made.
std::string scratchDir();
// scratchDir()/name.
std::string scratchPath(const std::string& name);

std::u16string u16(const std::string& utf8);

struct Output {
    int status = -1;
    std::string text; // standard output and standard error together
};
Output run(const std::string& command);
bool haveTool(const char* name);
std::string quote(const std::string& s);

// qpdf --check: no error and no warning.
bool qpdfClean(const std::string& pdf, std::string* report = nullptr);
// The file rewritten by qpdf with uncompressed streams and one object per line block (QDF).
std::string qdfText(const std::string& pdf);
// pdftotext of one page, with the bidi marks poppler adds around right-to-left runs removed.
std::string pdfText(const std::string& pdf, int page = 1);
std::string pdfInfo(const std::string& pdf);
std::string pdfFonts(const std::string& pdf);

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    // Colour at pixel (x, y), y down from the top as rendered.
    uint32_t at(int x, int y) const; // 0xRRGGBB
    bool near(int x, int y, uint32_t rgb, int tolerance = 40) const;
};
// Renders a page at dpi with pdftoppm, or with mutool draw.
Image renderPoppler(const std::string& pdf, int dpi, int page = 1);
Image renderMupdf(const std::string& pdf, int dpi, int page = 1);
// Rendered pixel of a PDF point (x, y up from the bottom) on a page of the given height.
inline int px(double points, int dpi) {
    return int(points * dpi / 72.0);
}
inline int py(double points, double pageHeight, int dpi) {
    return int((pageHeight - points) * dpi / 72.0);
}

// A document with one page of the given size open for drawing; close() writes it.
class Doc {
public:
    explicit Doc(const std::string& name, double width = 200, double height = 200);
    ~Doc();
    Doc(const Doc&) = delete;
    Doc& operator=(const Doc&) = delete;
    DynaPdfInstance* pdf = nullptr;
    std::string path;
    int32_t close(); // ends the page and writes the file
private:
    bool closed_ = false;
};

// The decimal number that follows the first occurrence of key (after blanks), or -1.
long numberAfter(const std::string& text, const std::string& key);
// The first page's content stream as qpdf decodes it.
std::string firstPageContent(const std::string& pdf);
// Runs of blanks folded into one.
std::string squeezeBlanks(const std::string& s);

int32_t text(DynaPdfInstance* pdf, double x, double y, const std::string& utf8);

} // namespace pdftest
