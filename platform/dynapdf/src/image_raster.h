// Internal to the image pipeline: the normalised pixel raster every step works on, and the
// steps themselves (resampling, the codecs). Not part of the library's interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dynapdf::img {

// Rows top-down as a PDF image stores them: `components` samples of `bitsPerComponent` bits per
// pixel, packed from the most significant bit, each row padded to a whole byte with zero bits.
struct Raster {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerComponent = 8;
    int32_t components = 1;
    size_t rowBytes = 0;
    std::vector<uint8_t> data;

    void allocate(int32_t w, int32_t h, int32_t bpc, int32_t comps);
    uint8_t* row(int32_t y) { return data.data() + size_t(y) * rowBytes; }
    const uint8_t* row(int32_t y) const { return data.data() + size_t(y) * rowBytes; }
    // Sample of pixel x, component c (any depth).
    unsigned sample(int32_t x, int32_t y, int32_t c = 0) const;
};

// Grey samples of 1, 2 or 4 bits widened to 8 bits (v * 255 / max), exact levels.
Raster widenGrey(const Raster& in);

// Area-averaging downsample of an 8-bit raster (1 or 3 components) to w x h (each no larger
// than the source's): every target pixel is the mean of the source area it covers, partial
// source pixels weighted by the covered fraction.
Raster downsampleArea(const Raster& in, int32_t w, int32_t h);

// Codecs. Each returns false with a message in `error` on failure.

// zlib stream of the raster; with `predictor` the rows are PNG-filtered first (the filter type
// per row chosen by the minimum sum of absolute differences), for /Predictor 15.
bool encodeFlate(const Raster& in, bool predictor, std::vector<uint8_t>& out, std::string& error);
// Baseline JPEG of an 8-bit grey or RGB raster.
bool encodeJpeg(const Raster& in, int quality, std::vector<uint8_t>& out, std::string& error);
// JPEG 2000 file (JP2 boxes around the codestream, irreversible wavelet) of an 8-bit grey or RGB raster.
bool encodeJpx(const Raster& in, std::vector<uint8_t>& out, std::string& error);
// CCITT Group 4 of a 1-bit raster. `invert` codes bit 0 of the raster as black (so the data
// decodes with BlackIs1 false), otherwise bit 1 is black (BlackIs1 true).
bool encodeG4(const Raster& in, bool invert, std::vector<uint8_t>& out, std::string& error);
// JBIG2 generic region (embedded stream, no globals) of a 1-bit raster. The filter decodes a
// JBIG2 1 (black) to sample 0: with `invert` sample 0 is coded as 1, so the stream decodes back
// to the raster's samples; without it, sample 1 is coded as 1 and the stream decodes to the
// inverted samples.
bool encodeJbig2(const Raster& in, bool invert, std::vector<uint8_t>& out, std::string& error);
// Whether JBIG2 encoding is compiled in.
bool haveJbig2();

} // namespace dynapdf::img
