// Joining a folder or a web address and a name.
#include "PathUtil.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::u16string Join(const std::u16string& base, const std::u16string& name) {
    WCHAR destination[MAX_PATH];
    for (WCHAR& c : destination) {
        c = u'#';
    }
    const WCHAR* result = AppendPathOrUrl(destination, base.c_str(), name.c_str());
    EXPECT_EQ(result, destination);
    return std::u16string(destination);
}

std::string Narrow(const std::u16string& s) {
    return std::string(s.begin(), s.end());
}

struct JoinCase {
    std::u16string base, name, joined;
};

TEST(AppendPathOrUrl, JoinsWithTheSeparatorOfTheKindOfBase) {
    const JoinCase cases[] = {
        {u"D:\\Profiles", u"sRGB.icc", u"D:\\Profiles\\sRGB.icc"},
        {u"D:\\Profiles\\", u"sRGB.icc", u"D:\\Profiles\\sRGB.icc"},
        {u"/var/lib/kv", u"Kestrovan", u"/var/lib/kv\\Kestrovan"},
        {u"http://host/dir", u"page.htm", u"http://host/dir/page.htm"},
        {u"http://host/dir/", u"page.htm", u"http://host/dir/page.htm"},
        {u"HTTP://HOST", u"a", u"HTTP://HOST/a"},
        {u"https://host", u"a", u"https://host/a"},
        {u"Http://host", u"a", u"Http://host\\a"}, // mixed case counts as a file path
        {u"htt", u"a", u"htt\\a"},
        {u"", u"sRGB.icc", u"sRGB.icc"},
        {u"D:\\Profiles", u"", u"D:\\Profiles\\"},
    };
    for (const JoinCase& c : cases) {
        EXPECT_EQ(Join(c.base, c.name), c.joined) << Narrow(c.base) << " + " << Narrow(c.name);
    }
}

TEST(AppendPathOrUrl, AJoinLongerThanTheBufferIsRefused) {
    const std::u16string base(250, u'a');
    EXPECT_EQ(Join(base, u"12345678"), base + u"\\12345678"); // 259 units and the terminator
    EXPECT_EQ(Join(base, u"123456789"), u"");
    EXPECT_EQ(Join(std::u16string(258, u'b'), u""), std::u16string(258, u'b') + u"\\");
    EXPECT_EQ(Join(std::u16string(259, u'b'), u""), u"");
    EXPECT_EQ(Join(std::u16string(300, u'c'), u"x"), u"");
    EXPECT_EQ(Join(u"", std::u16string(260, u'n')), u"");
}

TEST(AppendPathOrUrl, NullArgumentsCountAsEmpty) {
    WCHAR destination[MAX_PATH];
    EXPECT_EQ(AppendPathOrUrl(nullptr, u"a", u"b"), nullptr);
    EXPECT_EQ(std::u16string(AppendPathOrUrl(destination, nullptr, u"name")), u"name");
    EXPECT_EQ(std::u16string(AppendPathOrUrl(destination, u"dir", nullptr)), u"dir\\");
}

} // namespace
