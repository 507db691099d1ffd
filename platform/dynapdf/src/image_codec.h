// REQUEST(images): libdynapdf links zlib, libturbojpeg (pkg-config libturbojpeg), libopenjp2,
// libtiff-4, lept (Leptonica) and, when the target exists, kvjbig2; the image sources define
// KV_HAVE_JBIG2 when kvjbig2 is linked (without it a JBIG2 request is written as Flate).
// (All present in platform/dynapdf/CMakeLists.txt.)
//
// The pixel work behind the image operations: reading the two kinds of raw input (DIB rows and
// the 64-byte raw-image record), colour-key transparency, downsampling to the resolution ceiling
// and encoding with the chosen filter. The result carries everything an image XObject needs
// except its object number, so the document layer only writes the dictionary and the bytes.
//
// Every entry point is noexcept: a bad input or a codec failure comes back as an ImageStatus,
// never as an exception, and no byte outside the described buffers is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dynapdf::img {

// ---------------------------------------------------------------- limits

// Largest width or height accepted, and the largest pixel count (width x height).
inline constexpr int32_t kMaxImageSide = 65535;
inline constexpr uint64_t kMaxImagePixels = uint64_t(1) << 28;
// Largest sample data of one image as read (RGB: 3 bytes a pixel), 512 MiB; encoding holds a few
// working copies of it.
inline constexpr uint64_t kMaxImageBytes = uint64_t(1) << 29;
// Size of the raw-image record and the colour-space kind of an indexed space with a handle.
inline constexpr uint32_t kRawImageRecordSize = 64;
inline constexpr uint32_t kColourSpaceIndexed = 8;

// ---------------------------------------------------------------- status

enum class ImageError {
    None = 0,
    NullPointer,            // pixel, record or palette pointer missing
    BadDimensions,          // width or height <= 0, or above kMaxImageSide / kMaxImagePixels / kMaxImageBytes
    BufferTooSmall,         // byte size smaller than the rows need, or stride shorter than a row
    UnsupportedDepth,       // bits per pixel / component the input kind does not have
    UnsupportedColourSpace, // record colour-space kind other than indexed, components != 1
    BadPalette,             // DIB colour count outside 0..256, palette entries outside 1..256
    BadRecord,              // record size field is not 64
    OutOfMemory,
    CodecFailed, // a compression library reported an error
};

struct ImageStatus {
    ImageError code = ImageError::None;
    std::string message; // human-readable, empty on success
    bool ok() const { return code == ImageError::None; }
};

// ---------------------------------------------------------------- inputs

// Arguments of pdfInsertRawImage: DIB pixel rows, each padded to 4 bytes, bottom row first.
// 24 bpp rows are B,G,R; 32 bpp rows B,G,R,X (X ignored); both become DeviceRGB.
// For 1, 4 and 8 bpp, `colours` RGBQUAD entries (B,G,R,reserved) stand directly before `bits`
// (the packed-DIB layout: the table starts at bits - 4 * colours); entries past 2^bpp are not
// used. colours == 0 means black/white for 1 bpp and a grey ramp for 4 and 8 bpp.
// colours is ignored for 24 and 32 bpp. A negative height means top-down rows (as in a DIB).
// No byte size comes with this call: exactly 4 * colours bytes before `bits` and
// stride * |height| bytes from `bits` are read, stride = ((bpp * width + 31) / 32) * 4.
// How the table is written: a full table that is the grey ramp of the depth gives DeviceGray
// (so JPEG and resampling apply), {black, white} at 1 bpp DeviceGray, {white, black} at 1 bpp
// DeviceGray with /Decode [1 0]; any other table Indexed with exactly its entries
// (min(colours, 2^bpp) of them). The same holds for the record's palette.
struct DibImage {
    const void* bits = nullptr;
    int32_t bitsPerPixel = 0; // 1, 4, 8, 24, 32
    int32_t colours = 0;      // 0..256
    int32_t width = 0;
    int32_t height = 0;
};

// The 64-byte raw-image record of pdfInsertRawImageEx, decoded field by field
// (little-endian; see readRawImageRecord).
struct RawImageRecord {
    const void* pixels = nullptr;    // offset 8: first stored row
    uint32_t byteSize = 0;           // offset 16: bytes readable from `pixels`
    uint32_t bitsPerComponent = 0;   // offset 20: 1, 2, 4 or 8
    uint32_t componentsPerPixel = 0; // offset 24: 1
    uint32_t colourSpaceKind = 0;    // offset 28: kColourSpaceIndexed
    int32_t colourSpaceHandle = -1;  // offset 32: resolved by the caller into an RGB palette
    int32_t stride = 0;              // offset 36: bytes per row; negative = rows stored bottom-up
    uint32_t width = 0;              // offset 52
    uint32_t height = 0;             // offset 56
};

// Decodes the record at `record` (64 bytes readable). Checks the size field only; the rest is
// checked by encodeRawImage.
ImageStatus readRawImageRecord(const void* record, RawImageRecord& out) noexcept;

// The palette an indexed colour-space handle stands for: `entries` RGB triples (R,G,B order),
// as pdfCreateIndexedColorSpace received them. hival of the written space = entries - 1.
struct IndexedPalette {
    const uint8_t* rgb = nullptr;
    int32_t entries = 0; // 1..256
};

// ---------------------------------------------------------------- settings

// Compression filter codes of the library.
enum FilterCode : int32_t {
    kFilterFlate = 0,
    kFilterJpeg = 1,
    kFilterCcittG4 = 3,
    kFilterJpeg2000 = 7,
    kFilterJbig2 = 8,
};

struct EncodeSettings {
    // pdfSetCompressionFilter code; any other value means Flate. A code that does not fit the
    // image falls back to Flate: JPEG / JPEG 2000 for indexed or 1-bit data, G4 / JBIG2 for
    // anything that is not 1-bit.
    int32_t filterCode = kFilterFlate;
    // pdfSetResolution ceiling in dpi (<= 0: none). A grey or RGB image placed at more than
    // 1.5 x this resolution along an axis is downsampled along that axis to the ceiling by area
    // averaging. 1-bit and indexed images are never resampled, so their samples stay exact.
    double maxResolution = 0;
    // Placed size in points (signs ignored; 0 = unknown, no resampling).
    double placedWidth = 0;
    double placedHeight = 0;
    // pdfSetUseTransparency + pdfSetTransparentColor: colour-key mask for `transparentColour`
    // (0x00BBGGRR). RGB: [r r g g b b]; grey: [v v] when the colour is a grey level the samples
    // can hold; indexed: the indexes whose colour it is (other indexes of the same colour are
    // folded into the first one, which renders identically, so one range covers them).
    // With a lossy filter the key becomes an exact explicit mask (EncodedImage::explicitMask)
    // computed from the original pixels, because decoded JPEG samples would not match the key.
    bool useTransparency = false;
    uint32_t transparentColour = 0xFFFFFF;
    // With useTransparency and black (0) or white (0xFFFFFF) as the transparent colour, a 1-bit
    // image becomes a stencil mask (imageMask, painted by the reader in the current fill colour)
    // instead of a colour-keyed image: its samples count as black (0) and white (1) whatever the
    // colour table or palette says, and the samples of the transparent colour are not painted.
    // This is how the document layer draws 1-bit images under transparency, so that a caller
    // decides the painted colour with the fill colour and the painted pixels with the bits.
    bool oneBitStencil = false;
    int jpegQuality = 85; // 1..100
};

// ---------------------------------------------------------------- output

enum class ColourSpace { DeviceGray, DeviceRGB, Indexed, None /* image mask */ };
enum class Filter { Flate, DCT, CCITTFax, JBIG2, JPX };

// "FlateDecode", "DCTDecode", "CCITTFaxDecode", "JBIG2Decode", "JPXDecode".
const char* filterName(Filter f) noexcept;
// "DeviceGray", "DeviceRGB", "Indexed" (None: nullptr).
const char* colourSpaceName(ColourSpace cs) noexcept;

// One /DecodeParms entry: an integer, or a boolean when isBool is set (value 0/1).
struct DecodeParam {
    std::string key; // without the slash: "Predictor", "Colors", "BitsPerComponent", "Columns",
                     // "K", "Rows", "BlackIs1"
    int64_t value = 0;
    bool isBool = false;
};

struct EncodedImage {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerComponent = 0; // write as /BitsPerComponent (also for JPX, where it is optional)
    ColourSpace colourSpace = ColourSpace::DeviceRGB;
    // Indexed only: base DeviceRGB, hival = palette.size() / 3 - 1, lookup = these bytes.
    std::vector<uint8_t> palette;
    // True for explicitMask and for a one-bit stencil (EncodeSettings::oneBitStencil): write
    // /ImageMask true and no /ColorSpace. A stencil's sample 0 is painted unless `decode` is
    // [1 0], which paints sample 1.
    bool imageMask = false;
    Filter filter = Filter::Flate;
    std::vector<DecodeParam> decodeParms; // empty: no /DecodeParms
    std::vector<double> decode;           // empty: no /Decode
    std::vector<int32_t> colourKeyMask;   // empty: no colour-key /Mask array
    // When set, write it as its own image XObject (/ImageMask true) and reference it as /Mask
    // (never together with colourKeyMask). Its sample 1 marks the pixels that are not painted.
    // It may have another pixel size than the image; it covers the same placed box.
    std::unique_ptr<EncodedImage> explicitMask;
    std::vector<uint8_t> data; // the stream bytes, already encoded with `filter`
    // 64-bit hash of the dictionary values above and `data` (and of the explicit mask): equal
    // hashes mark candidates for storing the image once; compare the bytes to be certain.
    uint64_t hash = 0;
    // True when the samples are the source pixels' indexes (1, 4, 8 bit input not resampled):
    // an index range from pdfSetColorMask can then be written as the colour-key array [lo hi]
    // directly (replacing colourKeyMask). Folding for transparency only moves pixels of the
    // transparent colour to its first index, so a range [k k] on that first index still holds.
    // False after resampling or widening (grey images), with a lossy filter, and for RGB.
    bool samplesAreSourceIndexes = false;
    // Informational: the filter code asked for and whether it was replaced by Flate.
    int32_t requestedFilterCode = 0;
    bool filterFellBack = false;
};

// pdfInsertRawImage. On failure `out` is left empty.
ImageStatus encodeDibImage(const DibImage& in, const EncodeSettings& settings, EncodedImage& out) noexcept;

// pdfInsertRawImageEx, with the palette the record's colour-space handle resolves to.
ImageStatus encodeRawImage(const RawImageRecord& in, const IndexedPalette& palette,
                           const EncodeSettings& settings, EncodedImage& out) noexcept;

// The compressor behind every Flate stream of the pipeline: it makes the zlib stream of the
// bytes into `out`, or returns false with a message (std::bad_alloc when memory is short).
// zlib's unless another is installed; the library installs libdeflate's, which is faster and
// smaller at the same level.
using DeflateFunction = bool (*)(const uint8_t* data, size_t size, std::vector<uint8_t>& out,
                                 std::string& error);
void setDeflateFunction(DeflateFunction f) noexcept;

// The hash over any byte range (the one used for EncodedImage::hash), for callers that
// want to key other streams the same way.
uint64_t contentHash(const void* data, size_t size, uint64_t seed = 0) noexcept;

} // namespace dynapdf::img
