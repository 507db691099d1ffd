// The shell routines: module and shell-library versions, opening an address with the shell or
// the ".htm" browser, and reading a key's default value from the registry store.
#include "ShellUtil.h"

#include <shellapi.h>

#include "Command.h"
#include "RegistryValues.h"
#include "ScratchTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::SetClassDefault;

// A scratch folder with a registry store of its own.
class ShellScratch : public testsupport::ScratchTest {
protected:
    ShellScratch() : testsupport::ScratchTest("kvutil-shell-") {}

    void SetUp() override {
        testsupport::ScratchTest::SetUp();
        savedRegistry_.Save("KV_REGISTRY");
        setenv("KV_REGISTRY", (scratch / "registry.reg").c_str(), 1);
    }
    void TearDown() override {
        savedRegistry_.Restore();
        testsupport::ScratchTest::TearDown();
    }

private:
    testsupport::SavedVariable savedRegistry_;
};

// ---- ReadRegistryDefault --------------------------------------------------------------------

using ReadDefault = ShellScratch;

// Sets the default value of HKEY_CLASSES_ROOT\key to the bytes of data, of the given type, as
// they stand (no terminator is added).
void SetTypedDefault(const std::string& key, DWORD type, const std::string& data) {
    HKEY h = nullptr;
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
        ERROR_SUCCESS);
    ASSERT_EQ(
        RegSetValueExA(h, nullptr, 0, type, reinterpret_cast<const BYTE*>(data.data()), DWORD(data.size())),
        ERROR_SUCCESS);
    RegCloseKey(h);
}

TEST_F(ReadDefault, CopiesTheDefaultValueWithItsTerminator) {
    SetClassDefault(".htm", "htmlfile");
    SetClassDefault("long", std::string(MAX_PATH - 1, 'v')); // with its terminator: the whole buffer
    SetTypedDefault("unterminated", REG_SZ, "short");
    SetTypedDefault("unterminatedlong", REG_SZ, std::string(MAX_PATH - 1, 'w'));
    SetTypedDefault("expand", REG_EXPAND_SZ, "%ProgramFiles%\\b.exe");
    SetTypedDefault("inner", REG_SZ, std::string("ab\0cd\0", 6));
    struct Case {
        const char* key;
        std::string value;
    };
    const Case cases[] = {
        {".htm", "htmlfile"},
        {"long", std::string(MAX_PATH - 1, 'v')},
        {"unterminated", "short"},
        {"unterminatedlong", std::string(MAX_PATH - 1, 'w')},
        {"expand", "%ProgramFiles%\\b.exe"}, // as it stands, not expanded
        {"inner", "ab"},
    };
    for (const Case& c : cases) {
        char value[MAX_PATH + 8];
        std::memset(value, 'x', sizeof value);
        EXPECT_EQ(ReadRegistryDefault(HKEY_CLASSES_ROOT, c.key, value), 0) << c.key;
        EXPECT_EQ(std::string(value, strnlen(value, sizeof value)), c.value) << c.key;
    }
}

TEST_F(ReadDefault, FailuresLeaveTheOutBufferAlone) {
    SetClassDefault("toolong", std::string(MAX_PATH, 'v'));
    SetTypedDefault("toolongunterminated", REG_SZ, std::string(MAX_PATH, 'v'));
    const DWORD number = 0x6C6D7468; // the bytes of "html"
    SetTypedDefault("number", REG_DWORD, std::string(reinterpret_cast<const char*>(&number), sizeof number));
    SetTypedDefault("binary", REG_BINARY, std::string("htmlfile\0", 9));
    SetTypedDefault("multi", REG_MULTI_SZ, std::string("a\0b\0\0", 5));
    HKEY h = nullptr;
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_CLASSES_ROOT, "nodefault", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
        ERROR_SUCCESS);
    RegCloseKey(h);
    struct Case {
        const char* key;
        LONG result;
    };
    const Case cases[] = {
        {"missing", ERROR_FILE_NOT_FOUND},
        {"nodefault", ERROR_FILE_NOT_FOUND},
        {"toolong", ERROR_MORE_DATA},
        {"toolongunterminated", ERROR_MORE_DATA}, // no room for its terminator
        {"number", ERROR_UNSUPPORTED_TYPE},
        {"binary", ERROR_UNSUPPORTED_TYPE},
        {"multi", ERROR_UNSUPPORTED_TYPE},
    };
    for (const Case& c : cases) {
        char value[MAX_PATH] = "untouched";
        EXPECT_EQ(ReadRegistryDefault(HKEY_CLASSES_ROOT, c.key, value), c.result) << c.key;
        EXPECT_STREQ(value, "untouched") << c.key;
    }
}

// ---- OpenUrl --------------------------------------------------------------------------------

class OpenUrlTest : public ShellScratch {
protected:
    void SetUp() override {
        ShellScratch::SetUp();
        browser = scratch / "browser.sh";
        std::ofstream(browser) << "#!/bin/sh\nout=\"$1\"; shift\nprintf '%s\\n' \"$@\" > \"$out.part\" && mv "
                                  "\"$out.part\" \"$out\"\n";
        fs::permissions(browser, fs::perms::owner_all);
    }

    // What the browser was started with (one argument a line), once it has written it.
    std::string Arguments(const fs::path& out) const {
        for (int i = 0; i < 2000 && !fs::exists(out); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::ifstream in(out);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The browser's command line, writing its arguments to out, with the rest of the command.
    std::string Command(const fs::path& out, const std::string& rest) const {
        return "\"" + browser.string() + "\" " + out.string() + rest;
    }

    fs::path browser;
};

TEST_F(OpenUrlTest, TheShellsAssociationOpensTheAddressAndNoFallbackRuns) {
    SetClassDefault("kvtest\\shell\\open\\command", Command(scratch / "shell.txt", " \"%1\""));
    SetClassDefault(".htm", "kvhtml");
    SetClassDefault("kvhtml\\shell\\open\\command", Command(scratch / "fallback.txt", " \"%1\""));
    const int result = OpenUrl("kvtest:page?a=1", SW_SHOWNORMAL);
    EXPECT_GT(result, 32);
    EXPECT_EQ(result, 42); // the shell's success; the fallback's WinExec would give 33
    EXPECT_EQ(Arguments(scratch / "shell.txt"), "kvtest:page?a=1\n");
    EXPECT_FALSE(fs::exists(scratch / "fallback.txt"));
}

TEST_F(OpenUrlTest, WithoutAnAssociationTheHtmBrowserGetsTheAddressAsOneArgument) {
    struct Case {
        const char* name;
        std::string rest;      // the command after the browser and its output file
        std::string address;   // what is opened
        std::string arguments; // what the browser gets after its output file, one a line
    };
    const Case cases[] = {
        {"quoted", " -new \"%1\" -tail", "kvnone:page", "-new\nkvnone:page\n"}, // cut at the opening quote
        {"plain", " -new %1 -tail", "kvnone:page", "-new\nkvnone:page\n"},      // cut where %1 begins
        {"none", " -new", "kvnone:page", "-new\nkvnone:page\n"},                // the whole line
        {"blanks", " \"%1\"", "kvnone:a b --some-option", "kvnone:a b --some-option\n"},
        {"blank-at-the-end", " %1", "kvnone:a ", "kvnone:a \n"},
        {"backslashes", " %1", "kvnone:\\a\\\\b c\\", "kvnone:\\a\\\\b c\\\n"},
        {"percent-and-ampersand", " %1", "kvnone:a&b=%1;c|d", "kvnone:a&b=%1;c|d\n"},
    };
    SetClassDefault(".htm", "kvhtml");
    for (const Case& c : cases) {
        const fs::path out = scratch / (std::string(c.name) + ".txt");
        SetClassDefault("kvhtml\\shell\\open\\command", Command(out, c.rest));
        EXPECT_EQ(OpenUrl(c.address.c_str(), SW_SHOWNORMAL), 33) << c.name; // WinExec's success
        EXPECT_EQ(Arguments(out), c.arguments) << c.name;
    }
}

TEST_F(OpenUrlTest, AnAddressThatCouldBreakItsArgumentIsRefusedAndRunsNothing) {
    SetClassDefault("kvtest\\shell\\open\\command", Command(scratch / "shell.txt", " \"%1\""));
    SetClassDefault(".htm", "kvhtml");
    SetClassDefault("kvhtml\\shell\\open\\command", Command(scratch / "fallback.txt", " \"%1\""));
    const char* const kRefused[] = {
        "kvnone:a\" --some-option",
        "kvtest:a\"b",
        "kvnone:a\nb",
        "kvnone:a\tb",
        "kvnone:a\rb",
        "kvnone:a\x7f",
        "kvtest:\x1b[0m",
        "",
        nullptr,
    };
    for (const char* address : kRefused) {
        EXPECT_EQ(OpenUrl(address, SW_SHOWNORMAL), SE_ERR_FNF) << (address != nullptr ? address : "null");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(scratch / "shell.txt"));
    EXPECT_FALSE(fs::exists(scratch / "fallback.txt"));
    // Bytes above 0x7F are letters of the code page, not control characters.
    EXPECT_EQ(OpenUrl("kvnone:caf\xe9", SW_SHOWNORMAL), 33);
    EXPECT_EQ(Arguments(scratch / "fallback.txt"), "kvnone:caf\xe9\n");
}

TEST_F(OpenUrlTest, WhenNoBrowserCanBeFoundTheShellsResultIsReturned) {
    EXPECT_EQ(OpenUrl("kvnone:page", SW_SHOWNORMAL), SE_ERR_NOASSOC); // no ".htm"
    SetClassDefault(".htm", "kvhtml");
    EXPECT_EQ(OpenUrl("kvnone:page", SW_SHOWNORMAL), SE_ERR_NOASSOC); // no command for its class
    EXPECT_EQ(OpenUrl((scratch / "missing.htm").c_str(), SW_SHOWNORMAL), SE_ERR_FNF);
}

TEST_F(OpenUrlTest, AnAddressTooLongForTheCommandLineRunsNothing) {
    SetClassDefault(".htm", "kvhtml");
    SetClassDefault("kvhtml\\shell\\open\\command", Command(scratch / "long.txt", " \"%1\""));
    const std::string address = "kvnone:" + std::string(3000, 'a');
    EXPECT_EQ(OpenUrl(address.c_str(), SW_SHOWNORMAL), SE_ERR_NOASSOC);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(scratch / "long.txt"));
}

TEST_F(OpenUrlTest, ABrowserThatCannotStartGivesWinExecsError) {
    SetClassDefault(".htm", "kvhtml");
    SetClassDefault("kvhtml\\shell\\open\\command", (scratch / "no-browser").string() + " %1");
    EXPECT_EQ(OpenUrl("kvnone:page", SW_SHOWNORMAL), ERROR_FILE_NOT_FOUND);
}

// ---- versions -------------------------------------------------------------------------------

TEST(ModuleVersion, ReadsTheFileVersionOfTheFixedVersionInformation) {
    HMODULE withVersion = LoadLibraryA(KV_VERSION_LIBRARY_REPORTS);
    HMODULE without = LoadLibraryA(KV_VERSION_LIBRARY_NONE);
    ASSERT_NE(withVersion, nullptr);
    ASSERT_NE(without, nullptr);
    WORD v[4] = {9, 9, 9, 9};
    // The library's file version is 6.1.2.3; its product version (9.8.7.6) is not the one read.
    EXPECT_EQ(GetModuleVersion(withVersion, &v[0], &v[1], &v[2], &v[3]), S_OK);
    EXPECT_EQ(v[0], 6);
    EXPECT_EQ(v[1], 1);
    EXPECT_EQ(v[2], 2);
    EXPECT_EQ(v[3], 3);
    EXPECT_EQ(GetModuleVersion(without, &v[0], &v[1], &v[2], &v[3]), E_FAIL);
    EXPECT_EQ(GetModuleVersion(reinterpret_cast<HMODULE>(0x10), &v[0], &v[1], &v[2], &v[3]), E_FAIL);
    EXPECT_EQ(GetModuleVersion(withVersion, nullptr, &v[1], &v[2], &v[3]), E_POINTER);
    FreeLibrary(withVersion);
    FreeLibrary(without);
}

using ModuleVersionAnywhere = ShellScratch;

TEST_F(ModuleVersionAnywhere, AModuleOutsideTheAnsiCodePageOrBeyond260CharactersHasItsVersion) {
    const fs::path copies[] = {
        scratch / u8"\u03a9" / "library.so",
        scratch / std::string(200, 'd') / std::string(100, 'e') / "library.so",
    };
    for (const fs::path& copy : copies) {
        fs::create_directories(copy.parent_path());
        fs::copy_file(KV_VERSION_LIBRARY_REPORTS, copy);
        const std::u16string wide = copy.u16string();
        HMODULE module = LoadLibraryW(reinterpret_cast<LPCWSTR>(wide.c_str()));
        ASSERT_NE(module, nullptr) << copy;
        WORD v[4] = {9, 9, 9, 9};
        EXPECT_EQ(GetModuleVersion(module, &v[0], &v[1], &v[2], &v[3]), S_OK) << copy;
        EXPECT_EQ(std::vector<WORD>(v, v + 4), (std::vector<WORD>{6, 1, 2, 3})) << copy;
        FreeLibrary(module);
    }
}

TEST(ShellVersion, AnOutPointerThatCannotBeWrittenIsRefused) {
    DWORD value = 77;
    EXPECT_EQ(GetShellVersion(nullptr, &value), E_INVALIDARG);
    EXPECT_EQ(GetShellVersion(&value, nullptr), E_INVALIDARG);
    EXPECT_EQ(GetCommonControlsVersion(nullptr, &value), E_INVALIDARG);
    EXPECT_EQ(GetCommonControlsVersion(&value, nullptr), E_INVALIDARG);
    EXPECT_EQ(value, 77u);
}

class LibraryVersion : public testsupport::ScratchTest {
protected:
    LibraryVersion() : testsupport::ScratchTest("kvutil-version-") {}

    // The probe's report, run with "shell32.dll" and "comctl32.dll" standing for the library at
    // path (none: neither library exists).
    std::string Probe(const char* library) {
        std::string libraryPath;
        if (library != nullptr) {
            fs::create_directories(scratch / "lib");
            fs::create_symlink(library, scratch / "lib" / "shell32.dll");
            fs::create_symlink(library, scratch / "lib" / "comctl32.dll");
            libraryPath = (scratch / "lib").string();
        } else {
            libraryPath = (scratch / "empty").string();
        }
        const char* before = std::getenv("LD_LIBRARY_PATH");
        if (before != nullptr && *before != 0) {
            libraryPath += std::string(":") + before;
        }
        const testsupport::CommandResult r =
            testsupport::Run("LD_LIBRARY_PATH=" + testsupport::Quote(libraryPath) + " " + KV_VERSION_PROBE);
        EXPECT_EQ(r.code, 0) << r.output;
        return r.output;
    }
};

TEST_F(LibraryVersion, FollowsWhatTheLibraryOffers) {
    struct Case {
        const char* name;
        const char* library;
        std::string report;
    };
    const Case cases[] = {
        // No such library here: E_FAIL; the shell's values were set to 0, the others untouched.
        {"no library", nullptr, "shell 80004005 0 0\ncomctl 80004005 77 77\n"},
        // A library without DllGetVersion is version 4.0.
        {"no export", KV_VERSION_LIBRARY_NONE, "shell 00000000 4 0\ncomctl 00000000 4 0\n"},
        {"reports 6.1", KV_VERSION_LIBRARY_REPORTS, "shell 00000000 6 1\ncomctl 00000000 6 1\n"},
        // DllGetVersion fails: the shell passes its result on, the common controls give E_FAIL.
        {"export fails", KV_VERSION_LIBRARY_FAILS, "shell 80004001 0 0\ncomctl 80004005 77 77\n"},
    };
    for (const Case& c : cases) {
        const std::string report = Probe(c.library);
        EXPECT_EQ(report.substr(0, report.find("module")), c.report) << c.name;
        std::error_code ignored;
        fs::remove_all(scratch / "lib", ignored);
    }
}

TEST_F(LibraryVersion, TheProgramOfTheProcessIsTheNullModule) {
    const std::string report = Probe(nullptr);
    EXPECT_NE(report.find("module 00000000 3.1.4.15\n"), std::string::npos) << report;
}

} // namespace
