// DATE <-> SYSTEMTIME.
#include "ComSupport.h"

#include <gtest/gtest.h>

namespace {

struct DateCase {
    double date;
    WORD year, month, day, hour, minute, second, dayOfWeek;
};

const DateCase kDates[] = {
    {0.0, 1899, 12, 30, 0, 0, 0, 6},
    {1.0, 1899, 12, 31, 0, 0, 0, 0},
    {2.25, 1900, 1, 1, 6, 0, 0, 1},
    {-1.25, 1899, 12, 29, 6, 0, 0, 5}, // the fraction counts forward also before the epoch
    {-0.5, 1899, 12, 30, 12, 0, 0, 6},
    {36526.0, 2000, 1, 1, 0, 0, 0, 6},
    {36585.5, 2000, 2, 29, 12, 0, 0, 2},
    {45291.75, 2023, 12, 31, 18, 0, 0, 0},
    {-657434.0, 100, 1, 1, 0, 0, 0, 5},
    {2958465.0, 9999, 12, 31, 0, 0, 0, 5},
    {0.9999999, 1899, 12, 31, 0, 0, 0, 0},                 // rounds to the next midnight
    {36526.0 + 1.0 / 86400 * 0.4, 2000, 1, 1, 0, 0, 0, 6}, // below half a second
    {36526.0 + 1.0 / 86400 * 0.6, 2000, 1, 1, 0, 0, 1, 6},
};

TEST(Date, VariantTimeToSystemTime) {
    for (const DateCase& c : kDates) {
        SYSTEMTIME st = {};
        ASSERT_TRUE(VariantTimeToSystemTime(c.date, &st)) << c.date;
        EXPECT_EQ(st.wYear, c.year) << c.date;
        EXPECT_EQ(st.wMonth, c.month) << c.date;
        EXPECT_EQ(st.wDay, c.day) << c.date;
        EXPECT_EQ(st.wHour, c.hour) << c.date;
        EXPECT_EQ(st.wMinute, c.minute) << c.date;
        EXPECT_EQ(st.wSecond, c.second) << c.date;
        EXPECT_EQ(st.wDayOfWeek, c.dayOfWeek) << c.date;
        EXPECT_EQ(st.wMilliseconds, 0) << c.date;
    }
}

TEST(Date, SystemTimeRoundTrips) {
    for (const DateCase& c : kDates) {
        SYSTEMTIME st = {};
        ASSERT_TRUE(VariantTimeToSystemTime(c.date, &st));
        double back = 0;
        ASSERT_TRUE(SystemTimeToVariantTime(&st, &back));
        SYSTEMTIME again = {};
        ASSERT_TRUE(VariantTimeToSystemTime(back, &again));
        EXPECT_EQ(std::memcmp(&st, &again, sizeof st), 0) << c.date;
    }
    SYSTEMTIME st = {1899, 12, 0, 29, 6, 0, 0, 0};
    double d = 0;
    ASSERT_TRUE(SystemTimeToVariantTime(&st, &d));
    EXPECT_DOUBLE_EQ(d, -1.25);
}

TEST(Date, OutOfRangeFails) {
    SYSTEMTIME st = {};
    EXPECT_FALSE(VariantTimeToSystemTime(-657435.0, &st));
    EXPECT_FALSE(VariantTimeToSystemTime(2958466.0, &st));
    EXPECT_FALSE(VariantTimeToSystemTime(0.0, nullptr));
    const SYSTEMTIME bad[] = {
        {2000, 0, 0, 1, 0, 0, 0, 0},  {2000, 13, 0, 1, 0, 0, 0, 0}, {2000, 1, 0, 0, 0, 0, 0, 0},
        {2000, 1, 0, 32, 0, 0, 0, 0}, {2000, 1, 0, 1, 24, 0, 0, 0}, {10000, 1, 0, 1, 0, 0, 0, 0},
    };
    for (SYSTEMTIME b : bad) {
        double d = 123;
        EXPECT_FALSE(SystemTimeToVariantTime(&b, &d)) << b.wYear << "-" << b.wMonth << "-" << b.wDay;
    }
}

TEST(Date, SystemTimeNormalisesAsWindows) {
    struct {
        SYSTEMTIME in;
        WORD year, month, day;
    } cases[] = {
        {{2023, 2, 0, 31, 0, 0, 0, 0}, 2023, 3, 3}, // past the month's end carries over
        {{5, 6, 0, 7, 0, 0, 0, 0}, 2005, 6, 7},     // two-digit years
        {{29, 1, 0, 1, 0, 0, 0, 0}, 2029, 1, 1},     {{30, 1, 0, 1, 0, 0, 0, 0}, 1930, 1, 1},
        {{99, 12, 0, 31, 0, 0, 0, 0}, 1999, 12, 31}, {{100, 1, 0, 1, 0, 0, 0, 0}, 100, 1, 1},
    };
    for (auto& c : cases) {
        double d = 0;
        ASSERT_TRUE(SystemTimeToVariantTime(&c.in, &d)) << c.in.wYear;
        SYSTEMTIME out = {};
        ASSERT_TRUE(VariantTimeToSystemTime(d, &out));
        EXPECT_EQ(out.wYear, c.year);
        EXPECT_EQ(out.wMonth, c.month);
        EXPECT_EQ(out.wDay, c.day);
    }
}

} // namespace
