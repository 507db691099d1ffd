// The path routines: joining a folder or a web address and a name, the parts of a path, and
// folder chains.
#include "PathUtil.h"

#include "ScratchTest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Runs one join into a buffer of MAX_PATH units. The fill of '#' keeps an untouched buffer from
// passing for an empty result, so a refused join must write its terminator. It also checks that
// the destination itself is returned.
std::u16string Join(const std::u16string& base, const std::u16string& name) {
    WCHAR destination[MAX_PATH];
    for (WCHAR& c : destination) {
        c = u'#';
    }
    const WCHAR* result = AppendPathOrUrl(destination, base.c_str(), name.c_str());
    EXPECT_EQ(result, destination);
    return std::u16string(destination);
}

// Cuts each unit down to a char, for failure messages only. That suits the plain ASCII texts used
// here; other characters would be garbled.
std::string Narrow(const std::u16string& s) {
    return std::string(s.begin(), s.end());
}

struct JoinCase {
    std::u16string base, name, joined;
};

TEST(AppendPathOrUrl, JoinsWithTheSeparatorOfTheKindOfBase) {
    // Bases starting with http in all lower or all upper case get a slash, others a backslash,
    // even a folder written with slashes. A separator already at the end is not doubled. An empty
    // base adds none, but an empty name still leaves one after the base.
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
    // MAX_PATH is 260 with the terminator: 250 + 1 + 8 = 259 units just fit, and one more gives an
    // empty string, not a shortened path. The added separator counts too, so a base of 258 fits
    // with an empty name and 259 does not.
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
    // Without a destination there is nowhere to write, and null comes back. A null base or name
    // behaves like the empty rows above.
    EXPECT_EQ(AppendPathOrUrl(nullptr, u"a", u"b"), nullptr);
    EXPECT_EQ(std::u16string(AppendPathOrUrl(destination, nullptr, u"name")), u"name");
    EXPECT_EQ(std::u16string(AppendPathOrUrl(destination, u"dir", nullptr)), u"dir\\");
}

} // namespace

// File-name and folder parts, joining ANSI paths and making folder chains.
namespace {

struct PartCase {
    const char* path;
    const char* fileName; // what FileNameFromPath points at
    const char* folder;   // what DirectoryFromPath gives
};

TEST(PathParts, FileNameAndFolderSplitAtTheLastSeparator) {
    // Backslash, slash and colon all separate, and the folder keeps its separator. Without any
    // separator both parts are the whole text, so "file.pdf" is returned as the folder as well.
    const PartCase cases[] = {
        {"D:\\dir\\file.pdf", "file.pdf", "D:\\dir\\"},
        {"D:file.pdf", "file.pdf", "D:"},
        {"file.pdf", "file.pdf", "file.pdf"},
        {"D:\\dir\\", "", "D:\\dir\\"},
        {"/var/lib/kv/out.pdf", "out.pdf", "/var/lib/kv/"},
        {"a/b\\c:d", "d", "a/b\\c:"}, // the last of any kind counts
        {"\\", "", "\\"},
        {"", "", ""},
    };
    for (const PartCase& c : cases) {
        const char* name = FileNameFromPathA(c.path);
        EXPECT_STREQ(name, c.fileName) << c.path;
        // The result must point into the path passed in, not to a copy: for "D:\dir\file.pdf" that
        // is offset 15 - 8 = 7.
        EXPECT_EQ(name, c.path + std::string(c.path).size() - std::string(c.fileName).size()) << c.path;

        // Widens char by char, which is enough for these ASCII paths, so that both versions run on
        // the same rows.
        std::u16string wide(c.path, c.path + std::string(c.path).size());
        const WCHAR* wideName = FileNameFromPathW(wide.c_str());
        EXPECT_EQ(std::u16string(wideName),
                  std::u16string(c.fileName, c.fileName + std::string(c.fileName).size()))
            << c.path;
        EXPECT_GE(wideName, wide.c_str());

        char folder[64];
        // The fill exposes a missing terminator or an untouched buffer.
        std::memset(folder, '#', sizeof folder);
        EXPECT_EQ(DirectoryFromPath(c.path, folder), folder);
        EXPECT_STREQ(folder, c.folder) << c.path;
    }
}

// Source and destination are the same memory. The path is an array because a string literal must
// not be written to.
TEST(PathParts, DirectoryFromPathMayWorkInPlace) {
    char path[] = "D:\\dir\\file.pdf";
    EXPECT_STREQ(DirectoryFromPath(path, path), "D:\\dir\\");
}

struct AppendCase {
    const char* folder;
    const char* name;
    const char* joined;
};

TEST(AppendPath, AddsOneBackslashBetweenFolderAndName) {
    // Unlike AppendPathOrUrl, this join has no special case for web addresses and does not accept
    // a slash as the end of the folder.
    const AppendCase cases[] = {
        {"D:\\dir", "file.pdf", "D:\\dir\\file.pdf"},
        {"D:\\dir\\", "file.pdf", "D:\\dir\\file.pdf"},
        {"", "file.pdf", "file.pdf"}, // no separator before a name alone
        {"D:\\dir", "", "D:\\dir\\"},
        {"/tmp/x/", "a", "/tmp/x/\\a"}, // only a backslash counts as the folder's end
        {"http://host", "a", "http://host\\a"},
    };
    for (const AppendCase& c : cases) {
        // The call passes no buffer size, so the caller has to provide room; the longest result
        // here is 15 characters.
        char destination[64];
        std::memset(destination, '#', sizeof destination);
        EXPECT_EQ(AppendPath(destination, c.folder, c.name), destination);
        EXPECT_STREQ(destination, c.joined) << c.folder << " + " << c.name;
    }
}

// Fixture for tests that make real folders below scratch, so that the results can be checked
// through std::filesystem.
class DirectoryChain : public testsupport::ScratchTest {
protected:
    DirectoryChain() : testsupport::ScratchTest("kvutil-dirs-") {}

    // The scratch folder in the system's own notation: backslashes between the levels.
    std::string Windows(const std::string& relative) const {
        // The scratch path may contain slashes of its own, so the whole joined path is converted,
        // not just the relative part.
        std::string path = scratch.string() + "\\" + relative;
        for (char& c : path) {
            if (c == '/') {
                c = '\\';
            }
        }
        return path;
    }
};

// The calls build on each other: the second repeats the first path, and the third needs a\b to
// exist already. Only the last level decides the result, so 0 means that it was newly made.
TEST_F(DirectoryChain, CreatesEveryLevelAndReportsTheLast) {
    EXPECT_EQ(CreateDirectoryChain(Windows("a\\b\\c").c_str()), 0);
    EXPECT_TRUE(std::filesystem::is_directory(scratch / "a" / "b" / "c"));
    // The last level exists now: the runtime library's mkdir fails for it.
    EXPECT_EQ(CreateDirectoryChain(Windows("a\\b\\c").c_str()), -1);
    // Existing levels on the way do not matter.
    EXPECT_EQ(CreateDirectoryChain(Windows("a\\b\\d").c_str()), 0);
    EXPECT_TRUE(std::filesystem::is_directory(scratch / "a" / "b" / "d"));
}

TEST_F(DirectoryChain, ATrailingBackslashIsNoLevelOfItsOwn) {
    // If the empty part after the last backslash were a level, y would be made twice and the
    // second attempt would give -1.
    EXPECT_EQ(CreateDirectoryChain(Windows("x\\y\\").c_str()), 0);
    EXPECT_TRUE(std::filesystem::is_directory(scratch / "x" / "y"));
}

TEST_F(DirectoryChain, ALevelThatIsAFileFailsTheChain) {
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the chain is tried.
    std::ofstream(scratch / "file") << "x";
    EXPECT_EQ(CreateDirectoryChain(Windows("file\\sub").c_str()), -1);
}

TEST_F(DirectoryChain, APathThatDoesNotFitTheBufferIsRefused) {
    std::string relative;
    // Adds one short level at a time until the full path has at least MAX_PATH characters,
    // whatever the length of the scratch path. No single level is too long, so only the total can
    // be the cause of the refusal.
    while (Windows(relative).size() < MAX_PATH) {
        relative += "l\\";
    }
    relative += "end";
    EXPECT_EQ(CreateDirectoryChain(Windows(relative).c_str()), -1);
    // The length has to be checked before the first level is made, or a refused path would leave
    // folders behind.
    EXPECT_FALSE(std::filesystem::exists(scratch / "l")); // nothing was made
    EXPECT_EQ(CreateDirectoryChain(nullptr), -1);
}

} // namespace
