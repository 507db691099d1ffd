// The content of the producer comparison, made once here so that every writer (our library,
// cairo, libharu and the host script that kvsave replays) draws exactly the same thing:
//   W1  pages of stroked line segments, each in its own colour
//   W2  pages of short text runs in one font
//   W3  pages with a photo-like RGB image and a scan-like 1-bit image
// Coordinates are in points, from the lower left of the page, rounded to 1/100 point so that
// the host script's text carries them exactly.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace workloads {

struct Sizes {
    int linePages = 1000, segments = 1000;                 // W1
    int textPages = 1000, runs = 1000;                     // W2
    int imagePages = 200, rgbSide = 2000, monoSide = 5000; // W3
};

// A small deterministic generator; every page starts from a seed of its own, so a page's
// content does not depend on the pages drawn before it.
struct Lcg {
    uint32_t s;
    explicit Lcg(uint32_t seed) : s(seed * 2654435761u + 12345u) {}
    uint32_t bits() {
        s = s * 1664525u + 1013904223u;
        return s >> 8; // 24 bits
    }
    double next(double range) { return bits() * range / double(1 << 24); }
    // A coordinate in [0, range), rounded to 1/100.
    double coord(double range) { return std::floor(next(range) * 100.0) / 100.0; }
};

// W1 and W2 pages are A4 portrait.
constexpr double kPageW = 595.28, kPageH = 841.89;
constexpr double kLineWidth = 0.5;
constexpr double kFontSize = 8;
constexpr const char* kFontFace = "DejaVu Sans";
constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct Segment {
    double x1, y1, x2, y2;
    uint8_t red; // the stroke colour is (red, 0, 0)
};

// The segments of one W1 page, made one at a time as the loop takes them, so that a page of
// millions of segments costs the writer under test its own memory only:
//   for (const Segment& s : Segments(page, count)) ...
class Segments {
public:
    Segments(int page, int count) : page_(page), count_(count) {}

    class iterator {
    public:
        iterator(int page, int index) : rng_(uint32_t(page) + 1), index_(index) { make(); }
        const Segment& operator*() const { return segment_; }
        iterator& operator++() {
            ++index_;
            make();
            return *this;
        }
        bool operator!=(const iterator& end) const { return index_ < end.index_; }

    private:
        void make() {
            segment_.x1 = rng_.coord(kPageW);
            segment_.y1 = rng_.coord(kPageH);
            segment_.x2 = rng_.coord(kPageW);
            segment_.y2 = rng_.coord(kPageH);
            segment_.red = uint8_t(index_ & 0xFF);
        }
        Lcg rng_;
        int index_;
        Segment segment_{};
    };

    iterator begin() const { return iterator(page_, 0); }
    iterator end() const { return iterator(-1, count_); }

private:
    int page_, count_;
};

struct TextRun {
    double x, y; // the start of the baseline
    std::string text;
};

inline void textPage(int page, int runs, std::vector<TextRun>* out) {
    out->resize(size_t(runs));
    Lcg rng(uint32_t(page) + 100003);
    for (int i = 0; i < runs; ++i) {
        TextRun& r = (*out)[size_t(i)];
        r.x = rng.coord(kPageW - 60);
        r.y = rng.coord(kPageH - 10);
        r.text = "Run " + std::to_string(long(page) * runs + i);
    }
}

// W3 pages: the RGB image fills the upper square of a 600 x 1200 point page, the 1-bit image
// the lower one.
constexpr double kImagePageW = 600, kImagePageH = 1200;

// A photo-like image: smooth shading with a little grain, rows top-down, R, G, B bytes.
inline std::vector<uint8_t> rgbImage(int side) {
    std::vector<uint8_t> px(size_t(side) * size_t(side) * 3);
    Lcg rng(7);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const double u = double(x) / side, v = double(y) / side;
            const int grain = int(rng.bits() & 7) - 4;
            auto clamp = [](double c) { return uint8_t(c < 0 ? 0 : c > 255 ? 255 : c); };
            uint8_t* p = &px[(size_t(y) * size_t(side) + size_t(x)) * 3];
            p[0] = clamp(128 + 100 * std::sin(6.0 * u + 2.0 * v) + grain);
            p[1] = clamp(128 + 90 * std::cos(5.0 * v - 3.0 * u * v) + grain);
            p[2] = clamp(60 + 150 * u * v + grain);
        }
    return px;
}

// Bytes per row of a 1-bit image (rows padded to whole bytes).
inline int monoStride(int side) {
    return (side + 7) / 8;
}

// A scan-like bi-level image: lines of "words" made of 3-pixel strokes, a frame and some
// speckle; rows top-down, most significant bit first, 1 = ink (black).
inline std::vector<uint8_t> monoImage(int side) {
    const int stride = monoStride(side);
    std::vector<uint8_t> bits(size_t(stride) * size_t(side), 0);
    auto ink = [&](int x, int y) {
        if (x >= 0 && y >= 0 && x < side && y < side)
            bits[size_t(y) * size_t(stride) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    };
    Lcg rng(11);
    const int margin = side / 25;
    for (int y0 = margin * 2; y0 + 40 < side - margin * 2; y0 += 60) {
        int x = margin * 2;
        while (x < side - margin * 3) {
            const int letters = 2 + int(rng.next(8));
            for (int l = 0; l < letters && x < side - margin * 3; ++l, x += 22) {
                const int shape = int(rng.next(4));
                for (int y = y0; y < y0 + 30; ++y)
                    for (int t = 0; t < 3; ++t) {
                        ink(x + t, y);
                        if (shape == 1)
                            ink(x + 15 + t, y);
                    }
                for (int xx = x; xx < x + 18; ++xx)
                    for (int t = 0; t < 3; ++t) {
                        if (shape != 3)
                            ink(xx, y0 + t);
                        if (shape >= 2)
                            ink(xx, y0 + 14 + t);
                    }
            }
            x += 30 + int(rng.next(40));
        }
    }
    for (int i = 0; i < side; ++i)
        for (int t = 0; t < 8; ++t) {
            ink(i, margin + t);
            ink(i, side - margin - t);
            ink(margin + t, i);
            ink(side - margin - t, i);
        }
    for (int i = 0; i < side * 2; ++i)
        ink(int(rng.next(side)), int(rng.next(side)));
    return bits;
}

// Each page's images differ from the others' (a producer that shares identical images would
// otherwise write one): the first row carries the page number.
inline void markPage(std::vector<uint8_t>* image, int page) {
    for (size_t k = 0; k < 4 && k < image->size(); ++k)
        (*image)[k] = uint8_t(page >> (8 * k));
}

} // namespace workloads
