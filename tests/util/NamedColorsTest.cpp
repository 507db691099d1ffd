// The named-colour table.
#include "NamedColors.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(NamedColors, FortyUniqueNamesFromBlackToWhite) {
    std::set<std::string> names;
    for (const NamedColor& c : g_NamedColors) {
        // An assertion that ends the test, because building a std::string from a null pointer on
        // the next line would be undefined.
        ASSERT_NE(c.name, nullptr);
        EXPECT_FALSE(std::string(c.name).empty());
        EXPECT_EQ(c.color & 0xFF000000u, 0u) << c.name;
        names.insert(c.name);
    }
    // The set drops duplicates, so its size matches the count only if no name occurs twice.
    EXPECT_EQ(names.size(), size_t(kNamedColorCount));
    EXPECT_STREQ(g_NamedColors[0].name, "Black");
    EXPECT_EQ(g_NamedColors[0].color, 0x000000u);
    EXPECT_STREQ(g_NamedColors[39].name, "White");
    EXPECT_EQ(g_NamedColors[39].color, 0xFFFFFFu);
}

// Red sits in the lowest byte: 0x00002AA5 is red 0xA5 = 165, green 0x2A = 42, blue 0.
TEST(NamedColors, ColoursAreStoredAsBlueGreenRed) {
    struct Case {
        int index;
        const char* name;
        COLORREF color;
    };
    const Case cases[] = {
        {1, "Brown", 0x00002AA5},  // red 165, green 42, blue 0
        {9, "Orange", 0x002068FF}, // red 255, green 104, blue 32
        {16, "Red", 0x000000FF},   {13, "Blue", 0x00FF0000},
        {30, "Plum", 0x006680EA},  {35, "Light Green ", 0x00CCFFCC}, // the name keeps its trailing space
    };
    // Rows are looked up by position, so inserting or reordering table entries breaks this test
    // even when names and colours are right.
    for (const Case& c : cases) {
        EXPECT_STREQ(g_NamedColors[c.index].name, c.name);
        EXPECT_EQ(g_NamedColors[c.index].color, c.color) << c.name;
    }
}

} // namespace
