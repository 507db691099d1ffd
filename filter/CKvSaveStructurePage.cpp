// The page set-up of a structure level. The host draws in its own units with a media box that
// may start anywhere; PDF wants points with the page at the origin. Before the first block of
// a page is drawn, the box is shifted to the origin by a whole number of drawing units, a very
// large page gets a PDF user unit, and the scale from drawing units to points is chosen. The
// shift and the scale stay on the back end, where every receiver maps its coordinates with
// them: x in points = (x + originX) / scale, y likewise (mirrored about MediaMaxY first when
// the receiver flips y). The box's top edge stays on the back end too, as the mirror line of
// the pages that keep the box.
#include "CKvSaveStructure.h"

#include "CPDFDynaExport.h"
#include "CPDFExport.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Pages of this many inches or more may get a user unit.
constexpr double kLargeFormatInches = 200.0;
// A page without a resolution that is larger than this many drawing units is scaled down, so
// that its larger side becomes kScaledPageSide points.
constexpr double kUnscaledPageLimit = 14400.0;
constexpr double kScaledPageSide = 10000.0;
// Points per inch: PDF units per inch without a user unit.
constexpr double kPointsPerInch = 72.0;

// The whole number of drawing units that moves the minimum towards 0 (truncated toward zero).
// A minimum that is no number, or too large for the back end's integer origin, is not moved.
int OriginShift(double minimum) {
    const double shift = std::trunc(-minimum);
    if (!std::isfinite(shift) || shift < static_cast<double>(std::numeric_limits<int>::min()) ||
        shift > static_cast<double>(std::numeric_limits<int>::max())) {
        return 0;
    }
    return static_cast<int>(shift);
}

bool UsableScale(double scale) {
    return std::isfinite(scale) && scale > 0.0;
}

} // namespace

void CKvSaveStructure::BeginPage() {
    PageBegun = 1;
    if (Export == nullptr) {
        return;
    }

    // A page box computed for an earlier block holds: ask for the previous box again.
    if (Export->pageBoxKnown) {
        Export->BeginPage(0.0, 0.0, 0.0, 0.0);
        return;
    }

    // Move the box to the origin; it then starts at the fractional part of the old minimum.
    const int dx = OriginShift(MediaMinX);
    const int dy = OriginShift(MediaMinY);
    MediaMinX += dx;
    MediaMaxX += dx;
    MediaMinY += dy;
    MediaMaxY += dy;
    Export->originX = dx;
    Export->originY = dy;
    Export->pageMaxY = MediaMaxY;
    Export->pageBoxKnown = 1;

    // Points per inch of the back end: 72 until a user unit has been set in this document.
    double ppi = static_cast<double>(Export->GetPointsPerInch());

    // Large format, on the direct writer (kind 1) and on the PDF-library back end (kind 2),
    // unless the document is PDF/A-1, which has no user unit.
    if (PDFLargeFormat) {
        CPDFExport* direct = Export->exportKind == 1 ? dynamic_cast<CPDFExport*>(Export.get()) : nullptr;
        CPDFDynaExport* dyna =
            Export->exportKind == 2 ? dynamic_cast<CPDFDynaExport*>(Export.get()) : nullptr;
        if ((direct != nullptr && direct->pdfaPart != 1) || (dyna != nullptr && dyna->pdfStandard != 1)) {
            const double dpi = UserDPI != 0.0 ? UserDPI : LpiX;
            const double width = (MediaMaxX - MediaMinX) / OriginalScaling / dpi;
            const double height = (MediaMaxY - MediaMinY) / OriginalScaling / dpi;
            // Without a resolution (or scaling) the size in inches is unknown; such a page is
            // not given a user unit, which would enlarge it many times.
            if (std::isfinite(width) && std::isfinite(height) &&
                (width >= kLargeFormatInches || height >= kLargeFormatInches)) {
                if (direct != nullptr) {
                    direct->SetUserUnit(std::max(width, height));
                } else {
                    dyna->SetUserUnit(std::max(width, height));
                }
                ppi = static_cast<double>(Export->GetPointsPerInch());
            }
        }
    }

    // The scale: by the host's resolution, else by the level's, else large pages are fitted to
    // kScaledPageSide points. A scale that comes out unusable falls back to the last rule.
    double scale = std::numeric_limits<double>::quiet_NaN();
    if (UserDPI != 0.0) {
        scale = UserDPI / ppi * OriginalScaling;
    } else if (LpiX != 0.0) {
        scale = LpiX / ppi;
    }
    if (UsableScale(scale)) {
        Export->scale = scale;
    } else {
        const double width = MediaMaxX - MediaMinX;
        const double height = MediaMaxY - MediaMinY;
        if (width > kUnscaledPageLimit || height > kUnscaledPageLimit) {
            // The side in PDF units: with a user unit in force a unit is more than a point.
            const double side = kScaledPageSide * ppi / kPointsPerInch;
            const double fitted = 1.0 / std::min(side / width, side / height);
            if (UsableScale(fitted)) {
                Export->scale = fitted;
            }
        }
    }

    const double s = Export->scale;
    Export->BeginPage(MediaMinX / s, MediaMinY / s, MediaMaxX / s, MediaMaxY / s);
}
