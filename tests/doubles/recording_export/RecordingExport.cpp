#include "RecordingExport.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace {

std::string Number(double value) {
    char text[64];
    auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

bool Parse(const std::string& text, std::string& name, std::vector<double>& args) {
    size_t open = text.find('(');
    if (open == std::string::npos || text.back() != ')')
        return false;
    name = text.substr(0, open);
    args.clear();
    std::string inner = text.substr(open + 1, text.size() - open - 2);
    const char* p = inner.c_str();
    while (*p != 0) {
        char* end = nullptr;
        double value = std::strtod(p, &end);
        if (end == p)
            return false;
        args.push_back(value);
        p = end;
        while (*p == ' ' || *p == ',')
            ++p;
    }
    return true;
}

bool Close(double a, double b) {
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return std::fabs(a - b) <= 1e-9 * std::max({1.0, std::fabs(a), std::fabs(b)});
}

} // namespace

std::string CallText(const std::string& name, const std::vector<double>& args) {
    std::string out = name + "(";
    for (size_t i = 0; i < args.size(); ++i)
        out += (i == 0 ? "" : ", ") + Number(args[i]);
    return out + ")";
}

std::string RecordedCall::Text() const {
    return CallText(name, args);
}

RecordingExport::RecordingExport() {
    pointsPerInch = 72;
    exportKind = 2;
}

std::string RecordingExport::Text() const {
    std::string out;
    for (const RecordedCall& call : calls)
        out += "  " + call.Text() + "\n";
    return out.empty() ? "  (nothing)\n" : out;
}

RecordedCall& RecordingExport::Add(const char* name, std::vector<double> args) {
    RecordedCall& call = calls.emplace_back();
    call.name = name;
    call.args = std::move(args);
    return call;
}

void RecordingExport::AddPoints(std::vector<double>& args, const double* points, int64_t count) {
    for (int64_t i = 0; i < 2 * count; ++i)
        args.push_back(points[i]);
}

HRESULT RecordingExport::BeginDocument(IStream*, double x0, double y0, double x1, double y1, int32_t pages) {
    Add("BeginDocument", {x0, y0, x1, y1, double(pages)});
    return result;
}
HRESULT RecordingExport::EndDocument() {
    Add("EndDocument", {});
    return result;
}
HRESULT RecordingExport::EndPage() {
    Add("EndPage", {});
    return result;
}
HRESULT RecordingExport::BeginPage(double x0, double y0, double x1, double y1) {
    Add("BeginPage", {x0, y0, x1, y1});
    return result;
}
HRESULT RecordingExport::SetStrokeColor(BYTE red, BYTE green, BYTE blue) {
    Add("SetStrokeColor", {double(red), double(green), double(blue)});
    return result;
}
HRESULT RecordingExport::SetFillColor(BYTE red, BYTE green, BYTE blue) {
    Add("SetFillColor", {double(red), double(green), double(blue)});
    return result;
}
HRESULT RecordingExport::SetLineWidth(double width) {
    Add("SetLineWidth", {width});
    return result;
}
HRESULT RecordingExport::SetDrawMode(int32_t mode) {
    Add("SetDrawMode", {double(mode)});
    return result;
}
HRESULT RecordingExport::SetLineStyle(int32_t style) {
    Add("SetLineStyle", {double(style)});
    return result;
}
HRESULT RecordingExport::Reserved(int32_t value) {
    Add("Reserved", {double(value)});
    return result;
}
HRESULT RecordingExport::Line(double x0, double y0, double x1, double y1) {
    Add("Line", {x0, y0, x1, y1});
    return result;
}
HRESULT RecordingExport::Polyline(const double* points, int32_t count) {
    std::vector<double> args{double(count)};
    AddPoints(args, points, count);
    Add("Polyline", std::move(args));
    return result;
}
HRESULT RecordingExport::Polygon(const double* points, int32_t count) {
    std::vector<double> args{double(count)};
    AddPoints(args, points, count);
    Add("Polygon", std::move(args));
    return result;
}
HRESULT RecordingExport::Circle(double cx, double cy, double r, bool filled) {
    Add("Circle", {cx, cy, r, filled ? 1.0 : 0.0});
    return result;
}
HRESULT RecordingExport::Rectangle(double x0, double y0, double x1, double y1, bool filled) {
    Add("Rectangle", {x0, y0, x1, y1, filled ? 1.0 : 0.0});
    return result;
}
HRESULT RecordingExport::Arc(double cx, double cy, double r, double start, double sweep) {
    Add("Arc", {cx, cy, r, start, sweep});
    return result;
}

namespace {

// Rings as counts, then the points they count.
std::vector<double> Rings(const double* points, const int32_t* counts, int32_t ringCount) {
    std::vector<double> args{double(ringCount)};
    int64_t total = 0;
    for (int32_t i = 0; i < ringCount; ++i) {
        args.push_back(counts[i]);
        total += counts[i];
    }
    for (int64_t i = 0; i < 2 * total; ++i)
        args.push_back(points[i]);
    return args;
}

} // namespace

HRESULT RecordingExport::PolyPolygon(const double* points, const int32_t* counts, int32_t ringCount) {
    Add("PolyPolygon", Rings(points, counts, ringCount));
    return result;
}
HRESULT RecordingExport::PolyPolyline(const double* points, const int32_t* counts, int32_t ringCount) {
    Add("PolyPolyline", Rings(points, counts, ringCount));
    return result;
}
HRESULT RecordingExport::DrawDib(double x0, double y0, double x1, double y1, const BITMAPINFO* dib,
                                 int32_t dibSize, uint32_t rop, bool transparent) {
    Add("DrawDib", {x0, y0, x1, y1, double(dibSize), double(rop), transparent ? 1.0 : 0.0}).buffer = dib;
    return result;
}
HRESULT RecordingExport::SetFillPattern(BOOL enable, COLORREF backColor, COLORREF foreColor, int32_t width,
                                        int32_t height, const BYTE* rows) {
    RecordedCall& call = Add("SetFillPattern", {double(enable), double(backColor), double(foreColor),
                                                double(width), double(height)});
    call.buffer = rows;
    if (rows != nullptr && width > 0 && height > 0) {
        // The rows the back end reads: (width + 7) div 8 bytes, rounded up to an even number.
        int64_t row = (int64_t(width) + 7) / 8;
        row += row & 1;
        call.bytes.assign(rows, rows + row * height);
    }
    return result;
}
HRESULT RecordingExport::StartClipRegion(const double* points, int32_t count) {
    std::vector<double> args{double(count)};
    AddPoints(args, points, count);
    Add("StartClipRegion", std::move(args));
    return result;
}
HRESULT RecordingExport::EndClipRegion() {
    Add("EndClipRegion", {});
    return result;
}
HRESULT RecordingExport::TextElement(double x0, double y0, double x1, double y1, const char* text) {
    RecordedCall& call = Add("TextElement", {x0, y0, x1, y1});
    call.buffer = text;
    call.nullText = text == nullptr;
    if (text != nullptr)
        call.text = text;
    return result;
}
HRESULT RecordingExport::SetLineDash(int32_t count, const int32_t* lengths) {
    std::vector<double> args{double(count)};
    for (int32_t i = 0; i < count; ++i)
        args.push_back(lengths[i]);
    Add("SetLineDash", std::move(args));
    return result;
}
HRESULT RecordingExport::SetLayer(int32_t layer) {
    Add("SetLayer", {double(layer)});
    return result;
}
HRESULT RecordingExport::SetFillPatternDib(int32_t width, int32_t height, const BITMAPINFO* dib) {
    Add("SetFillPatternDib", {double(width), double(height)}).buffer = dib;
    return result;
}
HRESULT RecordingExport::SetTransparency(int32_t alpha) {
    Add("SetTransparency", {double(alpha)});
    return result;
}
HRESULT RecordingExport::SetFont(const LOGFONTW* font, double size) {
    RecordedCall& call = Add("SetFont", {size});
    call.buffer = font;
    if (font != nullptr) {
        const BYTE* bytes = reinterpret_cast<const BYTE*>(font);
        call.font.assign(bytes, bytes + sizeof(LOGFONTW));
    }
    return result;
}
HRESULT RecordingExport::DrawText(double x, double y, const WCHAR* text) {
    RecordedCall& call = Add("DrawText", {x, y});
    call.buffer = text;
    call.nullText = text == nullptr;
    if (text != nullptr)
        call.wideText = text;
    return result;
}
HRESULT RecordingExport::LineArray(const double* points, int32_t lineCount) {
    std::vector<double> args{double(lineCount)};
    AddPoints(args, points, 2 * int64_t(lineCount));
    Add("LineArray", std::move(args));
    return result;
}
HRESULT RecordingExport::DotArray(const double* points, int32_t dotCount) {
    std::vector<double> args{double(dotCount)};
    AddPoints(args, points, dotCount);
    Add("DotArray", std::move(args));
    return result;
}

::testing::AssertionResult CallsAre(const RecordingExport& backEnd,
                                    const std::vector<std::string>& expected) {
    bool same = backEnd.calls.size() == expected.size();
    for (size_t i = 0; same && i < expected.size(); ++i) {
        std::string name;
        std::vector<double> args;
        if (!Parse(expected[i], name, args))
            return ::testing::AssertionFailure() << "cannot read the expected call \"" << expected[i] << "\"";
        const RecordedCall& call = backEnd.calls[i];
        same = call.name == name && call.args.size() == args.size();
        for (size_t k = 0; same && k < args.size(); ++k)
            same = Close(call.args[k], args[k]);
    }
    if (same)
        return ::testing::AssertionSuccess();
    std::ostringstream message;
    message << "the back end received\n" << backEnd.Text() << "expected\n";
    for (const std::string& line : expected)
        message << "  " << line << "\n";
    if (expected.empty())
        message << "  (nothing)\n";
    return ::testing::AssertionFailure() << message.str();
}
