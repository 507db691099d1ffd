// A table of 40 named colours, in the order of a colour picker's palette: black and the dark
// shades first, white last.
#pragma once

#include <windows.h>

struct NamedColor {
    COLORREF color; // 0x00BBGGRR
    const char* name;
};

constexpr int kNamedColorCount = 40;
extern const NamedColor g_NamedColors[kNamedColorCount];
