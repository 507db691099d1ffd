// The C++ declarations agree with the type library: both come from module/KvFilter_REDE.idl, and
// the host calls the filter's objects through the method tables that the C++ classes lay out.
// Checked here: identifiers (__uuidof and the IID_/CLSID_/LIBID_ constants), method-table slots
// of the C++ classes, every interface's methods and parameters as the header declares them, the
// enumerations' values, the records' layout, and the interfaces outside the library.

#include "KvFilter_REDE.h"
#include "KvHostInterfaces.h"

#include "TypeLibSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <cstring>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using kvtlb_test::FilterLibrary;

std::string GuidText(const GUID& g) {
    kvtlb::Guid copy;
    static_assert(sizeof(GUID) == sizeof(copy.bytes));
    std::memcpy(copy.bytes, &g, sizeof(GUID));
    return copy.ToString();
}

std::string LibraryGuid(const char* name) {
    const kvtlb::TypeInfo* t = FilterLibrary().Find(name);
    return t && t->guid ? t->guid->ToString() : "(none)";
}

// --- identifiers ------------------------------------------------------------------------------

template <class T> void ExpectIdentifier(const char* name, const GUID& constant) {
    SCOPED_TRACE(name);
    EXPECT_EQ(GuidText(__uuidof(T)), LibraryGuid(name));
    EXPECT_EQ(GuidText(constant), LibraryGuid(name));
}

TEST(TypeLibraryHeader, InterfaceIdentifiersAreTheLibrarys) {
    ExpectIdentifier<IKvFilterSave>("IKvFilterSave", IID_IKvFilterSave);
    ExpectIdentifier<IKvDataObject>("IKvDataObject", IID_IKvDataObject);
    ExpectIdentifier<IKvDescriptorNative>("IKvDescriptorNative", IID_IKvDescriptorNative);
    ExpectIdentifier<IKvSaveStructure>("IKvSaveStructure", IID_IKvSaveStructure);
    ExpectIdentifier<IKvSaveRasterData>("IKvSaveRasterData", IID_IKvSaveRasterData);
    ExpectIdentifier<IKvSaveVectorData>("IKvSaveVectorData", IID_IKvSaveVectorData);
    ExpectIdentifier<_IKvFilterEvents>("_IKvFilterEvents", IID__IKvFilterEvents);
    ExpectIdentifier<IKvSaveVectorDataD>("IKvSaveVectorDataD", IID_IKvSaveVectorDataD);
}

TEST(TypeLibraryHeader, ClassIdentifiersAreTheLibrarys) {
    ExpectIdentifier<KvFilterSavePDF>("KvFilterSavePDF", CLSID_KvFilterSavePDF);
    ExpectIdentifier<KvSaveStructure>("KvSaveStructure", CLSID_KvSaveStructure);
    ExpectIdentifier<KvSaveRasterData>("KvSaveRasterData", CLSID_KvSaveRasterData);
    ExpectIdentifier<KvSaveVectorData>("KvSaveVectorData", CLSID_KvSaveVectorData);
    ExpectIdentifier<KvSaveVectorDataD>("KvSaveVectorDataD", CLSID_KvSaveVectorDataD);
    ExpectIdentifier<KvSetupSavePDF>("KvSetupSavePDF", CLSID_KvSetupSavePDF);
}

TEST(TypeLibraryHeader, LibraryIdentifier) {
    EXPECT_EQ(GuidText(LIBID_KVFILTER_REDELib), FilterLibrary().libid.ToString());
}

// --- method-table slots -----------------------------------------------------------------------

// The slot of a virtual method in its class's method table. Under the Itanium C++ ABI (g++ and
// clang on Linux), a pointer to a virtual member function holds 1 + the byte offset of its slot.
template <class M> int Slot(M member) {
    static_assert(sizeof(M) == 2 * sizeof(void*), "a pointer to member function is two words");
    uintptr_t words[2];
    std::memcpy(words, &member, sizeof words);
    if (words[0] % sizeof(void*) != 1) {
        ADD_FAILURE() << "not a virtual member function";
        return -1;
    }
    return int((words[0] - 1) / sizeof(void*));
}

struct SlotRow {
    const char* interfaceName;
    const char* method; // the library's name of the member
    int invokeKind;
    int slot;     // from the C++ class
    int expected; // where the contract puts it: the base's slots plus the member's position - 1
};

int LibrarySlot(const SlotRow& row) {
    const kvtlb::TypeInfo* t = FilterLibrary().Find(row.interfaceName);
    if (!t) {
        return -2;
    }
    for (const kvtlb::Func& f : t->funcs) {
        if (f.name == row.method && f.invokeKind == row.invokeKind) {
            return f.vtableOffset / 8;
        }
    }
    return -2;
}

TEST(TypeLibraryHeader, MethodTableSlots) {
    constexpr int M = kvtlb::kInvokeFunc, G = kvtlb::kInvokePropertyGet, P = kvtlb::kInvokePropertyPut;
    const SlotRow rows[] = {
        {"IKvFilterSave", "CreateDocument", M, Slot(&IKvFilterSave::CreateDocument), 3},
        {"IKvFilterSave", "CloseDocument", M, Slot(&IKvFilterSave::CloseDocument), 4},
        {"IKvDataObject", "AttachToStorage", M, Slot(&IKvDataObject::AttachToStorage), 7},
        {"IKvDataObject", "Storage", G, Slot(&IKvDataObject::get_Storage), 10},
        {"IKvDataObject", "BindToStorageWrite", M, Slot(&IKvDataObject::BindToStorageWrite), 19},
        {"IKvDescriptorNative", "Attributes", G, Slot(&IKvDescriptorNative::get_Attributes), 3},
        {"IKvDescriptorNative", "ProtectAttributes", G, Slot(&IKvDescriptorNative::get_ProtectAttributes), 5},
        {"IKvDescriptorNative", "ProtectAttributes", P, Slot(&IKvDescriptorNative::put_ProtectAttributes), 6},
        {"IKvDescriptorNative", "GetAttribute", M, Slot(&IKvDescriptorNative::GetAttribute), 7},
        {"IKvDescriptorNative", "IsRotated", M, Slot(&IKvDescriptorNative::IsRotated), 18},
        {"IKvDescriptorNative", "TransformPoint2D", M, Slot(&IKvDescriptorNative::TransformPoint2D), 27},
        {"IKvDescriptorNative", "TransformPoints3FByGivenMarix", M,
         Slot(&IKvDescriptorNative::TransformPoints3FByGivenMarix), 48},
        {"IKvSaveStructure", "PutAttribute", M, Slot(&IKvSaveStructure::PutAttribute), 3},
        {"IKvSaveStructure", "CreateObject", M, Slot(&IKvSaveStructure::CreateObject), 4},
        {"IKvSaveStructure", "EndObject", M, Slot(&IKvSaveStructure::EndObject), 5},
        {"IKvSaveRasterData", "AddScanline1", M, Slot(&IKvSaveRasterData::AddScanline1), 6},
        {"IKvSaveRasterData", "AppendPolyClipRegion", M, Slot(&IKvSaveRasterData::AppendPolyClipRegion), 9},
        {"IKvSaveVectorData", "PutAttribute", M, Slot(&IKvSaveVectorData::PutAttribute), 3},
        {"IKvSaveVectorData", "AppendPoint", M, Slot(&IKvSaveVectorData::AppendPoint), 17},
        {"IKvSaveVectorData", "GetInterfaceVersion", M, Slot(&IKvSaveVectorData::GetInterfaceVersion), 48},
        {"IKvSaveVectorData", "AppendVectorTextEnd", M, Slot(&IKvSaveVectorData::AppendVectorTextEnd), 50},
        {"IKvSaveVectorDataD", "GetInterfaceVersion", M, Slot(&IKvSaveVectorDataD::GetInterfaceVersion), 5},
        {"IKvSaveVectorDataD", "AppendPoint", M, Slot(&IKvSaveVectorDataD::AppendPoint), 28},
        {"IKvSaveVectorDataD", "AppendDotArray", M, Slot(&IKvSaveVectorDataD::AppendDotArray), 51},
        {"_IKvFilterEvents", "Password", M, Slot(&_IKvFilterEvents::Password), 7},
    };
    for (const SlotRow& row : rows) {
        SCOPED_TRACE(std::string(row.interfaceName) + "::" + row.method);
        EXPECT_EQ(row.slot, row.expected);
        EXPECT_EQ(LibrarySlot(row), row.expected);
    }
    EXPECT_EQ(Slot(&IUnknown::QueryInterface), 0);
    EXPECT_EQ(Slot(&IDispatch::Invoke), 6);
}

// A call through the method table by slot number reaches the method of that slot, as a call
// from the host's module does.
class FilterSaveDouble : public IKvFilterSave {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateDocument(IKvDataObject*, IKvDescriptorNative*, IUnknown** save) override {
        calls += "CreateDocument;";
        *save = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CloseDocument() override {
        calls += "CloseDocument;";
        return S_FALSE;
    }
    std::string calls;
};

TEST(TypeLibraryHeader, CallsThroughTheMethodTable) {
    FilterSaveDouble object;
    IKvFilterSave* itf = &object;
    void** table = *reinterpret_cast<void***>(itf);
    using Create = HRESULT (*)(IKvFilterSave*, IKvDataObject*, IKvDescriptorNative*, IUnknown**);
    using Close = HRESULT (*)(IKvFilterSave*);
    IUnknown* save = reinterpret_cast<IUnknown*>(&object);
    EXPECT_EQ(reinterpret_cast<Create>(table[3])(itf, nullptr, nullptr, &save), S_OK);
    EXPECT_EQ(save, nullptr);
    EXPECT_EQ(reinterpret_cast<Close>(table[4])(itf), S_FALSE);
    EXPECT_EQ(object.calls, "CreateDocument;CloseDocument;");
}

// --- the header's declarations against the library --------------------------------------------

std::string Squeeze(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (!std::isspace(static_cast<unsigned char>(c))) {
            out += c;
        }
    }
    return out;
}

// A type as the header declares it, without blanks.
std::string HeaderType(const kvtlb::TypeLib& lib, const kvtlb::TypeDesc& t) {
    switch (t.vt) {
    case 3:
        return "LONG";
    case 4:
        return "float";
    case 5:
        return "double";
    case 8:
        return "BSTR";
    case 9:
        return "IDispatch*";
    case 11:
        return "VARIANT_BOOL";
    case 12:
        return "VARIANT";
    case 13:
        return "IUnknown*";
    case 17:
        return "unsignedchar";
    case 26:
        return HeaderType(lib, t.element.at(0)) + "*";
    case 29: {
        // The definition names the record by the RECT alias of the Windows headers.
        std::string name = lib.Spell(t.ref);
        return name == "tagRECT" ? "RECT" : name;
    }
    default:
        return "?" + lib.Spell(t);
    }
}

// A parameter as the header declares it, without blanks: "LONG*X", "doubleMatrix[16]".
std::string HeaderParam(const kvtlb::TypeLib& lib, const kvtlb::Param& p) {
    // widl names an unnamed parameter "a".
    std::string name = p.name.empty() ? "a" : p.name;
    if (p.type.vt == 28) {
        std::string bounds;
        for (uint32_t b : p.type.bounds) {
            bounds += "[" + std::to_string(b) + "]";
        }
        return HeaderType(lib, p.type.element.at(0)) + name + bounds;
    }
    // A default value becomes a C++ default argument.
    std::string value = p.defaultValue ? "=" + std::to_string(p.defaultValue->number) : "";
    return HeaderType(lib, p.type) + name + value;
}

// A small scanner over the generated header's text.
class Scanner {
public:
    explicit Scanner(const std::string& text, size_t pos = 0) : text_(text), pos_(pos) {}

    // Moves past the next occurrence of token; false when there is none.
    bool Skip(const std::string& token) {
        size_t found = text_.find(token, pos_);
        if (found == std::string::npos) {
            return false;
        }
        pos_ = found + token.size();
        return true;
    }
    // The text up to the next occurrence of token, moving past it.
    std::string Until(const std::string& token) {
        size_t found = text_.find(token, pos_);
        if (found == std::string::npos) {
            found = text_.size();
        }
        std::string part = text_.substr(pos_, found - pos_);
        pos_ = std::min(text_.size(), found + token.size());
        return part;
    }
    std::string Word() {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) {
            ++pos_;
        }
        size_t start = pos_;
        while (pos_ < text_.size() &&
               (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_')) {
            ++pos_;
        }
        return text_.substr(start, pos_ - start);
    }

private:
    const std::string& text_;
    size_t pos_;
};

struct HeaderInterface {
    std::string guid;
    std::string base;
    std::vector<std::pair<std::string, std::string>> methods; // name, squeezed parameter list
};

// The C++ interface classes of a widl header: MIDL_INTERFACE("guid") Name : public Base { ... };
// with their "virtual HRESULT STDMETHODCALLTYPE Method(parameters) = 0;" declarations.
std::map<std::string, HeaderInterface> HeaderInterfaces(const std::string& header) {
    std::map<std::string, HeaderInterface> result;
    Scanner scan(header);
    while (scan.Skip("MIDL_INTERFACE(\"")) {
        std::string guid = scan.Until("\")");
        std::string name = scan.Word();
        scan.Skip("public");
        HeaderInterface& itf = result[name];
        itf.guid = guid;
        itf.base = scan.Word();
        scan.Skip("{");
        std::string body = scan.Until("};");
        Scanner inner(body);
        while (inner.Skip("STDMETHODCALLTYPE")) {
            std::string method = inner.Word();
            inner.Skip("(");
            itf.methods.emplace_back(method, Squeeze(inner.Until(")")));
        }
    }
    return result;
}

std::string Lower(std::string s) {
    for (char& c : s) {
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

TEST(TypeLibraryHeader, EveryInterfaceDeclaresTheLibrarysMethods) {
    const kvtlb::TypeLib& lib = FilterLibrary();
    std::map<std::string, HeaderInterface> header =
        HeaderInterfaces(kvtlb_test::ReadText(KV_TEST_IDL_HEADER));
    size_t checked = 0;
    for (const kvtlb::TypeInfo& t : lib.types) {
        if (t.kind != kvtlb::TypeKind::Interface && t.kind != kvtlb::TypeKind::Dispatch) {
            continue;
        }
        SCOPED_TRACE(t.name);
        auto found = header.find(t.name);
        ASSERT_NE(found, header.end());
        const HeaderInterface& itf = found->second;
        std::string guid = t.guid->ToString();
        EXPECT_EQ(itf.guid, Lower(guid.substr(1, guid.size() - 2)));
        EXPECT_EQ(itf.base, t.kind == kvtlb::TypeKind::Dispatch ? "IDispatch" : "IUnknown");
        ASSERT_EQ(itf.methods.size(), t.funcs.size());
        for (size_t i = 0; i < t.funcs.size(); ++i) {
            const kvtlb::Func& f = t.funcs[i];
            std::string name = f.invokeKind == kvtlb::kInvokePropertyGet   ? "get_" + f.name
                               : f.invokeKind == kvtlb::kInvokePropertyPut ? "put_" + f.name
                                                                           : f.name;
            std::string params;
            for (size_t a = 0; a < f.params.size(); ++a) {
                params += (a ? "," : "") + HeaderParam(lib, f.params[a]);
            }
            EXPECT_EQ(itf.methods[i].first, name) << "method " << i + 1;
            EXPECT_EQ(itf.methods[i].second, params) << name;
        }
        ++checked;
    }
    EXPECT_EQ(checked, 8u);
}

// The enumerations of the header (typedef enum NAME { A = 0, ... } NAME;) against the library.
TEST(TypeLibraryHeader, EnumerationsHaveTheLibrarysValues) {
    const kvtlb::TypeLib& lib = FilterLibrary();
    std::string header = kvtlb_test::ReadText(KV_TEST_IDL_HEADER);
    Scanner scan(header);
    size_t checked = 0;
    while (scan.Skip("typedef enum ")) {
        std::string name = scan.Word();
        SCOPED_TRACE(name);
        scan.Skip("{");
        std::string body = scan.Until("}");
        EXPECT_EQ(scan.Word(), name);
        const kvtlb::TypeInfo* t = lib.Find(name);
        ASSERT_NE(t, nullptr);
        std::vector<std::pair<std::string, int64_t>> constants;
        Scanner items(body);
        for (std::string constant = items.Word(); !constant.empty(); constant = items.Word()) {
            std::string value = Squeeze(items.Until(","));
            ASSERT_FALSE(value.empty() || value[0] != '=') << constant;
            constants.emplace_back(constant, std::stoll(value.substr(1)));
        }
        ASSERT_EQ(constants.size(), t->vars.size());
        for (size_t i = 0; i < constants.size(); ++i) {
            EXPECT_EQ(constants[i].first, t->vars[i].name);
            EXPECT_EQ(constants[i].second, t->vars[i].value->number);
        }
        ++checked;
    }
    EXPECT_EQ(checked, 9u);
}

// The records of the header lay out their fields where the library says a caller finds them;
// RECT is the platform's tagRECT.
TEST(TypeLibraryHeader, RecordLayouts) {
    struct Row {
        const char* record;
        size_t size;
        std::vector<std::pair<std::string, size_t>> fields;
    };
    const Row rows[] = {
        {"RECTD",
         sizeof(RECTD),
         {{"left", offsetof(RECTD, left)},
          {"top", offsetof(RECTD, top)},
          {"right", offsetof(RECTD, right)},
          {"bottom", offsetof(RECTD, bottom)}}},
        {"CUBE",
         sizeof(CUBE),
         {{"minX", offsetof(CUBE, minX)},
          {"maxX", offsetof(CUBE, maxX)},
          {"minY", offsetof(CUBE, minY)},
          {"maxY", offsetof(CUBE, maxY)},
          {"minZ", offsetof(CUBE, minZ)},
          {"maxZ", offsetof(CUBE, maxZ)}}},
        {"tagRECT",
         sizeof(RECT),
         {{"left", offsetof(RECT, left)},
          {"top", offsetof(RECT, top)},
          {"right", offsetof(RECT, right)},
          {"bottom", offsetof(RECT, bottom)}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.record);
        const kvtlb::TypeInfo* t = FilterLibrary().Find(row.record);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->size, row.size);
        ASSERT_EQ(t->vars.size(), row.fields.size());
        for (size_t i = 0; i < row.fields.size(); ++i) {
            EXPECT_EQ(t->vars[i].name, row.fields[i].first);
            EXPECT_EQ(size_t(t->vars[i].offset), row.fields[i].second) << row.fields[i].first;
        }
    }
}

// --- the interfaces outside the library --------------------------------------------------------

TEST(HostInterfaces, Identifiers) {
    const std::pair<std::string, std::string> rows[] = {
        {GuidText(__uuidof(IKvAttribute)), "{6F4AD121-89F6-11D2-B664-8CCD9EEA7763}"},
        {GuidText(__uuidof(IKvLayers)), "{86DDE623-3A8F-11D3-B664-ACB2FC2BEA1C}"},
        {GuidText(__uuidof(IKvPenTable)), "{5F6CB161-4FDA-11D3-9388-00A0C9442BDF}"},
        {GuidText(__uuidof(IKvDescriptor)), "{BFA75646-16E5-4ACE-A615-0F01AD37E988}"},
        {GuidText(__uuidof(IKvCollection)), "{F8B8FF00-F273-11D2-9388-00A0C9442BDF}"},
        {GuidText(__uuidof(IKvSetup)), "{7A222B60-D3D9-11D3-B665-B1123EBA7C43}"},
        {GuidText(IID_IKvSetup), "{7A222B60-D3D9-11D3-B665-B1123EBA7C43}"},
    };
    for (const auto& [actual, expected] : rows) {
        EXPECT_EQ(actual, expected);
    }
    for (const kvtlb::TypeInfo& t : FilterLibrary().types) {
        EXPECT_NE(t.name, "IKvSetup") << "the settings interface is not part of the library";
    }
}

TEST(HostInterfaces, MethodTableSlots) {
    const std::pair<int, int> rows[] = {
        // Dispatch-based: after the seven of IDispatch.
        {Slot(&IKvAttribute::GetEnumerator), 7},
        {Slot(&IKvAttribute::GetAttribute), 8},
        {Slot(&IKvAttribute::PutAttribute), 9},
        {Slot(&IKvAttribute::GetAttributeCount), 10},
        {Slot(&IKvDescriptor::GetAttribute), 7},
        {Slot(&IKvLayers::GetEnumerator), 3},
        {Slot(&IKvLayers::GetLayer), 4},
        {Slot(&IKvLayers::GetLayerEx), 5},
        {Slot(&IKvPenTable::GetPen), 3},
        // The ninth and the eleventh operation, counting the three of IUnknown.
        {Slot(&IKvCollection::GetItem), 8},
        {Slot(&IKvCollection::AddItem), 10},
        {Slot(&IKvSetup::GetSettings), 3},
        {Slot(&IKvSetup::PutSettings), 4},
        {Slot(&IKvSetup::GetFilterClsid), 5},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(rows[i].first, rows[i].second) << "row " << i;
    }
}

} // namespace
