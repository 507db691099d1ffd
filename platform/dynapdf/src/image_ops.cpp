// The image operations of Document: settings, indexed colour spaces, placing encoded images
// and storing equal image data once. The pixel work (reading DIB rows and raw records,
// resampling, compression, colour keys) is the image pipeline's (image_codec.h).
#include "document.h"

#include "pdf_text_util.h"

#include <algorithm>
#include <cstring>

namespace dynapdf {

namespace {

// Turns the image pipeline's status into the code the public methods return. An image error
// without a case of its own falls into the default and is reported as a bad argument, so a new
// kind of failure that is not the caller's doing needs its own case here.
int32_t errorFor(const img::ImageStatus& status) {
    switch (status.code) {
    case img::ImageError::None:
        return 0;
    case img::ImageError::OutOfMemory:
        return DYNAPDF_E_MEMORY;
    case img::ImageError::CodecFailed:
        return DYNAPDF_E_INTERNAL;
    default:
        return DYNAPDF_E_ARGUMENT;
    }
}

// Width and height go into the diagonal of the image's cm matrix, and a zero there would make the
// matrix non-invertible, so zero is refused before anything is encoded.
bool sanePlacement(double x, double y, double w, double h) {
    return isSaneNumber(x) && isSaneNumber(y) && isSaneNumber(w) && isSaneNumber(h) && w != 0 && h != 0;
}

} // namespace

// The code is stored without a check and read again by encodeSettings at the next insertion, so
// images already placed keep the filter they were encoded with.
int32_t Document::setCompressionFilter(int32_t filter) {
    // Codes without a filter of their own mean Flate.
    compression_ = filter;
    return 0;
}

// Accepts 0 or 1; another value is an error and leaves the earlier setting in force.
int32_t Document::setUseTransparency(int32_t use) {
    if (use != 0 && use != 1)
        return DYNAPDF_E_ARGUMENT;
    useTransparency_ = use == 1;
    return 0;
}

// The colour has to fit in 24 bits: 0xFFFFFF passes, 0x1000000 is refused and the earlier colour
// stays.
int32_t Document::setTransparentColor(uint32_t color) {
    if (color > 0xFFFFFF)
        return DYNAPDF_E_ARGUMENT;
    transparentColor_ = color;
    return 0;
}

// The handle returned is the table's position in colorSpaces_, and insertRawImageEx uses it
// directly as an index. Removing or reordering entries would therefore make handles the caller
// already holds point at other palettes.
int32_t Document::createIndexedColorSpace(int32_t base, int32_t baseHandle, const uint8_t* rgb,
                                          int32_t count) {
    // The base has to be plain DeviceRGB with no handle of its own (-1), and the table holds 1 to
    // 256 colours, as many as an 8-bit index can reach.
    if (base != DYNAPDF_CS_DEVICE_RGB || baseHandle != -1 || !rgb || count < 1 || count > 256)
        return DYNAPDF_E_ARGUMENT;
    if (file_ == FileState::Closed)
        return DYNAPDF_E_STATE;
    // Copies three bytes per colour, so 16 colours take 48 bytes, and the caller may release its
    // table after the call.
    colorSpaces_.emplace_back(rgb, rgb + 3 * size_t(count));
    return int32_t(colorSpaces_.size() - 1);
}

// Describes the encoded samples without any mask. Placements with different masks can therefore
// share one stored copy, and storeImageData can compare two images by the text of this dictionary.
QPDFObjectHandle Document::imageDictionary(const img::EncodedImage& e) {
    QPDFObjectHandle d = QPDFObjectHandle::newDictionary();
    d.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    d.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    d.replaceKey("/Width", QPDFObjectHandle::newInteger(e.width));
    d.replaceKey("/Height", QPDFObjectHandle::newInteger(e.height));
    d.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(e.bitsPerComponent));
    // A stencil mask has no colour space in PDF, so this case comes before those that write
    // /ColorSpace.
    if (e.imageMask) {
        d.replaceKey("/ImageMask", QPDFObjectHandle::newBool(true));
    } else if (e.colourSpace == img::ColourSpace::Indexed) {
        // Equal palettes share one indirect object. This also matters for finding duplicates: the
        // dictionary text contains the object's reference, so a fresh object for each image would
        // make two equal indexed images look different to storeImageData.
        auto it = indexedSpaceObjects_.find(e.palette);
        if (it == indexedSpaceObjects_.end()) {
            // An /Indexed space states its highest index, not its number of colours: a palette of
            // 768 bytes has 256 entries and gives 255.
            QPDFObjectHandle cs = QPDFObjectHandle::newArray(
                {QPDFObjectHandle::newName("/Indexed"), QPDFObjectHandle::newName("/DeviceRGB"),
                 QPDFObjectHandle::newInteger(int64_t(e.palette.size() / 3) - 1),
                 QPDFObjectHandle::newString(std::string(e.palette.begin(), e.palette.end()))});
            it = indexedSpaceObjects_.emplace(e.palette, pdf_.makeIndirectObject(cs)).first;
        }
        d.replaceKey("/ColorSpace", it->second);
    } else if (const char* name = img::colourSpaceName(e.colourSpace)) {
        // Reached when the pipeline has a name for the colour space; with a null name the key is
        // left out.
        d.replaceKey("/ColorSpace", QPDFObjectHandle::newName(std::string("/") + name));
    }
    d.replaceKey("/Filter", QPDFObjectHandle::newName(std::string("/") + img::filterName(e.filter)));
    if (!e.decodeParms.empty()) {
        QPDFObjectHandle parms = QPDFObjectHandle::newDictionary();
        // A parameter carries its value as a number even when it is a flag; isBool decides whether
        // 1 is written as true or as the integer 1.
        for (const img::DecodeParam& p : e.decodeParms)
            parms.replaceKey("/" + p.key, p.isBool ? QPDFObjectHandle::newBool(p.value != 0)
                                                   : QPDFObjectHandle::newInteger(p.value));
        d.replaceKey("/DecodeParms", parms);
    }
    if (!e.decode.empty()) {
        QPDFObjectHandle decode = QPDFObjectHandle::newArray();
        for (double v : e.decode)
            decode.appendItem(QPDFObjectHandle::newReal(formatNumber(v)));
        d.replaceKey("/Decode", decode);
    }
    return d;
}

// Returns the index of an equal image already stored, or appends a new one. Equal means the same
// dictionary text and the same encoded bytes; masks are not compared here, because imageObjectFor
// keeps them apart.
size_t Document::storeImageData(const img::EncodedImage& e) {
    QPDFObjectHandle dict = imageDictionary(e);
    std::string unparsed = dict.unparse();
    // The hash merely narrows the search. Several entries may share one, so the candidates are
    // compared in full.
    auto range = imageDataByHash_.equal_range(e.hash);
    for (auto it = range.first; it != range.second; ++it) {
        ImageData& d = imageData_[it->second];
        // The dictionaries are compared first, which spares the byte comparison for images that
        // differ in size, filter or colour space. Equal bytes alone would not do: the same data
        // may be read as 8 x 2 or 4 x 4 pixels.
        if (d.baseDict.unparse() == unparsed && spool_.equals(d.extent, e.data.data(), e.data.size()))
            return it->second;
    }
    ImageData d;
    d.extent = spool_.append(e.data.data(), e.data.size());
    d.hash = e.hash;
    d.baseDict = dict;
    imageData_.push_back(d);
    // The map holds an index, not a pointer, because imageData_ may move its elements when it
    // grows.
    imageDataByHash_.emplace(e.hash, imageData_.size() - 1);
    return imageData_.size() - 1;
}

// Finds or creates the image XObject for one stored image with one mask. The mask is used just
// when the object is created, so maskKey has to describe it completely; two different masks under
// one key would end up sharing the first one's object.
size_t Document::imageObjectFor(size_t data, const std::string& maskKey, QPDFObjectHandle mask, bool indexes,
                                int32_t components, int32_t bpc) {
    auto key = std::make_pair(data, maskKey);
    auto it = imageObjectByKey_.find(key);
    if (it != imageObjectByKey_.end())
        return it->second;
    ImageData& d = imageData_[data];
    QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf_);
    // The stream refers to the image's extent in the spool through the provider, so objects with
    // different masks for the same data do not duplicate its bytes.
    auto provider = std::make_shared<SpoolProvider>(spool_, d.extent);
    // Works on a copy, as baseDict is still needed unchanged for the comparisons in
    // storeImageData.
    QPDFObjectHandle dict = d.baseDict.shallowCopy();
    QPDFObjectHandle filter = dict.getKey("/Filter");
    QPDFObjectHandle parms = dict.getKey("/DecodeParms");
    // qpdf sets /Filter and /DecodeParms on the stream itself from these arguments, which is why
    // the loop below skips both keys.
    stream.replaceStreamData(provider, filter, parms.isNull() ? QPDFObjectHandle::newNull() : parms);
    QPDFObjectHandle sd = stream.getDict();
    for (const std::string& k : dict.getKeys())
        if (k != "/Filter" && k != "/DecodeParms")
            sd.replaceKey(k, dict.getKey(k));
    // An uninitialised handle stands for no mask; an initialised one is either a mask stream or an
    // array of colour ranges.
    if (mask.isInitialized())
        sd.replaceKey("/Mask", mask);
    ImageObject o;
    o.data = data;
    o.maskKey = maskKey;
    o.object = stream;
    // The number is the object's position in imageObjects_, so names do not repeat within the
    // document. They do differ in length (/Im9, /Im10), which setColorMask has to allow for when
    // it swaps one for another.
    o.resourceName = "/Im" + std::to_string(imageObjects_.size());
    o.samplesAreIndexes = indexes;
    o.components = components;
    o.bitsPerComponent = bpc;
    imageObjects_.push_back(o);
    imageObjectByKey_.emplace(key, imageObjects_.size() - 1);
    return imageObjects_.size() - 1;
}

int32_t Document::placeImage(double x, double y, double w, double h, img::EncodedImage& e) {
    ContentTarget& t = *target();
    QPDFObjectHandle mask;
    std::string maskKey;
    if (e.explicitMask) {
        size_t maskData = storeImageData(*e.explicitMask);
        size_t maskObject = imageObjectFor(maskData, "", QPDFObjectHandle(), false, 1, 1);
        mask = imageObjects_[maskObject].object;
        maskKey = "m" + std::to_string(maskObject);
    } else if (!e.colourKeyMask.empty()) {
        mask = QPDFObjectHandle::newArray();
        maskKey = "k";
        for (int32_t v : e.colourKeyMask) {
            mask.appendItem(QPDFObjectHandle::newInteger(v));
            maskKey += ":" + std::to_string(v);
        }
    }
    int32_t components = e.colourSpace == img::ColourSpace::DeviceRGB ? 3 : 1;
    size_t data = storeImageData(e);
    size_t object =
        imageObjectFor(data, maskKey, mask, e.samplesAreSourceIndexes, components, e.bitsPerComponent);
    ImageObject& o = imageObjects_[object];

    // A stencil is painted in the fill colour (or pattern), which must be in force first.
    limitContent(t);
    sync(t, e.imageMask ? kGs | kFill : kGs);
    std::string& text = t.text;
    text += "q\n";
    appendOperand(text, w);
    text += "0 0 ";
    appendOperand(text, h);
    appendOperand(text, x);
    appendOperand(text, y);
    text += "cm\n";
    size_t nameOffset = size_t(t.spooledBytes) + text.size();
    text += o.resourceName;
    text += " Do\nQ\n";
    t.use("/XObject", o.resourceName, o.object);
    ++o.placements;
    placements_.push_back({object, t.serial, nameOffset});
    return int32_t(placements_.size() - 1);
}

// How the next image is encoded: the document's compression, resolution and transparency
// settings for an image placed w x h points large. A 1-bit image under a black or white
// transparent colour becomes a stencil mask painted in the fill colour.
img::EncodeSettings Document::encodeSettings(double w, double h) const {
    img::EncodeSettings settings;
    settings.filterCode = compression_;
    settings.maxResolution = resolution_;
    settings.placedWidth = w;
    settings.placedHeight = h;
    settings.useTransparency = useTransparency_;
    settings.transparentColour = transparentColor_;
    settings.oneBitStencil = true;
    return settings;
}

// Checks the arguments and state, then encodes, and only after that lets placeImage touch the
// content, so a refused or failed image leaves no operators behind.
int32_t Document::insertRawImage(const void* bits, int32_t bpp, int32_t colors, int32_t width, int32_t height,
                                 double x, double y, double w, double h) {
    // The colour count describes a table only below 24 bits; true-colour rows ignore it.
    const bool badColours = bpp <= 8 && (colors < 0 || colors > 256);
    // Height is tested for zero alone, since a DIB may use a negative height to say that its rows
    // run top-down.
    if (!bits || (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) || badColours || width <= 0 ||
        height == 0 || !sanePlacement(x, y, w, h))
        return DYNAPDF_E_ARGUMENT;
    // PDF allows no image painting between the construction of a path and its painting operator,
    // hence the test for an open path.
    if (!target() || pathOpen_)
        return DYNAPDF_E_STATE;
    // The new placement's index is returned as an int32_t, so the count may not outgrow that type.
    if (placements_.size() >= size_t(INT32_MAX))
        return DYNAPDF_E_STATE;
    img::DibImage in;
    in.bits = bits;
    in.bitsPerPixel = bpp;
    in.colours = colors;
    in.width = width;
    in.height = height;
    const img::EncodeSettings settings = encodeSettings(w, h);
    img::EncodedImage encoded;
    img::ImageStatus status = img::encodeDibImage(in, settings, encoded);
    if (!status.ok())
        return errorFor(status);
    return placeImage(x, y, w, h, encoded);
}

// Like insertRawImage, but the pixels come in a caller's record and the colours from a table made
// earlier by createIndexedColorSpace.
int32_t Document::insertRawImageEx(double x, double y, double w, double h, const DynaPdfRawImage* image) {
    if (!image || !sanePlacement(x, y, w, h))
        return DYNAPDF_E_ARGUMENT;
    img::RawImageRecord raw;
    // The record is read into raw before its kind and handle are checked; the checks and the
    // encoding below use that result.
    img::ImageStatus status = img::readRawImageRecord(image, raw);
    if (!status.ok())
        return errorFor(status);
    if (raw.colourSpaceKind != DYNAPDF_CS_KIND_INDEXED)
        return DYNAPDF_E_ARGUMENT;
    if (raw.colourSpaceHandle < 0 || size_t(raw.colourSpaceHandle) >= colorSpaces_.size())
        return DYNAPDF_E_HANDLE;
    if (!target() || pathOpen_)
        return DYNAPDF_E_STATE;
    if (placements_.size() >= size_t(INT32_MAX))
        return DYNAPDF_E_STATE;
    // The palette borrows the table's bytes instead of copying them, so colorSpaces_ must not
    // change until encodeRawImage has returned. A table of 48 bytes gives 16 entries.
    const std::vector<uint8_t>& table = colorSpaces_[size_t(raw.colourSpaceHandle)];
    img::IndexedPalette palette;
    palette.rgb = table.data();
    palette.entries = int32_t(table.size() / 3);
    const img::EncodeSettings settings = encodeSettings(w, h);
    img::EncodedImage encoded;
    status = img::encodeRawImage(raw, palette, settings, encoded);
    if (!status.ok())
        return errorFor(status);
    return placeImage(x, y, w, h, encoded);
}

int32_t Document::setColorMask(int32_t image, const int32_t* ranges, int32_t count) {
    if (!ranges || count <= 0 || count > 8 || count % 2 != 0)
        return DYNAPDF_E_ARGUMENT;
    if (image < 0 || size_t(image) >= placements_.size())
        return DYNAPDF_E_HANDLE;
    ImagePlacement& p = placements_[size_t(image)];
    const ImageObject current = imageObjects_[p.object];
    if (count != 2 * current.components)
        return DYNAPDF_E_ARGUMENT;
    const int32_t maxSample = (1 << current.bitsPerComponent) - 1;
    for (int32_t i = 0; i < count; i += 2)
        if (ranges[i] < 0 || ranges[i] > ranges[i + 1] || ranges[i + 1] > maxSample)
            return DYNAPDF_E_ARGUMENT;
    // A range of sample values masks what it says only while the samples are the source's
    // (an image of indexes, not resampled); and a mask of its own already replaces any range.
    if (current.components == 1 && !current.samplesAreIndexes)
        return DYNAPDF_E_STATE;
    if (!current.maskKey.empty() && current.maskKey[0] == 'm')
        return DYNAPDF_E_STATE;
    // The Do operator of the placement must still be in an open content stream, and not yet
    // in the spool, because earlier placements of the same data keep their own mask.
    ContentTarget* t = target();
    if (!t || t->serial != p.targetSerial || p.nameOffset < t->spooledBytes)
        return DYNAPDF_E_STATE;

    QPDFObjectHandle mask = QPDFObjectHandle::newArray();
    std::string maskKey = "k";
    for (int32_t i = 0; i < count; ++i) {
        mask.appendItem(QPDFObjectHandle::newInteger(ranges[i]));
        maskKey += ":" + std::to_string(ranges[i]);
    }
    size_t next = imageObjectFor(current.data, maskKey, mask, current.samplesAreIndexes, current.components,
                                 current.bitsPerComponent);
    if (next == p.object)
        return 0;
    const std::string& oldName = imageObjects_[p.object].resourceName;
    const std::string& newName = imageObjects_[next].resourceName;
    t->text.replace(p.nameOffset - size_t(t->spooledBytes), oldName.size(), newName);
    const ptrdiff_t shift = ptrdiff_t(newName.size()) - ptrdiff_t(oldName.size());
    bool oldStillUsed = false;
    for (size_t i = placements_.size(); i-- > 0 && placements_[i].targetSerial == t->serial;) {
        if (i == size_t(image))
            continue;
        if (placements_[i].nameOffset > p.nameOffset)
            placements_[i].nameOffset = size_t(ptrdiff_t(placements_[i].nameOffset) + shift);
        if (placements_[i].object == p.object)
            oldStillUsed = true;
    }
    if (!oldStillUsed)
        t->resources["/XObject"].erase(oldName);
    --imageObjects_[p.object].placements;
    ++imageObjects_[next].placements;
    p.object = next;
    t->use("/XObject", newName, imageObjects_[next].object);
    return 0;
}

} // namespace dynapdf
