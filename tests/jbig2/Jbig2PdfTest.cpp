// The embedded JBIG2 streams as /JBIG2Decode image XObjects: poppler and mupdf render them to the
// input pixels.
#include "jbig2enc_generic.h"

#include "Jbig2DecodeSupport.h"
#include "Jbig2ImagesSupport.h"
#include "Readers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace kvjbig2test;
namespace fs = std::filesystem;

struct PdfCase {
    std::string name;
    int width = 0, height = 0;
    std::vector<uint8_t> pixels; // packed rows, 1 = black
    std::vector<uint8_t> stream; // the embedded JBIG2 stream
};

// One page per case, of the image's size in points, the image filling it: rendered at 72 dpi every
// image pixel lands on one device pixel, at 288 dpi on a block of 4 x 4.
std::string BuildPdf(const std::vector<PdfCase>& cases) {
    std::string pdf = "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    auto begin = [&](size_t number) {
        offsets.resize(number + 1, 0);
        offsets[number] = pdf.size();
        pdf += std::to_string(number) + " 0 obj\n";
    };
    begin(1);
    pdf += "<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    begin(2);
    pdf += "<< /Type /Pages /Count " + std::to_string(cases.size()) + " /Kids [";
    for (size_t i = 0; i < cases.size(); ++i)
        pdf += " " + std::to_string(3 + 3 * i) + " 0 R";
    pdf += " ] >>\nendobj\n";
    for (size_t i = 0; i < cases.size(); ++i) {
        const PdfCase& c = cases[i];
        const std::string w = std::to_string(c.width), h = std::to_string(c.height);
        const size_t page = 3 + 3 * i, content = page + 1, image = page + 2;
        begin(page);
        pdf += "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + " " + h +
               "] /Resources << /XObject << /Im0 " + std::to_string(image) + " 0 R >> >> /Contents " +
               std::to_string(content) + " 0 R >>\nendobj\n";
        const std::string ops = "q " + w + " 0 0 " + h + " 0 0 cm /Im0 Do Q\n";
        begin(content);
        pdf += "<< /Length " + std::to_string(ops.size()) + " >>\nstream\n" + ops + "endstream\nendobj\n";
        begin(image);
        pdf += "<< /Type /XObject /Subtype /Image /Width " + w + " /Height " + h +
               " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /JBIG2Decode /Length " +
               std::to_string(c.stream.size()) + " >>\nstream\n";
        pdf.append(reinterpret_cast<const char*>(c.stream.data()), c.stream.size());
        pdf += "\nendstream\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(offsets.size()) + "\n0000000000 65535 f \n";
    for (size_t n = 1; n < offsets.size(); ++n) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offsets[n]);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(offsets.size()) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

struct Raster {
    bool ok = false;
    int width = 0, height = 0;
    std::vector<uint8_t> pixels; // packed rows, 1 = black
    int greyLevels = 0;          // grey values other than 0 and 255 (PGM only)
};

// Reads a binary PBM (1 = black) or an 8-bit binary PGM (below 128 = black).
Raster ReadNetpbm(const fs::path& path) {
    Raster r;
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    in >> magic;
    auto number = [&]() {
        in >> std::ws;
        while (in.peek() == '#') {
            std::string comment;
            std::getline(in, comment);
            in >> std::ws;
        }
        int value = -1;
        in >> value;
        return value;
    };
    r.width = number();
    r.height = number();
    const int maxval = magic == "P5" ? number() : 1;
    in.get(); // the single white space before the raster
    if (!in || r.width <= 0 || r.height <= 0 || (magic != "P4" && !(magic == "P5" && maxval == 255)))
        return r;
    const size_t stride = (static_cast<size_t>(r.width) + 7) / 8;
    r.pixels.assign(stride * r.height, 0);
    if (magic == "P4") {
        in.read(reinterpret_cast<char*>(r.pixels.data()), static_cast<std::streamsize>(r.pixels.size()));
        for (int y = 0; y < r.height && r.width % 8 != 0; ++y)
            r.pixels[y * stride + stride - 1] &= static_cast<uint8_t>(0xFF00 >> (r.width % 8));
    } else {
        std::vector<uint8_t> grey(static_cast<size_t>(r.width) * r.height);
        in.read(reinterpret_cast<char*>(grey.data()), static_cast<std::streamsize>(grey.size()));
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x) {
                const uint8_t g = grey[static_cast<size_t>(y) * r.width + x];
                if (g != 0 && g != 255)
                    ++r.greyLevels;
                if (g < 128)
                    r.pixels[y * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            }
    }
    r.ok = static_cast<bool>(in);
    return r;
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

class Jbig2InPdf : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new testsupport::ScratchFolder("kvjbig2-pdf-");
        if (!folder_->Ok())
            return;
        dir_ = new fs::path(folder_->Path());
        cases_ = new std::vector<PdfCase>;
        auto add = [](ImageKind kind, int w, int h, bool tpgdon) {
            PdfCase c;
            c.name = std::string(KindName(kind)) + " " + std::to_string(w) + "x" + std::to_string(h) +
                     (tpgdon ? " TPGDON" : "");
            c.width = w;
            c.height = h;
            PixPtr pix = MakeImage(kind, w, h);
            c.pixels = PackedRows(pix.get());
            int length = 0;
            Jbig2Buffer out(jbig2_encode_generic(pix.get(), false, 0, 0, tpgdon, &length));
            if (out)
                c.stream.assign(out.get(), out.get() + length);
            cases_->push_back(std::move(c));
        };
        for (ImageKind kind :
             {ImageKind::Blank, ImageKind::Black, ImageKind::Checkerboard, ImageKind::Noise10,
              ImageKind::Noise50, ImageKind::Drawing, ImageKind::RepeatedRows})
            for (int w : {1, 7, 8, 31, 32, 33, 1000})
                for (int h : {1, 2, 61})
                    for (bool tpgdon : {false, true})
                        add(kind, w, h, tpgdon);
        for (ImageKind kind : {ImageKind::Noise50, ImageKind::Drawing, ImageKind::RepeatedRows})
            for (bool tpgdon : {false, true})
                add(kind, 2049, 700, tpgdon);
        std::ofstream(*dir_ / "images.pdf", std::ios::binary) << BuildPdf(*cases_);
    }

    static void TearDownTestSuite() {
        delete folder_;
        delete dir_;
        delete cases_;
        folder_ = nullptr;
        dir_ = nullptr;
        cases_ = nullptr;
    }

    // Compares page i + 1 of the rendering, as named by pageFile, with case i; every image pixel
    // covers scale x scale device pixels.
    template <typename PageFile> void ExpectRenderedPages(PageFile pageFile, int scale) {
        for (size_t i = 0; i < cases_->size(); ++i) {
            const PdfCase& c = (*cases_)[i];
            SCOPED_TRACE(c.name);
            ASSERT_FALSE(c.stream.empty()) << "not encoded";
            const Raster r = ReadNetpbm(pageFile(i + 1));
            ASSERT_TRUE(r.ok) << "no rendering of page " << i + 1;
            ASSERT_EQ(r.width, c.width * scale);
            ASSERT_EQ(r.height, c.height * scale);
            EXPECT_EQ(r.greyLevels, 0) << "pixels between black and white";
            const size_t inStride = (static_cast<size_t>(c.width) + 7) / 8;
            const size_t outStride = (static_cast<size_t>(r.width) + 7) / 8;
            size_t wrong = 0;
            for (int y = 0; y < r.height; ++y)
                for (int x = 0; x < r.width; ++x) {
                    const int ix = x / scale, iy = y / scale;
                    const bool expected = (c.pixels[iy * inStride + ix / 8] >> (7 - ix % 8)) & 1;
                    const bool rendered = (r.pixels[y * outStride + x / 8] >> (7 - x % 8)) & 1;
                    wrong += expected != rendered;
                }
            EXPECT_EQ(wrong, 0u) << "device pixels that differ from the image";
        }
    }

    static testsupport::ScratchFolder* folder_;
    static fs::path* dir_;
    static std::vector<PdfCase>* cases_;
};

testsupport::ScratchFolder* Jbig2InPdf::folder_ = nullptr;
fs::path* Jbig2InPdf::dir_ = nullptr;
std::vector<PdfCase>* Jbig2InPdf::cases_ = nullptr;

// Poppler's rasteriser smooths an image drawn at its own size, whatever its filter, so its pixels are
// compared at 288 dpi, where it scales images by 4 without interpolation: every device pixel of an image
// pixel's 4 x 4 block must have that pixel's colour.
TEST_F(Jbig2InPdf, PopplerRendersTheInputPixels) {
    ASSERT_NE(dir_, nullptr);
    const std::string command = "pdftoppm -r 288 -mono " + Quoted(*dir_ / "images.pdf") + " " +
                                Quoted(*dir_ / "poppler") + " >" + Quoted(*dir_ / "poppler.log") + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command << "\n" << ReadText(*dir_ / "poppler.log");
    // pdftoppm numbers pages with as many digits as the last page number has.
    const int digits = static_cast<int>(std::to_string(cases_->size()).size());
    ExpectRenderedPages(
        [&](size_t page) {
            char name[64];
            std::snprintf(name, sizeof name, "poppler-%0*zu.pbm", digits, page);
            return *dir_ / name;
        },
        4);
}

TEST_F(Jbig2InPdf, MupdfRendersTheInputPixels) {
    ASSERT_NE(dir_, nullptr);
    const std::string command = "mutool draw -q -r 72 -c gray -o " + Quoted(*dir_ / "mupdf-%d.pgm") + " " +
                                Quoted(*dir_ / "images.pdf") + " >" + Quoted(*dir_ / "mupdf.log") + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command << "\n" << ReadText(*dir_ / "mupdf.log");
    ExpectRenderedPages([&](size_t page) { return *dir_ / ("mupdf-" + std::to_string(page) + ".pgm"); }, 1);
}

} // namespace
