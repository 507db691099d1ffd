// Values of host-script arguments: numbers, strings, typed VARIANT literals, lists and binary
// data from hex, files, .bmp files and font records.
#include "ScriptValues.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>

#include "ScriptDispatch.h"

namespace kvsave {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Binary arguments larger than this are refused: a typing error should not fill the memory.
constexpr size_t kMaxBytes = size_t(256) << 20;

// Records the token's column and the message, then returns false in every case, so that a parser
// can write "return Fail(...)" and leave in one step. The error pointer is written without a
// check, so it must not be null.
bool Fail(ScriptError* e, const Token& t, const std::string& what) {
    e->column = t.column;
    e->message = what;
    return false;
}

bool StartsWith(const std::string& s, const char* prefix) {
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// Assembles a little-endian value byte by byte, so neither the alignment of the data nor the byte
// order of the machine matters. There is no bounds check: the caller must know that at + 3 lies
// inside the vector.
uint32_t Read32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t Read16(const std::vector<uint8_t>& b, size_t at) {
    return uint16_t(b[at] | b[at + 1] << 8);
}

bool ReadFile(const std::string& path, std::vector<uint8_t>* out, std::string* why) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *why = "cannot read the file \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // The size is checked before the buffer is resized, so a refused file costs no memory. Exactly
    // 256 MiB is still accepted.
    if (size < 0 || size_t(size) > kMaxBytes) {
        *why = "the file \"" + path + "\" is larger than 256 MiB";
        return false;
    }
    in.seekg(0);
    out->resize(size_t(size));
    // An empty file skips the read and succeeds with an empty vector. A read that delivers fewer
    // bytes than the measured size counts as a failure.
    if (size > 0 && !in.read(reinterpret_cast<char*>(out->data()), size)) {
        *why = "cannot read the file \"" + path + "\"";
        return false;
    }
    return true;
}

// The path of a file:/bmp: argument: a quoted string attached to the prefix, or the rest of
// the word; relative paths are taken from the script's folder.
std::string PathOf(const Token& t, size_t prefix, const std::string& folder) {
    // ParseValue lets a quoted string through only when the word is exactly "file:" or "bmp:", so
    // with a string present no unquoted path text is lost here.
    std::string path = t.hasString ? Narrow(t.str) : t.text.substr(prefix);
    // An empty path is returned as it is, without the folder in front, because ParseValue tests
    // for empty to report a missing path. With the folder "scripts", a/b.bin becomes
    // scripts/a/b.bin, while /a/b.bin stays unchanged.
    if (!path.empty() && path[0] != '/' && !folder.empty())
        path = folder + "/" + path;
    return path;
}

// Accepts the signed range and the unsigned range of 32 bits together, from -2147483648 to
// 4294967295, so that a pattern such as 0xFFFFFFFF can be written as well as -1.
bool FitsInt32Pattern(int64_t v) {
    return v >= std::numeric_limits<int32_t>::min() && v <= int64_t(0xFFFFFFFFu);
}

// The fields of LOGFONTA (60 bytes) and LOGFONTW (92 bytes): five LONGs, eight BYTEs, then the
// face name of 32 characters.
struct FontField {
    const char* name;
    size_t offset;
    int size;
};
// These offsets hold for both record forms, since LOGFONTA and LOGFONTW differ only from the face
// name at offset 28 onwards. That is why lfFaceName is absent here and handled separately in
// LogFont.
const FontField kFontFields[] = {
    {"lfHeight", 0, 4},          {"lfWidth", 4, 4},          {"lfEscapement", 8, 4},
    {"lfOrientation", 12, 4},    {"lfWeight", 16, 4},        {"lfItalic", 20, 1},
    {"lfUnderline", 21, 1},      {"lfStrikeOut", 22, 1},     {"lfCharSet", 23, 1},
    {"lfOutPrecision", 24, 1},   {"lfClipPrecision", 25, 1}, {"lfQuality", 26, 1},
    {"lfPitchAndFamily", 27, 1},
};

// Starts from a zeroed record and patches in the fields that the script names, so a field left out
// is 0. Only when all items have been accepted does the record move into the value; an error
// returns before v is touched.
bool LogFont(const Token& t, bool wide, Value* v, ScriptError* e) {
    std::vector<uint8_t> rec(wide ? 92 : 60, 0);
    for (const Token& f : t.items) {
        const size_t eq = f.text.find('=');
        if (f.kind != Token::Word || eq == std::string::npos)
            return Fail(e, f, "a font record holds fields as name=value");
        const std::string name = f.text.substr(0, eq);
        const std::string value = f.text.substr(eq + 1);
        if (name == "lfFaceName") {
            // The face name arrives as a string attached to "lfFaceName=", so the text after the
            // equals sign has to be empty.
            if (!f.hasString || !value.empty())
                return Fail(e, f, "lfFaceName takes a quoted string");
            // The limit keeps a terminator in the zeroed record: 31 UTF-16 units from offset 28
            // end at byte 90 of 92, leaving the last two bytes zero.
            if (f.str.size() > 31)
                return Fail(e, f, "lfFaceName holds at most 31 characters");
            if (wide) {
                std::memcpy(&rec[28], f.str.data(), f.str.size() * 2);
            } else {
                BOOL lossy = FALSE;
                char face[64] = {};
                const int n = WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(f.str.c_str()),
                                                  int(f.str.size()), face, sizeof face - 1, nullptr, &lossy);
                // The count is tested again after conversion, since a multi-byte code page can
                // turn 31 units into more than 31 bytes. With 31 bytes the name ends at byte 59 of
                // 60 and the last byte stays zero. The lossy flag refuses characters that the code
                // page cannot hold.
                if (n < 0 || n > 31 || lossy)
                    return Fail(e, f, "lfFaceName of logfonta must be at most 31 Windows-1252 characters");
                std::memcpy(&rec[28], face, size_t(n));
            }
            continue;
        }
        const FontField* field = nullptr;
        for (const FontField& k : kFontFields)
            if (name == k.name)
                field = &k;
        if (field == nullptr)
            return Fail(e, f,
                        "unknown font field '" + name +
                            "' (fields: lfHeight lfWidth lfEscapement lfOrientation lfWeight lfItalic "
                            "lfUnderline lfStrikeOut lfCharSet lfOutPrecision lfClipPrecision lfQuality "
                            "lfPitchAndFamily lfFaceName)");
        int64_t n = 0;
        if (!ParseInteger(value, &n))
            return Fail(e, f, name + " takes an integer");
        // One-byte fields are strictly 0 to 255, so -1 is refused there, while four-byte fields
        // take either sign, as lfHeight needs.
        if (field->size == 1 ? (n < 0 || n > 255) : !FitsInt32Pattern(n))
            return Fail(e, f, name + (field->size == 1 ? " takes 0 to 255" : " takes a 32-bit integer"));
        const uint32_t u = uint32_t(n);
        // Writes the low byte first. For lfHeight=-12 the pattern is 0xFFFFFFF4, stored as F4 FF
        // FF FF.
        for (int k = 0; k < field->size; ++k)
            rec[field->offset + size_t(k)] = uint8_t(u >> (8 * k));
    }
    v->kind = Value::Bytes;
    v->bytes = std::make_shared<const std::vector<uint8_t>>(std::move(rec));
    return true;
}

// Tries a plain number first, then the calendar forms. "2024-01-02" is not taken as the number
// 2024, because ParseNumber insists on using up the whole text.
bool DateValue(const std::string& text, double* date) {
    if (ParseNumber(text, date))
        return true;
    SYSTEMTIME st = {};
    unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    int used = 0;
    // The %n stores how many characters were consumed, which sscanf does not include in its
    // result; hence 3 is expected for three numbers. The count shows whether a time follows.
    if (std::sscanf(text.c_str(), "%4u-%2u-%2u%n", &y, &mo, &d, &used) != 3)
        return false;
    if (size_t(used) != text.size()) {
        int more = 0;
        // The time must account for all of the remaining text, so trailing characters make the
        // value invalid. A date without a time keeps the zeros set above, which is midnight.
        if (std::sscanf(text.c_str() + used, "T%2u:%2u:%2u%n", &h, &mi, &s, &more) != 3 ||
            size_t(used + more) != text.size())
            return false;
    }
    st.wYear = WORD(y);
    st.wMonth = WORD(mo);
    st.wDay = WORD(d);
    st.wHour = WORD(h);
    st.wMinute = WORD(mi);
    st.wSecond = WORD(s);
    // Automation dates begin with the year 100. Month, day and time ranges are left to
    // SystemTimeToVariantTime, whose failure is passed on as false.
    return y >= 100 && SystemTimeToVariantTime(&st, date) != FALSE;
}

struct ResultName {
    const char* name;
    HRESULT hr;
};
// Searched in both directions: LookupResult goes from name to code and ResultText from code to
// name, so one entry added here serves both.
const ResultName kResults[] = {
    {"S_OK", S_OK},
    {"S_FALSE", S_FALSE},
    {"E_NOTIMPL", E_NOTIMPL},
    {"E_NOINTERFACE", E_NOINTERFACE},
    {"E_POINTER", E_POINTER},
    {"E_ABORT", E_ABORT},
    {"E_FAIL", E_FAIL},
    {"E_UNEXPECTED", E_UNEXPECTED},
    {"E_ACCESSDENIED", E_ACCESSDENIED},
    {"E_HANDLE", E_HANDLE},
    {"E_OUTOFMEMORY", E_OUTOFMEMORY},
    {"E_INVALIDARG", E_INVALIDARG},
    {"CLASS_E_NOAGGREGATION", CLASS_E_NOAGGREGATION},
    {"CLASS_E_CLASSNOTAVAILABLE", CLASS_E_CLASSNOTAVAILABLE},
    {"REGDB_E_CLASSNOTREG", REGDB_E_CLASSNOTREG},
    {"CO_E_CLASSSTRING", CO_E_CLASSSTRING},
    {"DISP_E_UNKNOWNNAME", DISP_E_UNKNOWNNAME},
    {"DISP_E_TYPEMISMATCH", DISP_E_TYPEMISMATCH},
    {"DISP_E_BADVARTYPE", DISP_E_BADVARTYPE},
    {"DISP_E_OVERFLOW", DISP_E_OVERFLOW},
    {"DISP_E_BADINDEX", DISP_E_BADINDEX},
    {"STG_E_INVALIDFUNCTION", STG_E_INVALIDFUNCTION},
    {"STG_E_FILENOTFOUND", STG_E_FILENOTFOUND},
    {"STG_E_PATHNOTFOUND", STG_E_PATHNOTFOUND},
    {"STG_E_ACCESSDENIED", STG_E_ACCESSDENIED},
    {"STG_E_MEDIUMFULL", STG_E_MEDIUMFULL},
    {"STG_E_WRITEFAULT", STG_E_WRITEFAULT},
    {"STG_E_READFAULT", STG_E_READFAULT},
};

} // namespace

bool IsIdentifier(std::string_view s) {
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    if (s.empty() || !letter(s[0]))
        return false;
    for (char c : s)
        if (!letter(c) && !IsDigit(c))
            return false;
    return true;
}

// Converts in two passes, the first only to learn the length. The explicit source length means
// that no terminator is counted or written, and embedded zero characters survive.
std::string Narrow(const std::u16string& s) {
    // A length of 0 is an error for the conversion function, so empty text is answered before the
    // call.
    if (s.empty())
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<LPCWSTR>(s.data()), int(s.size()), nullptr,
                                      0, nullptr, nullptr);
    if (n <= 0)
        return {};
    std::string out(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<LPCWSTR>(s.data()), int(s.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

// Strict conversion from UTF-8: malformed input gives false and leaves the output empty, whereas
// empty input is a success with empty output.
bool WidenChecked(const std::string& s, std::u16string* out) {
    out->clear();
    if (s.empty())
        return true;
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), int(s.size()), nullptr, 0);
    if (n <= 0)
        return false;
    out->resize(size_t(n));
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), int(s.size()),
                               reinterpret_cast<LPWSTR>(out->data()), n) == n;
}

std::u16string Widen(const std::string& s) {
    std::u16string out;
    // The result is ignored, so malformed UTF-8 yields an empty string here. A caller that must
    // tell this from empty input needs WidenChecked.
    WidenChecked(s, &out);
    return out;
}

// Reads an optional sign and then decimal or 0x digits, and demands that the whole text is used.
// The output is written only on success; ParseValue and ParseNumber rely on this when they try one
// form after another.
bool ParseInteger(const std::string& text, int64_t* value) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i >= text.size())
        return false;
    uint64_t v = 0;
    // More than two characters must remain, so a bare "0x" goes to the decimal branch and fails at
    // the x. The sign applies to hexadecimal too: -0x10 gives -16.
    if (text.size() - i > 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        const char* first = text.data() + i + 2;
        const char* last = text.data() + text.size();
        if (last - first > 8)
            return false; // hexadecimal literals are 32-bit patterns
        auto r = std::from_chars(first, last, v, 16);
        if (r.ec != std::errc() || r.ptr != last)
            return false;
    } else {
        const char* first = text.data() + i;
        const char* last = text.data() + text.size();
        auto r = std::from_chars(first, last, v, 10);
        // The limit of 2^62 keeps the value and its negation within int64_t. A larger decimal such
        // as 5000000000000000000 fails here, but ParseNumber then reads it as a double.
        if (r.ec != std::errc() || r.ptr != last || v > (uint64_t(1) << 62))
            return false;
    }
    *value = negative ? -int64_t(v) : int64_t(v);
    return true;
}

namespace {

// A number that is not written as an integer: 1.5, 1e-3, nan, inf, -inf.
bool ParseNonInteger(const std::string& text, double* value) {
    const std::string_view t = text; // compared by length first: this runs for every number
    if (t == "nan" || t == "inf" || t == "-inf" || t == "+inf") {
        *value = text == "nan" ? std::numeric_limits<double>::quiet_NaN()
                               : (text[0] == '-' ? -std::numeric_limits<double>::infinity()
                                                 : std::numeric_limits<double>::infinity());
        return true;
    }
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-' ||
                          text[0] == '+' || text[0] == '.'))
        return false;
    const char* first = text.data() + (text[0] == '+' ? 1 : 0);
    const char* last = text.data() + text.size();
    double d = 0;
    auto r = std::from_chars(first, last, d, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != last || std::isnan(d) || std::isinf(d))
        return false;
    *value = d;
    return true;
}

} // namespace

bool ParseNumber(const std::string& text, double* value) {
    int64_t i = 0;
    if (ParseInteger(text, &i)) {
        *value = double(i);
        return true;
    }
    return ParseNonInteger(text, value);
}

// The match is exact, including case, and the output stays untouched when the name is not found.
bool LookupConstant(const std::string& name, int32_t* value) {
    for (int i = 0; i < kEnumConstantCount; ++i)
        if (name == kEnumConstants[i].name) {
            *value = kEnumConstants[i].value;
            return true;
        }
    return false;
}

bool LookupResult(const std::string& name, HRESULT* hr) {
    for (const ResultName& r : kResults)
        if (name == r.name) {
            *hr = r.hr;
            return true;
        }
    int64_t v = 0;
    // Requiring the 0x prefix shuts out decimal and signed codes. The detour through uint32_t
    // keeps the bit pattern, so 0x80004005 becomes the negative HRESULT E_FAIL.
    if (StartsWith(name, "0x") && ParseInteger(name, &v)) {
        *hr = HRESULT(uint32_t(v));
        return true;
    }
    return false;
}

// The number comes first and a known name follows in brackets, as in "0x80004005 (E_FAIL)"; a code
// outside the table gives the number alone.
std::string ResultText(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", unsigned(hr));
    for (const ResultName& r : kResults)
        if (r.hr == hr)
            return std::string(text) + " (" + r.name + ")";
    return text;
}

// Turns a .bmp file into a packed DIB: the 14-byte file header is removed, and header, masks and
// colour table are followed directly by the bits. The output is assigned only after all checks, so
// a failure leaves it unchanged.
bool DibFromBmp(const std::vector<uint8_t>& b, std::vector<uint8_t>* dib, std::string* why) {
    // The 54 bytes demanded here cover every fixed offset read below, the last being the four
    // bytes at 46.
    if (b.size() < 14 + 40 || b[0] != 'B' || b[1] != 'M') {
        *why = "not a .bmp file (no \"BM\" header)";
        return false;
    }
    const uint64_t offBits = Read32(b, 10);
    const uint64_t headerSize = Read32(b, 14);
    if (headerSize < 40 || 14 + headerSize > b.size()) {
        *why = "the .bmp file has no BITMAPINFOHEADER (OS/2 bitmaps are not read)";
        return false;
    }
    const int32_t width = int32_t(Read32(b, 18));
    const int32_t height = int32_t(Read32(b, 22));
    const uint16_t bitCount = Read16(b, 28);
    const uint32_t compression = Read32(b, 30);
    const uint32_t sizeImage = Read32(b, 34);
    const uint32_t clrUsed = Read32(b, 46);
    uint64_t masks = 0;
    // Masks follow the header separately only when it is the 40-byte form; larger headers contain
    // them, so nothing is added for those.
    if (headerSize == 40 && compression == 3) // BI_BITFIELDS: three masks after the header
        masks = 12;
    if (headerSize == 40 && compression == 6) // BI_ALPHABITFIELDS
        masks = 16;
    // A zero colour count means a full table for depths up to 8 bits. An 8-bit file with a 40-byte
    // header then has 256 entries, or 1024 bytes, and headerEnd is 14 + 40 + 1024 = 1078.
    const uint64_t colors = clrUsed != 0 ? clrUsed : (bitCount <= 8 ? (uint64_t(1) << bitCount) : 0);
    const uint64_t headerEnd = 14 + headerSize + masks + 4 * colors;
    // The bits may start later than headerEnd, since files can have a gap there, but not earlier,
    // which would make table and pixels overlap.
    if (headerEnd > offBits || offBits > b.size()) {
        *why = "the .bmp file's colour table or bits lie outside the file";
        return false;
    }
    uint64_t bitsSize = 0;
    if (compression == 0 || compression == 3 || compression == 6) {
        if (width <= 0 || height == 0 || bitCount == 0 || bitCount > 32) {
            *why = "the .bmp file has no valid size or depth";
            return false;
        }
        // Rows are padded to whole 32-bit units: a width of 5 at 24 bits is 120 bits, (120 + 31) /
        // 32 = 4 units, so 16 bytes.
        const uint64_t stride = (uint64_t(width) * bitCount + 31) / 32 * 4;
        // A negative height marks a top-down image. Widening before the negation matters for
        // -2147483648, whose positive counterpart does not fit in 32 bits.
        const uint64_t rows = height < 0 ? uint64_t(-int64_t(height)) : uint64_t(height);
        // The product fits even at the extremes: a stride of at most 2^33 - 4 times 2^31 rows is
        // 2^64 - 2^33, so the bounds test below sees the true size.
        bitsSize = stride * rows;
    } else {
        // Other compressions have no fixed row length, so the size stated in the header is used; a
        // stated size of 0 is refused below.
        bitsSize = sizeImage;
    }
    if (bitsSize == 0 || offBits + bitsSize > b.size()) {
        *why = "the .bmp file is shorter than its bits";
        return false;
    }
    // Copies up to headerEnd and then from offBits, which drops any gap between them; a reader of
    // a packed DIB expects the bits right after the colour table.
    dib->assign(b.begin() + 14, b.begin() + std::ptrdiff_t(headerEnd));
    dib->insert(dib->end(), b.begin() + std::ptrdiff_t(offBits),
                b.begin() + std::ptrdiff_t(offBits + bitsSize));
    return true;
}

bool ParseValue(const Token& t, const std::string& folder, Value* v, ScriptError* e) {
    // As a new value, but keeping the storage of the one before: values are read by the million.
    v->kind = Value::Null;
    v->i = 0;
    v->d = 0.0;
    v->s.clear();
    v->name.clear();
    v->vt = VT_EMPTY;
    v->list.clear();
    v->listIntegers = true;
    v->bytes.reset();
    switch (t.kind) {
    case Token::String:
        v->kind = Value::String;
        v->s = t.str;
        return true;
    case Token::List: {
        v->kind = Value::List;
        for (const Token& item : t.items) {
            double d = 0;
            int64_t i = 0;
            if (item.kind != Token::Word || item.hasString)
                return Fail(e, item, "a list holds numbers");
            if (ParseInteger(item.text, &i)) {
                d = double(i);
            } else if (ParseNumber(item.text, &d)) {
                v->listIntegers = false;
            } else {
                return Fail(e, item, "a list holds numbers, not '" + item.text + "'");
            }
            v->list.push_back(d);
        }
        return true;
    }
    case Token::Record:
        if (t.text == "logfontw" || t.text == "logfonta")
            return LogFont(t, t.text == "logfontw", v, e);
        return Fail(e, t, "unknown record '" + t.text + "' (records: logfontw{...}, logfonta{...})");
    case Token::Equals:
    case Token::Arrow:
        return Fail(e, t,
                    "expected a value, found '" + std::string(t.kind == Token::Arrow ? "=>" : "=") + "'");
    case Token::Word:
        break;
    }
    const std::string& w = t.text;
    if (t.hasString && !(w == "file:" || w == "bmp:"))
        return Fail(e, t, "a quoted string follows '" + w + "' without a space");
    // Numbers first: most arguments are, and no other word reads as one.
    if (ParseInteger(w, &v->i)) {
        v->kind = Value::Int;
        v->d = double(v->i);
        return true;
    }
    if (ParseNonInteger(w, &v->d)) {
        v->kind = Value::Number;
        return true;
    }
    if (w == "*") {
        v->kind = Value::Star;
        return true;
    }
    if (w == "null" || w == "empty") {
        v->kind = w == "null" ? Value::Null : Value::Empty;
        return true;
    }
    if (w == "true" || w == "false") {
        v->kind = Value::Bool;
        v->i = w == "true" ? -1 : 0;
        return true;
    }
    int32_t constant = 0;
    if (LookupConstant(w, &constant)) {
        v->kind = Value::Int;
        v->i = constant;
        v->d = constant;
        return true;
    }
    const size_t colon = w.find(':');
    if (colon != std::string::npos) {
        const std::string kind = w.substr(0, colon);
        const std::string rest = w.substr(colon + 1);
        std::string why;
        if (kind == "hex") {
            std::vector<uint8_t> bytes;
            int half = -1;
            for (char c : rest) {
                if (c == '_')
                    continue;
                int h = -1;
                if (c >= '0' && c <= '9')
                    h = c - '0';
                else if (c >= 'a' && c <= 'f')
                    h = c - 'a' + 10;
                else if (c >= 'A' && c <= 'F')
                    h = c - 'A' + 10;
                if (h < 0)
                    return Fail(e, t, "hex: takes hexadecimal digits (and _ between them)");
                if (half < 0) {
                    half = h;
                } else {
                    bytes.push_back(uint8_t(half * 16 + h));
                    half = -1;
                }
            }
            if (half >= 0)
                return Fail(e, t, "hex: needs an even number of digits");
            v->kind = Value::Bytes;
            v->bytes = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
            return true;
        }
        if (kind == "file" || kind == "bmp") {
            const std::string path = PathOf(t, colon + 1, folder);
            if (path.empty())
                return Fail(e, t, kind + ": needs a path");
            std::vector<uint8_t> bytes;
            if (!ReadFile(path, &bytes, &why))
                return Fail(e, t, why);
            if (kind == "bmp") {
                std::vector<uint8_t> dib;
                if (!DibFromBmp(bytes, &dib, &why))
                    return Fail(e, t, path + ": " + why);
                bytes.swap(dib);
            }
            v->kind = Value::Bytes;
            v->bytes = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
            return true;
        }
        if (kind == "zeros") {
            int64_t n = 0;
            if (!ParseInteger(rest, &n) || n < 0 || uint64_t(n) > kMaxBytes)
                return Fail(e, t, "zeros: takes a byte count from 0 to 268435456");
            v->kind = Value::Bytes;
            v->bytes = std::make_shared<const std::vector<uint8_t>>(size_t(n), uint8_t(0));
            return true;
        }
        v->kind = Value::Typed;
        int64_t n = 0;
        double d = 0;
        int32_t c = 0;
        if (kind == "r8" || kind == "r4") {
            if (!ParseNumber(rest, &d))
                return Fail(e, t, kind + ": takes a number");
            if (kind == "r4" && std::isfinite(d) && std::fabs(d) > double(std::numeric_limits<float>::max()))
                return Fail(e, t, "r4: the number is too large for a float");
            v->vt = kind == "r8" ? VT_R8 : VT_R4;
            v->d = d;
            return true;
        }
        if (kind == "i4" || kind == "i2" || kind == "ui1") {
            const bool isInt = ParseInteger(rest, &n);
            if (!isInt && LookupConstant(rest, &c))
                n = c;
            else if (!isInt)
                return Fail(e, t, kind + ": takes an integer");
            if (kind == "i4" && !FitsInt32Pattern(n))
                return Fail(e, t, "i4: takes a 32-bit integer");
            if (kind == "i2" && (n < -32768 || n > 0xFFFF))
                return Fail(e, t, "i2: takes a 16-bit integer");
            if (kind == "ui1" && (n < 0 || n > 255))
                return Fail(e, t, "ui1: takes 0 to 255");
            v->vt = kind == "i4" ? VT_I4 : kind == "i2" ? VT_I2 : VT_UI1;
            v->i = kind == "i4" ? int32_t(uint32_t(n)) : kind == "i2" ? int16_t(uint16_t(n)) : n;
            return true;
        }
        if (kind == "bool") {
            if (rest == "true" || rest == "false")
                n = rest == "true" ? -1 : 0;
            else if (!ParseInteger(rest, &n) || n < -32768 || n > 32767)
                return Fail(e, t, "bool: takes true, false or a 16-bit integer");
            v->vt = VT_BOOL;
            v->i = n;
            return true;
        }
        if (kind == "date") {
            if (!DateValue(rest, &d))
                return Fail(e, t, "date: takes YYYY-MM-DD, YYYY-MM-DDTHH:MM:SS or a DATE number");
            v->vt = VT_DATE;
            v->d = d;
            return true;
        }
        if (kind == "unk" || kind == "disp") {
            if (rest != "null" && !IsIdentifier(rest))
                return Fail(e, t, kind + ": takes the name of an object, or null");
            v->vt = kind == "unk" ? VT_UNKNOWN : VT_DISPATCH;
            v->name = rest;
            return true;
        }
        return Fail(
            e, t,
            "unknown prefix '" + kind +
                ":' (typed values: r8: r4: i4: i2: ui1: bool: date: unk: disp:; binary: hex: file: bmp: "
                "zeros:)");
    }
    if (IsIdentifier(w)) {
        v->kind = Value::Name;
        v->name = w;
        return true;
    }
    return Fail(e, t, "expected a value, found '" + w + "'");
}

} // namespace kvsave
