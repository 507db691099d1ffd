// JPEG 2000 images in a document declared PDF/A-1, which has no JPXDecode: the images are
// written as Flate with the samples they decode to, so they look as they did; every other part
// keeps JPEG 2000. The version comes after the last page, as the export engine sends it.
#include "DynaPdfSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <ostream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace pdftest;

namespace {

constexpr int32_t kJpeg2000 = 7;

// A DIB for pdfInsertRawImage: the bits, with a colour table in front when there is one.
struct Dib {
    std::vector<uint8_t> bytes;
    size_t bitsAt = 0;
    int32_t bpp = 24;
    int32_t colours = 0;
    int32_t width = 0, height = 0;
    const uint8_t* bits() const { return bytes.data() + bitsAt; }
    // The colour drawn at column x, row y from the top.
    uint32_t expected(int x, int y) const {
        const int stride = (width * bpp / 8 + 3) / 4 * 4;
        const uint8_t* p = bits() + size_t((height - 1 - y) * stride);
        if (bpp == 8) {
            const uint32_t v = p[x];
            return v << 16 | v << 8 | v;
        }
        p += 3 * x;
        return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
};

// Smooth ramps that JPEG 2000 keeps closely, with a hard-edged dark block that it blurs a little.
uint8_t level(int x, int y, int w, int h, int channel) {
    const bool block = x >= w / 4 && x < w / 2 && y >= h / 4 && y < h / 2;
    if (block)
        return uint8_t(30 + 20 * channel);
    switch (channel) {
    case 0:
        return uint8_t(40 + x * 200 / (w - 1));
    case 1:
        return uint8_t(40 + y * 200 / (h - 1));
    default:
        return uint8_t(220 - (x + y) * 160 / (w + h - 2));
    }
}

Dib rgbDib(int w, int h) {
    Dib d;
    d.width = w;
    d.height = h;
    const int stride = (w * 3 + 3) / 4 * 4;
    d.bytes.assign(size_t(stride * h), 0);
    for (int row = 0; row < h; ++row) // bottom row first
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                d.bytes[size_t(row * stride + x * 3 + 2 - c)] = level(x, h - 1 - row, w, h, c);
    return d;
}

// 8 bits with the full grey ramp as its table, which the library writes as DeviceGray.
Dib greyDib(int w, int h) {
    Dib d;
    d.width = w;
    d.height = h;
    d.bpp = 8;
    d.colours = 256;
    d.bitsAt = 4 * 256;
    const int stride = (w + 3) / 4 * 4;
    d.bytes.assign(d.bitsAt + size_t(stride * h), 0);
    for (int i = 0; i < 256; ++i)
        d.bytes[size_t(4 * i)] = d.bytes[size_t(4 * i + 1)] = d.bytes[size_t(4 * i + 2)] = uint8_t(i);
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x)
            d.bytes[d.bitsAt + size_t(row * stride + x)] = level(x, h - 1 - row, w, h, 0);
    return d;
}

int32_t insert(DynaPdfInstance* pdf, const Dib& dib, double x, double y, double w, double h) {
    return pdfInsertRawImage(pdf, dib.bits(), dib.bpp, dib.colours, dib.width, dib.height, x, y, w, h);
}

// One row of pdfimages -list.
struct ListedImage {
    int page = 0;
    std::string type, color, enc;
    int width = 0, height = 0, comp = 0, bpc = 0;
    long object = -1;
};

std::vector<ListedImage> listImages(const std::string& pdf) {
    std::istringstream in(run("pdfimages -list " + quote(pdf)).text);
    std::vector<ListedImage> out;
    std::string line;
    bool body = false;
    while (std::getline(in, line)) {
        if (!body) {
            body = line.rfind("----", 0) == 0;
            continue;
        }
        std::istringstream f(line);
        ListedImage i;
        int num = 0;
        std::string interp;
        if (f >> i.page >> num >> i.type >> i.width >> i.height >> i.color >> i.comp >> i.bpc >> i.enc >>
            interp >> i.object)
            out.push_back(i);
    }
    return out;
}

int count(const std::string& hay, const std::string& needle) {
    int n = 0;
    for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + needle.size()))
        ++n;
    return n;
}

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Largest difference of any channel.
int difference(uint32_t a, uint32_t b) {
    int worst = 0;
    for (int shift : {16, 8, 0})
        worst = std::max(worst, std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)));
    return worst;
}

// The samples of the first image of page 1 as poppler decodes them (pdfimages), as RGB.
Image decodedSamples(const std::string& pdf) {
    const std::string prefix = pdf + ".samples";
    run("pdfimages -f 1 -l 1 " + quote(pdf) + " " + quote(prefix));
    Image img;
    for (const char* ext : {"-000.ppm", "-000.pgm"}) {
        std::ifstream in(prefix + ext, std::ios::binary);
        std::string magic;
        int maxval = 0;
        if (!(in >> magic >> img.width >> img.height >> maxval) || maxval != 255 || img.width <= 0 ||
            img.height <= 0)
            continue;
        in.get();
        const int channels = magic == "P6" ? 3 : 1;
        std::vector<uint8_t> raw(size_t(img.width) * size_t(img.height) * size_t(channels));
        in.read(reinterpret_cast<char*>(raw.data()), std::streamsize(raw.size()));
        if (!in)
            continue;
        img.rgb.clear();
        for (size_t i = 0; i < raw.size(); i += size_t(channels))
            for (int c = 0; c < 3; ++c)
                img.rgb.push_back(raw[i + size_t(channels == 3 ? c : 0)]);
        return img;
    }
    return Image();
}

// One page of 200 x 200 pt with the image drawn 3 pt a pixel from (20, 20).
std::string onePage(const std::string& name, const Dib& dib, int32_t version) {
    Doc d(name);
    EXPECT_EQ(0, pdfSetCompressionFilter(d.pdf, kJpeg2000));
    EXPECT_GE(insert(d.pdf, dib, 20, 20, 3 * dib.width, 3 * dib.height), 0);
    EXPECT_EQ(0, pdfEndPage(d.pdf));
    EXPECT_EQ(0, pdfSetPDFVersion(d.pdf, version));
    EXPECT_EQ(0, d.close());
    return d.path;
}

struct ImageCase {
    const char* name;
    Dib (*make)(int, int);
    const char* color; // as pdfimages names it
    int comp;
};

void PrintTo(const ImageCase& c, std::ostream* os) {
    *os << c.name;
}

class JpxInPdfA1 : public ::testing::TestWithParam<ImageCase> {};

TEST_P(JpxInPdfA1, IsWrittenAsFlateThatLooksTheSame) {
    const ImageCase& c = GetParam();
    // Not square, so that a swapped width and height would show.
    const Dib dib = c.make(48, 40);
    const std::string a1 = onePage(std::string("jpx-a1-") + c.name, dib, DYNAPDF_VERSION_PDFA_1B);
    const std::string a2 = onePage(std::string("jpx-a2-") + c.name, dib, DYNAPDF_VERSION_PDFA_2B);
    std::string report;
    EXPECT_TRUE(qpdfClean(a1, &report)) << report;

    // The image keeps its size, colour space and depth; only the encoding changes.
    const std::vector<ListedImage> l1 = listImages(a1), l2 = listImages(a2);
    ASSERT_EQ(1u, l1.size());
    ASSERT_EQ(1u, l2.size());
    for (const ListedImage* i : {&l1[0], &l2[0]}) {
        EXPECT_EQ("image", i->type);
        EXPECT_EQ(48, i->width);
        EXPECT_EQ(40, i->height);
        EXPECT_EQ(c.color, i->color);
        EXPECT_EQ(c.comp, i->comp);
        EXPECT_EQ(8, i->bpc);
    }
    EXPECT_EQ("image", l1[0].enc); // Flate
    EXPECT_EQ("jpx", l2[0].enc);

    const std::string object =
        run("qpdf --show-object=" + std::to_string(l1[0].object) + " " + quote(a1)).text;
    EXPECT_NE(std::string::npos, object.find("/FlateDecode")) << object;
    EXPECT_NE(std::string::npos,
              object.find(std::string("/ColorSpace /Device") + (c.comp == 3 ? "RGB" : "Gray")))
        << object;
    const std::string q1 = qdfText(a1);
    EXPECT_EQ(std::string::npos, q1.find("/JPXDecode"));
    EXPECT_EQ(std::string::npos, q1.find("/SMask"));
    EXPECT_NE(std::string::npos, qdfText(a2).find("/JPXDecode"));

    // The Flate samples are what the JPEG 2000 data decodes to, and that is the image
    // inserted within what JPEG 2000 changes (most at the edges of the dark block).
    const Image s1 = decodedSamples(a1), s2 = decodedSamples(a2);
    ASSERT_EQ(48, s1.width);
    ASSERT_EQ(40, s1.height);
    ASSERT_EQ(48, s2.width);
    ASSERT_EQ(40, s2.height);
    int samples = 0, jpx = 0;
    for (int y = 0; y < dib.height; ++y)
        for (int x = 0; x < dib.width; ++x) {
            samples = std::max(samples, difference(s1.at(x, y), s2.at(x, y)));
            jpx = std::max(jpx, difference(s1.at(x, y), dib.expected(x, y)));
        }
    EXPECT_LE(samples, 1);
    EXPECT_LE(jpx, 32);

    // Drawn 6 device pixels a sample. mupdf smooths JPEG 2000 images when it enlarges them and
    // poppler does not at this scale, so the two files are compared at the samples' centres.
    for (auto render : {renderPoppler, renderMupdf}) {
        const Image r1 = render(a1, 144, 1), r2 = render(a2, 144, 1);
        ASSERT_EQ(400, r1.width);
        ASSERT_EQ(400, r2.width);
        int versions = 0, inserted = 0;
        for (int y = 0; y < dib.height; ++y)
            for (int x = 0; x < dib.width; ++x) {
                const int px = 40 + 6 * x + 3, py = 400 - 40 - 6 * dib.height + 6 * y + 3;
                versions = std::max(versions, difference(r1.at(px, py), r2.at(px, py)));
                inserted = std::max(inserted, difference(r1.at(px, py), dib.expected(x, y)));
            }
        EXPECT_LE(versions, 16);
        EXPECT_LE(inserted, 32);
        // The page round the image stays white.
        EXPECT_TRUE(r1.near(20, 20, 0xFFFFFF, 0));
        EXPECT_TRUE(r1.near(380, 380, 0xFFFFFF, 0));
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, JpxInPdfA1,
                         ::testing::Values(ImageCase{"rgb", rgbDib, "rgb", 3},
                                           ImageCase{"grey", greyDib, "gray", 1}),
                         [](const ::testing::TestParamInfo<ImageCase>& i) {
                             return std::string(i.param.name);
                         });

struct VersionCase {
    int32_t code;
    bool jpx; // JPEG 2000 stays
};

void PrintTo(const VersionCase& c, std::ostream* os) {
    *os << "version " << c.code;
}

class JpxByVersion : public ::testing::TestWithParam<VersionCase> {};

TEST_P(JpxByVersion, OnlyPdfA1RewritesIt) {
    const VersionCase& c = GetParam();
    const std::string path = onePage("jpx-version-" + std::to_string(c.code), rgbDib(16, 16), c.code);
    const std::vector<ListedImage> l = listImages(path);
    ASSERT_EQ(1u, l.size());
    EXPECT_EQ(c.jpx ? "jpx" : "image", l[0].enc);
}

INSTANTIATE_TEST_SUITE_P(
    Table, JpxByVersion,
    ::testing::Values(VersionCase{DYNAPDF_VERSION_1_7, true}, VersionCase{DYNAPDF_VERSION_PDFA_1B, false},
                      VersionCase{DYNAPDF_VERSION_PDFA_2B, true}, VersionCase{DYNAPDF_VERSION_PDFA_2U, true},
                      VersionCase{DYNAPDF_VERSION_PDFA_3B, true}, VersionCase{DYNAPDF_VERSION_PDFA_3U, true},
                      VersionCase{DYNAPDF_VERSION_PDFA_4, true}, VersionCase{DYNAPDF_VERSION_PDFA_4F, true}),
    [](const ::testing::TestParamInfo<VersionCase>& i) { return "code" + std::to_string(i.param.code); });

// The same data placed on several pages stays one image object, and the same data with a mask
// of its own keeps sharing the data and keeps its mask.
std::string sharedAndMasked(const std::string& name, int32_t version) {
    // 16 x 16: the left half red, the right half white.
    std::vector<uint8_t> bits(16 * 48);
    for (int r = 0; r < 16; ++r)
        for (int x = 0; x < 16; ++x) {
            uint8_t* p = &bits[size_t(r * 48 + x * 3)];
            p[0] = p[1] = x < 8 ? 0 : 255;
            p[2] = 255;
        }
    Doc d(name);
    EXPECT_EQ(0, pdfSetCompressionFilter(d.pdf, kJpeg2000));
    EXPECT_GE(pdfInsertRawImage(d.pdf, bits.data(), 24, 0, 16, 16, 0, 0, 100, 100), 0);
    EXPECT_GE(pdfInsertRawImage(d.pdf, bits.data(), 24, 0, 16, 16, 100, 100, 100, 100), 0);
    EXPECT_EQ(0, pdfEndPage(d.pdf));
    EXPECT_EQ(2, pdfAppend(d.pdf));
    EXPECT_GE(pdfInsertRawImage(d.pdf, bits.data(), 24, 0, 16, 16, 0, 0, 100, 100), 0);
    // White lets the green background through, with a mask image of its own since the
    // JPEG 2000 samples would not match a colour key exactly.
    pdfSetFillColor(d.pdf, 0x00FF00);
    pdfRectangle(d.pdf, 0, 100, 200, 100, 3);
    EXPECT_EQ(0, pdfSetUseTransparency(d.pdf, 1));
    EXPECT_GE(pdfInsertRawImage(d.pdf, bits.data(), 24, 0, 16, 16, 0, 100, 200, 100), 0);
    EXPECT_EQ(0, pdfEndPage(d.pdf));
    EXPECT_EQ(0, pdfSetPDFVersion(d.pdf, version));
    EXPECT_EQ(0, d.close());
    return d.path;
}

TEST(JpxInPdfA1Documents, SharedImagesAndMasksStayAsTheyWere) {
    const std::string a1 = sharedAndMasked("jpx-shared-a1", DYNAPDF_VERSION_PDFA_1B);
    const std::string a2 = sharedAndMasked("jpx-shared-a2", DYNAPDF_VERSION_PDFA_2B);
    const std::string q1 = qdfText(a1), q2 = qdfText(a2);
    // One image without a mask (three placements on two pages), one with, and the mask.
    EXPECT_EQ(3, count(q2, "/Subtype /Image"));
    EXPECT_EQ(3, count(q1, "/Subtype /Image"));
    EXPECT_EQ(2, count(q2, "/JPXDecode"));
    EXPECT_EQ(0, count(q1, "/JPXDecode"));
    EXPECT_EQ(1, count(q1, "/ImageMask true"));
    EXPECT_EQ(1, count(q1, "/Mask "));
    const std::vector<ListedImage> l1 = listImages(a1);
    ASSERT_EQ(5u, l1.size()); // placements, the mask listed with its image
    std::vector<long> objects;
    for (const ListedImage& i : l1) {
        if (i.type == "image") {
            EXPECT_EQ("image", i.enc);
            objects.push_back(i.object);
        }
    }
    ASSERT_EQ(4u, objects.size());
    EXPECT_EQ(objects[0], objects[1]);
    EXPECT_EQ(objects[0], objects[2]);
    EXPECT_NE(objects[0], objects[3]);
    // Both image objects carry the same samples.
    auto samples = [&a1](long object) {
        return run("qpdf --show-object=" + std::to_string(object) + " --filtered-stream-data " + quote(a1))
            .text;
    };
    EXPECT_EQ(samples(objects[0]), samples(objects[3]));
    EXPECT_EQ(size_t(16 * 16 * 3), samples(objects[0]).size());

    for (auto render : {renderPoppler, renderMupdf}) {
        const Image p1 = render(a1, 72, 1), p2 = render(a1, 72, 2);
        EXPECT_TRUE(p1.near(25, 150, 0xFF0000, 60)) << std::hex << p1.at(25, 150);
        EXPECT_TRUE(p1.near(75, 150, 0xFFFFFF, 60)) << std::hex << p1.at(75, 150);
        EXPECT_TRUE(p1.near(125, 50, 0xFF0000, 60)) << std::hex << p1.at(125, 50);
        EXPECT_TRUE(p2.near(50, 50, 0xFF0000, 60)) << std::hex << p2.at(50, 50);
        EXPECT_TRUE(p2.near(150, 50, 0x00FF00, 60)) << std::hex << p2.at(150, 50); // masked
        EXPECT_TRUE(p2.near(75, 150, 0xFFFFFF, 60)) << std::hex << p2.at(75, 150); // no mask here
    }
}

// Overwrites the start of every JPEG 2000 codestream in this process's spool files, which are
// unlinked but still open. Returns how many it damaged.
int damageSpooledCodestreams() {
    int damaged = 0;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return 0;
    while (dirent* e = ::readdir(dir)) {
        char target[4096];
        const std::string link = std::string("/proc/self/fd/") + e->d_name;
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0)
            continue;
        target[n] = 0;
        if (!std::strstr(target, "dynapdf-spool-"))
            continue;
        const int fd = std::atoi(e->d_name);
        struct stat st;
        if (::fstat(fd, &st) != 0)
            continue;
        std::string bytes(size_t(st.st_size), '\0');
        if (::pread(fd, bytes.data(), bytes.size(), 0) != ssize_t(bytes.size()))
            continue;
        // The contiguous codestream box; its first marker (SOC) follows the type.
        for (size_t at = bytes.find("jp2c"); at != std::string::npos; at = bytes.find("jp2c", at + 4)) {
            const char zeros[2] = {0, 0};
            if (::pwrite(fd, zeros, 2, off_t(at + 4)) == 2)
                ++damaged;
        }
    }
    ::closedir(dir);
    return damaged;
}

TEST(JpxInPdfA1Documents, DataThatDoesNotDecodeFailsTheCloseAndLeavesNoFile) {
    Doc d("jpx-damaged");
    EXPECT_EQ(0, pdfSetCompressionFilter(d.pdf, kJpeg2000));
    ASSERT_GE(insert(d.pdf, rgbDib(16, 16), 20, 20, 48, 48), 0);
    EXPECT_EQ(0, pdfEndPage(d.pdf));
    ASSERT_EQ(1, damageSpooledCodestreams());
    EXPECT_EQ(0, pdfSetPDFVersion(d.pdf, DYNAPDF_VERSION_PDFA_1B));
    EXPECT_EQ(DYNAPDF_E_INTERNAL, d.close());
    EXPECT_FALSE(exists(d.path));
    // The document is closed all the same.
    EXPECT_EQ(DYNAPDF_E_STATE, pdfCloseFile(d.pdf));
}

} // namespace
