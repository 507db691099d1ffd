// Decoding our JBIG2 streams with libjbig2dec, and reading their segment structure, for the tests.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <jbig2.h>
// jbig2.h defines inline away when it is not a macro, which in C++ it never is.
#undef inline

namespace kvjbig2test {

struct FreeDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
};
using Jbig2Buffer = std::unique_ptr<uint8_t, FreeDeleter>;

struct DecodedPage {
    bool ok = false;
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rows;         // (width + 7) / 8 bytes per row, pad bits cleared
    std::vector<std::string> problems; // warnings and errors the decoder reported
};

inline void CollectProblem(void* data, const char* msg, Jbig2Severity severity, uint32_t) {
    if (severity >= JBIG2_SEVERITY_WARNING)
        static_cast<DecodedPage*>(data)->problems.emplace_back(msg ? msg : "");
}

// embedded: the stream has no file header and no end-of-page segment, as in a PDF.
inline DecodedPage DecodeJbig2(const uint8_t* data, size_t size, bool embedded) {
    DecodedPage page;
    Jbig2Ctx* ctx = jbig2_ctx_new(nullptr, embedded ? JBIG2_OPTIONS_EMBEDDED : static_cast<Jbig2Options>(0),
                                  nullptr, CollectProblem, &page);
    if (ctx == nullptr)
        return page;
    if (jbig2_data_in(ctx, data, size) == 0) {
        if (embedded)
            jbig2_complete_page(ctx);
        if (Jbig2Image* image = jbig2_page_out(ctx)) {
            page.width = image->width;
            page.height = image->height;
            const size_t stride = (static_cast<size_t>(image->width) + 7) / 8;
            page.rows.resize(stride * image->height);
            for (uint32_t y = 0; y < image->height; ++y) {
                for (size_t k = 0; k < stride; ++k)
                    page.rows[y * stride + k] = image->data[y * image->stride + k];
                if (image->width % 8 != 0)
                    page.rows[y * stride + stride - 1] &= static_cast<uint8_t>(0xFF00 >> (image->width % 8));
            }
            page.ok = true;
            jbig2_release_page(ctx, image);
        }
    }
    jbig2_ctx_free(ctx);
    return page;
}

inline uint32_t ReadU32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

struct Segment {
    uint32_t number = 0;
    uint8_t type = 0;
    uint8_t flags = 0;
    uint8_t referred = 0;
    uint8_t page = 0;
    std::vector<uint8_t> data;
};

// Splits a sequence of segments with one-byte page associations and no referred-to segments; false
// when the bytes do not split exactly into such segments.
inline bool SplitSegments(const uint8_t* p, size_t size, std::vector<Segment>& segments) {
    size_t at = 0;
    while (at < size) {
        if (size - at < 11)
            return false;
        Segment s;
        s.number = ReadU32(p + at);
        s.flags = p[at + 4];
        s.type = s.flags & 0x3F;
        s.referred = p[at + 5];
        s.page = p[at + 6];
        const uint32_t length = ReadU32(p + at + 7);
        at += 11;
        if ((s.flags & 0xC0) != 0 || s.referred != 0 || size - at < length)
            return false;
        s.data.assign(p + at, p + at + length);
        at += length;
        segments.push_back(std::move(s));
    }
    return true;
}

} // namespace kvjbig2test
