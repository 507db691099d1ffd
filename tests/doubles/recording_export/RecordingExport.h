// A back end that records every virtual operation with its arguments, for the vector receivers'
// tests. Each call is kept as a name and its numbers; point arrays are written out after their
// counts (as many points as the back end would read), so that a call reads as
//   Polygon(3, 0, 0, 10, 0, 10, 10)
// Buffers handed over (patterns, DIBs) are kept by address.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CExport.h"

struct RecordedCall {
    std::string name;
    std::vector<double> args;
    const void* buffer = nullptr; // a pattern or DIB passed by address
    std::vector<BYTE> bytes;      // the pattern rows SetFillPattern was given
    // Texts and fonts as the back end read them during the call (the receivers may hand over
    // buffers that live for the call only): the bytes of TextElement's ANSI text, DrawText's
    // UTF-16 text, whether the text was a null pointer, and the 92 bytes of SetFont's record.
    std::string text;
    std::u16string wideText;
    bool nullText = false;
    std::vector<BYTE> font;

    std::string Text() const;
};

class RecordingExport : public CExport {
public:
    RecordingExport();

    std::vector<RecordedCall> calls;
    // What every drawing operation answers.
    HRESULT result = S_OK;

    // The calls as text, one per line, for messages.
    std::string Text() const;
    void Clear() { calls.clear(); }

    HRESULT BeginDocument(IStream* stream, double x0, double y0, double x1, double y1,
                          int32_t pages) override;
    HRESULT EndDocument() override;
    HRESULT EndPage() override;
    HRESULT BeginPage(double x0, double y0, double x1, double y1) override;
    HRESULT SetStrokeColor(BYTE red, BYTE green, BYTE blue) override;
    HRESULT SetFillColor(BYTE red, BYTE green, BYTE blue) override;
    HRESULT SetLineWidth(double width) override;
    HRESULT SetDrawMode(int32_t mode) override;
    HRESULT SetLineStyle(int32_t style) override;
    HRESULT Reserved(int32_t value) override;
    HRESULT Line(double x0, double y0, double x1, double y1) override;
    HRESULT Polyline(const double* points, int32_t count) override;
    HRESULT Polygon(const double* points, int32_t count) override;
    HRESULT Circle(double cx, double cy, double r, bool filled) override;
    HRESULT Rectangle(double x0, double y0, double x1, double y1, bool filled) override;
    HRESULT Arc(double cx, double cy, double r, double start, double sweep) override;
    HRESULT PolyPolygon(const double* points, const int32_t* counts, int32_t ringCount) override;
    HRESULT PolyPolyline(const double* points, const int32_t* counts, int32_t ringCount) override;
    HRESULT DrawDib(double x0, double y0, double x1, double y1, const BITMAPINFO* dib, int32_t dibSize,
                    uint32_t rop, bool transparent) override;
    HRESULT SetFillPattern(BOOL enable, COLORREF backColor, COLORREF foreColor, int32_t width, int32_t height,
                           const BYTE* rows) override;
    HRESULT StartClipRegion(const double* points, int32_t count) override;
    HRESULT EndClipRegion() override;
    HRESULT TextElement(double x0, double y0, double x1, double y1, const char* text) override;
    HRESULT SetLineDash(int32_t count, const int32_t* lengths) override;
    HRESULT SetLayer(int32_t layer) override;
    HRESULT SetFillPatternDib(int32_t width, int32_t height, const BITMAPINFO* dib) override;
    HRESULT SetTransparency(int32_t alpha) override;
    HRESULT SetFont(const LOGFONTW* font, double size) override;
    HRESULT DrawText(double x, double y, const WCHAR* text) override;
    HRESULT LineArray(const double* points, int32_t lineCount) override;
    HRESULT DotArray(const double* points, int32_t dotCount) override;

private:
    RecordedCall& Add(const char* name, std::vector<double> args);
    static void AddPoints(std::vector<double>& args, const double* points, int64_t count);
};

// The text of a call with these numbers, for expectations computed by a test.
std::string CallText(const std::string& name, const std::vector<double>& args);

// Compares the recorded calls with the expected ones, given as text in the form of
// RecordedCall::Text ("Line(5, 10, 5.01, 10)"); numbers match when they agree to 1e-9 relative.
::testing::AssertionResult CallsAre(const RecordingExport& backEnd, const std::vector<std::string>& expected);
