// The records the back end is handed for layers and fonts, filled in as the filter fills them.
#pragma once

#include "CExport.h"

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace exporttest {

// A layer's record: its number and name (cut to fit), state 0.
inline LayerRecord Layer(int32_t number, const char* name) {
    LayerRecord r{};
    r.number = number;
    std::strncpy(r.name, name, sizeof(r.name) - 1);
    return r;
}

// A font's description with the given face, escapement (tenths of a degree) and underline.
inline LOGFONTW Font(const char16_t* face, LONG escapement = 0, BYTE underline = 0) {
    LOGFONTW f{};
    std::memcpy(f.lfFaceName, face, std::char_traits<char16_t>::length(face) * sizeof(char16_t));
    f.lfEscapement = escapement;
    f.lfUnderline = underline;
    return f;
}

} // namespace exporttest
