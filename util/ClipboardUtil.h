// Putting text on the clipboard.
#pragma once

#include <windows.h>

// Puts an ANSI text on the clipboard as CF_TEXT for window (NULL: the active window), without
// emptying the clipboard first, so the formats already on it stay. FALSE when the clipboard cannot be opened,
// the block cannot be allocated, the clipboard refuses it (the block is then freed) or the text is null.
BOOL CopyTextToClipboard(HWND window, const char* text);
