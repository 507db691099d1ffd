// The reader on its own (the standard OLE library of the build, damaged libraries), and the build
// step kvtlbfix that completes widl's output: what it changes, that it changes nothing else, and
// that it refuses what it cannot mend.

#include "Readers.h"
#include "TypeLibSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <fstream>
#include <sys/wait.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kvtlb::TypeLibError;
using kvtlb_test::ReadBytes;

int32_t GetI32(const std::vector<uint8_t>& b, size_t pos) {
    int32_t v;
    std::memcpy(&v, b.data() + pos, 4);
    return v;
}
void PutI32(std::vector<uint8_t>& b, size_t pos, int32_t v) {
    std::memcpy(b.data() + pos, &v, 4);
}

// Where a segment of a library lies (the directory follows the header and the type offsets).
size_t SegmentOffset(const std::vector<uint8_t>& b, int segment) {
    size_t dir = 0x54 + ((GetI32(b, 0x14) & 0x100) ? 4 : 0) + 4 * size_t(GetI32(b, 0x20));
    return size_t(GetI32(b, dir + 16 * segment));
}
size_t TypeRecord(const std::vector<uint8_t>& b, int index) {
    return SegmentOffset(b, 0) + 0x64 * index;
}

TEST(TypeLibReader, StandardOleLibrary) {
    kvtlb::TypeLib lib = kvtlb::ReadTypeLib(ReadBytes(KV_TEST_STDOLE2_TLB));
    EXPECT_EQ(lib.name, "stdole");
    EXPECT_EQ(lib.libid.ToString(), "{00020430-0000-0000-C000-000000000046}");
    EXPECT_EQ(lib.versionMajor, 2);
    EXPECT_EQ(lib.versionMinor, 0);
    EXPECT_EQ(lib.sysKind, kvtlb::kSysWin64);
    const kvtlb::TypeInfo* unknown = lib.Find("IUnknown");
    const kvtlb::TypeInfo* dispatch = lib.Find("IDispatch");
    ASSERT_NE(unknown, nullptr);
    ASSERT_NE(dispatch, nullptr);
    EXPECT_EQ(unknown->guid->ToString(), "{00000000-0000-0000-C000-000000000046}");
    EXPECT_EQ(dispatch->guid->ToString(), "{00020400-0000-0000-C000-000000000046}");
    ASSERT_EQ(unknown->funcs.size(), 3u);
    EXPECT_EQ(unknown->funcs[0].name, "QueryInterface");
    EXPECT_EQ(unknown->funcs[2].name, "Release");
    ASSERT_EQ(dispatch->funcs.size(), 4u);
    EXPECT_EQ(dispatch->funcs[3].name, "Invoke");
    EXPECT_EQ(dispatch->funcs[3].vtableOffset, 6 * 8);
    ASSERT_EQ(dispatch->implTypes.size(), 1u);
    EXPECT_EQ(lib.Spell(dispatch->implTypes[0].ref), "IUnknown");
    EXPECT_EQ(lib.Spell(dispatch->funcs[1].params[2].type), "PTR(PTR(VOID))");
}

TEST(TypeLibReader, SpellsTypeDescriptions) {
    const kvtlb::TypeLib& lib = kvtlb_test::FilterLibrary();
    const kvtlb::TypeInfo* t = lib.Find("IKvDescriptorNative");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(lib.Spell(t->funcs[18].params[1].type), "CARRAY(R8[16])");         // GetMatrix
    EXPECT_EQ(lib.Spell(t->funcs[30].params[1].type), "PTR(USERDEFINED(CUBE))"); // TransformCube
    EXPECT_EQ(lib.Spell(t->funcs[0].params[0].type), "PTR(DISPATCH)");           // Attributes
}

TEST(TypeLibReader, RefusesWhatIsNotATypeLibrary) {
    const std::vector<std::vector<uint8_t>> inputs = {
        {},
        std::vector<uint8_t>(16, 0),
        std::vector<uint8_t>(0x200, 0),
        std::vector<uint8_t>(0x200, 0xFF),
    };
    for (const auto& input : inputs) {
        EXPECT_THROW(kvtlb::ReadTypeLib(input), TypeLibError) << input.size() << " bytes";
    }
}

// Every part of the file is needed, so every shortened copy is refused, and none is read past.
TEST(TypeLibReader, RefusesEveryTruncation) {
    const std::vector<uint8_t> whole = ReadBytes(KV_TEST_TLB);
    ASSERT_NO_THROW(kvtlb::ReadTypeLib(whole));
    for (size_t length = 0; length < whole.size(); length += (length < 4096 ? 1 : 61)) {
        std::vector<uint8_t> part(whole.begin(), whole.begin() + length);
        EXPECT_THROW(kvtlb::ReadTypeLib(part), TypeLibError) << length << " bytes";
    }
    std::vector<uint8_t> lastByteMissing(whole.begin(), whole.end() - 1);
    EXPECT_THROW(kvtlb::ReadTypeLib(lastByteMissing), TypeLibError);
}

// Damaged offsets, counts and sizes give an error or a library, never a read outside the buffer
// (the sanitizer build checks that).
TEST(TypeLibReader, SurvivesDamagedWords) {
    const std::vector<uint8_t> whole = ReadBytes(KV_TEST_TLB);
    const int32_t values[] = {-1, 0x7FFFFFFF, 0x10001};
    size_t refused = 0, read = 0;
    // Each word of the header, the directory and the type records; a sample of the rest.
    const size_t records = SegmentOffset(whole, 4);
    for (size_t pos = 0; pos + 4 <= whole.size(); pos += (pos < records ? 4 : 116)) {
        for (int32_t value : values) {
            std::vector<uint8_t> damaged = whole;
            PutI32(damaged, pos, value);
            try {
                kvtlb::ReadTypeLib(damaged);
                ++read;
            } catch (const TypeLibError&) {
                ++refused;
            }
        }
    }
    EXPECT_GT(refused, 0u);
    EXPECT_GT(read, 0u);
}

TEST(TypeLibReader, DamageThatWouldLoop) {
    const std::vector<uint8_t> whole = ReadBytes(KV_TEST_TLB);
    const kvtlb::TypeLib lib = kvtlb::ReadTypeLib(whole);

    // A coclass whose reference list points back at itself.
    std::vector<uint8_t> loop = whole;
    size_t record = TypeRecord(loop, 19); // KvSaveVectorData, two interfaces
    ASSERT_EQ(lib.types[19].name, "KvSaveVectorData");
    int32_t first = GetI32(loop, record + 84);
    PutI32(loop, SegmentOffset(loop, 3) + first + 12, first);
    EXPECT_THROW(kvtlb::ReadTypeLib(loop), TypeLibError);

    // A pointer type description that points at itself.
    std::vector<uint8_t> selfPointer = whole;
    size_t typeDescs = SegmentOffset(selfPointer, 9);
    size_t td = 0;
    while ((GetI32(selfPointer, typeDescs + td) & 0xFFFF) != 26 ||
           GetI32(selfPointer, typeDescs + td + 4) < 0) {
        td += 8;
    }
    PutI32(selfPointer, typeDescs + td + 4, int32_t(td));
    EXPECT_THROW(kvtlb::ReadTypeLib(selfPointer), TypeLibError);
}

// --- kvtlbfix ----------------------------------------------------------------------------------

bool SameType(const kvtlb::TypeLib& a, const kvtlb::TypeInfo& x, const kvtlb::TypeLib& b,
              const kvtlb::TypeInfo& y) {
    if (x.name != y.name || x.kind != y.kind || x.flags != y.flags ||
        x.guid.has_value() != y.guid.has_value() || (x.guid && !(*x.guid == *y.guid)) ||
        x.helpString != y.helpString || x.funcs.size() != y.funcs.size() || x.vars.size() != y.vars.size() ||
        x.vtableSize != y.vtableSize || x.size != y.size) {
        return false;
    }
    for (size_t i = 0; i < x.funcs.size(); ++i) {
        const kvtlb::Func& f = x.funcs[i];
        const kvtlb::Func& g = y.funcs[i];
        if (f.name != g.name || f.memberId != g.memberId || f.invokeKind != g.invokeKind ||
            f.vtableOffset != g.vtableOffset || f.helpString != g.helpString ||
            kvtlb_test::ParamsText(a, f) != kvtlb_test::ParamsText(b, g)) {
            return false;
        }
    }
    for (size_t i = 0; i < x.vars.size(); ++i) {
        if (x.vars[i].name != y.vars[i].name || a.Spell(x.vars[i].type) != b.Spell(y.vars[i].type) ||
            x.vars[i].value.has_value() != y.vars[i].value.has_value() ||
            (x.vars[i].value && x.vars[i].value->number != y.vars[i].value->number)) {
            return false;
        }
    }
    return true;
}

// widl writes the setup page's IUnknown as a local copy without GUID (and GUID's record with
// it); the build's library refers to the standard OLE library's IUnknown instead and is the
// same in every other type.
TEST(TypeLibFix, ReplacesWidlsCopyOfAnImportedInterface) {
    kvtlb::TypeLib raw = kvtlb::ReadTypeLib(ReadBytes(KV_TEST_TLB_WIDL));
    const kvtlb::TypeLib& fixed = kvtlb_test::FilterLibrary();
    ASSERT_EQ(raw.types.size(), 28u);
    EXPECT_EQ(raw.types[26].name, "IUnknown");
    EXPECT_FALSE(raw.types[26].guid.has_value());
    EXPECT_EQ(raw.types[27].name, "_GUID");
    EXPECT_EQ(raw.Spell(raw.Find("KvSetupSavePDF")->implTypes.at(0).ref), "IUnknown");

    ASSERT_EQ(fixed.types.size(), 26u);
    EXPECT_EQ(fixed.Spell(fixed.Find("KvSetupSavePDF")->implTypes.at(0).ref),
              "stdole2.tlb {00000000-0000-0000-C000-000000000046}");
    EXPECT_EQ(fixed.Find("IUnknown"), nullptr);
    EXPECT_EQ(fixed.Find("_GUID"), nullptr);
    for (size_t i = 0; i < fixed.types.size(); ++i) {
        if (fixed.types[i].name != "KvSetupSavePDF") {
            EXPECT_TRUE(SameType(raw, raw.types[i], fixed, fixed.types[i])) << fixed.types[i].name;
        }
    }
    EXPECT_EQ(raw.name, fixed.name);
    EXPECT_EQ(raw.helpString, fixed.helpString);
}

class TypeLibFixTool : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::make_unique<testsupport::ScratchFolder>("kvtlbfix-");
        ASSERT_TRUE(folder_->Ok()) << folder_->Error();
        dir_ = folder_->Path();
    }
    void TearDown() override { folder_.reset(); }

    int Run(const fs::path& in, const fs::path& out) {
        std::string command = std::string("'") + KV_TEST_TLBFIX + "' '" + in.string() + "' '" + out.string() +
                              "' '" + KV_TEST_STDOLE2_TLB + "' 2>/dev/null";
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::unique_ptr<testsupport::ScratchFolder> folder_;
    fs::path dir_;
};

// Small libraries compiled with widl here: the copy of IUnknown last (mended); first, where widl
// also drops the GUID of the import that follows (refused); in a library that refers to nothing of
// stdole2, so that it imports nothing and its IUnknown, GUID and all, is its own (left as it is).
TEST_F(TypeLibFixTool, WhereTheCopyStands) {
    struct Case {
        const char* idl;
        int exitCode;
    };
    const Case cases[] = {{"copy_last", 0}, {"copy_in_middle", 1}, {"copy_without_import", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.idl);
        fs::path raw = dir_ / (std::string(c.idl) + ".widl.tlb");
        fs::path out = dir_ / (std::string(c.idl) + ".tlb");
        std::string widl = std::string("'") + KV_TEST_WIDL + "' --nostdinc -I '" + KV_TEST_IDL_BASE_DIR +
                           "' -L '" + KV_TEST_IDL_OUTPUT_DIR + "' --win64 -t -o '" + raw.string() + "' '" +
                           KV_TEST_DATA_DIR + "/" + c.idl + ".idl' 2>/dev/null";
        ASSERT_EQ(std::system(widl.c_str()), 0);
        EXPECT_EQ(Run(raw, out), c.exitCode);
        if (c.exitCode != 0) {
            EXPECT_FALSE(fs::exists(out));
            continue;
        }
        kvtlb::TypeLib lib = kvtlb::ReadTypeLib(ReadBytes(out.string()));
        if (std::string(c.idl) == "copy_without_import") {
            EXPECT_EQ(ReadBytes(out.string()), ReadBytes(raw.string()));
            EXPECT_TRUE(lib.imports.empty());
            EXPECT_EQ(lib.Find("IUnknown")->guid->ToString(), "{00000000-0000-0000-C000-000000000046}");
            continue;
        }
        ASSERT_EQ(lib.types.size(), 3u);
        EXPECT_EQ(lib.types[2].name, "KvFixPage");
        EXPECT_EQ(lib.Spell(lib.types[2].implTypes.at(0).ref),
                  "stdole2.tlb {00000000-0000-0000-C000-000000000046}");
        EXPECT_EQ(lib.Spell(lib.types[1].implTypes.at(0).ref),
                  "stdole2.tlb {00000000-0000-0000-C000-000000000046}");
    }
}

TEST_F(TypeLibFixTool, ReproducesTheBuildsLibrary) {
    fs::path out = dir_ / "out.tlb";
    ASSERT_EQ(Run(KV_TEST_TLB_WIDL, out), 0);
    EXPECT_EQ(ReadBytes(out.string()), ReadBytes(KV_TEST_TLB));
}

TEST_F(TypeLibFixTool, LeavesACompleteLibraryAsItIs) {
    const std::string inputs[] = {KV_TEST_TLB, KV_TEST_STDOLE2_TLB};
    for (const std::string& in : inputs) {
        fs::path out = dir_ / "out.tlb";
        ASSERT_EQ(Run(in, out), 0) << in;
        EXPECT_EQ(ReadBytes(out.string()), ReadBytes(in)) << in;
    }
}

TEST_F(TypeLibFixTool, RefusesDamagedInputAndWritesNothing) {
    std::vector<uint8_t> whole = ReadBytes(KV_TEST_TLB_WIDL);
    std::vector<std::vector<uint8_t>> inputs;
    inputs.emplace_back(whole.begin(), whole.begin() + 0x40);             // cut in the header
    inputs.emplace_back(whole.begin(), whole.begin() + whole.size() / 2); // cut in the segments
    std::vector<uint8_t> badMagic = whole;
    badMagic[0] = 'X';
    inputs.push_back(badMagic);
    for (size_t i = 0; i < inputs.size(); ++i) {
        fs::path in = dir_ / ("in" + std::to_string(i) + ".tlb");
        fs::path out = dir_ / ("out" + std::to_string(i) + ".tlb");
        {
            std::ofstream f(in, std::ios::binary);
            f.write(reinterpret_cast<const char*>(inputs[i].data()), std::streamsize(inputs[i].size()));
        }
        EXPECT_EQ(Run(in, out), 1) << "input " << i;
        EXPECT_FALSE(fs::exists(out)) << "input " << i;
    }
    EXPECT_EQ(Run(dir_ / "missing.tlb", dir_ / "out.tlb"), 1);
}

} // namespace
