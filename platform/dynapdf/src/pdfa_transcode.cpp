// Rewriting JPEG 2000 image data as Flate for PDF/A-1. The samples written are those OpenJPEG
// decodes, which is what a reader would have shown of the JPEG 2000 data; Flate keeps them
// exactly, so the page looks as it did, only the file is larger.
#include "pdfa_transcode.h"

#include "image_raster.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace dynapdf {

namespace {

// Read position over the caller's bytes, which it does not own; pos stays within 0..size in all
// three callbacks.
struct MemoryReader {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t pos = 0;
};

// Hands out at most what is left, so the last read may be short; the count returned tells OpenJPEG
// how much of the buffer is filled.
OPJ_SIZE_T readJpx(void* buffer, OPJ_SIZE_T size, void* user) {
    auto* r = static_cast<MemoryReader*>(user);
    if (r->pos >= r->size)
        return OPJ_SIZE_T(-1); // end of the stream, as OpenJPEG expects it
    const size_t n = std::min<size_t>(size, r->size - r->pos);
    std::memcpy(buffer, r->data + r->pos, n);
    r->pos += n;
    return n;
}

// A backward skip is done in full or refused, while a forward skip stops at the end and returns
// the distance really moved. With 10 bytes left, a skip of 25 returns 10 and the next one returns
// -1.
OPJ_OFF_T skipJpx(OPJ_OFF_T skip, void* user) {
    auto* r = static_cast<MemoryReader*>(user);
    if (skip < 0) {
        if (uint64_t(-skip) > r->pos)
            return -1;
        r->pos -= size_t(-skip);
        return skip;
    }
    const size_t left = r->size - r->pos;
    if (left == 0)
        return -1;
    const size_t n = std::min<uint64_t>(uint64_t(skip), left);
    r->pos += n;
    return OPJ_OFF_T(n);
}

// Seeking to exactly size is allowed; the next read then reports the end of the stream.
OPJ_BOOL seekJpx(OPJ_OFF_T pos, void* user) {
    auto* r = static_cast<MemoryReader*>(user);
    if (pos < 0 || uint64_t(pos) > r->size)
        return OPJ_FALSE;
    r->pos = size_t(pos);
    return OPJ_TRUE;
}

// Keeps the first error only, since it is closest to the cause, and drops its trailing line breaks
// because the text is later placed inside an exception message.
void keepFirstMessage(const char* msg, void* user) {
    auto* message = static_cast<std::string*>(user);
    if (message->empty() && msg) {
        *message = msg;
        while (!message->empty() && message->back() == '\n')
            message->pop_back();
    }
}

void ignoreMessage(const char*, void*) {}

struct CodecDeleter {
    void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct StreamDeleter {
    void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};
struct ImageDeleter {
    void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};

// Throws for an absent key too, as qpdf returns a null object for it, which is not an integer.
int32_t integerKey(QPDFObjectHandle dict, const char* key) {
    QPDFObjectHandle v = dict.getKey(key);
    if (!v.isInteger())
        throw TranscodeError(std::string("JPEG 2000 image without an integer ") + key);
    return v.getIntValueAsInt();
}

} // namespace

// Runs in a fixed order: pick the decoder, read the header, compare it with the expected size,
// decode, compare again, interleave the samples and deflate them. Each stage frees what the next
// does not need, because a decoded image is large.
FlateSamples jpxToFlate(const uint8_t* jpx, size_t size, int32_t width, int32_t height, int32_t components) {
    if (!jpx || size == 0)
        throw TranscodeError("JPEG 2000 image without data");
    if (width <= 0 || height <= 0 || (components != 1 && components != 3))
        throw TranscodeError("JPEG 2000 image with a size or colour space that cannot be rewritten");

    // A JP2 file begins with its signature box; a bare codestream with SOC and SIZ.
    static const uint8_t kCodestream[4] = {0xFF, 0x4F, 0xFF, 0x51};
    // The size test comes first so that memcmp does not read past very short data. Anything
    // without these four bytes is given to the JP2 decoder, whose header reading must then accept
    // it.
    const bool bare = size >= 4 && std::memcmp(jpx, kCodestream, 4) == 0;
    std::unique_ptr<opj_codec_t, CodecDeleter> codec(
        opj_create_decompress(bare ? OPJ_CODEC_J2K : OPJ_CODEC_JP2));
    if (!codec)
        throw TranscodeError("OpenJPEG: cannot create a decoder");
    std::string message;
    opj_set_error_handler(codec.get(), keepFirstMessage, &message);
    opj_set_warning_handler(codec.get(), ignoreMessage, nullptr);
    opj_set_info_handler(codec.get(), ignoreMessage, nullptr);
    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    if (!opj_setup_decoder(codec.get(), &params))
        throw TranscodeError("OpenJPEG: cannot set up the decoder");

    // Declared before the stream, so it is destroyed after it and the pointer held by the stream
    // stays valid. It lives on the stack, which is why no free function is passed with it.
    MemoryReader reader{jpx, size, 0};
    std::unique_ptr<opj_stream_t, StreamDeleter> stream(opj_stream_create(1 << 16, OPJ_TRUE));
    if (!stream)
        throw TranscodeError("OpenJPEG: cannot create a stream");
    opj_stream_set_user_data(stream.get(), &reader, nullptr);
    opj_stream_set_user_data_length(stream.get(), size);
    opj_stream_set_read_function(stream.get(), readJpx);
    opj_stream_set_skip_function(stream.get(), skipJpx);
    opj_stream_set_seek_function(stream.get(), seekJpx);

    // Takes message by reference, so the exception carries whatever the error handler has stored
    // by the time of the failure.
    auto failed = [&message](const char* what) {
        return TranscodeError(std::string("OpenJPEG: ") + what + (message.empty() ? "" : ": " + message));
    };
    opj_image_t* raw = nullptr;
    if (!opj_read_header(stream.get(), codec.get(), &raw)) {
        // No smart pointer owns raw yet, so it has to be released by hand on this path.
        opj_image_destroy(raw);
        throw failed("cannot read the JPEG 2000 header");
    }
    std::unique_ptr<opj_image_t, ImageDeleter> image(raw);
    // Check the header against the dictionary before decoding anything: the samples must fill
    // exactly the image the dictionary describes.
    auto matches = [&](bool decoded) {
        // The origin must be 0,0, so that x1 and y1 are the width and height themselves.
        if (image->numcomps != OPJ_UINT32(components) || image->x0 != 0 || image->y0 != 0 ||
            image->x1 != OPJ_UINT32(width) || image->y1 != OPJ_UINT32(height))
            return false;
        for (OPJ_UINT32 c = 0; c < image->numcomps; ++c) {
            const opj_image_comp_t& cp = image->comps[c];
            // A step of 1 in both directions means no component is subsampled. Together with w and
            // h this guarantees width * height samples per component, which the copy loop below
            // relies on for its indexes.
            if (cp.dx != 1 || cp.dy != 1 || cp.x0 != 0 || cp.y0 != 0 || cp.w != OPJ_UINT32(width) ||
                cp.h != OPJ_UINT32(height) || cp.prec != 8 || cp.sgnd != 0 || (decoded && !cp.data))
                return false;
        }
        return true;
    };
    if (!matches(false))
        throw TranscodeError("JPEG 2000 image does not match its dictionary");
    // Finishing the decompression must succeed as well; pixels from a stream that fails at its end
    // are not used.
    if (!opj_decode(codec.get(), stream.get(), image.get()) || !opj_end_decompress(codec.get(), stream.get()))
        throw failed("cannot decode the JPEG 2000 image");
    // Checked again because decoding works on the same image structure, and only now must each
    // component have its sample data.
    if (!matches(true))
        throw TranscodeError("decoded JPEG 2000 image does not match its dictionary");
    // Neither is needed once the samples are in the image, so their memory is released before the
    // raster is allocated.
    stream.reset();
    codec.reset();

    img::Raster r;
    r.allocate(width, height, 8, components);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = r.row(y);
        const size_t base = size_t(y) * size_t(width);
        for (int32_t c = 0; c < components; ++c) {
            // OpenJPEG keeps one plane per component, while the raster row is interleaved. For an
            // RGB image 4 wide, the blue sample at x 1, y 2 is read from plane 2 at index 9 and
            // stored in byte 5 of its row.
            const OPJ_INT32* src = image->comps[c].data + base;
            for (int32_t x = 0; x < width; ++x)
                row[size_t(x) * size_t(components) + size_t(c)] =
                    uint8_t(std::clamp<OPJ_INT32>(src[x], 0, 255));
        }
    }
    // The planes take four bytes per sample, so they are dropped before compression needs memory
    // of its own.
    image.reset();

    FlateSamples out;
    std::string error;
    if (!img::encodeFlate(r, true, out.data, error))
        throw TranscodeError(error);
    out.colors = components;
    out.columns = width;
    return out;
}

size_t transcodeJpxImages(Spool& spool, std::vector<ImageData>& data, std::vector<ImageObject>& objects) {
    // Inverts the reference from object to data: objects using data 0, 1, 0 give users[0] = {0, 2}
    // and users[1] = {1}. An object whose index is out of range is left alone.
    std::vector<std::vector<size_t>> users(data.size());
    for (size_t i = 0; i < objects.size(); ++i)
        if (objects[i].data < data.size())
            users[objects[i].data].push_back(i);

    size_t rewritten = 0;
    for (size_t i = 0; i < data.size(); ++i) {
        ImageData& d = data[i];
        if (!d.baseDict.getKey("/Filter").isNameAndEquals("/JPXDecode"))
            continue;
        const int32_t width = integerKey(d.baseDict, "/Width");
        const int32_t height = integerKey(d.baseDict, "/Height");
        // The dictionary is checked before the spool is read. A throw here or later leaves images
        // handled earlier in the loop already rewritten.
        if (integerKey(d.baseDict, "/BitsPerComponent") != 8)
            throw TranscodeError("JPEG 2000 image that is not of 8 bits per component");
        QPDFObjectHandle space = d.baseDict.getKey("/ColorSpace");
        int32_t components = 0;
        if (space.isNameAndEquals("/DeviceRGB"))
            components = 3;
        else if (space.isNameAndEquals("/DeviceGray"))
            components = 1;
        else
            throw TranscodeError("JPEG 2000 image in a colour space other than DeviceRGB or DeviceGray");

        FlateSamples flate;
        {
            // The block ends the life of the compressed input as soon as it has been decoded.
            std::vector<uint8_t> jpx(size_t(d.extent.length));
            spool.read(d.extent, 0, jpx.data(), jpx.size());
            flate = jpxToFlate(jpx.data(), jpx.size(), width, height, components);
        }
        const SpoolExtent extent = spool.append(flate.data.data(), flate.data.size());
        // Only the bytes are released; colors and columns are still needed for the decode
        // parameters.
        flate.data = {};

        // Builds a new dictionary on each call, because copies of a qpdf handle refer to the same
        // object and the streams would otherwise share one. For RGB 200 pixels wide it holds
        // Colors 3 and Columns 200, so a reader expects rows of 600 bytes plus the predictor byte.
        auto parms = [&flate] {
            QPDFObjectHandle p = QPDFObjectHandle::newDictionary();
            p.replaceKey("/Predictor", QPDFObjectHandle::newInteger(15));
            p.replaceKey("/Colors", QPDFObjectHandle::newInteger(flate.colors));
            p.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
            p.replaceKey("/Columns", QPDFObjectHandle::newInteger(flate.columns));
            return p;
        };
        // One provider for all objects made from this data: they read the same bytes.
        auto provider = std::make_shared<SpoolProvider>(spool, extent);
        for (size_t o : users[i])
            objects[o].object.replaceStreamData(provider, QPDFObjectHandle::newName("/FlateDecode"), parms());
        // The stored record has to follow the objects, with extent, filter and parameters changed
        // together. A second call then finds FlateDecode and skips this entry.
        d.extent = extent;
        d.baseDict.replaceKey("/Filter", QPDFObjectHandle::newName("/FlateDecode"));
        d.baseDict.replaceKey("/DecodeParms", parms());
        ++rewritten;
    }
    return rewritten;
}

} // namespace dynapdf
