// Time, peak memory and bytes of the PDF producers a host could pick, doing the same work
// (workloads.h): our library through its C API, cairo's PDF surface, libharu (when the build
// found it), and kvsave replaying the same drawing as a host script through the filter module,
// the whole path a host's save takes. Every measurement is a child process of its own, so that
// its peak resident size (getrusage ru_maxrss) is its alone; the writers take turns, run after
// run, and the ratios are taken pair by pair within a run, then their median.
//
//   producers_bench [WORK...] [--runs N] [--out DIR] [--only WRITER,...] [--keep-scripts] [sizes]
//   WORK: w1 w2 w3 series bigpage (default: w1 w2 w3)
//   sizes: --pages N (every workload's page count) --segments N --text-runs N
//          --image-pages N --rgb N --mono N --series 100,1000,10000 --big-shapes N
#include "child_run.h"
#include "dynapdf.h"
#include "workloads.h"

#include <cairo-pdf.h>
#include <cairo.h>
#if KV_HAVE_HPDF
#include <hpdf.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace workloads;

namespace {

std::string outDir;
Sizes sizes;

std::u16string wide(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

// --- our library ----------------------------------------------------------------------------

DynaPdfInstance* oursOpen(const std::string& path) {
    DynaPdfInstance* pdf = pdfNewPDF();
    if (pdf == nullptr || pdfCreateNewREDE(pdf, wide(path).c_str()) != 0)
        return nullptr;
    return pdf;
}

int oursClose(DynaPdfInstance* pdf) {
    const int rc = pdfCloseFile(pdf);
    pdfDeletePDF(pdf);
    return rc == 0 ? 0 : 1;
}

int linesOurs(const std::string& path, int pages, int segments) {
    DynaPdfInstance* pdf = oursOpen(path);
    if (!pdf)
        return 1;
    pdfSetLineWidth(pdf, kLineWidth);
    for (int p = 0; p < pages; ++p) {
        pdfAppend(pdf);
        pdfSetBBox(pdf, 4, 0, 0, kPageW, kPageH);
        for (const Segment& s : Segments(p, segments)) {
            pdfSetStrokeColor(pdf, s.red);
            pdfMoveTo(pdf, s.x1, s.y1);
            pdfLineTo(pdf, s.x2, s.y2);
            pdfClosePath(pdf, 1);
        }
        pdfEndPage(pdf);
    }
    return oursClose(pdf);
}

int textOurs(const std::string& path) {
    DynaPdfInstance* pdf = oursOpen(path);
    if (!pdf || pdfSetFontExW(pdf, wide(kFontFace).c_str(), 0x500, kFontSize, 1, 39) < 0)
        return 1;
    pdfSetFontOrigin(pdf, 1);
    std::vector<TextRun> page;
    for (int p = 0; p < sizes.textPages; ++p) {
        textPage(p, sizes.runs, &page);
        pdfAppend(pdf);
        pdfSetBBox(pdf, 4, 0, 0, kPageW, kPageH);
        for (const TextRun& r : page) {
            const std::u16string t = wide(r.text);
            pdfWriteTextExW(pdf, r.x, r.y, t.c_str(), int32_t(t.size()));
        }
        pdfEndPage(pdf);
    }
    return oursClose(pdf);
}

// W3 through the library: the images as the filter hands them over, DIB rows bottom-up (24-bit
// B, G, R; 1-bit with a {white, black} colour table), with Flate or with JPEG and JBIG2.
int imagesOurs(const std::string& path, bool defaults) {
    DynaPdfInstance* pdf = oursOpen(path);
    if (!pdf)
        return 1;
    pdfSetResolution(pdf, 1200);
    const int rs = sizes.rgbSide, ms = sizes.monoSide;
    std::vector<uint8_t> rgb = rgbImage(rs), mono = monoImage(ms);
    const size_t rgbStride = (size_t(rs) * 3 + 3) / 4 * 4, monoDib = (size_t(monoStride(ms)) + 3) / 4 * 4;
    std::vector<uint8_t> dib(rgbStride * size_t(rs));
    std::vector<uint8_t> dib1(8 + monoDib * size_t(ms));
    const uint8_t table[8] = {255, 255, 255, 0, 0, 0, 0, 0}; // RGBQUADs: white, black
    std::memcpy(dib1.data(), table, 8);
    for (int p = 0; p < sizes.imagePages; ++p) {
        markPage(&rgb, p);
        markPage(&mono, p);
        for (int y = 0; y < rs; ++y) {
            const uint8_t* src = &rgb[size_t(y) * size_t(rs) * 3];
            uint8_t* dst = &dib[size_t(rs - 1 - y) * rgbStride];
            for (int x = 0; x < rs; ++x) {
                dst[x * 3] = src[x * 3 + 2];
                dst[x * 3 + 1] = src[x * 3 + 1];
                dst[x * 3 + 2] = src[x * 3];
            }
        }
        for (int y = 0; y < ms; ++y)
            std::memcpy(&dib1[8 + size_t(ms - 1 - y) * monoDib], &mono[size_t(y) * size_t(monoStride(ms))],
                        size_t(monoStride(ms)));
        pdfAppend(pdf);
        pdfSetBBox(pdf, 4, 0, 0, kImagePageW, kImagePageH);
        pdfSetCompressionFilter(pdf, defaults ? 1 : 0);
        if (pdfInsertRawImage(pdf, dib.data(), 24, 0, rs, rs, 0, kImagePageH / 2, kImagePageW,
                              kImagePageH / 2) < 0)
            return 1;
        pdfSetCompressionFilter(pdf, defaults ? 8 : 0);
        if (pdfInsertRawImage(pdf, dib1.data() + 8, 1, 2, ms, ms, 0, 0, kImagePageW, kImagePageH / 2) < 0)
            return 1;
        pdfEndPage(pdf);
    }
    return oursClose(pdf);
}

// --- cairo ------------------------------------------------------------------------------------
// cairo's y axis points down: each writer flips y itself, which costs nothing measurable.

int cairoFinish(cairo_t* cr, cairo_surface_t* s) {
    cairo_destroy(cr);
    cairo_surface_finish(s);
    const int rc = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS ? 0 : 1;
    cairo_surface_destroy(s);
    return rc;
}

int linesCairo(const std::string& path, int pages, int segments) {
    cairo_surface_t* s = cairo_pdf_surface_create(path.c_str(), kPageW, kPageH);
    cairo_t* cr = cairo_create(s);
    cairo_set_line_width(cr, kLineWidth);
    for (int p = 0; p < pages; ++p) {
        for (const Segment& g : Segments(p, segments)) {
            cairo_set_source_rgb(cr, g.red / 255.0, 0, 0);
            cairo_move_to(cr, g.x1, kPageH - g.y1);
            cairo_line_to(cr, g.x2, kPageH - g.y2);
            cairo_stroke(cr);
        }
        cairo_show_page(cr);
    }
    return cairoFinish(cr, s);
}

int textCairo(const std::string& path) {
    cairo_surface_t* s = cairo_pdf_surface_create(path.c_str(), kPageW, kPageH);
    cairo_t* cr = cairo_create(s);
    cairo_select_font_face(cr, kFontFace, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, kFontSize);
    std::vector<TextRun> page;
    for (int p = 0; p < sizes.textPages; ++p) {
        textPage(p, sizes.runs, &page);
        for (const TextRun& r : page) {
            cairo_move_to(cr, r.x, kPageH - r.y);
            cairo_show_text(cr, r.text.c_str());
        }
        cairo_show_page(cr);
    }
    return cairoFinish(cr, s);
}

int imagesCairo(const std::string& path) {
    const int rs = sizes.rgbSide, ms = sizes.monoSide;
    std::vector<uint8_t> rgb = rgbImage(rs), mono = monoImage(ms);
    const int rgbStride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, rs);
    const int a1Stride = cairo_format_stride_for_width(CAIRO_FORMAT_A1, ms);
    std::vector<uint8_t> xrgb(size_t(rgbStride) * size_t(rs)), a1(size_t(a1Stride) * size_t(ms));
    cairo_surface_t* s = cairo_pdf_surface_create(path.c_str(), kImagePageW, kImagePageH);
    cairo_t* cr = cairo_create(s);
    for (int p = 0; p < sizes.imagePages; ++p) {
        markPage(&rgb, p);
        markPage(&mono, p);
        for (int y = 0; y < rs; ++y) {
            const uint8_t* src = &rgb[size_t(y) * size_t(rs) * 3];
            uint32_t* dst = reinterpret_cast<uint32_t*>(&xrgb[size_t(y) * size_t(rgbStride)]);
            for (int x = 0; x < rs; ++x)
                dst[x] = uint32_t(src[x * 3]) << 16 | uint32_t(src[x * 3 + 1]) << 8 | src[x * 3 + 2];
        }
        // A1 is least significant bit first on little-endian machines; 1 = opaque, painted black.
        std::fill(a1.begin(), a1.end(), 0);
        for (int y = 0; y < ms; ++y) {
            const uint8_t* src = &mono[size_t(y) * size_t(monoStride(ms))];
            uint32_t* dst = reinterpret_cast<uint32_t*>(&a1[size_t(y) * size_t(a1Stride)]);
            for (int x = 0; x < ms; ++x)
                if (src[x / 8] & (0x80 >> (x % 8)))
                    dst[x / 32] |= 1u << (x % 32);
        }
        cairo_surface_t* image =
            cairo_image_surface_create_for_data(xrgb.data(), CAIRO_FORMAT_RGB24, rs, rs, rgbStride);
        cairo_surface_t* mask =
            cairo_image_surface_create_for_data(a1.data(), CAIRO_FORMAT_A1, ms, ms, a1Stride);
        cairo_save(cr);
        cairo_scale(cr, kImagePageW / rs, kImagePageH / 2 / rs);
        cairo_set_source_surface(cr, image, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_save(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_rectangle(cr, 0, kImagePageH / 2, kImagePageW, kImagePageH / 2);
        cairo_fill(cr);
        cairo_translate(cr, 0, kImagePageH / 2);
        cairo_scale(cr, kImagePageW / ms, kImagePageH / 2 / ms);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_mask_surface(cr, mask, 0, 0);
        cairo_restore(cr);
        cairo_show_page(cr);
        cairo_surface_destroy(image);
        cairo_surface_destroy(mask);
    }
    return cairoFinish(cr, s);
}

// --- libharu ----------------------------------------------------------------------------------

#if KV_HAVE_HPDF
void haruError(HPDF_STATUS, HPDF_STATUS, void*) {}

HPDF_Doc haruOpen() {
    HPDF_Doc pdf = HPDF_New(haruError, nullptr);
    if (pdf)
        HPDF_SetCompressionMode(pdf, HPDF_COMP_ALL);
    return pdf;
}

int haruSave(HPDF_Doc pdf, const std::string& path) {
    const HPDF_STATUS rc = HPDF_SaveToFile(pdf, path.c_str());
    HPDF_Free(pdf);
    return rc == HPDF_OK ? 0 : 1;
}

int linesHaru(const std::string& path, int pages, int segments) {
    HPDF_Doc pdf = haruOpen();
    if (!pdf)
        return 1;
    for (int p = 0; p < pages; ++p) {
        HPDF_Page pg = HPDF_AddPage(pdf);
        HPDF_Page_SetWidth(pg, HPDF_REAL(kPageW));
        HPDF_Page_SetHeight(pg, HPDF_REAL(kPageH));
        HPDF_Page_SetLineWidth(pg, HPDF_REAL(kLineWidth));
        for (const Segment& g : Segments(p, segments)) {
            HPDF_Page_SetRGBStroke(pg, HPDF_REAL(g.red / 255.0), 0, 0);
            HPDF_Page_MoveTo(pg, HPDF_REAL(g.x1), HPDF_REAL(g.y1));
            HPDF_Page_LineTo(pg, HPDF_REAL(g.x2), HPDF_REAL(g.y2));
            HPDF_Page_Stroke(pg);
        }
    }
    return haruSave(pdf, path);
}

int textHaru(const std::string& path) {
    HPDF_Doc pdf = haruOpen();
    if (!pdf)
        return 1;
    const char* name = HPDF_LoadTTFontFromFile(pdf, kFontFile, HPDF_TRUE);
    HPDF_Font font = name ? HPDF_GetFont(pdf, name, "WinAnsiEncoding") : nullptr;
    if (!font)
        return 1;
    std::vector<TextRun> page;
    for (int p = 0; p < sizes.textPages; ++p) {
        textPage(p, sizes.runs, &page);
        HPDF_Page pg = HPDF_AddPage(pdf);
        HPDF_Page_SetWidth(pg, HPDF_REAL(kPageW));
        HPDF_Page_SetHeight(pg, HPDF_REAL(kPageH));
        HPDF_Page_BeginText(pg);
        HPDF_Page_SetFontAndSize(pg, font, HPDF_REAL(kFontSize));
        for (const TextRun& r : page)
            HPDF_Page_TextOut(pg, HPDF_REAL(r.x), HPDF_REAL(r.y), r.text.c_str());
        HPDF_Page_EndText(pg);
    }
    return haruSave(pdf, path);
}

int imagesHaru(const std::string& path) {
    HPDF_Doc pdf = haruOpen();
    if (!pdf)
        return 1;
    const int rs = sizes.rgbSide, ms = sizes.monoSide;
    std::vector<uint8_t> rgb = rgbImage(rs), mono = monoImage(ms);
    // DeviceGray: 1 is white, so the ink bits are inverted (the page's mark with them).
    for (uint8_t& b : mono)
        b = uint8_t(~b);
    for (int p = 0; p < sizes.imagePages; ++p) {
        markPage(&rgb, p);
        markPage(&mono, p);
        for (size_t k = 0; k < 4 && k < mono.size(); ++k)
            mono[k] = uint8_t(~mono[k]);
        HPDF_Page pg = HPDF_AddPage(pdf);
        HPDF_Page_SetWidth(pg, HPDF_REAL(kImagePageW));
        HPDF_Page_SetHeight(pg, HPDF_REAL(kImagePageH));
        HPDF_Image a =
            HPDF_LoadRawImageFromMem(pdf, rgb.data(), HPDF_UINT(rs), HPDF_UINT(rs), HPDF_CS_DEVICE_RGB, 8);
        HPDF_Image b =
            HPDF_LoadRawImageFromMem(pdf, mono.data(), HPDF_UINT(ms), HPDF_UINT(ms), HPDF_CS_DEVICE_GRAY, 1);
        if (!a || !b)
            return 1;
        HPDF_Page_DrawImage(pg, a, 0, HPDF_REAL(kImagePageH / 2), HPDF_REAL(kImagePageW),
                            HPDF_REAL(kImagePageH / 2));
        HPDF_Page_DrawImage(pg, b, 0, 0, HPDF_REAL(kImagePageW), HPDF_REAL(kImagePageH / 2));
    }
    return haruSave(pdf, path);
}
#endif

// --- kvsave -----------------------------------------------------------------------------------
// The same drawing as a host hands it to the filter: one container per page at 72 units per
// inch, a double-coordinate vector block in points from the lower left.

std::string num(double d) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", d);
    std::string s = b;
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.')
        s.pop_back();
    return s;
}

void scriptHead(FILE* f, int pages) {
    std::fprintf(f, "opts = new descriptor\nopts.PutAttribute \"Pages\" i4:%d\n", pages);
    std::fprintf(f, "root = filter.CreateDocument output opts\n"
                    "doc = root.CreateObject KV_DOCUMENT empty null\n"
                    "body = doc.CreateObject KV_CONTENTS empty null\n");
}

void scriptPage(FILE* f, int p) {
    std::fprintf(f,
                 "page = body.CreateObject KV_CONTAINER i4:%d null\n"
                 "page.PutAttribute \"MediaMinX\" r8:0\npage.PutAttribute \"MediaMinY\" r8:0\n"
                 "page.PutAttribute \"MediaMaxX\" r8:%s\npage.PutAttribute \"MediaMaxY\" r8:%s\n"
                 "page.PutAttribute \"LpiX\" r8:72\n"
                 "v = page.CreateObject KV_VECTOR_BLOCKD empty null\n",
                 p, num(kPageW - 1).c_str(), num(kPageH - 1).c_str());
}

bool writeLinesScript(const std::string& path, int pages, int segments) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f)
        return false;
    scriptHead(f, pages);
    for (int p = 0; p < pages; ++p) {
        scriptPage(f, p);
        std::fprintf(f, "v.AppendLineWidth %s\n", num(kLineWidth).c_str());
        for (const Segment& g : Segments(p, segments))
            std::fprintf(f, "v.AppendDrawColor %d 0 0\nv.AppendLine %s %s %s %s\n", g.red, num(g.x1).c_str(),
                         num(g.y1).c_str(), num(g.x2).c_str(), num(g.y2).c_str());
        std::fprintf(f, "v.EndObject\n");
    }
    std::fprintf(f, "filter.CloseDocument\n");
    return std::fclose(f) == 0;
}

bool writeTextScript(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f)
        return false;
    scriptHead(f, sizes.textPages);
    std::vector<TextRun> page;
    for (int p = 0; p < sizes.textPages; ++p) {
        textPage(p, sizes.runs, &page);
        scriptPage(f, p);
        std::fprintf(f, "v.AppendLogFont * logfontw{lfHeight=-%d lfWeight=400 lfFaceName=\"%s\"}\n",
                     int(kFontSize), kFontFace);
        for (const TextRun& r : page)
            std::fprintf(f, "v.AppendText %s %s \"%s\"\n", num(r.x).c_str(), num(r.y).c_str(),
                         r.text.c_str());
        std::fprintf(f, "v.EndObject\n");
    }
    std::fprintf(f, "filter.CloseDocument\n");
    return std::fclose(f) == 0;
}

// kvsave, kvregsvr and the two modules sit together in the build's bin folder.
std::string binDir() {
    return KV_BENCH_BIN_DIR;
}

// Registers the host's attribute object and the filter module in a registry of the benchmark's
// own (as the main job's run command registers them), so that kvsave makes the filter by its
// ProgID as a host does.
bool registerModules() {
    const std::string reg = outDir + "/bench-registry.reg", appdata = outDir + "/bench-appdata";
    setenv("KV_REGISTRY", reg.c_str(), 1);
    setenv("KV_COMMON_APPDATA", appdata.c_str(), 1);
    mkdir(appdata.c_str(), 0700);
    mkdir((appdata + "/Kestrovan").c_str(), 0700);
    for (const char* module : {"libkvhost.so", "libkvfilter_rede.so"}) {
        const std::string cmd = "'" + binDir() + "/kvregsvr' /s '" + binDir() + "/" + module + "'";
        if (std::system(cmd.c_str()) != 0) {
            std::fprintf(stderr, "producers_bench: %s could not be registered\n", module);
            return false;
        }
    }
    return true;
}

int runKvsave(const std::string& script, const std::string& path) {
    const int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0)
        dup2(devnull, STDERR_FILENO);
    const std::string exe = binDir() + "/kvsave";
    execl(exe.c_str(), exe.c_str(), script.c_str(), "-o", path.c_str(), "--quiet",
          static_cast<char*>(nullptr));
    return 127;
}

// --- measuring --------------------------------------------------------------------------------

using bench::Result;

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Writer {
    std::string name;
    std::function<int(const std::string&)> work;
};

int runs = 3;
bool keepScripts = false;      // leave the host scripts in the output folder, to replay them by hand
std::vector<std::string> only; // writers to run (empty: all)

bool wanted(const std::string& name) {
    return only.empty() || std::find(only.begin(), only.end(), name) != only.end();
}

// Runs every writer once per run, in turns (the order rotates from run to run), and prints
// each run, the medians and the ratios of the first writer (and of kvsave to the library).
void compare(const std::string& title, std::vector<Writer> writers) {
    writers.erase(
        std::remove_if(writers.begin(), writers.end(), [](const Writer& w) { return !wanted(w.name); }),
        writers.end());
    if (writers.empty())
        return;
    std::printf("== %s\n", title.c_str());
    std::vector<std::vector<Result>> all(writers.size());
    for (int run = 0; run < runs; ++run)
        for (size_t k = 0; k < writers.size(); ++k) {
            const size_t w = (k + size_t(run)) % writers.size();
            Result r = bench::measure(writers[w].work, outDir + "/bench-" + writers[w].name + ".pdf");
            std::printf("  run %d  %-14s %9.2f s %9.1f MiB peak %12lld bytes%s\n", run + 1,
                        writers[w].name.c_str(), r.seconds, r.peakKiB / 1024.0, r.bytes,
                        r.ok ? "" : "  FAILED");
            all[w].push_back(r);
        }
    auto pick = [](const std::vector<Result>& rs, auto f) {
        std::vector<double> v;
        for (const Result& r : rs)
            v.push_back(f(r));
        return median(v);
    };
    for (size_t w = 0; w < writers.size(); ++w)
        std::printf("  median %-13s %9.2f s %9.1f MiB peak %12.0f bytes\n", writers[w].name.c_str(),
                    pick(all[w], [](const Result& r) { return r.seconds; }),
                    pick(all[w], [](const Result& r) { return r.peakKiB / 1024.0; }),
                    pick(all[w], [](const Result& r) { return double(r.bytes); }));
    // Ratios pair by pair within a run, then their median.
    auto ratio = [&](size_t a, size_t b) {
        std::vector<double> t, m, s;
        for (int run = 0; run < runs; ++run) {
            const Result &x = all[a][size_t(run)], &y = all[b][size_t(run)];
            t.push_back(x.seconds / y.seconds);
            m.push_back(double(x.peakKiB) / double(y.peakKiB));
            s.push_back(double(x.bytes) / double(y.bytes));
        }
        std::printf("  ratio %s / %s: time x%.2f, peak x%.2f, bytes x%.2f\n", writers[a].name.c_str(),
                    writers[b].name.c_str(), median(t), median(m), median(s));
    };
    for (size_t w = 1; w < writers.size(); ++w)
        if (writers[w].name != "kvsave")
            ratio(0, w);
    for (size_t w = 1; w < writers.size(); ++w)
        if (writers[w].name == "kvsave")
            ratio(w, 0);
}

std::string count(long n) {
    std::string s = std::to_string(n);
    for (int at = int(s.size()) - 3; at > 0; at -= 3)
        s.insert(size_t(at), ",");
    return s;
}

std::vector<Writer> lineWriters(int pages, int segments, const std::string& script) {
    std::vector<Writer> w = {
        {"ours", [=](const std::string& p) { return linesOurs(p, pages, segments); }},
        {"cairo", [=](const std::string& p) { return linesCairo(p, pages, segments); }},
#if KV_HAVE_HPDF
        {"libharu", [=](const std::string& p) { return linesHaru(p, pages, segments); }},
#endif
    };
    if (!script.empty())
        w.push_back({"kvsave", [=](const std::string& p) { return runKvsave(script, p); }});
    return w;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> work;
    std::vector<int> series = {100, 1000, 10000};
    int bigShapes = 2000000;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "producers_bench: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--runs") {
            runs = std::max(1, std::atoi(value().c_str()));
        } else if (a == "--keep-scripts") {
            keepScripts = true;
        } else if (a == "--out") {
            outDir = value();
        } else if (a == "--only") {
            std::string list = value();
            for (size_t at = 0; at <= list.size();) {
                const size_t comma = std::min(list.find(',', at), list.size());
                only.push_back(list.substr(at, comma - at));
                at = comma + 1;
            }
        } else if (a == "--pages") {
            sizes.linePages = sizes.textPages = sizes.imagePages = std::atoi(value().c_str());
        } else if (a == "--segments") {
            sizes.segments = std::atoi(value().c_str());
        } else if (a == "--text-runs") {
            sizes.runs = std::atoi(value().c_str());
        } else if (a == "--image-pages") {
            sizes.imagePages = std::atoi(value().c_str());
        } else if (a == "--rgb") {
            sizes.rgbSide = std::atoi(value().c_str());
        } else if (a == "--mono") {
            sizes.monoSide = std::atoi(value().c_str());
        } else if (a == "--big-shapes") {
            bigShapes = std::atoi(value().c_str());
        } else if (a == "--series") {
            series.clear();
            std::string list = value();
            for (size_t at = 0; at <= list.size();) {
                const size_t comma = std::min(list.find(',', at), list.size());
                series.push_back(std::atoi(list.substr(at, comma - at).c_str()));
                at = comma + 1;
            }
        } else if (a == "w1" || a == "w2" || a == "w3" || a == "series" || a == "bigpage") {
            work.push_back(a);
        } else {
            std::fprintf(stderr, "usage: producers_bench [w1 w2 w3 series bigpage] [--runs N] [--out DIR] "
                                 "[--only ours,cairo,libharu,kvsave,ours-defaults] [--keep-scripts] [--pages "
                                 "N] [--segments N] "
                                 "[--text-runs N] [--image-pages N] [--rgb N] [--mono N] [--series A,B,C] "
                                 "[--big-shapes N]\n");
            return 2;
        }
    }
    if (work.empty())
        work = {"w1", "w2", "w3"};
    if (outDir.empty())
        outDir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    std::error_code made;
    std::filesystem::create_directories(outDir, made);
    if (made) {
        std::fprintf(stderr, "producers_bench: cannot make the output folder %s: %s\n", outDir.c_str(),
                     made.message().c_str());
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const bool kvsave = wanted("kvsave") && registerModules();
#if !KV_HAVE_HPDF
    std::printf("(libharu was not found when this was built: its column is left out)\n");
#endif
    auto has = [&](const char* w) { return std::find(work.begin(), work.end(), w) != work.end(); };

    if (has("w1")) {
        const std::string script = outDir + "/bench-w1.hs";
        const bool ok = kvsave && writeLinesScript(script, sizes.linePages, sizes.segments);
        compare("W1: " + count(sizes.linePages) + " pages x " + count(sizes.segments) + " stroked segments",
                lineWriters(sizes.linePages, sizes.segments, ok ? script : std::string()));
        if (!keepScripts)
            unlink(script.c_str());
    }
    if (has("w2")) {
        const std::string script = outDir + "/bench-w2.hs";
        std::vector<Writer> w = {{"ours", textOurs}, {"cairo", textCairo}};
#if KV_HAVE_HPDF
        w.push_back({"libharu", textHaru});
#endif
        if (kvsave && writeTextScript(script))
            w.push_back({"kvsave", [=](const std::string& p) { return runKvsave(script, p); }});
        compare("W2: " + count(sizes.textPages) + " pages x " + count(sizes.runs) +
                    " text runs, one embedded font",
                w);
        if (!keepScripts)
            unlink(script.c_str());
    }
    if (has("w3")) {
        std::vector<Writer> w = {
            {"ours", [](const std::string& p) { return imagesOurs(p, false); }},
            {"cairo", imagesCairo},
#if KV_HAVE_HPDF
            {"libharu", imagesHaru},
#endif
            {"ours-defaults", [](const std::string& p) { return imagesOurs(p, true); }},
        };
        compare("W3: " + count(sizes.imagePages) + " pages, each a " + count(sizes.rgbSide) +
                    "^2 RGB and a " + count(sizes.monoSide) +
                    "^2 1-bit image (ours and peers Flate; ours-defaults JPEG and JBIG2)",
                w);
    }
    if (has("series"))
        for (int pages : series) {
            const std::string script = outDir + "/bench-w1-" + std::to_string(pages) + ".hs";
            const bool ok = kvsave && writeLinesScript(script, pages, sizes.segments);
            compare("W1 peak memory at " + count(pages) + " pages",
                    lineWriters(pages, sizes.segments, ok ? script : std::string()));
            if (!keepScripts)
                unlink(script.c_str());
        }
    if (has("bigpage"))
        compare("one page of " + count(bigShapes) + " stroked segments", lineWriters(1, bigShapes, ""));
    return 0;
}
