// The clipboard store of the process: opening and closing, data handles per format and their
// ownership.
#include <gtest/gtest.h>
#include <thread>
#include <windows.h>

namespace {

class Clipboard : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() {
        while (CloseClipboard()) {
        }
        ASSERT_TRUE(OpenClipboard(nullptr));
        ASSERT_TRUE(EmptyClipboard());
        ASSERT_TRUE(CloseClipboard());
    }
    static HGLOBAL Block(const char* text) {
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, strlen(text) + 1);
        memcpy(GlobalLock(h), text, strlen(text) + 1);
        GlobalUnlock(h);
        return h;
    }
};

TEST_F(Clipboard, CallsOtherThanOpenNeedItOpen) {
    HGLOBAL h = Block("x");
    struct Call {
        const char* name;
        bool ok;
    };
    const Call calls[] = {
        {"CloseClipboard", CloseClipboard() != FALSE},
        {"EmptyClipboard", EmptyClipboard() != FALSE},
        {"SetClipboardData", SetClipboardData(CF_TEXT, h) != nullptr},
        {"GetClipboardData", GetClipboardData(CF_TEXT) != nullptr},
    };
    for (const Call& c : calls)
        EXPECT_FALSE(c.ok) << c.name;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CLIPBOARD_NOT_OPEN));
    EXPECT_EQ(GlobalFree(h), nullptr); // still the caller's: the clipboard did not take it
}

TEST_F(Clipboard, HoldsOneHandlePerFormatAndFreesTheOneItReplaces) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    HGLOBAL first = Block("first"), second = Block("second"), other = Block("other");
    EXPECT_EQ(SetClipboardData(CF_TEXT, first), first);
    EXPECT_EQ(SetClipboardData(CF_OEMTEXT, other), other);
    EXPECT_EQ(GetClipboardData(CF_TEXT), first);
    EXPECT_EQ(SetClipboardData(CF_TEXT, first), first); // the same handle again stays alive
    EXPECT_NE(GlobalFlags(first), UINT(GMEM_INVALID_HANDLE));
    EXPECT_EQ(SetClipboardData(CF_TEXT, second), second);
    EXPECT_EQ(GlobalFlags(first), UINT(GMEM_INVALID_HANDLE));
    EXPECT_EQ(GetClipboardData(CF_TEXT), second);
    EXPECT_EQ(GetClipboardData(CF_OEMTEXT), other);
    EXPECT_EQ(GetClipboardData(CF_DIB), nullptr);
    ASSERT_TRUE(CloseClipboard());

    // The data outlives the opening.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(GetClipboardData(CF_TEXT))), "second");
    GlobalUnlock(GetClipboardData(CF_TEXT));
    EXPECT_TRUE(EmptyClipboard());
    EXPECT_EQ(GlobalFlags(second), UINT(GMEM_INVALID_HANDLE));
    EXPECT_EQ(GlobalFlags(other), UINT(GMEM_INVALID_HANDLE));
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
    ASSERT_TRUE(CloseClipboard());
}

TEST_F(Clipboard, RefusesHandlesThatAreNoGlobalMemory) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    int local = 0;
    EXPECT_EQ(SetClipboardData(CF_TEXT, &local), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_EQ(SetClipboardData(CF_TEXT, nullptr), nullptr); // delayed rendering
    EXPECT_EQ(SetClipboardData(0, Block("x")), nullptr);
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
    ASSERT_TRUE(CloseClipboard());
}

TEST_F(Clipboard, OneOpenerAtATime) {
    HWND a = reinterpret_cast<HWND>(0x100), b = reinterpret_cast<HWND>(0x200);
    ASSERT_TRUE(OpenClipboard(a));
    EXPECT_TRUE(OpenClipboard(a)); // the same window may open it again
    EXPECT_FALSE(OpenClipboard(b));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(OpenClipboard(nullptr));
    bool otherThread = true, otherThreadClose = true;
    std::thread([&] {
        otherThread = OpenClipboard(a) != FALSE;
        otherThreadClose = CloseClipboard() != FALSE;
    }).join();
    EXPECT_FALSE(otherThread);
    EXPECT_FALSE(otherThreadClose);
    ASSERT_TRUE(CloseClipboard());
    EXPECT_TRUE(OpenClipboard(b));
    EXPECT_TRUE(CloseClipboard());
}

} // namespace
