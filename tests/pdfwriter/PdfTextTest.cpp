// Formatting and escaping of PDF text.
#include "PdfText.h"
#include "Command.h"
#include "ScratchTest.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// A row stores the finished result rather than the arguments, because the argument types differ
// from row to row. All the calls have therefore run before the first comparison.
struct FormatCase {
    std::string got;
    const char* expected;
};

TEST(PdfFormatTest, ConversionsAsPrintfInTheCLocale) {
    // The width is a minimum, so 105.52 takes six characters under %4.2f. 4294967295 fills the ten
    // places of %010u exactly, while 17 gets eight zeros in front.
    const FormatCase cases[] = {
        {PdfFormat("%4.2f", 10.0), "10.00"},
        {PdfFormat("%4.2f", 1.0), "1.00"},
        {PdfFormat("%4.2f", -0.5), "-0.50"},
        {PdfFormat("%4.2f", 105.52), "105.52"},
        {PdfFormat("%4.2f", 0.125), "0.12"}, // exact binary value, ties to even as printf
        {PdfFormat("%4.2f", 2.675), "2.67"}, // 2.675 is 2.67499999... in binary
        {PdfFormat("%1.3f", 128 / 255.0), "0.502"},
        {PdfFormat("%1.3f", 0.0), "0.000"},
        {PdfFormat("%4.4f", 30.5), "30.5000"},
        {PdfFormat("%6.1f|%-6.1f|%06.1f", 2.5, 2.5, -2.5), "   2.5|2.5   |-002.5"},
        {PdfFormat("%4.2f", 1e20), "100000000000000000000.00"},
        {PdfFormat("%d %d", 0, -17), "0 -17"},
        {PdfFormat("%010u", 4294967295u), "4294967295"},
        {PdfFormat("%010u", 17u), "0000000017"},
        {PdfFormat("%08X%04X", 0xDEADBEEFu, 0xABu), "DEADBEEF00AB"},
        {PdfFormat("%lld", -9000000000LL), "-9000000000"},
        {PdfFormat("(%s)", "a b"), "(a b)"},
        {PdfFormat("100%%"), "100%"},
        {PdfFormat("/Name /F1\r\n"), "/Name /F1\r\n"},
    };
    for (const FormatCase& c : cases) {
        EXPECT_EQ(c.got, c.expected);
    }
}

TEST(PdfFormatTest, ZeroByteOfPercentCIsWritten) {
    const std::string s = PdfFormat("%c%c%c", 1, 0, 255);
    // Text taken over as a C string would end at the zero byte and have size 1. The size is
    // asserted first because the next lines index into the string.
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[1], '\0');
    // Plain char may be signed, and 255 would then compare as -1.
    EXPECT_EQ(static_cast<unsigned char>(s[2]), 255u);
}

TEST(PdfFormatTest, NullTextIsEmpty) {
    const char* none = nullptr;
    // The condition is true at run time, so the null pointer is what gets passed, but the compiler
    // sees no constant null for %s to warn about.
    EXPECT_EQ(PdfFormat("(%s)", testing::internal::AlwaysTrue() ? none : "x"), "()");
}

TEST(PdfFormatTest, TextLongerThanAnyScratch) {
    const std::string big(100000, 'x');
    EXPECT_EQ(PdfFormat("(%s)", big.c_str()), "(" + big + ")");
}

// A host may run under a locale whose decimal separator is a comma; PDF numbers keep the point.
// The locale is compiled into the scratch folder from the system's locale sources.
class PdfFormatLocaleTest : public testsupport::ScratchTest {
protected:
    PdfFormatLocaleTest() : ScratchTest("kvpdfloc") {}
};

TEST_F(PdfFormatLocaleTest, DecimalPointUnderACommaLocale) {
    const std::filesystem::path locales = scratch / "locales";
    std::filesystem::create_directories(locales);
    const testsupport::CommandResult made =
        testsupport::Run("localedef -i de_DE -c -f UTF-8 " + testsupport::Quote(locales / "de_DE.UTF-8"));
    ASSERT_TRUE(std::filesystem::exists(locales / "de_DE.UTF-8" / "LC_NUMERIC"))
        << "no locale with a decimal comma can be made: " << made.output;
    testsupport::SavedVariable locpath;
    locpath.Save("LOCPATH");
    setenv("LOCPATH", locales.c_str(), 1);
    const std::string keep = std::setlocale(LC_NUMERIC, nullptr);
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
    char printed[16];
    std::snprintf(printed, sizeof(printed), "%.2f", 1.5);
    const std::string s = PdfFormat("%4.2f %1.3f %d", 1.5, 0.25, 1234567);
    std::setlocale(LC_NUMERIC, keep.c_str());
    locpath.Restore();
    EXPECT_STREQ(printed, "1,50"); // the locale is in force
    EXPECT_EQ(s, "1.50 0.250 1234567");
}

struct EscapeCase {
    const char* text;
    const char* literal;
    const char* name;
};

TEST(PdfEscapeTest, LiteralStringsAndNames) {
    // In "Area (m2)" the literal form puts a backslash before each parenthesis, while the name
    // form turns the blank into '_' and '(' into "#28", its code in hexadecimal. A backslash is
    // doubled in a literal and left alone in a name. The byte E9 passes through a literal
    // unchanged but becomes "#E9" in a name.
    const EscapeCase cases[] = {
        {"plain", "plain", "plain"},
        {"Area (m2)", "Area \\(m2\\)", "Area_#28m2#29"},
        {"back\\slash", "back\\\\slash", "back\\slash"},
        {"a#b/c%d", "a#b/c%d", "a#23b#2Fc#25d"},
        {"<[{}]>", "<[{}]>", "#3C#5B#7B#7D#5D#3E"},
        {"\xE9t\xE9\t", "\xE9t\xE9\t", "#E9t#E9#09"},
        {"", "", ""},
    };
    for (const EscapeCase& c : cases) {
        EXPECT_EQ(PdfLiteralBody(c.text), c.literal) << c.text;
        EXPECT_EQ(PdfNameBody(c.text), c.name) << c.text;
    }
    // A null pointer gives the same result as empty text.
    EXPECT_EQ(PdfLiteralBody(nullptr), "");
    EXPECT_EQ(PdfNameBody(nullptr), "");
}

} // namespace
