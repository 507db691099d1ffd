// kvsave runs: expected and unexpected results, what becomes of the output file, settings,
// progress, the ways of finding the filter, and the values a script can give.
#include <gtest/gtest.h>

#include <ostream>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <atlbase.h>

#include <sys/stat.h>

#include "HostTestSupport.h"

namespace {

using kvhosttest::Exists;
using kvhosttest::FakeFilterNoSetupPath;
using kvhosttest::FakeFilterPath;
using kvhosttest::KvSavePath;
using kvhosttest::Quote;
using kvhosttest::ReadFile;
using kvhosttest::RunCommand;
using kvhosttest::Save;
using kvhosttest::SaveResult;
using kvhosttest::ScratchDir;
using kvhosttest::ScratchRegistry;
using kvhosttest::WriteFile;

const char kOpen[] = R"(root = filter.CreateDocument output null
page = root.CreateObject KV_CONTAINER empty null
v = page.CreateObject KV_VECTOR_BLOCK empty null
)";
// #1 root, #2 page, #3 v

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines)
        if (l == line)
            return true;
    return false;
}

std::string Fnv(const std::string& bytes) {
    uint32_t hash = 2166136261u;
    for (unsigned char c : bytes)
        hash = (hash ^ c) * 16777619u;
    char text[64];
    std::snprintf(text, sizeof text, "<%zu bytes fnv1a:%08x>", bytes.size(), hash);
    return text;
}

// --- results the script expects, and those it does not ------------------------------------------

TEST(KvSaveRun, AnExpectedFailureIsPartOfTheRun) {
    const SaveResult r =
        Save(std::string(kOpen) + "x = page.CreateObject KV_TABLE_BLOCK empty null => E_INVALIDARG\n"
                                  "null = page.CreateObject KV_VECTOR_BLOCK empty null => failed\n"
                                  "v.AppendLine 1 2 3 4 => S_OK\n"
                                  "filter.CloseDocument\n",
             {}, FakeFilterPath(), true);
    ASSERT_EQ(r.code, 0) << r.Messages();
    const auto lines = r.Lines();
    EXPECT_TRUE(Contains(lines,
                         "#2 IKvSaveStructure.CreateObject ObjectType=1205 ObjectIndex=empty Descriptor=null "
                         "-> 0x80070057"));
    EXPECT_TRUE(Contains(lines,
                         "#2 IKvSaveStructure.CreateObject ObjectType=1203 ObjectIndex=empty Descriptor=null "
                         "-> 0x80004003"))
        << "null = ... passes a null output pointer";
}

struct StopCase {
    const char* name;
    const char* lines; // after kOpen, from line 4
    const char* message;
};
void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

class KvSaveStops : public testing::TestWithParam<StopCase> {};

TEST_P(KvSaveStops, AtTheFirstResultTheScriptDidNotExpect) {
    ScratchDir dir;
    setenv("KV_FAKE_LOG", (dir / "log").c_str(), 1);
    const SaveResult r =
        Save(std::string(kOpen) + GetParam().lines + "\nv.AppendPoint 9 9\nfilter.CloseDocument\n", {},
             FakeFilterPath(), true, "stop.hs");
    unsetenv("KV_FAKE_LOG");
    EXPECT_EQ(r.code, kvsave::kExitFailed);
    EXPECT_NE(r.Messages().find(GetParam().message), std::string::npos) << r.Messages();
    EXPECT_TRUE(r.output.empty()) << "nothing is kept";
    const std::string log = ReadFile(dir / "log");
    EXPECT_EQ(log.find("AppendPoint"), std::string::npos) << "nothing after the failure ran";
    EXPECT_NE(log.find("#0 IKvFilterSave.CloseDocument"), std::string::npos)
        << "the open document was closed";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KvSaveStops,
    testing::Values(
        StopCase{"UndeclaredFailure", "v.PutAttribute \"FakeFail\" i4:0x80004005\nv.AppendLine 1 2 3 4",
                 "stop.hs:5: v.AppendLine failed: 0x80004005 (E_FAIL)"},
        StopCase{"OtherCodeThanExpected",
                 "v.PutAttribute \"FakeFail\" i4:0x80004001\nv.AppendLine 1 2 3 4 => E_FAIL",
                 "stop.hs:5: v.AppendLine returned 0x80004001 (E_NOTIMPL); the script expects "
                 "0x80004005 (E_FAIL)"},
        StopCase{"SuccessWhereAFailureWasExpected", "v.AppendLine 1 2 3 4 => failed",
                 "stop.hs:4: v.AppendLine returned 0x00000000 (S_OK); the script expects it to fail"},
        StopCase{"ReceiverThatWasNeverMade",
                 "x = page.CreateObject KV_TABLE_BLOCK empty null => E_INVALIDARG\nx.EndObject",
                 "stop.hs:5: 'x' holds no object"}),
    [](const testing::TestParamInfo<StopCase>& i) { return std::string(i.param.name); });

// --- the output file ---------------------------------------------------------------------------

struct FileCase {
    const char* name;
    const char* lines; // after kOpen
    int code;
    bool replaced;
};
void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.name;
}

class KvSaveOutput : public testing::TestWithParam<FileCase> {};

TEST_P(KvSaveOutput, ReplacesTheFileOnlyWhenTheDocumentClosedSuccessfully) {
    const FileCase& c = GetParam();
    ScratchDir dir;
    WriteFile(dir / "out.pdf", "previous");
    WriteFile(dir / "s.hs", std::string(kOpen) + c.lines);
    std::string out, err;
    const int code = RunCommand(Quote(KvSavePath()) + " " + Quote(dir / "s.hs") + " -o " +
                                    Quote(dir / "out.pdf") + " --quiet --module " + Quote(FakeFilterPath()),
                                &out, &err);
    EXPECT_EQ(code, c.code) << err;
    const std::string now = ReadFile(dir / "out.pdf");
    if (c.replaced)
        EXPECT_NE(now.find("#3 IKvSaveVectorData.AppendLine X1=1 Y1=2 X2=3 Y2=4"), std::string::npos) << now;
    else
        EXPECT_EQ(now, "previous");
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"out.pdf", "s.hs"})) << "no temporary file is left";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KvSaveOutput,
    testing::Values(FileCase{"Closed", "v.AppendLine 1 2 3 4\nfilter.CloseDocument\n", 0, true},
                    FileCase{"CallFailed",
                             "v.AppendLine 1 2 3 4\nv.PutAttribute \"FakeFail\" i4:0x80004005\nv.EndObject\n"
                             "filter.CloseDocument\n",
                             1, false}),
    [](const testing::TestParamInfo<FileCase>& i) { return std::string(i.param.name); });

// The fake writes its whole record into the stream and then says that the document failed:
// the file must still not be replaced, whether the script expected the failure or not.
TEST(KvSaveCloseFails, AFailedCloseKeepsThePreviousFile) {
    for (const char* close : {"filter.CloseDocument => E_FAIL\n", "filter.CloseDocument\n"}) {
        ScratchDir dir;
        WriteFile(dir / "out.pdf", "previous");
        WriteFile(dir / "s.hs",
                  std::string("o = new descriptor\no.PutAttribute \"FakeCloseResult\" i4:0x80004005\n"
                              "root = filter.CreateDocument output o\n") +
                      close);
        std::string out, err;
        const int code =
            RunCommand(Quote(KvSavePath()) + " " + Quote(dir / "s.hs") + " -o " + Quote(dir / "out.pdf") +
                           " --quiet --module " + Quote(FakeFilterPath()),
                       &out, &err);
        EXPECT_EQ(ReadFile(dir / "out.pdf"), "previous") << close;
        EXPECT_EQ(dir.List(), (std::vector<std::string>{"out.pdf", "s.hs"}));
        if (std::strstr(close, "=>"))
            EXPECT_EQ(code, 0) << "an expected failure is no failure of the run: " << err;
        else
            EXPECT_EQ(code, 1) << err;
    }
}

TEST(KvSaveOutputFile, ANewFileAppearsWithTheRecord) {
    ScratchDir dir;
    WriteFile(dir / "s.hs", std::string(kOpen) + "v.AppendLine 1 2 3 4\nfilter.CloseDocument\n");
    std::string out, err;
    ASSERT_EQ(RunCommand(Quote(KvSavePath()) + " " + Quote(dir / "s.hs") + " -o " + Quote(dir / "new.pdf") +
                             " --module " + Quote(FakeFilterPath()),
                         &out, &err),
              0)
        << err;
    EXPECT_NE(ReadFile(dir / "new.pdf").find("IKvFilterSave.CloseDocument"), std::string::npos);
}

// A target that is no regular file takes the document as it is written and stays what it was:
// a named pipe with a reader at its other end, and standard output (a pipe here) as a device.
TEST(KvSaveOutputFile, APipeOrADeviceIsWrittenIntoAndNotReplaced) {
    ScratchDir dir;
    WriteFile(dir / "s.hs", std::string(kOpen) + "v.AppendLine 1 2 3 4\nfilter.CloseDocument\n");
    const std::string kvsave =
        Quote(KvSavePath()) + " " + Quote(dir / "s.hs") + " --quiet --module " + Quote(FakeFilterPath());
    ASSERT_EQ(mkfifo((dir / "pipe.pdf").c_str(), 0600), 0);
    std::string out, err;
    const int code =
        RunCommand("{ timeout 30 cat " + Quote(dir / "pipe.pdf") + " >" + Quote(dir / "read.pdf") + " & " +
                       kvsave + " -o " + Quote(dir / "pipe.pdf") + "; s=$?; wait; exit $s; }",
                   &out, &err);
    EXPECT_EQ(code, 0) << err;
    EXPECT_NE(ReadFile(dir / "read.pdf").find("IKvFilterSave.CloseDocument"), std::string::npos)
        << "the reader of the pipe got the document";
    struct stat st;
    ASSERT_EQ(stat((dir / "pipe.pdf").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe is still a pipe";
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"pipe.pdf", "read.pdf", "s.hs"})) << "no temporary file";

    EXPECT_EQ(RunCommand("{ " + kvsave + " -o /dev/stdout | cat; }", &out, &err), 0) << err;
    EXPECT_NE(out.find("IKvFilterSave.CloseDocument"), std::string::npos) << out;
}

TEST(KvSaveOutputFile, AnOutputFolderThatIsNotThereIsAFailure) {
    ScratchDir dir;
    WriteFile(dir / "s.hs", std::string(kOpen) + "filter.CloseDocument\n");
    std::string out, err;
    EXPECT_EQ(RunCommand(Quote(KvSavePath()) + " " + Quote(dir / "s.hs") + " -o " +
                             Quote(dir / "none/x.pdf") + " --module " + Quote(FakeFilterPath()),
                         &out, &err),
              1);
    EXPECT_NE(err.find("cannot write next to"), std::string::npos) << err;
}

// --- settings ----------------------------------------------------------------------------------

TEST(KvSaveSettings, GoToThePutSettingsOfTheFilterBeforeTheDocument) {
    const SaveResult r =
        Save(std::string(kOpen) + "filter.CloseDocument\n",
             {{"PDFStandard", "1"}, {"PDFLayers", "false"}, {"PDFRasterResolution", "i2:150"}},
             FakeFilterPath(), true);
    ASSERT_EQ(r.code, 0) << r.Messages();
    ASSERT_FALSE(r.Lines().empty());
    EXPECT_EQ(r.Lines()[0], "#0 IKvSetup.PutSettings Settings=attrs{PDFStandard=i4:1 PDFLayers=bool:0 "
                            "PDFRasterResolution=i2:150}");
}

TEST(KvSaveSettings, AFilterWithoutTheSettingsInterfaceCannotTakeThem) {
    const SaveResult r = Save(std::string(kOpen) + "filter.CloseDocument\n", {{"PDFStandard", "1"}},
                              FakeFilterNoSetupPath(), true);
    EXPECT_EQ(r.code, kvsave::kExitFailed);
    EXPECT_NE(r.Messages().find("the filter does not answer IKvSetup"), std::string::npos) << r.Messages();
    // Without --set the same filter is fine.
    EXPECT_EQ(Save(std::string(kOpen) + "filter.CloseDocument\n", {}, FakeFilterNoSetupPath(), true).code, 0);
}

TEST(KvSaveSettings, AValueThatIsNotAValueIsRefused) {
    const SaveResult r = Save(std::string(kOpen) + "filter.CloseDocument\n", {{"PDFStandard", "unk:x"}},
                              FakeFilterPath(), true);
    EXPECT_EQ(r.code, kvsave::kExitFailed);
    EXPECT_NE(r.Messages().find("--set PDFStandard=unk:x: a setting takes"), std::string::npos)
        << r.Messages();
}

// --- progress ----------------------------------------------------------------------------------

std::string Pages(int n, const std::string& into = "output") {
    std::string s =
        "root = filter.CreateDocument " + into + " null\ndoc = root.CreateObject KV_CONTENTS empty null\n";
    for (int i = 0; i < n; ++i)
        s += "p = doc.CreateObject KV_CONTAINER empty null\nb = p.CreateObject KV_VECTOR_BLOCK empty null\n"
             "b.AppendLine 0 0 1 1\n";
    return s + "filter.CloseDocument\n";
}

TEST(KvSaveProgress, CountsThePagesOfALongDocument) {
    const SaveResult r = Save(Pages(6));
    ASSERT_EQ(r.code, 0) << r.Messages();
    EXPECT_EQ(r.progress, (std::vector<std::pair<int, int>>{{1, 6}, {2, 6}, {3, 6}, {4, 6}, {5, 6}, {6, 6}}));
    EXPECT_TRUE(Save(Pages(3)).progress.empty()) << "a short document shows none";
    EXPECT_TRUE(Save(Pages(6), {}, FakeFilterPath(), true).progress.empty()) << "--quiet shows none";
}

TEST(KvSaveProgress, CountsThePagesOfEachDocumentOfTheScript) {
    // The pages are counted while the whole script is checked, before the first call runs.
    const SaveResult r = Save(Pages(5) + "second = new dataobject memory\n" + Pages(4, "second"));
    ASSERT_EQ(r.code, 0) << r.Messages();
    EXPECT_EQ(r.progress, (std::vector<std::pair<int, int>>{
                              {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}, {1, 4}, {2, 4}, {3, 4}, {4, 4}}));
}

TEST(KvSaveProgress, IsALineOnStandardErrorUnlessQuiet) {
    ScratchDir dir;
    WriteFile(dir / "long.hs", Pages(12));
    const std::string command = Quote(KvSavePath()) + " " + Quote(dir / "long.hs") + " -o " +
                                Quote(dir / "o.pdf") + " --module " + Quote(FakeFilterPath());
    std::string out, err;
    ASSERT_EQ(RunCommand(command, &out, &err), 0) << err;
    EXPECT_NE(err.find("kvsave: page 1 of 12\n"), std::string::npos) << err;
    EXPECT_NE(err.find("kvsave: page 12 of 12\n"), std::string::npos) << err;
    ASSERT_EQ(RunCommand(command + " --quiet", &out, &err), 0) << err;
    EXPECT_EQ(err, "");
}

// --- reading a script file ---------------------------------------------------------------------

// A script file is read in large blocks: a statement that straddles two of them, CR LF line
// ends and a last line without its end read as in a short script, and a malformed line after
// them is reported with its own line number, before anything runs.
TEST(KvSaveScriptFile, ReadsLinesAcrossItsBlocksWithEveryLineEnd) {
    ScratchDir dir;
    std::string script = "root = filter.CreateDocument output null\r\n"
                         "page = root.CreateObject KV_CONTAINER empty null\r\n";
    const std::string straddling = "page.PutAttribute \"LpiX\" r8:300\r\n";
    const size_t block = size_t(1) << 20;
    script += "#" + std::string(block - script.size() - straddling.size() / 2 - 3, 'x') + "\r\n"; // line 3
    script += straddling;                                                                         // line 4
    script += "page.PutAttribute \"LpiY\" \\\r\n r8:200\n";                                       // 5, 6
    const std::string good = script + "filter.CloseDocument";                                     // 7
    const std::string bad = script + "page.PutAttribute \"LpiZ\" 7\r\nfilter.CloseDocument\r\n";
    ASSERT_GT(good.size(), block);
    struct Case {
        const char* name;
        const std::string& text;
        int code;
        const char* expect; // in the fake's record, or in the message
    } cases[] = {
        {"good.hs", good, kvsave::kExitOk, "IKvSaveStructure.PutAttribute Name=\"LpiY\" Value=r8:200"},
        {"bad.hs", bad, kvsave::kExitUsage, "bad.hs:7: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir / c.name, c.text);
        kvsave::KvSaveOptions o;
        std::string output;
        std::string messages;
        o.script = dir / c.name;
        o.memoryOutput = &output;
        o.module = FakeFilterPath();
        o.quiet = true;
        o.message = [&](const std::string& m) { messages += m + "\n"; };
        ASSERT_EQ(kvsave::RunKvSave(o), c.code) << messages;
        if (c.code == kvsave::kExitOk) {
            EXPECT_NE(output.find("IKvSaveStructure.PutAttribute Name=\"LpiX\" Value=r8:300"),
                      std::string::npos)
                << output;
            EXPECT_NE(output.find(c.expect), std::string::npos) << output;
        } else {
            EXPECT_NE(messages.find(c.expect), std::string::npos) << messages;
            EXPECT_EQ(output, "") << "nothing ran";
        }
    }
}

// --- finding the filter ------------------------------------------------------------------------

TEST(KvSaveFilter, UsesTheRegisteredFilterOfTheProgID) {
    ScratchRegistry registry;
    const std::u16string clsid = u"{49FD890D-4EF2-433B-8D7F-65DB2A2440DB}";
    const std::string module = FakeFilterPath();
    const std::u16string path(module.begin(), module.end());
    auto set = [](const std::u16string& key, const std::u16string& value) {
        HKEY k = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, reinterpret_cast<LPCWSTR>(key.c_str()), 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &k, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                 DWORD((value.size() + 1) * 2)),
                  ERROR_SUCCESS);
        RegCloseKey(k);
    };
    set(u"KvFilter_REDE.KvFilterSavePDF\\CLSID", clsid);
    set(u"CLSID\\" + clsid + u"\\InprocServer32", path);
    ScratchDir dir;
    WriteFile(dir / "s.hs", std::string(kOpen) + "v.AppendLine 1 2 3 4\nfilter.CloseDocument\n");
    std::string out, err;
    ASSERT_EQ(RunCommand(Quote(KvSavePath()) + " " + Quote(dir / "s.hs") + " -o " + Quote(dir / "o.pdf"),
                         &out, &err),
              0)
        << err;
    EXPECT_NE(ReadFile(dir / "o.pdf").find("AppendLine X1=1"), std::string::npos);
}

TEST(KvSaveFilter, AModuleThatCannotBeLoadedIsAFailure) {
    const SaveResult r =
        Save(std::string(kOpen) + "filter.CloseDocument\n", {}, "/nonexistent/libfilter.so", true);
    EXPECT_EQ(r.code, kvsave::kExitFailed);
    EXPECT_NE(r.Messages().find("could not be loaded"), std::string::npos) << r.Messages();
}

// --- values ------------------------------------------------------------------------------------

TEST(KvSaveValues, NamedValuesAliasesAndContinuedLines) {
    const SaveResult r = Save(std::string(kOpen) + "pts = [0 0 \\\n 10 0 10 10]\n"
                                                   "w = v\n"
                                                   "w.AppendPolygon * pts true\n"
                                                   "dpi = r8:300\n"
                                                   "page.PutAttribute \"LpiX\" dpi\n"
                                                   "filter.CloseDocument\n",
                              {}, FakeFilterPath(), true);
    ASSERT_EQ(r.code, 0) << r.Messages();
    const auto lines = r.Lines();
    EXPECT_TRUE(
        Contains(lines, "#3 IKvSaveVectorData.AppendPolygon NoPoints=3 Polygon=[0 0 10 0 10 10] Filled=-1"));
    EXPECT_TRUE(Contains(lines, "#2 IKvSaveStructure.PutAttribute Name=\"LpiX\" Value=r8:300"));
}

TEST(KvSaveValues, TypedVariantsReachTheFilterWithTheirTypes) {
    const SaveResult r = Save(std::string(kOpen) + "lay = new layers\n"
                                                   "lay.AddLayer 3 \"Walls\" 1 true\n"
                                                   "lay.AddLayer 7 null 0 false false\n"
                                                   "pens = new pentable\n"
                                                   "pens.SetPen 1 0.35 0xFF\n"
                                                   "pens.PutAttribute \"Measurement\" bool:true 0\n"
                                                   "page.PutAttribute \"Layers\" unk:lay\n"
                                                   "page.PutAttribute \"PenTable\" disp:pens\n"
                                                   "page.PutAttribute \"A\" i2:-3\n"
                                                   "page.PutAttribute \"B\" ui1:200\n"
                                                   "page.PutAttribute \"C\" r4:0.5\n"
                                                   "page.PutAttribute \"D\" date:2024-03-01T12:00:00\n"
                                                   "page.PutAttribute \"E\" empty\n"
                                                   "page.PutAttribute \"F\" null\n"
                                                   "page.PutAttribute \"G\" true\n"
                                                   "page.PutAttribute \"H\" unk:null\n"
                                                   "filter.CloseDocument\n",
                              {}, FakeFilterPath(), true);
    ASSERT_EQ(r.code, 0) << r.Messages();
    const auto lines = r.Lines();
    for (const char* expected : {
             "#2 IKvSaveStructure.PutAttribute Name=\"Layers\" Value=unk:layers[3:\"Walls\":1:-1:-1 "
             "7:null:0:0:0]",
             "#2 IKvSaveStructure.PutAttribute Name=\"PenTable\" Value=disp:pentable{Measurement=bool:-1}",
             "#2 IKvSaveStructure.PutAttribute Name=\"A\" Value=i2:-3",
             "#2 IKvSaveStructure.PutAttribute Name=\"B\" Value=ui1:200",
             "#2 IKvSaveStructure.PutAttribute Name=\"C\" Value=r4:0.5",
             "#2 IKvSaveStructure.PutAttribute Name=\"D\" Value=date:45352.5",
             "#2 IKvSaveStructure.PutAttribute Name=\"E\" Value=empty",
             "#2 IKvSaveStructure.PutAttribute Name=\"F\" Value=null",
             "#2 IKvSaveStructure.PutAttribute Name=\"G\" Value=bool:-1",
             "#2 IKvSaveStructure.PutAttribute Name=\"H\" Value=unk:null",
         })
        EXPECT_TRUE(Contains(lines, expected)) << expected << "\n" << r.output;
}

TEST(KvSaveValues, DescriptorsCarryTheirAttributesAndTransforms) {
    const SaveResult r =
        Save("o = new descriptor\no.PutAttribute \"Pages\" i4:2\no.PutAttribute \"UserDPI\" r8:300\n"
             "t = new descriptor native\nt.Translate KV_POST_MULTIPLY 100 200 0\n"
             "t.Scale KV_PRE_MULTIPLY 2 2 1\n"
             "root = filter.CreateDocument output o\n"
             "page = root.CreateObject KV_CONTAINER empty t\n"
             "filter.CloseDocument\n",
             {}, FakeFilterPath(), true);
    ASSERT_EQ(r.code, 0) << r.Messages();
    const auto lines = r.Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "#0 IKvFilterSave.CreateDocument DataObject=dataobject Descriptor=desc{Pages=i4:2 "
                        "UserDPI=r8:300}");
    EXPECT_EQ(lines[1], "#1 IKvSaveStructure.CreateObject ObjectType=1102 ObjectIndex=empty "
                        "Descriptor=desc(native){}[2 0 0 2 100 200]");
}

TEST(KvSaveValues, BinaryArgumentsFromFilesAndRecords) {
    ScratchDir dir;
    // A 2 x 1 24-bit .bmp with 2 bytes of gap before its bits: the DIB is the header and the
    // bits, packed.
    std::string bmp = "BM";
    auto u32 = [](uint32_t v) {
        std::string s(4, '\0');
        for (int i = 0; i < 4; ++i)
            s[size_t(i)] = char(v >> (8 * i));
        return s;
    };
    std::string header = u32(40) + u32(2) + u32(1) + std::string("\x01\x00\x18\x00", 4) + u32(0) + u32(8) +
                         u32(2835) + u32(2835) + u32(0) + u32(0);
    const std::string bits("\x10\x20\x30\x40\x50\x60\x00\x00", 8);
    bmp += u32(14 + 40 + 2 + 8) + u32(0) + u32(14 + 40 + 2) + header + "\xAA\xBB" + bits;
    WriteFile(dir / "two.bmp", bmp);
    WriteFile(dir / "raw.bin", std::string("\x01\x02\x03", 3));
    WriteFile(dir / "s.hs", std::string(kOpen) +
                                "v.AppendDib 0 0 2 1 * bmp:two.bmp 0xCC0020\n"
                                "v.AppendLogFont * file:\"raw.bin\"\n"
                                "d = page.CreateObject KV_VECTOR_BLOCKD empty null\n"
                                "d.AppendLogFont * logfontw{lfHeight=-240 lfWeight=700 lfItalic=1 "
                                "lfFaceName=\"Arial\"}\n"
                                "d.AppendLogFont * logfonta{lfHeight=-12 lfFaceName=\"Caf\\u00e9\"}\n"
                                "filter.CloseDocument\n");
    kvsave::KvSaveOptions o;
    std::string output;
    std::vector<std::string> messages;
    o.script = dir / "s.hs";
    o.memoryOutput = &output;
    o.module = FakeFilterPath();
    o.quiet = true;
    o.message = [&](const std::string& m) { messages.push_back(m); };
    ASSERT_EQ(kvsave::RunKvSave(o), 0) << (messages.empty() ? "" : messages[0]);

    std::string fontW(92, '\0');
    const int32_t height = -240, weight = 700;
    std::memcpy(&fontW[0], &height, 4);
    std::memcpy(&fontW[16], &weight, 4);
    fontW[20] = 1;
    const char16_t face[] = u"Arial";
    std::memcpy(&fontW[28], face, 10);
    std::string fontA(60, '\0');
    const int32_t heightA = -12;
    std::memcpy(&fontA[0], &heightA, 4);
    std::memcpy(&fontA[28], "Caf\xE9", 4); // Windows-1252

    EXPECT_NE(output.find("DibData=" + Fnv(header + bits) + " lRop=13369376"), std::string::npos) << output;
    EXPECT_NE(output.find("AppendLogFont StructSize=3 LogFont=hex:010203"), std::string::npos) << output;
    EXPECT_NE(output.find("AppendLogFont StructSize=92 LogFont=" + Fnv(fontW)), std::string::npos) << output;
    EXPECT_NE(output.find("AppendLogFont StructSize=60 LogFont=" + Fnv(fontA)), std::string::npos) << output;
}

TEST(KvSaveValues, TraceReportsEveryCallWithItsOutputs) {
    ScratchDir dir;
    WriteFile(dir / "s.hs", std::string(kOpen) + "n = v.GetInterfaceVersion\nfilter.CloseDocument\n");
    std::string out, err;
    ASSERT_EQ(RunCommand(Quote(KvSavePath()) + " " + Quote(dir / "s.hs") + " -o " + Quote(dir / "o.pdf") +
                             " --quiet --trace --module " + Quote(FakeFilterPath()),
                         &out, &err),
              0)
        << err;
    EXPECT_NE(err.find("s.hs:4: v.GetInterfaceVersion -> 0x00000000 (S_OK) Version=1"), std::string::npos)
        << err;
    EXPECT_NE(err.find("s.hs:5: filter.CloseDocument -> 0x00000000 (S_OK)"), std::string::npos) << err;
}

TEST(KvSaveValues, EachDataObjectKeepsItsOwnDocument) {
    const SaveResult r = Save("m = new dataobject memory\n"
                              "first = filter.CreateDocument m null\n"
                              "filter.CloseDocument\n"
                              "none = new dataobject\n"
                              "x = filter.CreateDocument none null => E_FAIL\n"
                              "root = filter.CreateDocument output null\n"
                              "page = root.CreateObject KV_CONTAINER empty null\n"
                              "filter.CloseDocument\n",
                              {}, FakeFilterPath(), true);
    ASSERT_EQ(r.code, 0) << r.Messages();
    // The output holds what happened since the first document closed.
    const auto lines = r.Lines();
    ASSERT_EQ(lines.size(), 4u) << r.output;
    EXPECT_EQ(lines[0],
              "#0 IKvFilterSave.CreateDocument DataObject=dataobject Descriptor=null -> 0x80004005");
    EXPECT_EQ(lines[1], "#0 IKvFilterSave.CreateDocument DataObject=dataobject Descriptor=null");
}

} // namespace

namespace {

// Every sample script stays a valid script: it parses, and every call reaches the (fake) filter.
TEST(KvSaveSamples, EverySampleRuns) {
    int samples = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(KV_TEST_SAMPLES_DIR, ec)) {
        if (e.path().extension() != ".hs")
            continue;
        ++samples;
        kvsave::KvSaveOptions o;
        std::string output;
        std::vector<std::string> messages;
        o.script = e.path().string();
        o.memoryOutput = &output;
        o.module = FakeFilterPath();
        o.quiet = true;
        o.message = [&](const std::string& m) { messages.push_back(m); };
        EXPECT_EQ(kvsave::RunKvSave(o), 0) << o.script << ": " << (messages.empty() ? "" : messages[0]);
        EXPECT_NE(output.find("IKvFilterSave.CloseDocument"), std::string::npos) << o.script;
    }
    EXPECT_GE(samples, 1);
}

} // namespace
