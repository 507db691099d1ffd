// Support for the host stand-in's tests: scratch folders, files, running programs, and kvsave
// runs against the recording fake filter.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvSaveMain.h"
#include "Readers.h"

namespace kvhosttest {

// A fresh folder under $TMPDIR, removed with everything in it at the end.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // The names in the folder, sorted.
    std::vector<std::string> List() const;

private:
    testsupport::ScratchFolder folder_;
    std::string path_;
};

// Points KV_REGISTRY at a registry file of its own for the life of the object.
class ScratchRegistry {
public:
    ScratchRegistry();
    ~ScratchRegistry();
    const std::string& file() const { return file_; }

private:
    ScratchDir dir_;
    std::string file_;
    std::string previous_;
    bool hadPrevious_ = false;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);

// Runs a shell command; its exit code, with standard output and error in out and err.
int RunCommand(const std::string& command, std::string* out, std::string* err);
std::string Quote(const std::string& s); // for the shell

// Paths of what the build made.
std::string KvSavePath();
std::string KvRegSvrPath();
std::string KvHostPath();
std::string FakeFilterPath();
std::string FakeFilterNoSetupPath();

// One kvsave run, in this process, against a fake filter; the output goes to memory.
struct SaveResult {
    int code = -1;
    std::vector<std::string> messages;
    std::string output;
    std::vector<std::pair<int, int>> progress;
    std::string Messages() const;
    // The lines of the output (the fake's record).
    std::vector<std::string> Lines() const;
};
SaveResult Save(const std::string& script,
                const std::vector<std::pair<std::string, std::string>>& settings = {},
                const std::string& module = FakeFilterPath(), bool quiet = false,
                const std::string& scriptName = "test.hs");

} // namespace kvhosttest
