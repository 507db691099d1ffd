// Calendar arithmetic shared by the DATE functions and the VARIANT conversions. A DATE counts
// days from 30 December 1899; its fraction is the time of day, taken as an absolute value for
// dates before that day (-1.25 is 29 December 1899, 06:00).
#pragma once

#include <windows.h>

namespace kvoa {

// The earliest and latest days a DATE may name: 1 January 100 and 31 December 9999.
inline constexpr double kDateMin = -657434.0;
inline constexpr double kDateMax = 2958465.0;

struct DateParts {
    int year, month, day, hour, minute, second, dayOfWeek; // dayOfWeek: 0 = Sunday
};

// Splits a DATE to the nearest second; false outside the DATE range.
bool SplitDate(double date, DateParts* parts);
// Builds a DATE from a proleptic Gregorian date and a time of day; day, hour, minute and second
// may lie outside their ranges and carry over. False when the result is outside the DATE range.
bool MakeDate(int year, int month, int day, int hour, int minute, int second, double* date);

} // namespace kvoa
