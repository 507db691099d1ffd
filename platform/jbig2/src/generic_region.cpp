#include "generic_region.h"

#include "mq_encoder.h"

#include <algorithm>
#include <cstring>

namespace kvjbig2 {
namespace {

// Template 0 forms a 16-bit context from the pixels already coded around the pixel (x, y), in reading
// order, the first one in the most significant bit:
//   row y-2: x-2 (A4), x-1, x, x+1, x+2 (A3)            bits 15..11
//   row y-1: x-3 (A2), x-2, x-1, x, x+1, x+2, x+3 (A1)  bits 10..4
//   row y:   x-4, x-3, x-2, x-1                         bits 3..0
// Each row contributes a run of adjacent pixels, so moving one pixel to the right shifts the context
// left by one, drops the oldest pixel of each row and brings in row y's pixel x, row y-1's pixel x+4
// and row y-2's pixel x+3. kKeepMask keeps the bits that stay after the shift.
constexpr uint32_t kKeepMask = 0xF7EE;

// The context whose state typical prediction shares for its per-row decision (SLTP).
constexpr uint32_t kTypicalPredictionContext = 0x9B25;

// Rows are held with one zero word before the pixels and kTailWords zero words after them, so that
// windows reaching left of pixel 0 or right of the last pixel read zeros, as the template requires.
constexpr uint32_t kTailWords = 3;

// 32 pixels from pixel x on (x >= -32), pixel x in the most significant bit.
inline uint32_t Window(const uint32_t* row, int64_t x) {
    const uint64_t q = static_cast<uint64_t>(x + 32);
    const uint64_t pair = (static_cast<uint64_t>(row[q >> 5]) << 32) | row[(q >> 5) + 1];
    return static_cast<uint32_t>((pair << (q & 31)) >> 32);
}

inline uint32_t ContextAt(const uint32_t* r2, const uint32_t* r1, const uint32_t* r0, int64_t x) {
    return ((Window(r2, x - 2) >> 27) << 11) | ((Window(r1, x - 3) >> 25) << 4) | (Window(r0, x - 4) >> 28);
}

// Number of pixels from x on (at most width - x) whose coding leaves an all-white context all white:
// the pixel itself and the pixels that enter the context with it are white. busy marks, for each x, the
// union of row y at x, row y-1 at x+4 and row y-2 at x+3.
inline uint32_t WhiteRun(const uint32_t* busy, uint32_t dataWords, uint32_t x, uint32_t width) {
    const uint32_t q = x + 32;
    uint32_t w = q >> 5;
    const uint32_t bits = busy[w] << (q & 31);
    if (bits != 0)
        return static_cast<uint32_t>(__builtin_clz(bits));
    uint32_t run = 32 - (q & 31);
    ++w;
    while (w <= dataWords && busy[w] == 0) {
        run += 32;
        ++w;
    }
    if (w <= dataWords)
        run += static_cast<uint32_t>(__builtin_clz(busy[w]));
    return std::min(run, width - x);
}

// The words of row from pixel k on, for k in 1..31.
inline uint32_t ShiftedWord(const uint32_t* row, uint32_t w, unsigned k) {
    return (row[w] << k) | (row[w + 1] >> (32 - k));
}

void EncodeRow(MqEncoder& shared, uint8_t* states, const uint32_t* r2, const uint32_t* r1, const uint32_t* r0,
               const uint32_t* busy, uint32_t dataWords, uint32_t width) {
    // A copy whose address is never taken keeps the coder's registers out of memory, which the writes
    // to the context states (bytes, which may alias anything) would otherwise force.
    MqEncoder coder = shared;
    uint32_t x = 0;
    uint32_t context = ContextAt(r2, r1, r0, 0);
    while (x < width) {
        if (context == 0) {
            const uint32_t run = WhiteRun(busy, dataWords, x, width);
            if (run != 0) {
                coder.EncodeZeros(states[0], run);
                x += run;
                if (x >= width)
                    break;
            }
            // The context is still white; the pixel at x is where the run ends.
        }
        uint32_t cur = Window(r0, x);
        uint32_t above = Window(r1, x + 4);
        uint32_t above2 = Window(r2, x + 3);
        const uint32_t end = std::min(width, x + 32);
        do {
            const uint32_t bit = cur >> 31;
            coder.Encode(states[context], bit);
            context = ((context << 1) & kKeepMask) | bit | ((above >> 31) << 4) | ((above2 >> 31) << 11);
            cur <<= 1;
            above <<= 1;
            above2 <<= 1;
            ++x;
        } while (x < end && context != 0);
    }
    shared = coder;
}

} // namespace

void EncodeGenericRegion(const uint32_t* rows, uint32_t wordsPerLine, uint32_t width, uint32_t height,
                         bool typicalPrediction, std::vector<uint8_t>& out) {
    const uint32_t dataWords = (width + 31) / 32;
    const size_t stride = 1 + dataWords + kTailWords;
    const uint32_t lastMask = (width % 32) != 0 ? ~0u << (32 - width % 32) : ~0u;

    // Rows y-2, y-1, y and the busy row; rows above the top of the image are white.
    std::vector<uint32_t> buffers(4 * stride, 0);
    uint32_t* r2 = buffers.data();
    uint32_t* r1 = r2 + stride;
    uint32_t* r0 = r1 + stride;
    uint32_t* busy = r0 + stride;
    std::vector<uint8_t> states(65536, 0);

    MqEncoder coder(out);
    bool typical = false; // LTP: whether the previous row was coded as a repeat
    for (uint32_t y = 0; y < height; ++y) {
        uint32_t* oldest = r2;
        r2 = r1;
        r1 = r0;
        r0 = oldest;
        std::memcpy(r0 + 1, rows + static_cast<size_t>(y) * wordsPerLine, dataWords * sizeof(uint32_t));
        r0[dataWords] &= lastMask;

        if (typicalPrediction) {
            const bool repeats = std::memcmp(r0 + 1, r1 + 1, dataWords * sizeof(uint32_t)) == 0;
            coder.Encode(states[kTypicalPredictionContext], repeats != typical ? 1u : 0u);
            typical = repeats;
            if (repeats)
                continue;
        }

        for (uint32_t w = 1; w <= dataWords; ++w)
            busy[w] = r0[w] | ShiftedWord(r1, w, 4) | ShiftedWord(r2, w, 3);
        EncodeRow(coder, states.data(), r2, r1, r0, busy, dataWords, width);
    }
    coder.Flush();
}

} // namespace kvjbig2
