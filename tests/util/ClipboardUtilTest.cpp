// Putting text on the clipboard of the process.
#include "ClipboardUtil.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <string>

namespace {

// While set, the clipboard refuses the next data handed to it (as it does when it runs out of
// room), and the handle it was offered is kept here.
bool refuseClipboardData = false;
HANDLE refusedHandle = nullptr;

} // namespace

// The program's SetClipboardData stands in front of the platform's, which it calls unless the
// test has it refuse.
extern "C" HANDLE WINAPI SetClipboardData(UINT format, HANDLE data) {
    if (refuseClipboardData) {
        refuseClipboardData = false;
        refusedHandle = data;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    using Proc = HANDLE (*)(UINT, HANDLE);
    static const Proc platform = reinterpret_cast<Proc>(dlsym(RTLD_NEXT, "SetClipboardData"));
    return platform(format, data);
}

namespace {

// The clipboard belongs to the process: every test starts and ends with it empty and closed.
class CopyText : public testing::Test {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }

    // The fatal assertion returns from this function only, which is why it must return void. SetUp
    // and TearDown both go through it, so a test that leaves the clipboard open to another window
    // is reported in its own TearDown.
    static void Clear() {
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        CloseClipboard();
    }

    // The CF_TEXT text on the clipboard, or "<none>".
    static std::string Text() {
        // The two placeholder strings differ, so a failed comparison tells a clipboard that is
        // held open from one without text.
        if (!OpenClipboard(nullptr)) {
            return "<cannot open>";
        }
        std::string text = "<none>";
        if (HANDLE data = GetClipboardData(CF_TEXT)) {
            const char* p = static_cast<const char*>(GlobalLock(data));
            // The length is bounded by the block, so a block without a terminator is not read past
            // its end. The size check that follows then fails, because the text fills the whole
            // block.
            text.assign(p, strnlen(p, GlobalSize(data)));
            EXPECT_EQ(GlobalSize(data), text.size() + 1); // text and terminator, nothing more
            GlobalUnlock(data);
        }
        CloseClipboard();
        return text;
    }
};

TEST_F(CopyText, PutsTheTextAsCfText) {
    // The empty string must still give a block of one byte, the terminator. The space after \x80
    // ends the hex escape, which would otherwise take in the digits that follow.
    const std::string texts[] = {"Hello", "", "Grüße \x80 100%", std::string(10000, 'x')};
    for (const std::string& t : texts) {
        EXPECT_TRUE(CopyTextToClipboard(nullptr, t.c_str()));
        EXPECT_EQ(Text(), t);
    }
}

TEST_F(CopyText, LeavesTheClipboardClosed) {
    ASSERT_TRUE(CopyTextToClipboard(nullptr, "a"));
    // Closing succeeds only while the clipboard is open, so the failure shows that the copy closed
    // it.
    EXPECT_FALSE(CloseClipboard());
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CLIPBOARD_NOT_OPEN));
}

TEST_F(CopyText, ReplacesTheTextButKeepsOtherFormats) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    // A successful SetClipboardData hands the block over to the clipboard, so the test must not
    // free it.
    HGLOBAL unicode = GlobalAlloc(GMEM_MOVEABLE, 4);
    ASSERT_NE(SetClipboardData(CF_UNICODETEXT, unicode), nullptr);
    CloseClipboard();

    ASSERT_TRUE(CopyTextToClipboard(nullptr, "first"));
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE first = GetClipboardData(CF_TEXT);
    CloseClipboard();
    ASSERT_TRUE(CopyTextToClipboard(nullptr, "second"));
    // Text() opens and closes the clipboard itself, so it must be called while the clipboard is
    // closed.
    EXPECT_EQ(Text(), "second");
    EXPECT_EQ(GlobalFlags(first), UINT(GMEM_INVALID_HANDLE)); // the clipboard freed the old block

    // The clipboard was not emptied first.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), unicode);
    CloseClipboard();
}

TEST_F(CopyText, FailsWhileAnotherWindowHasTheClipboardOpen) {
    // These handles are plain numbers; they need only differ from each other and from null.
    HWND other = reinterpret_cast<HWND>(0x1234);
    ASSERT_TRUE(OpenClipboard(other));
    EXPECT_FALSE(CopyTextToClipboard(nullptr, "lost"));
    EXPECT_FALSE(CopyTextToClipboard(reinterpret_cast<HWND>(0x5678), "lost"));
    // The clipboard is still open from the call above, so it can be read directly to show that
    // neither attempt stored anything.
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
    // Must come before Text(), which would otherwise return "<cannot open>".
    ASSERT_TRUE(CloseClipboard());
    EXPECT_EQ(Text(), "<none>");
}

TEST_F(CopyText, ABlockTheClipboardRefusesIsFreedAndReportedAsAFailure) {
    ASSERT_TRUE(CopyTextToClipboard(nullptr, "kept"));
    refuseClipboardData = true;
    refusedHandle = nullptr;
    EXPECT_FALSE(CopyTextToClipboard(nullptr, "refused"));
    EXPECT_FALSE(refuseClipboardData) << "the text was offered to the clipboard";
    ASSERT_NE(refusedHandle, nullptr);
    EXPECT_EQ(GlobalFlags(refusedHandle), UINT(GMEM_INVALID_HANDLE)) << "the block was freed";
    EXPECT_FALSE(CloseClipboard()) << "the clipboard was closed again";
    EXPECT_EQ(Text(), "kept");
}

TEST_F(CopyText, ANullTextIsRefused) {
    EXPECT_FALSE(CopyTextToClipboard(nullptr, nullptr));
    EXPECT_EQ(Text(), "<none>");
}

} // namespace
