// Writing the document: fonts, optional content, document information, XMP metadata, output
// intent, the PDF/A adjustments that can only be made once the version is known (it may be set
// after the last page), and qpdf's writer.
#include "document.h"

#include "icc_profile.h"
#include "pdf_text_util.h"
#include "pdfa_transcode.h"

#include <qpdf/QPDFWriter.hh>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace dynapdf {

namespace {

// Works byte by byte on UTF-8. The bytes of multi-byte characters are 0x80 or above and pass
// unchanged, which is why the control character test compares as unsigned.
std::string xmlEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            // XML 1.0 has no place for most control characters.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
                out += ' ';
            else
                out += c;
        }
    }
    return out;
}

// The time the document is stamped with: SOURCE_DATE_EPOCH when set (reproducible builds of
// test files), else now; always in UTC.
std::tm stampTime() {
    // The variable is used when the whole of it is a number of zero or more; an empty, negative or
    // partly numeric value such as "12x" is ignored and the current time stays.
    std::time_t now = std::time(nullptr);
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
        char* end = nullptr;
        long long v = std::strtoll(epoch, &end, 10);
        if (end != epoch && *end == 0 && v >= 0)
            now = std::time_t(v);
    }
    std::tm tm{};
    gmtime_r(&now, &tm);
    return tm;
}

// Expects a PDF/A version: whatever has no case counts as part 4, so callers test pdfA() first.
const char* pdfAPart(int32_t version) {
    switch (version) {
    case DYNAPDF_VERSION_PDFA_1B:
        return "1";
    case DYNAPDF_VERSION_PDFA_2B:
    case DYNAPDF_VERSION_PDFA_2U:
        return "2";
    case DYNAPDF_VERSION_PDFA_3B:
    case DYNAPDF_VERSION_PDFA_3U:
        return "3";
    default:
        return "4";
    }
}

// A null result means that the metadata carries no conformance entry at all, as for plain PDF/A-4;
// the default covers the B levels.
const char* pdfAConformance(int32_t version) {
    switch (version) {
    case DYNAPDF_VERSION_PDFA_2U:
    case DYNAPDF_VERSION_PDFA_3U:
        return "U";
    case DYNAPDF_VERSION_PDFA_4:
        return nullptr;
    case DYNAPDF_VERSION_PDFA_4F:
        return "F";
    default:
        return "B";
    }
}

} // namespace

// Reads and checks the profile at once but leaves embedding it to buildInfoAndMetadata. A profile
// accepted earlier is replaced only after the new one has passed, so a failed call leaves it in
// place, though the failure is noted in outputIntentFailed_.
int32_t Document::addOutputIntent(const char16_t* path) {
    if (!path)
        return DYNAPDF_E_ARGUMENT;
    int64_t n = boundedLength16(path, 4096);
    if (n <= 0)
        return DYNAPDF_E_ARGUMENT;
    if (file_ == FileState::Closed)
        return DYNAPDF_E_STATE;
    // Backslashes become slashes, so a path in Windows style such as icc\rgb.icc opens here as
    // icc/rgb.icc.
    std::string p = utf16ToUtf8(path, size_t(n));
    for (char& c : p)
        if (c == '\\')
            c = '/';
    std::ifstream in(p, std::ios::binary);
    std::vector<uint8_t> data;
    // A file that is missing, empty, too large or cut short leaves data empty. It then goes
    // through the same check as a bad profile, and the caller gets the same I/O error.
    if (in) {
        in.seekg(0, std::ios::end);
        std::streamoff size = in.tellg();
        // An ICC profile of more than 64 MB is not a display profile we could use.
        if (size > 0 && size <= (64 << 20)) {
            in.seekg(0);
            data.resize(size_t(size));
            // A short read sets the stream's fail state, and the part already read is dropped
            // rather than used as a profile.
            in.read(reinterpret_cast<char*>(data.data()), size);
            if (!in)
                data.clear();
        }
    }
    IccInfo info = inspectIccProfile(data);
    // The document's colours are DeviceRGB, so only an RGB profile describes them.
    if (!info.valid || info.colourSpace != "RGB ") {
        outputIntentFailed_ = true;
        return DYNAPDF_E_IO;
    }
    outputIntent_ = std::move(data);
    outputIntentName_ = info.description.empty() ? "sRGB" : info.description;
    outputIntentFailed_ = false;
    return 0;
}

// Registers the layers in the catalogue. With no groups, or for PDF/A-1, it adds nothing, and
// applyPdfAFixups then takes the layer marks out of PDF/A-1 content.
void Document::buildOptionalContent() {
    if (ocgs_.empty() || pdfA1())
        return;
    QPDFObjectHandle all = QPDFObjectHandle::newArray();
    QPDFObjectHandle on = QPDFObjectHandle::newArray();
    QPDFObjectHandle off = QPDFObjectHandle::newArray();
    QPDFObjectHandle printGroups = QPDFObjectHandle::newArray();
    for (const OptionalContentGroup& g : ocgs_) {
        // A group is listed once here and once under its initial state. The same array later
        // serves as /OCGs and /Order, so viewers list layers in the order of ocgs_.
        all.appendItem(g.object);
        (g.on ? on : off).appendItem(g.object);
        // Despite its name, this array collects the groups that must not print; they are the ones
        // that need the /AS entry below.
        if (!g.printable)
            printGroups.appendItem(g.object);
    }
    QPDFObjectHandle config = QPDFObjectHandle::newDictionary();
    config.replaceKey("/Name", QPDFObjectHandle::newString(pdfTextString("Layers")));
    config.replaceKey("/Order", all);
    config.replaceKey("/ON", on);
    config.replaceKey("/OFF", off);
    // A printable group prints as it is shown. Groups that never print need the usage
    // application that applies their /PrintState when printing; PDF/A forbids /AS, and there
    // they print as shown too.
    if (!pdfA() && printGroups.getArrayNItems() > 0) {
        QPDFObjectHandle print = QPDFObjectHandle::newDictionary();
        print.replaceKey("/Event", QPDFObjectHandle::newName("/Print"));
        print.replaceKey("/OCGs", printGroups);
        print.replaceKey("/Category", QPDFObjectHandle::newArray({QPDFObjectHandle::newName("/Print")}));
        config.replaceKey("/AS", QPDFObjectHandle::newArray({print}));
    }
    QPDFObjectHandle props = QPDFObjectHandle::newDictionary();
    props.replaceKey("/OCGs", all);
    props.replaceKey("/D", config);
    pdf_.getRoot().replaceKey("/OCProperties", props);
}

// Writes the information dictionary, the XMP packet and the output intent from the same stored
// values and a single time stamp, so that their dates and texts agree. It runs at closing, when
// the version that decides their form is settled.
void Document::buildInfoAndMetadata() {
    std::tm tm = stampTime();
    char pdfDate[96], xmpDate[96];
    // A tm counts years from 1900 and months from 0, so month 2 is written as 03. The zero offset
    // is right because stampTime returns UTC.
    std::snprintf(pdfDate, sizeof pdfDate, "D:%04d%02d%02d%02d%02d%02d+00'00'", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    std::snprintf(xmpDate, sizeof xmpDate, "%04d-%02d-%02dT%02d:%02d:%02d+00:00", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);

    // Gives an empty string for a key that was not set, so the code below asks info_.count where a
    // missing entry must be told from an empty one.
    auto text = [this](int32_t key) -> std::string {
        auto it = info_.find(key);
        return it == info_.end() ? std::string() : utf16ToUtf8(it->second.data(), it->second.size());
    };
    // A producer set by the caller wins even if it is empty; the default applies when none was
    // set.
    const std::string producer =
        info_.count(DYNAPDF_INFO_PRODUCER) ? text(DYNAPDF_INFO_PRODUCER) : "libdynapdf";
    static const std::pair<int32_t, const char*> keys[] = {{DYNAPDF_INFO_TITLE, "/Title"},
                                                           {DYNAPDF_INFO_AUTHOR, "/Author"},
                                                           {DYNAPDF_INFO_SUBJECT, "/Subject"},
                                                           {DYNAPDF_INFO_KEYWORDS, "/Keywords"},
                                                           {DYNAPDF_INFO_CREATOR, "/Creator"}};

    QPDFObjectHandle info = QPDFObjectHandle::newDictionary();
    // PDF/A-4 keeps the document information in the XMP packet; the dictionary may only hold
    // the modification date.
    const bool infoDateOnly = version_ == DYNAPDF_VERSION_PDFA_4 || version_ == DYNAPDF_VERSION_PDFA_4F;
    if (!infoDateOnly) {
        // Keys that were not set produce no entry, rather than an empty string.
        for (auto& [key, name] : keys)
            if (info_.count(key))
                info.replaceKey(name, QPDFObjectHandle::newString(pdfTextString(text(key))));
        info.replaceKey("/Producer", QPDFObjectHandle::newString(pdfTextString(producer)));
        info.replaceKey("/CreationDate", QPDFObjectHandle::newString(pdfDate));
    }
    // Stands outside the condition, because the modification date is the one entry PDF/A-4 keeps
    // in the dictionary.
    info.replaceKey("/ModDate", QPDFObjectHandle::newString(pdfDate));
    pdf_.getTrailer().replaceKey("/Info", pdf_.makeIndirectObject(info));

    // The three bytes in begin are the UTF-8 byte order mark, by which a reader of the packet
    // recognises its encoding.
    std::string x = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
                    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
                    " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n";
    // Declares the part and level the file claims. The 2U version gives part 2 and conformance U;
    // 4F gives part 4, conformance F and the revision; plain 4 has the revision but no
    // conformance.
    if (pdfA()) {
        x += "  <rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">\n";
        x += std::string("   <pdfaid:part>") + pdfAPart(version_) + "</pdfaid:part>\n";
        if (const char* conformance = pdfAConformance(version_))
            x += std::string("   <pdfaid:conformance>") + conformance + "</pdfaid:conformance>\n";
        if (version_ == DYNAPDF_VERSION_PDFA_4 || version_ == DYNAPDF_VERSION_PDFA_4F)
            x += "   <pdfaid:rev>2020</pdfaid:rev>\n";
        x += "  </rdf:Description>\n";
    }
    x += "  <rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n";
    // Text goes in through xmlEscape, since a bare & or < in a title or name would make the whole
    // packet unreadable as XML.
    x += "   <pdf:Producer>" + xmlEscape(producer) + "</pdf:Producer>\n";
    if (info_.count(DYNAPDF_INFO_KEYWORDS))
        x += "   <pdf:Keywords>" + xmlEscape(text(DYNAPDF_INFO_KEYWORDS)) + "</pdf:Keywords>\n";
    x += "  </rdf:Description>\n";
    x += "  <rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n";
    x += std::string("   <xmp:CreateDate>") + xmpDate + "</xmp:CreateDate>\n";
    x += std::string("   <xmp:ModifyDate>") + xmpDate + "</xmp:ModifyDate>\n";
    x += std::string("   <xmp:MetadataDate>") + xmpDate + "</xmp:MetadataDate>\n";
    if (info_.count(DYNAPDF_INFO_CREATOR))
        x += "   <xmp:CreatorTool>" + xmlEscape(text(DYNAPDF_INFO_CREATOR)) + "</xmp:CreatorTool>\n";
    x += "  </rdf:Description>\n";
    x += "  <rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n";
    x += "   <dc:format>application/pdf</dc:format>\n";
    // The title and subject are language alternatives in XMP and the author an ordered list, hence
    // the different wrappers. The author's string is one list item, even if it names several
    // people.
    if (info_.count(DYNAPDF_INFO_TITLE))
        x += "   <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + xmlEscape(text(DYNAPDF_INFO_TITLE)) +
             "</rdf:li></rdf:Alt></dc:title>\n";
    if (info_.count(DYNAPDF_INFO_AUTHOR))
        x += "   <dc:creator><rdf:Seq><rdf:li>" + xmlEscape(text(DYNAPDF_INFO_AUTHOR)) +
             "</rdf:li></rdf:Seq></dc:creator>\n";
    if (info_.count(DYNAPDF_INFO_SUBJECT))
        x += "   <dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">" +
             xmlEscape(text(DYNAPDF_INFO_SUBJECT)) + "</rdf:li></rdf:Alt></dc:description>\n";
    x += "  </rdf:Description>\n </rdf:RDF>\n</x:xmpmeta>\n";
    // Room for editors to update the packet in place, as XMP writers customarily leave.
    for (int i = 0; i < 20; ++i)
        x += std::string(99, ' ') + "\n";
    // The "w" marks the packet as writable in place, which is what the padding before it is for.
    x += "<?xpacket end=\"w\"?>";
    QPDFObjectHandle metadata = QPDFObjectHandle::newStream(&pdf_, x);
    metadata.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/Metadata"));
    metadata.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/XML"));
    pdf_.getRoot().replaceKey("/Metadata", metadata);

    // Output intent: the caller's profile, or for PDF/A (which needs one) the built-in sRGB.
    // PDF/A-1 takes ICC version 2 profiles only.
    std::vector<uint8_t> profile = outputIntent_;
    std::string name = outputIntentName_;
    // The version can be chosen after the profile was added, so the ICC version is tested here. A
    // profile of major version 4 under PDF/A-1 is set aside, and the built-in one takes its place
    // below.
    if (!profile.empty() && pdfA1() && inspectIccProfile(profile).majorVersion > 2)
        profile.clear();
    // An ordinary PDF without a profile gets no output intent.
    if (profile.empty() && pdfA()) {
        profile = builtInSrgbProfile();
        name = "sRGB IEC61966-2.1";
    }
    if (!profile.empty()) {
        QPDFObjectHandle icc =
            QPDFObjectHandle::newStream(&pdf_, std::string(profile.begin(), profile.end()));
        // Three components is right for both sources: addOutputIntent accepts RGB profiles only,
        // and the built-in one is sRGB.
        icc.getDict().replaceKey("/N", QPDFObjectHandle::newInteger(3));
        QPDFObjectHandle intent = QPDFObjectHandle::newDictionary();
        intent.replaceKey("/Type", QPDFObjectHandle::newName("/OutputIntent"));
        intent.replaceKey("/S", QPDFObjectHandle::newName("/GTS_PDFA1"));
        intent.replaceKey("/OutputConditionIdentifier", QPDFObjectHandle::newString(pdfTextString(name)));
        intent.replaceKey("/Info", QPDFObjectHandle::newString(pdfTextString(name)));
        intent.replaceKey("/DestOutputProfile", icc);
        pdf_.getRoot().replaceKey("/OutputIntents",
                                  QPDFObjectHandle::newArray({pdf_.makeIndirectObject(intent)}));
    }
}

// Changes objects made while the pages were being built, when the final version was not yet known.
// The handles kept for this purpose refer to the objects in the document, so a change through them
// reaches the file, provided it comes before the writer runs.
void Document::applyPdfAFixups() {
    if (!pdfA())
        return;
    // No PDF/A part allows launching a file; the link becomes a file URI, which a viewer
    // still follows.
    for (QPDFObjectHandle& link : fileLinks_) {
        // The path is read from the old action's file specification before that action is replaced
        // below.
        QPDFObjectHandle spec = link.getKey("/A").getKey("/F");
        std::string path = spec.getKey("/UF").getUTF8Value();
        // An absolute path gets two more slashes, so that three follow the scheme with the host
        // left empty; a relative path follows the colon directly.
        std::string uri = "file:";
        if (!path.empty() && path[0] == '/')
            uri += "//";
        static const char digits[] = "0123456789ABCDEF";
        for (unsigned char c : path) {
            // Spaces, control characters and non-ASCII bytes are escaped, and so are the
            // characters with a meaning in a URI. A space becomes %20 and the two UTF-8 bytes of é
            // become %C3%A9; the percent sign itself becomes %25, so that it is not taken for the
            // start of an escape.
            if (c <= 0x20 || c >= 0x7F || c == '%' || c == '#' || c == '?') {
                uri += '%';
                uri += digits[c >> 4];
                uri += digits[c & 15];
            } else {
                uri += char(c);
            }
        }
        QPDFObjectHandle action = QPDFObjectHandle::newDictionary();
        action.replaceKey("/S", QPDFObjectHandle::newName("/URI"));
        action.replaceKey("/URI", QPDFObjectHandle::newString(uri));
        link.replaceKey("/A", action);
    }
    if (version_ == DYNAPDF_VERSION_PDFA_4F) {
        // Level F declares a document with embedded files: the name tree must be present even
        // when it holds none.
        QPDFObjectHandle names = QPDFObjectHandle::newDictionary();
        QPDFObjectHandle files = QPDFObjectHandle::newDictionary();
        files.replaceKey("/Names", QPDFObjectHandle::newArray());
        names.replaceKey("/EmbeddedFiles", files);
        pdf_.getRoot().replaceKey("/Names", names);
    }
    if (!pdfA1())
        return;
    // PDF/A-1 has neither transparency nor optional content.
    for (ExtGStateEntry& e : extGStates_) {
        // Opacities are set to 1 where present, and the blend mode and soft mask follow, so
        // content that uses these states is painted opaque.
        if (e.object.hasKey("/CA"))
            e.object.replaceKey("/CA", QPDFObjectHandle::newReal("1"));
        if (e.object.hasKey("/ca"))
            e.object.replaceKey("/ca", QPDFObjectHandle::newReal("1"));
        if (e.object.hasKey("/BM"))
            e.object.replaceKey("/BM", QPDFObjectHandle::newName("/Normal"));
        e.object.removeKey("/SMask");
    }
    // The providers were attached to their streams earlier, so the flag has to be set before the
    // writer asks them for data.
    for (auto& provider : layeredStreams_)
        provider->setStripLayers(true);
    // The property lists name the layers for marks in the content; with those marks stripped they
    // are not needed, and they would keep references to optional content in the file.
    for (QPDFObjectHandle& resources : layeredResources_)
        resources.removeKey("/Properties");
    // Nor JPEG 2000 (PDF 1.5): such image data is rewritten as Flate.
    transcodeJpxImages(spool_, imageData_, imageObjects_);
}

int32_t Document::closeFile() {
    if (file_ != FileState::Open)
        return DYNAPDF_E_STATE;
    int32_t result = 0;
    try {
        if (pattern_)
            endPattern();
        if (page_)
            finishPage();
        compressor_.drain();
        QPDFObjectHandle pagesNode = pdf_.getRoot().getKey("/Pages");
        pagesNode.replaceKey("/Kids", QPDFObjectHandle::newArray(pages_));
        pagesNode.replaceKey("/Count", QPDFObjectHandle::newInteger(int64_t(pages_.size())));
        fonts_.writeAll(pdf_, pdfA1());
        buildOptionalContent();
        buildInfoAndMetadata();
        applyPdfAFixups();

        QPDFWriter writer(pdf_);
        writer.setOutputFile(path_.c_str(), out_, false);
        writer.setDecodeLevel(qpdf_dl_none); // our streams are compressed as they should be
        writer.setCompressStreams(true);     // and what is not yet compressed gets Flate
        // PDF/A-1 is PDF 1.4, which has neither object nor cross-reference streams.
        writer.setObjectStreamMode(pdfA1() ? qpdf_o_disable : qpdf_o_generate);
        const char* header = pdfA1() ? "1.4"
                             : (version_ == DYNAPDF_VERSION_PDFA_4 || version_ == DYNAPDF_VERSION_PDFA_4F)
                                 ? "2.0"
                                 : "1.7";
        writer.forcePDFVersion(header);
        writer.write();
        if (std::fflush(out_) != 0 || std::ferror(out_))
            result = DYNAPDF_E_IO;
    } catch (std::bad_alloc&) {
        result = DYNAPDF_E_MEMORY;
    } catch (TranscodeError& e) {
        // An image the part requires rewritten could not be: no file rather than one without it.
        if (std::getenv("DYNAPDF_DEBUG"))
            std::fprintf(stderr, "dynapdf: writing %s failed: %s\n", path_.c_str(), e.what());
        result = DYNAPDF_E_INTERNAL;
    } catch (std::exception& e) {
        if (std::getenv("DYNAPDF_DEBUG"))
            std::fprintf(stderr, "dynapdf: writing %s failed: %s\n", path_.c_str(), e.what());
        result = DYNAPDF_E_IO;
    }
    if (std::fclose(out_) != 0 && result == 0)
        result = DYNAPDF_E_IO;
    out_ = nullptr;
    file_ = FileState::Closed;
    if (result != 0)
        ::unlink(path_.c_str());
    return result;
}

} // namespace dynapdf
