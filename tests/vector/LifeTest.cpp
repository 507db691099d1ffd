// The receivers' life: their COM shape, the state the structure receiver hands them, block
// attributes and markups, sub-blocks, the version query and the skip rule.
#include "VectorTestSupport.h"

#include <cstring>

namespace kvtest {
namespace {

// The suite runs once for each type in Twins. Where the two receivers differ,
// TestFixture::kInteger picks the expectation, so a change to one twin must keep the other branch
// true as well.
template <class R> using LifeTest = TwinTest<R>;
TYPED_TEST_SUITE(LifeTest, Twins);

TYPED_TEST(LifeTest, AnswersItsOwnInterfaceAsItsIdentity) {
    auto* v = this->Make();
    CComPtr<IUnknown> identity;
    // COM identity rule: asking for IUnknown must give the same pointer every time, because hosts
    // compare these pointers to tell whether two interfaces belong to one object.
    ASSERT_EQ(v->QueryInterface(__uuidof(IUnknown), reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_EQ(identity.p, static_cast<IUnknown*>(v));
    CComPtr<ISupportErrorInfo> errorInfo;
    ASSERT_EQ(v->QueryInterface(__uuidof(ISupportErrorInfo), reinterpret_cast<void**>(&errorInfo)), S_OK);
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(__uuidof(typename TestFixture::Interface)), S_OK);
    // S_FALSE is a success code, so a SUCCEEDED test could not tell this answer from the one
    // above. Hence the exact comparison.
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(__uuidof(IUnknown)), S_FALSE);
    // The twin's interface is not this receiver's.
    CComPtr<IUnknown> other;
    // The integer twin is asked for the D interface and the double twin for the one without it, so
    // each is asked for what it must refuse.
    const IID& twin = TestFixture::kInteger ? __uuidof(IKvSaveVectorDataD) : __uuidof(IKvSaveVectorData);
    EXPECT_EQ(v->QueryInterface(twin, reinterpret_cast<void**>(&other)), E_NOINTERFACE);
    // A refused query must null the out pointer. Anything else left in it would be released by the
    // destructor of other.
    EXPECT_EQ(other.p, nullptr);
}

TYPED_TEST(LifeTest, PointerSettersAnswerSFalseForNullAndReleaseWhatTheyHeld) {
    CComObject<TypeParam>* object = nullptr;
    ASSERT_EQ(CComObject<TypeParam>::CreateInstance(&object), S_OK);
    CComPtr<IUnknown> ref(object->GetUnknown());
    RecordingExport backEnd;
    FakeLayers* layers = new FakeLayers;
    FakePenTable* pens = new FakePenTable;
    EXPECT_EQ(object->SetExport(&backEnd), S_OK);
    EXPECT_EQ(object->SetLayers(layers), S_OK);
    EXPECT_EQ(object->SetPenTable(pens), S_OK);
    EXPECT_EQ(layers->Refs(), 2u) << "the receiver holds the host's table";
    EXPECT_EQ(object->SetExport(nullptr), S_FALSE);
    EXPECT_EQ(object->SetDescriptor(nullptr), S_FALSE);
    EXPECT_EQ(object->SetLayers(nullptr), S_FALSE);
    EXPECT_EQ(object->SetPenTable(nullptr), S_FALSE);
    EXPECT_EQ(layers->Refs(), 1u) << "a null table releases the one held";
    EXPECT_EQ(object->SetFlipY(1, 550.5), S_OK);
    layers->Release();
    pens->Release();
}

TYPED_TEST(LifeTest, ReportsItsInterfaceVersion) {
    auto* v = this->Make();
    LONG version = 0;
    EXPECT_EQ(v->GetInterfaceVersion(&version), S_OK);
    EXPECT_EQ(version, TestFixture::kInteger ? 188 : 301);
    // A missing out pointer is answered with an error instead of being written through.
    EXPECT_EQ(v->GetInterfaceVersion(nullptr), E_POINTER);
}

// "BlockName" switches markup mode; the back end enters it only while markups are enabled.
TYPED_TEST(LifeTest, BlockNameSwitchesMarkupMode) {
    struct Case {
        const char* what;
        std::vector<CComVariant> names; // successive "BlockName" values
        BOOL markupsEnabled;
        BOOL inMarkupBlock;
        BOOL markupMode;
    };
    const Case cases[] = {
        {"the markup name", {Text(u"Kestrovan Markup Data")}, 1, 1, 1},
        {"markups disabled", {Text(u"Kestrovan Markup Data")}, 0, 1, 0},
        {"another letter case", {Text(u"kestrovan markup data")}, 1, 0, 0},
        {"another name", {Text(u"Hatch")}, 1, 0, 0},
        {"a later name ends it", {Text(u"Kestrovan Markup Data"), Text(u"Hatch")}, 1, 0, 0},
        {"an empty string", {Text(u"")}, 1, 0, 0},
        {"a value that is no string", {CComVariant(42)}, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        this->backEnd.SetMarkupsEnabled(c.markupsEnabled);
        // The back end is shared by all cases while the receiver is made anew. Without this reset
        // the first case would leave the mode at 1 and the second, which expects 0, would fail.
        this->backEnd.markupMode = 0;
        auto* v = this->Make();
        for (const CComVariant& name : c.names)
            EXPECT_EQ(v->PutAttribute(CComBSTR(u"BlockName"), name), S_OK);
        // The two flags are checked apart because they can differ: with markups disabled the
        // receiver still notes the markup block (1), but the back end stays in its normal mode
        // (0).
        EXPECT_EQ(this->Receiver()->InMarkupBlock, c.inMarkupBlock);
        EXPECT_EQ(this->backEnd.markupMode, c.markupMode);
        // The attribute itself is not kept.
        CComVariant stored;
        EXPECT_TRUE(FAILED(
            this->Receiver()->BlockAttributes->GetAttribute(CComBSTR(u"BlockName"), nullptr, &stored)));
    }
}

// Only the integer twin draws a markup block unmirrored, from the moment its name arrives.
TYPED_TEST(LifeTest, MarkupBlockClearsTheFlipOfTheIntegerTwinOnly) {
    BlockOptions o;
    o.flipY = 1;
    o.mediaMaxY = 1000.0;
    auto* v = this->Make(o);
    v->PutAttribute(CComBSTR(u"BlockName"), Text(u"Kestrovan Markup Data"));
    // This name ends markup mode, yet the flip cleared by the first name stays cleared: the
    // receiver keeps no earlier value to go back to.
    v->PutAttribute(CComBSTR(u"BlockName"), Text(u"Hatch"));
    EXPECT_EQ(this->Receiver()->FlipY, TestFixture::kInteger ? 0 : 1);
    // Both twins must send the coordinates unchanged, the integer twin because its flip is now 0,
    // the double twin although its FlipY is still 1.
    v->AppendLine(10, 20, 30, 40);
    EXPECT_TRUE(CallsAre(this->backEnd, {"Line(10, 20, 30, 40)"})) << "the flip is not restored";
}

TYPED_TEST(LifeTest, OtherAttributesAreKeptWithType2) {
    auto* v = this->Make();
    struct Case {
        const char16_t* name;
        bool kept;
    };
    // The first name differs from "BlockName" only in case, so it shows that names are compared
    // exactly. The last one is kept only by the integer twin, as the double twin turns it into a
    // field of its own.
    const Case cases[] = {
        {u"blockname", true},
        {u"Layer", true},
        {u"TrueTypeAndVectorText", TestFixture::kInteger},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(v->PutAttribute(CComBSTR(c.name), Bool(VARIANT_TRUE)), S_OK);
        // Fresh variants for each case, so a failed lookup cannot leave the values of the case
        // before.
        CComVariant type, value;
        HRESULT hr = this->Receiver()->BlockAttributes->GetAttribute(CComBSTR(c.name), &type, &value);
        EXPECT_EQ(SUCCEEDED(hr), c.kept);
        if (c.kept) {
            EXPECT_EQ(V_VT(&type), VT_I4);
            EXPECT_EQ(V_I4(&type), 2);
            EXPECT_EQ(V_VT(&value), VT_BOOL);
        }
    }
    EXPECT_EQ(this->Receiver()->InMarkupBlock, 0) << "blockname in other letters is an ordinary attribute";
    EXPECT_TRUE(CallsAre(this->backEnd, {}));
}

TYPED_TEST(LifeTest, TrueTypeAndVectorTextIsABlockAttributeOfTheDoubleTwin) {
    struct Case {
        CComVariant value;
        BOOL set;
    };
    // Only a VT_BOOL that is true sets the field. CComVariant(1) is a VT_I4, and it is not
    // converted, so it counts as false.
    const Case cases[] = {
        {Bool(VARIANT_TRUE), 1},
        {Bool(VARIANT_FALSE), 0},
        {CComVariant(1), 0},
    };
    for (const Case& c : cases) {
        auto* v = this->Make();
        v->PutAttribute(CComBSTR(u"TrueTypeAndVectorText"), c.value);
        // To the integer twin this is an ordinary attribute, so its field stays 0 whatever the
        // value.
        EXPECT_EQ(this->Receiver()->TrueTypeAndVectorText, TestFixture::kInteger ? 0 : c.set);
    }
}

// The markup attributes that the host stores before AppendMarkupObject.
void PutMarkup(IKvAttribute* store, const char16_t* prefix, const char16_t* suffix,
               const CComVariant& value) {
    // Prefix "1a_" and suffix "User" give the stored name "1a_User".
    std::u16string name = std::u16string(prefix) + suffix;
    // A failed ASSERT leaves only this helper, not the test that called it. It also requires the
    // helper to return void. Type 2 is the one PutAttribute of the receiver uses too.
    ASSERT_EQ(store->PutAttribute(CComBSTR(name.c_str()), value, 2), S_OK);
}

// A variant built from a double is a VT_R8 by default, so the type is set by hand. A DATE counts
// days from 30 December 1899 and holds the time of day in its fraction: .5 is noon, .25 is six in
// the morning.
CComVariant Date(double date) {
    CComVariant v;
    V_VT(&v) = VT_DATE;
    V_DATE(&v) = date;
    return v;
}

TYPED_TEST(LifeTest, MarkupObjectHandsItsAttributesToTheBackEnd) {
    struct Case {
        const char* what;
        LONG markupId;
        const char16_t* prefix;
        bool modified, created;
        WORD year; // of the date the back end gets; 0 when it keeps its own
    };
    // The prefix is the markup id in lower-case hex without leading zeros, read as an unsigned
    // 32-bit number: 26 is 1a, 255 is ff and -1 is ffffffff. The first case stores both dates and
    // expects 2021, so the modified date wins; the created date counts only when the other is
    // absent.
    const Case cases[] = {
        {"markup 26", 26, u"1a_", true, true, 2021},
        {"markup 0", 0, u"0_", true, false, 2021},
        {"markup 255 created only", 255, u"ff_", false, true, 2019},
        {"markup -1", -1, u"ffffffff_", false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new back end for each case, so no markup value carries over. It is declared before v,
        // so the receiver is released first.
        RecordingExport backEnd;
        auto v = MakeReceiver<TypeParam>(&backEnd);
        // Borrowed from the receiver, so it is good only while v holds it.
        IKvAttribute* store = Object(v.p)->BlockAttributes;
        PutMarkup(store, c.prefix, u"User", Text(u"Jana Nov\u00e1"));
        PutMarkup(store, c.prefix, u"Name", Text(u"Note 1"));
        PutMarkup(store, c.prefix, u"Custom", Text(u"Check the door"));
        if (c.modified)
            PutMarkup(store, c.prefix, u"Modified", Date(44197.5)); // 1 January 2021, 12:00
        if (c.created)
            PutMarkup(store, c.prefix, u"Created", Date(43466.25)); // 1 January 2019, 06:00
        EXPECT_EQ(v->AppendMarkupObject(c.markupId), S_OK);
        // The receiver converts UTF-16 to single-byte text on the way: U+00E1 arrives as the one
        // byte 0xE1.
        EXPECT_STREQ(backEnd.markupAuthor, "Jana Nov\xe1");
        EXPECT_STREQ(backEnd.markupName, "Note 1");
        ASSERT_NE(backEnd.markupContents, nullptr);
        EXPECT_STREQ(backEnd.markupContents, "Check the door");
        EXPECT_EQ(backEnd.markupDate.wYear, c.year);
        if (c.year == 2021) {
            EXPECT_EQ(backEnd.markupDate.wHour, 12);
        } else if (c.year == 2019) {
            EXPECT_EQ(backEnd.markupDate.wMonth, 1);
            EXPECT_EQ(backEnd.markupDate.wDay, 1);
            EXPECT_EQ(backEnd.markupDate.wHour, 6);
        }
        // Markup data goes through setters that are not recorded as calls, so an empty list means
        // that nothing was drawn.
        EXPECT_TRUE(CallsAre(backEnd, {}));
    }
}

TYPED_TEST(LifeTest, MarkupObjectWithoutAttributesEmptiesNameAndContentsOnly) {
    auto* v = this->Make();
    // Values are planted first so that "left alone" and "emptied" can be told apart below.
    this->backEnd.SetMarkupAuthor("Earlier");
    this->backEnd.SetMarkupName("Earlier");
    this->backEnd.SetMarkupContents("Earlier");
    SYSTEMTIME earlier = {};
    earlier.wYear = 2000;
    this->backEnd.SetMarkupDate(&earlier);
    // Attributes of another markup do not count.
    PutMarkup(this->Receiver()->BlockAttributes, u"2_", u"User", Text(u"Other"));
    // Markup 1 looks for names that start with "1_", so "2_User" is no match and the author counts
    // as missing.
    EXPECT_EQ(v->AppendMarkupObject(1), S_OK);
    EXPECT_STREQ(this->backEnd.markupAuthor, "Earlier");
    EXPECT_STREQ(this->backEnd.markupName, "");
    // Missing contents become a null pointer, whereas a missing name becomes an empty string.
    // Author and date are left as they were.
    EXPECT_EQ(this->backEnd.markupContents, nullptr);
    EXPECT_EQ(this->backEnd.markupDate.wYear, 2000);
}

TYPED_TEST(LifeTest, WorksWithoutAnAttributeStore) {
    UnregisterAttributeClass();
    auto* v = this->Make();
    // Registered again before the first ASSERT, so that a failure here cannot leave later tests
    // without the class. It needs to be missing only while Make runs, because the receiver creates
    // its store at that time.
    RegisterAttributeClass();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(this->Receiver()->BlockAttributes.p, nullptr);
    // The value has nowhere to go and is dropped, but the host still gets S_OK.
    EXPECT_EQ(v->PutAttribute(CComBSTR(u"Anything"), Text(u"dropped")), S_OK);
    // Markup mode lives in a field of the receiver, so the block name works without a store.
    EXPECT_EQ(v->PutAttribute(CComBSTR(u"BlockName"), Text(u"Kestrovan Markup Data")), S_OK);
    EXPECT_EQ(this->Receiver()->InMarkupBlock, 1);
    this->backEnd.SetMarkupName("Earlier");
    this->backEnd.SetMarkupContents("Earlier");
    // With no store to ask, every attribute counts as missing, which gives the same result as a
    // store without matching names.
    EXPECT_EQ(v->AppendMarkupObject(1), S_OK);
    EXPECT_STREQ(this->backEnd.markupName, "");
    EXPECT_EQ(this->backEnd.markupContents, nullptr);
}

TYPED_TEST(LifeTest, NullNameIsAnOrdinaryAttribute) {
    auto* v = this->Make();
    // A null BSTR is a valid way to write an empty string, so it must neither crash the name
    // comparison nor be refused.
    EXPECT_EQ(v->PutAttribute(nullptr, Text(u"x")), S_OK);
    EXPECT_EQ(this->Receiver()->InMarkupBlock, 0);
    LONG count = 0;
    EXPECT_EQ(this->Receiver()->BlockAttributes->GetAttributeCount(&count), S_OK);
    // Exactly one: the null name was stored, and a new store holds nothing by itself.
    EXPECT_EQ(count, 1);
}

TYPED_TEST(LifeTest, MethodsWithoutEffectAnswerSOk) {
    auto* v = this->Make();
    CComBSTR text(u"x");
    EXPECT_EQ(v->AppendEntity(1, 2, 3), S_OK);
    EXPECT_EQ(v->AppendSubBlockAttribute(text, text), S_OK);
    EXPECT_EQ(v->AppendSubBlockExtraData(text, 1, 2, 3, 4, 5, 6, 7), S_OK);
    EXPECT_EQ(v->AppendPolyFillMode(KV_WINDING), S_OK);
    EXPECT_EQ(v->AppendLineStipple(2, 0xF0F0), S_OK);
    EXPECT_EQ(v->AppendLineAttributes(5), S_OK);
    // Four points as x and y pairs, hence eight numbers for a count of 4.
    typename TestFixture::Coord bezier[8] = {0, 0, 1, 1, 2, 2, 3, 3};
    EXPECT_EQ(v->AppendBezier(4, bezier), S_OK);
    // The branch not taken is never instantiated, so one twin's interface need not declare the
    // methods called for the other. A plain if would have to compile both.
    if constexpr (TestFixture::kInteger) {
        EXPECT_EQ(v->AppendDrawColor2(0x123456), S_OK);
        EXPECT_EQ(v->AppendFillColor2(0x123456), S_OK);
        EXPECT_EQ(v->AppendRoundedRectangle(0, 0, 10, 10, 2, 2, VARIANT_TRUE), S_OK);
        EXPECT_EQ(v->AppendArc1(0, 0, 1, 1, 2, 2), S_OK);
        EXPECT_EQ(v->AppendArc2(0, 0, 1, 1, 2, 2), S_OK);
        EXPECT_EQ(v->AppendSubBlock(text, text, 0, 2), S_OK);
        EXPECT_EQ(v->AppendSubBlockEnd(), S_OK);
    } else {
        EXPECT_EQ(v->AppendEntityXDATA(1, 2, text, 1000, text), S_OK);
        BYTE meta[4] = {};
        EXPECT_EQ(v->AppendMeta(0, 0, 1, 1, 4, meta, VARIANT_TRUE), S_OK);
    }
    // Checked before EndObject, which does reach the back end.
    EXPECT_TRUE(CallsAre(this->backEnd, {}));
    // The end of the block ends a clip region, whether or not one was started.
    EXPECT_EQ(v->EndObject(), S_OK);
    EXPECT_TRUE(CallsAre(this->backEnd, {"EndClipRegion()"}));
}

// The double twin's sub-blocks lock the hidden state against AppendLayer; the integer twin's
// do nothing.
TYPED_TEST(LifeTest, SubBlocksLockTheHiddenState) {
    FakeLayers* layers = new FakeLayers;
    CComPtr<IKvLayers> layersRef;
    // Attach takes over the reference that new gave. An assignment would add a second one and the
    // table would never be freed.
    layersRef.Attach(layers);
    layers->layers[1].visible = VARIANT_FALSE;
    layers->layers[2].visible = VARIANT_TRUE;
    BlockOptions o;
    o.layers = layers;
    o.usePlotLayerSettings = 0;
    CComBSTR name(u"Door"), source(u"doors.dwg");
    const bool locks = !TestFixture::kInteger;

    struct Case {
        const char* what;
        LONG firstLayer; // hides (1) or shows (2) before the sub-block
        std::vector<LONG> flags;
        BOOL skippedInside; // after AppendLayer(2) inside the sub-blocks
    };
    // The lock needs two things: bit 2 in the flags (3 has it, 1 does not) and a layer that is
    // already hidden. In the last case the plain sub-block, flag 0, must not undo the lock around
    // it.
    const Case cases[] = {
        {"flag 2 while hidden", 1, {2}, locks},
        {"flag 2 with others", 1, {3}, locks},
        {"flag 1 while hidden", 1, {1}, 0},
        {"flag 2 while shown", 2, {2}, 0},
        {"a plain sub-block inside a locked one", 1, {2, 0}, locks},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* v = this->Make(o);
        v->AppendLayer(c.firstLayer);
        for (LONG flags : c.flags)
            EXPECT_EQ(v->AppendSubBlock(name, source, 0, flags), S_OK);
        // Layer 2 is visible, so this call normally ends the hiding. With the lock held,
        // SkipDrawing stays 1.
        v->AppendLayer(2);
        EXPECT_EQ(this->Receiver()->SkipDrawing, c.skippedInside);
        // The first end clears the lock, also of nested sub-blocks.
        EXPECT_EQ(v->AppendSubBlockEnd(), S_OK);
        v->AppendLayer(2);
        // The same AppendLayer(2) now takes effect. With flags {2, 0} one end was enough for two
        // starts, so the lock is a plain flag and not a depth count.
        EXPECT_EQ(this->Receiver()->SkipDrawing, 0);
    }
}

// A block beyond the page limit: every drawing method sends nothing, the colour methods send only
// the mono colour, and the methods outside the skip rule still reach the back end.
TYPED_TEST(LifeTest, SkippedBlockSendsOnlyWhatTheSkipRuleLeaves) {
    using Coord = typename TestFixture::Coord;
    FakeLayers* layers = new FakeLayers;
    CComPtr<IKvLayers> layersRef;
    layersRef.Attach(layers);
    // Visible on purpose: showing a layer ends the hiding that a hidden layer caused, but it must
    // not end the skip that the block itself was given.
    layers->layers[1].visible = VARIANT_TRUE;
    BlockOptions o;
    o.skipDrawing = 1;
    o.layers = layers;
    auto* v = this->Make(o);

    Coord points[6] = {0, 0, 10, 0, 10, 10};
    // One ring that holds all three points, in step with the point count of 3 passed below.
    LONG rings[1] = {3};
    BYTE bits[32] = {};
    EXPECT_EQ(v->AppendLayer(1), S_OK);
    EXPECT_EQ(v->AppendLineWidth(5), S_OK);
    EXPECT_EQ(v->AppendPoint(1, 2), S_OK);
    EXPECT_EQ(v->AppendLine(1, 2, 3, 4), S_OK);
    EXPECT_EQ(v->AppendRectangle(1, 2, 3, 4, VARIANT_TRUE), S_OK);
    EXPECT_EQ(v->AppendCircle(1, 2, 3, VARIANT_TRUE), S_OK);
    EXPECT_EQ(v->AppendEllipse(1, 2, 3, 4, 0, VARIANT_TRUE), S_OK);
    EXPECT_EQ(ArcOf(v, 1, 2, 3, 4, 0, 90, 0), S_OK);
    EXPECT_EQ(v->AppendPolygon(3, points, VARIANT_TRUE), S_OK);
    EXPECT_EQ(v->AppendPolyPolygon(1, rings, 3, points, VARIANT_TRUE), S_OK);
    // The colour calls send nothing here because no mono colour is in use.
    EXPECT_EQ(DrawColor(v, 10, 20, 30), S_OK);
    EXPECT_EQ(FillColor(v, 10, 20, 30), S_OK);
    if constexpr (!TestFixture::kInteger) {
        EXPECT_EQ(v->AppendTransparency(128), S_OK);
        // Four numbers serve both calls: as one line with two ends, or as two dots.
        double lines[4] = {0, 0, 1, 1};
        EXPECT_EQ(v->AppendLineArray(1, lines), S_OK);
        EXPECT_EQ(v->AppendDotArray(2, lines), S_OK);
    }
    EXPECT_TRUE(CallsAre(this->backEnd, {})) << "nothing is drawn and no layer is switched";
    EXPECT_EQ(layers->Queries(), "") << "the layer table is not asked";
    // Still 1 after AppendLayer with a visible layer.
    EXPECT_EQ(this->Receiver()->SkipDrawing, 1);

    // Outside the skip rule.
    LONG dashes[2] = {20, 10};
    EXPECT_EQ(v->AppendLineStyle(2), S_OK);
    EXPECT_EQ(v->AppendDrawMode(9), S_OK);
    EXPECT_EQ(v->AppendLineDash(2, dashes), S_OK);
    EXPECT_EQ(v->DefineFillPattern(0, 8, 8, 16, bits), S_OK);
    EXPECT_EQ(v->AppendFillStyle(0, 0), S_OK);
    EXPECT_EQ(WhiteFillColor(v), S_OK);
    std::vector<std::string> expected = {"SetLineStyle(2)", "SetDrawMode(9)"};
    // Only the integer twin passes the dash lengths on; the double twin answers S_OK and sends
    // nothing.
    if (TestFixture::kInteger)
        expected.push_back("SetLineDash(2, 20, 10)");
    // Defining the pattern and choosing fill style 0 lead to a single call, with enable 0 and no
    // size.
    expected.push_back("SetFillPattern(0, 0, 0, 0, 0)");
    expected.push_back("SetFillColor(255, 255, 255)");
    EXPECT_TRUE(CallsAre(this->backEnd, expected));
}

TYPED_TEST(LifeTest, SkippedBlockStillSendsTheMonoColour) {
    BlockOptions o;
    o.skipDrawing = 1;
    o.useMonoColor = 1;
    // A COLORREF keeps red in its lowest byte, so 0x0000FF is red and is sent as 255, 0, 0.
    o.monoColor = 0x0000FF;
    auto* v = this->Make(o);
    DrawColor(v, 1, 2, 3);
    // The second call adds nothing: the first has already sent the mono colour for both stroke and
    // fill, and the colour passed in is ignored.
    DrawColor(v, 1, 2, 3);
    EXPECT_TRUE(CallsAre(this->backEnd, {"SetStrokeColor(255, 0, 0)", "SetFillColor(255, 0, 0)"}));
}

TYPED_TEST(LifeTest, ReleasingTheReceiverFreesItsPatterns) {
    // The sanitizer build reports the copies if they outlive the receiver.
    auto* v = this->Make();
    BYTE bits[16] = {0xAA};
    EXPECT_EQ(v->DefineFillPattern(3, 8, 8, 16, bits), S_OK);
    // Slot 3 is defined twice, so the first copy has to be freed when it is replaced. The second
    // copy and the one in slot 7 are freed with the receiver.
    EXPECT_EQ(v->DefineFillPattern(3, 8, 8, 16, bits), S_OK);
    EXPECT_EQ(v->DefineFillPattern(7, 8, 8, 16, bits), S_OK);
    // v is a plain pointer and must not be used after this.
    this->receiver.Release();
}

// A host that keeps driving a receiver after CloseDocument destroyed the back end: the receiver
// must not touch the deleted object (the sanitizer build catches any use), and a later back end
// at the same address is not taken for the old one.
TYPED_TEST(LifeTest, DrawsNothingOnceItsBackEndIsGone) {
    // On the heap, so that it can be destroyed while the receiver lives on.
    auto* gone = new RecordingExport;
    CComPtr<typename TestFixture::Interface> v = MakeReceiver<TypeParam>(gone);
    ASSERT_NE(v, nullptr);
    delete gone;
    // Never given to the receiver, so any call found in it would have gone astray.
    RecordingExport successor;
    EXPECT_EQ(v->AppendLine(1, 2, 3, 4), S_OK);
    EXPECT_EQ(DrawColor(v.p, 255, 0, 0), S_OK);
    EXPECT_EQ(v->AppendMarkupObject(1), S_OK);
    EXPECT_EQ(v->EndObject(), S_OK);
    EXPECT_TRUE(CallsAre(successor, {}));
    // Nobody called SetExport(nullptr): the field turns null by itself when the back end is
    // destroyed.
    EXPECT_EQ(Object(v.p)->Export.get(), nullptr);
}

} // namespace
} // namespace kvtest
