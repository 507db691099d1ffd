// The structure receiver: its setters, its attributes, the levels and receivers it
// makes and the state it hands them. A recording back end stands in for the PDF library.
#include "FilterTestSupport.h"

namespace {

using namespace filtertest;

// A filter object with a recording back end as its open document, and a structure level of
// that document.
class StructureTest : public ScratchTest {
protected:
    // Holds the counted reference that keeps the filter alive; `filter` below is a bare pointer to
    // the same object and adds no count.
    CComPtr<IKvFilterSave> filterRef;
    CKvFilterSavePDF* filter = nullptr;
    RecordingExport* backEnd = nullptr; // owned by the filter once handed over
    // The fixture's counted reference to the level. `s` points into the same object without a
    // count, so `s` must not be used once `level` is released.
    CComPtr<IUnknown> level;
    CKvSaveStructure* s = nullptr;

    void SetUp() override {
        ScratchTest::SetUp();
        // ASSERT rather than EXPECT, because the lines below write through `filter` and would
        // crash on a null pointer.
        ASSERT_EQ(testsupport::CreateObject(filterRef, filter), S_OK);
        backEnd = new RecordingExport();
        filter->Export = backEnd;
        // An arbitrary value that one test reads back to show the filter object is still alive
        // after the host's reference is gone.
        filter->Pages = 10;
        // Must follow the back end's creation, since NewLevel hands both `backEnd` and `filter` to
        // the level.
        level = NewLevel();
        s = AsStructure(level);
    }

    // Both releases tolerate a test that has already released the pointer, because
    // CComPtr::Release does nothing when it is empty.
    void TearDown() override {
        level.Release();
        filterRef.Release();
        ScratchTest::TearDown();
    }

    // A structure level of the open document.
    CComPtr<IUnknown> NewLevel() {
        CComObject<CKvSaveStructure>* made = nullptr;
        // EXPECT and not ASSERT: GoogleTest's ASSERT macros return without a value, which does not
        // compile in a function that returns one.
        EXPECT_EQ(CComObject<CKvSaveStructure>::CreateInstance(&made), S_OK);
        // CreateInstance returns an object with a count of zero. The reference is taken before the
        // setters run, so a temporary AddRef and Release inside them cannot destroy the level.
        CComPtr<IUnknown> unknown(made->GetUnknown());
        made->SetExport(backEnd);
        made->SetFilter(filter);
        return unknown;
    }
};

TEST(StructureDefaults, AnswersItsInterfaces) {
    CComObject<CKvSaveStructure>* made = nullptr;
    ASSERT_EQ(CComObject<CKvSaveStructure>::CreateInstance(&made), S_OK);
    CComPtr<IUnknown> ref(made->GetUnknown());
    CComQIPtr<IKvSaveStructure> structure(ref);
    ASSERT_TRUE(structure);
    // COM identity rule: asking an object for IUnknown must always give the same pointer.
    // Comparing the structure pointer as IUnknown with the original reference shows both are one
    // address.
    EXPECT_EQ(static_cast<IUnknown*>(structure.p), ref.p) << "the identity is the structure interface";
    CComQIPtr<ISupportErrorInfo> errorInfo(ref);
    ASSERT_TRUE(errorInfo);
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(IID_IKvSaveStructure), S_OK);
    // S_FALSE is a success code, so the exact value is compared; a SUCCEEDED check could not tell
    // the two answers apart.
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(IID_IKvFilterSave), S_FALSE);
    // The level has neither back end nor filter here, yet ending it still succeeds.
    EXPECT_EQ(structure->EndObject(), S_OK);
}

TEST_F(StructureTest, SettersAnswerNullWithTheirOwnResults) {
    EXPECT_EQ(s->SetExport(nullptr), S_FALSE);
    EXPECT_EQ(s->SetExport(backEnd), S_OK);
    EXPECT_EQ(s->SetDescriptor(nullptr), S_FALSE);
    EXPECT_EQ(s->SetFilter(nullptr), E_FAIL);
    EXPECT_EQ(s->SetFilter(filter), S_OK);
    EXPECT_EQ(s->SetLayers(nullptr), S_FALSE);
    EXPECT_EQ(s->SetPenTable(nullptr), S_FALSE);
}

TEST_F(StructureTest, SetLayersSwapsCountedReferences) {
    // The fakes start with one reference, which belongs to the test. Storing one in the level
    // therefore gives 2, and replacing it brings it back to 1.
    FakeLayers* first = new FakeLayers();
    FakeLayers* second = new FakeLayers();
    EXPECT_EQ(s->SetLayers(first), S_OK);
    EXPECT_EQ(first->Refs(), 2u);
    EXPECT_EQ(s->SetLayers(second), S_OK);
    EXPECT_EQ(first->Refs(), 1u) << "the old table is released";
    EXPECT_EQ(second->Refs(), 2u);
    FakePenTable* pens = new FakePenTable(false);
    EXPECT_EQ(s->SetPenTable(pens), S_OK);
    EXPECT_EQ(pens->Refs(), 2u);
    // `level` holds the last reference, so this destroys the level; `s` dangles from here on. The
    // counts then fall from 2 to the test's own 1.
    level.Release();
    EXPECT_EQ(second->Refs(), 1u) << "the level's end releases its tables";
    EXPECT_EQ(pens->Refs(), 1u);
    // Gives up the references that came with `new`; no smart pointer owns these three objects.
    first->Release();
    second->Release();
    pens->Release();
}

TEST_F(StructureTest, TheLevelHoldsTheFilterAndTheDescriptor) {
    CComPtr<IKvDescriptorNative> descriptor;
    ASSERT_EQ(kvhost::CreateDescriptor(false, &descriptor), S_OK);
    s->SetDescriptor(descriptor);
    // Keeps the address without a count. After the release below, the level's reference is what
    // keeps the descriptor alive for the call through `raw`.
    IKvDescriptorNative* raw = descriptor;
    descriptor.Release();
    LONG count = -1;
    EXPECT_EQ(raw->get_AttributeCount(&count), S_OK) << "the descriptor is still alive";
    EXPECT_EQ(count, 0);
    // The filter outlives the host's reference to it.
    filterRef.Release();
    // Read through the uncounted pointer: the level's reference to the filter now keeps the object
    // valid. TearDown then releases the level.
    EXPECT_EQ(filter->Pages, 10);
}

// --- attributes -------------------------------------------------------------------------------

TEST_F(StructureTest, NumericAttributes) {
    struct Case {
        const char16_t* name;
        double value;
        double CKvSaveStructure::*member;
        // Kept apart from `value` because the maximum edges are stored one higher than they are
        // put: 1000 becomes 1001 and 500 becomes 501, while the minimum edges are stored
        // unchanged.
        double stored;
    } cases[] = {
        {u"MediaMinX", 12.5, &CKvSaveStructure::MediaMinX, 12.5},
        {u"mediaminx", -3.0, &CKvSaveStructure::MediaMinX, -3.0},
        {u"MEDIAMINY", 4.0, &CKvSaveStructure::MediaMinY, 4.0},
        {u"MediaMaxX", 1000.0, &CKvSaveStructure::MediaMaxX, 1001.0},
        {u"MediaMaxY", 500.0, &CKvSaveStructure::MediaMaxY, 501.0},
        {u"LpiX", 300.0, &CKvSaveStructure::LpiX, 300.0},
        {u"OriginalScaling", 2.0, &CKvSaveStructure::OriginalScaling, 2.0},
        {u"originalscaling", 0.5, &CKvSaveStructure::OriginalScaling, 0.5},
    };
    // All cases run on the same level, so a later one must replace what an earlier one left.
    // Scaling 2.0 followed by 0.5 must read 0.5; multiplying them would give 1.0. The mixed
    // spellings show that these names match regardless of case.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(CW2A(c.name)));
        EXPECT_EQ(Put(level, c.name, Number(c.value)), S_OK);
        EXPECT_EQ(s->*c.member, c.stored);
    }
}

TEST_F(StructureTest, AttributesWithoutEffectChangeNothing) {
    for (const char16_t* name :
         {u"LpiY", u"OriginalTranslationX", u"OriginalTranslationY", u"Unknown", u""}) {
        // 77.0 differs from the defaults checked below, so a value stored in the wrong member
        // would show. Unknown names and the empty name still answer S_OK.
        EXPECT_EQ(Put(level, name, Number(77.0)), S_OK);
    }
    EXPECT_EQ(s->MediaMinX, 0.0);
    EXPECT_EQ(s->LpiX, 0.0);
    EXPECT_EQ(s->OriginalScaling, 1.0);
    CComQIPtr<IKvSaveStructure> structure(level);
    EXPECT_EQ(structure->PutAttribute(nullptr, Number(5.0)), S_OK) << "a null name is ignored";
}

TEST_F(StructureTest, DirectionYIsSetOnlyByTrueAndNeverCleared) {
    // VARIANT_TRUE is -1, so a boolean holding 1 is nonzero but not equal to it.
    Put(level, u"DirectionY", Bool(1));
    EXPECT_EQ(s->DirectionY, 0) << "only VARIANT_TRUE sets it";
    Put(level, u"directiony", Bool(VARIANT_TRUE));
    EXPECT_EQ(s->DirectionY, 1);
    // The flag sticks: once set, putting false on the same level leaves it at 1.
    Put(level, u"DirectionY", Bool(VARIANT_FALSE));
    EXPECT_EQ(s->DirectionY, 1);
}

TEST_F(StructureTest, NodeIdIsMatchedExactly) {
    // Set by hand so that a reset to 0 is visible. The two misspelt names must leave it alone, in
    // contrast to the other attributes, whose case does not matter.
    backEnd->pageBoxKnown = 1;
    Put(level, u"nodeid", Int(1));
    Put(level, u"NODEID", Int(1));
    EXPECT_EQ(backEnd->pageBoxKnown, 1);
    Put(level, u"NodeID", Int(1));
    EXPECT_EQ(backEnd->pageBoxKnown, 0);
}

TEST_F(StructureTest, NodeIdOnALevelWithoutDocumentDoesNothing) {
    CComObject<CKvSaveStructure>* orphan = nullptr;
    ASSERT_EQ(CComObject<CKvSaveStructure>::CreateInstance(&orphan), S_OK);
    CComPtr<IUnknown> ref(orphan->GetUnknown());
    // Neither back end nor filter is set yet, so the attribute must be accepted without touching
    // either pointer.
    EXPECT_EQ(Put(ref, u"NodeID", Int(1)), S_OK);
    orphan->SetExport(backEnd); // a back end, but no filter
    backEnd->pageBoxKnown = 1;
    // With a back end present, the missing filter alone must be enough to keep the known page box
    // from being cleared.
    EXPECT_EQ(Put(ref, u"NodeID", Int(1)), S_OK);
    EXPECT_EQ(backEnd->pageBoxKnown, 1);
}

TEST_F(StructureTest, TheLayersAttribute) {
    FakeLayers* table = new FakeLayers();
    CComPtr<IUnknown> ref;
    // Attach takes over the reference that came with `new` without adding one, so `ref` alone
    // accounts for one count.
    ref.Attach(table);
    Put(level, u"layers", Object(table));
    EXPECT_EQ(s->Layers.p, static_cast<IKvLayers*>(table));
    // Taken while the level holds the table, so an extra AddRef or a lost Release on the repeated
    // put would change the number.
    const ULONG held = table->Refs();
    Put(level, u"Layers", Object(table));
    EXPECT_EQ(table->Refs(), held) << "the same table again changes nothing";
    Put(level, u"Layers", Int(5));
    EXPECT_EQ(s->Layers.p, static_cast<IKvLayers*>(table)) << "a value that is no object is ignored";
    CComPtr<IUnknown> plain;
    plain.Attach(new PlainObject());
    // This is an object, so it is not ignored like the integer above: it lacks the layer
    // interface, and the level drops the table it had. The table's count returns to the one held
    // by `ref`.
    Put(level, u"Layers", Object(plain));
    EXPECT_FALSE(s->Layers) << "an object that is no layer table";
    EXPECT_EQ(table->Refs(), 1u);
}

TEST_F(StructureTest, ThePenTableAttributeAndItsMeasurement) {
    struct Case {
        const char* what;
        bool withAttributes;
        // Empty means that no Measurement is set on the table, which is different from a
        // Measurement that is false.
        std::optional<CComVariant> measurement;
        // Where the put is expected to write the member, this is the opposite of `after`, so a put
        // that does nothing fails the case. The first two rows use equal values to show the member
        // is kept.
        BOOL before;
        BOOL after;
    } cases[] = {
        {"no attribute interface keeps the member", false, std::nullopt, 0, 0},
        {"no attribute interface keeps the member set", false, std::nullopt, 1, 1},
        {"no Measurement means millimetres", true, std::nullopt, 0, 1},
        {"Measurement true", true, Bool(VARIANT_TRUE), 0, 1},
        {"Measurement false", true, Bool(VARIANT_FALSE), 1, 0},
        {"Measurement as a boolean of 1", true, Bool(1), 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakePenTable* pens = new FakePenTable(c.withAttributes);
        CComPtr<IUnknown> ref;
        ref.Attach(pens);
        if (c.measurement) {
            pens->SetMeasurement(*c.measurement);
        }
        // Must be set before the put, because the put is what reads the table's Measurement and
        // updates the member.
        s->PenMeasurement = c.before;
        Put(level, u"PenTable", Object(pens));
        EXPECT_EQ(s->PenTable.p, static_cast<IKvPenTable*>(pens));
        EXPECT_EQ(s->PenMeasurement, c.after);
    }
    Put(level, u"PenTable", Number(3.0));
    EXPECT_TRUE(s->PenTable) << "a value that is no object is ignored";
    CComPtr<IUnknown> plain;
    plain.Attach(new PlainObject());
    // The last case left the member at 0. Setting it to 1 shows that clearing the pen table does
    // not reset the measurement.
    s->PenMeasurement = 1;
    Put(level, u"PenTable", Object(plain));
    EXPECT_FALSE(s->PenTable);
    EXPECT_EQ(s->PenMeasurement, 1);
}

// --- levels and receivers ---------------------------------------------------------------------

TEST_F(StructureTest, TypesThatAreNotHandledMakeNothing) {
    for (KV_OBJECT_TYPE type :
         {KV_TABLE_BLOCK, KV_TEXT_BLOCK, KV_META_BLOCK, KV_VECTOR_BLOCK_3D, KV_VAPI, KV_ATTRIBUTE,
          static_cast<KV_OBJECT_TYPE>(0), static_cast<KV_OBJECT_TYPE>(4095)}) {
        SCOPED_TRACE(static_cast<int>(type));
        // A marker address that is compared and never dereferenced. It has to be a raw pointer,
        // because a smart pointer would call Release on it at the end of the scope.
        IUnknown* untouched = reinterpret_cast<IUnknown*>(0x1234);
        CComQIPtr<IKvSaveStructure> structure(level);
        CComVariant index;
        EXPECT_EQ(structure->CreateObject(type, index, nullptr, &untouched), E_INVALIDARG);
        EXPECT_EQ(untouched, reinterpret_cast<IUnknown*>(0x1234));
    }
    EXPECT_TRUE(backEnd->pages.empty());
}

TEST_F(StructureTest, ALevelWithoutBackEndOrFilterMakesNothing) {
    // Pass 0 gives the level a back end but no filter, pass 1 a filter but no back end; either gap
    // must stop every type below.
    for (int which = 0; which < 2; ++which) {
        CComObject<CKvSaveStructure>* orphan = nullptr;
        ASSERT_EQ(CComObject<CKvSaveStructure>::CreateInstance(&orphan), S_OK);
        CComPtr<IUnknown> ref(orphan->GetUnknown());
        if (which == 0) {
            orphan->SetExport(backEnd);
        } else {
            orphan->SetFilter(filter);
        }
        for (KV_OBJECT_TYPE type :
             {KV_DOCUMENT, KV_CONTENTS, KV_CONTAINER, KV_RASTER_BLOCK, KV_VECTOR_BLOCK, KV_VECTOR_BLOCKD}) {
            CComPtr<IUnknown> made;
            EXPECT_EQ(Make(ref, type, made), E_FAIL);
            EXPECT_FALSE(made);
        }
    }
    EXPECT_TRUE(backEnd->pages.empty());
    // The failed calls must not use up the first page: the flag is still pending, so refusal comes
    // before any change to the filter.
    EXPECT_EQ(filter->FirstPagePending, 1);
}

TEST_F(StructureTest, AChildInheritsTheOptionsButNotTheMediaBox) {
    FakeLayers* layers = new FakeLayers();
    FakePenTable* pens = new FakePenTable(false);
    CComPtr<IUnknown> layersRef, pensRef;
    layersRef.Attach(layers);
    pensRef.Attach(pens);
    // The box, LpiX and DirectionY are put on the parent so that the zeros expected in the child
    // show they were not passed on, rather than never set.
    PutMediaBox(level, 10.0, 20.0, 300.0, 400.0);
    Put(level, u"LpiX", Number(150.0));
    Put(level, u"DirectionY", Bool(VARIANT_TRUE));
    Put(level, u"OriginalScaling", Number(2.5));
    Put(level, u"Layers", Object(layers));
    Put(level, u"PenTable", Object(pens));
    s->SetUserDPI(96.0);
    s->SetUserRotation(45.0);
    s->SetKeepDrawColors(1);
    s->SetMonoColor(0x00ABCDEF);
    s->SetUseMonoColor(1);
    s->SetPenMeasurement(1);
    s->SetUsePenTable(1);
    s->SetUseLineWeights(1);
    // This and UsePlotLayerSettings default to 1, so 0 is the value that tells inheritance from a
    // fresh child's default.
    s->SetPDFLargeFormat(0);
    s->SetUsePlotLayerSettings(0);
    CComPtr<IKvDescriptorNative> descriptor;
    ASSERT_EQ(kvhost::CreateDescriptor(false, &descriptor), S_OK);

    for (KV_OBJECT_TYPE type : {KV_DOCUMENT, KV_CONTENTS, KV_CONTAINER}) {
        SCOPED_TRACE(static_cast<int>(type));
        CComPtr<IUnknown> made;
        // The parent has no descriptor of its own, so a child that copied the parent's would hold
        // null instead of this one.
        ASSERT_EQ(Make(level, type, made, descriptor), S_OK);
        const CKvSaveStructure& c = *AsStructure(made);
        EXPECT_EQ(c.Export, backEnd);
        EXPECT_EQ(c.Filter, filter);
        EXPECT_EQ(c.Descriptor.p, descriptor.p) << "the descriptor argument, not the parent's";
        EXPECT_EQ(c.UserDPI, 96.0);
        EXPECT_EQ(c.UserRotation, 45.0);
        EXPECT_EQ(c.OriginalScaling, 2.5);
        EXPECT_EQ(c.SkipDrawing, 0);
        EXPECT_EQ(c.KeepDrawColors, 1);
        EXPECT_EQ(c.MonoColor, 0x00ABCDEFu);
        EXPECT_EQ(c.UseMonoColor, 1);
        EXPECT_EQ(c.Layers.p, static_cast<IKvLayers*>(layers));
        EXPECT_EQ(c.PenTable.p, static_cast<IKvPenTable*>(pens));
        EXPECT_EQ(c.PenMeasurement, 1);
        EXPECT_EQ(c.UsePenTable, 1);
        EXPECT_EQ(c.UseLineWeights, 1);
        EXPECT_EQ(c.PDFLargeFormat, 0);
        EXPECT_EQ(c.UsePlotLayerSettings, 0);
        // What belongs to the level that receives the attributes.
        EXPECT_EQ(c.MediaMinX, 0.0);
        EXPECT_EQ(c.MediaMinY, 0.0);
        EXPECT_EQ(c.MediaMaxX, 0.0);
        EXPECT_EQ(c.MediaMaxY, 0.0);
        EXPECT_EQ(c.LpiX, 0.0);
        EXPECT_EQ(c.DirectionY, 0);
        EXPECT_EQ(c.PageBegun, 0);
    }
}

TEST_F(StructureTest, DocumentAndContentsLevelsClearTheKnownPageBox) {
    for (KV_OBJECT_TYPE type : {KV_DOCUMENT, KV_CONTENTS}) {
        // Set again in each pass, since the level made in the previous pass cleared it.
        backEnd->pageBoxKnown = 1;
        CComPtr<IUnknown> made;
        ASSERT_EQ(Make(level, type, made), S_OK);
        EXPECT_EQ(backEnd->pageBoxKnown, 0);
    }
    backEnd->pageBoxKnown = 1;
    CComPtr<IUnknown> page;
    ASSERT_EQ(Make(level, KV_CONTAINER, page), S_OK);
    EXPECT_EQ(backEnd->pageBoxKnown, 1) << "a container keeps the page box";
}

TEST_F(StructureTest, TheDrawingReceiversGetTheirState) {
    FakeLayers* layers = new FakeLayers();
    FakePenTable* pens = new FakePenTable(false);
    CComPtr<IUnknown> layersRef, pensRef;
    layersRef.Attach(layers);
    pensRef.Attach(pens);
    // The bottom edge lies below zero on purpose. The top is put as 499 and stored as 500; moving
    // the box up by 50 to bring -50 to 0 gives the 550 checked below.
    PutMediaBox(level, 0.0, -50.0, 949.0, 499.0);
    Put(level, u"Layers", Object(layers));
    Put(level, u"PenTable", Object(pens));
    s->SetKeepDrawColors(1);
    s->SetMonoColor(0x00102030);
    s->SetUseMonoColor(1);
    s->SetUsePenTable(1);
    s->SetPenMeasurement(1);
    s->SetUseLineWeights(1);
    s->SetUsePlotLayerSettings(0);
    CComPtr<IKvDescriptorNative> descriptor;
    ASSERT_EQ(kvhost::CreateDescriptor(false, &descriptor), S_OK);

    CComPtr<IUnknown> raster;
    ASSERT_EQ(Make(level, KV_RASTER_BLOCK, raster, descriptor), S_OK);
    // The block began the page, shifting the box by 50 units: the top edge is 550.
    ASSERT_EQ(backEnd->pages.size(), 1u);
    const CKvSaveRasterData& r = *AsRaster(raster);
    EXPECT_EQ(r.Export, backEnd);
    EXPECT_EQ(r.Descriptor.p, descriptor.p);
    EXPECT_EQ(r.SkipDrawing, 0);
    EXPECT_EQ(r.DirectionY, 0);
    // FlipY is the inverse of the level's DirectionY: 0 there gives 1 here, and the vector blocks
    // made after DirectionY is set get 0.
    EXPECT_EQ(r.FlipY, 1);
    EXPECT_EQ(r.MediaMaxY, 550.0);

    // Changed after the raster block was made, so it affects the receivers created from here on.
    Put(level, u"DirectionY", Bool(VARIANT_TRUE));
    for (KV_OBJECT_TYPE type : {KV_VECTOR_BLOCK, KV_VECTOR_BLOCKD}) {
        SCOPED_TRACE(static_cast<int>(type));
        CComPtr<IUnknown> made;
        ASSERT_EQ(Make(level, type, made, descriptor), S_OK);
        // A generic lambda, because the two vector receivers are separate C++ types that carry the
        // same members.
        auto check = [&](const auto& v) {
            EXPECT_EQ(v.Export, backEnd);
            EXPECT_EQ(v.Descriptor.p, descriptor.p);
            EXPECT_EQ(v.Layers.p, static_cast<IKvLayers*>(layers));
            EXPECT_EQ(v.PenTable.p, static_cast<IKvPenTable*>(pens));
            EXPECT_EQ(v.SkipDrawing, 0);
            EXPECT_EQ(v.KeepDrawColors, 1);
            EXPECT_EQ(v.MonoColor, 0x00102030u);
            EXPECT_EQ(v.UseMonoColor, 1);
            EXPECT_EQ(v.UsePenTable, 1);
            EXPECT_EQ(v.PenMeasurement, 1);
            EXPECT_EQ(v.UseLineWeights, 1);
            EXPECT_EQ(v.FlipY, 0) << "the level's Y axis points up";
            // Still 550: the page has already begun, so the box is not shifted a second time.
            EXPECT_EQ(v.MediaMaxY, 550.0);
            EXPECT_EQ(v.UsePlotLayerSettings, 0);
        };
        if (type == KV_VECTOR_BLOCK) {
            check(*AsVector(made));
        } else {
            check(*AsVectorD(made));
        }
    }
    EXPECT_EQ(backEnd->pages.size(), 1u) << "later blocks of the level begin no page";
}

TEST_F(StructureTest, ReceiversOutliveTheHostsTablesAndDescriptor) {
    // No smart pointer owns the fakes here, so the test's own references are given up by the
    // explicit Release calls below.
    FakeLayers* layers = new FakeLayers();
    FakePenTable* pens = new FakePenTable(false);
    CComPtr<IKvDescriptorNative> descriptor;
    ASSERT_EQ(kvhost::CreateDescriptor(false, &descriptor), S_OK);
    Put(level, u"Layers", Object(layers));
    Put(level, u"PenTable", Object(pens));
    CComPtr<IUnknown> vector, raster;
    ASSERT_EQ(Make(level, KV_VECTOR_BLOCK, vector, descriptor), S_OK);
    ASSERT_EQ(Make(level, KV_RASTER_BLOCK, raster, descriptor), S_OK);
    // The host lets go of everything but the block receivers.
    layers->Release();
    pens->Release();
    descriptor.Release();
    // Ends the level and with it the level's counts on both tables and the descriptor. The
    // fixture's `s` is invalid from here on.
    level.Release();
    filterRef.Release();
    const CKvSaveVectorData& v = *AsVector(vector);
    // The one remaining count is the vector receiver's, since the test and the level have both let
    // go.
    EXPECT_EQ(static_cast<FakeLayers*>(v.Layers.p)->Refs(), 1u);
    EXPECT_EQ(static_cast<FakePenTable*>(v.PenTable.p)->Refs(), 1u);
    LONG count = -1;
    EXPECT_EQ(AsRaster(raster)->Descriptor->get_AttributeCount(&count), S_OK);
    // Drops the last reference to both tables, so `layers` and `pens` must not be touched
    // afterwards.
    vector.Release();
    raster.Release();
}

TEST_F(StructureTest, AContainerOnASkippedLevelIsSkippedToo) {
    s->SetSkipDrawing(1);
    // The flag starts at 1; clearing it makes this container a later page rather than the first
    // one.
    filter->FirstPagePending = 0;
    CComPtr<IUnknown> page;
    ASSERT_EQ(Make(level, KV_CONTAINER, page), S_OK);
    EXPECT_EQ(AsStructure(page)->SkipDrawing, 1);
    EXPECT_EQ(backEnd->endPages, 0) << "a skipped level ends no page";
    // The page counter stands at 1 even though no page was ended on the back end.
    EXPECT_EQ(filter->PageCounter, 1);
}

} // namespace
