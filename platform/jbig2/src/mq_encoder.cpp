#include "mq_encoder.h"

namespace kvjbig2 {

void MqEncoder::Flush() {
    // Set as many low bits of C to 1 as the interval [C, C + A) allows, so that the decoder, which reads
    // 1 bits past the end of the code, stays inside the interval.
    const uint32_t top = c_ + a_;
    c_ |= 0xFFFFu;
    if (c_ >= top)
        c_ -= 0x8000u;
    c_ <<= ct_;
    ByteOut();
    c_ <<= ct_;
    ByteOut();
    out_->push_back(static_cast<uint8_t>(b_));
    // The end marker; a last code byte of 0xFF doubles as its first byte.
    if (b_ != 0xFFu)
        out_->push_back(0xFF);
    out_->push_back(0xAC);
    out_->erase(out_->begin() + static_cast<std::ptrdiff_t>(start_));
}

} // namespace kvjbig2
