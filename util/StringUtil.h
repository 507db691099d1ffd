// Trimming routines of the utility library for ANSI strings, changed in place. White space is
// what the C library's isspace accepts in the default locale: tab, line feed, vertical tab, form
// feed, carriage return and space; bytes above 0x7F are not white space.
#pragma once

// Removes the white space at the end by overwriting it with 0 bytes. A null or empty string is
// returned unchanged; a string of white space only becomes empty.
char* TrimRight(char* text);
// Removes the white space at the start (a string of white space only becomes empty).
char* TrimLeft(char* text);
// Removes every white-space byte; the others close up in their order.
char* RemoveWhiteSpace(char* text);
