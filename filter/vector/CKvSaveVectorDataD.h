// CKvSaveVectorDataD: the receiver of a vector block in double coordinates (KV_VECTOR_BLOCKD),
// IKvSaveVectorDataD. Made and configured by the structure receiver as its integer twin
// CKvSaveVectorData is; not registered; never made through a class factory.
#pragma once

#include "VectorReceiverImpl.h"

// The methods that only IKvSaveVectorDataD has: the colour methods by their double names, the
// arc, transparency, bitmap fill patterns, line and dot arrays, metafiles and entity data.
// Everything else is the twins' shared implementation.
template <class T, const CLSID* pclsid>
class ATL_NO_VTABLE IKvSaveVectorDataDImpl : public VectorReceiverImpl<DoubleTwin> {
public:
    STDMETHOD(AppendDrawColor)(LONG Red, LONG Green, LONG Blue) override;
    STDMETHOD(AppendDrawColorBack)() override;
    STDMETHOD(AppendFillColor)(LONG Red, LONG Green, LONG Blue) override;
    STDMETHOD(AppendFillColorBack)() override;
    STDMETHOD(AppendArc)
    (double CenterX, double CenterY, double RadiusX, double RadiusY, double StartAngle, double SpanAngle,
     double Rotation) override;
    STDMETHOD(AppendMeta)
    (double X1, double Y1, double X2, double Y2, LONG BufferSize, unsigned char* Metadata,
     VARIANT_BOOL bEnhanced) override;
    STDMETHOD(AppendTransparency)(LONG lTransparency) override;
    STDMETHOD(AppendEntityXDATA)(LONG HandleLow, LONG HandleHigh, BSTR App, LONG DxfCode, BSTR Data) override;
    STDMETHOD(AppendFillPattern)(LONG Width, LONG Height, LONG BufferSize, unsigned char* Pattern) override;
    STDMETHOD(AppendLineArray)(LONG lNoLines, double* plLines) override;
    STDMETHOD(AppendDotArray)(LONG lNoDots, double* plDots) override;
};

class ATL_NO_VTABLE CKvSaveVectorDataD
    : public IKvSaveVectorDataDImpl<CKvSaveVectorDataD, &CLSID_KvSaveVectorDataD>,
      public CComObjectRootEx<CComSingleThreadModel>,
      public CComCoClass<CKvSaveVectorDataD, &CLSID_KvSaveVectorDataD> {
public:
    DECLARE_NO_REGISTRY()

    BEGIN_COM_MAP(CKvSaveVectorDataD)
    COM_INTERFACE_ENTRY(IKvSaveVectorDataD)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()
};

extern template class IKvSaveVectorDataDImpl<CKvSaveVectorDataD, &CLSID_KvSaveVectorDataD>;
