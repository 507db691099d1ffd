// What the tests of a page's images, patterns, annotations and the PDF/A metadata share: packed
// DIBs built to order, and a scratch folder in which written documents are handed to independent
// readers.
#pragma once

#include "Command.h"
#include "PdfTestSupport.h"
#include "RenderSupport.h"
#include "ScratchTest.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace pdfwriter_test {

// A packed bottom-up DIB: header, colour table (given as red, green, blue), zeroed rows.
class TestDib {
public:
    TestDib(int32_t width, int32_t height, int bitCount, const std::vector<std::array<BYTE, 3>>& table = {},
            uint32_t clrUsed = 0)
        : width_(width), height_(height) {
        stride_ = static_cast<uint32_t>((static_cast<int64_t>(width) * bitCount + 31) / 32 * 4);
        BITMAPINFOHEADER h{};
        h.biSize = sizeof(BITMAPINFOHEADER);
        h.biWidth = width;
        h.biHeight = height;
        h.biPlanes = 1;
        h.biBitCount = static_cast<WORD>(bitCount);
        h.biClrUsed = clrUsed;
        const size_t rows = height > 0 ? static_cast<size_t>(stride_) * static_cast<size_t>(height) : 0;
        bitsOffset_ = sizeof(h) + 4 * table.size();
        bytes_.assign(bitsOffset_ + rows, 0);
        std::memcpy(bytes_.data(), &h, sizeof(h));
        for (size_t i = 0; i < table.size(); ++i) {
            BYTE* e = bytes_.data() + sizeof(h) + 4 * i;
            e[0] = table[i][2];
            e[1] = table[i][1];
            e[2] = table[i][0];
        }
    }
    // Row y counted from the top of the picture (the DIB keeps it at height - 1 - y in memory).
    BYTE* Row(int32_t y) {
        return bytes_.data() + bitsOffset_ + static_cast<size_t>(height_ - 1 - y) * stride_;
    }
    const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(bytes_.data()); }
    BITMAPINFOHEADER& Header() { return *reinterpret_cast<BITMAPINFOHEADER*>(bytes_.data()); }
    int32_t Size() const { return static_cast<int32_t>(bytes_.size()); }
    uint32_t Stride() const { return stride_; }
    std::vector<BYTE>& Bytes() { return bytes_; }

private:
    int32_t width_, height_;
    uint32_t stride_ = 0;
    size_t bitsOffset_ = 0;
    std::vector<BYTE> bytes_;
};

// An 8-bit grey ramp: entry i is (i, i, i).
inline std::vector<std::array<BYTE, 3>> GreyRamp() {
    std::vector<std::array<BYTE, 3>> t(256);
    for (int i = 0; i < 256; ++i) {
        t[static_cast<size_t>(i)] = {static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i)};
    }
    return t;
}

// A pixel of page 1 rendered at 72 pixels per inch (top left origin) and the colour it is to have.
struct PixelProbe {
    int x, y;
    render::Rgb colour;
};

// Renders page 1 of pdf with poppler and mupdf (into folder) and checks every probe.
inline void ExpectPixels(const std::filesystem::path& pdf, const std::filesystem::path& folder,
                         const std::vector<PixelProbe>& probes) {
    for (const render::Renderer& renderer : render::Renderers()) {
        SCOPED_TRACE(renderer.name);
        render::Image image;
        std::string error;
        ASSERT_TRUE(render::Render(renderer, pdf, folder, &image, &error)) << error;
        for (const PixelProbe& p : probes) {
            EXPECT_LE(render::Difference(image.At(p.x, p.y), p.colour), 8)
                << "at " << p.x << "," << p.y << ": " << render::Describe(image.At(p.x, p.y))
                << " instead of " << render::Describe(p.colour);
        }
    }
}

// Documents saved into a scratch folder for qpdf, poppler and mupdf.
class ReaderTest : public testsupport::ScratchTest {
protected:
    ReaderTest() : ScratchTest("kvpdfx") {}

    std::filesystem::path Save(const SeekStream& out, const char* name) {
        const std::filesystem::path path = scratch / name;
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(out.bytes.data()),
                   static_cast<std::streamsize>(out.bytes.size()));
        return path;
    }
    void ExpectQpdfClean(const std::filesystem::path& pdf) {
        const testsupport::QpdfCheck check = testsupport::CheckWithQpdf(pdf);
        EXPECT_TRUE(check.clean) << check.output;
    }
    // A command's output with every run of blanks made one blank.
    static std::string Squeezed(const std::string& text) {
        std::string out;
        for (char c : text) {
            if (c != ' ' || out.empty() || out.back() != ' ') {
                out.push_back(c);
            }
        }
        return out;
    }
};

} // namespace pdfwriter_test
