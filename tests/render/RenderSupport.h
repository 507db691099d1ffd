// What the rendering tests share: programs run with their output collected, the page images
// that poppler and mupdf make of a PDF (read from PPM files), and colour comparisons that allow
// for anti-aliased edges.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Command.h"

namespace render {

namespace fs = std::filesystem;

using testsupport::CommandResult;
using testsupport::Quote;
using testsupport::Run;

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// The largest difference of one component.
int Difference(Rgb a, Rgb b);

// True when a is nearer to b than to c (squared distance in RGB).
bool NearerTo(Rgb a, Rgb b, Rgb c);

std::string Describe(Rgb c);

// An 8-bit RGB page image, (0, 0) at the top left.
class Image {
public:
    // Reads a binary PPM (P6, maximum value 255); false with a reason when it cannot.
    bool Load(const fs::path& path, std::string* error);
    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
    Rgb At(int x, int y) const;

private:
    int width_ = 0, height_ = 0;
    std::vector<std::uint8_t> pixels_;
};

// One way of turning page 1 of a PDF into an image at 72 pixels per inch, so that one pixel is
// one point of the page.
struct Renderer {
    const char* name;
    bool antialiased;
    // The command line that writes the image of pdf to ppm.
    std::string (*command)(const fs::path& pdf, const fs::path& ppm);
};

// pdftoppm and mutool draw, each with and without anti-aliasing.
const std::vector<Renderer>& Renderers();

// Renders page 1 of pdf with the renderer into a PPM file in folder and reads it.
bool Render(const Renderer& renderer, const fs::path& pdf, const fs::path& folder, Image* image,
            std::string* error);

} // namespace render
