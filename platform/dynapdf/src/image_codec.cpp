// Reading raw image input into a normalised raster, transparency, resampling and the choice of
// filter; the codecs themselves are in image_filters.cpp.
#include "image_codec.h"
#include "image_raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace dynapdf::img {

const char* filterName(Filter f) noexcept {
    switch (f) {
    case Filter::Flate:
        return "FlateDecode";
    case Filter::DCT:
        return "DCTDecode";
    case Filter::CCITTFax:
        return "CCITTFaxDecode";
    case Filter::JBIG2:
        return "JBIG2Decode";
    case Filter::JPX:
        return "JPXDecode";
    }
    // Reached for a value outside the enumeration, which is then named as Flate.
    return "FlateDecode";
}

// Returns null for None, the value given to image masks, which have no colour space; callers must
// test for it before using the name as a string.
const char* colourSpaceName(ColourSpace cs) noexcept {
    switch (cs) {
    case ColourSpace::DeviceGray:
        return "DeviceGray";
    case ColourSpace::DeviceRGB:
        return "DeviceRGB";
    case ColourSpace::Indexed:
        return "Indexed";
    case ColourSpace::None:
        return nullptr;
    }
    return nullptr;
}

// ---------------------------------------------------------------- hash

namespace {

constexpr uint64_t kP1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t kP2 = 0xC2B2AE3D27D4EB4Full;

// r must lie in 1..63, because a shift by 64 would be undefined. The calls here use 27 and 31.
uint64_t rotl(uint64_t v, int r) {
    return (v << r) | (v >> (64 - r));
}

// Shifts fold high bits into low ones and the odd multipliers spread them upward again. Each step
// is reversible, so two different inputs cannot collapse to one value here.
uint64_t mixFinal(uint64_t h) {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

} // namespace

// Hashes eight bytes at a time, then the remaining zero to seven bytes, then mixes the result.
// Passing an earlier hash as the seed chains several blocks, as hashImage does. Null data skips
// both loops and gives a hash of the seed and size alone.
uint64_t contentHash(const void* data, size_t size, uint64_t seed) noexcept {
    const auto* p = static_cast<const uint8_t*>(data);
    // The length goes in first because the tail is padded with zeros: one byte 'a' and 'a'
    // followed by a zero byte build the same tail word and differ only through this term.
    uint64_t h = seed ^ (uint64_t(size) * kP1);
    size_t i = 0;
    for (; p && i + 8 <= size; i += 8) {
        uint64_t k;
        // memcpy allows any alignment of the input. The word is in host byte order, so the value
        // depends on the machine's endianness.
        std::memcpy(&k, p + i, 8);
        k *= kP2;
        k = rotl(k, 31);
        k *= kP1;
        h ^= k;
        h = rotl(h, 27) * kP1 + 0x52DCE729u;
    }
    uint64_t tail = 0;
    for (size_t j = 0; p && i + j < size; ++j)
        tail |= uint64_t(p[i + j]) << (8 * j);
    h ^= rotl(tail * kP2, 31) * kP1;
    return mixFinal(h);
}

namespace {

// ---------------------------------------------------------------- normalised source

enum class Model {
    Grey,        // samples are grey levels 0..2^bpc-1
    GreyInverse, // 1-bit, sample 0 white, 1 black (written with /Decode [1 0])
    Rgb,
    Indexed,
};

// The common form that both readers produce and encodeSource consumes. The model tells how samples
// are to be interpreted; palette is filled only for Indexed and stays empty when classifyPalette
// finds plain grey.
struct Source {
    Raster raster;
    Model model = Model::Grey;
    std::vector<uint8_t> palette; // Indexed: RGB triples
};

ImageStatus failure(ImageError code, std::string message) {
    ImageStatus s;
    s.code = code;
    s.message = std::move(message);
    return s;
}

// Takes 64-bit values so that unsigned 32-bit sizes and a negated minimum height arrive unchanged.
// It must pass before checkBytes or any allocation, as the later casts to int32_t rely on these
// limits.
ImageStatus checkDimensions(int64_t w, int64_t h) {
    if (w <= 0 || h <= 0)
        return failure(ImageError::BadDimensions, "image width and height must be positive");
    if (w > kMaxImageSide || h > kMaxImageSide)
        return failure(ImageError::BadDimensions, "image width or height exceeds 65535 pixels");
    if (uint64_t(w) * uint64_t(h) > kMaxImagePixels)
        return failure(ImageError::BadDimensions, "image has too many pixels");
    return {};
}

// Rounds each row up to whole bytes, as the raster stores it: 10 pixels of 1 bit need 2 bytes.
// Expects dimensions already accepted by checkDimensions.
ImageStatus checkBytes(int64_t w, int64_t h, int bitsPerPixel) {
    const uint64_t rowBytes = (uint64_t(w) * uint64_t(bitsPerPixel) + 7) / 8;
    if (rowBytes * uint64_t(h) > kMaxImageBytes)
        return failure(ImageError::BadDimensions, "image needs more than 512 MiB of samples");
    return {};
}

// Zero the bits after the last pixel of every row, so that equal images give equal bytes.
void clearPadBits(Raster& r) {
    const size_t bits = size_t(r.width) * size_t(r.components) * size_t(r.bitsPerComponent);
    const unsigned used = unsigned(bits % 8);
    if (used == 0)
        return;
    // Keeps the top `used` bits: for used = 3, 0xFF00 >> 3 is 0x1FE0, whose low byte is 0xE0.
    const uint8_t keep = uint8_t(0xFF00u >> used);
    for (int32_t y = 0; y < r.height; ++y)
        r.row(y)[r.rowBytes - 1] &= keep;
}

// Decides how the palette of a 1..8-bit image is written. A full palette that is the grey ramp
// of the depth is DeviceGray (then JPEG and resampling apply), a black/white pair reversed is
// DeviceGray with an inverting /Decode; anything else stays Indexed with exactly these entries.
void classifyPalette(Source& src, std::vector<uint8_t> rgb) {
    const int bpc = src.raster.bitsPerComponent;
    const size_t n = rgb.size() / 3;
    const size_t full = size_t(1) << bpc;
    // A shorter palette cannot be treated as grey, since samples beyond its last entry would then
    // take on levels of their own.
    if (n == full) {
        const unsigned maxValue = unsigned(full - 1);
        bool ramp = true;
        for (size_t i = 0; ramp && i < n; ++i) {
            // The division is exact for the accepted depths: steps of 255, 85, 17 and 1 for 1, 2,
            // 4 and 8 bits. A 4-bit ramp must therefore read 0, 17, 34 and so on to 255.
            const uint8_t level = uint8_t(i * 255u / maxValue);
            ramp = rgb[3 * i] == level && rgb[3 * i + 1] == level && rgb[3 * i + 2] == level;
        }
        if (ramp) {
            src.model = Model::Grey;
            return;
        }
        static const uint8_t kWhiteBlack[6] = {255, 255, 255, 0, 0, 0};
        if (bpc == 1 && std::memcmp(rgb.data(), kWhiteBlack, 6) == 0) {
            src.model = Model::GreyInverse;
            return;
        }
    }
    src.model = Model::Indexed;
    src.palette = std::move(rgb);
}

// Turns a DIB into a top-down raster: up to 8 bits the packed rows are copied as they are, while
// 24 and 32 bits become 8-bit RGB. The caller must supply all the rows, since this input has no
// byte size to check against.
ImageStatus readDib(const DibImage& in, Source& src) {
    if (!in.bits)
        return failure(ImageError::NullPointer, "image bits are null");
    const int bpp = in.bitsPerPixel;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32)
        return failure(ImageError::UnsupportedDepth, "image depth must be 1, 4, 8, 24 or 32 bits per pixel");
    // A negative height marks top-down rows, as in a DIB.
    const int64_t h64 = in.height < 0 ? -int64_t(in.height) : int64_t(in.height);
    ImageStatus s = checkDimensions(in.width, h64);
    if (!s.ok())
        return s;
    // The limit applies to the raster being made, not to the input: 32-bit pixels lose their
    // fourth byte and count as 24 bits.
    s = checkBytes(in.width, h64, bpp <= 8 ? bpp : 24);
    if (!s.ok())
        return s;
    if (bpp <= 8 && (in.colours < 0 || in.colours > 256))
        return failure(ImageError::BadPalette, "colour count must be 0..256");
    const int32_t w = in.width;
    const int32_t h = int32_t(h64);
    const bool bottomUp = in.height > 0;
    // DIB rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
    // words, so 16 bytes.
    const size_t stride = (size_t(bpp) * size_t(w) + 31) / 32 * 4;
    const auto* bits = static_cast<const uint8_t*>(in.bits);

    Raster& r = src.raster;
    r.allocate(w, h, bpp <= 8 ? bpp : 8, bpp <= 8 ? 1 : 3);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* s0 = bits + size_t(bottomUp ? h - 1 - y : y) * stride;
        uint8_t* d = r.row(y);
        if (bpp <= 8) {
            std::memcpy(d, s0, r.rowBytes);
        } else {
            const size_t step = size_t(bpp / 8);
            for (int32_t x = 0; x < w; ++x) {
                const uint8_t* p = s0 + size_t(x) * step;
                // DIB pixels are stored blue, green, red; the raster wants red first. A fourth
                // byte is skipped.
                d[3 * size_t(x)] = p[2];
                d[3 * size_t(x) + 1] = p[1];
                d[3 * size_t(x) + 2] = p[0];
            }
        }
    }
    clearPadBits(r);

    if (bpp > 8) {
        src.model = Model::Rgb;
    } else if (in.colours == 0) {
        src.model = Model::Grey;
    } else {
        // Entries that the depth cannot address are dropped: 20 colours at 4 bits leave 16.
        const size_t n = std::min<size_t>(size_t(in.colours), size_t(1) << bpp);
        // The colour table lies directly before the bits, four bytes per entry in blue, green, red
        // order. Its start is found from the full declared count, not from the reduced n, or the
        // wrong entries would be read.
        const uint8_t* table = bits - 4 * size_t(in.colours);
        std::vector<uint8_t> rgb(3 * n);
        for (size_t i = 0; i < n; ++i) {
            rgb[3 * i] = table[4 * i + 2];
            rgb[3 * i + 1] = table[4 * i + 1];
            rgb[3 * i + 2] = table[4 * i];
        }
        classifyPalette(src, std::move(rgb));
    }
    return {};
}

// Validates the record and palette, then copies its rows into a tightly packed top-down raster.
// Unlike a DIB, direction comes from the sign of the stride and the palette is passed separately
// as RGB triples.
ImageStatus readRecord(const RawImageRecord& in, const IndexedPalette& palette, Source& src) {
    if (!in.pixels)
        return failure(ImageError::NullPointer, "image pixels are null");
    if (in.colourSpaceKind != kColourSpaceIndexed)
        return failure(ImageError::UnsupportedColourSpace, "raw image colour space must be indexed (8)");
    if (in.componentsPerPixel != 1)
        return failure(ImageError::UnsupportedColourSpace, "an indexed image has one component per pixel");
    const uint32_t bpc = in.bitsPerComponent;
    if (bpc != 1 && bpc != 2 && bpc != 4 && bpc != 8)
        return failure(ImageError::UnsupportedDepth, "indexed image depth must be 1, 2, 4 or 8 bits");
    ImageStatus s = checkDimensions(int64_t(in.width), int64_t(in.height));
    if (!s.ok())
        return s;
    s = checkBytes(int64_t(in.width), int64_t(in.height), int(bpc));
    if (!s.ok())
        return s;
    if (!palette.rgb)
        return failure(ImageError::NullPointer, "indexed palette is null");
    if (palette.entries < 1 || palette.entries > 256)
        return failure(ImageError::BadPalette, "indexed palette must have 1..256 entries");

    const int32_t w = int32_t(in.width);
    const int32_t h = int32_t(in.height);
    Raster& r = src.raster;
    r.allocate(w, h, int32_t(bpc), 1);
    // Widened before negating, so that the most negative 32-bit stride has a valid magnitude.
    const uint64_t stride = in.stride < 0 ? uint64_t(-int64_t(in.stride)) : uint64_t(in.stride);
    if (stride < r.rowBytes)
        return failure(ImageError::BufferTooSmall, "row stride is shorter than a row of pixels");
    // The last row needs only its pixels, not its padding: three rows of 2 bytes at stride 4 need
    // 4 * 2 + 2 = 10 bytes. The 64-bit arithmetic keeps the product from wrapping.
    if (stride * uint64_t(h - 1) + r.rowBytes > uint64_t(in.byteSize))
        return failure(ImageError::BufferTooSmall, "pixel byte size is smaller than the rows need");
    // The pointer is always the first stored row; a negative stride says that row is the bottom one.
    const auto* base = static_cast<const uint8_t*>(in.pixels);
    const bool bottomUp = in.stride < 0;
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(r.row(y), base + size_t(bottomUp ? h - 1 - y : y) * stride, r.rowBytes);
    clearPadBits(r);

    const size_t n = std::min<size_t>(size_t(palette.entries), size_t(1) << bpc);
    classifyPalette(src, std::vector<uint8_t>(palette.rgb, palette.rgb + 3 * n));
    return {};
}

// ---------------------------------------------------------------- pipeline

int32_t targetSize(int32_t pixels, double placedPoints, double ceiling) {
    const double inches = std::fabs(placedPoints) / 72.0;
    // Written as negated comparisons so that NaN is caught too. A missing ceiling or placement
    // size means no resampling.
    if (!(ceiling > 0) || !std::isfinite(ceiling) || !(inches > 0) || !std::isfinite(inches))
        return pixels;
    // Up to one and a half times the ceiling is left alone, so an image slightly above it is not
    // resampled for a small gain.
    if (double(pixels) / inches <= 1.5 * ceiling)
        return pixels;
    const double target = std::round(inches * ceiling);
    return int32_t(std::clamp(target, 1.0, double(pixels)));
}

bool isLossy(Filter f) {
    return f == Filter::DCT || f == Filter::JPX;
}

struct Key {
    bool present = false;
    uint8_t r = 0, g = 0, b = 0;
};

// The 1-bit explicit mask of the pixels of colour `key` (1 = not painted); empty when none is.
bool buildKeyMask(const Source& src, const Key& key, Raster& mask) {
    const Raster& r = src.raster;
    mask.allocate(r.width, r.height, 1, 1);
    bool any = false;
    const unsigned maxValue = (1u << r.bitsPerComponent) - 1;
    for (int32_t y = 0; y < r.height; ++y) {
        uint8_t* m = mask.row(y);
        for (int32_t x = 0; x < r.width; ++x) {
            bool hit;
            if (src.model == Model::Rgb) {
                hit = r.sample(x, y, 0) == key.r && r.sample(x, y, 1) == key.g && r.sample(x, y, 2) == key.b;
            } else {
                // Scales a grey sample to 0..255 to compare it with the key: a 4-bit sample of 3
                // is level 51. A key with unequal components matches no grey pixel.
                const unsigned level = r.sample(x, y) * 255u / maxValue;
                hit = key.r == key.g && key.g == key.b && level == key.r;
            }
            if (hit) {
                m[x >> 3] |= uint8_t(0x80u >> (x & 7));
                any = true;
            }
        }
    }
    return any;
}

// The colour-key array of a grey or RGB raster; empty when a grey raster cannot hold the colour.
std::vector<int32_t> directKey(Model model, const Raster& r, const Key& key) {
    if (!key.present)
        return {};
    if (model == Model::Rgb)
        return {key.r, key.r, key.g, key.g, key.b, key.b};
    const unsigned maxValue = (1u << r.bitsPerComponent) - 1;
    // The key must fall exactly on a level of this depth. At 4 bits, 51 * 15 = 765 divides by 255
    // and gives sample 3, while 50 * 15 = 750 does not and yields no key.
    if (key.r != key.g || key.g != key.b || (key.r * maxValue) % 255 != 0)
        return {};
    int32_t v = int32_t(key.r * maxValue / 255);
    // Here sample 0 is white, so a white key, computed as 1, becomes sample 0.
    if (model == Model::GreyInverse)
        v = 1 - v;
    return {v, v};
}

// One Flate pass: the PNG predictor for 8-bit grey and RGB samples, where it pays on smooth and
// repetitive rows; plain for 1-bit, 2-bit and 4-bit samples and for indexes, where neighbouring
// values are no continuous tone.
bool encodeFlateImage(const Raster& r, bool indexes, EncodedImage& out, std::string& error) {
    const bool predictor = r.bitsPerComponent == 8 && !indexes;
    if (!encodeFlate(r, predictor, out.data, error))
        return false;
    if (predictor)
        out.decodeParms = {{"Predictor", 15, false},
                           {"Colors", r.components, false},
                           {"BitsPerComponent", r.bitsPerComponent, false},
                           {"Columns", r.width, false}};
    else
        out.decodeParms.clear();
    out.filter = Filter::Flate;
    return true;
}

void appendValue(std::string& s, int64_t v) {
    s += std::to_string(v);
    s += ' ';
}

// Hashes the fields that shape the written image as text, then its data, then its mask. The letter
// labels keep neighbouring lists apart, so a value cannot move from one to the next unnoticed. The
// requested filter code and the fallback flag are left out, so results differing only in those
// hash alike.
uint64_t hashImage(const EncodedImage& e) {
    std::string dict;
    appendValue(dict, e.width);
    appendValue(dict, e.height);
    appendValue(dict, e.bitsPerComponent);
    appendValue(dict, int64_t(e.colourSpace));
    appendValue(dict, e.imageMask ? 1 : 0);
    appendValue(dict, int64_t(e.filter));
    dict += "P ";
    for (const DecodeParam& p : e.decodeParms) {
        dict += p.key;
        dict += p.isBool ? '?' : '=';
        appendValue(dict, p.value);
    }
    dict += "D ";
    // Decode values enter as rounded thousandths, which gives integers to print.
    for (double d : e.decode)
        appendValue(dict, std::llround(d * 1000));
    dict += "M ";
    for (int32_t m : e.colourKeyMask)
        appendValue(dict, m);
    dict += "L ";
    dict.append(e.palette.begin(), e.palette.end());
    uint64_t h = contentHash(dict.data(), dict.size(), 0x6B76696D67ull);
    h = contentHash(e.data.data(), e.data.size(), h);
    // Chains the mask's stored hash, not its bytes, so the mask must have been hashed before it is
    // attached.
    if (e.explicitMask)
        h = contentHash(&e.explicitMask->hash, sizeof e.explicitMask->hash, h);
    return h;
}

ImageStatus encodeSource(Source& src, const EncodeSettings& settings, EncodedImage& out) {
    EncodedImage result;
    result.requestedFilterCode = settings.filterCode;
    Raster& r = src.raster;
    const bool oneBit = r.bitsPerComponent == 1;
    const bool continuous = src.model == Model::Rgb || (src.model == Model::Grey && !oneBit);

    // Filter: a code the image does not fit is written as Flate.
    Filter filter = Filter::Flate;
    bool fellBack = false;
    switch (settings.filterCode) {
    case kFilterJpeg:
        filter = continuous ? Filter::DCT : Filter::Flate;
        fellBack = !continuous;
        break;
    case kFilterJpeg2000:
        filter = continuous ? Filter::JPX : Filter::Flate;
        fellBack = !continuous;
        break;
    case kFilterCcittG4:
        filter = oneBit ? Filter::CCITTFax : Filter::Flate;
        fellBack = !oneBit;
        break;
    case kFilterJbig2:
        filter = oneBit && haveJbig2() ? Filter::JBIG2 : Filter::Flate;
        fellBack = filter == Filter::Flate;
        break;
    default:
        break;
    }

    Key key;
    if (settings.useTransparency) {
        key.present = true;
        key.r = uint8_t(settings.transparentColour & 0xFF);
        key.g = uint8_t((settings.transparentColour >> 8) & 0xFF);
        key.b = uint8_t((settings.transparentColour >> 16) & 0xFF);
    }

    const Key wanted = key;
    // A 1-bit image under a black or white key is a stencil: the bits alone decide which pixels
    // are painted (0 black, 1 white, the key's samples left out), and the reader paints them
    // in its fill colour. No colour key is written then.
    const bool stencil = settings.oneBitStencil && oneBit && key.present && key.r == key.g &&
                         key.g == key.b && (key.r == 0 || key.r == 255);
    const bool stencilKeyIsBlack = stencil && key.r == 0;
    if (stencil)
        key.present = false;
    // With a lossy filter the key cannot be matched on decoded samples: mask exactly instead,
    // from the pixels as they are before any resampling.
    if (key.present && isLossy(filter)) {
        Raster maskRaster;
        if (buildKeyMask(src, key, maskRaster)) {
            auto mask = std::make_unique<EncodedImage>();
            std::string error;
            if (!encodeFlateImage(maskRaster, false, *mask, error))
                return failure(ImageError::CodecFailed, error);
            mask->width = maskRaster.width;
            mask->height = maskRaster.height;
            mask->bitsPerComponent = 1;
            mask->colourSpace = ColourSpace::None;
            mask->imageMask = true;
            mask->requestedFilterCode = kFilterFlate;
            mask->hash = hashImage(*mask);
            result.explicitMask = std::move(mask);
        }
        key.present = false;
    }

    // Resampling and widening apply to continuous-tone images only; 1-bit and indexed samples
    // stay as they are.
    bool samplesChanged = false;
    if (continuous) {
        const int32_t w = targetSize(r.width, settings.placedWidth, settings.maxResolution);
        const int32_t h = targetSize(r.height, settings.placedHeight, settings.maxResolution);
        const bool resample = w < r.width || h < r.height;
        if (r.bitsPerComponent < 8 && (resample || isLossy(filter))) {
            r = widenGrey(r);
            samplesChanged = true;
        }
        if (resample) {
            r = downsampleArea(r, w, h);
            samplesChanged = true;
        }
    }

    // Colour key in the sample space actually written.
    if (key.present) {
        switch (src.model) {
        case Model::Rgb:
        case Model::Grey:
        case Model::GreyInverse:
            result.colourKeyMask = directKey(src.model, r, key);
            break;
        case Model::Indexed: {
            // Every index of the key colour is folded into the first one so that one range
            // covers them; the pixels render exactly as before.
            const size_t n = src.palette.size() / 3;
            std::vector<bool> isKey(n);
            int32_t first = -1;
            for (size_t i = 0; i < n; ++i) {
                isKey[i] = src.palette[3 * i] == key.r && src.palette[3 * i + 1] == key.g &&
                           src.palette[3 * i + 2] == key.b;
                if (isKey[i] && first < 0)
                    first = int32_t(i);
            }
            if (first < 0)
                break;
            const int bpc = r.bitsPerComponent;
            const unsigned perByte = 8u / unsigned(bpc);
            const unsigned valueMask = (1u << bpc) - 1;
            for (int32_t y = 0; y < r.height; ++y) {
                uint8_t* row = r.row(y);
                for (int32_t x = 0; x < r.width; ++x) {
                    const unsigned v = r.sample(x, y);
                    // Readers clamp an index above hival to hival.
                    const size_t idx = std::min<size_t>(v, n - 1);
                    if (!isKey[idx] || int32_t(v) == first)
                        continue;
                    const unsigned shift = unsigned(bpc) * (perByte - 1 - unsigned(x) % perByte);
                    uint8_t& byte = row[size_t(x) / perByte];
                    byte = uint8_t((byte & ~(valueMask << shift)) | (unsigned(first) << shift));
                }
            }
            result.colourKeyMask = {first, first};
            break;
        }
        }
    }

    result.width = r.width;
    result.height = r.height;
    result.bitsPerComponent = r.bitsPerComponent;
    if (stencil) {
        // /ImageMask paints sample 0 by default; a black key leaves out sample 0 instead.
        result.colourSpace = ColourSpace::None;
        result.imageMask = true;
        if (stencilKeyIsBlack)
            result.decode = {1, 0};
    } else {
        switch (src.model) {
        case Model::Rgb:
            result.colourSpace = ColourSpace::DeviceRGB;
            break;
        case Model::Grey:
            result.colourSpace = ColourSpace::DeviceGray;
            break;
        case Model::GreyInverse:
            result.colourSpace = ColourSpace::DeviceGray;
            result.decode = {1, 0};
            break;
        case Model::Indexed:
            result.colourSpace = ColourSpace::Indexed;
            result.palette = src.palette;
            break;
        }
    }
    // A stencil's samples are no colour indexes: no index range can mask them.
    result.samplesAreSourceIndexes = !stencil && src.model != Model::Rgb && !samplesChanged;

    std::string error;
    bool encoded = false;
    switch (filter) {
    case Filter::DCT:
        encoded = encodeJpeg(r, settings.jpegQuality, result.data, error);
        break;
    case Filter::JPX:
        encoded = encodeJpx(r, result.data, error);
        break;
    case Filter::CCITTFax: {
        // Code the brighter sample value as fax white, the usual sense for scans.
        // A stencil's samples must decode unchanged, with 0 as fax black.
        bool oneIsBright = true;
        if (stencil) {
            oneIsBright = true;
        } else if (src.model == Model::GreyInverse) {
            oneIsBright = false;
        } else if (src.model == Model::Indexed && src.palette.size() >= 6) {
            const auto lum = [&](size_t i) {
                return 299 * src.palette[3 * i] + 587 * src.palette[3 * i + 1] + 114 * src.palette[3 * i + 2];
            };
            oneIsBright = lum(1) >= lum(0);
        }
        encoded = encodeG4(r, oneIsBright, result.data, error);
        if (encoded) {
            result.decodeParms = {{"K", -1, false}, {"Columns", r.width, false}, {"Rows", r.height, false}};
            if (!oneIsBright)
                result.decodeParms.push_back({"BlackIs1", 1, true});
        }
        break;
    }
    case Filter::JBIG2: {
        // JBIG2's coder is fastest where the background codes as 0 (its blank rows and runs
        // cost almost nothing), and the filter decodes its 1 (black) to sample 0. Samples of
        // black and white therefore go in inverted and decode as they were. Samples of white
        // and black (1 is black, /Decode [1 0]) go in as they are: they decode inverted, so the
        // image is written as plain DeviceGray and a colour key turns with the samples; a
        // reader sees the same pixels.
        const bool asIs = src.model == Model::GreyInverse && !stencil;
        encoded = encodeJbig2(r, !asIs, result.data, error);
        if (encoded && asIs) {
            result.decode.clear();
            for (int32_t& v : result.colourKeyMask)
                v = 1 - v;
            result.samplesAreSourceIndexes = false;
        }
        break;
    }
    case Filter::Flate:
        break;
    }
    if (encoded) {
        result.filter = filter;
    } else {
        // Flate was asked for, or the chosen codec failed: the image is still stored exactly.
        if (filter != Filter::Flate)
            fellBack = true;
        if (result.explicitMask) {
            // An exact Flate image carries the key itself again.
            result.explicitMask.reset();
            result.colourKeyMask = directKey(src.model, r, wanted);
        }
        if (!encodeFlateImage(r, src.model == Model::Indexed, result, error))
            return failure(ImageError::CodecFailed, error);
    }
    result.filterFellBack = fellBack;
    if (isLossy(result.filter))
        result.samplesAreSourceIndexes = false;
    result.hash = hashImage(result);
    out = std::move(result);
    return {};
}

// Runs the body so that no exception from it leaves the noexcept entry points. The output is reset
// before the start and after any failure, so a caller sees either a complete image or an empty
// one.
template <class F> ImageStatus guarded(EncodedImage& out, F&& body) noexcept {
    try {
        out = EncodedImage{};
        ImageStatus s = body();
        if (!s.ok())
            out = EncodedImage{};
        return s;
    } catch (const std::bad_alloc&) {
        out = EncodedImage{};
        return failure(ImageError::OutOfMemory, "out of memory while encoding an image");
    } catch (...) {
        out = EncodedImage{};
        return failure(ImageError::CodecFailed, "unexpected failure while encoding an image");
    }
}

} // namespace

// Copies the fields by byte offset, so the record needs no particular alignment. Only the header
// size and null pointer are checked here; the values themselves are validated later by readRecord.
ImageStatus readRawImageRecord(const void* record, RawImageRecord& out) noexcept {
    out = RawImageRecord{};
    if (!record) {
        ImageStatus s;
        s.code = ImageError::NullPointer;
        s.message = "raw image record is null";
        return s;
    }
    const auto* p = static_cast<const uint8_t*>(record);
    auto u32 = [p](size_t off) {
        uint32_t v;
        std::memcpy(&v, p + off, 4);
        return v;
    };
    // Tested before the other fields are read, because it is what shows that the record extends
    // far enough for those offsets.
    if (u32(0) != kRawImageRecordSize) {
        ImageStatus s;
        s.code = ImageError::BadRecord;
        s.message = "raw image record size field must be 64";
        return s;
    }
    std::memcpy(&out.pixels, p + 8, sizeof(void*));
    out.byteSize = u32(16);
    out.bitsPerComponent = u32(20);
    out.componentsPerPixel = u32(24);
    out.colourSpaceKind = u32(28);
    out.colourSpaceHandle = int32_t(u32(32));
    // Stored as 32 bits and reinterpreted as signed, since a negative stride marks bottom-up rows.
    out.stride = int32_t(u32(36));
    out.width = u32(52);
    out.height = u32(56);
    return {};
}

// The source raster exists only for this call, so encodeSource may alter it without touching the
// caller's bits.
ImageStatus encodeDibImage(const DibImage& in, const EncodeSettings& settings, EncodedImage& out) noexcept {
    return guarded(out, [&]() {
        Source src;
        ImageStatus s = readDib(in, src);
        return s.ok() ? encodeSource(src, settings, out) : s;
    });
}

ImageStatus encodeRawImage(const RawImageRecord& in, const IndexedPalette& palette,
                           const EncodeSettings& settings, EncodedImage& out) noexcept {
    return guarded(out, [&]() {
        Source src;
        ImageStatus s = readRecord(in, palette, src);
        return s.ok() ? encodeSource(src, settings, out) : s;
    });
}

} // namespace dynapdf::img
