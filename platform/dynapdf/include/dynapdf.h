/*
 * libdynapdf: a PDF producer with a small C interface.
 *
 * One instance (DynaPdfInstance) builds one document at a time: pages of vector drawing, text in
 * embedded subset fonts, images, tiling patterns, optional-content groups, links and notes, and
 * the PDF/A parts' metadata. The file is written when pdfCloseFile returns.
 *
 * Conventions of every function:
 *  - Results are int32: 0 or a non-negative handle on success, a negative DynaPdfError on failure.
 *    A failing call changes nothing and writes nothing.
 *  - All functions but pdfNewPDF and pdfInitExtGState take the instance first; a null or unknown
 *    instance gives DYNAPDF_E_INSTANCE.
 *  - Handles (graphics states, optional-content groups, fonts, colour spaces, images, patterns,
 *    annotations) are int32 values valid only within the instance that made them.
 *  - Coordinates are doubles in PDF user space (points unless pdfSetUserUnit changes the unit),
 *    origin bottom-left, y upwards.
 *  - Colours are 0x00BBGGRR: red in the low byte, then green, then blue.
 *  - UTF-16 strings (DynaPdfWChar, the same type as WCHAR on our platform layer) are
 *    zero-terminated unless a length is passed; ANSI strings are Windows-1252.
 *  - No exception leaves a function; the library is not thread-safe per instance, but separate
 *    instances may be used from separate threads.
 */
#ifndef DYNAPDF_H
#define DYNAPDF_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
typedef char16_t DynaPdfWChar;
#else
#include <uchar.h>
typedef char16_t DynaPdfWChar;
#endif

#if defined(__GNUC__)
#define DYNAPDF_API __attribute__((visibility("default")))
#else
#define DYNAPDF_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------------------------ */
/* Types and codes                                                                            */

typedef struct DynaPdfInstance DynaPdfInstance;

/* Negative results. */
enum DynaPdfError {
    DYNAPDF_E_INSTANCE = -1,  /* null or unknown instance */
    DYNAPDF_E_ARGUMENT = -2,  /* a null pointer, a bad count, size, code or value */
    DYNAPDF_E_HANDLE = -3,    /* an unknown handle of the asked kind */
    DYNAPDF_E_STATE = -4,     /* not allowed now: outside a page, no file, pattern open, ... */
    DYNAPDF_E_IO = -5,        /* a file could not be read or written */
    DYNAPDF_E_NOT_FOUND = -6, /* a font family that is not installed */
    DYNAPDF_E_MEMORY = -7,    /* out of memory */
    DYNAPDF_E_INTERNAL = -8   /* a library underneath failed */
};

/* pdfSetPDFVersion */
enum DynaPdfVersion {
    DYNAPDF_VERSION_1_7 = 7,
    DYNAPDF_VERSION_PDFA_1B = 14,
    DYNAPDF_VERSION_PDFA_2B = 18,
    DYNAPDF_VERSION_PDFA_2U = 19,
    DYNAPDF_VERSION_PDFA_3B = 21,
    DYNAPDF_VERSION_PDFA_3U = 22,
    DYNAPDF_VERSION_PDFA_4 = 31,
    DYNAPDF_VERSION_PDFA_4F = 32
};

/* pdfSetCompressionFilter; any other value means Flate. */
enum DynaPdfFilter {
    DYNAPDF_FILTER_FLATE = 0,
    DYNAPDF_FILTER_JPEG = 1,
    DYNAPDF_FILTER_CCITT_G4 = 3,
    DYNAPDF_FILTER_JPEG2000 = 7,
    DYNAPDF_FILTER_JBIG2 = 8
};

/* pdfSetColorSpace */
enum { DYNAPDF_CS_DEVICE_RGB = 0 };

/* pdfSetDocInfoW keys */
enum DynaPdfDocInfo {
    DYNAPDF_INFO_AUTHOR = 0,
    DYNAPDF_INFO_CREATOR = 1,
    DYNAPDF_INFO_KEYWORDS = 2,
    DYNAPDF_INFO_PRODUCER = 3,
    DYNAPDF_INFO_SUBJECT = 4,
    DYNAPDF_INFO_TITLE = 5
};

/* pdfSetBBox */
enum { DYNAPDF_BOX_MEDIA = 4 };

/* pdfSetPageCoords: only the PDF default space, origin bottom-left. */
enum { DYNAPDF_COORDS_BOTTOM_UP = 0 };

/* pdfClosePath and pdfRectangle painting codes. */
enum DynaPdfPaint {
    DYNAPDF_PAINT_STROKE = 1,        /* stroke, path left open */
    DYNAPDF_PAINT_FILL = 3,          /* fill, non-zero winding */
    DYNAPDF_PAINT_CLOSE_STROKE = 4,  /* close and stroke */
    DYNAPDF_PAINT_FILL_STROKE = 5,   /* fill non-zero and stroke */
    DYNAPDF_PAINT_FILL_EO = 6,       /* fill, even-odd */
    DYNAPDF_PAINT_FILL_STROKE_EO = 7 /* fill even-odd and stroke */
};

/* pdfSetLineCapStyle: 0 butt, 1 round, 2 projecting square.
   pdfSetLineJoinStyle: 0 miter, 1 round, 2 bevel. */

/* pdfSetDrawDirection */
enum { DYNAPDF_DIR_COUNTER_CLOCKWISE = 0, DYNAPDF_DIR_CLOCKWISE = 1 };

/* pdfSetGStateFlags */
enum { DYNAPDF_GSF_COMPLEX_SCRIPT = 0x400 }; /* shape (HarfBuzz) and reorder (bidi) texts */

/* pdfSetFontExW style and pdfChangeFontStyle */
enum {
    DYNAPDF_FS_PLAIN = 0,
    DYNAPDF_FS_UNDERLINE = 4,
    DYNAPDF_FS_REGULAR =
        0x500 /* regular; bit 1 asks for italic, bit 2 (or a weight nibble 0xF00 of 6 or more) for bold */
};

/* pdfSetFontExW code page */
enum { DYNAPDF_CP_UNICODE = 39 };

/* pdfSetFontOrigin */
enum { DYNAPDF_ORIGIN_TOP = 0, DYNAPDF_ORIGIN_BASELINE = 1 };

/* pdfTextAnnotW icons */
enum DynaPdfNoteIcon {
    DYNAPDF_ICON_COMMENT = 0,
    DYNAPDF_ICON_HELP = 1,
    DYNAPDF_ICON_INSERT = 2,
    DYNAPDF_ICON_KEY = 3,
    DYNAPDF_ICON_NEW_PARAGRAPH = 4,
    DYNAPDF_ICON_NOTE = 5,
    DYNAPDF_ICON_PARAGRAPH = 6
};

/* pdfCreateIndexedColorSpace base space, and the colour-space kind of a raw-image record. */
enum { DYNAPDF_CS_KIND_INDEXED = 8 };

/* Blend modes of the graphics-state record. */
enum DynaPdfBlend {
    DYNAPDF_BLEND_NOT_SET = 0,
    DYNAPDF_BLEND_NORMAL = 1,
    DYNAPDF_BLEND_MULTIPLY = 2,
    DYNAPDF_BLEND_SCREEN = 3,
    DYNAPDF_BLEND_OVERLAY = 4,
    DYNAPDF_BLEND_DARKEN = 5,
    DYNAPDF_BLEND_LIGHTEN = 6,
    DYNAPDF_BLEND_COLOR_DODGE = 7,
    DYNAPDF_BLEND_COLOR_BURN = 8,
    DYNAPDF_BLEND_HARD_LIGHT = 9,
    DYNAPDF_BLEND_SOFT_LIGHT = 10,
    DYNAPDF_BLEND_DIFFERENCE = 11,
    DYNAPDF_BLEND_EXCLUSION = 12
};

/*
 * Graphics-state record (64 bytes). pdfInitExtGState fills it with "not set" for every member but
 * the blend mode (Normal) and the two alphas (1.0, opaque); pdfCreateExtGState writes an ExtGState
 * with the members that are set. "Not set" is a negative value (or DYNAPDF_BLEND_NOT_SET).
 */
typedef struct DynaPdfExtGState {
    uint32_t size;        /*  0: sizeof(DynaPdfExtGState), set by pdfInitExtGState */
    int32_t blendMode;    /*  4: DynaPdfBlend (/BM) */
    float lineWidth;      /*  8: /LW */
    int32_t lineCap;      /* 12: /LC 0..2 */
    int32_t lineJoin;     /* 16: /LJ 0..2 */
    float miterLimit;     /* 20: /ML */
    float flatness;       /* 24: /FL */
    int32_t overprint;    /* 28: 0 or 1: /OP and /op */
    float strokeAlpha;    /* 32: /CA 0..1 */
    float fillAlpha;      /* 36: /ca 0..1 */
    int32_t alphaIsShape; /* 40: 0 or 1: /AIS */
    int32_t textKnockout; /* 44: 0 or 1: /TK */
    float smoothness;     /* 48: /SM */
    int32_t strokeAdjust; /* 52: 0 or 1: /SA */
    int32_t reserved[2];  /* 56: must be 0 */
} DynaPdfExtGState;

/*
 * Raw-image record (64 bytes, little-endian) of pdfInsertRawImageEx: one-component samples of an
 * indexed colour space made with pdfCreateIndexedColorSpace.
 */
typedef struct DynaPdfRawImage {
    uint32_t size;             /*  0: 64 */
    uint32_t reserved0;        /*  4: 0 */
    const void* buffer;        /*  8: first stored row */
    uint32_t bufferSize;       /* 16: bytes readable at buffer (|stride| x height at least) */
    uint32_t bitsPerComponent; /* 20: 1, 2, 4 or 8 */
    uint32_t numComponents;    /* 24: 1 */
    uint32_t colorSpaceKind;   /* 28: DYNAPDF_CS_KIND_INDEXED */
    int32_t colorSpaceHandle;  /* 32: from pdfCreateIndexedColorSpace */
    int32_t stride;            /* 36: bytes per row; negative: rows stored bottom-up */
    uint32_t reserved1[3];     /* 40: 0 */
    uint32_t width;            /* 52: pixels */
    uint32_t height;           /* 56: pixels */
    uint32_t reserved2;        /* 60: 0 */
} DynaPdfRawImage;

#ifdef __cplusplus
static_assert(sizeof(DynaPdfExtGState) == 64, "graphics-state record is 64 bytes");
static_assert(offsetof(DynaPdfExtGState, blendMode) == 4, "blend mode at byte 4");
static_assert(offsetof(DynaPdfExtGState, strokeAlpha) == 32, "stroke alpha at byte 32");
static_assert(offsetof(DynaPdfExtGState, fillAlpha) == 36, "fill alpha at byte 36");
static_assert(sizeof(DynaPdfRawImage) == 64, "raw-image record is 64 bytes");
static_assert(offsetof(DynaPdfRawImage, buffer) == 8, "buffer at byte 8");
static_assert(offsetof(DynaPdfRawImage, bufferSize) == 16, "buffer size at byte 16");
static_assert(offsetof(DynaPdfRawImage, bitsPerComponent) == 20, "bits per component at byte 20");
static_assert(offsetof(DynaPdfRawImage, numComponents) == 24, "components at byte 24");
static_assert(offsetof(DynaPdfRawImage, colorSpaceKind) == 28, "colour-space kind at byte 28");
static_assert(offsetof(DynaPdfRawImage, colorSpaceHandle) == 32, "colour-space handle at byte 32");
static_assert(offsetof(DynaPdfRawImage, stride) == 36, "stride at byte 36");
static_assert(offsetof(DynaPdfRawImage, width) == 52, "width at byte 52");
static_assert(offsetof(DynaPdfRawImage, height) == 56, "height at byte 56");
#else
_Static_assert(sizeof(DynaPdfExtGState) == 64, "graphics-state record is 64 bytes");
_Static_assert(sizeof(DynaPdfRawImage) == 64, "raw-image record is 64 bytes");
#endif

/* ------------------------------------------------------------------------------------------ */
/* Instance and file                                                                          */

/* A new instance; null when it cannot be made. */
DYNAPDF_API DynaPdfInstance* pdfNewPDF(void);
/* Starts the document that pdfCloseFile writes to path (UTF-16). The file is created (or
   truncated) now, so an unwritable path fails here. */
DYNAPDF_API int32_t pdfCreateNewREDE(DynaPdfInstance* pdf, const DynaPdfWChar* path);
/* DynaPdfVersion code; may be called any time before pdfCloseFile. */
DYNAPDF_API int32_t pdfSetPDFVersion(DynaPdfInstance* pdf, int32_t version);
/* Ends an open page and writes the file; the file is complete on disk when this returns.
   Negative when it could not be written (a partial file is removed). */
DYNAPDF_API int32_t pdfCloseFile(DynaPdfInstance* pdf);
/* Drops the document (closed or not, nothing is written) and every handle; the instance may
   start a new document. */
DYNAPDF_API int32_t pdfFreePDF(DynaPdfInstance* pdf);
/* Destroys the instance (after pdfFreePDF or without it). */
DYNAPDF_API void pdfDeletePDF(DynaPdfInstance* pdf);

/* ------------------------------------------------------------------------------------------ */
/* Document (these work before pdfCreateNewREDE too)                                          */

/* Resolution ceiling in dpi (> 0) for grey and colour images: one placed at more than 1.5 times
   this resolution is downsampled to it. 1-bit and indexed images are never resampled. */
DYNAPDF_API int32_t pdfSetResolution(DynaPdfInstance* pdf, int32_t dpi);
/* Colour space of colours set afterwards: DYNAPDF_CS_DEVICE_RGB only. */
DYNAPDF_API int32_t pdfSetColorSpace(DynaPdfInstance* pdf, int32_t space);
/* Document-information entry (DynaPdfDocInfo key). */
DYNAPDF_API int32_t pdfSetDocInfoW(DynaPdfInstance* pdf, int32_t key, const DynaPdfWChar* value);
/* Embeds the RGB ICC profile at iccPath as the output intent. Negative when it cannot be read
   or is not an RGB profile; a PDF/A document then gets the built-in sRGB profile. */
DYNAPDF_API int32_t pdfAddOutputIntentW(DynaPdfInstance* pdf, const DynaPdfWChar* iccPath);
/* Optional-content group named by a Windows-1252 string → handle.
   on: initially visible (1) or hidden (0); printable: 1 prints when visible, 0 never prints;
   intent: 8 View, 16 Design, 24 both. */
DYNAPDF_API int32_t pdfCreateOCGA(DynaPdfInstance* pdf, const char* name, int32_t on, int32_t printable,
                                  int32_t intent);

/* ------------------------------------------------------------------------------------------ */
/* Pages and layers                                                                           */

DYNAPDF_API int32_t pdfSetPageCoords(DynaPdfInstance* pdf, int32_t coords);
/* Starts a new page (ending an open one) with the last media box (A4 for the first page).
   Returns the page number, 1-based. */
DYNAPDF_API int32_t pdfAppend(DynaPdfInstance* pdf);
/* /UserUnit of the open page (1 to 75000). */
DYNAPDF_API int32_t pdfSetUserUnit(DynaPdfInstance* pdf, float unit);
/* Box of the open page: DYNAPDF_BOX_MEDIA with two corners, any order; width and height > 0. */
DYNAPDF_API int32_t pdfSetBBox(DynaPdfInstance* pdf, int32_t box, double x0, double y0, double x1, double y1);
/* Ends the open page: open layers and saved states are closed, the page is spooled to disk. */
DYNAPDF_API int32_t pdfEndPage(DynaPdfInstance* pdf);
/* Marks the following content of the page as part of the group (/OC /name BDC). */
DYNAPDF_API int32_t pdfBeginLayer(DynaPdfInstance* pdf, int32_t ocg);
/* Ends the innermost open group (EMC). */
DYNAPDF_API int32_t pdfEndLayer(DynaPdfInstance* pdf);

/* ------------------------------------------------------------------------------------------ */
/* Graphics state (written only when it changes)                                              */

DYNAPDF_API int32_t pdfSetStrokeColor(DynaPdfInstance* pdf, uint32_t color);
DYNAPDF_API int32_t pdfSetFillColor(DynaPdfInstance* pdf, uint32_t color);
DYNAPDF_API int32_t pdfSetLineWidth(DynaPdfInstance* pdf, double width);
DYNAPDF_API int32_t pdfSetLineCapStyle(DynaPdfInstance* pdf, int32_t cap);
DYNAPDF_API int32_t pdfSetLineJoinStyle(DynaPdfInstance* pdf, int32_t join);
/* Dash lengths as ASCII numbers separated by blanks ("6 3 1 3"); null or "" = solid. */
DYNAPDF_API int32_t pdfSetLineDashPattern(DynaPdfInstance* pdf, const char* dash, int32_t phase);
/* Fills the record with its defaults (opaque, Normal, the rest not set). */
DYNAPDF_API int32_t pdfInitExtGState(DynaPdfExtGState* gs);
/* → graphics-state handle; an equal record gives the same handle. */
DYNAPDF_API int32_t pdfCreateExtGState(DynaPdfInstance* pdf, const DynaPdfExtGState* gs);
DYNAPDF_API int32_t pdfSetExtGState(DynaPdfInstance* pdf, int32_t handle);
DYNAPDF_API int32_t pdfSaveGraphicState(DynaPdfInstance* pdf);
DYNAPDF_API int32_t pdfRestoreGraphicState(DynaPdfInstance* pdf);
/* Turns the coordinate system by degrees counter-clockwise about (x, y), which becomes the
   new origin. */
DYNAPDF_API int32_t pdfRotateCoords(DynaPdfInstance* pdf, double degrees, double x, double y);
/* replace 1: flags become the set; 0: flags are added to it. */
DYNAPDF_API int32_t pdfSetGStateFlags(DynaPdfInstance* pdf, int32_t flags, int32_t replace);

/* ------------------------------------------------------------------------------------------ */
/* Paths (inside a page or pattern)                                                           */

DYNAPDF_API int32_t pdfMoveTo(DynaPdfInstance* pdf, double x, double y);
DYNAPDF_API int32_t pdfLineTo(DynaPdfInstance* pdf, double x, double y);
DYNAPDF_API int32_t pdfBezier_1_2_3(DynaPdfInstance* pdf, double x1, double y1, double x2, double y2,
                                    double x3, double y3);
/* Rectangle with corner (x, y), painted at once with a DynaPdfPaint code. */
DYNAPDF_API int32_t pdfRectangle(DynaPdfInstance* pdf, double x, double y, double width, double height,
                                 int32_t paint);
DYNAPDF_API int32_t pdfSetDrawDirection(DynaPdfInstance* pdf, int32_t direction);
/* Arc of radius r about (cx, cy) from start to end degrees (counter-clockwise from the x axis),
   in the draw direction; starts its own sub-path at the arc's start. */
DYNAPDF_API int32_t pdfDrawArc(DynaPdfInstance* pdf, double cx, double cy, double r, double start,
                               double end);
/* Paints the path built since the last paint with a DynaPdfPaint code. */
DYNAPDF_API int32_t pdfClosePath(DynaPdfInstance* pdf, int32_t paint);

/* ------------------------------------------------------------------------------------------ */
/* Text, links and notes                                                                      */

/* Selects an installed font family (fontconfig; metric-compatible aliases count) → font handle.
   style: DYNAPDF_FS_REGULAR (plus DYNAPDF_FS_UNDERLINE); embed 0 or 1 (every font is embedded as
   a subset either way); codePage DYNAPDF_CP_UNICODE. DYNAPDF_E_NOT_FOUND when the family is not
   installed (or is not a TrueType font). The same face gives the same handle. */
DYNAPDF_API int32_t pdfSetFontExW(DynaPdfInstance* pdf, const DynaPdfWChar* face, int32_t style, double size,
                                  int32_t embed, int32_t codePage);
/* DYNAPDF_FS_UNDERLINE or DYNAPDF_FS_PLAIN for the texts that follow. */
DYNAPDF_API int32_t pdfChangeFontStyle(DynaPdfInstance* pdf, int32_t style);
DYNAPDF_API int32_t pdfSetFontOrigin(DynaPdfInstance* pdf, int32_t origin);
/* length UTF-16 units of text (surrogate pairs allowed) at (x, y) in the fill colour. */
DYNAPDF_API int32_t pdfWriteTextExW(DynaPdfInstance* pdf, double x, double y, const DynaPdfWChar* text,
                                    int32_t length);
/* Link annotations over the box (x, y, width, height) → annotation handle. */
DYNAPDF_API int32_t pdfWebLinkW(DynaPdfInstance* pdf, double x, double y, double width, double height,
                                const DynaPdfWChar* uri);
DYNAPDF_API int32_t pdfFileLinkW(DynaPdfInstance* pdf, double x, double y, double width, double height,
                                 const DynaPdfWChar* file);
/* Text note (DynaPdfNoteIcon) with author and contents; open 1 shows its pop-up → handle. */
DYNAPDF_API int32_t pdfTextAnnotW(DynaPdfInstance* pdf, double x, double y, double width, double height,
                                  const DynaPdfWChar* author, const DynaPdfWChar* text, int32_t icon,
                                  int32_t open);

/* ------------------------------------------------------------------------------------------ */
/* Images and patterns                                                                        */

/* DynaPdfFilter code for the images that follow. */
DYNAPDF_API int32_t pdfSetCompressionFilter(DynaPdfInstance* pdf, int32_t filter);
/* 1: the following images get a colour-key mask for the transparent colour; 0: none.
   A 1-bit image drawn while it is on with black (0) or white (0xFFFFFF) as the transparent
   colour becomes a stencil mask (/ImageMask) painted in the fill colour (or fill pattern) in
   force: its sample 0 counts as black and 1 as white whatever its colour table says, and the
   samples of the transparent colour are not painted. pdfSetColorMask does not apply to it. */
DYNAPDF_API int32_t pdfSetUseTransparency(DynaPdfInstance* pdf, int32_t use);
DYNAPDF_API int32_t pdfSetTransparentColor(DynaPdfInstance* pdf, uint32_t color);
/* Indexed colour space over DeviceRGB (base 0, baseHandle -1) with count (1..256) R,G,B
   triples → colour-space handle. */
DYNAPDF_API int32_t pdfCreateIndexedColorSpace(DynaPdfInstance* pdf, int32_t base, int32_t baseHandle,
                                               const uint8_t* rgb, int32_t count);
/* DIB rows (bottom row first, rows padded to 4 bytes): 24 bpp B,G,R or 32 bpp B,G,R,X as RGB;
   1, 4, 8 bpp with colors RGBQUAD entries directly before bits, as in a packed DIB (colors is a
   count of entries, 0..256, not a byte size; 0: black/white for 1 bpp, a grey ramp otherwise;
   ignored for 24 and 32 bpp). Placed in the box (x, y, width, height) → image handle. */
DYNAPDF_API int32_t pdfInsertRawImage(DynaPdfInstance* pdf, const void* bits, int32_t bitsPerPixel,
                                      int32_t colors, int32_t width, int32_t height, double x, double y,
                                      double scaleWidth, double scaleHeight);
/* The record's image placed in the box (x, y, width, height) → image handle. */
DYNAPDF_API int32_t pdfInsertRawImageEx(DynaPdfInstance* pdf, double x, double y, double scaleWidth,
                                        double scaleHeight, const DynaPdfRawImage* image);
/* Colour-key mask of an image already inserted: count int32 values, pairs of first and last
   masked sample value (count 2 for one component). */
DYNAPDF_API int32_t pdfSetColorMask(DynaPdfInstance* pdf, int32_t image, const int32_t* ranges,
                                    int32_t count);
/* Opens a coloured tiling pattern cell of width x height; drawing goes into the cell until
   pdfEndPattern → pattern handle. kind: 0 or 1 (TilingType 1, constant spacing; 1 also marks a
   bi-level hatch), paintType 0 (coloured). */
DYNAPDF_API int32_t pdfBeginPattern(DynaPdfInstance* pdf, int32_t kind, int32_t paintType, double width,
                                    double height);
DYNAPDF_API int32_t pdfEndPattern(DynaPdfInstance* pdf);
/* Makes the pattern the fill colour (target 0) until the next fill colour, or the stroke colour
   (target 1) until the next stroke colour; color is unused for coloured patterns (pass 0). */
DYNAPDF_API int32_t pdfApplyPattern(DynaPdfInstance* pdf, int32_t handle, int32_t target, uint32_t color);

#ifdef __cplusplus
}
#endif

#endif /* DYNAPDF_H */
