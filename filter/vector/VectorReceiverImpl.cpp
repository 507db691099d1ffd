#include "VectorReceiverImpl.h"

#include "CPDFDynaExport.h"
#include "DibUtil.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

#include "VectorSupport.h"

using namespace kvvector;

namespace {

// The host's attribute object class, the receivers' own attribute store.
constexpr CLSID kAttributeClass = {
    0x6F4AD122, 0x89F6, 0x11D2, {0xB6, 0x64, 0x8C, 0xCD, 0x9E, 0xEA, 0x77, 0x63}};

constexpr double kPi = 3.14159265358979323846;
constexpr COLORREF kWhite = 0xFFFFFF;
// A full turn in steps of 360 / 90 = 4 degrees.
constexpr int kEllipseSegments = 90;
const char kMarkupBlockName[] = "Kestrovan Markup Data";

// The name of a markup attribute: the markup number in lower-case hexadecimal, "_", a suffix.
BSTR MarkupAttributeName(LONG markupId, const char* suffix) {
    // Markup 255 with the suffix User gives ff_User. A negative number is printed as its unsigned
    // bits, so -1 gives ffffffff_User.
    char name[64];
    int length = std::snprintf(name, sizeof name, "%x_%s", unsigned(markupId), suffix);
    // A name that does not fit is refused with null, since a cut one would address a different
    // attribute.
    if (length <= 0 || size_t(length) >= sizeof name)
        return nullptr;
    OLECHAR wide[64];
    // Runs up to and including length, so that the terminating zero is copied too. The step
    // through unsigned char keeps bytes above 127 from being sign-extended.
    for (int i = 0; i <= length; ++i)
        wide[i] = OLECHAR(static_cast<unsigned char>(name[i]));
    // The caller owns the string and must free it.
    return SysAllocString(wide);
}

} // namespace

// A failed creation leaves BlockAttributes null, which PutAttribute and AppendMarkupObject test
// before each use.
template <class Twin> VectorReceiverImpl<Twin>::VectorReceiverImpl() {
    // Without an attribute store the receiver still draws; it only drops the attributes it
    // would keep.
    CoCreateInstance(kAttributeClass, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IKvAttribute),
                     reinterpret_cast<void**>(&BlockAttributes));
}

// Frees the copies made by DefineFillPattern. Bits must be null in a slot that was never defined,
// because both methods delete it without a test.
template <class Twin> VectorReceiverImpl<Twin>::~VectorReceiverImpl() {
    for (FillPattern& slot : FillPatterns)
        delete[] slot.Bits;
}

// --- Setters --------------------------------------------------------------------------------

template <class Twin> HRESULT VectorReceiverImpl<Twin>::SetExport(CExport* exportEngine) {
    Export = exportEngine;
    // A block starts with the default (non-zero) fill rule, whatever an earlier block chose.
    if (CPDFDynaExport* dyna = dynamic_cast<CPDFDynaExport*>(exportEngine))
        dyna->SetPolyFillMode(0);
    return exportEngine != nullptr ? S_OK : S_FALSE;
}

template <class Twin> HRESULT VectorReceiverImpl<Twin>::SetDescriptor(IKvDescriptorNative* descriptor) {
    Descriptor = descriptor;
    return descriptor != nullptr ? S_OK : S_FALSE;
}

template <class Twin> void VectorReceiverImpl<Twin>::SetSkipDrawing(BOOL skip) {
    // The copy in PageSkipped is needed because AppendLayer rewrites SkipDrawing at each layer and
    // would otherwise lose what was set here.
    SkipDrawing = skip ? 1 : 0;
    PageSkipped = SkipDrawing;
}

template <class Twin> void VectorReceiverImpl<Twin>::SetKeepDrawColors(BOOL keep) {
    KeepDrawColors = keep ? 1 : 0;
}

template <class Twin> HRESULT VectorReceiverImpl<Twin>::SetLayers(IKvLayers* layers) {
    Layers = layers;
    return layers != nullptr ? S_OK : S_FALSE;
}

template <class Twin> HRESULT VectorReceiverImpl<Twin>::SetPenTable(IKvPenTable* penTable) {
    PenTable = penTable;
    return penTable != nullptr ? S_OK : S_FALSE;
}

template <class Twin> void VectorReceiverImpl<Twin>::SetMonoColor(COLORREF color) {
    MonoColor = color;
}

template <class Twin> void VectorReceiverImpl<Twin>::SetUseMonoColor(BOOL use) {
    UseMonoColor = use ? 1 : 0;
}

template <class Twin> void VectorReceiverImpl<Twin>::SetUsePenTable(BOOL use) {
    UsePenTable = use ? 1 : 0;
}

template <class Twin> void VectorReceiverImpl<Twin>::SetPenMeasurement(BOOL millimetres) {
    PenMeasurement = millimetres ? 1 : 0;
}

template <class Twin> void VectorReceiverImpl<Twin>::SetUseLineWeights(BOOL use) {
    UseLineWeights = use ? 1 : 0;
}

template <class Twin> HRESULT VectorReceiverImpl<Twin>::SetFlipY(BOOL flip, double mediaMaxY) {
    // MediaMaxY is in host units: the mapping subtracts y from it before it divides by the scale.
    FlipY = flip ? 1 : 0;
    MediaMaxY = mediaMaxY;
    return S_OK;
}

template <class Twin> void VectorReceiverImpl<Twin>::SetUsePlotLayerSettings(BOOL use) {
    UsePlotLayerSettings = use ? 1 : 0;
}

template <class Twin> STDMETHODIMP VectorReceiverImpl<Twin>::InterfaceSupportsErrorInfo(REFIID riid) {
    return IsEqualGUID(riid, __uuidof(typename Twin::Interface)) ? S_OK : S_FALSE;
}

// --- Life, attributes, markups, sub-blocks ----------------------------------------------------

template <class Twin> STDMETHODIMP VectorReceiverImpl<Twin>::PutAttribute(BSTR Name, VARIANT Value) {
    // Names are compared exactly, with case. Those handled here do not reach the store; the others
    // do, and AppendMarkupObject looks there for the markup's data, so a markup's attributes must
    // come before its AppendMarkupObject.
    AnsiString name(Name);
    if (std::strcmp(name.c_str(), "BlockName") == 0) {
        // Only a string value can name the markup block.
        AnsiString blockName(V_VT(&Value) == VT_BSTR ? V_BSTR(&Value) : nullptr);
        // Decided afresh at each BlockName, so a different name ends the markup mode. While it is
        // on, DrawColor and FillColor leave the host's colours unsubstituted.
        InMarkupBlock = std::strcmp(blockName.c_str(), kMarkupBlockName) == 0 ? 1 : 0;
        if (InMarkupBlock && Twin::kMarkupClearsFlipY)
            FlipY = 0;
        if (Export != nullptr)
            Export->SetMarkupMode(InMarkupBlock);
        return S_OK;
    }
    if (Twin::kReadsTextAttribute && std::strcmp(name.c_str(), "TrueTypeAndVectorText") == 0) {
        // Anything but a VT_BOOL holding VARIANT_TRUE, which is -1, counts as off; a VT_BOOL
        // holding 1 or an integer variant does too.
        TrueTypeAndVectorText = (V_VT(&Value) == VT_BOOL && V_BOOL(&Value) == VARIANT_TRUE) ? 1 : 0;
        return S_OK;
    }
    // The store's result is not passed on: an attribute that cannot be kept does not fail the
    // block.
    if (BlockAttributes != nullptr)
        BlockAttributes->PutAttribute(Name, Value, 2);
    return S_OK;
}

template <class Twin> STDMETHODIMP VectorReceiverImpl<Twin>::EndObject() {
    // An open clip region ends with the block.
    this->EndClipRegion();
    return S_OK;
}

template <class Twin> STDMETHODIMP VectorReceiverImpl<Twin>::GetInterfaceVersion(LONG* Version) {
    if (Version == nullptr)
        return E_POINTER;
    *Version = Twin::kInterfaceVersion;
    return S_OK;
}

template <class Twin> STDMETHODIMP VectorReceiverImpl<Twin>::AppendMarkupObject(LONG MarkupID) {
    if (Export == nullptr)
        return S_OK;
    // The attribute store may call back into the filter.
    CExportHold hold(Export);
    // One stored attribute of the markup, converted to the type wanted; false when it is not
    // there or does not convert.
    auto read = [&](const char* suffix, VARTYPE type, CComVariant& value) {
        if (BlockAttributes == nullptr)
            return false;
        CComBSTR name;
        name.m_str = MarkupAttributeName(MarkupID, suffix);
        if (name.m_str == nullptr)
            return false;
        CComVariant stored;
        if (FAILED(BlockAttributes->GetAttribute(name, nullptr, &stored)))
            return false;
        return SUCCEEDED(VariantChangeType(&value, &stored, 0, type));
    };
    CComVariant value;
    if (read("User", VT_BSTR, value))
        Export->SetMarkupAuthor(AnsiString(V_BSTR(&value)).c_str());
    value.Clear();
    Export->SetMarkupName(read("Name", VT_BSTR, value) ? AnsiString(V_BSTR(&value)).c_str() : "");
    value.Clear();
    if (read("Modified", VT_DATE, value) || read("Created", VT_DATE, value)) {
        SYSTEMTIME date = {};
        VariantTimeToSystemTime(V_DATE(&value), &date);
        Export->SetMarkupDate(&date);
    }
    value.Clear();
    Export->SetMarkupContents(read("Custom", VT_BSTR, value) ? AnsiString(V_BSTR(&value)).c_str() : "");
    return S_OK;
}

template <class Twin> STDMETHODIMP VectorReceiverImpl<Twin>::AppendEntity(LONG, LONG, LONG) {
    return S_OK;
}

template <class Twin>
STDMETHODIMP VectorReceiverImpl<Twin>::AppendSubBlock(BSTR, BSTR, LONG, LONG BlockFlags) {
    // A sub-block that begins hidden keeps its layers from showing it until it ends.
    if (Twin::kLocksSubBlocks && SkipDrawing && (BlockFlags & 2) != 0)
        SubBlockLock = 1;
    return S_OK;
}

template <class Twin> STDMETHODIMP VectorReceiverImpl<Twin>::AppendSubBlockEnd() {
    if (Twin::kLocksSubBlocks)
        SubBlockLock = 0;
    return S_OK;
}

template <class Twin> STDMETHODIMP VectorReceiverImpl<Twin>::AppendSubBlockAttribute(BSTR, BSTR) {
    return S_OK;
}

template <class Twin>
STDMETHODIMP VectorReceiverImpl<Twin>::AppendSubBlockExtraData(BSTR, double, double, double, double, double,
                                                               double, double) {
    return S_OK;
}

// --- Colours ------------------------------------------------------------------------------------

template <class Twin> bool VectorReceiverImpl<Twin>::TakeMonoColor() {
    // A true result tells the caller that the mono colour rules and that its own colour must be
    // dropped.
    if (!UseMonoColor)
        return false;
    // The mono colour is sent once and the flag then cleared. Without an engine the flag stays
    // set, so that the colour can still go out later.
    if (MonoColorPending && Export != nullptr) {
        // A COLORREF keeps red in its low byte: 0x0000FF gives r = 255, g = 0, b = 0.
        BYTE r = BYTE(MonoColor & 0xFF), g = BYTE((MonoColor >> 8) & 0xFF),
             b = BYTE((MonoColor >> 16) & 0xFF);
        Export->SetStrokeColor(r, g, b);
        Export->SetFillColor(r, g, b);
        MonoColorPending = 0;
    }
    return true;
}

template <class Twin> HRESULT VectorReceiverImpl<Twin>::DrawColor(LONG red, LONG green, LONG blue) {
    if (TakeMonoColor())
        return S_OK;
    // Done before the colour is sent or remembered, so that AppendPen later repeats the same
    // colour that was sent here.
    if (!InMarkupBlock && !KeepDrawColors)
        SubstituteNearColor(red, green, blue, kWhite);
    // A PenColor of -1 means that the current pen brings no colour of its own, so the host's
    // colour goes to the engine. Under any other value the colour is only remembered.
    if (PenColor == -1) {
        // The colour of a suppressed stroke is not remembered.
        if (SkipDrawing)
            return S_OK;
        if (Export != nullptr)
            Export->SetStrokeColor(LowByte(red), LowByte(green), LowByte(blue));
    }
    // Remembered also under a pen colour, which it replaces when a pen without colour comes.
    DrawRed = red;
    DrawGreen = green;
    DrawBlue = blue;
    return S_OK;
}

template <class Twin> HRESULT VectorReceiverImpl<Twin>::FillColor(LONG red, LONG green, LONG blue) {
    if (TakeMonoColor())
        return S_OK;
    if (PenColor != -1)
        return S_OK; // the pen's colour stays the fill colour
    if (!InMarkupBlock && !KeepDrawColors)
        SubstituteNearColor(red, green, blue, kWhite);
    // A fill colour is not remembered. After a pen without colour, AppendPen sends the remembered
    // stroke colour for both stroke and fill.
    if (SkipDrawing || Export == nullptr)
        return S_OK;
    Export->SetFillColor(LowByte(red), LowByte(green), LowByte(blue));
    return S_OK;
}

// Bypasses the mono colour, the pen colour and the skip state. DrawRed, DrawGreen and DrawBlue
// stay as they were, so a later pen without colour brings back the colour last taken by DrawColor.
template <class Twin> HRESULT VectorReceiverImpl<Twin>::WhiteStroke() {
    if (Export != nullptr)
        Export->SetStrokeColor(255, 255, 255);
    return S_OK;
}

template <class Twin> HRESULT VectorReceiverImpl<Twin>::WhiteFill() {
    if (Export != nullptr)
        Export->SetFillColor(255, 255, 255);
    return S_OK;
}

// Export must not be null; AppendPen, which calls this, has returned before in that case.
template <class Twin> void VectorReceiverImpl<Twin>::SendPenColors(COLORREF color) {
    BYTE r = BYTE(color & 0xFF), g = BYTE((color >> 8) & 0xFF), b = BYTE((color >> 16) & 0xFF);
    Export->SetStrokeColor(r, g, b);
    Export->SetFillColor(r, g, b);
}

// --- Layers, pens, lines, fills ---------------------------------------------------------------

template <class Twin> STDMETHODIMP VectorReceiverImpl<Twin>::AppendLayer(LONG LayerNumber) {
    constexpr LayerRules rules = Twin::kLayers;
    // A block beyond the page limit stays skipped whatever its layers say.
    if (PageSkipped)
        return S_OK;
    if (rules.honoursSubBlockLock && SubBlockLock)
        return S_OK;
    SkipDrawing = 0;
    // The host's layer table may call back into the filter, even close the document.
    CExportHold hold(Export);
    if (Layers != nullptr && LayerNumber >= 0) {
        BSTR name = nullptr;
        LONG state = 0;
        VARIANT_BOOL flag = VARIANT_TRUE, visible = VARIANT_TRUE;
        HRESULT hr = Layers->GetLayer(LayerNumber, &name, &state, &flag, &visible);
        SysFreeString(name);
        if (!rules.needsQuerySuccess || SUCCEEDED(hr))
            SkipDrawing = (visible == VARIANT_TRUE || visible == 1) ? 0 : 1;
        if (rules.consultsPlotFlag && !SkipDrawing && UsePlotLayerSettings) {
            VARIANT_BOOL plot = VARIANT_TRUE, lastFlag = VARIANT_TRUE;
            name = nullptr;
            Layers->GetLayerEx(LayerNumber, &name, &state, &flag, &visible, &plot, &lastFlag);
            SysFreeString(name);
            if (plot == 0)
                SkipDrawing = 1;
        }
    }
    if (Export != nullptr && (!rules.switchesOnlyShownLayers || !SkipDrawing))
        Export->SetLayer(LayerNumber);
    return S_OK;
}

template <class Twin> STDMETHODIMP VectorReceiverImpl<Twin>::AppendPen(LONG PenNumber) {
    if (!UsePenTable || PenTable == nullptr || Export == nullptr)
        return S_OK;
    // The host's pen table may call back into the filter, even close the document.
    CExportHold hold(Export);
    LONG reserved = -1, color = -1;
    double width = -1.0;
    PenTable->GetPen(PenNumber, &reserved, &width, &color);
    // Pen widths are inches or millimetres; a point is 1/ppi inch on this page (1/72 unless the
    // back end works in a user unit).
    double pointsPerInch = Export->GetPointsPerInch();
    if (width != -1.0)
        LineWidth = PenMeasurement ? width / 25.4 * pointsPerInch : width * pointsPerInch;
    else
        LineWidth = DefaultLineWidth;
    Export->SetLineWidth(LineWidth);
    if (!UseMonoColor) {
        PenColor = color;
        if (color != -1)
            SendPenColors(COLORREF(color));
        else
            SendPenColors(COLORREF(LowByte(DrawRed)) | COLORREF(LowByte(DrawGreen)) << 8 |
                          COLORREF(LowByte(DrawBlue)) << 16);
    }
    return S_OK;
}

// The host's fill rule for the polygons that follow: alternate is PDF's even-odd rule, winding
// its non-zero rule. The library back end is the one that keeps a fill rule.
template <class Twin>
STDMETHODIMP VectorReceiverImpl<Twin>::AppendPolyFillMode(KV_POLY_FILL_MODE PolyFillMode) {
    // The cast also yields null when Export is null, so that needs no test of its own. A mode
    // other than the two named leaves the rule unchanged.
    if (CPDFDynaExport* dyna = dynamic_cast<CPDFDynaExport*>(Export.get())) {
        if (PolyFillMode == KV_ALTERNATE)
            dyna->SetPolyFillMode(1);
        else if (PolyFillMode == KV_WINDING)
            dyna->SetPolyFillMode(0);
    }
    return S_OK;
}

template <class Twin> STDMETHODIMP VectorReceiverImpl<Twin>::AppendLineStipple(LONG, LONG) {
    return S_OK;
}

template <class Twin> STDMETHODIMP VectorReceiverImpl<Twin>::AppendLineStyle(LONG LineStyle) {
    if (Export != nullptr)
        Export->SetLineStyle(LineStyle);
    return S_OK;
}

template <class Twin> STDMETHODIMP VectorReceiverImpl<Twin>::AppendLineWidth(Coord Width) {
    double width = Width < 0 ? 0.0 : double(Width);
    if (SkipDrawing || Export == nullptr)
        return S_OK;
    // From host units to page units: a width of 30 at a scale of 10 gives 3. LineWidth is the
    // width in force, put back after a zero-width fill; DefaultLineWidth is what a pen without
    // width returns to.
    LineWidth = width / Export->scale;
    DefaultLineWidth = LineWidth;
    Export->SetLineWidth(LineWidth);
    return S_OK;
}

template <class Twin> STDMETHODIMP VectorReceiverImpl<Twin>::AppendLineWeight(LONG LineWeight) {
    if (!UseLineWeights || Export == nullptr)
        return S_OK;
    // DefaultLineWidth is left alone, so a later pen without width returns to the last
    // AppendLineWidth value and not to this weight. Unlike AppendLineWidth, this also takes effect
    // while drawing is skipped.
    LineWidth = Twin::LineWeightPoints(LineWeight, Export->GetPointsPerInch());
    if (LineWidth < 0.0)
        LineWidth = 0.0;
    Export->SetLineWidth(LineWidth);
    return S_OK;
}

template <class Twin> STDMETHODIMP VectorReceiverImpl<Twin>::AppendLineAttributes(LONG) {
    return S_OK;
}

template <class Twin> STDMETHODIMP VectorReceiverImpl<Twin>::AppendLineDash(LONG NumDash, LONG* DashList) {
    // A twin that sends no dashes answers before the arguments are checked, so even a null list
    // succeeds there.
    if (!Twin::kSendsDashes)
        return S_OK;
    if (NumDash < 0)
        return E_OUTOFMEMORY;
    if (NumDash > 0 && DashList == nullptr)
        return E_POINTER;
    if (Export == nullptr)
        return S_OK;
    // One element is allocated for a count of zero, so the engine gets a count of 0 with a
    // non-null pointer.
    std::unique_ptr<int32_t[]> dashes(new (std::nothrow) int32_t[NumDash > 0 ? size_t(NumDash) : 1]);
    if (!dashes)
        return E_OUTOFMEMORY;
    // Dash lengths become whole page units with the fraction cut off: 25 at a scale of 10 gives 2.
    for (LONG i = 0; i < NumDash; ++i)
        dashes[size_t(i)] = TruncateToInt32(DashList[i] / Export->scale);
    Export->SetLineDash(NumDash, dashes.get());
    return S_OK;
}

template <class Twin> STDMETHODIMP VectorReceiverImpl<Twin>::AppendDrawMode(LONG DrawMode) {
    if (Export != nullptr)
        Export->SetDrawMode(DrawMode);
    return S_OK;
}

template <class Twin>
STDMETHODIMP VectorReceiverImpl<Twin>::DefineFillPattern(LONG Index, LONG Width, LONG Height, LONG BufferSize,
                                                         unsigned char* Pattern) {
    if (Index < 0 || Index > 7)
        return S_FALSE;
    // The back end reads Height rows of the pattern: a buffer that cannot hold them is refused,
    // and the slot keeps what it had.
    int64_t needed = MonoPatternBytes(Width, Height);
    // The size is checked before the slot is touched. A negative size from the helper marks
    // dimensions for which no pattern can be stored.
    if (needed < 0 || BufferSize < needed)
        return E_INVALIDARG;
    if (Pattern == nullptr)
        return E_POINTER;
    FillPattern& slot = FillPatterns[Index];
    // The old bits go first. If the new allocation fails, Bits is null and AppendFillStyle treats
    // the slot as undefined, so the old width and height left in it are not used.
    delete[] slot.Bits;
    slot.Bits = new (std::nothrow) BYTE[size_t(BufferSize)];
    if (slot.Bits == nullptr)
        return E_OUTOFMEMORY;
    std::memcpy(slot.Bits, Pattern, size_t(BufferSize));
    slot.Width = Width;
    slot.Height = Height;
    return S_OK;
}

template <class Twin> STDMETHODIMP VectorReceiverImpl<Twin>::AppendFillStyle(LONG Type, LONG Style) {
    if (Export == nullptr)
        return S_OK;
    // Type 0 sends a pattern without bits, and type 3 one of the eight stored slots. An undefined
    // slot or another type leaves the engine's pattern as it is. The bits remain owned by the slot
    // and live until it is redefined or the receiver is destroyed.
    if (Type == 0) {
        Export->SetFillPattern(0, 0, 0, 0, 0, nullptr);
    } else if (Type == 3 && Style >= 0 && Style <= 7) {
        const FillPattern& slot = FillPatterns[Style];
        if (slot.Bits != nullptr)
            Export->SetFillPattern(1, kWhite, 0, slot.Width, slot.Height, slot.Bits);
    }
    return S_OK;
}

template <class Twin> HRESULT VectorReceiverImpl<Twin>::Transparency(LONG alpha) {
    if (SkipDrawing || Export == nullptr)
        return S_OK;
    Export->SetTransparency(alpha);
    return S_OK;
}

template <class Twin>
HRESULT VectorReceiverImpl<Twin>::FillPatternDib(LONG width, LONG height, LONG bufferSize,
                                                 const unsigned char* dib) {
    if (dib == nullptr)
        return E_POINTER;
    // The back end reads the header, colour table and rows of the DIB.
    if (bufferSize < 0 || FAILED(CheckPackedDib(dib, uint64_t(bufferSize))))
        return E_INVALIDARG;
    if (Export != nullptr)
        Export->SetFillPatternDib(width, height, reinterpret_cast<const BITMAPINFO*>(dib));
    return S_OK;
}

// --- Coordinates ------------------------------------------------------------------------------

template <class Twin>
auto VectorReceiverImpl<Twin>::MapPoint(Coord x, Coord y, bool flip) const -> PagePoint {
    // Export must not be null; the shapes test it before they map.
    const CExport& e = *Export;
    if constexpr (std::is_integral_v<Coord>) {
        // WrapAdd and WrapSub form the sums because plain signed overflow would be undefined. With
        // MediaMaxY 1000, originY 50 and scale 10, a y of 200 maps to (200 + 50) / 10 = 25, or
        // flipped to (1000 - 200 - 50) / 10 = 75.
        int32_t px = WrapAdd(x, e.originX);
        int32_t py =
            flip ? WrapSub(TruncateToInt32(MediaMaxY - double(y)), e.originY) : WrapAdd(y, e.originY);
        return {double(px) / e.scale, double(py) / e.scale};
    } else {
        // Only the mirrored y is cut to a whole unit: MediaMaxY 1000.7 and y 200 give 800 before
        // the origin is subtracted. An unflipped y keeps its fraction.
        double py = flip ? std::trunc(MediaMaxY - y) - e.originY : y + e.originY;
        return {(x + e.originX) / e.scale, py / e.scale};
    }
}

template <class Twin>
void VectorReceiverImpl<Twin>::MapArray(const Coord* xy, int32_t count, double* out, bool flip,
                                        bool premirrored) const {
    const CExport& e = *Export;
    // Both arrays hold x and y in turn, so each needs 2 * count values. A count of zero or less
    // writes nothing.
    for (int32_t i = 0; i < count; ++i) {
        double x;
        if constexpr (std::is_integral_v<Coord>)
            x = double(WrapAdd(xy[2 * i], e.originX));
        else
            x = xy[2 * i] + e.originX;
        double y = double(xy[2 * i + 1]);
        // The origin is added to an unflipped y but subtracted from a flipped one. A premirrored y
        // has already been taken from MediaMaxY, and doing it again would undo the flip.
        if (!flip)
            y += e.originY;
        else if (premirrored)
            y -= e.originY;
        else
            y = MediaMaxY - y - e.originY;
        out[2 * i] = x / e.scale;
        out[2 * i + 1] = y / e.scale;
    }
}

template <class Twin> bool VectorReceiverImpl<Twin>::DropsVectorText() const {
    // All four conditions must hold. AppendLine, PolygonPath and AppendPolyPolygon ask this;
    // points, rectangles, circles and arcs are drawn regardless.
    return Twin::kDropsVectorText && TrueTypeAndVectorText && InVectorText && FontSet;
}

// --- Shapes -----------------------------------------------------------------------------------

template <class Twin> STDMETHODIMP VectorReceiverImpl<Twin>::AppendPoint(Coord X, Coord Y) {
    if (SkipDrawing || Export == nullptr)
        return S_OK;
    PagePoint p = MapShapePoint(X, Y);
    // A point becomes a horizontal line of 0.01 page units, which gives the stroke a length. The
    // offset is added after the mapping, so it does not depend on the scale.
    Export->Line(p.x, p.y, p.x + 0.01, p.y);
    return S_OK;
}

template <class Twin>
STDMETHODIMP VectorReceiverImpl<Twin>::AppendLine(Coord X1, Coord Y1, Coord X2, Coord Y2) {
    if (SkipDrawing || DropsVectorText() || Export == nullptr)
        return S_OK;
    PagePoint a = MapShapePoint(X1, Y1), b = MapShapePoint(X2, Y2);
    Export->Line(a.x, a.y, b.x, b.y);
    return S_OK;
}

template <class Twin>
STDMETHODIMP VectorReceiverImpl<Twin>::AppendRectangle(Coord X1, Coord Y1, Coord X2, Coord Y2,
                                                       VARIANT_BOOL Filled) {
    if (SkipDrawing || Export == nullptr)
        return S_OK;
    // The corners keep the host's order. Under a flip the smaller host y becomes the larger page
    // y, so the engine can get them either way round.
    PagePoint a = MapShapePoint(X1, Y1), b = MapShapePoint(X2, Y2);
    return Export->Rectangle(a.x, a.y, b.x, b.y, Filled != 0);
}

template <class Twin>
STDMETHODIMP VectorReceiverImpl<Twin>::AppendCircle(Coord CenterX, Coord CenterY, Coord Radius,
                                                    VARIANT_BOOL Filled) {
    if (SkipDrawing || Export == nullptr)
        return S_OK;
    PagePoint c = MapShapePoint(CenterX, CenterY);
    // The radius is a length, so it is only scaled: neither the origin nor the flip applies to it.
    return Export->Circle(c.x, c.y, double(Radius) / Export->scale, Filled != 0);
}

template <class Twin>
STDMETHODIMP VectorReceiverImpl<Twin>::AppendEllipse(Coord CenterX, Coord CenterY, Coord RadiusX,
                                                     Coord RadiusY, Angle Rotation, VARIANT_BOOL Filled) {
    // No skip test of its own: the drawing it calls makes it.
    if (Twin::kWholeUnitEllipses && RadiusX == 0 && RadiusY == 0) {
        // An ellipse without extent is drawn as a point at zero width. The width in force is put
        // back afterwards, since later lines rely on it.
        if (Export != nullptr)
            Export->SetLineWidth(0.0);
        HRESULT hr = this->AppendPoint(CenterX, CenterY);
        if (Export != nullptr)
            Export->SetLineWidth(LineWidth);
        return hr;
    }
    // The integer twin mirrors the center about MediaMaxY to a whole unit; the outline around
    // it is then taken as it is.
    const bool premirrored = Twin::kFlipsShapes && FlipY;
    double cx = double(CenterX);
    double cy = premirrored ? double(TruncateToInt32(MediaMaxY - double(CenterY))) : double(CenterY);
    // The outline has 91 points, or 182 values. The last point is a copy of the first, so it
    // closes exactly, which the accumulated angle would not ensure.
    const int points = kEllipseSegments + 1;
    std::unique_ptr<Coord[]> outline(new (std::nothrow) Coord[2 * points]);
    if (!outline)
        return E_OUTOFMEMORY;
    // Radians, as sin and cos take them; Arc converts its rotation from degrees.
    const double rotation = double(Rotation);
    const double s = std::sin(rotation), c = std::cos(rotation);
    const double step = 2.0 * kPi / kEllipseSegments;
    double a = 0.0;
    for (int i = 0; i < kEllipseSegments; ++i, a += step) {
        double dx = double(RadiusX) * std::cos(a), dy = double(RadiusY) * std::sin(a);
        double x = cx + dx, y = cy + dy;
        // Turns the offset from the center, not the center itself. With RadiusX 10 and a rotation
        // of a quarter turn, the first point moves from (cx + 10, cy) to (cx, cy + 10).
        if (rotation != 0.0) {
            x = cx + dx * c - dy * s;
            y = cy + dx * s + dy * c;
        }
        if constexpr (Twin::kWholeUnitEllipses) {
            outline[2 * i] = Coord(TruncateToInt32(x));
            outline[2 * i + 1] = Coord(TruncateToInt32(y));
        } else {
            outline[2 * i] = Coord(x);
            outline[2 * i + 1] = Coord(y);
        }
    }
    outline[2 * kEllipseSegments] = outline[0];
    outline[2 * kEllipseSegments + 1] = outline[1];
    // The premirrored flag makes MapArray subtract only the origin; without it the outline would
    // be flipped a second time. The line filter for vector text and the skip test are applied in
    // PolygonPath.
    return PolygonPath(points, outline.get(), Filled, premirrored);
}

template <class Twin>
HRESULT VectorReceiverImpl<Twin>::Arc(Coord centerX, Coord centerY, Coord radiusX, Coord radiusY,
                                      Angle startAngle, Angle spanAngle, Angle rotation) {
    if (SkipDrawing || Export == nullptr)
        return S_OK;
    if (!std::isfinite(double(spanAngle)))
        return E_INVALIDARG;
    PagePoint center = MapShapePoint(centerX, centerY);
    const double u = double(radiusX) / Export->scale, v = double(radiusY) / Export->scale;
    // Beyond one full turn an arc only retraces itself: the span is kept to one turn before
    // anything is sized by it.
    const double spanDegrees = std::clamp(double(spanAngle), -360.0, 360.0);
    // Radians, in the twin's precision.
    const Angle start = Angle(double(startAngle) * kPi / 180.0);
    const Angle span = Angle(spanDegrees * kPi / 180.0);
    if (radiusX == radiusY && rotation == 0)
        return Export->Arc(center.x, center.y, u, start, span);

    // One segment for every whole 5 degrees of span; at least one.
    const double segments = std::fabs(double(span)) / (5.0 * kPi / 180.0);
    if (segments >= double(std::numeric_limits<int32_t>::max() - 2))
        return E_OUTOFMEMORY;
    int32_t n = int32_t(segments);
    if (n == 0)
        n = 1;
    const Angle step = span / Angle(n);
    const double r = double(rotation) * kPi / 180.0, s = std::sin(r), c = std::cos(r);
    PointBuffer points;
    if (FAILED(points.Allocate(int64_t(n) + 2)))
        return E_OUTOFMEMORY;
    double* out = points.data();
    auto put = [&](int32_t i, Angle angle) {
        double dx = u * std::cos(double(angle)), dy = v * std::sin(double(angle));
        if (rotation != 0) {
            out[2 * i] = center.x + dx * c - dy * s;
            out[2 * i + 1] = center.y + dx * s + dy * c;
        } else {
            out[2 * i] = center.x + dx;
            out[2 * i + 1] = center.y + dy;
        }
    };
    Angle a = start;
    for (int32_t i = 0; i < n; ++i, a += step)
        put(i, a);
    // The end point from the exact end angle, not from the accumulated one.
    put(n, Angle(start + span));
    return Export->Polyline(out, n + 1);
}

template <class Twin>
HRESULT VectorReceiverImpl<Twin>::PolygonPath(LONG count, const Coord* xy, VARIANT_BOOL filled,
                                              bool premirrored) {
    if (SkipDrawing || DropsVectorText() || Export == nullptr)
        return S_OK;
    // The pointer is checked before anything is allocated for the host's count.
    if (count > 0 && xy == nullptr)
        return E_POINTER;
    PointBuffer points;
    if (FAILED(points.Allocate(count)))
        return E_OUTOFMEMORY;
    MapShapeArray(xy, count, points.data(), premirrored);
    if (filled == 0)
        return Export->Polyline(points.data(), count);
    if (Twin::kZeroWidthFills)
        Export->SetLineWidth(0.0);
    HRESULT hr = Export->Polygon(points.data(), count);
    if (Twin::kZeroWidthFills)
        Export->SetLineWidth(LineWidth);
    return hr;
}

template <class Twin>
STDMETHODIMP VectorReceiverImpl<Twin>::AppendPolygon(LONG NoPoints, Coord* Polygon, VARIANT_BOOL Filled) {
    return PolygonPath(NoPoints, Polygon, Filled, false);
}

template <class Twin>
STDMETHODIMP VectorReceiverImpl<Twin>::AppendPolyPolygon(LONG NoPolygons, LONG* PointsPerPolygon,
                                                         LONG TotalPoints, Coord* Polygons,
                                                         VARIANT_BOOL Filled) {
    if (SkipDrawing || DropsVectorText() || Export == nullptr)
        return S_OK;
    if (TotalPoints < 0)
        return E_OUTOFMEMORY;
    if ((TotalPoints > 0 && Polygons == nullptr) || (NoPolygons > 0 && PointsPerPolygon == nullptr))
        return E_POINTER;
    // The back end reads as many points as the rings count: they must be there.
    if (NoPolygons < 0)
        return E_INVALIDARG;
    // Summed in 64 bits so that large rings cannot wrap past the test. Rings of 4 and 3 points
    // need 7: a TotalPoints of 8 passes, with the eighth point in no ring, and one of 6 is
    // refused.
    int64_t ringPoints = 0;
    for (LONG i = 0; i < NoPolygons; ++i) {
        // Each ring is tested alone because a negative one would hide an excess: 10 and -5 sum to
        // 5, yet the first ring needs 10 points.
        if (PointsPerPolygon[i] < 0)
            return E_INVALIDARG;
        ringPoints += PointsPerPolygon[i];
    }
    if (ringPoints > TotalPoints)
        return E_INVALIDARG;
    PointBuffer points;
    if (FAILED(points.Allocate(TotalPoints)))
        return E_OUTOFMEMORY;
    MapShapeArray(Polygons, TotalPoints, points.data(), false);
    if (Filled == 0)
        return Export->PolyPolyline(points.data(), PointsPerPolygon, NoPolygons);
    if (Twin::kZeroWidthFills)
        Export->SetLineWidth(0.0);
    HRESULT hr = Export->PolyPolygon(points.data(), PointsPerPolygon, NoPolygons);
    if (Twin::kZeroWidthFills)
        Export->SetLineWidth(LineWidth);
    return hr;
}

template <class Twin> STDMETHODIMP VectorReceiverImpl<Twin>::AppendBezier(LONG, Coord*) {
    return S_OK;
}

// The bodies are visible only in this file, so each twin needs its instantiation here; a further
// twin would need a line of its own.
template class VectorReceiverImpl<IntegerTwin>;
template class VectorReceiverImpl<DoubleTwin>;
