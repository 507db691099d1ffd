/*
 * Builds PDF syntax text in byte strings. PdfFormat walks its format once, copying literal runs
 * and cutting out each conversion; integers and strings go to the C library through
 * AppendConverted, while f goes to AppendFixed, which does its own padding. The arguments are read
 * in step with the conversions, so their types must match the format exactly. PdfLiteralBody and
 * PdfNameBody are independent of it and escape one byte at a time. No state is kept between calls.
 */
#include "PdfText.h"

#include <cctype>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Appends one conversion that the C library formats; conversion is its whole "%...c" text.
template <typename T> void AppendConverted(std::string& out, const std::string& conversion, T value) {
    char small[64];
    // The result is the full length wanted, without the terminator, even when the text was cut. A
    // length of 64 therefore already fails the test below and takes the second pass.
    const int n = std::snprintf(small, sizeof(small), conversion.c_str(), value);
    if (n < 0) {
        return;
    }
    if (static_cast<size_t>(n) < sizeof(small)) {
        out.append(small, static_cast<size_t>(n));
        return;
    }
    // One extra byte holds the terminator that snprintf writes; it is not appended to out.
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), conversion.c_str(), value);
    out.append(big.data(), static_cast<size_t>(n));
}

void AppendFixed(std::string& out, double value, int precision, int width, bool leftAlign, bool zeroPad) {
    // A fixed form of the largest double has 309 digits before the point.
    char digits[400];
    const std::to_chars_result r =
        std::to_chars(digits, digits + sizeof(digits), value, std::chars_format::fixed, precision);
    // The conversion fails when the text exceeds the buffer, as 1e308 with 100 decimals would (309
    // + 1 + 100 characters); the number is then written as 0.
    size_t n = r.ec == std::errc() ? static_cast<size_t>(r.ptr - digits) : 0;
    if (n == 0) {
        std::memcpy(digits, "0", 1);
        n = 1;
    }
    const size_t padding = width > 0 && static_cast<size_t>(width) > n ? static_cast<size_t>(width) - n : 0;
    if (leftAlign) {
        out.append(digits, n);
        // The last character tells a number from inf or nan, which are padded with blanks instead
        // of zeros.
        out.append(padding, ' ');
    } else if (zeroPad && padding > 0 && std::isdigit(static_cast<unsigned char>(digits[n - 1]))) {
        // Zeros go between the sign and the digits: -1.5 with width 7 and precision 2 gives -1.50,
        // two short, and becomes -001.50.
        const size_t sign = digits[0] == '-' ? 1 : 0;
        out.append(digits, sign);
        out.append(padding, '0');
        out.append(digits + sign, n - sign);
    } else {
        out.append(padding, ' ');
        out.append(digits, n);
    }
}

} // namespace

std::string PdfFormat(const char* format, ...) {
    std::string out;
    if (format == nullptr) {
        return out;
    }
    va_list args;
    va_start(args, format);
    const char* p = format;
    while (*p != '\0') {
        if (*p != '%') {
            const char* next = std::strchr(p, '%');
            const size_t n = next != nullptr ? static_cast<size_t>(next - p) : std::strlen(p);
            out.append(p, n);
            p += n;
            continue;
        }
        // Keeps the position of the percent sign, so that the whole conversion can be handed on
        // unchanged.
        const char* start = p++;
        bool leftAlign = false, zeroPad = false;
        while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0') {
            leftAlign = leftAlign || *p == '-';
            zeroPad = zeroPad || *p == '0';
            ++p;
        }
        int width = 0;
        while (*p >= '0' && *p <= '9') {
            width = width * 10 + (*p++ - '0');
        }
        // Minus one means no precision was given, which f turns into 6; a point without digits
        // means 0.
        int precision = -1;
        if (*p == '.') {
            ++p;
            precision = 0;
            while (*p >= '0' && *p <= '9') {
                precision = precision * 10 + (*p++ - '0');
            }
        }
        int longs = 0;
        while (*p == 'l') {
            ++longs;
            ++p;
        }
        const char conversion = *p;
        // The format ended inside a conversion: the unfinished piece is dropped, and va_end still
        // runs.
        if (conversion == '\0') {
            break;
        }
        ++p;
        const std::string conversionText(start, static_cast<size_t>(p - start));
        switch (conversion) {
        case 'd':
        case 'i':
            // The number of l's picks the type read, since va_arg with a wrong type is undefined.
            if (longs >= 2) {
                AppendConverted(out, conversionText, va_arg(args, long long));
            } else if (longs == 1) {
                AppendConverted(out, conversionText, va_arg(args, long));
            } else {
                AppendConverted(out, conversionText, va_arg(args, int));
            }
            break;
        case 'u':
        case 'x':
        case 'X':
            if (longs >= 2) {
                AppendConverted(out, conversionText, va_arg(args, unsigned long long));
            } else if (longs == 1) {
                AppendConverted(out, conversionText, va_arg(args, unsigned long));
            } else {
                AppendConverted(out, conversionText, va_arg(args, unsigned int));
            }
            break;
        case 'c':
            // A zero byte is written too, as a byte of its own.
            out.push_back(static_cast<char>(va_arg(args, int)));
            break;
        case 's': {
            const char* text = va_arg(args, const char*);
            // The C library's s conversion must not be given a null pointer.
            AppendConverted(out, conversionText, text != nullptr ? text : "");
            break;
        }
        case 'f':
            AppendFixed(out, va_arg(args, double), precision < 0 ? 6 : precision, width, leftAlign, zeroPad);
            break;
        case '%':
            out.push_back('%');
            break;
        // No argument is consumed here, so the next conversion reads the one that is still
        // waiting.
        default:
            // Not a conversion this writer uses: kept as text.
            out.append(conversionText);
            break;
        }
    }
    va_end(args);
    return out;
}

std::string PdfLiteralBody(const char* text) {
    std::string out;
    for (const char* p = text; p != nullptr && *p != '\0'; ++p) {
        // Escaping every parenthesis, paired or not, avoids having to check that they balance.
        if (*p == '\\' || *p == '(' || *p == ')') {
            out.push_back('\\');
        }
        out.push_back(*p);
    }
    return out;
}

std::string PdfNameBody(const char* text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char* p = text; p != nullptr && *p != '\0'; ++p) {
        // Unsigned, so that bytes above 127 give valid indexes into kHex: 0xE9 splits into 14 and
        // 9 and is written #E9.
        const unsigned char c = *p == ' ' ? '_' : static_cast<unsigned char>(*p);
        if (c < 33 || c > 126 || std::strchr("()<>[]{}/%#", c) != nullptr) {
            out.push_back('#');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}
