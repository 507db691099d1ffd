// Host scripts that are malformed: the run stops before any call with FILE:LINE and what was
// expected, and an existing output file stays as it was.
#include <gtest/gtest.h>

#include <ostream>

#include <string>

#include "HostTestSupport.h"

namespace {

using kvhosttest::Quote;
using kvhosttest::ReadFile;
using kvhosttest::RunCommand;
using kvhosttest::ScratchDir;
using kvhosttest::WriteFile;

// Receivers for the lines below (all on lines 1 to 5).
const char kPreamble[] = R"(lay = new layers
root = filter.CreateDocument output null
page = root.CreateObject KV_CONTAINER empty null
v = page.CreateObject KV_VECTOR_BLOCK empty null
d = page.CreateObject KV_VECTOR_BLOCKD empty null
)";

struct BadCase {
    const char* name;
    const char* lines; // after the preamble, starting at line 6; CloseDocument follows
    int line;
    const char* message;
};
void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.name;
}

const BadCase kBad[] = {
    {"UnknownReceiver", "x.AppendLine 1 2 3 4", 6, "unknown name 'x'"},
    {"UnknownMethod", "v.AppendFoo", 6, "has no method AppendFoo"},
    {"MethodInOtherCase", "v.appendline 1 2 3 4", 6, "did you mean AppendLine?"},
    {"MethodOfTheOtherTwin", "v.AppendLineArray * [0 0 1 1]", 6, "has no method AppendLineArray"},
    {"TooFewArguments", "v.AppendLine 1 2 3", 6, "takes X1:long Y1:long X2:long Y2:long; 3 arguments given"},
    {"TooManyArguments", "v.AppendLine 1 2 3 4 5", 6, "5 arguments given"},
    {"NotAnInteger", "v.AppendLine 1 2 3 1.5", 6, "Y2 (long) expects an integer"},
    {"IntegerTooLarge", "v.AppendLine 1 2 3 4294967296", 6, "Y2 (long) expects a 32-bit integer"},
    {"UnknownValueName", "v.AppendLine 1 2 3 abc", 6, "unknown name 'abc'"},
    {"ArrayShorterThanItsCount", "v.AppendPolygon 3 [0 0 1 1] true", 6,
     "Polygon has 4 elements, but 2*NoPoints asks for 6"},
    {"BytesShorterThanTheirCount", "v.AppendDib 0 0 1 1 8 hex:0102 0", 6,
     "DibData has 2 elements, but BufferSize asks for 8"},
    {"CountOfAnOddArray", "v.AppendPolygon * [0 0 1] true", 6, "not a whole number of 2s for NoPoints"},
    {"CountOfANullArray", "v.AppendPolygon * null true", 6, "cannot be counted from a null Polygon"},
    {"StarForANonCount", "v.AppendLine * 1 2 3", 6, "'*' stands only for a count"},
    {"UntypedVariant", "v.PutAttribute \"X\" 5", 6, "a VARIANT says its type"},
    {"ObjectAsVariant", "v.PutAttribute \"Layers\" lay", 6, "an object is written unk:NAME"},
    {"WrongObject", "x = page.CreateObject KV_CONTAINER empty lay", 6,
     "Descriptor takes IKvDescriptorNative*, which 'lay' (a layer table) does not answer"},
    {"UnterminatedString", "v.AppendText 1 2 \"open", 6, "no closing quote"},
    {"UnknownEscape", "v.AppendText 1 2 \"\\q\"", 6, "unknown escape \\q"},
    {"OddHex", "v.AppendLogFont * hex:abc", 6, "even number of digits"},
    {"MissingFile", "v.AppendDib 0 0 1 1 * file:no-such-file.bin 0", 6, "cannot read the file"},
    {"UnknownPrefix", "v.PutAttribute \"X\" q8:1", 6, "unknown prefix 'q8:'"},
    {"UnknownFontField", "v.AppendLogFont * logfontw{lfSize=3}", 6, "unknown font field 'lfSize'"},
    {"LongFaceName", "v.AppendLogFont * logfonta{lfFaceName=\"0123456789012345678901234567890123\"}", 6,
     "at most 31 characters"},
    {"UnknownResult", "v.AppendLine 1 2 3 4 => E_WHATEVER", 6, "unknown result 'E_WHATEVER'"},
    {"UnknownKind", "w = new widget", 6, "unknown kind 'widget'"},
    {"ReleaseTheFilter", "release filter", 6, "stays until the end"},
    {"UseAfterRelease", "release v\nv.EndObject", 7, "'v' was released on line 6"},
    {"OutputValueAsArgument", "n = d.GetInterfaceVersion\nd.AppendPen n", 7,
     "known only when the script runs"},
    {"OutputOfAMethodWithout", "x = v.EndObject", 6, "no output to bind"},
    {"ConstantAsName", "KV_DOCUMENT = new layers", 6, "is a constant"},
    {"ReservedName", "output = new layers", 6, "word of the script language"},
    {"NotACall", "AppendLine 1 2", 6, "expected a call NAME.Method"},
    {"ReceiverIsAValue", "n = 5\nn.AppendLine 1 2 3 4", 7, "'n' is a value"},
    {"UnsupportedMethod", "dsc = new descriptor\ndsc.TransformRect KV_MATRIX_NORMAL null", 7,
     "cannot be called from a script: parameter Rectangle is a record RECT*"},
    {"ContinuedLine", "v.AppendLine 1 \\\n 2 3", 6, "3 arguments given"},
};

class BadScript : public testing::TestWithParam<BadCase> {};

TEST_P(BadScript, StopsWithFileLineAndWhatWasExpected) {
    const BadCase& c = GetParam();
    const std::string script = std::string(kPreamble) + c.lines + "\nfilter.CloseDocument\n";
    const kvhosttest::SaveResult r =
        kvhosttest::Save(script, {}, kvhosttest::FakeFilterPath(), true, "bad.hs");
    EXPECT_EQ(r.code, kvsave::kExitUsage);
    ASSERT_EQ(r.messages.size(), 1u) << r.Messages();
    const std::string prefix = "bad.hs:" + std::to_string(c.line) + ": ";
    EXPECT_EQ(r.messages[0].substr(0, prefix.size()), prefix) << r.messages[0];
    EXPECT_NE(r.messages[0].find(c.message), std::string::npos) << r.messages[0];
    EXPECT_TRUE(r.output.empty()) << "nothing ran";
}

INSTANTIATE_TEST_SUITE_P(Cases, BadScript, testing::ValuesIn(kBad),
                         [](const testing::TestParamInfo<BadCase>& i) { return std::string(i.param.name); });

TEST(BadScriptDocument, ADocumentWithoutCloseDocumentIsRefusedAtItsLine) {
    const kvhosttest::SaveResult r =
        kvhosttest::Save("# first line\nroot = filter.CreateDocument output null\n", {},
                         kvhosttest::FakeFilterPath(), true, "open.hs");
    EXPECT_EQ(r.code, kvsave::kExitUsage);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0].substr(0, 10), "open.hs:2:");
    EXPECT_NE(r.messages[0].find("CreateDocument has no CloseDocument"), std::string::npos);
}

TEST(BadScriptDocument, ABadBmpFileIsRefused) {
    ScratchDir dir;
    WriteFile(dir / "not.bmp", "this is not a bitmap at all, but it is long enough to have a header........");
    const std::string script =
        std::string(kPreamble) + "v.AppendDib 0 0 1 1 * bmp:not.bmp 0\nfilter.CloseDocument\n";
    WriteFile(dir / "s.hs", script);
    kvsave::KvSaveOptions o;
    std::string output;
    std::vector<std::string> messages;
    o.script = dir / "s.hs";
    o.memoryOutput = &output;
    o.module = kvhosttest::FakeFilterPath();
    o.quiet = true;
    o.message = [&](const std::string& m) { messages.push_back(m); };
    EXPECT_EQ(kvsave::RunKvSave(o), kvsave::kExitUsage);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(":6: "), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("not a .bmp file"), std::string::npos) << messages[0];
}

// The command itself: the message on standard error, a non-zero exit, the output untouched and
// no temporary file left beside it.
TEST(BadScriptCommand, LeavesAnExistingOutputAsItWas) {
    ScratchDir dir;
    WriteFile(dir / "out.pdf", "the previous document");
    WriteFile(dir / "bad.hs", std::string(kPreamble) + "v.AppendLine 1 2 3\nfilter.CloseDocument\n");
    std::string out, err;
    const int code =
        RunCommand(Quote(kvhosttest::KvSavePath()) + " " + Quote(dir / "bad.hs") + " -o " +
                       Quote(dir / "out.pdf") + " --module " + Quote(kvhosttest::FakeFilterPath()),
                   &out, &err);
    EXPECT_EQ(code, kvsave::kExitUsage);
    EXPECT_NE(err.find(dir / "bad.hs:6: IKvSaveVectorData::AppendLine: takes X1:long"), std::string::npos)
        << err;
    EXPECT_EQ(ReadFile(dir / "out.pdf"), "the previous document");
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"bad.hs", "out.pdf"}));
}

TEST(BadScriptCommand, UsageErrors) {
    std::string out, err;
    EXPECT_EQ(RunCommand(Quote(kvhosttest::KvSavePath()), &out, &err), kvsave::kExitUsage);
    EXPECT_NE(err.find("usage: kvsave SCRIPT -o OUT.pdf"), std::string::npos) << err;
    EXPECT_EQ(RunCommand(Quote(kvhosttest::KvSavePath()) + " x.hs -o x.pdf --set novalue", &out, &err),
              kvsave::kExitUsage);
    EXPECT_NE(err.find("--set takes NAME=VALUE"), std::string::npos) << err;
    EXPECT_EQ(RunCommand(Quote(kvhosttest::KvSavePath()) + " /no/such/script.hs -o x.pdf", &out, &err),
              kvsave::kExitUsage);
    EXPECT_NE(err.find("/no/such/script.hs: cannot read the script"), std::string::npos) << err;
}

} // namespace
