// The user-interface text file's table: the lines it takes and the lines it skips, its numbers,
// and how reading a file ends.
#include "CKvResStrings.h"
#include "ScratchTest.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <string>

namespace {

// When entered is false, section, index and text are fillers: text is null there and must not be
// compared.
struct LineCase {
    const char* name;
    const char* line;
    bool entered;
    int section;
    int index;
    const char* text;
};

// The byte-order mark stands in a literal of its own because a hex escape takes in each hex digit
// that follows, so the 1 of "1-3" would become part of \xbf.
const LineCase kLines[] = {
    {"the compact form", "1-3 \"text\"", true, 1, 3, "text"},
    {"white space around every part", " \t 1 \t-\t 3 \t \"text\"", true, 1, 3, "text"},
    {"white space at the line's end", "1-3 \"text\" \r\v\f", true, 1, 3, "text"},
    {"no space before the quote", "1-3\"text\"", true, 1, 3, "text"},
    {"the text's spaces are kept", "0-0 \"  two  spaces  \"", true, 0, 0, "  two  spaces  "},
    {"an empty text", "0-5 \"\"", true, 0, 5, ""},
    {"what follows the second quote is ignored", "2-1 \"a\" \"b\" ; c", true, 2, 1, "a"},
    {"leading zeros", "007-0002 \"z\"", true, 7, 2, "z"},
    {"a value beyond the int range", "99999999999-1 \"big\"", true, INT_MAX, 1, "big"},
    {"semicolons inside the text", "1-1 \";x;\"", true, 1, 1, ";x;"},
    {"a comment", "; 1-3 \"text\"", false, 0, 0, nullptr},
    {"an indented comment", "   ;1-3 \"text\"", false, 0, 0, nullptr},
    {"a blank line", " \t ", false, 0, 0, nullptr},
    {"an empty line", "", false, 0, 0, nullptr},
    {"two hyphens", "1-2-3 \"text\"", false, 0, 0, nullptr},
    {"no hyphen", "13 \"text\"", false, 0, 0, nullptr},
    {"a sign", "+1-3 \"text\"", false, 0, 0, nullptr},
    {"a negative index", "1--3 \"text\"", false, 0, 0, nullptr},
    {"a letter in a number", "1-3a \"text\"", false, 0, 0, nullptr},
    {"a byte above 0x7F in a number", "1-\xb3 \"text\"", false, 0, 0, nullptr},
    {"space inside a number", "1 0-3 \"text\"", false, 0, 0, nullptr},
    {"an empty section", "-3 \"text\"", false, 0, 0, nullptr},
    {"an empty index", "1- \"text\"", false, 0, 0, nullptr},
    {"no key", "\"text\"", false, 0, 0, nullptr},
    {"no double quote", "1-3 text", false, 0, 0, nullptr},
    {"one double quote", "1-3 \"text", false, 0, 0, nullptr},
    {"a byte-order mark",
     "\xef\xbb\xbf"
     "1-3 \"text\"",
     false, 0, 0, nullptr},
};

// Each row gets a new table, so an entry left by one row cannot answer for another. A failed
// ASSERT_EQ ends the whole loop, and SCOPED_TRACE names the row where it stopped.
TEST(ResStrings, EachLineIsTakenOrSkippedAsItsFormSays) {
    for (const LineCase& c : kLines) {
        SCOPED_TRACE(c.name);
        CKvResStrings table;
        table.ParseLine(c.line);
        std::string text = "untouched";
        if (c.entered) {
            ASSERT_EQ(table.Get(c.section, c.index, text), 1);
            EXPECT_EQ(text, c.text);
        } else {
            // Looks where a laxer parser might have put the line: "13 text" under section 13, "-3"
            // at 0-3, "1-" at 1-0, "1-2-3" at 1-2 or 2-3. The text must also stay as it was when
            // Get returns 0.
            for (int section : {0, 1, 2, 3, 13}) {
                for (int index : {0, 1, 2, 3}) {
                    EXPECT_EQ(table.Get(section, index, text), 0);
                }
            }
            EXPECT_EQ(text, "untouched");
        }
    }
}

TEST(ResStrings, TheFirstLineOfAPairWins) {
    CKvResStrings table;
    table.ParseLine("1-3 \"first\"");
    table.ParseLine("1-3 \"second\"");
    table.ParseLine("1-4 \"other\"");
    std::string text;
    ASSERT_EQ(table.Get(1, 3, text), 1);
    EXPECT_EQ(text, "first");
    ASSERT_EQ(table.Get(1, 4, text), 1);
    EXPECT_EQ(text, "other");
    // Each of these two pairs shares one half with an entered pair, so Get has to match both
    // section and index.
    EXPECT_EQ(table.Get(1, 5, text), 0);
    EXPECT_EQ(table.Get(2, 3, text), 0);
    table.ParseLine(nullptr);
}

TEST(ResStrings, ParseNumberTakesDigitsOnly) {
    // Values above INT_MAX are clamped, not refused: 2147483648 is one too many, and the twenty
    // nines do not fit in 64 bits either, so the clamp must not rely on a wider sum.
    const std::pair<const char*, int> kGood[] = {{"0", 0},
                                                 {"42", 42},
                                                 {"0042", 42},
                                                 {"2147483647", INT_MAX},
                                                 {"2147483648", INT_MAX},
                                                 {"99999999999999999999", INT_MAX}};
    for (const auto& [text, value] : kGood) {
        int v = -1;
        EXPECT_EQ(CKvResStrings::ParseNumber(text, v), 1) << text;
        EXPECT_EQ(v, value) << text;
    }
    // Refused input leaves v at -1. Spaces that ParseLine accepts around a number are refused
    // here, and "1.5" is not read as 1.
    for (const char* text : {"", " 1", "1 ", "-1", "+1", "1.5", "0x1", "\xb9"}) {
        int v = -1;
        EXPECT_EQ(CKvResStrings::ParseNumber(text, v), 0) << text;
        EXPECT_EQ(v, -1) << text;
    }
}

class ResStringsFileTest : public testsupport::ScratchTest {
protected:
    ResStringsFileTest() : ScratchTest("kvresstrings-") {}
    // The stream closes on return, so the content is on disk before Load opens the path. Binary
    // mode keeps line ends and byte counts exact, and each call replaces the file.
    std::string Write(const std::string& content) {
        const std::string path = (scratch / "KvFilter_REDE.txt").string();
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << content;
        return path;
    }
};

TEST_F(ResStringsFileTest, AMissingFileCannotBeLoaded) {
    CKvResStrings table;
    EXPECT_EQ(table.Load((scratch / "none.txt").c_str()), 0);
    EXPECT_EQ(table.Load(nullptr), 0);
}

TEST_F(ResStringsFileTest, LinesUpTo255CharactersAreRead) {
    struct Case {
        size_t length; // of the long line, before its end
        bool newline;  // the long line ends with a line feed
        bool longRead, laterRead;
    };
    // The limit leaves out the line feed: 255 characters plus their end are read, while at 256
    // both that line and the one after it are lost.
    const Case kCases[] = {
        {255, true, true, true},   {255, false, true, false}, {254, true, true, true},
        {256, true, false, false}, {300, true, false, false}, {600, false, false, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.length);
        std::string longLine = "1-1 \"";
        // The opening part has 5 characters and the closing quote is 1, so length 255 needs 249
        // x's. A length below 6 would wrap round in this unsigned subtraction.
        longLine += std::string(c.length - longLine.size() - 1, 'x');
        longLine += "\"";
        ASSERT_EQ(longLine.size(), c.length);
        std::string content = "1-0 \"before\"\n" + longLine + (c.newline ? "\n" : "");
        // Without a line feed, a further line would only make the long one longer.
        if (c.newline) {
            content += "1-2 \"after\"\n";
        }
        CKvResStrings table;
        // Load returns 1 even then, and lines entered before the stop stay in the table, so only
        // Get shows what was lost.
        EXPECT_EQ(table.Load(Write(content).c_str()), 1) << "also when the reading stopped early";
        std::string text;
        EXPECT_EQ(table.Get(1, 0, text), 1);
        EXPECT_EQ(table.Get(1, 1, text), c.longRead ? 1 : 0);
        EXPECT_EQ(table.Get(1, 2, text), c.newline && c.laterRead ? 1 : 0);
    }
}

TEST_F(ResStringsFileTest, CarriageReturnsAndAByteOrderMarkAreHandledAsText) {
    CKvResStrings table;
    // The third line holds just a carriage return and is skipped like a blank one.
    ASSERT_EQ(table.Load(Write("\xef\xbb\xbf"
                               "0-0 \"lost\"\r\n0-1 \"kept\"\r\n\r\n0-2 \"last\"")
                             .c_str()),
              1);
    std::string text;
    EXPECT_EQ(table.Get(0, 0, text), 0) << "the mark spoils the first key";
    ASSERT_EQ(table.Get(0, 1, text), 1);
    EXPECT_EQ(text, "kept");
    ASSERT_EQ(table.Get(0, 2, text), 1) << "a last line without its end";
    EXPECT_EQ(text, "last");
}

TEST_F(ResStringsFileTest, ALineWithANulByteEndsThereForTheParser) {
    CKvResStrings table;
    // The length 18 is given because a plain literal would end at the NUL: 10 bytes for the first
    // line, 8 for the second. The parser sees 0-0 "a with one quote and skips it, yet reading
    // resumes after the real line feed, so 0-1 is entered.
    ASSERT_EQ(table.Load(Write(std::string("0-0 \"a\0b\"\n0-1 \"c\"\n", 18)).c_str()), 1);
    std::string text;
    EXPECT_EQ(table.Get(0, 0, text), 0);
    EXPECT_EQ(table.Get(0, 1, text), 1);
}

} // namespace
