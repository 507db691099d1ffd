#include "RenderFixture.h"

#include "Readers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace render {

namespace {

// The test program's own registry, temporary and application-data folders, made once for the
// process, with the host's attribute class registered in the registry (the vector receivers
// keep their attributes in one). The folder is removed at the end unless a test failed.
class Scratch : public ::testing::Environment {
public:
    void SetUp() override {
        made_ = std::make_unique<testsupport::ScratchFolder>("kvrender-");
        if (!made_->Ok()) {
            error = made_->Error();
            return;
        }
        folder = made_->Path();
        fs::create_directories(folder / "tmp");
        fs::create_directories(folder / "appdata");
        setenv("KV_REGISTRY", (folder / "registry.reg").c_str(), 1);
        setenv("KV_COMMON_APPDATA", (folder / "appdata").c_str(), 1);
        setenv("TMPDIR", (folder / "tmp").c_str(), 1);
        const CommandResult r = Run(Quote(KV_RENDER_KVREGSVR) + " /s " + Quote(KV_RENDER_HOST_MODULE));
        if (r.code != 0) {
            error = "kvregsvr exited with " + std::to_string(r.code) + ": " + r.output;
        }
    }

    void TearDown() override {
        if (made_ != nullptr && keep) {
            made_->Keep();
        }
        made_.reset();
    }

    fs::path folder;
    std::string error;
    bool keep = false;

private:
    std::unique_ptr<testsupport::ScratchFolder> made_;
};

// Registered during static initialisation, ahead of the test run. Googletest owns and deletes the
// object; this pointer only gives access to it.
Scratch* const scratch = static_cast<Scratch*>(::testing::AddGlobalTestEnvironment(new Scratch));

} // namespace

const fs::path& ScratchFolder() {
    return scratch->folder;
}

const std::string& ScratchError() {
    return scratch->error;
}

void RenderTest::SetUp() {
    // A fatal failure in SetUp makes googletest skip the test body, so no test runs without a
    // working environment.
    ASSERT_EQ(scratch->error, "");
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // Names of parameterised tests contain slashes, which would make nested folders:
    // Images/ImageRender becomes Images_ImageRender.
    for (char& c : name) {
        if (c == '/') {
            c = '_';
        }
    }
    folder = scratch->folder / name;
    fs::create_directories(folder);
}

void RenderTest::TearDown() {
    if (HasFailure()) {
        scratch->keep = true;
        std::printf("the PDF and its images are kept in %s\n", folder.c_str());
    }
}

fs::path RenderTest::Save(const std::string& script, const std::vector<std::string>& settings,
                          const std::string& tag) {
    const fs::path pdf =
        folder / (fs::path(script).stem().string() + (tag.empty() ? "" : "-" + tag) + ".pdf");
    std::string command = Quote(KV_RENDER_KVSAVE) + " " + Quote(fs::path(KV_RENDER_SCRIPTS) / script) +
                          " -o " + Quote(pdf) + " --module " + Quote(KV_RENDER_FILTER_MODULE);
    for (const std::string& setting : settings) {
        command += " --set " + Quote(setting);
    }
    const CommandResult saved = render::Run(command);
    EXPECT_EQ(saved.code, 0) << saved.output;
    // A clean run has no message of kvsave's own, not even the note that the attribute class
    // is missing (the sanitizers' summaries may follow it).
    EXPECT_EQ(saved.output.find("kvsave:"), std::string::npos) << saved.output;
    const testsupport::QpdfCheck check = testsupport::CheckWithQpdf(pdf);
    EXPECT_TRUE(check.clean) << check.output;
    return pdf;
}

// Looks at the 3 x 3 pixels around the point, leaving out those beyond the image's edge. Fill
// needs all of them within tolerance, the other kind just one. A point at (30, 30) reads columns
// and rows 29 to 31.
void CheckProbe(const Image& image, const Renderer& renderer, const Probe& probe) {
    const int px = int(std::floor(probe.at.x)), py = int(std::floor(probe.at.y));
    const int tolerance = probe.kind == Expect::Fill ? kFillTolerance : kInkTolerance;
    // Both starting values, this one and the -1 for worst, lie outside the expected differences,
    // so the first pixel seen replaces both.
    int matching = 0, seen = 0, best = 1 << 30;
    Rgb bestPixel, worstPixel;
    int worst = -1;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (!image.Contains(px + dx, py + dy)) {
                continue;
            }
            const Rgb c = image.At(px + dx, py + dy);
            const int d = Difference(c, probe.colour);
            ++seen;
            matching += d <= tolerance ? 1 : 0;
            if (d < best) {
                best = d;
                bestPixel = c;
            }
            if (d > worst) {
                worst = d;
                worstPixel = c;
            }
        }
    }
    // Without the test of seen, a Fill probe wholly outside the image would pass, as zero matches
    // equal zero pixels.
    const bool ok = seen > 0 && (probe.kind == Expect::Fill ? matching == seen : matching > 0);
    EXPECT_TRUE(ok) << renderer.name << ": " << probe.what << " at (" << probe.at.x << ", " << probe.at.y
                    << ") should be " << Describe(probe.colour) << "; "
                    << (probe.kind == Expect::Fill ? "the farthest pixel is " + Describe(worstPixel)
                                                   : "the nearest pixel is " + Describe(bestPixel));
}

void CheckPage(const fs::path& pdf, const fs::path& folder, const Probes& probes, double width,
               double height) {
    for (const Renderer& renderer : Renderers()) {
        Image image;
        std::string error;
        ASSERT_TRUE(Render(renderer, pdf, folder, &image, &error)) << error;
        ASSERT_NEAR(image.Width(), width, 1.0) << renderer.name;
        ASSERT_NEAR(image.Height(), height, 1.0) << renderer.name;
        for (const Probe& probe : probes) {
            if ((probe.aliasedOnly && renderer.antialiased) ||
                (probe.antialiasedOnly && !renderer.antialiased)) {
                continue;
            }
            CheckProbe(image, renderer, probe);
        }
    }
}

// Both ends are included, so 5 to 37 covers 33 positions. One inked pixel among the three across
// the line makes the position ink. There is no Contains test here, so the caller must keep the
// range, and the lines on either side, within the image.
std::vector<Stretch> Runs(const Image& image, Along along, int line, int from, int to, Rgb ink) {
    std::vector<Stretch> runs;
    for (int at = from; at <= to; ++at) {
        bool inked = false;
        for (int across = line - 1; across <= line + 1; ++across) {
            const Rgb pixel = along == Along::Row ? image.At(at, across) : image.At(across, at);
            inked = inked || NearerTo(pixel, ink, kWhite);
        }
        if (runs.empty() || runs.back().ink != inked) {
            // A new run starts with length 0 because the increment below counts its first position
            // too. Neighbouring runs therefore alternate between ink and gap.
            runs.push_back({inked, at, 0});
        }
        ++runs.back().length;
    }
    return runs;
}

// Gives the length before the start: an ink run of 4 from position 52 reads "ink 4 at 52; ".
std::string Show(const std::vector<Stretch>& runs) {
    std::string text;
    for (const Stretch& r : runs) {
        text +=
            (r.ink ? "ink " : "gap ") + std::to_string(r.length) + " at " + std::to_string(r.start) + "; ";
    }
    return text;
}

} // namespace render
