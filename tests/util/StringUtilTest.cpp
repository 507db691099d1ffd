// Trimming ANSI strings in place.
#include "StringUtil.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The input, then the text expected from TrimLeft, TrimRight and RemoveWhiteSpace in that order.
// The last also takes out white space between characters, so "  a b  " becomes "ab".
struct TrimCase {
    std::string text, left, right, removed;
};

TEST(Trim, RemovesWhiteSpaceWhereEachRoutineSays) {
    const TrimCase cases[] = {
        {"  a b  ", "a b  ", "  a b", "ab"},
        {"ab", "ab", "ab", "ab"},
        {"", "", "", ""},
        {"   ", "", "", ""}, // white space only: empty from either side
        {" ", "", "", ""},
        {"x", "x", "x", "x"},
        {"\t\n\v\f\r x \t\n\v\f\r", "x \t\n\v\f\r", "\t\n\v\f\r x", "x"},
        {"\xA0"
         "a\xA0",
         "\xA0"
         "a\xA0",
         "\xA0"
         "a\xA0",
         "\xA0"
         "a\xA0"}, // bytes above 0x7F (here the no-break space of Windows-1252) stay
        {"\x85z\x85", "\x85z\x85", "\x85z\x85", "\x85z\x85"},
        {" a \x01 b ", "a \x01 b ", " a \x01 b",
         "a\x01"
         "b"}, // control characters other than those stay
    };
    for (const TrimCase& c : cases) {
        // Each routine edits the buffer it is given and returns that same pointer, so each needs
        // its own copy of the text.
        std::string left = c.text, right = c.text, removed = c.text;
        EXPECT_EQ(TrimLeft(left.data()), left.data());
        EXPECT_EQ(TrimRight(right.data()), right.data());
        EXPECT_EQ(RemoveWhiteSpace(removed.data()), removed.data());
        // The edited strings keep their old size(): "  a b  " stays 7 long although
        // RemoveWhiteSpace ends its text after 2. Reading through c_str() stops at the new
        // terminator.
        EXPECT_EQ(std::string(left.c_str()), c.left) << "TrimLeft of [" << c.text << "]";
        EXPECT_EQ(std::string(right.c_str()), c.right) << "TrimRight of [" << c.text << "]";
        EXPECT_EQ(std::string(removed.c_str()), c.removed) << "RemoveWhiteSpace of [" << c.text << "]";
    }
}

TEST(Trim, TrimRightOverwritesTheEndWithZeroBytes) {
    char text[] = "ab  ";
    TrimRight(text);
    // A single terminator at index 2 would leave the space at index 3 and fail here.
    EXPECT_EQ(text[2], 0);
    EXPECT_EQ(text[3], 0);
}

TEST(Trim, NullStaysNull) {
    EXPECT_EQ(TrimLeft(nullptr), nullptr);
    EXPECT_EQ(TrimRight(nullptr), nullptr);
    EXPECT_EQ(RemoveWhiteSpace(nullptr), nullptr);
}

} // namespace
