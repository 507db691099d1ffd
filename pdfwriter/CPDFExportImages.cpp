// Images: DrawDib keeps a copy of the DIB and draws it by name; the image objects are written
// when the page ends, colour and grey ones Flate-compressed through the content buffer, bi-level
// ones as JBIG2 generic regions (or Flate when the mono compression setting asks for it, or when
// the encoder fails).
#include "CPDFExport.h"
#include "DibUtil.h"
#include "PdfJbig2.h"
#include "PdfText.h"
#include "jbig2enc_generic.h"

#include <allheaders.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace {

// How a packed DIB lies in memory, checked against its byte size.
struct DibLayout {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitCount = 0;
    uint32_t stride = 0;   // bytes of a row in memory
    uint32_t rowBytes = 0; // bytes of a row that hold pixels
    const BYTE* table = nullptr;
    uint32_t tableEntries = 0; // entries present, at most the count the depth reads
    const BYTE* bits = nullptr;
};

bool Supported(int32_t bitCount) {
    return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 24;
}

// S_OK with the layout of an image the writer places; S_FALSE for one it ignores (narrower or
// lower than minimum pixels, top-down, or of another depth); E_INVALIDARG when the host DIB check
// refuses it (parts outside size bytes, more colours than the depth can name, encoded rows).
// DrawDib places images from 2 pixels on; a pattern's tile may be 1 pixel wide or high.
HRESULT ReadDibLayout(const BYTE* block, size_t size, int32_t minimum, DibLayout* layout) {
    if (size < sizeof(BITMAPINFOHEADER)) {
        return E_INVALIDARG;
    }
    const BITMAPINFOHEADER header = ReadDibHeader(block);
    if (header.biWidth < minimum || header.biHeight < minimum || !Supported(header.biBitCount)) {
        return S_FALSE;
    }
    PackedDibLayout checked;
    if (FAILED(CheckPackedDib(block, size, &checked)) ||
        checked.stride > std::numeric_limits<uint32_t>::max()) {
        return E_INVALIDARG;
    }
    layout->width = header.biWidth;
    layout->height = header.biHeight;
    layout->bitCount = header.biBitCount;
    layout->stride = static_cast<uint32_t>(checked.stride);
    layout->rowBytes =
        static_cast<uint32_t>((static_cast<uint64_t>(header.biWidth) * header.biBitCount + 7) / 8);
    layout->table = block + header.biSize;
    layout->tableEntries =
        static_cast<uint32_t>(std::min<uint64_t>(checked.tableEntries, DibTableEntries(header.biBitCount)));
    layout->bits = block + checked.bitsOffset;
    return S_OK;
}

struct Entry {
    BYTE blue, green, red;
};

// Colour-table entry i; an entry that the table does not hold reads as black.
Entry TableEntry(const DibLayout& layout, uint32_t i) {
    if (i >= layout.tableEntries) {
        return Entry{0, 0, 0};
    }
    const BYTE* e = layout.table + 4 * static_cast<size_t>(i);
    return Entry{e[0], e[1], e[2]};
}

// Luminance in thousandths (ITU-R BT.601 weights), so that palettes whose entries tie in one
// component still tell light from dark.
int Luminance(Entry e) {
    return 299 * e.red + 587 * e.green + 114 * e.blue;
}

// The one rule for a bi-level image: the brighter entry (by luminance) is the paper, the other
// the ink; with equal entries entry 1 is the paper. Flate samples, JBIG2 bits, the transparent
// copy's colour-key mask and the pattern tiles all follow it.
bool PaperIsEntryZero(const DibLayout& layout) {
    return Luminance(TableEntry(layout, 0)) > Luminance(TableEntry(layout, 1));
}

bool GreyRamp(const DibLayout& layout) {
    for (uint32_t i = 0; i < 256; ++i) {
        const Entry e = TableEntry(layout, i);
        if (e.blue != i || e.green != i || e.red != i) {
            return false;
        }
    }
    return true;
}

void ComplementRows(BYTE* bits, uint32_t stride, int32_t height) {
    const size_t n = static_cast<size_t>(stride) * static_cast<size_t>(height);
    for (size_t i = 0; i < n; ++i) {
        bits[i] = static_cast<BYTE>(~bits[i]);
    }
}

} // namespace

int FreeJbig2Buffer(BYTE* buffer) {
    std::free(buffer);
    return 0;
}

BYTE* EncodeRowsJbig2(uint32_t width, uint32_t height, uint32_t stride, BOOL keepBits, BYTE* rows,
                      uint32_t* length) {
    if (rows == nullptr || length == nullptr || width == 0 || height == 0 || stride % 4 != 0 ||
        stride < (static_cast<uint64_t>(width) + 7) / 8 || width > static_cast<uint32_t>(INT32_MAX) ||
        height > static_cast<uint32_t>(INT32_MAX) || stride / 4 > static_cast<uint32_t>(INT32_MAX)) {
        return nullptr;
    }
    // Leptonica keeps the leftmost pixel of a group of four bytes in the most significant bit of
    // a native (little-endian) word: the group's bytes are reversed.
    for (uint32_t y = 0; y < height; ++y) {
        BYTE* row = rows + static_cast<size_t>(y) * stride;
        for (uint32_t x = 0; x < stride; x += 4) {
            BYTE* g = row + x;
            if (!keepBits) {
                for (int k = 0; k < 4; ++k) {
                    g[k] = static_cast<BYTE>(~g[k]);
                }
            }
            const BYTE b0 = g[0], b1 = g[1];
            g[0] = g[3];
            g[1] = g[2];
            g[2] = b1;
            g[3] = b0;
        }
    }
    PIX* pix = pixCreateHeader(static_cast<l_int32>(width), static_cast<l_int32>(height), 1);
    if (pix == nullptr) {
        return nullptr;
    }
    pixSetWpl(pix, static_cast<l_int32>(stride / 4));
    pixSetResolution(pix, 0, 0);
    pixSetData(pix, reinterpret_cast<l_uint32*>(rows));
    int encoded = 0;
    BYTE* result = jbig2_encode_generic(pix, false, 0, 0, false, &encoded);
    // The rows are the caller's: the description lets go of them before it is destroyed.
    pixSetData(pix, nullptr);
    pixDestroy(&pix);
    if (result != nullptr && encoded <= 0) {
        std::free(result);
        result = nullptr;
    }
    *length = result != nullptr ? static_cast<uint32_t>(encoded) : 0;
    return result;
}

HRESULT EncodeDibJbig2(uint32_t width, uint32_t height, uint32_t stride, const BYTE* bits, BYTE** out,
                       uint32_t* outLength) {
    if (bits == nullptr || out == nullptr || outLength == nullptr) {
        return E_POINTER;
    }
    *out = nullptr;
    *outLength = 0;
    if (width == 0 || height == 0 || stride % 4 != 0 || stride < (static_cast<uint64_t>(width) + 7) / 8) {
        return E_INVALIDARG;
    }
    const uint64_t total = static_cast<uint64_t>(stride) * height;
    if (total > std::numeric_limits<size_t>::max() / 2) {
        return E_OUTOFMEMORY;
    }
    // The encoder works on top-down rows in its own word layout, in place: a copy of its own.
    BYTE* copy = new (std::nothrow) BYTE[static_cast<size_t>(total)];
    if (copy == nullptr) {
        return E_OUTOFMEMORY;
    }
    for (uint32_t y = 0; y < height; ++y) {
        std::memcpy(copy + static_cast<size_t>(y) * stride,
                    bits + static_cast<size_t>(height - 1 - y) * stride, stride);
    }
    uint32_t length = 0;
    BYTE* encoded = EncodeRowsJbig2(width, height, stride, TRUE, copy, &length);
    delete[] copy;
    if (encoded == nullptr) {
        return E_FAIL;
    }
    *out = encoded;
    *outLength = length;
    return S_OK;
}

ImageRecord* CPDFExport::AddImage() {
    if (pageRecords == nullptr || !contentOpen_ || currentPage < 0 || currentPage >= pageCount) {
        return nullptr;
    }
    PageRecord& page = pageRecords[currentPage];
    if (page.imageCapacity - page.imageCount <= 1) {
        if (page.imageCapacity > std::numeric_limits<int32_t>::max() - 50) {
            return nullptr;
        }
        const int32_t capacity = page.imageCapacity + 50;
        ImageRecord* grown = new (std::nothrow) ImageRecord[static_cast<size_t>(capacity)]();
        if (grown == nullptr) {
            return nullptr;
        }
        if (page.images != nullptr) {
            std::memcpy(grown, page.images, sizeof(ImageRecord) * static_cast<size_t>(page.imageCount));
        }
        delete[] page.images;
        page.images = grown;
        page.imageCapacity = capacity;
    }
    ImageRecord* record = &page.images[page.imageCount];
    *record = ImageRecord{};
    record->index = page.imageCount;
    ++page.imageCount;
    return record;
}

HRESULT CPDFExport::DrawDib(double x0, double y0, double x1, double y1, const BITMAPINFO* dib,
                            int32_t dibSize, uint32_t rop, bool transparent) {
    (void)rop; // raster operations are not written: images are painted as they are
    if (pageRecords == nullptr || !contentOpen_) {
        return E_FAIL;
    }
    if (dib == nullptr) {
        return E_POINTER;
    }
    const double box[] = {x0, y0, x1, y1, x1 - x0, y1 - y0};
    if (!AllFinite(box, 6)) {
        return E_INVALIDARG;
    }
    if (dibSize < static_cast<int32_t>(sizeof(BITMAPINFOHEADER))) {
        return E_INVALIDARG;
    }
    DibLayout layout;
    const HRESULT valid =
        ReadDibLayout(reinterpret_cast<const BYTE*>(dib), static_cast<size_t>(dibSize), 2, &layout);
    if (valid == S_FALSE) {
        return S_OK;
    }
    if (FAILED(valid)) {
        return valid;
    }
    ImageRecord* image = AddImage();
    if (image == nullptr) {
        return S_FALSE;
    }
    if (y0 > y1) {
        std::swap(y0, y1);
    }
    if (x0 > x1) {
        std::swap(x0, x1);
    }
    const double w = x1 - x0;
    const double h = y1 - y0;
    image->dib = new (std::nothrow) BYTE[static_cast<size_t>(dibSize)];
    if (image->dib == nullptr) {
        --pageRecords[currentPage].imageCount;
        return E_OUTOFMEMORY;
    }
    std::memcpy(image->dib, dib, static_cast<size_t>(dibSize));
    image->dibSize = dibSize;
    image->transparent = transparent ? TRUE : FALSE;
    // Darken while a transparent image is painted, when the blend states exist.
    if (drawModesEnabled && transparent) {
        return AppendContent(
            PdfFormat("q\r\n%4.2f 0 0 %4.2f %4.2f %4.2f cm\r\n/GS1 gs\r\n/im%d Do\r\n/GS2 gs\r\nQ\r\n", w, h,
                      x0, y0, image->index));
    }
    return AppendContent(
        PdfFormat("q\r\n%4.2f 0 0 %4.2f %4.2f %4.2f cm\r\n/im%d Do\r\nQ\r\n", w, h, x0, y0, image->index));
}

HRESULT CPDFExport::WritePageImages() {
    if (pageRecords == nullptr || currentPage < 0 || currentPage >= pageCount) {
        return E_FAIL;
    }
    PageRecord& page = pageRecords[currentPage];
    for (int32_t i = 0; page.images != nullptr && i < page.imageCount; ++i) {
        const HRESULT hr = WriteImage(page.images[i]);
        if (FAILED(hr)) {
            return hr;
        }
    }
    return S_OK;
}

HRESULT CPDFExport::WriteImage(ImageRecord& image) {
    PageRecord& page = pageRecords[currentPage];
    const int32_t n = nextObjectNumber;
    DibLayout layout;
    if (image.dib == nullptr ||
        ReadDibLayout(image.dib, static_cast<size_t>(image.dibSize > 0 ? image.dibSize : 0), 1, &layout) !=
            S_OK) {
        // Every record that was queued holds a DIB that DrawDib or SetFillPattern checked; a
        // record without one still gets its objects, so that the numbering holds.
        layout = DibLayout{};
    }
    BYTE* rows = const_cast<BYTE*>(layout.bits);
    const bool mono = layout.bitCount == 1;
    const bool paperIsZero = mono && PaperIsEntryZero(layout);

    // A bi-level image is encoded before its dictionary is written, so that an encoder that
    // fails leaves a Flate image instead of an empty JBIG2 stream.
    BYTE* jbig2 = nullptr;
    uint32_t jbig2Length = 0;
    if (mono && monoCompression == 1 && rows != nullptr) {
        // A set JBIG2 bit is black, which the JBIG2Decode filter turns into the sample 0: the
        // ink's bits are to be set.
        const bool flip = !paperIsZero;
        if (flip) {
            ComplementRows(rows, layout.stride, layout.height);
        }
        if (FAILED(EncodeDibJbig2(static_cast<uint32_t>(layout.width), static_cast<uint32_t>(layout.height),
                                  layout.stride, rows, &jbig2, &jbig2Length))) {
            jbig2 = nullptr;
            if (flip) {
                ComplementRows(rows, layout.stride, layout.height);
            }
        }
    }

    image.imageOffset = StreamPosition();
    WriteOut(PdfFormat("%d 0 obj\r\n", n));
    WriteOut("<<\r\n");
    WriteOut("/Type /XObject\r\n");
    WriteOut("/Subtype /Image\r\n");
    WriteOut(PdfFormat("/Name /im%d\r\n", image.index));
    WriteOut(jbig2 != nullptr ? "/Filter /JBIG2Decode\r\n" : "/Filter /FlateDecode\r\n");
    WriteOut(PdfFormat("/Width %d\r\n", layout.width));
    WriteOut(PdfFormat("/Height %d\r\n", layout.height));
    uint32_t paletteEntries = 0;
    switch (layout.bitCount) {
    case 1:
        WriteOut("/BitsPerComponent 1\r\n");
        if (image.imageMask) {
            WriteOut("/ImageMask true\r\n");
        } else {
            WriteOut("/ColorSpace /DeviceGray\r\n");
            // The paper's samples (1 once the samples are arranged, in Flate and JBIG2 alike)
            // stay unpainted.
            if (image.transparent) {
                WriteOut("/Mask [1 1]\r\n");
            }
        }
        break;
    case 4:
        WriteOut("/BitsPerComponent 4\r\n");
        WriteOut(PdfFormat("/ColorSpace [ /Indexed /DeviceRGB 15 %d 0 R ]\r\n", n + 2));
        paletteEntries = 16;
        break;
    case 8:
        WriteOut("/BitsPerComponent 8\r\n");
        if (GreyRamp(layout)) {
            WriteOut("/ColorSpace /DeviceGray\r\n");
        } else {
            WriteOut(PdfFormat("/ColorSpace [ /Indexed /DeviceRGB 255 %d 0 R ]\r\n", n + 2));
            paletteEntries = 256;
        }
        break;
    default:
        WriteOut("/BitsPerComponent 8\r\n");
        WriteOut("/ColorSpace /DeviceRGB\r\n");
        WriteOut("/Mask [255 255 255 255 255 255]\r\n");
        break;
    }
    WriteOut(PdfFormat("/Length %d 0 R\r\n", n + 1));
    WriteOut(">>\r\n");
    WriteOut("stream\r\n");
    image.objectNumber = n;

    // The page's content stream is closed: its buffer, deflate state and length count carry the
    // image's data now.
    page.streamLength = 0;
    contentUsed = 0;
    contentWritePos = contentBuffer;
    if (jbig2 != nullptr) {
        WriteOut(jbig2, jbig2Length);
        page.streamLength += jbig2Length;
        FreeJbig2Buffer(jbig2);
    } else if (rows != nullptr) {
        std::memset(&zstream, 0, sizeof(zstream));
        StartFlate();
        // Bi-level samples go in so that 0 is the ink: the dark samples of DeviceGray, and the
        // painted ones of an image mask.
        const bool complement = paperIsZero;
        // A row longer than the buffer goes in pieces; a 24-bit piece holds whole pixels.
        const uint32_t piece = layout.bitCount == 24 ? contentBufferSize / 3 * 3 : contentBufferSize;
        for (int32_t y = layout.height - 1; y >= 0; --y) {
            const BYTE* row = rows + static_cast<size_t>(y) * layout.stride;
            for (uint32_t done = 0; done < layout.rowBytes;) {
                const uint32_t left = layout.rowBytes - done;
                const uint32_t take = left < piece ? left : piece;
                if (FAILED(ReserveContent(take))) {
                    return E_OUTOFMEMORY; // not reached: a piece always fits
                }
                const BYTE* src = row + done;
                BYTE* dst = contentWritePos;
                if (layout.bitCount == 24) {
                    for (uint32_t k = 0; k + 2 < take; k += 3) {
                        dst[k] = src[k + 2];
                        dst[k + 1] = src[k + 1];
                        dst[k + 2] = src[k];
                    }
                } else {
                    std::memcpy(dst, src, take);
                    if (complement) {
                        for (uint32_t k = 0; k < take; ++k) {
                            dst[k] = static_cast<BYTE>(~dst[k]);
                        }
                    }
                }
                contentWritePos += take;
                contentUsed += take;
                done += take;
            }
        }
        FlushContent();
        FinishFlate();
    }
    contentUsed = 0;
    contentWritePos = contentBuffer;
    WriteOut("\r\nendstream\r\n");
    WriteOut("endobj\r\n");

    image.lengthOffset = StreamPosition();
    WriteOut(PdfFormat("%d 0 obj\r\n", n + 1));
    WriteOut(PdfFormat("%llu\r\n", static_cast<unsigned long long>(page.streamLength)));
    WriteOut("endobj\r\n");

    if (paletteEntries > 0) {
        image.paletteOffset = StreamPosition();
        WriteOut(PdfFormat("%d 0 obj\r\n", n + 2));
        WriteOut(PdfFormat("<</Length %d>>\r\n", static_cast<int>(paletteEntries * 3)));
        WriteOut("stream\r\n");
        BYTE palette[256 * 3];
        for (uint32_t i = 0; i < paletteEntries; ++i) {
            const Entry e = TableEntry(layout, i);
            palette[3 * i] = e.red;
            palette[3 * i + 1] = e.green;
            palette[3 * i + 2] = e.blue;
        }
        WriteOut(palette, paletteEntries * 3);
        WriteOut("\r\nendstream\r\n");
        WriteOut("endobj\r\n");
        nextObjectNumber += 3;
    } else {
        nextObjectNumber += 2;
    }
    delete[] image.dib;
    image.dib = nullptr;
    return S_OK;
}
