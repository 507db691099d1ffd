#include "RenderSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace render {

int Difference(Rgb a, Rgb b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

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

bool Image::Load(const fs::path& path, std::string* error) {
    testsupport::PageImage image;
    *error = testsupport::ReadNetpbm(path, &image);
    if (!error->empty()) {
        return false;
    }
    width_ = image.width;
    height_ = image.height;
    pixels_ = std::move(image.rgb);
    return true;
}

Rgb Image::At(int x, int y) const {
    const size_t at = (size_t(y) * size_t(width_) + size_t(x)) * 3;
    return {pixels_[at], pixels_[at + 1], pixels_[at + 2]};
}

const std::vector<Renderer>& Renderers() {
    static const std::vector<Renderer> renderers = {
        {"pdftoppm", true, testsupport::Reader::Poppler},
        {"pdftoppm aliased", false, testsupport::Reader::Poppler},
        {"mutool", true, testsupport::Reader::Mupdf},
        {"mutool aliased", false, testsupport::Reader::Mupdf},
    };
    return renderers;
}

bool Render(const Renderer& renderer, const fs::path& pdf, const fs::path& folder, Image* image,
            std::string* error) {
    std::string name = renderer.name;
    std::replace(name.begin(), name.end(), ' ', '-');
    testsupport::RenderOptions options;
    options.antialias = renderer.antialiased;
    std::vector<testsupport::PageImage> pages;
    *error = testsupport::RenderPages(renderer.reader, pdf, folder, options, &pages, name);
    if (!error->empty()) {
        return false;
    }
    image->width_ = pages[0].width;
    image->height_ = pages[0].height;
    image->pixels_ = std::move(pages[0].rgb);
    return true;
}

} // namespace render
