// Fonts, text, links and notes of Document.
#include "document.h"

#include "pdf_text_util.h"

#include <cmath>
#include <cstdio>

namespace dynapdf {

namespace {

// Upper bound on one writeText call, 1,048,576 UTF-16 units. The length comes from the caller, so
// the text needs no terminator.
constexpr int32_t kMaxTextUnits = 1 << 20;

// Takes two opposite corners, not a corner and a size, so callers add the width and height
// themselves.
QPDFObjectHandle rectArray(double x0, double y0, double x1, double y1) {
    return QPDFObjectHandle::newArray(
        {QPDFObjectHandle::newReal(formatNumber(x0)), QPDFObjectHandle::newReal(formatNumber(y0)),
         QPDFObjectHandle::newReal(formatNumber(x1)), QPDFObjectHandle::newReal(formatNumber(y1))});
}

// A URI is 7-bit ASCII: bytes outside the printable range are percent-encoded.
std::string encodeUri(const std::string& utf8) {
    // Works on UTF-8 bytes, so a space becomes %20 and é (C3 A9) becomes %C3%A9. A percent sign is
    // itself printable and passes through, which leaves escapes already in the input as they are.
    // The loop variable is unsigned so that bytes from 0x80 up compare as large values and index
    // the digits correctly.
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : utf8) {
        if (c <= 0x20 || c >= 0x7F) {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

// One byte of a glyph code in a literal string: the bytes as they are (half the size of hex),
// with the delimiters and the backslash escaped, and the line ends too, which a reader would
// otherwise turn into a single LF.
void appendLiteralByte(std::string& out, uint8_t b) {
    switch (b) {
    case '(':
    case ')':
    case '\\':
        out += '\\';
        out += char(b);
        break;
    case '\r':
        out += "\\r";
        break;
    case '\n':
        out += "\\n";
        break;
    default:
        out += char(b);
    }
}

} // namespace

// Selects the face and size that later writeText calls use and returns the font id. A failure at
// any step returns before the members are assigned, so the previous font, size and underline stay
// in force.
int32_t Document::setFont(const char16_t* face, int32_t style, double size, int32_t embed, int32_t codePage) {
    if (!face || !isSaneNumber(size) || size <= 0 || size > 10000 || (embed != 0 && embed != 1) ||
        codePage != DYNAPDF_CP_UNICODE || (style & ~0xF07) != 0)
        return DYNAPDF_E_ARGUMENT;
    int64_t n = boundedLength16(face, 255);
    if (n <= 0)
        return DYNAPDF_E_ARGUMENT;
    if (file_ == FileState::Closed)
        return DYNAPDF_E_STATE;
    bool italic = (style & 1) != 0;
    // Bold comes from its own bit or from a weight of 6 or more in bits 8 to 11: 0x700 gives 7 and
    // is bold, 0x400 gives 4 and is not.
    bool bold = (style & 2) != 0 || ((style >> 8) & 0xF) >= 6;
    int32_t id = fonts_.select(utf16ToUtf8(face, size_t(n)), bold, italic);
    if (id < 0)
        return id;
    wanted_.font = id;
    wanted_.fontSize = size;
    underline_ = (style & DYNAPDF_FS_UNDERLINE) != 0;
    return id;
}

// Changes underlining for later text; the face and size chosen by setFont stay.
int32_t Document::changeFontStyle(int32_t style) {
    if ((style & ~0xF07) != 0)
        return DYNAPDF_E_ARGUMENT;
    underline_ = (style & DYNAPDF_FS_UNDERLINE) != 0;
    return 0;
}

int32_t Document::setFontOrigin(int32_t origin) {
    if (origin != DYNAPDF_ORIGIN_TOP && origin != DYNAPDF_ORIGIN_BASELINE)
        return DYNAPDF_E_ARGUMENT;
    fontOrigin_ = origin;
    return 0;
}

void Document::writeText(ContentTarget& t, double x, double y, const TextLayout& layout) {
    std::string& o = t.text;
    GraphicsState& c = t.current;
    const double size = wanted_.fontSize;
    o += "BT\n";
    appendOperand(o, x);
    appendOperand(o, y);
    o += "Td\n";
    // Positions are kept in thousandths of the font size from the text's start; the viewer
    // advances by the /W widths, and a TJ adjustment makes up any difference to the shaped
    // position (kerning, marks, ligature spacing).
    double pen = 0;
    size_t i = 0;
    while (i < layout.glyphs.size()) {
        const LaidGlyph& first = layout.glyphs[i];
        FontFace& face = fonts_.face(first.face);
        if (c.font != first.face || c.fontSize != size) {
            o += face.resourceName;
            o += ' ';
            appendOperand(o, size);
            o += "Tf\n";
            c.font = first.face;
            c.fontSize = size;
        }
        if (!face.object.isInitialized())
            face.object = pdf_.makeIndirectObject(QPDFObjectHandle::newDictionary());
        t.use("/Font", face.resourceName, face.object);
        double rise = first.y * size / 1000.0;
        if (std::fabs(rise - c.textRise) > 1e-4) {
            appendOperand(o, rise);
            o += "Ts\n";
            c.textRise = rise;
        }
        std::string run;
        bool adjusted = false;
        bool inString = false;
        size_t j = i;
        for (; j < layout.glyphs.size(); ++j) {
            const LaidGlyph& g = layout.glyphs[j];
            if (g.face != first.face || std::fabs(g.y * size / 1000.0 - c.textRise) > 1e-4)
                break;
            double adjust = g.x - pen;
            if (std::fabs(adjust) >= 0.005) {
                double written = std::nearbyint(adjust * 100.0) / 100.0;
                if (inString) {
                    run += ") ";
                    inString = false;
                }
                appendOperand(run, -written);
                pen += written;
                adjusted = true;
            }
            if (!inString) {
                run += '(';
                inString = true;
            }
            appendLiteralByte(run, uint8_t(g.gid >> 8));
            appendLiteralByte(run, uint8_t(g.gid));
            pen += face.advance1000(g.gid);
        }
        if (inString)
            run += ')';
        if (adjusted) {
            o += '[';
            o += run;
            o += "] TJ\n";
        } else {
            o += run;
            o += " Tj\n";
        }
        i = j;
    }
    if (c.textRise != 0) {
        o += "0 Ts\n";
        c.textRise = 0;
    }
    o += "ET\n";
}

int32_t Document::writeText(double x, double y, const char16_t* text, int32_t length) {
    if (!isSaneNumber(x) || !isSaneNumber(y) || length < 0 || length > kMaxTextUnits || (!text && length > 0))
        return DYNAPDF_E_ARGUMENT;
    ContentTarget* t = target();
    if (!t || pathOpen_ || wanted_.font < 0)
        return DYNAPDF_E_STATE;
    if (length == 0)
        return 0;
    std::u32string chars = utf16ToUtf32(text, size_t(length));
    const bool complex = (gstateFlags_ & DYNAPDF_GSF_COMPLEX_SCRIPT) != 0;
    TextLayout layout = fonts_.layout(wanted_.font, chars, complex);
    FontFace& primary = fonts_.face(wanted_.font);
    const double size = wanted_.fontSize;
    double baseline = fontOrigin_ == DYNAPDF_ORIGIN_BASELINE ? y : y - primary.ascent * size / 1000.0;
    limitContent(*t);
    sync(*t, kFill | kGs);
    if (!layout.glyphs.empty())
        writeText(*t, x, baseline, layout);
    if (underline_ && layout.advance > 0) {
        double thickness = primary.underlineThickness * size / 1000.0;
        double centre = baseline + primary.underlinePosition * size / 1000.0;
        std::string& o = t->text;
        appendOperand(o, x);
        appendOperand(o, centre - thickness / 2);
        appendOperand(o, layout.advance * size / 1000.0);
        appendOperand(o, thickness);
        o += "re\nf\n";
    }
    return 0;
}

// ------------------------------------------------------------------------------------------
// Links and notes

int32_t Document::webLink(double x, double y, double w, double h, const char16_t* uri) {
    if (!uri || !isSaneNumber(x) || !isSaneNumber(y) || !isSaneNumber(w) || !isSaneNumber(h) || w < 0 ||
        h < 0)
        return DYNAPDF_E_ARGUMENT;
    int64_t n = boundedLength16(uri, 65535);
    if (n <= 0)
        return DYNAPDF_E_ARGUMENT;
    if (!page_ || pattern_)
        return DYNAPDF_E_STATE;
    QPDFObjectHandle action = QPDFObjectHandle::newDictionary();
    action.replaceKey("/S", QPDFObjectHandle::newName("/URI"));
    action.replaceKey("/URI", QPDFObjectHandle::newString(encodeUri(utf16ToUtf8(uri, size_t(n)))));
    QPDFObjectHandle annot = QPDFObjectHandle::newDictionary();
    annot.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
    annot.replaceKey("/Subtype", QPDFObjectHandle::newName("/Link"));
    annot.replaceKey("/Rect", rectArray(x, y, x + w, y + h));
    // A border width of zero keeps viewers from drawing their default frame around the link.
    annot.replaceKey("/Border", QPDFObjectHandle::parse("[0 0 0]"));
    annot.replaceKey("/F", QPDFObjectHandle::newInteger(4)); // print
    annot.replaceKey("/A", action);
    page_->annotations.push_back(pdf_.makeIndirectObject(annot));
    return int32_t(page_->annotations.size() - 1);
}

int32_t Document::fileLink(double x, double y, double w, double h, const char16_t* file) {
    if (!file || !isSaneNumber(x) || !isSaneNumber(y) || !isSaneNumber(w) || !isSaneNumber(h) || w < 0 ||
        h < 0)
        return DYNAPDF_E_ARGUMENT;
    int64_t n = boundedLength16(file, 65535);
    if (n <= 0)
        return DYNAPDF_E_ARGUMENT;
    if (!page_ || pattern_)
        return DYNAPDF_E_STATE;
    // File specifications separate folders with "/" whatever the platform.
    std::string path = utf16ToUtf8(file, size_t(n));
    // Replacing single bytes cannot damage UTF-8, whose multi-byte sequences contain no byte below
    // 0x80.
    for (char& c : path)
        if (c == '\\')
            c = '/';
    QPDFObjectHandle spec = QPDFObjectHandle::newDictionary();
    spec.replaceKey("/Type", QPDFObjectHandle::newName("/Filespec"));
    // /F carries an ASCII fallback beside the Unicode name in /UF. Every non-ASCII byte turns into
    // an underscore, so é becomes two of them.
    std::string ascii;
    for (unsigned char c : path)
        ascii += c < 0x80 ? char(c) : '_';
    spec.replaceKey("/F", QPDFObjectHandle::newString(ascii));
    spec.replaceKey("/UF", QPDFObjectHandle::newString(pdfTextString(path)));
    QPDFObjectHandle action = QPDFObjectHandle::newDictionary();
    action.replaceKey("/S", QPDFObjectHandle::newName("/Launch"));
    action.replaceKey("/F", spec);
    QPDFObjectHandle annot = QPDFObjectHandle::newDictionary();
    annot.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
    annot.replaceKey("/Subtype", QPDFObjectHandle::newName("/Link"));
    annot.replaceKey("/Rect", rectArray(x, y, x + w, y + h));
    annot.replaceKey("/Border", QPDFObjectHandle::parse("[0 0 0]"));
    annot.replaceKey("/F", QPDFObjectHandle::newInteger(4));
    annot.replaceKey("/A", action);
    QPDFObjectHandle object = pdf_.makeIndirectObject(annot);
    // The page list and fileLinks_ hold the same indirect object, so a change made through one is
    // seen through the other.
    fileLinks_.push_back(object);
    page_->annotations.push_back(object);
    return int32_t(page_->annotations.size() - 1);
}

// Adds a note and, when both w and h are positive, its pop-up. Author and text may be empty but
// not null.
int32_t Document::textAnnot(double x, double y, double w, double h, const char16_t* author,
                            const char16_t* text, int32_t icon, int32_t open) {
    if (!author || !text || !isSaneNumber(x) || !isSaneNumber(y) || !isSaneNumber(w) || !isSaneNumber(h) ||
        w < 0 || h < 0 || icon < DYNAPDF_ICON_COMMENT || icon > DYNAPDF_ICON_PARAGRAPH ||
        (open != 0 && open != 1))
        return DYNAPDF_E_ARGUMENT;
    int64_t na = boundedLength16(author, 65535), nt = boundedLength16(text, 1 << 20);
    if (na < 0 || nt < 0)
        return DYNAPDF_E_ARGUMENT;
    if (!page_ || pattern_)
        return DYNAPDF_E_STATE;
    // icon indexes this table directly, so the order must follow the DYNAPDF_ICON values and the
    // range check above must match its size.
    static const char* iconNames[] = {"/Comment",      "/Help", "/Insert",   "/Key",
                                      "/NewParagraph", "/Note", "/Paragraph"};
    // The note's icon is 18 units square with its lower-left corner at (x, y); the pop-up
    // window that shows the text is width x height beside it.
    const double side = 18;
    // The 17-unit square starts at 0.5 and has a 1-unit outline, so its painted edge fills the
    // 18-unit box exactly without being clipped.
    static const char* iconDrawing =
        "0.8 0.6 0 RG 1 0.9 0.3 rg 1 w\n0.5 0.5 17 17 re\nB\n"
        "0.3 0.2 0 RG 1 w\n4 13 m\n14 13 l\n4 9.5 m\n14 9.5 l\n4 6 m\n11 6 l\nS\n";
    QPDFObjectHandle appearance = QPDFObjectHandle::newStream(&pdf_, iconDrawing);
    QPDFObjectHandle apDict = appearance.getDict();
    apDict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    apDict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    apDict.replaceKey("/BBox", rectArray(0, 0, side, side));
    apDict.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
    QPDFObjectHandle ap = QPDFObjectHandle::newDictionary();
    ap.replaceKey("/N", appearance);

    QPDFObjectHandle annot = QPDFObjectHandle::newDictionary();
    annot.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
    annot.replaceKey("/Subtype", QPDFObjectHandle::newName("/Text"));
    annot.replaceKey("/Rect", rectArray(x, y, x + side, y + side));
    annot.replaceKey("/Contents", QPDFObjectHandle::newString(pdfTextString(utf16ToUtf8(text, size_t(nt)))));
    annot.replaceKey("/T", QPDFObjectHandle::newString(pdfTextString(utf16ToUtf8(author, size_t(na)))));
    annot.replaceKey("/Name", QPDFObjectHandle::newName(iconNames[icon]));
    annot.replaceKey("/Open", QPDFObjectHandle::newBool(open == 1));
    annot.replaceKey("/F", QPDFObjectHandle::newInteger(4 | 8 | 16)); // print, no zoom, no rotation
    annot.replaceKey("/AP", ap);
    // The note becomes indirect before the pop-up is built, because the two refer to each other
    // through /Parent and /Popup.
    QPDFObjectHandle note = pdf_.makeIndirectObject(annot);
    page_->annotations.push_back(note);
    // Taken before the pop-up is appended, so the caller gets the note's index. A pop-up uses an
    // index of its own, and the next annotation's handle is then two higher.
    int32_t handle = int32_t(page_->annotations.size() - 1);
    if (w > 0 && h > 0) {
        QPDFObjectHandle popup = QPDFObjectHandle::newDictionary();
        popup.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
        popup.replaceKey("/Subtype", QPDFObjectHandle::newName("/Popup"));
        // The pop-up sits to the right of the icon with their top edges level: x 100, y 500, w 200
        // and h 80 give the corners (118, 438) and (318, 518).
        popup.replaceKey("/Rect", rectArray(x + side, y + side - h, x + side + w, y + side));
        popup.replaceKey("/Parent", note);
        popup.replaceKey("/Open", QPDFObjectHandle::newBool(open == 1));
        popup.replaceKey("/F", QPDFObjectHandle::newInteger(4));
        QPDFObjectHandle popupObject = pdf_.makeIndirectObject(popup);
        note.replaceKey("/Popup", popupObject);
        page_->annotations.push_back(popupObject);
    }
    return handle;
}

} // namespace dynapdf
