// A shared library with a module object of its own, built twice (KV_PROBE_NAME A and B): each
// library must get its own _Module, even when both are loaded into one process.
#include <atlbase.h>

CComModule _Module;

#define KV_PROBE_CONCAT2(a, b) a##b
#define KV_PROBE_CONCAT(a, b) KV_PROBE_CONCAT2(a, b)

extern "C" __attribute__((visibility("default"))) void* KV_PROBE_CONCAT(KvAtlProbeModule, KV_PROBE_NAME)() {
    return &_Module;
}
extern "C" __attribute__((visibility("default"))) LONG KV_PROBE_CONCAT(KvAtlProbeLock, KV_PROBE_NAME)() {
    return _Module.Lock();
}
extern "C" __attribute__((visibility("default"))) LONG KV_PROBE_CONCAT(KvAtlProbeUnlock, KV_PROBE_NAME)() {
    return _Module.Unlock();
}
