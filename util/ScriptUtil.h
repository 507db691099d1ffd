// Script tests of the utility library: does a UTF-16 text hold characters of a writing system?
// The text back end asks them before it writes a text, to switch on shaping and bidi ordering.
//
// Each routine walks the zero-terminated text one 16-bit unit at a time and answers true at the
// first unit in one of its ranges. Surrogate pairs are not combined, and no surrogate lies in a
// range, so characters above U+FFFF never count. A null text holds nothing: false.
#pragma once

#include <windows.h>

// Hebrew, Arabic, Syriac, Thaana, N'Ko, Samaritan and Mandaic letters, their presentation
// forms, and the right-to-left mark.
bool HasRtlChars(const WCHAR* text);
// CJK ideographs (with extension A and the compatibility block), radicals, CJK symbols and
// punctuation, kana, bopomofo and the CJK compatibility forms.
bool HasCjkChars(const WCHAR* text);
// The Arabic block, its supplement, and the presentation forms A (up to U+FC3F) and B.
bool HasArabicChars(const WCHAR* text);
