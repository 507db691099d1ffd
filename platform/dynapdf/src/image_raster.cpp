// Raster helpers and area-averaging downsampling.
#include "image_raster.h"

#include <algorithm>
#include <cmath>

namespace dynapdf::img {

// Rounds a row up to whole bytes: 10 one-bit samples need (10 + 7) / 8 = 2 bytes. Earlier contents
// are discarded and the new ones start at zero, so padding bits are zero unless someone sets them.
void Raster::allocate(int32_t w, int32_t h, int32_t bpc, int32_t comps) {
    width = w;
    height = h;
    bitsPerComponent = bpc;
    components = comps;
    rowBytes = (size_t(w) * size_t(comps) * size_t(bpc) + 7) / 8;
    data.assign(rowBytes * size_t(h), 0);
}

// Coordinates are not checked, so they must lie inside the raster. The index counts samples from
// the start of the row, with a pixel's components side by side.
unsigned Raster::sample(int32_t x, int32_t y, int32_t c) const {
    const uint8_t* r = row(y);
    const size_t index = size_t(x) * size_t(components) + size_t(c);
    switch (bitsPerComponent) {
    case 8:
        return r[index];
    case 4:
        // An even index is in the high half of its byte, an odd one in the low half.
        return (r[index >> 1] >> ((index & 1) ? 0 : 4)) & 0x0F;
    case 2:
        // Four samples share a byte, first one highest: index 5 is in byte 1, shifted down by 6 -
        // 2 * 1 = 4.
        return (r[index >> 2] >> (6 - 2 * (index & 3))) & 0x03;
    default:
        return (r[index >> 3] >> (7 - (index & 7))) & 0x01;
    }
}

Raster widenGrey(const Raster& in) {
    Raster out;
    out.allocate(in.width, in.height, 8, 1);
    // A 4-bit 7 becomes 7 * 255 / 15 = 119. The division leaves no remainder for 1, 2 or 4 bits,
    // as 255 is a multiple of 1, 3 and 15.
    const unsigned maxValue = (1u << in.bitsPerComponent) - 1;
    for (int32_t y = 0; y < in.height; ++y) {
        uint8_t* d = out.row(y);
        for (int32_t x = 0; x < in.width; ++x)
            d[x] = uint8_t(in.sample(x, y) * 255u / maxValue);
    }
    return out;
}

namespace {

// For each target index, the source indexes it covers and their weights (summing to 1).
struct Span {
    size_t first = 0; // into the weight list
    size_t count = 0;
};

// The entries of source and weight at the same position belong together, and a Span marks the
// stretch of both that serves one target index.
struct AxisWeights {
    std::vector<Span> spans;
    std::vector<int32_t> source;
    std::vector<double> weight;
};

// Shrinking 3 to 2 gives a scale of 1.5: target 0 takes source 0 with weight 2/3 and source 1 with
// 1/3, target 1 takes source 1 with 1/3 and source 2 with 2/3.
AxisWeights axisWeights(int32_t sourceSize, int32_t targetSize) {
    AxisWeights a;
    a.spans.resize(size_t(targetSize));
    const double scale = double(sourceSize) / double(targetSize);
    for (int32_t t = 0; t < targetSize; ++t) {
        const double lo = t * scale;
        const double hi = std::min(double(sourceSize), (t + 1) * scale);
        Span& span = a.spans[size_t(t)];
        span.first = a.source.size();
        for (int32_t s = int32_t(std::floor(lo)); s < sourceSize && s < hi; ++s) {
            const double cover = std::min(hi, double(s + 1)) - std::max(lo, double(s));
            // Skips slivers that come from rounding in lo and hi rather than from real overlap.
            if (cover <= 1e-12)
                continue;
            a.source.push_back(s);
            a.weight.push_back(cover / scale);
        }
        span.count = a.source.size() - span.first;
    }
    return a;
}

} // namespace

// Averages in two passes, columns within a source row first and then rows, which gives the same
// mean as weighting the whole rectangle at once. Samples are read as whole bytes, so the input
// must have 8 bits.
Raster downsampleArea(const Raster& in, int32_t w, int32_t h) {
    const int32_t comps = in.components;
    const AxisWeights wx = axisWeights(in.width, w);
    const AxisWeights wy = axisWeights(in.height, h);
    Raster out;
    out.allocate(w, h, 8, comps);

    const size_t rowSamples = size_t(w) * size_t(comps);
    std::vector<double> acc(rowSamples);
    // Horizontally averaged source rows; a source row serves at most two target rows
    // when shrinking, so keep the last two.
    std::vector<double> cache[2] = {std::vector<double>(rowSamples), std::vector<double>(rowSamples)};
    int32_t cachedRow[2] = {-1, -1};
    int next = 0;

    auto horizontal = [&](int32_t sy) -> const std::vector<double>& {
        for (int i = 0; i < 2; ++i)
            if (cachedRow[i] == sy)
                return cache[i];
        // The two slots are overwritten in turn. The returned reference is good until its slot is
        // reused, so the caller adds the row up before asking for another.
        std::vector<double>& dst = cache[next];
        cachedRow[next] = sy;
        next ^= 1;
        const uint8_t* src = in.row(sy);
        for (int32_t x = 0; x < w; ++x) {
            const Span& span = wx.spans[size_t(x)];
            for (int32_t c = 0; c < comps; ++c) {
                double sum = 0;
                for (size_t k = 0; k < span.count; ++k)
                    sum += wx.weight[span.first + k] * src[size_t(wx.source[span.first + k]) * comps + c];
                dst[size_t(x) * comps + c] = sum;
            }
        }
        return dst;
    };

    for (int32_t y = 0; y < h; ++y) {
        // The sums are built up row by row, so the previous target row has to be cleared first.
        std::fill(acc.begin(), acc.end(), 0.0);
        const Span& span = wy.spans[size_t(y)];
        for (size_t k = 0; k < span.count; ++k) {
            const std::vector<double>& src = horizontal(wy.source[span.first + k]);
            const double weight = wy.weight[span.first + k];
            for (size_t i = 0; i < rowSamples; ++i)
                acc[i] += weight * src[i];
        }
        uint8_t* d = out.row(y);
        for (size_t i = 0; i < rowSamples; ++i)
            d[i] = uint8_t(std::clamp(std::lround(acc[i]), 0L, 255L));
    }
    return out;
}

} // namespace dynapdf::img
