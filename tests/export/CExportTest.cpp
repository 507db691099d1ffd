// The base back end: arc flattening, layer copies, markup fields, custom properties and the
// fixed colour table.
#include "CExport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A back end that only records the polylines and polygons the base class draws.
class RecordingExport : public CExport {
public:
    // Points holds x and y alternately, so n points take 2n doubles. The closed flag tells which
    // call arrived: true for Polygon, false for Polyline.
    struct Path {
        bool closed;
        std::vector<double> points;
    };
    std::vector<Path> paths;
    // Polyline and Polygon both return this value, so a test can make the drawing call fail and
    // watch what the caller does with the code.
    HRESULT pathResult = S_OK;

    HRESULT SetStrokeColor(BYTE, BYTE, BYTE) override { return S_OK; }
    HRESULT SetFillColor(BYTE, BYTE, BYTE) override { return S_OK; }
    HRESULT SetLineWidth(double) override { return S_OK; }
    HRESULT SetDrawMode(int32_t) override { return S_OK; }
    HRESULT SetLineStyle(int32_t) override { return S_OK; }
    // Forwards to the base body, so the flattened circle comes back through Polyline or Polygon
    // and is recorded there.
    HRESULT Circle(double cx, double cy, double r, bool filled) override {
        return CExport::Circle(cx, cy, r, filled);
    }
    HRESULT Polyline(const double* points, int32_t count) override { return Record(false, points, count); }
    HRESULT Polygon(const double* points, int32_t count) override { return Record(true, points, count); }

private:
    // The count is in points, so 2 * count doubles are read. They are copied at once, which lets
    // the caller free its array after the call. The path is recorded even when pathResult is a
    // failure.
    HRESULT Record(bool closed, const double* points, int32_t count) {
        paths.push_back({closed, std::vector<double>(points, points + 2 * count)});
        return pathResult;
    }
};

// What a back end that changes no setting does: circles flattened into 90 segments, markups
// taken when the block says so.
TEST(CExportConstruction, AnUnchangedBackEndFlattensIn90SegmentsAndTakesMarkups) {
    RecordingExport e;
    ASSERT_EQ(e.Circle(0, 0, 1, false), S_OK);
    ASSERT_EQ(e.paths.size(), 1u);
    EXPECT_EQ(e.paths[0].points.size(), 2u * 91);
    e.SetMarkupMode(1);
    EXPECT_EQ(e.markupMode, 1);
}

// The page limit of 7 is there to be refused as well: a body that stored it before looking at the
// stream would leave pageCount at 7.
TEST(CExportBaseBodies, BeginDocumentRefusesANullStreamAndStoresNothingElse) {
    RecordingExport e;
    EXPECT_EQ(e.BeginDocument(nullptr, 0, 0, 0, 0, 7), E_FAIL);
    EXPECT_EQ(e.stream, nullptr);
    EXPECT_EQ(e.pageCount, 0);
}

// A back end that does not override these still gets S_OK, so a drawing goes on without the
// missing element. The empty paths also show that PolyPolyline does not fall back on Polyline.
TEST(CExportBaseBodies, DrawingOperationsWithoutAnImplementationDrawNothing) {
    RecordingExport e;
    const double points[4] = {0, 0, 1, 1};
    const int32_t counts[1] = {2};
    EXPECT_EQ(e.PolyPolyline(points, counts, 1), S_OK);
    EXPECT_EQ(e.StartClipRegion(points, 2), S_OK);
    EXPECT_EQ(e.EndClipRegion(), S_OK);
    EXPECT_EQ(e.TextElement(0, 0, 1, 1, "text"), S_OK);
    EXPECT_EQ(e.SetLineDash(1, counts), S_OK);
    EXPECT_EQ(e.Reserved(1), S_OK);
    EXPECT_TRUE(e.paths.empty());
}

// --- ArcToPolyline ---------------------------------------------------------------------------

struct ArcCase {
    const char* name;
    double start;
    // In radians; the sign gives the direction and the size alone decides the number of segments.
    double sweep;
    // An arc gets its share of this number, cut to a whole number but not below 1: a quarter turn
    // at 90 gives 22.5, so 22, and a sweep of 0.01 gives 0.14, raised to 1.
    int32_t segmentsPerCircle;
    BOOL closed;
    int32_t segments; // expected n: n + 1 points
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in a
// failure message in place of the raw bytes of the struct.
void PrintTo(const ArcCase& c, std::ostream* os) {
    *os << c.name;
}

class ArcToPolylineTest : public ::testing::TestWithParam<ArcCase> {};

TEST_P(ArcToPolylineTest, SegmentsPointsAndEndAngle) {
    const ArcCase& c = GetParam();
    RecordingExport e;
    const double cx = 100, cy = 50, r = 20;
    ASSERT_EQ(e.ArcToPolyline(cx, cy, r, c.start, c.sweep, c.segmentsPerCircle, c.closed), S_OK);
    ASSERT_EQ(e.paths.size(), 1u);
    const RecordingExport::Path& p = e.paths[0];
    EXPECT_EQ(p.closed, c.closed != 0);
    // An arc of n segments has n + 1 points, and a closed one gets no extra point: Polygon
    // receives the same list as Polyline would.
    ASSERT_EQ(p.points.size(), 2u * (c.segments + 1));
    // The sweep is divided by the truncated count, so the steps stretch to cover it all. The
    // quarter arc has 22 steps of about 4.09 degrees, not 22 steps of 4.
    const double step = c.sweep / c.segments;
    // Stops before the last point, which is held to exact equality below. The tolerance here
    // leaves room for rounding in the step.
    for (int32_t i = 0; i < c.segments; ++i) {
        EXPECT_NEAR(p.points[2 * i], cx + r * std::cos(c.start + i * step), 1e-9) << i;
        EXPECT_NEAR(p.points[2 * i + 1], cy + r * std::sin(c.start + i * step), 1e-9) << i;
    }
    // The last point is exact, not accumulated.
    EXPECT_EQ(p.points[2 * c.segments], cx + r * std::cos(c.start + c.sweep));
    EXPECT_EQ(p.points[2 * c.segments + 1], cy + r * std::sin(c.start + c.sweep));
}

// The full circle has 91 points, the last one back at the start. The half circles give 45 segments
// at 90 per circle and 2 at 4 per circle. The lambda turns each name into the test's suffix, so
// names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Arcs, ArcToPolylineTest,
    ::testing::Values(ArcCase{"ZeroSweepGivesOneSegment", 0.5, 0.0, 90, FALSE, 1},
                      ArcCase{"FullCircleOf90Segments", 0.0, 2 * M_PI, 90, FALSE, 90},
                      ArcCase{"QuarterTruncates22Point5To22", 0.0, M_PI / 2, 90, FALSE, 22},
                      ArcCase{"NegativeSweepUsesItsSize", 1.0, -M_PI / 2, 90, FALSE, 22},
                      ArcCase{"ClosedGoesToPolygon", 0.0, M_PI, 90, TRUE, 45},
                      ArcCase{"CoarseSegmentation", 0.0, M_PI, 4, FALSE, 2},
                      ArcCase{"TinySweepStillOneSegment", 0.0, 0.01, 90, TRUE, 1}),
    [](const ::testing::TestParamInfo<ArcCase>& info) { return std::string(info.param.name); });

// With radius 1 around the origin, index 3 is the y of the second point, about -0.07, and the last
// value is the y of the end point, sin(-90 degrees) = -1.
TEST(ArcToPolyline, NegativeSweepRunsClockwise) {
    RecordingExport e;
    ASSERT_EQ(e.ArcToPolyline(0, 0, 1, 0.0, -M_PI / 2, 90, FALSE), S_OK);
    const std::vector<double>& pts = e.paths[0].points;
    EXPECT_LT(pts[3], 0.0); // the second point lies below the x axis
    EXPECT_NEAR(pts[pts.size() - 1], -1.0, 1e-15);
}

// The value has the failure bit set and is no standard code that ArcToPolyline would produce
// itself, so it can only have come from Polyline.
TEST(ArcToPolyline, PassesTheResultOfTheDrawingCallOn) {
    RecordingExport e;
    e.pathResult = static_cast<HRESULT>(0x80001234);
    EXPECT_EQ(e.ArcToPolyline(0, 0, 1, 0, 1, 90, FALSE), static_cast<HRESULT>(0x80001234));
}

struct BadArc {
    double sweep;
    int32_t segments;
    HRESULT expected;
};

TEST(ArcToPolyline, RefusesBadSweepsAndSegmentCountsWithoutDrawing) {
    const BadArc cases[] = {
        {NAN, 90, E_INVALIDARG}, {INFINITY, 90, E_INVALIDARG}, {-INFINITY, 90, E_INVALIDARG},
        {1.0, 0, E_INVALIDARG},  {1.0, -90, E_INVALIDARG},
    };
    for (const BadArc& c : cases) {
        RecordingExport e;
        EXPECT_EQ(e.ArcToPolyline(0, 0, 1, 0, c.sweep, c.segments, FALSE), c.expected)
            << c.sweep << " " << c.segments;
        EXPECT_TRUE(e.paths.empty());
    }
}

TEST(ArcToPolyline, SweepsBeyondOneTurnDrawOneTurn) {
    for (double sweep : {7.0, 1e10, 1e300, -2147483648.0, -1e300}) {
        SCOPED_TRACE(sweep);
        RecordingExport e;
        ASSERT_EQ(e.ArcToPolyline(0, 0, 1, 0, sweep, 90, FALSE), S_OK);
        ASSERT_EQ(e.paths.size(), 1u);
        ASSERT_EQ(e.paths[0].points.size(), 2u * 91) << "90 segments of one turn";
        // The second point lies one segment from the start in the sweep's direction.
        EXPECT_NEAR(e.paths[0].points[3], std::sin(sweep > 0 ? 2 * M_PI / 90 : -2 * M_PI / 90), 1e-12);
    }
}

// With 36 segments per circle the half arc has 18 segments and 19 points, and the circles have 36
// and 37. Circle hands its filled flag on as closed, so an unfilled circle is a polyline whose end
// meets its start.
TEST(CExportBaseBodies, ArcAndCircleFlattenWithArcSegments) {
    RecordingExport e;
    e.arcSegments = 36;
    ASSERT_EQ(e.Arc(0, 0, 1, 0, M_PI), S_OK);
    ASSERT_EQ(e.Circle(0, 0, 1, true), S_OK);
    ASSERT_EQ(e.Circle(0, 0, 1, false), S_OK);
    ASSERT_EQ(e.paths.size(), 3u);
    EXPECT_FALSE(e.paths[0].closed);
    EXPECT_EQ(e.paths[0].points.size(), 2u * 19);
    EXPECT_TRUE(e.paths[1].closed);
    EXPECT_EQ(e.paths[1].points.size(), 2u * 37);
    EXPECT_FALSE(e.paths[2].closed);
}

// --- SetLayers -------------------------------------------------------------------------------

LayerRecord Layer(int32_t number, int32_t state, const char* name) {
    LayerRecord r{};
    r.number = number;
    r.state = state;
    // Copies at most one byte less than the field holds. The zero that r{} left in the last byte
    // ends a name that is too long.
    std::strncpy(r.name, name, sizeof(r.name) - 1);
    return r;
}

// The record passed with the counts 0 and -3 is valid, so the count alone causes those refusals. A
// refused call leaves layers null and the count 0.
TEST(SetLayers, RefusesNullRecordsAndCountsBelowOne) {
    RecordingExport e;
    LayerRecord one = Layer(1, 0, "A");
    EXPECT_EQ(e.SetLayers(1, nullptr), E_INVALIDARG);
    EXPECT_EQ(e.SetLayers(0, &one), E_INVALIDARG);
    EXPECT_EQ(e.SetLayers(-3, &one), E_INVALIDARG);
    EXPECT_EQ(e.layers, nullptr);
    EXPECT_EQ(e.layerCount, 0);
}

TEST(SetLayers, CopiesTheRecordsInOrder) {
    RecordingExport e;
    // The numbers 5, 2, 9 are not ascending, so a copy that sorted them would fail below. A record
    // with an empty name is kept like the others.
    LayerRecord records[3] = {Layer(5, 1, "Walls"), Layer(2, 0, "Doors"), Layer(9, 3, "")};
    ASSERT_EQ(e.SetLayers(3, records), S_OK);
    records[0].number = 99; // the copy does not follow the caller's array
    ASSERT_EQ(e.layerCount, 3);
    ASSERT_NE(e.layers, records);
    EXPECT_EQ(e.layers[0].number, 5);
    EXPECT_EQ(e.layers[0].state, 1);
    EXPECT_STREQ(e.layers[0].name, "Walls");
    EXPECT_EQ(e.layers[1].number, 2);
    EXPECT_STREQ(e.layers[1].name, "Doors");
    EXPECT_EQ(e.layers[2].state, 3);
}

// The source name fills its field without a zero byte. The copy must end it with one, giving 79
// characters, or strlen would run on past the name.
TEST(SetLayers, AnUnterminatedNameIsCutInsideItsField) {
    RecordingExport e;
    LayerRecord r{};
    std::memset(r.name, 'x', sizeof(r.name));
    ASSERT_EQ(e.SetLayers(1, &r), S_OK);
    EXPECT_EQ(std::strlen(e.layers[0].name), 79u);
}

// The count drops from 2 to 1: the second list takes the place of the first and is not appended to
// it.
TEST(SetLayers, ASecondCallReplacesTheFirst) {
    RecordingExport e;
    LayerRecord first[2] = {Layer(1, 0, "A"), Layer(2, 0, "B")};
    LayerRecord second[1] = {Layer(7, 0, "C")};
    ASSERT_EQ(e.SetLayers(2, first), S_OK);
    ASSERT_EQ(e.SetLayers(1, second), S_OK);
    EXPECT_EQ(e.layerCount, 1);
    EXPECT_STREQ(e.layers[0].name, "C");
}

// --- Markup fields ---------------------------------------------------------------------------

TEST(Markup, ModeNeedsBothTheBlockAndTheSetting) {
    // The mode is a truth value and not a copy of the argument: a block value of 5 with markups
    // enabled gives 1.
    struct {
        BOOL enabled, inBlock, mode;
    } cases[] = {{1, 1, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {1, 5, 1}};
    for (const auto& c : cases) {
        RecordingExport e;
        e.SetMarkupsEnabled(c.enabled);
        EXPECT_EQ(e.markupsEnabled, c.enabled);
        e.SetMarkupMode(c.inBlock);
        EXPECT_EQ(e.markupMode, c.mode) << c.enabled << " " << c.inBlock;
    }
}

TEST(Markup, ContentsAreCopiedAndAnEmptyTextLeavesNone) {
    RecordingExport e;
    std::string text = "Check this";
    ASSERT_EQ(e.SetMarkupContents(text.c_str()), S_OK);
    // Changing the source after the call shows whether the object holds its own copy or still
    // points at the caller's text.
    text[0] = 'X';
    ASSERT_NE(e.markupContents, nullptr);
    EXPECT_STREQ(e.markupContents, "Check this");
    // Empty and null texts both drop the earlier contents, so a null markupContents is the one
    // sign of "no text" to test for.
    ASSERT_EQ(e.SetMarkupContents(""), S_OK);
    EXPECT_EQ(e.markupContents, nullptr);
    ASSERT_EQ(e.SetMarkupContents("again"), S_OK);
    ASSERT_EQ(e.SetMarkupContents(nullptr), S_OK);
    EXPECT_EQ(e.markupContents, nullptr);
}

TEST(Markup, AuthorAndNameKeepAtMost99Bytes) {
    RecordingExport e;
    const std::string longText(150, 'a');
    EXPECT_EQ(e.SetMarkupAuthor(longText.c_str()), S_OK);
    EXPECT_EQ(std::string(e.markupAuthor), std::string(99, 'a'));
    // Exactly 99 bytes still fit uncut. The temporary string dies at the end of this statement, so
    // the call has to copy it.
    EXPECT_EQ(e.SetMarkupName(std::string(99, 'b').c_str()), S_OK);
    EXPECT_EQ(std::string(e.markupName), std::string(99, 'b'));
    EXPECT_EQ(e.SetMarkupName("Cloud 1"), S_OK);
    EXPECT_STREQ(e.markupName, "Cloud 1");
    // Null empties the author; it does not bring back the default "Unknown".
    EXPECT_EQ(e.SetMarkupAuthor(nullptr), S_OK);
    EXPECT_STREQ(e.markupAuthor, "");
}

TEST(Markup, DateIsCopied) {
    RecordingExport e;
    const SYSTEMTIME date = {2024, 5, 3, 17, 10, 30, 15, 250};
    EXPECT_EQ(e.SetMarkupDate(&date), S_OK);
    // A byte comparison works because SYSTEMTIME is eight 16-bit fields with no padding between
    // them.
    EXPECT_EQ(std::memcmp(&e.markupDate, &date, sizeof(date)), 0);
    // A null date is refused, unlike a null author, and the date stored before stays as it was.
    EXPECT_EQ(e.SetMarkupDate(nullptr), E_POINTER);
    EXPECT_EQ(e.markupDate.wYear, 2024);
}

// --- Custom properties -----------------------------------------------------------------------

TEST(CustomProperties, KeepCallOrderAndDuplicateNames) {
    RecordingExport e;
    e.AddCustomProperty("Project", "Bridge");
    e.AddCustomProperty("Drawn by", "J. Novak");
    // A repeated name becomes an entry of its own, so lookups by position find both values. A pair
    // with a null half is dropped, which leaves 3 entries from 5 calls.
    e.AddCustomProperty("Project", "Tunnel");
    e.AddCustomProperty(nullptr, "lost");
    e.AddCustomProperty("lost", nullptr);
    ASSERT_EQ(e.customProperties.GetSize(), 3);
    EXPECT_STREQ(static_cast<const char*>(e.customProperties.GetKeyAt(0)), "Project");
    EXPECT_STREQ(static_cast<const char*>(e.customProperties.GetValueAt(0)), "Bridge");
    EXPECT_STREQ(static_cast<const char*>(e.customProperties.GetKeyAt(1)), "Drawn by");
    EXPECT_STREQ(static_cast<const char*>(e.customProperties.GetKeyAt(2)), "Project");
    EXPECT_STREQ(static_cast<const char*>(e.customProperties.GetValueAt(2)), "Tunnel");
}

// --- Palette ---------------------------------------------------------------------------------

TEST(Palette, SetPaletteCopiesUpTo256Entries) {
    RecordingExport e;
    const uint32_t colours[2] = {0x0000FF, 0x00FF00};
    EXPECT_EQ(e.SetPalette(2, colours), S_OK);
    EXPECT_EQ(e.paletteCount, 2);
    EXPECT_EQ(e.palette[1], 0x00FF00u);
    // The array has 300 entries, so a count of 257 is refused for being above 256 and not for want
    // of data.
    std::vector<uint32_t> many(300, 1);
    EXPECT_EQ(e.SetPalette(257, many.data()), E_INVALIDARG);
    EXPECT_EQ(e.SetPalette(-1, colours), E_INVALIDARG);
    EXPECT_EQ(e.SetPalette(2, nullptr), E_INVALIDARG);
    // The three refused calls leave the earlier palette of 2 entries in place.
    EXPECT_EQ(e.paletteCount, 2);
    EXPECT_EQ(e.SetPalette(256, many.data()), S_OK);
    EXPECT_EQ(e.paletteCount, 256);
}

struct PaletteRow {
    BYTE red, green, blue;
    int32_t index;
};

// Exact colours of the fixed table find their own entry (the first entry of that colour).
TEST(Palette, NearestPaletteIndexFindsTheTellingRows) {
    // The rows are in index order. Entries 9 and 10 are left out because they repeat the white of
    // 7 and the red of 1, and the search returns the earlier one.
    const PaletteRow rows[] = {
        {0, 0, 0, 0},    {255, 0, 0, 1},    {255, 255, 0, 2},     {0, 255, 0, 3},       {0, 255, 255, 4},
        {0, 0, 255, 5},  {255, 0, 255, 6},  {255, 255, 255, 7},   {192, 192, 192, 8},   {255, 128, 128, 11},
        {166, 0, 0, 12}, {166, 83, 83, 13}, {76, 0, 0, 16},       {255, 64, 0, 20},     {255, 159, 128, 21},
        {38, 10, 0, 28}, {84, 84, 84, 250}, {118, 118, 118, 251}, {221, 221, 221, 254},
    };
    RecordingExport e;
    for (const PaletteRow& r : rows) {
        // The casts make the message show numbers; a stream would print BYTE values as characters.
        EXPECT_EQ(e.NearestPaletteIndex(r.red, r.green, r.blue), r.index)
            << int(r.red) << "," << int(r.green) << "," << int(r.blue);
    }
}

// On equal distance the entry found first stays, so a later duplicate must not replace it. The
// shade 80,0,0 has no entry of its own and goes to 16, which is 76,0,0 and only 4 away.
TEST(Palette, NearestPaletteIndexTakesTheLowestIndexOnTies) {
    RecordingExport e;
    EXPECT_EQ(e.NearestPaletteIndex(250, 0, 0), 1);     // entries 1 and 10 are both red
    EXPECT_EQ(e.NearestPaletteIndex(254, 254, 254), 7); // entries 7, 9 and 255 are white
    EXPECT_EQ(e.NearestPaletteIndex(80, 0, 0), 16);     // nearest shade of red, not exact
    e.palette[0] = 0x123456; // the table is fixed: the palette member plays no part
    EXPECT_EQ(e.NearestPaletteIndex(0, 0, 0), 0);
}

} // namespace
