// Packed DIBs for the image and pattern tests of the PDF-library back end: a header, a colour
// table and bottom-up rows (top-down for a negative height) in one block of exactly the size
// they need, so that the sanitizer sees any read past it.
#pragma once

#include <windows.h>
#include <wingdi.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace testdib {

// A colour-table entry from 0xRRGGBB.
inline RGBQUAD Entry(uint32_t rgb) {
    RGBQUAD q{};
    q.rgbRed = BYTE(rgb >> 16);
    q.rgbGreen = BYTE(rgb >> 8);
    q.rgbBlue = BYTE(rgb);
    return q;
}

class Dib {
public:
    // A DIB of the depth with the given colour table (written as it stands; biClrUsed as given)
    // and rows filled with a pattern of bytes that differs from row to row.
    Dib(int depth, int width, int height, const std::vector<RGBQUAD>& table, DWORD clrUsed = 0)
        : tableEntries_(table.size()) {
        const size_t rows = size_t(height < 0 ? -height : height);
        stride_ = (size_t(depth) * size_t(width) + 31) / 32 * 4;
        block_.assign(sizeof(BITMAPINFOHEADER) + 4 * table.size() + stride_ * rows, 0);
        BITMAPINFOHEADER h{};
        h.biSize = sizeof(BITMAPINFOHEADER);
        h.biWidth = width;
        h.biHeight = height;
        h.biPlanes = 1;
        h.biBitCount = WORD(depth);
        h.biClrUsed = clrUsed;
        std::memcpy(block_.data(), &h, sizeof h);
        if (!table.empty()) {
            std::memcpy(block_.data() + sizeof h, table.data(), 4 * table.size());
        }
        for (size_t i = 0; i < stride_ * rows; ++i) {
            Bits()[i] = uint8_t(i * 37 + 11 + i / stride_);
        }
    }

    const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(block_.data()); }
    BITMAPINFOHEADER& Header() { return *reinterpret_cast<BITMAPINFOHEADER*>(block_.data()); }
    uint8_t* Bits() { return block_.data() + sizeof(BITMAPINFOHEADER) + 4 * tableEntries_; }
    const uint8_t* Bits() const { return block_.data() + sizeof(BITMAPINFOHEADER) + 4 * tableEntries_; }
    size_t Stride() const { return stride_; }
    size_t BitsSize() const { return block_.size() - sizeof(BITMAPINFOHEADER) - 4 * tableEntries_; }
    int32_t Size() const { return int32_t(block_.size()); }
    // Row y counted from the top of the image (bottom-up storage).
    uint8_t* RowFromTop(int y) {
        const int rows = Header().biHeight;
        return Bits() + Stride() * size_t(rows - 1 - y);
    }

private:
    size_t tableEntries_;
    size_t stride_ = 0;
    std::vector<uint8_t> block_;
};

} // namespace testdib
