// Conversion helpers, CStringA/CStringW and CSimpleMap.
#include <atlbase.h>
#include <atlstr.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::u16string Wide(LPCWSTR p) {
    return p == nullptr ? std::u16string(u"<null>") : std::u16string(p);
}
std::string Narrow(LPCSTR p) {
    return p == nullptr ? std::string("<null>") : std::string(p);
}

} // namespace

TEST(ConversionTest, NullInGivesNullOut) {
    USES_CONVERSION;
    LPCSTR na = nullptr;
    LPCWSTR nw = nullptr;
    EXPECT_EQ(A2W(na), nullptr);
    EXPECT_EQ(W2A(nw), nullptr);
    EXPECT_EQ(A2CW(na), nullptr);
    EXPECT_EQ(W2CA(nw), nullptr);
    EXPECT_EQ(A2OLE(na), nullptr);
    EXPECT_EQ(OLE2A(nw), nullptr);
    EXPECT_EQ(T2OLE(na), nullptr);
    EXPECT_EQ(OLE2T(nw), nullptr);
    EXPECT_EQ(T2A(na), nullptr);
    EXPECT_EQ(W2OLE(nw), nullptr);
    EXPECT_EQ(A2BSTR(na), nullptr);
    EXPECT_EQ(OLE2BSTR(nw), nullptr);
    EXPECT_EQ(static_cast<LPWSTR>(CA2W(na)), nullptr);
    EXPECT_EQ(static_cast<LPSTR>(CW2A(nw)), nullptr);
    EXPECT_EQ(static_cast<LPCWSTR>(CT2OLE(na)), nullptr);
    EXPECT_EQ(static_cast<LPSTR>(COLE2T(nw)), nullptr);
    EXPECT_EQ(static_cast<LPSTR>(CA2A(na)), nullptr);
    EXPECT_EQ(static_cast<LPCSTR>(CA2CA(na)), nullptr);
}

TEST(ConversionTest, UsesTheWindows1252CodePage) {
    USES_CONVERSION;
    // The euro sign, curly quotes and e acute; an unmappable character becomes "?".
    EXPECT_EQ(Wide(A2W("\x80 \x93x\x94 \xe9")), u"\u20ac \u201cx\u201d \u00e9");
    EXPECT_EQ(Narrow(W2A(u"\u20ac \u4e2d \u00e9")), "\x80 ? \xe9");
    EXPECT_EQ(Narrow(OLE2A(u"\u2122")), "\x99");
    EXPECT_EQ(Wide(T2OLE(const_cast<char*>("\x99"))), u"\u2122");
    EXPECT_EQ(Narrow(OLE2CT(u"\u0160")), "\x8a");
    EXPECT_EQ(Wide(CA2W("\x80")), u"\u20ac");
    EXPECT_EQ(Narrow(CW2A(u"\u20ac")), "\x80");

    BSTR b = A2BSTR("\x80\x80");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b), 2u);
    EXPECT_EQ(std::u16string(b), u"\u20ac\u20ac");
    SysFreeString(b);

    // Every byte converts to UTF-16 and back to itself.
    std::string all;
    for (int c = 1; c < 256; ++c)
        all.push_back(char(c));
    EXPECT_EQ(Narrow(W2A(A2W(all.c_str()))), all);
    EXPECT_EQ(Narrow(CW2A(CA2W(all.c_str()))), all) << "longer than the classes' inline buffers";
}

TEST(ConversionTest, BuffersLiveUntilTheScopeEnds) {
    USES_CONVERSION;
    std::vector<LPWSTR> converted;
    std::vector<std::string> sources;
    for (int i = 0; i < 200; ++i) {
        sources.push_back("text " + std::to_string(i) + std::string(size_t(i), 'x'));
        converted.push_back(A2W(sources.back().c_str()));
    }
    for (size_t i = 0; i < converted.size(); ++i) {
        std::u16string expected(sources[i].begin(), sources[i].end());
        ASSERT_EQ(Wide(converted[i]), expected) << i;
    }
}

TEST(ConversionTest, SameTypeConversionsKeepThePointer) {
    USES_CONVERSION;
    char narrow[] = "abc";
    char16_t wide[] = u"abc";
    EXPECT_EQ(T2A(narrow), narrow);
    EXPECT_EQ(A2T(narrow), narrow);
    EXPECT_EQ(W2OLE(wide), wide);
    EXPECT_EQ(OLE2W(wide), wide);
    EXPECT_EQ(static_cast<LPCSTR>(CA2CA(narrow)), narrow);
    CA2A copy(narrow);
    EXPECT_NE(static_cast<LPSTR>(copy), narrow) << "the non-const form is a copy";
    EXPECT_STREQ(copy, "abc");
}

TEST(CStringTest, ConstructsAndConverts) {
    CStringA empty(static_cast<LPCSTR>(nullptr));
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.GetLength(), 0);
    EXPECT_STREQ(empty.GetString(), "");

    CStringA a("caf\xe9 \x80");
    CStringW w(a);
    EXPECT_EQ(std::u16string(w), u"caf\u00e9 \u20ac");
    CStringA back(w);
    EXPECT_EQ(back, a);
    CStringA lossy(u"\u4e2d!");
    EXPECT_STREQ(lossy, "?!");
    CStringW fromNarrow("x\x80");
    EXPECT_EQ(std::u16string(fromNarrow.GetString()), u"x\u20ac");
    CStringA part("abcdef", 3);
    EXPECT_STREQ(part, "abc");
    CStringA repeated('z', 4);
    EXPECT_STREQ(repeated, "zzzz");

    a = u"\u20ac";
    EXPECT_STREQ(a, "\x80");
    a += "1";
    a += u"\u00e9";
    a += '!';
    EXPECT_STREQ(a, "\x80"
                    "1\xe9!");
    EXPECT_STREQ(a + "x" + CStringA("y") + 'z', "\x80"
                                                "1\xe9!xyz");
    EXPECT_STREQ("<" + a, "<\x80"
                          "1\xe9!");
}

TEST(CStringTest, FormatFollowsPrintf) {
    CStringA a;
    a.Format("%s-%d-%.2f-%04X-%u", "x", -5, 1.5, 0xBEEFu, 7u);
    EXPECT_STREQ(a, "x--5-1.50-BEEF-7");
    a.AppendFormat("+%c", 'q');
    EXPECT_STREQ(a, "x--5-1.50-BEEF-7+q");
    // Longer than the first buffer.
    std::string longText(1000, 'L');
    a.Format("[%s]", longText.c_str());
    EXPECT_EQ(a.GetLength(), 1002);

    CStringW w;
    w.Format(u"%s=%d", u"wide", 42);
    EXPECT_EQ(std::u16string(w), u"wide=42");
    std::u16string longWide(700, u'W');
    w.Format(u"%s.", longWide.c_str());
    EXPECT_EQ(w.GetLength(), 701);
    w.Format(u"%u.%u.%u.%u", 14u, 0u, 0u, 93u);
    EXPECT_EQ(std::u16string(w), u"14.0.0.93");
}

TEST(CStringTest, GetBufferAndReleaseBuffer) {
    CStringA s("abc");
    char* p = s.GetBuffer(20);
    EXPECT_STREQ(p, "abc") << "the buffer holds the string";
    std::strcpy(p, "longer text");
    s.ReleaseBuffer();
    EXPECT_EQ(s.GetLength(), 11);
    EXPECT_STREQ(s, "longer text");

    p = s.GetBuffer(0);
    EXPECT_STREQ(p, "longer text") << "a smaller request keeps the string";
    s.ReleaseBuffer(6);
    EXPECT_STREQ(s, "longer");
    s.GetBuffer(3);
    s.ReleaseBuffer(100); // more than the buffer: the buffer's length
    EXPECT_STREQ(s, "longer");

    CStringW w;
    WCHAR* q = w.GetBufferSetLength(3);
    q[0] = u'x';
    q[1] = u'y';
    q[2] = u'z';
    w.ReleaseBuffer(-1);
    EXPECT_EQ(std::u16string(w), u"xyz");
}

TEST(CStringTest, Comparisons) {
    CStringA a("Apple");
    EXPECT_TRUE(a == "Apple");
    EXPECT_TRUE("Apple" == a);
    EXPECT_TRUE(a != "apple");
    EXPECT_EQ(a.CompareNoCase("aPPLE"), 0);
    EXPECT_LT(a.Compare("Banana"), 0);
    EXPECT_GT(a.Compare("Ap"), 0);
    EXPECT_GT(a.Compare(nullptr), 0);
    EXPECT_TRUE(a < CStringA("Banana"));
    EXPECT_TRUE(CStringA("\xe9") > CStringA("z")) << "bytes compare unsigned";
    CStringW w(u"Apple");
    EXPECT_TRUE(w == u"Apple");
    EXPECT_EQ(w.CompareNoCase(u"APPLE"), 0);
}

TEST(CSimpleMapTest, AddAppendsAndLookupFindsTheFirst) {
    CSimpleMap<CStringA, CStringA> map;
    EXPECT_EQ(map.GetSize(), 0);
    EXPECT_TRUE(map.Lookup("Title").IsEmpty()) << "a missing key gives an empty value";
    EXPECT_EQ(map.FindKey("Title"), -1);

    EXPECT_TRUE(map.Add("Title", "first"));
    EXPECT_TRUE(map.Add("Author", "me"));
    EXPECT_TRUE(map.Add("Title", "second"));
    EXPECT_EQ(map.GetSize(), 3) << "Add appends even for a key that is there";
    EXPECT_STREQ(map.Lookup("Title"), "first");
    EXPECT_EQ(map.FindKey("Title"), 0);
    EXPECT_EQ(map.FindVal("second"), 2);
    EXPECT_STREQ(map.ReverseLookup("me"), "Author");
    EXPECT_STREQ(map.GetKeyAt(2), "Title");
    EXPECT_STREQ(map.GetValueAt(2), "second");

    EXPECT_TRUE(map.SetAt("Title", "changed"));
    EXPECT_STREQ(map.GetValueAt(0), "changed");
    EXPECT_STREQ(map.GetValueAt(2), "second");
    EXPECT_FALSE(map.SetAt("Missing", "x"));
    EXPECT_TRUE(map.SetAtIndex(1, "Subject", "s"));
    EXPECT_FALSE(map.SetAtIndex(3, "k", "v"));
    EXPECT_FALSE(map.SetAtIndex(-1, "k", "v"));

    EXPECT_TRUE(map.Remove("Title"));
    EXPECT_EQ(map.GetSize(), 2);
    EXPECT_STREQ(map.Lookup("Title"), "second") << "the later pair with the key is found now";
    EXPECT_FALSE(map.Remove("Missing"));
    EXPECT_FALSE(map.RemoveAt(2));
    EXPECT_TRUE(map.RemoveAt(0));
    EXPECT_STREQ(map.GetKeyAt(0), "Title");
    map.RemoveAll();
    EXPECT_EQ(map.GetSize(), 0);
}

TEST(CSimpleMapTest, IndexOutsideTheMapStopsTheProgram) {
    CSimpleMap<int, int> map;
    map.Add(1, 2);
    EXPECT_EQ(map.GetValueAt(0), 2);
    EXPECT_DEATH(map.GetKeyAt(1), "");
    EXPECT_DEATH(map.GetValueAt(-1), "");
}
