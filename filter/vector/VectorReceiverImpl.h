// The shared implementation of the two vector receivers. A vector block of the host's document
// is pushed into one receiver, one interface method per drawing call; the receiver keeps the
// block's current attributes and turns every call into operations of the document's back end
// (CExport), with coordinates mapped from drawing units to PDF points.
//
// VectorReceiverImpl<Twin> implements every method that both interfaces have, for the twin's
// coordinate and angle types; the methods that only one interface has live in that twin's own
// class (CKvSaveVectorData.h, CKvSaveVectorDataD.h) and call the helpers below. Where the two
// part, the code asks the twin's traits (VectorTwins.h).
#pragma once

#include <atlbase.h>
#include <atlcom.h>

#include <KvFilter_REDE.h>
#include <KvHostInterfaces.h>

#include "CExport.h"
#include "ExportRef.h"
#include "VectorTwins.h"

// One bitmap fill pattern of DefineFillPattern.
struct FillPattern {
    LONG Width;
    LONG Height;
    BYTE* Bits; // heap copy owned by the receiver; null when the slot is empty
};

template <class Twin>
class ATL_NO_VTABLE VectorReceiverImpl : public ISupportErrorInfo, public Twin::Interface {
public:
    using Coord = typename Twin::Coord;
    using Angle = typename Twin::Angle;

    VectorReceiverImpl();
    virtual ~VectorReceiverImpl();
    VectorReceiverImpl(const VectorReceiverImpl&) = delete;
    VectorReceiverImpl& operator=(const VectorReceiverImpl&) = delete;

    // The state of the block, handed over by the structure receiver right after it made the
    // receiver and before the host sees it. The pointer setters answer S_FALSE for a null
    // pointer, which they store all the same.
    HRESULT SetExport(CExport* exportEngine);
    HRESULT SetDescriptor(IKvDescriptorNative* descriptor);
    void SetSkipDrawing(BOOL skip);
    void SetKeepDrawColors(BOOL keep);
    HRESULT SetLayers(IKvLayers* layers);
    HRESULT SetPenTable(IKvPenTable* penTable);
    void SetMonoColor(COLORREF color);
    void SetUseMonoColor(BOOL use);
    void SetUsePenTable(BOOL use);
    void SetPenMeasurement(BOOL millimetres);
    void SetUseLineWeights(BOOL use);
    HRESULT SetFlipY(BOOL flip, double mediaMaxY);
    void SetUsePlotLayerSettings(BOOL use);

    // ISupportErrorInfo: the receiver's own interface is the one it answers for (no error
    // information is ever set).
    STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) override;

    // Life, attributes, markups, sub-blocks.
    STDMETHOD(PutAttribute)(BSTR Name, VARIANT Value) override;
    STDMETHOD(EndObject)() override;
    STDMETHOD(GetInterfaceVersion)(LONG* Version) override;
    STDMETHOD(AppendMarkupObject)(LONG MarkupID) override;
    STDMETHOD(AppendEntity)(LONG Type, LONG HandleLow, LONG HandleHigh) override;
    STDMETHOD(AppendSubBlock)(BSTR BlockName, BSTR BlockSource, LONG BlockDefStat, LONG BlockFlags) override;
    STDMETHOD(AppendSubBlockEnd)() override;
    STDMETHOD(AppendSubBlockAttribute)(BSTR Tag, BSTR Value) override;
    STDMETHOD(AppendSubBlockExtraData)
    (BSTR Handle, double Rotation, double InsertX, double InsertY, double InsertZ, double ScaleX,
     double ScaleY, double ScaleZ) override;

    // Layers, pens, lines, fills.
    STDMETHOD(AppendLayer)(LONG LayerNumber) override;
    STDMETHOD(AppendPen)(LONG PenNumber) override;
    // The fill rule reaches the library back end only, and each block starts with the non-zero
    // rule whatever an earlier block chose.
    STDMETHOD(AppendPolyFillMode)(KV_POLY_FILL_MODE PolyFillMode) override;
    STDMETHOD(AppendLineStipple)(LONG Factor, LONG Pattern) override;
    STDMETHOD(AppendLineStyle)(LONG LineStyle) override;
    STDMETHOD(AppendLineWidth)(Coord Width) override;
    STDMETHOD(AppendLineWeight)(LONG LineWeight) override;
    STDMETHOD(AppendLineAttributes)(LONG LineAttrib) override;
    STDMETHOD(AppendLineDash)(LONG NumDash, LONG* DashList) override;
    STDMETHOD(AppendDrawMode)(LONG DrawMode) override;
    STDMETHOD(DefineFillPattern)
    (LONG Index, LONG Width, LONG Height, LONG BufferSize, unsigned char* Pattern) override;
    STDMETHOD(AppendFillStyle)(LONG Type, LONG Style) override;

    // Shapes.
    STDMETHOD(AppendPoint)(Coord X, Coord Y) override;
    STDMETHOD(AppendLine)(Coord X1, Coord Y1, Coord X2, Coord Y2) override;
    STDMETHOD(AppendRectangle)(Coord X1, Coord Y1, Coord X2, Coord Y2, VARIANT_BOOL Filled) override;
    STDMETHOD(AppendCircle)(Coord CenterX, Coord CenterY, Coord Radius, VARIANT_BOOL Filled) override;
    STDMETHOD(AppendEllipse)
    (Coord CenterX, Coord CenterY, Coord RadiusX, Coord RadiusY, Angle Rotation,
     VARIANT_BOOL Filled) override;
    STDMETHOD(AppendPolygon)(LONG NoPoints, Coord* Polygon, VARIANT_BOOL Filled) override;
    STDMETHOD(AppendPolyPolygon)
    (LONG NoPolygons, LONG* PointsPerPolygon, LONG TotalPoints, Coord* Polygons,
     VARIANT_BOOL Filled) override;
    STDMETHOD(AppendBezier)(LONG NoPoints, Coord* Bezier) override;

    // Clip regions, texts and images (VectorTextImages.cpp), in both twins; nothing is sent for a
    // skipped page or a back end that is gone.
    // A clip region's points are mirrored in both twins and sent to StartClipRegion; further
    // polygons add nothing, and EndClipRegion is always passed on.
    STDMETHOD(StartClipRegion)(LONG NoPoints, Coord* Region) override;
    STDMETHOD(AppendClipRegion)(LONG NoPoints, Coord* Region) override;
    STDMETHOD(EndClipRegion)() override;
    // A text element's corners are mapped as text points and its text converted to the thread's
    // ANSI code page (one that does not convert goes as a null text); its rotation, height and
    // alignment are not used.
    STDMETHOD(AppendTextElement)
    (Coord X1, Coord Y1, Coord X2, Coord Y2, double Rotation, Coord Height, LONG alignment,
     BSTR pText) override;
    // AppendDib checks the host's DIB with CheckPackedDib (E_INVALIDARG; null E_POINTER) and passes
    // the bytes on unchanged with the host's raster operation; the integer twin mirrors its DIBs as
    // shapes and makes them transparent in a markup block or when the descriptor names a
    // transparent colour other than -1, the double twin draws them unmirrored and opaque.
    STDMETHOD(AppendDib)
    (Coord X1, Coord Y1, Coord X2, Coord Y2, LONG BufferSize, unsigned char* DibData, LONG lRop) override;
    // Fonts and texts are the double twin's only (the integer twin ignores them). A font record of
    // 60 bytes is a LOGFONTA converted to LOGFONTW, a larger one a LOGFONTW; a smaller record or a
    // face name without its terminator is refused and sets no font. The size is the height's
    // magnitude in points, 12 points for a height of 0. A text is drawn only after a font, at its
    // mapped anchor (a null text is empty); the vector-text bracket clears the font, and the
    // strokes of a text already drawn with a font are dropped.
    STDMETHOD(AppendLogFont)(LONG StructSize, unsigned char* LogFont) override;
    STDMETHOD(AppendText)(Coord X, Coord Y, BSTR Text) override;
    STDMETHOD(AppendVectorTextStart)() override;
    STDMETHOD(AppendVectorTextEnd)() override;

protected:
    struct PagePoint {
        double x;
        double y;
    };

    // The methods that the twins name differently or only one of them has.
    HRESULT DrawColor(LONG red, LONG green, LONG blue);
    HRESULT FillColor(LONG red, LONG green, LONG blue);
    HRESULT WhiteStroke();
    HRESULT WhiteFill();
    HRESULT Arc(Coord centerX, Coord centerY, Coord radiusX, Coord radiusY, Angle startAngle, Angle spanAngle,
                Angle rotation);
    HRESULT Transparency(LONG alpha);
    HRESULT FillPatternDib(LONG width, LONG height, LONG bufferSize, const unsigned char* dib);

    // Coordinate mapping. A point alone: the integer twin sums in 32 bits and, when flipped,
    // mirrors y about MediaMaxY truncated to a 32-bit integer; the double twin mirrors y
    // truncated to a whole unit and does the rest in double.
    PagePoint MapPoint(Coord x, Coord y, bool flip) const;
    // Shapes and DIBs mirror only in the twin that mirrors shapes; texts in both.
    PagePoint MapShapePoint(Coord x, Coord y) const { return MapPoint(x, y, Twin::kFlipsShapes && FlipY); }
    PagePoint MapTextPoint(Coord x, Coord y) const { return MapPoint(x, y, FlipY != 0); }
    // Points of an array: in the integer twin x is a 32-bit sum; y is mirrored in double.
    // premirrored: the y values were mirrored already (an integer ellipse's outline), so the
    // flip only subtracts the origin.
    void MapArray(const Coord* xy, int32_t count, double* out, bool flip, bool premirrored) const;
    void MapShapeArray(const Coord* xy, int32_t count, double* out, bool premirrored) const {
        MapArray(xy, count, out, Twin::kFlipsShapes && FlipY, premirrored);
    }
    // Whether the block's DIBs are drawn with white transparent.
    bool DibsTransparent() const;
    // The drawing of an outline of points, filled or not, as AppendPolygon draws it.
    HRESULT PolygonPath(LONG count, const Coord* xy, VARIANT_BOOL filled, bool premirrored);
    // A text drawn with a font inside the vector-text bracket: its strokes are dropped.
    bool DropsVectorText() const;
    // A monochrome export takes the mono colour once per block for every colour call.
    bool TakeMonoColor();
    void SendPenColors(COLORREF color);

public:
    // The receiver's fields, readable by whoever made the receiver (the host's objects are held
    // with counted references, so that the block stays safe when the host releases a parent
    // level first).
    CComPtr<IKvDescriptorNative> Descriptor;
    CComPtr<IKvLayers> Layers;
    CComPtr<IKvPenTable> PenTable;
    CComPtr<IKvAttribute> BlockAttributes; // attributes the receiver does not interpret
    CExportRef Export;                     // not owned; null once the back end is gone
    BOOL SkipDrawing = 0;
    // The block lies beyond the page limit: SetSkipDrawing made it skip, and no layer can
    // show it again.
    BOOL PageSkipped = 0;
    BOOL SubBlockLock = 0;
    BOOL KeepDrawColors = 0;
    BOOL UseMonoColor = 0;
    COLORREF MonoColor = 0;
    LONG PenColor = -1; // colour of the current pen, -1 when it has none
    BOOL MonoColorPending = 1;
    BOOL InMarkupBlock = 0;
    BOOL UsePenTable = 0;
    BOOL PenMeasurement = 0;
    BOOL FlipY = 0;
    double LineWidth = 0.0; // points
    double MediaMaxY = 0.0; // drawing units
    LONG DrawRed = 0;
    LONG DrawGreen = 0;
    LONG DrawBlue = 0;
    BOOL UseLineWeights = 0;
    double DefaultLineWidth = 0.0; // points
    FillPattern FillPatterns[8] = {};
    BOOL UsePlotLayerSettings = 1;
    BOOL TrueTypeAndVectorText = 0;
    BOOL InVectorText = 0;
    BOOL FontSet = 0;
};

extern template class VectorReceiverImpl<IntegerTwin>;
extern template class VectorReceiverImpl<DoubleTwin>;
