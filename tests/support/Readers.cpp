#include "Readers.h"

#include "Command.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace testsupport {

namespace {

std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

SplitResult RunSplit(const std::string& command) {
    SplitResult result;
    const ScratchFolder folder("kvrun-");
    if (!folder.Ok()) {
        result.err = folder.Error();
        return result;
    }
    const fs::path out = folder.Path() / "out", err = folder.Path() / "err";
    const int status = std::system((command + " >" + Quote(out) + " 2>" + Quote(err)).c_str());
    result.out = ReadWhole(out);
    result.err = ReadWhole(err);
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

QpdfCheck CheckWithQpdf(const fs::path& pdf) {
    const CommandResult r = Run("qpdf --check " + Quote(pdf));
    QpdfCheck check;
    check.output = r.output;
    check.clean = r.code == 0 && r.output.find("No syntax or stream encoding errors") != std::string::npos &&
                  r.output.find("WARNING") == std::string::npos;
    return check;
}

namespace {

// The next number of a Netpbm header, past blanks and comments; -1 when there is none.
long HeaderNumber(const std::vector<std::uint8_t>& data, std::size_t& at) {
    for (;;) {
        while (at < data.size() && std::isspace(data[at])) {
            ++at;
        }
        if (at < data.size() && data[at] == '#') {
            while (at < data.size() && data[at] != '\n') {
                ++at;
            }
            continue;
        }
        break;
    }
    long value = 0;
    std::size_t digits = 0;
    while (at < data.size() && std::isdigit(data[at]) && digits < 9) {
        value = value * 10 + (data[at] - '0');
        ++at;
        ++digits;
    }
    return digits == 0 ? -1 : value;
}

std::string Number(double v) {
    std::ostringstream s;
    s.precision(10);
    s << v;
    return s.str();
}

} // namespace

std::string ReadNetpbm(const fs::path& path, PageImage* image) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return "cannot open " + path.string();
    }
    const std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
    if (data.size() < 2 || data[0] != 'P' || (data[1] != '4' && data[1] != '5' && data[1] != '6')) {
        return path.string() + " is no binary PBM, PGM or PPM file";
    }
    const char kind = char(data[1]);
    std::size_t at = 2;
    const long width = HeaderNumber(data, at), height = HeaderNumber(data, at);
    const long maximum = kind == '4' ? 1 : HeaderNumber(data, at);
    if (width <= 0 || height <= 0 || width > 100000 || height > 100000 || (kind != '4' && maximum != 255) ||
        at >= data.size() || !std::isspace(data[at])) {
        return path.string() + ": unexpected Netpbm header";
    }
    ++at;
    const std::size_t w = std::size_t(width), h = std::size_t(height);
    const std::size_t rowBytes = kind == '4' ? (w + 7) / 8 : kind == '5' ? w : w * 3;
    if (data.size() - at < rowBytes * h) {
        return path.string() + ": the pixels are cut short";
    }
    image->width = int(width);
    image->height = int(height);
    image->rgb.resize(w * h * 3);
    const std::uint8_t* pixels = data.data() + at;
    for (std::size_t y = 0; y < h; ++y) {
        const std::uint8_t* row = pixels + y * rowBytes;
        std::uint8_t* out = image->rgb.data() + y * w * 3;
        for (std::size_t x = 0; x < w; ++x) {
            if (kind == '6') {
                out[3 * x] = row[3 * x];
                out[3 * x + 1] = row[3 * x + 1];
                out[3 * x + 2] = row[3 * x + 2];
                continue;
            }
            const std::uint8_t v = kind == '5' ? row[x] : ((row[x / 8] >> (7 - x % 8)) & 1) ? 0 : 255;
            out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = v;
        }
    }
    return {};
}

const char* ReaderName(Reader reader) {
    return reader == Reader::Poppler ? "poppler" : "mupdf";
}

std::string RenderPages(Reader reader, const fs::path& pdf, const fs::path& folder,
                        const RenderOptions& options, std::vector<PageImage>* pages, const std::string& tag) {
    pages->clear();
    if (options.first < 1 || options.last < options.first) {
        return "no pages to render";
    }
    const std::string base =
        (folder / (pdf.stem().string() + "-" + ReaderName(reader) + (tag.empty() ? "" : "-" + tag))).string();
    const bool single = options.first == options.last;
    std::string command;
    if (reader == Reader::Poppler) {
        // pdftoppm adds ".ppm" (and, for several pages, "-<page>") to the name it is given.
        command = "pdftoppm -r " + Number(options.dpi) + " -f " + std::to_string(options.first) + " -l " +
                  std::to_string(options.last) + (single ? " -singlefile" : "") +
                  (options.antialias ? "" : " -aa no -aaVector no") + " " + Quote(pdf) + " " + Quote(base);
    } else {
        command = std::string("mutool draw -q") + (options.colourManagement ? "" : " -N") + " -r " +
                  Number(options.dpi) + (options.antialias ? "" : " -A 0") + " -c rgb -F pnm -o " +
                  Quote(base + "-%d.ppm") + " " + Quote(pdf) + " " + std::to_string(options.first) + "-" +
                  std::to_string(options.last);
    }
    const CommandResult result = Run(command);
    if (result.code != 0) {
        return std::string(ReaderName(reader)) + " failed (" + std::to_string(result.code) +
               "): " + result.output;
    }
    if (options.complaintsFail && (result.output.find("rror") != std::string::npos ||
                                   result.output.find("arning") != std::string::npos)) {
        return std::string(ReaderName(reader)) + " reported: " + result.output;
    }
    for (int page = options.first; page <= options.last; ++page) {
        fs::path file;
        if (reader == Reader::Poppler && single) {
            file = base + ".ppm";
        } else {
            // pdftoppm pads the page number with zeros to the width of the document's last page.
            std::string digits = std::to_string(page);
            for (int width = int(digits.size()); width <= 6 && file.empty(); ++width) {
                std::string padded = std::string(std::size_t(width) - digits.size(), '0') + digits;
                const fs::path candidate = base + "-" + padded + ".ppm";
                if (fs::exists(candidate)) {
                    file = candidate;
                }
                if (reader == Reader::Mupdf) {
                    break;
                }
            }
            if (file.empty()) {
                return std::string(ReaderName(reader)) + " wrote no image of page " + std::to_string(page) +
                       ": " + result.output;
            }
        }
        PageImage image;
        const std::string error = ReadNetpbm(file, &image);
        if (!error.empty()) {
            return error;
        }
        pages->push_back(std::move(image));
    }
    return {};
}

ScratchFolder::ScratchFolder(const std::string& prefix) {
    const char* tmp = std::getenv("TMPDIR");
    std::error_code ec;
    const fs::path base = tmp != nullptr && *tmp != 0 ? fs::path(tmp) : fs::temp_directory_path(ec);
    if (base.empty()) {
        error_ = "no temporary folder: " + ec.message();
        return;
    }
    std::string pattern = (base / (prefix + "XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
        error_ = "cannot make a folder " + pattern + ": " + std::strerror(errno);
        return;
    }
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    if (path_.empty() || keep_ || std::getenv("KV_KEEP_TEST_FILES") != nullptr) {
        return;
    }
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

const fs::path& RequireFolder(const ScratchFolder& folder) {
    if (!folder.Ok()) {
        throw std::runtime_error("scratch folder: " + folder.Error());
    }
    return folder.Path();
}

} // namespace testsupport
