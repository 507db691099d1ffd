// Windows in ATL's manner: CWindow (a window handle with the calls made on it), message maps
// (BEGIN_MSG_MAP ... END_MSG_MAP) and CDialogImpl, a modeless dialog made from the dialog template
// T::IDD of the module's resources whose messages go to T's message map.
//
// CDialogImpl ties a dialog window to its object through the window's DWLP_USER value (the
// dialog's first message, which arrives while CreateDialogParam runs, finds the object being
// created in a per-thread slot). A class that uses CDialogImpl leaves DWLP_USER to it.
//
// - CWindow holds a window handle (m_hWnd, converts to HWND) with the calls the setup page
//   makes on it: IsWindow, DestroyWindow (clears the handle when it succeeded), ShowWindow,
//   MoveWindow(LPCRECT), GetDlgItem, SendDlgItemMessageA, CheckDlgButton, IsDlgButtonChecked,
//   SetDlgItemInt, GetDlgItemInt, SetDlgItemTextA, and GetDlgItemText(id, BSTR&), which frees
//   the string it is given and makes a new BSTR of the control's text (FALSE without the
//   control or memory).
// - Message maps: BEGIN_MSG_MAP defines ProcessWindowMessage, TRUE for a message it handled
//   with the result in lResult. MESSAGE_HANDLER(msg, f) and COMMAND_HANDLER(id, code, f) call
//   f with bHandled TRUE; a handler that sets it FALSE lets the message go on to the entries
//   after it. CHAIN_MSG_MAP(Base) asks the map of a base class, ALT_MSG_MAP(n) starts an
//   alternative map.
// - CDialogImpl<T>::Create(hWndParent, param) makes dialog T::IDD of _Module's resource
//   instance with CreateDialogParamW, modeless, as a child or owned window of hWndParent; NULL
//   when it cannot be made or the object has its window already. The object waits in a
//   per-thread slot for the dialog's first message (which arrives while CreateDialogParam
//   runs); that message stores it in the window's DWLP_USER, sets m_hWnd (so it is known in
//   WM_INITDIALOG) and switches the dialog procedure to DialogProc. DialogProc runs T's map:
//   an exception from a handler counts as not handled (none goes back into the window layer);
//   a handled WM_INITDIALOG answers the handler's result, any other handled message sets
//   DWLP_MSGRESULT and answers TRUE. On WM_NCDESTROY the window is cut loose from the object,
//   m_hWnd is cleared and the virtual OnFinalMessage called. The destructor cuts a window that
//   is still open loose from the object and destroys it.
#pragma once

#include <atlbase.h>

namespace ATL {

class CWindow {
public:
    HWND m_hWnd = nullptr;

    CWindow(HWND hWnd = nullptr) noexcept : m_hWnd(hWnd) {}
    operator HWND() const noexcept { return m_hWnd; }

    BOOL IsWindow() const noexcept { return ::IsWindow(m_hWnd); }
    BOOL DestroyWindow() noexcept {
        if (!::DestroyWindow(m_hWnd)) {
            return FALSE;
        }
        m_hWnd = nullptr;
        return TRUE;
    }
    BOOL ShowWindow(int nCmdShow) noexcept { return ::ShowWindow(m_hWnd, nCmdShow); }
    BOOL MoveWindow(LPCRECT lpRect, BOOL bRepaint = TRUE) noexcept {
        return ::MoveWindow(m_hWnd, lpRect->left, lpRect->top, lpRect->right - lpRect->left,
                            lpRect->bottom - lpRect->top, bRepaint);
    }
    HWND GetDlgItem(int nID) const noexcept { return ::GetDlgItem(m_hWnd, nID); }
    LRESULT SendDlgItemMessageA(int nID, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) noexcept {
        return ::SendDlgItemMessageA(m_hWnd, nID, message, wParam, lParam);
    }
    BOOL CheckDlgButton(int nIDButton, UINT nCheck) noexcept {
        return ::CheckDlgButton(m_hWnd, nIDButton, nCheck);
    }
    UINT IsDlgButtonChecked(int nIDButton) const noexcept { return ::IsDlgButtonChecked(m_hWnd, nIDButton); }
    BOOL SetDlgItemInt(int nID, UINT nValue, BOOL bSigned = TRUE) noexcept {
        return ::SetDlgItemInt(m_hWnd, nID, nValue, bSigned);
    }
    UINT GetDlgItemInt(int nID, BOOL* lpTrans = nullptr, BOOL bSigned = TRUE) const noexcept {
        return ::GetDlgItemInt(m_hWnd, nID, lpTrans, bSigned);
    }
    BOOL SetDlgItemTextA(int nID, LPCSTR lpszString) noexcept {
        return ::SetDlgItemTextA(m_hWnd, nID, lpszString);
    }
    // The control's text as a new BSTR in bstrText (freed first); FALSE when there is no such
    // control or no memory.
    BOOL GetDlgItemText(int nID, BSTR& bstrText) const {
        ::SysFreeString(bstrText);
        bstrText = nullptr;
        HWND hWndCtl = GetDlgItem(nID);
        if (hWndCtl == nullptr) {
            return FALSE;
        }
        const int nLen = ::GetWindowTextLengthW(hWndCtl);
        bstrText = ::SysAllocStringLen(nullptr, UINT(nLen));
        if (bstrText == nullptr) {
            return FALSE;
        }
        ::GetWindowTextW(hWndCtl, bstrText, nLen + 1);
        return TRUE;
    }
};

// The message map of a class: ProcessWindowMessage answers TRUE for a message it handled, with
// the message's result in lResult.
class ATL_NO_VTABLE CMessageMap {
public:
    virtual BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                      DWORD dwMsgMapID) = 0;

protected:
    ~CMessageMap() = default;
};

// The dialog being created on this thread, until its first message claims it.
inline thread_local void* _AtlKvDialogCreating = nullptr;

template <class T, class TBase = CWindow> class ATL_NO_VTABLE CDialogImpl : public TBase, public CMessageMap {
public:
    CDialogImpl() = default;
    CDialogImpl(const CDialogImpl&) = delete;
    CDialogImpl& operator=(const CDialogImpl&) = delete;

    // A window still open when the object goes is cut loose from it (its messages no longer reach
    // the object) and destroyed.
    virtual ~CDialogImpl() {
        HWND hWnd = this->m_hWnd;
        if (hWnd != nullptr && ::IsWindow(hWnd)) {
            ::SetWindowLongPtrW(hWnd, DWLP_USER, 0);
            this->m_hWnd = nullptr;
            ::DestroyWindow(hWnd);
        }
    }

    // The dialog T::IDD of the module's resources as a modeless child or owned window of
    // hWndParent. NULL when it cannot be made, or when the object has its window already.
    HWND Create(HWND hWndParent, LPARAM dwInitParam = 0) {
        if (this->m_hWnd != nullptr)
            return nullptr;
        _AtlKvDialogCreating = this;
        HWND hWnd = ::CreateDialogParamW(_Module.GetResourceInstance(), MAKEINTRESOURCEW(T::IDD), hWndParent,
                                         StartDialogProc, dwInitParam);
        _AtlKvDialogCreating = nullptr;
        return hWnd;
    }

    BOOL DestroyWindow() { return ::DestroyWindow(this->m_hWnd); }

    // Called after the window's last message (WM_NCDESTROY), once the object let go of it.
    virtual void OnFinalMessage(HWND) {}

    static INT_PTR CALLBACK StartDialogProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
        CDialogImpl* pThis = static_cast<CDialogImpl*>(_AtlKvDialogCreating);
        _AtlKvDialogCreating = nullptr;
        if (pThis == nullptr) {
            return FALSE;
        }
        pThis->m_hWnd = hWnd;
        ::SetWindowLongPtrW(hWnd, DWLP_USER, reinterpret_cast<LONG_PTR>(pThis));
        ::SetWindowLongPtrW(hWnd, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(&DialogProc));
        return DialogProc(hWnd, uMsg, wParam, lParam);
    }

    static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
        CDialogImpl* pThis = reinterpret_cast<CDialogImpl*>(::GetWindowLongPtrW(hWnd, DWLP_USER));
        if (pThis == nullptr) {
            return FALSE;
        }
        LRESULT lRes = 0;
        BOOL bHandled = FALSE;
        try {
            bHandled = pThis->ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lRes, 0);
        } catch (...) {
            bHandled = FALSE; // no exception goes back into the window layer
        }
        if (uMsg == WM_NCDESTROY) {
            ::SetWindowLongPtrW(hWnd, DWLP_USER, 0);
            if (pThis->m_hWnd == hWnd) {
                pThis->m_hWnd = nullptr;
                pThis->OnFinalMessage(hWnd);
            }
            return FALSE;
        }
        if (!bHandled) {
            return FALSE;
        }
        switch (uMsg) {
        case WM_INITDIALOG:
            return static_cast<INT_PTR>(lRes);
        default:
            ::SetWindowLongPtrW(hWnd, DWLP_MSGRESULT, lRes);
            return TRUE;
        }
    }
};

} // namespace ATL

// Message maps. Inside a handler, bHandled starts TRUE; a handler that sets it FALSE lets the
// message go on to the following entries.
#define BEGIN_MSG_MAP(theClass)                                                                              \
public:                                                                                                      \
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,          \
                              DWORD dwMsgMapID = 0) {                                                        \
        BOOL bHandled = TRUE;                                                                                \
        (void)hWnd;                                                                                          \
        (void)uMsg;                                                                                          \
        (void)wParam;                                                                                        \
        (void)lParam;                                                                                        \
        (void)lResult;                                                                                       \
        (void)bHandled;                                                                                      \
        switch (dwMsgMapID) {                                                                                \
        case 0:

#define MESSAGE_HANDLER(msg, func)                                                                           \
    if (uMsg == (msg)) {                                                                                     \
        bHandled = TRUE;                                                                                     \
        lResult = func(uMsg, wParam, lParam, bHandled);                                                      \
        if (bHandled)                                                                                        \
            return TRUE;                                                                                     \
    }

#define COMMAND_HANDLER(id, code, func)                                                                      \
    if (uMsg == WM_COMMAND && (id) == LOWORD(wParam) && (code) == HIWORD(wParam)) {                          \
        bHandled = TRUE;                                                                                     \
        lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled);            \
        if (bHandled)                                                                                        \
            return TRUE;                                                                                     \
    }

#define CHAIN_MSG_MAP(theChainClass)                                                                         \
    {                                                                                                        \
        if (theChainClass::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult))                        \
            return TRUE;                                                                                     \
    }

#define ALT_MSG_MAP(msgMapID)                                                                                \
    break;                                                                                                   \
    case msgMapID:

#define END_MSG_MAP()                                                                                        \
    break;                                                                                                   \
    default:                                                                                                 \
        break;                                                                                               \
        }                                                                                                    \
        return FALSE;                                                                                        \
        }
