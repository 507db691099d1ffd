// Deterministic 1-bit test images on Leptonica's PIX, shared by the JBIG2 tests and benchmarks.
#pragma once

#include <allheaders.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace kvjbig2test {

struct PixDeleter {
    void operator()(PIX* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<PIX, PixDeleter>;

enum class ImageKind { Blank, Black, Checkerboard, Noise10, Noise50, Drawing, RepeatedRows };

inline const char* KindName(ImageKind kind) {
    switch (kind) {
    case ImageKind::Blank:
        return "Blank";
    case ImageKind::Black:
        return "Black";
    case ImageKind::Checkerboard:
        return "Checkerboard";
    case ImageKind::Noise10:
        return "Noise10";
    case ImageKind::Noise50:
        return "Noise50";
    case ImageKind::Drawing:
        return "Drawing";
    case ImageKind::RepeatedRows:
        return "RepeatedRows";
    }
    return "?";
}

inline void PrintTo(ImageKind kind, std::ostream* os) {
    *os << KindName(kind);
}

// A small generator with the same sequence everywhere (splitmix64).
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, bound) for bound > 0.
    int Below(int bound) { return static_cast<int>(Next() % static_cast<uint64_t>(bound)); }

private:
    uint64_t state_;
};

inline void SetPixel(PIX* pix, int x, int y) {
    if (x >= 0 && y >= 0 && x < pixGetWidth(pix) && y < pixGetHeight(pix))
        SET_DATA_BIT(pixGetData(pix) + static_cast<size_t>(y) * pixGetWpl(pix), x);
}

inline void FillRect(PIX* pix, int x0, int y0, int w, int h) {
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            SetPixel(pix, x, y);
}

// A technical drawing in miniature: a frame, long horizontal, vertical and slanted lines of a few
// widths, rectangles, filled blocks, circles and lines of text-like glyphs (a few strokes per cell).
inline void DrawDrawing(PIX* pix, uint64_t seed) {
    Random rng(seed);
    const int w = pixGetWidth(pix);
    const int h = pixGetHeight(pix);
    const int64_t area = static_cast<int64_t>(w) * h;
    pixRenderLine(pix, 0, 0, w - 1, 0, 2, L_SET_PIXELS);
    pixRenderLine(pix, 0, h - 1, w - 1, h - 1, 2, L_SET_PIXELS);
    pixRenderLine(pix, 0, 0, 0, h - 1, 2, L_SET_PIXELS);
    pixRenderLine(pix, w - 1, 0, w - 1, h - 1, 2, L_SET_PIXELS);

    const int lines = static_cast<int>(area / 60000) + 3;
    for (int i = 0; i < lines; ++i) {
        const int width = 1 + rng.Below(3);
        const int kind = rng.Below(3);
        const int x = rng.Below(w), y = rng.Below(h);
        if (kind == 0)
            pixRenderLine(pix, x, y, x + rng.Below(w / 2 + 1), y, width, L_SET_PIXELS);
        else if (kind == 1)
            pixRenderLine(pix, x, y, x, y + rng.Below(h / 2 + 1), width, L_SET_PIXELS);
        else
            pixRenderLine(pix, x, y, rng.Below(w), rng.Below(h), width, L_SET_PIXELS);
    }
    const int boxes = static_cast<int>(area / 200000) + 1;
    for (int i = 0; i < boxes; ++i) {
        BOX* box = boxCreate(rng.Below(w), rng.Below(h), rng.Below(w / 3 + 1) + 2, rng.Below(h / 3 + 1) + 2);
        pixRenderBox(pix, box, 1 + rng.Below(2), L_SET_PIXELS);
        boxDestroy(&box);
        if (rng.Below(3) == 0)
            FillRect(pix, rng.Below(w), rng.Below(h), rng.Below(40) + 1, rng.Below(40) + 1);
    }
    const int circles = static_cast<int>(area / 1000000) + 1;
    for (int i = 0; i < circles; ++i) {
        const int cx = rng.Below(w), cy = rng.Below(h), r = 5 + rng.Below(200);
        for (int a = 0; a < 8 * r; ++a) {
            // Bresenham-free outline: plot the circle by angle, dense enough to be closed.
            const double t = a * 3.14159265358979 / (4.0 * r);
            SetPixel(pix, cx + static_cast<int>(r * std::cos(t)), cy + static_cast<int>(r * std::sin(t)));
        }
    }
    // Text blocks: lines of 8 x 12 cells, a few strokes in each, with word gaps.
    const int blocks = static_cast<int>(area / 400000) + 1;
    for (int b = 0; b < blocks; ++b) {
        const int bx = rng.Below(w), by = rng.Below(h);
        const int rows = 1 + rng.Below(12), cols = 5 + rng.Below(60);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols; ++c) {
                if (rng.Below(6) == 0)
                    continue; // a space
                const int gx = bx + c * 8, gy = by + r * 16;
                const int strokes = 2 + rng.Below(3);
                for (int s = 0; s < strokes; ++s)
                    pixRenderLine(pix, gx + rng.Below(7), gy + rng.Below(12), gx + rng.Below(7),
                                  gy + rng.Below(12), 1, L_SET_PIXELS);
            }
        }
    }
}

inline PixPtr MakeImage(ImageKind kind, int w, int h, uint64_t seed = 1) {
    PixPtr pix(pixCreate(w, h, 1));
    if (!pix)
        return pix;
    Random rng(seed * 7919 + static_cast<uint64_t>(w) * 31 + static_cast<uint64_t>(h));
    switch (kind) {
    case ImageKind::Blank:
        break;
    case ImageKind::Black:
        pixSetAll(pix.get());
        break;
    case ImageKind::Checkerboard:
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if ((x + y) % 2 == 0)
                    SetPixel(pix.get(), x, y);
        break;
    case ImageKind::Noise10:
    case ImageKind::Noise50: {
        const int percent = kind == ImageKind::Noise10 ? 10 : 50;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (rng.Below(100) < percent)
                    SetPixel(pix.get(), x, y);
        break;
    }
    case ImageKind::Drawing:
        DrawDrawing(pix.get(), seed);
        break;
    case ImageKind::RepeatedRows:
        // Bands of identical rows (some of them white) between single random rows.
        for (int y = 0; y < h;) {
            const int band = 1 + rng.Below(6);
            const bool white = rng.Below(3) == 0;
            std::vector<int> xs;
            if (!white)
                for (int x = 0; x < w; ++x)
                    if (rng.Below(4) == 0)
                        xs.push_back(x);
            for (int i = 0; i < band && y < h; ++i, ++y)
                for (int x : xs)
                    SetPixel(pix.get(), x, y);
        }
        break;
    }
    return pix;
}

// The rows of a 1-bit PIX as packed bytes, the leftmost pixel in the most significant bit, 1 = black,
// (w + 7) / 8 bytes per row and the bits past the width cleared.
inline std::vector<uint8_t> PackedRows(PIX* pix) {
    const int w = pixGetWidth(pix), h = pixGetHeight(pix), wpl = pixGetWpl(pix);
    const size_t stride = (static_cast<size_t>(w) + 7) / 8;
    std::vector<uint8_t> rows(stride * h);
    const l_uint32* data = pixGetData(pix);
    for (int y = 0; y < h; ++y) {
        const l_uint32* line = data + static_cast<size_t>(y) * wpl;
        for (size_t k = 0; k < stride; ++k)
            rows[y * stride + k] = static_cast<uint8_t>(line[k / 4] >> (24 - 8 * (k % 4)));
        if (w % 8 != 0)
            rows[y * stride + stride - 1] &= static_cast<uint8_t>(0xFF00 >> (w % 8));
    }
    return rows;
}

} // namespace kvjbig2test
