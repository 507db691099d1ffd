// Finished streams (page contents, pattern cells, image data) are moved out of memory into one
// temporary file as soon as they are complete, so that a document of many pages needs no more
// memory than its largest page. qpdf reads them back through SpoolProvider while the file is
// written.
#pragma once

#include <qpdf/QPDFObjectHandle.hh>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct libdeflate_compressor;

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
    // Safe to call from two threads at once.
    SpoolExtent append(const void* data, size_t size);
    // Makes the file now if it does not exist yet; throws as append does.
    void ensureOpen();
    // Reads size bytes at offset pos of the extent; throws on a short read.
    void read(const SpoolExtent& extent, uint64_t pos, void* out, size_t size) const;
    bool equals(const SpoolExtent& extent, const void* data, size_t size) const;

private:
    void open();
    std::mutex lock_; // appends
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
    void setExtent(const SpoolExtent& extent) { extent_ = extent; }
    const SpoolExtent& extent() const { return extent_; }

private:
    const Spool& spool_;
    SpoolExtent extent_;
    bool stripLayers_ = false;
};

// Makes zlib streams (level 6) with libdeflate, which is faster than zlib and makes smaller
// streams at the same level. One compressor serves all the streams of a document, so that its
// set-up is paid once; it is not safe to use from two threads at once.
class Deflater {
public:
    Deflater();
    ~Deflater();
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // The zlib stream of the bytes, replacing out. Throws std::bad_alloc when memory is short.
    void compress(const void* data, size_t size, std::string& out);

private:
    libdeflate_compressor* compressor_ = nullptr;
};

// Compresses finished content on threads of its own (kThreads, each with its compressor) and
// appends it to the spool, while the caller draws the next page: pages are independent, so
// their deflating need not hold up the drawing calls. A provider handed in gets its extent once its bytes are
// in the spool; drain() must return before any of them is read.
class ContentCompressor {
public:
    explicit ContentCompressor(Spool& spool) : spool_(spool) {}
    ~ContentCompressor(); // stops the threads; what is still queued is dropped
    ContentCompressor(const ContentCompressor&) = delete;
    ContentCompressor& operator=(const ContentCompressor&) = delete;

    // Queues the content; waits while kMaxQueuedBytes of it wait already, so that memory stays
    // bounded when the drawing outpaces the compression.
    void submit(std::string text, std::shared_ptr<SpoolProvider> provider);
    // Waits until everything queued is in the spool; rethrows the first failure.
    void drain();

    static constexpr size_t kMaxQueuedBytes = size_t(2) << 20;
    static constexpr int kThreads = 2;

private:
    struct Job {
        std::string text;
        std::shared_ptr<SpoolProvider> provider;
    };
    void run();

    Spool& spool_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;
    size_t queuedBytes_ = 0;
    int busy_ = 0; // threads compressing a job
    bool stop_ = false;
    std::exception_ptr error_;
    std::vector<std::thread> threads_;
};

// The image pipeline's compressor (img::DeflateFunction) on libdeflate (level 4), with a
// compressor of its own per call, so that documents on several threads may encode images at
// once.
bool deflateImageData(const uint8_t* data, size_t size, std::vector<uint8_t>& out, std::string& error);
// Removes the lines "/OC /name BDC" and "EMC" from content text written by ContentTarget.
std::string stripLayerMarks(const std::string& content);

} // namespace dynapdf
