// The content of the filter's type library KVFILTER_REDELib: its attributes, its types in order,
// the coclasses' interfaces, the enumerations and records, and every interface's methods in
// method-table order with their parameters, kinds and help strings. The host calls through these
// method tables, so an order or a parameter list that moved is a broken contract.

#include "TypeLibSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using kvtlb::TypeInfo;
using kvtlb::TypeKind;
using kvtlb_test::FilterLibrary;

const char* const kIUnknownGuid = "{00000000-0000-0000-C000-000000000046}";
const char* const kIDispatchGuid = "{00020400-0000-0000-C000-000000000046}";

const TypeInfo& Type(const char* name) {
    const TypeInfo* t = FilterLibrary().Find(name);
    if (!t) {
        throw std::runtime_error(std::string("no type ") + name);
    }
    return *t;
}

TEST(TypeLibrary, LibraryAttributes) {
    const kvtlb::TypeLib& lib = FilterLibrary();
    EXPECT_EQ(lib.name, "KVFILTER_REDELib");
    EXPECT_EQ(lib.libid.ToString(), "{B3940110-6683-4DD9-A916-86E286A12DB9}");
    EXPECT_EQ(lib.versionMajor, 1);
    EXPECT_EQ(lib.versionMinor, 0);
    EXPECT_EQ(lib.lcid, 0x409u);
    EXPECT_EQ(lib.lcid2, 0x409u);
    EXPECT_EQ(lib.sysKind, kvtlb::kSysWin64);
    EXPECT_EQ(lib.helpString, "KvFilter_REDE 1.0 Type Library");
    EXPECT_FALSE(lib.helpFile.has_value());
    EXPECT_EQ(lib.libFlags, 0u);
}

TEST(TypeLibrary, ImportsOnlyTheStandardOleLibrary) {
    const kvtlb::TypeLib& lib = FilterLibrary();
    ASSERT_EQ(lib.imports.size(), 1u);
    EXPECT_EQ(lib.imports[0].file, "stdole2.tlb");
    EXPECT_EQ(lib.imports[0].guid.ToString(), "{00020430-0000-0000-C000-000000000046}");
    EXPECT_EQ(lib.imports[0].versionMajor, 2);
    EXPECT_EQ(lib.imports[0].versionMinor, 0);
}

struct TypeRow {
    const char* name;
    TypeKind kind;
    const char* guid; // "" for enumerations and records
    const char* help; // "" for none
};

const TypeRow kTypes[] = {
    {"KvFilterSavePDF", TypeKind::Coclass, "{49FD890D-4EF2-433B-8D7F-65DB2A2440DB}", "KvFilterSavePDF Class"},
    {"IKvFilterSave", TypeKind::Interface, "{6A951829-A437-4091-A682-9089CC15C3FC}",
     "IKvFilterSave Interface"},
    {"IKvDataObject", TypeKind::Dispatch, "{1ACCB221-D83A-4D5E-BF59-E9EB0FD3D7CC}",
     "IKvDataObject Interface"},
    {"KV_STORAGE_TYPE", TypeKind::Enum, "", ""},
    {"KV_STORAGE_SCHEME", TypeKind::Enum, "", ""},
    {"IKvDescriptorNative", TypeKind::Interface, "{9930FB0B-F969-4AFB-A9D0-52D7E759A667}",
     "IKvDescriptorNative Interface"},
    {"KV_MATRIX_TYPE", TypeKind::Enum, "", ""},
    {"KV_MATRIX_OPERATION", TypeKind::Enum, "", ""},
    {"tagRECT", TypeKind::Record, "", ""},
    {"RECTD", TypeKind::Record, "", ""},
    {"CUBE", TypeKind::Record, "", ""},
    {"KV_RECT_TYPE", TypeKind::Enum, "", ""},
    {"KV_CUBE_TYPE", TypeKind::Enum, "", ""},
    {"KvSaveStructure", TypeKind::Coclass, "{C583DF81-05E9-4192-907E-F41BEDA18B5D}", "KvSaveStructure Class"},
    {"IKvSaveStructure", TypeKind::Interface, "{695B75AC-A0F5-4F4C-9C35-9F7F472CEA3E}",
     "IKvBuildStructure Interface"},
    {"KV_OBJECT_TYPE", TypeKind::Enum, "", ""},
    {"KvSaveRasterData", TypeKind::Coclass, "{7E4270CB-4813-4DD9-AAFE-E4CB30FFBB08}",
     "KvSaveRasterData Class"},
    {"IKvSaveRasterData", TypeKind::Interface, "{6F2CA86F-BC3B-443A-A5BA-CEA039C0602C}",
     "IKvBuildRasterData Interface"},
    {"KV_RASTER_TYPE", TypeKind::Enum, "", ""},
    {"KvSaveVectorData", TypeKind::Coclass, "{00E222DF-0E67-4E30-A232-E12869B333C5}",
     "KvSaveVectorData Class"},
    {"IKvSaveVectorData", TypeKind::Interface, "{2B49C326-C06A-438B-A3A1-9D9BC14E6683}",
     "IKvBuildVectorData Interface"},
    {"KV_POLY_FILL_MODE", TypeKind::Enum, "", ""},
    {"_IKvFilterEvents", TypeKind::Interface, "{F72B8CA5-78F6-485A-A269-3386D857E2E3}",
     "_IKvFilterEvents Interface"},
    {"KvSaveVectorDataD", TypeKind::Coclass, "{DCCE8E51-FFEB-43D8-91C9-76BB79D92EE1}",
     "KvSaveVectorDataD Class"},
    {"IKvSaveVectorDataD", TypeKind::Interface, "{07D26B45-EDCB-480F-8A7B-1AF16C2D8F24}",
     "IKvSaveVectorDataD Interface"},
    {"KvSetupSavePDF", TypeKind::Coclass, "{C7569023-94B3-4EA8-87EC-9B169CDDDFAC}", "KvSetupSavePDF Class"},
};

TEST(TypeLibrary, TypesInTheLibrarysOrder) {
    const kvtlb::TypeLib& lib = FilterLibrary();
    ASSERT_EQ(lib.types.size(), std::size(kTypes));
    for (size_t i = 0; i < std::size(kTypes); ++i) {
        const TypeRow& row = kTypes[i];
        const TypeInfo& t = lib.types[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(t.name, row.name);
        EXPECT_EQ(int(t.kind), int(row.kind));
        EXPECT_EQ(t.guid ? t.guid->ToString() : "", row.guid);
        EXPECT_EQ(t.helpString.value_or(""), row.help);
        EXPECT_EQ(t.versionMajor, 0);
        EXPECT_EQ(t.versionMinor, 0);
    }
}

TEST(TypeLibrary, OnlyTheFilterAndItsSetupPageAreCreatable) {
    for (const TypeRow& row : kTypes) {
        if (row.kind != TypeKind::Coclass) {
            continue;
        }
        SCOPED_TRACE(row.name);
        bool creatable =
            std::string(row.name) == "KvFilterSavePDF" || std::string(row.name) == "KvSetupSavePDF";
        EXPECT_EQ((Type(row.name).flags & kvtlb::kTypeFlagCanCreate) != 0, creatable);
    }
}

// The data object is dual (dispatchable, automation-compatible); the interfaces on IUnknown are
// custom interfaces, neither dual nor marked automation-compatible.
TEST(TypeLibrary, InterfaceFlagsAndBases) {
    const kvtlb::TypeLib& lib = FilterLibrary();
    for (const TypeRow& row : kTypes) {
        if (row.kind != TypeKind::Interface && row.kind != TypeKind::Dispatch) {
            continue;
        }
        SCOPED_TRACE(row.name);
        const TypeInfo& t = Type(row.name);
        ASSERT_EQ(t.implTypes.size(), 1u);
        const kvtlb::TypeRef& base = t.implTypes[0].ref;
        EXPECT_TRUE(base.imported);
        EXPECT_EQ(base.library, "stdole2.tlb");
        if (row.kind == TypeKind::Dispatch) {
            EXPECT_EQ(t.flags,
                      kvtlb::kTypeFlagDual | kvtlb::kTypeFlagOleAutomation | kvtlb::kTypeFlagDispatchable);
            EXPECT_EQ(lib.Spell(base), std::string("stdole2.tlb ") + kIDispatchGuid);
        } else {
            EXPECT_EQ(t.flags, 0u);
            EXPECT_EQ(lib.Spell(base), std::string("stdole2.tlb ") + kIUnknownGuid);
        }
    }
}

struct CoclassRow {
    const char* coclass;
    std::vector<std::pair<std::string, uint32_t>> interfaces;
};

TEST(TypeLibrary, CoclassInterfaces) {
    const std::string unknown = std::string("stdole2.tlb ") + kIUnknownGuid;
    const CoclassRow rows[] = {
        {"KvFilterSavePDF", {{"IKvFilterSave", kvtlb::kImplDefault}}},
        {"KvSaveStructure", {{"IKvSaveStructure", kvtlb::kImplDefault}}},
        {"KvSaveRasterData", {{"IKvSaveRasterData", kvtlb::kImplDefault}}},
        {"KvSaveVectorData",
         {{"IKvSaveVectorData", kvtlb::kImplDefault},
          {"_IKvFilterEvents", kvtlb::kImplDefault | kvtlb::kImplSource}}},
        {"KvSaveVectorDataD", {{"IKvSaveVectorDataD", kvtlb::kImplDefault}}},
        // The setup page's IUnknown is the standard OLE library's, not a copy in this library.
        {"KvSetupSavePDF", {{unknown, kvtlb::kImplDefault}}},
    };
    const kvtlb::TypeLib& lib = FilterLibrary();
    for (const CoclassRow& row : rows) {
        SCOPED_TRACE(row.coclass);
        const TypeInfo& t = Type(row.coclass);
        ASSERT_EQ(t.implTypes.size(), row.interfaces.size());
        for (size_t i = 0; i < row.interfaces.size(); ++i) {
            EXPECT_EQ(lib.Spell(t.implTypes[i].ref), row.interfaces[i].first);
            EXPECT_EQ(t.implTypes[i].flags, row.interfaces[i].second);
        }
    }
}

struct EnumRow {
    const char* name;
    std::vector<std::pair<std::string, int>> constants;
};

TEST(TypeLibrary, Enumerations) {
    const EnumRow rows[] = {
        {"KV_STORAGE_TYPE", {{"KV_STORAGE_NONE", 0}, {"KV_STORAGE_STREAM", 1}, {"KV_STORAGE_STRUCTURED", 2}}},
        {"KV_STORAGE_SCHEME",
         {{"KV_STORAGE_SCHEME_UNKNOWN", 0},
          {"KV_STORAGE_SCHEME_FILE", 1},
          {"KV_STORAGE_SCHEME_FTP", 2},
          {"KV_STORAGE_SCHEME_GOPHER", 3},
          {"KV_STORAGE_SCHEME_HTTP", 4}}},
        {"KV_MATRIX_TYPE", {{"KV_MATRIX_NORMAL", 0}, {"KV_MATRIX_INVERSE", 1}}},
        {"KV_MATRIX_OPERATION", {{"KV_POST_MULTIPLY", 0}, {"KV_PRE_MULTIPLY", 1}}},
        {"KV_RECT_TYPE", {{"KV_RECT_DEST", 0}, {"KV_RECT_SOURCE", 1}}},
        {"KV_CUBE_TYPE", {{"KV_CUBE_DEST", 0}, {"KV_CUBE_SOURCE", 1}}},
        {"KV_OBJECT_TYPE",
         {{"KV_VAPI", 1000},         {"KV_DOCUMENT", 1100},      {"KV_CONTENTS", 1101},
          {"KV_CONTAINER", 1102},    {"KV_TEXT_BLOCK", 1200},    {"KV_META_BLOCK", 1201},
          {"KV_RASTER_BLOCK", 1202}, {"KV_VECTOR_BLOCK", 1203},  {"KV_VECTOR_BLOCK_3D", 1204},
          {"KV_TABLE_BLOCK", 1205},  {"KV_VECTOR_BLOCKD", 1206}, {"KV_ATTRIBUTE", 2000},
          {"KV_COLLECTION", 2001},   {"KV_BLOCK_REFS", 3000},    {"KV_DATA_OBJECT", 3001},
          {"KV_DESCRIPTOR", 3002},   {"KV_FILTERS", 3003},       {"KV_LAYERS", 3004},
          {"KV_PALETTE", 3005},      {"KV_PEN_TABLE", 3006}}},
        {"KV_RASTER_TYPE",
         {{"KV_RASTER_BW", 0},
          {"KV_RASTER_RGB", 1},
          {"KV_RASTER_RGBA", 2},
          {"KV_RASTER_INDEX_2", 3},
          {"KV_RASTER_INDEX_4", 4},
          {"KV_RASTER_INDEX_8", 5},
          {"KV_RASTER_RLE_8", 6},
          {"KV_RASTER_RLC_16", 7},
          {"KV_RASTER_RLC_32", 8},
          {"KV_RASTER_WB", 9}}},
        {"KV_POLY_FILL_MODE", {{"KV_ALTERNATE", 0}, {"KV_WINDING", 1}}},
    };
    for (const EnumRow& row : rows) {
        SCOPED_TRACE(row.name);
        const TypeInfo& t = Type(row.name);
        EXPECT_EQ(t.size, 4u); // 32-bit signed values
        ASSERT_EQ(t.vars.size(), row.constants.size());
        EXPECT_TRUE(t.funcs.empty());
        for (size_t i = 0; i < row.constants.size(); ++i) {
            const kvtlb::Var& v = t.vars[i];
            EXPECT_EQ(v.name, row.constants[i].first);
            EXPECT_EQ(v.varKind, kvtlb::kVarConst);
            ASSERT_TRUE(v.value.has_value());
            EXPECT_EQ(v.value->number, row.constants[i].second) << v.name;
        }
    }
}

struct RecordRow {
    const char* name;
    const char* fieldType;
    std::vector<std::string> fields;
};

TEST(TypeLibrary, Records) {
    const RecordRow rows[] = {
        {"tagRECT", "I4", {"left", "top", "right", "bottom"}},
        {"RECTD", "R8", {"left", "top", "right", "bottom"}},
        {"CUBE", "R8", {"minX", "maxX", "minY", "maxY", "minZ", "maxZ"}},
    };
    const kvtlb::TypeLib& lib = FilterLibrary();
    for (const RecordRow& row : rows) {
        SCOPED_TRACE(row.name);
        const TypeInfo& t = Type(row.name);
        size_t fieldSize = std::string(row.fieldType) == "I4" ? 4 : 8;
        EXPECT_EQ(t.size, fieldSize * row.fields.size());
        ASSERT_EQ(t.vars.size(), row.fields.size());
        for (size_t i = 0; i < row.fields.size(); ++i) {
            EXPECT_EQ(t.vars[i].name, row.fields[i]);
            EXPECT_EQ(lib.Spell(t.vars[i].type), row.fieldType);
            EXPECT_EQ(t.vars[i].varKind, kvtlb::kVarPerInstance);
            EXPECT_EQ(size_t(t.vars[i].offset), fieldSize * i);
        }
    }
}

// --- methods ---------------------------------------------------------------------------------

struct MethodRow {
    const char* name;
    const char* kind; // "method", "property get", "property put"
    const char* params;
    int dispid = 0; // the data object's members only
};

// Checks an interface's methods against its table: names, kinds, parameters, help strings,
// return type, calling convention and method-table slot (after the base's slots).
void ExpectMethods(const char* interfaceName, int baseSlots, const std::vector<MethodRow>& rows,
                   const std::map<std::string, std::string>& helpExceptions = {}) {
    const kvtlb::TypeLib& lib = FilterLibrary();
    const TypeInfo& t = Type(interfaceName);
    ASSERT_EQ(t.funcs.size(), rows.size()) << interfaceName;
    EXPECT_EQ(t.vtableSize, (baseSlots + rows.size()) * 8) << interfaceName;
    for (size_t i = 0; i < rows.size(); ++i) {
        const MethodRow& row = rows[i];
        const kvtlb::Func& f = t.funcs[i];
        SCOPED_TRACE(std::string(interfaceName) + " #" + std::to_string(i + 1) + " " + row.name);
        EXPECT_EQ(f.name, row.name);
        std::string kind = row.kind;
        int invoke = kind == "property get"   ? kvtlb::kInvokePropertyGet
                     : kind == "property put" ? kvtlb::kInvokePropertyPut
                                              : kvtlb::kInvokeFunc;
        EXPECT_EQ(f.invokeKind, invoke);
        EXPECT_EQ(kvtlb_test::ParamsText(lib, f), row.params);
        auto exception = helpExceptions.find(row.name);
        std::string help =
            exception != helpExceptions.end()
                ? exception->second
                : (invoke == kvtlb::kInvokeFunc ? "method " : "property ") + std::string(row.name);
        EXPECT_EQ(f.helpString.value_or("(none)"), help);
        EXPECT_EQ(lib.Spell(f.returnType), "HRESULT");
        EXPECT_EQ(f.funcKind, kvtlb::kFuncPureVirtual);
        EXPECT_EQ(f.callConv, kvtlb::kCallConvStdcall);
        EXPECT_EQ(f.vtableOffset, int((baseSlots + i) * 8));
        if (row.dispid) {
            EXPECT_EQ(f.memberId, row.dispid);
        }
    }
}

TEST(TypeLibraryMethods, IKvFilterSave) {
    ExpectMethods("IKvFilterSave", 3,
                  {
                      {"CreateDocument", "method",
                       "[in] IKvDataObject* DataObject, [in] IKvDescriptorNative* Descriptor, [out, retval] "
                       "IUnknown** SaveObject"},
                      {"CloseDocument", "method", "(none)"},
                  });
}

// SaveObject has no direction attribute, yet receives the new object.
TEST(TypeLibraryMethods, IKvSaveStructure) {
    ExpectMethods("IKvSaveStructure", 3,
                  {
                      {"PutAttribute", "method", "[in] BSTR Name, [in] VARIANT Value"},
                      {"CreateObject", "method",
                       "[in] KV_OBJECT_TYPE ObjectType, [in] VARIANT ObjectIndex, [in] IKvDescriptorNative* "
                       "Descriptor, IUnknown** SaveObject"},
                      {"EndObject", "method", "(none)"},
                  });
}

TEST(TypeLibraryMethods, IKvSaveRasterData) {
    ExpectMethods(
        "IKvSaveRasterData", 3,
        {
            {"PutAttribute", "method", "[in] BSTR Name, [in] VARIANT Value"},
            {"EndObject", "method", "(none)"},
            {"CreateRasterStorage", "method",
             "[in] long Width, [in] long Height, [in] long BitsPerPixel, [in] long DpiX, [in] long DpiY, "
             "[in] BSTR "
             "Compression, [in] long NoColors, [in] long* ColorTable"},
            {"AddScanline1", "method",
             "[in] KV_RASTER_TYPE DataType, [in] long StartLine, [in] long NoLines, [in] long BytesPerLine, "
             "[in] "
             "unsigned char* Scanlines"},
            {"AddScanline2", "method",
             "[in] KV_RASTER_TYPE DataType, [in] long StartLine, [in] long NoLines, [in] long* BytesPerLine, "
             "[in] "
             "long BufferSize, [in] unsigned char* Scanlines"},
            {"StartPolyClipRegion", "method",
             "[in] long NoPoints, [in] long* Region, long lPolys, [in] long* pPolys, long lEvenOdd"},
            {"AppendPolyClipRegion", "method",
             "[in] long NoPoints, [in] long* Region, long lPolys, [in] long* pPolys, long lEvenOdd"},
        });
}

TEST(TypeLibraryMethods, IKvSaveVectorData) {
    ExpectMethods(
        "IKvSaveVectorData", 3,
        {
            {"PutAttribute", "method", "[in] BSTR Name, [in] VARIANT Value"},
            {"EndObject", "method", "(none)"},
            {"AppendDrawColor1", "method", "[in] long Red, [in] long Green, [in] long Blue"},
            {"AppendDrawColor2", "method", "[in] long Color"},
            {"AppendDrawColor3", "method", "(none)"},
            {"AppendFillColor1", "method", "[in] long Red, [in] long Green, [in] long Blue"},
            {"AppendFillColor2", "method", "[in] long Color"},
            {"AppendFillColor3", "method", "(none)"},
            {"AppendLayer", "method", "[in] long LayerNumber"},
            {"AppendPen", "method", "[in] long PenNumber"},
            {"AppendPolyFillMode", "method", "[in] KV_POLY_FILL_MODE PolyFillMode"},
            {"AppendLineStipple", "method", "[in] long Factor, [in] long Pattern"},
            {"AppendLineStyle", "method", "[in] long LineStyle"},
            {"AppendLineWidth", "method", "[in] long LineWidth"},
            {"AppendPoint", "method", "[in] long X, [in] long Y"},
            {"AppendLine", "method", "[in] long X1, [in] long Y1, [in] long X2, [in] long Y2"},
            {"AppendRectangle", "method",
             "[in] long X1, [in] long Y1, [in] long X2, [in] long Y2, [in] VARIANT_BOOL Filled"},
            {"AppendRoundedRectangle", "method",
             "[in] long X1, [in] long Y1, [in] long X2, [in] long Y2, [in] long RadiusX, [in] long RadiusY, "
             "[in] "
             "VARIANT_BOOL Filled"},
            {"AppendCircle", "method",
             "[in] long CenterX, [in] long CenterY, [in] long Radius, [in] VARIANT_BOOL Filled"},
            {"AppendEllipse", "method",
             "[in] long CenterX, [in] long CenterY, [in] long RadiusX, [in] long RadiusY, [in] float "
             "Rotation, [in] "
             "VARIANT_BOOL Filled"},
            {"AppendArc1", "method",
             "[in] long CenterX, [in] long CenterY, [in] long X1, [in] long Y1, [in] long X2, [in] long Y2"},
            {"AppendArc2", "method",
             "[in] long X1, [in] long Y1, [in] long X2, [in] long Y2, [in] long X3, [in] long Y3"},
            {"AppendArc3", "method",
             "[in] long CenterX, [in] long CenterY, [in] long RadiusX, [in] long RadiusY, [in] float "
             "StartAngle, "
             "[in] float SpanAngle, [in] float Rotation"},
            {"AppendPolygon", "method", "[in] long NoPoints, [in] long* Polygon, [in] VARIANT_BOOL Filled"},
            {"AppendPolyPolygon", "method",
             "[in] long NoPolygons, [in] long* PointsPerPolygon, [in] long TotalPoints, [in] long* Polygons, "
             "[in] "
             "VARIANT_BOOL Filled"},
            {"AppendBezier", "method", "[in] long NoPoints, [in] long* Bezier"},
            {"AppendDrawMode", "method", "[in] long DrawMode"},
            {"StartClipRegion", "method", "[in] long NoPoints, [in] long* Region"},
            {"AppendClipRegion", "method", "[in] long NoPoints, [in] long* Region"},
            {"EndClipRegion", "method", "(none)"},
            {"AppendTextElement", "method",
             "[in] long X1, [in] long Y1, [in] long X2, [in] long Y2, [in] double Rotation, [in] long "
             "Height, [in] "
             "long alignment, [in] BSTR pText"},
            {"AppendDib", "method",
             "[in] long X1, [in] long Y1, [in] long X2, [in] long Y2, [in] long BufferSize, [in] unsigned "
             "char* "
             "DibData, long lRop"},
            {"AppendLogFont", "method", "[in] long StructSize, [in] unsigned char* LogFont"},
            {"AppendText", "method", "long X, [in] long Y, [in] BSTR Text"},
            {"AppendLineWeight", "method", "[in] long LineWeight"},
            {"AppendLineAttributes", "method", "[in] long LineAttrib"},
            {"AppendLineDash", "method", "[in] long NumDash, [in] long* DashList"},
            {"AppendMarkupObject", "method", "[in] long MarkupID"},
            {"AppendSubBlock", "method",
             "[in] BSTR BlockName, [in] BSTR BlockSource, [in] long BlockDefStat, [in] long BlockFlags"},
            {"AppendSubBlockEnd", "method", "(none)"},
            {"AppendSubBlockAttribute", "method", "[in] BSTR Tag, [in] BSTR Value"},
            {"AppendSubBlockExtraData", "method",
             "[in] BSTR Handle, [in] double Rotation, [in] double InsertX, [in] double InsertY, [in] double "
             "InsertZ, [in] double ScaleX, [in] double ScaleY, [in] double ScaleZ"},
            {"DefineFillPattern", "method",
             "[in] long Index, [in] long Width, [in] long Height, [in] long BufferSize, [in] unsigned char* "
             "Pattern"},
            {"AppendFillStyle", "method", "[in] long Type, [in] long Style"},
            {"AppendEntity", "method", "[in] long Type, [in] long HandleLow, [in] long HandleHigh"},
            {"GetInterfaceVersion", "method", "[out] long* Version"},
            {"AppendVectorTextStart", "method", "(none)"},
            {"AppendVectorTextEnd", "method", "(none)"},
        });
}

TEST(TypeLibraryMethods, IKvSaveVectorDataD) {
    ExpectMethods(
        "IKvSaveVectorDataD", 3,
        {
            {"PutAttribute", "method", "[in] BSTR Name, [in] VARIANT Value"},
            {"EndObject", "method", "(none)"},
            {"GetInterfaceVersion", "method", "[out] long* Version"},
            {"AppendMarkupObject", "method", "[in] long MarkupID"},
            {"AppendEntity", "method", "[in] long Type, [in] long HandleLow, [in] long HandleHigh"},
            {"AppendDrawColor", "method", "[in] long Red, [in] long Green, [in] long Blue"},
            {"AppendDrawColorBack", "method", "(none)"},
            {"AppendFillColor", "method", "[in] long Red, [in] long Green, [in] long Blue"},
            {"AppendFillColorBack", "method", "(none)"},
            {"AppendLayer", "method", "[in] long LayerNumber"},
            {"AppendPen", "method", "[in] long PenNumber"},
            {"AppendPolyFillMode", "method", "[in] KV_POLY_FILL_MODE PolyFillMode"},
            {"AppendLineStipple", "method", "[in] long Factor, [in] long Pattern"},
            {"AppendLineStyle", "method", "[in] long LineStyle"},
            {"AppendLineWidth", "method", "[in] double LineWidth"},
            {"AppendLineWeight", "method", "[in] long LineWeight"},
            {"AppendLineAttributes", "method", "[in] long LineAttrib"},
            {"AppendLineDash", "method", "[in] long NumDash, [in] long* DashList"},
            {"DefineFillPattern", "method",
             "[in] long Index, [in] long Width, [in] long Height, [in] long BufferSize, [in] unsigned char* "
             "Pattern"},
            {"AppendFillStyle", "method", "[in] long Type, [in] long Style"},
            {"AppendDrawMode", "method", "[in] long DrawMode"},
            {"AppendSubBlock", "method",
             "[in] BSTR BlockName, [in] BSTR BlockSource, [in] long BlockDefStat, [in] long BlockFlags"},
            {"AppendSubBlockEnd", "method", "(none)"},
            {"AppendSubBlockAttribute", "method", "[in] BSTR Tag, [in] BSTR Value"},
            {"AppendSubBlockExtraData", "method",
             "[in] BSTR Handle, [in] double Rotation, [in] double InsertX, [in] double InsertY, [in] double "
             "InsertZ, [in] double ScaleX, [in] double ScaleY, [in] double ScaleZ"},
            {"AppendPoint", "method", "[in] double X, [in] double Y"},
            {"AppendLine", "method", "[in] double X1, [in] double Y1, [in] double X2, [in] double Y2"},
            {"AppendRectangle", "method",
             "[in] double X1, [in] double Y1, [in] double X2, [in] double Y2, [in] VARIANT_BOOL Filled"},
            {"AppendCircle", "method",
             "[in] double CenterX, [in] double CenterY, [in] double Radius, [in] VARIANT_BOOL Filled"},
            {"AppendEllipse", "method",
             "[in] double CenterX, [in] double CenterY, [in] double RadiusX, [in] double RadiusY, [in] "
             "double "
             "Rotation, [in] VARIANT_BOOL Filled"},
            {"AppendArc", "method",
             "[in] double CenterX, [in] double CenterY, [in] double RadiusX, [in] double RadiusY, [in] "
             "double "
             "StartAngle, [in] double SpanAngle, [in] double Rotation"},
            {"AppendPolygon", "method", "[in] long NoPoints, [in] double* Polygon, [in] VARIANT_BOOL Filled"},
            {"AppendPolyPolygon", "method",
             "[in] long NoPolygons, [in] long* PointsPerPolygon, [in] long TotalPoints, [in] double* "
             "Polygons, [in] "
             "VARIANT_BOOL Filled"},
            {"AppendBezier", "method", "[in] long NoPoints, [in] double* Bezier"},
            {"AppendDib", "method",
             "[in] double X1, [in] double Y1, [in] double X2, [in] double Y2, [in] long BufferSize, [in] "
             "unsigned "
             "char* DibData, long lRop"},
            {"AppendLogFont", "method", "[in] long StructSize, [in] unsigned char* LogFont"},
            {"AppendText", "method", "double X, [in] double Y, [in] BSTR Text"},
            {"AppendMeta", "method",
             "[in] double X1, [in] double Y1, [in] double X2, [in] double Y2, [in] long BufferSize, [in] "
             "unsigned "
             "char* Metadata, VARIANT_BOOL bEnhanced"},
            {"AppendTextElement", "method",
             "[in] double X1, [in] double Y1, [in] double X2, [in] double Y2, [in] double Rotation, [in] "
             "double "
             "Height, [in] long alignment, [in] BSTR pText"},
            {"StartClipRegion", "method", "[in] long NoPoints, [in] double* Region"},
            {"AppendClipRegion", "method", "[in] long NoPoints, [in] double* Region"},
            {"EndClipRegion", "method", "(none)"},
            {"AppendVectorTextStart", "method", "(none)"},
            {"AppendVectorTextEnd", "method", "(none)"},
            {"AppendTransparency", "method", "long lTransparency"},
            {"AppendEntityXDATA", "method",
             "[in] long HandleLow, [in] long HandleHigh, [in] BSTR App, [in] long DxfCode, [in] BSTR Data"},
            {"AppendFillPattern", "method",
             "[in] long Width, [in] long Height, [in] long BufferSize, [in] unsigned char* Pattern"},
            {"AppendLineArray", "method", "long lNoLines, double* plLines"},
            {"AppendDotArray", "method", "long lNoDots, double* plDots"},
        },
        {
            {"AppendDrawColorBack", "method AppendDrawColoBack"},
            {"AppendLineArray", "method AppendLineArrary"},
            {"AppendDotArray", "method AppendDotArrary"},
        });
}

TEST(TypeLibraryMethods, IKvFilterEvents) {
    ExpectMethods("_IKvFilterEvents", 3,
                  {
                      {"Progress", "method", "[in] long Progress, [out] VARIANT_BOOL* Abort"},
                      {"FontPath", "method", "[in, out] BSTR* FontPath, [in, out] long* Action"},
                      {"XrefPath", "method", "[in, out] BSTR* XrefPath, [in, out] long* Action"},
                      {"XrefPathEx", "method",
                       "[in, out] BSTR* XrefPath, [in] BSTR XrefOriginalPath, [in, out] long* Action"},
                      {"Password", "method", "[in, out] BSTR* Password"},
                  });
}

// Dual: the members follow the seven of IDispatch in the method table and carry their dispatch
// identifiers.
TEST(TypeLibraryMethods, IKvDataObject) {
    ExpectMethods(
        "IKvDataObject", 7,
        {
            {"AttachToStorage", "method", "[in] IUnknown* Storage", 1},
            {"BindToStorage", "method", "[in] BSTR DisplayName, [in] VARIANT_BOOL AllowTempFile", 2},
            {"ResetStorage", "method", "(none)", 4},
            {"Storage", "property get", "[out, retval] IUnknown** Storage", 10},
            {"StorageName", "property get", "[out, retval] BSTR* StorageName", 11},
            {"TemporaryName", "property get", "[out, retval] BSTR* TemporaryName", 12},
            {"StorageType", "property get", "[out, retval] KV_STORAGE_TYPE* StorageType", 13},
            {"StorageScheme", "property get", "[out, retval] KV_STORAGE_SCHEME* StorageScheme", 14},
            {"FileSize", "property get", "[in] VARIANT_BOOL HighVal, [out, retval] long* Value", 15},
            {"CreationTime", "property get", "[in] VARIANT_BOOL HighVal, [out, retval] long* Value", 16},
            {"LastAccessTime", "property get", "[in] VARIANT_BOOL HighVal, [out, retval] long* Value", 17},
            {"LastWriteTime", "property get", "[in] VARIANT_BOOL HighVal, [out, retval] long* Value", 18},
            {"BindToStorageWrite", "method", "[in] BSTR DisplayName, [in] KV_STORAGE_TYPE eStorageType", 3},
        });
}

TEST(TypeLibraryMethods, IKvDescriptorNative) {
    ExpectMethods(
        "IKvDescriptorNative", 3,
        {
            {"Attributes", "property get", "[out, retval] IDispatch** Attributes"},
            {"AttributeCount", "property get", "[out, retval] long* Count"},
            {"ProtectAttributes", "property get", "[out, retval] VARIANT_BOOL* Protected"},
            {"ProtectAttributes", "property put", "[in] VARIANT_BOOL (unnamed)"},
            {"GetAttribute", "method",
             "[in] BSTR Name, [out, optional] VARIANT* Type, [out, retval] VARIANT* Value"},
            {"PutAttribute", "method", "[in] BSTR Name, [in] VARIANT Value, [in, optional] long Type = 0"},
            {"RemoveAttribute", "method", "[in] BSTR Name"},
            {"RemoveAllAttributes", "method", "(none)"},
            {"Init", "method", "[in] IDispatch* Descriptor, [in, optional] long Target = -1"},
            {"Merge", "method", "[in] IDispatch* pIDescriptor"},
            {"Pop", "method", "[in, optional] long Target = -1"},
            {"Push", "method", "[in, optional] long Target = -1"},
            {"Reset", "method", "[in, optional] long Target = -1"},
            {"LoadIdentity", "method", "(none)"},
            {"IsIdentity", "method", "[out] VARIANT_BOOL* Status"},
            {"IsRotated", "method", "[out] VARIANT_BOOL* Status"},
            {"GetScaling", "method",
             "[out] double* ScalingX, [out] double* ScalingY, [out] double* ScalingZ"},
            {"GetTranslation", "method",
             "[out] double* TranslationX, [out] double* TranslationY, [out] double* TranslationZ"},
            {"GetMatrix", "method", "[in] KV_MATRIX_TYPE MatrixType, [out] double[16] Matrix"},
            {"SetMatrix", "method", "[in] KV_MATRIX_TYPE MatrixType, [in] double[16] Matrix"},
            {"MultMatrix", "method", "[in] KV_MATRIX_OPERATION MatrixOperation, [in] double[16] Matrix"},
            {"Rotate", "method",
             "[in] KV_MATRIX_OPERATION MatrixOperation, [in] double dRotation, [in] double VectorX, [in] "
             "double "
             "VectorY, [in] double VectorZ"},
            {"Scale", "method",
             "[in] KV_MATRIX_OPERATION MatrixOperation, [in] double ScaleX, [in] double ScaleY, [in] double "
             "ScaleZ"},
            {"Translate", "method",
             "[in] KV_MATRIX_OPERATION MatrixOperation, [in] double TranslateX, [in] double TranslateY, [in] "
             "double "
             "TranslateZ"},
            {"TransformPoint2D", "method",
             "[in] KV_MATRIX_TYPE MatrixType, [in, out] long* X, [in, out] long* Y"},
            {"TransformPoints2D", "method",
             "[in] KV_MATRIX_TYPE MatrixType, [in] long NoPoints, [in, out] long* Points"},
            {"TransformPoint3D", "method",
             "[in] KV_MATRIX_TYPE MatrixType, [in, out] double* X, [in, out] double* Y, [in, out] double* Z"},
            {"TransformPoints3D", "method",
             "[in] KV_MATRIX_TYPE MatrixType, [in] long NoPoints, [in, out] double* Points"},
            {"TransformRect", "method", "[in] KV_MATRIX_TYPE MatrixType, [in, out] tagRECT* Rectangle"},
            {"TransformRectD", "method", "[in] KV_MATRIX_TYPE MatrixType, [in, out] RECTD* Rectangle"},
            {"TransformCube", "method", "[in] KV_MATRIX_TYPE MatrixType, [in, out] CUBE* CUBE"},
            {"GetTransformedLength", "method",
             "[in] KV_MATRIX_TYPE MatrixType, [in] double VectorX, [in] double VectorY, [in] double VectorZ, "
             "[out] "
             "double* Length"},
            {"GetClipRect", "method", "[in] KV_RECT_TYPE RectType, [out] tagRECT* ClipRect"},
            {"SetClipRect", "method", "[in] KV_RECT_TYPE RectType, [in] tagRECT* ClipRect"},
            {"GetClipRectD", "method", "[in] KV_RECT_TYPE RectType, [out] RECTD* ClipRect"},
            {"SetClipRectD", "method", "[in] KV_RECT_TYPE RectType, [in] RECTD* ClipRect"},
            {"GetClipCube", "method", "[in] KV_CUBE_TYPE CubeType, [out] CUBE* ClipCube"},
            {"SetClipCube", "method", "[in] KV_CUBE_TYPE CubeType, [in] CUBE* ClipCube"},
            {"ReconcileClipRects", "method", "[in] IDispatch* TargetObject"},
            {"ReconcileClipCubes", "method", "[in] IDispatch* TargetObject"},
            {"IsProjected", "method", "[out] VARIANT_BOOL* Status"},
            {"Project", "method",
             "[in] KV_MATRIX_OPERATION MatrixOperation, [in] double EyeX, [in] double EyeY, [in] double "
             "EyeZ"},
            {"TransformPoints3F", "method",
             "[in] KV_MATRIX_TYPE MatrixType, [in] long NoPoints, [in, out] float* Points"},
            {"TransformPoint2D_D", "method",
             "[in] KV_MATRIX_TYPE MatrixType, [in, out] double* X, [in, out] double* Y"},
            {"TransformPoints2D_D", "method",
             "[in] KV_MATRIX_TYPE MatrixType, [in] long NoPoints, [in, out] double* Points"},
            {"TransformPoints3FByGivenMarix", "method",
             "[in] KV_MATRIX_TYPE MatrixType, [in] long NoPoints, [in, out] float* Points, [in] double* "
             "Matrix"},
        });
}

// --- the edge cases of the contract ----------------------------------------------------------

size_t IndexOf(const TypeInfo& t, const std::string& method) {
    for (size_t i = 0; i < t.funcs.size(); ++i) {
        if (t.funcs[i].name == method) {
            return i;
        }
    }
    return size_t(-1);
}

TEST(TypeLibraryContract, MethodCounts) {
    const std::pair<const char*, size_t> counts[] = {
        {"IKvSaveVectorData", 48}, {"IKvSaveVectorDataD", 49}, {"IKvDescriptorNative", 46},
        {"IKvDataObject", 13},     {"IKvFilterSave", 2},       {"IKvSaveStructure", 3},
        {"IKvSaveRasterData", 7},  {"_IKvFilterEvents", 5},
    };
    for (const auto& [name, count] : counts) {
        EXPECT_EQ(Type(name).funcs.size(), count) << name;
    }
}

// The two vector interfaces order their common methods differently.
TEST(TypeLibraryContract, GetInterfaceVersionPositions) {
    const TypeInfo& vector = Type("IKvSaveVectorData");
    const TypeInfo& vectorD = Type("IKvSaveVectorDataD");
    ASSERT_EQ(IndexOf(vector, "GetInterfaceVersion"), 45u); // the 46th
    ASSERT_EQ(IndexOf(vectorD, "GetInterfaceVersion"), 2u); // the 3rd
    EXPECT_EQ(vector.funcs[45].vtableOffset, (3 + 45) * 8);
    EXPECT_EQ(vectorD.funcs[2].vtableOffset, (3 + 2) * 8);
}

// A property with a get and a put member occupies two places, sharing one member id.
TEST(TypeLibraryContract, ProtectAttributesTakesTwoPlaces) {
    const TypeInfo& t = Type("IKvDescriptorNative");
    ASSERT_GE(t.funcs.size(), 5u);
    const kvtlb::Func& get = t.funcs[2];
    const kvtlb::Func& put = t.funcs[3];
    EXPECT_EQ(get.name, "ProtectAttributes");
    EXPECT_EQ(put.name, "ProtectAttributes");
    EXPECT_EQ(get.invokeKind, kvtlb::kInvokePropertyGet);
    EXPECT_EQ(put.invokeKind, kvtlb::kInvokePropertyPut);
    EXPECT_EQ(get.memberId, put.memberId);
    EXPECT_EQ(put.vtableOffset - get.vtableOffset, 8);
    EXPECT_EQ(t.funcs[4].name, "GetAttribute");
    EXPECT_EQ(t.funcs[4].vtableOffset, (3 + 4) * 8);
}

TEST(TypeLibraryContract, DataObjectFollowsIDispatch) {
    const TypeInfo& t = Type("IKvDataObject");
    ASSERT_EQ(t.funcs.size(), 13u);
    EXPECT_EQ(t.funcs.front().vtableOffset, 7 * 8);
    EXPECT_EQ(t.funcs.back().name, "BindToStorageWrite");
    EXPECT_EQ(t.funcs.back().vtableOffset, (7 + 12) * 8);
    EXPECT_EQ(t.vtableSize, 20 * 8);
}

// Optional parameters: the optional output of GetAttribute and the defaults of PutAttribute,
// Init, Pop, Push and Reset.
TEST(TypeLibraryContract, OptionalParametersAndDefaults) {
    const TypeInfo& t = Type("IKvDescriptorNative");
    struct Row {
        const char* method;
        size_t param;
        uint32_t flags;
        std::optional<int64_t> defaultValue;
    };
    const Row rows[] = {
        {"GetAttribute", 1, kvtlb::kParamOut | kvtlb::kParamOptional, std::nullopt},
        {"PutAttribute", 2, kvtlb::kParamIn | kvtlb::kParamOptional | kvtlb::kParamHasDefault, 0},
        {"Init", 1, kvtlb::kParamIn | kvtlb::kParamOptional | kvtlb::kParamHasDefault, -1},
        {"Pop", 0, kvtlb::kParamIn | kvtlb::kParamOptional | kvtlb::kParamHasDefault, -1},
        {"Push", 0, kvtlb::kParamIn | kvtlb::kParamOptional | kvtlb::kParamHasDefault, -1},
        {"Reset", 0, kvtlb::kParamIn | kvtlb::kParamOptional | kvtlb::kParamHasDefault, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.method);
        size_t index = IndexOf(t, row.method);
        ASSERT_LT(index, t.funcs.size());
        const kvtlb::Param& p = t.funcs[index].params.at(row.param);
        EXPECT_EQ(p.flags, row.flags);
        ASSERT_EQ(p.defaultValue.has_value(), row.defaultValue.has_value());
        if (row.defaultValue) {
            EXPECT_EQ(p.defaultValue->vt, 3); // VT_I4
            EXPECT_EQ(p.defaultValue->number, *row.defaultValue);
        }
    }
}

} // namespace
