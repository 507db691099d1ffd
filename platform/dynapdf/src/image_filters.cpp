// The compression codecs of the image pipeline, each over a normalised raster.
#include "image_codec.h"
#include "image_raster.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include <openjpeg.h>
#include <tiffio.h>
#include <turbojpeg.h>
#include <zlib.h>

#ifdef KV_HAVE_JBIG2
#include <leptonica/allheaders.h>
#include "jbig2enc_generic.h"
#endif

namespace dynapdf::img {

// ---------------------------------------------------------------- Flate

namespace {

inline uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return uint8_t(pa <= pb && pa <= pc ? a : (pb <= pc ? b : c));
}

// PNG-filters one row with filter `type` into out (without the type byte). One loop per type
// and no branch on the position inside it, so that the compiler vectorises them: this runs
// five times over every row of an 8-bit image.
void filterRow(int type, const uint8_t* cur, const uint8_t* prev, size_t n, size_t bpp, uint8_t* out) {
    const size_t head = std::min(bpp, n); // the first pixel has no left neighbour
    switch (type) {
    case 1:
        std::memcpy(out, cur, head);
        for (size_t i = head; i < n; ++i)
            out[i] = uint8_t(cur[i] - cur[i - bpp]);
        break;
    case 2:
        if (!prev) {
            std::memcpy(out, cur, n);
            break;
        }
        for (size_t i = 0; i < n; ++i)
            out[i] = uint8_t(cur[i] - prev[i]);
        break;
    case 3:
        if (!prev) {
            std::memcpy(out, cur, head);
            for (size_t i = head; i < n; ++i)
                out[i] = uint8_t(cur[i] - cur[i - bpp] / 2);
            break;
        }
        for (size_t i = 0; i < head; ++i)
            out[i] = uint8_t(cur[i] - prev[i] / 2);
        for (size_t i = head; i < n; ++i)
            out[i] = uint8_t(cur[i] - (cur[i - bpp] + prev[i]) / 2);
        break;
    case 4:
        if (!prev) { // Paeth of (a, 0, 0) is a: the Sub filter
            filterRow(1, cur, prev, n, bpp, out);
            break;
        }
        for (size_t i = 0; i < head; ++i)
            out[i] = uint8_t(cur[i] - prev[i]); // Paeth of (0, b, 0) is b
        for (size_t i = head; i < n; ++i)
            out[i] = uint8_t(cur[i] - paeth(cur[i - bpp], prev[i], prev[i - bpp]));
        break;
    default:
        std::memcpy(out, cur, n);
    }
}

// Estimates how well a filtered row will deflate by summing its bytes as signed magnitudes, so 254
// costs 2 and 128 costs 128. Small differences of either sign therefore score low. It is a
// heuristic; nothing is compressed to obtain it.
uint64_t rowCost(const uint8_t* p, size_t n) {
    uint64_t sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += uint64_t(std::abs(int(int8_t(p[i]))));
    return sum;
}

bool zlibDeflate(const uint8_t* data, size_t size, std::vector<uint8_t>& out, std::string& error) {
    z_stream zs{};
    if (deflateInit(&zs, Z_DEFAULT_COMPRESSION) != Z_OK) {
        error = "zlib: deflateInit failed";
        return false;
    }
    // zlib counts in 32 bits: feed and drain in chunks of at most 1 GiB.
    constexpr size_t kChunk = size_t(1) << 30;
    out.resize(std::min(size, kChunk) / 2 + 1024);
    size_t produced = 0;
    size_t consumed = 0;
    for (;;) {
        if (zs.avail_in == 0 && consumed < size) {
            const size_t chunk = std::min(size - consumed, kChunk);
            zs.next_in = const_cast<Bytef*>(data + consumed);
            zs.avail_in = uInt(chunk);
            consumed += chunk;
        }
        if (produced == out.size())
            out.resize(out.size() * 2);
        zs.next_out = out.data() + produced;
        zs.avail_out = uInt(std::min(out.size() - produced, kChunk));
        const uInt before = zs.avail_out;
        const int rc = deflate(&zs, consumed == size ? Z_FINISH : Z_NO_FLUSH);
        produced += before - zs.avail_out;
        if (rc == Z_STREAM_END)
            break;
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            deflateEnd(&zs);
            error = "zlib: deflate failed";
            return false;
        }
    }
    deflateEnd(&zs);
    out.resize(produced);
    return true;
}

std::atomic<DeflateFunction> deflater{&zlibDeflate};

bool deflateAll(const uint8_t* data, size_t size, std::vector<uint8_t>& out, std::string& error) {
    return deflater.load(std::memory_order_relaxed)(data, size, out, error);
}

} // namespace

void setDeflateFunction(DeflateFunction f) noexcept {
    deflater.store(f ? f : &zlibDeflate, std::memory_order_relaxed);
}

bool encodeFlate(const Raster& in, bool predictor, std::vector<uint8_t>& out, std::string& error) {
    if (!predictor)
        return deflateAll(in.data.data(), in.data.size(), out, error);
    const size_t n = in.rowBytes;
    const size_t bpp = std::max<size_t>(1, size_t(in.components * in.bitsPerComponent) / 8);
    std::vector<uint8_t> filtered((n + 1) * size_t(in.height));
    std::vector<uint8_t> trial(n), best(n);
    for (int32_t y = 0; y < in.height; ++y) {
        const uint8_t* cur = in.row(y);
        const uint8_t* prev = y > 0 ? in.row(y - 1) : nullptr;
        uint8_t* dst = filtered.data() + size_t(y) * (n + 1);
        int bestType = 0;
        uint64_t bestCost = rowCost(cur, n);
        for (int type = 1; type <= 4; ++type) {
            filterRow(type, cur, prev, n, bpp, trial.data());
            const uint64_t cost = rowCost(trial.data(), n);
            if (cost < bestCost) {
                bestCost = cost;
                bestType = type;
                trial.swap(best);
            }
        }
        dst[0] = uint8_t(bestType);
        std::memcpy(dst + 1, bestType == 0 ? cur : best.data(), n);
    }
    return deflateAll(filtered.data(), filtered.size(), out, error);
}

// ---------------------------------------------------------------- JPEG

bool encodeJpeg(const Raster& in, int quality, std::vector<uint8_t>& out, std::string& error) {
    tjhandle handle = tjInitCompress();
    if (!handle) {
        error = "libjpeg-turbo: cannot create a compressor";
        return false;
    }
    const bool rgb = in.components == 3;
    // Starting from null with size 0 lets the library allocate the output itself, which is why it
    // has to be released with tjFree.
    unsigned char* jpeg = nullptr;
    unsigned long jpegSize = 0;
    // Three components are coded as RGB with full-resolution chroma (4:4:4), anything else as
    // grey; samples must be 8 bits wide. An out-of-range quality is clamped, so 0 becomes 1 and
    // 150 becomes 100.
    const int rc = tjCompress2(handle, in.data.data(), in.width, int(in.rowBytes), in.height,
                               rgb ? TJPF_RGB : TJPF_GRAY, &jpeg, &jpegSize, rgb ? TJSAMP_444 : TJSAMP_GRAY,
                               std::clamp(quality, 1, 100), TJFLAG_ACCURATEDCT);
    bool ok = rc == 0 && jpeg != nullptr;
    if (ok)
        out.assign(jpeg, jpeg + jpegSize);
    else
        error = std::string("libjpeg-turbo: ") + tjGetErrorStr2(handle);
    tjFree(jpeg);
    tjDestroy(handle);
    return ok;
}

// ---------------------------------------------------------------- JPEG 2000

namespace {

// Output target for OpenJPEG. The position is separate from the size because the JP2 writer goes
// back to fill in box lengths once the codestream is complete; a purely appending sink would
// corrupt the file.
struct MemoryWriter {
    std::vector<uint8_t> bytes;
    size_t pos = 0;
};

OPJ_SIZE_T jpxWrite(void* buffer, OPJ_SIZE_T size, void* user) {
    auto* w = static_cast<MemoryWriter*>(user);
    if (w->pos + size > w->bytes.size())
        w->bytes.resize(w->pos + size);
    std::memcpy(w->bytes.data() + w->pos, buffer, size);
    w->pos += size;
    return size;
}

// Moves relative to the current position. From 10, a skip of -4 leads to 6, while -12 would pass
// the start and returns -1 with nothing changed. Moving past the end extends the buffer with
// zeros.
OPJ_OFF_T jpxSkip(OPJ_OFF_T skip, void* user) {
    auto* w = static_cast<MemoryWriter*>(user);
    if (skip < 0 && size_t(-skip) > w->pos)
        return -1;
    w->pos = size_t(OPJ_OFF_T(w->pos) + skip);
    if (w->pos > w->bytes.size())
        w->bytes.resize(w->pos);
    return skip;
}

OPJ_BOOL jpxSeek(OPJ_OFF_T pos, void* user) {
    auto* w = static_cast<MemoryWriter*>(user);
    if (pos < 0)
        return OPJ_FALSE;
    w->pos = size_t(pos);
    if (w->pos > w->bytes.size())
        w->bytes.resize(w->pos);
    return OPJ_TRUE;
}

// Keeps the first message only, so later follow-on errors do not hide the original cause.
void jpxMessage(const char* msg, void* user) {
    auto* error = static_cast<std::string*>(user);
    if (error->empty() && msg)
        *error = msg;
}

void jpxIgnore(const char*, void*) {}

} // namespace

// Encodes 8-bit grey or RGB samples as a lossy JP2 file in memory. `out` is assigned only on
// success.
bool encodeJpx(const Raster& in, std::vector<uint8_t>& out, std::string& error) {
    const int comps = in.components;
    opj_cparameters_t params;
    opj_set_default_encoder_parameters(&params);
    params.tcp_numlayers = 1;
    // Makes OpenJPEG read tcp_distoratio as a PSNR target; with one quality layer only entry 0
    // counts.
    params.cp_fixed_quality = 1;
    params.tcp_distoratio[0] = 42.0f; // PSNR in dB: visually transparent at a fraction of Flate
    params.irreversible = 1;
    params.tcp_mct = comps == 3 ? 1 : 0;
    // Each decomposition level halves the image; a tiny image allows fewer of them.
    int levels = 1;
    // Counts resolutions, one more than the decompositions, from the shorter side. A side of 5
    // goes 5, 2, 1 and gives 3; a side of 1 gives 1, meaning no decomposition; from 32 upwards the
    // cap of 6 applies.
    for (int32_t side = std::min(in.width, in.height); side > 1 && levels < 6; side >>= 1)
        ++levels;
    params.numresolution = levels;

    // Room for three components, so `in.components` must not exceed 3.
    opj_image_cmptparm_t cp[3];
    std::memset(cp, 0, sizeof cp);
    for (int c = 0; c < comps; ++c) {
        cp[c].dx = cp[c].dy = 1;
        cp[c].w = OPJ_UINT32(in.width);
        cp[c].h = OPJ_UINT32(in.height);
        cp[c].prec = 8;
        cp[c].sgnd = 0;
    }
    opj_image_t* image =
        opj_image_create(OPJ_UINT32(comps), cp, comps == 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY);
    if (!image) {
        error = "OpenJPEG: cannot create the image";
        return false;
    }
    image->x0 = image->y0 = 0;
    image->x1 = OPJ_UINT32(in.width);
    image->y1 = OPJ_UINT32(in.height);
    // The raster interleaves its channels, whereas OpenJPEG wants one integer plane per component.
    for (int32_t y = 0; y < in.height; ++y) {
        const uint8_t* src = in.row(y);
        for (int32_t x = 0; x < in.width; ++x)
            for (int c = 0; c < comps; ++c)
                image->comps[c].data[size_t(y) * size_t(in.width) + size_t(x)] = src[size_t(x) * comps + c];
    }

    std::string message;
    opj_codec_t* codec = opj_create_compress(OPJ_CODEC_JP2);
    MemoryWriter writer;
    opj_stream_t* stream = nullptr;
    bool ok = codec != nullptr;
    if (ok) {
        // Handlers are installed before the encoder is set up, so that setup errors also reach
        // `message`.
        opj_set_error_handler(codec, jpxMessage, &message);
        opj_set_warning_handler(codec, jpxIgnore, nullptr);
        opj_set_info_handler(codec, jpxIgnore, nullptr);
        ok = opj_setup_encoder(codec, &params, image) != 0;
    }
    if (ok) {
        stream = opj_stream_create(1 << 16, OPJ_FALSE);
        ok = stream != nullptr;
    }
    if (ok) {
        // The null argument is the free callback: `writer` is a local object that the stream must
        // not release.
        opj_stream_set_user_data(stream, &writer, nullptr);
        opj_stream_set_write_function(stream, jpxWrite);
        opj_stream_set_skip_function(stream, jpxSkip);
        opj_stream_set_seek_function(stream, jpxSeek);
        ok = opj_start_compress(codec, image, stream) && opj_encode(codec, stream) &&
             opj_end_compress(codec, stream);
    }
    // Cleanup runs on success and failure alike; a step that was not reached leaves its pointer
    // null. The stream goes before `writer.bytes` is moved out, as it still refers to the writer.
    if (stream)
        opj_stream_destroy(stream);
    if (codec)
        opj_destroy_codec(codec);
    opj_image_destroy(image);
    if (!ok) {
        error = "OpenJPEG: " + (message.empty() ? std::string("encoding failed") : message);
        return false;
    }
    out = std::move(writer.bytes);
    return true;
}

// ---------------------------------------------------------------- CCITT Group 4

namespace {

// An in-memory file for libtiff: written once, then read back for the raw strip.
struct MemoryFile {
    std::vector<uint8_t> bytes;
    size_t pos = 0;
};

tmsize_t tiffRead(thandle_t h, void* buf, tmsize_t size) {
    auto* f = static_cast<MemoryFile*>(h);
    if (size < 0 || f->pos >= f->bytes.size())
        return 0;
    const size_t n = std::min(size_t(size), f->bytes.size() - f->pos);
    std::memcpy(buf, f->bytes.data() + f->pos, n);
    f->pos += n;
    return tmsize_t(n);
}

// Overwrites at the current position and grows the buffer only past its end, since libtiff returns
// to earlier offsets to patch them, such as the directory offset in the header.
tmsize_t tiffWrite(thandle_t h, void* buf, tmsize_t size) {
    auto* f = static_cast<MemoryFile*>(h);
    if (size < 0)
        return -1;
    if (f->pos + size_t(size) > f->bytes.size())
        f->bytes.resize(f->pos + size_t(size));
    std::memcpy(f->bytes.data() + f->pos, buf, size_t(size));
    f->pos += size_t(size);
    return size;
}

toff_t tiffSeek(thandle_t h, toff_t off, int whence) {
    auto* f = static_cast<MemoryFile*>(h);
    uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = f->pos;
    else if (whence == SEEK_END)
        base = f->bytes.size();
    // `off` is unsigned, so a negative move arrives as a huge number and wraps: 100 plus (2^64 -
    // 20) gives 80. A move before the start wraps to a value far above the 2^40 limit and is
    // refused below.
    const uint64_t target = base + off;
    if (target > (uint64_t(1) << 40))
        return toff_t(-1);
    f->pos = size_t(target);
    return target;
}

// Does nothing, because the buffer belongs to encodeG4, which reopens it after the first close.
int tiffClose(thandle_t) {
    return 0;
}
toff_t tiffSize(thandle_t h) {
    return static_cast<MemoryFile*>(h)->bytes.size();
}
// Returning 0 declines memory mapping, so libtiff uses the read callback.
int tiffMap(thandle_t, void**, toff_t*) {
    return 0;
}
void tiffUnmap(thandle_t, void*, toff_t) {}

int tiffError(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
    auto* error = static_cast<std::string*>(user);
    if (error->empty()) {
        char text[256];
        std::vsnprintf(text, sizeof text, fmt, ap);
        *error = std::string(module ? module : "libtiff") + ": " + text;
    }
    // A non-zero result marks the message as handled and keeps libtiff from passing it on to its
    // global handler.
    return 1;
}

int tiffWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

// Owns the libtiff open options and ties error reports to one string instead of process-wide
// handlers. The string must outlive each TIFF opened with these options.
struct TiffOptions {
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    explicit TiffOptions(std::string* error) {
        if (opts) {
            TIFFOpenOptionsSetErrorHandlerExtR(opts, tiffError, error);
            TIFFOpenOptionsSetWarningHandlerExtR(opts, tiffWarning, nullptr);
        }
    }
    ~TiffOptions() {
        if (opts)
            TIFFOpenOptionsFree(opts);
    }
};

} // namespace

// Produces bare Group 4 data in two passes: libtiff writes a complete TIFF to memory, then the
// file is reopened and its single strip is copied out undecoded, leaving the TIFF header and
// directory behind. `invert` flips the samples first, for rasters whose 1 bits are white.
bool encodeG4(const Raster& in, bool invert, std::vector<uint8_t>& out, std::string& error) {
    std::string message;
    TiffOptions options(&message);
    MemoryFile file;
    TIFF* tif = TIFFClientOpenExt("g4", "w", &file, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize,
                                  tiffMap, tiffUnmap, options.opts);
    if (!tif) {
        error = "libtiff: cannot open the memory file" + (message.empty() ? "" : ": " + message);
        return false;
    }
    // The fax coder codes 0 bits as white and 1 bits as black; MINISWHITE states that sense.
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(in.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(in.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // One strip holds the whole image. Group 4 restarts its reference line at each strip, so
    // several strips could not be joined into one continuous stream.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(in.height));
    bool ok = true;
    std::vector<uint8_t> line(in.rowBytes);
    for (int32_t y = 0; ok && y < in.height; ++y) {
        const uint8_t* src = in.row(y);
        // The row is copied even without inversion, since TIFFWriteScanline takes a non-const
        // buffer. Inversion turns 0xF0 into 0x0F and also flips the padding bits beyond the width.
        for (size_t i = 0; i < in.rowBytes; ++i)
            line[i] = invert ? uint8_t(~src[i]) : src[i];
        ok = TIFFWriteScanline(tif, line.data(), uint32_t(y), 0) == 1;
    }
    if (ok)
        ok = TIFFWriteDirectory(tif) == 1;
    // Closed before the result is tested, so the handle is released on both paths.
    TIFFClose(tif);
    if (!ok) {
        error = message.empty() ? "libtiff: Group 4 encoding failed" : message;
        return false;
    }

    file.pos = 0;
    tif = TIFFClientOpenExt("g4", "r", &file, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize, tiffMap,
                            tiffUnmap, options.opts);
    if (!tif) {
        error = "libtiff: cannot read back the strip" + (message.empty() ? "" : ": " + message);
        return false;
    }
    ok = TIFFNumberOfStrips(tif) == 1;
    // Points into storage owned by `tif`, so it is valid only until TIFFClose.
    uint64_t* counts = nullptr;
    if (ok)
        ok = TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts) == 1 && counts != nullptr;
    if (ok) {
        out.resize(size_t(counts[0]));
        // The byte count must match exactly; a short read is treated as a failure.
        ok = TIFFReadRawStrip(tif, 0, out.data(), tmsize_t(out.size())) == tmsize_t(out.size());
    }
    TIFFClose(tif);
    if (!ok) {
        error = message.empty() ? "libtiff: cannot read back the strip" : message;
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- JBIG2

#ifdef KV_HAVE_JBIG2

bool haveJbig2() {
    return true;
}

bool encodeJbig2(const Raster& in, bool invert, std::vector<uint8_t>& out, std::string& error) {
    PIX* pix = pixCreate(in.width, in.height, 1);
    if (!pix) {
        error = "Leptonica: cannot create the image";
        return false;
    }
    l_uint32* words = pixGetData(pix);
    const size_t wpl = size_t(pixGetWpl(pix));
    for (int32_t y = 0; y < in.height; ++y) {
        const uint8_t* src = in.row(y);
        l_uint32* dst = words + size_t(y) * wpl;
        // Leptonica keeps pixel 0 in the most significant bit of a native word.
        const uint8_t flip = invert ? 0xFF : 0x00;
        for (size_t w = 0; w < wpl; ++w) {
            uint32_t v = 0;
            for (size_t b = 0; b < 4; ++b) {
                const size_t i = w * 4 + b;
                v = (v << 8) | (i < in.rowBytes ? uint8_t(src[i] ^ flip) : 0u);
            }
            dst[w] = v;
        }
    }
    int length = 0;
    uint8_t* bytes = jbig2_encode_generic(pix, false, 0, 0, true, &length);
    pixDestroy(&pix);
    if (!bytes || length <= 0) {
        std::free(bytes);
        error = "JBIG2: encoding failed";
        return false;
    }
    out.assign(bytes, bytes + length);
    std::free(bytes);
    return true;
}

#else

bool haveJbig2() {
    return false;
}

bool encodeJbig2(const Raster&, bool, std::vector<uint8_t>&, std::string& error) {
    error = "JBIG2: not built in";
    return false;
}

#endif

} // namespace dynapdf::img
