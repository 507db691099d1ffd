// Fonts: finding an installed family with fontconfig, reading its metrics with FreeType,
// mapping and shaping text with HarfBuzz and FriBidi, and writing what was used as an embedded
// subset (Type0 / CIDFontType2, Identity-H, widths, ToUnicode) with hb-subset.
#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct hb_blob_t;
struct hb_face_t;
struct hb_font_t;

namespace dynapdf {

class FontFace {
public:
    // Loads a TrueType (glyf) face; null with a message when the file cannot be used.
    static std::unique_ptr<FontFace> load(const std::string& path, int index, std::string& error);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    // Nominal glyph of a code point, 0 when the face has none.
    uint32_t glyphFor(char32_t c);
    bool hasGlyph(char32_t c) { return glyphFor(c) != 0; }
    // Horizontal advance in thousandths of the font size, rounded to hundredths: the value the
    // /W array carries, so that positions computed from it match what viewers compute.
    double advance1000(uint32_t gid);
    hb_font_t* hbFont() const { return font_; }
    unsigned unitsPerEm() const { return upem_; }
    uint32_t glyphCount() const { return glyphCount_; }

    // Metrics in thousandths of the font size (y up).
    double ascent = 800, descent = -200, capHeight = 700, italicAngle = 0;
    double underlinePosition = -100, underlineThickness = 50; // centre of the stroke, thickness
    double bbox[4] = {0, -200, 1000, 800};
    bool fixedPitch = false;
    int weight = 400;
    std::string postscriptName;
    std::string family;
    std::string path;
    int index = 0;

    // Records a glyph as used; the first text that uses it becomes its ToUnicode entry.
    void markUsed(uint32_t gid, std::u32string_view text);
    bool used() const { return object.isInitialized(); }

    // The Type0 font dictionary: made (empty) when the face is first used in content and
    // filled by writeObjects when the document is written.
    QPDFObjectHandle object;
    std::string resourceName;
    // Fills `object` with the subset font. cidSet adds the CIDSet stream (PDF/A-1).
    void writeObjects(QPDF& pdf, bool cidSet);

private:
    FontFace() = default;
    std::string subsetTag() const;
    hb_blob_t* blob_ = nullptr;
    hb_face_t* face_ = nullptr;
    hb_font_t* font_ = nullptr;
    unsigned upem_ = 1000;
    uint32_t glyphCount_ = 0;
    std::vector<int32_t> bmpGlyph_; // -1: not looked up yet
    std::unordered_map<char32_t, uint32_t> astralGlyph_;
    std::vector<float> advance_; // < 0: not computed yet
    std::vector<uint8_t> usedGlyph_;
    std::unordered_map<uint32_t, std::u32string> toUnicode_;
};

// One glyph of laid-out text: position of its origin in thousandths of the font size from the
// text's start on the baseline (y up).
struct LaidGlyph {
    int face;
    uint32_t gid;
    double x;
    double y;
};

struct TextLayout {
    std::vector<LaidGlyph> glyphs; // in visual order, left to right
    double advance = 0;            // total advance, thousandths of the font size
};

class FontManager {
public:
    FontManager();
    ~FontManager();
    FontManager(const FontManager&) = delete;
    FontManager& operator=(const FontManager&) = delete;

    // The face of an installed family (UTF-8 name) → face index, or a negative DynaPdfError:
    // not found when fontconfig had to substitute an unrelated family.
    int32_t select(const std::string& family, bool bold, bool italic);
    FontFace& face(int index) { return *faces_[size_t(index)]; }
    size_t count() const { return faces_.size(); }

    // Lays out text in the primary face; characters it lacks come from a face that has them.
    // complex: bidi reordering (FriBidi) and shaping (HarfBuzz); otherwise nominal glyphs in
    // logical order. Marks every glyph used with its text for ToUnicode.
    TextLayout layout(int primary, std::u32string_view text, bool complex);

    void writeAll(QPDF& pdf, bool cidSet);

private:
    int faceFor(char32_t c, int primary);
    int fallbackFor(char32_t c);
    int32_t loadFace(const std::string& path, int index);
    void layoutPlain(int primary, std::u32string_view text, TextLayout& out);
    void layoutComplex(int primary, std::u32string_view text, TextLayout& out);

    std::vector<std::unique_ptr<FontFace>> faces_;
    std::map<std::string, int32_t> byFile_;
    std::map<std::string, int32_t> bySelection_;
    std::unordered_map<char32_t, int> fallback_;
};

} // namespace dynapdf
