// VARIANT: layout, life (init, clear, copy) and conversions.
#include "ComSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

namespace {

// The places of the members, as code built for Windows reads them (the sizes are checked where
// the records are declared).
TEST(Variant, HasTheWindowsLayout) {
    EXPECT_EQ(offsetof(VARIANT, vt), 0u);
    EXPECT_EQ(offsetof(VARIANT, lVal), 8u);
    EXPECT_EQ(offsetof(VARIANT, bstrVal), 8u);
    EXPECT_EQ(offsetof(VARIANT, dblVal), 8u);
    EXPECT_EQ(offsetof(VARIANT, pRecInfo), 16u);
    EXPECT_EQ(offsetof(VARIANT, decVal), 0u);
}

// Builders for the table below. Texts live in BSTRs that the case frees.
VARIANT Make(VARTYPE vt) {
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    return v;
}
VARIANT I2(SHORT x) {
    VARIANT v = Make(VT_I2);
    v.iVal = x;
    return v;
}
VARIANT I4(LONG x) {
    VARIANT v = Make(VT_I4);
    v.lVal = x;
    return v;
}
VARIANT UI1(BYTE x) {
    VARIANT v = Make(VT_UI1);
    v.bVal = x;
    return v;
}
VARIANT R4(float x) {
    VARIANT v = Make(VT_R4);
    v.fltVal = x;
    return v;
}
VARIANT R8(double x) {
    VARIANT v = Make(VT_R8);
    v.dblVal = x;
    return v;
}
VARIANT Date(double x) {
    VARIANT v = Make(VT_DATE);
    v.date = x;
    return v;
}
VARIANT Bool(bool x) {
    VARIANT v = Make(VT_BOOL);
    v.boolVal = x ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}
VARIANT Str(const char16_t* s) {
    VARIANT v = Make(VT_BSTR);
    v.bstrVal = SysAllocString(s);
    return v;
}

// The value of a converted variant as text, for comparing whole tables at once.
std::string Show(const VARIANT& v) {
    char buffer[64];
    switch (v.vt) {
    case VT_EMPTY:
        return "empty";
    case VT_NULL:
        return "null";
    case VT_I2:
        return "I2:" + std::to_string(v.iVal);
    case VT_I4:
        return "I4:" + std::to_string(v.lVal);
    case VT_UI1:
        return "UI1:" + std::to_string(v.bVal);
    case VT_BOOL:
        return v.boolVal == VARIANT_TRUE ? "BOOL:true" : v.boolVal == VARIANT_FALSE ? "BOOL:false" : "BOOL:?";
    case VT_R4:
        std::snprintf(buffer, sizeof buffer, "R4:%.9g", v.fltVal);
        return buffer;
    case VT_R8:
        std::snprintf(buffer, sizeof buffer, "R8:%.17g", v.dblVal);
        return buffer;
    case VT_DATE:
        std::snprintf(buffer, sizeof buffer, "DATE:%.17g", v.date);
        return buffer;
    case VT_BSTR:
        return v.bstrVal ? "BSTR:" + kvtest::N(v.bstrVal) : "BSTR:<null>";
    default:
        return "vt" + std::to_string(v.vt);
    }
}

struct ChangeCase {
    VARIANT from;
    VARTYPE to;
    USHORT flags;
    HRESULT hr;
    const char* expected; // Show() of the result when hr succeeds
};

TEST(Variant, ChangeTypeFollowsTheWindowsRules) {
    const ChangeCase cases[] = {
        // integers between themselves: range checked
        {I4(70000), VT_I2, 0, DISP_E_OVERFLOW, nullptr},
        {I4(-32768), VT_I2, 0, S_OK, "I2:-32768"},
        {I2(-5), VT_I4, 0, S_OK, "I4:-5"},
        {I2(-5), VT_UI1, 0, DISP_E_OVERFLOW, nullptr},
        {I4(255), VT_UI1, 0, S_OK, "UI1:255"},
        {I4(256), VT_UI1, 0, DISP_E_OVERFLOW, nullptr},
        {UI1(200), VT_I2, 0, S_OK, "I2:200"},
        // reals round half to even
        {R8(2.5), VT_I4, 0, S_OK, "I4:2"},
        {R8(3.5), VT_I4, 0, S_OK, "I4:4"},
        {R8(-2.5), VT_I4, 0, S_OK, "I4:-2"},
        {R8(2.4999), VT_I2, 0, S_OK, "I2:2"},
        {R8(-0.4), VT_UI1, 0, S_OK, "UI1:0"},
        {R8(255.5), VT_UI1, 0, DISP_E_OVERFLOW, nullptr},
        {R8(2147483647.4), VT_I4, 0, S_OK, "I4:2147483647"},
        {R8(2147483647.5), VT_I4, 0, DISP_E_OVERFLOW, nullptr},
        {R8(NAN), VT_I4, 0, DISP_E_OVERFLOW, nullptr},
        {R8(1e300), VT_R4, 0, DISP_E_OVERFLOW, nullptr},
        {R4(1.5f), VT_R8, 0, S_OK, "R8:1.5"},
        {I4(3), VT_R8, 0, S_OK, "R8:3"},
        // booleans are -1 and 0; any non-zero number is true
        {Bool(true), VT_I2, 0, S_OK, "I2:-1"},
        {Bool(true), VT_I4, 0, S_OK, "I4:-1"},
        {Bool(true), VT_UI1, 0, S_OK, "UI1:255"},
        {Bool(false), VT_R8, 0, S_OK, "R8:0"},
        {I4(7), VT_BOOL, 0, S_OK, "BOOL:true"},
        {R8(0.0), VT_BOOL, 0, S_OK, "BOOL:false"},
        {R8(0.1), VT_BOOL, 0, S_OK, "BOOL:true"},
        // empty is zero, the empty string, false; null converts to nothing else
        {Make(VT_EMPTY), VT_I4, 0, S_OK, "I4:0"},
        {Make(VT_EMPTY), VT_BSTR, 0, S_OK, "BSTR:"},
        {Make(VT_EMPTY), VT_BOOL, 0, S_OK, "BOOL:false"},
        {Make(VT_NULL), VT_I4, 0, DISP_E_TYPEMISMATCH, nullptr},
        {Make(VT_NULL), VT_BSTR, 0, DISP_E_TYPEMISMATCH, nullptr},
        {Make(VT_NULL), VT_EMPTY, 0, DISP_E_TYPEMISMATCH, nullptr},
        {I4(5), VT_EMPTY, 0, S_OK, "empty"},
        {Str(u"x"), VT_NULL, 0, S_OK, "null"},
        // numbers to text, en-US form
        {I4(-42), VT_BSTR, 0, S_OK, "BSTR:-42"},
        {UI1(200), VT_BSTR, 0, S_OK, "BSTR:200"},
        {R8(1.5), VT_BSTR, 0, S_OK, "BSTR:1.5"},
        {R8(0.1), VT_BSTR, 0, S_OK, "BSTR:0.1"},
        {R8(1.0 / 3), VT_BSTR, 0, S_OK, "BSTR:0.333333333333333"},
        {R8(1e20), VT_BSTR, 0, S_OK, "BSTR:1E+20"},
        {R8(1e-5), VT_BSTR, 0, S_OK, "BSTR:1E-05"},
        {R8(-0.0), VT_BSTR, 0, S_OK, "BSTR:0"},
        {R4(0.1f), VT_BSTR, 0, S_OK, "BSTR:0.1"},
        {Bool(true), VT_BSTR, 0, S_OK, "BSTR:-1"},
        {Bool(true), VT_BSTR, VARIANT_ALPHABOOL, S_OK, "BSTR:True"},
        {Bool(false), VT_BSTR, VARIANT_ALPHABOOL, S_OK, "BSTR:False"},
        {Date(36526.0), VT_BSTR, 0, S_OK, "BSTR:1/1/2000"},
        {Date(36526.75), VT_BSTR, 0, S_OK, "BSTR:1/1/2000 6:00:00 PM"},
        {Date(0.5 + 1.0 / 1440), VT_BSTR, 0, S_OK, "BSTR:12:01:00 PM"},
        {Date(0.0), VT_BSTR, 0, S_OK, "BSTR:12:00:00 AM"},
        // text to numbers, en-US form whatever the locale
        {Str(u" 12 "), VT_I4, 0, S_OK, "I4:12"},
        {Str(u"-1,234"), VT_I4, 0, S_OK, "I4:-1234"},
        {Str(u"+7"), VT_I2, 0, S_OK, "I2:7"},
        {Str(u"2.5"), VT_I4, 0, S_OK, "I4:2"},
        {Str(u"1e3"), VT_I4, 0, S_OK, "I4:1000"},
        {Str(u"1.25"), VT_R8, 0, S_OK, "R8:1.25"},
        {Str(u".5"), VT_R8, 0, S_OK, "R8:0.5"},
        {Str(u"1E400"), VT_R8, 0, DISP_E_OVERFLOW, nullptr},
        {Str(u"1e-400"), VT_R8, 0, S_OK, "R8:0"},
        {Str(u"40000"), VT_I2, 0, DISP_E_OVERFLOW, nullptr},
        {Str(u"9223372036854775807"), VT_I4, 0, DISP_E_OVERFLOW, nullptr},
        {Str(u"256"), VT_UI1, 0, DISP_E_OVERFLOW, nullptr},
        {Str(u"1,5"), VT_R8, 0, S_OK, "R8:15"}, // "," groups digits in en-US
        {Str(u"abc"), VT_I4, 0, DISP_E_TYPEMISMATCH, nullptr},
        {Str(u""), VT_I4, 0, DISP_E_TYPEMISMATCH, nullptr},
        {Str(u"12abc"), VT_I4, 0, DISP_E_TYPEMISMATCH, nullptr},
        {Str(u","), VT_I4, 0, DISP_E_TYPEMISMATCH, nullptr},
        {Str(nullptr), VT_I4, 0, DISP_E_TYPEMISMATCH, nullptr}, // the empty string
        {Str(nullptr), VT_BSTR, 0, S_OK, "BSTR:<null>"},
        // text to booleans
        {Str(u"True"), VT_BOOL, 0, S_OK, "BOOL:true"},
        {Str(u" false "), VT_BOOL, 0, S_OK, "BOOL:false"},
        {Str(u"0"), VT_BOOL, 0, S_OK, "BOOL:false"},
        {Str(u"-3"), VT_BOOL, 0, S_OK, "BOOL:true"},
        {Str(u"yes"), VT_BOOL, 0, DISP_E_TYPEMISMATCH, nullptr},
        // dates
        {Str(u"1/2/2000"), VT_DATE, 0, S_OK, "DATE:36527"},
        {Str(u"2000-01-02 18:00"), VT_DATE, 0, S_OK, "DATE:36527.75"},
        {Str(u"1/2/2000 6:00:00 PM"), VT_DATE, 0, S_OK, "DATE:36527.75"},
        {Str(u"12:00 AM"), VT_DATE, 0, S_OK, "DATE:0"},
        {Str(u"2/30/2000"), VT_DATE, 0, DISP_E_TYPEMISMATCH, nullptr},
        {Str(u"13/1/2000"), VT_DATE, 0, DISP_E_TYPEMISMATCH, nullptr},
        {Str(u"noon"), VT_DATE, 0, DISP_E_TYPEMISMATCH, nullptr},
        {I4(36526), VT_DATE, 0, S_OK, "DATE:36526"},
        {R8(3e6), VT_DATE, 0, DISP_E_OVERFLOW, nullptr},
        {Date(36526.75), VT_R8, 0, S_OK, "R8:36526.75"},
        {Date(36526.75), VT_I4, 0, S_OK, "I4:36527"},
        // no conversion
        {I4(1), VT_DISPATCH, 0, DISP_E_TYPEMISMATCH, nullptr},
        {I4(1), VARTYPE(VT_ARRAY | VT_I4), 0, DISP_E_TYPEMISMATCH, nullptr},
        {I4(1), VARTYPE(VT_I4 | VT_BYREF), 0, DISP_E_TYPEMISMATCH, nullptr},
        {I4(1), VARTYPE(15), 0, DISP_E_BADVARTYPE, nullptr},
    };
    for (const ChangeCase& c : cases) {
        VARIANT from = c.from;
        VARIANT to;
        VariantInit(&to);
        const HRESULT hr = VariantChangeType(&to, &from, c.flags, c.to);
        EXPECT_EQ(hr, c.hr) << Show(from) << " -> vt " << c.to;
        if (SUCCEEDED(hr) && SUCCEEDED(c.hr))
            EXPECT_EQ(Show(to), c.expected) << Show(from) << " -> vt " << c.to;
        else
            EXPECT_EQ(to.vt, VT_EMPTY) << "a failed conversion leaves the destination alone";
        VariantClear(&to);
        VariantClear(&from);
    }
}

TEST(Variant, ChangeTypeInPlaceReplacesTheValue) {
    VARIANT v = Str(u"123");
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK); // the string is freed (sanitizer checks)
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(v.lVal, 123);
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_BSTR), S_OK);
    EXPECT_EQ(Show(v), "BSTR:123");
    EXPECT_EQ(VariantChangeType(&v, &v, 0, VT_DISPATCH), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(Show(v), "BSTR:123");
    VariantClear(&v);
}

TEST(Variant, ChangeTypeReadsThroughReferences) {
    LONG value = 41;
    VARIANT ref = Make(VT_I4 | VT_BYREF);
    ref.plVal = &value;
    VARIANT out;
    VariantInit(&out);
    ASSERT_EQ(VariantChangeType(&out, &ref, 0, VT_BSTR), S_OK);
    EXPECT_EQ(Show(out), "BSTR:41");
    VariantClear(&out);
    ASSERT_EQ(VariantCopyInd(&out, &ref), S_OK);
    EXPECT_EQ(Show(out), "I4:41");
}

TEST(Variant, ArraysOfBytesConvertToAndFromStrings) {
    VARIANT s = Str(u"AB");
    VARIANT bytes;
    VariantInit(&bytes);
    ASSERT_EQ(VariantChangeType(&bytes, &s, 0, VT_ARRAY | VT_UI1), S_OK);
    ASSERT_EQ(bytes.vt, VT_ARRAY | VT_UI1);
    LONG hi = 0;
    SafeArrayGetUBound(bytes.parray, 1, &hi);
    EXPECT_EQ(hi, 3);
    VARIANT back;
    VariantInit(&back);
    ASSERT_EQ(VariantChangeType(&back, &bytes, 0, VT_BSTR), S_OK);
    EXPECT_EQ(Show(back), "BSTR:AB");
    VARIANT same;
    VariantInit(&same);
    ASSERT_EQ(VariantChangeType(&same, &bytes, 0, VT_ARRAY | VT_UI1), S_OK);
    EXPECT_NE(same.parray, bytes.parray);
    EXPECT_EQ(VariantChangeType(&back, &bytes, 0, VT_ARRAY | VT_I4), DISP_E_TYPEMISMATCH);
    for (VARIANT* v : {&s, &bytes, &back, &same})
        VariantClear(v);
}

// An object whose value property is 42; counts its references.
class ValueObject final : public IDispatch {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == IID_IDispatch) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                        UINT*) override {
        if (id != DISPID_VALUE || !(flags & DISPATCH_PROPERTYGET) || !result)
            return DISP_E_MEMBERNOTFOUND_FOR_TEST;
        result->vt = VT_I4;
        result->lVal = 42;
        return S_OK;
    }
    static constexpr HRESULT DISP_E_MEMBERNOTFOUND_FOR_TEST = HRESULT(0x80020003);
    ULONG refs = 1;
};

TEST(Variant, ObjectsConvertThroughReferencesAndValues) {
    ValueObject object;
    VARIANT d = Make(VT_DISPATCH);
    d.pdispVal = &object;
    VARIANT out;
    VariantInit(&out);
    ASSERT_EQ(VariantChangeType(&out, &d, 0, VT_I4), S_OK);
    EXPECT_EQ(Show(out), "I4:42");
    EXPECT_EQ(VariantChangeType(&out, &d, VARIANT_NOVALUEPROP, VT_I2), DISP_E_TYPEMISMATCH);
    ASSERT_EQ(VariantChangeType(&out, &d, 0, VT_UNKNOWN), S_OK);
    EXPECT_EQ(out.punkVal, static_cast<IUnknown*>(&object));
    EXPECT_EQ(object.refs, 2u);
    VariantClear(&out);
    EXPECT_EQ(object.refs, 1u);

    kvtest::CountingUnknown plain;
    VARIANT u = Make(VT_UNKNOWN);
    u.punkVal = &plain;
    EXPECT_EQ(VariantChangeType(&out, &u, 0, VT_DISPATCH), E_NOINTERFACE);
    EXPECT_EQ(VariantChangeType(&out, &u, 0, VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(plain.refs, 1u);
}

TEST(Variant, ClearReleasesWhatItOwns) {
    kvtest::CountingUnknown object;
    VARIANT v = Make(VT_UNKNOWN);
    v.punkVal = &object;
    object.AddRef();
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);
    EXPECT_EQ(object.refs, 1u);

    VARIANT byRef = Make(VT_UNKNOWN | VT_BYREF);
    IUnknown* target = &object;
    byRef.ppunkVal = &target;
    EXPECT_EQ(VariantClear(&byRef), S_OK); // a reference owns nothing
    EXPECT_EQ(object.refs, 1u);

    VARIANT s = Str(u"freed");
    EXPECT_EQ(VariantClear(&s), S_OK);

    for (VARTYPE bad : {VARTYPE(15), VARTYPE(VT_EMPTY | VT_BYREF), VARTYPE(VT_I4 | VT_VECTOR),
                        VARTYPE(VT_VOID), VARTYPE(VT_RECORD)}) {
        VARIANT b = Make(bad);
        EXPECT_EQ(VariantClear(&b), DISP_E_BADVARTYPE) << bad;
        EXPECT_EQ(b.vt, bad);
    }
    EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
}

TEST(Variant, CopyIsDeep) {
    kvtest::CountingUnknown object;
    VARIANT src = Str(u"text");
    VARIANT dst = Make(VT_UNKNOWN);
    dst.punkVal = &object;
    object.AddRef();
    ASSERT_EQ(VariantCopy(&dst, &src), S_OK); // the old value is released first
    EXPECT_EQ(object.refs, 1u);
    EXPECT_NE(dst.bstrVal, src.bstrVal);
    EXPECT_EQ(Show(dst), "BSTR:text");
    ASSERT_EQ(VariantCopy(&dst, &dst), S_OK);
    EXPECT_EQ(Show(dst), "BSTR:text");

    VARIANT unk = Make(VT_UNKNOWN);
    unk.punkVal = &object;
    ASSERT_EQ(VariantCopy(&dst, &unk), S_OK);
    EXPECT_EQ(object.refs, 2u);
    VariantClear(&dst);
    EXPECT_EQ(object.refs, 1u);

    VARIANT arr = Make(VT_ARRAY | VT_BSTR);
    arr.parray = SafeArrayCreateVector(VT_BSTR, 0, 1);
    static_cast<BSTR*>(arr.parray->pvData)[0] = SysAllocString(u"element");
    ASSERT_EQ(VariantCopy(&dst, &arr), S_OK);
    EXPECT_NE(dst.parray, arr.parray);
    EXPECT_EQ(std::u16string(static_cast<BSTR*>(dst.parray->pvData)[0]), u"element");

    VARIANT dec = Make(VT_DECIMAL);
    dec.decVal.Lo64 = 12345;
    dec.decVal.scale = 2;
    dec.vt = VT_DECIMAL;
    VARIANT decCopy;
    VariantInit(&decCopy);
    ASSERT_EQ(VariantCopy(&decCopy, &dec), S_OK);
    EXPECT_EQ(decCopy.vt, VT_DECIMAL);
    EXPECT_EQ(decCopy.decVal.Lo64, 12345u);
    EXPECT_EQ(decCopy.decVal.scale, 2);

    VARIANT bad = Make(VARTYPE(15));
    EXPECT_EQ(VariantCopy(&decCopy, &bad), DISP_E_BADVARTYPE);
    for (VARIANT* v : {&src, &dst, &arr})
        VariantClear(v);
}

} // namespace
