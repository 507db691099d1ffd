// Content streams: drawing text gathers in the content buffer and is Flate-compressed into the
// output whenever the buffer would overflow and when the page's stream ends; each stream's
// compressed length goes into a length object of its own, written right after the stream.
#include "CPDFExport.h"
#include "PdfText.h"

#include <cstring>
#include <limits>

HRESULT CPDFExport::ReserveContent(uint32_t n) {
    if (contentBuffer == nullptr) {
        return E_OUTOFMEMORY;
    }
    // Compared in 64 bits, so that a huge n cannot wrap round and pass for a small one.
    if (static_cast<uint64_t>(contentUsed) + n >= contentBufferSize) {
        FlushContent();
        contentUsed = 0;
        contentWritePos = contentBuffer;
    }
    return n > contentBufferSize ? E_OUTOFMEMORY : S_OK;
}

HRESULT CPDFExport::AppendContent(const std::string& text) {
    // Drawing belongs to an open page: before the document begins and after its last page ends
    // there is no stream to take it.
    if (!contentOpen_) {
        return E_FAIL;
    }
    if (text.size() > std::numeric_limits<uint32_t>::max()) {
        return E_OUTOFMEMORY;
    }
    const uint32_t n = static_cast<uint32_t>(text.size());
    if (FAILED(ReserveContent(n))) {
        return E_OUTOFMEMORY;
    }
    std::memcpy(contentWritePos, text.data(), n);
    contentWritePos += n;
    contentUsed += n;
    return S_OK;
}

HRESULT CPDFExport::FlushContent() {
    if (contentBuffer == nullptr || contentUsed == 0 || !flateReady_) {
        return S_OK;
    }
    PageRecord& page = pageRecords[currentPage];
    zstream.next_in = contentBuffer;
    zstream.avail_in = contentUsed;
    // The output area holds the whole output of one flush; should deflate ever fill it, the
    // area is written out and used again, and a deflate that makes no progress ends the loop.
    do {
        zstream.next_out = deflateBuffer;
        zstream.avail_out = deflateBufferSize;
        const uLong before = zstream.total_out;
        const int rc = deflate(&zstream, Z_NO_FLUSH);
        const uint32_t grown = static_cast<uint32_t>(zstream.total_out - before);
        page.streamLength += grown;
        WriteOut(deflateBuffer, grown);
        if (rc != Z_OK) {
            // Deflate cannot go on with this stream: the stream would lack its data.
            if (rc != Z_BUF_ERROR) {
                Fail(rc == Z_MEM_ERROR ? E_OUTOFMEMORY : E_FAIL);
            }
            break;
        }
    } while (zstream.avail_in != 0);
    return S_OK;
}

void CPDFExport::StartFlate() {
    zstream.zalloc = Z_NULL;
    zstream.zfree = Z_NULL;
    zstream.opaque = Z_NULL;
    zstream.next_in = Z_NULL;
    zstream.avail_in = 0;
    // Any zlib of major version 1 accepts this version text.
    const int rc = deflateInit_(&zstream, Z_DEFAULT_COMPRESSION, "1.1.3", static_cast<int>(sizeof(z_stream)));
    flateReady_ = rc == Z_OK;
    // A stream that cannot be compressed would stand empty under its Flate filter.
    if (!flateReady_) {
        Fail(rc == Z_MEM_ERROR ? E_OUTOFMEMORY : E_FAIL);
    }
}

void CPDFExport::FinishFlate() {
    if (!flateReady_) {
        return;
    }
    PageRecord& page = pageRecords[currentPage];
    for (;;) {
        zstream.next_out = deflateBuffer;
        zstream.avail_out = deflateBufferSize;
        const uLong before = zstream.total_out;
        const int rc = deflate(&zstream, Z_FINISH);
        const uint32_t grown = static_cast<uint32_t>(zstream.total_out - before);
        if (grown > 0) {
            page.streamLength += grown;
            WriteOut(deflateBuffer, grown);
        }
        if (rc == Z_STREAM_END) {
            break;
        }
        if (rc < 0) {
            Fail(rc == Z_MEM_ERROR ? E_OUTOFMEMORY : E_FAIL);
            break;
        }
    }
    deflateEnd(&zstream);
    flateReady_ = false;
}

HRESULT CPDFExport::WriteInitialGraphicsState() {
    const HRESULT hr =
        AppendContent("1 j\r\n1 J\r\n0.000 0.000 0.000 RG\r\n0.000 0.000 0.000 rg\r\n[] 0 d\r\n0.000 w\r\n");
    markedContentOpen = 0;
    std::memset(strokeColor_, 0, sizeof(strokeColor_));
    return FAILED(hr) ? E_OUTOFMEMORY : S_OK;
}

void CPDFExport::OpenContentStream() {
    PageRecord& page = pageRecords[currentPage];
    page.contentOffset = StreamPosition();
    page.streamLength = 0;
    WriteOut(PdfFormat("%d 0 obj\r\n", page.objectNumber + 1));
    StartFlate();
    WriteOut(PdfFormat("<</Length %d 0 R\r\n/Filter [/FlateDecode]\n\r>>\r\n", page.objectNumber + 2));
    WriteOut("stream\r\n");
    contentUsed = 0;
    contentWritePos = contentBuffer;
    contentOpen_ = true;
    WriteInitialGraphicsState();
}

void CPDFExport::CloseContentStream() {
    PageRecord& page = pageRecords[currentPage];
    // A clip still open restores its state before the page's marked content ends, so that the
    // next page's stream does not begin with a Q that has no q.
    if (clipOpen) {
        AppendContent("Q\r\n");
        clipOpen = 0;
    }
    if (markedContentOpen) {
        AppendContent("EMC\r\n");
    }
    FlushContent();
    FinishFlate();
    contentUsed = 0;
    contentWritePos = contentBuffer;
    contentOpen_ = false;
    // The line end before "endstream" is not stream data and not counted in the length.
    WriteOut("\r\nendstream\r\n");
    WriteOut("endobj\r\n");
    page.lengthOffset = StreamPosition();
    WriteOut(PdfFormat("%d 0 obj\r\n", page.objectNumber + 2));
    WriteOut(PdfFormat("%llu\r\n", static_cast<unsigned long long>(page.streamLength)));
    WriteOut("endobj\r\n");
}
