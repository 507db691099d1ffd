// Time and peak memory of the PDF library against cairo's PDF surface doing the same drawing:
//   lines  10,000 pages of 1,000 stroked line segments each
//   text   1,000,000 short text runs (1,000 pages of 1,000)
//   mono   a 10,000 x 10,000 1-bit scan-like image through each mono filter (bytes and time)
// Each measurement runs in a child process of its own, so that its peak resident size
// (getrusage ru_maxrss) is its alone. Usage: dynapdf_bench [lines|text|mono|all] [output folder]
#include "child_run.h"
#include "dynapdf.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// main sets this before the first fork, so each child inherits the final value and can write into
// the same folder that the parent later inspects.
std::string outDir = "/tmp";

// A small deterministic generator, so that both producers draw the same coordinates.
struct Lcg {
    // Each workload builds its own generator from this same seed, so a run does not depend on
    // which measurements came before it.
    uint32_t s = 12345;
    double next(double range) {
        // The multiplication wraps modulo 2^32 by design. Dropping the low 8 bits leaves a 24-bit
        // number, and dividing by 2^24 keeps the result at or above 0 and below range: next(8)
        // converted to int gives 0 to 7.
        s = s * 1664525u + 1013904223u;
        return (s >> 8) * range / double(1 << 24);
    }
};

const int kPages = 10000, kSegments = 1000;
const int kTextPages = 1000, kRuns = 1000;
const double kW = 595.28, kH = 841.89;

int linesDynapdf(const std::string& path) {
    DynaPdfInstance* pdf = pdfNewPDF();
    // Each byte becomes one UTF-16 unit, so the path keeps its meaning as long as it is plain
    // ASCII.
    std::u16string p(path.begin(), path.end());
    if (pdfCreateNewREDE(pdf, p.c_str()) != 0)
        return 1;
    Lcg rng;
    pdfSetLineWidth(pdf, 0.5);
    for (int page = 0; page < kPages; ++page) {
        pdfAppend(pdf);
        pdfSetBBox(pdf, 4, 0, 0, kW, kH);
        for (int i = 0; i < kSegments; ++i) {
            // The value runs from 0 to 255 and starts again, so two neighbouring segments never
            // share a colour and the setting cannot be skipped as unchanged.
            pdfSetStrokeColor(pdf, uint32_t(i & 0xFF));
            pdfMoveTo(pdf, rng.next(kW), rng.next(kH));
            pdfLineTo(pdf, rng.next(kW), rng.next(kH));
            pdfClosePath(pdf, 1);
        }
        pdfEndPage(pdf);
    }
    // The close result is kept before the instance goes away. It decides the return value, which
    // measure turns into the exit status of the child.
    int rc = pdfCloseFile(pdf);
    pdfDeletePDF(pdf);
    return rc == 0 ? 0 : 1;
}

int linesCairo(const std::string& path) {
    cairo_surface_t* s = cairo_pdf_surface_create(path.c_str(), kW, kH);
    cairo_t* cr = cairo_create(s);
    Lcg rng;
    // The line width belongs to the cairo context and survives cairo_show_page, so setting it once
    // serves all pages.
    cairo_set_line_width(cr, 0.5);
    for (int page = 0; page < kPages; ++page) {
        for (int i = 0; i < kSegments; ++i) {
            cairo_set_source_rgb(cr, (i & 0xFF) / 255.0, 0, 0);
            // cairo's y axis points down; the drawing is the same mirrored, which costs nothing.
            cairo_move_to(cr, rng.next(kW), rng.next(kH));
            cairo_line_to(cr, rng.next(kW), rng.next(kH));
            cairo_stroke(cr);
        }
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    // Finishing the surface writes the rest of the PDF, so the status is read after it to include
    // late write errors, and before the destroy call, which may free the surface.
    cairo_surface_finish(s);
    int rc = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS ? 0 : 1;
    cairo_surface_destroy(s);
    return rc;
}

int textDynapdf(const std::string& path) {
    DynaPdfInstance* pdf = pdfNewPDF();
    std::u16string p(path.begin(), path.end());
    if (pdfCreateNewREDE(pdf, p.c_str()) != 0)
        return 1;
    // A negative result ends the child with an error, so a font that cannot be set shows as FAILED
    // instead of as a fast run without text.
    if (pdfSetFontExW(pdf, u"DejaVu Sans", 0x500, 8, 1, 39) < 0)
        return 1;
    pdfSetFontOrigin(pdf, 1);
    Lcg rng;
    for (int page = 0; page < kTextPages; ++page) {
        pdfAppend(pdf);
        pdfSetBBox(pdf, 4, 0, 0, kW, kH);
        for (int i = 0; i < kRuns; ++i) {
            // The number goes from 0 to 999999, so every run has its own text of 5 to 10
            // characters and no result can be reused from an earlier string.
            std::string s = "Run " + std::to_string(page * kRuns + i);
            std::u16string t(s.begin(), s.end());
            // Taking 60 off the width keeps the start of a run at least 60 points from the right
            // edge, which leaves room for its characters.
            pdfWriteTextExW(pdf, rng.next(kW - 60), rng.next(kH), t.c_str(), int32_t(t.size()));
        }
        pdfEndPage(pdf);
    }
    int rc = pdfCloseFile(pdf);
    pdfDeletePDF(pdf);
    return rc == 0 ? 0 : 1;
}

int textCairo(const std::string& path) {
    cairo_surface_t* s = cairo_pdf_surface_create(path.c_str(), kW, kH);
    cairo_t* cr = cairo_create(s);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 8);
    Lcg rng;
    for (int page = 0; page < kTextPages; ++page) {
        for (int i = 0; i < kRuns; ++i) {
            std::string t = "Run " + std::to_string(page * kRuns + i);
            cairo_move_to(cr, rng.next(kW - 60), rng.next(kH));
            cairo_show_text(cr, t.c_str());
        }
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(s);
    int rc = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS ? 0 : 1;
    cairo_surface_destroy(s);
    return rc;
}

// A scan-like bi-level page: lines of "words" (black blocks of varying width) with gaps,
// a frame and some speckle, rows bottom-up as a DIB stores them; bit 1 = white.
const int kSide = 10000;
// Rows are padded to whole 32-bit words: 10031 / 32 = 313 words, or 1252 bytes, of which 1250 hold
// pixels.
const int kStride = (kSide + 31) / 32 * 4;

std::vector<uint8_t> scanPage() {
    // All bits start as 1, so the page is white and the drawing below only has to clear bits.
    std::vector<uint8_t> bits(size_t(kStride) * kSide, 0xFF);
    // There is no range check: callers must keep x and y from 0 to kSide - 1. For x = 10 the byte
    // is 1 and the mask 0x20. Clearing a bit twice does no harm, so shapes may overlap.
    auto black = [&bits](int x, int y) {
        bits[size_t(y) * kStride + size_t(x / 8)] &= uint8_t(~(0x80 >> (x % 8)));
    };
    Lcg rng;
    for (int line = 0; line < 160; ++line) {
        // The last line starts at row 9840 and its letters end at row 9869, clear of the frame
        // that begins at 9892.
        int y0 = 300 + line * 60;
        int x = 400;
        while (x < kSide - 600) {
            // A word of letters 18 px wide and 30 px high, each drawn with 3 px strokes: a
            // stem and one or two bars, as printed text looks when scanned.
            int letters = 2 + int(rng.next(8));
            // A letter takes 18 px and 4 px of space. The margin test is repeated here because a
            // word of up to nine letters could otherwise run through the right margin.
            for (int l = 0; l < letters && x < kSide - 600; ++l, x += 22) {
                // Every shape has the left stem. Shape 0 adds the bar at y0, 1 adds that bar and a
                // right stem, 2 adds both bars, and 3 adds only the bar at y0 + 14.
                int shape = int(rng.next(4));
                for (int y = y0; y < y0 + 30; ++y)
                    for (int t = 0; t < 3; ++t) {
                        black(x + t, y);
                        if (shape == 1)
                            black(x + 15 + t, y);
                    }
                for (int xx = x; xx < x + 18; ++xx)
                    for (int t = 0; t < 3; ++t) {
                        if (shape != 3)
                            black(xx, y0 + t);
                        if (shape >= 2)
                            black(xx, y0 + 14 + t);
                    }
            }
            // Together with the 4 px after the last letter, this leaves 34 to 73 white pixels
            // between words.
            x += 30 + int(rng.next(40));
        }
    }
    // Four bars of 8 px, at 100 to 107 and 9892 to 9899 in both directions. They run over the full
    // side, so they cross near the corners and give long runs as well as short ones.
    for (int i = 0; i < kSide; ++i)
        for (int t = 0; t < 8; ++t) {
            black(i, 100 + t);
            black(i, kSide - 108 + t);
            black(100 + t, i);
            black(kSide - 108 + t, i);
        }
    for (int i = 0; i < 20000; ++i)
        black(int(rng.next(kSide)), int(rng.next(kSide)));
    return bits;
}

int monoDynapdf(const std::string& path, int32_t filter) {
    // The page is built inside the child, so its time and its 12.5 MB count towards this
    // measurement. monoCairo does the same, which keeps the two comparable.
    std::vector<uint8_t> bits = scanPage();
    DynaPdfInstance* pdf = pdfNewPDF();
    std::u16string p(path.begin(), path.end());
    if (pdfCreateNewREDE(pdf, p.c_str()) != 0)
        return 1;
    pdfSetResolution(pdf, 300);
    pdfAppend(pdf);
    pdfSetBBox(pdf, 4, 0, 0, kSide * 72.0 / 300, kSide * 72.0 / 300);
    // Two entries of three bytes: a 0 bit selects black and a 1 bit white, matching what scanPage
    // stores.
    const uint8_t table[6] = {0, 0, 0, 255, 255, 255};
    int32_t cs = pdfCreateIndexedColorSpace(pdf, 0, -1, table, 2);
    DynaPdfRawImage rec{};
    rec.size = 64;
    // bits is declared before the PDF instance and lives until the function returns, so the buffer
    // stays valid through pdfCloseFile.
    rec.buffer = bits.data();
    rec.bufferSize = uint32_t(bits.size());
    rec.bitsPerComponent = 1;
    rec.numComponents = 1;
    rec.colorSpaceKind = 8;
    rec.colorSpaceHandle = cs;
    // The size is scanPage's 1252 bytes per row; the minus sign goes with its bottom-up row order.
    rec.stride = -kStride;
    rec.width = kSide;
    rec.height = kSide;
    pdfSetCompressionFilter(pdf, filter);
    if (pdfInsertRawImageEx(pdf, 0, 0, kSide * 72.0 / 300, kSide * 72.0 / 300, &rec) < 0)
        return 1;
    int rc = pdfCloseFile(pdf);
    pdfDeletePDF(pdf);
    return rc == 0 ? 0 : 1;
}

int monoCairo(const std::string& path) {
    std::vector<uint8_t> bits = scanPage();
    int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A1, kSide);
    // The vector starts as zeros, meaning fully transparent, so the loop only sets the bits that
    // carry ink.
    std::vector<uint8_t> a1(size_t(stride) * kSide);
    // cairo's A1 is top-down with the least significant bit first on little-endian machines;
    // 1 = opaque, painted black over white.
    for (int y = 0; y < kSide; ++y) {
        // This turns the page over: output row 0 reads stored row 9999.
        const uint8_t* src = &bits[size_t(kSide - 1 - y) * kStride];
        // cairo defines A1 in native 32-bit words, so bits are set through words. Its stride is a
        // multiple of four, which keeps each row start on a word boundary. Pixel 10 is mask 0x20
        // of source byte 1 and bit 10 of target word 0.
        uint32_t* dst = reinterpret_cast<uint32_t*>(&a1[size_t(y) * stride]);
        for (int x = 0; x < kSide; ++x)
            if (!(src[x / 8] & (0x80 >> (x % 8))))
                dst[x / 32] |= 1u << (x % 32);
    }
    double side = kSide * 72.0 / 300;
    cairo_surface_t* s = cairo_pdf_surface_create(path.c_str(), side, side);
    cairo_t* cr = cairo_create(s);
    cairo_surface_t* mask =
        cairo_image_surface_create_for_data(a1.data(), CAIRO_FORMAT_A1, kSide, kSide, stride);
    // One mask pixel becomes 0.24 point, so 10,000 pixels fill the 2400-point page exactly.
    cairo_scale(cr, 72.0 / 300, 72.0 / 300);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_mask_surface(cr, mask, 0, 0);
    cairo_show_page(cr);
    cairo_destroy(cr);
    // This drops only the local reference. cairo does not copy the pixels of a surface made from
    // caller data, so a1 has to stay alive until the PDF surface is finished.
    cairo_surface_destroy(mask);
    cairo_surface_finish(s);
    int rc = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS ? 0 : 1;
    cairo_surface_destroy(s);
    return rc;
}

using bench::Result;

Result measure(const std::function<int(const std::string&)>& work, const std::string& file) {
    return bench::measure(work, outDir + "/" + file);
}

void print(const char* what, const Result& r) {
    std::printf("%-34s %9.2f s %9.1f MiB peak %12lld bytes%s\n", what, r.seconds, r.peakKiB / 1024.0, r.bytes,
                r.ok ? "" : "  FAILED");
}

// Values above 1 mean that dynapdf needed more: 3 s against 2 s prints x1.50. The divisions are in
// floating point, so a peer value of 0 gives inf or nan instead of a crash.
void ratio(const char* what, const Result& ours, const Result& peer) {
    std::printf("%-34s time x%.2f, peak memory x%.2f, size x%.2f (dynapdf / cairo)\n", what,
                ours.seconds / peer.seconds, double(ours.peakKiB) / double(peer.peakKiB),
                double(ours.bytes) / double(peer.bytes));
}

} // namespace

int main(int argc, char** argv) {
    std::string which = argc > 1 ? argv[1] : "all";
    // A folder on the command line wins over TMPDIR, and /tmp remains when neither is given.
    if (argc > 2)
        outDir = argv[2];
    else if (const char* tmp = std::getenv("TMPDIR"))
        outDir = tmp;
    // Without buffering each result appears as soon as it is measured, and no pending output is
    // copied into a forked child.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (which == "all" || which == "lines") {
        Result a = measure(linesDynapdf, "bench-lines-dynapdf.pdf");
        print("lines 10,000 x 1,000: dynapdf", a);
        Result b = measure(linesCairo, "bench-lines-cairo.pdf");
        print("lines 10,000 x 1,000: cairo", b);
        ratio("lines", a, b);
    }
    if (which == "all" || which == "text") {
        Result a = measure(textDynapdf, "bench-text-dynapdf.pdf");
        print("text 1,000,000 runs: dynapdf", a);
        Result b = measure(textCairo, "bench-text-cairo.pdf");
        print("text 1,000,000 runs: cairo", b);
        ratio("text", a, b);
    }
    if (which == "all" || which == "mono") {
        const std::pair<int32_t, const char*> filters[] = {{0, "Flate"}, {3, "CCITT G4"}, {8, "JBIG2"}};
        Result flate;
        for (auto [code, name] : filters) {
            // The lambda binds the filter code, since measure accepts work that takes only a path.
            Result r = measure([code](const std::string& p) { return monoDynapdf(p, code); },
                               std::string("bench-mono-") + std::to_string(code) + ".pdf");
            print((std::string("mono 10,000^2 ") + name + ": dynapdf").c_str(), r);
            // Only the Flate result is kept for the ratio with cairo; the other two filters are
            // just printed.
            if (code == 0)
                flate = r;
        }
        Result c = measure(monoCairo, "bench-mono-cairo.pdf");
        print("mono 10,000^2 A1 mask: cairo", c);
        ratio("mono (Flate)", flate, c);
    }
    return 0;
}
