// The state of one instance of the library: the document being built (a qpdf object model
// whose large streams live in the spool file), the page or pattern cell being drawn, and the
// settings that the operations change. The C API (api.cpp) checks the instance and forwards
// each call here; every member function checks its own arguments and state before it changes
// anything, so that a failing call leaves no trace in the output.
#pragma once

#include "dynapdf.h"
#include "fonts.h"
#include "image_codec.h"
#include "spool.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace dynapdf {

// The parts of the graphics state that the library writes operators for.
struct GraphicsState {
    uint32_t strokeColor = 0;
    uint32_t fillColor = 0;
    int32_t fillPattern = -1;   // >= 0: the fill is this pattern, not fillColor
    int32_t strokePattern = -1; // >= 0: the stroke is this pattern
    double lineWidth = 1.0;
    int32_t lineCap = 0;
    int32_t lineJoin = 0;
    std::vector<double> dash; // empty: solid
    double dashPhase = 0;
    int32_t extGState = -1;
    int32_t font = -1;
    double fontSize = 0;
    double textRise = 0;
};

// A content stream being written: the page's or a pattern cell's. It knows the state that its
// operators have put in force, so that only changes are written.
struct ContentTarget {
    uint64_t serial = 0; // identifies the page or cell, for handles that point into `text`
    std::string text;
    // A page's content moves to the spool in compressed segments as it grows, so that a page
    // of millions of shapes does not hold its content in memory; the page's /Contents is then
    // the array of the segments' streams, which a reader joins. A pattern cell is one stream.
    bool segmented = false;
    std::vector<std::shared_ptr<SpoolProvider>> segments;
    uint64_t spooledBytes = 0;               // content bytes already in `segments`: offsets count from there
    GraphicsState current;                   // in force in the stream
    std::vector<GraphicsState> savedCurrent; // at each open q
    std::vector<GraphicsState> savedWanted;  // the instance's wanted state at each open q
    std::vector<char> marks;                 // 'q' and 'L' (layer) in opening order
    bool usesLayers = false;
    // Resources the stream refers to, by category ("/Font", ...) and name.
    std::map<std::string, std::map<std::string, QPDFObjectHandle>> resources;

    void use(const char* category, const std::string& name, const QPDFObjectHandle& object) {
        resources[category].emplace(name, object);
    }
    QPDFObjectHandle resourceDictionary() const;
};

struct PageState {
    QPDFObjectHandle dict;
    ContentTarget content;
    std::vector<QPDFObjectHandle> annotations;
};

struct PatternState {
    int32_t handle = -1;
    double width = 0, height = 0;
    int32_t kind = 0;
    ContentTarget content;
    GraphicsState wantedBefore; // the instance's state when the cell was opened
};

struct OptionalContentGroup {
    std::string name; // UTF-8
    bool on = true;
    bool printable = true;
    int32_t intent = 8;
    QPDFObjectHandle object;
    std::string resourceName;
};

struct ExtGStateEntry {
    DynaPdfExtGState record;
    QPDFObjectHandle object;
    std::string resourceName;
};

// Stored image data: the encoded stream in the spool and its dictionary values.
struct ImageData {
    SpoolExtent extent;
    uint64_t hash = 0;
    QPDFObjectHandle baseDict; // every key but /Mask
};

// An image XObject: data plus its mask variant.
struct ImageObject {
    size_t data = 0;
    std::string maskKey; // "" none, "k:..." colour key, "m<index>" explicit mask
    QPDFObjectHandle object;
    std::string resourceName;
    uint64_t placements = 0;
    bool samplesAreIndexes = false;
    int32_t components = 1;
    int32_t bitsPerComponent = 8;
};

// One pdfInsertRawImage(Ex) call: the handle it returns.
struct ImagePlacement {
    size_t object = 0;
    uint64_t targetSerial = 0; // the page or cell its Do operator was written into
    size_t nameOffset = 0;     // offset of the XObject name in that target's content
};

class Document {
public:
    Document();
    ~Document();

    // Instance and file
    int32_t createFile(const char16_t* path);
    int32_t setVersion(int32_t code);
    int32_t closeFile();

    // Document
    int32_t setResolution(int32_t dpi);
    int32_t setColorSpace(int32_t space);
    int32_t setDocInfo(int32_t key, const char16_t* value);
    int32_t addOutputIntent(const char16_t* path);
    int32_t createOcg(const char* name, int32_t on, int32_t printable, int32_t intent);

    // Pages and layers
    int32_t setPageCoords(int32_t coords);
    int32_t appendPage();
    int32_t setUserUnit(float unit);
    int32_t setBBox(int32_t box, double x0, double y0, double x1, double y1);
    int32_t endPage();
    int32_t beginLayer(int32_t ocg);
    int32_t endLayer();

    // Graphics state
    int32_t setStrokeColor(uint32_t color);
    int32_t setFillColor(uint32_t color);
    int32_t setLineWidth(double width);
    int32_t setLineCap(int32_t cap);
    int32_t setLineJoin(int32_t join);
    int32_t setDash(const char* dash, int32_t phase);
    int32_t createExtGState(const DynaPdfExtGState* gs);
    int32_t setExtGState(int32_t handle);
    int32_t saveState();
    int32_t restoreState();
    int32_t rotateCoords(double degrees, double x, double y);
    int32_t setGStateFlags(int32_t flags, int32_t replace);

    // Paths
    int32_t moveTo(double x, double y);
    int32_t lineTo(double x, double y);
    int32_t bezier(double x1, double y1, double x2, double y2, double x3, double y3);
    int32_t rectangle(double x, double y, double w, double h, int32_t paint);
    int32_t setDrawDirection(int32_t direction);
    int32_t drawArc(double cx, double cy, double r, double start, double end);
    int32_t closePath(int32_t paint);

    // Text, links, notes
    int32_t setFont(const char16_t* face, int32_t style, double size, int32_t embed, int32_t codePage);
    int32_t changeFontStyle(int32_t style);
    int32_t setFontOrigin(int32_t origin);
    int32_t writeText(double x, double y, const char16_t* text, int32_t length);
    int32_t webLink(double x, double y, double w, double h, const char16_t* uri);
    int32_t fileLink(double x, double y, double w, double h, const char16_t* file);
    int32_t textAnnot(double x, double y, double w, double h, const char16_t* author, const char16_t* text,
                      int32_t icon, int32_t open);

    // Images and patterns
    int32_t setCompressionFilter(int32_t filter);
    int32_t setUseTransparency(int32_t use);
    int32_t setTransparentColor(uint32_t color);
    int32_t createIndexedColorSpace(int32_t base, int32_t baseHandle, const uint8_t* rgb, int32_t count);
    int32_t insertRawImage(const void* bits, int32_t bpp, int32_t colors, int32_t width, int32_t height,
                           double x, double y, double w, double h);
    int32_t insertRawImageEx(double x, double y, double w, double h, const DynaPdfRawImage* image);
    int32_t setColorMask(int32_t image, const int32_t* ranges, int32_t count);
    int32_t beginPattern(int32_t kind, int32_t paintType, double w, double h);
    int32_t endPattern();
    int32_t applyPattern(int32_t handle, int32_t target, uint32_t color);

private:
    enum class FileState { None, Open, Closed };

    // The content stream that drawing goes to: the open pattern cell, else the open page;
    // null when there is neither.
    ContentTarget* target();
    bool pdfA() const { return version_ != DYNAPDF_VERSION_1_7; }
    bool pdfA1() const { return version_ == DYNAPDF_VERSION_PDFA_1B; }

    // Writes the operators that bring the target's state to the wanted one.
    enum Needs : unsigned { kStroke = 1, kFill = 2, kGs = 4 };
    void sync(ContentTarget& t, unsigned needs);
    void closeMarks(ContentTarget& t);
    void finishPage();
    void spoolSegment(ContentTarget& t);
    // Spools the target's content once it is large: called before an operation writes more.
    void limitContent(ContentTarget& t) {
        if (t.segmented && t.text.size() >= kSegmentBytes)
            spoolSegment(t);
    }
    static constexpr size_t kSegmentBytes = size_t(1) << 20;
    // The content as streams (one unless the page was segmented); their providers are added
    // to `providers` when it is not null.
    std::vector<QPDFObjectHandle> spoolContent(ContentTarget& t,
                                               std::vector<std::shared_ptr<SpoolProvider>>* providers);
    void writeText(ContentTarget& t, double x, double y, const TextLayout& layout);
    int32_t placeImage(double x, double y, double w, double h, img::EncodedImage& image);
    img::EncodeSettings encodeSettings(double w, double h) const;
    size_t storeImageData(const img::EncodedImage& image);
    QPDFObjectHandle imageDictionary(const img::EncodedImage& image);
    size_t imageObjectFor(size_t data, const std::string& maskKey, QPDFObjectHandle mask, bool indexes,
                          int32_t components, int32_t bpc);
    void arcSegments(double cx, double cy, double r, double startRad, double sweepRad);

    // Canonical objects: pages with the same media box or the same resources share one.
    QPDFObjectHandle boxObject(const std::array<double, 4>& box);
    QPDFObjectHandle resourcesObject(const ContentTarget& t);

    void buildCatalog();
    void buildOptionalContent();
    void buildInfoAndMetadata();
    void applyPdfAFixups();

    QPDF pdf_;
    Spool spool_;
    ContentCompressor compressor_{spool_}; // after spool_, so that it stops first
    FontManager fonts_;
    FileState file_ = FileState::None;
    std::string path_;
    FILE* out_ = nullptr;
    int32_t version_ = DYNAPDF_VERSION_1_7;

    // Settings
    int32_t resolution_ = 0;
    int32_t compression_ = DYNAPDF_FILTER_FLATE;
    bool useTransparency_ = false;
    uint32_t transparentColor_ = 0xFFFFFF;
    int32_t gstateFlags_ = 0;
    int32_t fontOrigin_ = DYNAPDF_ORIGIN_TOP;
    bool underline_ = false;
    int32_t drawDirection_ = DYNAPDF_DIR_COUNTER_CLOCKWISE;
    GraphicsState wanted_;
    std::array<double, 4> mediaBox_{0, 0, 595.2756, 841.8898}; // A4

    std::map<int32_t, std::u16string> info_;
    std::vector<uint8_t> outputIntent_;
    std::string outputIntentName_;
    bool outputIntentFailed_ = false;

    std::vector<OptionalContentGroup> ocgs_;
    std::vector<ExtGStateEntry> extGStates_;
    std::vector<std::vector<uint8_t>> colorSpaces_; // RGB triples
    std::map<std::vector<uint8_t>, QPDFObjectHandle> indexedSpaceObjects_;

    std::vector<ImageData> imageData_;
    std::unordered_multimap<uint64_t, size_t> imageDataByHash_;
    std::vector<ImageObject> imageObjects_;
    std::map<std::pair<size_t, std::string>, size_t> imageObjectByKey_;
    std::vector<ImagePlacement> placements_;

    std::vector<QPDFObjectHandle> patterns_; // null while the cell is open
    std::unique_ptr<PatternState> pattern_;

    std::map<std::array<double, 4>, QPDFObjectHandle> boxes_;
    std::map<std::string, QPDFObjectHandle> resourceDicts_;
    std::vector<QPDFObjectHandle> pages_;
    std::unique_ptr<PageState> page_;
    uint64_t targetSerial_ = 0; // advances with every page and cell opened

    // Path under construction (operators not yet written) and its current point.
    std::string path_ops_;
    bool pathOpen_ = false;
    double curX_ = 0, curY_ = 0;

    // Streams and dictionaries that PDF/A-1 needs changed when the file is written.
    std::vector<std::shared_ptr<SpoolProvider>> layeredStreams_;
    std::vector<QPDFObjectHandle> layeredResources_;
    std::vector<QPDFObjectHandle> fileLinks_;
};

} // namespace dynapdf
