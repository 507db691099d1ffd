// Text of PDF syntax: printf-style formatting whose floating-point conversions always write a
// point as the decimal separator, whatever the locale of the process, and the escapes that put
// arbitrary bytes into PDF names and literal strings.
#pragma once

#include <string>

// Formats like snprintf into a string of whatever length the values need. The conversions
// d, i, u, x, X, c, s and % go through the C library; f is written with std::to_chars, which
// rounds exactly as printf does in the "C" locale, so that a host process running under a
// locale with a decimal comma still gets valid PDF numbers.
std::string PdfFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The bytes of text as the body of a PDF literal string: a backslash, "(" or ")" is preceded by
// a backslash; every other byte stays as it is. A null text gives an empty body.
std::string PdfLiteralBody(const char* text);

// The bytes of text as a PDF name without its leading "/": every blank becomes "_", and any byte
// outside 33 to 126, the delimiters ( ) < > [ ] { } / % and the sign # are written as # and two
// hexadecimal digits. A null text gives an empty name.
std::string PdfNameBody(const char* text);
