// Number conversions shared by the filter's code.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// Truncates toward zero, holding values outside the 32-bit range to its ends; NaN gives 0. The
// plain conversion would be undefined for such values, and they do come from hosts.
inline int32_t TruncateToInt32(double value) {
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}
