#include "HostTestSupport.h"

#include "Command.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/wait.h>

namespace kvhosttest {

ScratchDir::ScratchDir() : folder_("kvhost.") {
    if (!folder_.Ok()) {
        ADD_FAILURE() << folder_.Error();
        return;
    }
    path_ = folder_.Path().string();
}

ScratchDir::~ScratchDir() = default;

std::vector<std::string> ScratchDir::List() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(path_, ec))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// dir_ is declared before file_, so the folder exists when the file's path is built from it.
ScratchRegistry::ScratchRegistry() : file_(dir_ / "registry.reg") {
    if (const char* p = std::getenv("KV_REGISTRY")) {
        previous_ = p;
        hadPrevious_ = true;
    }
    setenv("KV_REGISTRY", file_.c_str(), 1);
}

ScratchRegistry::~ScratchRegistry() {
    // The flag tells a variable that was unset from one that was set to an empty string.
    if (hadPrevious_)
        setenv("KV_REGISTRY", previous_.c_str(), 1);
    else
        unsetenv("KV_REGISTRY");
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << path;
}

bool Exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

std::string Quote(const std::string& s) {
    return testsupport::Quote(s);
}

int RunCommand(const std::string& command, std::string* out, std::string* err) {
    const testsupport::SplitResult r = testsupport::RunSplit(command);
    if (out)
        *out = r.out;
    if (err)
        *err = r.err;
    return r.code;
}

std::string KvSavePath() {
    return KV_TEST_KVSAVE;
}
std::string KvRegSvrPath() {
    return KV_TEST_KVREGSVR;
}
std::string KvHostPath() {
    return KV_TEST_KVHOST;
}
std::string FakeFilterPath() {
    return KV_TEST_FAKE_FILTER;
}
std::string FakeFilterNoSetupPath() {
    return KV_TEST_FAKE_FILTER_NOSETUP;
}

std::string SaveResult::Messages() const {
    std::string s;
    for (const std::string& m : messages)
        s += m + "\n";
    return s;
}

std::vector<std::string> SaveResult::Lines() const {
    std::vector<std::string> lines;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

SaveResult Save(const std::string& script, const std::vector<std::pair<std::string, std::string>>& settings,
                const std::string& module, bool quiet, const std::string& scriptName) {
    SaveResult r;
    kvsave::KvSaveOptions o;
    o.script = scriptName;
    // The options point at script and r.output, and the callbacks refer to r, so they are good
    // only during this call.
    o.scriptText = &script;
    o.memoryOutput = &r.output;
    o.settings = settings;
    o.module = module;
    o.quiet = quiet;
    o.message = [&](const std::string& line) { r.messages.push_back(line); };
    o.progress = [&](int done, int total) { r.progress.emplace_back(done, total); };
    r.code = kvsave::RunKvSave(o);
    return r;
}

} // namespace kvhosttest
