// Ownership of the client wrappers: CComPtr, CComQIPtr, CComBSTR, CComVariant. The sanitizer
// build catches what they leak or free twice.
#include "AtlObjectsSupport.h"

#include <cstring>
#include <utility>

namespace {

class WrapperTest : public KvModuleTest {
protected:
    // A new object holding one reference, the caller's.
    CComObject<CKvTestObject>* NewObject() {
        CComObject<CKvTestObject>* p = nullptr;
        EXPECT_EQ(CComObject<CKvTestObject>::CreateInstance(&p), S_OK);
        p->AddRef();
        return p;
    }
};

LONG Refs(CComObject<CKvTestObject>* p) {
    return p->m_dwRef;
}

// An automation object that answers nothing: enough for a VT_DISPATCH value.
class CKvTestDispatch : public CComObjectRootEx<CComSingleThreadModel>, public IDispatch {
public:
    BEGIN_COM_MAP(CKvTestDispatch)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    STDMETHOD(GetTypeInfoCount)(UINT*) { return E_NOTIMPL; }
    STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo**) { return E_NOTIMPL; }
    STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }
    STDMETHOD(Invoke)(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
        return E_NOTIMPL;
    }
};

std::u16string Text(BSTR b) {
    return b == nullptr ? std::u16string() : std::u16string(b, SysStringLen(b));
}

} // namespace

TEST_F(WrapperTest, CComPtrCountsItsReference) {
    CComObject<CKvTestObject>* obj = NewObject();
    IKvTestB* raw = obj;
    {
        CComPtr<IKvTestB> a(raw);
        EXPECT_EQ(Refs(obj), 2);
        CComPtr<IKvTestB> b(a);
        EXPECT_EQ(Refs(obj), 3);
        CComPtr<IKvTestB> c(std::move(b));
        EXPECT_EQ(Refs(obj), 3) << "a move takes the reference over";
        EXPECT_EQ(b.p, nullptr);
        c = c; // assigning itself keeps the reference
        EXPECT_EQ(Refs(obj), 3);
        b = raw;
        EXPECT_EQ(Refs(obj), 4);
        b = nullptr;
        EXPECT_EQ(Refs(obj), 3);
        c.Release();
        EXPECT_EQ(c.p, nullptr);
        EXPECT_EQ(Refs(obj), 2);

        IKvTestB* copy = nullptr;
        EXPECT_EQ(a.CopyTo(&copy), S_OK);
        EXPECT_EQ(copy, raw);
        EXPECT_EQ(Refs(obj), 3);
        EXPECT_EQ(a.CopyTo(nullptr), E_POINTER);
        c.Attach(copy); // takes the reference without a count
        EXPECT_EQ(Refs(obj), 3);
        IKvTestB* again = nullptr;
        EXPECT_EQ(a.CopyTo(&again), S_OK);
        EXPECT_EQ(Refs(obj), 4);
        c.Attach(again); // the same object: the reference held before is let go
        EXPECT_EQ(Refs(obj), 3);
        IKvTestB* detached = c.Detach();
        EXPECT_EQ(Refs(obj), 3);
        detached->Release();
        EXPECT_EQ(Refs(obj), 2);

        CComPtr<IKvTestA> asA;
        EXPECT_EQ(a.QueryInterface(&asA), S_OK);
        EXPECT_EQ(Refs(obj), 3);
        EXPECT_TRUE(asA.IsEqualObject(a));
        IKvTestMissing* missing = reinterpret_cast<IKvTestMissing*>(obj);
        EXPECT_EQ(a.QueryInterface(&missing), E_NOINTERFACE);
        EXPECT_EQ(missing, nullptr);
        EXPECT_TRUE(a == raw);
        EXPECT_FALSE(!a);
    }
    EXPECT_EQ(Refs(obj), 1);
    EXPECT_EQ(obj->Release(), 0u);
    EXPECT_EQ(g_counters.destroyed, 1);
}

TEST_F(WrapperTest, CComPtrAssignmentTakesTheNewReferenceFirst) {
    CComObject<CKvTestObject>* obj = NewObject();
    CComPtr<IKvTestB> a(obj);
    obj->Release(); // a holds the only reference
    // Assigning the same object through another pointer must not destroy it on the way.
    CComPtr<IKvTestB> b(a);
    a = b.p;
    EXPECT_EQ(g_counters.destroyed, 0);
    a.Release();
    b.Release();
    EXPECT_EQ(g_counters.destroyed, 1);
}

TEST_F(WrapperTest, CComQIPtrQueriesForItsInterface) {
    CComObject<CKvTestObject>* obj = NewObject();
    IUnknown* unk = obj->GetUnknown();
    {
        CComQIPtr<IKvTestB> b(unk);
        ASSERT_NE(b.p, nullptr);
        EXPECT_EQ(b->B(), S_FALSE);
        EXPECT_EQ(Refs(obj), 2);
        CComQIPtr<IKvTestMissing> none(unk);
        EXPECT_EQ(none.p, nullptr);
        none = unk;
        EXPECT_EQ(none.p, nullptr);
        CComQIPtr<IKvTestB> fromNull(static_cast<IUnknown*>(nullptr));
        EXPECT_EQ(fromNull.p, nullptr);
        fromNull = unk;
        EXPECT_EQ(Refs(obj), 3);
        // IUnknown gets the object's identity, from any interface part.
        CComQIPtr<IUnknown> identity(b.p);
        EXPECT_EQ(identity.p, unk);
        CComQIPtr<IUnknown, &IID_IUnknown> same(static_cast<IKvTestA*>(obj));
        EXPECT_EQ(same.p, unk);
        EXPECT_EQ(Refs(obj), 5);
    }
    EXPECT_EQ(Refs(obj), 1);
    obj->Release();
}

TEST_F(WrapperTest, CComBSTROwnsItsString) {
    CComBSTR empty;
    EXPECT_EQ(empty.m_str, nullptr);
    EXPECT_EQ(empty.Length(), 0u);
    EXPECT_TRUE(empty == u"") << "a null BSTR is the empty string";
    EXPECT_TRUE(empty == CComBSTR(u""));

    CComBSTR a("caf\xe9 \x80"); // Windows-1252: e acute and the euro sign
    EXPECT_EQ(Text(a), u"caf\u00e9 \u20ac");
    EXPECT_EQ(a.ByteLength(), 12u);
    CComBSTR b(a);
    EXPECT_NE(b.m_str, a.m_str) << "a copy is a new string";
    EXPECT_TRUE(b == a);
    b += u"!";
    EXPECT_EQ(Text(b), u"caf\u00e9 \u20ac!");
    EXPECT_EQ(b.Append("\x80"), S_OK);
    EXPECT_EQ(Text(b), u"caf\u00e9 \u20ac!\u20ac");
    EXPECT_TRUE(b != a);

    // Embedded null characters survive copying.
    CComBSTR withNull(3, u"a\0b");
    CComBSTR copied(withNull);
    EXPECT_EQ(Text(copied), std::u16string(u"a\0b", 3));
    BSTR out = nullptr;
    EXPECT_EQ(copied.CopyTo(&out), S_OK);
    EXPECT_EQ(SysStringLen(out), 3u);
    SysFreeString(out);
    EXPECT_EQ(copied.CopyTo(nullptr), E_POINTER);

    BSTR detached = a.Detach();
    EXPECT_EQ(a.m_str, nullptr);
    CComBSTR taker;
    taker.Attach(detached);
    EXPECT_EQ(taker.m_str, detached);
    taker.Empty();
    EXPECT_EQ(taker.m_str, nullptr);

    CComBSTR fromNull(static_cast<LPCSTR>(nullptr));
    EXPECT_EQ(fromNull.m_str, nullptr);
    fromNull = u"x";
    fromNull = static_cast<LPCOLESTR>(nullptr);
    EXPECT_EQ(fromNull.m_str, nullptr);

    // For out parameters: the address of the BSTR.
    CComBSTR filled;
    *&filled = SysAllocString(u"out");
    EXPECT_EQ(Text(filled), u"out");

    CComBSTR guid(CLSID_KvTestObject);
    EXPECT_EQ(Text(guid), u"{3C6E0B01-2222-4000-8000-000000000001}");
}

TEST_F(WrapperTest, CComVariantConstructorsGiveTheirTypes) {
    struct Case {
        const char* what;
        CComVariant v;
        VARTYPE vt;
    };
    Case cases[] = {
        {"empty", CComVariant(), VT_EMPTY},
        {"bool", CComVariant(true), VT_BOOL},
        {"int", CComVariant(7), VT_I4},
        {"long", CComVariant(7L), VT_I4},
        {"LONG", CComVariant(LONG(7)), VT_I4},
        {"error", CComVariant(LONG(E_FAIL), VT_ERROR), VT_ERROR},
        {"unsigned", CComVariant(7u), VT_UI4},
        {"short", CComVariant(short(7)), VT_I2},
        {"BYTE", CComVariant(BYTE(7)), VT_UI1},
        {"float", CComVariant(7.5f), VT_R4},
        {"double", CComVariant(7.5), VT_R8},
        {"date", CComVariant(7.5, VT_DATE), VT_DATE},
        {"wide text", CComVariant(u"seven"), VT_BSTR},
        {"narrow text", CComVariant("seven"), VT_BSTR},
    };
    for (Case& c : cases)
        EXPECT_EQ(c.v.vt, c.vt) << c.what;
    EXPECT_EQ(cases[1].v.boolVal, VARIANT_TRUE);
    EXPECT_EQ(CComVariant(false).boolVal, VARIANT_FALSE);
    EXPECT_EQ(cases[2].v.lVal, 7);
    EXPECT_EQ(cases[11].v.date, 7.5);
    EXPECT_EQ(Text(cases[13].v.bstrVal), u"seven");

    const char16_t* text = u"own";
    CComVariant owned(text);
    EXPECT_NE(static_cast<const void*>(owned.bstrVal), static_cast<const void*>(text))
        << "the text is copied";
    CComVariant nullText(static_cast<LPCOLESTR>(nullptr));
    EXPECT_EQ(nullText.vt, VT_BSTR);
    EXPECT_EQ(nullText.bstrVal, nullptr);
}

TEST_F(WrapperTest, CComVariantOwnsInterfacesAndStrings) {
    CComObject<CKvTestObject>* obj = NewObject();
    IUnknown* unk = obj->GetUnknown();
    {
        CComVariant v(unk);
        EXPECT_EQ(v.vt, VT_UNKNOWN);
        EXPECT_EQ(Refs(obj), 2);
        CComVariant copy(v);
        EXPECT_EQ(Refs(obj), 3);
        copy = 5;
        EXPECT_EQ(Refs(obj), 2) << "assigning another value releases the interface";
        copy = v;
        EXPECT_EQ(Refs(obj), 3);
        EXPECT_EQ(copy.Clear(), S_OK);
        EXPECT_EQ(copy.vt, VT_EMPTY);
        EXPECT_EQ(Refs(obj), 2);

        VARIANT raw;
        VariantInit(&raw);
        EXPECT_EQ(v.Detach(&raw), S_OK);
        EXPECT_EQ(v.vt, VT_EMPTY);
        EXPECT_EQ(Refs(obj), 2) << "detaching hands the reference over";
        CComVariant taker;
        EXPECT_EQ(taker.Attach(&raw), S_OK);
        EXPECT_EQ(raw.vt, VT_EMPTY);
        EXPECT_EQ(Refs(obj), 2);

        CComVariant deep;
        EXPECT_EQ(deep.Copy(&taker), S_OK);
        EXPECT_EQ(Refs(obj), 3);
        EXPECT_EQ(deep.Copy(nullptr), E_POINTER);
    }
    EXPECT_EQ(Refs(obj), 1);
    obj->Release();

    CComObject<CKvTestDispatch>* disp = nullptr;
    ASSERT_EQ(CComObject<CKvTestDispatch>::CreateInstance(&disp), S_OK);
    disp->AddRef();
    {
        CComVariant d(static_cast<IDispatch*>(disp));
        EXPECT_EQ(d.vt, VT_DISPATCH);
        EXPECT_EQ(disp->m_dwRef, 2);
        d = static_cast<IDispatch*>(disp); // the same object again
        EXPECT_EQ(disp->m_dwRef, 2);
        CComVariant none(static_cast<IDispatch*>(nullptr));
        EXPECT_EQ(none.vt, VT_DISPATCH);
        EXPECT_EQ(none.pdispVal, nullptr);
    }
    EXPECT_EQ(disp->m_dwRef, 1);
    disp->Release();

    CComVariant s(u"text");
    CComVariant t(s);
    EXPECT_NE(t.bstrVal, s.bstrVal) << "a copy owns a string of its own";
    EXPECT_EQ(Text(t.bstrVal), u"text");
}

TEST_F(WrapperTest, CComVariantChangeType) {
    CComVariant v(42);
    EXPECT_EQ(v.ChangeType(VT_BSTR), S_OK);
    EXPECT_EQ(v.vt, VT_BSTR);
    EXPECT_EQ(Text(v.bstrVal), u"42");

    CComVariant from(2.5);
    CComVariant to(u"unchanged");
    EXPECT_EQ(to.ChangeType(VT_I2, &from), S_OK);
    EXPECT_EQ(to.vt, VT_I2);
    EXPECT_EQ(from.vt, VT_R8) << "the source stays as it was";

    CComVariant word(u"abc");
    EXPECT_EQ(word.ChangeType(VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(word.vt, VT_BSTR) << "a failed conversion leaves the variant as it was";
    EXPECT_EQ(Text(word.bstrVal), u"abc");
}
