// CPDFExport: the back end that writes PDF 1.6 syntax itself, object by object, straight into
// the host's output stream. The document-level objects are written when the document begins,
// each page's content stream (Flate-compressed through zlib), its length object and its page
// object as the page goes, and the cross-reference table and trailer when the document ends.
//
// It is the static library kvpdfwriter and uses zlib for its streams and the JBIG2 encoder
// (kvjbig2) for bi-level images. The filter library links it, since the page set-up gives a large
// page its user unit as it does the library back end's, but no host call selects it: CreateDocument
// always makes the library back end. One writer makes one document (a second BeginDocument is
// E_UNEXPECTED).
//
// Object numbers of a document:
//   1 Catalog, 2 Outlines, 3 Pages, 4 procedure sets, 5 document information, 6 font /F1 (or a
//   placeholder), 7 metadata (a placeholder outside PDF/A), 8 sRGB profile stream, 9 and 10 the
//   ExtGStates /GS1 (darken) and /GS2 (normal) when draw modes are enabled (never under
//   PDF/A-1); then one optional-content group per layer record; then three numbers per
//   announced page (page object, content stream, length object); then, page by page, the objects
//   that a page adds when it ends (its annotations, each followed by its appearance stream in a
//   PDF/A document, its images, its patterns).
//
// Every offset and stream length is kept in 64 bits; a file whose offsets outgrow the
// cross-reference table's ten digits fails EndDocument, as a failed write or Seek does.
#pragma once

#include "CExport.h"

#include <zlib.h>

#include <cstdint>
#include <string>

// One image of a page, kept until the page ends.
struct ImageRecord {
    int32_t dibSize;
    BYTE* dib; // owned copy of the packed DIB; null once the image object is written
    int32_t index;
    BOOL imageMask;
    BOOL transparent;
    int32_t objectNumber; // image; its length object follows, then its palette object
    uint64_t imageOffset;
    uint64_t lengthOffset;
    uint64_t paletteOffset; // 0: the image has no palette object
};

// One markup shape of a page, written as an annotation when the page ends.
struct AnnotationRecord {
    uint64_t offset;
    int32_t objectNumber; // annotation; its appearance stream follows when it has one
    int32_t type;         // 0 polyline, 1 polygon
    BYTE red, green, blue;
    BYTE transparent;
    SYSTEMTIME date;
    double width;
    char* author;   // owned
    char* name;     // owned; null when empty
    char* contents; // owned; null when none
    int32_t vertexCount;
    double* vertices;          // owned, vertexCount (x, y) pairs
    uint64_t appearanceOffset; // 0: the annotation has no appearance stream object
};

// One tiling pattern of a page.
struct PatternRecord {
    int32_t width;
    int32_t height;
    int32_t tileImage; // index of the tile's image record
    uint64_t resourcesOffset;
    uint64_t patternOffset;
};

// One announced page: its numbers, the offsets of its objects and what it adds when it ends.
struct PageRecord {
    int32_t objectNumber; // page object; content stream + 1, length object + 2
    uint64_t pageOffset;
    uint64_t contentOffset;
    uint64_t streamLength; // compressed bytes written so far for the stream being written
    uint64_t lengthOffset;
    int32_t imageCount;
    int32_t imageCapacity;
    ImageRecord* images;
    int32_t annotationCount;
    int32_t annotationCapacity;
    AnnotationRecord* annotations;
    int32_t patternCount;
    PatternRecord patterns[64];
};

class CPDFExport : public CExport {
public:
    CPDFExport();
    ~CPDFExport() override;

    // BeginDocument writes the header and the document-level objects. With pdfaPart 1 it turns the
    // draw modes off (PDF/A-1 has no transparency); with pdfaPart 1 or 2 it turns text off (no
    // font, no text elements), and the Catalog gets /Metadata and a GTS_PDFA1 sRGB output intent
    // over object 8, object 7 an XMP packet (a fixed template filled in one pass with the dates,
    // the output file name as title, two UUIDs and the part, conformance B). At least one page, and
    // the pages' numbers within kMaxObjectNumber (else E_INVALIDARG). A box with a value that is
    // not finite becomes A4.
    //
    // EndDocument ends the announced pages that were not ended (empty), writes the classic
    // cross-reference table in the order the numbers were handed out, and the trailer with /Size,
    // /Root, /Info and one new UUID twice as /ID. It returns the document's first failure: a failed
    // or short write, a failed Seek, an offset beyond the table's ten digits, a deflate stream that
    // cannot be set up or finished, a profile that cannot be compressed.
    HRESULT BeginDocument(IStream* stream, double x0, double y0, double x1, double y1,
                          int32_t pageCount) override;
    HRESULT EndDocument() override;
    // The page object holds /Annots, the resources (/F1, /P<n> patterns, the procedure sets, /im<n>
    // images, /GS1 and /GS2, a /CS0 colour space, /OC<n> properties), integer media and crop boxes
    // (lower corner truncated, upper corner + 0.9 truncated, values clamped to 32 bits; a box that
    // is not finite becomes A4), /UserUnit when one was set, a transparency group with draw modes,
    // and /Contents. BeginPage with four zeros keeps the box. At the page end an open clip is
    // restored and open marked content ended.
    HRESULT EndPage() override;
    HRESULT BeginPage(double x0, double y0, double x1, double y1) override;
    // Colours RG/rg in three decimals (a colour within 30 of the white background becomes its
    // complement when substituteNearWhite is set), width w, draw mode 9 /GS1 gs, others /GS2 gs
    // (only with draw modes), the four dash styles, coordinates in two decimals; a call with a
    // number that is not finite writes nothing and is E_INVALIDARG. Polyline strokes, Polygon
    // fills, PolyPolygon fills even-odd (every ring needs a point, checked before anything is
    // written), Rectangle is re one unit larger, filled and stroked or stroked, Circle four
    // Beziers. A clip is a saved state with the path and W n (a new clip ends the old one;
    // EndClipRegion restores it); the stroke colour in force is kept apart from the fill colour,
    // restated inside the clip, and restated after it when the pen changed inside. TextElement
    // writes invisible text (3 Tr, /F1 at 1.2 times the box height) at the box's lower left, "("
    // and ")" replaced by blanks, and is left out when text is off. SetLineDash draws gaps half as
    // long again, no entry below 1. SetLayer opens /OC /OC<n> BDC for the first record with the
    // number, ending the previous one; a number that no record has goes to the first group. Drawing
    // outside an open page is E_FAIL.
    HRESULT SetStrokeColor(BYTE red, BYTE green, BYTE blue) override;
    HRESULT SetFillColor(BYTE red, BYTE green, BYTE blue) override;
    HRESULT SetLineWidth(double width) override;
    HRESULT SetDrawMode(int32_t mode) override;
    HRESULT SetLineStyle(int32_t style) override;
    HRESULT Line(double x0, double y0, double x1, double y1) override;
    HRESULT Polyline(const double* points, int32_t count) override;
    HRESULT Polygon(const double* points, int32_t count) override;
    HRESULT Circle(double cx, double cy, double r, bool filled) override;
    HRESULT Rectangle(double x0, double y0, double x1, double y1, bool filled) override;
    HRESULT PolyPolygon(const double* points, const int32_t* counts, int32_t ringCount) override;
    HRESULT StartClipRegion(const double* points, int32_t count) override;
    HRESULT EndClipRegion() override;
    HRESULT TextElement(double x0, double y0, double x1, double y1, const char* text) override;
    HRESULT SetLineDash(int32_t count, const int32_t* lengths) override;
    HRESULT SetLayer(int32_t layer) override;
    // DrawDib checks the DIB with the host DIB check (E_INVALIDARG when it refuses it), ignores
    // top-down DIBs, DIBs under 2 pixels and depths other than 1, 4, 8 and 24, keeps a copy and
    // draws it by name (q ... cm /im<n> Do Q, a transparent one between /GS1 gs and /GS2 gs with
    // draw modes); raster operations are not written. At the page end each image gets its object,
    // length object and, for indexed images, palette object: 4 and 8 bits indexed (an 8-bit grey
    // ramp as DeviceGray), 24 bits RGB with white keyed out, 1 bit DeviceGray with sample 0 on the
    // ink: the entry of lower luminance, entry 0 when they are equal (/Mask [1 1], the paper, when
    // transparent); the same rule sets the JBIG2 bits and the pattern tiles. With monoCompression 1
    // (the default) bi-level rows go as a JBIG2 generic region (PdfJbig2.h), falling back to Flate
    // when the encoder fails; everything else is Flate through the content buffer, in pieces for
    // rows longer than it.
    HRESULT DrawDib(double x0, double y0, double x1, double y1, const BITMAPINFO* dib, int32_t dibSize,
                    uint32_t rop, bool transparent) override;
    // SetFillPattern makes the hatch rows a 1-bit image mask and a coloured tiling pattern
    // (/PatternType 1 /PaintType 1) whose cell paints it black, half a unit per tile pixel (at
    // least one unit), selected with /Pattern cs /P<n> scn; switching off selects /DeviceRGB cs.
    // The host's colours are not used; the 64th pattern of a page is refused (S_FALSE).
    HRESULT SetFillPattern(BOOL enable, COLORREF backColor, COLORREF foreColor, int32_t width, int32_t height,
                           const BYTE* rows) override;

    // Images, markup annotations and tiling patterns of the open page (CPDFExportImages.cpp,
    // CPDFExportMarkups.cpp, CPDFExportPatterns.cpp). AddImage and AddAnnotation return a new
    // zeroed record at the end of the page's table, or null when no page is open or the table
    // cannot grow.
    //
    // Markup annotations. In markup mode colours and widths are only remembered, and polylines and
    // polygons become records that the page end writes as /PolyLine and /Polygon annotations (print
    // flag /F 4, author, date, name and contents from the markup fields, bounds, vertices, the
    // colour; /CA 0.505005 for a polygon drawn with draw modes in another mode than 13), numbered
    // before the page's images and patterns; a shape that gets no record is drawn as a path. Under
    // PDF/A each annotation is followed by its appearance (/AP /N, a form that strokes the polyline
    // at width 1 or fills the polygon), and its /Rect takes in half a unit around the vertices.
    ImageRecord* AddImage();
    AnnotationRecord* AddAnnotation();
    void FillAnnotationFromMarkup(AnnotationRecord* record);
    // The page end's steps that write what the ending page added, numbered from
    // nextObjectNumber: annotations, then images, then patterns.
    HRESULT WritePageAnnotations();
    HRESULT WritePageImages();
    HRESULT WritePagePatterns();

    // Objects 9 and 10 exist and draw modes are written; must come before BeginDocument, which
    // turns them off again under PDF/A-1.
    HRESULT EnableDrawModes();
    // Chooses the PDF user unit for a page whose larger side is this many inches (12, 8, 6 or 4
    // for over 1,600, 1,200, 800 inches or less), and lowers the points per inch of drawing to
    // match. The page set-up calls it for a large page unless pdfaPart is 1.
    void SetUserUnit(double largerSideInches);
    // Replaces a colour too near the page background by the background's complement; TRUE when
    // it did.
    BOOL AdjustColorToBackground(BYTE& red, BYTE& green, BYTE& blue) const;

    // Content streams: operators gather in a kContentBufferSize buffer that is deflated into the
    // stream whenever the next text would overflow it and when the page ends; the compressed length
    // goes into the page's length object after the stream. Each stream begins with round joins and
    // caps, black, no dash, width 0. A text larger than the buffer is lost (E_OUTOFMEMORY) and the
    // stream stays valid.
    HRESULT ReserveContent(uint32_t n);
    HRESULT FlushContent();
    HRESULT WriteInitialGraphicsState();

    // The highest object number a document may need for its pages: readers are required to
    // handle 8,388,607 indirect objects, and the numbers must stay far from int32 overflow.
    static const int32_t kMaxObjectNumber = 8388607;
    static const uint32_t kContentBufferSize = 256000;
    static const uint32_t kDeflateBufferSize = 360000;

    PageRecord* pageRecords;
    int32_t firstExtraObject;
    int32_t nextObjectNumber;
    int32_t currentPage;
    COLORREF backgroundColor;
    BYTE* contentBuffer;
    BYTE* deflateBuffer;
    BYTE* contentWritePos;
    uint32_t contentUsed;
    uint32_t contentBufferSize;
    uint32_t deflateBufferSize;
    uint64_t xrefOffset;
    uint64_t fixedObjectOffsets[10];
    z_stream zstream;
    double pageBox[4];
    BYTE currentColor[3];
    double lineWidth;
    int32_t drawMode;
    BOOL clipOpen;
    BOOL drawModesEnabled;
    int32_t firstPageObject;
    uint64_t* ocgOffsets;
    int32_t firstOcgObject;
    BOOL markedContentOpen;
    BOOL textEnabled;
    WCHAR outputPath[260];
    int32_t pdfaPart;
    int32_t monoCompression;
    BOOL userUnitSet;
    int32_t userUnit;

private:
    // Writes text to the output stream as it stands.
    void WriteOut(const std::string& text);
    void WriteOut(const void* bytes, size_t length);
    // The stream's current position: the offset of the object about to be written. A failed
    // Seek, or a position that the cross-reference table's ten digits cannot hold, is the
    // document's failure (0 is returned then).
    uint64_t StreamPosition();
    // Remembers the first failure of the document: nothing more is written after it, and
    // EndDocument reports it.
    void Fail(HRESULT hr);
    // Every value is a finite number: NaN and infinities have no PDF form.
    static bool AllFinite(const double* values, size_t count);
    // Appends one text to the content buffer: E_OUTOFMEMORY when it cannot be placed, E_FAIL
    // when no content stream is open.
    HRESULT AppendContent(const std::string& text);
    // The path of a polyline or polygon: one "m", then "l" for the other points, then paint.
    HRESULT AppendPath(const double* points, int32_t count, const char* paint);

    void WriteInformation();
    void WriteProfileObject();
    void StartFlate();
    void FinishFlate();
    void OpenContentStream();
    void CloseContentStream();
    void WritePageObject();

    // In markup mode a polyline (type 0) or polygon (type 1) becomes an annotation record
    // instead of a path. *recorded false: no record could be added, the shape is drawn as a path.
    HRESULT RecordMarkupShape(const double* points, int32_t count, int32_t type, bool* recorded);
    // Polyline (type 0) and Polygon (type 1): the annotation record in markup mode, else the path
    // painted with paint.
    HRESULT MarkupOrPath(const double* points, int32_t count, int32_t type, const char* paint);
    // Writes the stroke colour operator and keeps it as the stroke colour in force.
    HRESULT AppendStrokeColor(BYTE red, BYTE green, BYTE blue);
    // Stores the page box; one that is not finite gives the default box.
    void StorePageBox(double x0, double y0, double x1, double y1);
    // The appearance stream of an annotation under PDF/A: a form that draws its shape.
    void WriteAnnotationAppearance(AnnotationRecord& a, const double bounds[4]);
    // The Catalog's /Type line: with the metadata and output intent for PDF/A parts 1 and 2.
    std::string CatalogTypeLine() const;
    // Object 7: the XMP metadata stream for PDF/A parts 1 and 2, else a placeholder.
    void WriteMetadataObject();
    // One image's object, its length object and its palette object.
    HRESULT WriteImage(ImageRecord& image);

    // A page's content stream is open for drawing (between its opening and its page end).
    bool contentOpen_;
    // zstream holds an initialised deflate stream.
    bool flateReady_;
    // EndDocument has written the cross-reference table.
    bool documentEnded_;
    // The first failure of the document (a failed or short write, a failed Seek, a file too
    // large for the cross-reference table, a compression that could not be done); nothing
    // more is written after it and EndDocument reports it.
    HRESULT writeResult_;
    // The stroke colour in force in the open content stream (after substitution), kept apart
    // from the fill colour: a clip restores it, and a clip's end restates it when it changed
    // inside the clip.
    BYTE strokeColor_[3];
    // The stroke colour in force when the open clip saved the graphics state.
    BYTE clipStrokeColor_[3];
    // Layer records that have a group object: the records there were when the document began.
    // A later SetLayers cannot make the pages or the table refer to groups that do not exist.
    int32_t groupCount_;
    SYSTEMTIME created_; // the document's creation instant, UTC
};
