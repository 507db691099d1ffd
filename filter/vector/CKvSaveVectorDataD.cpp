#include "CKvSaveVectorDataD.h"

#include "VectorSupport.h"

template <class T, const CLSID* pclsid>
STDMETHODIMP IKvSaveVectorDataDImpl<T, pclsid>::AppendDrawColor(LONG Red, LONG Green, LONG Blue) {
    return DrawColor(Red, Green, Blue);
}

// Unlike the integer twin's white stroke, this one does nothing.
template <class T, const CLSID* pclsid>
STDMETHODIMP IKvSaveVectorDataDImpl<T, pclsid>::AppendDrawColorBack() {
    return S_OK;
}

template <class T, const CLSID* pclsid>
STDMETHODIMP IKvSaveVectorDataDImpl<T, pclsid>::AppendFillColor(LONG Red, LONG Green, LONG Blue) {
    return FillColor(Red, Green, Blue);
}

template <class T, const CLSID* pclsid>
STDMETHODIMP IKvSaveVectorDataDImpl<T, pclsid>::AppendFillColorBack() {
    return WhiteFill();
}

template <class T, const CLSID* pclsid>
STDMETHODIMP IKvSaveVectorDataDImpl<T, pclsid>::AppendArc(double CenterX, double CenterY, double RadiusX,
                                                          double RadiusY, double StartAngle, double SpanAngle,
                                                          double Rotation) {
    return Arc(CenterX, CenterY, RadiusX, RadiusY, StartAngle, SpanAngle, Rotation);
}

// Accepted without effect: the buffer is not read, so neither its size nor its pointer is checked.
template <class T, const CLSID* pclsid>
STDMETHODIMP IKvSaveVectorDataDImpl<T, pclsid>::AppendMeta(double, double, double, double, LONG,
                                                           unsigned char*, VARIANT_BOOL) {
    return S_OK;
}

template <class T, const CLSID* pclsid>
STDMETHODIMP IKvSaveVectorDataDImpl<T, pclsid>::AppendTransparency(LONG lTransparency) {
    return Transparency(lTransparency);
}

template <class T, const CLSID* pclsid>
STDMETHODIMP IKvSaveVectorDataDImpl<T, pclsid>::AppendEntityXDATA(LONG, LONG, BSTR, LONG, BSTR) {
    return S_OK;
}

// Pattern is a packed DIB; FillPatternDib checks it against BufferSize before the engine sees it.
template <class T, const CLSID* pclsid>
STDMETHODIMP IKvSaveVectorDataDImpl<T, pclsid>::AppendFillPattern(LONG Width, LONG Height, LONG BufferSize,
                                                                  unsigned char* Pattern) {
    return FillPatternDib(Width, Height, BufferSize, Pattern);
}

template <class T, const CLSID* pclsid>
STDMETHODIMP IKvSaveVectorDataDImpl<T, pclsid>::AppendLineArray(LONG lNoLines, double* plLines) {
    if (SkipDrawing || Export == nullptr)
        return S_OK;
    // Two points a line, x1, y1, x2, y2.
    // The pointer is checked before anything is allocated for the host's count.
    int64_t count = 2 * int64_t(lNoLines);
    if (count > 0 && plLines == nullptr)
        return E_POINTER;
    kvvector::PointBuffer points;
    if (FAILED(points.Allocate(count)))
        return E_OUTOFMEMORY;
    MapShapeArray(plLines, int32_t(count), points.data(), false);
    return Export->LineArray(points.data(), lNoLines);
}

template <class T, const CLSID* pclsid>
STDMETHODIMP IKvSaveVectorDataDImpl<T, pclsid>::AppendDotArray(LONG lNoDots, double* plDots) {
    if (SkipDrawing || Export == nullptr)
        return S_OK;
    if (lNoDots > 0 && plDots == nullptr)
        return E_POINTER;
    kvvector::PointBuffer points;
    if (FAILED(points.Allocate(lNoDots)))
        return E_OUTOFMEMORY;
    MapShapeArray(plDots, lNoDots, points.data(), false);
    Export->DotArray(points.data(), lNoDots);
    return S_OK;
}

template class IKvSaveVectorDataDImpl<CKvSaveVectorDataD, &CLSID_KvSaveVectorDataD>;
