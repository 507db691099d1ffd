// A scratch folder per test, made under $TMPDIR and removed afterwards. While the test runs,
// TMPDIR names its "tmp" folder and KV_COMMON_APPDATA its "appdata" folder; both variables get
// their earlier values (or their absence) back at the end.
#pragma once

#include "Readers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace testsupport {

// An environment variable's value, or its absence, kept for giving it back.
class SavedVariable {
public:
    void Save(const char* name) {
        name_ = name;
        const char* v = std::getenv(name);
        had_ = v != nullptr;
        value_ = had_ ? v : "";
    }
    // Gives the variable its saved value back; does nothing when nothing was saved.
    void Restore() const {
        if (name_ == nullptr) {
            return;
        }
        if (had_) {
            setenv(name_, value_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    const char* name_ = nullptr;
    std::string value_;
    bool had_ = false;
};

class ScratchTest : public ::testing::Test {
protected:
    // The folder is named prefix + six random characters. The "tmp" folder is always made, the
    // "appdata" folder only with makeAppdata (so that a test can see it being made).
    explicit ScratchTest(const char* prefix, bool makeAppdata = false)
        : prefix_(prefix), makeAppdata_(makeAppdata) {}

    std::filesystem::path scratch, tmp, appdata;

    void SetUp() override {
        folder_ = std::make_unique<ScratchFolder>(prefix_);
        ASSERT_TRUE(folder_->Ok()) << folder_->Error();
        scratch = folder_->Path();
        tmp = scratch / "tmp";
        appdata = scratch / "appdata";
        std::filesystem::create_directories(tmp);
        if (makeAppdata_) {
            std::filesystem::create_directories(appdata);
        }
        savedTmp_.Save("TMPDIR");
        savedAppdata_.Save("KV_COMMON_APPDATA");
        setenv("TMPDIR", tmp.c_str(), 1);
        setenv("KV_COMMON_APPDATA", appdata.c_str(), 1);
    }

    void TearDown() override {
        savedTmp_.Restore();
        savedAppdata_.Restore();
        folder_.reset();
    }

private:
    std::unique_ptr<ScratchFolder> folder_;
    std::string prefix_;
    bool makeAppdata_;
    SavedVariable savedTmp_, savedAppdata_;
};

} // namespace testsupport
