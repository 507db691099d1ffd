// Code pages: Windows-1252 as the ANSI code page, UTF-8, and Windows' buffer rules.
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <windows.h>

namespace {

std::u16string ToWide(UINT cp, const std::string& s, DWORD flags = 0) {
    int n = MultiByteToWideChar(cp, flags, s.data(), int(s.size()), nullptr, 0);
    std::u16string out(size_t(n), u'\0');
    if (n) {
        EXPECT_EQ(n, MultiByteToWideChar(cp, flags, s.data(), int(s.size()), out.data(), n));
    }
    return out;
}

std::string ToNarrow(UINT cp, const std::u16string& s, BOOL* usedDefault = nullptr) {
    int n = WideCharToMultiByte(cp, 0, s.data(), int(s.size()), nullptr, 0, nullptr, usedDefault);
    std::string out(size_t(n), '\0');
    if (n) {
        EXPECT_EQ(n,
                  WideCharToMultiByte(cp, 0, s.data(), int(s.size()), out.data(), n, nullptr, usedDefault));
    }
    return out;
}

TEST(CodePage, AnsiIsWindows1252) {
    EXPECT_EQ(1252u, GetACP());
    for (UINT cp : {UINT(CP_ACP), UINT(CP_THREAD_ACP), 1252u})
        EXPECT_EQ(u"\u20AC\u0178", ToWide(cp, "\x80\x9F")) << cp;
}

TEST(CodePage, Every1252ByteRoundTrips) {
    for (int b = 1; b < 256; ++b) {
        std::string in(1, char(b));
        std::u16string w = ToWide(CP_THREAD_ACP, in);
        ASSERT_EQ(1u, w.size()) << b;
        BOOL usedDefault = TRUE;
        EXPECT_EQ(in, ToNarrow(CP_THREAD_ACP, w, &usedDefault)) << b;
        EXPECT_FALSE(usedDefault) << b;
    }
}

TEST(CodePage, High1252BytesMapAsWindowsMapsThem) {
    struct Case {
        unsigned char byte;
        char16_t unit;
    } cases[] = {{0x80, 0x20AC}, {0x81, 0x0081}, {0x8A, 0x0160}, {0x8D, 0x008D}, {0x8F, 0x008F},
                 {0x90, 0x0090}, {0x93, 0x201C}, {0x96, 0x2013}, {0x9D, 0x009D}, {0x9F, 0x0178},
                 {0xA0, 0x00A0}, {0xE9, 0x00E9}, {0xFF, 0x00FF}};
    for (const Case& c : cases)
        EXPECT_EQ(std::u16string(1, c.unit), ToWide(CP_ACP, std::string(1, char(c.byte)))) << int(c.byte);
}

TEST(CodePage, UnmappableBecomesQuestionMark) {
    struct Case {
        std::u16string in;
        std::string out;
    } cases[] = {
        {u"A\u0100B", "A?B"},                               // Latin Extended-A
        {u"\u4E2D\u6587", "??"},                            // CJK
        {u"\U0001F600", "?"},                               // a surrogate pair is one character
        {std::u16string(1, char16_t(0xD800)) + u"x", "?x"}, // a lone surrogate
        {u"\u0080", "?"},                                   // C1 control that 1252 gives another byte
    };
    for (const Case& c : cases) {
        BOOL usedDefault = FALSE;
        EXPECT_EQ(c.out, ToNarrow(CP_ACP, c.in, &usedDefault));
        EXPECT_TRUE(usedDefault);
    }
    char out[8];
    BOOL used = FALSE;
    EXPECT_EQ(2, WideCharToMultiByte(CP_ACP, 0, u"\u0100z", 2, out, 8, "#", &used));
    EXPECT_EQ('#', out[0]);
    EXPECT_TRUE(used);
}

TEST(CodePage, MinusOneCountsTheTerminator) {
    WCHAR w[8];
    EXPECT_EQ(4, MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 0));
    EXPECT_EQ(4, MultiByteToWideChar(CP_ACP, 0, "abc", -1, w, 8));
    EXPECT_EQ(std::u16string(u"abc"), std::u16string(w));
    char a[8];
    EXPECT_EQ(4, WideCharToMultiByte(CP_UTF8, 0, u"\u00E9x", -1, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(4, WideCharToMultiByte(CP_UTF8, 0, u"\u00E9x", -1, a, 8, nullptr, nullptr));
    EXPECT_STREQ("\xC3\xA9x", a);
    // An explicit length converts exactly that many, without adding a terminator.
    EXPECT_EQ(2, MultiByteToWideChar(CP_ACP, 0, "abc", 2, nullptr, 0));
}

TEST(CodePage, BufferTooSmallGivesZero) {
    WCHAR w[2] = {u'x', u'x'};
    char a[2] = {'x', 'x'};
    struct {
        UINT cp;
        const char* in;
    } narrow[] = {{CP_ACP, "abc"}, {CP_UTF8, "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"}};
    for (auto& c : narrow) {
        SetLastError(0);
        EXPECT_EQ(0, MultiByteToWideChar(c.cp, 0, c.in, -1, w, 2));
        EXPECT_EQ(DWORD(ERROR_INSUFFICIENT_BUFFER), GetLastError());
    }
    for (UINT cp : {UINT(CP_ACP), UINT(CP_UTF8)}) {
        SetLastError(0);
        EXPECT_EQ(0, WideCharToMultiByte(cp, 0, u"abc", -1, a, 2, nullptr, nullptr));
        EXPECT_EQ(DWORD(ERROR_INSUFFICIENT_BUFFER), GetLastError());
    }
    // A surrogate pair that does not fit whole is not split.
    SetLastError(0);
    EXPECT_EQ(0, MultiByteToWideChar(CP_UTF8, 0, "\xF0\x9F\x98\x80", 4, w, 1));
    EXPECT_EQ(DWORD(ERROR_INSUFFICIENT_BUFFER), GetLastError());
}

TEST(CodePage, BadArgumentsFail) {
    WCHAR w[4];
    char a[4];
    BOOL used;
    struct Case {
        const char* what;
        std::function<int()> call;
        DWORD error;
    } cases[] = {
        {"empty input", [&] { return MultiByteToWideChar(CP_ACP, 0, "a", 0, w, 4); },
         ERROR_INVALID_PARAMETER},
        {"null input", [&] { return MultiByteToWideChar(CP_ACP, 0, nullptr, 1, w, 4); },
         ERROR_INVALID_PARAMETER},
        {"length -2", [&] { return MultiByteToWideChar(CP_ACP, 0, "a", -2, w, 4); }, ERROR_INVALID_PARAMETER},
        {"size -1", [&] { return MultiByteToWideChar(CP_ACP, 0, "a", 1, w, -1); }, ERROR_INVALID_PARAMETER},
        {"null output", [&] { return MultiByteToWideChar(CP_ACP, 0, "a", 1, nullptr, 4); },
         ERROR_INVALID_PARAMETER},
        {"other code page", [&] { return MultiByteToWideChar(437, 0, "a", 1, w, 4); },
         ERROR_INVALID_PARAMETER},
        {"UTF-8 flags", [&] { return MultiByteToWideChar(CP_UTF8, MB_PRECOMPOSED, "a", 1, w, 4); },
         ERROR_INVALID_FLAGS},
        {"UTF-8 used-default", [&] { return WideCharToMultiByte(CP_UTF8, 0, u"a", 1, a, 4, nullptr, &used); },
         ERROR_INVALID_PARAMETER},
        {"UTF-8 default char", [&] { return WideCharToMultiByte(CP_UTF8, 0, u"a", 1, a, 4, "?", nullptr); },
         ERROR_INVALID_PARAMETER},
        {"1252 invalid-chars flag",
         [&] { return WideCharToMultiByte(CP_ACP, WC_ERR_INVALID_CHARS, u"a", 1, a, 4, nullptr, nullptr); },
         ERROR_INVALID_FLAGS},
        {"empty wide input", [&] { return WideCharToMultiByte(CP_ACP, 0, u"a", 0, a, 4, nullptr, nullptr); },
         ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(0, c.call()) << c.what;
        EXPECT_EQ(c.error, GetLastError()) << c.what;
    }
}

TEST(CodePage, Utf8) {
    EXPECT_EQ(u"a\u00E9\u20AC\U0001F600", ToWide(CP_UTF8, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"));
    EXPECT_EQ("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", ToNarrow(CP_UTF8, u"a\u00E9\u20AC\U0001F600"));
    // Ill-formed input: each maximal bad part becomes U+FFFD.
    struct Case {
        std::string in;
        std::u16string out;
    } bad[] = {
        {"\xC0\xAF", u"\uFFFD\uFFFD"},           // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"}, // an encoded surrogate
        {"a\xE2\x82", u"a\uFFFD"},               // cut short
        {"\xF5\x80", u"\uFFFD\uFFFD"},           // beyond U+10FFFF
        {"\x80z", u"\uFFFDz"},                   // a lone continuation byte
    };
    for (const Case& c : bad)
        EXPECT_EQ(c.out, ToWide(CP_UTF8, c.in)) << c.in;
    WCHAR w[8];
    SetLastError(0);
    EXPECT_EQ(0, MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xC0\xAF", 2, w, 8));
    EXPECT_EQ(DWORD(ERROR_NO_UNICODE_TRANSLATION), GetLastError());
    // A lone surrogate becomes U+FFFD, or fails with WC_ERR_INVALID_CHARS.
    std::u16string lone(1, char16_t(0xDC00));
    EXPECT_EQ("\xEF\xBF\xBD", ToNarrow(CP_UTF8, lone));
    char a[8];
    SetLastError(0);
    EXPECT_EQ(0, WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone.data(), 1, a, 8, nullptr, nullptr));
    EXPECT_EQ(DWORD(ERROR_NO_UNICODE_TRANSLATION), GetLastError());
}

} // namespace
