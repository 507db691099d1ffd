// The other side of the headless windows: what a user's actions would send to a dialog, and what
// the layer recorded of the calls that on Windows would show something (MessageBox, WinHelp).
// For programs that drive a user interface without a user, such as tests.
#pragma once

#include "windows.h"

#include <string>
#include <vector>

// One MessageBox call; texts in UTF-8.
struct KvMessageBoxRecord {
    HWND owner = nullptr;
    std::string text;
    std::string caption;
    UINT type = 0;
};

// One WinHelp call; the file name as given (ANSI code page).
struct KvWinHelpRecord {
    HWND window = nullptr;
    std::string file;
    UINT command = 0;
    ULONG_PTR data = 0;
};

// The calls recorded since the last take, oldest first; taking empties the record.
std::vector<KvMessageBoxRecord> KvTakeMessageBoxes();
std::vector<KvWinHelpRecord> KvTakeWinHelpCalls();

// A click on button id of a dialog, as BM_CLICK gives it: an automatic check box or radio button
// changes its state, then the dialog receives WM_COMMAND with BN_CLICKED. FALSE when there is no
// such control, it is no button or it is disabled.
BOOL KvUserClick(HWND hDlg, int id);

// The user picks item index of combo box id from its list: the selection moves there and the
// dialog receives WM_COMMAND with CBN_SELCHANGE (as a choice with the arrow keys sends). FALSE
// when there is no such combo box, it is disabled or the index is not an item's.
BOOL KvUserSelect(HWND hDlg, int id, int index);

// The user types text into the edit field of combo box id (CBS_SIMPLE or CBS_DROPDOWN): the text
// changes, the selection goes, and the dialog receives CBN_EDITUPDATE and CBN_EDITCHANGE. A drop-
// down list has no edit field: FALSE, as for a missing or disabled control.
BOOL KvUserType(HWND hDlg, int id, const char* utf8);
