// The script tests: which texts count as right-to-left, CJK or Arabic.
#include "ScriptUtil.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One text with the three answers expected for it. The answers are independent: U+0600 counts as
// Arabic but not as right-to-left, and U+FC40 the other way round.
struct ScriptCase {
    const char* name;
    std::u16string text;
    bool rtl;
    bool cjk;
    bool arabic;
};

// GoogleTest finds this function through the namespace of ScriptCase and prints the name in place
// of the raw bytes, so it has to stay in the same namespace as the type.
void PrintTo(const ScriptCase& c, std::ostream* os) {
    *os << c.name;
}

// Needs no state of its own; it only ties the parameter type to the test below.
class ScriptTest : public ::testing::TestWithParam<ScriptCase> {};

// Runs once per row and asks all three questions of each text, so a range that is too wide in one
// function shows up on rows written for another.
TEST_P(ScriptTest, AnswersForEachScript) {
    const ScriptCase& c = GetParam();
    EXPECT_EQ(HasRtlChars(c.text.c_str()), c.rtl);
    EXPECT_EQ(HasCjkChars(c.text.c_str()), c.cjk);
    EXPECT_EQ(HasArabicChars(c.text.c_str()), c.arabic);
}

// Builds a text from a number, which keeps invisible marks and lone surrogates readable in the
// table. The count comes first in this constructor, then the unit.
std::u16string One(char16_t unit) {
    return std::u16string(1, unit);
}

// A Latin text with the unit in the middle: the walk must reach it.
std::u16string Inside(char16_t unit) {
    // Five units with the tested one at index 2, so checking only the first or last unit would
    // miss it.
    return u"ab" + One(unit) + u"cd";
}

// Many rows sit on both sides of a range limit: U+2E7F is not CJK and U+2E80 is, U+4DBF is and
// U+4DC0 is not, U+FC3F is Arabic and U+FC40 is not. Changing a limit by one breaks such a row.
// The functions judge single UTF-16 units, so the pair D840 DC00 matches nothing, yet the walk
// goes on and finds the U+4E00 after it. Hangul counts as none of the three. The lambda turns the
// row names into test names, so they must be unique and consist of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Texts, ScriptTest,
    ::testing::Values(ScriptCase{"Empty", u"", false, false, false},
                      ScriptCase{"Latin", u"Floor plan 1:50", false, false, false},
                      ScriptCase{"LatinExtendedAndGreek", u"Grüße Καλημέρα", false, false, false},
                      ScriptCase{"Hebrew", u"שלום", true, false, false},
                      ScriptCase{"Arabic", u"مرحبا", true, false, true},
                      ScriptCase{"ArabicAfterLatin", u"Room مرحبا", true, false, true},
                      ScriptCase{"Chinese", u"平面图", false, true, false},
                      ScriptCase{"Japanese", u"フロア", false, true, false},
                      ScriptCase{"Hangul", u"평면도", false, false, false},
                      ScriptCase{"RightToLeftMark", One(0x200F), true, false, false},
                      ScriptCase{"LeftToRightMark", One(0x200E), false, false, false},
                      ScriptCase{"ArabicNumberSign", One(0x0600), false, false, true},
                      ScriptCase{"ArabicSemicolon", One(0x061B), true, false, true},
                      ScriptCase{"PresentationFormsAEnd", One(0xFC3F), true, false, true},
                      ScriptCase{"PresentationFormsAPastArabic", One(0xFC40), true, false, false},
                      ScriptCase{"FormsAOrnateParenthesisGap", One(0xFD3E), false, false, false},
                      ScriptCase{"FormsAStartOfRtlUpperRange", One(0xFD50), true, false, false},
                      ScriptCase{"FormsBFirst", One(0xFE70), true, false, true},
                      ScriptCase{"FormsBLast", Inside(0xFEFC), true, false, true},
                      ScriptCase{"ByteOrderMarkAfterFormsB", One(0xFEFF), false, false, false},
                      ScriptCase{"ArabicSupplement", One(0x0750), true, false, true},
                      ScriptCase{"ArabicSupplementEnd", One(0x077F), true, false, true},
                      ScriptCase{"SyriacAbbreviationMarkGap", One(0x0711), false, false, false},
                      ScriptCase{"HebrewPunctuationMaqaf", One(0x05BE), true, false, false},
                      ScriptCase{"HebrewPointGap", One(0x05BF), false, false, false},
                      ScriptCase{"HebrewLastLetter", One(0x05F4), true, false, false},
                      ScriptCase{"HebrewPresentationYodHiriq", One(0xFB1D), true, false, false},
                      ScriptCase{"HebrewPresentationGap", One(0xFB1E), false, false, false},
                      ScriptCase{"HebrewPresentationPlusGap", One(0xFB29), false, false, false},
                      ScriptCase{"Samaritan", One(0x0824), true, false, false},
                      ScriptCase{"ArabicExtendedAEnd", One(0x08AC), true, false, false},
                      ScriptCase{"PastExtendedA", One(0x08AD), false, false, false},
                      ScriptCase{"IdeographicSpace", One(0x3000), false, true, false},
                      ScriptCase{"Katakana", One(0x30A2), false, true, false},
                      ScriptCase{"CjkRadicalsStart", One(0x2E80), false, true, false},
                      ScriptCase{"BeforeCjkRadicals", One(0x2E7F), false, false, false},
                      ScriptCase{"KatakanaPhoneticEnd", One(0x31EF), false, true, false},
                      ScriptCase{"EnclosedCjkAfterRange", One(0x31F0), false, false, false},
                      ScriptCase{"ExtensionA", One(0x3400), false, true, false},
                      ScriptCase{"ExtensionAEnd", One(0x4DBF), false, true, false},
                      ScriptCase{"YijingHexagramGap", One(0x4DC0), false, false, false},
                      ScriptCase{"UnifiedIdeographsEnd", One(0x9FFF), false, true, false},
                      ScriptCase{"YiAfterIdeographs", One(0xA000), false, false, false},
                      ScriptCase{"CompatibilityIdeograph", Inside(0xF900), false, true, false},
                      ScriptCase{"CompatibilityIdeographsEnd", One(0xFAFF), false, true, false},
                      ScriptCase{"CompatibilityForms", One(0xFE30), false, true, false},
                      ScriptCase{"CompatibilityFormsEnd", One(0xFE4F), false, true, false},
                      ScriptCase{"SmallFormsAfterCompatibilityForms", One(0xFE50), false, false, false},
                      // U+20000, the first ideograph of extension B, as the pair D840 DC00.
                      ScriptCase{"IdeographAboveTheBasicPlane", u"\U00020000", false, false, false},
                      ScriptCase{"LoneHighSurrogate", One(0xD840), false, false, false},
                      ScriptCase{"AstralThenIdeograph", u"\U00020000\u4E00", false, true, false}),
    [](const ::testing::TestParamInfo<ScriptCase>& info) { return std::string(info.param.name); });

// A plain test outside the table, since it needs a raw array with units after the terminator. It
// runs under the suite name ScriptTest, while the rows above run under Texts/ScriptTest.
TEST(ScriptTest, TheWalkStopsAtTheTerminator) {
    // Only the units before the first 0 belong to the text.
    const WCHAR text[] = {u'a', 0, 0x05D0, 0x4E00, 0x0627, 0};
    // Each function has a match waiting behind the terminator: U+05D0 is right-to-left, U+4E00 is
    // CJK and U+0627 is Arabic. Reading one unit too far already makes this first check fail.
    EXPECT_FALSE(HasRtlChars(text));
    EXPECT_FALSE(HasCjkChars(text));
    EXPECT_FALSE(HasArabicChars(text));
}

// Null must give the same answer as the empty text in the table, so callers may pass it without a
// check of their own.
TEST(ScriptTest, ANullTextHoldsNothing) {
    EXPECT_FALSE(HasRtlChars(nullptr));
    EXPECT_FALSE(HasCjkChars(nullptr));
    EXPECT_FALSE(HasArabicChars(nullptr));
}

} // namespace
