// Global memory. Every block is recorded, so that a handle or pointer that is not a live block
// gets ERROR_INVALID_HANDLE instead of touching memory. A movable block's handle is a token of
// its own (never the data pointer), so that code mixing the two up fails as on Windows.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include "kv_internal.h"

namespace {

struct Block {
    void* data = nullptr;
    SIZE_T size = 0;
    UINT flags = 0; // GMEM_MOVEABLE, GMEM_DDESHARE, GMEM_DISCARDABLE as given
    UINT locks = 0; // lock count of a movable block
    bool movable = false;
};

// Blocks are found by handle (movable: the Block itself; fixed: the data pointer) and, for
// GlobalHandle, by data pointer.
struct Heap {
    std::mutex mutex;
    std::unordered_map<const void*, Block*> byHandle;
    std::unordered_map<const void*, Block*> byData;
};

Heap& TheHeap() {
    static Heap* heap = new Heap; // never destroyed: blocks may be freed during exit
    return *heap;
}

// Sizes beyond this are refused outright (no machine has them; the allocator would abort).
constexpr SIZE_T kMaxBlock = SIZE_T(1) << 40;

void* AllocData(SIZE_T bytes, bool zero) {
    SIZE_T n = bytes ? bytes : 1;
    return zero ? std::calloc(1, n) : std::malloc(n);
}

// The block of a handle; null, with ERROR_INVALID_HANDLE, when hMem is no live block.
Block* Find(Heap& h, HGLOBAL hMem) {
    auto it = h.byHandle.find(hMem);
    if (it == h.byHandle.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return it->second;
}

HGLOBAL HandleOf(Block* b) {
    return b->movable ? static_cast<HGLOBAL>(b) : b->data;
}

} // namespace

extern "C" HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
    return kvwin::Shielded<HGLOBAL>(HGLOBAL(nullptr), [&]() -> HGLOBAL {
        if (uFlags & ~UINT(GMEM_MOVEABLE | GMEM_NOCOMPACT | GMEM_NODISCARD | GMEM_ZEROINIT |
                           GMEM_DISCARDABLE | GMEM_NOT_BANKED | GMEM_DDESHARE | 0x4000 /* GMEM_NOTIFY */)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        if (dwBytes > kMaxBlock) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        Block* b = new (std::nothrow) Block;
        if (!b) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        b->movable = (uFlags & GMEM_MOVEABLE) != 0;
        b->flags = uFlags & (GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_DISCARDABLE);
        b->size = dwBytes;
        // A movable block of size 0 is allocated discarded: it has no memory until reallocated.
        if (!(b->movable && dwBytes == 0)) {
            b->data = AllocData(dwBytes, (uFlags & GMEM_ZEROINIT) != 0);
            if (!b->data) {
                delete b;
                SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                return nullptr;
            }
        }
        Heap& h = TheHeap();
        std::lock_guard<std::mutex> lock(h.mutex);
        h.byHandle[HandleOf(b)] = b;
        if (b->data)
            h.byData[b->data] = b;
        return HandleOf(b);
    });
}

extern "C" LPVOID WINAPI GlobalLock(HGLOBAL hMem) {
    Heap& h = TheHeap();
    std::lock_guard<std::mutex> lock(h.mutex);
    Block* b = Find(h, hMem);
    if (!b)
        return nullptr;
    if (!b->movable)
        return b->data;
    if (!b->data) {
        SetLastError(ERROR_DISCARDED);
        return nullptr;
    }
    if (b->locks < GMEM_LOCKCOUNT)
        ++b->locks;
    return b->data;
}

extern "C" BOOL WINAPI GlobalUnlock(HGLOBAL hMem) {
    Heap& h = TheHeap();
    std::lock_guard<std::mutex> lock(h.mutex);
    Block* b = Find(h, hMem);
    if (!b)
        return FALSE;
    if (!b->movable)
        return TRUE; // fixed memory is always locked
    if (b->locks == 0) {
        SetLastError(ERROR_NOT_LOCKED);
        return FALSE;
    }
    --b->locks;
    if (b->locks == 0) {
        SetLastError(NO_ERROR);
        return FALSE;
    }
    return TRUE;
}

extern "C" HGLOBAL WINAPI GlobalFree(HGLOBAL hMem) {
    if (!hMem)
        return nullptr;
    Heap& h = TheHeap();
    Block* b;
    {
        std::lock_guard<std::mutex> lock(h.mutex);
        b = Find(h, hMem);
        if (!b)
            return hMem;
        h.byHandle.erase(hMem);
        if (b->data)
            h.byData.erase(b->data);
    }
    std::free(b->data);
    delete b;
    return nullptr;
}

extern "C" SIZE_T WINAPI GlobalSize(HGLOBAL hMem) {
    Heap& h = TheHeap();
    std::lock_guard<std::mutex> lock(h.mutex);
    Block* b = Find(h, hMem);
    if (!b)
        return 0;
    return b->data ? b->size : 0;
}

extern "C" UINT WINAPI GlobalFlags(HGLOBAL hMem) {
    Heap& h = TheHeap();
    std::lock_guard<std::mutex> lock(h.mutex);
    Block* b = Find(h, hMem);
    if (!b)
        return 0x8000; // GMEM_INVALID_HANDLE
    UINT f = b->locks & GMEM_LOCKCOUNT;
    if (b->flags & GMEM_DISCARDABLE)
        f |= GMEM_DISCARDABLE;
    if (b->flags & GMEM_DDESHARE)
        f |= GMEM_DDESHARE;
    if (b->movable && !b->data)
        f |= 0x4000; // GMEM_DISCARDED
    return f;
}

extern "C" HGLOBAL WINAPI GlobalHandle(LPCVOID pMem) {
    Heap& h = TheHeap();
    std::lock_guard<std::mutex> lock(h.mutex);
    auto it = h.byData.find(pMem);
    if (it == h.byData.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return HandleOf(it->second);
}

extern "C" HGLOBAL WINAPI GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags) {
    return kvwin::Shielded<HGLOBAL>(HGLOBAL(nullptr), [&]() -> HGLOBAL {
        Heap& h = TheHeap();
        std::lock_guard<std::mutex> lock(h.mutex);
        Block* b = Find(h, hMem);
        if (!b)
            return nullptr;
        if (uFlags & GMEM_MODIFY) {
            // Only the attributes change; a fixed block does not become movable here.
            b->flags = (b->flags & ~UINT(GMEM_DISCARDABLE)) | (uFlags & GMEM_DISCARDABLE);
            return hMem;
        }
        if (dwBytes > kMaxBlock) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        // A fixed block may move only when the caller allows it with GMEM_MOVEABLE, and a locked
        // movable block never moves; realloc may move, so those cases only shrink in place.
        bool mayMove = b->movable ? b->locks == 0 : (uFlags & GMEM_MOVEABLE) != 0;
        if (!mayMove && b->data && dwBytes > b->size) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        if (b->movable && dwBytes == 0) {
            // Reallocating a movable block to 0 discards it; the handle stays valid.
            if (b->locks) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return nullptr;
            }
            if (b->data) {
                h.byData.erase(b->data);
                std::free(b->data);
            }
            b->data = nullptr;
            b->size = 0;
            return hMem;
        }
        if (!mayMove && b->data) {
            b->size = dwBytes; // shrink in place (the allocation keeps its old capacity)
            return hMem;
        }
        void* old = b->data;
        void* data = old ? std::realloc(old, dwBytes ? dwBytes : 1) : AllocData(dwBytes, false);
        if (!data) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        SIZE_T oldSize = old ? b->size : 0;
        if ((uFlags & GMEM_ZEROINIT) && dwBytes > oldSize)
            std::memset(static_cast<char*>(data) + oldSize, 0, dwBytes - oldSize);
        if (old)
            h.byData.erase(old);
        h.byData[data] = b;
        HGLOBAL oldHandle = HandleOf(b);
        b->data = data;
        b->size = dwBytes;
        if (!b->movable) {
            h.byHandle.erase(oldHandle);
            h.byHandle[data] = b;
        }
        return HandleOf(b);
    });
}
