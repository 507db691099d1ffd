// Dialog templates made in memory, for tests of the headless windows: a DLGTEMPLATE header and
// its items, laid out as a resource compiler lays them out.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// Standard control classes by their atoms.
enum ControlClass : uint16_t { kButton = 0x0080, kEdit = 0x0081, kStatic = 0x0082, kComboBox = 0x0085 };

class DialogTemplate {
public:
    // A dialog of the given style and size (dialog units); with a face name, DS_SETFONT.
    DialogTemplate(DWORD style, short cx, short cy, const char16_t* title = u"",
                   const char16_t* face = nullptr) {
        if (face != nullptr) {
            style |= DS_SETFONT;
        }
        Dword(style);
        Dword(0);
        Word(0); // the count, filled in by each control
        Word(0);
        Word(0);
        Word(static_cast<uint16_t>(cx));
        Word(static_cast<uint16_t>(cy));
        Word(0); // no menu
        Word(0); // the standard dialog class
        String(title);
        if (face != nullptr) {
            Word(8);
            String(face);
        }
    }

    // A control of a standard class; WS_CHILD and WS_VISIBLE are added.
    DialogTemplate& Control(uint16_t atom, int id, DWORD style, short x, short y, short cx, short cy,
                            const char16_t* text = u"") {
        Item(style, id, x, y, cx, cy);
        Word(0xFFFF);
        Word(atom);
        String(text);
        Word(0);
        return *this;
    }
    // A control of a class given by name.
    DialogTemplate& Control(const char16_t* className, int id, DWORD style, const char16_t* text = u"") {
        Item(style, id, 0, 0, 10, 10);
        String(className);
        String(text);
        Word(0);
        return *this;
    }

    const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(units_.data()); }
    // The bytes of the template (for the tests of malformed ones).
    std::vector<uint8_t> Bytes() const {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(units_.data());
        return std::vector<uint8_t>(p, p + units_.size() * 2);
    }

private:
    void Item(DWORD style, int id, short x, short y, short cx, short cy) {
        if (units_.size() % 2 != 0) {
            Word(0); // items start on a 4-byte boundary
        }
        ++units_[4];
        Dword(style | WS_CHILD | WS_VISIBLE);
        Dword(0);
        Word(static_cast<uint16_t>(x));
        Word(static_cast<uint16_t>(y));
        Word(static_cast<uint16_t>(cx));
        Word(static_cast<uint16_t>(cy));
        Word(static_cast<uint16_t>(id));
    }
    void Word(uint16_t v) { units_.push_back(v); }
    void Dword(uint32_t v) {
        Word(static_cast<uint16_t>(v & 0xFFFF));
        Word(static_cast<uint16_t>(v >> 16));
    }
    void String(const char16_t* s) {
        for (; *s != 0; ++s) {
            Word(static_cast<uint16_t>(*s));
        }
        Word(0);
    }

    std::vector<uint16_t> units_;
};

} // namespace testsupport
