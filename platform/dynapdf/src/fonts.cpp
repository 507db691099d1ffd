#include "fonts.h"

#include "dynapdf.h"
#include "pdf_text_util.h"

#include <fontconfig/fontconfig.h>
#include <fribidi.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>
#include <stdexcept>

namespace dynapdf {

namespace {

// fontconfig's global configuration is loaded once per process.
bool initFontconfig() {
    // Later calls return the stored result, so the check in select is cheap, and a failed start is
    // not tried again.
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = FcInit() == FcTrue; });
    return ok;
}

// Works byte by byte, so it suits case-insensitive matching of family names rather than general
// Unicode text. The cast matters because tolower has undefined behaviour for a negative char.
std::string lower(std::string s) {
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

double round2(double v) {
    return std::nearbyint(v * 100.0) / 100.0;
}

// True for all three Unicode mark categories. layoutComplex uses it to keep an accent in the same
// face as the character before it.
bool isMark(char32_t c) {
    hb_unicode_general_category_t gc = hb_unicode_general_category(hb_unicode_funcs_get_default(), c);
    return gc == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK ||
           gc == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK || gc == HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK;
}

// Covers 0x00 to 0x1F and 0x7F. Characters from 0x80 to 0x9F count as ordinary text here.
bool isControl(char32_t c) {
    return c < 0x20 || c == 0x7F;
}

// Scope guard for a FreeType library handle. A null lib means that FreeType did not start, and the
// destructor then has nothing to release.
struct FtLibrary {
    FT_Library lib = nullptr;
    FtLibrary() {
        if (FT_Init_FreeType(&lib) != 0)
            lib = nullptr;
    }
    ~FtLibrary() {
        if (lib)
            FT_Done_FreeType(lib);
    }
};

} // namespace

// ------------------------------------------------------------------------------------------
// FontFace

std::unique_ptr<FontFace> FontFace::load(const std::string& path, int index, std::string& error) {
    // Every early return below drops this object, and its destructor frees whichever HarfBuzz
    // handles have been made by then. Each of those returns also sets error.
    std::unique_ptr<FontFace> f(new FontFace());
    f->path = path;
    f->index = index;

    // FreeType is needed only while the metrics are read. The FT_Face must be closed before this
    // guard goes out of scope, since ending the library also ends its faces.
    FtLibrary ft;
    if (!ft.lib) {
        error = "FreeType cannot start";
        return nullptr;
    }
    FT_Face face = nullptr;
    if (FT_New_Face(ft.lib, path.c_str(), index, &face) != 0) {
        error = "cannot open font " + path;
        return nullptr;
    }
    FT_ULong glyfLength = 0;
    // With a null buffer and a length of zero FreeType only reports the size of the table.
    // Requiring a non-empty glyf table turns away OpenType fonts with CFF outlines, which could
    // not be embedded as the FontFile2 stream that writeObjects makes.
    bool trueType = FT_IS_SFNT(face) &&
                    FT_Load_Sfnt_Table(face, FT_MAKE_TAG('g', 'l', 'y', 'f'), 0, nullptr, &glyfLength) == 0 &&
                    glyfLength > 0;
    if (!trueType || face->units_per_EM == 0) {
        FT_Done_Face(face);
        error = "not a TrueType font: " + path;
        return nullptr;
    }
    // Converts font units to the thousandths of an em that PDF font metrics use. With 2048 units
    // per em, an ascender of 1854 becomes about 905.3. The division relies on the zero check
    // above.
    const double scale = 1000.0 / face->units_per_EM;
    f->ascent = face->ascender * scale;
    f->descent = face->descender * scale;
    f->bbox[0] = face->bbox.xMin * scale;
    f->bbox[1] = face->bbox.yMin * scale;
    f->bbox[2] = face->bbox.xMax * scale;
    f->bbox[3] = face->bbox.yMax * scale;
    if (face->underline_thickness > 0) {
        f->underlinePosition = face->underline_position * scale;
        f->underlineThickness = face->underline_thickness * scale;
    }
    // The ascent stands in for the cap height unless the OS/2 table gives one. The sCapHeight
    // field exists only from version 2 of that table.
    f->capHeight = f->ascent;
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
        if (os2->version >= 2 && os2->sCapHeight > 0)
            f->capHeight = os2->sCapHeight * scale;
        f->weight = os2->usWeightClass;
    }
    if (auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST))) {
        // The angle is stored as 16.16 fixed point, so a raw value of -786432 gives -12 degrees.
        f->italicAngle = double(post->italicAngle) / 65536.0;
        f->fixedPitch = post->isFixedPitch != 0;
    }
    f->family = face->family_name ? face->family_name : "Font";
    const char* ps = FT_Get_Postscript_Name(face);
    if (ps && *ps) {
        f->postscriptName = ps;
    } else {
        // Builds a PostScript name from the ASCII letters and digits of the family, since spaces
        // and punctuation do not belong in one. "My Font 2" becomes "MyFont2", and a family with
        // no such characters ends up as "Font".
        for (char c : f->family)
            if (std::isalnum(static_cast<unsigned char>(c)))
                f->postscriptName.push_back(c);
        if (f->postscriptName.empty())
            f->postscriptName = "Font";
    }
    FT_Done_Face(face);

    // HarfBuzz gets its own view of the file, independent of the FreeType face closed above. This
    // blob, the face and the font live as long as the object, because shaping, glyph lookup and
    // subsetting all use them.
    f->blob_ = hb_blob_create_from_file_or_fail(path.c_str());
    if (!f->blob_) {
        error = "cannot read font " + path;
        return nullptr;
    }
    f->face_ = hb_face_create(f->blob_, unsigned(index));
    f->font_ = hb_font_create(f->face_);
    f->upem_ = hb_face_get_upem(f->face_);
    // With the scale equal to the units per em, HarfBuzz reports advances and offsets in font
    // units. advance1000 and layoutComplex both count on this when they multiply by 1000 and
    // divide by the em size.
    hb_font_set_scale(f->font_, int(f->upem_), int(f->upem_));
    f->glyphCount_ = hb_face_get_glyph_count(f->face_);
    // Glyph ids are written as two-byte codes, so 65535 is the highest id that can be expressed. A
    // count of zero would also leave the per-glyph tables without a slot for glyph 0.
    if (f->glyphCount_ == 0 || f->glyphCount_ > 65536) {
        error = "font has no usable glyphs: " + path;
        return nullptr;
    }
    // In both caches a negative value means not looked up yet. A 0 in bmpGlyph_ is a real answer:
    // the font has no glyph for that character.
    f->bmpGlyph_.assign(0x10000, -1);
    f->advance_.assign(f->glyphCount_, -1.0f);
    f->usedGlyph_.assign(f->glyphCount_, 0);
    return f;
}

// Releases the handles from the most dependent to the least. The null checks cover objects that
// load abandoned before all three existed.
FontFace::~FontFace() {
    if (font_)
        hb_font_destroy(font_);
    if (face_)
        hb_face_destroy(face_);
    if (blob_)
        hb_blob_destroy(blob_);
}

// Returns the glyph for a character, or 0 when the font has none. Characters below 0x10000 use a
// flat table and the rarer ones above it a map, and misses are remembered in both. An id at or
// beyond glyphCount_ is turned into 0, so that results can index the per-glyph vectors.
uint32_t FontFace::glyphFor(char32_t c) {
    if (c < 0x10000) {
        int32_t& slot = bmpGlyph_[c];
        if (slot < 0) {
            hb_codepoint_t g = 0;
            slot = hb_font_get_nominal_glyph(font_, c, &g) && g < glyphCount_ ? int32_t(g) : 0;
        }
        return uint32_t(slot);
    }
    auto it = astralGlyph_.find(c);
    if (it != astralGlyph_.end())
        return it->second;
    hb_codepoint_t g = 0;
    uint32_t gid = hb_font_get_nominal_glyph(font_, c, &g) && g < glyphCount_ ? g : 0;
    astralGlyph_.emplace(c, gid);
    return gid;
}

// Gives the advance in thousandths of an em, computed at the first request. For example, 1139
// units in a 2048-unit em is 556.152, kept as 556.15. layoutPlain and the /W array both use this
// value, so the positions on the page agree with the widths a reader finds in the font.
double FontFace::advance1000(uint32_t gid) {
    if (gid >= glyphCount_)
        return 0;
    float& slot = advance_[gid];
    if (slot < 0)
        slot = float(round2(hb_font_get_glyph_h_advance(font_, gid) * 1000.0 / upem_));
    return slot;
}

void FontFace::markUsed(uint32_t gid, std::u32string_view text) {
    if (gid >= glyphCount_)
        return;
    // 1: used; 2: used and its ToUnicode text recorded, which nothing later replaces.
    uint8_t& state = usedGlyph_[gid];
    if (state == 2)
        return;
    if (!text.empty() && gid != 0) {
        toUnicode_.emplace(gid, std::u32string(text));
        state = 2;
    } else {
        state = 1;
    }
}

std::string FontFace::subsetTag() const {
    // Six capital letters derived from the font and the glyphs used, as subset names have them.
    uint64_t h = 1469598103934665603ull;
    // Multiplying after each XOR makes the result depend on order as well as content. The same
    // font name with the same marked glyphs gives the same tag on every run.
    auto mix = [&h](uint64_t v) {
        h ^= v;
        h *= 1099511628211ull;
    };
    for (char c : postscriptName)
        mix(uint8_t(c));
    for (uint32_t g = 0; g < glyphCount_; ++g)
        if (usedGlyph_[g])
            mix(g);
    std::string tag;
    // Takes six base-26 digits of the hash, lowest first. A hash of 28 would give C, then B, then
    // four times A.
    for (int i = 0; i < 6; ++i) {
        tag.push_back(char('A' + h % 26));
        h /= 26;
    }
    return tag;
}

namespace {

// Appends text as big-endian UTF-16 in hex, the form that ToUnicode values have. Surrogates and
// values above 0x10FFFF are replaced by U+FFFD. U+1F600 leaves 0xF600 after the subtraction, which
// splits into D83D and DE00.
void appendUtf16Hex(std::string& out, std::u32string_view text) {
    for (char32_t c : text) {
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        uint8_t b[4];
        if (c >= 0x10000) {
            char32_t v = c - 0x10000;
            char16_t hi = char16_t(0xD800 + (v >> 10)), lo = char16_t(0xDC00 + (v & 0x3FF));
            b[0] = uint8_t(hi >> 8);
            b[1] = uint8_t(hi);
            b[2] = uint8_t(lo >> 8);
            b[3] = uint8_t(lo);
            appendHex(out, b, 4);
        } else {
            b[0] = uint8_t(c >> 8);
            b[1] = uint8_t(c);
            appendHex(out, b, 2);
        }
    }
}

} // namespace

// Builds the subset and every dictionary that describes it from the glyphs marked so far. Failures
// in the subsetter are thrown as runtime_error. Keys are only set on object here, so it must
// already hold a dictionary when this is called.
void FontFace::writeObjects(QPDF& pdf, bool cidSet) {
    std::vector<uint32_t> glyphs;
    // Glyph 0 is included even when unmarked, as a font needs its missing-glyph shape. The list is
    // therefore not empty, which glyphs.back() below relies on, and it is in ascending order,
    // which the grouping of widths relies on.
    for (uint32_t g = 0; g < glyphCount_; ++g)
        if (usedGlyph_[g] || g == 0)
            glyphs.push_back(g);

    // Subset keeping the glyph ids, so that the codes written into content streams while the
    // pages were made (CID = glyph id) stay valid without a CIDToGIDMap.
    hb_subset_input_t* input = hb_subset_input_create_or_fail();
    if (!input)
        throw std::runtime_error("hb-subset cannot start");
    // This set and the one for dropped tables belong to the input object and go away with it, so
    // they are not freed separately.
    hb_set_t* glyphSet = hb_subset_input_glyph_set(input);
    for (uint32_t g : glyphs)
        hb_set_add(glyphSet, g);
    hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS);
    hb_set_t* drop = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
    // These tables serve shaping, layout and signing. The glyphs on the pages are already chosen
    // and positioned, so a reader does not need them, and a signature would no longer match the
    // changed font.
    for (hb_tag_t t : {HB_TAG('G', 'S', 'U', 'B'), HB_TAG('G', 'P', 'O', 'S'), HB_TAG('G', 'D', 'E', 'F'),
                       HB_TAG('B', 'A', 'S', 'E'), HB_TAG('J', 'S', 'T', 'F'), HB_TAG('M', 'A', 'T', 'H'),
                       HB_TAG('k', 'e', 'r', 'n'), HB_TAG('m', 'o', 'r', 'x'), HB_TAG('k', 'e', 'r', 'x'),
                       HB_TAG('D', 'S', 'I', 'G')})
        hb_set_add(drop, t);
    hb_face_t* subset = hb_subset_or_fail(face_, input);
    hb_subset_input_destroy(input);
    if (!subset)
        throw std::runtime_error("cannot subset font " + path);
    hb_blob_t* subsetBlob = hb_face_reference_blob(subset);
    unsigned length = 0;
    const char* bytes = hb_blob_get_data(subsetBlob, &length);
    // Copies the bytes, because the pointer is valid only while the blob is held.
    std::string program(bytes, length);
    hb_blob_destroy(subsetBlob);
    hb_face_destroy(subset);
    if (program.empty())
        throw std::runtime_error("empty font subset of " + path);

    const std::string baseName = "/" + subsetTag() + "+" + postscriptName;

    QPDFObjectHandle file = QPDFObjectHandle::newStream(&pdf, program);
    // /Length1 is the size of the font program before any stream compression.
    file.getDict().replaceKey("/Length1", QPDFObjectHandle::newInteger(int64_t(program.size())));

    auto num = [](double v) { return QPDFObjectHandle::newReal(formatNumber(v)); };
    QPDFObjectHandle descriptor = QPDFObjectHandle::newDictionary();
    descriptor.replaceKey("/Type", QPDFObjectHandle::newName("/FontDescriptor"));
    descriptor.replaceKey("/FontName", QPDFObjectHandle::newName(baseName));
    int flags = 4; // symbolic: the glyphs are addressed by CID, not by a standard encoding
    if (fixedPitch)
        flags |= 1;
    if (italicAngle != 0)
        flags |= 64;
    descriptor.replaceKey("/Flags", QPDFObjectHandle::newInteger(flags));
    // The box is rounded outwards, so that rounding does not cut into the extent of the glyphs.
    descriptor.replaceKey("/FontBBox",
                          QPDFObjectHandle::newArray({num(std::floor(bbox[0])), num(std::floor(bbox[1])),
                                                      num(std::ceil(bbox[2])), num(std::ceil(bbox[3]))}));
    descriptor.replaceKey("/ItalicAngle", num(italicAngle));
    descriptor.replaceKey("/Ascent", num(std::round(ascent)));
    descriptor.replaceKey("/Descent", num(std::round(descent)));
    descriptor.replaceKey("/CapHeight", num(std::round(capHeight)));
    // No stem width in TrueType; estimated from the weight class as is customary.
    descriptor.replaceKey("/StemV", QPDFObjectHandle::newInteger(weight >= 600 ? 140 : 80));
    descriptor.replaceKey("/FontFile2", file);
    if (cidSet) {
        uint32_t maxGid = glyphs.back();
        // One bit per CID, highest bit first, up to the last glyph kept. Glyph 10 sets 0x20 in
        // byte 1, and a highest id of 10 needs 10 / 8 + 1 = 2 bytes.
        std::string bits((maxGid / 8) + 1, '\0');
        for (uint32_t g : glyphs)
            bits[g / 8] = char(uint8_t(bits[g / 8]) | uint8_t(0x80 >> (g % 8)));
        descriptor.replaceKey("/CIDSet", QPDFObjectHandle::newStream(&pdf, bits));
    }

    // /W: runs of consecutive glyph ids share one array.
    QPDFObjectHandle widths = QPDFObjectHandle::newArray();
    // A run goes on while the ids rise by one. Glyphs 0, 5, 6 and 7 give 0 [w0] 5 [w5 w6 w7]. The
    // inner loop accepts at least glyph i itself, so i moves forward each time.
    for (size_t i = 0; i < glyphs.size();) {
        size_t j = i;
        QPDFObjectHandle run = QPDFObjectHandle::newArray();
        while (j < glyphs.size() && glyphs[j] == glyphs[i] + (j - i)) {
            run.appendItem(num(advance1000(glyphs[j])));
            ++j;
        }
        widths.appendItem(QPDFObjectHandle::newInteger(glyphs[i]));
        widths.appendItem(run);
        i = j;
    }

    QPDFObjectHandle systemInfo = QPDFObjectHandle::newDictionary();
    systemInfo.replaceKey("/Registry", QPDFObjectHandle::newString("Adobe"));
    systemInfo.replaceKey("/Ordering", QPDFObjectHandle::newString("Identity"));
    systemInfo.replaceKey("/Supplement", QPDFObjectHandle::newInteger(0));

    QPDFObjectHandle cidFont = QPDFObjectHandle::newDictionary();
    cidFont.replaceKey("/Type", QPDFObjectHandle::newName("/Font"));
    cidFont.replaceKey("/Subtype", QPDFObjectHandle::newName("/CIDFontType2"));
    cidFont.replaceKey("/BaseFont", QPDFObjectHandle::newName(baseName));
    cidFont.replaceKey("/CIDSystemInfo", systemInfo);
    cidFont.replaceKey("/FontDescriptor", pdf.makeIndirectObject(descriptor));
    cidFont.replaceKey("/W", widths);
    // Identity makes CID n select glyph n. That is right only because the subset was made with the
    // retain-ids flag.
    cidFont.replaceKey("/CIDToGIDMap", QPDFObjectHandle::newName("/Identity"));

    std::string cmap = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                       "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                       "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                       "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    std::vector<std::pair<uint32_t, const std::u32string*>> entries;
    for (auto& [gid, text] : toUnicode_)
        entries.push_back({gid, &text});
    // Sorting by glyph id makes the output independent of the order in which toUnicode_ is walked.
    // Ids are unique there, so the pointers do not decide the order.
    std::sort(entries.begin(), entries.end());
    // A bfchar block may hold at most 100 entries, so 250 mappings are written as blocks of 100,
    // 100 and 50.
    for (size_t i = 0; i < entries.size(); i += 100) {
        size_t n = std::min<size_t>(100, entries.size() - i);
        cmap += std::to_string(n) + " beginbfchar\n";
        for (size_t k = i; k < i + n; ++k) {
            // Two bytes, high byte first, matching the codes of Identity-H and the codespace range
            // above. Glyph 300 becomes 012C.
            uint8_t code[2] = {uint8_t(entries[k].first >> 8), uint8_t(entries[k].first)};
            cmap += '<';
            appendHex(cmap, code, 2);
            cmap += "> <";
            appendUtf16Hex(cmap, *entries[k].second);
            cmap += ">\n";
        }
        cmap += "endbfchar\n";
    }
    cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";

    object.replaceKey("/Type", QPDFObjectHandle::newName("/Font"));
    object.replaceKey("/Subtype", QPDFObjectHandle::newName("/Type0"));
    object.replaceKey("/BaseFont", QPDFObjectHandle::newName(baseName));
    object.replaceKey("/Encoding", QPDFObjectHandle::newName("/Identity-H"));
    object.replaceKey("/DescendantFonts", QPDFObjectHandle::newArray({pdf.makeIndirectObject(cidFont)}));
    object.replaceKey("/ToUnicode", QPDFObjectHandle::newStream(&pdf, cmap));
}

// ------------------------------------------------------------------------------------------
// FontManager

FontManager::FontManager() {
    initFontconfig();
}
FontManager::~FontManager() = default;

// Returns the id of the face for a file and index, loading it once. Failures are stored too, so a
// file that cannot be used is not opened again.
int32_t FontManager::loadFace(const std::string& path, int index) {
    std::string key = path + "#" + std::to_string(index);
    auto it = byFile_.find(key);
    if (it != byFile_.end())
        return it->second;
    std::string error;
    auto face = FontFace::load(path, index, error);
    if (!face) {
        byFile_[key] = DYNAPDF_E_NOT_FOUND;
        return DYNAPDF_E_NOT_FOUND;
    }
    // The id is the position the face is about to take in faces_. Faces are only appended here, so
    // ids already given out, and resource names built from them, stay valid.
    int32_t id = int32_t(faces_.size());
    face->resourceName = "/F" + std::to_string(id);
    faces_.push_back(std::move(face));
    byFile_[key] = id;
    return id;
}

// Finds a face for a family and style, or returns an error code if fontconfig can only offer an
// unrelated family. Only the family is checked on the result: weight and slant steer the match, so
// a family without a bold face can still be accepted with its nearest one.
int32_t FontManager::select(const std::string& family, bool bold, bool italic) {
    // The bar keeps the style apart from the name: "Arial" in bold italic gives "arial|bi" and in
    // regular "arial|".
    std::string key = lower(family) + (bold ? "|b" : "|") + (italic ? "i" : "");
    auto it = bySelection_.find(key);
    if (it != bySelection_.end())
        return it->second;
    if (!initFontconfig())
        return DYNAPDF_E_INTERNAL;

    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return DYNAPDF_E_MEMORY;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);

    // The families the request accepts: the name itself and those that fontconfig's rules put
    // in its place with a strong or "same" binding (the metric-compatible replacements, such
    // as Liberation Sans for Arial). Generic fallbacks come with weak bindings and do not
    // count.
    std::vector<std::string> accepted{lower(family)};
    // The patterns have to be read after FcConfigSubstitute, which adds the replacement families,
    // and before the pattern is destroyed. The loop ends at the first index that has no value.
    for (int i = 0;; ++i) {
        FcValue value;
        FcValueBinding binding;
        if (FcPatternGetWithBinding(pattern, FC_FAMILY, i, &value, &binding) != FcResultMatch)
            break;
        if (value.type == FcTypeString && (binding == FcValueBindingSame || binding == FcValueBindingStrong))
            accepted.push_back(lower(reinterpret_cast<const char*>(value.u.s)));
    }

    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    int32_t id = DYNAPDF_E_NOT_FOUND;
    if (match) {
        bool familyOk = false;
        FcChar8* name = nullptr;
        // FcFontMatch returns the closest font even when nothing fits, so its names are compared
        // with the accepted ones. A font can carry several family names, for instance in different
        // languages, and one hit is enough.
        for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i)
            if (std::find(accepted.begin(), accepted.end(), lower(reinterpret_cast<const char*>(name))) !=
                accepted.end())
                familyOk = true;
        FcChar8* file = nullptr;
        int index = 0;
        if (familyOk && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            // The file string belongs to the match pattern, so the face is loaded before that
            // pattern is destroyed.
            id = loadFace(reinterpret_cast<const char*>(file), index);
        }
        FcPatternDestroy(match);
    }
    // A family that was not found is remembered as well. The earlier returns for a failed start or
    // lack of memory skip this, so those requests are tried afresh.
    bySelection_[key] = id;
    return id;
}

// Finds a face that can show a character, or -1, and caches either answer per character.
int FontManager::fallbackFor(char32_t c) {
    auto it = fallback_.find(c);
    if (it != fallback_.end())
        return it->second;
    int found = -1;
    FcPattern* pattern = FcPatternCreate();
    FcCharSet* set = FcCharSetCreate();
    if (pattern && set) {
        FcCharSetAddChar(set, c);
        FcPatternAddCharSet(pattern, FC_CHARSET, set);
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result;
        // The fonts come ordered by closeness to the pattern. FcTrue trims those that add no
        // characters beyond the fonts before them.
        FcFontSet* fonts = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
        if (fonts) {
            for (int i = 0; i < fonts->nfont && found < 0; ++i) {
                FcCharSet* cs = nullptr;
                if (FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &cs) != FcResultMatch ||
                    !FcCharSetHasChar(cs, c))
                    continue;
                FcChar8* file = nullptr;
                int index = 0;
                if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
                    continue;
                FcPatternGetInteger(fonts->fonts[i], FC_INDEX, 0, &index);
                int32_t id = loadFace(reinterpret_cast<const char*>(file), index);
                // The charset is fontconfig's account of the font, so the loaded face is asked as
                // well. A font that load rejects, such as one with CFF outlines, gives a negative
                // id and the search goes on.
                if (id >= 0 && faces_[size_t(id)]->hasGlyph(c))
                    found = id;
            }
            FcFontSetDestroy(fonts);
        }
    }
    if (set)
        FcCharSetDestroy(set);
    if (pattern)
        FcPatternDestroy(pattern);
    fallback_[c] = found;
    return found;
}

// Prefers the primary face, then a fallback. If neither has the character the primary is returned,
// and its glyph 0 is drawn. primary must be a valid id, as it is used as an index unchecked.
int FontManager::faceFor(char32_t c, int primary) {
    if (faces_[size_t(primary)]->hasGlyph(c))
        return primary;
    int other = fallbackFor(c);
    return other >= 0 ? other : primary;
}

// Lays out text from an origin of 0, with positions and the total advance in thousandths of an em.
// The caller scales them by the font size.
TextLayout FontManager::layout(int primary, std::u32string_view text, bool complex) {
    TextLayout out;
    out.glyphs.reserve(text.size());
    if (complex)
        layoutComplex(primary, text, out);
    else
        layoutPlain(primary, text, out);
    return out;
}

// Places one glyph per character from left to right, without kerning, ligatures or reordering.
// Control characters produce neither a glyph nor an advance.
void FontManager::layoutPlain(int primary, std::u32string_view text, TextLayout& out) {
    double x = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (isControl(c))
            continue;
        int f = faceFor(c, primary);
        FontFace& face = *faces_[size_t(f)];
        uint32_t gid = face.glyphFor(c);
        face.markUsed(gid, text.substr(i, 1));
        out.glyphs.push_back({f, gid, x, 0});
        x += face.advance1000(gid);
    }
    out.advance = x;
}

namespace {

// A stretch of text with one face, one bidi level and one script, since HarfBuzz shapes a buffer
// with a single font, direction and script. The end is exclusive.
struct Run {
    size_t start, end; // logical character range
    int face;
    int level;
    hb_script_t script;
};

} // namespace

// Lays out text that needs reordering or shaping: it finds bidi levels, faces and scripts, cuts
// the text into runs, puts the runs in visual order, and shapes each of them along one common pen.
void FontManager::layoutComplex(int primary, std::u32string_view text, TextLayout& out) {
    const size_t n = text.size();
    if (n == 0)
        return;
    // Bidi embedding levels of the paragraph (its direction taken from its first strong
    // character).
    std::vector<FriBidiChar> chars(text.begin(), text.end());
    std::vector<FriBidiCharType> types(n);
    std::vector<FriBidiBracketType> brackets(n);
    std::vector<FriBidiLevel> levels(n);
    fribidi_get_bidi_types(chars.data(), FriBidiStrIndex(n), types.data());
    fribidi_get_bracket_types(chars.data(), FriBidiStrIndex(n), types.data(), brackets.data());
    FriBidiParType base = FRIBIDI_PAR_ON;
    // A return of 0 signals failure. The text is then treated as plain left-to-right, at level 0
    // throughout.
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), FriBidiStrIndex(n), &base,
                                            levels.data()) == 0)
        std::fill(levels.begin(), levels.end(), FriBidiLevel(0));

    // Face and script per character; marks stay with the face and script of their base.
    hb_unicode_funcs_t* ufuncs = hb_unicode_funcs_get_default();
    std::vector<int> faceOf(n);
    std::vector<hb_script_t> scriptOf(n);
    for (size_t i = 0; i < n; ++i) {
        char32_t c = text[i];
        // The face of the previous character is kept only if it has the mark too. Otherwise the
        // mark gets its own face, which also starts a new run.
        if (i > 0 && isMark(c) && faces_[size_t(faceOf[i - 1])]->hasGlyph(c))
            faceOf[i] = faceOf[i - 1];
        else
            faceOf[i] = faceFor(c, primary);
        scriptOf[i] = hb_unicode_script(ufuncs, c);
    }
    // Common and inherited characters take the script of the text around them.
    hb_script_t last = HB_SCRIPT_INVALID;
    for (size_t i = 0; i < n; ++i) {
        if (scriptOf[i] == HB_SCRIPT_COMMON || scriptOf[i] == HB_SCRIPT_INHERITED ||
            scriptOf[i] == HB_SCRIPT_UNKNOWN) {
            if (last != HB_SCRIPT_INVALID)
                scriptOf[i] = last;
        } else {
            last = scriptOf[i];
        }
    }
    last = HB_SCRIPT_INVALID;
    // The forward pass leaves only leading characters unresolved, and this one gives them the
    // first real script that follows. In "(abc" the bracket becomes Latin. Text with no real
    // script at all, such as "123", ends up as common.
    for (size_t i = n; i-- > 0;) {
        if (scriptOf[i] == HB_SCRIPT_COMMON || scriptOf[i] == HB_SCRIPT_INHERITED ||
            scriptOf[i] == HB_SCRIPT_UNKNOWN)
            scriptOf[i] = last == HB_SCRIPT_INVALID ? HB_SCRIPT_COMMON : last;
        else
            last = scriptOf[i];
    }

    std::vector<Run> runs;
    for (size_t i = 0; i < n;) {
        size_t j = i + 1;
        while (j < n && levels[j] == levels[i] && faceOf[j] == faceOf[i] && scriptOf[j] == scriptOf[i])
            ++j;
        runs.push_back({i, j, faceOf[i], int(levels[i]), scriptOf[i]});
        i = j;
    }
    // Rule L2 of the bidi algorithm on whole runs: from the highest level down to the lowest
    // odd level, reverse every sequence of runs at that level or above.
    int maxLevel = 0, minOdd = 255;
    for (const Run& r : runs) {
        maxLevel = std::max(maxLevel, r.level);
        if (r.level % 2)
            minOdd = std::min(minOdd, r.level);
    }
    // For runs A, B, C, D at levels 0, 1, 2, 1, level 2 reverses C alone and level 1 reverses B C
    // D, giving A D C B. Without an odd level minOdd stays 255 and nothing moves. Only whole runs
    // move here, as HarfBuzz orders the glyphs inside a right-to-left run itself.
    for (int level = maxLevel; level >= minOdd && level > 0; --level) {
        for (size_t i = 0; i < runs.size();) {
            if (runs[i].level < level) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < runs.size() && runs[j].level >= level)
                ++j;
            std::reverse(runs.begin() + long(i), runs.begin() + long(j));
            i = j;
        }
    }

    hb_buffer_t* buffer = hb_buffer_create();
    double pen = 0;
    for (const Run& run : runs) {
        FontFace& face = *faces_[size_t(run.face)];
        const double scale = 1000.0 / face.unitsPerEm();
        hb_buffer_clear_contents(buffer);
        // At this level marks keep their own clusters where possible, so each can carry its own
        // text. Cluster values also stay monotone, so glyphs of one cluster are neighbours, which
        // the comparisons below depend on.
        hb_buffer_set_cluster_level(buffer, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
        // The whole text is the context, so that joining across a run boundary still works.
        hb_buffer_add_utf32(buffer, reinterpret_cast<const uint32_t*>(text.data()), int(n),
                            unsigned(run.start), int(run.end - run.start));
        hb_buffer_set_direction(buffer, run.level % 2 ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        hb_buffer_set_script(buffer, run.script);
        hb_buffer_set_language(buffer, hb_language_get_default());
        hb_shape(face.hbFont(), buffer, nullptr, 0);
        unsigned count = 0;
        hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
        hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);

        // Characters of each cluster: from its first character to the next cluster's first.
        std::vector<uint32_t> starts;
        // Clusters are indexes into the whole text, not into the run, so they can be used directly
        // with text and run.end.
        for (unsigned k = 0; k < count; ++k)
            starts.push_back(info[k].cluster);
        std::sort(starts.begin(), starts.end());
        starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
        // In a run over characters 4 to 8 with clusters starting at 4 and 6, cluster 4 yields
        // characters 4 and 5, and cluster 6 yields 6, 7 and 8.
        auto clusterText = [&](uint32_t cluster) {
            auto it = std::upper_bound(starts.begin(), starts.end(), cluster);
            size_t end = it == starts.end() ? run.end : *it;
            return text.substr(cluster, end - cluster);
        };
        // The first glyph of a cluster in logical order carries its text; for right-to-left
        // runs HarfBuzz gives the glyphs in visual order, so that is the last one.
        std::vector<uint8_t> carries(count, 0);
        for (unsigned k = 0; k < count; ++k) {
            // In a right-to-left run with clusters 5, 5, 4, the second and third glyphs carry
            // text. The first gets none, so the text of cluster 5 is not extracted twice.
            bool firstLogical = run.level % 2 ? (k + 1 == count || info[k + 1].cluster != info[k].cluster)
                                              : (k == 0 || info[k - 1].cluster != info[k].cluster);
            carries[k] = firstLogical;
        }
        // A reader takes the glyphs' texts in the order the glyphs stand, which in a right-to-left
        // run is visual order, and reverses the characters of the run to get the logical text
        // back. So a glyph that stands for several characters there (a lam-alef ligature) maps
        // to them in visual order too: reversed, they come back in their logical order.
        std::u32string visual;
        for (unsigned k = 0; k < count; ++k) {
            uint32_t gid = info[k].codepoint;
            std::u32string_view chars = carries[k] ? clusterText(info[k].cluster) : std::u32string_view();
            if (run.level % 2 && chars.size() > 1) {
                // The view points into visual, which is declared outside the loop so that it
                // outlives this block. markUsed copies the text, so the buffer can be reused for
                // the next glyph.
                visual.assign(chars.rbegin(), chars.rend());
                chars = visual;
            }
            bool control = chars.size() == 1 && isControl(chars[0]);
            if (!control) {
                face.markUsed(gid, chars);
                // Offsets move only this glyph, for example a mark onto its base, and leave the
                // pen alone.
                out.glyphs.push_back({run.face, gid, pen + pos[k].x_offset * scale, pos[k].y_offset * scale});
            }
            pen += pos[k].x_advance * scale;
        }
    }
    hb_buffer_destroy(buffer);
    out.advance = pen;
}

// Faces that were loaded but never drawn from, such as rejected fallback candidates, are left out
// of the PDF.
void FontManager::writeAll(QPDF& pdf, bool cidSet) {
    for (auto& face : faces_)
        if (face->used())
            face->writeObjects(pdf, cidSet);
}

} // namespace dynapdf
