// The host's objects: the attribute object, the layer and pen tables, descriptors.
#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <string>
#include <vector>

#include <atlbase.h>

#include "kvhost/KvHost.h"

namespace {

CComBSTR B(const char16_t* s) {
    return CComBSTR(reinterpret_cast<LPCOLESTR>(s));
}

std::u16string Str(BSTR b) {
    return b ? std::u16string(b, SysStringLen(b)) : std::u16string();
}

CComPtr<IKvAttribute> NewAttributes() {
    CComPtr<IKvAttribute> a;
    EXPECT_EQ(kvhost::CreateAttributes(&a), S_OK);
    return a;
}

// The names an enumerator delivers, one Next(1) at a time.
std::vector<std::u16string> Names(IKvAttribute* a) {
    std::vector<std::u16string> names;
    CComPtr<IUnknown> e;
    EXPECT_EQ(a->GetEnumerator(&e), S_OK);
    CComQIPtr<IEnumVARIANT> en(e);
    EXPECT_TRUE(en);
    if (!en)
        return names;
    CComVariant v;
    while (en->Next(1, &v, nullptr) == S_OK) {
        EXPECT_EQ(v.vt, VT_BSTR);
        names.push_back(Str(v.bstrVal));
        v.Clear();
    }
    return names;
}

LONG Count(IKvAttribute* a) {
    LONG n = -1;
    EXPECT_EQ(a->GetAttributeCount(&n), S_OK);
    return n;
}

// --- the attribute object ------------------------------------------------------------------------

TEST(KvAttribute, KeepsNamesInTheOrderTheyWereFirstPut) {
    auto a = NewAttributes();
    ASSERT_EQ(a->PutAttribute(B(u"Zeta"), CComVariant(1), 0), S_OK);
    ASSERT_EQ(a->PutAttribute(B(u"Alpha"), CComVariant(2), 0), S_OK);
    ASSERT_EQ(a->PutAttribute(B(u"Mid"), CComVariant(3), 0), S_OK);
    EXPECT_EQ(Names(a), (std::vector<std::u16string>{u"Zeta", u"Alpha", u"Mid"}));
    EXPECT_EQ(Count(a), 3);
}

TEST(KvAttribute, ALaterPutReplacesTheValueInPlace) {
    auto a = NewAttributes();
    a->PutAttribute(B(u"A"), CComVariant(1), 0);
    a->PutAttribute(B(u"B"), CComVariant(2), 0);
    a->PutAttribute(B(u"C"), CComVariant(3), 0);
    ASSERT_EQ(a->PutAttribute(B(u"A"), CComVariant(u"text"), 2), S_OK);
    EXPECT_EQ(Names(a), (std::vector<std::u16string>{u"A", u"B", u"C"}));
    EXPECT_EQ(Count(a), 3);
    CComVariant type, value;
    ASSERT_EQ(a->GetAttribute(B(u"A"), &type, &value), S_OK);
    EXPECT_EQ(value.vt, VT_BSTR);
    EXPECT_EQ(Str(value.bstrVal), u"text");
    EXPECT_EQ(type.vt, VT_I4);
    EXPECT_EQ(type.lVal, 2) << "the type of the later put";
}

TEST(KvAttribute, NamesAreComparedExactly) {
    auto a = NewAttributes();
    a->PutAttribute(B(u"PDFLayers"), CComVariant(1), 0);
    a->PutAttribute(B(u"pdflayers"), CComVariant(2), 0);
    EXPECT_EQ(Count(a), 2);
    CComVariant v;
    EXPECT_EQ(a->GetAttribute(B(u"PDFLAYERS"), nullptr, &v), DISP_E_UNKNOWNNAME);
}

TEST(KvAttribute, AnAbsentNameFailsAndLeavesTheOutputsAlone) {
    auto a = NewAttributes();
    a->PutAttribute(B(u"Here"), CComVariant(5), 0);
    CComVariant type(77), value(123);
    EXPECT_EQ(a->GetAttribute(B(u"Missing"), &type, &value), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(value.vt, VT_I4);
    EXPECT_EQ(value.lVal, 123);
    EXPECT_EQ(type.lVal, 77);
    EXPECT_EQ(a->GetAttribute(B(u"Missing"), nullptr, &value), DISP_E_UNKNOWNNAME);
    // A null BSTR is the empty name, which is absent too.
    EXPECT_EQ(a->GetAttribute(nullptr, nullptr, &value), DISP_E_UNKNOWNNAME);
}

TEST(KvAttribute, TheEmptyNameIsANameLikeAnyOther) {
    auto a = NewAttributes();
    ASSERT_EQ(a->PutAttribute(nullptr, CComVariant(9), 0), S_OK);
    CComVariant v;
    ASSERT_EQ(a->GetAttribute(B(u""), nullptr, &v), S_OK);
    EXPECT_EQ(v.lVal, 9);
}

TEST(KvAttribute, ValuesAreCopiesOfWhatWasPut) {
    auto a = NewAttributes();
    {
        CComVariant text(u"kept");
        a->PutAttribute(B(u"T"), text, 0);
    } // the caller's string is gone
    LONG referenced = 41;
    VARIANT byRef;
    byRef.vt = VT_I4 | VT_BYREF;
    byRef.plVal = &referenced;
    ASSERT_EQ(a->PutAttribute(B(u"R"), byRef, 0), S_OK);
    referenced = 0;
    CComVariant v;
    ASSERT_EQ(a->GetAttribute(B(u"T"), nullptr, &v), S_OK);
    EXPECT_EQ(Str(v.bstrVal), u"kept");
    ASSERT_EQ(a->GetAttribute(B(u"R"), nullptr, &v), S_OK);
    EXPECT_EQ(v.vt, VT_I4) << "a value given by reference is kept as the value";
    EXPECT_EQ(v.lVal, 41);
}

TEST(KvAttribute, ObjectValuesAreCountedReferences) {
    auto a = NewAttributes();
    auto inner = NewAttributes();
    IKvAttribute* raw = inner;
    raw->AddRef();
    const ULONG before = raw->Release();
    a->PutAttribute(B(u"Obj"), CComVariant(static_cast<IUnknown*>(inner.p)), 0);
    raw->AddRef();
    EXPECT_EQ(raw->Release(), before + 1) << "the attribute holds a reference";
    CComVariant v;
    ASSERT_EQ(a->GetAttribute(B(u"Obj"), nullptr, &v), S_OK);
    EXPECT_EQ(v.vt, VT_UNKNOWN);
    EXPECT_TRUE(CComPtr<IUnknown>(v.punkVal).IsEqualObject(inner));
}

TEST(KvAttribute, NullOutputsAreRefused) {
    auto a = NewAttributes();
    a->PutAttribute(B(u"A"), CComVariant(1), 0);
    EXPECT_EQ(a->GetAttribute(B(u"A"), nullptr, nullptr), E_POINTER);
    EXPECT_EQ(a->GetAttributeCount(nullptr), E_POINTER);
    EXPECT_EQ(a->GetEnumerator(nullptr), E_POINTER);
}

TEST(KvAttribute, TheDispatchPartIsNotImplemented) {
    auto a = NewAttributes();
    CComQIPtr<IDispatch> d(a);
    ASSERT_TRUE(d);
    UINT n = 5;
    EXPECT_EQ(d->GetTypeInfoCount(&n), E_NOTIMPL);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(d->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr), E_NOTIMPL);
}

TEST(KvAttributeEnumerator, DeliversInBatchesAndReportsTheEnd) {
    auto a = NewAttributes();
    for (const char16_t* n : {u"a", u"b", u"c"})
        a->PutAttribute(B(n), CComVariant(0), 0);
    CComPtr<IUnknown> e;
    ASSERT_EQ(a->GetEnumerator(&e), S_OK);
    CComQIPtr<IEnumVARIANT> en(e);
    ASSERT_TRUE(en);
    VARIANT items[5];
    for (VARIANT& v : items)
        VariantInit(&v);
    ULONG fetched = 0;
    EXPECT_EQ(en->Next(2, items, &fetched), S_OK);
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(Str(items[1].bstrVal), u"b");
    CComPtr<IEnumVARIANT> clone;
    ASSERT_EQ(en->Clone(&clone), S_OK);
    EXPECT_EQ(en->Next(5, items + 2, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(Str(items[2].bstrVal), u"c");
    EXPECT_EQ(en->Next(1, items + 3, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    for (VARIANT& v : items)
        VariantClear(&v);
    // The clone goes on from where the original stood when it was made.
    CComVariant v;
    EXPECT_EQ(clone->Next(1, &v, nullptr), S_OK);
    EXPECT_EQ(Str(v.bstrVal), u"c");
    EXPECT_EQ(en->Reset(), S_OK);
    EXPECT_EQ(en->Skip(2), S_OK);
    EXPECT_EQ(en->Skip(2), S_FALSE);
}

TEST(KvAttributeEnumerator, IsASnapshot) {
    auto a = NewAttributes();
    a->PutAttribute(B(u"first"), CComVariant(0), 0);
    CComPtr<IUnknown> e;
    ASSERT_EQ(a->GetEnumerator(&e), S_OK);
    a->PutAttribute(B(u"second"), CComVariant(0), 0);
    CComQIPtr<IEnumVARIANT> en(e);
    CComVariant v;
    EXPECT_EQ(en->Next(1, &v, nullptr), S_OK);
    EXPECT_EQ(en->Next(1, &v, nullptr), S_FALSE);
}

// --- the layer table ---------------------------------------------------------------------------

struct Layers {
    CComPtr<IKvLayers> table;
    kvhost::LayerTableBuilder* builder = nullptr;
    Layers() { EXPECT_EQ(kvhost::CreateLayerTable(&table, &builder), S_OK); }
};

std::vector<LONG> Numbers(IKvLayers* l) {
    std::vector<LONG> out;
    CComPtr<IUnknown> e;
    EXPECT_EQ(l->GetEnumerator(&e), S_OK);
    CComQIPtr<IEnumVARIANT> en(e);
    CComVariant v;
    while (en && en->Next(1, &v, nullptr) == S_OK) {
        EXPECT_EQ(v.vt, VT_I4);
        out.push_back(v.lVal);
        v.Clear();
    }
    return out;
}

TEST(KvLayers, EnumeratesTheNumbersInTheOrderAddedRepeatsIncluded) {
    Layers l;
    for (LONG n : {3, 7, 5, 7, -2})
        ASSERT_EQ(l.builder->AddLayer(n, u"L", 0, VARIANT_TRUE, VARIANT_TRUE), S_OK);
    EXPECT_EQ(Numbers(l.table), (std::vector<LONG>{3, 7, 5, 7, -2}));
}

TEST(KvLayers, GetLayerAndGetLayerExAnswerTheFirstLayerOfANumber) {
    Layers l;
    l.builder->AddLayer(7, u"Walls", 4, VARIANT_FALSE, VARIANT_FALSE);
    l.builder->AddLayer(7, u"Later", 9, VARIANT_TRUE, VARIANT_TRUE);
    CComBSTR name;
    LONG state = 0;
    VARIANT_BOOL flag = 1, visible = 1, plot = 1, last = 1;
    ASSERT_EQ(l.table->GetLayer(7, &name, &state, &flag, &visible), S_OK);
    EXPECT_EQ(Str(name), u"Walls");
    EXPECT_EQ(state, 4);
    EXPECT_EQ(visible, VARIANT_FALSE);
    name.Empty();
    ASSERT_EQ(l.table->GetLayerEx(7, &name, &state, &flag, &visible, &plot, &last), S_OK);
    EXPECT_EQ(plot, VARIANT_FALSE);
    EXPECT_EQ(Str(name), u"Walls");
}

TEST(KvLayers, AnUnknownLayerFailsWithTheOutputsUntouched) {
    Layers l;
    l.builder->AddLayer(1, u"One", 1, VARIANT_TRUE, VARIANT_TRUE);
    BSTR name = reinterpret_cast<BSTR>(uintptr_t(0x1));
    LONG state = 55;
    VARIANT_BOOL flag = 3, visible = 3, plot = 3, last = 3;
    EXPECT_EQ(l.table->GetLayer(2, &name, &state, &flag, &visible), E_INVALIDARG);
    EXPECT_EQ(l.table->GetLayerEx(2, &name, &state, &flag, &visible, &plot, &last), E_INVALIDARG);
    EXPECT_EQ(name, reinterpret_cast<BSTR>(uintptr_t(0x1)));
    EXPECT_EQ(state, 55);
    EXPECT_EQ(visible, 3);
    EXPECT_EQ(plot, 3);
    EXPECT_EQ(l.table->GetLayer(1, nullptr, &state, &flag, &visible), E_POINTER);
}

TEST(KvLayers, ANullNameComesBackAsANullString) {
    Layers l;
    l.builder->AddLayer(4, nullptr, 0, VARIANT_TRUE, VARIANT_TRUE);
    BSTR name = reinterpret_cast<BSTR>(uintptr_t(0x1));
    LONG state = 0;
    VARIANT_BOOL flag, visible;
    ASSERT_EQ(l.table->GetLayer(4, &name, &state, &flag, &visible), S_OK);
    EXPECT_EQ(name, nullptr);
}

// --- the pen table -----------------------------------------------------------------------------

TEST(KvPenTable, AnswersPensAndReplacesThem) {
    CComPtr<IKvPenTable> pens;
    kvhost::PenTableBuilder* builder = nullptr;
    ASSERT_EQ(kvhost::CreatePenTable(&pens, &builder), S_OK);
    builder->SetPen(1, 0.35, 0x0000FF, 9);
    builder->SetPen(1, 0.5, 0x00FF00, 0);
    LONG reserved = -7, color = -7;
    double width = -7;
    ASSERT_EQ(pens->GetPen(1, &reserved, &width, &color), S_OK);
    EXPECT_EQ(width, 0.5);
    EXPECT_EQ(color, 0x00FF00);
    EXPECT_EQ(reserved, 0);
    width = 8;
    EXPECT_EQ(pens->GetPen(2, &reserved, &width, &color), E_INVALIDARG);
    EXPECT_EQ(width, 8) << "outputs untouched on failure";
    EXPECT_EQ(pens->GetPen(1, &reserved, nullptr, &color), E_POINTER);
}

TEST(KvPenTable, AnswersIKvAttributeForTheMeasurement) {
    CComPtr<IKvPenTable> pens;
    kvhost::PenTableBuilder* builder = nullptr;
    ASSERT_EQ(kvhost::CreatePenTable(&pens, &builder), S_OK);
    CComQIPtr<IKvAttribute> attrs(pens);
    ASSERT_TRUE(attrs);
    CComVariant v;
    EXPECT_EQ(attrs->GetAttribute(B(u"Measurement"), nullptr, &v), DISP_E_UNKNOWNNAME);
    ASSERT_EQ(attrs->PutAttribute(B(u"Measurement"), CComVariant(true), 0), S_OK);
    ASSERT_EQ(attrs->GetAttribute(B(u"Measurement"), nullptr, &v), S_OK);
    EXPECT_EQ(v.vt, VT_BOOL);
    EXPECT_EQ(v.boolVal, VARIANT_TRUE);
    // One object: the pen table is reached back from its attribute interface.
    CComQIPtr<IKvPenTable> back(attrs);
    EXPECT_TRUE(back.IsEqualObject(pens));
}

// --- descriptors -------------------------------------------------------------------------------

CComPtr<IKvDescriptorNative> NewDescriptor(bool withOptions = true) {
    CComPtr<IKvDescriptorNative> d;
    EXPECT_EQ(kvhost::CreateDescriptor(withOptions, &d), S_OK);
    return d;
}

struct Op {
    enum Kind { Translate, Scale, Rotate } kind;
    KV_MATRIX_OPERATION order;
    double a, b;
};

HRESULT Apply(IKvDescriptorNative* d, const Op& op) {
    switch (op.kind) {
    case Op::Translate:
        return d->Translate(op.order, op.a, op.b, 0);
    case Op::Scale:
        return d->Scale(op.order, op.a, op.b, 1);
    case Op::Rotate:
        return d->Rotate(op.order, op.a, 0, 0, op.b);
    }
    return E_FAIL;
}

struct TransformCase {
    const char* name;
    std::vector<Op> ops;
    LONG x, y;   // a point
    LONG ex, ey; // where KV_MATRIX_NORMAL takes it
    bool rotated;
};
void PrintTo(const TransformCase& c, std::ostream* os) {
    *os << c.name;
}

class DescriptorTransform : public testing::TestWithParam<TransformCase> {};

TEST_P(DescriptorTransform, MapsPointsAndUndoesThem) {
    const TransformCase& c = GetParam();
    auto d = NewDescriptor();
    for (const Op& op : c.ops)
        ASSERT_EQ(Apply(d, op), S_OK);
    LONG x = c.x, y = c.y;
    ASSERT_EQ(d->TransformPoint2D(KV_MATRIX_NORMAL, &x, &y), S_OK);
    EXPECT_EQ(x, c.ex);
    EXPECT_EQ(y, c.ey);
    VARIANT_BOOL rotated = 7;
    ASSERT_EQ(d->IsRotated(&rotated), S_OK);
    EXPECT_EQ(rotated, c.rotated ? VARIANT_TRUE : VARIANT_FALSE);
    // The double form agrees, and the inverse takes the point back.
    double dx = c.x, dy = c.y;
    ASSERT_EQ(d->TransformPoint2D_D(KV_MATRIX_NORMAL, &dx, &dy), S_OK);
    EXPECT_NEAR(dx, c.ex, 0.5);
    EXPECT_NEAR(dy, c.ey, 0.5);
    ASSERT_EQ(d->TransformPoint2D_D(KV_MATRIX_INVERSE, &dx, &dy), S_OK);
    EXPECT_NEAR(dx, c.x, 1e-9);
    EXPECT_NEAR(dy, c.y, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DescriptorTransform,
    testing::Values(
        TransformCase{"Identity", {}, 5, 7, 5, 7, false},
        TransformCase{"Translate", {{Op::Translate, KV_POST_MULTIPLY, 100, 200}}, 1, 2, 101, 202, false},
        // Post-multiplying applies the new operation after the ones before it...
        TransformCase{"ScaleThenTranslate",
                      {{Op::Scale, KV_POST_MULTIPLY, 2, 3}, {Op::Translate, KV_POST_MULTIPLY, 10, 0}},
                      1,
                      1,
                      12,
                      3,
                      false},
        // ...pre-multiplying before them.
        TransformCase{"TranslateBeforeScale",
                      {{Op::Scale, KV_POST_MULTIPLY, 2, 3}, {Op::Translate, KV_PRE_MULTIPLY, 10, 0}},
                      1,
                      1,
                      22,
                      3,
                      false},
        TransformCase{"QuarterTurn", {{Op::Rotate, KV_POST_MULTIPLY, 90, 1}}, 10, 0, 0, 10, true},
        TransformCase{"QuarterTurnBack", {{Op::Rotate, KV_POST_MULTIPLY, 90, -1}}, 10, 0, 0, -10, true},
        TransformCase{
            "HalfTurnIsNotAxisMixing", {{Op::Rotate, KV_POST_MULTIPLY, 180, 1}}, 10, 5, -10, -5, false},
        // Whole units: halves round away from zero.
        TransformCase{"RoundsHalvesAway", {{Op::Scale, KV_POST_MULTIPLY, 0.5, 0.5}}, 3, -3, 2, -2, false}),
    [](const testing::TestParamInfo<TransformCase>& i) { return std::string(i.param.name); });

TEST(Descriptor, FailuresLeaveThePointAlone) {
    auto d = NewDescriptor();
    d->Scale(KV_POST_MULTIPLY, 0, 1, 1);
    LONG x = 4, y = 5;
    EXPECT_EQ(d->TransformPoint2D(KV_MATRIX_INVERSE, &x, &y), E_FAIL)
        << "a singular transform cannot be undone";
    EXPECT_EQ(x, 4);
    d->LoadIdentity();
    d->Scale(KV_POST_MULTIPLY, 1e10, 1, 1);
    EXPECT_EQ(d->TransformPoint2D(KV_MATRIX_NORMAL, &x, &y), DISP_E_OVERFLOW);
    EXPECT_EQ(x, 4);
    EXPECT_EQ(y, 5);
    EXPECT_EQ(d->TransformPoint2D(KV_MATRIX_TYPE(7), &x, &y), E_INVALIDARG);
    EXPECT_EQ(d->TransformPoint2D(KV_MATRIX_NORMAL, nullptr, &y), E_POINTER);
    // An array is transformed whole or not at all.
    LONG points[] = {1, 1, 1000, 1};
    EXPECT_EQ(d->TransformPoints2D(KV_MATRIX_NORMAL, 2, points), DISP_E_OVERFLOW);
    EXPECT_EQ(points[0], 1);
}

TEST(Descriptor, RefusesWhatA2DTransformCannotDo) {
    auto d = NewDescriptor();
    EXPECT_EQ(d->Rotate(KV_POST_MULTIPLY, 30, 1, 0, 0), E_NOTIMPL);
    EXPECT_EQ(d->Translate(KV_MATRIX_OPERATION(5), 1, 1, 0), E_INVALIDARG);
    VARIANT_BOOL identity = 0;
    ASSERT_EQ(d->IsIdentity(&identity), S_OK);
    EXPECT_EQ(identity, VARIANT_TRUE) << "a refused operation changes nothing";
}

TEST(Descriptor, SetMatrixAndMultMatrixTakeRowVectorMatrices) {
    auto d = NewDescriptor();
    double m[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 5, 6, 0, 1};
    ASSERT_EQ(d->SetMatrix(KV_MATRIX_NORMAL, m), S_OK);
    double t[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 100, 0, 0, 1};
    ASSERT_EQ(d->MultMatrix(KV_POST_MULTIPLY, t), S_OK);
    double got[16];
    ASSERT_EQ(d->GetMatrix(KV_MATRIX_NORMAL, got), S_OK);
    EXPECT_EQ(got[12], 105);
    EXPECT_EQ(got[0], 2);
    double points[] = {1, 1, 0, 0};
    ASSERT_EQ(d->TransformPoints2D_D(KV_MATRIX_NORMAL, 2, points), S_OK);
    EXPECT_EQ(points[0], 107);
    EXPECT_EQ(points[1], 8);
    EXPECT_EQ(points[2], 105);
}

TEST(Descriptor, AttributesAreOneStoreForBothInterfaces) {
    auto d = NewDescriptor();
    ASSERT_EQ(d->PutAttribute(B(u"Pages"), CComVariant(3), 0), S_OK);
    CComQIPtr<IKvDescriptor> options(d);
    ASSERT_TRUE(options);
    CComVariant v;
    ASSERT_EQ(options->GetAttribute(B(u"Pages"), nullptr, &v), S_OK);
    EXPECT_EQ(v.lVal, 3);
    EXPECT_EQ(options->GetAttribute(B(u"UserDPI"), nullptr, &v), DISP_E_UNKNOWNNAME);
    CComPtr<IDispatch> attrs;
    ASSERT_EQ(d->get_Attributes(&attrs), S_OK);
    CComQIPtr<IKvAttribute> a(attrs);
    ASSERT_TRUE(a);
    a->PutAttribute(B(u"TransparentColor"), CComVariant(-1), 0);
    LONG count = 0;
    ASSERT_EQ(d->get_AttributeCount(&count), S_OK);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(d->RemoveAttribute(B(u"Pages")), S_OK);
    EXPECT_EQ(d->RemoveAttribute(B(u"Pages")), DISP_E_UNKNOWNNAME);
    ASSERT_EQ(d->GetAttribute(B(u"TransparentColor"), nullptr, &v), S_OK);
    EXPECT_EQ(v.lVal, -1);
    ASSERT_EQ(d->RemoveAllAttributes(), S_OK);
    d->get_AttributeCount(&count);
    EXPECT_EQ(count, 0);
}

TEST(Descriptor, ANativeDescriptorHasNoOptionInterface) {
    auto d = NewDescriptor(false);
    CComQIPtr<IKvDescriptor> options(d);
    EXPECT_FALSE(options);
    d->PutAttribute(B(u"Pages"), CComVariant(2), 0);
    CComVariant v;
    EXPECT_EQ(d->GetAttribute(B(u"Pages"), nullptr, &v), S_OK);
}

} // namespace
