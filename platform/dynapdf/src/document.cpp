#include "document.h"

#include "pdf_text_util.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace dynapdf {

namespace {

constexpr int kMaxSaveDepth = 28; // the nesting limit of q that PDF/A-1 inherits from PDF 1.4

// Red is the lowest byte: 0x0080FF becomes 1, about 0.502 and 0. Only the three operands are
// written, so the caller adds rg for fills or RG for strokes.
void appendColor(std::string& out, uint32_t c) {
    appendOperand(out, (c & 0xFF) / 255.0);
    appendOperand(out, ((c >> 8) & 0xFF) / 255.0);
    appendOperand(out, ((c >> 16) & 0xFF) / 255.0);
}

// rectangle and closePath both ask this before they touch the path buffer or the stream. The codes
// have a gap: 2 is refused.
bool validPaint(int32_t paint) {
    return paint == 1 || paint == 3 || paint == 4 || paint == 5 || paint == 6 || paint == 7;
}

} // namespace

// Both maps are sorted, so the entries come out in the same order however the stream first used
// them.
QPDFObjectHandle ContentTarget::resourceDictionary() const {
    QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
    for (auto& [category, entries] : resources) {
        QPDFObjectHandle sub = QPDFObjectHandle::newDictionary();
        for (auto& [name, object] : entries)
            sub.replaceKey(name, object);
        dict.replaceKey(category, sub);
    }
    return dict;
}

Document::Document() {
    pdf_.emptyPDF();
    img::setDeflateFunction(&deflateImageData);
}

// The lookup compares the four doubles exactly. The array returned may already serve other pages,
// so a page changes its box by pointing to another array, as setBBox does, and not by editing this
// one.
QPDFObjectHandle Document::boxObject(const std::array<double, 4>& box) {
    auto it = boxes_.find(box);
    if (it != boxes_.end())
        return it->second;
    QPDFObjectHandle array = QPDFObjectHandle::newArray();
    for (double v : box)
        array.appendItem(QPDFObjectHandle::newReal(formatNumber(v)));
    return boxes_.emplace(box, pdf_.makeIndirectObject(array)).first->second;
}

// Pages and cells that use the same names for the same objects get one shared dictionary. Changing
// it through one of them changes it for the others too.
QPDFObjectHandle Document::resourcesObject(const ContentTarget& t) {
    std::string key;
    for (auto& [category, entries] : t.resources) {
        key += category;
        for (auto& [name, object] : entries) {
            QPDFObjectHandle o = object;
            // An entry contributes its name and object number, for example "/GS0=12,0;". Direct
            // objects all have the number 0,0, so resources must be indirect for the key to tell
            // them apart.
            key += name + "=" + o.getObjGen().unparse(',') + ";";
        }
    }
    auto it = resourceDicts_.find(key);
    if (it != resourceDicts_.end())
        return it->second;
    return resourceDicts_.emplace(key, pdf_.makeIndirectObject(t.resourceDictionary())).first->second;
}

// Closes the handle if it is still held, but finishes no page and writes nothing to the file.
Document::~Document() {
    if (out_)
        std::fclose(out_);
}

// A cell can be opened in the middle of a page; once endPattern has run, drawing continues in the
// page's stream where it stopped. The pointer is valid until that page or cell is finished.
ContentTarget* Document::target() {
    if (pattern_)
        return &pattern_->content;
    if (page_)
        return &page_->content;
    return nullptr;
}

// ------------------------------------------------------------------------------------------
// Instance and file

int32_t Document::createFile(const char16_t* path) {
    if (!path)
        return DYNAPDF_E_ARGUMENT;
    int64_t n = boundedLength16(path, 4096);
    // An empty path is an error here, whereas setDocInfo accepts an empty value.
    if (n <= 0)
        return DYNAPDF_E_ARGUMENT;
    // One instance takes one file: after a successful call the state is no longer None, so a
    // second call fails.
    if (file_ != FileState::None)
        return DYNAPDF_E_STATE;
    std::string p = utf16ToUtf8(path, size_t(n));
    // Replacing bytes is sound in UTF-8, since the byte of a backslash does not occur inside a
    // multi-byte character.
    for (char& c : p)
        if (c == '\\')
            c = '/';
    // Opening with "wb" creates or empties the file right away, so a path that can't be written
    // shows up here and not after the whole document has been drawn.
    FILE* f = std::fopen(p.c_str(), "wb");
    if (!f)
        return DYNAPDF_E_IO;
    // Members change only after the open has succeeded, so the caller can try again with another
    // path.
    out_ = f;
    path_ = p;
    file_ = FileState::Open;
    return 0;
}

int32_t Document::setVersion(int32_t code) {
    switch (code) {
    case DYNAPDF_VERSION_1_7:
    case DYNAPDF_VERSION_PDFA_1B:
    case DYNAPDF_VERSION_PDFA_2B:
    case DYNAPDF_VERSION_PDFA_2U:
    case DYNAPDF_VERSION_PDFA_3B:
    case DYNAPDF_VERSION_PDFA_3U:
    case DYNAPDF_VERSION_PDFA_4:
    case DYNAPDF_VERSION_PDFA_4F:
        break;
    default:
        return DYNAPDF_E_ARGUMENT;
    }
    // The version can be set before the file is created and changed while it is open; the last
    // accepted code counts.
    if (file_ == FileState::Closed)
        return DYNAPDF_E_STATE;
    version_ = code;
    return 0;
}

// ------------------------------------------------------------------------------------------
// Document

int32_t Document::setResolution(int32_t dpi) {
    if (dpi <= 0 || dpi > 100000)
        return DYNAPDF_E_ARGUMENT;
    resolution_ = dpi;
    return 0;
}

// Keeps no setting: it just confirms the one colour space that the rg and RG operators written
// here use.
int32_t Document::setColorSpace(int32_t space) {
    return space == DYNAPDF_CS_DEVICE_RGB ? 0 : DYNAPDF_E_ARGUMENT;
}

int32_t Document::setDocInfo(int32_t key, const char16_t* value) {
    if (key < DYNAPDF_INFO_AUTHOR || key > DYNAPDF_INFO_TITLE || !value)
        return DYNAPDF_E_ARGUMENT;
    int64_t n = boundedLength16(value, 65535);
    if (n < 0)
        return DYNAPDF_E_ARGUMENT;
    if (file_ == FileState::Closed)
        return DYNAPDF_E_STATE;
    // A later value for the same key replaces the earlier one, and an empty string is stored like
    // any other.
    info_[key] = std::u16string(value, size_t(n));
    return 0;
}

int32_t Document::createOcg(const char* name, int32_t on, int32_t printable, int32_t intent) {
    if (!name || (on != 0 && on != 1) || (printable != 0 && printable != 1) ||
        (intent != 8 && intent != 16 && intent != 24))
        return DYNAPDF_E_ARGUMENT;
    size_t n = strnlen(name, 65536);
    // Reaching the limit means that no terminator was found, so the longest accepted name has
    // 65535 bytes.
    if (n == 65536)
        return DYNAPDF_E_ARGUMENT;
    if (file_ == FileState::Closed)
        return DYNAPDF_E_STATE;
    OptionalContentGroup g;
    g.name = cp1252ToUtf8(std::string_view(name, n));
    g.on = on == 1;
    g.printable = printable == 1;
    g.intent = intent;
    QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/OCG"));
    dict.replaceKey("/Name", QPDFObjectHandle::newString(pdfTextString(g.name)));
    // The intent is a sum of bits, 8 for view and 16 for design, so 24 gives an array with both
    // names.
    if (intent == 24)
        dict.replaceKey("/Intent", QPDFObjectHandle::newArray({QPDFObjectHandle::newName("/View"),
                                                               QPDFObjectHandle::newName("/Design")}));
    else
        dict.replaceKey("/Intent", QPDFObjectHandle::newName(intent == 16 ? "/Design" : "/View"));
    // Visibility lives in the default configuration (/OCProperties /D). A usage dictionary is
    // written only for a group that never prints: some viewers let a usage state override the
    // configuration, so a /ViewState or /PrintState ON would keep a group shown that the user
    // turned off.
    if (!g.printable) {
        QPDFObjectHandle print = QPDFObjectHandle::newDictionary();
        print.replaceKey("/PrintState", QPDFObjectHandle::newName("/OFF"));
        QPDFObjectHandle usage = QPDFObjectHandle::newDictionary();
        usage.replaceKey("/Print", print);
        dict.replaceKey("/Usage", usage);
    }
    g.object = pdf_.makeIndirectObject(dict);
    // The handle is the index that the group is about to get, and the resource name is built from
    // it: the first group is handle 0 and "/OC0". beginLayer indexes the vector with it.
    int32_t handle = int32_t(ocgs_.size());
    g.resourceName = "/OC" + std::to_string(handle);
    ocgs_.push_back(std::move(g));
    return handle;
}

// ------------------------------------------------------------------------------------------
// Pages and layers

int32_t Document::setPageCoords(int32_t coords) {
    return coords == DYNAPDF_COORDS_BOTTOM_UP ? 0 : DYNAPDF_E_ARGUMENT;
}

int32_t Document::appendPage() {
    if (file_ != FileState::Open || pattern_)
        return DYNAPDF_E_STATE;
    if (page_)
        finishPage();
    auto page = std::make_unique<PageState>();
    QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    dict.replaceKey("/Parent", pdf_.getRoot().getKey("/Pages"));
    dict.replaceKey("/MediaBox", boxObject(mediaBox_));
    page->dict = pdf_.makeIndirectObject(dict);
    page->content.serial = ++targetSerial_;
    page->content.segmented = true;
    page_ = std::move(page);
    return int32_t(pages_.size() + 1);
}

int32_t Document::setUserUnit(float unit) {
    if (!std::isfinite(unit) || unit < 1.0f || unit > 75000.0f)
        return DYNAPDF_E_ARGUMENT;
    if (!page_)
        return DYNAPDF_E_STATE;
    // 1 is the default in PDF, so the key is removed; this also undoes an earlier larger unit.
    // Unlike the media box, the unit is not carried to the next page.
    if (unit == 1.0f)
        page_->dict.removeKey("/UserUnit");
    else
        page_->dict.replaceKey("/UserUnit", QPDFObjectHandle::newReal(formatNumber(unit)));
    return 0;
}

int32_t Document::setBBox(int32_t box, double x0, double y0, double x1, double y1) {
    if (box != DYNAPDF_BOX_MEDIA || !isSaneNumber(x0) || !isSaneNumber(y0) || !isSaneNumber(x1) ||
        !isSaneNumber(y1))
        return DYNAPDF_E_ARGUMENT;
    // The corners may come in any order: (100, 200) and (0, 0) give the box 0 0 100 200.
    double left = std::min(x0, x1), right = std::max(x0, x1);
    double bottom = std::min(y0, y1), top = std::max(y0, y1);
    // A page of less than a point is refused, and so is an absurd one. Pages beyond the 14,400
    // units that some viewers and PDF/A-1 accept are kept as asked (callers use a larger user
    // unit where they may): refusing them would leave the default box and cut the drawing off.
    constexpr double kLargestSide = 1e7;
    if (right - left < 1.0 || top - bottom < 1.0 || right - left > kLargestSide ||
        top - bottom > kLargestSide)
        return DYNAPDF_E_ARGUMENT;
    if (!page_)
        return DYNAPDF_E_STATE;
    // Kept for the pages that follow as well as applied to the open one.
    mediaBox_ = {left, bottom, right, top};
    page_->dict.replaceKey("/MediaBox", boxObject(mediaBox_));
    return 0;
}

// Ends whatever the caller left open, innermost first, because the operators must nest: marks of
// q, L, q give Q, EMC, Q. There is one saved entry in both stacks for each 'q' mark, so the back()
// calls here rely on the three being pushed and popped together.
void Document::closeMarks(ContentTarget& t) {
    // Drop an unfinished path: its operators were never written.
    path_ops_.clear();
    pathOpen_ = false;
    while (!t.marks.empty()) {
        if (t.marks.back() == 'q') {
            t.text += "Q\n";
            t.current = t.savedCurrent.back();
            // The settings made since that q end with it, so they do not leak into the next page.
            wanted_ = t.savedWanted.back();
            t.savedCurrent.pop_back();
            t.savedWanted.pop_back();
        } else {
            t.text += "EMC\n";
        }
        t.marks.pop_back();
    }
}

void Document::spoolSegment(ContentTarget& t) {
    // A spool that cannot be made fails this call rather than the close.
    spool_.ensureOpen();
    auto provider = std::make_shared<SpoolProvider>(spool_, SpoolExtent{});
    const size_t size = t.text.size();
    compressor_.submit(std::move(t.text), provider);
    t.text = std::string();
    t.segments.push_back(provider);
    t.spooledBytes += size;
}

std::vector<QPDFObjectHandle> Document::spoolContent(ContentTarget& t,
                                                     std::vector<std::shared_ptr<SpoolProvider>>* providers) {
    if (!t.text.empty() || t.segments.empty())
        spoolSegment(t);
    std::vector<QPDFObjectHandle> streams;
    for (const std::shared_ptr<SpoolProvider>& provider : t.segments) {
        QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf_);
        stream.replaceStreamData(provider, QPDFObjectHandle::newName("/FlateDecode"),
                                 QPDFObjectHandle::newNull());
        if (providers)
            providers->push_back(provider);
        streams.push_back(stream);
    }
    return streams;
}

void Document::finishPage() {
    PageState& p = *page_;
    closeMarks(p.content);
    std::vector<std::shared_ptr<SpoolProvider>> providers;
    std::vector<QPDFObjectHandle> streams = spoolContent(p.content, &providers);
    p.dict.replaceKey("/Contents", streams.size() == 1 ? streams[0] : QPDFObjectHandle::newArray(streams));
    QPDFObjectHandle resources = resourcesObject(p.content);
    p.dict.replaceKey("/Resources", resources);
    if (p.content.usesLayers) {
        layeredStreams_.insert(layeredStreams_.end(), providers.begin(), providers.end());
        layeredResources_.push_back(resources);
    }
    if (!p.annotations.empty())
        p.dict.replaceKey("/Annots", QPDFObjectHandle::newArray(p.annotations));
    pages_.push_back(p.dict);
    page_.reset();
}

int32_t Document::endPage() {
    if (!page_ || pattern_)
        return DYNAPDF_E_STATE;
    finishPage();
    return 0;
}

int32_t Document::beginLayer(int32_t ocg) {
    ContentTarget* t = target();
    if (ocg < 0 || size_t(ocg) >= ocgs_.size())
        return DYNAPDF_E_HANDLE;
    // The path is still in its buffer, so a mark written now would land before all of it. Layers
    // therefore open and close only between paths.
    if (!t || pathOpen_)
        return DYNAPDF_E_STATE;
    const OptionalContentGroup& g = ocgs_[size_t(ocg)];
    // Handle 2 writes "/OC /OC2 BDC". The second name is looked up under /Properties in the
    // resources, so the entry added below is required.
    t->text += "/OC " + g.resourceName + " BDC\n";
    t->marks.push_back('L');
    t->usesLayers = true;
    t->use("/Properties", g.resourceName, g.object);
    return 0;
}

int32_t Document::endLayer() {
    ContentTarget* t = target();
    // Only the innermost mark can be closed: after beginLayer and saveState, restoreState has to
    // come before endLayer.
    if (!t || pathOpen_ || t->marks.empty() || t->marks.back() != 'L')
        return DYNAPDF_E_STATE;
    t->text += "EMC\n";
    t->marks.pop_back();
    return 0;
}

// ------------------------------------------------------------------------------------------
// Graphics state

int32_t Document::setStrokeColor(uint32_t color) {
    if (color > 0xFFFFFF)
        return DYNAPDF_E_ARGUMENT;
    // Nothing is written yet; sync does that when something is stroked. Setting a colour also ends
    // a stroke pattern, which would otherwise win over it.
    wanted_.strokeColor = color;
    wanted_.strokePattern = -1;
    return 0;
}

int32_t Document::setFillColor(uint32_t color) {
    if (color > 0xFFFFFF)
        return DYNAPDF_E_ARGUMENT;
    wanted_.fillColor = color;
    // Without this, a pattern applied earlier would keep covering the new colour.
    wanted_.fillPattern = -1;
    return 0;
}

int32_t Document::setLineWidth(double width) {
    if (!isSaneNumber(width) || width < 0)
        return DYNAPDF_E_ARGUMENT;
    wanted_.lineWidth = width;
    return 0;
}

int32_t Document::setLineCap(int32_t cap) {
    if (cap < 0 || cap > 2)
        return DYNAPDF_E_ARGUMENT;
    wanted_.lineCap = cap;
    return 0;
}

int32_t Document::setLineJoin(int32_t join) {
    if (join < 0 || join > 2)
        return DYNAPDF_E_ARGUMENT;
    wanted_.lineJoin = join;
    return 0;
}

// Reads lengths separated by blanks: "3 2" means 3 on and 2 off. A null, empty or blank string
// selects a solid line. The numbers are collected in a local vector, so a bad one halfway leaves
// the old dash in force.
int32_t Document::setDash(const char* dash, int32_t phase) {
    if (phase < 0 || phase > 1000000)
        return DYNAPDF_E_ARGUMENT;
    std::vector<double> values;
    if (dash) {
        size_t n = strnlen(dash, 1024);
        if (n == 1024)
            return DYNAPDF_E_ARGUMENT;
        std::string text(dash, n);
        const char* p = text.c_str();
        bool nonZero = false;
        while (true) {
            while (*p == ' ' || *p == '\t')
                ++p;
            if (!*p)
                break;
            char* end = nullptr;
            double v = std::strtod(p, &end);
            // end == p means that no number could be read. The count is tested before the value is
            // added, so 32 lengths pass and a 33rd fails.
            if (end == p || !std::isfinite(v) || v < 0 || v > 1000000 || values.size() >= 32)
                return DYNAPDF_E_ARGUMENT;
            // The number must be followed by a blank or the end of the string, so "3x" is refused
            // and not read as 3.
            if (*end && *end != ' ' && *end != '\t')
                return DYNAPDF_E_ARGUMENT;
            nonZero = nonZero || v > 0;
            values.push_back(v);
            p = end;
        }
        if (!values.empty() && !nonZero)
            return DYNAPDF_E_ARGUMENT; // all zero is not a dash pattern
    }
    wanted_.dash = std::move(values);
    // A solid line gets phase 0 whatever was passed, so two solid settings compare equal in sync
    // and no needless d operator is written.
    wanted_.dashPhase = wanted_.dash.empty() ? 0 : phase;
    return 0;
}

// Turns a record into an ExtGState dictionary and returns its handle. A negative field means "not
// set" and leaves its key out, so that parameter stays as it was when the state is applied. Calls
// with an identical record get the same handle back.
int32_t Document::createExtGState(const DynaPdfExtGState* gs) {
    if (!gs)
        return DYNAPDF_E_ARGUMENT;
    DynaPdfExtGState r;
    std::memcpy(&r, gs, sizeof r);
    // Alpha has only an upper limit, as a negative value stands for "not set".
    auto alphaOk = [](float a) { return std::isfinite(a) && (a < 0 || a <= 1.0f); };
    if (r.size != sizeof(DynaPdfExtGState) || r.blendMode < 0 || r.blendMode > DYNAPDF_BLEND_EXCLUSION ||
        !alphaOk(r.strokeAlpha) || !alphaOk(r.fillAlpha) || !std::isfinite(r.lineWidth) || r.lineCap > 2 ||
        r.lineJoin > 2 || !std::isfinite(r.miterLimit) || !std::isfinite(r.flatness) || r.flatness > 100 ||
        r.overprint > 1 || r.alphaIsShape > 1 || r.textKnockout > 1 || !std::isfinite(r.smoothness) ||
        r.smoothness > 1 || r.strokeAdjust > 1 || r.reserved[0] != 0 || r.reserved[1] != 0 ||
        r.lineWidth > 1e6f || r.miterLimit > 1e6f)
        return DYNAPDF_E_ARGUMENT;
    for (size_t i = 0; i < extGStates_.size(); ++i)
        if (std::memcmp(&extGStates_[i].record, &r, sizeof r) == 0)
            return int32_t(i);

    // Indexed by the blend mode, so the order must follow the constants. Slot 0 is null because
    // mode 0 writes no /BM, and a new mode needs both a name here and a wider range check above.
    static const char* blendNames[] = {nullptr,      "/Normal",     "/Multiply",   "/Screen",    "/Overlay",
                                       "/Darken",    "/Lighten",    "/ColorDodge", "/ColorBurn", "/HardLight",
                                       "/SoftLight", "/Difference", "/Exclusion"};
    auto real = [](double v) { return QPDFObjectHandle::newReal(formatNumber(v)); };
    QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/ExtGState"));
    if (r.blendMode > 0)
        dict.replaceKey("/BM", QPDFObjectHandle::newName(blendNames[r.blendMode]));
    if (r.strokeAlpha >= 0)
        dict.replaceKey("/CA", real(r.strokeAlpha));
    if (r.fillAlpha >= 0)
        dict.replaceKey("/ca", real(r.fillAlpha));
    if (r.lineWidth >= 0)
        dict.replaceKey("/LW", real(r.lineWidth));
    if (r.lineCap >= 0)
        dict.replaceKey("/LC", QPDFObjectHandle::newInteger(r.lineCap));
    if (r.lineJoin >= 0)
        dict.replaceKey("/LJ", QPDFObjectHandle::newInteger(r.lineJoin));
    // The smallest miter limit in PDF is 1, so 0 counts as not set here, unlike a line width of 0,
    // which is written.
    if (r.miterLimit >= 1)
        dict.replaceKey("/ML", real(r.miterLimit));
    if (r.flatness >= 0)
        dict.replaceKey("/FL", real(r.flatness));
    // One setting drives both keys: /OP for strokes and /op for everything else.
    if (r.overprint >= 0) {
        dict.replaceKey("/OP", QPDFObjectHandle::newBool(r.overprint == 1));
        dict.replaceKey("/op", QPDFObjectHandle::newBool(r.overprint == 1));
    }
    if (r.alphaIsShape >= 0)
        dict.replaceKey("/AIS", QPDFObjectHandle::newBool(r.alphaIsShape == 1));
    if (r.textKnockout >= 0)
        dict.replaceKey("/TK", QPDFObjectHandle::newBool(r.textKnockout == 1));
    if (r.smoothness >= 0)
        dict.replaceKey("/SM", real(r.smoothness));
    if (r.strokeAdjust >= 0)
        dict.replaceKey("/SA", QPDFObjectHandle::newBool(r.strokeAdjust == 1));
    ExtGStateEntry e;
    e.record = r;
    e.object = pdf_.makeIndirectObject(dict);
    int32_t handle = int32_t(extGStates_.size());
    e.resourceName = "/GS" + std::to_string(handle);
    extGStates_.push_back(std::move(e));
    return handle;
}

int32_t Document::setExtGState(int32_t handle) {
    if (handle < 0 || size_t(handle) >= extGStates_.size())
        return DYNAPDF_E_HANDLE;
    const DynaPdfExtGState& r = extGStates_[size_t(handle)].record;
    // Applied lazily: the gs operator appears the next time sync runs for the target.
    wanted_.extGState = handle;
    // The state's own line settings become the wanted ones, as they are in force after it.
    if (r.lineWidth >= 0)
        wanted_.lineWidth = r.lineWidth;
    if (r.lineCap >= 0)
        wanted_.lineCap = r.lineCap;
    if (r.lineJoin >= 0)
        wanted_.lineJoin = r.lineJoin;
    return 0;
}

int32_t Document::saveState() {
    ContentTarget* t = target();
    if (!t || pathOpen_)
        return DYNAPDF_E_STATE;
    // The depth is counted per content stream, so a pattern cell starts again from zero.
    if (t->savedCurrent.size() >= size_t(kMaxSaveDepth))
        return DYNAPDF_E_STATE;
    t->text += "q\n";
    // Two states are saved: the one in force in the stream, which Q brings back, and the wanted
    // one, so that settings made after this call are undone as well.
    t->savedCurrent.push_back(t->current);
    t->savedWanted.push_back(wanted_);
    t->marks.push_back('q');
    return 0;
}

int32_t Document::restoreState() {
    ContentTarget* t = target();
    if (!t || pathOpen_ || t->marks.empty() || t->marks.back() != 'q')
        return DYNAPDF_E_STATE;
    t->text += "Q\n";
    // Must follow the Q just written. If the record kept a red fill set inside the q, the next red
    // fill would write no rg and come out in the colour from before the q.
    t->current = t->savedCurrent.back();
    wanted_ = t->savedWanted.back();
    t->savedCurrent.pop_back();
    t->savedWanted.pop_back();
    t->marks.pop_back();
    return 0;
}

// Moves the origin to (x, y) and turns the axes counter-clockwise for positive angles. With 90
// degrees at (100, 50) the operands are 0 1 -1 0 100 50, and the point (10, 0) lands on (100, 60).
// Each call adds to the transformation in force, which the library does not track; saveState
// before and restoreState after is the way back.
int32_t Document::rotateCoords(double degrees, double x, double y) {
    if (!isSaneNumber(degrees) || !isSaneNumber(x) || !isSaneNumber(y))
        return DYNAPDF_E_ARGUMENT;
    ContentTarget* t = target();
    if (!t || pathOpen_)
        return DYNAPDF_E_STATE;
    // fmod keeps the sign, so -450 becomes -90; that is why each quarter turn is tested in both
    // forms.
    double a = std::fmod(degrees, 360.0);
    double c, s;
    // Exact values for the quarter turns, so that turned text stays on whole coordinates.
    if (a == 0) {
        c = 1, s = 0;
    } else if (a == 90 || a == -270) {
        c = 0, s = 1;
    } else if (a == 180 || a == -180) {
        c = -1, s = 0;
    } else if (a == 270 || a == -90) {
        c = 0, s = -1;
    } else {
        c = std::cos(a * M_PI / 180.0), s = std::sin(a * M_PI / 180.0);
    }
    std::string& o = t->text;
    appendOperand(o, c);
    appendOperand(o, s);
    appendOperand(o, -s);
    appendOperand(o, c);
    appendOperand(o, x);
    appendOperand(o, y);
    o += "cm\n";
    return 0;
}

int32_t Document::setGStateFlags(int32_t flags, int32_t replace) {
    if ((flags & ~DYNAPDF_GSF_COMPLEX_SCRIPT) != 0 || (replace != 0 && replace != 1))
        return DYNAPDF_E_ARGUMENT;
    // With replace 0, flags can only be added; clearing one takes a call with replace 1.
    gstateFlags_ = replace ? flags : (gstateFlags_ | flags);
    return 0;
}

// Compares the state in force in the stream with the wanted one and writes only the differences,
// recording each as it goes. Fill and stroke settings are looked at only when needs asks for them,
// while the graphics state comes first in any case. It must run outside a path, since PDF does not
// allow these operators between building and painting one.
void Document::sync(ContentTarget& t, unsigned needs) {
    GraphicsState& c = t.current;
    const GraphicsState& w = wanted_;
    std::string& o = t.text;
    if (w.extGState >= 0 && w.extGState != c.extGState) {
        const ExtGStateEntry& e = extGStates_[size_t(w.extGState)];
        o += e.resourceName;
        o += " gs\n";
        t.use("/ExtGState", e.resourceName, e.object);
        c.extGState = w.extGState;
        // The gs operator has just changed these settings in the stream, so the record must follow
        // before they are compared below. With a state of width 2 and a later setLineWidth(5), the
        // record becomes 2 here and "5 w" is still written.
        if (e.record.lineWidth >= 0)
            c.lineWidth = e.record.lineWidth;
        if (e.record.lineCap >= 0)
            c.lineCap = e.record.lineCap;
        if (e.record.lineJoin >= 0)
            c.lineJoin = e.record.lineJoin;
    }
    if (needs & kFill) {
        // A pattern takes precedence over the colour. applyPattern accepts only finished cells, so
        // the object looked up here exists.
        if (w.fillPattern >= 0) {
            if (c.fillPattern != w.fillPattern) {
                std::string name = "/P" + std::to_string(w.fillPattern);
                o += "/Pattern cs " + name + " scn\n";
                t.use("/Pattern", name, patterns_[size_t(w.fillPattern)]);
                c.fillPattern = w.fillPattern;
            }
        } else if (c.fillPattern >= 0 || c.fillColor != w.fillColor) {
            appendColor(o, w.fillColor);
            o += "rg\n";
            c.fillColor = w.fillColor;
            c.fillPattern = -1;
        }
    }
    if (needs & kStroke) {
        if (w.strokePattern >= 0) {
            if (c.strokePattern != w.strokePattern) {
                std::string name = "/P" + std::to_string(w.strokePattern);
                o += "/Pattern CS " + name + " SCN\n";
                t.use("/Pattern", name, patterns_[size_t(w.strokePattern)]);
                c.strokePattern = w.strokePattern;
            }
        } else if (c.strokePattern >= 0 || c.strokeColor != w.strokeColor) {
            appendColor(o, w.strokeColor);
            o += "RG\n";
            c.strokeColor = w.strokeColor;
            c.strokePattern = -1;
        }
        if (c.lineWidth != w.lineWidth) {
            appendOperand(o, w.lineWidth);
            o += "w\n";
            c.lineWidth = w.lineWidth;
        }
        if (c.lineCap != w.lineCap) {
            o += std::to_string(w.lineCap) + " J\n";
            c.lineCap = w.lineCap;
        }
        if (c.lineJoin != w.lineJoin) {
            o += std::to_string(w.lineJoin) + " j\n";
            c.lineJoin = w.lineJoin;
        }
        // Lengths 3 and 2 with phase 0 give "[3 2] 0 d"; an empty list gives "[] 0 d", which
        // returns to a solid line.
        if (c.dash != w.dash || c.dashPhase != w.dashPhase) {
            o += '[';
            for (size_t i = 0; i < w.dash.size(); ++i) {
                if (i)
                    o += ' ';
                appendNumber(o, w.dash[i]);
            }
            o += "] ";
            appendOperand(o, w.dashPhase);
            o += "d\n";
            c.dash = w.dash;
            c.dashPhase = w.dashPhase;
        }
    }
}

// ------------------------------------------------------------------------------------------
// Paths

int32_t Document::moveTo(double x, double y) {
    if (!isSaneNumber(x) || !isSaneNumber(y))
        return DYNAPDF_E_ARGUMENT;
    if (!target())
        return DYNAPDF_E_STATE;
    // Path operators wait in a buffer until closePath, so a colour or width set after moveTo still
    // applies to the path. A further moveTo starts another subpath of the same path.
    appendOperand(path_ops_, x);
    appendOperand(path_ops_, y);
    path_ops_ += "m\n";
    pathOpen_ = true;
    curX_ = x, curY_ = y;
    return 0;
}

int32_t Document::lineTo(double x, double y) {
    if (!isSaneNumber(x) || !isSaneNumber(y))
        return DYNAPDF_E_ARGUMENT;
    if (!target() || !pathOpen_)
        return DYNAPDF_E_STATE;
    appendOperand(path_ops_, x);
    appendOperand(path_ops_, y);
    path_ops_ += "l\n";
    curX_ = x, curY_ = y;
    return 0;
}

int32_t Document::bezier(double x1, double y1, double x2, double y2, double x3, double y3) {
    // All six values are checked before the first is appended, so a bad one leaves no stray
    // operands in the buffer.
    for (double v : {x1, y1, x2, y2, x3, y3})
        if (!isSaneNumber(v))
            return DYNAPDF_E_ARGUMENT;
    if (!target() || !pathOpen_)
        return DYNAPDF_E_STATE;
    for (double v : {x1, y1, x2, y2, x3, y3})
        appendOperand(path_ops_, v);
    path_ops_ += "c\n";
    curX_ = x3, curY_ = y3;
    return 0;
}

int32_t Document::rectangle(double x, double y, double w, double h, int32_t paint) {
    for (double v : {x, y, w, h})
        if (!isSaneNumber(v))
            return DYNAPDF_E_ARGUMENT;
    // Checked before the operators are buffered; if closePath were the first to refuse the code,
    // the rectangle would stay behind in an open path.
    if (!validPaint(paint))
        return DYNAPDF_E_ARGUMENT;
    if (!target())
        return DYNAPDF_E_STATE;
    for (double v : {x, y, w, h})
        appendOperand(path_ops_, v);
    path_ops_ += "re\n";
    pathOpen_ = true;
    curX_ = x, curY_ = y;
    // Paints the whole buffer, so a path that was already open is painted together with the
    // rectangle.
    return closePath(paint);
}

int32_t Document::setDrawDirection(int32_t direction) {
    if (direction != DYNAPDF_DIR_COUNTER_CLOCKWISE && direction != DYNAPDF_DIR_CLOCKWISE)
        return DYNAPDF_E_ARGUMENT;
    drawDirection_ = direction;
    return 0;
}

// Appends the curves of an arc but no start point, which the caller must have written. A negative
// sweep makes step and k negative, so the same formulas draw clockwise.
void Document::arcSegments(double cx, double cy, double r, double a0, double sweep) {
    // Each segment is a cubic with control points at 4/3 tan(theta/4) along the tangents; its
    // largest radial error is about r * 2.7e-4 for a quarter circle and shrinks with the sixth
    // power of the angle. Segments are made small enough to stay within 0.005 pt.
    const double tolerance = 0.005;
    double maxAngle = M_PI / 2;
    double err90 = r * 2.73e-4;
    // The error of a quarter circle passes the tolerance at a radius of about 18.3. For radius 100
    // it is 0.0273, which limits a segment to about 68 degrees, so a full circle takes 6; for
    // radius 10 it takes 4.
    if (err90 > tolerance)
        maxAngle = (M_PI / 2) * std::pow(tolerance / err90, 1.0 / 6.0);
    // The small subtraction stops rounding noise from adding a segment when the division should
    // come out whole, such as 4 quarters. The maximum on the next line bounds the output for huge
    // radii.
    int n = std::max(1, int(std::ceil(std::fabs(sweep) / maxAngle - 1e-9)));
    n = std::min(n, 4096);
    double step = sweep / n;
    double k = 4.0 / 3.0 * std::tan(step / 4);
    double a = a0;
    for (int i = 0; i < n; ++i) {
        double c0 = std::cos(a), s0 = std::sin(a);
        double c1 = std::cos(a + step), s1 = std::sin(a + step);
        double x0 = cx + r * c0, y0 = cy + r * s0;
        double x3 = cx + r * c1, y3 = cy + r * s1;
        double x1 = x0 - k * r * s0, y1 = y0 + k * r * c0;
        double x2 = x3 + k * r * s1, y2 = y3 - k * r * c1;
        for (double v : {x1, y1, x2, y2, x3, y3})
            appendOperand(path_ops_, v);
        path_ops_ += "c\n";
        curX_ = x3, curY_ = y3;
        a += step;
    }
}

int32_t Document::drawArc(double cx, double cy, double r, double start, double end) {
    for (double v : {cx, cy, r})
        if (!isSaneNumber(v))
            return DYNAPDF_E_ARGUMENT;
    if (!std::isfinite(start) || !std::isfinite(end) || std::fabs(start) > 1e6 || std::fabs(end) > 1e6 ||
        r <= 0)
        return DYNAPDF_E_ARGUMENT;
    if (!target())
        return DYNAPDF_E_STATE;
    // The sweep goes from start to end in the draw direction: counter-clockwise sweeps are
    // positive, clockwise ones negative, and at most one full turn.
    double sweep = end - start;
    if (drawDirection_ == DYNAPDF_DIR_COUNTER_CLOCKWISE) {
        if (sweep < 0)
            sweep = std::fmod(sweep, 360.0) + 360.0;
        sweep = std::min(sweep, 360.0);
    } else {
        if (sweep > 0)
            sweep = std::fmod(sweep, 360.0) - 360.0;
        sweep = std::max(sweep, -360.0);
    }
    double a0 = start * M_PI / 180.0;
    double x0 = cx + r * std::cos(a0), y0 = cy + r * std::sin(a0);
    appendOperand(path_ops_, x0);
    appendOperand(path_ops_, y0);
    // The arc begins a new subpath, so no line joins it to what was drawn before. The path stays
    // open until closePath paints it.
    path_ops_ += "m\n";
    pathOpen_ = true;
    curX_ = x0, curY_ = y0;
    // Equal start and end angles leave just the start point.
    if (sweep != 0)
        arcSegments(cx, cy, r, a0, sweep * M_PI / 180.0);
    return 0;
}

int32_t Document::closePath(int32_t paint) {
    if (!validPaint(paint))
        return DYNAPDF_E_ARGUMENT;
    ContentTarget* t = target();
    if (!t || !pathOpen_)
        return DYNAPDF_E_STATE;
    unsigned needs = kGs;
    const char* op = "S";
    switch (paint) {
    case DYNAPDF_PAINT_STROKE:
        needs |= kStroke, op = "S";
        break;
    case DYNAPDF_PAINT_FILL:
        needs |= kFill, op = "f";
        break;
    case DYNAPDF_PAINT_CLOSE_STROKE:
        needs |= kStroke, op = "s";
        break;
    case DYNAPDF_PAINT_FILL_STROKE:
        needs |= kStroke | kFill, op = "b";
        break;
    case DYNAPDF_PAINT_FILL_EO:
        needs |= kFill, op = "f*";
        break;
    case DYNAPDF_PAINT_FILL_STROKE_EO:
        needs |= kStroke | kFill, op = "b*";
        break;
    }
    limitContent(*t);
    sync(*t, needs);
    t->text += path_ops_;
    t->text += op;
    t->text += '\n';
    path_ops_.clear();
    pathOpen_ = false;
    return 0;
}

// ------------------------------------------------------------------------------------------
// Patterns

int32_t Document::beginPattern(int32_t kind, int32_t paintType, double w, double h) {
    if ((kind != 0 && kind != 1) || paintType != 0 || !isSaneNumber(w) || !isSaneNumber(h) || w <= 0 ||
        h <= 0 || w > 14400 || h > 14400)
        return DYNAPDF_E_ARGUMENT;
    // Cells can't nest, and the path buffer is shared with the page, so a pending path has to be
    // painted first. No open page is needed.
    if (file_ == FileState::Closed || pattern_ || pathOpen_)
        return DYNAPDF_E_STATE;
    auto p = std::make_unique<PatternState>();
    p->handle = int32_t(patterns_.size());
    p->width = w;
    p->height = h;
    p->kind = kind;
    p->content.serial = ++targetSerial_;
    // The cell starts with the caller's current settings; those changed inside it are undone by
    // endPattern.
    p->wantedBefore = wanted_;
    // Reserves the handle with an uninitialised object. applyPattern refuses it until endPattern
    // fills it in, so a cell cannot be painted with itself.
    patterns_.push_back(QPDFObjectHandle());
    pattern_ = std::move(p);
    return pattern_->handle;
}

int32_t Document::endPattern() {
    if (!pattern_)
        return DYNAPDF_E_STATE;
    PatternState& p = *pattern_;
    closeMarks(p.content);
    std::vector<std::shared_ptr<SpoolProvider>> providers;
    QPDFObjectHandle stream = spoolContent(p.content, &providers).front();
    QPDFObjectHandle dict = stream.getDict();
    auto real = [](double v) { return QPDFObjectHandle::newReal(formatNumber(v)); };
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/Pattern"));
    dict.replaceKey("/PatternType", QPDFObjectHandle::newInteger(1));
    dict.replaceKey("/PaintType", QPDFObjectHandle::newInteger(1));
    dict.replaceKey("/TilingType", QPDFObjectHandle::newInteger(1));
    dict.replaceKey("/BBox", QPDFObjectHandle::newArray({real(0), real(0), real(p.width), real(p.height)}));
    dict.replaceKey("/XStep", real(p.width));
    dict.replaceKey("/YStep", real(p.height));
    QPDFObjectHandle resources = resourcesObject(p.content);
    dict.replaceKey("/Resources", resources);
    if (p.content.usesLayers) {
        layeredStreams_.push_back(providers.front());
        layeredResources_.push_back(resources);
    }
    patterns_[size_t(p.handle)] = stream;
    wanted_ = p.wantedBefore;
    pattern_.reset();
    return 0;
}

int32_t Document::applyPattern(int32_t handle, int32_t targetKind, uint32_t color) {
    if (targetKind != 0 && targetKind != 1)
        return DYNAPDF_E_ARGUMENT;
    (void)color; // coloured patterns carry their own colours
    if (handle < 0 || size_t(handle) >= patterns_.size() || !patterns_[size_t(handle)].isInitialized())
        return DYNAPDF_E_HANDLE;
    // Recorded like a colour and written by sync. It stays wanted until a colour is set for the
    // same use, another pattern replaces it or a restored state brings back the earlier setting.
    if (targetKind == 0)
        wanted_.fillPattern = handle;
    else
        wanted_.strokePattern = handle;
    return 0;
}

} // namespace dynapdf
