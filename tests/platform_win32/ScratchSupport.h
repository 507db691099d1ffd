// A scratch folder of its own for a test (under $TMPDIR), removed afterwards; throws when it
// cannot be made (the test then fails).
#pragma once

#include "Readers.h"

#include <string>

class ScratchDir {
public:
    ScratchDir() : folder_("kvw32-"), path_(testsupport::RequireFolder(folder_).string()) {}
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    testsupport::ScratchFolder folder_;
    std::string path_;
};
