// BSTR life: allocation forms, lengths, reallocation and the null string.
#include "ComSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(Bstr, NullIsTheEmptyString) {
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    SysFreeString(nullptr);
}

TEST(Bstr, AllocStringCopiesAndTerminates) {
    BSTR b = SysAllocString(u"hello");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b), 5u);
    EXPECT_EQ(SysStringByteLen(b), 10u);
    EXPECT_EQ(std::u16string(b), u"hello");
    // The length prefix sits in the four bytes before the text, as callers on Windows read it.
    uint32_t prefix;
    std::memcpy(&prefix, reinterpret_cast<char*>(b) - 4, 4);
    EXPECT_EQ(prefix, 10u);
    SysFreeString(b);
}

TEST(Bstr, AllocStringLenKeepsEmbeddedNulls) {
    const OLECHAR text[] = {u'a', 0, u'b', u'c'};
    BSTR b = SysAllocStringLen(text, 4);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b), 4u);
    EXPECT_EQ(std::u16string(b, 4), std::u16string(text, 4));
    EXPECT_EQ(b[4], 0);
    SysFreeString(b);

    BSTR zeroed = SysAllocStringLen(nullptr, 3);
    ASSERT_NE(zeroed, nullptr);
    EXPECT_EQ(SysStringLen(zeroed), 3u);
    for (int i = 0; i <= 3; ++i)
        EXPECT_EQ(zeroed[i], 0);
    SysFreeString(zeroed);

    BSTR empty = SysAllocStringLen(nullptr, 0);
    ASSERT_NE(empty, nullptr); // an empty string is not a null string
    EXPECT_EQ(SysStringLen(empty), 0u);
    SysFreeString(empty);
}

TEST(Bstr, ByteLenMayBeOdd) {
    BSTR b = SysAllocStringByteLen("abc", 3);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringByteLen(b), 3u);
    EXPECT_EQ(SysStringLen(b), 1u);
    EXPECT_EQ(std::memcmp(b, "abc", 3), 0);
    EXPECT_EQ(reinterpret_cast<const char*>(b)[3], 0);
    EXPECT_EQ(reinterpret_cast<const char*>(b)[4], 0);
    SysFreeString(b);
}

TEST(Bstr, ImpossibleLengthsFail) {
    EXPECT_EQ(SysAllocStringLen(nullptr, 0xFFFFFFFFu), nullptr);
    EXPECT_EQ(SysAllocStringByteLen(nullptr, 0xFFFFFFFFu), nullptr);
}

TEST(Bstr, ReAllocReplacesEvenFromItsOwnText) {
    BSTR b = SysAllocString(u"abcdef");
    // The new text lies inside the string being replaced.
    ASSERT_TRUE(SysReAllocString(&b, b + 2));
    EXPECT_EQ(std::u16string(b), u"cdef");
    ASSERT_TRUE(SysReAllocStringLen(&b, b + 1, 2));
    EXPECT_EQ(std::u16string(b), u"de");
    EXPECT_EQ(SysStringLen(b), 2u);
    ASSERT_TRUE(SysReAllocString(&b, nullptr));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b), 0u);
    SysFreeString(b);

    BSTR none = nullptr;
    ASSERT_TRUE(SysReAllocString(&none, nullptr));
    EXPECT_EQ(none, nullptr);
    ASSERT_TRUE(SysReAllocString(&none, u"x"));
    EXPECT_EQ(std::u16string(none), u"x");
    SysFreeString(none);
    EXPECT_FALSE(SysReAllocString(nullptr, u"x"));
}

} // namespace
