// CPDFDynaExport: the back end over the PDF library. The library writes the document into a
// temporary file; EndDocument copies that file into the host's stream and deletes it.
#pragma once

#include "CExport.h"

#include <dynapdf.h>

class CPDFDynaExport : public CExport {
public:
    CPDFDynaExport();
    ~CPDFDynaExport() override;

    HRESULT BeginDocument(IStream* stream, double x0, double y0, double x1, double y1,
                          int32_t pageCount) override;
    HRESULT EndDocument() override;
    HRESULT EndPage() override;
    HRESULT BeginPage(double x0, double y0, double x1, double y1) override;
    HRESULT SetStrokeColor(BYTE red, BYTE green, BYTE blue) override;
    HRESULT SetFillColor(BYTE red, BYTE green, BYTE blue) override;
    HRESULT SetLineWidth(double width) override;
    HRESULT SetDrawMode(int32_t mode) override;
    HRESULT SetLineStyle(int32_t style) override;
    HRESULT Reserved(int32_t value) override;
    HRESULT Line(double x0, double y0, double x1, double y1) override;
    HRESULT Polyline(const double* points, int32_t count) override;
    HRESULT Polygon(const double* points, int32_t count) override;
    HRESULT Circle(double cx, double cy, double r, bool filled) override;
    HRESULT Rectangle(double x0, double y0, double x1, double y1, bool filled) override;
    HRESULT Arc(double cx, double cy, double r, double start, double sweep) override;
    HRESULT PolyPolygon(const double* points, const int32_t* counts, int32_t ringCount) override;
    HRESULT DrawDib(double x0, double y0, double x1, double y1, const BITMAPINFO* dib, int32_t dibSize,
                    uint32_t rop, bool transparent) override;
    HRESULT SetFillPattern(BOOL enable, COLORREF backColor, COLORREF foreColor, int32_t width, int32_t height,
                           const BYTE* rows) override;
    HRESULT SetLayer(int32_t layer) override;
    HRESULT SetFillPatternDib(int32_t width, int32_t height, const BITMAPINFO* dib) override;
    HRESULT SetTransparency(int32_t alpha) override;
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
