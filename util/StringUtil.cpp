#include "StringUtil.h"

#include <cstring>

namespace {

// The default locale's isspace, on the byte's unsigned value, so that bytes above 0x7F (which
// would be negative as char) are never white space.
bool IsWhiteSpace(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u == ' ' || (u >= '\t' && u <= '\r');
}

} // namespace

char* TrimRight(char* text) {
    if (text == nullptr || text[0] == 0) {
        return text;
    }
    // A string of white space only becomes empty, as TrimLeft makes it.
    size_t end = std::strlen(text);
    while (end > 0 && IsWhiteSpace(text[end - 1])) {
        text[--end] = 0;
    }
    return text;
}

char* TrimLeft(char* text) {
    if (text == nullptr) {
        return text;
    }
    size_t leading = 0;
    while (IsWhiteSpace(text[leading])) {
        ++leading;
    }
    if (leading > 0) {
        std::memmove(text, text + leading, std::strlen(text + leading) + 1);
    }
    return text;
}

char* RemoveWhiteSpace(char* text) {
    if (text == nullptr) {
        return text;
    }
    char* to = text;
    for (const char* from = text; *from != 0; ++from) {
        if (!IsWhiteSpace(*from)) {
            *to++ = *from;
        }
    }
    *to = 0;
    return text;
}
