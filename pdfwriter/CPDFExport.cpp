// The document and its pages: the objects written when the document begins, the page objects,
// and the cross-reference table and trailer.
#include "CPDFExport.h"
#include "NumberUtil.h"
#include "PdfText.h"
#include "ResourceInstance.h"

#include <rpc.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace {

// Goes between the parentheses of a literal string in WriteInformation without escaping, so a
// parenthesis or backslash added here would have to be escaped by hand.
const char kProducer[] = "Kestrovan Software a.s";
// Number and type together select the resource in WriteProfileObject. Both have to match the
// module's resources, or object 8 is written with no data.
const int kProfileResource = 215;
const WCHAR kProfileResourceType[] = u"BINARY";

// The largest offset that the cross-reference table's ten-digit entries hold.
const uint64_t kLargestOffset = 9999999999ull;

// The profile bytes Flate-compressed into out; E_OUTOFMEMORY or E_FAIL when they cannot be.
HRESULT Compress(const BYTE* bytes, size_t size, std::vector<BYTE>& out) {
    out.clear();
    z_stream z{};
    const int init = deflateInit(&z, Z_DEFAULT_COMPRESSION);
    if (init != Z_OK) {
        return init == Z_MEM_ERROR ? E_OUTOFMEMORY : E_FAIL;
    }
    try {
        out.resize(deflateBound(&z, static_cast<uLong>(size)));
    } catch (const std::bad_alloc&) {
        deflateEnd(&z);
        return E_OUTOFMEMORY;
    }
    z.next_in = const_cast<BYTE*>(bytes);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(rc == Z_STREAM_END ? z.total_out : 0);
    deflateEnd(&z);
    return rc == Z_STREAM_END ? S_OK : E_FAIL;
}

} // namespace

CPDFExport::CPDFExport()
    : pageRecords(nullptr), firstExtraObject(0), nextObjectNumber(0), currentPage(0),
      backgroundColor(0xFFFFFF), contentBuffer(new (std::nothrow) BYTE[kContentBufferSize]),
      deflateBuffer(new (std::nothrow) BYTE[kDeflateBufferSize]), contentWritePos(contentBuffer),
      contentUsed(0), contentBufferSize(kContentBufferSize), deflateBufferSize(kDeflateBufferSize),
      xrefOffset(0), fixedObjectOffsets{}, zstream{}, pageBox{}, currentColor{}, lineWidth(0.0), drawMode(13),
      clipOpen(0), drawModesEnabled(0), firstPageObject(0), ocgOffsets(nullptr), firstOcgObject(0),
      markedContentOpen(0), textEnabled(1), outputPath{}, pdfaPart(0), monoCompression(1), userUnitSet(0),
      userUnit(1), contentOpen_(false), flateReady_(false), documentEnded_(false),
      writeResult_(S_OK), strokeColor_{}, clipStrokeColor_{}, groupCount_(0), created_{} {
    pointsPerInch = 72;
    pageCount = 0;
    pageBoxKnown = 0;
    exportKind = 1;
}

// Releases the page records even if the document was never ended. The arrays and bitmaps come from
// new[], but the three annotation strings are released with free, so code that fills them has to
// allocate them with malloc or a relative of it.
CPDFExport::~CPDFExport() {
    if (flateReady_) {
        deflateEnd(&zstream);
    }
    if (pageRecords != nullptr) {
        // The loop runs to pageCount, so pageCount must not exceed the number of records that
        // BeginDocument allocated.
        for (int32_t p = 0; p < pageCount; ++p) {
            PageRecord& page = pageRecords[p];
            for (int32_t i = 0; page.images != nullptr && i < page.imageCount; ++i) {
                delete[] page.images[i].dib;
            }
            delete[] page.images;
            for (int32_t i = 0; page.annotations != nullptr && i < page.annotationCount; ++i) {
                AnnotationRecord& a = page.annotations[i];
                delete[] a.vertices;
                std::free(a.author);
                std::free(a.name);
                std::free(a.contents);
            }
            delete[] page.annotations;
        }
        delete[] pageRecords;
    }
    delete[] contentBuffer;
    delete[] deflateBuffer;
    delete[] ocgOffsets;
}

// Writes straight to the output stream, with no buffer in between. That is why StreamPosition can
// be asked for an object's offset just before its first bytes are written.
void CPDFExport::WriteOut(const void* bytes, size_t length) {
    // Once the stream has failed the document cannot be whole: the rest is not written, and
    // EndDocument tells the caller.
    while (length > 0 && SUCCEEDED(writeResult_)) {
        // IStream::Write takes a 32-bit count while length is a size_t, so long data goes out in
        // pieces of at most 1 GiB: 2.5 GiB becomes calls of 1, 1 and 0.5 GiB.
        const ULONG piece = length > 0x40000000u ? 0x40000000u : static_cast<ULONG>(length);
        ULONG written = 0;
        const HRESULT hr = stream->Write(bytes, piece, &written);
        if (FAILED(hr)) {
            // The first error is kept and ends this loop. Later calls skip theirs, so callers
            // inside the class need not check each write.
            writeResult_ = hr;
        } else if (written != piece) {
            // A call that reports success but took fewer bytes counts as a failure too, because
            // the offsets of later objects depend on complete writes.
            writeResult_ = STG_E_WRITEFAULT;
        }
        bytes = static_cast<const BYTE*>(bytes) + piece;
        length -= piece;
    }
}

void CPDFExport::WriteOut(const std::string& text) {
    WriteOut(text.data(), text.size());
}

uint64_t CPDFExport::StreamPosition() {
    // After a failure nothing is written, so no offset is needed any more.
    if (FAILED(writeResult_)) {
        return 0;
    }
    LARGE_INTEGER zero{};
    ULARGE_INTEGER position{};
    const HRESULT hr = stream->Seek(zero, STREAM_SEEK_CUR, &position);
    if (FAILED(hr)) {
        // Without its offsets the cross-reference table would point into nowhere.
        Fail(hr);
        return 0;
    }
    if (position.QuadPart > kLargestOffset) {
        Fail(E_FAIL);
        return 0;
    }
    return position.QuadPart;
}

void CPDFExport::Fail(HRESULT hr) {
    if (SUCCEEDED(writeResult_) && FAILED(hr)) {
        writeResult_ = hr;
    }
}

bool CPDFExport::AllFinite(const double* values, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (!std::isfinite(values[i])) {
            return false;
        }
    }
    return true;
}

void CPDFExport::StorePageBox(double x0, double y0, double x1, double y1) {
    const double box[4] = {x0, y0, x1, y1};
    if (!AllFinite(box, 4)) {
        // The library back end's default page, A4 in points.
        pageBox[0] = 0.0;
        pageBox[1] = 0.0;
        pageBox[2] = 595.2756;
        pageBox[3] = 841.8898;
        return;
    }
    std::memcpy(pageBox, box, sizeof(pageBox));
}

// Has to be called before BeginDocument. The flag decides whether objects 9 and 10 exist, and with
// them the numbers of the layers and pages. Setting it later would add two entries to the
// cross-reference table for objects that were not written, shifting those after them.
HRESULT CPDFExport::EnableDrawModes() {
    drawModesEnabled = 1;
    return S_OK;
}

HRESULT CPDFExport::BeginDocument(IStream* output, double x0, double y0, double x1, double y1,
                                  int32_t pages) {
    // One writer makes one document: its page table and numbering cannot be begun twice.
    if (pageRecords != nullptr || documentEnded_) {
        return E_UNEXPECTED;
    }
    if (FAILED(CExport::BeginDocument(output, x0, y0, x1, y1, pages))) {
        return E_FAIL;
    }
    // PDF/A-1 allows no transparency: no blend states, no page groups, no annotation opacity.
    if (pdfaPart == 1) {
        drawModesEnabled = 0;
    }
    // The first content stream belongs to page 0, so a document announces at least one page;
    // and every page takes three object numbers, which must stay within what readers handle.
    const int64_t first = (drawModesEnabled ? 11 : 9) + static_cast<int64_t>(layerCount);
    if (pages < 1 || first + 3 * static_cast<int64_t>(pages) > kMaxObjectNumber) {
        return E_INVALIDARG;
    }
    if (contentBuffer == nullptr || deflateBuffer == nullptr) {
        return E_OUTOFMEMORY;
    }
    pageRecords = new (std::nothrow) PageRecord[static_cast<size_t>(pages)]();
    if (pageRecords == nullptr) {
        return E_OUTOFMEMORY;
    }
    if (layerCount > 0) {
        ocgOffsets = new (std::nothrow) uint64_t[static_cast<size_t>(layerCount)]();
        if (ocgOffsets == nullptr) {
            delete[] pageRecords;
            pageRecords = nullptr;
            return E_OUTOFMEMORY;
        }
    }
    groupCount_ = layerCount;
    StorePageBox(x0, y0, x1, y1);
    firstPageObject = firstOcgObject = drawModesEnabled ? 11 : 9;
    if (pdfaPart == 1 || pdfaPart == 2) {
        textEnabled = 0;
    }
    GetSystemTime(&created_);

    static const char header[] = "%PDF-1.6\n%\xE2\xE3\xCF\xD3\r\n";
    WriteOut(header, sizeof(header) - 1);

    // 1: the Catalog, with the optional-content groups of the layers.
    fixedObjectOffsets[0] = StreamPosition();
    WriteOut("1 0 obj\r\n");
    WriteOut("<<\r\n");
    WriteOut(CatalogTypeLine());
    WriteOut("/Pages 3 0 R\r\n");
    WriteOut("/Outlines 2 0 R\r\n");
    if (layerCount != 0) {
        std::string groups;
        for (int32_t i = 0; i < layerCount; ++i) {
            groups += PdfFormat(i == 0 ? "%d 0 R" : " %d 0 R", firstOcgObject + i);
        }
        WriteOut("/OCProperties\r\n");
        WriteOut("<< /OCGs [");
        WriteOut(groups);
        WriteOut("]\r\n");
        WriteOut("/D <</Name (Layers) /BaseState /ON /Order [");
        WriteOut(groups);
        WriteOut("] >>\r\n");
        WriteOut(">>\r\n");
        firstPageObject += layerCount;
    }
    WriteOut(">>\r\n");
    WriteOut("endobj\r\n");

    // 2: the (empty) outline.
    fixedObjectOffsets[1] = StreamPosition();
    WriteOut("2 0 obj\r\n");
    WriteOut("<<\r\n");
    WriteOut("/Type /Outlines\r\n");
    WriteOut("/Count 0\r\n");
    WriteOut(">>\r\n");
    WriteOut("endobj\r\n");

    // 3: the page tree; every page's number is fixed now, before the page is drawn.
    fixedObjectOffsets[2] = StreamPosition();
    WriteOut("3 0 obj\r\n");
    WriteOut("<<\r\n");
    WriteOut("/Type /Pages \r\n");
    WriteOut(PdfFormat("/Count %d\r\n", pageCount));
    WriteOut("/Kids [");
    std::string kids;
    for (int32_t p = 0; p < pageCount; ++p) {
        pageRecords[p].objectNumber = firstPageObject + 3 * p;
        kids += PdfFormat("%d 0 R ", pageRecords[p].objectNumber);
    }
    WriteOut(kids);
    WriteOut("]\r\n");
    WriteOut(">>\r\n");
    WriteOut("endobj\r\n");
    firstExtraObject = nextObjectNumber = firstPageObject + 3 * pageCount;

    // 4: the procedure sets.
    fixedObjectOffsets[3] = StreamPosition();
    WriteOut("4 0 obj\r\n");
    WriteOut("[/PDF /Text /ImageC ]\r\n");
    WriteOut("endobj\r\n");

    // 5: the document information.
    fixedObjectOffsets[4] = StreamPosition();
    WriteInformation();

    // 6: the font of the text elements, or a placeholder that keeps the numbering.
    fixedObjectOffsets[5] = StreamPosition();
    if (textEnabled) {
        WriteOut("6 0 obj\r\n");
        WriteOut("<<\r\n");
        WriteOut("/Type /Font\r\n");
        WriteOut("/Subtype /TrueType\r\n");
        WriteOut("/Name /F1\r\n");
        WriteOut("/BaseFont /Helvetica\r\n");
        WriteOut("/Encoding /WinAnsiEncoding\r\n");
        WriteOut(">>\r\n");
        WriteOut("endobj\r\n");
    } else {
        WriteOut("6 0 obj\r\n");
        WriteOut("64\r\n");
        WriteOut("endobj\r\n");
    }

    // 7: the XMP metadata of a PDF/A document, or a placeholder.
    fixedObjectOffsets[6] = StreamPosition();
    WriteMetadataObject();

    // 8: the sRGB profile, which the pages' /CS0 colour space refers to.
    fixedObjectOffsets[7] = StreamPosition();
    WriteProfileObject();

    // 9 and 10: the blend modes of the draw modes.
    if (drawModesEnabled) {
        fixedObjectOffsets[8] = StreamPosition();
        WriteOut("9 0 obj\r\n<< /Type /ExtGState\r\n/BM /Darken\r\n>>\r\nendobj\r\n");
        fixedObjectOffsets[9] = StreamPosition();
        WriteOut("10 0 obj\r\n<< /Type /ExtGState\r\n/BM /Normal\r\n>>\r\nendobj\r\n");
    }

    // The optional-content groups, one per layer record.
    for (int32_t i = 0; i < layerCount; ++i) {
        ocgOffsets[i] = StreamPosition();
        WriteOut(PdfFormat("%d 0 obj\r\n", firstOcgObject + i));
        WriteOut("<< /Type /OCG\r\n");
        WriteOut(PdfFormat("/Name (%s) >>\r\n", PdfLiteralBody(layers[i].name).c_str()));
        WriteOut("endobj\r\n");
    }

    currentPage = 0;
    OpenContentStream();
    return S_OK;
}

// Writes object 5. Property names become PDF names and values literal strings, so each goes
// through its own escaping before it reaches the file.
void CPDFExport::WriteInformation() {
    WriteOut("5 0 obj\r\n");
    WriteOut("<<\r\n");
    WriteOut(PdfFormat("/Producer (%s)\r\n", kProducer));
    for (int i = 0; i < customProperties.GetSize(); ++i) {
        const std::string name = PdfNameBody(customProperties.GetKeyAt(i).GetString());
        const std::string value = PdfLiteralBody(customProperties.GetValueAt(i).GetString());
        WriteOut(PdfFormat("/%s (%s)\r\n", name.c_str(), value.c_str()));
    }
    // created_ was filled by GetSystemTime, which returns UTC, hence the fixed offset of +00'00'.
    WriteOut(PdfFormat("/CreationDate (D:%04d%02d%02d%02d%02d%02d+00'00')\r\n", created_.wYear,
                       created_.wMonth, created_.wDay, created_.wHour, created_.wMinute, created_.wSecond));
    WriteOut(">>\r\n");
    WriteOut("endobj\r\n");
}

void CPDFExport::WriteProfileObject() {
    // The module carries the profile uncompressed; it is compressed for the file here. Without
    // the resource the object is still written, with no data, so that the numbering holds.
    std::vector<BYTE> compressed;
    const HINSTANCE instance = KvGetResourceInstance();
    if (HRSRC info = FindResourceW(instance, MAKEINTRESOURCEW(kProfileResource), kProfileResourceType)) {
        if (HGLOBAL resource = LoadResource(instance, info)) {
            const void* bytes = LockResource(resource);
            const DWORD size = SizeofResource(instance, info);
            if (bytes != nullptr && size > 0) {
                // A profile that cannot be compressed leaves the output intent without its
                // profile: the document fails.
                Fail(Compress(static_cast<const BYTE*>(bytes), size, compressed));
            }
        }
    }
    WriteOut("8 0 obj\r\n");
    if (compressed.empty()) {
        WriteOut("<</Length 0/N 3>>stream\r\n");
    } else {
        WriteOut(PdfFormat("<</Filter/FlateDecode/Length %d/N 3>>stream\r\n",
                           static_cast<int>(compressed.size())));
        WriteOut(compressed.data(), compressed.size());
    }
    WriteOut("\r\nendstream\r\n");
    WriteOut("endobj\r\n");
}

HRESULT CPDFExport::BeginPage(double x0, double y0, double x1, double y1) {
    // All four zero: the page keeps the box it has.
    if (x0 == 0.0 && y0 == 0.0 && x1 == 0.0 && y1 == 0.0) {
        return S_OK;
    }
    StorePageBox(x0, y0, x1, y1);
    return S_OK;
}

// Ends the current page and opens the next one's content stream, so callers have no separate call
// to start drawing. After the last page no stream is opened, and a further call fails.
HRESULT CPDFExport::EndPage() {
    if (pageRecords == nullptr) {
        return E_FAIL;
    }
    // Every announced page has been ended already: there is no record left to end.
    if (currentPage >= pageCount || !contentOpen_) {
        return E_FAIL;
    }
    // Must come first: the objects written below cannot stand inside an open content stream.
    CloseContentStream();
    // The page's annotations, images and patterns take their numbers in this order.
    WritePageAnnotations();
    const HRESULT images = WritePageImages();
    if (FAILED(images)) {
        return images;
    }
    WritePagePatterns();
    // Comes after the other three because it refers to the numbers they took. Nothing may take a
    // number between WritePagePatterns and this call, since the pattern numbers are counted back
    // from nextObjectNumber.
    WritePageObject();
    ++currentPage;
    if (currentPage < pageCount) {
        OpenContentStream();
    }
    pageBoxKnown = 0;
    return S_OK;
}

// Writes the page under the number that /Kids already announced. Its resources can be complete
// because the page's content and images are finished by now.
void CPDFExport::WritePageObject() {
    PageRecord& page = pageRecords[currentPage];
    page.pageOffset = StreamPosition();
    WriteOut(PdfFormat("%d 0 obj\r\n", page.objectNumber));
    WriteOut("<<\r\n");
    WriteOut("/Type /Page\r\n");
    WriteOut("/Parent 3 0 R\r\n");
    if (page.annotationCount > 0) {
        std::string annots = "/Annots [";
        for (int32_t i = 0; i < page.annotationCount; ++i) {
            annots += PdfFormat("%d 0 R ", page.annotations[i].objectNumber);
        }
        WriteOut(annots + "]\r\n");
    }
    WriteOut("/Resources <<\r\n");
    if (textEnabled) {
        WriteOut("/Font <</F1 6 0 R>>\r\n");
    }
    if (page.patternCount > 0) {
        WriteOut("/Pattern <<\r\n");
        for (int32_t i = 0; i < page.patternCount; ++i) {
            // The patterns took the last two numbers each, resources then pattern.
            WriteOut(PdfFormat("/P%d %d 0 R\r\n", i + 1, nextObjectNumber - 2 * (page.patternCount - i) + 1));
        }
        WriteOut(">>\r\n");
    }
    WriteOut("/ProcSet 4 0 R\r\n");
    if (page.imageCount > 0) {
        WriteOut("/XObject <<\r\n");
        for (int32_t i = 0; i < page.imageCount; ++i) {
            WriteOut(PdfFormat("/im%d %d 0 R\r\n", page.images[i].index, page.images[i].objectNumber));
        }
        WriteOut(">>\r\n");
    }
    if (drawModesEnabled) {
        WriteOut("/ExtGState << /GS1 9 0 R\r\n");
        WriteOut("              /GS2 10 0 R\r\n");
        WriteOut(">>\r\n");
    }
    WriteOut("/ColorSpace << /CS0 [/Indexed /DeviceRGB 255 8 0 R] >>\r\n");
    if (groupCount_ > 0) {
        WriteOut("/Properties <<\r\n");
        // The page lists all groups, whether its content uses them or not. /OC1 is the first
        // layer, so with firstOcgObject at 11, /OC2 refers to object 12.
        for (int32_t i = 0; i < groupCount_; ++i) {
            WriteOut(PdfFormat("/OC%d %d 0 R\r\n", i + 1, firstOcgObject + i));
        }
        WriteOut(">>\r\n");
    }
    WriteOut(">>\r\n");
    const int32_t bx0 = TruncateToInt32(pageBox[0]);
    const int32_t by0 = TruncateToInt32(pageBox[1]);
    // Adding 0.9 before truncating widens the box to the next whole unit unless the fraction is
    // below 0.1: 595.28 becomes 596, while 595.05 stays 595.
    const int32_t bx1 = TruncateToInt32(pageBox[2] + 0.9);
    const int32_t by1 = TruncateToInt32(pageBox[3] + 0.9);
    WriteOut(PdfFormat("/MediaBox [ %d %d %d %d ]\r\n", bx0, by0, bx1, by1));
    WriteOut(PdfFormat("/CropBox [ %d %d %d %d ]\r\n", bx0, by0, bx1, by1));
    if (userUnitSet) {
        WriteOut(PdfFormat("/UserUnit %d\r\n", userUnit));
    }
    if (drawModesEnabled) {
        WriteOut("/Group << /S /Transparency /CS /DeviceRGB /I true >>\r\n");
    }
    // The content stream has the second of the page's three reserved numbers.
    WriteOut(PdfFormat("/Contents %d 0 R\r\n", page.objectNumber + 1));
    WriteOut(">>\r\n");
    WriteOut("endobj\r\n");
}

HRESULT CPDFExport::EndDocument() {
    if (pageRecords == nullptr || documentEnded_) {
        return E_FAIL;
    }
    // Pages announced but never ended are ended here, empty, so that every page that /Kids
    // lists exists in the file.
    while (currentPage < pageCount && contentOpen_) {
        if (FAILED(EndPage())) {
            break;
        }
    }
    documentEnded_ = true;

    xrefOffset = StreamPosition();
    const int32_t entries = nextObjectNumber;
    std::string table;
    table.reserve(static_cast<size_t>(entries) * 20 + 32);
    table += "xref\r\n";
    table += PdfFormat("0 %d\r\n", entries);
    table += "0000000000 65535 f\r\n";
    auto entry = [&table](uint64_t offset) {
        table += PdfFormat("%010llu 00000 n\r\n", static_cast<unsigned long long>(offset));
    };
    for (int i = 0; i < 8; ++i) {
        entry(fixedObjectOffsets[i]);
    }
    if (drawModesEnabled) {
        entry(fixedObjectOffsets[8]);
        entry(fixedObjectOffsets[9]);
    }
    for (int32_t i = 0; i < groupCount_; ++i) {
        entry(ocgOffsets[i]);
    }
    for (int32_t p = 0; p < pageCount; ++p) {
        entry(pageRecords[p].pageOffset);
        entry(pageRecords[p].contentOffset);
        entry(pageRecords[p].lengthOffset);
    }
    // What the pages added when they ended, in the order their numbers were handed out.
    for (int32_t p = 0; p < pageCount; ++p) {
        const PageRecord& page = pageRecords[p];
        for (int32_t i = 0; page.annotations != nullptr && i < page.annotationCount; ++i) {
            entry(page.annotations[i].offset);
            if (page.annotations[i].appearanceOffset != 0) {
                entry(page.annotations[i].appearanceOffset);
            }
        }
        for (int32_t i = 0; page.images != nullptr && i < page.imageCount; ++i) {
            entry(page.images[i].imageOffset);
            entry(page.images[i].lengthOffset);
            if (page.images[i].paletteOffset != 0) {
                entry(page.images[i].paletteOffset);
            }
        }
        for (int32_t i = 0; i < page.patternCount; ++i) {
            entry(page.patterns[i].resourcesOffset);
            entry(page.patterns[i].patternOffset);
        }
    }
    WriteOut(table);

    WriteOut("trailer\r\n");
    WriteOut("<<\r\n");
    WriteOut(PdfFormat("/Size %d\r\n", entries));
    WriteOut("/Root 1 0 R\r\n");
    WriteOut("/Info 5 0 R\r\n");
    UUID id{};
    UuidCreate(&id);
    const std::string hex =
        PdfFormat("%08X%04X%04X%02X%02X%02X%02X%02X%02X%02X%02X", id.Data1, id.Data2, id.Data3, id.Data4[0],
                  id.Data4[1], id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6], id.Data4[7]);
    WriteOut(PdfFormat("/ID [ <%s> <%s> ]\r\n", hex.c_str(), hex.c_str()));
    WriteOut(">>\r\n");
    WriteOut("startxref\r\n");
    WriteOut(PdfFormat("%llu\r\n", static_cast<unsigned long long>(xrefOffset)));
    WriteOut("%%EOF\r\n");
    const HRESULT ended = CExport::EndDocument();
    return FAILED(writeResult_) ? writeResult_ : ended;
}
