// Markups: in markup mode polylines and polygons are not drawn but kept as annotation records of
// the page, written as /PolyLine and /Polygon annotations when the page ends.
#include "CPDFExport.h"
#include "PdfText.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace {

// A heap copy that the record owns (freed with free); null when it cannot be made.
char* CopyText(const char* text) {
    // Null stays null, which later makes WritePageAnnotations leave out the /Contents entry
    // instead of writing an empty one.
    if (text == nullptr) {
        return nullptr;
    }
    const size_t n = std::strlen(text);
    char* copy = static_cast<char*>(std::malloc(n + 1));
    if (copy != nullptr) {
        std::memcpy(copy, text, n + 1);
    }
    return copy;
}

// The fixed fields of the base are zero-terminated; one that is not is read to its end only.
char* CopyField(const char* field, size_t size) {
    // strnlen stops at the field's end, so a 32-byte field without a terminator gives n = 32 and a
    // 33-byte copy whose last byte is the added zero.
    const size_t n = strnlen(field, size);
    char* copy = static_cast<char*>(std::malloc(n + 1));
    if (copy != nullptr) {
        std::memcpy(copy, field, n);
        copy[n] = '\0';
    }
    return copy;
}

// Half the annotations' border width of 1.
const double kAppearanceMargin = 0.5;

} // namespace

// Hands out the next free record of the open page, zeroed and already counted in annotationCount.
// The pointer holds only until a later call grows the array, so fill the record before asking for
// another. Null means that no page content is open or that memory ran out; the existing records
// are then untouched.
AnnotationRecord* CPDFExport::AddAnnotation() {
    if (pageRecords == nullptr || !contentOpen_ || currentPage < 0 || currentPage >= pageCount) {
        return nullptr;
    }
    PageRecord& page = pageRecords[currentPage];
    // Grows by 50 while one slot is still free: the first call goes from 0 to 50, and with 49
    // records in use 50 - 49 = 1 already triggers the step to 100.
    if (page.annotationCapacity - page.annotationCount <= 1) {
        // Keeps the addition below from overflowing int32_t.
        if (page.annotationCapacity > std::numeric_limits<int32_t>::max() - 50) {
            return nullptr;
        }
        const int32_t capacity = page.annotationCapacity + 50;
        AnnotationRecord* grown = new (std::nothrow) AnnotationRecord[static_cast<size_t>(capacity)]();
        if (grown == nullptr) {
            return nullptr;
        }
        // The first growth has no old array, and memcpy must not be given a null source.
        if (page.annotations != nullptr) {
            // Only pointer values are copied, so the texts and vertices stay where they are and
            // now belong to the records in the new array.
            std::memcpy(grown, page.annotations,
                        sizeof(AnnotationRecord) * static_cast<size_t>(page.annotationCount));
        }
        delete[] page.annotations;
        page.annotations = grown;
        page.annotationCapacity = capacity;
    }
    AnnotationRecord* record = &page.annotations[page.annotationCount];
    *record = AnnotationRecord{};
    ++page.annotationCount;
    return record;
}

void CPDFExport::FillAnnotationFromMarkup(AnnotationRecord* record) {
    if (record == nullptr) {
        return;
    }
    record->author = CopyField(markupAuthor, sizeof(markupAuthor));
    if (markupName[0] != '\0') {
        record->name = CopyField(markupName, sizeof(markupName));
    }
    if (markupContents != nullptr) {
        record->contents = CopyText(markupContents);
    }
    record->date = markupDate;
    record->red = currentColor[0];
    record->green = currentColor[1];
    record->blue = currentColor[2];
    // Opacity belongs to the draw modes; a document without them (PDF/A-1 has none) keeps every
    // annotation opaque.
    record->transparent = drawModesEnabled && drawMode != 13 ? 1 : 0;
}

// Keeps a shape as an annotation instead of drawing it. When *recorded is false and the result is
// S_OK, the caller still has to draw the path itself. Points are x, y pairs, so count is the
// number of points and not of doubles.
HRESULT CPDFExport::RecordMarkupShape(const double* points, int32_t count, int32_t type, bool* recorded) {
    *recorded = false;
    if (points == nullptr || count < 1) {
        return E_INVALIDARG;
    }
    AnnotationRecord* record = AddAnnotation();
    if (record == nullptr) {
        return S_OK; // drawn as a path instead
    }
    *recorded = true;
    // Three points need 2 * 3 = 6 doubles. The record owns this copy, so the caller's array may go
    // away afterwards.
    record->vertices = new (std::nothrow) double[2 * static_cast<size_t>(count)];
    if (record->vertices == nullptr) {
        // A record without vertices has nothing to show: it is withdrawn again.
        --pageRecords[currentPage].annotationCount;
        return E_OUTOFMEMORY;
    }
    std::memcpy(record->vertices, points, sizeof(double) * 2 * static_cast<size_t>(count));
    record->vertexCount = count;
    // Type 0 is a polyline; any other value is stored as 1 and written as a polygon.
    if (type == 0) {
        FillAnnotationFromMarkup(record);
        record->width = lineWidth;
        record->type = 0;
    } else {
        record->width = 1.0;
        record->type = 1;
        FillAnnotationFromMarkup(record);
    }
    return S_OK;
}

HRESULT CPDFExport::WritePageAnnotations() {
    if (pageRecords == nullptr || currentPage < 0 || currentPage >= pageCount) {
        return E_FAIL;
    }
    PageRecord& page = pageRecords[currentPage];
    // PDF/A wants every annotation to bring its own appearance; it follows the annotation.
    const bool appearance = pdfaPart == 1 || pdfaPart == 2;
    for (int32_t i = 0; page.annotations != nullptr && i < page.annotationCount; ++i) {
        AnnotationRecord& a = page.annotations[i];
        a.offset = StreamPosition();
        a.objectNumber = nextObjectNumber++;
        WriteOut(PdfFormat("%d 0 obj\r\n", a.objectNumber));
        WriteOut("<<\r\n");
        WriteOut("/Type /Annot\r\n");
        // Printed with the page: markups are part of what the drawing shows.
        WriteOut("/F 4\r\n");
        // An author whose copy failed is written as an empty text.
        WriteOut(PdfFormat("/T(%s)\r\n", PdfLiteralBody(a.author).c_str()));
        WriteOut(PdfFormat("/M(D:%04d%02d%02d%02d%02d%02d+00'00')\r\n", a.date.wYear, a.date.wMonth,
                           a.date.wDay, a.date.wHour, a.date.wMinute, a.date.wSecond));
        if (a.name != nullptr) {
            WriteOut(PdfFormat("/NM(%s)\r\n", PdfLiteralBody(a.name).c_str()));
        }
        if (a.contents != nullptr) {
            WriteOut(PdfFormat("/Contents(%s)\r\n", PdfLiteralBody(a.contents).c_str()));
        }
        double minX = 0, minY = 0, maxX = 0, maxY = 0;
        for (int32_t v = 0; a.vertices != nullptr && v < a.vertexCount; ++v) {
            const double x = a.vertices[2 * v], y = a.vertices[2 * v + 1];
            if (v == 0 || x < minX) {
                minX = x;
            }
            if (v == 0 || y < minY) {
                minY = y;
            }
            if (v == 0 || x > maxX) {
                maxX = x;
            }
            if (v == 0 || y > maxY) {
                maxY = y;
            }
        }
        // An appearance is drawn within the rectangle: it takes in the half of the line's width
        // that lies outside the vertices.
        if (appearance) {
            minX -= kAppearanceMargin;
            minY -= kAppearanceMargin;
            maxX += kAppearanceMargin;
            maxY += kAppearanceMargin;
        }
        const std::string rect = PdfFormat("/Rect[%4.4f %4.4f %4.4f %4.4f]\r\n", minX, minY, maxX, maxY);
        if (a.type == 0) {
            WriteOut("/Subtype /PolyLine\r\n");
            WriteOut(rect);
            WriteOut("/Subj(Polygonal Line)\r\n");
            WriteOut(PdfFormat("/C[%1.1f %1.1f %1.1f]\r\n", a.red / 255.0, a.green / 255.0, a.blue / 255.0));
        } else {
            WriteOut("/Subtype /Polygon\r\n");
            if (a.transparent) {
                WriteOut("/CA 0.505005\r\n");
            }
            WriteOut(rect);
            WriteOut("/Subj(Polygon)\r\n");
            WriteOut(PdfFormat("/IC[%1.1f %1.1f %1.1f]\r\n", a.red / 255.0, a.green / 255.0, a.blue / 255.0));
        }
        std::string vertices = "/Vertices[";
        for (int32_t v = 0; a.vertices != nullptr && v < a.vertexCount; ++v) {
            vertices +=
                PdfFormat(v == 0 ? "%4.4f %4.4f" : " %4.4f %4.4f", a.vertices[2 * v], a.vertices[2 * v + 1]);
        }
        vertices += "]\r\n";
        WriteOut(vertices);
        if (appearance) {
            WriteOut(PdfFormat("/AP << /N %d 0 R >>\r\n", a.objectNumber + 1));
        }
        WriteOut(">>\r\n");
        WriteOut("endobj\r\n");
        if (appearance) {
            const double bounds[4] = {minX, minY, maxX, maxY};
            WriteAnnotationAppearance(a, bounds);
            ++nextObjectNumber;
        }
    }
    return S_OK;
}

void CPDFExport::WriteAnnotationAppearance(AnnotationRecord& a, const double bounds[4]) {
    // What a reader draws for the annotation itself: a polyline stroked in its colour with the
    // annotation's border width of 1, a polygon filled with its interior colour.
    const double red = a.red / 255.0, green = a.green / 255.0, blue = a.blue / 255.0;
    std::string data = "q\r\n";
    data += a.type == 0 ? PdfFormat("%1.3f %1.3f %1.3f RG\r\n1 w\r\n1 J\r\n1 j\r\n", red, green, blue)
                        : PdfFormat("%1.3f %1.3f %1.3f rg\r\n", red, green, blue);
    for (int32_t v = 0; a.vertices != nullptr && v < a.vertexCount; ++v) {
        data += PdfFormat(v == 0 ? "%4.4f %4.4f m\r\n" : "%4.4f %4.4f l\r\n", a.vertices[2 * v],
                          a.vertices[2 * v + 1]);
    }
    if (a.vertexCount > 0) {
        data += a.type == 0 ? "S\r\n" : "h\r\nf\r\n";
    }
    data += "Q\r\n";
    a.appearanceOffset = StreamPosition();
    WriteOut(PdfFormat("%d 0 obj\r\n", a.objectNumber + 1));
    WriteOut(PdfFormat("<< /Type /XObject /Subtype /Form /BBox [%4.4f %4.4f %4.4f %4.4f] "
                       "/Resources << /ProcSet [/PDF] >> /Length %d >>\r\n",
                       bounds[0], bounds[1], bounds[2], bounds[3], static_cast<int>(data.size())));
    WriteOut("stream\r\n");
    WriteOut(data);
    WriteOut("endstream\r\n");
    WriteOut("endobj\r\n");
}
