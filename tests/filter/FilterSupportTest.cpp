// CKvFilterSupport: safe arrays made from plain arrays, items of a host collection with their
// "Loaded" state, and the two readings of a VARIANT as a kind and a value.
#include "CKvFilterSupport.h"

#include "FilterTestSupport.h"
#include "VariantValues.h"

#include <oleauto.h>

#include <memory>
#include <vector>

namespace {

using namespace filtertest;

// An item of a collection: an attribute collection, or with plain an object without one.
IUnknown* NewItem(bool plain, std::optional<CComVariant> loaded = std::nullopt) {
    if (plain) {
        return new PlainObject();
    }
    // A new test object starts with one reference. It is returned without a further AddRef, so the
    // caller owns that reference and must release it or hand it on.
    FakeAttributes* item = new FakeAttributes();
    // Without a value the list stays empty, and a read of "Loaded" then fails with
    // DISP_E_UNKNOWNNAME. That is a different case from an attribute that is present and false.
    if (loaded) {
        item->values.push_back({u"Loaded", *loaded});
    }
    return static_cast<IKvAttribute*>(item);
}

// A host collection of items by a VT_I4 id, which records how it is called.
class FakeCollection : public TestObject<IKvCollection> {
public:
    std::map<LONG, IUnknown*> items; // owned references
    // What AddItem returns. With a failure code the new object never enters items, whether or not
    // it is handed out.
    HRESULT addResult = S_OK;
    bool addHandsOutOnFailure = false; // a failed AddItem still hands out an object
    // The arguments of one AddItem call. id and index are held as CComVariant copies, so they can
    // still be examined after the call has returned.
    struct AddCall {
        CComVariant id, index;
        VARIANT_BOOL flag;
        LONG flags;
    };
    std::vector<AddCall> adds;
    std::vector<std::pair<IUnknown*, LONG>> getArguments; // context and flags of GetItem
    // Borrowed, not counted: the pointer is good only while items or the caller holds a reference.
    // After a failed addition it dangles as soon as the caller lets go.
    IUnknown* lastAdded = nullptr;

    // Gives back the one reference the map holds for each item. An item that a test still holds
    // itself outlives the collection.
    ~FakeCollection() override {
        for (auto& [id, item] : items) {
            item->Release();
        }
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        *ppv = nullptr;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IKvCollection)) {
            *ppv = static_cast<IKvCollection*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE Reserved1() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved2() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved3() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved4() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved5() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved6() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetItem(VARIANT id, IUnknown* context, LONG flags, IUnknown** item) override {
        // Recorded before the lookup, so a request for an id that is not there counts as well.
        getArguments.push_back({context, flags});
        *item = nullptr;
        // lVal is read before the type is known, but a hit counts only when the next test also
        // finds VT_I4. An id of another type is therefore refused even if its bits match a key.
        auto it = items.find(id.lVal);
        if (id.vt != VT_I4 || it == items.end()) {
            return E_INVALIDARG; // a result the caller does not examine
        }
        *item = it->second;
        (*item)->AddRef();
        return S_OK;
    }
    // Records the call, then makes an item and enters it under id.lVal, or fails as addResult and
    // addHandsOutOnFailure direct. The type of id is not checked here, so tests look at it in
    // adds.
    HRESULT STDMETHODCALLTYPE AddItem(VARIANT id, VARIANT index, VARIANT_BOOL flag, LONG flags,
                                      IUnknown** item) override {
        adds.push_back({CComVariant(id), CComVariant(index), flag, flags});
        *item = nullptr;
        if (FAILED(addResult) && !addHandsOutOnFailure) {
            return addResult;
        }
        // The new item says it is loaded on purpose: a caller that read the attribute of an item
        // it has just added would report true, and the tests expect false.
        IUnknown* made = NewItem(false, Bool(VARIANT_TRUE));
        lastAdded = made;
        // On success two references are needed: the map keeps the one from construction and the
        // caller gets the added one. On a failure that hands out an object, the construction
        // reference goes to the caller, who must release it or the object leaks.
        if (SUCCEEDED(addResult)) {
            items[id.lVal] = made;
            made->AddRef();
        }
        *item = made;
        return addResult;
    }
};

// Reads the reference count by raising it and taking the value Release returns, which leaves it as
// it was. The object must be alive: with a count of zero this would touch freed memory.
ULONG RefsOf(IUnknown* p) {
    p->AddRef();
    return p->Release();
}

// --- MakeArrayVariant ------------------------------------------------------------------------

struct ArrayCase {
    const char* what;
    VARTYPE type;
    std::vector<unsigned char> bytes; // the caller's array
    // In elements, not bytes: the three shorts take six bytes but have a count of 3.
    int32_t count;
    UINT elementSize; // of the safe array
};

// Turns a typed array into raw bytes, so that one table can hold all element types and the
// comparison is bit for bit, with no rounding question for the floating-point rows.
std::vector<unsigned char> BytesOf(const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    return std::vector<unsigned char>(b, b + n);
}

// Runs each row through MakeArrayVariant and checks the shape of the safe array (one dimension,
// lower bound 0, element size and type) before its content. The expected content is the source
// bytes unchanged, which is why VT_BOOL, where the elements are converted, has a test of its own.
TEST(MakeArrayVariant, CopiesEachTypeIntoAVectorFromZero) {
    const SHORT shorts[] = {-2, 0, 32767};
    const LONG longs[] = {INT32_MIN, 7};
    const float floats[] = {1.5f, -0.25f, 3.0f, 8.0f};
    const double doubles[] = {1.0, -2.5, 1e300};
    const BYTE bytes[] = {0, 255, 17, 1, 2};
    const ArrayCase cases[] = {
        {"VT_I2", VT_I2, BytesOf(shorts, sizeof shorts), 3, 2},
        {"VT_I4", VT_I4, BytesOf(longs, sizeof longs), 2, 4},
        {"VT_R4", VT_R4, BytesOf(floats, sizeof floats), 4, 4},
        {"three VT_R8", VT_R8, BytesOf(doubles, sizeof doubles), 3, 8},
        {"VT_UI1", VT_UI1, BytesOf(bytes, sizeof bytes), 5, 1},
        {"one VT_UI1", VT_UI1, BytesOf(bytes + 1, 1), 1, 1},
    };
    for (const ArrayCase& c : cases) {
        SCOPED_TRACE(c.what);
        CComVariant result;
        ASSERT_EQ(CKvFilterSupport::MakeArrayVariant(c.bytes.data(), c.count, c.type, &result), S_OK);
        ASSERT_EQ(result.vt, VT_ARRAY | c.type);
        SAFEARRAY* a = result.parray;
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(SafeArrayGetDim(a), 1u);
        // Both start at -1, which no row expects, so a bound that was never written shows up as a
        // failure.
        LONG low = -1, high = -1;
        EXPECT_EQ(SafeArrayGetLBound(a, 1, &low), S_OK);
        EXPECT_EQ(SafeArrayGetUBound(a, 1, &high), S_OK);
        EXPECT_EQ(low, 0);
        // The upper bound is the last index, not the count: three elements run from 0 to 2.
        EXPECT_EQ(high, c.count - 1);
        EXPECT_EQ(SafeArrayGetElemsize(a), c.elementSize);
        VARTYPE vt = VT_EMPTY;
        EXPECT_EQ(SafeArrayGetVartype(a, &vt), S_OK);
        EXPECT_EQ(vt, c.type);
        void* data = nullptr;
        // This locks the array. The comparison that follows is an EXPECT, not an ASSERT, so that a
        // mismatch still reaches SafeArrayUnaccessData; an array left locked could not be freed
        // when result goes out of scope.
        ASSERT_EQ(SafeArrayAccessData(a, &data), S_OK);
        EXPECT_EQ(BytesOf(data, c.bytes.size()), c.bytes);
        SafeArrayUnaccessData(a);
        // result owns the array: clearing it frees it (the leak checker sees the rest).
    }
}

// A BOOL has four bytes and a VARIANT_BOOL two, with true stored as -1, so copying bytes would
// give wrong elements. Each value is converted: 1, 5 and -1 all become VARIANT_TRUE, and 0 becomes
// VARIANT_FALSE.
TEST(MakeArrayVariant, BooleansBecomeVariantBooleansOneByOne) {
    const BOOL flags[] = {0, 1, 5, -1, 0};
    CComVariant result;
    ASSERT_EQ(CKvFilterSupport::MakeArrayVariant(flags, 5, VT_BOOL, &result), S_OK);
    ASSERT_EQ(result.vt, VT_ARRAY | VT_BOOL);
    EXPECT_EQ(SafeArrayGetElemsize(result.parray), sizeof(VARIANT_BOOL));
    LONG high = -1;
    SafeArrayGetUBound(result.parray, 1, &high);
    EXPECT_EQ(high, 4);
    VARIANT_BOOL* items = nullptr;
    ASSERT_EQ(SafeArrayAccessData(result.parray, reinterpret_cast<void**>(&items)), S_OK);
    const VARIANT_BOOL expected[] = {VARIANT_FALSE, VARIANT_TRUE, VARIANT_TRUE, VARIANT_TRUE, VARIANT_FALSE};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(items[i], expected[i]) << i;
    }
    SafeArrayUnaccessData(result.parray);
}

TEST(MakeArrayVariant, TheOldValueOfResultIsCleared) {
    const LONG longs[] = {1, 2};
    CComVariant result(u"was here");
    ASSERT_EQ(CKvFilterSupport::MakeArrayVariant(longs, 2, VT_I4, &result), S_OK);
    EXPECT_EQ(result.vt, VT_ARRAY | VT_I4); // the string is freed (else the leak checker says so)
}

struct RefusedArrayCase {
    const char* what;
    // Passes a null pointer in place of the doubles; count and type are still those of the row.
    bool nullData;
    int32_t count;
    VARTYPE type;
};

// A bad element type, null data and a count below 1 all give E_FAIL, alone or together. The 123
// put into result beforehand must survive, so a refusal may not clear it first.
TEST(MakeArrayVariant, RefusedArgumentsLeaveResultUntouched) {
    const double doubles[] = {1.0, 2.0};
    const RefusedArrayCase cases[] = {
        {"VT_BSTR", false, 2, VT_BSTR},       {"VT_VARIANT", false, 2, VT_VARIANT},
        {"VT_I8", false, 1, VT_I8},           {"VT_EMPTY", false, 1, VT_EMPTY},
        {"VT_UNKNOWN", false, 1, VT_UNKNOWN}, {"VT_R8 | VT_ARRAY", false, 1, VT_R8 | VT_ARRAY},
        {"null data", true, 2, VT_R8},        {"count 0", false, 0, VT_R8},
        {"count -1", false, -1, VT_R8},       {"null data, bad type", true, 2, VT_BSTR},
    };
    for (const RefusedArrayCase& c : cases) {
        SCOPED_TRACE(c.what);
        CComVariant result(123);
        EXPECT_EQ(
            CKvFilterSupport::MakeArrayVariant(c.nullData ? nullptr : doubles, c.count, c.type, &result),
            E_FAIL);
        EXPECT_EQ(result.vt, VT_I4);
        EXPECT_EQ(result.lVal, 123);
    }
    // The other arguments are valid here, so E_POINTER can only come from the missing result, and
    // it differs from the E_FAIL of the rows above.
    EXPECT_EQ(CKvFilterSupport::MakeArrayVariant(doubles, 2, VT_R8, nullptr), E_POINTER);
}

TEST(MakeArrayVariant, AResultThatCannotBeClearedKeepsItsValue) {
    // result holds an array that someone has locked: it cannot be let go of.
    SAFEARRAY* held = SafeArrayCreateVector(VT_I4, 0, 2);
    ASSERT_NE(held, nullptr);
    // VariantClear refuses a locked array with DISP_E_ARRAYISLOCKED and leaves the variant alone.
    // The lock is thus a way to make the clearing of result fail on demand.
    ASSERT_EQ(SafeArrayLock(held), S_OK);
    // A plain VARIANT, not a CComVariant, because the test has to unlock the array first and then
    // clear it by hand, checking that the clearing works.
    VARIANT result;
    VariantInit(&result);
    result.vt = VT_ARRAY | VT_I4;
    result.parray = held;
    const double doubles[] = {1.0};
    EXPECT_EQ(CKvFilterSupport::MakeArrayVariant(doubles, 1, VT_R8, &result), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(result.vt, VT_ARRAY | VT_I4);
    EXPECT_EQ(result.parray, held);
    // Must come before VariantClear, which would otherwise fail again and leak the array.
    SafeArrayUnlock(held);
    EXPECT_EQ(VariantClear(&result), S_OK);
}

// --- QueryLoaded -----------------------------------------------------------------------------

struct LoadedCase {
    const char* what;
    bool plainItem;                    // the item answers no IKvAttribute
    std::optional<CComVariant> loaded; // its "Loaded"; none: it has none
    bool expected;
};

// The item is found in the collection, so it is never created, and loaded depends on "Loaded"
// alone. Only a VT_BOOL holding exactly VARIANT_TRUE (-1) counts: a VT_BOOL of 1, a VT_I4 of -1
// and the text "true" all give false, and a missing attribute is no error.
TEST(QueryLoaded, APresentItemIsLoadedOnlyWhenLoadedIsTheBooleanTrue) {
    const LoadedCase cases[] = {
        {"VT_BOOL true", false, Bool(VARIANT_TRUE), true},
        {"VT_BOOL false", false, Bool(VARIANT_FALSE), false},
        {"VT_BOOL of 1", false, Bool(1), false},
        {"VT_I4 1", false, Int(1), false},
        {"VT_I4 -1", false, Int(-1), false},
        {"a string", false, CComVariant(u"true"), false},
        {"no Loaded attribute", false, std::nullopt, false},
        {"an item without attributes", true, std::nullopt, false},
    };
    for (const LoadedCase& c : cases) {
        SCOPED_TRACE(c.what);
        FakeCollection* collection = new FakeCollection();
        CComPtr<IUnknown> ref;
        // Attach takes over the construction reference without adding one. The raw pointer stays
        // usable for inspection as long as ref lives.
        ref.Attach(static_cast<IKvCollection*>(collection));
        IUnknown* present = NewItem(c.plainItem, c.loaded);
        // The map takes over the reference from NewItem, so present is only a borrowed pointer
        // from here on.
        collection->items[4] = present;

        CKvFilterSupport support;
        // Both outputs start at the opposite of what is expected, so one that is never written
        // fails the check.
        bool created = true, loaded = !c.expected;
        CComPtr<IUnknown> item;
        EXPECT_EQ(support.QueryLoaded(ref, Int(4), 9, &created, &loaded, item), S_OK);
        EXPECT_FALSE(created);
        EXPECT_EQ(loaded, c.expected);
        EXPECT_EQ(item.p, present);
        EXPECT_TRUE(collection->adds.empty());
        ASSERT_EQ(collection->getArguments.size(), 1u);
        EXPECT_EQ(collection->getArguments[0].first, nullptr);
        EXPECT_EQ(collection->getArguments[0].second, 0);
        // Drops the test's own reference before counting. A result of 2 instead of 1 would mean
        // that QueryLoaded kept or leaked one.
        item.Release();
        EXPECT_EQ(RefsOf(present), 1u) << "the collection's reference only";
    }
}

// The collection is empty, so GetItem fails and AddItem must follow, with the id and the index 3
// passed on unchanged. The same call returns the new item and one reference to it.
TEST(QueryLoaded, AMissingItemIsAddedAndReportedCreatedNotLoaded) {
    FakeCollection* collection = new FakeCollection();
    CComPtr<IUnknown> ref;
    ref.Attach(static_cast<IKvCollection*>(collection));
    CKvFilterSupport support;
    bool created = false, loaded = true;
    CComPtr<IUnknown> item;
    EXPECT_EQ(support.QueryLoaded(ref, Int(12), 3, &created, &loaded, item), S_OK);
    EXPECT_TRUE(created);
    EXPECT_FALSE(loaded) << "a new item is not read, whatever its Loaded says";
    EXPECT_EQ(item.p, collection->lastAdded);
    ASSERT_EQ(collection->adds.size(), 1u);
    const FakeCollection::AddCall& add = collection->adds[0];
    EXPECT_EQ(add.id.vt, VT_I4);
    EXPECT_EQ(add.id.lVal, 12);
    EXPECT_EQ(add.index.vt, VT_I4);
    EXPECT_EQ(add.index.lVal, 3);
    // VARIANT_TRUE is -1, so all sixteen bits must be set; a plain 1 passed as the flag would fail
    // here.
    EXPECT_EQ(static_cast<uint16_t>(add.flag), 0xFFFFu);
    EXPECT_EQ(add.flags, 0);
    item.Release();
    EXPECT_EQ(RefsOf(collection->lastAdded), 1u);
}

TEST(QueryLoaded, TheItemReplacesWhatTheReferenceHeld) {
    FakeCollection* collection = new FakeCollection();
    CComPtr<IUnknown> ref;
    ref.Attach(static_cast<IKvCollection*>(collection));
    IUnknown* present = NewItem(false, Bool(VARIANT_TRUE));
    collection->items[1] = present;
    CComPtr<IUnknown> old;
    old.Attach(new PlainObject());
    IUnknown* oldItem = old;

    CKvFilterSupport support;
    bool created, loaded;
    CComPtr<IUnknown> item = old;
    // Leaves item as the sole owner of the old object, which the next check confirms.
    old.Release();
    EXPECT_EQ(RefsOf(oldItem), 1u);
    // The count is now 2. When QueryLoaded replaces the content of item it falls to 1, and the
    // Release below then returns 0; a leaked reference would make it return 1. Without this extra
    // reference the object would already be gone by then.
    oldItem->AddRef(); // to watch it go
    ASSERT_EQ(support.QueryLoaded(ref, Int(1), 0, &created, &loaded, item), S_OK);
    EXPECT_EQ(item.p, present);
    EXPECT_EQ(oldItem->Release(), 0u) << "the reference it held was released";

    // Asking again for the item already held keeps one reference to it.
    ASSERT_EQ(support.QueryLoaded(ref, Int(1), 0, &created, &loaded, item), S_OK);
    EXPECT_EQ(item.p, present);
    // If the second call did not release the reference item already had, the count would be 3.
    EXPECT_EQ(RefsOf(present), 2u) << "the collection's and item's";
}

TEST(QueryLoaded, ACollectionThatIsNoCollectionFails) {
    CComPtr<IUnknown> plain;
    plain.Attach(new PlainObject());
    CComPtr<IUnknown> held;
    held.Attach(new PlainObject());
    // A null pointer and an object without IKvCollection are treated alike. The cast gives both
    // elements of the list the same type, which the list needs in order to compile.
    for (IUnknown* collection : {static_cast<IUnknown*>(nullptr), plain.p}) {
        CKvFilterSupport support;
        bool created = true, loaded = true;
        CComPtr<IUnknown> item = held;
        EXPECT_EQ(support.QueryLoaded(collection, Int(1), 0, &created, &loaded, item), E_FAIL);
        EXPECT_FALSE(created);
        EXPECT_FALSE(loaded);
        EXPECT_EQ(item.p, held.p) << "untouched";
    }
}

// Id 2 is not in the collection, so the addition is tried and fails. Its own code must come back,
// not a general E_FAIL, with both flags false and item still holding its earlier object.
TEST(QueryLoaded, AFailedAdditionGivesItsResultAndReleasesWhatItHandedOut) {
    for (bool handsOut : {false, true}) {
        SCOPED_TRACE(handsOut ? "with an object handed out" : "without");
        FakeCollection* collection = new FakeCollection();
        CComPtr<IUnknown> ref;
        ref.Attach(static_cast<IKvCollection*>(collection));
        collection->addResult = E_OUTOFMEMORY;
        collection->addHandsOutOnFailure = handsOut;
        CComPtr<IUnknown> held;
        held.Attach(new PlainObject());
        CKvFilterSupport support;
        bool created = true, loaded = true;
        CComPtr<IUnknown> item = held;
        EXPECT_EQ(support.QueryLoaded(ref, Int(2), 0, &created, &loaded, item), E_OUTOFMEMORY);
        EXPECT_FALSE(created);
        EXPECT_FALSE(loaded);
        EXPECT_EQ(item.p, held.p);
        // An object handed out with the failure is released (the leak checker sees it).
    }
}

TEST(QueryLoaded, NullFlagOutputsAreRefused) {
    FakeCollection* collection = new FakeCollection();
    CComPtr<IUnknown> ref;
    ref.Attach(static_cast<IKvCollection*>(collection));
    CKvFilterSupport support;
    bool flag = false;
    CComPtr<IUnknown> item;
    EXPECT_EQ(support.QueryLoaded(ref, Int(1), 0, nullptr, &flag, item), E_POINTER);
    EXPECT_EQ(support.QueryLoaded(ref, Int(1), 0, &flag, nullptr, item), E_POINTER);
    // No GetItem call was recorded, so the null outputs are refused before the collection is asked
    // anything.
    EXPECT_TRUE(collection->getArguments.empty());
}

// --- VariantToState and VariantToStringState -------------------------------------------------

using testsupport::Typed;

struct StateCase {
    const char* what;
    CComVariant value;
    HRESULT result;
    // As the rows show, kind 0 comes with the number itself, while kind 1 (empty or false) and
    // kind 2 (true) come with the number -1.
    int32_t kind, number; // when the result is S_OK
};

// A boolean is true here when it is not zero, so a VT_BOOL of 1 gives kind 2, unlike in
// QueryLoaded, where only -1 counts. VT_UI1 is read unsigned, so 255 stays 255 and does not become
// -1. Types outside the table's S_OK rows, such as VT_R8 or anything by reference, fail without
// conversion.
TEST(VariantToState, EachTypeGivesItsKindAndNumber) {
    const StateCase cases[] = {
        {"empty", CComVariant(), S_OK, 1, -1},
        {"VT_BOOL false", Typed(VT_BOOL, VARIANT_FALSE), S_OK, 1, -1},
        {"VT_BOOL true", Typed(VT_BOOL, VARIANT_TRUE), S_OK, 2, -1},
        {"VT_BOOL of 1", Typed(VT_BOOL, 1), S_OK, 2, -1},
        {"VT_I2 -5", Typed(VT_I2, -5), S_OK, 0, -5},
        {"VT_I2 -32768", Typed(VT_I2, -32768), S_OK, 0, -32768},
        {"VT_I4", Typed(VT_I4, INT32_MIN), S_OK, 0, INT32_MIN},
        {"VT_UI1 200", Typed(VT_UI1, 200), S_OK, 0, 200},
        {"VT_UI1 255", Typed(VT_UI1, 255), S_OK, 0, 255},
        {"VT_R8", Typed(VT_R8, 3), E_FAIL, 0, 0},
        {"VT_UI4", Typed(VT_UI4, 3), E_FAIL, 0, 0},
        {"VT_NULL", Typed(VT_NULL, 0), E_FAIL, 0, 0},
        {"VT_BSTR", CComVariant(u"3"), E_FAIL, 0, 0},
        {"VT_I4 by reference", Typed(VT_I4 | VT_BYREF, 0), E_FAIL, 0, 0},
    };
    CKvFilterSupport support;
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.what);
        // 77 and 88 appear in no row, so finding them again after a failure proves that the
        // outputs were not written.
        int32_t kind = 77, number = 88;
        EXPECT_EQ(support.VariantToState(&c.value, &kind, &number), c.result);
        EXPECT_EQ(kind, c.result == S_OK ? c.kind : 77);
        EXPECT_EQ(number, c.result == S_OK ? c.number : 88);
    }
    int32_t kind = 0, number = 0;
    // A valid value, so that each of the next three calls has just one null argument to be refused
    // for.
    const CComVariant v(1);
    EXPECT_EQ(support.VariantToState(nullptr, &kind, &number), E_POINTER);
    EXPECT_EQ(support.VariantToState(&v, nullptr, &number), E_POINTER);
    EXPECT_EQ(support.VariantToState(&v, &kind, nullptr), E_POINTER);
}

struct StringStateCase {
    const char* what;
    CComVariant value;
    HRESULT result;
    int32_t kind;
    std::u16string text; // when the result is S_OK
};

// Strings give kind 0 and their text; empty and boolean values give kinds 1 and 2 as in
// VariantToState, with an empty text. Numbers are refused, not turned into text.
TEST(VariantToStringState, EachTypeGivesItsKindAndText) {
    const char16_t withNull[] = {u'x', 0, u'y'};
    CComVariant embedded;
    embedded.vt = VT_BSTR;
    // The length is given explicitly, so the string keeps all three characters; a copy that
    // stopped at the null would lose the y.
    embedded.bstrVal = SysAllocStringLen(withNull, 3);
    CComVariant nullString;
    nullString.vt = VT_BSTR;
    // A null BSTR is by convention the same as an empty string, so this row expects kind 0 and not
    // a failure.
    nullString.bstrVal = nullptr;
    const StringStateCase cases[] = {
        {"empty", CComVariant(), S_OK, 1, u""},
        {"a string", CComVariant(u"Plan A"), S_OK, 0, u"Plan A"},
        {"an empty string", CComVariant(u""), S_OK, 0, u""},
        {"a null string", nullString, S_OK, 0, u""},
        {"a string with a null in it", embedded, S_OK, 0, std::u16string(withNull, 3)},
        {"VT_BOOL true", Typed(VT_BOOL, VARIANT_TRUE), S_OK, 2, u""},
        {"VT_BOOL false", Typed(VT_BOOL, VARIANT_FALSE), S_OK, 1, u""},
        {"VT_I4", Typed(VT_I4, 1), E_FAIL, 0, u""},
        {"VT_UI1", Typed(VT_UI1, 1), E_FAIL, 0, u""},
        {"VT_BSTR by reference", Typed(VT_BSTR | VT_BYREF, 0), E_FAIL, 0, u""},
    };
    CKvFilterSupport support;
    for (const StringStateCase& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t kind = 77;
        CComBSTR text(u"before");
        // The address is kept, not the text: on a failure the very same string must still be
        // there, and not an equal one allocated anew.
        const BSTR before = text.m_str;
        // std::addressof passes the CComBSTR object itself and goes round any overloaded address
        // operator of the class.
        EXPECT_EQ(support.VariantToStringState(&c.value, &kind, std::addressof(text)), c.result);
        if (c.result == S_OK) {
            EXPECT_EQ(kind, c.kind);
            ASSERT_TRUE(text) << "an empty text is an empty string, not a null one";
            // Compares by length, so the row with the embedded null is checked over all three
            // characters and not just up to the x.
            EXPECT_EQ(std::u16string(text.m_str, text.Length()), c.text);
            // A null source string has no address a copy could share, so it is left out of this
            // check.
            if (c.value.vt == VT_BSTR && c.value.bstrVal != nullptr) {
                EXPECT_NE(text.m_str, c.value.bstrVal) << "a copy";
            }
        } else {
            EXPECT_EQ(kind, 77);
            EXPECT_EQ(text.m_str, before) << "untouched";
        }
    }
    int32_t kind = 0;
    CComBSTR text;
    const CComVariant v(u"a");
    EXPECT_EQ(support.VariantToStringState(nullptr, &kind, std::addressof(text)), E_POINTER);
    EXPECT_EQ(support.VariantToStringState(&v, nullptr, std::addressof(text)), E_POINTER);
    EXPECT_EQ(support.VariantToStringState(&v, &kind, nullptr), E_POINTER);
}

} // namespace
