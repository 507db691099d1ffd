// CKvSaveVectorData: the receiver of a vector block in 32-bit integer coordinates
// (KV_VECTOR_BLOCK), IKvSaveVectorData. The structure receiver makes it, hands it the block's
// state through the setters of VectorReceiverImpl and gives it to the host, which pushes the
// block's drawing into it. Not registered; never made through a class factory.
#pragma once

#include "VectorReceiverImpl.h"

// The methods that only IKvSaveVectorData has: the colour methods by their integer names, and
// the arcs. Everything else is the twins' shared implementation.
template <class T, const CLSID* pclsid>
class ATL_NO_VTABLE IKvSaveVectorDataImpl : public VectorReceiverImpl<IntegerTwin> {
public:
    STDMETHOD(AppendDrawColor1)(LONG Red, LONG Green, LONG Blue) override;
    STDMETHOD(AppendDrawColor2)(LONG Color) override;
    STDMETHOD(AppendDrawColor3)() override;
    STDMETHOD(AppendFillColor1)(LONG Red, LONG Green, LONG Blue) override;
    STDMETHOD(AppendFillColor2)(LONG Color) override;
    STDMETHOD(AppendFillColor3)() override;
    STDMETHOD(AppendRoundedRectangle)
    (LONG X1, LONG Y1, LONG X2, LONG Y2, LONG RadiusX, LONG RadiusY, VARIANT_BOOL Filled) override;
    STDMETHOD(AppendArc1)(LONG CenterX, LONG CenterY, LONG X1, LONG Y1, LONG X2, LONG Y2) override;
    STDMETHOD(AppendArc2)(LONG X1, LONG Y1, LONG X2, LONG Y2, LONG X3, LONG Y3) override;
    STDMETHOD(AppendArc3)
    (LONG CenterX, LONG CenterY, LONG RadiusX, LONG RadiusY, float StartAngle, float SpanAngle,
     float Rotation) override;
};

class ATL_NO_VTABLE CKvSaveVectorData
    : public IKvSaveVectorDataImpl<CKvSaveVectorData, &CLSID_KvSaveVectorData>,
      public CComObjectRootEx<CComSingleThreadModel>,
      public CComCoClass<CKvSaveVectorData, &CLSID_KvSaveVectorData> {
public:
    DECLARE_NO_REGISTRY()

    BEGIN_COM_MAP(CKvSaveVectorData)
    COM_INTERFACE_ENTRY(IKvSaveVectorData)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()
};

extern template class IKvSaveVectorDataImpl<CKvSaveVectorData, &CLSID_KvSaveVectorData>;
