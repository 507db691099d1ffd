// The recording stand-in for the PDF library. Test code: it may use the C library and POSIX.
#include "recorder.h"

#include <dynapdf.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>

namespace dynapdf_recorder {
namespace {

// Records calls to the PDF library's C functions as text lines, so that a test can compare what
// was called, with which arguments and in which order. Each library function builds its line with
// Line and then returns a value: one forced through SetResult if there is one, otherwise usually 0
// or the next handle number. Everything is kept in the single State object behind S(), which the
// test reads and sets through the functions of the dynapdf_recorder namespace. Creating and
// closing a document also touch a real file, whose size the test chooses beforehand with
// SetOutputSize. Call Reset between tests, since the state lasts as long as the process.
struct State {
    std::vector<std::string> calls;
    // Forced return values by function name. They stay in force until ClearResult or Reset.
    std::map<std::string, int32_t> results;
    // The last handle number given out, counted separately for each function name.
    std::map<std::string, int32_t> counters;
    size_t outputSize = 0;
    // Set by pdfCreateNewREDE and still kept after pdfCloseFile, so a test can find the finished
    // file.
    std::string createdPath;
    // Addresses handed out by pdfNewPDF and not yet deleted. pdfDeletePDF frees only what it finds
    // here.
    std::set<DynaPdfInstance*> instances;
};

// The object is built on first use and shared by all callers. Its containers have no lock, so
// calls must not overlap on several threads.
State& S() {
    static State state;
    return state;
}

// Converts UTF-16 to UTF-8. A negative length reads up to the terminating zero; otherwise exactly
// length units are read, embedded zeros included. The text must not be null, so callers test for
// that first.
std::string Utf8(const char16_t* text, int32_t length = -1) {
    std::string out;
    for (int32_t i = 0; length < 0 ? text[i] != 0 : i < length; ++i) {
        uint32_t c = text[i];
        // Looks for a high surrogate followed by a low one. The length test keeps the look-ahead
        // inside counted text; in terminated text the next unit is at worst the terminator. An
        // unpaired surrogate is not dropped but goes through the three-byte branch: D800 becomes
        // ED A0 80.
        if (c >= 0xD800 && c < 0xDC00 && (length < 0 || i + 1 < length) && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            // For D83D DE00 this is 10000 + (3D << 10) + 200 = 1F600, all in hexadecimal, which
            // the last branch writes as F0 9F 98 80.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            // The low half has been used; without this step it would be written again as a
            // character of its own.
            ++i;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            // Two bytes, five bits and six bits: U+00E9 becomes C3 A9.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // Three bytes, with four, six and six bits: U+20AC becomes E2 82 AC.
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string FilePath(const char16_t* path) {
    std::string p = Utf8(path);
    for (char& c : p) {
        if (c == '\\') {
            c = '/';
        }
    }
    return p;
}

// Builds the text of one call. The argument methods return the object itself so that they can be
// chained, and nothing is recorded until Done: Line("pdfMoveTo").D(1).D(2.5).Done() adds
// "pdfMoveTo(1, 2.5)".
class Line {
public:
    explicit Line(const char* name) : text_(name) { text_ += '('; }
    Line& I(int64_t v) { return Arg(std::to_string(v)); }
    Line& D(double v) { return Arg(FormatDouble(v)); }
    Line& F(float v) { return Arg(FormatFloat(v)); }
    // Pads to at least six hexadecimal digits, so 255 gives 0x0000FF. A value with bits in the top
    // byte gives up to eight digits, which still fits the buffer.
    Line& C(uint32_t v) {
        char buffer[16];
        std::snprintf(buffer, sizeof(buffer), "0x%06X", v);
        return Arg(buffer);
    }
    // A null pointer is written as null without quotes, which keeps it apart from an empty string,
    // written as two quotes.
    Line& W(const char16_t* v, int32_t length = -1) {
        return Arg(v == nullptr ? std::string("null") : '"' + Utf8(v, length) + '"');
    }
    Line& A(const char* v) { return Arg(v == nullptr ? std::string("null") : '"' + std::string(v) + '"'); }
    // Records only whether the pointer is null, since an address would differ from run to run and
    // could not be compared.
    Line& P(const void* v) { return Arg(v == nullptr ? "null" : "ptr"); }
    // Writes length and hash instead of the data. For a null pointer the length is ignored and
    // nothing is read.
    Line& Bytes(const void* v, size_t length) {
        return Arg(v == nullptr ? std::string("null") : "bytes(" + HashBytes(v, length) + ")");
    }
    Line& Arg(const std::string& v) {
        if (!first_) {
            text_ += ", ";
        }
        first_ = false;
        text_ += v;
        return *this;
    }
    // The closing parenthesis goes into the recorded copy, not into text_. A second Done on the
    // same object would record the call twice.
    void Done() { S().calls.push_back(text_ + ')'); }

private:
    std::string text_;
    bool first_ = true;
};

// The empty optional means that nothing is forced, which differs from a forced 0. Handle and
// pdfNewPDF depend on that difference.
std::optional<int32_t> Override(const char* name) {
    auto it = S().results.find(name);
    if (it == S().results.end()) {
        return std::nullopt;
    }
    return it->second;
}

// For functions that return a status: 0 unless a test forces another value.
int32_t Result(const char* name) {
    return Override(name).value_or(0);
}

// For functions that return a handle. The counter starts at 0 and is raised first, so a function's
// handles run 1, 2, 3, and two different functions can both return 1. A forced value leaves the
// counter alone: after handle 1, a forced -1 and ClearResult, the next handle is 2.
int32_t Handle(const char* name) {
    if (auto v = Override(name)) {
        return *v;
    }
    return ++S().counters[name];
}

// Writes the members in a fixed order, size and reserved words included. Expected texts in tests
// depend on this order and on the ", " separators.
std::string ExtGStateText(const DynaPdfExtGState* gs) {
    if (gs == nullptr) {
        return "null";
    }
    std::string t = "{" + std::to_string(gs->size) + ", " + std::to_string(gs->blendMode) + ", " +
                    FormatFloat(gs->lineWidth) + ", " + std::to_string(gs->lineCap) + ", " +
                    std::to_string(gs->lineJoin) + ", " + FormatFloat(gs->miterLimit) + ", " +
                    FormatFloat(gs->flatness) + ", " + std::to_string(gs->overprint) + ", " +
                    FormatFloat(gs->strokeAlpha) + ", " + FormatFloat(gs->fillAlpha) + ", " +
                    std::to_string(gs->alphaIsShape) + ", " + std::to_string(gs->textKnockout) + ", " +
                    FormatFloat(gs->smoothness) + ", " + std::to_string(gs->strokeAdjust) + ", " +
                    std::to_string(gs->reserved[0]) + ", " + std::to_string(gs->reserved[1]) + "}";
    return t;
}

std::string RawImageText(const DynaPdfRawImage* image) {
    if (image == nullptr) {
        return "null";
    }
    // Reads bufferSize bytes, so the buffer must hold at least that many. With a null buffer the
    // size is still written further on, as its own item.
    std::string data =
        image->buffer == nullptr ? "null" : "bytes(" + HashBytes(image->buffer, image->bufferSize) + ")";
    return "{" + std::to_string(image->size) + ", " + std::to_string(image->reserved0) + ", " + data + ", " +
           std::to_string(image->bufferSize) + ", " + std::to_string(image->bitsPerComponent) + ", " +
           std::to_string(image->numComponents) + ", " + std::to_string(image->colorSpaceKind) + ", " +
           std::to_string(image->colorSpaceHandle) + ", " + std::to_string(image->stride) + ", " +
           std::to_string(image->reserved1[0]) + ", " + std::to_string(image->reserved1[1]) + ", " +
           std::to_string(image->reserved1[2]) + ", " + std::to_string(image->width) + ", " +
           std::to_string(image->height) + ", " + std::to_string(image->reserved2) + "}";
}

// Bytes of DIB rows of a raw image: padded to 4 bytes per row.
size_t DibBytes(int32_t bitsPerPixel, int32_t width, int32_t height) {
    // Zero makes the caller hash nothing, so a degenerate image never causes its bits to be read.
    if (bitsPerPixel <= 0 || width <= 0 || height == 0) {
        return 0;
    }
    // Rounds the row's bits up to whole 32-bit words: 24 bits by 5 pixels is 120 bits, (120 + 31)
    // / 32 = 4 words, 16 bytes.
    const size_t stride = ((size_t(bitsPerPixel) * size_t(width) + 31) / 32) * 4;
    // A negative height marks a top-down DIB with the same number of rows. It is widened before
    // the sign change because the smallest int32_t has no positive counterpart.
    return stride * size_t(height < 0 ? -int64_t(height) : height);
}

} // namespace

// Returns the live list, not a copy: later library calls extend it, and Clear or Reset empties it.
const std::vector<std::string>& Calls() {
    return S().calls;
}
// Drops only the recorded lines. Forced results stay and handle numbers go on counting, unlike
// after Reset.
void Clear() {
    S().calls.clear();
}
// Leaves the set of instances alone, so an instance created before the reset can still be freed by
// pdfDeletePDF and still counts in LiveInstances.
void Reset() {
    State& s = S();
    s.calls.clear();
    s.results.clear();
    s.counters.clear();
    s.outputSize = 0;
    s.createdPath.clear();
}
// The name is not checked; it must match the exact text that the library function passes to
// Result, Handle or Override.
void SetResult(const std::string& function, int32_t value) {
    S().results[function] = value;
}
void ClearResult(const std::string& function) {
    S().results.erase(function);
}
// Takes effect at the next pdfCloseFile; pdfCreateNewREDE makes an empty file whatever the size
// is.
void SetOutputSize(size_t bytes) {
    S().outputSize = bytes;
}
std::string CreatedPath() {
    return S().createdPath;
}
// Falls only through pdfDeletePDF. pdfFreePDF does not change it.
int LiveInstances() {
    return int(S().instances.size());
}

std::vector<unsigned char> OutputBytes(size_t bytes) {
    std::vector<unsigned char> out(bytes);
    for (size_t i = 0; i < bytes; ++i) {
        // The second term shifts the pattern by one every 251 bytes. Without it the bytes would
        // repeat every 256; with it byte 0 is 0 but byte 256 is (1792 + 1) & 0xFF = 1.
        out[i] = static_cast<unsigned char>((i * 7 + i / 251) & 0xFF);
    }
    return out;
}

// to_chars gives the shortest text that reads back as the same value, whatever the locale. It
// writes no terminator, so the string is cut at r.ptr.
std::string FormatDouble(double value) {
    char buffer[64];
    auto r = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, r.ptr);
}

// Needs its own overload: 0.1f gives "0.1" here, but widened to double it would give
// "0.10000000149011612".
std::string FormatFloat(float value) {
    char buffer[64];
    auto r = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, r.ptr);
}

// An FNV-1a hash with 32-bit wrap-around, written as length, colon and eight hexadecimal digits.
// Zero bytes give "0:811c9dc5", the unchanged start value, and the pointer is then not read.
std::string HashBytes(const void* bytes, size_t length) {
    uint32_t h = 2166136261u;
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < length; ++i) {
        h = (h ^ p[i]) * 16777619u;
    }
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%zu:%08x", length, h);
    return buffer;
}

} // namespace dynapdf_recorder

using namespace dynapdf_recorder;

extern "C" {

DynaPdfInstance* pdfNewPDF(void) {
    Line("pdfNewPDF").Done();
    // Only a forced 0 has an effect here, giving a null instance. Other forced values are ignored,
    // since a number cannot serve as an address that is later deleted.
    if (auto v = Override("pdfNewPDF"); v && *v == 0) {
        return nullptr;
    }
    // An instance is any unique address; the recorder keeps no state per instance.
    auto* instance = reinterpret_cast<DynaPdfInstance*>(new char(0));
    S().instances.insert(instance);
    return instance;
}

int32_t pdfCreateNewREDE(DynaPdfInstance*, const DynaPdfWChar* path) {
    Line("pdfCreateNewREDE").W(path).Done();
    const int32_t r = Result("pdfCreateNewREDE");
    // With a forced negative result no file is made and the path of an earlier document stays.
    // Otherwise the file exists, empty, from this point on; a failure to open it does not change
    // the result.
    if (r >= 0 && path != nullptr) {
        S().createdPath = FilePath(path);
        if (FILE* f = std::fopen(S().createdPath.c_str(), "wb")) {
            std::fclose(f);
        }
    }
    return r;
}

int32_t pdfSetPDFVersion(DynaPdfInstance*, int32_t version) {
    Line("pdfSetPDFVersion").I(version).Done();
    return Result("pdfSetPDFVersion");
}

// Finishes the file named by the last successful pdfCreateNewREDE. A negative result removes it;
// otherwise it is rewritten with outputSize bytes of the OutputBytes pattern, so a test can
// compare the content with the same call.
int32_t pdfCloseFile(DynaPdfInstance*) {
    Line("pdfCloseFile").Done();
    const int32_t r = Result("pdfCloseFile");
    const std::string& path = S().createdPath;
    if (!path.empty()) {
        if (r < 0) {
            std::remove(path.c_str());
        } else if (FILE* f = std::fopen(path.c_str(), "wb")) {
            const std::vector<unsigned char> bytes = OutputBytes(S().outputSize);
            // With size 0 the file is still created or emptied by the open; only the write is
            // skipped.
            if (!bytes.empty()) {
                std::fwrite(bytes.data(), 1, bytes.size(), f);
            }
            std::fclose(f);
        }
    }
    return r;
}

// Only records the call: the instance stays live and the file stays as it is.
int32_t pdfFreePDF(DynaPdfInstance*) {
    Line("pdfFreePDF").Done();
    return Result("pdfFreePDF");
}

void pdfDeletePDF(DynaPdfInstance* pdf) {
    Line("pdfDeletePDF").Done();
    // erase returns 0 for null, for an address already deleted and for one that pdfNewPDF did not
    // give out, so nothing is freed then. The cast goes back to char, the type that was allocated.
    if (S().instances.erase(pdf) != 0) {
        delete reinterpret_cast<char*>(pdf);
    }
}

int32_t pdfSetResolution(DynaPdfInstance*, int32_t dpi) {
    Line("pdfSetResolution").I(dpi).Done();
    return Result("pdfSetResolution");
}

int32_t pdfSetColorSpace(DynaPdfInstance*, int32_t space) {
    Line("pdfSetColorSpace").I(space).Done();
    return Result("pdfSetColorSpace");
}

int32_t pdfSetDocInfoW(DynaPdfInstance*, int32_t key, const DynaPdfWChar* value) {
    Line("pdfSetDocInfoW").I(key).W(value).Done();
    return Result("pdfSetDocInfoW");
}

int32_t pdfAddOutputIntentW(DynaPdfInstance*, const DynaPdfWChar* iccPath) {
    Line("pdfAddOutputIntentW").W(iccPath).Done();
    return Result("pdfAddOutputIntentW");
}

int32_t pdfCreateOCGA(DynaPdfInstance*, const char* name, int32_t on, int32_t printable, int32_t intent) {
    Line("pdfCreateOCGA").A(name).I(on).I(printable).I(intent).Done();
    return Handle("pdfCreateOCGA");
}

int32_t pdfSetPageCoords(DynaPdfInstance*, int32_t coords) {
    Line("pdfSetPageCoords").I(coords).Done();
    return Result("pdfSetPageCoords");
}

// Without a forced value the result is the number of pages appended since the last Reset, starting
// at 1.
int32_t pdfAppend(DynaPdfInstance*) {
    Line("pdfAppend").Done();
    return Handle("pdfAppend");
}

int32_t pdfSetUserUnit(DynaPdfInstance*, float unit) {
    Line("pdfSetUserUnit").F(unit).Done();
    return Result("pdfSetUserUnit");
}

int32_t pdfSetBBox(DynaPdfInstance*, int32_t box, double x0, double y0, double x1, double y1) {
    Line("pdfSetBBox").I(box).D(x0).D(y0).D(x1).D(y1).Done();
    return Result("pdfSetBBox");
}

int32_t pdfEndPage(DynaPdfInstance*) {
    Line("pdfEndPage").Done();
    return Result("pdfEndPage");
}

int32_t pdfBeginLayer(DynaPdfInstance*, int32_t ocg) {
    Line("pdfBeginLayer").I(ocg).Done();
    return Result("pdfBeginLayer");
}

int32_t pdfEndLayer(DynaPdfInstance*) {
    Line("pdfEndLayer").Done();
    return Result("pdfEndLayer");
}

int32_t pdfSetStrokeColor(DynaPdfInstance*, uint32_t color) {
    Line("pdfSetStrokeColor").C(color).Done();
    return Result("pdfSetStrokeColor");
}

int32_t pdfSetFillColor(DynaPdfInstance*, uint32_t color) {
    Line("pdfSetFillColor").C(color).Done();
    return Result("pdfSetFillColor");
}

int32_t pdfSetLineWidth(DynaPdfInstance*, double width) {
    Line("pdfSetLineWidth").D(width).Done();
    return Result("pdfSetLineWidth");
}

int32_t pdfSetLineCapStyle(DynaPdfInstance*, int32_t cap) {
    Line("pdfSetLineCapStyle").I(cap).Done();
    return Result("pdfSetLineCapStyle");
}

int32_t pdfSetLineJoinStyle(DynaPdfInstance*, int32_t join) {
    Line("pdfSetLineJoinStyle").I(join).Done();
    return Result("pdfSetLineJoinStyle");
}

int32_t pdfSetLineDashPattern(DynaPdfInstance*, const char* dash, int32_t phase) {
    Line("pdfSetLineDashPattern").A(dash).I(phase).Done();
    return Result("pdfSetLineDashPattern");
}

// Fills the record as the library does: Normal blend, opaque, every other member not set (-1).
int32_t pdfInitExtGState(DynaPdfExtGState* gs) {
    // Records the pointer only, because the record's content may be uninitialized before this
    // call.
    Line("pdfInitExtGState").P(gs).Done();
    if (gs != nullptr) {
        // Clears the reserved words too, so that ExtGStateText later writes them as 0 and not as
        // leftover memory.
        std::memset(gs, 0, sizeof(*gs));
        gs->size = sizeof(*gs);
        gs->blendMode = DYNAPDF_BLEND_NORMAL;
        gs->lineWidth = -1.0f;
        gs->lineCap = -1;
        gs->lineJoin = -1;
        gs->miterLimit = -1.0f;
        gs->flatness = -1.0f;
        gs->overprint = -1;
        gs->strokeAlpha = 1.0f;
        gs->fillAlpha = 1.0f;
        gs->alphaIsShape = -1;
        gs->textKnockout = -1;
        gs->smoothness = -1.0f;
        gs->strokeAdjust = -1;
    }
    return Result("pdfInitExtGState");
}

// The record is turned into text during the call, so changes the caller makes to it afterwards do
// not alter the recorded line.
int32_t pdfCreateExtGState(DynaPdfInstance*, const DynaPdfExtGState* gs) {
    Line("pdfCreateExtGState").Arg(ExtGStateText(gs)).Done();
    return Handle("pdfCreateExtGState");
}

int32_t pdfSetExtGState(DynaPdfInstance*, int32_t handle) {
    Line("pdfSetExtGState").I(handle).Done();
    return Result("pdfSetExtGState");
}

int32_t pdfSaveGraphicState(DynaPdfInstance*) {
    Line("pdfSaveGraphicState").Done();
    return Result("pdfSaveGraphicState");
}

int32_t pdfRestoreGraphicState(DynaPdfInstance*) {
    Line("pdfRestoreGraphicState").Done();
    return Result("pdfRestoreGraphicState");
}

int32_t pdfRotateCoords(DynaPdfInstance*, double degrees, double x, double y) {
    Line("pdfRotateCoords").D(degrees).D(x).D(y).Done();
    return Result("pdfRotateCoords");
}

int32_t pdfSetGStateFlags(DynaPdfInstance*, int32_t flags, int32_t replace) {
    Line("pdfSetGStateFlags").I(flags).I(replace).Done();
    return Result("pdfSetGStateFlags");
}

int32_t pdfMoveTo(DynaPdfInstance*, double x, double y) {
    Line("pdfMoveTo").D(x).D(y).Done();
    return Result("pdfMoveTo");
}

int32_t pdfLineTo(DynaPdfInstance*, double x, double y) {
    Line("pdfLineTo").D(x).D(y).Done();
    return Result("pdfLineTo");
}

int32_t pdfBezier_1_2_3(DynaPdfInstance*, double x1, double y1, double x2, double y2, double x3, double y3) {
    Line("pdfBezier_1_2_3").D(x1).D(y1).D(x2).D(y2).D(x3).D(y3).Done();
    return Result("pdfBezier_1_2_3");
}

int32_t pdfRectangle(DynaPdfInstance*, double x, double y, double width, double height, int32_t paint) {
    Line("pdfRectangle").D(x).D(y).D(width).D(height).I(paint).Done();
    return Result("pdfRectangle");
}

int32_t pdfSetDrawDirection(DynaPdfInstance*, int32_t direction) {
    Line("pdfSetDrawDirection").I(direction).Done();
    return Result("pdfSetDrawDirection");
}

int32_t pdfDrawArc(DynaPdfInstance*, double cx, double cy, double r, double start, double end) {
    Line("pdfDrawArc").D(cx).D(cy).D(r).D(start).D(end).Done();
    return Result("pdfDrawArc");
}

int32_t pdfClosePath(DynaPdfInstance*, int32_t paint) {
    Line("pdfClosePath").I(paint).Done();
    return Result("pdfClosePath");
}

int32_t pdfSetFontExW(DynaPdfInstance*, const DynaPdfWChar* face, int32_t style, double size, int32_t embed,
                      int32_t codePage) {
    Line("pdfSetFontExW").W(face).I(style).D(size).I(embed).I(codePage).Done();
    return Handle("pdfSetFontExW");
}

int32_t pdfChangeFontStyle(DynaPdfInstance*, int32_t style) {
    Line("pdfChangeFontStyle").I(style).Done();
    return Result("pdfChangeFontStyle");
}

int32_t pdfSetFontOrigin(DynaPdfInstance*, int32_t origin) {
    Line("pdfSetFontOrigin").I(origin).Done();
    return Result("pdfSetFontOrigin");
}

int32_t pdfWriteTextExW(DynaPdfInstance*, double x, double y, const DynaPdfWChar* text, int32_t length) {
    // The length is used to cut the text and is also recorded itself, so "ab" passed with -1 and
    // with 2 gives two different lines.
    Line("pdfWriteTextExW").D(x).D(y).W(text, length).I(length).Done();
    return Result("pdfWriteTextExW");
}

int32_t pdfWebLinkW(DynaPdfInstance*, double x, double y, double width, double height,
                    const DynaPdfWChar* uri) {
    Line("pdfWebLinkW").D(x).D(y).D(width).D(height).W(uri).Done();
    return Handle("pdfWebLinkW");
}

int32_t pdfFileLinkW(DynaPdfInstance*, double x, double y, double width, double height,
                     const DynaPdfWChar* file) {
    Line("pdfFileLinkW").D(x).D(y).D(width).D(height).W(file).Done();
    return Handle("pdfFileLinkW");
}

int32_t pdfTextAnnotW(DynaPdfInstance*, double x, double y, double width, double height,
                      const DynaPdfWChar* author, const DynaPdfWChar* text, int32_t icon, int32_t open) {
    Line("pdfTextAnnotW").D(x).D(y).D(width).D(height).W(author).W(text).I(icon).I(open).Done();
    return Handle("pdfTextAnnotW");
}

int32_t pdfSetCompressionFilter(DynaPdfInstance*, int32_t filter) {
    Line("pdfSetCompressionFilter").I(filter).Done();
    return Result("pdfSetCompressionFilter");
}

int32_t pdfSetUseTransparency(DynaPdfInstance*, int32_t use) {
    Line("pdfSetUseTransparency").I(use).Done();
    return Result("pdfSetUseTransparency");
}

int32_t pdfSetTransparentColor(DynaPdfInstance*, uint32_t color) {
    Line("pdfSetTransparentColor").C(color).Done();
    return Result("pdfSetTransparentColor");
}

int32_t pdfCreateIndexedColorSpace(DynaPdfInstance*, int32_t base, int32_t baseHandle, const uint8_t* rgb,
                                   int32_t count) {
    // Three bytes are hashed per palette entry, so a count of 2 reads 6 bytes. A zero or negative
    // count reads none; converted directly to size_t, a negative one would become huge.
    Line("pdfCreateIndexedColorSpace")
        .I(base)
        .I(baseHandle)
        .Bytes(rgb, count > 0 ? size_t(count) * 3 : 0)
        .I(count)
        .Done();
    return Handle("pdfCreateIndexedColorSpace");
}

int32_t pdfInsertRawImage(DynaPdfInstance*, const void* bits, int32_t bitsPerPixel, int32_t colors,
                          int32_t width, int32_t height, double x, double y, double scaleWidth,
                          double scaleHeight) {
    // The call carries no byte count, so it is derived from depth, width and height. The caller's
    // bits must cover the full padded rows.
    Line("pdfInsertRawImage")
        .Bytes(bits, DibBytes(bitsPerPixel, width, height))
        .I(bitsPerPixel)
        .I(colors)
        .I(width)
        .I(height)
        .D(x)
        .D(y)
        .D(scaleWidth)
        .D(scaleHeight)
        .Done();
    return Handle("pdfInsertRawImage");
}

int32_t pdfInsertRawImageEx(DynaPdfInstance*, double x, double y, double scaleWidth, double scaleHeight,
                            const DynaPdfRawImage* image) {
    // Hashes the pixel buffer during the call, so the caller may release it afterwards.
    Line("pdfInsertRawImageEx").D(x).D(y).D(scaleWidth).D(scaleHeight).Arg(RawImageText(image)).Done();
    return Handle("pdfInsertRawImageEx");
}

int32_t pdfSetColorMask(DynaPdfInstance*, int32_t image, const int32_t* ranges, int32_t count) {
    // A named object instead of one chain, because the ranges argument is built differently for
    // null and for an array.
    Line line("pdfSetColorMask");
    line.I(image);
    if (ranges == nullptr) {
        line.Arg("null");
    } else {
        std::string values = "{";
        // The array must hold count values. Values 1 and 2 with count 2 are written as {1, 2}; a
        // count of 0 or less gives {}.
        for (int32_t i = 0; i < count; ++i) {
            values += (i ? ", " : "") + std::to_string(ranges[i]);
        }
        line.Arg(values + "}");
    }
    line.I(count).Done();
    return Result("pdfSetColorMask");
}

int32_t pdfBeginPattern(DynaPdfInstance*, int32_t kind, int32_t paintType, double width, double height) {
    Line("pdfBeginPattern").I(kind).I(paintType).D(width).D(height).Done();
    // Numbered apart from other handles: the first pattern is 1 even if images or fonts have
    // already received 1.
    return Handle("pdfBeginPattern");
}

int32_t pdfEndPattern(DynaPdfInstance*) {
    Line("pdfEndPattern").Done();
    return Result("pdfEndPattern");
}

int32_t pdfApplyPattern(DynaPdfInstance*, int32_t handle, int32_t target, uint32_t color) {
    Line("pdfApplyPattern").I(handle).I(target).C(color).Done();
    return Result("pdfApplyPattern");
}

} // extern "C"
