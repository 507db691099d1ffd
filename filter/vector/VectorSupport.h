// Routines shared by the vector receivers: 32-bit sums as the host's integer coordinates need
// them, truncation of doubles to whole drawing units, near-white substitution, the heap arrays
// handed to the back end, ANSI text, and the size check of the host's pattern buffers.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include "NumberUtil.h"

#include <cstdint>
#include <memory>

namespace kvvector {

// 32-bit signed sums and differences that wrap as the host's 32-bit arithmetic does, instead of
// overflowing (which C++ leaves undefined).
inline int32_t WrapAdd(int32_t a, int32_t b) {
    return int32_t(uint32_t(a) + uint32_t(b));
}
inline int32_t WrapSub(int32_t a, int32_t b) {
    return int32_t(uint32_t(a) - uint32_t(b));
}

// The low byte of a host colour component: what the back end receives.
inline BYTE LowByte(LONG value) {
    return BYTE(uint32_t(value) & 0xFF);
}

// A colour near the reference (the sum of the three distances, taken as an unsigned 32-bit
// number, below 15) becomes the reference's complement. Components outside 0-255 enter the
// distance with their full values.
void SubstituteNearColor(LONG& red, LONG& green, LONG& blue, COLORREF reference);

// One heap array of (x, y) pairs of doubles, owned for the length of one host call.
class PointBuffer {
public:
    // Room for count points. E_OUTOFMEMORY for a negative count, a count the back end cannot
    // take (above the 32-bit range) and a failed allocation; the sizes are computed in 64 bits.
    HRESULT Allocate(int64_t count);
    double* data() { return points_.get(); }

private:
    std::unique_ptr<double[]> points_;
};

// A UTF-16 text in the thread's ANSI code page, up to its first null character. A null or
// unconvertible text (or one that memory cannot hold) is the empty string.
class AnsiString {
public:
    AnsiString() = default;
    explicit AnsiString(const OLECHAR* text) { Assign(text); }
    void Assign(const OLECHAR* text);
    const char* c_str() const { return text_ ? text_.get() : ""; }

private:
    std::unique_ptr<char[]> text_;
};

// Bytes that a monochrome pattern of the given size occupies: height rows of (width + 7) div 8
// bytes rounded up to an even number. -1 for a width or height below 1.
int64_t MonoPatternBytes(LONG width, LONG height);

} // namespace kvvector
