// The independent readers a test checks a PDF with, and the folders it works in: qpdf --check,
// a page rendered by poppler (pdftoppm) or mupdf (mutool draw) and read back from its Netpbm
// file, and a scratch folder made with mkdtemp. Needs neither the platform layer nor GoogleTest,
// so every group can link it (kvtest_readers).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

namespace fs = std::filesystem;

// A shell command line run with its standard output and standard error kept apart (Run of
// Command.h gives them together); code is -1 when the program did not exit normally or the
// outputs could not be kept.
struct SplitResult {
    int code = -1;
    std::string out, err;
};
SplitResult RunSplit(const std::string& command);

// qpdf --check: clean when qpdf exits with 0, reports no syntax or stream encoding errors and
// prints no warning.
struct QpdfCheck {
    bool clean = false;
    std::string output;
};
QpdfCheck CheckWithQpdf(const fs::path& pdf);

// An 8-bit RGB page image, (0, 0) at the top left.
struct PageImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb; // three bytes a pixel, rows top down
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    // The pixel's three bytes; (x, y) must be inside the image.
    const std::uint8_t* At(int x, int y) const {
        return rgb.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
    }
};

// Reads a binary Netpbm file: P6 (RGB), P5 (grey) or P4 (bits, 1 is black), with a maximum
// value of 255 for P5 and P6; grey and bits become RGB. Returns an empty string or the reason.
std::string ReadNetpbm(const fs::path& path, PageImage* image);

enum class Reader { Poppler, Mupdf };
const char* ReaderName(Reader reader);

struct RenderOptions {
    double dpi = 72;
    int first = 1, last = 1; // pages, counted from 1
    bool antialias = true;
    // mupdf only: colour management (mutool draw -N turns it off).
    bool colourManagement = true;
    // The reader's complaints on standard output or error ("error", "warning") fail the render
    // even when it exits with 0.
    bool complaintsFail = false;
};

// Renders pages options.first to options.last of pdf into Netpbm files in folder (named after
// the PDF, the reader and tag) and reads them into pages, one image a page. Returns an empty
// string or what went wrong, with the reader's output.
std::string RenderPages(Reader reader, const fs::path& pdf, const fs::path& folder,
                        const RenderOptions& options, std::vector<PageImage>* pages,
                        const std::string& tag = "");

// A folder of its own under $TMPDIR (or the system's temporary folder), made with mkdtemp and
// named prefix + six random characters; removed with its contents at the end unless
// KV_KEEP_TEST_FILES is set or Keep() was called. When it cannot be made, Path() is empty and
// Error() says why: nothing is ever written to or removed from a folder it did not make.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& prefix);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    bool Ok() const { return !path_.empty(); }
    const fs::path& Path() const { return path_; }
    const std::string& Error() const { return error_; }
    void Keep() { keep_ = true; }

private:
    fs::path path_;
    std::string error_;
    bool keep_ = false;
};

// The folder's path, or a std::runtime_error with the reason it could not be made, for callers
// that cannot go on without it (GoogleTest reports the exception as the test's failure).
const fs::path& RequireFolder(const ScratchFolder& folder);

} // namespace testsupport
