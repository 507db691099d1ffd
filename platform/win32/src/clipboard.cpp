// The clipboard, headless: a store of the process that holds one global memory handle per
// format. It is open for one window (or for no window, hWndNewOwner NULL) on one thread at a
// time; the data handles it holds belong to it and are freed when they are replaced or emptied.
#include <map>
#include <mutex>
#include <thread>
#include "kv_internal.h"

namespace {

struct Clipboard {
    std::mutex mutex;
    bool open = false;
    HWND openedBy = nullptr;
    std::thread::id thread;
    std::map<UINT, HANDLE> data;
};

Clipboard& TheClipboard() {
    static Clipboard* clipboard = new Clipboard; // never destroyed: handles outlive static exit
    return *clipboard;
}

// Whether the calling thread has the clipboard open (with the lock held).
bool OpenedByCaller(const Clipboard& c) {
    return c.open && c.thread == std::this_thread::get_id();
}

} // namespace

extern "C" BOOL WINAPI OpenClipboard(HWND hWndNewOwner) {
    return kvwin::Shielded<BOOL>(BOOL(FALSE), [&]() -> BOOL {
        Clipboard& c = TheClipboard();
        std::lock_guard<std::mutex> lock(c.mutex);
        if (c.open) {
            // The window that has it open may open it again; anyone else waits for it.
            if (OpenedByCaller(c) && c.openedBy == hWndNewOwner)
                return TRUE;
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        c.open = true;
        c.openedBy = hWndNewOwner;
        c.thread = std::this_thread::get_id();
        return TRUE;
    });
}

extern "C" BOOL WINAPI CloseClipboard(void) {
    Clipboard& c = TheClipboard();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (!OpenedByCaller(c)) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return FALSE;
    }
    c.open = false;
    c.openedBy = nullptr;
    c.thread = std::thread::id();
    return TRUE;
}

extern "C" BOOL WINAPI EmptyClipboard(void) {
    Clipboard& c = TheClipboard();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (!OpenedByCaller(c)) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return FALSE;
    }
    for (auto& [format, handle] : c.data)
        GlobalFree(handle);
    c.data.clear();
    return TRUE;
}

extern "C" HANDLE WINAPI SetClipboardData(UINT uFormat, HANDLE hMem) {
    return kvwin::Shielded<HANDLE>(HANDLE(nullptr), [&]() -> HANDLE {
        Clipboard& c = TheClipboard();
        std::lock_guard<std::mutex> lock(c.mutex);
        if (!OpenedByCaller(c)) {
            SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
            return nullptr;
        }
        if (uFormat == 0 || !hMem) {
            // Delayed rendering (a null handle) needs a window procedure to ask: not supported.
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        if (GlobalFlags(hMem) == GMEM_INVALID_HANDLE) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        auto it = c.data.find(uFormat);
        if (it != c.data.end()) {
            if (it->second != hMem)
                GlobalFree(it->second);
            it->second = hMem;
        } else {
            c.data.emplace(uFormat, hMem);
        }
        return hMem;
    });
}

extern "C" HANDLE WINAPI GetClipboardData(UINT uFormat) {
    Clipboard& c = TheClipboard();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (!OpenedByCaller(c)) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return nullptr;
    }
    auto it = c.data.find(uFormat);
    if (it == c.data.end()) {
        SetLastError(ERROR_SUCCESS);
        return nullptr;
    }
    return it->second;
}
