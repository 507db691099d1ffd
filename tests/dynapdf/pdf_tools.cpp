/*
 * Gives the PDF tests their scratch files, string conversion, and checks made by external
 * programs. A Doc opens a PDF through the C API in a scratch folder, and its close() writes the
 * file and checks it with qpdf and mutool. The other helpers pass a path to a command-line tool
 * through run() and turn what it prints or writes into text, numbers or an Image that the tests
 * can probe. Paths go through quote() first, because each command line is interpreted by a shell.
 */
#include "pdf_tools.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace pdftest {

std::string scratchDir() {
    // Initialised on the first call only, so every path in one run of the program shares the same
    // folder.
    static std::string dir = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/dynapdf-tests-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back(0);
        // mkdtemp overwrites the X's in place, which is why the pattern is copied into a writable,
        // null-terminated buffer.
        if (!mkdtemp(buf.data()))
            return std::string("/tmp");
        return std::string(buf.data());
    }();
    return dir;
}

std::string scratchPath(const std::string& name) {
    return scratchDir() + "/" + name;
}

// Expects well-formed UTF-8 and does not validate it. The lead byte gives the length and the top
// bits, and each following byte adds six more: C3 A9 starts as 3, then 3 << 6 | 0x29 gives U+00E9.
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
            // Beyond the 16-bit range a surrogate pair is needed: U+1F600 leaves 0xF600, which
            // becomes D83D DE00.
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
    }
    return out;
}

// Inside single quotes the shell treats everything literally except the quote itself, so that one
// closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string quote(const std::string& s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

Output run(const std::string& command) {
    Output out;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p)
        return out;
    std::array<char, 4096> buf;
    size_t n;
    // Read to the end before pclose, or a child with much output could block on a full pipe or die
    // writing to a closed one.
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
        out.text.append(buf.data(), n);
    int rc = pclose(p);
    // A status of -1 means the shell did not exit normally; it is also the default when popen
    // fails.
    out.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

bool haveTool(const char* name) {
    return run(std::string("command -v ") + name).status == 0;
}

bool qpdfClean(const std::string& pdf, std::string* report) {
    Output o = run("qpdf --check " + quote(pdf));
    if (report)
        *report = o.text;
    return o.status == 0 && o.text.find("No syntax or stream encoding errors") != std::string::npos &&
           o.text.find("WARNING") == std::string::npos;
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
                // Together with the loop's own increment this skips all three bytes of the mark.
                // Other E2 80 sequences, such as the en dash E2 80 93, are kept.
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
    // The result for a pixel outside the image has its top byte set, so no real 24-bit colour can
    // equal it.
    if (x < 0 || y < 0 || x >= width || y >= height)
        return 0xFFFFFFFF;
    size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
    return uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2];
}

bool Image::near(int x, int y, uint32_t c, int tolerance) const {
    uint32_t v = at(x, y);
    // Without this test a pixel outside the image would pass as white, since only the low 24 bits
    // are compared below.
    if (v == 0xFFFFFFFF)
        return false;
    auto d = [](uint32_t a, uint32_t b, int shift) {
        return std::abs(int((a >> shift) & 255) - int((b >> shift) & 255));
    };
    return d(v, c, 16) <= tolerance && d(v, c, 8) <= tolerance && d(v, c, 0) <= tolerance;
}

namespace {

// Reads a binary RGB PNM with one byte per sample. On a missing file or another format the result
// is a 0 x 0 image, for which near() is false everywhere.
Image readPnm(const std::string& file) {
    Image img;
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    in >> magic;
    if (magic != "P6")
        return img;
    auto skip = [&in] {
        in >> std::ws;
        while (in.peek() == '#') {
            std::string line;
            std::getline(in, line);
            in >> std::ws;
        }
    };
    int maxval = 0;
    skip();
    in >> img.width;
    skip();
    in >> img.height;
    skip();
    in >> maxval;
    // Exactly one whitespace byte separates the header from the pixels. Calling skip() here would
    // also swallow pixel values that look like blanks or a comment.
    in.get();
    if (img.width <= 0 || img.height <= 0 || maxval != 255)
        return Image();
    img.rgb.resize(size_t(img.width) * size_t(img.height) * 3);
    in.read(reinterpret_cast<char*>(img.rgb.data()), std::streamsize(img.rgb.size()));
    return img;
}

} // namespace

Image renderPoppler(const std::string& pdf, int dpi, int page) {
    std::string base = pdf + ".poppler" + std::to_string(page);
    // With -singlefile pdftoppm adds no page number to the name, so the output is exactly
    // base.ppm.
    run("pdftoppm -r " + std::to_string(dpi) + " -f " + std::to_string(page) + " -l " + std::to_string(page) +
        " -singlefile " + quote(pdf) + " " + quote(base));
    return readPnm(base + ".ppm");
}

Image renderMupdf(const std::string& pdf, int dpi, int page) {
    std::string out = pdf + ".mupdf" + std::to_string(page) + ".pnm";
    run("mutool draw -q -r " + std::to_string(dpi) + " -c rgb -o " + quote(out) + " " + quote(pdf) + " " +
        std::to_string(page));
    return readPnm(out);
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
    // Set before anything else so that the destructor does not close the file a second time.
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

// A test that leaves early through ASSERT or GTEST_SKIP still has its file closed, and checked if
// the close succeeds, before the instance is released.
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
    // A sign is refused too, so -1 can only mean that no number was found.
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
    // The length counts UTF-16 units, not characters: a surrogate pair counts as two.
    return pdfWriteTextExW(pdf, x, y, t.c_str(), int32_t(t.size()));
}

} // namespace pdftest
