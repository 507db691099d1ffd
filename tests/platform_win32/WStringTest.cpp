// Routines on 16-bit strings: the wcs* overloads, swprintf with the Microsoft conventions, and
// the lstr* functions.
#include <climits>
#include <cstdint>
#include <cwchar>
#include <gtest/gtest.h>
#include <string>
#include <windows.h>

namespace {

std::u16string Format(const WCHAR* format, ...) {
    WCHAR buf[256];
    va_list args;
    va_start(args, format);
    int n = vswprintf(buf, 256, format, args);
    va_end(args);
    EXPECT_GE(n, 0);
    return n >= 0 ? std::u16string(buf, size_t(n)) : std::u16string(u"<error>");
}

TEST(WideStrings, BasicRoutines) {
    WCHAR buf[16];
    EXPECT_EQ(3u, wcslen(u"abc"));
    EXPECT_EQ(0u, wcslen(u""));
    EXPECT_EQ(3u, wcslen(L"abc")); // the C library's own wcslen still works on wchar_t
    EXPECT_EQ(0, wcscmp(u"abc", u"abc"));
    EXPECT_LT(wcscmp(u"abc", u"abd"), 0);
    EXPECT_GT(wcscmp(u"abcd", u"abc"), 0);
    EXPECT_GT(wcscmp(u"\u00E9", u"z"), 0); // by unit value
    EXPECT_EQ(0, wcsncmp(u"abcX", u"abcY", 3));
    EXPECT_EQ(0, _wcsicmp(u"MixedCase \u00C9", u"mixedcase \u00E9"));
    EXPECT_NE(0, _wcsnicmp(u"abc", u"abd", 3));
    wcscpy(buf, u"ab");
    wcscat(buf, u"cd");
    EXPECT_EQ(std::u16string(u"abcd"), buf);
    // wcsncpy pads with NULs and does not terminate a cut copy.
    WCHAR pad[6];
    std::fill(pad, pad + 6, u'#');
    wcsncpy(pad, u"ab", 5);
    EXPECT_EQ(u'b', pad[1]);
    EXPECT_EQ(0, pad[2]);
    EXPECT_EQ(0, pad[4]);
    EXPECT_EQ(u'#', pad[5]);
    std::fill(pad, pad + 6, u'#');
    wcsncpy(pad, u"abcdef", 3);
    EXPECT_EQ(u'#', pad[3]);
    wcscpy(buf, u"x");
    wcsncat(buf, u"yzw", 2);
    EXPECT_EQ(std::u16string(u"xyz"), buf);
    const WCHAR* path = u"C:\\dir\\file.pdf";
    EXPECT_EQ(path + 6, wcsrchr(path, u'\\'));
    EXPECT_EQ(path + 2, wcschr(path, u'\\'));
    EXPECT_EQ(path + 15, wcschr(path, u'\0'));
    EXPECT_EQ(nullptr, wcschr(path, u'#'));
    EXPECT_EQ(path + 11, wcsstr(path, u".pdf"));
    EXPECT_EQ(nullptr, wcsstr(path, u".doc"));
}

TEST(WideStrings, SwprintfMicrosoftConventions) {
    int64_t big = INT64_C(-1234567890123);
    struct Case {
        std::u16string got, want;
    } cases[] = {
        {Format(u"%d|%5d|%-5d|%05d", -5, 42, 42, 42), u"-5|   42|42   |00042"},
        {Format(u"%x %X %08X %#x", 255, 255, 0xBEEFu, 16), u"ff FF 0000BEEF 0x10"},
        {Format(u"%u %i", 4000000000u, -7), u"4000000000 -7"},
        {Format(u"%ld %lu", LONG(-3), ULONG(3)), u"-3 3"}, // long is 32-bit in these formats
        {Format(u"%lld %I64d %I64u", big, big, UINT64_C(18446744073709551615)),
         u"-1234567890123 -1234567890123 18446744073709551615"},
        {Format(u"%zu %Iu", size_t(12), size_t(13)), u"12 13"},
        {Format(u"%hd %hu", 70000, 70000), u"4464 4464"},
        {Format(u"%s|%ls|%ws", u"wide", u"too", u"also"), u"wide|too|also"},
        {Format(u"%hs|%S", "narrow", "caf\xE9"), u"narrow|caf\u00E9"},
        {Format(u"%c%lc%hc%C", int(u'\u20AC'), int(u'x'), 'y', 'z'), u"\u20ACxyz"},
        {Format(u"[%6s][%-6s][%.2s]", u"ab", u"ab", u"abcdef"), u"[    ab][ab    ][ab]"},
        {Format(u"%*d|%-*d|%.*s", 4, 7, 3, 8, 1, u"xyz"), u"   7|8  |x"},
        {Format(u"%.2f %e %g %G", 3.14159, 1500.0, 0.0001, 1e20), u"3.14 1.500000e+03 0.0001 1E+20"},
        {Format(u"100%%"), u"100%"},
        {Format(u"%s", static_cast<const WCHAR*>(nullptr)), u"(null)"},
        {Format(u"%p", reinterpret_cast<void*>(0x12AB)), u"00000000000012AB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.want, c.got);
}

TEST(WideStrings, SwprintfRefusesWhatDoesNotFit) {
    WCHAR buf[6];
    EXPECT_EQ(5, swprintf(buf, 6, u"%s", u"abcde"));
    EXPECT_EQ(std::u16string(u"abcde"), buf);
    EXPECT_EQ(-1, swprintf(buf, 6, u"%s", u"abcdef"));
    EXPECT_EQ(std::u16string(u"abcde"), buf); // cut to fit and terminated
    EXPECT_EQ(-1, swprintf(buf, 0, u"x"));
    int n = 0;
    EXPECT_EQ(-1, swprintf(buf, 6, u"ab%n", &n)); // %n is refused
    EXPECT_EQ(0, n);
    EXPECT_EQ(-1, swprintf(buf, 6, u"%q"));
    EXPECT_EQ(-1, swprintf(buf, 6, u"%*d", INT_MAX, 1));
}

TEST(WideStrings, LstrFunctions) {
    WCHAR w[8];
    char a[8];
    EXPECT_EQ(0, lstrlenW(nullptr));
    EXPECT_EQ(0, lstrlenA(nullptr));
    EXPECT_EQ(3, lstrlenW(u"abc"));
    EXPECT_EQ(w, lstrcpynW(w, u"abcdefghij", 4));
    EXPECT_EQ(std::u16string(u"abc"), w);
    EXPECT_EQ(a, lstrcpynA(a, "abcdefghij", 8));
    EXPECT_STREQ("abcdefg", a);
    lstrcpyW(w, u"ab");
    lstrcatW(w, u"cd");
    EXPECT_EQ(std::u16string(u"abcd"), w);
    EXPECT_EQ(0, lstrcmpiW(u"ABC", u"abc"));
    EXPECT_EQ(0, lstrcmpiA("Caf\xC9", "caf\xE9"));
    EXPECT_LT(lstrcmpW(u"a", u"b"), 0);
    EXPECT_LT(lstrcmpW(nullptr, u"b"), 0);
    EXPECT_EQ(0, lstrcmpA("same", "same"));
}

} // namespace
