// The MQ arithmetic encoder of JBIG2 (ITU-T T.88, Annex E).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kvjbig2 {

// A context's adaptive state is packed in one byte: (probability index << 1) | MPS. Both transitions are
// precomputed per packed state, the LPS one with the MPS switch already applied, so coding a decision
// costs one table look-up.
struct MqState {
    uint16_t qe;     // probability estimate of the LPS
    uint8_t nextMps; // packed state after coding the MPS with renormalisation
    uint8_t nextLps; // packed state after coding the LPS
};

inline constexpr int kMqPackedStates = 94;

namespace detail {
// The probability estimation table: Qe, next index after an MPS, after an LPS, and whether an LPS
// switches the sense of the MPS.
struct QeRow {
    uint16_t qe;
    uint8_t nmps;
    uint8_t nlps;
    uint8_t swap;
};

constexpr QeRow kQeTable[47] = {
    {0x5601, 1, 1, 1},   {0x3401, 2, 6, 0},   {0x1801, 3, 9, 0},   {0x0AC1, 4, 12, 0},  {0x0521, 5, 29, 0},
    {0x0221, 38, 33, 0}, {0x5601, 7, 6, 1},   {0x5401, 8, 14, 0},  {0x4801, 9, 14, 0},  {0x3801, 10, 14, 0},
    {0x3001, 11, 17, 0}, {0x2401, 12, 18, 0}, {0x1C01, 13, 20, 0}, {0x1601, 29, 21, 0}, {0x5601, 15, 14, 1},
    {0x5401, 16, 14, 0}, {0x5101, 17, 15, 0}, {0x4801, 18, 16, 0}, {0x3801, 19, 17, 0}, {0x3401, 20, 18, 0},
    {0x3001, 21, 19, 0}, {0x2801, 22, 19, 0}, {0x2401, 23, 20, 0}, {0x2201, 24, 21, 0}, {0x1C01, 25, 22, 0},
    {0x1801, 26, 23, 0}, {0x1601, 27, 24, 0}, {0x1401, 28, 25, 0}, {0x1201, 29, 26, 0}, {0x1101, 30, 27, 0},
    {0x0AC1, 31, 28, 0}, {0x09C1, 32, 29, 0}, {0x08A1, 33, 30, 0}, {0x0521, 34, 31, 0}, {0x0441, 35, 32, 0},
    {0x02A1, 36, 33, 0}, {0x0221, 37, 34, 0}, {0x0141, 38, 35, 0}, {0x0111, 39, 36, 0}, {0x0085, 40, 37, 0},
    {0x0049, 41, 38, 0}, {0x0025, 42, 39, 0}, {0x0015, 43, 40, 0}, {0x0009, 44, 41, 0}, {0x0005, 45, 42, 0},
    {0x0001, 45, 43, 0}, {0x5601, 46, 46, 0},
};

constexpr std::array<MqState, kMqPackedStates> PackStates() {
    std::array<MqState, kMqPackedStates> states{};
    for (int index = 0; index < 47; ++index) {
        for (int mps = 0; mps < 2; ++mps) {
            const QeRow& row = kQeTable[index];
            const int lpsMps = row.swap ? 1 - mps : mps;
            states[index * 2 + mps] = MqState{row.qe, static_cast<uint8_t>(row.nmps * 2 + mps),
                                              static_cast<uint8_t>(row.nlps * 2 + lpsMps)};
        }
    }
    return states;
}

} // namespace detail

inline constexpr std::array<MqState, kMqPackedStates> kMqStates = detail::PackStates();

// Encodes binary decisions into a byte vector. Everything on the path of a decision is inline and the
// coder holds no pointer to itself anywhere, so a local instance lives in registers in the pixel loop.
class MqEncoder {
public:
    // The code bytes are appended to out, which the encoder borrows until Flush.
    explicit MqEncoder(std::vector<uint8_t>& out) : out_(&out) {}

    // Codes bit (0 or 1) with the adaptive state of its context.
    void Encode(uint8_t& state, unsigned bit) {
        const MqState& e = kMqStates[state];
        const uint32_t qe = e.qe;
        a_ -= qe;
        if ((state & 1u) == bit) {
            if (a_ & 0x8000u) {
                c_ += qe;
                return;
            }
            // Conditional exchange: the smaller sub-interval goes to the LPS.
            if (a_ < qe)
                a_ = qe;
            else
                c_ += qe;
            state = e.nextMps;
        } else {
            if (a_ < qe)
                c_ += qe;
            else
                a_ = qe;
            state = e.nextLps;
        }
        Renormalise();
    }

    // Codes count zero bits in one context, as count calls of Encode(state, 0) would. While the MPS is 0
    // the decisions that need no renormalisation are taken in one step: this is what makes white
    // areas cheap.
    void EncodeZeros(uint8_t& state, uint32_t count) {
        while (count != 0) {
            if (state & 1u) {
                Encode(state, 0);
                --count;
                continue;
            }
            const uint32_t qe = kMqStates[state].qe;
            const uint32_t free = (a_ - 0x8000u) / qe; // decisions that keep A at or above 0x8000
            if (free >= count) {
                a_ -= count * qe;
                c_ += count * qe;
                return;
            }
            a_ -= free * qe;
            c_ += free * qe;
            count -= free;
            Encode(state, 0); // this one renormalises
            --count;
        }
    }

    // Terminates the code: the final bits, then the 0xFF 0xAC marker. The first byte the encoder ever
    // writes is the placeholder before the start of the code (it never takes a carry, since the interval
    // starts at half the register's range); Flush removes it, so out holds exactly the code afterwards.
    void Flush();

private:
    void Renormalise() {
        do {
            a_ <<= 1;
            c_ <<= 1;
            if (--ct_ == 0)
                ByteOut();
        } while ((a_ & 0x8000u) == 0);
    }

    // Moves the top byte of C out, propagating a carry into the previous byte and stuffing a zero bit
    // after every 0xFF, so that no 0xFF is followed by a byte above 0x8F inside the code.
    void ByteOut() {
        if (b_ == 0xFFu) {
            out_->push_back(static_cast<uint8_t>(b_));
            b_ = c_ >> 20;
            c_ &= 0xFFFFFu;
            ct_ = 7;
            return;
        }
        if (c_ >= 0x8000000u) {
            ++b_;
            if (b_ == 0xFFu) {
                c_ &= 0x7FFFFFFu;
                out_->push_back(static_cast<uint8_t>(b_));
                b_ = c_ >> 20;
                c_ &= 0xFFFFFu;
                ct_ = 7;
                return;
            }
        }
        out_->push_back(static_cast<uint8_t>(b_));
        b_ = c_ >> 19;
        c_ &= 0x7FFFFu;
        ct_ = 8;
    }

    std::vector<uint8_t>* out_;
    uint32_t a_ = 0x8000u;
    uint32_t c_ = 0;
    uint32_t b_ = 0; // the byte last produced, still open to a carry
    int ct_ = 12;
    std::size_t start_ = out_->size();
};

} // namespace kvjbig2
