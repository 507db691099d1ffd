// Finished streams (page contents, pattern cells, image data) are moved out of memory into one
// temporary file as soon as they are complete, so that a document of many pages needs no more
// memory than its largest page. qpdf reads them back through SpoolProvider while the file is
// written.
#pragma once

#include <qpdf/QPDFObjectHandle.hh>

#include <cstddef>
#include <cstdint>
#include <string>

namespace dynapdf {

struct SpoolExtent {
    uint64_t offset = 0;
    uint64_t length = 0;
};

class Spool {
public:
    Spool() = default;
    ~Spool();
    Spool(const Spool&) = delete;
    Spool& operator=(const Spool&) = delete;

    // Appends the bytes; throws std::runtime_error when the file cannot be made or written.
    SpoolExtent append(const void* data, size_t size);
    // Reads size bytes at offset pos of the extent; throws on a short read.
    void read(const SpoolExtent& extent, uint64_t pos, void* out, size_t size) const;
    bool equals(const SpoolExtent& extent, const void* data, size_t size) const;

private:
    void open();
    int fd_ = -1;
    uint64_t end_ = 0;
};

// Feeds a spooled extent to qpdf. With stripLayers the extent is a Flate stream of our
// content, which is inflated, cleared of its optional-content marks (for PDF/A-1, which has no
// optional content) and deflated again on the way out.
class SpoolProvider : public QPDFObjectHandle::StreamDataProvider {
public:
    SpoolProvider(const Spool& spool, SpoolExtent extent)
        : StreamDataProvider(false), spool_(spool), extent_(extent) {}
    void provideStreamData(QPDFObjGen const& og, Pipeline* pipeline) override;
    void setStripLayers(bool strip) { stripLayers_ = strip; }
    const SpoolExtent& extent() const { return extent_; }

private:
    const Spool& spool_;
    SpoolExtent extent_;
    bool stripLayers_ = false;
};

// zlib stream of the bytes (level 6). Throws std::runtime_error on a zlib failure.
std::string deflateBytes(const void* data, size_t size);
// Removes the lines "/OC /name BDC" and "EMC" from content text written by ContentTarget.
std::string stripLayerMarks(const std::string& content);

} // namespace dynapdf
