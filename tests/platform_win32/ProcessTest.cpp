// Starting programs: WinExec's command lines, and ShellExecute through the associations of the
// registry store.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <shellapi.h>
#include <sstream>
#include <string>
#include <thread>
#include <windows.h>
#include "RegistryValues.h"
#include "ScratchSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::SetClassDefault;

// A scratch folder with a registry store of its own and a program that writes its arguments
// (one a line) and its working folder into the file named by its first argument.
class Launch : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("KV_REGISTRY", (dir_ / "registry.reg").c_str(), 1);
        program = dir_ / "echo args.sh"; // a blank in the name, as in "Program Files"
        std::ofstream(program) << "#!/bin/sh\nout=\"$1\"; shift\n{ pwd; for a; do printf '%s\\n' \"$a\"; "
                                  "done; } > \"$out.part\" "
                                  "&& mv \"$out.part\" \"$out\"\n";
        fs::permissions(program, fs::perms::owner_all);
    }
    void TearDown() override { unsetenv("KV_REGISTRY"); }

    // What the program wrote, once it has written it: its folder, then its arguments.
    static std::string Output(const std::string& file) {
        for (int i = 0; i < 2000 && !fs::exists(file); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string Quoted() const { return "\"" + program + "\""; }

    ScratchDir dir_;
    std::string program;
};

TEST_F(Launch, WinExecSplitsTheCommandLineAsTheRuntimeDoes) {
    struct Case {
        std::string arguments; // after the output file
        std::string expected;  // one argument a line
    };
    const Case cases[] = {
        {"a b\tc", "a\nb\nc\n"},
        {"\"a b\" c", "a b\nc\n"},
        {"a\\b c\\\\d", "a\\b\nc\\\\d\n"},      // backslashes before no quote are literal
        {"\\\"x\\\"", "\"x\"\n"},               // \" is a literal quote
        {"\"a\\\\\" b", "a\\\nb\n"},            // \\" is a backslash and a closing quote
        {"\"say \"\"hi\"\"\"", "say \"hi\"\n"}, // two quotes inside quotes give one
        {"", ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string out = dir_ / ("out" + std::to_string(n++));
        EXPECT_GT(WinExec((Quoted() + " " + out + " " + c.arguments).c_str(), SW_SHOWNORMAL), 31u)
            << c.arguments;
        const std::string text = Output(out);
        EXPECT_EQ(text.substr(text.find('\n') + 1), c.expected) << c.arguments;
    }
}

TEST_F(Launch, WinExecFindsBackslashPathsAndProgramsOnThePath) {
    const std::string out = dir_ / "out";
    std::string windowsPath = program;
    for (char& c : windowsPath)
        if (c == '/')
            c = '\\';
    EXPECT_GT(WinExec(("\"" + windowsPath + "\" " + out + " x").c_str(), SW_HIDE), 31u);
    EXPECT_NE(Output(out).find("\nx\n"), std::string::npos);
    // A program named without a folder is looked up on $PATH.
    const std::string touched = dir_ / "touched";
    EXPECT_GT(WinExec(("touch " + touched).c_str(), SW_HIDE), 31u);
    Output(touched);
    EXPECT_TRUE(fs::exists(touched));
}

TEST_F(Launch, WinExecReportsProgramsThatCannotStart) {
    const std::string plain = dir_ / "plain.txt";
    std::ofstream(plain) << "not a program";
    fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write);
    struct Case {
        std::string line;
        UINT result;
    };
    const Case cases[] = {
        {dir_ / "missing", ERROR_FILE_NOT_FOUND},
        {dir_ / "no-folder/missing", ERROR_PATH_NOT_FOUND},
        {plain, ERROR_BAD_FORMAT},
        {dir_.path(), ERROR_BAD_FORMAT}, // a folder
        {"kv-no-such-program-anywhere x", ERROR_FILE_NOT_FOUND},
        {"   ", ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WinExec(c.line.c_str(), SW_SHOWNORMAL), c.result) << c.line;
    EXPECT_EQ(WinExec(nullptr, SW_SHOWNORMAL), UINT(ERROR_FILE_NOT_FOUND));
}

TEST_F(Launch, ShellExecuteRunsTheAssociatedCommand) {
    const std::string document = dir_ / "drawing.kvd";
    std::ofstream(document) << "x";
    const std::string noClass = dir_ / "drawing.kvx";
    std::ofstream(noClass) << "x";
    SetClassDefault("kvscheme\\shell\\open\\command", Quoted() + " " + (dir_ / "scheme") + " \"%1\"");
    SetClassDefault(".kvd", "KvDrawing");
    SetClassDefault("KvDrawing\\shell\\open\\command", Quoted() + " " + (dir_ / "class") + " %L");
    SetClassDefault("KvDrawing\\shell\\print\\command", Quoted() + " " + (dir_ / "print") + " -p 100%%");
    SetClassDefault(".kvx\\shell\\open\\command", Quoted() + " " + (dir_ / "extension") + " \"%1\"");
    struct Case {
        const char* verb;
        std::string file;
        const char* parameters;
        std::string out, expected; // the program's folder line left out
    };
    const Case cases[] = {
        {"open", "kvscheme:item/1", nullptr, dir_ / "scheme", "kvscheme:item/1\n"},
        {nullptr, "KVSCHEME:x", "--flag", dir_ / "scheme", "KVSCHEME:x\n--flag\n"},
        {"open", document, nullptr, dir_ / "class", document + "\n"},
        {"print", document, nullptr, dir_ / "print", "-p\n100%\n" + document + "\n"}, // no %1: appended
        {"open", noClass, nullptr, dir_ / "extension", noClass + "\n"},
    };
    for (const Case& c : cases) {
        const INT_PTR r = reinterpret_cast<INT_PTR>(
            ShellExecuteA(nullptr, c.verb, c.file.c_str(), c.parameters, nullptr, SW_SHOW));
        EXPECT_GT(r, 32) << c.file;
        const std::string text = Output(c.out);
        EXPECT_EQ(text.substr(text.find('\n') + 1), c.expected) << c.file;
        fs::remove(c.out);
    }
}

TEST_F(Launch, ShellExecuteStartsTheProgramInTheFolderGiven) {
    SetClassDefault("kvscheme\\shell\\open\\command", Quoted() + " " + (dir_ / "out") + " %1");
    fs::create_directories(dir_ / "work");
    const INT_PTR r = reinterpret_cast<INT_PTR>(
        ShellExecuteA(nullptr, "open", "kvscheme:x", nullptr, (dir_ / "work").c_str(), SW_SHOW));
    EXPECT_GT(r, 32);
    const std::string text = Output(dir_ / "out");
    EXPECT_EQ(text.substr(0, text.find('\n')), fs::canonical(dir_ / "work").string());
    EXPECT_EQ(reinterpret_cast<INT_PTR>(
                  ShellExecuteA(nullptr, "open", "kvscheme:x", nullptr, (dir_ / "nowhere").c_str(), SW_SHOW)),
              SE_ERR_PNF);
}

TEST_F(Launch, ShellExecuteFailures) {
    const std::string document = dir_ / "drawing.kvd";
    std::ofstream(document) << "x";
    const std::string bare = dir_ / "README";
    std::ofstream(bare) << "x";
    SetClassDefault(".kvd", "KvDrawing");
    SetClassDefault("kvbroken\\shell\\open\\command", (dir_ / "no-program") + " %1");
    struct Case {
        const char* verb;
        std::string file;
        INT_PTR result;
    };
    const Case cases[] = {
        {"open", dir_ / "missing.kvd", SE_ERR_FNF},
        {"open", document, SE_ERR_NOASSOC}, // its class has no command
        {"edit", document, SE_ERR_NOASSOC},
        {"open", bare, SE_ERR_NOASSOC}, // no extension
        {"open", "kvunknown:x", SE_ERR_NOASSOC},
        {"open", "kvbroken:x", SE_ERR_FNF}, // the command's program does not exist
        {"open", "", SE_ERR_FNF},
        {"open", "D:\\no\\such.kvd", SE_ERR_FNF}, // a drive letter is no scheme
    };
    for (const Case& c : cases)
        EXPECT_EQ(reinterpret_cast<INT_PTR>(
                      ShellExecuteA(nullptr, c.verb, c.file.c_str(), nullptr, nullptr, SW_SHOW)),
                  c.result)
            << c.verb << " " << c.file;
    EXPECT_EQ(reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "open", nullptr, nullptr, nullptr, SW_SHOW)),
              SE_ERR_FNF);
}

} // namespace
