#include "ImageProbeSupport.h"

#include "Command.h"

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

std::string number(double v) {
    std::ostringstream s;
    s.precision(10);
    s << v;
    return s.str();
}

QPDFObjectHandle imageStream(QPDF& pdf, const EncodedImage& e) {
    QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(e.width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(e.height));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(e.bitsPerComponent));
    if (e.imageMask) {
        dict.replaceKey("/ImageMask", QPDFObjectHandle::newBool(true));
    } else if (e.colourSpace == dynapdf::img::ColourSpace::Indexed) {
        QPDFObjectHandle cs = QPDFObjectHandle::newArray();
        cs.appendItem(QPDFObjectHandle::newName("/Indexed"));
        cs.appendItem(QPDFObjectHandle::newName("/DeviceRGB"));
        cs.appendItem(QPDFObjectHandle::newInteger(int64_t(e.palette.size() / 3) - 1));
        cs.appendItem(QPDFObjectHandle::newString(std::string(e.palette.begin(), e.palette.end())));
        dict.replaceKey("/ColorSpace", cs);
    } else {
        dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(
                                           std::string("/") + dynapdf::img::colourSpaceName(e.colourSpace)));
    }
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
    if (e.explicitMask)
        dict.replaceKey("/Mask", imageStream(pdf, *e.explicitMask));

    QPDFObjectHandle filter =
        QPDFObjectHandle::newName(std::string("/") + dynapdf::img::filterName(e.filter));
    QPDFObjectHandle parms = QPDFObjectHandle::newNull();
    if (!e.decodeParms.empty()) {
        parms = QPDFObjectHandle::newDictionary();
        for (const auto& p : e.decodeParms)
            parms.replaceKey("/" + p.key, p.isBool ? QPDFObjectHandle::newBool(p.value != 0)
                                                   : QPDFObjectHandle::newInteger(p.value));
    }
    QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf);
    stream.replaceDict(dict);
    stream.replaceStreamData(std::string(e.data.begin(), e.data.end()), filter, parms);
    return stream;
}

} // namespace

std::string writeImagePdf(const fs::path& path, const std::vector<Placement>& pages) {
    try {
        QPDF pdf;
        pdf.emptyPDF();
        QPDFPageDocumentHelper helper(pdf);
        for (const Placement& p : pages) {
            std::string content;
            if (p.background) {
                const uint32_t c = *p.background;
                content += number(((c >> 16) & 0xFF) / 255.0) + " " + number(((c >> 8) & 0xFF) / 255.0) +
                           " " + number((c & 0xFF) / 255.0) + " rg 0 0 " + number(p.pageWidth) + " " +
                           number(p.pageHeight) + " re f\n";
            }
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
            helper.addPage(pdf.makeIndirectObject(page), false);
        }
        QPDFWriter writer(pdf, path.string().c_str());
        // Keep the encoded streams exactly as the encoder made them.
        writer.setDecodeLevel(qpdf_dl_none);
        writer.setCompressStreams(false);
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

int runCommand(const std::string& command, std::string& output) {
    const testsupport::CommandResult result = testsupport::Run(command);
    output = result.output;
    return result.code;
}

std::string renderPages(Renderer r, const fs::path& pdf, double dpi, int pageCount,
                        std::vector<RgbImage>& out) {
    out.clear();
    testsupport::RenderOptions options;
    options.dpi = dpi;
    options.last = pageCount;
    options.antialias = false;
    options.colourManagement = false;
    // A reader that complains while drawing has not decoded the stream cleanly.
    options.complaintsFail = true;
    std::vector<testsupport::PageImage> pages;
    const std::string error = testsupport::RenderPages(r == Renderer::Poppler ? testsupport::Reader::Poppler
                                                                              : testsupport::Reader::Mupdf,
                                                       pdf, pdf.parent_path(), options, &pages);
    for (testsupport::PageImage& page : pages) {
        out.push_back(RgbImage{page.width, page.height, std::move(page.rgb)});
    }
    return error;
}

TempDir::TempDir() : folder_("kvimg-"), path(testsupport::RequireFolder(folder_)) {}

} // namespace probe
