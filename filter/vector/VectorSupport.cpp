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

} // namespace kvvector
