// The vector receivers' clip regions, texts, fonts and device-independent bitmaps. Both twins
// run the same code; where they part (which twin sets fonts and draws texts, which one mirrors
// its DIBs or makes them transparent) the traits of VectorTwins.h decide.
//
// Everything here comes from the host: counts, pointers and the sizes of the font records and
// DIBs are checked before the back end reads a byte of them, and a call that fails a check
// sends nothing.
#include "VectorReceiverImpl.h"

#include "DibUtil.h"

#include <wingdi.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "VectorSupport.h"

using namespace kvvector;

namespace {

// The host's font record in its ANSI form, the Windows LOGFONTA: the fields of LOGFONTW with
// the face name in the thread's ANSI code page.
struct AnsiLogFont {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    char lfFaceName[LF_FACESIZE];
};
static_assert(sizeof(AnsiLogFont) == 60, "LOGFONTA has its Windows size");
constexpr LONG kAnsiLogFontSize = 60;

// Points of a font whose record asks for the default height (lfHeight 0).
constexpr double kDefaultFontPoints = 12.0;

// The text of a text element in the thread's ANSI code page: the whole NUL-terminated text
// converted into a buffer of two bytes per UTF-16 unit, terminator included. A null text, or
// one that does not convert, is a null string.
class TextElementString {
public:
    // E_OUTOFMEMORY when the buffer cannot be had.
    HRESULT Convert(const OLECHAR* text) {
        if (text == nullptr)
            return S_OK;
        size_t units = std::char_traits<char16_t>::length(text) + 1;
        if (units > size_t(INT_MAX) / 2)
            return S_OK; // longer than a conversion can take: it does not convert
        int bytes = int(units * 2);
        buffer_.reset(new (std::nothrow) char[size_t(bytes)]);
        if (!buffer_)
            return E_OUTOFMEMORY;
        if (WideCharToMultiByte(CP_THREAD_ACP, 0, text, -1, buffer_.get(), bytes, nullptr, nullptr) <= 0)
            buffer_.reset();
        return S_OK;
    }
    const char* get() const { return buffer_.get(); }

private:
    std::unique_ptr<char[]> buffer_;
};

// The length of a face name that ends within its field, or -1 when the field has no NUL.
template <class Char> int FaceNameLength(const Char (&name)[LF_FACESIZE]) {
    for (int i = 0; i < LF_FACESIZE; ++i)
        if (name[i] == 0)
            return i;
    return -1;
}

// The host's font record as a LOGFONTW: a LOGFONTA (StructSize 60) is converted, any other size
// holds a LOGFONTW. The host's buffer need not be aligned for the record, so it is copied out.
// E_INVALIDARG for a size that cannot hold the record and for a face name without its NUL.
HRESULT ReadLogFont(LONG structSize, const unsigned char* bytes, LOGFONTW& font) {
    std::memset(&font, 0, sizeof font);
    if (structSize == kAnsiLogFontSize) {
        AnsiLogFont ansi;
        std::memcpy(&ansi, bytes, sizeof ansi);
        int length = FaceNameLength(ansi.lfFaceName);
        if (length < 0)
            return E_INVALIDARG;
        font.lfHeight = ansi.lfHeight;
        font.lfWidth = ansi.lfWidth;
        font.lfEscapement = ansi.lfEscapement;
        font.lfOrientation = ansi.lfOrientation;
        font.lfWeight = ansi.lfWeight;
        font.lfItalic = ansi.lfItalic;
        font.lfUnderline = ansi.lfUnderline;
        font.lfStrikeOut = ansi.lfStrikeOut;
        font.lfCharSet = ansi.lfCharSet;
        font.lfOutPrecision = ansi.lfOutPrecision;
        font.lfClipPrecision = ansi.lfClipPrecision;
        font.lfQuality = ansi.lfQuality;
        font.lfPitchAndFamily = ansi.lfPitchAndFamily;
        // The name and its NUL; a byte gives at most one UTF-16 unit, so the field holds it.
        if (MultiByteToWideChar(CP_THREAD_ACP, 0, ansi.lfFaceName, length + 1, font.lfFaceName,
                                LF_FACESIZE) <= 0)
            return E_INVALIDARG;
        return S_OK;
    }
    if (structSize < LONG(sizeof(LOGFONTW)))
        return E_INVALIDARG;
    std::memcpy(&font, bytes, sizeof font);
    return FaceNameLength(font.lfFaceName) < 0 ? E_INVALIDARG : S_OK;
}

} // namespace

// --- Clip regions -------------------------------------------------------------------------------

template <class Twin> STDMETHODIMP VectorReceiverImpl<Twin>::StartClipRegion(LONG NoPoints, Coord* Region) {
    if (SkipDrawing || Export == nullptr)
        return S_OK;
    PointBuffer points;
    if (FAILED(points.Allocate(NoPoints)))
        return E_OUTOFMEMORY;
    if (NoPoints > 0 && Region == nullptr)
        return E_POINTER;
    // Clip regions are mirrored in both twins, as an array.
    MapArray(Region, NoPoints, points.data(), FlipY != 0, false);
    return Export->StartClipRegion(points.data(), NoPoints);
}

// Further polygons of a clip add nothing to it.
template <class Twin> STDMETHODIMP VectorReceiverImpl<Twin>::AppendClipRegion(LONG, Coord*) {
    return S_OK;
}

// The receiver keeps no record of an open clip: every call is sent.
template <class Twin> STDMETHODIMP VectorReceiverImpl<Twin>::EndClipRegion() {
    if (SkipDrawing || Export == nullptr)
        return S_OK;
    return Export->EndClipRegion();
}

// --- Text elements ------------------------------------------------------------------------------

// A text in a box. The rotation, height and alignment are not used.
template <class Twin>
STDMETHODIMP VectorReceiverImpl<Twin>::AppendTextElement(Coord X1, Coord Y1, Coord X2, Coord Y2, double,
                                                         Coord, LONG, BSTR pText) {
    if (SkipDrawing || Export == nullptr)
        return S_OK;
    PagePoint a = MapTextPoint(X1, Y1), b = MapTextPoint(X2, Y2);
    TextElementString text;
    if (FAILED(text.Convert(pText)))
        return E_OUTOFMEMORY;
    return Export->TextElement(a.x, a.y, b.x, b.y, text.get());
}

// --- Device-independent bitmaps -------------------------------------------------------------------

template <class Twin> bool VectorReceiverImpl<Twin>::DibsTransparent() const {
    if (!Twin::kTransparentDibs)
        return false;
    if (InMarkupBlock)
        return true;
    if (Descriptor == nullptr)
        return false;
    // A transparent colour named in the block's descriptor. The back end gets only the flag;
    // the value -1 names no colour, as it does for a raster block.
    CComBSTR name(u"TransparentColor");
    CComVariant value;
    if (name.m_str == nullptr || FAILED(Descriptor->GetAttribute(name, nullptr, &value)))
        return false;
    CComVariant number;
    bool none = SUCCEEDED(VariantChangeType(&number, &value, 0, VT_I4)) && V_I4(&number) == -1;
    return !none;
}

template <class Twin>
STDMETHODIMP VectorReceiverImpl<Twin>::AppendDib(Coord X1, Coord Y1, Coord X2, Coord Y2, LONG BufferSize,
                                                 unsigned char* DibData, LONG lRop) {
    if (SkipDrawing || Export == nullptr)
        return S_OK;
    if (DibData == nullptr)
        return E_POINTER;
    // The back end reads the header, the colour table and every row: they must lie within the
    // bytes the host gave.
    if (BufferSize < 0 || FAILED(CheckPackedDib(DibData, uint64_t(BufferSize))))
        return E_INVALIDARG;
    PagePoint a = MapShapePoint(X1, Y1), b = MapShapePoint(X2, Y2);
    // The descriptor is asked before the back end is reached: the host may call back into the
    // filter from there, even close the document.
    CExportHold hold(Export);
    const bool transparent = DibsTransparent();
    // The host's bytes go on as they came, with the host's raster operation.
    return Export->DrawDib(a.x, a.y, b.x, b.y, reinterpret_cast<const BITMAPINFO*>(DibData), BufferSize,
                           uint32_t(lRop), transparent);
}

// --- Fonts and texts ----------------------------------------------------------------------------

template <class Twin>
STDMETHODIMP VectorReceiverImpl<Twin>::AppendLogFont(LONG StructSize, unsigned char* LogFont) {
    if (!Twin::kDrawsFontTexts || SkipDrawing || Export == nullptr)
        return S_OK;
    if (LogFont == nullptr)
        return E_POINTER;
    LOGFONTW font;
    HRESULT hr = ReadLogFont(StructSize, LogFont, font);
    if (FAILED(hr))
        return hr; // a font that was refused sets none
    FontSet = 1;
    // The height in points; its sign (cell or character height) does not matter here. A height
    // of 0 asks for the default height, as it does of GDI.
    double height =
        font.lfHeight == 0 ? kDefaultFontPoints : std::fabs(double(font.lfHeight)) / Export->scale;
    return Export->SetFont(&font, height);
}

template <class Twin> STDMETHODIMP VectorReceiverImpl<Twin>::AppendText(Coord X, Coord Y, BSTR Text) {
    // Without a font of its own a text is not drawn: the bracket of a vector text clears it.
    if (!Twin::kDrawsFontTexts || SkipDrawing || !FontSet || Export == nullptr)
        return S_OK;
    PagePoint p = MapTextPoint(X, Y);
    // A null BSTR is the empty text.
    return Export->DrawText(p.x, p.y, Text != nullptr ? Text : u"");
}

// The bracket around the strokes of a text drawn as vectors. A font given before it does not
// count inside it, and one given inside it ends with it.
template <class Twin> STDMETHODIMP VectorReceiverImpl<Twin>::AppendVectorTextStart() {
    if (Twin::kDrawsFontTexts) {
        InVectorText = 1;
        FontSet = 0;
    }
    return S_OK;
}

template <class Twin> STDMETHODIMP VectorReceiverImpl<Twin>::AppendVectorTextEnd() {
    if (Twin::kDrawsFontTexts) {
        InVectorText = 0;
        FontSet = 0;
    }
    return S_OK;
}

// The members defined here, for both twins (the class itself is instantiated with the rest of
// its members in VectorReceiverImpl.cpp).
#define KV_TEXT_IMAGE_MEMBERS(T)                                                                             \
    template HRESULT VectorReceiverImpl<T>::StartClipRegion(LONG, T::Coord*);                                \
    template HRESULT VectorReceiverImpl<T>::AppendClipRegion(LONG, T::Coord*);                               \
    template HRESULT VectorReceiverImpl<T>::EndClipRegion();                                                 \
    template HRESULT VectorReceiverImpl<T>::AppendTextElement(T::Coord, T::Coord, T::Coord, T::Coord,        \
                                                              double, T::Coord, LONG, BSTR);                 \
    template bool VectorReceiverImpl<T>::DibsTransparent() const;                                            \
    template HRESULT VectorReceiverImpl<T>::AppendDib(T::Coord, T::Coord, T::Coord, T::Coord, LONG,          \
                                                      unsigned char*, LONG);                                 \
    template HRESULT VectorReceiverImpl<T>::AppendLogFont(LONG, unsigned char*);                             \
    template HRESULT VectorReceiverImpl<T>::AppendText(T::Coord, T::Coord, BSTR);                            \
    template HRESULT VectorReceiverImpl<T>::AppendVectorTextStart();                                         \
    template HRESULT VectorReceiverImpl<T>::AppendVectorTextEnd();

KV_TEXT_IMAGE_MEMBERS(IntegerTwin)
KV_TEXT_IMAGE_MEMBERS(DoubleTwin)
