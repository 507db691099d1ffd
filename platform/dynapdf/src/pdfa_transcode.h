// PDF/A-1 (PDF 1.4) has no JPXDecode. Images are encoded when they are placed, before the
// document's version is known, so a document that asked for JPEG 2000 and is then declared
// PDF/A-1 has its JPEG 2000 image data rewritten as Flate when the file is written.
#pragma once

#include "document.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace dynapdf {

// Image data that cannot be rewritten (it does not decode, or not to what its dictionary
// says). The document must then not be written: an image cannot be left out silently.
class TranscodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct FlateSamples {
    std::vector<uint8_t> data; // zlib stream of PNG-predicted rows (/Predictor 15)
    int32_t colors = 0;
    int32_t columns = 0;
};

// Decodes a JPEG 2000 file (JP2, or a bare codestream) that must hold `components` unsigned
// 8-bit components of width x height at full resolution, and deflates its samples. Throws
// TranscodeError when it does not; std::bad_alloc when memory runs out.
FlateSamples jpxToFlate(const uint8_t* jpx, size_t size, int32_t width, int32_t height, int32_t components);

// Rewrites every stored image data whose filter is JPXDecode as Flate, one image at a time
// (read from the spool, decoded, deflated and appended to the spool again), and points every
// image XObject made from it at the new data; all other keys of the dictionaries stay, /Mask
// included. Data stored once stays stored once. Returns how many were rewritten.
size_t transcodeJpxImages(Spool& spool, std::vector<ImageData>& data, std::vector<ImageObject>& objects);

} // namespace dynapdf
