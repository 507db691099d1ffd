// What the tests of the PDF-library back end share: a scratch temporary folder and
// application-data folder per test, the recorder, and helpers to read its calls.
#pragma once

#include "CPDFDynaExport.h"
#include "RecorderScratchTest.h"
#include "TestStream.h"
#include "recorder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace dynatest {

namespace rec = dynapdf_recorder;
namespace fs = std::filesystem;
using testsupport::TestStream;

inline std::string D(double v) {
    return rec::FormatDouble(v);
}

inline std::string Utf8(const WCHAR* text) {
    std::string out;
    for (; *text != 0; ++text) {
        out += static_cast<char>(*text); // the tests' paths are ASCII
    }
    return out;
}

inline std::vector<unsigned char> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<std::string> FilesIn(const fs::path& folder) {
    std::vector<std::string> names;
    if (fs::exists(folder)) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
    }
    return names;
}

class DynaTest : public testsupport::RecorderScratchTest {
protected:
    TestStream stream;

    DynaTest() : testsupport::RecorderScratchTest("kvexport-") {}

    // The calls since the last Clear, with the temporary file's path shown as <temp>.
    std::vector<std::string> Calls(const CPDFDynaExport& e) const {
        std::vector<std::string> calls = rec::Calls();
        const std::string path = tempName.empty() ? Utf8(e.tempPath) : tempName;
        for (std::string& call : calls) {
            if (!path.empty()) {
                for (size_t at = call.find(path); at != std::string::npos; at = call.find(path)) {
                    call.replace(at, path.size(), "<temp>");
                }
            }
        }
        return calls;
    }

    // Begins a document and remembers its temporary file's name.
    HRESULT Begin(CPDFDynaExport& e, int32_t pages = 0) {
        const HRESULT hr = e.BeginDocument(&stream, 0, 0, 0, 0, pages);
        tempName = Utf8(e.tempPath);
        return hr;
    }

    std::string tempName;
};

// A back end with a document and a page begun and the recorder cleared, for the drawing tests.
class DynaPageTest : public DynaTest {
protected:
    CPDFDynaExport e;

    // Settings that must be in place before the document begins.
    virtual void Prepare(CPDFDynaExport&) {}

    void SetUp() override {
        DynaTest::SetUp();
        Prepare(e);
        ASSERT_EQ(Begin(e), S_OK);
        ASSERT_EQ(e.BeginPage(0, 0, 612, 792), S_OK);
        rec::Clear();
    }
    void TearDown() override {
        e.EndPage();
        e.EndDocument();
        DynaTest::TearDown();
    }
};

} // namespace dynatest
