#include "DynaPdfSupport.h"

#include "Command.h"
#include "Readers.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace pdftest {

std::string scratchDir() {
    // Made on first use, removed when the program ends (kept with KV_KEEP_TEST_FILES).
    static const testsupport::ScratchFolder folder("dynapdf-tests-");
    return testsupport::RequireFolder(folder).string();
}

std::string scratchPath(const std::string& name) {
    return scratchDir() + "/" + name;
}

std::u16string u16(const std::string& s) {
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = s[i];
        char32_t cp;
        int n;
        if (c < 0x80)
            cp = c, n = 1;
        else if ((c >> 5) == 6)
            cp = c & 0x1F, n = 2;
        else if ((c >> 4) == 14)
            cp = c & 0x0F, n = 3;
        else
            cp = c & 0x07, n = 4;
        for (int k = 1; k < n && i + k < s.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        i += n;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
    }
    return out;
}

std::string quote(const std::string& s) {
    return testsupport::Quote(s);
}

Output run(const std::string& command) {
    const testsupport::CommandResult result = testsupport::Run(command);
    return Output{result.code, result.output};
}

bool haveTool(const char* name) {
    return run(std::string("command -v ") + name).status == 0;
}

bool qpdfClean(const std::string& pdf, std::string* report) {
    const testsupport::QpdfCheck check = testsupport::CheckWithQpdf(pdf);
    if (report)
        *report = check.output;
    return check.clean;
}

std::string qdfText(const std::string& pdf) {
    std::string out = pdf + ".qdf";
    run("qpdf --qdf --object-streams=disable " + quote(pdf) + " " + quote(out));
    std::ifstream in(out, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string pdfText(const std::string& pdf, int page) {
    std::string t =
        run("pdftotext -f " + std::to_string(page) + " -l " + std::to_string(page) + " " + quote(pdf) + " -")
            .text;
    // Remove U+200E, U+200F and U+202A..U+202E (UTF-8 E2 80 8E/8F, E2 80 AA..AE) and the form feed.
    std::string out;
    for (size_t i = 0; i < t.size(); ++i) {
        if (i + 2 < t.size() && uint8_t(t[i]) == 0xE2 && uint8_t(t[i + 1]) == 0x80) {
            uint8_t b = uint8_t(t[i + 2]);
            if (b == 0x8E || b == 0x8F || (b >= 0xAA && b <= 0xAE)) {
                i += 2;
                continue;
            }
        }
        if (t[i] == '\f')
            continue;
        out += t[i];
    }
    return out;
}

std::string pdfInfo(const std::string& pdf) {
    return run("pdfinfo -box " + quote(pdf)).text;
}
std::string pdfFonts(const std::string& pdf) {
    return run("pdffonts " + quote(pdf)).text;
}

uint32_t Image::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height)
        return 0xFFFFFFFF;
    size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
    return uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2];
}

bool Image::near(int x, int y, uint32_t c, int tolerance) const {
    uint32_t v = at(x, y);
    if (v == 0xFFFFFFFF)
        return false;
    auto d = [](uint32_t a, uint32_t b, int shift) {
        return std::abs(int((a >> shift) & 255) - int((b >> shift) & 255));
    };
    return d(v, c, 16) <= tolerance && d(v, c, 8) <= tolerance && d(v, c, 0) <= tolerance;
}

namespace {

// Page `page` at dpi, drawn by the reader next to the PDF; an empty image when it fails.
Image render(testsupport::Reader reader, const std::string& pdf, int dpi, int page) {
    testsupport::RenderOptions options;
    options.dpi = dpi;
    options.first = options.last = page;
    std::vector<testsupport::PageImage> pages;
    const std::filesystem::path file(pdf);
    if (!testsupport::RenderPages(reader, file, file.parent_path(), options, &pages, std::to_string(page))
             .empty())
        return Image();
    return Image{pages[0].width, pages[0].height, std::move(pages[0].rgb)};
}

} // namespace

Image renderPoppler(const std::string& pdf, int dpi, int page) {
    return render(testsupport::Reader::Poppler, pdf, dpi, page);
}

Image renderMupdf(const std::string& pdf, int dpi, int page) {
    return render(testsupport::Reader::Mupdf, pdf, dpi, page);
}

Doc::Doc(const std::string& name, double width, double height) {
    path = scratchPath(name + ".pdf");
    pdf = pdfNewPDF();
    std::u16string p = u16(path);
    EXPECT_EQ(0, pdfCreateNewREDE(pdf, p.c_str()));
    EXPECT_EQ(1, pdfAppend(pdf));
    EXPECT_EQ(0, pdfSetBBox(pdf, DYNAPDF_BOX_MEDIA, 0, 0, width, height));
}

int32_t Doc::close() {
    closed_ = true;
    pdfEndPage(pdf);
    int32_t result = pdfCloseFile(pdf);
    if (result == 0) {
        // Every file the tests write is checked by qpdf and drawn by mupdf as well.
        std::string report;
        EXPECT_TRUE(qpdfClean(path, &report)) << report;
        Output draw = run("mutool draw -q -o /dev/null " + quote(path));
        EXPECT_EQ(0, draw.status) << draw.text;
        EXPECT_EQ(std::string::npos, draw.text.find("error")) << draw.text;
    }
    return result;
}

Doc::~Doc() {
    if (!closed_)
        close();
    pdfFreePDF(pdf);
    pdfDeletePDF(pdf);
}

long numberAfter(const std::string& text, const std::string& key) {
    size_t at = text.find(key);
    if (at == std::string::npos)
        return -1;
    at += key.size();
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at])))
        return -1;
    return std::strtol(text.c_str() + at, nullptr, 10);
}

std::string firstPageContent(const std::string& pdf) {
    long object = numberAfter(run("qpdf --show-pages " + quote(pdf)).text, "content:");
    if (object < 0)
        return "";
    return run("qpdf --show-object=" + std::to_string(object) + " --filtered-stream-data " + quote(pdf)).text;
}

std::string squeezeBlanks(const std::string& s) {
    std::string out;
    for (char c : s)
        if (!(c == ' ' && !out.empty() && out.back() == ' '))
            out += c;
    return out;
}

int32_t text(DynaPdfInstance* pdf, double x, double y, const std::string& utf8) {
    std::u16string t = u16(utf8);
    return pdfWriteTextExW(pdf, x, y, t.c_str(), int32_t(t.size()));
}

} // namespace pdftest
