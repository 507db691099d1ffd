#include "spool.h"

#include <qpdf/Pipeline.hh>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <libdeflate.h>
#include <new>
#include <stdexcept>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace dynapdf {

Spool::~Spool() {
    if (fd_ >= 0)
        ::close(fd_);
}

void Spool::open() {
    const char* dir = std::getenv("TMPDIR");
    std::string path = (dir && *dir) ? dir : "/tmp";
    path += "/dynapdf-spool-XXXXXX";
    // mkstemp overwrites the X characters in place, so it needs a writable, zero-terminated copy
    // of the path.
    std::vector<char> name(path.begin(), path.end());
    name.push_back(0);
    // mkstemp creates the file exclusively with mode 0600; unlinking it at once means it is
    // gone when the process ends, whatever happens to the instance.
    int fd = ::mkstemp(name.data());
    if (fd < 0)
        throw std::runtime_error(std::string("cannot create spool file: ") + std::strerror(errno));
    ::unlink(name.data());
    fd_ = fd;
}

void Spool::ensureOpen() {
    std::lock_guard<std::mutex> hold(lock_);
    if (fd_ < 0)
        open();
}

SpoolExtent Spool::append(const void* data, size_t size) {
    std::lock_guard<std::mutex> hold(lock_);
    if (fd_ < 0)
        open();
    SpoolExtent extent{end_, size};
    const char* p = static_cast<const char*>(data);
    size_t left = size;
    uint64_t pos = end_;
    while (left > 0) {
        ssize_t n = ::pwrite(fd_, p, left, static_cast<off_t>(pos));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::runtime_error(std::string("cannot write spool file: ") + std::strerror(errno));
        p += n;
        left -= size_t(n);
        pos += uint64_t(n);
    }
    end_ = pos;
    return extent;
}

void Spool::read(const SpoolExtent& extent, uint64_t pos, void* out, size_t size) const {
    // The order avoids unsigned wrap-around: length - pos is computed only once pos is known not
    // to exceed length. For length 10 and pos 8, a size of 3 is refused because only 2 bytes
    // remain.
    if (pos > extent.length || size > extent.length - pos || (size > 0 && fd_ < 0))
        throw std::runtime_error("spool read outside its extent");
    char* p = static_cast<char*>(out);
    uint64_t at = extent.offset + pos;
    while (size > 0) {
        ssize_t n = ::pread(fd_, p, size, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the end of the file, which is an error here because the extent promised more
        // bytes; without this test the loop would not end.
        if (n <= 0)
            throw std::runtime_error("cannot read spool file");
        p += n;
        size -= size_t(n);
        at += uint64_t(n);
    }
}

// Compares lengths first, which settles many cases without touching the file, then works in 64 KiB
// pieces: 150000 bytes are read as 65536, 65536 and 18928.
bool Spool::equals(const SpoolExtent& extent, const void* data, size_t size) const {
    if (extent.length != size)
        return false;
    std::vector<char> chunk(64 * 1024);
    const char* p = static_cast<const char*>(data);
    for (uint64_t pos = 0; pos < size;) {
        size_t n = size_t(std::min<uint64_t>(chunk.size(), size - pos));
        read(extent, pos, chunk.data(), n);
        if (std::memcmp(chunk.data(), p + pos, n) != 0)
            return false;
        pos += n;
    }
    return true;
}

namespace {

std::string inflateBytes(const std::string& in) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        throw std::runtime_error("inflateInit failed");
    std::string out;
    char buf[64 * 1024];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = uInt(in.size());
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        // Input that ends too early also arrives here: zlib returns Z_BUF_ERROR when it can make
        // no progress, so the loop cannot spin on truncated data.
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&z);
            throw std::runtime_error("spooled content is damaged");
        }
        out.append(buf, sizeof buf - z.avail_out);
    }
    inflateEnd(&z);
    return out;
}

} // namespace

Deflater::Deflater() : compressor_(libdeflate_alloc_compressor(6)) {
    if (!compressor_)
        throw std::bad_alloc();
}

Deflater::~Deflater() {
    libdeflate_free_compressor(compressor_);
}

void Deflater::compress(const void* data, size_t size, std::string& out) {
    out.resize(libdeflate_zlib_compress_bound(compressor_, size));
    size_t n = libdeflate_zlib_compress(compressor_, data, size, out.data(), out.size());
    if (n == 0) // cannot happen with the bound's room, but never keep a partial stream
        throw std::runtime_error("compression failed");
    out.resize(n);
}

ContentCompressor::~ContentCompressor() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

void ContentCompressor::submit(std::string text, std::shared_ptr<SpoolProvider> provider) {
    std::unique_lock<std::mutex> hold(lock_);
    if (error_)
        std::rethrow_exception(error_);
    while (threads_.size() < size_t(kThreads))
        threads_.emplace_back([this] { run(); });
    changed_.wait(hold, [this] { return queuedBytes_ < kMaxQueuedBytes || (jobs_.empty() && busy_ == 0); });
    queuedBytes_ += text.size();
    jobs_.push_back({std::move(text), std::move(provider)});
    changed_.notify_all();
}

void ContentCompressor::drain() {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] { return jobs_.empty() && busy_ == 0; });
    if (error_)
        std::rethrow_exception(error_);
}

void ContentCompressor::run() {
    Deflater deflater;
    std::string packed;
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        changed_.wait(hold, [this] { return stop_ || !jobs_.empty(); });
        if (stop_)
            return;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        ++busy_;
        const bool failed = error_ != nullptr;
        hold.unlock();
        std::exception_ptr failure;
        if (!failed) { // after a failure the document cannot be written: skip the work
            try {
                deflater.compress(job.text.data(), job.text.size(), packed);
                job.provider->setExtent(spool_.append(packed.data(), packed.size()));
            } catch (...) {
                failure = std::current_exception();
            }
        }
        const size_t size = job.text.size();
        job = Job();
        hold.lock();
        if (failure && !error_)
            error_ = failure;
        queuedBytes_ -= size;
        --busy_;
        changed_.notify_all();
    }
}

bool deflateImageData(const uint8_t* data, size_t size, std::vector<uint8_t>& out, std::string& error) {
    // Level 4: on scans and photographs half the time of level 6 for 2 to 3 percent more bytes.
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(4);
    if (!compressor)
        throw std::bad_alloc();
    out.resize(libdeflate_zlib_compress_bound(compressor, size));
    const size_t n = libdeflate_zlib_compress(compressor, data, size, out.data(), out.size());
    libdeflate_free_compressor(compressor);
    if (n == 0) {
        error = "libdeflate: compression failed";
        return false;
    }
    out.resize(n);
    return true;
}

// Works line by line and drops a mark only if it fills its line: "/OC /L1 BDC", "q", "EMC" on
// three lines leaves just "q". Kept lines retain their line breaks, and a last line without one is
// handled too.
std::string stripLayerMarks(const std::string& content) {
    std::string out;
    out.reserve(content.size());
    size_t pos = 0;
    while (pos < content.size()) {
        size_t eol = content.find('\n', pos);
        size_t end = eol == std::string::npos ? content.size() : eol + 1;
        std::string_view line(content.data() + pos, end - pos);
        std::string_view body = line;
        if (!body.empty() && body.back() == '\n')
            body.remove_suffix(1);
        bool mark = body == "EMC" || (body.starts_with("/OC /") && body.ends_with(" BDC"));
        if (!mark)
            out.append(line);
        pos = end;
    }
    return out;
}

void SpoolProvider::provideStreamData(QPDFObjGen const&, Pipeline* pipeline) {
    if (stripLayers_) {
        std::string raw(extent_.length, '\0');
        spool_.read(extent_, 0, raw.data(), raw.size());
        std::string plain = stripLayerMarks(inflateBytes(raw));
        std::string packed;
        Deflater().compress(plain.data(), plain.size(), packed);
        pipeline->write(reinterpret_cast<const unsigned char*>(packed.data()), packed.size());
    } else {
        std::vector<unsigned char> chunk(64 * 1024);
        for (uint64_t pos = 0; pos < extent_.length;) {
            size_t n = size_t(std::min<uint64_t>(chunk.size(), extent_.length - pos));
            spool_.read(extent_, pos, chunk.data(), n);
            pipeline->write(chunk.data(), n);
            pos += n;
        }
    }
    pipeline->finish();
}

} // namespace dynapdf
