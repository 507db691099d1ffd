/*
 * Tests UTF-16 text against constant tables of code unit ranges. The public functions differ only
 * in the table they hand to the shared scan, so changing what counts as a script means editing its
 * table.
 */
#include "ScriptUtil.h"

#include <cstddef>

namespace {

struct UnitRange {
    WCHAR first;
    WCHAR last; // inclusive
};

// Single units appear as ranges of one.
constexpr UnitRange kRtl[] = {
    {0x05BE, 0x05BE}, {0x05C0, 0x05C0}, {0x05C3, 0x05C3}, {0x05C6, 0x05C6}, {0x05D0, 0x05F4},
    {0x0608, 0x0608}, {0x060B, 0x060B}, {0x060D, 0x060D}, {0x061B, 0x064A}, {0x066D, 0x066F},
    {0x0671, 0x06D5}, {0x06E5, 0x06E6}, {0x06EE, 0x06EF}, {0x06FA, 0x0710}, {0x0712, 0x072F},
    {0x074D, 0x07A5}, {0x07B1, 0x07EA}, {0x07F4, 0x07F5}, {0x07FA, 0x0815}, {0x081A, 0x081A},
    {0x0824, 0x0824}, {0x0828, 0x0828}, {0x0830, 0x0858}, {0x085E, 0x08AC}, {0x200F, 0x200F},
    {0xFB1D, 0xFB1D}, {0xFB1F, 0xFB28}, {0xFB2A, 0xFD3D}, {0xFD50, 0xFDFC}, {0xFE70, 0xFEFC},
};

constexpr UnitRange kCjk[] = {
    {0x4E00, 0x9FFF}, {0x3400, 0x4DBF}, {0x2E80, 0x31EF}, {0xF900, 0xFAFF}, {0xFE30, 0xFE4F},
};

// Not a subset of kRtl: U+060C and the digits U+0660 to U+0669 count here but not there, so a text
// of such digits alone is Arabic without being right-to-left.
constexpr UnitRange kArabic[] = {
    {0x0600, 0x06FF},
    {0x0750, 0x077F},
    {0xFB50, 0xFC3F},
    {0xFE70, 0xFEFC},
};

// N is deduced from the table, so rows can be added freely. Every range is tried for a unit until
// one matches, so the rows need no sorting.
template <size_t N> bool HasUnitIn(const WCHAR* text, const UnitRange (&ranges)[N]) {
    if (text == nullptr) {
        return false;
    }
    for (; *text != 0; ++text) {
        for (const UnitRange& range : ranges) {
            if (*text >= range.first && *text <= range.last) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

bool HasRtlChars(const WCHAR* text) {
    return HasUnitIn(text, kRtl);
}

bool HasCjkChars(const WCHAR* text) {
    return HasUnitIn(text, kCjk);
}

bool HasArabicChars(const WCHAR* text) {
    return HasUnitIn(text, kArabic);
}
