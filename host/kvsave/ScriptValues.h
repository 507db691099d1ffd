// Host scripts: the tokens of a line and the values that arguments are written as.
//
// Values are literals, typed VARIANTs, lists and bytes: hex:, file:, bmp: (a DIB), zeros: and
// LOGFONT records. The format is in docs/host-script.md.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <windows.h>
#include <oleauto.h>

namespace kvsave {

// A malformed line: where, and what was expected.
struct ScriptError {
    int line = 0;
    int column = 0;
    std::string message;
};

struct Token {
    enum Kind {
        Word,   // a run of other characters; text holds it (a string right after it is attached)
        String, // "...": str holds it (UTF-16, escapes decoded)
        List,   // [ ... ]: items
        Record, // name{ ... }: text is the name, items the fields
        Equals, // =
        Arrow,  // =>
    } kind = Word;
    std::string text;
    bool hasString = false; // a string (str) follows text without a space: file:"a b.bin"
    std::u16string str;
    std::vector<Token> items;
    int column = 1;
};

// Splits one logical line (continuations joined) into tokens; comments are dropped.
bool Tokenize(const std::string& text, int line, std::vector<Token>* tokens, ScriptError* error);

// What an argument is written as, before it meets the parameter it is given for.
struct Value {
    enum Kind {
        Int,    // 12, -3, 0x80004005, KV_CONTAINER
        Number, // 1.5, 1e3, nan, inf (Int values are numbers too)
        Bool,   // true, false
        String, // "text"
        Null,   // null
        Empty,  // empty (a VARIANT of VT_EMPTY)
        Typed,  // a typed VARIANT: r8:1.5, i4:3, bool:true, date:..., unk:name, ...
        List,   // [1 2 3.5]
        Bytes,  // hex:..., file:..., bmp:..., zeros:N, logfontw{...}, logfonta{...}
        Name,   // a named object or value
        Star,   // * (a count computed from the array it sizes)
    } kind = Null;
    int64_t i = 0;
    double d = 0.0;
    std::u16string s;
    std::string name; // Name, and the object of unk: / disp:
    VARTYPE vt = VT_EMPTY;
    std::vector<double> list;
    bool listIntegers = true;
    std::shared_ptr<const std::vector<uint8_t>> bytes;
};

// A name that a script may give: a letter or "_", then letters, digits and "_".
bool IsIdentifier(std::string_view s);

// Resolves enumeration constants (KV_*) by name.
bool LookupConstant(const std::string& name, int32_t* value);

// Reads the value of a token. Paths of files are taken from folder when they are relative.
bool ParseValue(const Token& t, const std::string& folder, Value* v, ScriptError* error);

// Reads an integer (decimal, or hexadecimal up to 32 bits) or a number.
bool ParseInteger(const std::string& text, int64_t* value);
bool ParseNumber(const std::string& text, double* value);

// Names of HRESULT codes, and a code's text: "0x80004005 (E_FAIL)".
bool LookupResult(const std::string& name, HRESULT* hr);
std::string ResultText(HRESULT hr);

std::string Narrow(const std::u16string& s); // UTF-8
std::u16string Widen(const std::string& s);  // from UTF-8; false in ok when it is not UTF-8
bool WidenChecked(const std::string& s, std::u16string* out);

// A .bmp file's DIB: its BITMAPINFOHEADER, colour table and bits, packed as a DIB in memory is.
bool DibFromBmp(const std::vector<uint8_t>& file, std::vector<uint8_t>* dib, std::string* why);

} // namespace kvsave
