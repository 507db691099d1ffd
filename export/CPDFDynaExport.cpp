#include "CPDFDynaExport.h"

#include "PathUtil.h"
#include "ResourceInstance.h"

#include <shlobj.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace {

const WCHAR kProducer[] = u"Kestrovan Software a.s";
const WCHAR kTempPrefix[] = u"kvp";
const WCHAR kProfileTempPrefix[] = u"icc";
const WCHAR kProfileFolder[] = u"Kestrovan";
const WCHAR kProfileName[] = u"sRGB.icc";
const int kProfileResource = 215;
const WCHAR kProfileResourceType[] = u"BINARY";
const size_t kCopyChunk = 2000;

// The library's version code for the "PDFStandard" setting.
int32_t VersionCode(int32_t pdfStandard) {
    // A setting of 0 or one outside 1 to 7 gives plain PDF 1.7; the others select a PDF/A variant.
    switch (pdfStandard) {
    case 1:
        return DYNAPDF_VERSION_PDFA_1B;
    case 2:
        return DYNAPDF_VERSION_PDFA_2B;
    case 3:
        return DYNAPDF_VERSION_PDFA_3B;
    case 4:
        return DYNAPDF_VERSION_PDFA_2U;
    case 5:
        return DYNAPDF_VERSION_PDFA_3U;
    case 6:
        return DYNAPDF_VERSION_PDFA_4;
    case 7:
        return DYNAPDF_VERSION_PDFA_4F;
    default:
        return DYNAPDF_VERSION_1_7;
    }
}

// Appends text to a MAX_PATH buffer; false (and the buffer unchanged) when it would not fit.
bool AppendText(WCHAR* path, const WCHAR* text) {
    size_t at = 0;
    while (path[at] != 0) {
        ++at;
    }
    size_t n = 0;
    while (text[n] != 0) {
        ++n;
    }
    // The terminator needs a place too: 250 characters plus 9 make 259 and fit in the 260 of
    // MAX_PATH, one more would not.
    if (at + n >= MAX_PATH) {
        return false;
    }
    // Runs to n inclusive so that the terminator is copied as well.
    for (size_t i = 0; i <= n; ++i) {
        path[at + i] = text[i];
    }
    return true;
}

// Writes bytes to a new file named by path, through a fresh temporary name in folder that is
// renamed over path only once it is complete: a half-written profile never carries the name,
// and an existing link at path is replaced, not written through.
void WriteFileReplacing(const WCHAR* folder, const WCHAR* path, const void* bytes, size_t size) {
    WCHAR partial[MAX_PATH] = {};
    // With a unique number of 0 the call also creates the empty file, so every failure after this
    // point has to delete it. It fails when the folder does not exist, and then nothing is
    // written.
    if (GetTempFileNameW(folder, kProfileTempPrefix, 0, partial) == 0) {
        return;
    }
    bool written = false;
    if (FILE* file = _wfopen(partial, u"wb")) {
        written = std::fwrite(bytes, 1, size, file) == size;
        // fclose comes first in the expression so that the file is closed even after a short
        // write; its own result counts because buffered bytes may reach the disk only here.
        written = (std::fclose(file) == 0) && written;
    }
    // Both names lie in the same folder, so this is a plain rename within one volume. If it fails,
    // a profile already at path stays as it was.
    if (!written || !MoveFileExW(partial, path, MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileW(partial);
    }
}

} // namespace

// A null pdf and an empty tempPath mark the state without a document; ReleaseDocument and the
// guards of the drawing methods rely on both.
CPDFDynaExport::CPDFDynaExport()
    : pdf(nullptr), ocgHandles(nullptr), alphaStates{}, darkenState(0), normalState(0),
      transparencyAllowed(1), evenOddFill(0), userUnit(1.0f), pageBox{}, layerOpen(0), rasterResolution(300),
      strokeColor(0), fillColor(0), lineWidth(0.0), tempPath{}, drawModesEnabled(0), font{}, fontSize(0.0),
      pdfStandard(0), monoCompression(1), trueColorCompression(1), pageOpen(0) {
    pointsPerInch = 72;
    pageCount = 0;
    exportKind = 2;
    static const WCHAR face[] = u"Arial";
    // The copied size includes the terminator; the rest of the font record stays zero.
    std::memcpy(font.lfFaceName, face, sizeof(face));
}

CPDFDynaExport::~CPDFDynaExport() {
    // A document that was begun but never ended: drop it unwritten and remove its file.
    ReleaseDocument();
}

// Drops the library instance unwritten, removes the temporary file and forgets the groups.
void CPDFDynaExport::ReleaseDocument() {
    // Every part is tested or may be null, and is reset afterwards, so this works after a
    // BeginDocument that stopped halfway and may run twice. The library instance goes before the
    // file, because a file still held open generally cannot be deleted.
    if (pdf != nullptr) {
        pdfFreePDF(pdf);
        pdfDeletePDF(pdf);
        pdf = nullptr;
    }
    if (tempPath[0] != 0) {
        DeleteFileW(tempPath);
        tempPath[0] = 0;
    }
    delete[] ocgHandles;
    ocgHandles = nullptr;
    pageOpen = 0;
    layerOpen = 0;
}

HRESULT CPDFDynaExport::BeginDocument(IStream* outputStream, double x0, double y0, double x1, double y1,
                                      int32_t pages) {
    std::setlocale(LC_NUMERIC, "C");
    if (FAILED(CExport::BeginDocument(outputStream, x0, y0, x1, y1, pages))) {
        return E_FAIL;
    }
    pageCount = pages;
    pageAppended = 0;
    lostImages = 0;
    pageBox[0] = x0;
    pageBox[1] = y0;
    pageBox[2] = x1;
    pageBox[3] = y1;

    pdf = pdfNewPDF();
    if (pdf == nullptr) {
        return E_FAIL;
    }

    WCHAR tempFolder[MAX_PATH] = {};
    const DWORD folderLength = GetTempPathW(MAX_PATH, tempFolder);
    if (folderLength == 0 || folderLength >= MAX_PATH ||
        GetTempFileNameW(tempFolder, kTempPrefix, 0, tempPath) == 0) {
        tempPath[0] = 0;
        ReleaseDocument();
        return E_FAIL;
    }

    ApplyResolution();

    if (drawModesEnabled) {
        DynaPdfExtGState state{};
        pdfInitExtGState(&state);
        for (int k = 1; k <= 10; ++k) {
            state.strokeAlpha = static_cast<float>(k) / 10.0f;
            state.fillAlpha = static_cast<float>(k) / 10.0f;
            alphaStates[k - 1] = pdfCreateExtGState(pdf, &state);
        }
        pdfInitExtGState(&state);
        state.blendMode = DYNAPDF_BLEND_DARKEN;
        darkenState = pdfCreateExtGState(pdf, &state);
        state.blendMode = DYNAPDF_BLEND_NORMAL;
        normalState = pdfCreateExtGState(pdf, &state);
    }

    if (layerCount != 0 && layers != nullptr) {
        delete[] ocgHandles;
        ocgHandles = new (std::nothrow) int32_t[layerCount];
        if (ocgHandles == nullptr) {
            ReleaseDocument();
            return E_OUTOFMEMORY;
        }
        for (int32_t i = 0; i < layerCount; ++i) {
            ocgHandles[i] = pdfCreateOCGA(pdf, layers[i].name, 1, 1, 8);
        }
    }

    pdfSetDocInfoW(pdf, DYNAPDF_INFO_PRODUCER, kProducer);
    if (pdfCreateNewREDE(pdf, tempPath) < 0) {
        ReleaseDocument();
        return E_FAIL;
    }
    pdfSetColorSpace(pdf, DYNAPDF_CS_DEVICE_RGB);

    if (pdfStandard != 0) {
        WriteProfileAndOutputIntent();
    }
    return S_OK;
}

void CPDFDynaExport::WriteProfileAndOutputIntent() {
    // The profile lives at <common application data>\Kestrovan\sRGB.icc; the folder below the
    // common one is an installer's to make, so a missing one means no file is written.
    WCHAR common[MAX_PATH] = {};
    WCHAR folder[MAX_PATH] = {};
    WCHAR path[MAX_PATH] = {};
    // TRUE asks the shell to create the common folder if it is missing. Whenever one of these
    // steps fails, path stays or becomes empty, which skips the write below.
    if (SHGetSpecialFolderPathW(GetActiveWindow(), common, CSIDL_COMMON_APPDATA, TRUE) && common[0] != 0) {
        AppendPathOrUrl(folder, common, kProfileFolder);
        std::memcpy(path, folder, sizeof(path));
        if (folder[0] == 0 || !AppendText(path, u"\\") || !AppendText(path, kProfileName)) {
            path[0] = 0;
        }
    }

    if (path[0] != 0) {
        const HINSTANCE instance = KvGetResourceInstance();
        if (HRSRC info = FindResourceW(instance, MAKEINTRESOURCEW(kProfileResource), kProfileResourceType)) {
            if (HGLOBAL resource = LoadResource(instance, info)) {
                const void* bytes = LockResource(resource);
                const DWORD size = SizeofResource(instance, info);
                // The resource is written again for each document that needs the profile,
                // replacing an earlier copy. When that fails, path still names the earlier file,
                // if there is one.
                if (bytes != nullptr && size != 0) {
                    WriteFileReplacing(folder, path, bytes, size);
                }
                FreeResource(resource);
            }
        }
    }
    // Requested also when no file could be written: the library then falls back on its own
    // sRGB profile.
    pdfAddOutputIntentW(pdf, path);
}

HRESULT CPDFDynaExport::EndDocument() {
    if (pdf == nullptr) {
        return E_FAIL; // no document was begun, so none reached the stream
    }
    HRESULT result = S_OK;
    // A document without a drawing block still gets one empty page, of the library's default
    // box: a PDF without pages is refused by most readers.
    if (!pageAppended && pdfAppend(pdf) >= 0) {
        pdfEndPage(pdf);
        pageAppended = 1;
    }
    pdfSetPDFVersion(pdf, VersionCode(pdfStandard));
    if (pdfCloseFile(pdf) < 0) {
        result = E_FAIL;
    }
    pdfFreePDF(pdf);
    pdfDeletePDF(pdf);
    pdf = nullptr;
    pageOpen = 0;
    layerOpen = 0;

    if (FILE* file = _wfopen(tempPath, u"rb")) {
        BYTE buffer[kCopyChunk];
        while (!std::feof(file)) {
            const size_t count = std::fread(buffer, 1, sizeof(buffer), file);
            if (std::ferror(file)) {
                result = FAILED(result) ? result : STG_E_READFAULT;
                break;
            }
            ULONG written = 0;
            const HRESULT hr = stream->Write(buffer, static_cast<ULONG>(count), &written);
            if (FAILED(hr)) {
                result = FAILED(result) ? result : hr;
                break;
            }
            if (written != count) {
                result = FAILED(result) ? result : STG_E_WRITEFAULT;
                break;
            }
        }
        std::fclose(file);
    } else {
        result = FAILED(result) ? result : STG_E_READFAULT;
    }
    DeleteFileW(tempPath);
    tempPath[0] = 0;
    // The file holds what could be drawn; the host still learns that images are missing.
    if (lostImages > 0 && SUCCEEDED(result)) {
        result = E_FAIL;
    }
    return result;
}

HRESULT CPDFDynaExport::BeginPage(double x0, double y0, double x1, double y1) {
    if (pdf == nullptr) {
        return S_OK;
    }
    if (x1 > 0 && y1 > 0) {
        pageBox[0] = x0;
        pageBox[1] = y0;
        pageBox[2] = x1;
        pageBox[3] = y1;
    }
    pdfSetPageCoords(pdf, DYNAPDF_COORDS_BOTTOM_UP);
    if (pdfAppend(pdf) >= 0) {
        pageOpen = 1;
        pageAppended = 1;
    }
    if (userUnit != 1.0f) {
        pdfSetUserUnit(pdf, userUnit);
    }
    pdfSetBBox(pdf, DYNAPDF_BOX_MEDIA, pageBox[0], pageBox[1], pageBox[2], pageBox[3]);
    ResetGraphicsState();
    return S_OK;
}

HRESULT CPDFDynaExport::EndPage() {
    if (pdf == nullptr) {
        return S_OK;
    }
    // A layer is nested in the page's content and has to be ended before the page. Both flags are
    // cleared, so a second call does nothing.
    if (layerOpen) {
        pdfEndLayer(pdf);
        layerOpen = 0;
    }
    if (pageOpen) {
        pdfEndPage(pdf);
        pageOpen = 0;
    }
    return S_OK;
}

HRESULT CPDFDynaExport::ResetGraphicsState() {
    if (pdf == nullptr) {
        return S_OK;
    }
    if (layerOpen) {
        pdfEndLayer(pdf);
    }
    // The cached values must match what the library is told below, because methods that change
    // width or fill colour for a moment restore them from here. Alpha, blend mode and fill rule
    // are left alone.
    layerOpen = 0;
    strokeColor = 0;
    fillColor = 0;
    lineWidth = 0.0;
    // In PDF, 1 means round for joins and caps, and a width of 0 is the thinnest line the device
    // can draw.
    pdfSetLineJoinStyle(pdf, 1);
    pdfSetLineCapStyle(pdf, 1);
    pdfSetLineWidth(pdf, 0.0);
    pdfSetFillColor(pdf, 0);
    pdfSetStrokeColor(pdf, 0);
    pdfSetLineDashPattern(pdf, nullptr, 0);
    return S_OK;
}

// The library's image resolution is per PDF unit: with a user unit of n points an image keeps
// its physical resolution at n times the raster resolution.
void CPDFDynaExport::ApplyResolution() {
    if (userUnit != 1.0f) {
        pdfSetResolution(pdf, static_cast<int32_t>(static_cast<float>(rasterResolution) * userUnit));
    } else {
        pdfSetResolution(pdf, rasterResolution);
    }
}

HRESULT CPDFDynaExport::SetUserUnit(double largerSideInches) {
    const float previous = userUnit;
    if (largerSideInches > 2400) {
        userUnit = 24.0f;
    } else if (largerSideInches > 1600) {
        userUnit = 12.0f;
    } else if (largerSideInches > 1200) {
        userUnit = 8.0f;
    } else if (largerSideInches > 800) {
        userUnit = 6.0f;
    } else {
        userUnit = 4.0f;
    }
    pointsPerInch = static_cast<int32_t>(72.0 / userUnit);
    if (pdf != nullptr && userUnit != previous) {
        ApplyResolution();
    }
    return S_OK;
}

HRESULT CPDFDynaExport::EnableDrawModes() {
    // Has to precede BeginDocument, which creates the states that the flag makes SetDrawMode and
    // SetTransparency use.
    drawModesEnabled = 1;
    return S_OK;
}

void CPDFDynaExport::SetRasterResolution(int32_t dpi) {
    rasterResolution = dpi;
}

void CPDFDynaExport::SubstituteNearWhite(BYTE& red, BYTE& green, BYTE& blue) const {
    // The distances from white are added up: 250, 250, 246 gives 19 and turns black, while 245,
    // 245, 245 gives exactly 30 and stays.
    if (substituteNearWhite && std::abs(red - 255) + std::abs(green - 255) + std::abs(blue - 255) < 30) {
        red = green = blue = 0;
    }
}

HRESULT CPDFDynaExport::SetStrokeColor(BYTE red, BYTE green, BYTE blue) {
    if (pdf == nullptr) {
        return S_OK;
    }
    SubstituteNearWhite(red, green, blue);
    // Red goes in the low byte: 255, 128, 0 becomes 0x0080FF. The colour is cached after the
    // substitution, so it is what the page really shows.
    strokeColor = red + green * 256u + blue * 65536u;
    pdfSetStrokeColor(pdf, strokeColor);
    return S_OK;
}

HRESULT CPDFDynaExport::SetFillColor(BYTE red, BYTE green, BYTE blue) {
    if (pdf == nullptr) {
        return S_OK;
    }
    SubstituteNearWhite(red, green, blue);
    fillColor = red + green * 256u + blue * 65536u;
    pdfSetFillColor(pdf, fillColor);
    return S_OK;
}

HRESULT CPDFDynaExport::SetLineWidth(double width) {
    if (pdf == nullptr) {
        return S_OK;
    }
    // Remembered because Polygon and DotArray set a width of their own and then return to this
    // one.
    lineWidth = width;
    pdfSetLineWidth(pdf, width);
    return S_OK;
}

HRESULT CPDFDynaExport::SetLineStyle(int32_t style) {
    if (pdf == nullptr) {
        return S_OK;
    }
    // Lengths alternate between dash and gap, and a single number serves for both. Styles without
    // a pattern keep the null pointer, which gives a solid line.
    const char* dash = nullptr;
    switch (style) {
    case 1:
        dash = "6";
        break;
    case 2:
        dash = "1 3";
        break;
    case 3:
        dash = "6 3 1 3";
        break;
    case 4:
        dash = "6 3 1 3 1 3";
        break;
    default:
        break;
    }
    pdfSetLineDashPattern(pdf, dash, 0);
    return S_OK;
}

HRESULT CPDFDynaExport::SetDrawMode(int32_t mode) {
    if (pdf == nullptr || !transparencyAllowed || !drawModesEnabled) {
        return S_OK;
    }
    // Every mode other than 9 returns to the normal state, so darkening does not linger after the
    // mode changes.
    pdfSetExtGState(pdf, mode == 9 ? darkenState : normalState);
    return S_OK;
}

HRESULT CPDFDynaExport::SetTransparency(int32_t alpha) {
    if (pdf == nullptr || !drawModesEnabled) {
        return S_OK;
    }
    // An alpha of 128 gives 5.02, rounds down to 5 and selects index 4, opacity 0.5. Values from 0
    // to 50 all select 0.1, so nothing becomes fully invisible. An index left at -1 keeps the
    // state as it is.
    int32_t index = -1;
    if (alpha >= 255) {
        index = 9;
    } else {
        // Rounded down, so that a negative alpha falls outside every state.
        const double k = std::floor(alpha / 255.0 * 10.0);
        if (k == 0 || k == 1) {
            index = 0;
        } else if (k >= 2 && k <= 9) {
            index = static_cast<int32_t>(k) - 1;
        }
    }
    if (index >= 0) {
        pdfSetExtGState(pdf, alphaStates[index]);
    }
    return S_OK;
}

HRESULT CPDFDynaExport::Reserved(int32_t) {
    return S_OK;
}

HRESULT CPDFDynaExport::Line(double x0, double y0, double x1, double y1) {
    if (pdf == nullptr) {
        return S_OK;
    }
    pdfMoveTo(pdf, x0, y0);
    pdfLineTo(pdf, x1, y1);
    // pdfClosePath ends the path with the given paint operator; the plain stroke leaves the figure
    // open, unlike the close-and-stroke used by Rectangle.
    pdfClosePath(pdf, DYNAPDF_PAINT_STROKE);
    return S_OK;
}

HRESULT CPDFDynaExport::Polyline(const double* points, int32_t count) {
    if (pdf == nullptr || points == nullptr || count < 1) {
        return S_OK;
    }
    pdfMoveTo(pdf, points[0], points[1]);
    for (int32_t i = 1; i < count; ++i) {
        pdfLineTo(pdf, points[2 * i], points[2 * i + 1]);
    }
    pdfClosePath(pdf, DYNAPDF_PAINT_STROKE);
    return S_OK;
}

HRESULT CPDFDynaExport::Polygon(const double* points, int32_t count) {
    if (pdf == nullptr || points == nullptr || count < 1) {
        return S_OK;
    }
    // A hairline outline around every filled polygon, in the current stroke colour.
    pdfSetLineWidth(pdf, 1.0 / 72.0);
    pdfMoveTo(pdf, points[0], points[1]);
    for (int32_t i = 1; i < count; ++i) {
        pdfLineTo(pdf, points[2 * i], points[2 * i + 1]);
    }
    // Filling closes the figure by itself but the outline is not closed, so callers repeat the
    // first point to get the last edge. Only the value 1 selects even-odd; others use the nonzero
    // winding rule.
    pdfClosePath(pdf, evenOddFill == 1 ? DYNAPDF_PAINT_FILL_STROKE_EO : DYNAPDF_PAINT_FILL_STROKE);
    pdfSetLineWidth(pdf, lineWidth);
    return S_OK;
}

HRESULT CPDFDynaExport::Rectangle(double x0, double y0, double x1, double y1, bool filled) {
    if (pdf == nullptr) {
        return S_OK;
    }
    // Corners may come in either order; sorting them keeps the width and height below from being
    // negative.
    if (y0 > y1) {
        std::swap(y0, y1);
    }
    if (x0 > x1) {
        std::swap(x0, x1);
    }
    if (filled) {
        // Five points, the first repeated, so that the outline drawn by Polygon has all four
        // sides.
        const double points[10] = {x0, y0, x1, y0, x1, y1, x0, y1, x0, y0};
        return Polygon(points, 5);
    }
    pdfRectangle(pdf, x0, y0, x1 - x0, y1 - y0, DYNAPDF_PAINT_CLOSE_STROKE);
    return S_OK;
}

HRESULT CPDFDynaExport::Circle(double cx, double cy, double r, bool filled) {
    if (pdf == nullptr) {
        return S_OK;
    }
    // Four Bézier quarters from the leftmost point over the top, right and bottom points.
    const double k = 0.552 * r;
    pdfMoveTo(pdf, cx - r, cy);
    pdfBezier_1_2_3(pdf, cx - r, cy + k, cx - k, cy + r, cx, cy + r);
    pdfBezier_1_2_3(pdf, cx + k, cy + r, cx + r, cy + k, cx + r, cy);
    pdfBezier_1_2_3(pdf, cx + r, cy - k, cx + k, cy - r, cx, cy - r);
    pdfBezier_1_2_3(pdf, cx - k, cy - r, cx - r, cy - k, cx - r, cy);
    pdfClosePath(pdf, filled ? DYNAPDF_PAINT_FILL : DYNAPDF_PAINT_CLOSE_STROKE);
    return S_OK;
}

HRESULT CPDFDynaExport::Arc(double cx, double cy, double r, double start, double sweep) {
    if (pdf == nullptr) {
        return S_OK;
    }
    // Two end angles do not say which way round to go, so the direction is set first. A start of
    // pi/2 with a sweep of -pi/2 is drawn clockwise from 90 to 0 degrees.
    pdfSetDrawDirection(pdf, sweep > 0 ? DYNAPDF_DIR_COUNTER_CLOCKWISE : DYNAPDF_DIR_CLOCKWISE);
    pdfDrawArc(pdf, cx, cy, r, start * 180.0 / M_PI, (start + sweep) * 180.0 / M_PI);
    pdfClosePath(pdf, DYNAPDF_PAINT_STROKE);
    return S_OK;
}

HRESULT CPDFDynaExport::PolyPolygon(const double* points, const int32_t* counts, int32_t ringCount) {
    if (pdf == nullptr || points == nullptr || counts == nullptr || ringCount < 1) {
        return S_OK;
    }
    // All rings go into one path and are painted together, which lets the fill rule cut holes;
    // painted one by one, an inner ring would simply be filled over.
    bool anyPath = false;
    const double* ring = points;
    for (int32_t r = 0; r < ringCount; ++r) {
        const int32_t count = counts[r];
        if (count < 1) {
            continue; // a ring without points adds no sub-path
        }
        pdfMoveTo(pdf, ring[0], ring[1]);
        for (int32_t i = 1; i < count; ++i) {
            pdfLineTo(pdf, ring[2 * i], ring[2 * i + 1]);
        }
        // Moves on by the coordinates just used: with counts 4 and 3 the second ring starts at
        // points + 8. A skipped ring takes up no coordinates.
        ring += 2 * static_cast<size_t>(count);
        anyPath = true;
    }
    if (anyPath) {
        pdfClosePath(pdf, evenOddFill == 1 ? DYNAPDF_PAINT_FILL_EO : DYNAPDF_PAINT_FILL);
    }
    return S_OK;
}

HRESULT CPDFDynaExport::LineArray(const double* points, int32_t lineCount) {
    if (pdf == nullptr || points == nullptr || lineCount < 1) {
        return S_OK;
    }
    for (int32_t i = 0; i < lineCount; ++i) {
        // Four coordinates a line; the wider type keeps the offset from overflowing. The segments
        // are separate sub-paths of one path, stroked once after the loop.
        const double* line = points + 4 * static_cast<size_t>(i);
        pdfMoveTo(pdf, line[0], line[1]);
        pdfLineTo(pdf, line[2], line[3]);
    }
    pdfClosePath(pdf, DYNAPDF_PAINT_STROKE);
    return S_OK;
}

HRESULT CPDFDynaExport::DotArray(const double* points, int32_t dotCount) {
    if (pdf == nullptr || points == nullptr || dotCount < 1) {
        return S_OK;
    }
    // Each dot is a stroke of a hundredth of a point; round caps make it a round dot.
    pdfSetLineWidth(pdf, 0.01);
    for (int32_t i = 0; i < dotCount; ++i) {
        const double x = points[2 * static_cast<size_t>(i)];
        const double y = points[2 * static_cast<size_t>(i) + 1];
        pdfMoveTo(pdf, x, y);
        pdfLineTo(pdf, x + 0.01, y);
    }
    pdfClosePath(pdf, DYNAPDF_PAINT_STROKE);
    pdfSetLineWidth(pdf, lineWidth);
    return S_OK;
}

HRESULT CPDFDynaExport::SetLineAttributes(int32_t cap, int32_t join, int32_t) {
    if (pdf == nullptr) {
        return S_OK;
    }
    // Codes not listed give a butt cap (0) and a round join (1). The choice lasts until
    // ResetGraphicsState makes both round again, and it also affects the shape of DotArray's dots.
    pdfSetLineCapStyle(pdf, cap == 2 ? 2 : (cap == 4 ? 1 : 0));
    pdfSetLineJoinStyle(pdf, join == 5 ? 2 : (join == 7 ? 0 : 1));
    return S_OK;
}

HRESULT CPDFDynaExport::SetPolyFillMode(int32_t evenOdd) {
    // Only stored, so it works without a document, and it stays in force across pages until the
    // next call.
    evenOddFill = evenOdd;
    return S_OK;
}
