// A reader of binary type libraries in the MSFT format (what widl and MIDL write, and what a
// module carries as its "TYPELIB" resource). It reads a library from a buffer into plain
// structures: the library's attributes, and each type with its members, parameters, implemented
// interfaces and references to other types, local or imported.
//
// Every offset in the buffer is checked before it is followed; a buffer that is not a well-formed
// library gives a TypeLibError, never a read outside the buffer.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kvtlb {

struct TypeLibError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A GUID as the library stores it (little-endian fields), so that it compares byte for byte with
// the platform's GUID.
struct Guid {
    uint8_t bytes[16] = {};

    // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
    std::string ToString() const;
    bool operator==(const Guid& other) const;
};

enum class TypeKind {
    Enum = 0,
    Record = 1,
    Module = 2,
    Interface = 3,
    Dispatch = 4,
    Coclass = 5,
    Alias = 6,
    Union = 7
};

// Type flags (TYPEFLAGS), implemented-type flags (IMPLTYPEFLAGS), parameter flags (PARAMFLAGS),
// invocation kinds (INVOKEKIND), function and variable kinds, as Windows numbers them.
enum : uint32_t {
    kTypeFlagCanCreate = 0x2,
    kTypeFlagHidden = 0x10,
    kTypeFlagDual = 0x40,
    kTypeFlagNonExtensible = 0x80,
    kTypeFlagOleAutomation = 0x100,
    kTypeFlagRestricted = 0x200,
    kTypeFlagDispatchable = 0x1000,
};
enum : uint32_t { kImplDefault = 0x1, kImplSource = 0x2, kImplRestricted = 0x4 };
enum : uint32_t {
    kParamIn = 0x1,
    kParamOut = 0x2,
    kParamLcid = 0x4,
    kParamRetval = 0x8,
    kParamOptional = 0x10,
    kParamHasDefault = 0x20,
};
enum : int { kInvokeFunc = 1, kInvokePropertyGet = 2, kInvokePropertyPut = 4, kInvokePropertyPutRef = 8 };
enum : int {
    kFuncVirtual = 0,
    kFuncPureVirtual = 1,
    kFuncNonVirtual = 2,
    kFuncStatic = 3,
    kFuncDispatch = 4
};
enum : int { kVarPerInstance = 0, kVarStatic = 1, kVarConst = 2, kVarDispatch = 3 };
enum : int { kSysWin16 = 0, kSysWin32 = 1, kSysMac = 2, kSysWin64 = 3 };
enum : int { kCallConvStdcall = 4 };

// A reference to a type: one of this library (by index into TypeLib::types) or one of an
// imported library (by its GUID, or by its index there when the import names no GUID).
struct TypeRef {
    bool imported = false;
    int index = -1;
    std::optional<Guid> guid;
    std::string library; // the imported library's file name
};

// A type description: a basic variant type, or a pointer, safe array or C array of another
// type, or a user-defined type.
struct TypeDesc {
    uint16_t vt = 0;
    std::vector<TypeDesc> element; // one entry for VT_PTR, VT_SAFEARRAY and VT_CARRAY
    std::vector<uint32_t> bounds;  // VT_CARRAY: elements per dimension
    TypeRef ref;                   // VT_USERDEFINED
};

struct Value {
    uint16_t vt = 0;
    int64_t number = 0;
};

struct Param {
    std::string name; // empty when the parameter has no name
    TypeDesc type;
    uint32_t flags = 0;
    std::optional<Value> defaultValue;
};

struct Func {
    std::string name;
    int32_t memberId = 0;
    int funcKind = 0;
    int invokeKind = 0;
    int callConv = 0;
    int vtableOffset = 0; // bytes
    uint32_t flags = 0;   // FUNCFLAGS
    int optionalCount = 0;
    TypeDesc returnType;
    std::optional<std::string> helpString;
    std::vector<Param> params;
};

struct Var {
    std::string name;
    int32_t memberId = 0;
    int varKind = 0;
    uint32_t flags = 0; // VARFLAGS
    TypeDesc type;
    std::optional<Value> value; // constants
    int32_t offset = 0;         // fields of a record: byte offset
    std::optional<std::string> helpString;
};

struct ImplType {
    TypeRef ref;
    uint32_t flags = 0;
};

struct TypeInfo {
    std::string name;
    TypeKind kind = TypeKind::Enum;
    uint32_t flags = 0;
    std::optional<Guid> guid;
    uint16_t versionMajor = 0;
    uint16_t versionMinor = 0;
    std::optional<std::string> helpString;
    int alignment = 0;
    uint32_t size = 0;
    uint16_t vtableSize = 0; // bytes, with the inherited methods
    std::vector<Func> funcs;
    std::vector<Var> vars;
    std::vector<ImplType> implTypes; // base interface, or a coclass's interfaces in order
    std::optional<TypeDesc> aliasOf;
};

struct ImportedLib {
    Guid guid;
    uint32_t lcid = 0;
    uint16_t versionMajor = 0;
    uint16_t versionMinor = 0;
    std::string file;
};

struct TypeLib {
    std::string name;
    Guid libid;
    uint32_t lcid = 0;
    uint32_t lcid2 = 0;
    int sysKind = 0;
    uint16_t versionMajor = 0;
    uint16_t versionMinor = 0;
    uint32_t libFlags = 0;
    std::optional<std::string> helpString;
    std::optional<std::string> helpFile;
    std::vector<TypeInfo> types;
    std::vector<ImportedLib> imports;

    // The type of that name (exact comparison), or null.
    const TypeInfo* Find(std::string_view typeName) const;
    // A description as text: "I4", "PTR(BSTR)", "CARRAY(R8[16])", "USERDEFINED(CUBE)" for a
    // local type, "USERDEFINED(stdole2.tlb {00000000-0000-0000-C000-000000000046})" for an
    // imported one.
    std::string Spell(const TypeDesc& type) const;
    std::string Spell(const TypeRef& ref) const;
};

// Reads a library from the bytes of a .tlb file or a "TYPELIB" resource.
TypeLib ReadTypeLib(std::span<const uint8_t> bytes);

// The name of a basic variant type ("I4", "BSTR", ...), or its number for others.
std::string VariantTypeName(uint16_t vt);

// The whole library as text, one line per fact: its attributes and imports, then each type in the
// library's order with its flags, sizes, implemented interfaces, fields or constants, and each
// method with its method-table slot, kinds, member id, return type, parameters and help string.
// Two libraries with the same dump offer the same contract to a caller.
std::string DumpTypeLib(const TypeLib& lib);

} // namespace kvtlb
