// Layers, fonts, texts, links and notes of the PDF-library back end.
#include "CPDFDynaExport.h"

#include "ScriptUtil.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

const WCHAR kLatinFallback[] = u"Arial";
const WCHAR kCjkFallback[] = u"SimSun";
// Side of the icon that a note shows; AddNote centres it in the box it is given.
const double kNoteIcon = 18.0;

// The face name of a host font record, which need not be terminated within its 32 units.
struct FaceName {
    explicit FaceName(const LOGFONTW& font) {
        std::memcpy(units, font.lfFaceName, sizeof(font.lfFaceName));
        units[LF_FACESIZE] = 0;
    }
    WCHAR units[LF_FACESIZE + 1];
};

} // namespace

HRESULT CPDFDynaExport::SetLayer(int32_t layer) {
    if (pdf == nullptr || layerCount <= 0 || layers == nullptr || ocgHandles == nullptr) {
        return S_OK;
    }
    // The host names a layer by its number; its group is the one made for the first record
    // with that number. The records lie in the host's order, so the number is no index, and
    // any number (0 too) is looked up.
    int32_t index = -1;
    for (int32_t i = 0; i < layerCount; ++i) {
        if (layers[i].number == layer) {
            index = i;
            break;
        }
    }
    if (index < 0) {
        return S_OK; // not a layer of the table: the drawing stays where it is
    }
    if (layerOpen) {
        pdfEndLayer(pdf);
    }
    pdfBeginLayer(pdf, ocgHandles[index]);
    // The group's content starts from the colours and width that the drawing expects.
    pdfSetFillColor(pdf, fillColor);
    pdfSetStrokeColor(pdf, strokeColor);
    pdfSetLineWidth(pdf, lineWidth);
    layerOpen = 1;
    return S_OK;
}

HRESULT CPDFDynaExport::SetFont(const LOGFONTW* requested, double size) {
    if (requested == nullptr) {
        return E_POINTER;
    }
    if (pdf == nullptr) {
        return S_OK;
    }
    if (std::memcmp(requested, &font, sizeof(font)) == 0 && size == fontSize) {
        return S_OK; // already the library's font
    }
    font = *requested;
    fontSize = size;
    const FaceName face(font);
    if (pdfSetFontExW(pdf, face.units, DYNAPDF_FS_REGULAR, size, 1, DYNAPDF_CP_UNICODE) < 0) {
        // A face that is not installed: a CJK name most likely wants a CJK font.
        const WCHAR* fallback = HasCjkChars(face.units) ? kCjkFallback : kLatinFallback;
        if (pdfSetFontExW(pdf, fallback, DYNAPDF_FS_REGULAR, size, 1, DYNAPDF_CP_UNICODE) < 0) {
            // Refused (a size the library does not take): the library keeps its earlier font,
            // so the same request must go to it again (no size equals NaN).
            fontSize = std::numeric_limits<double>::quiet_NaN();
        }
    }
    return S_OK;
}

HRESULT CPDFDynaExport::DrawText(double x, double y, const WCHAR* text) {
    if (text == nullptr) {
        return E_POINTER;
    }
    if (pdf == nullptr) {
        return S_OK;
    }
    size_t length = 0;
    while (text[length] != 0) {
        ++length;
        if (length > INT32_MAX) {
            return E_INVALIDARG; // more than the library's length argument can carry
        }
    }
    if (length == 1 && text[0] == u' ') {
        return S_OK;
    }
    const float angle = static_cast<float>(font.lfEscapement) / 10.0f;

    // Shaping and bidi ordering only for the texts that need them.
    const bool complex = HasArabicChars(text) || HasRtlChars(text) || HasCjkChars(text);
    pdfSetGStateFlags(pdf, complex ? DYNAPDF_GSF_COMPLEX_SCRIPT : 0, 1);

    const bool underline = font.lfUnderline != 0;
    if (underline) {
        pdfChangeFontStyle(pdf, DYNAPDF_FS_UNDERLINE);
    }
    const int32_t n = static_cast<int32_t>(length);
    if (angle != 0.0f) {
        // Turned about its anchor: the anchor becomes the origin of a rotated space.
        pdfSaveGraphicState(pdf);
        pdfRotateCoords(pdf, angle, x, y);
        pdfSetFontOrigin(pdf, DYNAPDF_ORIGIN_BASELINE);
        pdfWriteTextExW(pdf, 0, 0, text, n);
        pdfRestoreGraphicState(pdf);
    } else {
        pdfSetFontOrigin(pdf, DYNAPDF_ORIGIN_BASELINE);
        pdfWriteTextExW(pdf, x, y, text, n);
    }
    if (underline) {
        pdfChangeFontStyle(pdf, DYNAPDF_FS_PLAIN);
    }
    return S_OK;
}

HRESULT CPDFDynaExport::TextBoxStub(double, double, double, double, int32_t, const WCHAR*) {
    return S_OK;
}

HRESULT CPDFDynaExport::AddLink(double x0, double y0, double x1, double y1, const WCHAR* target, bool web) {
    if (target == nullptr) {
        return E_POINTER;
    }
    if (pdf == nullptr) {
        return S_OK;
    }
    const double width = std::fabs(x1 - x0);
    const double height = std::fabs(y1 - y0);
    if (web) {
        pdfWebLinkW(pdf, x0, y0, width, height, target);
    } else {
        pdfFileLinkW(pdf, x0, y0, width, height, target);
    }
    return S_OK;
}

HRESULT CPDFDynaExport::AddNote(double x0, double y0, double x1, double y1, const WCHAR* text) {
    if (text == nullptr) {
        return E_POINTER;
    }
    if (pdf == nullptr) {
        return S_OK;
    }
    const double width = std::fabs(x1 - x0);
    const double height = std::fabs(y1 - y0);
    pdfTextAnnotW(pdf, x0 + (width - kNoteIcon) / 2, y0 + (height - kNoteIcon) / 2, width, height, u"", text,
                  DYNAPDF_ICON_NOTE, 0);
    return S_OK;
}
