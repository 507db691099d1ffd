/*
 * Forwards the colour and arc calls of the integer interface to the shared helpers of
 * VectorReceiverImpl, which hold the colour rules, the skip tests and the mapping to the page. The
 * calls that draw nothing here still answer S_OK, so a host that sends them can go on with the
 * block. No state is kept at this level.
 */
#include "CKvSaveVectorData.h"

template <class T, const CLSID* pclsid>
STDMETHODIMP IKvSaveVectorDataImpl<T, pclsid>::AppendDrawColor1(LONG Red, LONG Green, LONG Blue) {
    return DrawColor(Red, Green, Blue);
}

template <class T, const CLSID* pclsid>
STDMETHODIMP IKvSaveVectorDataImpl<T, pclsid>::AppendDrawColor2(LONG) {
    return S_OK;
}

// A white stroke, whatever the block's colour options say.
template <class T, const CLSID* pclsid> STDMETHODIMP IKvSaveVectorDataImpl<T, pclsid>::AppendDrawColor3() {
    return WhiteStroke();
}

template <class T, const CLSID* pclsid>
STDMETHODIMP IKvSaveVectorDataImpl<T, pclsid>::AppendFillColor1(LONG Red, LONG Green, LONG Blue) {
    return FillColor(Red, Green, Blue);
}

template <class T, const CLSID* pclsid>
STDMETHODIMP IKvSaveVectorDataImpl<T, pclsid>::AppendFillColor2(LONG) {
    return S_OK;
}

// Goes out even while SkipDrawing is set, since WhiteFill tests only for an export engine.
template <class T, const CLSID* pclsid> STDMETHODIMP IKvSaveVectorDataImpl<T, pclsid>::AppendFillColor3() {
    return WhiteFill();
}

template <class T, const CLSID* pclsid>
STDMETHODIMP IKvSaveVectorDataImpl<T, pclsid>::AppendRoundedRectangle(LONG, LONG, LONG, LONG, LONG, LONG,
                                                                      VARIANT_BOOL) {
    return S_OK;
}

template <class T, const CLSID* pclsid>
STDMETHODIMP IKvSaveVectorDataImpl<T, pclsid>::AppendArc1(LONG, LONG, LONG, LONG, LONG, LONG) {
    return S_OK;
}

template <class T, const CLSID* pclsid>
STDMETHODIMP IKvSaveVectorDataImpl<T, pclsid>::AppendArc2(LONG, LONG, LONG, LONG, LONG, LONG) {
    return S_OK;
}

// The angles are degrees, unlike the rotation of AppendEllipse, which is taken as radians.
template <class T, const CLSID* pclsid>
STDMETHODIMP IKvSaveVectorDataImpl<T, pclsid>::AppendArc3(LONG CenterX, LONG CenterY, LONG RadiusX,
                                                          LONG RadiusY, float StartAngle, float SpanAngle,
                                                          float Rotation) {
    return Arc(CenterX, CenterY, RadiusX, RadiusY, StartAngle, SpanAngle, Rotation);
}

// The template bodies are visible only here, and the header declares this instantiation extern, so
// without this line the link fails.
template class IKvSaveVectorDataImpl<CKvSaveVectorData, &CLSID_KvSaveVectorData>;
