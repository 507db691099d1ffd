// The content of the filter's type library KVFILTER_REDELib: its attributes, its types in order,
// the coclasses' interfaces, the enumerations and records, and every interface's methods in
// method-table order with their parameters, kinds and help strings. The host calls through these
// method tables, so an order or a parameter list that moved is a broken contract.
//
// The whole content is compared with the dump in data/KvFilter_REDE.tlb.txt. After an intended
// change of the interface definition, rewrite that file from the built library with
//     KV_UPDATE_GOLDEN=1 build/bin/typelib_tests --gtest_filter='TypeLibrary.*'
// and review its diff. A few parts of the contract that are easy to break are also checked by name.

#include "TypeLibSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using kvtlb::TypeInfo;
using kvtlb_test::FilterLibrary;

const TypeInfo& Type(const char* name) {
    const TypeInfo* t = FilterLibrary().Find(name);
    if (!t) {
        throw std::runtime_error(std::string("no type ") + name);
    }
    return *t;
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

TEST(TypeLibrary, ContentMatchesTheDump) {
    const std::filesystem::path golden = std::filesystem::path(KV_TEST_DATA_DIR) / "KvFilter_REDE.tlb.txt";
    const std::string actual = kvtlb::DumpTypeLib(FilterLibrary());
    const char* update = std::getenv("KV_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1") {
        WriteText(golden, actual);
        std::printf("rewrote %s\n", golden.c_str());
    }
    const std::string expected = kvtlb_test::ReadText(golden.string());
    if (actual == expected) {
        return;
    }
    // Show the difference the way a reviewer reads it; the actual dump stays in the scratch folder.
    std::string folder = (std::filesystem::temp_directory_path() / "kvtlbdump-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr) << "cannot make a folder under " << folder;
    const std::filesystem::path written = std::filesystem::path(folder) / "KvFilter_REDE.tlb.txt";
    WriteText(written, actual);
    std::string diff;
    const std::string command = "diff -u '" + golden.string() + "' '" + written.string() + "' 2>&1";
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            diff.append(buffer, n);
        }
        pclose(pipe);
    }
    ADD_FAILURE() << "the library differs from " << golden << " (actual dump: " << written
                  << "; KV_UPDATE_GOLDEN=1 rewrites the file)\n"
                  << diff;
}

// The dump is complete enough to see a change a caller would meet: each of these edits of the
// library shows in it.
TEST(TypeLibrary, DumpShowsEveryPartOfTheContract) {
    const kvtlb::TypeLib& original = FilterLibrary();
    const std::string base = kvtlb::DumpTypeLib(original);
    struct Edit {
        const char* what;
        void (*apply)(kvtlb::TypeLib&);
    };
    const Edit edits[] = {
        {"two methods swapped",
         [](kvtlb::TypeLib& l) {
             auto& funcs = l.types.at(1).funcs;
             std::swap(funcs.at(0).vtableOffset, funcs.at(1).vtableOffset);
         }},
        {"a parameter's direction",
         [](kvtlb::TypeLib& l) { l.types.at(1).funcs.at(0).params.at(0).flags ^= kvtlb::kParamOut; }},
        {"a parameter's type", [](kvtlb::TypeLib& l) { l.types.at(1).funcs.at(0).params.at(0).type.vt = 3; }},
        {"a default value",
         [](kvtlb::TypeLib& l) {
             for (auto& t : l.types)
                 for (auto& f : t.funcs)
                     for (auto& p : f.params)
                         if (p.defaultValue)
                             p.defaultValue->number += 1;
         }},
        {"a member id", [](kvtlb::TypeLib& l) { l.types.at(2).funcs.at(0).memberId += 1; }},
        {"a help string", [](kvtlb::TypeLib& l) { l.types.at(1).funcs.at(0).helpString = "other"; }},
        {"an enumeration value", [](kvtlb::TypeLib& l) { l.types.at(3).vars.at(1).value->number += 1; }},
        {"a record field's offset", [](kvtlb::TypeLib& l) { l.types.at(8).vars.at(1).offset += 4; }},
        {"a coclass interface's flags", [](kvtlb::TypeLib& l) { l.types.at(0).implTypes.at(0).flags ^= 1; }},
        {"a type flag", [](kvtlb::TypeLib& l) { l.types.at(0).flags ^= kvtlb::kTypeFlagCanCreate; }},
        {"the library version", [](kvtlb::TypeLib& l) { l.versionMinor += 1; }},
    };
    for (const Edit& edit : edits) {
        kvtlb::TypeLib changed = original;
        edit.apply(changed);
        EXPECT_NE(kvtlb::DumpTypeLib(changed), base) << edit.what;
    }
}

size_t IndexOf(const TypeInfo& t, const std::string& method) {
    for (size_t i = 0; i < t.funcs.size(); ++i) {
        if (t.funcs[i].name == method) {
            return i;
        }
    }
    return size_t(-1);
}

// The two vector interfaces order their common methods differently.
TEST(TypeLibraryContract, GetInterfaceVersionPositions) {
    const TypeInfo& vector = Type("IKvSaveVectorData");
    const TypeInfo& vectorD = Type("IKvSaveVectorDataD");
    ASSERT_EQ(IndexOf(vector, "GetInterfaceVersion"), 45u); // the 46th
    ASSERT_EQ(IndexOf(vectorD, "GetInterfaceVersion"), 2u); // the 3rd
    EXPECT_EQ(vector.funcs[45].vtableOffset, (3 + 45) * 8);
    EXPECT_EQ(vectorD.funcs[2].vtableOffset, (3 + 2) * 8);
}

// A property with a get and a put member occupies two places, sharing one member id.
TEST(TypeLibraryContract, ProtectAttributesTakesTwoPlaces) {
    const TypeInfo& t = Type("IKvDescriptorNative");
    ASSERT_GE(t.funcs.size(), 5u);
    const kvtlb::Func& get = t.funcs[2];
    const kvtlb::Func& put = t.funcs[3];
    EXPECT_EQ(get.name, "ProtectAttributes");
    EXPECT_EQ(put.name, "ProtectAttributes");
    EXPECT_EQ(get.invokeKind, kvtlb::kInvokePropertyGet);
    EXPECT_EQ(put.invokeKind, kvtlb::kInvokePropertyPut);
    EXPECT_EQ(get.memberId, put.memberId);
    EXPECT_EQ(put.vtableOffset - get.vtableOffset, 8);
    EXPECT_EQ(t.funcs[4].name, "GetAttribute");
    EXPECT_EQ(t.funcs[4].vtableOffset, (3 + 4) * 8);
}

TEST(TypeLibraryContract, DataObjectFollowsIDispatch) {
    const TypeInfo& t = Type("IKvDataObject");
    ASSERT_EQ(t.funcs.size(), 13u);
    EXPECT_EQ(t.funcs.front().vtableOffset, 7 * 8);
    EXPECT_EQ(t.funcs.back().name, "BindToStorageWrite");
    EXPECT_EQ(t.funcs.back().vtableOffset, (7 + 12) * 8);
    EXPECT_EQ(t.vtableSize, 20 * 8);
}

// Optional parameters: the optional output of GetAttribute and the defaults of PutAttribute,
// Init, Pop, Push and Reset.
TEST(TypeLibraryContract, OptionalParametersAndDefaults) {
    const TypeInfo& t = Type("IKvDescriptorNative");
    struct Row {
        const char* method;
        size_t param;
        uint32_t flags;
        std::optional<int64_t> defaultValue;
    };
    const Row rows[] = {
        {"GetAttribute", 1, kvtlb::kParamOut | kvtlb::kParamOptional, std::nullopt},
        {"PutAttribute", 2, kvtlb::kParamIn | kvtlb::kParamOptional | kvtlb::kParamHasDefault, 0},
        {"Init", 1, kvtlb::kParamIn | kvtlb::kParamOptional | kvtlb::kParamHasDefault, -1},
        {"Pop", 0, kvtlb::kParamIn | kvtlb::kParamOptional | kvtlb::kParamHasDefault, -1},
        {"Push", 0, kvtlb::kParamIn | kvtlb::kParamOptional | kvtlb::kParamHasDefault, -1},
        {"Reset", 0, kvtlb::kParamIn | kvtlb::kParamOptional | kvtlb::kParamHasDefault, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.method);
        size_t index = IndexOf(t, row.method);
        ASSERT_LT(index, t.funcs.size());
        const kvtlb::Param& p = t.funcs[index].params.at(row.param);
        EXPECT_EQ(p.flags, row.flags);
        ASSERT_EQ(p.defaultValue.has_value(), row.defaultValue.has_value());
        if (row.defaultValue) {
            EXPECT_EQ(p.defaultValue->vt, 3); // VT_I4
            EXPECT_EQ(p.defaultValue->number, *row.defaultValue);
        }
    }
}

} // namespace
