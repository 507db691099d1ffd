// The C interface: every function checks that its instance is one of ours before touching it,
// and no exception leaves the library.
#include "dynapdf.h"

#include "document.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_set>

// The whole of what a caller's opaque pointer leads to: sole ownership of one Document. The
// pointer is filled in before the instance is registered and only ever swapped for another
// Document, so every registered instance has a Document to call.
struct DynaPdfInstance {
    std::unique_ptr<dynapdf::Document> document;
};

namespace {

// The live instances. A pointer that is not in the set (never made, or already deleted) is
// refused instead of dereferenced.
std::mutex& registryLock() {
    static std::mutex m;
    return m;
}
std::unordered_set<DynaPdfInstance*>& registry() {
    static std::unordered_set<DynaPdfInstance*> r;
    return r;
}
// The first live instances sit in a small table too, which is read without the lock: a host
// has one or two instances, and the drawing calls that it makes by the million then never
// wait for it. Slots change only under the lock; a deleted instance leaves its slot before it
// is deleted.
constexpr size_t kFastSlots = 16;
std::atomic<DynaPdfInstance*> fastSlots[kFastSlots];

bool known(DynaPdfInstance* pdf) {
    if (!pdf)
        return false;
    for (const std::atomic<DynaPdfInstance*>& slot : fastSlots)
        if (slot.load(std::memory_order_acquire) == pdf)
            return true;
    std::lock_guard<std::mutex> lock(registryLock());
    return registry().count(pdf) != 0;
}

// Turns exceptions into result codes: whatever f returns passes through unchanged, and whatever it
// throws becomes a negative DynaPdfError. The callers are C functions, through which an exception
// must not unwind.
template <typename F> int32_t guarded(F&& f) noexcept {
    try {
        return f();
    } catch (std::bad_alloc&) {
        // This handler has to stand before the catch-all, or running out of memory would be
        // reported as -8 instead of -7. Types derived from bad_alloc, such as the one thrown for a
        // bad array length, land here too.
        return DYNAPDF_E_MEMORY;
    } catch (...) {
        return DYNAPDF_E_INTERNAL;
    }
}

// Runs f on the instance's document.
template <typename F> int32_t with(DynaPdfInstance* pdf, F&& f) noexcept {
    // The check must come before the dereference below, because pdf may be any value the caller
    // passed.
    if (!known(pdf))
        return DYNAPDF_E_INSTANCE;
    // f runs with the registry lock already released, so a long call on one document does not hold
    // up calls on other instances. The lambdas may capture by reference because f is finished
    // before this returns.
    return guarded([&] { return f(*pdf->document); });
}

} // namespace

extern "C" {

DynaPdfInstance* pdfNewPDF(void) {
    try {
        auto instance = std::make_unique<DynaPdfInstance>();
        instance->document = std::make_unique<dynapdf::Document>();
        std::lock_guard<std::mutex> lock(registryLock());
        registry().insert(instance.get());
        for (std::atomic<DynaPdfInstance*>& slot : fastSlots)
            if (slot.load(std::memory_order_relaxed) == nullptr) {
                slot.store(instance.get(), std::memory_order_release);
                break;
            }
        return instance.release();
    } catch (...) {
        return nullptr;
    }
}

// Shows the pattern of the forwarding functions below: with() checks the instance, and the
// Document method's result is the result of the call. Arguments are not looked at here, so a null
// path reaches createFile as it is; argument checks belong in Document.
int32_t pdfCreateNewREDE(DynaPdfInstance* pdf, const DynaPdfWChar* path) {
    return with(pdf, [&](dynapdf::Document& d) { return d.createFile(path); });
}

int32_t pdfSetPDFVersion(DynaPdfInstance* pdf, int32_t version) {
    return with(pdf, [&](dynapdf::Document& d) { return d.setVersion(version); });
}

int32_t pdfCloseFile(DynaPdfInstance* pdf) {
    return with(pdf, [&](dynapdf::Document& d) { return d.closeFile(); });
}

// Replaces the Document rather than emptying it, so no state held in the old one can leak into the
// next document. The instance keeps its address and its registration, and the caller's pointer
// stays valid.
int32_t pdfFreePDF(DynaPdfInstance* pdf) {
    if (!known(pdf))
        return DYNAPDF_E_INSTANCE;
    return guarded([&] {
        // The new Document is made before the old one is given up. If making it throws, the caller
        // gets an error code and the instance still has its old document, never a null one.
        auto fresh = std::make_unique<dynapdf::Document>();
        pdf->document = std::move(fresh);
        return 0;
    });
}

void pdfDeletePDF(DynaPdfInstance* pdf) {
    if (!pdf)
        return;
    {
        std::lock_guard<std::mutex> lock(registryLock());
        if (registry().erase(pdf) == 0)
            return;
        for (std::atomic<DynaPdfInstance*>& slot : fastSlots)
            if (slot.load(std::memory_order_relaxed) == pdf)
                slot.store(nullptr, std::memory_order_release);
    }
    try {
        delete pdf;
    } catch (...) {
    }
}

int32_t pdfSetResolution(DynaPdfInstance* pdf, int32_t dpi) {
    return with(pdf, [&](dynapdf::Document& d) { return d.setResolution(dpi); });
}

int32_t pdfSetColorSpace(DynaPdfInstance* pdf, int32_t space) {
    return with(pdf, [&](dynapdf::Document& d) { return d.setColorSpace(space); });
}

int32_t pdfSetDocInfoW(DynaPdfInstance* pdf, int32_t key, const DynaPdfWChar* value) {
    return with(pdf, [&](dynapdf::Document& d) { return d.setDocInfo(key, value); });
}

int32_t pdfAddOutputIntentW(DynaPdfInstance* pdf, const DynaPdfWChar* iccPath) {
    return with(pdf, [&](dynapdf::Document& d) { return d.addOutputIntent(iccPath); });
}

int32_t pdfCreateOCGA(DynaPdfInstance* pdf, const char* name, int32_t on, int32_t printable, int32_t intent) {
    return with(pdf, [&](dynapdf::Document& d) { return d.createOcg(name, on, printable, intent); });
}

int32_t pdfSetPageCoords(DynaPdfInstance* pdf, int32_t coords) {
    return with(pdf, [&](dynapdf::Document& d) { return d.setPageCoords(coords); });
}

int32_t pdfAppend(DynaPdfInstance* pdf) {
    return with(pdf, [&](dynapdf::Document& d) { return d.appendPage(); });
}

int32_t pdfSetUserUnit(DynaPdfInstance* pdf, float unit) {
    return with(pdf, [&](dynapdf::Document& d) { return d.setUserUnit(unit); });
}

int32_t pdfSetBBox(DynaPdfInstance* pdf, int32_t box, double x0, double y0, double x1, double y1) {
    return with(pdf, [&](dynapdf::Document& d) { return d.setBBox(box, x0, y0, x1, y1); });
}

int32_t pdfEndPage(DynaPdfInstance* pdf) {
    return with(pdf, [&](dynapdf::Document& d) { return d.endPage(); });
}

int32_t pdfBeginLayer(DynaPdfInstance* pdf, int32_t ocg) {
    return with(pdf, [&](dynapdf::Document& d) { return d.beginLayer(ocg); });
}

int32_t pdfEndLayer(DynaPdfInstance* pdf) {
    return with(pdf, [&](dynapdf::Document& d) { return d.endLayer(); });
}

// The colour is passed on unsplit. Pure red is 0x000000FF; a value built as 0xRRGGBB would come
// out with red and blue exchanged.
int32_t pdfSetStrokeColor(DynaPdfInstance* pdf, uint32_t color) {
    return with(pdf, [&](dynapdf::Document& d) { return d.setStrokeColor(color); });
}

int32_t pdfSetFillColor(DynaPdfInstance* pdf, uint32_t color) {
    return with(pdf, [&](dynapdf::Document& d) { return d.setFillColor(color); });
}

int32_t pdfSetLineWidth(DynaPdfInstance* pdf, double width) {
    return with(pdf, [&](dynapdf::Document& d) { return d.setLineWidth(width); });
}

int32_t pdfSetLineCapStyle(DynaPdfInstance* pdf, int32_t cap) {
    return with(pdf, [&](dynapdf::Document& d) { return d.setLineCap(cap); });
}

int32_t pdfSetLineJoinStyle(DynaPdfInstance* pdf, int32_t join) {
    return with(pdf, [&](dynapdf::Document& d) { return d.setLineJoin(join); });
}

int32_t pdfSetLineDashPattern(DynaPdfInstance* pdf, const char* dash, int32_t phase) {
    return with(pdf, [&](dynapdf::Document& d) { return d.setDash(dash, phase); });
}

// Needs no instance and no guarded(), as it only assigns plain numbers.
int32_t pdfInitExtGState(DynaPdfExtGState* gs) {
    if (!gs)
        return DYNAPDF_E_ARGUMENT;
    // The local starts uninitialised, so each member must be assigned before the copy into the
    // caller's record. A member added to the struct needs its line here as well.
    DynaPdfExtGState r;
    r.size = sizeof(DynaPdfExtGState);
    r.blendMode = DYNAPDF_BLEND_NORMAL;
    // Zero could not serve as the "not set" mark, because it is a real value for several members:
    // line cap 0 is butt, and overprint 0 means off.
    r.lineWidth = -1;
    r.lineCap = -1;
    r.lineJoin = -1;
    r.miterLimit = -1;
    r.flatness = -1;
    r.overprint = -1;
    r.strokeAlpha = 1.0f;
    r.fillAlpha = 1.0f;
    r.alphaIsShape = -1;
    r.textKnockout = -1;
    r.smoothness = -1;
    r.strokeAdjust = -1;
    r.reserved[0] = 0;
    r.reserved[1] = 0;
    *gs = r;
    return 0;
}

int32_t pdfCreateExtGState(DynaPdfInstance* pdf, const DynaPdfExtGState* gs) {
    return with(pdf, [&](dynapdf::Document& d) { return d.createExtGState(gs); });
}

int32_t pdfSetExtGState(DynaPdfInstance* pdf, int32_t handle) {
    return with(pdf, [&](dynapdf::Document& d) { return d.setExtGState(handle); });
}

int32_t pdfSaveGraphicState(DynaPdfInstance* pdf) {
    return with(pdf, [&](dynapdf::Document& d) { return d.saveState(); });
}

int32_t pdfRestoreGraphicState(DynaPdfInstance* pdf) {
    return with(pdf, [&](dynapdf::Document& d) { return d.restoreState(); });
}

int32_t pdfRotateCoords(DynaPdfInstance* pdf, double degrees, double x, double y) {
    return with(pdf, [&](dynapdf::Document& d) { return d.rotateCoords(degrees, x, y); });
}

int32_t pdfSetGStateFlags(DynaPdfInstance* pdf, int32_t flags, int32_t replace) {
    return with(pdf, [&](dynapdf::Document& d) { return d.setGStateFlags(flags, replace); });
}

int32_t pdfMoveTo(DynaPdfInstance* pdf, double x, double y) {
    return with(pdf, [&](dynapdf::Document& d) { return d.moveTo(x, y); });
}

int32_t pdfLineTo(DynaPdfInstance* pdf, double x, double y) {
    return with(pdf, [&](dynapdf::Document& d) { return d.lineTo(x, y); });
}

int32_t pdfBezier_1_2_3(DynaPdfInstance* pdf, double x1, double y1, double x2, double y2, double x3,
                        double y3) {
    return with(pdf, [&](dynapdf::Document& d) { return d.bezier(x1, y1, x2, y2, x3, y3); });
}

int32_t pdfRectangle(DynaPdfInstance* pdf, double x, double y, double width, double height, int32_t paint) {
    return with(pdf, [&](dynapdf::Document& d) { return d.rectangle(x, y, width, height, paint); });
}

int32_t pdfSetDrawDirection(DynaPdfInstance* pdf, int32_t direction) {
    return with(pdf, [&](dynapdf::Document& d) { return d.setDrawDirection(direction); });
}

int32_t pdfDrawArc(DynaPdfInstance* pdf, double cx, double cy, double r, double start, double end) {
    return with(pdf, [&](dynapdf::Document& d) { return d.drawArc(cx, cy, r, start, end); });
}

int32_t pdfClosePath(DynaPdfInstance* pdf, int32_t paint) {
    return with(pdf, [&](dynapdf::Document& d) { return d.closePath(paint); });
}

int32_t pdfSetFontExW(DynaPdfInstance* pdf, const DynaPdfWChar* face, int32_t style, double size,
                      int32_t embed, int32_t codePage) {
    return with(pdf, [&](dynapdf::Document& d) { return d.setFont(face, style, size, embed, codePage); });
}

int32_t pdfChangeFontStyle(DynaPdfInstance* pdf, int32_t style) {
    return with(pdf, [&](dynapdf::Document& d) { return d.changeFontStyle(style); });
}

int32_t pdfSetFontOrigin(DynaPdfInstance* pdf, int32_t origin) {
    return with(pdf, [&](dynapdf::Document& d) { return d.setFontOrigin(origin); });
}

// length counts 16-bit units, not characters: one letter followed by one surrogate pair is 3.
int32_t pdfWriteTextExW(DynaPdfInstance* pdf, double x, double y, const DynaPdfWChar* text, int32_t length) {
    return with(pdf, [&](dynapdf::Document& d) { return d.writeText(x, y, text, length); });
}

int32_t pdfWebLinkW(DynaPdfInstance* pdf, double x, double y, double width, double height,
                    const DynaPdfWChar* uri) {
    return with(pdf, [&](dynapdf::Document& d) { return d.webLink(x, y, width, height, uri); });
}

int32_t pdfFileLinkW(DynaPdfInstance* pdf, double x, double y, double width, double height,
                     const DynaPdfWChar* file) {
    return with(pdf, [&](dynapdf::Document& d) { return d.fileLink(x, y, width, height, file); });
}

int32_t pdfTextAnnotW(DynaPdfInstance* pdf, double x, double y, double width, double height,
                      const DynaPdfWChar* author, const DynaPdfWChar* text, int32_t icon, int32_t open) {
    return with(pdf, [&](dynapdf::Document& d) {
        return d.textAnnot(x, y, width, height, author, text, icon, open);
    });
}

int32_t pdfSetCompressionFilter(DynaPdfInstance* pdf, int32_t filter) {
    return with(pdf, [&](dynapdf::Document& d) { return d.setCompressionFilter(filter); });
}

int32_t pdfSetUseTransparency(DynaPdfInstance* pdf, int32_t use) {
    return with(pdf, [&](dynapdf::Document& d) { return d.setUseTransparency(use); });
}

int32_t pdfSetTransparentColor(DynaPdfInstance* pdf, uint32_t color) {
    return with(pdf, [&](dynapdf::Document& d) { return d.setTransparentColor(color); });
}

int32_t pdfCreateIndexedColorSpace(DynaPdfInstance* pdf, int32_t base, int32_t baseHandle, const uint8_t* rgb,
                                   int32_t count) {
    return with(
        pdf, [&](dynapdf::Document& d) { return d.createIndexedColorSpace(base, baseHandle, rgb, count); });
}

// The colour table has no parameter of its own: with colors 16 it occupies the 64 bytes just
// before bits. Rows are padded, so 10 pixels at 24 bpp take 32 bytes, not 30.
int32_t pdfInsertRawImage(DynaPdfInstance* pdf, const void* bits, int32_t bitsPerPixel, int32_t colors,
                          int32_t width, int32_t height, double x, double y, double scaleWidth,
                          double scaleHeight) {
    return with(pdf, [&](dynapdf::Document& d) {
        return d.insertRawImage(bits, bitsPerPixel, colors, width, height, x, y, scaleWidth, scaleHeight);
    });
}

// Here the placement comes before the image, the reverse of pdfInsertRawImage. The record's row
// size is signed: stride -4 with height 3 still needs a bufferSize of at least 12.
int32_t pdfInsertRawImageEx(DynaPdfInstance* pdf, double x, double y, double scaleWidth, double scaleHeight,
                            const DynaPdfRawImage* image) {
    return with(
        pdf, [&](dynapdf::Document& d) { return d.insertRawImageEx(x, y, scaleWidth, scaleHeight, image); });
}

// count is the number of int32 values, not of pairs: masking the single sample value 5 takes the
// ranges 5, 5 and count 2.
int32_t pdfSetColorMask(DynaPdfInstance* pdf, int32_t image, const int32_t* ranges, int32_t count) {
    return with(pdf, [&](dynapdf::Document& d) { return d.setColorMask(image, ranges, count); });
}

// Drawing calls carry no pattern handle. The Document itself must remember the open cell until
// pdfEndPattern, so the order of calls decides where the drawing goes.
int32_t pdfBeginPattern(DynaPdfInstance* pdf, int32_t kind, int32_t paintType, double width, double height) {
    return with(pdf, [&](dynapdf::Document& d) { return d.beginPattern(kind, paintType, width, height); });
}

int32_t pdfEndPattern(DynaPdfInstance* pdf) {
    return with(pdf, [&](dynapdf::Document& d) { return d.endPattern(); });
}

int32_t pdfApplyPattern(DynaPdfInstance* pdf, int32_t handle, int32_t target, uint32_t color) {
    return with(pdf, [&](dynapdf::Document& d) { return d.applyPattern(handle, target, color); });
}

} // extern "C"
