// The USER32 subset: integer resources, the standard resource types, string resources, and
// headless windows: dialogs built from a dialog template (DLGTEMPLATE or DLGTEMPLATEEX) with the
// standard controls (buttons, check boxes, group boxes, combo boxes, statics, edits) and their
// messages, all objects in memory. Nothing is drawn and no input arrives by itself: a program (or
// a test, through kvuser.h) sends the messages that a user's actions would cause. Windows belong
// to the process; they are meant to be used from one (the user-interface) thread.
//
// The clipboard is a store of the process: one global memory handle per format, owned by the
// store; it is open for one window on one thread at a time.
//
// Windows. window.cpp keeps windows as objects in memory: dialogs made from dialog templates and
// their standard controls. Nothing is drawn and no input arrives by itself: a window's state
// (text, check state, list items and selection, position, visibility, enabled state, window
// data) is what messages and functions set, and what a user would do is sent through kvuser.h.
// There is no message queue: SendMessage calls the receiver at once. Handles are numbers handed
// out once (never pointers, never reused), so a destroyed window's handle stays invalid
// (ERROR_INVALID_WINDOW_HANDLE). The table of windows is locked, but no lock is held while a
// dialog procedure runs, and a window receiving a message is kept alive by a shared reference,
// so a procedure may destroy windows, its own included. Windows belong to the process and are
// meant for one (user-interface) thread. user.cpp holds GetActiveWindow, which answers NULL.
//
// - Dialogs: CreateDialogParamA/W read resource RT_DIALOG of a module (NULL: the program),
//   bounded by the resource's size; CreateDialogIndirectParamA/W read a template in memory as
//   far as it describes itself. Both template forms are read, DLGTEMPLATE and DLGTEMPLATEEX
//   (version 1, signature 0xFFFF: help ids, 32-bit item ids): menu, class, title and font of
//   the header (menu and font are skipped), then each item on a 4-byte boundary with its class
//   (an atom or a name), title and creation data (skipped). The dialog class must be the
//   standard one and the item classes Button, Edit, Static or ComboBox (atoms 0x80, 0x81,
//   0x82, 0x85, or the names without regard to case), else ERROR_CANNOT_FIND_WND_CLASS; a
//   missing or malformed template gives ERROR_INVALID_PARAMETER (from a resource also the
//   FindResource errors), a WS_CHILD dialog without a parent ERROR_TLW_WITH_WSCHILD, a parent
//   that is no window ERROR_INVALID_WINDOW_HANDLE. The dialog is a child of its parent when
//   its style has WS_CHILD, else owned by it. The controls are made in template order with
//   WS_CHILD added (a combo box starts with no items and an empty text); then WM_INITDIALOG
//   goes to the dialog procedure with the first enabled tab stop and the init parameter. A
//   dialog that destroys itself in WM_INITDIALOG is not returned (NULL).
// - Dialog units: positions and sizes are mapped with the fixed base units of
//   GetDialogBaseUnits, 6 × 13 pixels (8-point text at 96 dpi), whatever font the template
//   names: x and widths × 6 / 4, y and heights × 13 / 8, rounded; MapDialogRect maps the same
//   way. A window's rectangle is kept in its parent's coordinates; GetWindowRect adds the
//   parents' offsets, GetClientRect is the window's size (there is no frame).
// - Messages: a non-zero answer of the dialog procedure means handled, and the message's
//   result is then DWLP_MSGRESULT, except for WM_INITDIALOG and the WM_CTLCOLOR...-like
//   messages, whose answer is the result. What the procedure leaves goes to DefDlgProc, which
//   keeps the dialog's text (WM_SETTEXT, WM_GETTEXT, WM_GETTEXTLENGTH) and answers 0 to the
//   rest. SetWindowLongPtr of GWL_STYLE or GWL_EXSTYLE sends WM_STYLECHANGING (whose handler
//   may change the new style) and WM_STYLECHANGED; GWLP_ID and GWLP_USERDATA exist for every
//   window, DWLP_MSGRESULT, DWLP_DLGPROC and DWLP_USER for dialogs only (else
//   ERROR_INVALID_INDEX). MoveWindow sends WM_MOVE and WM_SIZE. DestroyWindow sends
//   WM_DESTROY, destroys the windows the window parents or owns (depth first, in creation
//   order), then sends WM_NCDESTROY. IsDialogMessage hands a message addressed to the dialog
//   or one of its descendants to that window and answers TRUE, anything else FALSE.
// - Controls notify their dialog with WM_COMMAND. Buttons act by style: an automatic check box
//   toggles on BM_CLICK, an automatic 3-state one goes unchecked → checked → indeterminate, an
//   automatic radio button is checked and clears the other automatic radio buttons of its
//   WS_GROUP group; BM_GETCHECK/BM_SETCHECK work on the kinds with a check; BM_CLICK on any
//   enabled button, a group box too, sends BN_CLICKED. Combo boxes keep items and a selection:
//   CB_ADDSTRING (at its sorted place, case ignored, with CBS_SORT), CB_INSERTSTRING,
//   CB_DELETESTRING, CB_RESETCONTENT, CB_GETCOUNT, CB_GETCURSEL, CB_SETCURSEL (an index
//   outside the list clears the selection and answers CB_ERR), CB_GETLBTEXT, CB_GETLBTEXTLEN;
//   the text is the selected item's, and WM_SETTEXT on a drop-down list selects the first item
//   of that text (case ignored) or answers CB_ERR. An edit keeps its text and sends EN_CHANGE
//   on every WM_SETTEXT; a static keeps its text. Texts are UTF-16; the A forms convert from
//   and to Windows-1252.
// - GetDlgItem gives the first control with the id (ERROR_CONTROL_ID_NOT_FOUND).
//   GetDlgItemText empties the buffer first. GetDlgItemInt takes leading spaces, a "-" when
//   signed, then digits and nothing after them, within the type's range; anything else gives 0
//   with *lpTranslated FALSE.
// - MessageBoxA/W shows nothing: it records owner, text and caption (in UTF-8) and type,
//   prints "MessageBox [caption]: text" on standard error, and answers as if the first button
//   were pressed (IDOK for MB_OK and MB_OKCANCEL, IDYES for MB_YESNO and MB_YESNOCANCEL); a
//   null caption is "Error"; an owner that is no window fails (0) and records nothing.
//   WinHelpA records window, file, command and data and answers TRUE.
// - The user's side (kvuser.h): KvUserClick(hDlg, id) clicks an enabled button as BM_CLICK
//   does; KvUserSelect(hDlg, id, index) moves a combo box's selection to an existing item and
//   sends CBN_SELCHANGE; KvUserType(hDlg, id, utf8) types into the edit field of a simple or
//   drop-down combo box (a drop-down list has none), dropping the selection, and sends
//   CBN_EDITUPDATE and CBN_EDITCHANGE; each answers FALSE for a missing, disabled or
//   unsuitable control. KvTakeMessageBoxes and KvTakeWinHelpCalls hand out the calls recorded
//   since the last take, oldest first, and empty the record.
#pragma once

#include "windef.h"
#include "winerror.h"

#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)
#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
#define MAKEINTRESOURCEW(i) ((LPWSTR)((ULONG_PTR)((WORD)(i))))
#ifdef UNICODE
#define MAKEINTRESOURCE MAKEINTRESOURCEW
#else
#define MAKEINTRESOURCE MAKEINTRESOURCEA
#endif

#define RT_CURSOR MAKEINTRESOURCE(1)
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_MENU MAKEINTRESOURCE(4)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_FONTDIR MAKEINTRESOURCE(7)
#define RT_FONT MAKEINTRESOURCE(8)
#define RT_ACCELERATOR MAKEINTRESOURCE(9)
#define RT_RCDATA MAKEINTRESOURCE(10)
#define RT_MESSAGETABLE MAKEINTRESOURCE(11)
#define RT_GROUP_CURSOR MAKEINTRESOURCE(12)
#define RT_GROUP_ICON MAKEINTRESOURCE(14)
#define RT_VERSION MAKEINTRESOURCE(16)
#define RT_DLGINCLUDE MAKEINTRESOURCE(17)
#define RT_PLUGPLAY MAKEINTRESOURCE(19)
#define RT_VXD MAKEINTRESOURCE(20)
#define RT_ANICURSOR MAKEINTRESOURCE(21)
#define RT_ANIICON MAKEINTRESOURCE(22)
#define RT_HTML MAKEINTRESOURCE(23)
#define RT_MANIFEST MAKEINTRESOURCE(24)

// Show commands of ShowWindow, WinExec and ShellExecute.
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

// Standard clipboard formats.
#define CF_TEXT 1
#define CF_BITMAP 2
#define CF_OEMTEXT 7
#define CF_DIB 8
#define CF_UNICODETEXT 13

// Window messages.
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_CLOSE 0x0010
#define WM_SHOWWINDOW 0x0018
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_STYLECHANGING 0x007C
#define WM_STYLECHANGED 0x007D
#define WM_NCDESTROY 0x0082
#define WM_GETDLGCODE 0x0087
#define WM_KEYFIRST 0x0100
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_KEYLAST 0x0109
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_MOUSEFIRST 0x0200
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_MOUSEWHEEL 0x020A
#define WM_MOUSELAST 0x020D
#define WM_USER 0x0400

// Window styles.
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
#define WS_EX_DLGMODALFRAME 0x00000001L
#define WS_EX_NOPARENTNOTIFY 0x00000004L
#define WS_EX_CONTROLPARENT 0x00010000L

// Dialog styles.
#define DS_ABSALIGN 0x01L
#define DS_SYSMODAL 0x02L
#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L
#define DS_CONTROL 0x0400L
#define DS_CENTER 0x0800L

// Button styles, messages, states and notifications.
#define BS_PUSHBUTTON 0x00000000L
#define BS_DEFPUSHBUTTON 0x00000001L
#define BS_CHECKBOX 0x00000002L
#define BS_AUTOCHECKBOX 0x00000003L
#define BS_RADIOBUTTON 0x00000004L
#define BS_3STATE 0x00000005L
#define BS_AUTO3STATE 0x00000006L
#define BS_GROUPBOX 0x00000007L
#define BS_AUTORADIOBUTTON 0x00000009L
#define BS_TYPEMASK 0x0000000FL
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BM_CLICK 0x00F5
#define BST_UNCHECKED 0x0000
#define BST_CHECKED 0x0001
#define BST_INDETERMINATE 0x0002
#define BN_CLICKED 0

// Combo box styles, messages, results and notifications.
#define CBS_SIMPLE 0x0001L
#define CBS_DROPDOWN 0x0002L
#define CBS_DROPDOWNLIST 0x0003L
#define CBS_AUTOHSCROLL 0x0040L
#define CBS_SORT 0x0100L
#define CBS_HASSTRINGS 0x0200L
#define CB_ERR (-1)
#define CB_ERRSPACE (-2)
#define CB_ADDSTRING 0x0143
#define CB_DELETESTRING 0x0144
#define CB_GETCOUNT 0x0146
#define CB_GETCURSEL 0x0147
#define CB_GETLBTEXT 0x0148
#define CB_GETLBTEXTLEN 0x0149
#define CB_INSERTSTRING 0x014A
#define CB_RESETCONTENT 0x014B
#define CB_SETCURSEL 0x014E
#define CBN_ERRSPACE (-1)
#define CBN_SELCHANGE 1
#define CBN_DBLCLK 2
#define CBN_SETFOCUS 3
#define CBN_KILLFOCUS 4
#define CBN_EDITCHANGE 5
#define CBN_EDITUPDATE 6
#define CBN_DROPDOWN 7
#define CBN_CLOSEUP 8
#define CBN_SELENDOK 9
#define CBN_SELENDCANCEL 10

// Static and edit styles.
#define SS_LEFT 0x00000000L
#define SS_CENTER 0x00000001L
#define SS_RIGHT 0x00000002L
#define ES_LEFT 0x0000L
#define ES_AUTOHSCROLL 0x0080L
#define ES_NUMBER 0x2000L
#define EN_CHANGE 0x0300

// Window data of GetWindowLongPtr / SetWindowLongPtr.
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWLP_ID (-12)
#define GWLP_USERDATA (-21)
#define DWLP_MSGRESULT 0
#define DWLP_DLGPROC 8
#define DWLP_USER 16

// MessageBox styles and results.
#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_ICONHAND 0x00000010L
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONASTERISK 0x00000040L
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_TYPEMASK 0x0000000FL
#define IDOK 1
#define IDCANCEL 2
#define IDYES 6
#define IDNO 7

// WinHelp commands.
#define HELP_CONTEXT 0x0001L
#define HELP_QUIT 0x0002L
#define HELP_CONTEXTPOPUP 0x0008L

#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))

typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);

// A message as a message loop takes it from the queue.
typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
} MSG, *LPMSG, *PMSG;

// What WM_STYLECHANGING and WM_STYLECHANGED carry (wParam: GWL_STYLE or GWL_EXSTYLE).
typedef struct tagSTYLESTRUCT {
    DWORD styleOld;
    DWORD styleNew;
} STYLESTRUCT, *LPSTYLESTRUCT;

// Dialog templates. The records are packed to 16-bit units as in a resource; what follows each
// header (menu, class, title, font; each item's class, title and creation data) is a sequence of
// 16-bit units, either 0xFFFF and an ordinal or a NUL-terminated UTF-16 string.
#pragma pack(push, 2)
typedef struct {
    DWORD style;
    DWORD dwExtendedStyle;
    WORD cdit;
    short x;
    short y;
    short cx;
    short cy;
} DLGTEMPLATE;
typedef struct {
    DWORD style;
    DWORD dwExtendedStyle;
    short x;
    short y;
    short cx;
    short cy;
    WORD id;
} DLGITEMTEMPLATE;
#pragma pack(pop)
typedef DLGTEMPLATE* LPDLGTEMPLATEA;
typedef DLGTEMPLATE* LPDLGTEMPLATEW;
typedef const DLGTEMPLATE* LPCDLGTEMPLATEA;
typedef const DLGTEMPLATE* LPCDLGTEMPLATEW;
typedef LPCDLGTEMPLATEA LPCDLGTEMPLATE;

#ifdef __cplusplus
extern "C" {
#endif

// String resources, in tables of 16 as Windows lays them out (block id>>4 + 1, each string a
// length word and its UTF-16 units). LoadStringW with cchBufferMax 0 stores a read-only pointer
// to the string (not NUL-terminated) in *lpBuffer and returns its length.
int WINAPI LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax);
int WINAPI LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax);

// The active window of the calling thread. Headless windows are never activated: NULL.
HWND WINAPI GetActiveWindow(void);

// Dialogs. The template is resource RT_DIALOG lpTemplateName of hInstance (NULL: the program)
// or a template in memory. The dialog is a child of hWndParent when its style has WS_CHILD,
// else owned by it; either way it is destroyed with hWndParent. Its controls are made in template
// order; then WM_INITDIALOG goes to lpDialogFunc with dwInitParam. NULL when the template cannot
// be found (ERROR_RESOURCE_NAME_NOT_FOUND, ERROR_RESOURCE_TYPE_NOT_FOUND) or is malformed or
// (ERROR_INVALID_PARAMETER), names a class other than the standard dialog class and Button, Edit,
// Static and ComboBox (ERROR_CANNOT_FIND_WND_CLASS), or a WS_CHILD dialog lacks a parent
// (ERROR_TLW_WITH_WSCHILD); also when the dialog destroys itself in WM_INITDIALOG. Positions are
// mapped from dialog units with the base units of GetDialogBaseUnits, whatever the font.
HWND WINAPI CreateDialogParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent,
                               DLGPROC lpDialogFunc, LPARAM dwInitParam);
HWND WINAPI CreateDialogParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent,
                               DLGPROC lpDialogFunc, LPARAM dwInitParam);
HWND WINAPI CreateDialogIndirectParamA(HINSTANCE hInstance, LPCDLGTEMPLATEA lpTemplate, HWND hWndParent,
                                       DLGPROC lpDialogFunc, LPARAM dwInitParam);
HWND WINAPI CreateDialogIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW lpTemplate, HWND hWndParent,
                                       DLGPROC lpDialogFunc, LPARAM dwInitParam);
// The default handling of dialog messages (texts, and nothing else).
LRESULT WINAPI DefDlgProcA(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam);
LRESULT WINAPI DefDlgProcW(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam);
// 6 x 13 pixels (those of 8-point text at 96 dpi): the horizontal base unit in the low word,
// the vertical one in the high word.
LONG WINAPI GetDialogBaseUnits(void);
// Dialog units to pixels with the dialog's base units.
BOOL WINAPI MapDialogRect(HWND hDlg, LPRECT lpRect);
// Takes a message meant for the dialog or one of its controls: it is sent to its window, and the
// result is TRUE. Any other message (or no dialog): FALSE.
BOOL WINAPI IsDialogMessageA(HWND hDlg, LPMSG lpMsg);
BOOL WINAPI IsDialogMessageW(HWND hDlg, LPMSG lpMsg);

// Windows. DestroyWindow sends WM_DESTROY to the window, destroys the windows it parents or owns,
// sends WM_NCDESTROY, and makes the handle invalid for good (handles are never reused).
BOOL WINAPI DestroyWindow(HWND hWnd);
BOOL WINAPI IsWindow(HWND hWnd);
HWND WINAPI GetParent(HWND hWnd);
BOOL WINAPI IsChild(HWND hWndParent, HWND hWnd);
BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow);
BOOL WINAPI IsWindowVisible(HWND hWnd);
// Position and size in the parent's client coordinates (pixels). Sends WM_MOVE and WM_SIZE.
BOOL WINAPI MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint);
BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect);
BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect);
BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable);
BOOL WINAPI IsWindowEnabled(HWND hWnd);
LRESULT WINAPI SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
LRESULT WINAPI SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// GWL_STYLE and GWL_EXSTYLE send WM_STYLECHANGING (whose handler may change styleNew) and
// WM_STYLECHANGED around the change. DWLP_ offsets need a dialog.
LONG_PTR WINAPI GetWindowLongPtrA(HWND hWnd, int nIndex);
LONG_PTR WINAPI GetWindowLongPtrW(HWND hWnd, int nIndex);
LONG_PTR WINAPI SetWindowLongPtrA(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
LONG_PTR WINAPI SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
LONG WINAPI GetWindowLongA(HWND hWnd, int nIndex);
LONG WINAPI GetWindowLongW(HWND hWnd, int nIndex);
LONG WINAPI SetWindowLongA(HWND hWnd, int nIndex, LONG dwNewLong);
LONG WINAPI SetWindowLongW(HWND hWnd, int nIndex, LONG dwNewLong);
BOOL WINAPI SetWindowTextA(HWND hWnd, LPCSTR lpString);
BOOL WINAPI SetWindowTextW(HWND hWnd, LPCWSTR lpString);
int WINAPI GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount);
int WINAPI GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount);
int WINAPI GetWindowTextLengthA(HWND hWnd);
int WINAPI GetWindowTextLengthW(HWND hWnd);

// Dialog controls: the first child of hDlg with the id (ERROR_CONTROL_ID_NOT_FOUND when none).
HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem);
int WINAPI GetDlgCtrlID(HWND hWnd);
LRESULT WINAPI SendDlgItemMessageA(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam);
LRESULT WINAPI SendDlgItemMessageW(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam);
BOOL WINAPI SetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPCSTR lpString);
BOOL WINAPI SetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPCWSTR lpString);
UINT WINAPI GetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPSTR lpString, int cchMax);
UINT WINAPI GetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPWSTR lpString, int cchMax);
BOOL WINAPI SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned);
// The control's text as a number: optional leading white space, a "-" when bSigned, decimal
// digits and nothing after them, within the range of the type; else 0 with *lpTranslated FALSE.
UINT WINAPI GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL* lpTranslated, BOOL bSigned);
BOOL WINAPI CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck);
UINT WINAPI IsDlgButtonChecked(HWND hDlg, int nIDButton);

// MessageBox shows nothing: it records the text (kvuser.h), writes caption and text to standard
// error and answers as if the first button were pressed (IDOK for MB_OK and MB_OKCANCEL, IDYES
// for MB_YESNO and MB_YESNOCANCEL).
int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);
int WINAPI MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType);
// There is no help viewer: WinHelp records the call (kvuser.h) and returns TRUE.
BOOL WINAPI WinHelpA(HWND hWndMain, LPCSTR lpszHelp, UINT uCommand, ULONG_PTR dwData);

// The clipboard: a store of the process, one data handle per format. OpenClipboard fails with
// ERROR_ACCESS_DENIED while another window (or another thread) has it open; the other calls
// need it open by the caller (ERROR_CLIPBOARD_NOT_OPEN). SetClipboardData takes ownership of a
// global memory handle (freeing the one it replaces); EmptyClipboard frees them all.
BOOL WINAPI OpenClipboard(HWND hWndNewOwner);
BOOL WINAPI CloseClipboard(void);
BOOL WINAPI EmptyClipboard(void);
HANDLE WINAPI SetClipboardData(UINT uFormat, HANDLE hMem);
HANDLE WINAPI GetClipboardData(UINT uFormat);

#ifdef __cplusplus
}
#endif

#ifdef UNICODE
#define LoadString LoadStringW
#define CreateDialogParam CreateDialogParamW
#define CreateDialogIndirectParam CreateDialogIndirectParamW
#define DefDlgProc DefDlgProcW
#define IsDialogMessage IsDialogMessageW
#define SendMessage SendMessageW
#define SendDlgItemMessage SendDlgItemMessageW
#define GetWindowLongPtr GetWindowLongPtrW
#define SetWindowLongPtr SetWindowLongPtrW
#define GetWindowLong GetWindowLongW
#define SetWindowLong SetWindowLongW
#define SetWindowText SetWindowTextW
#define GetWindowText GetWindowTextW
#define GetWindowTextLength GetWindowTextLengthW
#define SetDlgItemText SetDlgItemTextW
#define GetDlgItemText GetDlgItemTextW
#define MessageBox MessageBoxW
#else
#define LoadString LoadStringA
#define CreateDialogParam CreateDialogParamA
#define CreateDialogIndirectParam CreateDialogIndirectParamA
#define DefDlgProc DefDlgProcA
#define IsDialogMessage IsDialogMessageA
#define SendMessage SendMessageA
#define SendDlgItemMessage SendDlgItemMessageA
#define GetWindowLongPtr GetWindowLongPtrA
#define SetWindowLongPtr SetWindowLongPtrA
#define GetWindowLong GetWindowLongA
#define SetWindowLong SetWindowLongA
#define SetWindowText SetWindowTextA
#define GetWindowText GetWindowTextA
#define GetWindowTextLength GetWindowTextLengthA
#define SetDlgItemText SetDlgItemTextA
#define GetDlgItemText GetDlgItemTextA
#define MessageBox MessageBoxA
#endif
#define WinHelp WinHelpA
