// CPDFDynaExport: the back end over the PDF library. The library writes the document into a
// temporary file; EndDocument copies that file into the host's stream and deletes it.
//
// Every drawing operation without an instance (before BeginDocument, after EndDocument) makes no
// call and answers S_OK. During the document the library's refusals of vector and text calls are
// not examined; an image that cannot be drawn fails its DrawDib and the document's EndDocument.
// The sources: CPDFDynaExport.cpp (document, pages, graphics state, paths),
// CPDFDynaExportText.cpp (layers, fonts, texts, links, notes), CPDFDynaExportImages.cpp and
// CPDFDynaExportPatterns.cpp.
#pragma once

#include "CExport.h"

#include <dynapdf.h>

class CPDFDynaExport : public CExport {
public:
    CPDFDynaExport();
    ~CPDFDynaExport() override;

    // BeginDocument sets the numeric locale to "C", makes the instance and a temporary file
    // (GetTempFileNameW, prefix "kvp"), sets the image resolution, and with draw modes ten
    // ExtGStates of alpha 0.1 to 1.0, a Darken and a Normal one; one optional-content group per
    // layer record (in record order); the producer; opens the file (pdfCreateNewREDE) and selects
    // DeviceRGB. With a PDFStandard it writes the module's "BINARY" 215 profile to <common
    // application data>\Kestrovan\sRGB.icc (through a temporary name renamed over the target, so
    // a link there is replaced, not written through; only when the Kestrovan folder exists) and
    // asks for the output intent with that path, or an empty one, so that the library falls back
    // on its own sRGB profile. Every failure releases what was made and leaves no file.
    HRESULT BeginDocument(IStream* stream, double x0, double y0, double x1, double y1,
                          int32_t pageCount) override;
    // EndDocument gives a document without a page one empty page, sets the version (standard 1
    // to 7: PDF/A-1b, 2b, 3b, 2u, 3u, 4, 4f; else 1.7), closes the file, copies it into the host's
    // stream in 2,000-byte pieces and deletes it. A file the library could not write is E_FAIL, a
    // short or failed stream write or an unreadable file its error (the first failure wins); an
    // image that could not be drawn makes a written document E_FAIL. Without a document, E_FAIL.
    // The destructor drops an unended document and its file.
    HRESULT EndDocument() override;
    // EndPage ends an open layer, then the page. BeginPage keeps the previous box unless the new
    // upper corner is positive, appends a bottom-up page, declares the user unit and the media box
    // and resets the graphics state.
    HRESULT EndPage() override;
    HRESULT BeginPage(double x0, double y0, double x1, double y1) override;
    // Colours near white (component differences summing below 30) become black when
    // substituteNearWhite is set. Line styles 1 to 4 are the dashes "6", "1 3", "6 3 1 3" and
    // "6 3 1 3 1 3", others solid. Draw mode 9 selects the Darken state, any other the Normal one,
    // only with draw modes and transparency allowed.
    HRESULT SetStrokeColor(BYTE red, BYTE green, BYTE blue) override;
    HRESULT SetFillColor(BYTE red, BYTE green, BYTE blue) override;
    HRESULT SetLineWidth(double width) override;
    HRESULT SetDrawMode(int32_t mode) override;
    HRESULT SetLineStyle(int32_t style) override;
    HRESULT Reserved(int32_t value) override;
    // Line, Polyline and LineArray (one stroked path of segments) stroke; Polygon fills and
    // strokes with a 1/72-point outline, then restores the width; PolyPolygon fills every ring
    // that has points as one path; a filled Rectangle is a polygon, an open one a closed stroked
    // rectangle (corners ordered first); Circle is four Bezier quarters, filled or stroked; Arc is
    // the library's arc in the sweep's direction; DotArray strokes 0.01-point segments, round caps
    // making dots.
    HRESULT Line(double x0, double y0, double x1, double y1) override;
    HRESULT Polyline(const double* points, int32_t count) override;
    HRESULT Polygon(const double* points, int32_t count) override;
    HRESULT Circle(double cx, double cy, double r, bool filled) override;
    HRESULT Rectangle(double x0, double y0, double x1, double y1, bool filled) override;
    HRESULT Arc(double cx, double cy, double r, double start, double sweep) override;
    HRESULT PolyPolygon(const double* points, const int32_t* counts, int32_t ringCount) override;
    // DrawDib draws 1-, 4-, 8-, 24- and 32-bit DIBs with uncompressed rows (32-bit BI_BITFIELDS
    // rows decoded by their masks); other depths and empty DIBs draw nothing. An image beyond the
    // library's limits (65,535 pixels a side, 2^28 pixels, a third of 2^29 for true colour) is
    // first resampled to fit in the same box. The box is ordered first. 24 and 32 bits go with the
    // true-colour filter (PDFTrueColorCompression 1 JPEG, 2 JPEG 2000, else Flate); 4 and 8 bits
    // over an indexed DeviceRGB space of 16 or 256 entries (missing entries black, Flate); 1 bit
    // over a two-entry indexed space with the mono filter (PDFMonoCompression 0 Flate, 1 JBIG2,
    // else CCITT G4). Every image sets the library's transparency for itself: a transparent image
    // (when transparency is allowed) keys white, an 8-bit one masks its first white entry (255 if
    // none); SRCAND draws under a Darken state of its own (when transparency is allowed); SRCPAINT
    // applies to 1-bit images only (others draw nothing) and keys black with a white fill, also in
    // a transparent block. While transparency is on the library draws a 1-bit image as a stencil
    // in the fill colour, sample 0 standing for black whatever the table says, so the rows go in
    // with sample 0 on the darker entry (an inverted copy when entry 0 is the brighter) and the
    // fill is that entry's colour. Afterwards the Normal state comes back (without draw modes a
    // Darken is undone by a new Normal state) and the fill colour is restored. E_FAIL or
    // E_OUTOFMEMORY when the image could not be drawn.
    HRESULT DrawDib(double x0, double y0, double x1, double y1, const BITMAPINFO* dib, int32_t dibSize,
                    uint32_t rop, bool transparent) override;
    // SetFillPattern turns the host's hatch rows (top row first, (width + 7) / 8 bytes made even)
    // into one black-and-white tiling cell of the hatch's size, which becomes the fill; every
    // hatch is a new pattern, with the compression of the last image and no transparency.
    // Switching the pattern off resets the graphics state. SetFillPatternDib makes a cell filled
    // by the host's DIB at its own depth, Flate and opaque. A missing DIB or rows, or a hatch size
    // below 1, makes no pattern.
    HRESULT SetFillPattern(BOOL enable, COLORREF backColor, COLORREF foreColor, int32_t width, int32_t height,
                           const BYTE* rows) override;
    // Opens the group of the first record with the host's layer number (the records lie in the
    // host's order, so the number is no index; 0 is looked up like any number), ending an open one
    // first and setting the fill, stroke and width again inside it; a number no record has changes
    // nothing.
    HRESULT SetLayer(int32_t layer) override;
    HRESULT SetFillPatternDib(int32_t width, int32_t height, const BITMAPINFO* dib) override;
    HRESULT SetTransparency(int32_t alpha) override;
    // SetFont is skipped when record and size equal the current ones; a face that is not
    // installed falls back to "SimSun" when its name holds CJK characters, else "Arial"; a font
    // the library refuses is asked for again by the next call. DrawText skips a single space,
    // switches on shaping and bidi ordering only for texts with Arabic, right-to-left or CJK
    // characters, underlines while lfUnderline is set and turns a text with an escapement about
    // its anchor; texts sit on their baseline. A null font or text is E_POINTER, a text longer
    // than 2^31 units E_INVALIDARG.
    HRESULT SetFont(const LOGFONTW* font, double size) override;
    HRESULT DrawText(double x, double y, const WCHAR* text) override;
    HRESULT LineArray(const double* points, int32_t lineCount) override;
    HRESULT DotArray(const double* points, int32_t dotCount) override;

    // Ends an open layer and puts colours, width, joins, caps and dashes back to the page start.
    HRESULT ResetGraphicsState();
    // Chooses the PDF user unit for a page whose larger side has this many inches, and lowers
    // pointsPerInch to match; a new unit also sets the library's image resolution to match.
    HRESULT SetUserUnit(double largerSideInches);
    // Sets the library's image resolution: the raster resolution times the user unit.
    void ApplyResolution();
    HRESULT EnableDrawModes();
    void SetRasterResolution(int32_t dpi);
    HRESULT SetLineAttributes(int32_t cap, int32_t join, int32_t unused);
    HRESULT SetPolyFillMode(int32_t evenOdd);
    // Library compression codes of the image kinds, from the compression settings.
    int32_t MonoCompressionFilter() const;
    int32_t TrueColorCompressionFilter() const;
    int32_t IndexedCompressionFilter() const;
    // target = bitwise NOT of source, 16 bits at a time over byteCount div 2 units.
    static void InvertBits16(int32_t byteCount, const uint16_t* source, uint16_t* target);
    // Text in a box: draws nothing.
    HRESULT TextBoxStub(double x0, double y0, double x1, double y1, int32_t unused, const WCHAR* text);
    // A link over the box to a web address (web) or to a file.
    HRESULT AddLink(double x0, double y0, double x1, double y1, const WCHAR* target, bool web);
    // A text note whose 18-unit icon sits in the middle of the box.
    HRESULT AddNote(double x0, double y0, double x1, double y1, const WCHAR* text);

    DynaPdfInstance* pdf;
    int32_t* ocgHandles; // one group per LayerRecord index
    int32_t alphaStates[10];
    int32_t darkenState;
    int32_t normalState;
    BOOL transparencyAllowed;
    BOOL evenOddFill;
    float userUnit;
    double pageBox[4];
    BOOL layerOpen;
    int32_t rasterResolution;
    uint32_t strokeColor; // 0x00BBGGRR
    uint32_t fillColor;   // 0x00BBGGRR
    double lineWidth;
    WCHAR tempPath[MAX_PATH];
    BOOL drawModesEnabled;
    LOGFONTW font;
    double fontSize;
    int32_t pdfStandard;
    int32_t monoCompression;
    int32_t trueColorCompression;
    BOOL pageOpen;         // a library page is open: EndPage has one to end
    BOOL pageAppended = 0; // the document has a page: EndDocument need not add an empty one
    // Images of this document that could not be drawn; EndDocument then reports a failure, so
    // that the host learns that the document is incomplete.
    int32_t lostImages = 0;

private:
    // DrawDib for a DIB within the library's image limits: E_FAIL or E_OUTOFMEMORY when the
    // image could not be drawn.
    HRESULT PlaceDib(double x0, double y0, double x1, double y1, const BITMAPINFO* dib, uint32_t rop,
                     bool transparent);
    void SubstituteNearWhite(BYTE& red, BYTE& green, BYTE& blue) const;
    void WriteProfileAndOutputIntent();
    void ReleaseDocument();
};
