// The host stand-in (libkvhost.so): the COM objects that a host hands the PDF save filter.
//
// The attribute object is a registered class (ProgID "VelEngine.KvAttribute"), made by COM
// through DllGetClassObject; kvregsvr registers it. The layer table, the pen table, the
// descriptors and the data object are made directly by the program that plays the host
// (kvsave, the tests) with the functions below. Every object starts with one reference, which
// the caller owns; the builder pointers handed out with an object stay valid while the caller
// holds that reference.
//
// - Attributes (AttributeStore): names in the order first put, compared exactly; a later put
//   of a name replaces value and type in place; an absent name gives DISP_E_UNKNOWNNAME with
//   the outputs untouched; values are deep copies (by-reference values are kept as what they
//   refer to). Enumerators (CKvEnumVariant) are snapshots. Descriptors keep their attributes
//   in an attribute object, which get_Attributes hands out.
// - Layers enumerate in the order added, repeated numbers included (a host may send such
//   tables); GetLayer answers the first layer of a number, E_INVALIDARG for an unknown one.
// - The descriptor's transform is a 4 × 4 row-vector matrix; TransformPoint2D(_D) and
//   TransformPoints2D(_D) apply or undo its 2-D affine part (integers rounded, out-of-range
//   results fail with the points untouched); rotations turn about z only, quarter turns
//   exactly; IsRotated when the affine part mixes x and y. Methods a 2-D stand-in has no use
//   for answer E_NOTIMPL.
// - The file storage (CKvOutputFile) writes to .NAME.XXXXXXXX.part beside the target, made
//   with O_EXCL and the target's permissions; Commit flushes it and renames it over the
//   target, Discard (or the object's end) deletes it, so no partial document ever replaces a
//   file.
// - The module registers with the ATL registrar and the REGISTRY 101 script KvAttribute.rgs
//   (ProgID, CLSID, InprocServer32 with ThreadingModel Apartment). Because the programs also
//   link the library directly, the module object is initialised by a static object as well as
//   by DllMain.
#pragma once

#include <string>

#include <KvFilter_REDE.h>
#include <KvHostInterfaces.h>

// The attribute object's class.
DEFINE_GUID(CLSID_KvAttribute, 0x6F4AD122, 0x89F6, 0x11D2, 0xB6, 0x64, 0x8C, 0xCD, 0x9E, 0xEA, 0x77, 0x63);
inline constexpr char16_t kKvAttributeProgID[] = u"VelEngine.KvAttribute";

namespace kvhost {

// A new, empty attribute object (the registered class, made without COM's help).
HRESULT CreateAttributes(IKvAttribute** attributes);

// Fills a layer table. Layers are enumerated in the order they were added, repeated numbers
// included (a host may hand over such a table); GetLayer finds the first layer of a number.
class LayerTableBuilder {
public:
    // A null name makes GetLayer answer a null BSTR.
    virtual HRESULT AddLayer(LONG number, const char16_t* name, LONG state, VARIANT_BOOL visible,
                             VARIANT_BOOL plot) = 0;

protected:
    ~LayerTableBuilder() = default;
};
HRESULT CreateLayerTable(IKvLayers** layers, LayerTableBuilder** builder);

// Fills a pen table: a later pen of the same number replaces the earlier one. The table also
// answers IKvAttribute (its "Measurement": VARIANT_TRUE for millimetres).
class PenTableBuilder {
public:
    virtual HRESULT SetPen(LONG number, double width, LONG color, LONG reserved) = 0;

protected:
    ~PenTableBuilder() = default;
};
HRESULT CreatePenTable(IKvPenTable** pens, PenTableBuilder** builder);

// A descriptor: named attributes and a 2-D affine transform (the identity at first). With
// withOptions it also answers IKvDescriptor, the twin through which the filter reads options;
// without, it answers IKvDescriptorNative only.
HRESULT CreateDescriptor(bool withOptions, IKvDescriptorNative** descriptor);

// What the program that plays the host does with a data object besides its interface.
class DataObjectControl {
public:
    // Binds the storage to a new file: written to a temporary file beside target, which
    // Commit renames over target. Replaces an earlier storage (which is discarded).
    virtual HRESULT BindFile(const char16_t* target) = 0;
    // Binds the storage to a new stream on memory.
    virtual HRESULT BindMemory() = 0;
    // A file storage: flushes the temporary file and renames it over the target; the storage
    // is then closed. A memory storage stays as it is. S_FALSE when nothing is bound.
    virtual HRESULT Commit() = 0;
    // A file storage: closes and deletes the temporary file, so that the target stays as it
    // was. Any storage is released.
    virtual void Discard() = 0;
    virtual bool IsFileStorage() = 0;
    // The bytes written so far into a memory storage.
    virtual HRESULT ReadMemory(std::string* bytes) = 0;

protected:
    ~DataObjectControl() = default;
};
HRESULT CreateDataObject(IKvDataObject** dataObject, DataObjectControl** control);

} // namespace kvhost
