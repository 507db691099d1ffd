// The receivers' attributes: colours with near-white substitution and the mono colour, pens
// from the host's pen table, widths, weights, styles, dashes, draw modes, transparency, layers
// and fill patterns.
#include "VectorTestSupport.h"

#include <climits>
#include <cstring>

namespace kvtest {
namespace {

// Each test runs once for every receiver type in Twins. kInteger tells the integer twin from the
// double twin where their expected results differ, and backEnd records the calls a receiver sends,
// in order.
template <class R> using AttributesTest = TwinTest<R>;
TYPED_TEST_SUITE(AttributesTest, Twins);

// Near-white colours turn black unless the block keeps its colours or is a markup block.
TYPED_TEST(AttributesTest, NearWhiteColoursTurnBlack) {
    struct Case {
        const char* what;
        BOOL keep;
        bool markup;
        LONG r, g, b;
        const char* sent; // the components the back end gets
    };
    // The distance from white is the sum of the absolute differences from 255, and a colour turns
    // black below 15: 251 three times gives 4 + 4 + 4 = 12, while 250 three times gives exactly 15
    // and passes. The full LONG is measured but only the low byte is sent, so 511 is 256 away from
    // white, is kept, and goes out as 255.
    const Case cases[] = {
        {"distance 12", 0, false, 251, 251, 251, "0, 0, 0"},
        {"white", 0, false, 255, 255, 255, "0, 0, 0"},
        {"distance 14", 0, false, 255, 241, 255, "0, 0, 0"},
        {"distance exactly 15", 0, false, 250, 250, 250, "250, 250, 250"},
        {"kept by the option", 1, false, 251, 251, 251, "251, 251, 251"},
        {"kept in a markup block", 0, true, 251, 251, 251, "251, 251, 251"},
        {"a component above 255 sends its low byte", 0, false, 256, 10, 20, "0, 10, 20"},
        {"a component above 255 counts in full", 0, false, 256 + 255, 255, 255, "255, 255, 255"},
        {"a negative component counts in full", 0, false, -1, 255, 255, "255, 255, 255"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BlockOptions o;
        o.keepDrawColors = c.keep;
        auto* v = this->Make(o);
        if (c.markup) {
            v->PutAttribute(CComBSTR(u"BlockName"), Text(u"Kestrovan Markup Data"));
            // Drops whatever setting the block name recorded, so that the comparison below sees
            // the two colour calls alone.
            this->backEnd.Clear();
        }
        EXPECT_EQ(DrawColor(v, c.r, c.g, c.b), S_OK);
        EXPECT_EQ(FillColor(v, c.r, c.g, c.b), S_OK);
        EXPECT_TRUE(CallsAre(this->backEnd, {std::string("SetStrokeColor(") + c.sent + ")",
                                             std::string("SetFillColor(") + c.sent + ")"}));
    }
}

TYPED_TEST(AttributesTest, WhiteColourMethods) {
    auto* v = this->Make();
    EXPECT_EQ(WhiteDrawColor(v), S_OK);
    EXPECT_EQ(WhiteFillColor(v), S_OK);
    // Both twins return S_OK for both methods, but the double twin sends nothing for the white
    // draw colour.
    if (TestFixture::kInteger)
        EXPECT_TRUE(
            CallsAre(this->backEnd, {"SetStrokeColor(255, 255, 255)", "SetFillColor(255, 255, 255)"}));
    else
        EXPECT_TRUE(CallsAre(this->backEnd, {"SetFillColor(255, 255, 255)"}));
}

// A monochrome export sends its colour once per block, at the block's first colour call.
TYPED_TEST(AttributesTest, MonoColourIsSentOncePerBlock) {
    FakePenTable* pens = new FakePenTable;
    CComPtr<IKvPenTable> pensRef;
    // Attach takes over the reference the new object starts with and adds none, so the CComPtr
    // releases the table when the test ends. The raw pointer stays usable until then for setting
    // up pens and reading queries.
    pensRef.Attach(pens);
    pens->pens[1] = {0.5, 0x00FF00};
    BlockOptions o;
    o.useMonoColor = 1;
    // Colours are packed with red in the low byte, so 0x0000FF is expected below as (255, 0, 0).
    o.monoColor = 0x0000FF;
    o.usePenTable = 1;
    o.penTable = pens;
    auto* v = this->Make(o);
    // This first colour call sends the mono colour for stroke and fill together, whatever its own
    // components are. The next two colour calls then send nothing, the pen adds only its width of
    // 0.5 * 72 = 36, and the white fill still goes through.
    DrawColor(v, 0, 0, 255);
    FillColor(v, 0, 255, 0);
    DrawColor(v, 251, 251, 251);
    v->AppendPen(1);
    WhiteFillColor(v);
    EXPECT_TRUE(CallsAre(this->backEnd, {"SetStrokeColor(255, 0, 0)", "SetFillColor(255, 0, 0)",
                                         "SetLineWidth(36)", "SetFillColor(255, 255, 255)"}));
    EXPECT_EQ(this->Receiver()->PenColor, -1) << "a pen takes no colour in a monochrome export";

    // The next block sends it again, first at a fill colour.
    v = this->Make(o);
    FillColor(v, 1, 2, 3);
    DrawColor(v, 1, 2, 3);
    // Only the second block's calls are listed: Make leaves no earlier calls in the recorder.
    EXPECT_TRUE(CallsAre(this->backEnd, {"SetStrokeColor(255, 0, 0)", "SetFillColor(255, 0, 0)"}));
}

TYPED_TEST(AttributesTest, PenColourOverridesDrawAndFillColours) {
    FakePenTable* pens = new FakePenTable;
    CComPtr<IKvPenTable> pensRef;
    pensRef.Attach(pens);
    pens->pens[1] = {0.5, 0x00FF00};
    // A width of -1.0 and a colour of -1 mean that the pen defines neither, so AppendPen falls
    // back to the last line width and the draw colour.
    pens->pens[2] = {-1.0, -1};
    BlockOptions o;
    o.usePenTable = 1;
    o.penTable = pens;
    auto* v = this->Make(o);
    v->AppendPen(1);
    EXPECT_TRUE(CallsAre(this->backEnd,
                         {"SetLineWidth(36)", "SetStrokeColor(0, 255, 0)", "SetFillColor(0, 255, 0)"}));
    this->backEnd.Clear();
    DrawColor(v, 0, 0, 255); // remembered, not sent
    FillColor(v, 10, 20, 30);
    EXPECT_TRUE(CallsAre(this->backEnd, {}));
    // Without a colour of its own the pen brings back the draw colour that was held back, for
    // stroke and fill alike; the fill colour (10, 20, 30) does not return. The width is 0 because
    // no AppendLineWidth came before.
    v->AppendPen(2);
    EXPECT_TRUE(
        CallsAre(this->backEnd, {"SetLineWidth(0)", "SetStrokeColor(0, 0, 255)", "SetFillColor(0, 0, 255)"}));
    DrawColor(v, 1, 2, 3);
    EXPECT_EQ(this->backEnd.calls.back().Text(), "SetStrokeColor(1, 2, 3)") << "no pen colour any more";
}

// The draw colour of a suppressed stroke is remembered only while a pen colour stands in for it.
TYPED_TEST(AttributesTest, SuppressedDrawColourIsRememberedOnlyUnderAPenColour) {
    FakePenTable* pens = new FakePenTable;
    CComPtr<IKvPenTable> pensRef;
    pensRef.Attach(pens);
    pens->pens[1] = {0.5, 0x00FF00};
    pens->pens[2] = {-1.0, -1};
    FakeLayers* layers = new FakeLayers;
    CComPtr<IKvLayers> layersRef;
    layersRef.Attach(layers);
    layers->layers[1].visible = VARIANT_FALSE;
    layers->layers[2].visible = VARIANT_TRUE;
    BlockOptions o;
    o.usePenTable = 1;
    o.penTable = pens;
    o.layers = layers;
    // With the plot settings off, visibility alone decides whether a layer suppresses drawing.
    o.usePlotLayerSettings = 0;
    for (bool underPen : {false, true}) {
        SCOPED_TRACE(underPen ? "under a pen colour" : "without a pen colour");
        auto* v = this->Make(o);
        DrawColor(v, 10, 20, 30);
        if (underPen)
            v->AppendPen(1);
        v->AppendLayer(1); // hidden
        // Drawing is suppressed at this point. Whether this colour was kept shows only later, when
        // pen 2, which has no colour, falls back to the remembered draw colour.
        DrawColor(v, 0, 0, 255);
        v->AppendLayer(2);
        this->backEnd.Clear();
        v->AppendPen(2);
        // Call 0 is the pen's SetLineWidth, so the stroke colour is call 1. Without a pen colour
        // the suppressed (0, 0, 255) was dropped and the earlier (10, 20, 30) is still the draw
        // colour.
        EXPECT_EQ(this->backEnd.calls.at(1).Text(),
                  underPen ? "SetStrokeColor(0, 0, 255)" : "SetStrokeColor(10, 20, 30)");
    }
}

// Pen widths are inches or millimetres at the back end's points per inch.
TYPED_TEST(AttributesTest, PenWidths) {
    FakePenTable* pens = new FakePenTable;
    CComPtr<IKvPenTable> pensRef;
    pensRef.Attach(pens);
    pens->pens[1] = {0.5, 0x102030};
    pens->pens[2] = {-1.0, 0x102030};
    pens->pens[3] = {0.0, 0x102030};
    struct Case {
        const char* what;
        LONG pen;
        BOOL millimetres;
        int32_t pointsPerInch;
        double width;
    };
    // Inches are multiplied by the points per inch, 0.5 * 72 = 36; millimetres are first divided
    // by 25.4, 0.5 / 25.4 * 72 = about 1.42. A width of 0 is a real width and is sent as 0; only a
    // negative or unanswered one falls back to the last line width.
    const Case cases[] = {
        {"inches", 1, 0, 72, 36.0},
        {"millimetres", 1, 1, 72, 0.5 / 25.4 * 72},
        {"inches in a user unit", 1, 0, 18, 9.0},
        {"millimetres in a user unit", 1, 1, 18, 0.5 / 25.4 * 18},
        {"no width: the last AppendLineWidth", 2, 0, 72, 2.0},
        {"width 0", 3, 0, 72, 0.0},
        {"an unknown pen", 9, 0, 72, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BlockOptions o;
        o.usePenTable = 1;
        o.penTable = pens;
        o.penMeasurement = c.millimetres;
        this->backEnd.pointsPerInch = c.pointsPerInch;
        // The scale divides AppendLineWidth's value, 20 / 10 = 2, which is the fallback width
        // expected above. Pen widths ignore it: 0.5 inch stays 36 and does not become 3.6.
        this->backEnd.scale = 10.0;
        auto* v = this->Make(o);
        v->AppendLineWidth(20);
        this->backEnd.Clear();
        pens->queries.clear();
        EXPECT_EQ(v->AppendPen(c.pen), S_OK);
        ASSERT_EQ(this->backEnd.calls.size(), 3u) << this->backEnd.Text();
        EXPECT_EQ(this->backEnd.calls[0].name, "SetLineWidth");
        EXPECT_DOUBLE_EQ(this->backEnd.calls[0].args[0], c.width);
        EXPECT_EQ(this->backEnd.calls[1].name, "SetStrokeColor");
        EXPECT_EQ(this->Receiver()->LineWidth, this->backEnd.calls[0].args[0]);
        ASSERT_EQ(pens->queries.size(), 1u);
        EXPECT_EQ(pens->queries[0].number, c.pen);
        // The values the table finds in its out parameters on entry. Since width and colour start
        // at -1, a pen the table does not know reads like one that defines neither.
        EXPECT_EQ(pens->queries[0].reserved, -1);
        EXPECT_EQ(pens->queries[0].width, -1.0);
        EXPECT_EQ(pens->queries[0].color, -1);
    }
}

TYPED_TEST(AttributesTest, UnknownPenStrokesAndFillsWithTheDrawColour) {
    FakePenTable* pens = new FakePenTable;
    CComPtr<IKvPenTable> pensRef;
    pensRef.Attach(pens);
    BlockOptions o;
    o.usePenTable = 1;
    o.penTable = pens;
    auto* v = this->Make(o);
    v->AppendPen(9); // before any colour: black
    DrawColor(v, 1, 2, 3);
    // Only the second AppendPen is compared. It uses the draw colour set in between for the fill
    // as well, and width 0 because no line width was ever given.
    this->backEnd.Clear();
    v->AppendPen(9);
    EXPECT_TRUE(
        CallsAre(this->backEnd, {"SetLineWidth(0)", "SetStrokeColor(1, 2, 3)", "SetFillColor(1, 2, 3)"}));
}

TYPED_TEST(AttributesTest, PensNeedTheOptionAndATable) {
    FakePenTable* pens = new FakePenTable;
    CComPtr<IKvPenTable> pensRef;
    pensRef.Attach(pens);
    pens->pens[1] = {0.5, 0x00FF00};
    BlockOptions o;
    o.penTable = pens;
    // First the table without the option, then the option without a table. The empty query list at
    // the end shows that the table was not even asked.
    this->Make(o)->AppendPen(1);
    o.usePenTable = 1;
    o.penTable = nullptr;
    this->Make(o)->AppendPen(1);
    EXPECT_TRUE(CallsAre(this->backEnd, {}));
    EXPECT_TRUE(pens->queries.empty());
}

TYPED_TEST(AttributesTest, LineWidthsAreScaled) {
    struct Case {
        typename TestFixture::Coord width;
        double scale;
        const char* sent;
    };
    // The width is divided by the scale and negative widths become 0. The division keeps its
    // fraction in the integer twin too: 3 / 2 is sent as 1.5.
    const Case cases[] = {
        {20, 10.0, "SetLineWidth(2)"},
        {-5, 10.0, "SetLineWidth(0)"},
        {3, 2.0, "SetLineWidth(1.5)"},
        {0, 4.0, "SetLineWidth(0)"},
    };
    for (const Case& c : cases) {
        this->backEnd.scale = c.scale;
        auto* v = this->Make();
        EXPECT_EQ(v->AppendLineWidth(c.width), S_OK);
        EXPECT_TRUE(CallsAre(this->backEnd, {c.sent}));
        // AppendLineWidth sets the current width and the default one together; the default is what
        // a pen without a width returns to.
        EXPECT_EQ(this->Receiver()->DefaultLineWidth, this->Receiver()->LineWidth);
    }
}

TYPED_TEST(AttributesTest, LineWidthWhileSuppressedChangesNothing) {
    FakeLayers* layers = new FakeLayers;
    CComPtr<IKvLayers> layersRef;
    layersRef.Attach(layers);
    layers->layers[1].visible = VARIANT_FALSE;
    BlockOptions o;
    o.layers = layers;
    auto* v = this->Make(o);
    v->AppendLineWidth(4);
    v->AppendLayer(1);
    // The integer twin sends SetLayer even for a hidden layer, so the recorder has to be emptied
    // after AppendLayer.
    this->backEnd.Clear();
    v->AppendLineWidth(8);
    EXPECT_TRUE(CallsAre(this->backEnd, {}));
    // The 8 is neither sent nor remembered, so a later pen without a width would still get 4.
    EXPECT_EQ(this->Receiver()->DefaultLineWidth, 4.0);
}

// Line weights are hundredths of a millimetre; each twin has its own formula.
TYPED_TEST(AttributesTest, LineWeights) {
    struct Case {
        BOOL use;
        LONG weight;
        int32_t pointsPerInch;
        double integerWidth, doubleWidth; // -1: nothing sent
    };
    // A weight of 35 is 0.35 mm, about 0.992 points at 72 points per inch. Both formulas describe
    // the same width but round in a different order, so the expected values repeat each twin's own
    // sequence of operations. Negative weights give width 0.
    const Case cases[] = {
        {1, 35, 72, 72.0 * (35 / 2540.0), 72.0 * ((35 / 100.0) / 25.4)},
        {1, 35, 18, 18.0 * (35 / 2540.0), 18.0 * ((35 / 100.0) / 25.4)},
        {1, 0, 72, 0.0, 0.0},
        {1, -35, 72, 0.0, 0.0},
        {0, 35, 72, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weight);
        BlockOptions o;
        o.useLineWeights = c.use;
        this->backEnd.pointsPerInch = c.pointsPerInch;
        auto* v = this->Make(o);
        v->AppendLineWidth(3);
        this->backEnd.Clear();
        EXPECT_EQ(v->AppendLineWeight(c.weight), S_OK);
        double width = TestFixture::kInteger ? c.integerWidth : c.doubleWidth;
        // Widths sent are never below 0 in these cases, which leaves -1 free to mark the case
        // where the option is off and nothing may be sent.
        if (width < 0) {
            EXPECT_TRUE(CallsAre(this->backEnd, {}));
            continue;
        }
        ASSERT_EQ(this->backEnd.calls.size(), 1u);
        EXPECT_EQ(this->backEnd.calls[0].name, "SetLineWidth");
        // Compared with EXPECT_EQ and not EXPECT_DOUBLE_EQ, so regrouping the arithmetic in a
        // receiver can fail this test even if the result differs only in the last bit.
        EXPECT_EQ(this->backEnd.calls[0].args[0], width) << "exactly the twin's formula";
        EXPECT_EQ(this->Receiver()->DefaultLineWidth, 3.0) << "a weight is no default width";
    }
}

TYPED_TEST(AttributesTest, LineDashesOfTheIntegerTwin) {
    struct Case {
        const char* what;
        LONG count;
        std::vector<LONG> dashes;
        bool nullList;
        HRESULT result;
        std::vector<std::string> sent;
    };
    // Each dash is divided by the scale of 10 and loses its fraction: 19 gives 1 and -19 gives -1.
    // A negative count is refused with E_OUTOFMEMORY although the list is valid.
    const Case cases[] = {
        {"scaled", 2, {100, 50}, false, S_OK, {"SetLineDash(2, 10, 5)"}},
        {"truncated toward zero", 2, {19, -19}, false, S_OK, {"SetLineDash(2, 1, -1)"}},
        {"none", 0, {}, false, S_OK, {"SetLineDash(0)"}},
        {"a negative count", -1, {100}, false, E_OUTOFMEMORY, {}},
        {"no list", 2, {}, true, E_POINTER, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        this->backEnd.scale = 10.0;
        auto* v = this->Make();
        std::vector<LONG> dashes = c.dashes;
        // data() of an empty vector may be null, which would turn the "none" case into the "no
        // list" case. The extra element guarantees a real pointer and is not counted in c.count.
        dashes.push_back(0);
        HRESULT hr = v->AppendLineDash(c.count, c.nullList ? nullptr : dashes.data());
        if (TestFixture::kInteger) {
            EXPECT_EQ(hr, c.result);
            EXPECT_TRUE(CallsAre(this->backEnd, c.sent));
        } else {
            // The double twin accepts even the negative count and the null list with S_OK.
            EXPECT_EQ(hr, S_OK);
            EXPECT_TRUE(CallsAre(this->backEnd, {})) << "the double twin sends no dashes";
        }
    }
}

TYPED_TEST(AttributesTest, StylesModesAndTransparencyPassUnchanged) {
    auto* v = this->Make();
    // Values are not checked against a range: 77 and -4 reach the back end as they are, just like
    // 3 and 9.
    v->AppendLineStyle(3);
    v->AppendLineStyle(77);
    v->AppendDrawMode(9);
    v->AppendDrawMode(-4);
    std::vector<std::string> expected = {"SetLineStyle(3)", "SetLineStyle(77)", "SetDrawMode(9)",
                                         "SetDrawMode(-4)"};
    // The branch is discarded at compile time for the integer twin, so AppendTransparency need
    // exist only in the double twin.
    if constexpr (!TestFixture::kInteger) {
        EXPECT_EQ(v->AppendTransparency(128), S_OK);
        EXPECT_EQ(v->AppendTransparency(-1), S_OK);
        expected.push_back("SetTransparency(128)");
        expected.push_back("SetTransparency(-1)");
    }
    EXPECT_TRUE(CallsAre(this->backEnd, expected));
}

// The host's layer table decides which drawing is suppressed; the twins read it differently.
TYPED_TEST(AttributesTest, Layers) {
    FakeLayers* layers = new FakeLayers;
    CComPtr<IKvLayers> layersRef;
    layersRef.Attach(layers);
    // The fields are the visible flag, the plot flag, the result of the query, and whether a
    // failing query still writes its answers. Layer 6 therefore fails and yet says hidden.
    layers->layers[1] = {VARIANT_TRUE, VARIANT_TRUE, S_OK, false};
    layers->layers[2] = {VARIANT_FALSE, VARIANT_TRUE, S_OK, false};
    layers->layers[3] = {1, VARIANT_TRUE, S_OK, false};
    layers->layers[4] = {VARIANT_TRUE, VARIANT_FALSE, S_OK, false};
    layers->layers[5] = {VARIANT_TRUE, VARIANT_TRUE, E_FAIL, false};
    layers->layers[6] = {VARIANT_FALSE, VARIANT_TRUE, E_FAIL, true};
    layers->layers[7] = {2, VARIANT_TRUE, S_OK, false};

    struct Twin {
        BOOL skipped;
        bool switched; // the back end's layer is set
        const char* queries;
    };
    struct Case {
        const char* what;
        LONG layer;
        BOOL usePlot;
        bool withTable;
        Twin integer, dbl;
    };
    // The integer twin looks at the visible value alone, even after a failed query, and sends
    // SetLayer in every case. The double twin ignores the answers of a failed query, asks
    // GetLayerEx for the plot flag only when the layer is visible and plot settings are on, and
    // sends no SetLayer for a layer it suppresses. Both take VARIANT_TRUE and 1 as visible, but
    // not 2. A negative number or a missing table leads to no query, and drawing goes on.
    const Case cases[] = {
        {"visible", 1, 1, true, {0, true, "GetLayer(1)"}, {0, true, "GetLayer(1) GetLayerEx(1)"}},
        {"hidden", 2, 1, true, {1, true, "GetLayer(2)"}, {1, false, "GetLayer(2)"}},
        {"visible as 1", 3, 1, true, {0, true, "GetLayer(3)"}, {0, true, "GetLayer(3) GetLayerEx(3)"}},
        {"visible as 2 is hidden", 7, 0, true, {1, true, "GetLayer(7)"}, {1, false, "GetLayer(7)"}},
        {"not plotted", 4, 1, true, {0, true, "GetLayer(4)"}, {1, false, "GetLayer(4) GetLayerEx(4)"}},
        {"not plotted, plot flags off", 4, 0, true, {0, true, "GetLayer(4)"}, {0, true, "GetLayer(4)"}},
        {"failed query", 5, 0, true, {0, true, "GetLayer(5)"}, {0, true, "GetLayer(5)"}},
        {"failed query that answered hidden", 6, 0, true, {1, true, "GetLayer(6)"}, {0, true, "GetLayer(6)"}},
        {"unknown layer", 9, 0, true, {0, true, "GetLayer(9)"}, {0, true, "GetLayer(9)"}},
        {"negative number", -1, 1, true, {0, true, ""}, {0, true, ""}},
        {"no layer table", 2, 1, false, {0, true, ""}, {0, true, ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Twin& t = TestFixture::kInteger ? c.integer : c.dbl;
        BlockOptions o;
        o.layers = c.withTable ? layers : nullptr;
        o.usePlotLayerSettings = c.usePlot;
        auto* v = this->Make(o);
        if (c.withTable)
            v->AppendLayer(2); // hidden first: every AppendLayer starts afresh
        // The recorder and the query list still hold the traces of hiding layer 2, which are not
        // part of the case.
        this->backEnd.Clear();
        layers->queries.clear();
        EXPECT_EQ(v->AppendLayer(c.layer), S_OK);
        EXPECT_EQ(this->Receiver()->SkipDrawing, t.skipped);
        EXPECT_EQ(layers->Queries(), t.queries);
        if (t.switched)
            EXPECT_TRUE(CallsAre(this->backEnd, {"SetLayer(" + std::to_string(c.layer) + ")"}));
        else
            EXPECT_TRUE(CallsAre(this->backEnd, {}));
        // GetLayer gets preset outputs; GetLayerEx the same ones again, with Plot and the last
        // flag preset.
        for (const FakeLayers::Presets& q : layers->queries) {
            EXPECT_TRUE(q.nameNull);
            // A test for the beginning of the text: "GetLayer(1)" does not match, "GetLayerEx(1)"
            // does.
            if (q.query.rfind("GetLayerEx", 0) == 0) {
                EXPECT_EQ(q.plot, VARIANT_TRUE);
                EXPECT_EQ(q.lastFlag, VARIANT_TRUE);
            } else {
                EXPECT_EQ(q.state, 0);
                // Because visible starts as VARIANT_TRUE, a host that fails without writing an
                // answer leaves the layer shown.
                EXPECT_EQ(q.visible, VARIANT_TRUE);
                EXPECT_EQ(q.flag, VARIANT_TRUE);
            }
        }
    }
}

// A hidden layer suppresses the shapes that follow it; a shown one lets them draw again.
TYPED_TEST(AttributesTest, HiddenLayerSuppressesShapes) {
    FakeLayers* layers = new FakeLayers;
    CComPtr<IKvLayers> layersRef;
    layersRef.Attach(layers);
    layers->layers[1].visible = VARIANT_FALSE;
    layers->layers[2].visible = VARIANT_TRUE;
    BlockOptions o;
    o.layers = layers;
    auto* v = this->Make(o);
    v->AppendLayer(1);
    v->AppendLine(0, 0, 10, 10);
    v->AppendLayer(2);
    v->AppendLine(0, 0, 20, 20);
    std::vector<std::string> expected;
    // The integer twin announces the hidden layer to the back end and suppresses only the shapes;
    // the double twin says nothing until layer 2. In both, the line to (10, 10) is lost for good
    // and is not drawn later.
    if (TestFixture::kInteger)
        expected.push_back("SetLayer(1)");
    expected.push_back("SetLayer(2)");
    expected.push_back("Line(0, 0, 20, 20)");
    EXPECT_TRUE(CallsAre(this->backEnd, expected));
}

TYPED_TEST(AttributesTest, FillPatterns) {
    auto* v = this->Make();
    BYTE first[16], second[16];
    for (int i = 0; i < 16; ++i) {
        first[i] = BYTE(i);
        // The second pattern runs from 0xF0 to 0xFF and the first from 0x00 to 0x0F, so any single
        // byte tells which one arrived.
        second[i] = BYTE(0xF0 | i);
    }
    // There are eight slots, 0 to 7. An index outside them yields S_FALSE, which the SUCCEEDED
    // macro counts as success, so a caller has to compare the result itself to notice it.
    EXPECT_EQ(v->DefineFillPattern(8, 8, 8, 16, first), S_FALSE);
    EXPECT_EQ(v->DefineFillPattern(-1, 8, 8, 16, first), S_FALSE);
    EXPECT_EQ(v->DefineFillPattern(3, 8, 8, 16, first), S_OK);
    EXPECT_EQ(v->DefineFillPattern(3, 8, 8, 16, second), S_OK);
    second[0] = 0; // the receiver keeps its own copy
    EXPECT_EQ(v->AppendFillStyle(3, 3), S_OK);
    // Fill type 0 switches the pattern off: the back end gets zeros and a null buffer.
    EXPECT_EQ(v->AppendFillStyle(0, 0), S_OK);
    // Empty slots, slots out of range and the other fill types select nothing.
    v->AppendFillStyle(3, 4);
    v->AppendFillStyle(3, 8);
    v->AppendFillStyle(3, -1);
    v->AppendFillStyle(1, 3);
    v->AppendFillStyle(2, 3);
    EXPECT_TRUE(
        CallsAre(this->backEnd, {"SetFillPattern(1, 16777215, 0, 8, 8)", "SetFillPattern(0, 0, 0, 0, 0)"}));
    ASSERT_EQ(this->backEnd.calls[0].bytes.size(), 16u);
    // Byte 0 proves two things: 0x00 here would mean either that the first definition stayed or
    // that the receiver had kept the caller's pointer, since second[0] was set to 0 after the
    // call.
    EXPECT_EQ(this->backEnd.calls[0].bytes[0], 0xF0) << "the second definition replaced the first";
    EXPECT_EQ(this->backEnd.calls[0].bytes[15], 0xFF);
    EXPECT_EQ(this->backEnd.calls[1].buffer, nullptr);
}

// A pattern whose buffer cannot hold its rows is refused, and its slot keeps what it had.
TYPED_TEST(AttributesTest, FillPatternsTooSmallForTheirRowsAreRefused) {
    struct Case {
        const char* what;
        LONG width, height, size;
        bool nullPattern;
        HRESULT result;
    };
    // Rows are padded to 16 bits: 17 pixels take 4 bytes, so 2 rows need 8, and a single pixel
    // still takes 2. For INT_MAX by INT_MAX that is 268435456 bytes a row times 2147483647 rows,
    // far beyond 32 bits, so the needed size has to be worked out in a wider type or a wrapped
    // product could look small enough.
    const Case cases[] = {
        {"8 by 8 in 16 bytes", 8, 8, 16, false, S_OK},
        {"8 by 8 in 15 bytes", 8, 8, 15, false, E_INVALIDARG},
        {"17 wide takes 4 bytes a row", 17, 2, 8, false, S_OK},
        {"17 wide in 7 bytes", 17, 2, 7, false, E_INVALIDARG},
        {"1 by 1 takes 2 bytes", 1, 1, 2, false, S_OK},
        {"1 by 1 in 1 byte", 1, 1, 1, false, E_INVALIDARG},
        {"width 0", 0, 8, 16, false, E_INVALIDARG},
        {"negative height", 8, -8, 16, false, E_INVALIDARG},
        {"a negative size", 8, 8, -1, false, E_INVALIDARG},
        {"sizes that overflow 32 bits", INT_MAX, INT_MAX, INT_MAX, false, E_INVALIDARG},
        {"no pattern", 8, 8, 16, true, E_POINTER},
    };
    // Only the first byte is 0x11 and the rest are 0. As bits is all zeros, that byte marks the
    // earlier pattern.
    BYTE earlier[16] = {0x11};
    BYTE bits[64] = {};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* v = this->Make();
        ASSERT_EQ(v->DefineFillPattern(5, 8, 8, 16, earlier), S_OK);
        EXPECT_EQ(v->DefineFillPattern(5, c.width, c.height, c.size, c.nullPattern ? nullptr : bits),
                  c.result);
        // Selecting slot 5 shows what it holds now: the new dimensions after S_OK, or the earlier
        // 8 by 8 pattern with its marker after a refusal.
        v->AppendFillStyle(3, 5);
        ASSERT_EQ(this->backEnd.calls.size(), 1u);
        const RecordedCall& call = this->backEnd.calls[0];
        if (c.result == S_OK) {
            EXPECT_EQ(call.args[3], c.width);
            EXPECT_EQ(call.args[4], c.height);
        } else {
            EXPECT_EQ(call.Text(), "SetFillPattern(1, 16777215, 0, 8, 8)");
            EXPECT_EQ(call.bytes.at(0), 0x11);
        }
    }
}

// A packed DIB: header, colour table, rows.
std::vector<BYTE> MakeDib(LONG width, LONG height, WORD bits, DWORD colours) {
    BITMAPINFOHEADER h = {};
    h.biSize = sizeof h;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = bits;
    h.biClrUsed = colours;
    // A colour count of 0 means the full table for depths up to 8 bits, so 8 bits give 256 entries
    // of 4 bytes, and no table for deeper images.
    size_t table = (colours != 0 ? colours : (bits <= 8 ? 1u << bits : 0)) * 4;
    // Rows are padded to 32 bits: 5 pixels of 8 bits are 40 bits and take 8 bytes, 3 pixels of 24
    // bits are 72 bits and take 12. With the 40-byte header and 3 colours, the 5 by 3 image comes
    // to 40 + 12 + 24 = 76 bytes.
    size_t stride = (size_t(width) * bits + 31) / 32 * 4;
    std::vector<BYTE> dib(sizeof h + table + stride * size_t(height < 0 ? -height : height), 0x5A);
    std::memcpy(dib.data(), &h, sizeof h);
    return dib;
}

TYPED_TEST(AttributesTest, BitmapFillPatternsOfTheDoubleTwin) {
    // For the integer twin the whole body is discarded, and the test passes without checking
    // anything.
    if constexpr (!TestFixture::kInteger) {
        struct Case {
            const char* what;
            std::vector<BYTE> dib;
            LONG sizeChange; // added to the buffer size passed
            HRESULT result;
        };
        // These three start as well-formed DIBs of the right length with one property made
        // unacceptable, so a refusal can only come from that property: a header size of 200 in an
        // 80-byte buffer, a depth of 2 bits, a width of 0.
        std::vector<BYTE> wideHeader = MakeDib(8, 8, 1, 0);
        reinterpret_cast<BITMAPINFOHEADER*>(wideHeader.data())->biSize = 200;
        std::vector<BYTE> twoBit = MakeDib(8, 8, 2, 4);
        std::vector<BYTE> noWidth = MakeDib(1, 8, 1, 0);
        reinterpret_cast<BITMAPINFOHEADER*>(noWidth.data())->biWidth = 0;
        // Sizes are exact, so one byte less must be refused. The 1-bit 8 by 8 image takes 40 + 8 +
        // 32 = 80 bytes; taking 70 away leaves 10, less than the header itself. A negative height
        // means top-down rows, and its absolute value counts for the size.
        const Case cases[] = {
            {"1-bit 8 by 8", MakeDib(8, 8, 1, 0), 0, S_OK},
            {"1-bit one byte short", MakeDib(8, 8, 1, 0), -1, E_INVALIDARG},
            {"8-bit with 3 colours", MakeDib(5, 3, 8, 3), 0, S_OK},
            {"8-bit with 3 colours, short", MakeDib(5, 3, 8, 3), -1, E_INVALIDARG},
            {"8-bit with the full table", MakeDib(4, 4, 8, 0), 0, S_OK},
            {"24-bit top-down", MakeDib(3, -2, 24, 0), 0, S_OK},
            {"24-bit top-down, short", MakeDib(3, -2, 24, 0), -1, E_INVALIDARG},
            {"header larger than the buffer", wideHeader, 0, E_INVALIDARG},
            {"no header", MakeDib(8, 8, 1, 0), -70, E_INVALIDARG},
            {"2 bits a pixel", twoBit, 0, E_INVALIDARG},
            {"width 0", noWidth, 0, E_INVALIDARG},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            auto* v = this->Make();
            std::vector<BYTE> dib = c.dib;
            // Only the size passed is changed; the vector keeps its full length.
            LONG size = LONG(dib.size()) + c.sizeChange;
            // The pattern's 16 by 12 size is independent of the DIB's own width and height and
            // goes to the back end as given.
            EXPECT_EQ(v->AppendFillPattern(16, 12, size, dib.data()), c.result);
            if (c.result == S_OK) {
                EXPECT_TRUE(CallsAre(this->backEnd, {"SetFillPatternDib(16, 12)"}));
                // The back end receives the caller's pointer, so the caller's buffer has to stay
                // alive for as long as the back end reads it.
                EXPECT_EQ(this->backEnd.calls[0].buffer, dib.data()) << "the host's DIB, not a copy";
            } else {
                EXPECT_TRUE(CallsAre(this->backEnd, {}));
            }
        }
        auto* v = this->Make();
        EXPECT_EQ(v->AppendFillPattern(8, 8, 80, nullptr), E_POINTER);

        // No skip test.
        BlockOptions o;
        // The block starts with drawing suppressed, and the pattern is sent all the same.
        o.skipDrawing = 1;
        v = this->Make(o);
        std::vector<BYTE> dib = MakeDib(8, 8, 1, 0);
        EXPECT_EQ(v->AppendFillPattern(8, 8, LONG(dib.size()), dib.data()), S_OK);
        EXPECT_TRUE(CallsAre(this->backEnd, {"SetFillPatternDib(8, 8)"}));
    }
}

} // namespace
} // namespace kvtest
