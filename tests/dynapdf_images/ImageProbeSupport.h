// Test support: wraps encoded images as image XObjects on the pages of a small PDF (written with
// qpdf) and renders those pages with poppler and mupdf, so that the encoded streams are decoded
// by readers independent of the encoder.
#pragma once

#include "Readers.h"
#include "image_codec.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace probe {

struct Placement {
    const dynapdf::img::EncodedImage* image = nullptr;
    double pageWidth = 0, pageHeight = 0; // points
    double x = 0, y = 0, width = 0, height = 0;
    std::optional<uint32_t> background; // 0xRRGGBB filled over the page before the image
};

// Writes one page per placement. Returns an empty string or the error.
std::string writeImagePdf(const std::filesystem::path& path, const std::vector<Placement>& pages);

struct RgbImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* at(int x, int y) const { return rgb.data() + (size_t(y) * size_t(width) + size_t(x)) * 3; }
};

enum class Renderer { Poppler, Mupdf };
const char* rendererName(Renderer r);

// Renders every page of the PDF at `dpi` without anti-aliasing. Returns an empty string or the error.
std::string renderPages(Renderer r, const std::filesystem::path& pdf, double dpi, int pageCount,
                        std::vector<RgbImage>& out);

// Runs a shell command, returning its exit status and standard output.
int runCommand(const std::string& command, std::string& output);

// A fresh folder under the temporary folder, removed with its contents at the end (kept with
// KV_KEEP_TEST_FILES); throws when it cannot be made.
struct TempDir {
private:
    testsupport::ScratchFolder folder_;

public:
    const std::filesystem::path path;
    TempDir();
};

} // namespace probe
