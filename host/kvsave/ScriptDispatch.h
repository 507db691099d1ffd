// The table through which host scripts call interface methods: every interface of the
// definitions, its methods in slot order, each parameter's name, declared type and kind, and a
// thunk that makes the call. The table is generated from the interface definitions by
// kvhostgen (KvSaveDispatch.cpp in the build folder); this header declares its shape and the
// arguments object that the thunks read.
#pragma once

#include <cstdint>

#include <KvFilter_REDE.h>
#include <KvHostInterfaces.h>

namespace kvsave {

// How a parameter is given in a script and passed to the method.
enum class ArgKind : uint8_t {
    Int,         // a 32-bit integer or an enumeration constant
    Float,       // float
    Double,      // double
    Bool16,      // VARIANT_BOOL
    Bstr,        // BSTR (a string or null)
    Variant,     // VARIANT by value (a typed literal)
    Object,      // an interface pointer (a named object or null)
    Ints,        // LONG* input array
    Floats,      // float* input array
    Doubles,     // double* input array (also a fixed double[N])
    Bytes,       // unsigned char* input buffer
    OutObject,   // interface** output
    OutInt,      // LONG* (or enumeration*) output
    OutBool16,   // VARIANT_BOOL* output
    OutDouble,   // double* output
    OutBstr,     // BSTR* output
    OutVariant,  // VARIANT* output
    InOutInt,    // LONG* input and output
    InOutDouble, // double* input and output
    Unsupported
};

inline bool IsOutput(ArgKind k) {
    return k == ArgKind::OutObject || k == ArgKind::OutInt || k == ArgKind::OutBool16 ||
           k == ArgKind::OutDouble || k == ArgKind::OutBstr || k == ArgKind::OutVariant;
}
inline bool IsArray(ArgKind k) {
    return k == ArgKind::Ints || k == ArgKind::Floats || k == ArgKind::Doubles || k == ArgKind::Bytes;
}

struct ParamInfo {
    const char* name; // as declared ("" when the definition names none)
    const char* type; // the declared type, for messages ("long", "unsigned char*")
    ArgKind kind;
    bool optional;            // [optional]: may be left out at the end of the list
    const char* defaultValue; // the text of defaultvalue(), or null
    // Arrays: the number of elements the pointer must reach is sizeFactor times the values of
    // the parameters sizeA and sizeB (-1: none). A fixed array has only the factor.
    int sizeFactor;
    int sizeA;
    int sizeB;
    const IID* iid; // the interface of an Object or OutObject parameter
};

class CallArgs;
typedef HRESULT (*Thunk)(void* iface, CallArgs& args);

struct MethodInfo {
    const char* name; // as the C++ declaration names it (get_X and put_X for properties)
    int slot;         // place in the method table, counting IUnknown's three
    const ParamInfo* params;
    int paramCount;
    Thunk thunk;             // null when a parameter cannot be given in a script
    const char* unsupported; // why, when thunk is null
};

struct InterfaceInfo {
    const char* name;
    const IID* iid;
    const MethodInfo* methods;
    int methodCount;
    bool complete; // every method must be callable (the four save interfaces and the filter's)
};

struct EnumConstant {
    const char* name;
    int32_t value;
    const char* enumName;
};

extern const InterfaceInfo kInterfaces[];
extern const int kInterfaceCount;
extern const EnumConstant kEnumConstants[];
extern const int kEnumConstantCount;

const InterfaceInfo* FindInterface(const char* name);

// The arguments of one call, as the thunks read them: parameter i's value in the C++ type of
// its kind. Outputs and input-outputs are slots that the method writes.
class CallArgs {
public:
    virtual LONG Int(int i) = 0;
    virtual float Float(int i) = 0;
    virtual double Double(int i) = 0;
    virtual VARIANT_BOOL Bool16(int i) = 0;
    virtual BSTR Bstr(int i) = 0;
    virtual VARIANT Variant(int i) = 0;
    virtual void* Object(int i) = 0; // already queried for the parameter's interface
    virtual LONG* Ints(int i) = 0;
    virtual float* Floats(int i) = 0;
    virtual double* Doubles(int i) = 0;
    virtual unsigned char* Bytes(int i) = 0;
    template <class T> T* Out(int i) {
        static_assert(sizeof(T) <= kSlotSize, "an output fits its slot");
        return static_cast<T*>(Slot(i));
    }

protected:
    static constexpr size_t kSlotSize = sizeof(VARIANT);
    virtual void* Slot(int i) = 0;
    ~CallArgs() = default;
};

} // namespace kvsave
