// Test images: packed DIBs and raw-image records built from a logical, top-down description,
// each in a heap block of exactly the size it needs (so the sanitizer sees any read past it).
#pragma once

#include "image_codec.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace testimg {

// Colour tables a test DIB can carry.
enum class Table {
    None,       // colours = 0: black/white for 1 bpp, grey ramp for 4 and 8 bpp
    BlackWhite, // 1 bpp {black, white}
    WhiteBlack, // 1 bpp {white, black}
    RedBlue,    // 1 bpp {red, blue}
    Random,     // 2^bpp random colours
    Partial5,   // 5 random colours (4 or 8 bpp), pixels use only those
    GreyRamp,   // 2^bpp entries of the grey ramp, written out
    WithWhites, // 2^bpp random colours, white at three indexes
};

inline const char* tableName(Table t) {
    switch (t) {
    case Table::None:
        return "NoTable";
    case Table::BlackWhite:
        return "BlackWhite";
    case Table::WhiteBlack:
        return "WhiteBlack";
    case Table::RedBlue:
        return "RedBlue";
    case Table::Random:
        return "Random";
    case Table::Partial5:
        return "Partial5";
    case Table::GreyRamp:
        return "GreyRamp";
    case Table::WithWhites:
        return "WithWhites";
    }
    return "?";
}

// A packed DIB: the colour table (RGBQUAD) immediately followed by bottom-up rows padded to
// 4 bytes (pad bytes filled with junk), plus the colours each pixel should render as.
struct Dib {
    int bpp = 0;
    int colours = 0;
    int width = 0;
    int height = 0;                 // as passed: negative = top-down rows
    std::vector<uint8_t> block;     // exactly table + rows
    std::vector<uint32_t> expected; // top-down, 0xRRGGBB
    std::vector<uint32_t> palette;  // 0xRRGGBB of the table entries (or the implied ones)
    std::vector<int> index;         // top-down palette index per pixel (bpp <= 8)

    const uint8_t* bits() const { return block.data() + 4 * size_t(colours); }
    int rows() const { return height < 0 ? -height : height; }
    size_t stride() const { return (size_t(bpp) * size_t(width) + 31) / 32 * 4; }
    dynapdf::img::DibImage input() const { return {bits(), bpp, colours, width, height}; }
};

inline uint32_t smoothColour(int x, int y, int w, int h) {
    const double fx = w > 1 ? double(x) / (w - 1) : 0.5;
    const double fy = h > 1 ? double(y) / (h - 1) : 0.5;
    const int r = int(std::lround(40 + 200 * fx));
    const int g = int(std::lround(30 + 190 * fy));
    const int b = int(std::lround(128 + 90 * std::sin(3.0 * fx + 2.0 * fy)));
    return uint32_t(r << 16 | g << 8 | b);
}

inline std::vector<uint32_t> makePalette(int bpp, Table t, std::mt19937& rng) {
    const int full = 1 << bpp;
    std::vector<uint32_t> p;
    switch (t) {
    case Table::None:
    case Table::GreyRamp:
        for (int i = 0; i < full; ++i) {
            const uint32_t v = uint32_t(i * 255 / (full - 1));
            p.push_back(v << 16 | v << 8 | v);
        }
        break;
    case Table::BlackWhite:
        p = {0x000000, 0xFFFFFF};
        break;
    case Table::WhiteBlack:
        p = {0xFFFFFF, 0x000000};
        break;
    case Table::RedBlue:
        p = {0xFF0000, 0x0000FF};
        break;
    case Table::Random:
    case Table::WithWhites:
    case Table::Partial5: {
        const int n = t == Table::Partial5 ? 5 : full;
        for (int i = 0; i < n; ++i)
            p.push_back(rng() & 0xFEFEFE); // never pure white by chance
        if (t == Table::WithWhites) {
            p[size_t(full / 3)] = 0xFFFFFF;
            p[size_t(full / 2)] = 0xFFFFFF;
            p[size_t(full - 1)] = 0xFFFFFF;
        }
        break;
    }
    }
    return p;
}

// Builds a DIB of depth bpp; for palette depths the pixels are random indexes (with long runs,
// like real drawings), for 24/32 bpp a smooth colour field.
inline Dib makeDib(int bpp, Table table, int width, int height, bool topDown = false, unsigned seed = 1) {
    std::mt19937 rng(seed * 7919u + unsigned(bpp * 131 + width * 17 + height));
    Dib d;
    d.bpp = bpp;
    d.width = width;
    d.height = topDown ? -height : height;
    if (bpp <= 8) {
        d.palette = makePalette(bpp, table, rng);
        d.colours = table == Table::None ? 0 : int(d.palette.size());
    }
    const size_t stride = d.stride();
    const size_t tableBytes = 4 * size_t(d.colours);
    d.block.assign(tableBytes + stride * size_t(height), 0xA5); // junk in the pads
    for (int i = 0; i < d.colours; ++i) {
        const uint32_t c = d.palette[size_t(i)];
        d.block[4 * size_t(i)] = uint8_t(c);
        d.block[4 * size_t(i) + 1] = uint8_t(c >> 8);
        d.block[4 * size_t(i) + 2] = uint8_t(c >> 16);
        d.block[4 * size_t(i) + 3] = 0;
    }
    d.expected.resize(size_t(width) * size_t(height));
    d.index.assign(size_t(width) * size_t(height), 0);
    const int n = bpp <= 8 ? int(d.palette.size()) : 0;
    int run = 0, current = 0;
    const bool greyField = bpp > 1 && (table == Table::None || table == Table::GreyRamp);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = d.block.data() + tableBytes + stride * size_t(topDown ? y : height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const size_t i = size_t(y) * size_t(width) + size_t(x);
            if (bpp <= 8) {
                if (greyField) {
                    // Grey images get a smooth field, like a photograph.
                    const uint32_t c = smoothColour(x, y, width, height);
                    const int level = int(((c >> 16) + (c >> 8 & 0xFF) + (c & 0xFF)) / 3);
                    current = (level * (n - 1) + 127) / 255;
                } else if (run-- <= 0) {
                    current = int(rng() % unsigned(n));
                    run = int(rng() % 6);
                }
                d.index[i] = current;
                d.expected[i] = d.palette[size_t(current)];
                const int bitPos = x * bpp;
                const int shift = 8 - bpp - bitPos % 8;
                uint8_t& byte = row[size_t(bitPos / 8)];
                const unsigned mask = ((1u << bpp) - 1) << shift;
                byte = uint8_t((byte & ~mask) | (unsigned(current) << shift));
            } else {
                const uint32_t c = smoothColour(x, y, width, height);
                d.expected[i] = c;
                uint8_t* p = row + size_t(x) * size_t(bpp / 8);
                p[0] = uint8_t(c);
                p[1] = uint8_t(c >> 8);
                p[2] = uint8_t(c >> 16);
                if (bpp == 32)
                    p[3] = uint8_t(rng()); // the unused byte must not matter
            }
        }
    }
    return d;
}

// The same pixels as a raw-image record (Indexed with the DIB's palette as RGB triples).
struct Record {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(64, 0);
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> paletteRgb;

    dynapdf::img::IndexedPalette palette() const {
        return {paletteRgb.data(), int32_t(paletteRgb.size() / 3)};
    }
};

inline void put32(std::vector<uint8_t>& b, size_t off, uint32_t v) {
    std::memcpy(b.data() + off, &v, 4);
}

// Builds the record as the export engine does: pointer to the first stored row, byte size,
// depth, one component, kind 8, handle, stride (negated for bottom-up rows), width, height.
// With bottomUp false the rows are copied top-down with a positive stride of `strideExtra`
// bytes beyond the DIB stride.
inline Record makeRecord(const Dib& d, bool bottomUp = true, size_t strideExtra = 0) {
    Record r;
    const size_t stride = d.stride() + strideExtra;
    const int h = d.rows();
    r.pixels.assign(stride * size_t(h), 0x5A);
    for (int y = 0; y < h; ++y) {
        // DIB rows are bottom-up (positive height).
        const uint8_t* src = d.bits() + d.stride() * size_t(d.height > 0 ? h - 1 - y : y);
        uint8_t* dst = r.pixels.data() + stride * size_t(bottomUp ? h - 1 - y : y);
        std::memcpy(dst, src, d.stride());
    }
    for (uint32_t c : d.palette) {
        r.paletteRgb.push_back(uint8_t(c >> 16));
        r.paletteRgb.push_back(uint8_t(c >> 8));
        r.paletteRgb.push_back(uint8_t(c));
    }
    const void* p = r.pixels.data();
    put32(r.bytes, 0, 64);
    std::memcpy(r.bytes.data() + 8, &p, sizeof p);
    put32(r.bytes, 16, uint32_t(r.pixels.size()));
    put32(r.bytes, 20, uint32_t(d.bpp));
    put32(r.bytes, 24, 1);
    put32(r.bytes, 28, 8);
    put32(r.bytes, 32, 3);
    put32(r.bytes, 36, uint32_t(bottomUp ? -int32_t(stride) : int32_t(stride)));
    put32(r.bytes, 52, uint32_t(d.width));
    put32(r.bytes, 56, uint32_t(h));
    return r;
}

} // namespace testimg
