#include "ClipboardUtil.h"

#include <cstring>

BOOL CopyTextToClipboard(HWND window, const char* text) {
    if (text == nullptr) {
        return FALSE;
    }
    if (window == nullptr) {
        window = GetActiveWindow();
    }
    if (!OpenClipboard(window)) {
        return FALSE;
    }
    const size_t size = std::strlen(text) + 1;
    // The clipboard owns the block once it has it, so it is movable and shareable as the
    // clipboard asks.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, size);
    if (block == nullptr) {
        CloseClipboard();
        return FALSE;
    }
    void* data = GlobalLock(block);
    if (data == nullptr) {
        GlobalFree(block);
        CloseClipboard();
        return FALSE;
    }
    std::memcpy(data, text, size);
    GlobalUnlock(block);
    if (SetClipboardData(CF_TEXT, block) == nullptr) {
        // Refused: the block is still ours.
        GlobalFree(block);
        CloseClipboard();
        return FALSE;
    }
    CloseClipboard();
    return TRUE;
}
