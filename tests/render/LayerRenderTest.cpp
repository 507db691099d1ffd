// The host's layers through the whole chain (scripts/layers.hs): with the "PDFLayers" setting
// every layer of the host's table becomes an optional-content group of its name, the drawing of
// a layer is marked as content of its group, and a viewer that hides a group hides that drawing
// alone. mutool lists the groups and draws with one hidden; the marking is read from the page's
// content stream.
#include "RenderFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace render;

constexpr Rgb kOrange{255, 160, 0};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kBlue{0, 0, 255};

// The drawing of layers.hs, by layer.
const Probe kOutsideAnyLayer{{100, 20}, Expect::Fill, kOrange, "the orange bar outside any layer"};
const Probe kWalls{{55, 85}, Expect::Fill, kRed, "the red square of \"Walls\""};
const Probe kDoors{{145, 85}, Expect::Fill, kBlue, "the blue square of \"Doors\""};
const Probe kHiddenLeftOut{
    {100, 165}, Expect::Fill, kWhite, "paper where the host's hidden layer \"Hidden\" would draw"};

Probe Gone(const Probe& p) {
    return {p.at, Expect::Fill, kWhite, "paper, " + p.what + " being hidden"};
}

// The optional-content groups as mutool lists them, in its numbering (from 1).
struct Group {
    int number;
    bool on;
    std::string name;
};

std::vector<Group> ListGroups(const fs::path& pdf, std::string* output) {
    const CommandResult r = Run("mutool draw -Y -o /dev/null " + Quote(pdf) + " 1");
    *output = r.output;
    std::vector<Group> groups;
    std::istringstream lines(r.output);
    std::string line;
    while (std::getline(lines, line)) {
        // "layer N (on): NAME" or "layer N (off): NAME"
        std::istringstream fields(line);
        std::string word, state;
        Group g;
        if (!(fields >> word >> g.number >> state) || word != "layer" ||
            (state != "(on):" && state != "(off):")) {
            continue;
        }
        g.on = state == "(on):";
        std::getline(fields >> std::ws, g.name);
        groups.push_back(g);
    }
    return groups;
}

// The page's content stream, decoded.
std::string PageContent(const fs::path& pdf) {
    return Run("mutool show -b " + Quote(pdf) + " trailer/Root/Pages/Kids/1/Contents").output;
}

// The content marked as belonging to a group, by the name of the group ("/OC /Name BDC ...
// EMC", the group found through the page's property resources).
std::map<std::string, std::string> MarkedContent(const fs::path& pdf, const std::string& content) {
    std::map<std::string, std::string> byGroup;
    const std::string opening = "/OC /";
    for (size_t at = content.find(opening); at != std::string::npos; at = content.find(opening, at + 1)) {
        const size_t nameAt = at + opening.size();
        const size_t nameEnd = content.find(' ', nameAt);
        if (nameEnd == std::string::npos || content.compare(nameEnd, 4, " BDC") != 0) {
            continue;
        }
        const std::string property = content.substr(nameAt, nameEnd - nameAt);
        const size_t from = nameEnd + 4;
        const size_t to = content.find("EMC", from);
        std::string name = Run("mutool show " + Quote(pdf) +
                               " trailer/Root/Pages/Kids/1/Resources/Properties/" + property + "/Name")
                               .output;
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) {
            name.pop_back();
        }
        byGroup[name] += content.substr(from, to == std::string::npos ? std::string::npos : to - from);
    }
    return byGroup;
}

// mutool's drawing of page 1 with the groups of the numbers hidden.
void CheckHidden(const fs::path& pdf, const fs::path& folder, const std::vector<int>& hidden,
                 const Probes& probes) {
    std::string command = "mutool draw -q -r 72";
    std::string name = "hidden";
    for (int n : hidden) {
        command += " -z " + std::to_string(n);
        name += "-" + std::to_string(n);
    }
    const fs::path ppm = folder / (name + ".ppm");
    const CommandResult r = Run(command + " -o " + Quote(ppm) + " " + Quote(pdf) + " 1");
    ASSERT_EQ(r.code, 0) << r.output;
    Image image;
    std::string error;
    ASSERT_TRUE(image.Load(ppm, &error)) << error;
    const Renderer renderer{"mutool with hidden groups", true, testsupport::Reader::Mupdf};
    for (const Probe& p : probes) {
        CheckProbe(image, renderer, p);
    }
}

class LayerRender : public RenderTest {};

TEST_F(LayerRender, EveryLayerLandsInItsOwnGroupAndHidingOneHidesItsDrawingAlone) {
    const fs::path pdf = Save("layers.hs", {"PDFLayers=true"});
    ASSERT_FALSE(HasFailure());

    // One group per layer of the table, named as the table names it, in its order, all shown.
    std::string listing;
    const std::vector<Group> groups = ListGroups(pdf, &listing);
    ASSERT_EQ(groups.size(), 3u) << listing;
    EXPECT_EQ(groups[0].name, "Walls") << listing;
    EXPECT_EQ(groups[1].name, "Doors") << listing;
    EXPECT_EQ(groups[2].name, "Hidden") << listing;
    for (const Group& g : groups) {
        EXPECT_TRUE(g.on) << listing;
    }

    // The red fill is content of "Walls", the blue one of "Doors", and the orange bar, drawn
    // before any layer, of neither.
    const std::string content = PageContent(pdf);
    const std::map<std::string, std::string> marked = MarkedContent(pdf, content);
    ASSERT_EQ(marked.count("(Walls)"), 1u) << content;
    ASSERT_EQ(marked.count("(Doors)"), 1u) << content;
    EXPECT_NE(marked.at("(Walls)").find("1 0 0 rg"), std::string::npos) << content;
    EXPECT_EQ(marked.at("(Walls)").find("0 0 1 rg"), std::string::npos) << content;
    EXPECT_NE(marked.at("(Doors)").find("0 0 1 rg"), std::string::npos) << content;
    EXPECT_EQ(marked.at("(Doors)").find("1 0 0 rg"), std::string::npos) << content;
    const size_t firstGroup = content.find("BDC");
    ASSERT_NE(firstGroup, std::string::npos) << content;
    EXPECT_NE(content.substr(0, firstGroup).find("rg"), std::string::npos)
        << "the orange fill before the first group: " << content;

    // All shown: every renderer draws both layers and what lies outside them; the host's
    // hidden layer draws nothing.
    CheckPage(pdf, folder, {kOutsideAnyLayer, kWalls, kDoors, kHiddenLeftOut});

    // One group hidden hides its own drawing only.
    CheckHidden(pdf, folder, {groups[0].number}, {kOutsideAnyLayer, Gone(kWalls), kDoors, kHiddenLeftOut});
    CheckHidden(pdf, folder, {groups[1].number}, {kOutsideAnyLayer, kWalls, Gone(kDoors), kHiddenLeftOut});
    CheckHidden(pdf, folder, {groups[0].number, groups[1].number},
                {kOutsideAnyLayer, Gone(kWalls), Gone(kDoors), kHiddenLeftOut});
}

// With the setting off the document has no groups and marks nothing; the drawing is there all
// the same, and the host's hidden layer still draws nothing.
TEST_F(LayerRender, WithoutTheSettingNoGroupsAndTheSameDrawing) {
    const fs::path pdf = Save("layers.hs", {"PDFLayers=false"});
    ASSERT_FALSE(HasFailure());
    std::string listing;
    EXPECT_TRUE(ListGroups(pdf, &listing).empty()) << listing;
    const std::string content = PageContent(pdf);
    EXPECT_EQ(content.find("BDC"), std::string::npos) << content;
    CheckPage(pdf, folder, {kOutsideAnyLayer, kWalls, kDoors, kHiddenLeftOut});
}

// scripts/layer-zero.hs: the drawing of layer 0 is content of its own group, and hiding the
// group of the layer before it leaves that drawing shown.
TEST_F(LayerRender, LayerZeroLandsInItsOwnGroup) {
    const fs::path pdf = Save("layer-zero.hs", {"PDFLayers=true"});
    ASSERT_FALSE(HasFailure());
    std::string listing;
    const std::vector<Group> groups = ListGroups(pdf, &listing);
    ASSERT_EQ(groups.size(), 2u) << listing;
    EXPECT_EQ(groups[0].name, "Walls") << listing;
    EXPECT_EQ(groups[1].name, "Base") << listing;

    const std::string content = PageContent(pdf);
    const std::map<std::string, std::string> marked = MarkedContent(pdf, content);
    ASSERT_EQ(marked.count("(Walls)"), 1u) << content;
    ASSERT_EQ(marked.count("(Base)"), 1u) << content;
    EXPECT_NE(marked.at("(Base)").find("0 0 1 rg"), std::string::npos) << content;
    EXPECT_EQ(marked.at("(Walls)").find("0 0 1 rg"), std::string::npos) << content;

    const Probe base{{145, 85}, Expect::Fill, kBlue, "the blue square of \"Base\""};
    CheckPage(pdf, folder, {kWalls, base});
    CheckHidden(pdf, folder, {groups[0].number}, {Gone(kWalls), base});
    CheckHidden(pdf, folder, {groups[1].number}, {kWalls, Gone(base)});
}

} // namespace
