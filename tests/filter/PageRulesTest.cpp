// Pages: the first container ends nothing, each later container within the page limit ends
// the page before it, containers beyond the limit are skipped with all their blocks, and the
// first block of a container begins its page. Driven through the filter's interfaces; the
// recording stand-in of the PDF library shows which pages were begun and ended.
#include "FilterTestSupport.h"

namespace {

using namespace filtertest;

// Each test begins a document with Begin, adds containers with Page and compares the number of
// pdfAppend and pdfEndPage calls with the fields of the filter and its levels. The counts run from
// the last rec::Clear. Begin clears the record once the root and contents levels exist, so each
// test counts from zero.
class PageRules : public FilterTest {
protected:
    CComPtr<IUnknown> root, contents;

    // Begins a document with a page limit and a contents level under the root.
    void Begin(int pages) {
        Option(u"Pages", Int(pages));
        ASSERT_EQ(Create(root), S_OK);
        ASSERT_EQ(Make(root, KV_CONTENTS, contents), S_OK);
        rec::Clear();
    }

    // A container with a media box and the given blocks; returns the container's level.
    CComPtr<IUnknown> Page(std::initializer_list<KV_OBJECT_TYPE> blocks, double width = 612.0,
                           double height = 792.0) {
        CComPtr<IUnknown> container;
        // ASSERT macros return without a value, so a helper with a result has to use EXPECT.
        EXPECT_EQ(Make(contents, KV_CONTAINER, container), S_OK);
        // The host's maxima are inclusive: a width of 612 is given as a maximum of 611 and comes
        // back as 612 in pdfSetBBox.
        PutMediaBox(container, 0.0, 0.0, width - 1.0, height - 1.0);
        for (KV_OBJECT_TYPE type : blocks) {
            CComPtr<IUnknown> block;
            // Making the block is what begins the page; nothing has to be drawn into it.
            EXPECT_EQ(Make(container, type, block), S_OK);
        }
        return container;
    }

    int Begun() const { return CountCalls("pdfAppend"); }
    int Ended() const { return CountCalls("pdfEndPage"); }
};

TEST_F(PageRules, PageLimitTwoWithFourContainers) {
    Begin(2);
    CComPtr<IUnknown> first = Page({KV_VECTOR_BLOCK});
    EXPECT_EQ(Begun(), 1);
    EXPECT_EQ(Ended(), 0);
    CComPtr<IUnknown> second = Page({KV_VECTOR_BLOCK});
    EXPECT_EQ(Begun(), 2);
    EXPECT_EQ(Ended(), 1) << "the second container ends the first page";
    CComPtr<IUnknown> third = Page({KV_VECTOR_BLOCK, KV_RASTER_BLOCK});
    CComPtr<IUnknown> fourth = Page({KV_VECTOR_BLOCKD});
    EXPECT_EQ(Begun(), 2);
    EXPECT_EQ(Ended(), 1) << "skipped containers end nothing";
    // The first container leaves the counter at 0 and each later one adds 1, skipped or not: 0, 1,
    // 2, 3. With a limit of 2 the containers at 0 and 1 are drawn.
    EXPECT_EQ(filter->PageCounter, 3);
    EXPECT_EQ(AsStructure(first)->SkipDrawing, 0);
    EXPECT_EQ(AsStructure(second)->SkipDrawing, 0);
    EXPECT_EQ(AsStructure(third)->SkipDrawing, 1);
    EXPECT_EQ(AsStructure(fourth)->SkipDrawing, 1);
    EXPECT_EQ(AsStructure(contents)->SkipDrawing, 1) << "the contents level stays skipped";
    EXPECT_EQ(filterSave->CloseDocument(), S_OK);
    EXPECT_EQ(Ended(), 2) << "CloseDocument ends the last page drawn";
}

TEST_F(PageRules, PageLimitOneOrZeroDrawsOnePage) {
    // The first container is drawn without being counted, so a limit of 0 gives one page just as 1
    // does.
    for (int limit : {1, 0}) {
        SCOPED_TRACE(limit);
        Begin(limit);
        Page({KV_VECTOR_BLOCK});
        CComPtr<IUnknown> second = Page({KV_VECTOR_BLOCK, KV_RASTER_BLOCK});
        CComPtr<IUnknown> third = Page({KV_VECTOR_BLOCK});
        EXPECT_EQ(Begun(), 1);
        EXPECT_EQ(Ended(), 0) << "no page is ended before CloseDocument";
        EXPECT_EQ(AsStructure(second)->SkipDrawing, 1);
        EXPECT_EQ(AsStructure(third)->SkipDrawing, 1);
        EXPECT_EQ(filterSave->CloseDocument(), S_OK);
        EXPECT_EQ(Ended(), 1);
    }
}

TEST_F(PageRules, BlocksOfASkippedContainerGetTheSkipState) {
    Begin(1);
    Page({KV_VECTOR_BLOCK});
    // Made without blocks, so that the test holds its own references to the three kinds and can
    // read the state of each.
    CComPtr<IUnknown> skipped = Page({});
    CComPtr<IUnknown> raster, vector, vectorD;
    ASSERT_EQ(Make(skipped, KV_RASTER_BLOCK, raster), S_OK);
    ASSERT_EQ(Make(skipped, KV_VECTOR_BLOCK, vector), S_OK);
    ASSERT_EQ(Make(skipped, KV_VECTOR_BLOCKD, vectorD), S_OK);
    EXPECT_EQ(AsRaster(raster)->SkipDrawing, 1);
    EXPECT_EQ(AsVector(vector)->SkipDrawing, 1);
    EXPECT_EQ(AsVectorD(vectorD)->SkipDrawing, 1);
    EXPECT_EQ(AsStructure(skipped)->PageBegun, 0) << "a skipped level begins no page";
}

TEST_F(PageRules, TwoBlocksOfOneContainerDrawOnOnePage) {
    Begin(3);
    // The raster block begins the page and leaves PageBegun at 1, so the vector block after it
    // joins that page.
    CComPtr<IUnknown> first = Page({KV_RASTER_BLOCK, KV_VECTOR_BLOCK});
    EXPECT_EQ(Begun(), 1) << "only the raster block begins the page";
    EXPECT_EQ(AsStructure(first)->PageBegun, 1);
    Page({KV_VECTOR_BLOCK});
    EXPECT_EQ(Begun(), 2) << "the next container begins the next page";
    EXPECT_EQ(Ended(), 1);
    // The later container keeps the page box of the first.
    const auto boxes = CallsStartingWith("pdfSetBBox");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], boxes[1]);
}

TEST_F(PageRules, NodeIdMakesTheNextBlockComputeANewBox) {
    Begin(3);
    Page({KV_VECTOR_BLOCK}, 612.0, 792.0);
    CComPtr<IUnknown> second;
    ASSERT_EQ(Make(contents, KV_CONTAINER, second), S_OK);
    // This box of 842 x 595 differs from the kept one, so the second pdfSetBBox shows whether it
    // was used: it still reads 612 x 792.
    PutMediaBox(second, 0.0, 0.0, 841.0, 594.0);
    Put(second, u"nodeid", Int(1)); // not the attribute: the name is matched exactly
    CComPtr<IUnknown> block;
    ASSERT_EQ(Make(second, KV_VECTOR_BLOCK, block), S_OK);
    CComPtr<IUnknown> third;
    ASSERT_EQ(Make(contents, KV_CONTAINER, third), S_OK);
    PutMediaBox(third, 0.0, 0.0, 841.0, 594.0);
    // The attribute has to be there before the block is made, because the block sets up the page.
    Put(third, u"NodeID", Int(1));
    ASSERT_EQ(Make(third, KV_VECTOR_BLOCK, block), S_OK);
    EXPECT_EQ(CallsStartingWith("pdfSetBBox"),
              (std::vector<std::string>{"pdfSetBBox(4, 0, 0, 612, 792)", "pdfSetBBox(4, 0, 0, 612, 792)",
                                        "pdfSetBBox(4, 0, 0, 842, 595)"}));
}

TEST_F(PageRules, DocumentAndContentsLevelsMakeTheNextBlockComputeANewBox) {
    for (KV_OBJECT_TYPE level : {KV_DOCUMENT, KV_CONTENTS}) {
        SCOPED_TRACE(level);
        Begin(5);
        Page({KV_VECTOR_BLOCK}, 612.0, 792.0);
        // Replaces contents, so the next Page call makes its container under the new level.
        ASSERT_EQ(Make(root, level, contents), S_OK);
        EXPECT_EQ(filter->Export->pageBoxKnown, 0);
        Page({KV_VECTOR_BLOCK}, 300.0, 200.0);
        EXPECT_EQ(CallsStartingWith("pdfSetBBox").back(), "pdfSetBBox(4, 0, 0, 300, 200)");
        filterSave->CloseDocument();
    }
}

TEST_F(PageRules, ASecondDocumentWritesUpToItsOwnLimit) {
    Begin(2);
    Page({KV_VECTOR_BLOCK});
    Page({KV_VECTOR_BLOCK});
    Page({KV_VECTOR_BLOCK});
    ASSERT_EQ(filterSave->CloseDocument(), S_OK);
    contents.Release();
    root.Release();
    Begin(2);
    // The third container of the first document left the counter at 2. Carried over, it would
    // already stand at this document's limit.
    EXPECT_EQ(filter->PageCounter, 0);
    Page({KV_VECTOR_BLOCK});
    Page({KV_VECTOR_BLOCK});
    EXPECT_EQ(Begun(), 2);
}

TEST_F(PageRules, LevelsOfAClosedDocumentMakeNothing) {
    Begin(5);
    CComPtr<IUnknown> page = Page({KV_VECTOR_BLOCK});
    ASSERT_EQ(filterSave->CloseDocument(), S_OK);
    rec::Clear();
    CComPtr<IUnknown> made;
    for (KV_OBJECT_TYPE type : {KV_CONTAINER, KV_CONTENTS}) {
        EXPECT_EQ(Make(contents, type, made), E_FAIL);
    }
    EXPECT_EQ(Make(page, KV_VECTOR_BLOCK, made), E_FAIL);
    // A level of the closed document still accepts attributes; what it refuses is making objects.
    EXPECT_EQ(Put(page, u"NodeID", Int(1)), S_OK);
    EXPECT_FALSE(made);
    // Also when the next document is open.
    CComPtr<IUnknown> next;
    ASSERT_EQ(Create(next), S_OK);
    EXPECT_EQ(Make(contents, KV_CONTAINER, made), E_FAIL);
    // The refused container has not used up the first page of the new document.
    EXPECT_EQ(filter->FirstPagePending, 1);
    EXPECT_EQ(filterSave->CloseDocument(), S_OK);
}

TEST_F(PageRules, ANullOutputChangesNoPage) {
    Begin(2);
    Page({KV_VECTOR_BLOCK});
    CComQIPtr<IKvSaveStructure> s(contents);
    CComVariant index;
    // The refusal has to come before the page bookkeeping: an accepted container would raise
    // PageCounter to 1 and end the first page.
    EXPECT_EQ(s->CreateObject(KV_CONTAINER, index, nullptr, nullptr), E_POINTER);
    EXPECT_EQ(filter->PageCounter, 0);
    EXPECT_EQ(Ended(), 0);
    CComPtr<IUnknown> page;
    ASSERT_EQ(Make(contents, KV_CONTAINER, page), S_OK);
    CComQIPtr<IKvSaveStructure> p(page);
    EXPECT_EQ(p->CreateObject(KV_VECTOR_BLOCK, index, nullptr, nullptr), E_POINTER);
    // The same holds for a block: a refused one leaves the page to be begun by the next.
    EXPECT_EQ(AsStructure(page)->PageBegun, 0);
    EXPECT_EQ(Begun(), 1);
}

} // namespace
