/*
 * Turns the first page of a PDF into raw RGB bytes by running external programs, and compares the
 * colours read from them. Render takes the command from an entry of the Renderers table, runs it
 * to write a PPM file named after the PDF and the renderer, and passes that file to Image::Load. A
 * failure of the program or of the file comes back as false with the reason in the error string.
 */
#include "RenderSupport.h"

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace render {

int Difference(Rgb a, Rgb b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// A tie is not nearer. Between blue and white, (127, 127, 255) is nearer to blue (32258 against
// 32768), while (128, 128, 255) is not.
bool NearerTo(Rgb a, Rgb b, Rgb c) {
    auto distance = [](Rgb p, Rgb q) {
        return (p.r - q.r) * (p.r - q.r) + (p.g - q.g) * (p.g - q.g) + (p.b - q.b) * (p.b - q.b);
    };
    return distance(a, b) < distance(a, c);
}

std::string Describe(Rgb c) {
    char text[32];
    std::snprintf(text, sizeof text, "(%d, %d, %d)", c.r, c.g, c.b);
    return text;
}

namespace {

// The next number of a PPM header, past blanks and comments; -1 when there is none.
long HeaderNumber(const std::vector<std::uint8_t>& data, size_t& at) {
    // Blanks and comments may alternate, so the scan starts again after each comment; the newline
    // that ends one is skipped as a blank.
    for (;;) {
        while (at < data.size() && std::isspace(data[at])) {
            ++at;
        }
        if (at < data.size() && data[at] == '#') {
            while (at < data.size() && data[at] != '\n') {
                ++at;
            }
            continue;
        }
        break;
    }
    long value = 0;
    size_t digits = 0;
    // Nine digits keep the value below 10^9, which fits a 32-bit long. A tenth digit stays unread
    // at the position.
    while (at < data.size() && std::isdigit(data[at]) && digits < 9) {
        value = value * 10 + (data[at] - '0');
        ++at;
        ++digits;
    }
    return digits == 0 ? -1 : value;
}

std::string PdftoppmCommand(const fs::path& pdf, const fs::path& ppm, bool antialiased) {
    // pdftoppm adds ".ppm" to the name it is given.
    fs::path base = ppm;
    base.replace_extension();
    // -singlefile keeps the page number out of the output name, so the image lands exactly at ppm.
    return std::string("pdftoppm -r 72 -f 1 -l 1 -singlefile ") +
           (antialiased ? "" : "-aa no -aaVector no ") + Quote(pdf) + " " + Quote(base);
}

std::string MutoolCommand(const fs::path& pdf, const fs::path& ppm, bool antialiased) {
    return std::string("mutool draw -q -r 72 ") + (antialiased ? "" : "-A 0 ") + "-o " + Quote(ppm) + " " +
           Quote(pdf) + " 1";
}

} // namespace

bool Image::Load(const fs::path& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.size() < 2 || data[0] != 'P' || data[1] != '6') {
        *error = path.string() + " is no binary PPM file";
        return false;
    }
    size_t at = 2;
    // The declarators run from left to right and share the position, so their order has to be that
    // of the header.
    const long width = HeaderNumber(data, at), height = HeaderNumber(data, at),
               maximum = HeaderNumber(data, at);
    if (width <= 0 || height <= 0 || maximum != 255 || at >= data.size() || !std::isspace(data[at])) {
        *error = path.string() + ": unexpected PPM header";
        return false;
    }
    // Just one blank ends the header; skipping more could swallow pixel bytes that happen to equal
    // a blank.
    ++at;
    const size_t size = size_t(width) * size_t(height) * 3;
    if (data.size() - at < size) {
        *error = path.string() + ": the pixels are cut short";
        return false;
    }
    // Stored after the last check, so a failed load leaves an earlier image as it was.
    width_ = int(width);
    height_ = int(height);
    pixels_.assign(data.begin() + long(at), data.begin() + long(at + size));
    return true;
}

// Does no range check: callers test Contains first or know the size. At width 200, (5, 2) starts
// at byte (2 * 200 + 5) * 3 = 1215.
Rgb Image::At(int x, int y) const {
    const size_t at = (size_t(y) * size_t(width_) + size_t(x)) * 3;
    return {pixels_[at], pixels_[at + 1], pixels_[at + 2]};
}

const std::vector<Renderer>& Renderers() {
    static const std::vector<Renderer> renderers = {
        {"pdftoppm", true,
         [](const fs::path& pdf, const fs::path& ppm) { return PdftoppmCommand(pdf, ppm, true); }},
        {"pdftoppm aliased", false,
         [](const fs::path& pdf, const fs::path& ppm) { return PdftoppmCommand(pdf, ppm, false); }},
        {"mutool", true,
         [](const fs::path& pdf, const fs::path& ppm) { return MutoolCommand(pdf, ppm, true); }},
        {"mutool aliased", false,
         [](const fs::path& pdf, const fs::path& ppm) { return MutoolCommand(pdf, ppm, false); }},
    };
    return renderers;
}

bool Render(const Renderer& renderer, const fs::path& pdf, const fs::path& folder, Image* image,
            std::string* error) {
    std::string name = renderer.name;
    // The PPM of texts.pdf by "mutool aliased" becomes texts-mutool-aliased.ppm, so the renderers'
    // images do not overwrite one another in a shared folder.
    std::replace(name.begin(), name.end(), ' ', '-');
    const fs::path ppm = folder / (pdf.stem().string() + "-" + name + ".ppm");
    const CommandResult result = Run(renderer.command(pdf, ppm));
    if (result.code != 0) {
        *error =
            std::string(renderer.name) + " failed (" + std::to_string(result.code) + "): " + result.output;
        return false;
    }
    return image->Load(ppm, error);
}

} // namespace render
