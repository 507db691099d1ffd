// CExport: the abstract PDF back end. One instance per document, owned by the filter object;
// the receivers reach it through a CExportRef (ExportRef.h) and turn every host call into one of
// its operations. Coordinates and lengths that reach it are PDF points in page space, y pointing
// up; the angles of Arc are radians.
#pragma once

#include <windows.h>
#include <wingdi.h>
#include <objidl.h>
#include <atlbase.h>
#include <atlstr.h>
#include <atlsimpcoll.h>

#include <cstdint>

// One host layer, as the filter object copies it from the host's layer table. Records lie in
// the host's enumeration order: an index is not a layer number in general.
struct LayerRecord {
    int32_t number; // the host's layer number
    int32_t state;  // the third value of the host's layer query; carried, not interpreted
    char name[80];  // ANSI, zero-terminated, at most 79 bytes
};

class CExport {
public:
    CExport();
    virtual ~CExport();

    CExport(const CExport&) = delete;
    CExport& operator=(const CExport&) = delete;

    // The virtual operations, in this order in every implementation. The base bodies draw
    // nothing and answer S_OK (BeginDocument keeps the stream: E_FAIL without one), except Circle
    // and Arc, which flatten into Polygon and Polyline through ArcToPolyline with arcSegments
    // (90) segments per full turn.
    virtual HRESULT BeginDocument(IStream* stream, double x0, double y0, double x1, double y1,
                                  int32_t pageCount);
    virtual HRESULT EndDocument();
    virtual HRESULT EndPage();
    virtual HRESULT BeginPage(double x0, double y0, double x1, double y1);
    virtual HRESULT SetStrokeColor(BYTE red, BYTE green, BYTE blue) = 0;
    virtual HRESULT SetFillColor(BYTE red, BYTE green, BYTE blue) = 0;
    virtual HRESULT SetLineWidth(double width) = 0;
    virtual HRESULT SetDrawMode(int32_t mode) = 0;
    virtual HRESULT SetLineStyle(int32_t style) = 0;
    virtual HRESULT Reserved(int32_t value);
    virtual HRESULT Line(double x0, double y0, double x1, double y1);
    virtual HRESULT Polyline(const double* points, int32_t count);
    virtual HRESULT Polygon(const double* points, int32_t count);
    virtual HRESULT Circle(double cx, double cy, double r, bool filled) = 0;
    virtual HRESULT Rectangle(double x0, double y0, double x1, double y1, bool filled);
    virtual HRESULT Arc(double cx, double cy, double r, double start, double sweep);
    virtual HRESULT PolyPolygon(const double* points, const int32_t* counts, int32_t ringCount);
    virtual HRESULT PolyPolyline(const double* points, const int32_t* counts, int32_t ringCount);
    virtual HRESULT DrawDib(double x0, double y0, double x1, double y1, const BITMAPINFO* dib,
                            int32_t dibSize, uint32_t rop, bool transparent);
    virtual HRESULT SetFillPattern(BOOL enable, COLORREF backColor, COLORREF foreColor, int32_t width,
                                   int32_t height, const BYTE* rows);
    virtual HRESULT StartClipRegion(const double* points, int32_t count);
    virtual HRESULT EndClipRegion();
    virtual HRESULT TextElement(double x0, double y0, double x1, double y1, const char* text);
    virtual HRESULT SetLineDash(int32_t count, const int32_t* lengths);
    virtual HRESULT SetLayer(int32_t layer);
    virtual HRESULT SetFillPatternDib(int32_t width, int32_t height, const BITMAPINFO* dib);
    virtual HRESULT SetTransparency(int32_t alpha);
    virtual HRESULT SetFont(const LOGFONTW* font, double size);
    virtual HRESULT DrawText(double x, double y, const WCHAR* text);
    virtual HRESULT LineArray(const double* points, int32_t lineCount);
    virtual HRESULT DotArray(const double* points, int32_t dotCount);

    // Approximates an arc by segmentsPerCircle segments per full turn and draws it as a polygon
    // (closed) or a polyline through this object's Polygon or Polyline. A sweep beyond one turn
    // is held to one turn; the last point comes from the exact end angle. A sweep that is no
    // number or a segment count below 1 is E_INVALIDARG, more points than a 32-bit count holds
    // E_OUTOFMEMORY.
    HRESULT ArcToPolyline(double cx, double cy, double r, double start, double sweep,
                          int32_t segmentsPerCircle, BOOL closed);
    // Copies the records (a count below 1 or null records is E_INVALIDARG) and terminates every
    // name inside its field.
    HRESULT SetLayers(int32_t count, const LayerRecord* records);
    // The markup fields of the annotations: the author (default "Unknown") and the name keep at
    // most 99 bytes, the contents are a copy on the heap (an empty text clears them).
    HRESULT SetMarkupContents(const char* text);
    HRESULT SetMarkupAuthor(const char* text);
    HRESULT SetMarkupName(const char* text);
    HRESULT SetMarkupDate(const SYSTEMTIME* date);
    void SetMarkupsEnabled(BOOL enabled);
    void SetMarkupMode(BOOL inMarkupBlock);
    // Custom properties keep the order of the calls, repeated names too.
    void AddCustomProperty(const char* name, const char* value);
    int32_t GetPointsPerInch() const { return pointsPerInch; }
    // Takes up to 256 entries.
    HRESULT SetPalette(int32_t n, const uint32_t* colours);
    // The index of the nearest entry of a fixed 256-colour table (ten base colours, 24 hues of
    // 15 degrees in ten shades, six greys) by the sum of the component differences; the lowest
    // index on ties.
    int32_t NearestPaletteIndex(BYTE red, BYTE green, BYTE blue) const;

    // Counted references. The constructor gives the owner its reference; a receiver takes one
    // more for the length of a call (CExportHold), so that a host that closes the document from
    // inside that call ends the document but does not delete the back end under the receiver.
    // Release deletes the object when the last reference goes.
    ULONG AddRef();
    ULONG Release();

    // Shared state; the page set-up and the receivers read and write it directly.
    uint32_t palette[256];
    int32_t paletteCount;
    int32_t pointsPerInch;
    IStream* stream; // not reference-counted
    BOOL substituteNearWhite;
    int32_t pageCount;
    int32_t arcSegments;
    BOOL markupMode;
    char markupAuthor[100];
    char markupName[100];
    SYSTEMTIME markupDate;
    char* markupContents;
    LayerRecord* layers;
    int32_t layerCount;
    CSimpleMap<CStringA, CStringA> customProperties;
    double scale;
    int32_t originX;
    int32_t originY;
    // The top edge of the page box in force, in drawing units after the shift: the mirror line
    // of every receiver that flips y, also on the pages that keep the box.
    double pageMaxY;
    BOOL pageBoxKnown;
    BOOL markupsEnabled;
    int32_t exportKind; // 1 direct writer, 2 PDF library

private:
    ULONG refs_ = 1;
};
