#include "CExport.h"
#include "ExportRef.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace {

// Copies text into a fixed field, keeping the terminator: longer texts are cut.
void CopyField(char* field, size_t fieldSize, const char* text) {
    // n ends at fieldSize - 1 at most, which leaves room for the terminator: a field of 8 bytes
    // given ABCDEFGHIJ holds ABCDEFG. A null text gives an empty string. The field must have at
    // least one byte.
    size_t n = 0;
    if (text != nullptr) {
        while (n + 1 < fieldSize && text[n] != '\0') {
            ++n;
        }
        std::memcpy(field, text, n);
    }
    field[n] = '\0';
}

struct PaletteEntry {
    BYTE red, green, blue, unused;
};

BYTE ScaleComponent(double c) {
    // c must lie between 0 and 1. Exact halves go to the even number in the default rounding mode,
    // so 127.5 becomes 128 but 76.5 becomes 76.
    return static_cast<BYTE>(std::nearbyint(c * 255.0));
}

// The fixed colour table that NearestPaletteIndex matches against: ten base colours, 24 hues
// of 15 degrees in ten shades each, and six greys.
std::array<PaletteEntry, 256> BuildFixedPalette() {
    std::array<PaletteEntry, 256> table{};
    static const BYTE base[10][3] = {{0, 0, 0},       {255, 0, 0},    {255, 255, 0}, {0, 255, 0},
                                     {0, 255, 255},   {0, 0, 255},    {255, 0, 255}, {255, 255, 255},
                                     {192, 192, 192}, {255, 255, 255}};
    for (int i = 0; i < 10; ++i) {
        table[i] = {base[i][0], base[i][1], base[i][2], 0};
    }
    static const double values[5] = {1.0, 0.65, 0.5, 0.3, 0.15};
    for (int i = 10; i < 250; ++i) {
        // Ten entries share a hue. Entry 37 has hue 30 and shade 7, so v = 0.3, s = 0.5, c = 0.15,
        // x = 0.075 and m = 0.15, which gives 76, 57, 38.
        const double hue = 15.0 * ((i - 10) / 10);
        const int shade = (i - 10) % 10;
        // Shades come in pairs of equal brightness, the even one at full saturation and the odd
        // one at half.
        const double v = values[shade / 2];
        const double s = (shade % 2 == 0) ? 1.0 : 0.5;
        const double c = v * s;
        const double h = hue / 60.0;
        const double x = c * (1.0 - std::fabs(std::fmod(h, 2.0) - 1.0));
        const double m = v - c;
        double r = 0, g = 0, b = 0;
        // h runs from 0 to 5.75, so its whole part names the sixth of the colour circle and the
        // default case is the last sixth.
        switch (static_cast<int>(h)) {
        case 0:
            r = c, g = x;
            break;
        case 1:
            r = x, g = c;
            break;
        case 2:
            g = c, b = x;
            break;
        case 3:
            g = x, b = c;
            break;
        case 4:
            r = x, b = c;
            break;
        default:
            r = c, b = x;
            break;
        }
        table[i] = {ScaleComponent(r + m), ScaleComponent(g + m), ScaleComponent(b + m), 0};
    }
    static const BYTE greys[6] = {84, 118, 152, 187, 221, 255};
    for (int i = 0; i < 6; ++i) {
        table[250 + i] = {greys[i], greys[i], greys[i], 0};
    }
    return table;
}

} // namespace

CExport::CExport()
    : palette{}, paletteCount(0), pointsPerInch(0), stream(nullptr), substituteNearWhite(0), pageCount(0),
      arcSegments(90), markupMode(0), markupAuthor{}, markupName{}, markupDate{}, markupContents(nullptr),
      layers(nullptr), layerCount(0), scale(1.0), originX(0), originY(0), pageMaxY(0.0), pageBoxKnown(0),
      markupsEnabled(1), exportKind(0) {
    CopyField(markupAuthor, sizeof(markupAuthor), "Unknown");
    ExportLife::Born(this);
}

CExport::~CExport() {
    ExportLife::Died(this);
    // Each buffer is released by the counterpart of its allocation: layers comes from new[] and
    // markupContents from malloc. Either may be null.
    delete[] layers;
    std::free(markupContents);
    customProperties.RemoveAll();
}

ULONG CExport::AddRef() {
    return ++refs_;
}

ULONG CExport::Release() {
    const ULONG left = --refs_;
    if (left == 0) {
        delete this;
    }
    return left;
}

HRESULT CExport::BeginDocument(IStream* outputStream, double, double, double, double, int32_t pages) {
    // The pointer is stored before the check, so a call with null also drops the earlier stream,
    // while pageCount keeps its old value. The four measurements are not used here.
    stream = outputStream;
    if (stream == nullptr) {
        return E_FAIL;
    }
    pageCount = pages;
    return S_OK;
}

HRESULT CExport::EndDocument() {
    return S_OK;
}
HRESULT CExport::EndPage() {
    return S_OK;
}
HRESULT CExport::BeginPage(double, double, double, double) {
    return S_OK;
}
HRESULT CExport::SetLineWidth(double) {
    return S_OK;
}
HRESULT CExport::SetDrawMode(int32_t) {
    return S_OK;
}
HRESULT CExport::SetLineStyle(int32_t) {
    return S_OK;
}
HRESULT CExport::Reserved(int32_t) {
    return S_OK;
}
HRESULT CExport::Line(double, double, double, double) {
    return S_OK;
}
HRESULT CExport::Polyline(const double*, int32_t) {
    return S_OK;
}
HRESULT CExport::Polygon(const double*, int32_t) {
    return S_OK;
}

HRESULT CExport::Circle(double cx, double cy, double r, bool filled) {
    // A full turn starting at angle 0. filled chooses between Polygon and Polyline for the same
    // points.
    return ArcToPolyline(cx, cy, r, 0.0, 2.0 * M_PI, arcSegments, filled ? TRUE : FALSE);
}

HRESULT CExport::Rectangle(double, double, double, double, bool) {
    return S_OK;
}

HRESULT CExport::Arc(double cx, double cy, double r, double start, double sweep) {
    return ArcToPolyline(cx, cy, r, start, sweep, arcSegments, FALSE);
}

HRESULT CExport::PolyPolygon(const double*, const int32_t*, int32_t) {
    return S_OK;
}
HRESULT CExport::PolyPolyline(const double*, const int32_t*, int32_t) {
    return S_OK;
}
HRESULT CExport::DrawDib(double, double, double, double, const BITMAPINFO*, int32_t, uint32_t, bool) {
    return S_OK;
}
HRESULT CExport::SetFillPattern(BOOL, COLORREF, COLORREF, int32_t, int32_t, const BYTE*) {
    return S_OK;
}
HRESULT CExport::StartClipRegion(const double*, int32_t) {
    return S_OK;
}
HRESULT CExport::EndClipRegion() {
    return S_OK;
}
HRESULT CExport::TextElement(double, double, double, double, const char*) {
    return S_OK;
}
HRESULT CExport::SetLineDash(int32_t, const int32_t*) {
    return S_OK;
}
HRESULT CExport::SetLayer(int32_t) {
    return S_OK;
}
HRESULT CExport::SetFillPatternDib(int32_t, int32_t, const BITMAPINFO*) {
    return S_OK;
}
HRESULT CExport::SetTransparency(int32_t) {
    return S_OK;
}
HRESULT CExport::SetFont(const LOGFONTW*, double) {
    return S_OK;
}
HRESULT CExport::DrawText(double, double, const WCHAR*) {
    return S_OK;
}
HRESULT CExport::LineArray(const double*, int32_t) {
    return S_OK;
}
HRESULT CExport::DotArray(const double*, int32_t) {
    return S_OK;
}

HRESULT CExport::ArcToPolyline(double cx, double cy, double r, double start, double sweep,
                               int32_t segmentsPerCircle, BOOL closed) {
    if (!std::isfinite(sweep) || segmentsPerCircle <= 0) {
        return E_INVALIDARG;
    }
    // Beyond one full turn an arc only retraces itself: the sweep is kept to one turn before
    // the segments are counted.
    sweep = std::clamp(sweep, -2.0 * M_PI, 2.0 * M_PI);
    const double segments = std::floor(std::fabs(sweep * 180.0 / M_PI / (360.0 / segmentsPerCircle)));
    // The point count goes to Polyline and Polygon as a 32-bit count: an arc that needs more
    // points than that cannot be allocated either.
    if (!(segments < static_cast<double>(std::numeric_limits<int32_t>::max() - 1))) {
        return E_OUTOFMEMORY;
    }
    int32_t n = static_cast<int32_t>(segments);
    if (n == 0) {
        n = 1;
    }
    std::unique_ptr<double[]> points(new (std::nothrow) double[2 * (static_cast<size_t>(n) + 1)]);
    if (!points) {
        return E_OUTOFMEMORY;
    }
    const double step = sweep / n;
    double a = start;
    for (int32_t i = 0; i < n; ++i) {
        points[2 * i] = cx + r * std::cos(a);
        points[2 * i + 1] = cy + r * std::sin(a);
        a += step;
    }
    // The last point comes from the exact end angle, so that no rounding of the steps shows.
    points[2 * n] = cx + r * std::cos(start + sweep);
    points[2 * n + 1] = cy + r * std::sin(start + sweep);
    return closed ? Polygon(points.get(), n + 1) : Polyline(points.get(), n + 1);
}

HRESULT CExport::SetLayers(int32_t count, const LayerRecord* records) {
    // Bad arguments are refused before the old list is deleted, so the layers set earlier stay in
    // force.
    if (records == nullptr || count <= 0) {
        return E_INVALIDARG;
    }
    delete[] layers;
    layers = new (std::nothrow) LayerRecord[count];
    if (layers == nullptr) {
        // The old list is already gone here, so the count must drop to 0 to match the null
        // pointer.
        layerCount = 0;
        return E_OUTOFMEMORY;
    }
    std::memcpy(layers, records, sizeof(LayerRecord) * static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        // The names go to the library as C strings: a record without its terminator must not
        // let a reader run past the field.
        layers[i].name[sizeof(layers[i].name) - 1] = '\0';
    }
    layerCount = count;
    return S_OK;
}

HRESULT CExport::SetMarkupContents(const char* text) {
    // The old text goes first, so a failed allocation leaves no contents instead of the previous
    // ones. Null and an empty string both mean no contents.
    std::free(markupContents);
    markupContents = nullptr;
    if (text == nullptr || text[0] == '\0') {
        return S_OK;
    }
    const size_t length = std::strlen(text);
    markupContents = static_cast<char*>(std::malloc(length + 1));
    if (markupContents == nullptr) {
        return E_OUTOFMEMORY;
    }
    std::memcpy(markupContents, text, length + 1);
    return S_OK;
}

HRESULT CExport::SetMarkupAuthor(const char* text) {
    // A name that is too long is cut and still reported as success. Null leaves the field empty
    // and does not bring back the constructor's default.
    CopyField(markupAuthor, sizeof(markupAuthor), text);
    return S_OK;
}

HRESULT CExport::SetMarkupName(const char* text) {
    CopyField(markupName, sizeof(markupName), text);
    return S_OK;
}

HRESULT CExport::SetMarkupDate(const SYSTEMTIME* date) {
    // A null date is refused and the one set before stays.
    if (date == nullptr) {
        return E_POINTER;
    }
    markupDate = *date;
    return S_OK;
}

void CExport::SetMarkupsEnabled(BOOL enabled) {
    // A markup block that is already open is not affected: the flag is consulted only at the next
    // SetMarkupMode call.
    markupsEnabled = enabled;
}

void CExport::SetMarkupMode(BOOL inMarkupBlock) {
    markupMode = (inMarkupBlock && markupsEnabled) ? 1 : 0;
}

void CExport::AddCustomProperty(const char* name, const char* value) {
    // A null name or value is skipped silently, while empty strings are accepted.
    if (name == nullptr || value == nullptr) {
        return;
    }
    try {
        CStringA key(name);
        CStringA text(value);
        customProperties.Add(key, text);
    } catch (...) {
        // An allocation that fails adds nothing; the document is written without the entry.
    }
}

HRESULT CExport::SetPalette(int32_t n, const uint32_t* colours) {
    // A count of 0 is valid, even with a null pointer, and empties the palette.
    if (n < 0 || n > 256 || (n > 0 && colours == nullptr)) {
        return E_INVALIDARG;
    }
    if (n > 0) {
        std::memcpy(palette, colours, sizeof(uint32_t) * static_cast<size_t>(n));
    }
    // Entries past the new count keep their old colours: after 16 and then 4 colours, entries 4 to
    // 15 are stale, so readers must respect paletteCount.
    paletteCount = n;
    return S_OK;
}

int32_t CExport::NearestPaletteIndex(BYTE red, BYTE green, BYTE blue) const {
    // The table is built on the first call and shared by all objects afterwards.
    static const std::array<PaletteEntry, 256> table = BuildFixedPalette();
    int32_t best = 0;
    int bestDistance = std::numeric_limits<int>::max();
    for (int32_t i = 0; i < 256; ++i) {
        // The distance is the sum of the three channel differences, at most 765. For 100, 100, 100
        // the grey 84 at index 250 wins with 48 over the grey 118 with 54.
        const int distance =
            std::abs(table[i].red - red) + std::abs(table[i].green - green) + std::abs(table[i].blue - blue);
        if (distance == 0) {
            return i;
        }
        // The strict comparison gives ties to the lowest index. Likewise an exact match returns
        // the first of equal entries, so white gives 7 and never 9 or 255.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}
