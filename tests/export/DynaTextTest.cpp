// The PDF-library back end's layers, fonts, texts, links and notes: the library calls of each.
#include "DynaTestSupport.h"
#include "TextRecords.h"

#include <cstring>
#include <functional>

namespace {

using namespace dynatest;

using Calls_ = std::vector<std::string>;

// One row of the parameterised tests: op acts on the fixture's back end, and calls is the complete
// log expected afterwards. The lists are compared whole, so an extra, missing or reordered library
// call fails the case, and an empty list demands that op makes none.
struct TextCase {
    const char* name;
    std::function<void(CPDFDynaExport&)> op;
    Calls_ calls;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TextCase. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

// The name becomes the last part of the test's name. GoogleTest accepts letters, digits and
// underscores there, and a name may not occur twice within one instantiation.
std::string CaseName(const ::testing::TestParamInfo<TextCase>& info) {
    return info.param.name;
}

using exporttest::Font;
using exporttest::Layer;

// The calls that a font selection makes: style 0x500, embedded, Unicode code page.
std::string SetFontCall(const std::string& face, double size) {
    // The recorder shows the style in decimal, so 0x500 appears as 1280. The size goes through D
    // so that it is spelled by the same formatter as the other doubles expected here.
    return "pdfSetFontExW(\"" + face + "\", 1280, " + D(size) + ", 1, 39)";
}

// Takes the first list by value, so a temporary from one of the builders can be extended and
// returned. Longer sequences are nested: Join(Begins(3), Join({"pdfEndLayer()"}, Begins(1))) gives
// begin, end, begin.
Calls_ Join(Calls_ a, const Calls_& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// --- Layers ------------------------------------------------------------------------------------

// Records in the host's order, numbered 4, 1, 9, 1 again and 0; the library hands out groups
// 1 to 5.
class DynaLayerTest : public DynaPageTest, public ::testing::WithParamInterface<TextCase> {
protected:
    // Runs from SetUp ahead of Begin, because the layer records have to be known before the
    // document is begun.
    void Prepare(CPDFDynaExport& x) override {
        // Groups follow the position of a record, not its number: 4 gets group 1, the first 1 gets
        // group 2, 9 gets group 3, the second 1 gets group 4 and 0 gets group 5. The cases expect
        // groups 4 and 5 never to be begun, since a repeated number finds its first record and
        // layer 0 opens nothing.
        const LayerRecord records[5] = {Layer(4, "Walls"), Layer(1, "Doors"), Layer(9, "Text"),
                                        Layer(1, "Doors again"), Layer(0, "Base")};
        ASSERT_EQ(x.SetLayers(5, records), S_OK);
    }
};

// SetUp clears the recorder after beginning the document and the page, and TearDown runs after the
// comparison, so the list holds nothing but the calls that op caused.
TEST_P(DynaLayerTest, MakesExactlyTheseLibraryCalls) {
    GetParam().op(e);
    EXPECT_EQ(rec::Calls(), GetParam().calls);
}

// The group begun and the state that the drawing expects put back inside it.
Calls_ Begins(int32_t group, const std::string& fill = "0x000000", const std::string& stroke = "0x000000",
              double width = 0) {
    // The group has to come first, as the colours and the width are set again inside it. The
    // defaults, black and width 0, are what a page has when no case has changed them.
    return {"pdfBeginLayer(" + std::to_string(group) + ")", "pdfSetFillColor(" + fill + ")",
            "pdfSetStrokeColor(" + stroke + ")", "pdfSetLineWidth(" + D(width) + ")"};
}

INSTANTIATE_TEST_SUITE_P(
    Mapping, DynaLayerTest,
    ::testing::Values(
        TextCase{"FirstRecordByItsNumber", [](CPDFDynaExport& e) { e.SetLayer(4); }, Begins(1)},
        TextCase{"ARepeatedNumberTakesTheFirstRecord", [](CPDFDynaExport& e) { e.SetLayer(1); }, Begins(2)},
        TextCase{"LastRecordByItsNumber", [](CPDFDynaExport& e) { e.SetLayer(9); }, Begins(3)},
        TextCase{"NumberOfNoRecord", [](CPDFDynaExport& e) { e.SetLayer(2); }, {}},
        // 0 is a number like any other: its record's group opens.
        TextCase{"LayerZeroOpensTheGroupOfItsRecord", [](CPDFDynaExport& e) { e.SetLayer(0); }, Begins(5)},
        TextCase{"LayerZeroAfterAnotherLayerSwitchesToItsGroup",
                 [](CPDFDynaExport& e) {
                     e.SetLayer(9);
                     e.SetLayer(0);
                 },
                 Join(Begins(3), Join({"pdfEndLayer()"}, Begins(5)))},
        TextCase{"NegativeNumber", [](CPDFDynaExport& e) { e.SetLayer(-1); }, {}},
        TextCase{"SwitchingEndsTheOpenGroup",
                 [](CPDFDynaExport& e) {
                     e.SetLayer(9);
                     e.SetLayer(4);
                 },
                 Join(Begins(3), Join({"pdfEndLayer()"}, Begins(1)))},
        TextCase{"TheSameLayerTwiceBeginsItAgain",
                 [](CPDFDynaExport& e) {
                     e.SetLayer(1);
                     e.SetLayer(1);
                 },
                 Join(Begins(2), Join({"pdfEndLayer()"}, Begins(2)))},
        TextCase{"AnUnknownNumberLeavesTheOpenGroupOpen",
                 [](CPDFDynaExport& e) {
                     e.SetLayer(1);
                     e.SetLayer(3);
                     EXPECT_EQ(e.layerOpen, 1);
                     e.EndPage();
                 },
                 Join(Begins(2), {"pdfEndLayer()", "pdfEndPage()"})},
        TextCase{"TheCurrentColoursAndWidthGoIntoTheGroup",
                 [](CPDFDynaExport& e) {
                     e.SetFillColor(0x10, 0x20, 0x30);
                     e.SetStrokeColor(0xFF, 0, 0);
                     e.SetLineWidth(0.75);
                     rec::Clear();
                     e.SetLayer(9);
                 },
                 Begins(3, "0x302010", "0x0000FF", 0.75)},
        TextCase{"EndPageEndsTheGroup",
                 [](CPDFDynaExport& e) {
                     e.SetLayer(4);
                     e.EndPage();
                     EXPECT_EQ(e.layerOpen, 0);
                 },
                 Join(Begins(1), {"pdfEndLayer()", "pdfEndPage()"})},
        TextCase{"ANewPageStartsOutsideAnyGroup",
                 [](CPDFDynaExport& e) {
                     e.SetLayer(4);
                     e.BeginPage(0, 0, 0, 0);
                     rec::Clear();
                     e.SetLayer(1);
                 },
                 Begins(2)}),
    CaseName);

// This fixture's Prepare is empty, so the document has no layer records. Numbers 0 and 1 are then
// as unknown as -1, and an unknown number is still a success.
TEST_F(DynaPageTest, WithoutLayerRecordsSetLayerChangesNothing) {
    for (int32_t layer : {0, 1, 2, -1}) {
        EXPECT_EQ(e.SetLayer(layer), S_OK);
    }
    EXPECT_TRUE(rec::Calls().empty());
    EXPECT_EQ(e.layerOpen, 0);
}

TEST_F(DynaTest, SetLayerOutsideADocumentChangesNothing) {
    CPDFDynaExport e;
    // Number 1 does have a record here, so it is the lack of a document, not an unknown number,
    // that keeps SetLayer from beginning a group.
    const LayerRecord records[2] = {Layer(0, "A"), Layer(1, "B")};
    ASSERT_EQ(e.SetLayers(2, records), S_OK);
    EXPECT_EQ(e.SetLayer(1), S_OK);
    EXPECT_TRUE(rec::Calls().empty());
    EXPECT_EQ(e.layerOpen, 0);
}

// --- Fonts -------------------------------------------------------------------------------------

class DynaTextTest : public DynaPageTest, public ::testing::WithParamInterface<TextCase> {};

// The font, text and link suites below all run through this body, on a page without layer records
// and with a newly constructed back end for each case.
TEST_P(DynaTextTest, MakesExactlyTheseLibraryCalls) {
    GetParam().op(e);
    EXPECT_EQ(rec::Calls(), GetParam().calls);
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, DynaTextTest,
    ::testing::Values(TextCase{"FaceAndSize",
                               [](CPDFDynaExport& e) {
                                   const LOGFONTW f = Font(u"Liberation Serif");
                                   e.SetFont(&f, 10.5);
                               },
                               {SetFontCall("Liberation Serif", 10.5)}},
                      TextCase{"TheRecordOfTheConstructorAtSizeZeroIsAlreadySet",
                               [](CPDFDynaExport& e) {
                                   const LOGFONTW f = Font(u"Arial");
                                   e.SetFont(&f, 0);
                               },
                               {}},
                      TextCase{"TheSameRecordAndSizeAgain",
                               [](CPDFDynaExport& e) {
                                   const LOGFONTW f = Font(u"Arial");
                                   e.SetFont(&f, 12);
                                   e.SetFont(&f, 12);
                               },
                               {SetFontCall("Arial", 12)}},
                      TextCase{"TheSameRecordAtAnotherSize",
                               [](CPDFDynaExport& e) {
                                   const LOGFONTW f = Font(u"Arial");
                                   e.SetFont(&f, 12);
                                   e.SetFont(&f, 14);
                               },
                               {SetFontCall("Arial", 12), SetFontCall("Arial", 14)}},
                      TextCase{"ARecordThatDiffersInAnUnusedField",
                               [](CPDFDynaExport& e) {
                                   LOGFONTW f = Font(u"Arial");
                                   e.SetFont(&f, 12);
                                   f.lfWeight = 700; // not passed on, but it makes the record another one
                                   e.SetFont(&f, 12);
                               },
                               {SetFontCall("Arial", 12), SetFontCall("Arial", 12)}},
                      TextCase{"ARefusedLatinFaceFallsBackToArial",
                               [](CPDFDynaExport& e) {
                                   rec::SetResult("pdfSetFontExW", DYNAPDF_E_NOT_FOUND);
                                   const LOGFONTW f = Font(u"Frutiger");
                                   e.SetFont(&f, 9);
                               },
                               {SetFontCall("Frutiger", 9), SetFontCall("Arial", 9)}},
                      TextCase{"ARefusedCjkFaceFallsBackToSimSun",
                               [](CPDFDynaExport& e) {
                                   rec::SetResult("pdfSetFontExW", DYNAPDF_E_NOT_FOUND);
                                   const LOGFONTW f = Font(u"MS 明朝");
                                   e.SetFont(&f, 9);
                               },
                               {SetFontCall("MS 明朝", 9), SetFontCall("SimSun", 9)}},
                      TextCase{"ARefusedHebrewFaceFallsBackToArial",
                               [](CPDFDynaExport& e) {
                                   rec::SetResult("pdfSetFontExW", DYNAPDF_E_NOT_FOUND);
                                   const LOGFONTW f = Font(u"דוד");
                                   e.SetFont(&f, 9);
                               },
                               {SetFontCall("דוד", 9), SetFontCall("Arial", 9)}},
                      // Refused with its fallback too, the font is not the library's: the same
                      // request goes to the library again rather than counting as set.
                      TextCase{"AFontTheLibraryRefusedIsAskedForAgain",
                               [](CPDFDynaExport& e) {
                                   rec::SetResult("pdfSetFontExW", DYNAPDF_E_NOT_FOUND);
                                   const LOGFONTW f = Font(u"Frutiger");
                                   e.SetFont(&f, 9);
                                   EXPECT_EQ(std::u16string(e.font.lfFaceName), u"Frutiger");
                                   rec::Clear();
                                   rec::ClearResult("pdfSetFontExW");
                                   e.SetFont(&f, 9);
                               },
                               {SetFontCall("Frutiger", 9)}},
                      TextCase{"ASizeTheLibraryRefusedIsNotKept",
                               [](CPDFDynaExport& e) {
                                   const LOGFONTW f = Font(u"Courier");
                                   rec::SetResult("pdfSetFontExW", DYNAPDF_E_ARGUMENT);
                                   e.SetFont(&f, 0);
                                   rec::ClearResult("pdfSetFontExW");
                                   rec::Clear();
                                   e.SetFont(&f, 0);
                               },
                               {SetFontCall("Courier", 0)}},
                      TextCase{"AFaceNameThatFillsTheRecordIsCutAtItsEnd",
                               [](CPDFDynaExport& e) {
                                   LOGFONTW f{};
                                   for (WCHAR& unit : f.lfFaceName) {
                                       unit = u'F';
                                   }
                                   e.SetFont(&f, 8);
                               },
                               {SetFontCall(std::string(LF_FACESIZE, 'F'), 8)}},
                      TextCase{"ANewPageKeepsTheFont",
                               [](CPDFDynaExport& e) {
                                   const LOGFONTW f = Font(u"Arial");
                                   e.SetFont(&f, 12);
                                   e.EndPage();
                                   e.BeginPage(0, 0, 0, 0);
                                   rec::Clear();
                                   e.SetFont(&f, 12);
                               },
                               {}}),
    CaseName);

TEST_F(DynaPageTest, SetFontWithoutARecordIsRefused) {
    // A null record is an error even though a document is open, and it is reported before the
    // library is called.
    EXPECT_EQ(e.SetFont(nullptr, 12), E_POINTER);
    EXPECT_TRUE(rec::Calls().empty());
}

// --- Texts -------------------------------------------------------------------------------------

// A text as the library receives it: flags, origin on the baseline, the text and its length.
Calls_ Plain(int flags, double x, double y, const std::string& text, int length) {
    // The flags are set for each text, also when they are 0. The length counts UTF-16 units while
    // the text is compared as UTF-8: "a" followed by an astral character has length 3.
    return {"pdfSetGStateFlags(" + std::to_string(flags) + ", 1)", "pdfSetFontOrigin(1)",
            "pdfWriteTextExW(" + D(x) + ", " + D(y) + ", \"" + text + "\", " + std::to_string(length) + ")"};
}

// The anchor moves into pdfRotateCoords and the text is written at 0, 0 of the turned system.
// Saving and restoring around it keeps the rotation from reaching the next text; the flags are set
// outside that pair. Degrees are a float so that an escapement of 1 is expected as 0.1f, with its
// single-precision rounding.
Calls_ Turned(int flags, float degrees, double x, double y, const std::string& text, int length) {
    return {"pdfSetGStateFlags(" + std::to_string(flags) + ", 1)",
            "pdfSaveGraphicState()",
            "pdfRotateCoords(" + D(degrees) + ", " + D(x) + ", " + D(y) + ")",
            "pdfSetFontOrigin(1)",
            "pdfWriteTextExW(0, 0, \"" + text + "\", " + std::to_string(length) + ")",
            "pdfRestoreGraphicState()"};
}

// Draws text with the given font record in place (no library call for the font itself).
std::function<void(CPDFDynaExport&)> Draw(const char16_t* text, LONG escapement = 0, BYTE underline = 0,
                                          double x = 10, double y = 20) {
    // The captures are copies because the lambda runs long after Draw has returned. For the text
    // just the pointer is copied, which is enough for string literals, as they live as long as the
    // program.
    return [=](CPDFDynaExport& e) {
        e.font.lfEscapement = escapement;
        e.font.lfUnderline = underline;
        EXPECT_EQ(e.DrawText(x, y, text), S_OK);
    };
}

// Underline is switched on after the flags and off after the text.
Calls_ WithUnderline(Calls_ calls) {
    // Position 1 is directly behind pdfSetGStateFlags, so the list must not be empty. For a turned
    // text this puts the switch before pdfSaveGraphicState, and the one that ends the underline
    // after pdfRestoreGraphicState.
    calls.insert(calls.begin() + 1, "pdfChangeFontStyle(4)");
    calls.push_back("pdfChangeFontStyle(0)");
    return calls;
}

// A single blank makes no call at all, not even for the flags, whereas two blanks and an empty
// text are written. One CJK, kana, Hebrew or Arabic character makes the whole text complex: "Plan
// フロア" gets 0x400 for all its 8 units. Hangul stays at 0.
INSTANTIATE_TEST_SUITE_P(
    Texts, DynaTextTest,
    ::testing::Values(
        TextCase{"Latin", Draw(u"Room 1.04"), Plain(0, 10, 20, "Room 1.04", 9)},
        TextCase{"OneBlankDrawsNothing", Draw(u" "), {}},
        TextCase{"TwoBlanksAreWritten", Draw(u"  "), Plain(0, 10, 20, "  ", 2)},
        TextCase{"OneOtherCharacter", Draw(u"x", 0, 0, -5, 0.25), Plain(0, -5, 0.25, "x", 1)},
        TextCase{"EmptyText", Draw(u""), Plain(0, 10, 20, "", 0)},
        TextCase{"HebrewIsComplex", Draw(u"שלום"), Plain(0x400, 10, 20, "שלום", 4)},
        TextCase{"ArabicIsComplex", Draw(u"غرفة"), Plain(0x400, 10, 20, "غرفة", 4)},
        TextCase{"ArabicOutsideTheRtlRangesIsComplex", Draw(u"\u0600"), Plain(0x400, 10, 20, "\u0600", 1)},
        TextCase{"CjkIsComplex", Draw(u"平面图"), Plain(0x400, 10, 20, "平面图", 3)},
        TextCase{"KanaAmongLatinIsComplex", Draw(u"Plan フロア"), Plain(0x400, 10, 20, "Plan フロア", 8)},
        TextCase{"HangulIsNot", Draw(u"평면도"), Plain(0, 10, 20, "평면도", 3)},
        TextCase{"AnAstralCharacterCountsTwoUnits", Draw(u"a\U0001F600"), Plain(0, 10, 20, "a\U0001F600", 3)},
        TextCase{"TheFlagIsSetAndClearedPerText",
                 [](CPDFDynaExport& e) {
                     // The Latin text after the Arabic one expects flags of 0, which shows that
                     // 0x400 does not carry over from one text to the next.
                     e.DrawText(1, 2, u"عربي");
                     e.DrawText(3, 4, u"Latin");
                 },
                 Join(Plain(0x400, 1, 2, "عربي", 4), Plain(0, 3, 4, "Latin", 5))},
        TextCase{"Underlined", Draw(u"Title", 0, 1), WithUnderline(Plain(0, 10, 20, "Title", 5))},
        TextCase{"AnyUnderlineValueUnderlines", Draw(u"Title", 0, 0xFF), WithUnderline(Plain(0, 10, 20, "Title", 5))},
        TextCase{"QuarterTurn", Draw(u"North", 900), Turned(0, 90, 10, 20, "North", 5)},
        TextCase{"ClockwiseTurn", Draw(u"Down", -450, 0, 3, 4), Turned(0, -45, 3, 4, "Down", 4)},
        TextCase{"TenthsOfADegreeInSinglePrecision", Draw(u"a", 1), Turned(0, 0.1f, 10, 20, "a", 1)},
        TextCase{"TurnedComplexText", Draw(u"שלום", 1800), Turned(0x400, 180, 10, 20, "שלום", 4)},
        TextCase{"TurnedAndUnderlined",
Draw(u"Axis", 2700, 1), WithUnderline(Turned(0, 270, 10, 20, "Axis", 4))},
        TextCase{"ThroughSetFont",
                 [](CPDFDynaExport& e) {
                     // Angle and underline do not appear in the font call. They stay in the record
                     // until DrawText reads them: 900 tenths become 90 degrees, and the 1 switches
                     // the underline on.
                     const LOGFONTW f = Font(u"Arial", 900, 1);
                     e.SetFont(&f, 12);
                     e.DrawText(5, 6, u"Up");
                 },
                 Join({SetFontCall("Arial", 12)}, WithUnderline(Turned(0, 90, 5, 6, "Up", 2)))}),
    CaseName);

TEST_F(DynaPageTest, DrawTextWithoutATextIsRefused) {
    // Null is refused, unlike the empty text above, which is passed to the library with length 0.
    EXPECT_EQ(e.DrawText(1, 2, nullptr), E_POINTER);
    EXPECT_TRUE(rec::Calls().empty());
}

// --- Links, notes and text boxes ---------------------------------------------------------------

INSTANTIATE_TEST_SUITE_P(
    LinksAndNotes, DynaTextTest,
    ::testing::Values(
        TextCase{"NoteIconCentredInTheBox",
                 [](CPDFDynaExport& e) { EXPECT_EQ(e.AddNote(0, 0, 100, 50, u"Check"), S_OK); },
                 {"pdfTextAnnotW(41, 16, 100, 50, \"\", \"Check\", 5, 0)"}},
        TextCase{"NoteFromCornersGivenBackwards",
                 [](CPDFDynaExport& e) { e.AddNote(100, 50, 0, 0, u"Check"); },
                 {"pdfTextAnnotW(141, 66, 100, 50, \"\", \"Check\", 5, 0)"}},
        TextCase{"NoteSmallerThanItsIcon",
                 [](CPDFDynaExport& e) { e.AddNote(10, 10, 20, 12, u"x"); },
                 {"pdfTextAnnotW(6, 2, 10, 2, \"\", \"x\", 5, 0)"}},
        TextCase{"WebLink",
                 [](CPDFDynaExport& e) {
                     // The library takes a corner and a size, so 10, 20 to 110, 40 becomes 100 by
                     // 20. For notes the position is the first corner plus half the size less 9:
                     // the 100 by 50 box at 0, 0 gives 41, 16, and the 10 by 2 box at 10, 10 gives
                     // 6, 2.
                     EXPECT_EQ(e.AddLink(10, 20, 110, 40, u"https://example.org/", true), S_OK);
                 },
                 {"pdfWebLinkW(10, 20, 100, 20, \"https://example.org/\")"}},
        TextCase{"FileLinkFromCornersGivenBackwards",
                 [](CPDFDynaExport& e) { e.AddLink(110, 40, 10, 20, u"plans\\room.pdf", false); },
                 {"pdfFileLinkW(110, 40, 100, 20, \"plans\\room.pdf\")"}},
        TextCase{"TextBoxDrawsNothing",
                 [](CPDFDynaExport& e) { EXPECT_EQ(e.TextBoxStub(0, 0, 10, 10, 3, u"Box"), S_OK); },
                 {}}),
    CaseName);

// The null check covers notes and both kinds of link, and comes before any library call.
TEST_F(DynaPageTest, LinksAndNotesWithoutATextAreRefused) {
    EXPECT_EQ(e.AddNote(0, 0, 1, 1, nullptr), E_POINTER);
    EXPECT_EQ(e.AddLink(0, 0, 1, 1, nullptr, true), E_POINTER);
    EXPECT_EQ(e.AddLink(0, 0, 1, 1, nullptr, false), E_POINTER);
    EXPECT_TRUE(rec::Calls().empty());
}

TEST_F(DynaTest, TextOperationsOutsideADocumentMakeNoCall) {
    CPDFDynaExport e;
    // The face differs from the constructor's Arial, so SetFont cannot take this for the font
    // already held, and the last check can tell whether the record was replaced.
    const LOGFONTW f = Font(u"Liberation Sans");
    // Without a document these operations report success and do nothing, so a caller cannot tell
    // from the result that nothing was drawn.
    EXPECT_EQ(e.SetFont(&f, 12), S_OK);
    EXPECT_EQ(e.DrawText(1, 2, u"text"), S_OK);
    EXPECT_EQ(e.AddNote(0, 0, 1, 1, u"n"), S_OK);
    EXPECT_EQ(e.AddLink(0, 0, 1, 1, u"u", true), S_OK);
    EXPECT_TRUE(rec::Calls().empty());
    // Nothing was set, so the font of a later document is asked for.
    EXPECT_EQ(std::u16string(e.font.lfFaceName), u"Arial");
}

} // namespace
