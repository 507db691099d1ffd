// Encode time and output bytes of the image pipeline, per filter code. Not a test: run
// bench_dynapdf_images and read the "bytes" and "ratio" counters (ratio = raw samples / bytes).
#include "image_codec.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using namespace dynapdf::img;

// The images are built by aggregate initialisation, so the order of these members matters. block
// holds a whole DIB body without its header.
struct BenchDib {
    int bpp, width, height, colours;
    std::vector<uint8_t> block; // colour table + bottom-up rows

    // Each colour table entry takes four bytes. With no colours, as in photo, the pixels start at
    // the beginning of the block.
    const uint8_t* bits() const { return block.data() + 4 * size_t(colours); }
    DibImage input() const { return {bits(), bpp, colours, width, height}; }
    size_t rawBytes() const {
        // Counts rows without their padding, and 32-bit pixels as three bytes. The scan gives 1250
        // * 10000 = 12,500,000 bytes although its stored rows are 1252 bytes long; the photo gives
        // 9,000,000.
        return (size_t(width) * size_t(bpp == 32 ? 24 : bpp) + 7) / 8 * size_t(height);
    }
};

// A scanned text page: lines of glyph-like strokes in black on white, with sparse speckle noise,
// as a 1-bit DIB with the table {white, black} (bit 1 = ink) that the raster receiver passes.
const BenchDib& scanPage() {
    // The static is built on the first call only. The benchmark functions fetch the image before
    // the timed loop, so this work is never measured.
    static const BenchDib dib = [] {
        BenchDib d{1, 10000, 10000, 2, {}};
        const size_t stride = (size_t(d.width) + 31) / 32 * 4;
        // Zero bits select table entry 0, which is white, so ink only has to set bits. The 8 extra
        // bytes hold the two table entries.
        d.block.assign(8 + stride * size_t(d.height), 0);
        const uint8_t table[8] = {255, 255, 255, 0, 0, 0, 0, 0};
        std::copy(table, table + 8, d.block.begin());
        uint8_t* bits = d.block.data() + 8;
        auto ink = [&](int x, int y) {
            if (x < 0 || y < 0 || x >= d.width || y >= d.height)
                return;
            // y counts from the top while rows are stored from the bottom, so y = 0 lands in the
            // last stored row.
            bits[stride * size_t(d.height - 1 - y) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
        };
        // A fixed seed and plain remainders give the same pixels with every standard library,
        // which the distribution classes do not promise, so byte counts can be compared between
        // machines.
        std::mt19937 rng(42);
        for (int line = 400; line + 60 < d.height - 400; line += 90) {
            int x = 500;
            while (x < d.width - 500) {
                const int glyph = 18 + int(rng() % 22);
                // One draw in seven leaves a space of 30 px. The loop then starts over with a new
                // width, so several spaces can follow one another.
                if (rng() % 7 == 0) { // word space
                    x += 30;
                    continue;
                }
                const int strokes = 1 + int(rng() % 3);
                for (int s = 0; s < strokes; ++s) {
                    // glyph is at least 18, so the divisor is at least 12. The 5 px stroke ends at
                    // x + glyph - 3 at the latest and stays within its glyph.
                    const int sx = x + int(rng() % unsigned(glyph - 6));
                    const int top = line + int(rng() % 20);
                    // Strokes are 26 to 59 px high, because top lies 0 to 19 and bottom 45 to 59
                    // below the start of the line.
                    const int bottom = line + 45 + int(rng() % 15);
                    for (int y = top; y < bottom; ++y)
                        for (int t = 0; t < 5; ++t)
                            ink(sx + t, y);
                    const int hy = line + 20 + int(rng() % 30);
                    for (int hx = x; hx < x + glyph - 4; ++hx)
                        for (int t = 0; t < 4; ++t)
                            ink(hx, hy + t);
                }
                x += glyph + 6;
            }
        }
        for (int i = 0; i < 20000; ++i)
            ink(int(rng() % unsigned(d.width)), int(rng() % unsigned(d.height)));
        return d;
    }();
    return dib;
}

// A photo-like 24-bit image: smooth fields with edges and fine noise.
const BenchDib& photo() {
    static const BenchDib dib = [] {
        BenchDib d{24, 2000, 1500, 0, {}};
        const size_t stride = (size_t(d.width) * 3 + 3) / 4 * 4;
        d.block.assign(stride * size_t(d.height), 0);
        std::mt19937 rng(7);
        for (int y = 0; y < d.height; ++y) {
            uint8_t* row = d.block.data() + stride * size_t(d.height - 1 - y);
            for (int x = 0; x < d.width; ++x) {
                const double fx = x / double(d.width), fy = y / double(d.height);
                // One noise value from -4 to 4 goes to all three channels, so the noise changes
                // brightness and not hue.
                const int n = int(rng() % 9) - 4;
                int r = int(120 + 100 * std::sin(6 * fx + 2 * fy)) + n;
                int g = int(110 + 90 * std::cos(5 * fy - 3 * fx)) + n;
                // Blue forms a chequerboard of 250 px squares with hard edges: 200 at x = 260, y =
                // 0 and 60 at the origin.
                int b = ((x / 250 + y / 250) % 2 ? 200 : 60) + n;
                // A 24-bit DIB stores blue first, then green, then red.
                row[3 * size_t(x)] = uint8_t(std::clamp(b, 0, 255));
                row[3 * size_t(x) + 1] = uint8_t(std::clamp(g, 0, 255));
                row[3 * size_t(x) + 2] = uint8_t(std::clamp(r, 0, 255));
            }
        }
        return d;
    }();
    return dib;
}

void encode(benchmark::State& state, const BenchDib& dib, int32_t code) {
    EncodeSettings s;
    s.filterCode = code;
    // The result object is shared by all iterations, so the counters below describe the last
    // encoding.
    EncodedImage e;
    for (auto _ : state) {
        const ImageStatus st = encodeDibImage(dib.input(), s, e);
        if (!st.ok()) {
            state.SkipWithError(st.message.c_str());
            return;
        }
        benchmark::DoNotOptimize(e.data.data());
    }
    state.counters["bytes"] = double(e.data.size());
    state.counters["ratio"] = double(dib.rawBytes()) / double(e.data.size());
    // The label comes from the filter recorded in the result, not from the requested code, so it
    // shows what the encoder reports having used.
    state.SetLabel(filterName(e.filter));
}

void BM_ScanFlate(benchmark::State& s) {
    encode(s, scanPage(), kFilterFlate);
}
void BM_ScanG4(benchmark::State& s) {
    encode(s, scanPage(), kFilterCcittG4);
}
void BM_ScanJbig2(benchmark::State& s) {
    encode(s, scanPage(), kFilterJbig2);
}
void BM_PhotoFlate(benchmark::State& s) {
    encode(s, photo(), kFilterFlate);
}
void BM_PhotoJpeg(benchmark::State& s) {
    encode(s, photo(), kFilterJpeg);
}
void BM_PhotoJpeg2000(benchmark::State& s) {
    encode(s, photo(), kFilterJpeg2000);
}

// A fixed iteration count stops the library from searching for one by repeated trial runs, which
// would take long with images of this size.
BENCHMARK(BM_ScanFlate)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ScanG4)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ScanJbig2)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PhotoFlate)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PhotoJpeg)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PhotoJpeg2000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
