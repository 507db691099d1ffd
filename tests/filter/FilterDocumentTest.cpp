// The filter object: document start and end, the settings and host options as the back end
// and the root receiver receive them, the layer table and the custom properties.
#include "FilterTestSupport.h"

#include <cstring>
#include <functional>

// Drives a filter object through CreateDocument and CloseDocument and compares the result codes,
// the filter's members, the copies held by the root receiver and the calls recorded from the PDF
// library. An option travels from the descriptor to the filter, and from there to the receiver, to
// the back end in filter->Export, or to both. The back end exists between a CreateDocument that
// got a stream and the CloseDocument that follows, so checks on filter->Export stand before the
// close. The LayerRecords tests need no document: they call the static functions ReadLayerRecords
// and CopyLayerName with a fake table or a plain buffer. The global is the ATL module object,
// which ATL code finds under this name.
CComModule _Module;

namespace {

using namespace filtertest;

// --- the object ------------------------------------------------------------------------------

// A document begun without settings or options: one page at 300 dpi, draw modes on (their
// graphics states made), markups off, the library's own compression codes, and a root receiver
// that keeps the host's colours and pens as they come.
TEST_F(FilterTest, ADocumentWithoutSettingsOrOptionsGetsTheDefaults) {
    CComPtr<IUnknown> root;
    ASSERT_EQ(Create(root), S_OK);
    CPDFDynaExport* e = Dyna();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->pageCount, 1);
    EXPECT_EQ(CountCalls("pdfSetResolution(300)"), 1);
    EXPECT_EQ(CountCalls("pdfCreateExtGState"), 12) << "draw modes make their graphics states";
    EXPECT_EQ(e->drawModesEnabled, 1);
    EXPECT_EQ(e->markupsEnabled, 0);
    EXPECT_EQ(e->pdfStandard, 0);
    EXPECT_EQ(e->monoCompression, 1);
    EXPECT_EQ(e->trueColorCompression, 1);
    const CKvSaveStructure* s = AsStructure(root);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->KeepDrawColors, 0);
    EXPECT_EQ(s->UseMonoColor, 0);
    EXPECT_EQ(s->UsePenTable, 0);
    EXPECT_EQ(s->UseLineWeights, 0);
    EXPECT_EQ(s->PDFLargeFormat, 1);
    EXPECT_EQ(s->UsePlotLayerSettings, 1);
}

TEST_F(FilterTest, AnswersItsInterfacesWithTheFilterInterfaceAsIdentity) {
    CComPtr<IUnknown> identity;
    ASSERT_EQ(filterSave->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    // COM requires that a query for IUnknown gives the same pointer whichever interface is asked.
    // Comparing raw pointers is therefore valid, and it pins the filter interface as the one that
    // supplies that pointer.
    EXPECT_EQ(identity.p, static_cast<IUnknown*>(filterSave.p));
    CComPtr<ISupportErrorInfo> errorInfo;
    ASSERT_EQ(filterSave->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&errorInfo)), S_OK);
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(IID_IKvFilterSave), S_OK);
    // S_FALSE is a success code, so SUCCEEDED would not tell a supported interface from an
    // unsupported one; the exact value has to be compared.
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(IID_IKvSaveStructure), S_FALSE);
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(IID_IUnknown), S_FALSE);
    CComPtr<IKvSaveStructure> notThere;
    EXPECT_EQ(filterSave->QueryInterface(IID_IKvSaveStructure, reinterpret_cast<void**>(&notThere)),
              E_NOINTERFACE);
}

// --- CreateDocument: results and what they leave behind -----------------------------------

TEST_F(FilterTest, NullSaveObjectChangesNothing) {
    EXPECT_EQ(filterSave->CreateDocument(dataObject, options, nullptr), E_POINTER);
    EXPECT_TRUE(rec::Calls().empty());
    EXPECT_EQ(filter->Export, nullptr);
    EXPECT_FALSE(filter->Stream);
}

// CreateDocument fails here and still fills its output pointer, so a caller owns a root even after
// E_FAIL and has to release it.
TEST_F(FilterTest, WithoutAStreamTheRootIsHandedOutAndNoBackEndIsMade) {
    struct Case {
        const char* what;
        bool nullDataObject;
        bool storageWithoutStream;
    } cases[] = {
        {"a data object without storage", false, false},
        {"no data object", true, false},
        {"a storage that is no stream", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CComPtr<IKvDataObject> data;
        kvhost::DataObjectControl* control = nullptr;
        ASSERT_EQ(kvhost::CreateDataObject(&data, &control), S_OK);
        if (c.storageWithoutStream) {
            CComPtr<IUnknown> plain;
            // Attach stores the pointer without an AddRef, so the release by the smart pointer
            // gives back the reference the new object starts with. The fakes and streams below are
            // held in the same way.
            plain.Attach(new PlainObject());
            ASSERT_EQ(data->AttachToStorage(plain), S_OK);
        }
        CComPtr<IUnknown> root;
        // The data object is made in all three cases, but the second passes null in its place,
        // which must end the same way as storage that is missing or has no stream interface.
        EXPECT_EQ(filterSave->CreateDocument(c.nullDataObject ? nullptr : data.p, options, &root), E_FAIL);
        ASSERT_TRUE(root);
        EXPECT_TRUE(AsStructure(root) != nullptr);
        EXPECT_FALSE(filter->Stream);
        EXPECT_EQ(filter->Export, nullptr);
        EXPECT_EQ(CountCalls("pdfNewPDF"), 0);
        // The root has no document: it makes nothing.
        CComPtr<IUnknown> level;
        EXPECT_EQ(Make(root, KV_CONTENTS, level), E_FAIL);
    }
}

// CreateDocument reports a document that could not begin; nothing was begun, so the
// CloseDocument that follows has nothing to end and succeeds.
TEST_F(FilterTest, AFailedBeginIsReportedByCreateDocumentAndLeavesNothingToClose) {
    rec::SetResult("pdfNewPDF", 0);
    CComPtr<IUnknown> root;
    EXPECT_EQ(Create(root), E_FAIL);
    ASSERT_TRUE(root);
    EXPECT_EQ(filter->Export, nullptr);
    CKvSaveStructure* s = AsStructure(root);
    EXPECT_EQ(s->Export, nullptr);
    EXPECT_EQ(s->Filter, nullptr);
    CComPtr<IUnknown> level;
    EXPECT_EQ(Make(root, KV_CONTENTS, level), E_FAIL);
    EXPECT_EQ(filterSave->CloseDocument(), S_OK);
    EXPECT_EQ(filter->Export, nullptr);
    EXPECT_TRUE(Written().empty());
    EXPECT_EQ(rec::LiveInstances(), 0);
}

TEST_F(FilterTest, ADocumentBeginsWithTheStreamAndThePageLimit) {
    Option(u"Pages", Int(3));
    CComPtr<IUnknown> root;
    ASSERT_EQ(Create(root), S_OK);
    ASSERT_NE(filter->Export, nullptr);
    // The back end works on the very stream the filter holds, not on one of its own, so the filter
    // has to keep Stream set for as long as the back end may write.
    EXPECT_EQ(filter->Export->stream, filter->Stream.p);
    EXPECT_EQ(filter->Export->pageCount, 3);
    EXPECT_EQ(filter->FirstPagePending, 1);
    EXPECT_EQ(filter->PageCounter, 0);
    CKvSaveStructure* s = AsStructure(root);
    EXPECT_EQ(s->Export, filter->Export);
    EXPECT_EQ(s->Filter, filter);
    EXPECT_EQ(s->Descriptor.p, options.p);
    EXPECT_EQ(filterSave->CloseDocument(), S_OK);
    EXPECT_EQ(Written().size(), 64u);
    EXPECT_EQ(filter->Export, nullptr);
    // The stream stays until the next document or the object's end.
    EXPECT_TRUE(filter->Stream);
    EXPECT_TRUE(TempFiles().empty());
}

TEST_F(FilterTest, CloseDocumentEndsTheLastPageAndTheDocument) {
    CComPtr<IUnknown> root;
    ASSERT_EQ(Create(root), S_OK);
    // Drops the calls made by CreateDocument, so that what is counted afterwards comes from
    // CloseDocument alone.
    rec::Clear();
    EXPECT_EQ(filterSave->CloseDocument(), S_OK);
    EXPECT_EQ(CountCalls("pdfCloseFile"), 1);
    EXPECT_EQ(rec::LiveInstances(), 0);
    rec::Clear();
    // Without a document, or a second time, it does nothing.
    EXPECT_EQ(filterSave->CloseDocument(), S_OK);
    EXPECT_TRUE(rec::Calls().empty());
}

TEST_F(FilterTest, CloseDocumentWithoutADocumentDoesNothing) {
    EXPECT_EQ(filterSave->CloseDocument(), S_OK);
    EXPECT_TRUE(rec::Calls().empty());
}

// Closing can fail in two places: when the library finishes its file and when the finished PDF is
// copied to the host's stream. In both, the back end and the temporary file must be gone
// afterwards. The cases share one filter, so the second also shows that a filter can open a new
// document after a failed close.
TEST_F(FilterTest, CloseDocumentReportsADocumentThatWasNotWritten) {
    struct Case {
        const char* what;
        bool failClose;
        bool failStream;
    } cases[] = {{"the library cannot close the file", true, false},
                 {"the stream refuses the PDF", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts the recorder afresh, since the pdfCloseFile failure set in the first case would
        // otherwise hide the stream failure that the second is about.
        rec::Reset();
        rec::SetOutputSize(64);
        TestStream* stream = new TestStream();
        // Keeps the stream alive while the test still uses the raw pointer to switch its failure
        // on.
        CComPtr<IUnknown> streamRef;
        streamRef.Attach(stream);
        CComPtr<IKvDataObject> data;
        kvhost::DataObjectControl* control = nullptr;
        ASSERT_EQ(kvhost::CreateDataObject(&data, &control), S_OK);
        ASSERT_EQ(data->AttachToStorage(streamRef), S_OK);
        CComPtr<IUnknown> root;
        ASSERT_EQ(filterSave->CreateDocument(data, options, &root), S_OK);
        if (c.failClose) {
            rec::SetResult("pdfCloseFile", -1);
        }
        // Set after CreateDocument has succeeded, so that the failure falls into CloseDocument and
        // not into the start of the document.
        stream->failWrites = c.failStream;
        // Any failure code will do, because the two causes need not give the same HRESULT; what
        // counts is that the host does not get a success.
        EXPECT_TRUE(FAILED(filterSave->CloseDocument()));
        EXPECT_EQ(filter->Export, nullptr);
        EXPECT_TRUE(TempFiles().empty());
    }
}

TEST_F(FilterTest, ASecondCreateDocumentFinishesTheOpenDocumentFirst) {
    // The first document gets a stream of its own, because Written() is used for the document made
    // through Create(). With one stream for both, the test could not tell which document the bytes
    // belong to.
    TestStream* first = new TestStream();
    CComPtr<IUnknown> firstRef;
    firstRef.Attach(first);
    CComPtr<IKvDataObject> data;
    kvhost::DataObjectControl* control = nullptr;
    ASSERT_EQ(kvhost::CreateDataObject(&data, &control), S_OK);
    ASSERT_EQ(data->AttachToStorage(firstRef), S_OK);
    Option(u"Pages", Int(5));
    CComPtr<IUnknown> root;
    ASSERT_EQ(filterSave->CreateDocument(data, options, &root), S_OK);
    CComPtr<IUnknown> contents, page;
    ASSERT_EQ(Make(root, KV_CONTENTS, contents), S_OK);
    ASSERT_EQ(Make(contents, KV_CONTAINER, page), S_OK);
    ASSERT_EQ(Make(contents, KV_CONTAINER, page), S_OK);
    // Two containers leave the counter at 1, not 2: the first takes the page that was pending
    // since the start of the document, and the second adds one.
    EXPECT_EQ(filter->PageCounter, 1);

    CComPtr<IUnknown> second;
    ASSERT_EQ(Create(second), S_OK);
    EXPECT_EQ(first->bytes.size(), 64u) << "the first document was written into its own stream";
    // One live instance means that the first document's back end was destroyed and not just
    // replaced in filter->Export; both counters below are back at their starting values as well.
    EXPECT_EQ(rec::LiveInstances(), 1);
    EXPECT_EQ(filter->PageCounter, 0);
    EXPECT_EQ(filter->FirstPagePending, 1);
    // The levels of the first document no longer reach a back end.
    CComPtr<IUnknown> stale;
    // The old level object is still alive, because the test holds it. It must fail instead of
    // adding a page to the second document, whose back end now sits in the same filter.
    EXPECT_EQ(Make(contents, KV_CONTAINER, stale), E_FAIL);
    EXPECT_EQ(filterSave->CloseDocument(), S_OK);
    EXPECT_EQ(Written().size(), 64u);
}

TEST_F(FilterTest, ReleasingTheObjectWithAnOpenDocumentWritesIt) {
    CComPtr<IUnknown> root;
    ASSERT_EQ(Create(root), S_OK);
    // The root has to go first, because receivers hold a reference to the filter; with the root
    // still held, releasing filterSave would not end the object. After the next line the raw
    // filter pointer is dangling, so the checks use the stream and the recorder.
    root.Release();
    filterSave.Release();
    EXPECT_EQ(Written().size(), 64u);
    EXPECT_EQ(rec::LiveInstances(), 0);
    EXPECT_TRUE(TempFiles().empty());
}

TEST_F(FilterTest, TheReceiversKeepTheFilterAliveUntilTheyAreReleased) {
    CComPtr<IUnknown> root;
    ASSERT_EQ(Create(root), S_OK);
    CComPtr<IUnknown> contents, page;
    ASSERT_EQ(Make(root, KV_CONTENTS, contents), S_OK);
    filterSave.Release(); // the host lets go of the filter first
    root.Release();
    // The host's reference and the root are gone, yet nothing is written, since the contents level
    // still holds the filter and the document is still open.
    EXPECT_TRUE(Written().empty());
    ASSERT_EQ(Make(contents, KV_CONTAINER, page), S_OK);
    // Reading through the raw pointer is valid here just because contents and page keep the filter
    // alive.
    EXPECT_EQ(filter->FirstPagePending, 0);
    page.Release();
    // This drops the last reference. The filter's end then closes the open document, and the 64
    // bytes arrive without any call to CloseDocument.
    contents.Release();
    EXPECT_EQ(Written().size(), 64u);
}

// --- settings as the back end receives them -------------------------------------------------

TEST_F(FilterTest, TheBackEndGetsItsCopiesOfTheSettings) {
    // The settings are made before Create, as the back end takes its copies when the document
    // starts. Apart from PDFDrawMode, the values differ from the defaults, so a setting that was
    // not copied would show.
    filter->PDFStandard = 3;
    filter->PDFMonoCompression = 2;
    filter->PDFTrueColorCompression = 5;
    filter->PDFRasterResolution = 600;
    filter->PDFMarkups = 1;
    filter->PDFDrawMode = 1;
    CComPtr<IUnknown> root;
    ASSERT_EQ(Create(root), S_OK);
    CPDFDynaExport* e = Dyna();
    EXPECT_EQ(e->exportKind, 2);
    EXPECT_EQ(e->pdfStandard, 3);
    EXPECT_EQ(e->monoCompression, 2);
    EXPECT_EQ(e->trueColorCompression, 5);
    EXPECT_EQ(e->rasterResolution, 600);
    EXPECT_EQ(e->markupsEnabled, 1);
    EXPECT_EQ(e->drawModesEnabled, 1);
    EXPECT_EQ(CountCalls("pdfSetResolution(600)"), 1);
    EXPECT_EQ(CountCalls("pdfCreateExtGState"), 12) << "draw modes make their graphics states";
}

TEST_F(FilterTest, DrawModesAndMarkupsFollowTheirSettings) {
    filter->PDFDrawMode = 0;
    filter->PDFMarkups = 0;
    CComPtr<IUnknown> root;
    ASSERT_EQ(Create(root), S_OK);
    EXPECT_EQ(Dyna()->drawModesEnabled, 0);
    EXPECT_EQ(Dyna()->markupsEnabled, 0);
    // The counterpart of the 12 graphics states in the test above: with draw modes off not one is
    // made, so the setting governs the library calls and not just the member.
    EXPECT_EQ(CountCalls("pdfCreateExtGState"), 0);
}

// --- host options -----------------------------------------------------------------------------

struct OptionCase {
    // One row of the option table: a single option is put into a new descriptor, and check runs
    // while the document is open, so it may look into filter->Export. The lambdas leave the
    // parameter they don't need unnamed.
    const char* name;
    const char16_t* option;
    CComVariant value;
    // What is checked, on the filter, its root receiver or the back end.
    std::function<void(CKvFilterSavePDF*, CKvSaveStructure*)> check;
};

TEST_F(FilterTest, EachOptionReachesItsMember) {
    const OptionCase cases[] = {
        {"UserDPI", u"UserDPI", Number(300.0), [](auto*, auto* s) { EXPECT_EQ(s->UserDPI, 300.0); }},
        {"UserRotation", u"UserRotation", Number(90.0),
         [](auto*, auto* s) { EXPECT_EQ(s->UserRotation, 90.0); }},
        {"Pages", u"Pages", Int(4),
         [](auto* f, auto*) {
             // The page count has two destinations, the filter's member and the limit in the back
             // end. The next two rows fix the lower edge: -5 ends as 1, while 0 is accepted and
             // handed on as 0.
             EXPECT_EQ(f->Pages, 4);
             EXPECT_EQ(f->Export->pageCount, 4);
         }},
        {"negative Pages", u"Pages", Int(-5), [](auto* f, auto*) { EXPECT_EQ(f->Pages, 1); }},
        {"Pages 0", u"Pages", Int(0),
         [](auto* f, auto*) {
             EXPECT_EQ(f->Pages, 0);
             EXPECT_EQ(f->Export->pageCount, 0);
         }},
        {"KeepDrawColors", u"KeepDrawColors", Bool(VARIANT_TRUE),
         [](auto* f, auto* s) {
             // VARIANT_TRUE is -1, yet both members read 1: the option is reduced to 0 or 1 and
             // not copied. The next row shows the same for a boolean that holds 5.
             EXPECT_EQ(f->KeepDrawColors, 1);
             EXPECT_EQ(s->KeepDrawColors, 1);
         }},
        {"KeepDrawColors as any non-zero", u"KeepDrawColors", Bool(5),
         [](auto* f, auto*) { EXPECT_EQ(f->KeepDrawColors, 1); }},
        {"MonoColor", u"MonoColor", Int(0x00112233),
         [](auto* f, auto* s) {
             EXPECT_EQ(f->MonoColor, 0x00112233u);
             // Giving a colour is enough to switch mono colour on; the descriptor holds no second
             // option for it.
             EXPECT_EQ(f->UseMonoColor, 1);
             EXPECT_EQ(s->MonoColor, 0x00112233u);
             EXPECT_EQ(s->UseMonoColor, 1);
         }},
        {"UsePenTable", u"UsePenTable", Bool(VARIANT_TRUE),
         [](auto* f, auto* s) {
             EXPECT_EQ(f->UsePenTable, 1);
             EXPECT_EQ(s->UsePenTable, 1);
         }},
        {"UseLineWeights", u"UseLineWeights", Bool(VARIANT_TRUE),
         [](auto* f, auto* s) {
             EXPECT_EQ(f->UseLineWeights, 1);
             EXPECT_EQ(s->UseLineWeights, 1);
         }},
        {"MarkupData", u"MarkupData", Bool(VARIANT_TRUE),
         [](auto* f, auto*) { EXPECT_EQ(f->MarkupData, 1); }},
        {"PDFLargeFormat false", u"PDFLargeFormat", Bool(VARIANT_FALSE),
         [](auto* f, auto* s) {
             EXPECT_EQ(f->PDFLargeFormat, 0);
             EXPECT_EQ(s->PDFLargeFormat, 0);
         }},
        {"PDFLargeFormat as a boolean of 1", u"PDFLargeFormat", Bool(1),
         [](auto* f, auto*) { EXPECT_EQ(f->PDFLargeFormat, 0); }},
        {"UsePlotLayerSettings false", u"UsePlotLayerSettings", Bool(VARIANT_FALSE),
         [](auto* f, auto* s) {
             EXPECT_EQ(f->UsePlotLayerSettings, 0);
             EXPECT_EQ(s->UsePlotLayerSettings, 0);
         }},
    };
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own filter, because options stay in the filter for later documents;
        // with a shared one, a value left by an earlier row could make a later row pass.
        CComObject<CKvFilterSavePDF>* made = nullptr;
        ASSERT_EQ(CComObject<CKvFilterSavePDF>::CreateInstance(&made), S_OK);
        // CreateInstance returns an object with a reference count of 0, so this smart pointer
        // takes the first reference; the raw pointer stays usable while it lives.
        CComPtr<IKvFilterSave> save(made);
        CComPtr<IKvDescriptorNative> descriptor;
        ASSERT_EQ(kvhost::CreateDescriptor(true, &descriptor), S_OK);
        ASSERT_EQ(descriptor->PutAttribute(CComBSTR(c.option), c.value, 0), S_OK);
        CComPtr<IUnknown> root;
        ASSERT_EQ(save->CreateDocument(dataObject, descriptor, &root), S_OK);
        c.check(made, AsStructure(root));
        save->CloseDocument();
    }
}

TEST_F(FilterTest, WithoutTheOptionInterfaceNothingIsRead) {
    // 7 is neither the default of 1 nor the 2 stored in the descriptor, so a page count of 7
    // proves that nothing was read or reset.
    filter->Pages = 7;
    CComPtr<IKvDescriptorNative> nativeOnly;
    ASSERT_EQ(kvhost::CreateDescriptor(false, &nativeOnly), S_OK);
    ASSERT_EQ(nativeOnly->PutAttribute(CComBSTR(u"UserDPI"), Number(300.0), 0), S_OK);
    ASSERT_EQ(nativeOnly->PutAttribute(CComBSTR(u"Pages"), Int(2), 0), S_OK);
    // Covers no descriptor at all and one without the option interface. The cast is needed because
    // a bare nullptr has its own type, and the list must have a single element type.
    for (IKvDescriptorNative* descriptor : {static_cast<IKvDescriptorNative*>(nullptr), nativeOnly.p}) {
        CComPtr<IUnknown> root;
        ASSERT_EQ(filterSave->CreateDocument(dataObject, descriptor, &root), S_OK);
        EXPECT_EQ(filter->Export->pageCount, 7);
        CKvSaveStructure* s = AsStructure(root);
        EXPECT_EQ(s->UserDPI, 0.0);
        EXPECT_EQ(s->UserRotation, 0.0);
        // The descriptor is still kept by the receiver, even though no option could be read from
        // it.
        EXPECT_EQ(s->Descriptor.p, descriptor);
        EXPECT_EQ(filterSave->CloseDocument(), S_OK);
    }
}

TEST_F(FilterTest, OptionsKeepTheirValuesForTheNextDocument) {
    Option(u"MonoColor", Int(0x000000FF));
    Option(u"Pages", Int(3));
    CComPtr<IUnknown> root;
    ASSERT_EQ(Create(root), S_OK);
    ASSERT_EQ(filterSave->CloseDocument(), S_OK);
    CComPtr<IKvDescriptorNative> next;
    // This descriptor is empty, so the values checked below can come just from the filter, where
    // the first document left them.
    ASSERT_EQ(kvhost::CreateDescriptor(true, &next), S_OK);
    ASSERT_EQ(Create(root, next), S_OK);
    EXPECT_EQ(filter->Pages, 3);
    CKvSaveStructure* s = AsStructure(root);
    EXPECT_EQ(s->UseMonoColor, 1);
    EXPECT_EQ(s->MonoColor, 0x000000FFu);
    EXPECT_EQ(filterSave->CloseDocument(), S_OK);
}

TEST_F(FilterTest, ZeroResolutionAndRotationAreNotHandedDown) {
    Option(u"UserDPI", Number(0.0));
    Option(u"UserRotation", Number(0.0));
    CComPtr<IUnknown> root;
    ASSERT_EQ(Create(root), S_OK);
    EXPECT_EQ(AsStructure(root)->UserDPI, 0.0);
    // UserDPI is 0.0 without the option too, so the line above proves little by itself. An
    // unchanged scale of 1.0 and drawing not being skipped show that the zeros had no effect.
    EXPECT_EQ(AsStructure(root)->OriginalScaling, 1.0);
    EXPECT_EQ(AsStructure(root)->SkipDrawing, 0);
}

// --- the layer table --------------------------------------------------------------------------

TEST(LayerRecords, TheRecordsFollowTheEnumerationOrder) {
    FakeLayers* table = new FakeLayers();
    CComPtr<IUnknown> ref;
    ref.Attach(table);
    // The table is enumerated twice, first to count the layers and then to fill the records. One
    // list serves both rounds, which gives a size of 3 and 3 filled records.
    table->passes = {{3, 7, 5}};
    table->layers[3] = {u"Walls", 1};
    table->layers[7] = {u"Doors", 0};
    table->layers[5] = {nullptr, 4};
    LayerRecordArray records;
    ASSERT_TRUE(CKvFilterSavePDF::ReadLayerRecords(table, &records));
    EXPECT_EQ(records.size, 3) << "one record per layer of the first pass";
    ASSERT_EQ(records.filled, 3);
    EXPECT_EQ(records.records[0].number, 3);
    EXPECT_EQ(records.records[1].number, 7);
    EXPECT_EQ(records.records[2].number, 5);
    EXPECT_STREQ(records.records[0].name, "Walls");
    EXPECT_STREQ(records.records[1].name, "Doors");
    EXPECT_STREQ(records.records[2].name, "") << "a null name is empty";
    EXPECT_EQ(records.records[0].state, 1);
    EXPECT_EQ(records.records[2].state, 4);
    EXPECT_EQ(table->enumeratorCalls, 2);
    // Each layer is asked for once and in order, so the counting round takes the numbers alone and
    // does not fetch the layers.
    EXPECT_EQ(table->asked, (std::vector<LONG>{3, 7, 5}));
}

// The size is the number of items in the first pass, not the highest layer number or the number of
// different ones: {2147483647, 1} needs 2 records and five times 1 needs 5. The second pass may
// differ, and filling ends at whichever runs out first: {4, 5} then {4} gives size 2 and filled 1,
// while {1} then six numbers stops at 1, as a further record would lie past the array.
TEST(LayerRecords, TheArrayHoldsEveryLayerOfTheFirstPass) {
    struct Case {
        const char* what;
        std::vector<std::vector<LONG>> passes;
        int32_t size;
        int32_t filled;
    } cases[] = {
        {"nothing", {{}}, 0, 0},
        {"repeated numbers", {{1, 1, 1, 1, 1}}, 5, 5},
        {"negative numbers", {{-5, -3, -9}}, 3, 3},
        {"a huge layer number asks for no more room", {{2147483647, 1}}, 2, 2},
        {"a second pass with more layers stops at the size", {{1}, {1, 2, 3, 4, 5, 6}}, 1, 1},
        {"a second pass with fewer layers", {{4, 5}, {4}}, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeLayers* table = new FakeLayers();
        CComPtr<IUnknown> ref;
        ref.Attach(table);
        table->passes = c.passes;
        LayerRecordArray records;
        ASSERT_TRUE(CKvFilterSavePDF::ReadLayerRecords(table, &records));
        EXPECT_EQ(records.size, c.size);
        EXPECT_EQ(records.filled, c.filled);
    }
}

TEST(LayerRecords, ATableBeyondTheBoundGivesNoRecords) {
    struct Case {
        const char* what;
        bool endless;
        size_t layers;
        bool read;
    } cases[] = {
        {"65,536 layers are read", false, 65536, true},
        {"65,537 are too many", false, 65537, false},
        {"an enumerator without end", true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeLayers* table = new FakeLayers();
        CComPtr<IUnknown> ref;
        ref.Attach(table);
        table->endless = c.endless;
        table->passes = {std::vector<LONG>(c.layers, 1)};
        LayerRecordArray records;
        EXPECT_EQ(CKvFilterSavePDF::ReadLayerRecords(table, &records), c.read);
        EXPECT_EQ(records.tooMany, !c.read);
        EXPECT_EQ(records.size, c.read ? int32_t(c.layers) : 0);
        if (c.endless) {
            EXPECT_EQ(table->nextCalls, 65537) << "the first pass stops one item past the bound";
            EXPECT_EQ(table->enumeratorCalls, 1) << "no second pass";
        }
    }
}

TEST_F(FilterTest, ALayerTableWithoutEndRefusesTheDocumentAndChangesNothing) {
    FakeLayers* table = new FakeLayers();
    CComPtr<IUnknown> ref;
    ref.Attach(table);
    table->endless = true;
    Option(u"Pages", Int(5));
    Option(u"KeepDrawColors", Bool(VARIANT_TRUE));
    Option(u"Layers", Object(ref));
    CComPtr<IUnknown> root;
    EXPECT_EQ(Create(root), E_INVALIDARG);
    EXPECT_EQ(root, nullptr) << "the host gets no receiver";
    EXPECT_EQ(filter->Export, nullptr) << "no document was begun";
    EXPECT_EQ(filter->Pages, 1) << "the options are as they were";
    EXPECT_EQ(filter->KeepDrawColors, 0);
    EXPECT_EQ(filterSave->CloseDocument(), S_OK);
    EXPECT_TRUE(Written().empty());
    EXPECT_TRUE(TempFiles().empty());
}

TEST(LayerRecords, ATableThatCannotBeEnumeratedGivesNoRecords) {
    FakeLayers* table = new FakeLayers();
    CComPtr<IUnknown> ref;
    ref.Attach(table);
    table->failEnumerator = true;
    LayerRecordArray records;
    // An enumeration that fails returns false and leaves no array, in contrast to an empty table,
    // which succeeds with a size of 0. Callers can tell the two apart by the result.
    EXPECT_FALSE(CKvFilterSavePDF::ReadLayerRecords(table, &records));
    EXPECT_EQ(records.records, nullptr);
    CComPtr<IUnknown> plain;
    plain.Attach(new PlainObject());
    EXPECT_FALSE(CKvFilterSavePDF::ReadLayerRecords(plain, &records)) << "no layer table";
}

TEST(LayerRecords, AnEnumeratorWithoutItsInterfaceDeliversNothing) {
    FakeLayers* table = new FakeLayers();
    CComPtr<IUnknown> ref;
    ref.Attach(table);
    table->plainEnumerator = true;
    LayerRecordArray records;
    // An enumerator that lacks the expected interface counts as an empty one: the call succeeds
    // with no records, unlike the failing enumerator above.
    ASSERT_TRUE(CKvFilterSavePDF::ReadLayerRecords(table, &records));
    EXPECT_EQ(records.size, 0);
    EXPECT_EQ(records.filled, 0);
}

// The field has 80 bytes, one of them for the terminator, so 79 bytes of a name fit: 79 letters
// stay whole, 80 lose one. The limit applies to converted bytes; the accented letter becomes the
// single byte E9, which presumes that the thread's code page is Windows-1252.
TEST(LayerRecords, LongNamesAreCutToTheField) {
    struct Case {
        const char* what;
        std::u16string name;
        std::string expected;
    } cases[] = {
        {"79 bytes stay whole", std::u16string(79, u'a'), std::string(79, 'a')},
        {"80 bytes lose the last", std::u16string(80, u'b'), std::string(79, 'b')},
        {"a long name", std::u16string(300, u'c'), std::string(79, 'c')},
        {"Windows-1252 letters", std::u16string(100, u'\u00E9'), std::string(79, '\xE9')},
        {"an empty name", u"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char field[80];
        // With the field full of 'x', a missing terminator would show, because the string read
        // back would run on into the filler; the empty name depends on this most.
        std::memset(field, 'x', sizeof(field));
        CKvFilterSavePDF::CopyLayerName(field, c.name.c_str());
        EXPECT_EQ(std::string(field), c.expected);
    }
}

TEST(LayerRecords, ACutNeverSplitsASurrogatePair) {
    // 78 letters and a character outside the basic plane: the pair converts whole or not at all.
    std::u16string name(78, u'a');
    // The character takes two UTF-16 units, so the name has 78 + 2 + 1 = 81 units. A plain cut
    // after 79 units would fall between the halves of the pair.
    name += u"\U0001F600z";
    char field[80];
    CKvFilterSavePDF::CopyLayerName(field, name.c_str());
    const std::string cut(field);
    ASSERT_GE(cut.size(), 78u);
    ASSERT_LE(cut.size(), 79u);
    EXPECT_EQ(cut.substr(0, 78), std::string(78, 'a'));
    // Two outcomes are accepted: 78 bytes when the pair was dropped, or 79 when a replacement took
    // the last place. That replacement is '?', as the code page has no such character.
    if (cut.size() == 79) {
        EXPECT_EQ(cut[78], '?');
    }
    CComBSTR full(name.c_str());
    // The reference conversion uses the same code page without a length limit. A lone half of the
    // pair converted by itself could give a byte that the whole name does not have at that place.
    CW2A whole(full, CP_THREAD_ACP);
    EXPECT_EQ(std::string(whole).compare(0, cut.size(), cut), 0) << "the cut is a prefix of the whole name";
}

TEST_F(FilterTest, TheLayerTableReachesTheBackEnd) {
    FakeLayers* table = new FakeLayers();
    CComPtr<IUnknown> ref;
    ref.Attach(table);
    table->passes = {{3, 7, 5}};
    table->layers[3] = {u"Walls", 1};
    table->layers[7] = {u"Doors", 2};
    table->layers[5] = {u"Text", 3};
    Option(u"Layers", Object(table));
    CComPtr<IUnknown> root;
    ASSERT_EQ(Create(root), S_OK);
    CExport* e = filter->Export;
    ASSERT_EQ(e->layerCount, 3);
    EXPECT_EQ(e->layers[0].number, 3);
    EXPECT_EQ(e->layers[1].number, 7);
    EXPECT_EQ(e->layers[2].number, 5);
    EXPECT_STREQ(e->layers[1].name, "Doors");
    EXPECT_EQ(e->layers[2].state, 3);
    // The layers are created in enumeration order, not by number. Their states are 1, 2 and 3, but
    // the three numeric arguments stay the same, so the state has no influence on this call.
    EXPECT_EQ(
        CallsStartingWith("pdfCreateOCGA"),
        (std::vector<std::string>{"pdfCreateOCGA(\"Walls\", 1, 1, 8)", "pdfCreateOCGA(\"Doors\", 1, 1, 8)",
                                  "pdfCreateOCGA(\"Text\", 1, 1, 8)"}));
}

TEST_F(FilterTest, LayersAreNotAskedForWhenTheSettingsKeepThemOut) {
    struct Case {
        const char* what;
        BOOL layers;
        int standard;
    } cases[] = {{"PDF/A-1b", 1, 1}, {"layers off", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeLayers* table = new FakeLayers();
        CComPtr<IUnknown> ref;
        ref.Attach(table);
        table->passes = {{1, 2}};
        CComPtr<IKvDescriptorNative> descriptor;
        ASSERT_EQ(kvhost::CreateDescriptor(true, &descriptor), S_OK);
        ASSERT_EQ(descriptor->PutAttribute(CComBSTR(u"Layers"), Object(table), 0), S_OK);
        // Both settings are written in each case because the filter is shared; otherwise the
        // standard of the first case would still keep layers out in the second.
        filter->PDFLayers = c.layers;
        filter->PDFStandard = c.standard;
        CComPtr<IUnknown> root;
        ASSERT_EQ(Create(root, descriptor), S_OK);
        // Zero enumerations shows that the table is not touched at all, which is more than having
        // its records thrown away later.
        EXPECT_EQ(table->enumeratorCalls, 0);
        EXPECT_EQ(filter->Export->layerCount, 0);
        filterSave->CloseDocument();
    }
}

TEST_F(FilterTest, AnEmptyLayerTableHandsOverNoLayers) {
    FakeLayers* table = new FakeLayers();
    CComPtr<IUnknown> ref;
    ref.Attach(table);
    Option(u"Layers", Object(table));
    CComPtr<IUnknown> root;
    ASSERT_EQ(Create(root), S_OK);
    // The second pass runs even when the first has counted nothing, and an empty table is no error
    // for CreateDocument.
    EXPECT_EQ(table->enumeratorCalls, 2);
    EXPECT_EQ(filter->Export->layerCount, 0);
    EXPECT_EQ(CountCalls("pdfCreateOCGA"), 0);
}

TEST_F(FilterTest, ALayersValueThatIsNoObjectIsNotUsed) {
    // The integer matters most: a variant keeps numbers and pointers in the same storage, so using
    // 12345 without checking the type would mean following it as an address.
    for (const CComVariant& value : {Int(12345), CComVariant(u"Layers"), Number(1.0)}) {
        CComPtr<IKvDescriptorNative> descriptor;
        ASSERT_EQ(kvhost::CreateDescriptor(true, &descriptor), S_OK);
        ASSERT_EQ(descriptor->PutAttribute(CComBSTR(u"Layers"), value, 0), S_OK);
        ASSERT_EQ(descriptor->PutAttribute(CComBSTR(u"CustomProperties"), value, 0), S_OK);
        CComPtr<IUnknown> root;
        ASSERT_EQ(Create(root, descriptor), S_OK);
        EXPECT_EQ(filter->Export->layerCount, 0);
        EXPECT_EQ(filter->Export->customProperties.GetSize(), 0);
        filterSave->CloseDocument();
    }
}

// --- custom properties -------------------------------------------------------------------

TEST_F(FilterTest, CustomPropertiesReachTheBackEndInOrder) {
    FakeAttributes* properties = new FakeAttributes();
    CComPtr<IUnknown> ref;
    ref.Attach(properties);
    // Two of the five names must drop out: "Missing" has no value and 7 is not a string. The other
    // three close up without gaps, so "Sheet", fourth in the list, is found at index 1.
    properties->items = {CComVariant(u"Title"), CComVariant(u"Missing"), Int(7), CComVariant(u"Sheet"),
                         CComVariant(u"Caf\u00E9")};
    properties->values = {{u"Title", CComVariant(u"Ground floor")},
                          {u"Sheet", Int(42)},
                          {u"Caf\u00E9", CComVariant(u"cr\u00E8me")}};
    Option(u"CustomProperties", Object(properties));
    CComPtr<IUnknown> root;
    ASSERT_EQ(Create(root), S_OK);
    // The reference points into the back end and is valid just while the document is open.
    const auto& map = filter->Export->customProperties;
    ASSERT_EQ(map.GetSize(), 3);
    EXPECT_STREQ(map.GetKeyAt(0), "Title");
    EXPECT_STREQ(map.GetValueAt(0), "Ground floor");
    EXPECT_STREQ(map.GetKeyAt(1), "Sheet");
    EXPECT_STREQ(map.GetValueAt(1), "42") << "a value that is no string is turned into one";
    EXPECT_STREQ(map.GetKeyAt(2), "Caf\xE9") << "names and values in the thread's ANSI code page";
    EXPECT_STREQ(map.GetValueAt(2), "cr\xE8me");
}

TEST_F(FilterTest, CustomPropertiesFromTheHostsAttributeObject) {
    // Uses the host's attribute object in place of the fake, so the reading is also tested against
    // an enumeration that the test did not script; the order in which the properties were put is
    // expected to survive.
    CComPtr<IKvAttribute> properties;
    ASSERT_EQ(kvhost::CreateAttributes(&properties), S_OK);
    ASSERT_EQ(properties->PutAttribute(CComBSTR(u"Author"), CComVariant(u"J. Novak"), 0), S_OK);
    ASSERT_EQ(properties->PutAttribute(CComBSTR(u"Project"), CComVariant(u"Bridge"), 0), S_OK);
    Option(u"CustomProperties", Object(properties));
    CComPtr<IUnknown> root;
    ASSERT_EQ(Create(root), S_OK);
    const auto& map = filter->Export->customProperties;
    ASSERT_EQ(map.GetSize(), 2);
    EXPECT_STREQ(map.GetKeyAt(0), "Author");
    EXPECT_STREQ(map.GetValueAt(1), "Bridge");
}

} // namespace
