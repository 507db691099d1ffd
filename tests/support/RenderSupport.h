// Page 1 of a PDF as poppler and mupdf draw it at one pixel a point, with and without
// anti-aliasing (over the readers of Readers.h), and colour comparisons that allow for
// anti-aliased edges: what the rendering tests of kvsave's output and of the direct writer share.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Command.h"
#include "Readers.h"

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
    // Reads a binary Netpbm file (ReadNetpbm); false with a reason when it cannot.
    bool Load(const fs::path& path, std::string* error);
    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
    Rgb At(int x, int y) const;

private:
    friend bool Render(const struct Renderer&, const fs::path&, const fs::path&, Image*, std::string*);
    int width_ = 0, height_ = 0;
    std::vector<std::uint8_t> pixels_;
};

// One way of turning page 1 of a PDF into an image at 72 pixels per inch, so that one pixel is
// one point of the page.
struct Renderer {
    const char* name;
    bool antialiased;
    testsupport::Reader reader;
};

// pdftoppm and mutool draw, each with and without anti-aliasing.
const std::vector<Renderer>& Renderers();

// Renders page 1 of pdf with the renderer into a PPM file in folder and reads it.
bool Render(const Renderer& renderer, const fs::path& pdf, const fs::path& folder, Image* image,
            std::string* error);

} // namespace render
