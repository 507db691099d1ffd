// The test readers themselves: scratch folders that never touch a folder they did not make, and
// the Netpbm reader on the files poppler and mupdf write and on broken ones.
#include "Readers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

using testsupport::PageImage;
using testsupport::ReadNetpbm;
using testsupport::ScratchFolder;
namespace fs = std::filesystem;

// Points TMPDIR somewhere else for the life of the object.
class TmpdirAt {
public:
    explicit TmpdirAt(const fs::path& path) {
        const char* old = std::getenv("TMPDIR");
        had_ = old != nullptr;
        old_ = had_ ? old : "";
        setenv("TMPDIR", path.c_str(), 1);
    }
    ~TmpdirAt() {
        if (had_)
            setenv("TMPDIR", old_.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

private:
    bool had_ = false;
    std::string old_;
};

TEST(ScratchFolder, IsMadeUnderTmpdirAndRemovedWithItsContents) {
    fs::path made;
    {
        ScratchFolder folder("kvreaders-");
        ASSERT_TRUE(folder.Ok()) << folder.Error();
        made = folder.Path();
        EXPECT_EQ(made.filename().string().rfind("kvreaders-", 0), 0u) << made;
        std::ofstream(made / "file") << "x";
        ScratchFolder other("kvreaders-");
        EXPECT_NE(other.Path(), made) << "two folders of one prefix are two folders";
    }
    EXPECT_FALSE(fs::exists(made));
}

TEST(ScratchFolder, WhenItCannotBeMadeItRemovesNothingAndSaysWhy) {
    ScratchFolder outer("kvreaders-");
    ASSERT_TRUE(outer.Ok()) << outer.Error();
    // TMPDIR names a file: mkdtemp fails, and the file must survive.
    const fs::path file = outer.Path() / "not-a-folder";
    std::ofstream(file) << "keep me";
    {
        TmpdirAt at(file);
        ScratchFolder folder("kvreaders-");
        EXPECT_FALSE(folder.Ok());
        EXPECT_TRUE(folder.Path().empty());
        EXPECT_NE(folder.Error().find("not-a-folder"), std::string::npos) << folder.Error();
        EXPECT_THROW(testsupport::RequireFolder(folder), std::runtime_error);
    }
    EXPECT_TRUE(fs::is_regular_file(file));
}

TEST(ScratchFolder, KeepLeavesTheFilesForALook) {
    fs::path made;
    {
        ScratchFolder folder("kvreaders-");
        ASSERT_TRUE(folder.Ok()) << folder.Error();
        made = folder.Path();
        folder.Keep();
    }
    EXPECT_TRUE(fs::is_directory(made));
    fs::remove_all(made);
}

// The bytes of a literal, NULs included.
template <std::size_t N> std::string Bytes(const char (&text)[N]) {
    return std::string(text, N - 1);
}

struct NetpbmCase {
    const char* name;
    std::string bytes;
    std::string error; // part of the expected reason; empty: it reads
    int width, height;
    std::vector<std::uint8_t> rgb; // the expected pixels when it reads
};

void PrintTo(const NetpbmCase& c, std::ostream* os) {
    *os << c.name;
}

class Netpbm : public ::testing::TestWithParam<NetpbmCase> {};

TEST_P(Netpbm, ReadsWhatTheReadersWriteAndRefusesTheRest) {
    const NetpbmCase& c = GetParam();
    ScratchFolder folder("kvreaders-");
    ASSERT_TRUE(folder.Ok()) << folder.Error();
    const fs::path file = folder.Path() / "image.pnm";
    std::ofstream(file, std::ios::binary) << c.bytes;
    PageImage image;
    const std::string error = ReadNetpbm(file, &image);
    if (!c.error.empty()) {
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        return;
    }
    ASSERT_EQ(error, "");
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    EXPECT_EQ(image.rgb, c.rgb);
}

INSTANTIATE_TEST_SUITE_P(
    Files, Netpbm,
    ::testing::Values(
        NetpbmCase{"RgbWithComment",
                   Bytes("P6\n# poppler\n2 1\n255\n\x01\x02\x03\x04\x05\x06"),
                   "",
                   2,
                   1,
                   {1, 2, 3, 4, 5, 6}},
        NetpbmCase{"Grey", Bytes("P5 2 1 255\n\x10\x20"), "", 2, 1, {16, 16, 16, 32, 32, 32}},
        NetpbmCase{"BitsOneIsBlack", Bytes("P4\n3 1\n\xA0"), "", 3, 1, {0, 0, 0, 255, 255, 255, 0, 0, 0}},
        NetpbmCase{"CutShort", Bytes("P6\n2 1\n255\n\x01\x02\x03"), "cut short", 0, 0, {}},
        NetpbmCase{"SixteenBit", Bytes("P6\n1 1\n65535\n\x01\x02\x03\x04\x05\x06"), "header", 0, 0, {}},
        NetpbmCase{"NoSize", Bytes("P6\n\n"), "header", 0, 0, {}},
        NetpbmCase{"NotNetpbm", Bytes("%PDF-1.7\n"), "no binary", 0, 0, {}},
        NetpbmCase{"Empty", std::string(), "no binary", 0, 0, {}}),
    [](const ::testing::TestParamInfo<NetpbmCase>& info) { return std::string(info.param.name); });

} // namespace
