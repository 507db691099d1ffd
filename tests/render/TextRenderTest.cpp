// Texts of vector blocks through the whole chain (scripts/texts.hs): fonts from the host's
// LOGFONTW and LOGFONTA records, texts left to right and right to left, and a text element,
// saved by kvsave into the real PDF library and read back by pdftotext (words with their boxes),
// pdffonts and both renderers.
#include "RenderFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace render;

// One word of "pdftotext -bbox": its text and its box in points from the top left corner.
struct Word {
    std::string text;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

// The value of the attribute name="..." in a line; false when the line has none.
bool Attribute(const std::string& line, const std::string& name, double* value) {
    const std::string key = name + "=\"";
    const size_t at = line.find(key);
    if (at == std::string::npos) {
        return false;
    }
    *value = std::strtod(line.c_str() + at + key.size(), nullptr);
    return true;
}

bool ReadWords(const fs::path& pdf, std::vector<Word>* words, std::string* error) {
    const CommandResult r = Run("pdftotext -bbox " + Quote(pdf) + " -");
    if (r.code != 0) {
        *error = "pdftotext -bbox failed: " + r.output;
        return false;
    }
    std::istringstream lines(r.output);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t open = line.find("<word "), close = line.find("</word>");
        if (open == std::string::npos || close == std::string::npos) {
            continue;
        }
        Word w;
        const size_t textAt = line.find('>', open) + 1;
        w.text = line.substr(textAt, close - textAt);
        if (!Attribute(line, "xMin", &w.xMin) || !Attribute(line, "yMin", &w.yMin) ||
            !Attribute(line, "xMax", &w.xMax) || !Attribute(line, "yMax", &w.yMax)) {
            *error = "unexpected pdftotext line: " + line;
            return false;
        }
        words->push_back(w);
    }
    return true;
}

// The first word that holds the letters; null when there is none.
const Word* Find(const std::vector<Word>& words, const std::string& letters) {
    for (const Word& w : words) {
        if (w.text.find(letters) != std::string::npos) {
            return &w;
        }
    }
    return nullptr;
}

std::string Show(const std::vector<Word>& words) {
    std::ostringstream out;
    for (const Word& w : words) {
        out << "\"" << w.text << "\" x " << w.xMin << "-" << w.xMax << " y " << w.yMin << "-" << w.yMax
            << "; ";
    }
    return out.str();
}

// Where a word of the script stands: found by letters only it has (a right-to-left word comes
// back in visual order), on the base line of its text, in a font of the size given, and either
// starting at the text's anchor or to the right of another word.
struct Placement {
    const char* what;
    const char* letters;
    double baseline, size;
    double left;                   // the anchor's x, or 0
    const char* rightOf = nullptr; // the letters of the word it follows on the line, or null
};

const std::vector<Placement>& Placements() {
    static const std::vector<Placement> placements = {
        {"\"Ground\"", "Ground", 40, 20, 20},
        {"\"floor\"", "floor", 40, 20, 0, "Ground"},
        // A font record of height 0 asks for the default height.
        {"\"Default\" of a font of height 0", "Default", 60, 12, 20},
        {"\"Kitchen\" of the LOGFONTA record", "Kitchen", 80, 14, 20},
        {"\"m\u00b2\"", "m\u00b2", 80, 14, 0, "12"},
        // Right to left: the first word of the text is the one on the right; the anchor is the
        // left end of the line.
        {"Hebrew \"olam\"", "\u05e2", 110, 16, 20},
        {"Hebrew \"shalom\"", "\u05e9", 110, 16, 0, "\u05e2"},
        {"Arabic \"kitab\"", "\u0643", 140, 16, 20},
        {"Arabic \"salam\"", "\u0633", 140, 16, 0, "\u0643"},
    };
    return placements;
}

class TextRender : public RenderTest {};

TEST_F(TextRender, TextsComeBackInOrderAtTheirAnchorsWithEmbeddedFonts) {
    const fs::path pdf = Save("texts.hs");
    ASSERT_FALSE(HasFailure());

    // The logical order of every text, right-to-left ones included (the lam-alef ligature of
    // "salam" stands for two letters). A text element is not written by the PDF library back
    // end: it has no text operation for a box.
    const CommandResult text = render::Run("pdftotext " + Quote(pdf) + " -");
    ASSERT_EQ(text.code, 0) << text.output;
    for (const char* line : {"Ground floor", "Default height", "Kitchen 12 m\u00b2",
                             "\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd",
                             "\u0633\u0644\u0627\u0645 \u0643\u062a\u0627\u0628"}) {
        EXPECT_NE(text.output.find(line), std::string::npos) << "\"" << line << "\" in " << text.output;
    }
    EXPECT_EQ(text.output.find("Text element"), std::string::npos) << text.output;

    // Three fonts, each embedded as a subset.
    const CommandResult fonts = render::Run("pdffonts " + Quote(pdf));
    ASSERT_EQ(fonts.code, 0) << fonts.output;
    std::istringstream lines(fonts.output);
    std::string line;
    std::vector<std::string> names;
    for (int number = 0; std::getline(lines, line);) {
        if (++number <= 2 || line.empty()) {
            continue;
        }
        std::istringstream fields(line);
        std::string name;
        fields >> name;
        names.push_back(name);
        EXPECT_NE(line.find("yes yes yes"), std::string::npos)
            << "embedded, subset, with ToUnicode: " << line;
        EXPECT_EQ(name.find('+'), 6u) << "a subset's name: " << line;
    }
    ASSERT_EQ(names.size(), 3u) << fonts.output;
    for (const char* face : {"+LiberationSans", "+DejaVuSerif", "+DejaVuSans"}) {
        int found = 0;
        for (const std::string& name : names) {
            found += name.size() == 6 + std::string(face).size() && name.find(face) == 6 ? 1 : 0;
        }
        EXPECT_EQ(found, 1) << face << " in " << fonts.output;
    }

    // Every word on its base line, at its anchor or after the word before it.
    std::vector<Word> words;
    std::string error;
    ASSERT_TRUE(ReadWords(pdf, &words, &error)) << error;
    std::vector<const Word*> placed;
    for (const Placement& p : Placements()) {
        const Word* w = Find(words, p.letters);
        ASSERT_NE(w, nullptr) << p.what << " in " << Show(words);
        placed.push_back(w);
        EXPECT_LT(w->yMin, p.baseline - 0.6 * p.size) << p.what << ": " << Show(words);
        EXPECT_GT(w->yMin, p.baseline - 1.3 * p.size) << p.what << ": " << Show(words);
        EXPECT_GT(w->yMax, p.baseline) << p.what << ": " << Show(words);
        EXPECT_LT(w->yMax, p.baseline + 0.4 * p.size) << p.what << ": " << Show(words);
        if (p.rightOf == nullptr) {
            EXPECT_NEAR(w->xMin, p.left, 1.5) << p.what << ": " << Show(words);
        } else {
            const Word* before = Find(words, p.rightOf);
            ASSERT_NE(before, nullptr) << p.rightOf << " in " << Show(words);
            EXPECT_GT(w->xMin, before->xMax) << p.what << ": " << Show(words);
            EXPECT_LT(w->xMin, before->xMax + p.size) << p.what << ": " << Show(words);
        }
    }

    // The glyphs are drawn: each renderer puts ink into the box of every word.
    for (const Renderer& renderer : Renderers()) {
        Image image;
        ASSERT_TRUE(Render(renderer, pdf, folder, &image, &error)) << error;
        for (size_t i = 0; i < placed.size(); ++i) {
            const Word& w = *placed[i];
            int ink = 0;
            for (int y = int(w.yMin) + 1; y < int(w.yMax); ++y) {
                for (int x = int(w.xMin) + 1; x < int(w.xMax); ++x) {
                    ink += image.Contains(x, y) && Difference(image.At(x, y), {0, 0, 0}) < 100 ? 1 : 0;
                }
            }
            EXPECT_GT(ink, 10) << renderer.name << ": " << Placements()[i].what;
        }
    }
}

} // namespace
