// Drawing: colours, line width, style and draw mode, lines, paths, rectangles and circles as
// content-stream operators; clip regions, invisible text elements, dash lists and layers.
#include "CPDFExport.h"
#include "NumberUtil.h"
#include "PdfText.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace {

// The one mode number that is told apart: SetDrawMode maps it to the darken state /GS1 and any
// other number to /GS2.
const int32_t kDarkenMode = 9;

} // namespace

// Works on the caller's variables in place. The distance is the sum of the three channel
// differences, so on a white background (250, 250, 250) is 15 away and becomes black, while (245,
// 245, 245) is exactly 30 away and stays.
BOOL CPDFExport::AdjustColorToBackground(BYTE& red, BYTE& green, BYTE& blue) const {
    if (!substituteNearWhite) {
        return FALSE;
    }
    // A COLORREF holds red in its lowest byte, then green, then blue.
    const int backRed = static_cast<int>(backgroundColor & 0xFF);
    const int backGreen = static_cast<int>((backgroundColor >> 8) & 0xFF);
    const int backBlue = static_cast<int>((backgroundColor >> 16) & 0xFF);
    const int distance = std::abs(red - backRed) + std::abs(green - backGreen) + std::abs(blue - backBlue);
    if (distance >= 30) {
        return FALSE;
    }
    // The mask drops the top byte, which the inversion would otherwise fill with ones.
    const COLORREF complement = ~backgroundColor & 0xFFFFFF;
    red = static_cast<BYTE>(complement & 0xFF);
    green = static_cast<BYTE>((complement >> 8) & 0xFF);
    blue = static_cast<BYTE>((complement >> 16) & 0xFF);
    return TRUE;
}

HRESULT CPDFExport::AppendStrokeColor(BYTE red, BYTE green, BYTE blue) {
    const HRESULT hr =
        AppendContent(PdfFormat("%1.3f %1.3f %1.3f RG\r\n", red / 255.0, green / 255.0, blue / 255.0));
    if (SUCCEEDED(hr)) {
        strokeColor_[0] = red;
        strokeColor_[1] = green;
        strokeColor_[2] = blue;
    }
    return hr;
}

HRESULT CPDFExport::SetStrokeColor(BYTE red, BYTE green, BYTE blue) {
    currentColor[0] = red;
    currentColor[1] = green;
    currentColor[2] = blue;
    AdjustColorToBackground(red, green, blue);
    if (markupMode) {
        return S_OK;
    }
    return AppendStrokeColor(red, green, blue);
}

HRESULT CPDFExport::SetFillColor(BYTE red, BYTE green, BYTE blue) {
    currentColor[0] = red;
    currentColor[1] = green;
    currentColor[2] = blue;
    AdjustColorToBackground(red, green, blue);
    if (markupMode) {
        return S_OK;
    }
    return AppendContent(PdfFormat("%1.3f %1.3f %1.3f rg\r\n", red / 255.0, green / 255.0, blue / 255.0));
}

HRESULT CPDFExport::SetLineWidth(double width) {
    if (!AllFinite(&width, 1)) {
        return E_INVALIDARG;
    }
    lineWidth = width;
    if (markupMode) {
        return S_OK;
    }
    return AppendContent(PdfFormat("%1.3f w\r\n", width));
}

HRESULT CPDFExport::SetDrawMode(int32_t mode) {
    // Without the two blend states there is nothing to select, and the mode stays as it was.
    if (!drawModesEnabled) {
        return S_OK;
    }
    drawMode = mode;
    return AppendContent(mode == kDarkenMode ? "/GS1 gs\r\n" : "/GS2 gs\r\n");
}

// The numbers are dash and gap lengths in user space units. A single entry serves for both, so [6]
// means 6 on and 6 off; [6 3 1 3] is dash, gap, dot, gap. Any style other than 1 to 4 gives a
// solid line.
HRESULT CPDFExport::SetLineStyle(int32_t style) {
    switch (style) {
    case 1:
        return AppendContent("[6] 0 d\r\n");
    case 2:
        return AppendContent("[1 3] 0 d\r\n");
    case 3:
        return AppendContent("[6 3 1 3] 0 d\r\n");
    case 4:
        return AppendContent("[6 3 1 3 1 3] 0 d\r\n");
    default:
        return AppendContent("[] 0 d\r\n");
    }
}

void CPDFExport::SetUserUnit(double largerSideInches) {
    userUnitSet = 1;
    // Each step keeps the larger side within the 14,400 units that PDF viewers traditionally
    // accept: up to 800 inches at 18 points per inch, 1200 at 12 and 1600 at 9 all end at exactly
    // 14,400.
    if (largerSideInches > 1600.0) {
        userUnit = 12;
    } else if (largerSideInches > 1200.0) {
        userUnit = 8;
    } else if (largerSideInches > 800.0) {
        userUnit = 6;
    } else {
        userUnit = 4;
    }
    // The integer division is exact for all four units: 12, 8, 6 and 4 give 6, 9, 12 and 18. A new
    // unit has to divide 72 as well, or the scale is cut off.
    pointsPerInch = 72 / userUnit;
}

HRESULT CPDFExport::Line(double x0, double y0, double x1, double y1) {
    const double values[] = {x0, y0, x1, y1};
    if (!AllFinite(values, 4)) {
        return E_INVALIDARG;
    }
    return AppendContent(PdfFormat("%4.2f %4.2f m\r\n%4.2f %4.2f l\r\nS\r\n", x0, y0, x1, y1));
}

// Reads the first point unchecked, so the caller must have made sure that points is not null and
// count is at least 1. The first failed append ends the path and is returned, and the paint
// operator is then left out.
HRESULT CPDFExport::AppendPath(const double* points, int32_t count, const char* paint) {
    HRESULT hr = AppendContent(PdfFormat("%4.2f %4.2f m\r\n", points[0], points[1]));
    for (int32_t i = 1; SUCCEEDED(hr) && i < count; ++i) {
        hr = AppendContent(PdfFormat("%4.2f %4.2f l\r\n", points[2 * i], points[2 * i + 1]));
    }
    return SUCCEEDED(hr) ? AppendContent(paint) : hr;
}

// In markup mode polylines and polygons become annotations of the page (CPDFExportMarkups.cpp);
// when no record can be added they are drawn as paths.
HRESULT CPDFExport::MarkupOrPath(const double* points, int32_t count, int32_t polygon, const char* paint) {
    if (points == nullptr || count < 1 || !AllFinite(points, 2 * static_cast<size_t>(count))) {
        return E_INVALIDARG;
    }
    if (markupMode) {
        bool recorded = false;
        const HRESULT hr = RecordMarkupShape(points, count, polygon, &recorded);
        if (recorded) {
            return hr;
        }
    }
    return AppendPath(points, count, paint);
}

HRESULT CPDFExport::Polyline(const double* points, int32_t count) {
    return MarkupOrPath(points, count, 0, "S\r\n");
}

HRESULT CPDFExport::Polygon(const double* points, int32_t count) {
    return MarkupOrPath(points, count, 1, "f\r\n");
}

HRESULT CPDFExport::Circle(double cx, double cy, double r, bool filled) {
    // The extremes of the curves: finite only when the centre and the radius are, and not so
    // large that they overflow.
    const double values[] = {cx - r, cx + r, cy - r, cy + r};
    if (!AllFinite(values, 4)) {
        return E_INVALIDARG;
    }
    // Four Bézier quarters with the control distance 0.552 r.
    const double k = 0.552 * r;
    const char* curve = "%4.2f %4.2f %4.2f %4.2f %4.2f %4.2f c\r\n";
    HRESULT hr = AppendContent(PdfFormat("%4.2f %4.2f m\r\n", cx - r, cy));
    if (SUCCEEDED(hr)) {
        hr = AppendContent(PdfFormat(curve, cx - r, cy + k, cx - k, cy + r, cx, cy + r));
    }
    if (SUCCEEDED(hr)) {
        hr = AppendContent(PdfFormat(curve, cx + k, cy + r, cx + r, cy + k, cx + r, cy));
    }
    if (SUCCEEDED(hr)) {
        hr = AppendContent(PdfFormat(curve, cx + r, cy - k, cx + k, cy - r, cx, cy - r));
    }
    if (SUCCEEDED(hr)) {
        hr = AppendContent(PdfFormat(curve, cx - k, cy - r, cx - r, cy - k, cx - r, cy));
    }
    return SUCCEEDED(hr) ? AppendContent(filled ? "B\r\n" : "S\r\n") : hr;
}

HRESULT CPDFExport::Rectangle(double x0, double y0, double x1, double y1, bool filled) {
    // The width and height are differences: corners far apart overflow them as well.
    const double values[] = {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    if (!AllFinite(values, 4)) {
        return E_INVALIDARG;
    }
    return AppendContent(
        PdfFormat(filled ? "%4.2f %4.2f %4.2f %4.2f re B\r\n" : "%4.2f %4.2f %4.2f %4.2f re S\r\n", x0, y0,
                  x1 - x0 + 1, y1 - y0 + 1));
}

HRESULT CPDFExport::PolyPolygon(const double* points, const int32_t* counts, int32_t ringCount) {
    if (points == nullptr || counts == nullptr || ringCount < 1) {
        return E_INVALIDARG;
    }
    // Every ring needs its first point; a ring without one is refused before anything is drawn.
    int64_t total = 0;
    for (int32_t i = 0; i < ringCount; ++i) {
        if (counts[i] < 1) {
            return E_INVALIDARG;
        }
        total += counts[i];
    }
    if (total > std::numeric_limits<int32_t>::max() || !AllFinite(points, 2 * static_cast<size_t>(total))) {
        return E_INVALIDARG;
    }
    if (ringCount == 1) {
        return Polygon(points, counts[0]);
    }
    HRESULT hr = S_OK;
    const double* ring = points;
    for (int32_t r = 0; SUCCEEDED(hr) && r < ringCount; ++r) {
        hr = AppendContent(PdfFormat("%4.2f %4.2f m\r\n", ring[0], ring[1]));
        for (int32_t i = 1; SUCCEEDED(hr) && i < counts[r]; ++i) {
            hr = AppendContent(PdfFormat("%4.2f %4.2f l\r\n", ring[2 * i], ring[2 * i + 1]));
        }
        ring += 2 * static_cast<ptrdiff_t>(counts[r]);
    }
    return SUCCEEDED(hr) ? AppendContent("f*\r\n") : hr;
}

HRESULT CPDFExport::StartClipRegion(const double* points, int32_t count) {
    // A clip needs at least its first point; without one nothing is written.
    if (points == nullptr || count < 1 || !AllFinite(points, 2 * static_cast<size_t>(count))) {
        return E_INVALIDARG;
    }
    if (clipOpen) {
        const HRESULT hr = EndClipRegion();
        if (FAILED(hr)) {
            return hr;
        }
    }
    std::memcpy(clipStrokeColor_, strokeColor_, sizeof(clipStrokeColor_));
    HRESULT hr = AppendContent(PdfFormat("q\r\n%4.2f %4.2f m\r\n", points[0], points[1]));
    for (int32_t i = 1; SUCCEEDED(hr) && i < count; ++i) {
        hr = AppendContent(PdfFormat("%4.2f %4.2f l\r\n", points[2 * i], points[2 * i + 1]));
    }
    if (SUCCEEDED(hr)) {
        hr = AppendContent("W\r\nn\r\n");
    }
    // Inside the clip the pen's colour is the stroke colour, whatever fill colour came after it.
    if (SUCCEEDED(hr)) {
        hr = AppendStrokeColor(strokeColor_[0], strokeColor_[1], strokeColor_[2]);
    }
    if (FAILED(hr)) {
        return hr;
    }
    clipOpen = 1;
    return S_OK;
}

HRESULT CPDFExport::EndClipRegion() {
    if (!clipOpen) {
        return S_OK;
    }
    // The Q restores the stroke colour of the clip's start; a pen set inside the clip stays the
    // stroke colour after it.
    BYTE pen[3];
    std::memcpy(pen, strokeColor_, sizeof(pen));
    HRESULT hr = AppendContent("Q\r\n");
    if (FAILED(hr)) {
        return hr;
    }
    clipOpen = 0;
    std::memcpy(strokeColor_, clipStrokeColor_, sizeof(strokeColor_));
    if (std::memcmp(pen, strokeColor_, sizeof(pen)) != 0) {
        hr = AppendStrokeColor(pen[0], pen[1], pen[2]);
    }
    return hr;
}

HRESULT CPDFExport::TextElement(double x0, double y0, double x1, double y1, const char* text) {
    const double box[] = {x0, y0, x1, y1};
    if (!AllFinite(box, 4)) {
        return E_INVALIDARG;
    }
    if (text == nullptr || text[0] == '\0' || !textEnabled) {
        return S_OK;
    }
    std::string body;
    try {
        for (const char* p = text; *p != '\0'; ++p) {
            if (*p == '(' || *p == ')') {
                body.push_back(' ');
            } else if (*p == '\\') {
                body.append("\\\\");
            } else {
                body.push_back(*p);
            }
        }
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    if (y0 > y1) {
        std::swap(y0, y1);
    }
    if (x0 > x1) {
        std::swap(x0, x1);
    }
    const int32_t size = TruncateToInt32(std::fabs(y1 - y0) * 1.2);
    return AppendContent(PdfFormat("BT\r\n/F1 %d Tf\r\n3 Tr\r\n %4.2f %4.2f Td (%s) Tj\r\nET\r\n", size, x0,
                                   y0, body.c_str()));
}

HRESULT CPDFExport::SetLineDash(int32_t count, const int32_t* lengths) {
    if (count < 0 || (count > 0 && lengths == nullptr)) {
        return E_INVALIDARG;
    }
    // Lengths {4, 4} become "[4 6] 0 d" and a length of 0 becomes 1. With count 0 the array stays
    // empty, which means a solid line.
    std::string text = "[";
    for (int32_t i = 0; i < count; ++i) {
        // Gaps are drawn half as long again as given; no entry is shorter than 1.
        int64_t entry = i % 2 == 0 ? lengths[i] : static_cast<int64_t>(lengths[i] * 1.5);
        if (entry < 1) {
            entry = 1;
        }
        text += PdfFormat(i == 0 ? "%lld" : " %lld", static_cast<long long>(entry));
    }
    text += "] 0 d\r\n";
    return AppendContent(text);
}

HRESULT CPDFExport::SetLayer(int32_t layer) {
    // Only records that have a group object count (see groupCount_).
    const int32_t records = layerCount < groupCount_ ? layerCount : groupCount_;
    if (records <= 0 || layers == nullptr) {
        return S_OK;
    }
    // A number that no record has goes to the first record's group.
    int32_t group = 1;
    // Group names count from 1 in record order, and the first match wins. With records numbered
    // 10, 20 and 30, layer 20 selects /OC2 and layer 99 falls back to /OC1.
    for (int32_t i = 0; i < records; ++i) {
        if (layers[i].number == layer) {
            group = i + 1;
            break;
        }
    }
    HRESULT hr;
    // The previous group's EMC goes out in the same append as the new BDC, so layer sections
    // follow one another and do not nest.
    if (markedContentOpen) {
        hr = AppendContent(PdfFormat("EMC\r\n/OC /OC%d BDC\r\n", group));
    } else if (markupMode) {
        return S_OK;
    } else {
        hr = AppendContent(PdfFormat("/OC /OC%d BDC\r\n", group));
    }
    if (FAILED(hr)) {
        return hr;
    }
    // Tells the next SetLayer and CloseContentStream that an EMC is due; WriteInitialGraphicsState
    // clears it for each new content stream.
    markedContentOpen = 1;
    return S_OK;
}
