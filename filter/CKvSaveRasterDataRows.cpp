// The raster receiver's lines: row copies and run lists into the DIB's rows.
//
// The host numbers lines from the top of the image; the DIB stores its rows bottom-up, so line
// n goes to row Height - 1 - n. Lines may come in any order and in any number of calls. A
// call is checked before anything is written: its first line must lie inside the image (lines
// past the last one are skipped), and nothing is read beyond the BytesPerLine bytes the host
// declared for a line.
#include "CKvSaveRasterData.h"

#include <algorithm>
#include <cstring>

namespace {

// Sets the bits [from, to) of a row, most significant bit first.
void SetBits(BYTE* row, int64_t from, int64_t to) {
    while (from < to && (from & 7) != 0) {
        row[from >> 3] |= BYTE(0x80 >> (from & 7));
        ++from;
    }
    const int64_t wholeBytes = (to - from) >> 3;
    if (wholeBytes > 0) {
        std::memset(row + (from >> 3), 0xFF, size_t(wholeBytes));
        from += wholeBytes << 3;
    }
    while (from < to) {
        row[from >> 3] |= BYTE(0x80 >> (from & 7));
        ++from;
    }
}

// One run: the bit at start, then every bit from start + 1 to end - 1 (so the bit at start is
// set even when end <= start). Bits outside the row are left out.
void SetRun(BYTE* row, int64_t rowBits, int64_t start, int64_t end) {
    if (start >= 0 && start < rowBits) {
        row[start >> 3] |= BYTE(0x80 >> (start & 7));
    }
    const int64_t from = std::max<int64_t>(start + 1, 0);
    const int64_t to = std::min(end, rowBits);
    if (from < to) {
        SetBits(row, from, to);
    }
}

} // namespace

STDMETHODIMP CKvSaveRasterData::AddScanline1(KV_RASTER_TYPE DataType, LONG StartLine, LONG NoLines,
                                             LONG BytesPerLine, unsigned char* Scanlines) {
    if (InHostCall) {
        return E_UNEXPECTED;
    }
    if (Bits == nullptr) {
        return E_FAIL;
    }
    bool runs = false;
    switch (DataType) {
    case KV_RASTER_RGB:
    case KV_RASTER_RGBA:
    case KV_RASTER_INDEX_4:
    case KV_RASTER_INDEX_8:
        break;
    case KV_RASTER_RLC_16:
    case KV_RASTER_RLC_32:
        runs = true;
        break;
    default:
        // The other kinds of line are not taken; the rows stay as they are.
        return S_OK;
    }
    if (NoLines < 0 || StartLine < 0 || (NoLines > 0 && StartLine >= Height)) {
        return E_INVALIDARG;
    }
    if (NoLines == 0) {
        return S_OK;
    }
    // A strip that runs past the image's last line (a host sending strips of a fixed size)
    // gives the lines inside the image; the rest are skipped.
    const LONG lines = LONG(std::min<int64_t>(NoLines, int64_t(Height) - StartLine));
    if (BytesPerLine <= 0) {
        return E_INVALIDARG;
    }
    if (Scanlines == nullptr) {
        return E_POINTER;
    }

    // Only colour lines carry the fourth byte of a 32-bit pixel; index lines are copied whole.
    const bool dropFourthByte = DropFourthByte && (DataType == KV_RASTER_RGB || DataType == KV_RASTER_RGBA);
    RowCursor = Bits + int64_t(Height - StartLine - 1) * Stride;
    const BYTE* source = Scanlines;
    for (LONG i = 0; i < lines; ++i) {
        if (runs) {
            DecodeRuns(DataType, source, BytesPerLine);
        } else {
            CopyRow(source, BytesPerLine, dropFourthByte);
        }
        // The next line is the DIB row below; the source moves on by the declared length.
        if (i + 1 < lines) {
            RowCursor -= Stride;
            source += BytesPerLine;
        }
    }
    return S_OK;
}

// A row copy takes Stride bytes of the line. A line shorter than the row (a host that does not
// pad its lines to 4 bytes) fills what it holds and leaves the rest of the row zero, rather
// than reading into the next line or past the host's buffer.
void CKvSaveRasterData::CopyRow(const BYTE* line, int64_t lineBytes, bool dropFourthByte) {
    BYTE* row = RowCursor;
    if (dropFourthByte) {
        // 4 bytes a pixel from the host, of which the first 3 go into the row. A pixel is
        // taken when its 3 bytes lie within the line.
        const int64_t pixels = std::min<int64_t>(Width, (lineBytes + 1) / 4);
        for (int64_t k = 0; k < pixels; ++k) {
            std::memcpy(row + 3 * k, line + 4 * k, 3);
        }
        std::memset(row + 3 * pixels, 0, size_t(Stride - 3 * pixels));
        return;
    }
    const int64_t n = std::min<int64_t>(Stride, lineBytes);
    std::memcpy(row, line, size_t(n));
    std::memset(row + n, 0, size_t(Stride - n));
}

// A run list: (start, end) pairs of 16-bit unsigned or 32-bit signed values, in memory order,
// up to a start of 0xFFFF (0xFFFFFFFF). The runs set single bits, most significant first,
// whatever the storage's depth: they serve bi-level rasters, where a set bit is black. A list
// without its end mark ends with the line.
void CKvSaveRasterData::DecodeRuns(KV_RASTER_TYPE type, const BYTE* line, int64_t lineBytes) {
    BYTE* row = RowCursor;
    std::memset(row, 0, size_t(Stride));
    const int64_t rowBits = int64_t(Stride) * 8;
    const int64_t valueBytes = type == KV_RASTER_RLC_16 ? 2 : 4;
    auto read = [&](int64_t at) -> int64_t {
        if (valueBytes == 2) {
            uint16_t v;
            std::memcpy(&v, line + at, 2);
            return v;
        }
        int32_t v;
        std::memcpy(&v, line + at, 4);
        return v;
    };
    const int64_t endMark = valueBytes == 2 ? 0xFFFF : -1;
    for (int64_t at = 0; at + valueBytes <= lineBytes;) {
        const int64_t start = read(at);
        at += valueBytes;
        if (start == endMark || at + valueBytes > lineBytes) {
            break;
        }
        const int64_t end = read(at);
        at += valueBytes;
        SetRun(row, rowBits, start, end);
    }
}
