// kvsave: replays a host script into the PDF save filter and writes what the filter produces.
//
// The filter is found by its ProgID, else as libkvfilter_rede.so beside kvsave, else as the
// module named by --module; --set puts settings through IKvSetup::PutSettings. Exit codes: 0,
// 1 (a call or the output failed), 2 (usage or script).
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kvsave {

// Exit codes.
enum : int {
    kExitOk = 0,
    kExitFailed = 1, // a call failed, or the filter, the settings or the output could not be had
    kExitUsage = 2,  // bad command line or malformed script
};

struct KvSaveOptions {
    std::string script;
    const std::string* scriptText = nullptr; // the script's text, instead of reading the file
    std::string output;                      // the file to write
    std::string* memoryOutput = nullptr;     // or: receives what was written, for tests
    std::vector<std::pair<std::string, std::string>> settings; // --set NAME=VALUE
    std::string module; // --module: the filter module to load instead of the registered one
    bool quiet = false;
    bool trace = false;
    std::function<void(const std::string&)> message; // one line (without newline)
    std::function<void(int done, int total)> progress;
};

// Runs one save; the exit code.
int RunKvSave(const KvSaveOptions& options);

// The command: kvsave SCRIPT -o OUT.pdf [--set NAME=VALUE]... [--quiet] [--trace] [--module PATH]
int KvSaveMain(int argc, char** argv);

} // namespace kvsave
