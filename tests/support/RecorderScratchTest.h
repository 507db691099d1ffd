// A scratch folder per test (ScratchTest) and the recording stand-in of the PDF library cleared
// before and after the test, for the groups that link dynapdf_recorder.
#pragma once

#include "ScratchTest.h"
#include "recorder.h"

namespace testsupport {

class RecorderScratchTest : public ScratchTest {
protected:
    explicit RecorderScratchTest(const char* prefix) : ScratchTest(prefix) {}

    void SetUp() override {
        dynapdf_recorder::Reset();
        ScratchTest::SetUp();
    }

    void TearDown() override {
        ScratchTest::TearDown();
        dynapdf_recorder::Reset();
    }
};

} // namespace testsupport
