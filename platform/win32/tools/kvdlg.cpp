// kvdlg: compiles a dialog described in text into a binary dialog template (DLGTEMPLATE), the
// form that RT_DIALOG resources take and CreateDialogParam reads.
//
//   kvdlg INPUT.dlg OUTPUT.bin
//
// The description, one statement a line (";" starts a comment line; words are separated by
// white space; a style is names or numbers joined by "|" without spaces; texts are UTF-8 in
// double quotes, "" standing for one double quote inside them):
//
//   DIALOG x y width height              position and size in dialog units (first)
//   STYLE style                          the dialog's style (DS_SETFONT is added with FONT)
//   EXSTYLE style                        its extended style
//   CAPTION "text"
//   FONT points "face"
//   CONTROL id class style x y width height "text" [exstyle]
//                                        class: BUTTON, EDIT, STATIC or COMBOBOX; every control
//                                        is WS_CHILD | WS_VISIBLE besides its own style
//
// Controls are written in the order of their lines, which is the dialog's tab order, with class
// atoms and without creation data, after a header with no menu and the standard dialog class.
// A faulty description is refused with its line number and exit code 1; the output is written
// through a temporary name, so a failure leaves none.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One table serves the dialog and all control classes, so a name is accepted wherever a style is.
// Button types are values, not separate bits: BS_DEFPUSHBUTTON|BS_CHECKBOX gives 3, which is
// BS_AUTOCHECKBOX.
const std::map<std::string, uint32_t>& StyleNames() {
    static const std::map<std::string, uint32_t> names = {
        {"WS_OVERLAPPED", 0x00000000},
        {"WS_POPUP", 0x80000000},
        {"WS_CHILD", 0x40000000},
        {"WS_MINIMIZE", 0x20000000},
        {"WS_VISIBLE", 0x10000000},
        {"WS_DISABLED", 0x08000000},
        {"WS_CLIPSIBLINGS", 0x04000000},
        {"WS_CLIPCHILDREN", 0x02000000},
        {"WS_MAXIMIZE", 0x01000000},
        {"WS_CAPTION", 0x00C00000},
        {"WS_BORDER", 0x00800000},
        {"WS_DLGFRAME", 0x00400000},
        {"WS_VSCROLL", 0x00200000},
        {"WS_HSCROLL", 0x00100000},
        {"WS_SYSMENU", 0x00080000},
        {"WS_THICKFRAME", 0x00040000},
        {"WS_GROUP", 0x00020000},
        {"WS_TABSTOP", 0x00010000},
        {"WS_EX_DLGMODALFRAME", 0x1},
        {"WS_EX_NOPARENTNOTIFY", 0x4},
        {"WS_EX_CONTROLPARENT", 0x10000},
        {"DS_ABSALIGN", 0x01},
        {"DS_SYSMODAL", 0x02},
        {"DS_SETFONT", 0x40},
        {"DS_MODALFRAME", 0x80},
        {"DS_CONTROL", 0x0400},
        {"DS_CENTER", 0x0800},
        {"BS_PUSHBUTTON", 0x0},
        {"BS_DEFPUSHBUTTON", 0x1},
        {"BS_CHECKBOX", 0x2},
        {"BS_AUTOCHECKBOX", 0x3},
        {"BS_RADIOBUTTON", 0x4},
        {"BS_3STATE", 0x5},
        {"BS_AUTO3STATE", 0x6},
        {"BS_GROUPBOX", 0x7},
        {"BS_AUTORADIOBUTTON", 0x9},
        {"CBS_SIMPLE", 0x1},
        {"CBS_DROPDOWN", 0x2},
        {"CBS_DROPDOWNLIST", 0x3},
        {"CBS_AUTOHSCROLL", 0x40},
        {"CBS_SORT", 0x100},
        {"CBS_HASSTRINGS", 0x200},
        {"SS_LEFT", 0x0},
        {"SS_CENTER", 0x1},
        {"SS_RIGHT", 0x2},
        {"ES_LEFT", 0x0},
        {"ES_AUTOHSCROLL", 0x80},
        {"ES_NUMBER", 0x2000},
    };
    return names;
}

// The numbers by which a dialog template names the predefined window classes; Compile writes them
// after a 0xFFFF word.
const std::map<std::string, uint16_t>& ClassAtoms() {
    static const std::map<std::string, uint16_t> atoms = {
        {"BUTTON", 0x0080}, {"EDIT", 0x0081}, {"STATIC", 0x0082}, {"COMBOBOX", 0x0085}};
    return atoms;
}

// Thrown with a bare message by the parsing helpers; Compile puts the line number in front, and
// main prints it and exits with 1.
struct Failure {
    std::string message;
};

// The words of a line: plain words and quoted texts (kept with a leading '"' as a marker).
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        // Treating a carriage return as white space lets files with Windows line ends parse alike.
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        if (c == '"') {
            // Only the opening quote is kept, so an empty text still yields a word and can be told
            // from a missing one. The input "say ""hi""" is stored as "say "hi" with the first
            // quote as the marker.
            std::string text = "\"";
            ++i;
            for (;;) {
                // A text cannot continue on the next line.
                if (i >= line.size()) {
                    throw Failure{"a text without its closing double quote"};
                }
                if (line[i] == '"') {
                    // A doubled quote must be recognised before a single one, or the text would
                    // end at its first half.
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        text.push_back('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                text.push_back(line[i++]);
            }
            words.push_back(text);
            continue;
        }
        size_t end = i;
        // A plain word ends only at white space, so a quote in its middle belongs to it.
        while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r') {
            ++end;
        }
        words.push_back(line.substr(i, end - i));
        i = end;
    }
    return words;
}

long Number(const std::string& word, long low, long high) {
    char* end = nullptr;
    // Base 0 accepts decimal, 0x for hexadecimal and a leading 0 for octal, so 010 is 8.
    const long v = std::strtol(word.c_str(), &end, 0);
    // The test of *end refuses trailing characters such as 12px, and quoted texts because of their
    // marker. An empty word needs its own test, since strtol returns 0 for it with *end at the
    // terminator.
    if (word.empty() || *end != 0 || v < low || v > high) {
        throw Failure{"not a number in range: " + word};
    }
    return v;
}

uint32_t Style(const std::string& word) {
    uint32_t style = 0;
    std::stringstream parts(word);
    std::string part;
    // Names are looked up first and anything else must be a number: WS_GROUP|WS_TABSTOP|0x3 gives
    // 0x00030003. An empty part, as in A||B, fails in Number.
    while (std::getline(parts, part, '|')) {
        auto it = StyleNames().find(part);
        if (it != StyleNames().end()) {
            style |= it->second;
        } else {
            style |= static_cast<uint32_t>(Number(part, 0, 0xFFFFFFFFl));
        }
    }
    return style;
}

std::string Text(const std::string& word) {
    // Words leaves the marker on quoted texts only, so a bare word is refused here.
    if (word.empty() || word[0] != '"') {
        throw Failure{"a text in double quotes expected: " + word};
    }
    return word.substr(1);
}

std::u16string Utf16(const std::string& s) {
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        // The lead byte gives the length and the first bits, and each further byte adds six: E2 82
        // AC starts as 0x2, becomes 0x82 and ends as 0x20AC.
        const unsigned char c = static_cast<unsigned char>(s[i]);
        uint32_t cp;
        size_t n;
        if (c < 0x80) {
            cp = c;
            n = 1;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            n = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            n = 3;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            n = 4;
        } else {
            // Also reached by a continuation byte that stands where a character should start.
            throw Failure{"a text that is not UTF-8"};
        }
        // Checked before the loop, so the reads at i + k stay inside the string.
        if (i + n > s.size()) {
            throw Failure{"a text that is not UTF-8"};
        }
        for (size_t k = 1; k < n; ++k) {
            const unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) {
                throw Failure{"a text that is not UTF-8"};
            }
            cp = (cp << 6) | (d & 0x3F);
        }
        i += n;
        if (cp >= 0x10000) {
            // Code points above 0xFFFF take two units: 0x1F600 leaves 0xF600, whose upper bits
            // give 0xD83D and lower ten bits 0xDE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

// Appends values with the low byte first whatever the host's byte order. It holds nothing but the
// template, which AlignDword relies on: it measures from the start of bytes.
class Writer {
public:
    // Writes the low 16 bits and drops the rest; callers check the range beforehand.
    void Word(uint32_t v) {
        bytes.push_back(static_cast<char>(v & 0xFF));
        bytes.push_back(static_cast<char>((v >> 8) & 0xFF));
    }
    void Dword(uint32_t v) {
        Word(v & 0xFFFF);
        Word(v >> 16);
    }
    void String(const std::u16string& s) {
        for (char16_t c : s) {
            Word(c);
        }
        // The terminator is part of the format, so an empty text is a single zero word.
        Word(0);
    }
    void AlignDword() {
        while (bytes.size() % 4 != 0) {
            bytes.push_back(0);
        }
    }
    std::string bytes;
};

// One parsed CONTROL line. Numbers have passed their range checks and the text is already UTF-16,
// so writing it out cannot fail on bad input.
struct Control {
    uint32_t style = 0, exStyle = 0;
    long x = 0, y = 0, cx = 0, cy = 0;
    long id = 0;
    uint16_t atom = 0;
    std::u16string text;
};

// Reads the whole description before writing, because the header holds the number of controls and
// the font, which may come on later lines. A repeated statement other than CONTROL replaces the
// earlier values.
std::string Compile(std::istream& in) {
    bool haveDialog = false, haveFont = false;
    uint32_t style = 0, exStyle = 0;
    long x = 0, y = 0, cx = 0, cy = 0, points = 0;
    std::u16string caption, face;
    std::vector<Control> controls;
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        try {
            const std::vector<std::string> w = Words(line);
            // Words never returns an empty word, so w[0][0] exists. A semicolon starts a comment
            // only at the beginning of the first word.
            if (w.empty() || w[0][0] == ';') {
                continue;
            }
            const std::string& what = w[0];
            // The counts include the statement's own name. Each branch calls this before it
            // indexes w.
            auto need = [&](size_t lo, size_t hi) {
                if (w.size() < lo || w.size() > hi) {
                    throw Failure{"wrong number of words for " + what};
                }
            };
            if (what != "DIALOG" && !haveDialog) {
                throw Failure{"DIALOG must come first"};
            }
            if (what == "DIALOG") {
                need(5, 5);
                // Positions may be negative, sizes may not; both must fit the signed 16-bit fields
                // of the template.
                x = Number(w[1], -32768, 32767);
                y = Number(w[2], -32768, 32767);
                cx = Number(w[3], 0, 32767);
                cy = Number(w[4], 0, 32767);
                haveDialog = true;
            } else if (what == "STYLE") {
                need(2, 2);
                style = Style(w[1]);
            } else if (what == "EXSTYLE") {
                need(2, 2);
                exStyle = Style(w[1]);
            } else if (what == "CAPTION") {
                need(2, 2);
                caption = Utf16(Text(w[1]));
            } else if (what == "FONT") {
                need(3, 3);
                points = Number(w[1], 1, 0xFFFF);
                face = Utf16(Text(w[2]));
                haveFont = true;
            } else if (what == "CONTROL") {
                need(9, 10);
                Control c;
                // Accepts an id in signed or unsigned form: -1 and 65535 are both written as
                // 0xFFFF.
                c.id = Number(w[1], -32768, 65535);
                auto atom = ClassAtoms().find(w[2]);
                if (atom == ClassAtoms().end()) {
                    throw Failure{"unknown control class: " + w[2]};
                }
                c.atom = atom->second;
                // Style bits can only be added, so no CONTROL line can clear these two.
                c.style = Style(w[3]) | 0x40000000u | 0x10000000u;
                c.x = Number(w[4], -32768, 32767);
                c.y = Number(w[5], -32768, 32767);
                c.cx = Number(w[6], 0, 32767);
                c.cy = Number(w[7], 0, 32767);
                c.text = Utf16(Text(w[8]));
                if (w.size() == 10) {
                    c.exStyle = Style(w[9]);
                }
                controls.push_back(c);
            } else {
                throw Failure{"unknown statement: " + what};
            }
        } catch (const Failure& f) {
            throw Failure{"line " + std::to_string(lineNumber) + ": " + f.message};
        }
    }
    if (!haveDialog) {
        throw Failure{"no DIALOG statement"};
    }
    // The header stores the count in one 16-bit word.
    if (controls.size() > 0xFFFF) {
        throw Failure{"too many controls"};
    }
    // Done after the loop, so a STYLE line that follows FONT cannot drop the bit.
    if (haveFont) {
        style |= 0x40; // DS_SETFONT
    }
    Writer out;
    // From here the order and width of the writes are the file format. The fields up to the height
    // take 18 bytes; menu, class and caption follow without padding.
    out.Dword(style);
    out.Dword(exStyle);
    out.Word(static_cast<uint32_t>(controls.size()));
    // The casts keep the two's complement form, so -1 is written as 0xFFFF.
    out.Word(static_cast<uint16_t>(x));
    out.Word(static_cast<uint16_t>(y));
    out.Word(static_cast<uint16_t>(cx));
    out.Word(static_cast<uint16_t>(cy));
    out.Word(0); // no menu
    out.Word(0); // the standard dialog class
    out.String(caption);
    // Tests the style bit and not haveFont, because a reader of the template expects the size and
    // face exactly when the bit is set.
    if ((style & 0x40) != 0) {
        out.Word(static_cast<uint32_t>(points));
        out.String(face);
    }
    for (const Control& c : controls) {
        // Each control must start at a multiple of four, and the texts before it vary in length.
        // After a one-letter caption and no font the header is 26 bytes, so two zeros follow.
        out.AlignDword();
        out.Dword(c.style);
        out.Dword(c.exStyle);
        out.Word(static_cast<uint16_t>(c.x));
        out.Word(static_cast<uint16_t>(c.y));
        out.Word(static_cast<uint16_t>(c.cx));
        out.Word(static_cast<uint16_t>(c.cy));
        out.Word(static_cast<uint16_t>(c.id));
        // This word says that a class number follows in place of a class name.
        out.Word(0xFFFF);
        out.Word(c.atom);
        out.String(c.text);
        out.Word(0); // no creation data
    }
    return out.bytes;
}

} // namespace

// Exits with 0 on success, 1 when reading, compiling or writing fails, and 2 on wrong usage.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: kvdlg INPUT.dlg OUTPUT.bin\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "kvdlg: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::string bytes;
    try {
        // Compiling finishes before any output is opened, so a faulty description leaves an
        // earlier output file as it was.
        bytes = Compile(in);
    } catch (const Failure& f) {
        std::cerr << argv[1] << ": " << f.message << "\n";
        return 1;
    }
    // The bytes go to a neighbouring file first, so a failed write does not damage an existing
    // output.
    const std::string temp = std::string(argv[2]) + ".new";
    {
        // Binary mode stops Windows from turning a 0x0A byte into two. The block closes the stream
        // before the file is renamed.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::cerr << "kvdlg: cannot write " << temp << "\n";
            return 1;
        }
    }
    if (std::rename(temp.c_str(), argv[2]) != 0) {
        std::cerr << "kvdlg: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
