// A zlib that cannot set up a deflate stream, as when memory runs out: in this program
// deflateInit_ is one of the tests' own, which fails the call chosen and hands every other to
// zlib's. A stream that cannot be compressed would stand empty under its Flate filter, so the
// document end reports the failure.
#include "PageExtrasSupport.h"

#include <dlfcn.h>

namespace {

int failAtInit = -1; // index of the deflateInit_ call that fails with Z_MEM_ERROR
int initCalls = 0;

} // namespace

extern "C" int deflateInit_(z_streamp strm, int level, const char* version, int streamSize) {
    using Init = int (*)(z_streamp, int, const char*, int);
    static const Init real = reinterpret_cast<Init>(dlsym(RTLD_NEXT, "deflateInit_"));
    if (initCalls++ == failAtInit) {
        return Z_MEM_ERROR;
    }
    return real(strm, level, version, streamSize);
}

namespace pdfwriter_test {
namespace {

class DeflateFailureTest : public ::testing::Test {
protected:
    void TearDown() override { failAtInit = -1; }
};

TEST_F(DeflateFailureTest, AStreamThatCannotBeCompressedFailsTheDocumentEnd) {
    // The calls of a two-page document whose first page holds a colour image: the profile,
    // page 1's content, the image, page 2's content.
#ifdef KV_TEST_PROFILE
    const int profile = 1;
#else
    const int profile = 0;
#endif
    struct Case {
        const char* what;
        int failAt; // the deflateInit_ call that fails; -1 none
        HRESULT expected;
    };
    std::vector<Case> cases = {
        {"every stream compressed", -1, S_OK},
        {"the first page's content", profile, E_OUTOFMEMORY},
        {"the image", profile + 1, E_OUTOFMEMORY},
        {"the second page's content", profile + 2, E_OUTOFMEMORY},
    };
    if (profile != 0) {
        cases.push_back({"the profile", 0, E_OUTOFMEMORY});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        initCalls = 0;
        failAtInit = c.failAt;
        TestDib dib(4, 4, 24);
        SeekStream out;
        CPDFExport writer;
        ASSERT_EQ(writer.BeginDocument(&out, 0, 0, 200, 100, 2), S_OK);
        writer.Line(0, 0, 10, 10);
        writer.DrawDib(10, 10, 50, 50, dib.Info(), dib.Size(), 0, false);
        writer.EndPage();
        writer.Line(0, 0, 20, 20);
        writer.EndPage();
        EXPECT_EQ(writer.EndDocument(), c.expected);
        EXPECT_EQ(initCalls, profile + 3);
        EXPECT_EQ(out.Text().find("%%EOF") != std::string::npos, c.expected == S_OK);
    }
}

} // namespace
} // namespace pdfwriter_test
