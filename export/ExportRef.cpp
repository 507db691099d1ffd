#include "ExportRef.h"

#include "CExport.h"

#include <mutex>
#include <unordered_map>

namespace {

struct Registry {
    std::mutex lock;
    std::unordered_map<const CExport*, uint64_t> live;
    uint64_t next = 0;
};

Registry& TheRegistry() {
    // Made on first use by the first back end, so it is destroyed after every back end that a
    // program or module could still hold at exit; freed when the module unloads.
    static Registry registry;
    return registry;
}

} // namespace

namespace ExportLife {

std::atomic<uint64_t> deaths{0};

uint64_t Born(const CExport* backEnd) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    uint64_t serial = ++r.next;
    r.live[backEnd] = serial;
    return serial;
}

void Died(const CExport* backEnd) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.live.erase(backEnd);
    deaths.fetch_add(1, std::memory_order_release);
}

bool IsLive(const CExport* backEnd, uint64_t serial) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.live.find(backEnd);
    return it != r.live.end() && it->second == serial;
}

uint64_t SerialOf(const CExport* backEnd) {
    if (backEnd == nullptr)
        return 0;
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.live.find(backEnd);
    return it != r.live.end() ? it->second : 0;
}

} // namespace ExportLife

CExportHold::CExportHold(CExport* backEnd) : held_(backEnd) {
    if (held_ != nullptr)
        held_->AddRef();
}

CExportHold::~CExportHold() {
    if (held_ != nullptr)
        held_->Release();
}
