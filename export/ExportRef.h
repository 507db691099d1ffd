// A receiver's pointer to the document's back end.
//
// The filter object owns the back end from CreateDocument to CloseDocument, while the host may
// hold a receiver longer and, by mistake, go on calling it. A receiver therefore never keeps a
// bare CExport*: it keeps a CExportRef, which reads as null once that back end is destroyed, so
// the receiver draws nothing instead of touching a deleted object. A new back end at the same
// address is told apart by the serial number each back end gets when it is made.
#pragma once

#include <atomic>
#include <cstdint>

class CExport;

namespace ExportLife {
// Called by CExport's constructor and destructor.
uint64_t Born(const CExport* backEnd);
void Died(const CExport* backEnd);
// True while the back end made with this serial number exists.
bool IsLive(const CExport* backEnd, uint64_t serial);
uint64_t SerialOf(const CExport* backEnd);
// How many back ends have been destroyed so far: a back end found live stays live while this
// count has not moved, which spares the registry's lock on every drawing call.
extern std::atomic<uint64_t> deaths;
} // namespace ExportLife

class CExportRef {
public:
    CExportRef() = default;
    CExportRef(CExport* backEnd) : ptr_(backEnd), serial_(ExportLife::SerialOf(backEnd)) {}
    CExportRef(const CExportRef& o) : ptr_(o.ptr_), serial_(o.serial_) {}
    CExportRef& operator=(const CExportRef& o) {
        ptr_ = o.ptr_;
        serial_ = o.serial_;
        checked_.store(kUnchecked, std::memory_order_relaxed);
        return *this;
    }
    CExportRef& operator=(CExport* backEnd) {
        ptr_ = backEnd;
        serial_ = ExportLife::SerialOf(backEnd);
        checked_.store(kUnchecked, std::memory_order_relaxed);
        return *this;
    }

    CExport* get() const {
        if (ptr_ == nullptr)
            return nullptr;
        const uint64_t deaths = ExportLife::deaths.load(std::memory_order_acquire);
        if (checked_.load(std::memory_order_relaxed) == deaths)
            return ptr_;
        if (!ExportLife::IsLive(ptr_, serial_))
            return nullptr;
        checked_.store(deaths, std::memory_order_relaxed);
        return ptr_;
    }
    operator CExport*() const { return get(); }
    CExport* operator->() const { return get(); }

private:
    static constexpr uint64_t kUnchecked = ~uint64_t(0);
    CExport* ptr_ = nullptr;
    uint64_t serial_ = 0;
    mutable std::atomic<uint64_t> checked_{kUnchecked}; // the death count when last found live
};

// A counted reference to the back end for the length of one receiver call. Every receiver call
// that calls back into the host and then goes on drawing takes one: when the host closes the
// document from inside the call, the back end ends its document (and draws nothing more) but
// stays a valid object until the call returns.
class CExportHold {
public:
    explicit CExportHold(CExport* backEnd);
    ~CExportHold();
    CExportHold(const CExportHold&) = delete;
    CExportHold& operator=(const CExportHold&) = delete;

private:
    CExport* held_;
};
