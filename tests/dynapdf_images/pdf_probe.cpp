/*
 * Builds a small PDF around already encoded images, has an external program rasterise it, and
 * loads the resulting pixels for comparison. writeImagePdf turns each placement into a page whose
 * content stream draws one image XObject, built by imageStream. renderPages then runs the chosen
 * renderer through runCommand, which leaves one PNM file per page beside the PDF, and readPpm
 * loads these in page order. The PDF must therefore be written first, and its folder must be
 * writable and outlive the rendering. Failures come back as text, with an empty string for
 * success.
 */
#include "pdf_probe.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace probe {

namespace fs = std::filesystem;
using dynapdf::img::EncodedImage;

namespace {

// Gives ten significant digits without trailing zeros, for content streams and command lines
// alike: 288.0 becomes "288" and 128/255 becomes "0.5019607843".
std::string number(double v) {
    std::ostringstream s;
    s.precision(10);
    s << v;
    return s.str();
}

// Calls itself for an explicit mask, which is an image XObject of its own. The sample bytes go in
// as encoded, so the dictionary has to describe them exactly.
QPDFObjectHandle imageStream(QPDF& pdf, const EncodedImage& e) {
    QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(e.width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(e.height));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(e.bitsPerComponent));
    // An image mask must not have a /ColorSpace: its bits select where the current fill colour is
    // painted.
    if (e.imageMask) {
        dict.replaceKey("/ImageMask", QPDFObjectHandle::newBool(true));
    } else if (e.colourSpace == dynapdf::img::ColourSpace::Indexed) {
        QPDFObjectHandle cs = QPDFObjectHandle::newArray();
        cs.appendItem(QPDFObjectHandle::newName("/Indexed"));
        cs.appendItem(QPDFObjectHandle::newName("/DeviceRGB"));
        // PDF wants the highest index here, not the number of entries: a 6-byte palette holds 2
        // colours and gives 1.
        cs.appendItem(QPDFObjectHandle::newInteger(int64_t(e.palette.size() / 3) - 1));
        cs.appendItem(QPDFObjectHandle::newString(std::string(e.palette.begin(), e.palette.end())));
        dict.replaceKey("/ColorSpace", cs);
    } else {
        dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(
                                           std::string("/") + dynapdf::img::colourSpaceName(e.colourSpace)));
    }
    // Without /Decode a reader applies the default mapping; for a one-bit mask, {1, 0} reverses
    // which sample is painted.
    if (!e.decode.empty()) {
        QPDFObjectHandle d = QPDFObjectHandle::newArray();
        for (double v : e.decode)
            d.appendItem(QPDFObjectHandle::newReal(v, 3));
        dict.replaceKey("/Decode", d);
    }
    if (!e.colourKeyMask.empty()) {
        QPDFObjectHandle m = QPDFObjectHandle::newArray();
        for (int32_t v : e.colourKeyMask)
            m.appendItem(QPDFObjectHandle::newInteger(v));
        dict.replaceKey("/Mask", m);
    }
    // Uses the same key as the colour key array above, so an explicit mask replaces that array if
    // both are set.
    if (e.explicitMask)
        dict.replaceKey("/Mask", imageStream(pdf, *e.explicitMask));

    QPDFObjectHandle filter =
        QPDFObjectHandle::newName(std::string("/") + dynapdf::img::filterName(e.filter));
    // Left null, this gives the stream no /DecodeParms entry.
    QPDFObjectHandle parms = QPDFObjectHandle::newNull();
    if (!e.decodeParms.empty()) {
        parms = QPDFObjectHandle::newDictionary();
        for (const auto& p : e.decodeParms)
            parms.replaceKey("/" + p.key, p.isBool ? QPDFObjectHandle::newBool(p.value != 0)
                                                   : QPDFObjectHandle::newInteger(p.value));
    }
    QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf);
    // The dictionary goes in before the data, because replaceStreamData adds the filter entries to
    // the stream's current dictionary; in the other order they would be lost.
    stream.replaceDict(dict);
    stream.replaceStreamData(std::string(e.data.begin(), e.data.end()), filter, parms);
    return stream;
}

} // namespace

// Each placement's image must be non-null. An image used on two pages is embedded twice.
// Exceptions from qpdf end here as an error string.
std::string writeImagePdf(const fs::path& path, const std::vector<Placement>& pages) {
    try {
        QPDF pdf;
        pdf.emptyPDF();
        QPDFPageDocumentHelper helper(pdf);
        for (const Placement& p : pages) {
            std::string content;
            // 0xFF8000 becomes "1 0.5019607843 0 rg". This stands outside the q/Q pair below, so
            // the colour stays current and an image mask on the page is painted in it; without a
            // background the initial black applies.
            if (p.background) {
                const uint32_t c = *p.background;
                content += number(((c >> 16) & 0xFF) / 255.0) + " " + number(((c >> 8) & 0xFF) / 255.0) +
                           " " + number((c & 0xFF) / 255.0) + " rg 0 0 " + number(p.pageWidth) + " " +
                           number(p.pageHeight) + " re f\n";
            }
            // An image fills the unit square, so the matrix scales it to the placement's size and
            // moves its lower left corner to x, y, measured from the bottom of the page.
            content += "q " + number(p.width) + " 0 0 " + number(p.height) + " " + number(p.x) + " " +
                       number(p.y) + " cm /Im0 Do Q\n";
            QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
            xobjects.replaceKey("/Im0", imageStream(pdf, *p.image));
            QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
            resources.replaceKey("/XObject", xobjects);
            QPDFObjectHandle box = QPDFObjectHandle::newArray();
            box.appendItem(QPDFObjectHandle::newInteger(0));
            box.appendItem(QPDFObjectHandle::newInteger(0));
            box.appendItem(QPDFObjectHandle::newReal(p.pageWidth, 4));
            box.appendItem(QPDFObjectHandle::newReal(p.pageHeight, 4));
            QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
            page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
            page.replaceKey("/MediaBox", box);
            page.replaceKey("/Resources", resources);
            page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
            // False appends the page at the end, keeping page n of the file equal to pages[n - 1].
            helper.addPage(pdf.makeIndirectObject(page), false);
        }
        QPDFWriter writer(pdf, path.string().c_str());
        // Keep the encoded streams exactly as the encoder made them.
        writer.setDecodeLevel(qpdf_dl_none);
        // Otherwise qpdf would Flate-compress streams that carry no filter, such as the page
        // contents.
        writer.setCompressStreams(false);
        // A fixed /ID keeps the output from varying between runs.
        writer.setStaticID(true);
        writer.write();
        return {};
    } catch (const std::exception& e) {
        return std::string("qpdf: ") + e.what();
    }
}

const char* rendererName(Renderer r) {
    return r == Renderer::Poppler ? "pdftoppm" : "mutool";
}

// Standard error is merged into output, so callers see warnings too. Returns -1 if the pipe cannot
// be opened or the command did not exit normally, for example when killed by a signal.
int runCommand(const std::string& command, std::string& output) {
    output.clear();
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p)
        return -1;
    char buf[4096];
    size_t n;
    // Reads to the end before pclose, so the child is not cut off while still writing.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        output.append(buf, n);
    const int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {

std::string readPpm(const fs::path& path, RgbImage& img) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "cannot open " + path.string();
    std::string magic;
    int maxValue = 0;
    in >> magic >> img.width >> img.height >> maxValue;
    // Exactly one whitespace byte separates header and samples. Skipping more could swallow a
    // first sample whose value happens to be a whitespace code.
    in.get();
    // Sizes are checked before the casts below, where a negative value would turn into a huge one.
    if (!in || (magic != "P6" && magic != "P5") || maxValue != 255 || img.width <= 0 || img.height <= 0)
        return "not an 8-bit PPM/PGM: " + path.string();
    const size_t pixels = size_t(img.width) * size_t(img.height);
    img.rgb.resize(pixels * 3);
    if (magic == "P6") {
        in.read(reinterpret_cast<char*>(img.rgb.data()), std::streamsize(img.rgb.size()));
    } else {
        // A renderer may write a grey page as P5; each sample is repeated three times so callers
        // always get RGB.
        std::vector<uint8_t> grey(pixels);
        in.read(reinterpret_cast<char*>(grey.data()), std::streamsize(grey.size()));
        for (size_t i = 0; i < pixels; ++i)
            img.rgb[3 * i] = img.rgb[3 * i + 1] = img.rgb[3 * i + 2] = grey[i];
    }
    if (!in)
        return "short PPM: " + path.string();
    return {};
}

} // namespace

// Pages are appended as they are read, so after an error out may hold the earlier pages, or all of
// them when the renderer merely printed a complaint.
std::string renderPages(Renderer r, const fs::path& pdf, double dpi, int pageCount,
                        std::vector<RgbImage>& out) {
    out.clear();
    const fs::path dir = pdf.parent_path();
    // The suffix keeps the two renderers' files apart: stencil.pdf gives stencil_pop-1.ppm and
    // stencil_mu-1.ppm.
    const std::string stem = pdf.stem().string() + (r == Renderer::Poppler ? "_pop" : "_mu");
    std::string command;
    if (r == Renderer::Poppler)
        command = "pdftoppm -r " + number(dpi) + " -aa no -aaVector no '" + pdf.string() + "' '" +
                  (dir / stem).string() + "'";
    else
        command = "mutool draw -q -N -r " + number(dpi) + " -A 0 -c rgb -F pnm -o '" +
                  (dir / (stem + "-%d.ppm")).string() + "' '" + pdf.string() + "'";
    std::string output;
    const int rc = runCommand(command, output);
    if (rc != 0)
        return std::string(rendererName(r)) + " failed (" + std::to_string(rc) + "): " + output;
    for (int i = 1; i <= pageCount; ++i) {
        // pdftoppm pads page numbers to the width of the last one.
        std::string digits = std::to_string(i);
        // With 12 pages, page 3 is padded by 2 - 1 zeros to "03". pageCount must match the PDF's
        // real page count, or the names differ. The %d given to mutool does not pad.
        if (r == Renderer::Poppler)
            digits.insert(0, std::to_string(pageCount).size() - digits.size(), '0');
        RgbImage img;
        const std::string error = readPpm(dir / (stem + "-" + digits + ".ppm"), img);
        if (!error.empty())
            return error;
        out.push_back(std::move(img));
    }
    // A reader that complains while drawing has not decoded the stream cleanly.
    if (output.find("rror") != std::string::npos || output.find("arning") != std::string::npos)
        return std::string(rendererName(r)) + " reported: " + output;
    return {};
}

// mkdtemp creates the folder and overwrites the X's in pattern with its unique name. On failure
// path stays empty, which the destructor checks.
TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "kvimg-XXXXXX").string();
    if (mkdtemp(pattern.data()))
        path = pattern;
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    // KV_KEEP_TEST_FILES leaves the files for a look at a failure.
    if (!path.empty() && !std::getenv("KV_KEEP_TEST_FILES"))
        fs::remove_all(path, ec);
}

} // namespace probe
