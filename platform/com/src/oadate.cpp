// DATE <-> SYSTEMTIME, and the calendar arithmetic behind it.
#include "oadate.h"

#include <oleauto.h>

#include <cmath>

namespace kvoa {
namespace {

// Days from 1 March of year 0 style arithmetic: the number of days from 1970-01-01 to a
// proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    // Years are counted from March, so that a leap day is the last day of its year; January and
    // February belong to the year before.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Day of the March-based year, from 0. For 30 December, (153 * 9 + 2) / 5 + 29 gives 304.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // A 400-year era has 146097 days, and 719468 moves the origin to 1970-01-01. 1899-12-30 gives
    // 4 * 146097 + 109511 - 719468 = -25569.
    return era * 146097 + doe - 719468;
}

// Reverses DaysFromCivil step by step: -25569 gives era 4, year of era 299, day of year 304, and
// so 30 December 1899.
void CivilFromDays(int64_t z, int* year, int* month, int* day) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // The corrections take out the leap days before dividing by 365, so the last day of a leap
    // year does not count as the next year.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    *year = static_cast<int>(yoe + era * 400 + (m <= 2));
    *month = static_cast<int>(m);
    *day = static_cast<int>(d);
}

const int64_t kEpoch = DaysFromCivil(1899, 12, 30);

} // namespace

bool SplitDate(double date, DateParts* parts) {
    // Written as a negated test so that NaN is rejected too.
    if (!(date >= kDateMin && date < kDateMax + 1.0))
        return false;
    double whole = std::trunc(date);
    // The fraction counts forward from midnight even for negative dates: -1.25 gives day -1 and
    // 21600 seconds, which is 06:00.
    int64_t seconds = std::llround(std::fabs(date - whole) * 86400.0);
    int64_t days = static_cast<int64_t>(whole);
    if (seconds >= 86400) {
        // Rounding reached midnight: the next day in time, whichever side of the epoch.
        seconds -= 86400;
        ++days;
        if (days > static_cast<int64_t>(kDateMax))
            return false;
    }
    const int64_t absolute = kEpoch + days;
    CivilFromDays(absolute, &parts->year, &parts->month, &parts->day);
    parts->hour = static_cast<int>(seconds / 3600);
    parts->minute = static_cast<int>(seconds / 60 % 60);
    parts->second = static_cast<int>(seconds % 60);
    // 1970-01-01 was a Thursday.
    parts->dayOfWeek = static_cast<int>(((absolute % 7) + 7 + 4) % 7);
    return true;
}

bool MakeDate(int year, int month, int day, int hour, int minute, int second, double* date) {
    if (month < 1 || month > 12)
        return false;
    // Counting from the first of the month lets day overflow either way: day 0 of March is the
    // last day of February.
    int64_t days = DaysFromCivil(year, month, 1) + (int64_t(day) - 1) - kEpoch;
    int64_t seconds = int64_t(hour) * 3600 + int64_t(minute) * 60 + second;
    days += seconds / 86400;
    seconds %= 86400;
    // Division truncates toward zero, so a negative time leaves a negative remainder. -1 second
    // becomes 86399 on the day before.
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    if (days < kDateMin || days > kDateMax)
        return false;
    // Before the epoch the fraction is subtracted: day -1 at 06:00 is -1.25, the form SplitDate
    // reads.
    const double fraction = seconds / 86400.0;
    *date = days >= 0 ? double(days) + fraction : double(days) - fraction;
    return true;
}

} // namespace kvoa

STDAPI_(INT) VariantTimeToSystemTime(DOUBLE vtime, LPSYSTEMTIME lpSystemTime) {
    kvoa::DateParts parts;
    if (!lpSystemTime || !kvoa::SplitDate(vtime, &parts))
        return FALSE;
    lpSystemTime->wYear = static_cast<WORD>(parts.year);
    lpSystemTime->wMonth = static_cast<WORD>(parts.month);
    lpSystemTime->wDayOfWeek = static_cast<WORD>(parts.dayOfWeek);
    lpSystemTime->wDay = static_cast<WORD>(parts.day);
    lpSystemTime->wHour = static_cast<WORD>(parts.hour);
    lpSystemTime->wMinute = static_cast<WORD>(parts.minute);
    lpSystemTime->wSecond = static_cast<WORD>(parts.second);
    lpSystemTime->wMilliseconds = 0;
    return TRUE;
}

STDAPI_(INT) SystemTimeToVariantTime(LPSYSTEMTIME lpSystemTime, DOUBLE* pvtime) {
    if (!lpSystemTime || !pvtime)
        return FALSE;
    const SYSTEMTIME& st = *lpSystemTime;
    // The day is checked only against 31; 31 April carries over to 1 May in MakeDate.
    if (st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 || st.wDay > 31 || st.wYear > 9999 || st.wHour > 23 ||
        st.wMinute > 59 || st.wSecond > 59)
        return FALSE;
    // Two-digit years fall in 1930 to 2029: 29 becomes 2029 and 30 becomes 1930.
    int year = st.wYear;
    if (year < 30)
        year += 2000;
    else if (year < 100)
        year += 1900;
    return kvoa::MakeDate(year, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, pvtime) ? TRUE : FALSE;
}
