// A receiver's pointer to the document's back end.
//
// The filter object owns the back end from CreateDocument to CloseDocument, while the host may
// hold a receiver longer and, by mistake, go on calling it. A receiver therefore never keeps a
// bare CExport*: it keeps a CExportRef, which reads as null once that back end is destroyed, so
// the receiver draws nothing instead of touching a deleted object. A new back end at the same
// address is told apart by the serial number each back end gets when it is made.
#pragma once

#include <cstdint>

class CExport;

namespace ExportLife {
// Called by CExport's constructor and destructor.
uint64_t Born(const CExport* backEnd);
void Died(const CExport* backEnd);
// True while the back end made with this serial number exists.
bool IsLive(const CExport* backEnd, uint64_t serial);
uint64_t SerialOf(const CExport* backEnd);
} // namespace ExportLife

class CExportRef {
public:
    CExportRef() = default;
    CExportRef(CExport* backEnd) : ptr_(backEnd), serial_(ExportLife::SerialOf(backEnd)) {}
    CExportRef& operator=(CExport* backEnd) {
        ptr_ = backEnd;
        serial_ = ExportLife::SerialOf(backEnd);
        return *this;
    }

    CExport* get() const { return ptr_ != nullptr && ExportLife::IsLive(ptr_, serial_) ? ptr_ : nullptr; }
    operator CExport*() const { return get(); }
    CExport* operator->() const { return get(); }

private:
    CExport* ptr_ = nullptr;
    uint64_t serial_ = 0;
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
