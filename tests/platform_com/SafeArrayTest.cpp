// SAFEARRAY life: creation, bounds, data access and locking, destruction of owned elements, copies.
#include "ComSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(SafeArray, VectorHasItsBoundsAndElementSize) {
    struct {
        VARTYPE vt;
        ULONG size;
    } types[] = {{VT_I2, 2},
                 {VT_I4, 4},
                 {VT_R4, 4},
                 {VT_R8, 8},
                 {VT_UI1, 1},
                 {VT_BOOL, 2},
                 {VT_DATE, 8},
                 {VT_BSTR, sizeof(BSTR)},
                 {VT_UNKNOWN, sizeof(void*)},
                 {VT_VARIANT, sizeof(VARIANT)}};
    for (auto t : types) {
        SAFEARRAY* psa = SafeArrayCreateVector(t.vt, 0, 3);
        ASSERT_NE(psa, nullptr) << t.vt;
        EXPECT_EQ(SafeArrayGetDim(psa), 1u);
        EXPECT_EQ(SafeArrayGetElemsize(psa), t.size) << t.vt;
        LONG lo = -1, hi = -1;
        EXPECT_EQ(SafeArrayGetLBound(psa, 1, &lo), S_OK);
        EXPECT_EQ(SafeArrayGetUBound(psa, 1, &hi), S_OK);
        EXPECT_EQ(lo, 0);
        EXPECT_EQ(hi, 2);
        VARTYPE vt = VT_EMPTY;
        EXPECT_EQ(SafeArrayGetVartype(psa, &vt), S_OK);
        EXPECT_EQ(vt, t.vt);
        EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
    }
}

TEST(SafeArray, BadTypesAndDimensionsFail) {
    for (VARTYPE vt : {VARTYPE(VT_EMPTY), VARTYPE(VT_NULL), VARTYPE(15), VARTYPE(VT_VOID), VARTYPE(VT_RECORD),
                       VARTYPE(VT_I4 | VT_ARRAY)})
        EXPECT_EQ(SafeArrayCreateVector(vt, 0, 1), nullptr) << vt;
    SAFEARRAYBOUND bound = {1, 0};
    EXPECT_EQ(SafeArrayCreate(VT_I4, 0, &bound), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_I4, 1, nullptr), nullptr);
    // A size that does not fit in memory is refused, not wrapped around.
    SAFEARRAYBOUND huge[3] = {{0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 0}};
    EXPECT_EQ(SafeArrayCreate(VT_R8, 3, huge), nullptr);

    SAFEARRAY* psa = SafeArrayCreateVector(VT_I4, 5, 2);
    LONG bound1 = 0;
    EXPECT_EQ(SafeArrayGetLBound(psa, 0, &bound1), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayGetUBound(psa, 2, &bound1), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayGetLBound(psa, 1, nullptr), E_INVALIDARG);
    EXPECT_EQ(SafeArrayGetLBound(nullptr, 1, &bound1), E_INVALIDARG);
    EXPECT_EQ(SafeArrayGetUBound(psa, 1, &bound1), S_OK);
    EXPECT_EQ(bound1, 6);
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
    EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
    EXPECT_EQ(SafeArrayGetDim(nullptr), 0u);
}

TEST(SafeArray, EmptyVectorHasData) {
    SAFEARRAY* psa = SafeArrayCreateVector(VT_R8, 0, 0);
    ASSERT_NE(psa, nullptr);
    void* data = nullptr;
    EXPECT_EQ(SafeArrayAccessData(psa, &data), S_OK);
    EXPECT_NE(data, nullptr);
    LONG hi = 0;
    EXPECT_EQ(SafeArrayGetUBound(psa, 1, &hi), S_OK);
    EXPECT_EQ(hi, -1);
    EXPECT_EQ(SafeArrayUnaccessData(psa), S_OK);
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

TEST(SafeArray, AccessLocksTheArray) {
    SAFEARRAY* psa = SafeArrayCreateVector(VT_R8, 0, 3);
    double* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(psa, reinterpret_cast<void**>(&data)), S_OK);
    data[0] = 1.5, data[1] = 2.5, data[2] = 3.5;
    EXPECT_EQ(SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_R8;
    v.parray = psa;
    EXPECT_EQ(VariantClear(&v), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(v.vt, VT_ARRAY | VT_R8); // still owns the array
    EXPECT_EQ(SafeArrayUnaccessData(psa), S_OK);
    EXPECT_EQ(SafeArrayUnaccessData(psa), E_UNEXPECTED);
    EXPECT_EQ(SafeArrayAccessData(psa, nullptr), E_INVALIDARG);
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);
}

TEST(SafeArray, DestroyReleasesWhatElementsOwn) {
    kvtest::CountingUnknown object;
    SAFEARRAY* unknowns = SafeArrayCreateVector(VT_UNKNOWN, 0, 2);
    IUnknown** items = nullptr;
    ASSERT_EQ(SafeArrayAccessData(unknowns, reinterpret_cast<void**>(&items)), S_OK);
    items[0] = &object;
    object.AddRef();
    SafeArrayUnaccessData(unknowns);
    EXPECT_EQ(SafeArrayDestroy(unknowns), S_OK);
    EXPECT_EQ(object.refs, 1u);

    // BSTRs and variants are freed with the array (the sanitizer build reports any leak).
    SAFEARRAY* strings = SafeArrayCreateVector(VT_BSTR, 0, 2);
    BSTR* texts = nullptr;
    ASSERT_EQ(SafeArrayAccessData(strings, reinterpret_cast<void**>(&texts)), S_OK);
    texts[1] = SysAllocString(u"owned");
    SafeArrayUnaccessData(strings);
    EXPECT_EQ(SafeArrayDestroy(strings), S_OK);

    SAFEARRAY* variants = SafeArrayCreateVector(VT_VARIANT, 0, 2);
    VARIANT* vs = nullptr;
    ASSERT_EQ(SafeArrayAccessData(variants, reinterpret_cast<void**>(&vs)), S_OK);
    vs[0].vt = VT_BSTR;
    vs[0].bstrVal = SysAllocString(u"inside");
    vs[1].vt = VT_UNKNOWN;
    vs[1].punkVal = &object;
    object.AddRef();
    SafeArrayUnaccessData(variants);
    EXPECT_EQ(SafeArrayDestroy(variants), S_OK);
    EXPECT_EQ(object.refs, 1u);
}

TEST(SafeArray, CopyIsDeep) {
    SAFEARRAY* strings = SafeArrayCreateVector(VT_BSTR, 1, 2);
    BSTR* texts = nullptr;
    ASSERT_EQ(SafeArrayAccessData(strings, reinterpret_cast<void**>(&texts)), S_OK);
    texts[0] = SysAllocString(u"first");
    SafeArrayUnaccessData(strings);
    SAFEARRAY* copy = nullptr;
    ASSERT_EQ(SafeArrayCopy(strings, &copy), S_OK);
    ASSERT_NE(copy, nullptr);
    LONG lo = 0;
    EXPECT_EQ(SafeArrayGetLBound(copy, 1, &lo), S_OK);
    EXPECT_EQ(lo, 1);
    BSTR* copied = static_cast<BSTR*>(copy->pvData);
    ASSERT_NE(copied[0], nullptr);
    EXPECT_NE(copied[0], texts[0]);
    EXPECT_EQ(std::u16string(copied[0]), u"first");
    EXPECT_EQ(copied[1], nullptr);
    EXPECT_EQ(SafeArrayDestroy(strings), S_OK);
    EXPECT_EQ(SafeArrayDestroy(copy), S_OK);

    SAFEARRAY* none = reinterpret_cast<SAFEARRAY*>(1);
    EXPECT_EQ(SafeArrayCopy(nullptr, &none), S_OK);
    EXPECT_EQ(none, nullptr);
}

TEST(SafeArray, DimensionsCountFromTheLeft) {
    SAFEARRAYBOUND bounds[2] = {{2, 10}, {3, 20}}; // 2 rows from 10, 3 columns from 20
    SAFEARRAY* psa = SafeArrayCreate(VT_I4, 2, bounds);
    ASSERT_NE(psa, nullptr);
    EXPECT_EQ(SafeArrayGetDim(psa), 2u);
    LONG lo = 0, hi = 0;
    EXPECT_EQ(SafeArrayGetLBound(psa, 1, &lo), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(psa, 1, &hi), S_OK);
    EXPECT_EQ(lo, 10);
    EXPECT_EQ(hi, 11);
    EXPECT_EQ(SafeArrayGetLBound(psa, 2, &lo), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(psa, 2, &hi), S_OK);
    EXPECT_EQ(lo, 20);
    EXPECT_EQ(hi, 22);
    // The descriptor keeps the rightmost dimension first, as on Windows.
    EXPECT_EQ(psa->rgsabound[0].lLbound, 20);
    EXPECT_EQ(psa->rgsabound[1].lLbound, 10);
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

} // namespace
