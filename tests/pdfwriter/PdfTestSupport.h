// What the direct writer's tests share: a seekable recording stream, reading objects, streams
// and the cross-reference table back out of the bytes written, and the content text that a
// page's stream holds.
#pragma once

#include "CPDFExport.h"
#include "PdfText.h"
#include "TestStream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace pdfwriter_test {

// The recording stream of the test support, which also reports its position, as the writer's
// offsets need. The writer only ever appends, so the position is the byte count, counted from
// start: a stream that the host handed over already positioned (past 4 GiB, say) has a start
// other than 0. It can be told to fail a chosen Seek call.
class SeekStream : public testsupport::TestStream {
public:
    uint64_t start = 0;
    int failAtSeek = -1;             // index of the Seek call that fails (STG_E_SEEKERROR)
    int seekCalls = 0;               // Seek calls so far
    size_t writesBeforeSeekFail = 0; // Write calls made before the failing Seek

    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
        if (move.QuadPart != 0 || origin != STREAM_SEEK_CUR) {
            return E_NOTIMPL;
        }
        if (seekCalls++ == failAtSeek) {
            writesBeforeSeekFail = writeSizes.size();
            return STG_E_SEEKERROR;
        }
        if (position != nullptr) {
            position->QuadPart = start + bytes.size();
        }
        return S_OK;
    }
    std::string Text() const { return std::string(bytes.begin(), bytes.end()); }
};

// Sets a writer up before its document: draw modes when asked for, the first layers records
// of table (none with 0) and the PDF/A part (0: none).
inline void SetUpWriter(CPDFExport& writer, bool drawModes, int layers, const LayerRecord* table,
                        int32_t pdfaPart) {
    if (drawModes) {
        writer.EnableDrawModes();
    }
    if (layers > 0) {
        ASSERT_EQ(writer.SetLayers(layers, table), S_OK);
    }
    writer.pdfaPart = pdfaPart;
}

inline std::string Inflate(const std::string& data, bool* ok = nullptr) {
    std::string out;
    z_stream z{};
    bool good = inflateInit(&z) == Z_OK;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    char buffer[65536];
    int rc = Z_OK;
    while (good && rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof(buffer);
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof(buffer) - z.avail_out);
    }
    good = good && rc == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    if (ok != nullptr) {
        *ok = good;
    }
    return out;
}

// A written document read back: objects by number, streams, the cross-reference table.
class Document {
public:
    explicit Document(std::string text) : text_(std::move(text)) {}
    const std::string& Text() const { return text_; }

    // Where "n 0 obj\r\n" begins at the start of a line; npos when it is not there.
    size_t ObjectOffset(int n) const {
        const std::string head = std::to_string(n) + " 0 obj\r\n";
        for (size_t at = text_.find(head); at != std::string::npos; at = text_.find(head, at + 1)) {
            if (at == 0 || text_[at - 1] == '\n') {
                return at;
            }
        }
        return std::string::npos;
    }
    // The object's text from its "n 0 obj" line to the end of its "endobj" line.
    std::string Object(int n) const {
        const size_t at = ObjectOffset(n);
        if (at == std::string::npos) {
            return "";
        }
        const size_t end = text_.find("endobj\r\n", at);
        return end == std::string::npos ? "" : text_.substr(at, end + 8 - at);
    }
    // The raw data of the stream object n: the bytes between "stream\r\n" and "\r\nendstream".
    std::string StreamData(int n) const {
        const size_t at = ObjectOffset(n);
        if (at == std::string::npos) {
            return "";
        }
        const size_t begin = text_.find("stream\r\n", at);
        const size_t end = text_.find("\r\nendstream\r\n", begin);
        if (begin == std::string::npos || end == std::string::npos) {
            return "";
        }
        return text_.substr(begin + 8, end - begin - 8);
    }
    std::string Content(int streamObject) const { return Inflate(StreamData(streamObject)); }

    // The value after "startxref".
    long long StartXref() const {
        const size_t at = text_.rfind("startxref\r\n");
        return at == std::string::npos ? -1 : std::strtoll(text_.c_str() + at + 11, nullptr, 10);
    }
    // The offsets of the table's entries, object 0 first; empty when the table cannot be read.
    // start: the stream position at which the document's first byte stands.
    std::vector<long long> XrefOffsets(std::vector<std::string>* lines = nullptr, uint64_t start = 0) const {
        std::vector<long long> offsets;
        const long long at = StartXref() - static_cast<long long>(start);
        if (at < 0 || static_cast<size_t>(at) >= text_.size() ||
            text_.compare(static_cast<size_t>(at), 6, "xref\r\n") != 0) {
            return offsets;
        }
        const char* p = text_.c_str() + at + 6;
        if (std::strncmp(p, "0 ", 2) != 0) {
            return offsets;
        }
        char* end = nullptr;
        const long count = std::strtol(p + 2, &end, 10);
        if (std::strncmp(end, "\r\n", 2) != 0) {
            return offsets;
        }
        p = end + 2;
        for (long i = 0; i < count; ++i, p += 20) {
            if (static_cast<size_t>(p - text_.c_str()) + 20 > text_.size()) {
                return {};
            }
            if (lines != nullptr) {
                lines->emplace_back(p, 20);
            }
            offsets.push_back(std::strtoll(p, nullptr, 10));
        }
        return offsets;
    }

private:
    std::string text_;
};

// The text that every content stream begins with.
inline const char* InitialState() {
    return "1 j\r\n1 J\r\n0.000 0.000 0.000 RG\r\n0.000 0.000 0.000 rg\r\n[] 0 d\r\n0.000 w\r\n";
}

// A writer with an open one-page document on its own stream; the content text of the page is
// read back after the page ends.
class WriterTest : public ::testing::Test {
protected:
    SeekStream out;
    CPDFExport writer;

    void Begin(int pages = 1, double x1 = 200, double y1 = 100) {
        ASSERT_EQ(writer.BeginDocument(&out, 0, 0, x1, y1, pages), S_OK);
    }
    // Ends the page being drawn and returns what its content stream holds after the initial state.
    std::string EndAndReadPage() {
        const int streamObject = writer.pageRecords[writer.currentPage].objectNumber + 1;
        EXPECT_EQ(writer.EndPage(), S_OK);
        const std::string content = Document(out.Text()).Content(streamObject);
        const std::string initial = InitialState();
        EXPECT_EQ(content.compare(0, initial.size(), initial), 0) << content;
        return content.size() >= initial.size() ? content.substr(initial.size()) : content;
    }
};

} // namespace pdfwriter_test
