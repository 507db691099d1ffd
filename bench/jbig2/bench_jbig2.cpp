// Encoding a 7000 x 5000 drawing-like bi-level image: our JBIG2 generic region (with and without
// typical prediction) against CCITT Group 4 through libtiff and Flate of the packed rows through zlib.
// Each benchmark reports its output size ("bytes") and its speed ("Mpixel/s").
#include "jbig2enc_generic.h"

#include "Jbig2ImagesSupport.h"

#include <benchmark/benchmark.h>
#include <tiffio.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace kvjbig2test;

constexpr int kWidth = 7000;
constexpr int kHeight = 5000;
// Starting with the floating-point factor makes the whole product a double; the value is 35.
constexpr double kMegapixels = kWidth * 1e-6 * kHeight;

PIX* Drawing() {
    // The image is drawn once, on first use, and the static keeps ownership. Callers get a
    // borrowed pointer and must not destroy it.
    static PixPtr pix = [] {
        PixPtr p(pixCreate(kWidth, kHeight, 1));
        DrawDrawing(p.get(), 2024);
        return p;
    }();
    return pix.get();
}

// The packed rows, MSB first, 1 = black: what G4 (min-is-white) and a Flate image stream take.
const std::vector<uint8_t>& DrawingRows() {
    static const std::vector<uint8_t> rows = PackedRows(Drawing());
    return rows;
}

// Call this after the loop. The megapixels are given for one iteration; the flag makes the library
// multiply by the iteration count and divide by the time, so 10 iterations in 2 s report 175
// Mpixel/s.
void Report(benchmark::State& state, size_t bytes) {
    state.counters["bytes"] = benchmark::Counter(static_cast<double>(bytes));
    state.counters["Mpixel/s"] =
        benchmark::Counter(kMegapixels, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Jbig2Generic(benchmark::State& state) {
    PIX* pix = Drawing();
    const bool typicalPrediction = state.range(0) != 0;
    int length = 0;
    for (auto _ : state) {
        // The encoder returns a buffer that the caller frees. Doing so inside the loop keeps
        // memory flat and puts the release into the measured time.
        uint8_t* out = jbig2_encode_generic(pix, false, 0, 0, typicalPrediction, &length);
        if (out == nullptr) {
            state.SkipWithError("encoding failed");
            return;
        }
        benchmark::DoNotOptimize(out);
        std::free(out);
    }
    Report(state, static_cast<size_t>(length));
    // Counting comes after the loop and so is not timed. With 3,500,000 black pixels the counter
    // shows 10.
    l_int32 black = 0;
    pixCountPixels(pix, &black, nullptr);
    state.counters["black %"] = benchmark::Counter(100.0 * black / (static_cast<double>(kWidth) * kHeight));
}
BENCHMARK(BM_Jbig2Generic)->ArgName("tpgdon")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The worst case for the encoder's white-run shortcut: 10 % random black pixels, like a noisy scan.
void BM_Jbig2GenericNoise10(benchmark::State& state) {
    // This image has its own static, separate from Drawing(), and is encoded without typical
    // prediction only.
    static PixPtr pix = MakeImage(ImageKind::Noise10, kWidth, kHeight);
    int length = 0;
    for (auto _ : state) {
        uint8_t* out = jbig2_encode_generic(pix.get(), false, 0, 0, false, &length);
        if (out == nullptr) {
            state.SkipWithError("encoding failed");
            return;
        }
        benchmark::DoNotOptimize(out);
        std::free(out);
    }
    Report(state, static_cast<size_t>(length));
}
BENCHMARK(BM_Jbig2GenericNoise10)->Unit(benchmark::kMillisecond);

// A TIFF file in memory, for libtiff's client I/O.
struct MemoryFile {
    // position may lie beyond the end of bytes after a seek: a read there returns nothing, and a
    // write there extends the vector.
    std::vector<uint8_t> bytes;
    toff_t position = 0;
};

tsize_t MemRead(thandle_t h, tdata_t buf, tsize_t size) {
    auto* f = static_cast<MemoryFile*>(h);
    // This test must come before the subtraction below, which is unsigned and would wrap to a huge
    // count if position were past the end.
    if (f->position >= f->bytes.size())
        return 0;
    const size_t n = std::min<size_t>(static_cast<size_t>(size), f->bytes.size() - f->position);
    std::memcpy(buf, f->bytes.data() + f->position, n);
    f->position += n;
    return static_cast<tsize_t>(n);
}
tsize_t MemWrite(thandle_t h, tdata_t buf, tsize_t size) {
    auto* f = static_cast<MemoryFile*>(h);
    // Only a write that ends past the current size grows the file. At position 8, 100 bytes need a
    // size of 108, while a write that goes back to patch the header overwrites in place. Any gap
    // left by a seek is filled with zeros.
    const size_t end = f->position + static_cast<size_t>(size);
    if (end > f->bytes.size())
        f->bytes.resize(end);
    std::memcpy(f->bytes.data() + f->position, buf, static_cast<size_t>(size));
    f->position = end;
    return size;
}
// toff_t is unsigned, so a negative relative offset arrives wrapped and the addition wraps it
// back. For SEEK_SET the offset is already the new position.
toff_t MemSeek(thandle_t h, toff_t offset, int whence) {
    auto* f = static_cast<MemoryFile*>(h);
    if (whence == SEEK_CUR)
        offset += f->position;
    else if (whence == SEEK_END)
        offset += f->bytes.size();
    f->position = offset;
    return offset;
}
// The MemoryFile belongs to the caller, so there is nothing to release, and its bytes stay
// readable after TIFFClose.
int MemClose(thandle_t) {
    return 0;
}
toff_t MemSize(thandle_t h) {
    return static_cast<MemoryFile*>(h)->bytes.size();
}
// Returning 0 tells libtiff that mapping is not available, so it uses the read callback instead.
int MemMap(thandle_t, tdata_t*, toff_t*) {
    return 0;
}
void MemUnmap(thandle_t, tdata_t, toff_t) {}

void BM_CcittG4Tiff(benchmark::State& state) {
    std::vector<uint8_t> rows = DrawingRows(); // libtiff may not change the caller's rows, but takes void*
    uint64_t stripBytes = 0;
    for (auto _ : state) {
        // Each iteration starts with an empty file. It is declared before the TIFF handle and has
        // to outlive TIFFClose, which still writes the directory through the callbacks.
        MemoryFile file;
        TIFF* tif = TIFFClientOpen("memory", "w", &file, MemRead, MemWrite, MemSeek, MemClose, MemSize,
                                   MemMap, MemUnmap);
        if (tif == nullptr) {
            state.SkipWithError("TIFFClientOpen failed");
            return;
        }
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        // The whole image is one strip, so strip 0 takes all the rows in one call and its byte
        // count is the complete compressed size.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kHeight);
        if (TIFFWriteEncodedStrip(tif, 0, rows.data(), static_cast<tmsize_t>(rows.size())) < 0) {
            TIFFClose(tif);
            state.SkipWithError("TIFFWriteEncodedStrip failed");
            return;
        }
        // The array belongs to the TIFF handle and has to be read before TIFFClose. Using the
        // strip count leaves the TIFF header and directory out of the comparison.
        uint64_t* counts = nullptr;
        if (TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts) && counts != nullptr)
            stripBytes = counts[0];
        TIFFClose(tif);
        benchmark::DoNotOptimize(file.bytes.data());
    }
    Report(state, static_cast<size_t>(stripBytes));
}
BENCHMARK(BM_CcittG4Tiff)->Unit(benchmark::kMillisecond);

void BM_FlateRows(benchmark::State& state) {
    const std::vector<uint8_t>& rows = DrawingRows();
    const int level = static_cast<int>(state.range(0));
    // compressBound gives the worst-case size, so the output fits at every level and one buffer
    // serves all iterations.
    std::vector<uint8_t> out(compressBound(static_cast<uLong>(rows.size())));
    uLongf length = 0;
    for (auto _ : state) {
        // compress2 reads length as the capacity and overwrites it with the result size, so it
        // must be reset before each call.
        length = static_cast<uLongf>(out.size());
        if (compress2(out.data(), &length, rows.data(), static_cast<uLong>(rows.size()), level) != Z_OK) {
            state.SkipWithError("compress2 failed");
            return;
        }
        benchmark::DoNotOptimize(out.data());
    }
    Report(state, static_cast<size_t>(length));
}
BENCHMARK(BM_FlateRows)->ArgName("level")->Arg(Z_DEFAULT_COMPRESSION)->Arg(9)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
