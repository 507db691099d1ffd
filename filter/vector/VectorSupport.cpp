#include "VectorSupport.h"

#include <wingdi.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace kvvector {

namespace {

uint32_t Distance(LONG component, uint32_t reference) {
    return uint32_t(std::llabs(int64_t(component) - int64_t(reference)));
}

} // namespace

void SubstituteNearColor(LONG& red, LONG& green, LONG& blue, COLORREF reference) {
    uint32_t sum = Distance(red, reference & 0xFF) + Distance(green, (reference >> 8) & 0xFF) +
                   Distance(blue, (reference >> 16) & 0xFF);
    if (sum >= 15)
        return;
    COLORREF complement = ~reference & 0xFFFFFF;
    red = LONG(complement & 0xFF);
    green = LONG((complement >> 8) & 0xFF);
    blue = LONG((complement >> 16) & 0xFF);
}

HRESULT PointBuffer::Allocate(int64_t count) {
    points_.reset();
    if (count < 0 || count > std::numeric_limits<int32_t>::max())
        return E_OUTOFMEMORY;
    // At least one point, so that an empty array is still a valid address for the back end.
    size_t doubles = size_t(count > 0 ? count : 1) * 2;
    points_.reset(new (std::nothrow) double[doubles]);
    return points_ ? S_OK : E_OUTOFMEMORY;
}

void AnsiString::Assign(const OLECHAR* text) {
    text_.reset();
    if (text == nullptr)
        return;
    int size = WideCharToMultiByte(CP_THREAD_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[size_t(size)]);
    if (!buffer)
        return;
    if (WideCharToMultiByte(CP_THREAD_ACP, 0, text, -1, buffer.get(), size, nullptr, nullptr) != size)
        return;
    buffer[size_t(size) - 1] = 0;
    text_ = std::move(buffer);
}

int64_t MonoPatternBytes(LONG width, LONG height) {
    if (width < 1 || height < 1)
        return -1;
    int64_t row = (int64_t(width) + 7) / 8;
    row += row & 1;
    return row * height;
}

bool PackedDibFits(const BYTE* dib, LONG size) {
    if (dib == nullptr || size < LONG(sizeof(BITMAPINFOHEADER)))
        return false;
    BITMAPINFOHEADER h;
    std::memcpy(&h, dib, sizeof h); // the host's buffer need not be aligned
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > DWORD(size))
        return false;
    if (h.biWidth < 1 || h.biHeight == 0 || h.biHeight == std::numeric_limits<LONG>::min())
        return false;
    switch (h.biBitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        break;
    default:
        return false;
    }
    // The colour table as the back ends skip it: the entries of biClrUsed (its low 16 bits), or
    // the full table of a 1-, 4- or 8-bit image; they add the table's size in 16 bits.
    uint32_t colours =
        h.biClrUsed != 0 ? (h.biClrUsed & 0xFFFF) : (h.biBitCount <= 8 ? 1u << h.biBitCount : 0);
    uint16_t table = uint16_t(colours * 4);
    int64_t stride = (int64_t(h.biWidth) * h.biBitCount + 31) / 32 * 4;
    int64_t height = std::llabs(int64_t(h.biHeight));
    // The rows alone may exceed any size: compare by division, as their product can leave the
    // 64-bit range for the widest and tallest headers.
    int64_t room = int64_t(size) - int64_t(h.biSize) - table;
    return room >= 0 && height <= room / stride;
}

} // namespace kvvector
