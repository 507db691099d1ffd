// Headless windows: dialogs made from dialog templates, their standard controls and the messages
// between them, kept as objects in memory. Nothing is drawn; a window's state (text, check state,
// list items, selection, position, visibility) is what the messages and functions set.
//
// Handles are numbers handed out once and never reused, so that a destroyed window's handle stays
// invalid. The table of windows is locked; a window's own state belongs to the thread that uses
// the user interface. No lock is held while a dialog procedure runs, and a window is kept alive by
// a shared reference while a message is being delivered to it, so that a procedure may destroy
// windows (its own included) from within.
#include "kv_internal.h"
#include "kvuser.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// The kind is fixed when a window is made and decides where Send takes its messages: a Dialog goes
// to its procedure and then DefaultDialog, the others to ControlMessage. A new kind needs an entry
// in ControlKind as well, or no template can create it.
enum class Kind { Dialog, Button, Edit, Static, ComboBox };

// One structure serves dialogs and controls alike; the fields under a heading below have meaning
// for that kind alone. Links between windows are handles rather than references, so parent and
// child do not keep each other alive, and a link has to be resolved with Find, which may give
// null.
struct Window {
    uintptr_t handle = 0;
    Kind kind = Kind::Static;
    // Live state as well as creation flags: ShowWindow flips WS_VISIBLE here, EnableWindow flips
    // WS_DISABLED, and SetLong can replace the whole value.
    DWORD style = 0;
    DWORD exStyle = 0;
    // Compared as an int by DialogItem and sent as 16 bits in WM_COMMAND. A dialog made from a
    // template starts with 0.
    LONG_PTR id = 0;
    uintptr_t parent = 0;            // parent of a child window, owner of any other
    std::vector<uintptr_t> children; // the windows it parents or owns, in creation order
    std::u16string text;
    // In pixels. For a WS_CHILD window it is relative to the parent's left and top; GetWindowRect
    // adds up the chain to get screen coordinates.
    RECT rect{};
    LONG_PTR userData = 0;
    // Set at the start of DestroyTree, so that a second DestroyWindow from within WM_DESTROY or
    // WM_NCDESTROY does not start the teardown again.
    bool destroying = false;
    // dialogs
    DLGPROC proc = nullptr;
    // What Send returns when the procedure answers non-zero. It is not reset between messages, so
    // a procedure that returns TRUE without storing a value hands back the last one stored.
    LONG_PTR msgResult = 0;
    LONG_PTR dlgUser = 0;
    // buttons
    UINT check = BST_UNCHECKED;
    // combo boxes
    std::vector<std::u16string> items;
    // Index into items, or -1 for none. With -1 the text may still be non-empty, since an editable
    // combo box can hold text that is not in its list.
    int selection = -1;
};

typedef std::shared_ptr<Window> WindowRef;

std::mutex tableLock;
// The reference here keeps a window alive between calls. After Remove drops it, the object lives
// on just as long as a caller up the stack still holds a WindowRef.
std::map<uintptr_t, WindowRef> windows;
// Starts above zero, so 0 can stand for "no parent" and for a null HWND. Handles run 0x10000,
// 0x10004, 0x10008 and so on; both reading and advancing happen under tableLock.
uintptr_t nextHandle = 0x10000;

// Guards the two record lists below. It is separate from tableLock, and no function here holds
// both at once.
std::mutex recordLock;
std::vector<KvMessageBoxRecord> messageBoxes;
std::vector<KvWinHelpRecord> helpCalls;

// The size in pixels of one dialog base unit: a horizontal dialog unit is a quarter of kBaseX, a
// vertical one an eighth of kBaseY. GetDialogBaseUnits reports the same two numbers, so callers
// that do their own conversion agree with MapUnits.
const int kBaseX = 6;
const int kBaseY = 13;

HWND ToHandle(uintptr_t h) {
    return reinterpret_cast<HWND>(h);
}
uintptr_t FromHandle(HWND h) {
    return reinterpret_cast<uintptr_t>(h);
}

// Returns a counted reference and releases the lock before the caller uses it, which is what lets
// a message handler call back into these functions without deadlock. It leaves the last error
// alone; Need is the variant that sets it.
WindowRef Find(HWND hWnd) {
    std::lock_guard<std::mutex> lock(tableLock);
    auto it = windows.find(FromHandle(hWnd));
    return it == windows.end() ? nullptr : it->second;
}

// The window, or null with ERROR_INVALID_WINDOW_HANDLE.
WindowRef Need(HWND hWnd) {
    WindowRef w = Find(hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    }
    return w;
}

// Gives the window its handle and links it into its parent in one locked step, so the table does
// not show a handle whose parent lacks it. The parent must be set beforehand. If the parent is not
// in the table, the window is still added, but unlinked.
WindowRef Add(std::shared_ptr<Window> w) {
    std::lock_guard<std::mutex> lock(tableLock);
    w->handle = nextHandle;
    nextHandle += 4;
    windows.emplace(w->handle, w);
    if (w->parent != 0) {
        auto it = windows.find(w->parent);
        if (it != windows.end()) {
            it->second->children.push_back(w->handle);
        }
    }
    return w;
}

// Takes the window out of the table and out of its parent's child list. A parent of 0 is simply
// not found. The caller must hold its own reference, because the erase may drop the table's last
// one while w->handle is still needed below.
void Remove(const WindowRef& w) {
    std::lock_guard<std::mutex> lock(tableLock);
    windows.erase(w->handle);
    auto it = windows.find(w->parent);
    if (it != windows.end()) {
        auto& c = it->second->children;
        // This changes the parent's children vector, so code that removes windows while walking
        // that list has to walk a copy, as DestroyTree does.
        c.erase(std::remove(c.begin(), c.end(), w->handle), c.end());
    }
}

// Computes a * b / c rounded to nearest, halves away from zero; c must be positive. The product is
// taken in 64 bits so it cannot overflow. For 7 * 6 / 4: 42 + 2 = 44, divided by 4 gives 11; for
// -7 it gives -11, because half of c is subtracted instead.
int MulDivRound(int a, int b, int c) {
    const long long p = static_cast<long long>(a) * b;
    return static_cast<int>(p >= 0 ? (p + c / 2) / c : (p - c / 2) / c);
}

// Turns a template's position and size in dialog units into a pixel rectangle. The size is rounded
// by itself and then added, so equal sizes give equal pixel sizes wherever they stand. A control
// of 50 by 14 units becomes 75 by 23 pixels (14 * 13 / 8 = 22.75).
RECT MapUnits(int x, int y, int cx, int cy) {
    RECT r;
    r.left = MulDivRound(x, kBaseX, 4);
    r.top = MulDivRound(y, kBaseY, 8);
    r.right = r.left + MulDivRound(cx, kBaseX, 4);
    r.bottom = r.top + MulDivRound(cy, kBaseY, 8);
    return r;
}

// Reads a NUL-terminated string passed in an LPARAM; wide says which character type the caller
// used. Window text is stored as UTF-16 either way, so the A and W functions can be mixed on one
// window.
std::u16string FromText(LPARAM text, bool wide) {
    if (text == 0) {
        return std::u16string();
    }
    if (wide) {
        const WCHAR* s = reinterpret_cast<const WCHAR*>(text);
        return std::u16string(s, kvwin::Length16(s));
    }
    return kvwin::AnsiToUtf16(reinterpret_cast<const char*>(text));
}

// WM_GETTEXT: at most max - 1 characters and a NUL; the number of characters copied.
LRESULT CopyText(const std::u16string& text, WPARAM max, LPARAM buffer, bool wide) {
    // The max == 0 test also protects the subtraction below: max is unsigned, and max - 1 would
    // become a huge limit.
    if (buffer == 0 || max == 0) {
        return 0;
    }
    if (wide) {
        WCHAR* out = reinterpret_cast<WCHAR*>(buffer);
        // With the text "Hello" and max 4, n is 3: the caller gets "Hel", the NUL and the result
        // 3.
        const size_t n = std::min<size_t>(text.size(), max - 1);
        std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), out);
        out[n] = 0;
        return static_cast<LRESULT>(n);
    }
    // Converted before cutting, so for an ANSI caller max and the result count bytes of the
    // converted text rather than UTF-16 units.
    const std::string a = kvwin::Utf16ToAnsi(text);
    char* out = reinterpret_cast<char*>(buffer);
    const size_t n = std::min<size_t>(a.size(), max - 1);
    std::memcpy(out, a.data(), n);
    out[n] = 0;
    return static_cast<LRESULT>(n);
}

// Counts in the encoding the caller will receive, without the NUL. It has to agree with CopyText,
// because CB_GETLBTEXT uses this length plus one as the buffer size.
LRESULT TextLength(const std::u16string& text, bool wide) {
    return static_cast<LRESULT>(wide ? text.size() : kvwin::Utf16ToAnsi(text).size());
}

// Declared ahead because controls notify their parent through Send, while Send itself leads back
// to the control handlers.
LRESULT Send(const WindowRef& w, UINT msg, WPARAM wParam, LPARAM lParam, bool wide);

// WM_COMMAND from a control to its parent.
void Notify(const WindowRef& control, WORD code, bool wide) {
    WindowRef parent = Find(ToHandle(control->parent));
    if (parent && (control->style & WS_CHILD) != 0) {
        Send(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(control->id), code),
             static_cast<LPARAM>(control->handle), wide);
    }
}

// The messages whose dialog-procedure result is the message's result (not DWLP_MSGRESULT).
bool ReturnsDirectly(UINT msg) {
    // Asked by Send after the procedure has returned non-zero. For the messages listed, that value
    // itself is the answer, such as a brush handle for the colour messages.
    switch (msg) {
    case WM_INITDIALOG:
    case 0x0019: // WM_CTLCOLOR
    case 0x0039: // WM_COMPAREITEM
    case 0x002E: // WM_VKEYTOITEM
    case 0x002F: // WM_CHARTOITEM
    case 0x0037: // WM_QUERYDRAGICON
    case 0x0132: // WM_CTLCOLORMSGBOX
    case 0x0133: // WM_CTLCOLOREDIT
    case 0x0134: // WM_CTLCOLORLISTBOX
    case 0x0135: // WM_CTLCOLORBTN
    case 0x0136: // WM_CTLCOLORDLG
    case 0x0137: // WM_CTLCOLORSCROLLBAR
    case 0x0138: // WM_CTLCOLORSTATIC
        return true;
    default:
        return false;
    }
}

// What a dialog does when its procedure is absent or returns FALSE, and what DefDlgProc runs. It
// does not call the procedure, so a procedure that forwards a message to DefDlgProc does not end
// up in itself again.
LRESULT DefaultDialog(const WindowRef& w, UINT msg, WPARAM wParam, LPARAM lParam, bool wide) {
    switch (msg) {
    case WM_SETTEXT:
        w->text = FromText(lParam, wide);
        return TRUE;
    case WM_GETTEXT:
        return CopyText(w->text, wParam, lParam, wide);
    case WM_GETTEXTLENGTH:
        return TextLength(w->text, wide);
    default:
        return 0;
    }
}

// The automatic radio buttons of the group around button w (from the last WS_GROUP before it to
// the next one), in the parent's child order.
void UncheckGroup(const WindowRef& w) {
    WindowRef parent = Find(ToHandle(w->parent));
    if (!parent) {
        return;
    }
    std::vector<WindowRef> siblings;
    // Resolving the handles first drops the ones no longer in the table and lets the search below
    // compare references.
    for (uintptr_t h : parent->children) {
        if (WindowRef s = Find(ToHandle(h))) {
            siblings.push_back(s);
        }
    }
    auto at = std::find(siblings.begin(), siblings.end(), w);
    if (at == siblings.end()) {
        return;
    }
    // Walks back until a control with WS_GROUP or the first sibling is reached. If w itself has
    // WS_GROUP, the walk ends at once and w is the start of the group.
    auto first = at;
    while (first != siblings.begin() && ((*first)->style & WS_GROUP) == 0) {
        --first;
    }
    for (auto it = first; it != siblings.end(); ++it) {
        // The start is exempt because it usually carries WS_GROUP itself. With radio buttons A
        // (group), B, C (group), D, a click on B starts at A and stops at C, so A is unchecked and
        // D keeps its state.
        if (it != first && ((*it)->style & WS_GROUP) != 0) {
            break;
        }
        const WindowRef& s = *it;
        if (s != w && s->kind == Kind::Button && (s->style & BS_TYPEMASK) == BS_AUTORADIOBUTTON) {
            s->check = BST_UNCHECKED;
        }
    }
}

// Whether the button type has a check state at all. A push button or group box does not:
// ButtonMessage reports it as unchecked and ignores attempts to check it.
bool HasCheck(const WindowRef& w) {
    switch (w->style & BS_TYPEMASK) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_RADIOBUTTON:
    case BS_3STATE:
    case BS_AUTO3STATE:
    case BS_AUTORADIOBUTTON:
        return true;
    default:
        return false;
    }
}

LRESULT ButtonMessage(const WindowRef& w, UINT msg, WPARAM wParam, bool wide) {
    const DWORD type = w->style & BS_TYPEMASK;
    switch (msg) {
    case BM_GETCHECK:
        return HasCheck(w) ? w->check : BST_UNCHECKED;
    case BM_SETCHECK:
        if (HasCheck(w)) {
            // The third state is accepted for the two 3-state types alone. On a plain check box
            // BST_INDETERMINATE falls through to the non-zero test and checks it. Setting a radio
            // button this way does not touch the rest of its group; a click does.
            const bool three = type == BS_3STATE || type == BS_AUTO3STATE;
            w->check = three && wParam == BST_INDETERMINATE ? BST_INDETERMINATE
                                                            : (wParam != 0 ? BST_CHECKED : BST_UNCHECKED);
        }
        return 0;
    case BM_CLICK:
        if ((w->style & WS_DISABLED) != 0) {
            return 0;
        }
        // Only the automatic types change by themselves. For the others a click just sends
        // BN_CLICKED, and the state stays until someone sends BM_SETCHECK.
        if (type == BS_AUTOCHECKBOX) {
            w->check = w->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
        } else if (type == BS_AUTO3STATE) {
            // Cycles unchecked, checked, indeterminate and back to unchecked.
            w->check = w->check == BST_UNCHECKED
                           ? BST_CHECKED
                           : (w->check == BST_CHECKED ? BST_INDETERMINATE : BST_UNCHECKED);
        } else if (type == BS_AUTORADIOBUTTON) {
            UncheckGroup(w);
            w->check = BST_CHECKED;
        }
        // Sent after the state change, so a handler that asks for the check state sees the new
        // one.
        Notify(w, BN_CLICKED, wide);
        return 0;
    default:
        return 0;
    }
}

// The low two bits of the style hold the combo box type. This type has no free text: WM_SETTEXT
// can just pick an item, and KvUserType refuses it.
bool IsDropDownList(const WindowRef& w) {
    return (w->style & 0x3) == CBS_DROPDOWNLIST;
}

// Where a new item goes in a sorted list: after the items that compare lower or equal.
size_t SortedPosition(const WindowRef& w, const std::u16string& item) {
    size_t i = 0;
    while (i < w->items.size() && kvwin::CompareNoCase(w->items[i], item) <= 0) {
        ++i;
    }
    return i;
}

// Sets selection and text together so that they agree; index must be -1 or a valid position in
// items. It sends no notification: KvUserSelect adds one for the user's choice, while a program's
// CB_SETCURSEL stays silent.
void Select(const WindowRef& w, int index) {
    w->selection = index;
    if (index >= 0) {
        w->text = w->items[static_cast<size_t>(index)];
    } else {
        w->text.clear();
    }
}

LRESULT ComboMessage(const WindowRef& w, UINT msg, WPARAM wParam, LPARAM lParam, bool wide) {
    // Taken before the message is handled; CB_DELETESTRING therefore returns count - 1 for what is
    // left after the erase.
    const int count = static_cast<int>(w->items.size());
    switch (msg) {
    case CB_ADDSTRING:
    case CB_INSERTSTRING: {
        std::u16string item = FromText(lParam, wide);
        size_t at;
        if (msg == CB_ADDSTRING) {
            // CBS_SORT matters for CB_ADDSTRING alone. CB_INSERTSTRING puts the item where the
            // caller says, even in a sorted list.
            at = (w->style & CBS_SORT) != 0 ? SortedPosition(w, item) : w->items.size();
        } else {
            // An index of -1 arrives as a very large WPARAM and the cast brings it back to -1,
            // which means append. An index equal to count is allowed and appends too.
            const int index = static_cast<int>(wParam);
            if (index < -1 || index > count) {
                return CB_ERR;
            }
            at = index == -1 ? w->items.size() : static_cast<size_t>(index);
        }
        // Keeps the item count within an int, since indexes and the selection are held as int.
        if (w->items.size() >= 0x7FFFFFFE) {
            return CB_ERRSPACE;
        }
        w->items.insert(w->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
        // An item inserted at or before the selected one pushes it down, so the selection follows
        // the item: with selection 2, an insert at 2 makes it 3. With no selection, -1 is below
        // any position and stays.
        if (w->selection >= static_cast<int>(at)) {
            ++w->selection;
        }
        return static_cast<LRESULT>(at);
    }
    case CB_DELETESTRING: {
        const int index = static_cast<int>(wParam);
        if (index < 0 || index >= count) {
            return CB_ERR;
        }
        w->items.erase(w->items.begin() + index);
        // Deleting the selected item clears the selection and the text. Deleting an earlier one
        // moves the index down by one and leaves the text, since the same item is still selected.
        if (w->selection == index) {
            Select(w, -1);
        } else if (w->selection > index) {
            --w->selection;
        }
        return count - 1;
    }
    case CB_RESETCONTENT:
        w->items.clear();
        Select(w, -1);
        return 0;
    case CB_GETCOUNT:
        return count;
    case CB_GETCURSEL:
        return w->selection >= 0 ? w->selection : CB_ERR;
    case CB_SETCURSEL: {
        const int index = static_cast<int>(wParam);
        // An index out of range, -1 included, clears the selection. The result is then CB_ERR even
        // though clearing may be just what the caller wanted.
        if (index < 0 || index >= count) {
            Select(w, -1);
            return CB_ERR;
        }
        Select(w, index);
        return index;
    }
    case CB_GETLBTEXT: {
        const int index = static_cast<int>(wParam);
        if (index < 0 || index >= count || lParam == 0) {
            return CB_ERR;
        }
        const std::u16string& item = w->items[static_cast<size_t>(index)];
        // The buffer is the caller's, as large as CB_GETLBTEXTLEN says.
        return CopyText(item, TextLength(item, wide) + 1, lParam, wide);
    }
    case CB_GETLBTEXTLEN: {
        const int index = static_cast<int>(wParam);
        if (index < 0 || index >= count) {
            return CB_ERR;
        }
        return TextLength(w->items[static_cast<size_t>(index)], wide);
    }
    case WM_SETTEXT: {
        std::u16string text = FromText(lParam, wide);
        // Typed text is stored as it is and the selection is left alone, even when the text equals
        // an item.
        if (!IsDropDownList(w)) {
            w->text = std::move(text);
            return TRUE;
        }
        // A drop-down list shows only its items: the text selects the first that matches.
        for (int i = 0; i < count; ++i) {
            if (kvwin::EqualNoCase(w->items[static_cast<size_t>(i)], text)) {
                Select(w, i);
                return TRUE;
            }
        }
        // Without a match the selection and text remain as they were, and SetText reports the
        // failure as FALSE.
        return CB_ERR;
    }
    default:
        return 0;
    }
}

// Answers the text queries the same way for each control, then goes by kind. The order matters:
// the button and combo handlers do not know WM_GETTEXT and would return 0 for it.
LRESULT ControlMessage(const WindowRef& w, UINT msg, WPARAM wParam, LPARAM lParam, bool wide) {
    switch (msg) {
    case WM_GETTEXT:
        return CopyText(w->text, wParam, lParam, wide);
    case WM_GETTEXTLENGTH:
        return TextLength(w->text, wide);
    default:
        break;
    }
    switch (w->kind) {
    case Kind::Button:
        // A button's caption is plain text, so it leaves the switch for the shared WM_SETTEXT code
        // at the end.
        if (msg == WM_SETTEXT) {
            break;
        }
        return ButtonMessage(w, msg, wParam, wide);
    case Kind::ComboBox:
        return ComboMessage(w, msg, wParam, lParam, wide);
    case Kind::Edit:
        if (msg == WM_SETTEXT) {
            w->text = FromText(lParam, wide);
            // Sent for each WM_SETTEXT, whether or not the text differs, and after it is stored. A
            // handler that sets the same edit's text from EN_CHANGE gets here again. Creation from
            // a template fills the text directly and does not notify.
            Notify(w, EN_CHANGE, wide);
            return TRUE;
        }
        return 0;
    default:
        break;
    }
    if (msg == WM_SETTEXT) {
        w->text = FromText(lParam, wide);
        return TRUE;
    }
    return 0;
}

// The one way a message reaches a window. It runs on the caller's stack with no queue, so nested
// sends nest procedure calls. The caller's reference keeps w valid even if the procedure destroys
// it, and wide describes how any text in lParam is encoded.
LRESULT Send(const WindowRef& w, UINT msg, WPARAM wParam, LPARAM lParam, bool wide) {
    if (w->kind != Kind::Dialog) {
        return ControlMessage(w, msg, wParam, lParam, wide);
    }
    if (w->proc != nullptr) {
        const INT_PTR r = w->proc(ToHandle(w->handle), msg, wParam, lParam);
        // FALSE means "not handled" and leads to the default handling. For a non-zero answer
        // msgResult is read after the call, so it holds what the procedure stored with
        // DWLP_MSGRESULT during it.
        if (r != FALSE) {
            return ReturnsDirectly(msg) ? r : w->msgResult;
        }
    }
    return DefaultDialog(w, msg, wParam, lParam, wide);
}

// --- dialog templates ------------------------------------------------------------------------

struct ItemLayout {
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    DWORD id = 0;
    bool classIsAtom = true;
    WORD classAtom = 0;
    std::u16string className;
    std::u16string title;
};

struct DialogLayout {
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    // Set when the template names a window class of its own, by ordinal or by name.
    // CreateFromTemplate refuses such a template.
    bool hasClass = false;
    std::u16string title;
    std::vector<ItemLayout> items;
};

// Reads a template: 16-bit units with bounds checks (a resource has a size; a template in memory
// is taken to be as long as it says).
class TemplateReader {
public:
    TemplateReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool Word(WORD& v) {
        // pos_ stays at or below size_, so this subtraction cannot wrap, whereas pos_ + 2 could
        // exceed the range for a large size. The other reads use the same form. A failed read
        // leaves the position where it was.
        if (size_ - pos_ < 2) {
            return false;
        }
        // Copied rather than read through a pointer, as 32-bit values in a template need not lie
        // on an address the processor accepts for direct access.
        std::memcpy(&v, data_ + pos_, 2);
        pos_ += 2;
        return true;
    }
    bool Dword(DWORD& v) {
        if (size_ - pos_ < 4) {
            return false;
        }
        std::memcpy(&v, data_ + pos_, 4);
        pos_ += 4;
        return true;
    }
    bool Short(short& v) {
        WORD w;
        if (!Word(w)) {
            return false;
        }
        v = static_cast<short>(w);
        return true;
    }
    bool Skip(size_t n) {
        if (size_ - pos_ < n) {
            return false;
        }
        pos_ += n;
        return true;
    }
    // A string of UTF-16 units up to its NUL.
    bool String(std::u16string& out) {
        out.clear();
        for (;;) {
            WORD c;
            if (!Word(c)) {
                return false;
            }
            if (c == 0) {
                return true;
            }
            out.push_back(static_cast<char16_t>(c));
        }
    }
    // 0: nothing; 0xFFFF: an ordinal; else a string.
    bool StringOrOrdinal(bool& isOrdinal, WORD& ordinal, std::u16string& text) {
        WORD first;
        if (!Word(first)) {
            return false;
        }
        isOrdinal = false;
        text.clear();
        if (first == 0) {
            return true;
        }
        if (first == 0xFFFF) {
            isOrdinal = true;
            return Word(ordinal);
        }
        // The unit read was the first character, so step back and let String read it again as part
        // of the text.
        pos_ -= 2;
        return String(text);
    }
    // Aligns relative to the start of the template, not to the address in memory. At position 30
    // it skips 2; at 32 the outer remainder turns 4 into 0.
    bool AlignDword() { return Skip((4 - pos_ % 4) % 4); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// Reads both the classic and the extended format into one layout. It returns false as soon as a
// field would run past size, with layout partly filled; the caller must then discard it. Every
// variable-length part has to be consumed even when it is not used, or what follows is read from
// the wrong place.
bool ParseTemplate(const uint8_t* data, size_t size, DialogLayout& layout) {
    TemplateReader r(data, size);
    WORD version = 0, signature = 0;
    if (!r.Word(version) || !r.Word(signature)) {
        return false;
    }
    // An extended template starts with 1 and 0xFFFF. In the classic format the same four bytes are
    // the style, so the reader is rewound below and the header read again in the right form.
    const bool extended = version == 1 && signature == 0xFFFF;
    r = TemplateReader(data, size);
    WORD count = 0;
    if (extended) {
        DWORD helpId;
        // Besides having a help id, the extended header puts the extended style before the style;
        // the classic one has them the other way round. The items below differ in the same way.
        if (!r.Skip(4) || !r.Dword(helpId) || !r.Dword(layout.exStyle) || !r.Dword(layout.style)) {
            return false;
        }
    } else if (!r.Dword(layout.style) || !r.Dword(layout.exStyle)) {
        return false;
    }
    if (!r.Word(count) || !r.Short(layout.x) || !r.Short(layout.y) || !r.Short(layout.cx) ||
        !r.Short(layout.cy)) {
        return false;
    }
    bool isOrdinal;
    WORD ordinal;
    std::u16string text;
    if (!r.StringOrOrdinal(isOrdinal, ordinal, text)) { // menu: a child dialog has none to show
        return false;
    }
    if (!r.StringOrOrdinal(isOrdinal, ordinal, text)) {
        return false;
    }
    layout.hasClass = isOrdinal || !text.empty();
    if (!r.String(layout.title)) {
        return false;
    }
    // The font fields are present just when this style bit is set. The extended format has four
    // more bytes between the point size and the face name. The font is read to get past it and
    // then dropped.
    if ((layout.style & DS_SETFONT) != 0) {
        WORD pointSize;
        if (!r.Word(pointSize) || (extended && !r.Skip(4)) || !r.String(text)) {
            return false;
        }
    }
    for (WORD i = 0; i < count; ++i) {
        ItemLayout item;
        // Each item starts on a multiple of four, while the strings and creation data before it
        // can end on any even or odd position.
        if (!r.AlignDword()) {
            return false;
        }
        if (extended) {
            DWORD helpId;
            if (!r.Dword(helpId) || !r.Dword(item.exStyle) || !r.Dword(item.style)) {
                return false;
            }
        } else if (!r.Dword(item.style) || !r.Dword(item.exStyle)) {
            return false;
        }
        if (!r.Short(item.x) || !r.Short(item.y) || !r.Short(item.cx) || !r.Short(item.cy)) {
            return false;
        }
        if (extended) {
            if (!r.Dword(item.id)) {
                return false;
            }
        } else {
            // The id is 16 bits in the classic format and 32 in the extended one, so an id of -1
            // arrives as 65535 from the first and as -1 from the second.
            WORD id;
            if (!r.Word(id)) {
                return false;
            }
            item.id = id;
        }
        if (!r.StringOrOrdinal(item.classIsAtom, item.classAtom, item.className)) {
            return false;
        }
        // A title given as an ordinal, as for an icon, leaves the title empty; the number is read
        // and dropped.
        if (!r.StringOrOrdinal(isOrdinal, ordinal, item.title)) {
            return false;
        }
        // Creation data: in a DLGTEMPLATE its first unit is its size including that unit, in a
        // DLGTEMPLATEEX the size of what follows.
        WORD extra;
        if (!r.Word(extra)) {
            return false;
        }
        // With the value 6, an extended item is followed by 6 bytes to skip. A classic one has 4
        // left, because the 2 bytes of the count are already read; there 0 and 2 both mean no
        // data.
        if (extended ? !r.Skip(extra) : (extra > 2 && !r.Skip(extra - 2u))) {
            return false;
        }
        layout.items.push_back(std::move(item));
    }
    return true;
}

// Maps a template's class, given as a predefined ordinal or by name, to a kind. False means a
// class that has no counterpart here, such as a list box, and makes the creation of the dialog
// fail.
bool ControlKind(const ItemLayout& item, Kind& kind) {
    if (item.classIsAtom) {
        switch (item.classAtom) {
        case 0x0080:
            kind = Kind::Button;
            return true;
        case 0x0081:
            kind = Kind::Edit;
            return true;
        case 0x0082:
            kind = Kind::Static;
            return true;
        case 0x0085:
            kind = Kind::ComboBox;
            return true;
        default:
            return false;
        }
    }
    const std::pair<const char16_t*, Kind> names[] = {{u"Button", Kind::Button},
                                                      {u"Edit", Kind::Edit},
                                                      {u"Static", Kind::Static},
                                                      {u"ComboBox", Kind::ComboBox}};
    for (const auto& [name, k] : names) {
        if (kvwin::EqualNoCase(item.className, name)) {
            kind = k;
            return true;
        }
    }
    return false;
}

// Checks the template, classes and parent before making any window, so a failure there leaves
// nothing to undo. Then it adds the dialog, adds its controls in template order and sends
// WM_INITDIALOG last, when the procedure can already find each control. That order also sets which
// control DialogItem and the radio groups see first.
HWND CreateFromTemplate(const uint8_t* data, size_t size, HWND hWndParent, DLGPROC proc, LPARAM param) {
    DialogLayout layout;
    if (data == nullptr || !ParseTemplate(data, size, layout)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::vector<Kind> kinds;
    for (const ItemLayout& item : layout.items) {
        Kind k;
        if (!ControlKind(item, k)) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        kinds.push_back(k);
    }
    if (layout.hasClass) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    if (hWndParent == nullptr && (layout.style & WS_CHILD) != 0) {
        SetLastError(ERROR_TLW_WITH_WSCHILD);
        return nullptr;
    }
    // The parent may be an ordinary owner or, for a WS_CHILD dialog, a real parent. Either way the
    // new dialog is linked to it and goes when it is destroyed.
    if (hWndParent != nullptr && !Find(hWndParent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    auto dialog = std::make_shared<Window>();
    dialog->kind = Kind::Dialog;
    dialog->style = layout.style;
    dialog->exStyle = layout.exStyle;
    dialog->parent = FromHandle(hWndParent);
    dialog->text = layout.title;
    dialog->rect = MapUnits(layout.x, layout.y, layout.cx, layout.cy);
    dialog->proc = proc;
    // Has to come before the controls are made: this is where the dialog gets the handle they
    // store as their parent.
    Add(dialog);
    HWND focus = nullptr;
    for (size_t i = 0; i < layout.items.size(); ++i) {
        const ItemLayout& item = layout.items[i];
        auto control = std::make_shared<Window>();
        control->kind = kinds[i];
        // WS_CHILD is forced because Notify, DialogItem and GetWindowRect all go by it; a control
        // without it could not be found or heard by its dialog.
        control->style = item.style | WS_CHILD;
        control->exStyle = item.exStyle;
        // Through int, so that an id of 0xFFFFFFFF becomes -1 and matches the int that callers
        // pass to GetDlgItem.
        control->id = static_cast<LONG_PTR>(static_cast<int>(item.id));
        control->parent = dialog->handle;
        control->text = item.title;
        control->rect = MapUnits(item.x, item.y, item.cx, item.cy);
        if (control->kind == Kind::ComboBox) {
            control->text.clear(); // a combo box starts without a selection, its text empty
        }
        Add(control);
        // The first enabled control with WS_TABSTOP is offered to the procedure as the wParam of
        // WM_INITDIALOG, null if there is none. Focus is not stored anywhere, so the procedure's
        // answer has no effect.
        if (focus == nullptr && (item.style & WS_TABSTOP) != 0 && (item.style & WS_DISABLED) == 0) {
            focus = ToHandle(control->handle);
        }
    }
    const HWND hDlg = ToHandle(dialog->handle);
    Send(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), param, false);
    // The procedure may have called DestroyWindow on its dialog. The local reference still holds
    // the object, so the table has to be asked whether the handle is valid.
    if (!Find(hDlg)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr; // destroyed while it initialised
    }
    return hDlg;
}

// Shared by the A and W functions; the character type selects the matching FindResource at compile
// time. The parse is bounded by the size of the resource, unlike that of a template in memory.
template <class Char>
HWND CreateDialogFromResource(HINSTANCE hInstance, const Char* name, HWND hWndParent, DLGPROC proc,
                              LPARAM param) {
    HRSRC found;
    if constexpr (sizeof(Char) == 1) {
        found = FindResourceA(hInstance, name, MAKEINTRESOURCEA(5));
    } else {
        found = FindResourceW(hInstance, name, MAKEINTRESOURCEW(5));
    }
    if (found == nullptr) {
        return nullptr; // FindResource has set the error
    }
    HGLOBAL loaded = LoadResource(hInstance, found);
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (data == nullptr) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    return CreateFromTemplate(static_cast<const uint8_t*>(data), SizeofResource(hInstance, found), hWndParent,
                              proc, param);
}

// A template in memory carries no size: it is read as far as it describes itself.
const size_t kUnbounded = std::numeric_limits<size_t>::max() / 2;

// The order a procedure can rely on: it gets WM_DESTROY while its controls still exist and can be
// read, then the children go, then it gets WM_NCDESTROY, and last its handle becomes invalid.
// Owned windows are in the child list too and are destroyed with it.
void DestroyTree(const WindowRef& w) {
    w->destroying = true;
    Send(w, WM_DESTROY, 0, 0, false);
    // Copied after WM_DESTROY, so windows the handler created or destroyed are accounted for. The
    // copy is needed because each child's Remove edits w->children during the loop.
    std::vector<uintptr_t> children = w->children;
    for (uintptr_t h : children) {
        // A handler may have destroyed a sibling in the meantime; its handle is then no longer
        // found and is passed over.
        if (WindowRef c = Find(ToHandle(h))) {
            if (!c->destroying) {
                DestroyTree(c);
            }
        }
    }
    Send(w, WM_NCDESTROY, 0, 0, false);
    Remove(w);
}

// Finds a control by id among the direct children. Where ids repeat, the first created wins. Owned
// dialogs share the child list but lack WS_CHILD, so they are not mistaken for controls. On
// failure the last error tells a bad dialog handle from an unknown id.
WindowRef DialogItem(HWND hDlg, int id) {
    WindowRef dialog = Need(hDlg);
    if (!dialog) {
        return nullptr;
    }
    for (uintptr_t h : dialog->children) {
        WindowRef c = Find(ToHandle(h));
        if (c && (c->style & WS_CHILD) != 0 && static_cast<int>(c->id) == id) {
            return c;
        }
    }
    SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
    return nullptr;
}

LONG_PTR GetLong(HWND hWnd, int index) {
    WindowRef w = Need(hWnd);
    if (!w) {
        return 0;
    }
    switch (index) {
    case GWL_STYLE:
        // Through LONG, so a style with the top bit set, such as WS_POPUP, comes back negative and
        // sign-extended where LONG_PTR is wider.
        return static_cast<LONG>(w->style);
    case GWL_EXSTYLE:
        return static_cast<LONG>(w->exStyle);
    case GWLP_ID:
        return w->id;
    case GWLP_USERDATA:
        return w->userData;
    default:
        break;
    }
    // These indexes are offsets into a dialog's own data and mean nothing for a control, which
    // gets ERROR_INVALID_INDEX instead.
    if (w->kind == Kind::Dialog) {
        switch (index) {
        case DWLP_MSGRESULT:
            return w->msgResult;
        case DWLP_DLGPROC:
            return reinterpret_cast<LONG_PTR>(w->proc);
        case DWLP_USER:
            return w->dlgUser;
        default:
            break;
        }
    }
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
}

// Returns the previous value, which may well be 0. The last error is cleared once the window is
// known, so a caller can tell a previous value of 0 from a failure.
LONG_PTR SetLong(HWND hWnd, int index, LONG_PTR value, bool wide) {
    WindowRef w = Need(hWnd);
    if (!w) {
        return 0;
    }
    SetLastError(0);
    LONG_PTR old = 0;
    switch (index) {
    case GWL_STYLE:
    case GWL_EXSTYLE: {
        // A reference into the window, valid across both sends because w is held here.
        DWORD& field = index == GWL_STYLE ? w->style : w->exStyle;
        STYLESTRUCT change{field, static_cast<DWORD>(value)};
        old = static_cast<LONG>(field);
        // The procedure gets a pointer to change and may alter styleNew before it is stored, so
        // the value used afterwards is change.styleNew and not the argument.
        Send(w, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&change), wide);
        field = change.styleNew;
        Send(w, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&change), wide);
        return old;
    }
    case GWLP_ID:
        old = w->id;
        w->id = value;
        return old;
    case GWLP_USERDATA:
        old = w->userData;
        w->userData = value;
        return old;
    default:
        break;
    }
    if (w->kind == Kind::Dialog) {
        switch (index) {
        case DWLP_MSGRESULT:
            old = w->msgResult;
            w->msgResult = value;
            return old;
        case DWLP_DLGPROC:
            old = reinterpret_cast<LONG_PTR>(w->proc);
            w->proc = reinterpret_cast<DLGPROC>(value);
            return old;
        case DWLP_USER:
            old = w->dlgUser;
            w->dlgUser = value;
            return old;
        default:
            break;
        }
    }
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
}

LRESULT SendTo(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, bool wide) {
    WindowRef w = Need(hWnd);
    return w ? Send(w, msg, wParam, lParam, wide) : 0;
}

LRESULT SendItem(HWND hDlg, int id, UINT msg, WPARAM wParam, LPARAM lParam, bool wide) {
    WindowRef c = DialogItem(hDlg, id);
    return c ? Send(c, msg, wParam, lParam, wide) : 0;
}

// Climbs the parents from hWnd as long as each window is a WS_CHILD. An owned window ends the
// climb, so a dialog that is merely owned does not count, nor does a window count as its own
// descendant.
bool IsDescendant(const WindowRef& ancestor, HWND hWnd) {
    WindowRef w = Find(hWnd);
    while (w && (w->style & WS_CHILD) != 0) {
        if (w->parent == ancestor->handle) {
            return true;
        }
        w = Find(ToHandle(w->parent));
    }
    return false;
}

// Delivers a message that belongs to the dialog or something inside it and returns TRUE, so that
// the caller does not dispatch it a second time. Keys are passed on as they are: Tab, Enter and
// Escape are not turned into focus moves or commands.
BOOL DialogMessage(HWND hDlg, LPMSG msg, bool wide) {
    WindowRef dialog = Find(hDlg);
    if (!dialog || msg == nullptr) {
        return FALSE;
    }
    if (msg->hwnd != hDlg && !IsDescendant(dialog, msg->hwnd)) {
        return FALSE;
    }
    SendTo(msg->hwnd, msg->message, msg->wParam, msg->lParam, wide);
    return TRUE;
}

// The answer a message box gives without a user: its first button. Bits outside MB_TYPEMASK, the
// default-button choice among them, do not count. A Yes/No question is therefore answered with
// Yes, and OK/Cancel with OK.
int FirstButtonAnswer(UINT type) {
    switch (type & MB_TYPEMASK) {
    case 2: // MB_ABORTRETRYIGNORE
        return 3;
    case MB_YESNOCANCEL:
    case MB_YESNO:
        return IDYES;
    case 5: // MB_RETRYCANCEL
        return 4;
    case 6: // MB_CANCELTRYCONTINUE
        return IDCANCEL;
    default:
        return IDOK;
    }
}

// Does not wait: it writes the text to stderr, keeps a record for KvTakeMessageBoxes and answers
// at once. A null owner is fine; an invalid one gives 0 and leaves no record.
int ShowMessage(HWND hWnd, const std::u16string& text, const std::u16string& caption, UINT type) {
    if (hWnd != nullptr && !Find(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    KvMessageBoxRecord record;
    record.owner = hWnd;
    record.text = kvwin::Utf16ToUtf8(text);
    record.caption = kvwin::Utf16ToUtf8(caption);
    record.type = type;
    std::fprintf(stderr, "MessageBox [%s]: %s\n", record.caption.c_str(), record.text.c_str());
    {
        std::lock_guard<std::mutex> lock(recordLock);
        messageBoxes.push_back(std::move(record));
    }
    return FirstButtonAnswer(type);
}

// Goes through WM_SETTEXT so that a dialog procedure can step in and an edit can notify. The
// comparison with TRUE turns the CB_ERR of a drop-down list without a matching item into FALSE.
BOOL SetText(HWND hWnd, LPARAM text, bool wide) {
    WindowRef w = Need(hWnd);
    return w && Send(w, WM_SETTEXT, 0, text, wide) == TRUE ? TRUE : FALSE;
}

int GetText(HWND hWnd, LPARAM buffer, int max, bool wide) {
    WindowRef w = Need(hWnd);
    if (!w || buffer == 0 || max <= 0) {
        return 0;
    }
    return static_cast<int>(Send(w, WM_GETTEXT, static_cast<WPARAM>(max), buffer, wide));
}

} // namespace

// --- dialogs ---------------------------------------------------------------------------------

extern "C" HWND WINAPI CreateDialogParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent,
                                          DLGPROC lpDialogFunc, LPARAM dwInitParam) {
    return kvwin::Shielded<HWND>(nullptr, [&] {
        return CreateDialogFromResource(hInstance, lpTemplateName, hWndParent, lpDialogFunc, dwInitParam);
    });
}

extern "C" HWND WINAPI CreateDialogParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent,
                                          DLGPROC lpDialogFunc, LPARAM dwInitParam) {
    return kvwin::Shielded<HWND>(nullptr, [&] {
        return CreateDialogFromResource(hInstance, lpTemplateName, hWndParent, lpDialogFunc, dwInitParam);
    });
}

// The A and W forms do the same, because strings inside a template are UTF-16 in both.
extern "C" HWND WINAPI CreateDialogIndirectParamA(HINSTANCE, LPCDLGTEMPLATEA lpTemplate, HWND hWndParent,
                                                  DLGPROC lpDialogFunc, LPARAM dwInitParam) {
    return kvwin::Shielded<HWND>(nullptr, [&] {
        return CreateFromTemplate(reinterpret_cast<const uint8_t*>(lpTemplate), kUnbounded, hWndParent,
                                  lpDialogFunc, dwInitParam);
    });
}

extern "C" HWND WINAPI CreateDialogIndirectParamW(HINSTANCE, LPCDLGTEMPLATEW lpTemplate, HWND hWndParent,
                                                  DLGPROC lpDialogFunc, LPARAM dwInitParam) {
    return kvwin::Shielded<HWND>(nullptr, [&] {
        return CreateFromTemplate(reinterpret_cast<const uint8_t*>(lpTemplate), kUnbounded, hWndParent,
                                  lpDialogFunc, dwInitParam);
    });
}

extern "C" LRESULT WINAPI DefDlgProcA(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam) {
    return kvwin::Shielded<LRESULT>(0, [&]() -> LRESULT {
        WindowRef w = Need(hDlg);
        return w ? DefaultDialog(w, Msg, wParam, lParam, false) : 0;
    });
}

extern "C" LRESULT WINAPI DefDlgProcW(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam) {
    return kvwin::Shielded<LRESULT>(0, [&]() -> LRESULT {
        WindowRef w = Need(hDlg);
        return w ? DefaultDialog(w, Msg, wParam, lParam, true) : 0;
    });
}

extern "C" LONG WINAPI GetDialogBaseUnits(void) {
    return MAKELONG(kBaseX, kBaseY);
}

extern "C" BOOL WINAPI MapDialogRect(HWND hDlg, LPRECT lpRect) {
    WindowRef w = Need(hDlg);
    if (!w || lpRect == nullptr) {
        return FALSE;
    }
    // Converts each edge by itself, so widths can differ by a pixel from those MapUnits gives: the
    // edges 1 and 2 become 2 and 3, while a control at 1 with width 1 spans 2 to 4.
    lpRect->left = MulDivRound(lpRect->left, kBaseX, 4);
    lpRect->right = MulDivRound(lpRect->right, kBaseX, 4);
    lpRect->top = MulDivRound(lpRect->top, kBaseY, 8);
    lpRect->bottom = MulDivRound(lpRect->bottom, kBaseY, 8);
    return TRUE;
}

extern "C" BOOL WINAPI IsDialogMessageA(HWND hDlg, LPMSG lpMsg) {
    return kvwin::Shielded<BOOL>(FALSE, [&] { return DialogMessage(hDlg, lpMsg, false); });
}

extern "C" BOOL WINAPI IsDialogMessageW(HWND hDlg, LPMSG lpMsg) {
    return kvwin::Shielded<BOOL>(FALSE, [&] { return DialogMessage(hDlg, lpMsg, true); });
}

// --- windows ---------------------------------------------------------------------------------

extern "C" BOOL WINAPI DestroyWindow(HWND hWnd) {
    return kvwin::Shielded<BOOL>(FALSE, [&] {
        WindowRef w = Need(hWnd);
        if (!w) {
            return FALSE;
        }
        // A window already being destroyed counts as success, and the call further up the stack
        // finishes the work.
        if (!w->destroying) {
            DestroyTree(w);
        }
        return TRUE;
    });
}

extern "C" BOOL WINAPI IsWindow(HWND hWnd) {
    return Find(hWnd) ? TRUE : FALSE;
}

// Gives the owner of a window that is not a child as well, since both are kept in the same field.
extern "C" HWND WINAPI GetParent(HWND hWnd) {
    WindowRef w = Need(hWnd);
    return w ? ToHandle(w->parent) : nullptr;
}

extern "C" BOOL WINAPI IsChild(HWND hWndParent, HWND hWnd) {
    WindowRef parent = Find(hWndParent);
    return parent && IsDescendant(parent, hWnd) ? TRUE : FALSE;
}

extern "C" BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow) {
    WindowRef w = Need(hWnd);
    if (!w) {
        return FALSE;
    }
    // The result is whether the window was visible before, not whether the call succeeded.
    // Commands other than SW_HIDE all just set the flag.
    const BOOL was = (w->style & WS_VISIBLE) != 0 ? TRUE : FALSE;
    if (nCmdShow == SW_HIDE) {
        w->style &= ~static_cast<DWORD>(WS_VISIBLE);
    } else {
        w->style |= WS_VISIBLE;
    }
    return was;
}

// A window is visible when its own flag and that of each parent up to the first non-child are set.
// So controls of a hidden dialog report FALSE though their own flag is set, and so does a child
// whose parent is gone.
extern "C" BOOL WINAPI IsWindowVisible(HWND hWnd) {
    WindowRef w = Find(hWnd);
    while (w) {
        if ((w->style & WS_VISIBLE) == 0) {
            return FALSE;
        }
        if ((w->style & WS_CHILD) == 0) {
            return TRUE;
        }
        w = Find(ToHandle(w->parent));
    }
    return FALSE;
}

extern "C" BOOL WINAPI MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL) {
    return kvwin::Shielded<BOOL>(FALSE, [&] {
        WindowRef w = Need(hWnd);
        if (!w) {
            return FALSE;
        }
        // Stored before the messages, so a handler for WM_MOVE or WM_SIZE that asks for the
        // rectangle gets the new one. The messages themselves carry 16 bits per value.
        w->rect = RECT{X, Y, X + nWidth, Y + nHeight};
        Send(w, WM_MOVE, 0, MAKELPARAM(X, Y), false);
        Send(w, WM_SIZE, 0, MAKELPARAM(nWidth, nHeight), false);
        return TRUE;
    });
}

extern "C" BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect) {
    WindowRef w = Need(hWnd);
    if (!w || lpRect == nullptr) {
        return FALSE;
    }
    // Screen coordinates: the offsets of the parents added.
    RECT r = w->rect;
    for (WindowRef p = (w->style & WS_CHILD) != 0 ? Find(ToHandle(w->parent)) : nullptr; p;
         p = (p->style & WS_CHILD) != 0 ? Find(ToHandle(p->parent)) : nullptr) {
        // Just the parent's left and top are added, to both edges, which keeps the size. A control
        // at 10,20 to 60,40 in a dialog at 100,50 gives 110,70 to 160,90.
        r.left += p->rect.left;
        r.right += p->rect.left;
        r.top += p->rect.top;
        r.bottom += p->rect.top;
    }
    *lpRect = r;
    return TRUE;
}

extern "C" BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect) {
    WindowRef w = Need(hWnd);
    if (!w || lpRect == nullptr) {
        return FALSE;
    }
    *lpRect = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    return TRUE;
}

// The result tells whether the window was disabled before. Controls inside a disabled dialog keep
// their own flag, and IsWindowEnabled looks at that alone.
extern "C" BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable) {
    WindowRef w = Need(hWnd);
    if (!w) {
        return FALSE;
    }
    const BOOL wasDisabled = (w->style & WS_DISABLED) != 0 ? TRUE : FALSE;
    if (bEnable) {
        w->style &= ~static_cast<DWORD>(WS_DISABLED);
    } else {
        w->style |= WS_DISABLED;
    }
    return wasDisabled;
}

extern "C" BOOL WINAPI IsWindowEnabled(HWND hWnd) {
    WindowRef w = Find(hWnd);
    return w && (w->style & WS_DISABLED) == 0 ? TRUE : FALSE;
}

extern "C" LRESULT WINAPI SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    return kvwin::Shielded<LRESULT>(0, [&] { return SendTo(hWnd, Msg, wParam, lParam, false); });
}

extern "C" LRESULT WINAPI SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    return kvwin::Shielded<LRESULT>(0, [&] { return SendTo(hWnd, Msg, wParam, lParam, true); });
}

extern "C" LONG_PTR WINAPI GetWindowLongPtrA(HWND hWnd, int nIndex) {
    return GetLong(hWnd, nIndex);
}

extern "C" LONG_PTR WINAPI GetWindowLongPtrW(HWND hWnd, int nIndex) {
    return GetLong(hWnd, nIndex);
}

extern "C" LONG_PTR WINAPI SetWindowLongPtrA(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
    return kvwin::Shielded<LONG_PTR>(0, [&] { return SetLong(hWnd, nIndex, dwNewLong, false); });
}

extern "C" LONG_PTR WINAPI SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
    return kvwin::Shielded<LONG_PTR>(0, [&] { return SetLong(hWnd, nIndex, dwNewLong, true); });
}

// Cuts the value to 32 bits; anything wider, such as a pointer in a 64-bit build, needs the Ptr
// form.
extern "C" LONG WINAPI GetWindowLongA(HWND hWnd, int nIndex) {
    return static_cast<LONG>(GetLong(hWnd, nIndex));
}

extern "C" LONG WINAPI GetWindowLongW(HWND hWnd, int nIndex) {
    return static_cast<LONG>(GetLong(hWnd, nIndex));
}

extern "C" LONG WINAPI SetWindowLongA(HWND hWnd, int nIndex, LONG dwNewLong) {
    return kvwin::Shielded<LONG>(0,
                                 [&] { return static_cast<LONG>(SetLong(hWnd, nIndex, dwNewLong, false)); });
}

extern "C" LONG WINAPI SetWindowLongW(HWND hWnd, int nIndex, LONG dwNewLong) {
    return kvwin::Shielded<LONG>(0,
                                 [&] { return static_cast<LONG>(SetLong(hWnd, nIndex, dwNewLong, true)); });
}

extern "C" BOOL WINAPI SetWindowTextA(HWND hWnd, LPCSTR lpString) {
    return kvwin::Shielded<BOOL>(FALSE,
                                 [&] { return SetText(hWnd, reinterpret_cast<LPARAM>(lpString), false); });
}

extern "C" BOOL WINAPI SetWindowTextW(HWND hWnd, LPCWSTR lpString) {
    return kvwin::Shielded<BOOL>(FALSE,
                                 [&] { return SetText(hWnd, reinterpret_cast<LPARAM>(lpString), true); });
}

extern "C" int WINAPI GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount) {
    return kvwin::Shielded<int>(
        0, [&] { return GetText(hWnd, reinterpret_cast<LPARAM>(lpString), nMaxCount, false); });
}

extern "C" int WINAPI GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount) {
    return kvwin::Shielded<int>(
        0, [&] { return GetText(hWnd, reinterpret_cast<LPARAM>(lpString), nMaxCount, true); });
}

extern "C" int WINAPI GetWindowTextLengthA(HWND hWnd) {
    return kvwin::Shielded<int>(
        0, [&] { return static_cast<int>(SendTo(hWnd, WM_GETTEXTLENGTH, 0, 0, false)); });
}

extern "C" int WINAPI GetWindowTextLengthW(HWND hWnd) {
    return kvwin::Shielded<int>(0,
                                [&] { return static_cast<int>(SendTo(hWnd, WM_GETTEXTLENGTH, 0, 0, true)); });
}

// --- dialog controls -------------------------------------------------------------------------

extern "C" HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem) {
    WindowRef c = DialogItem(hDlg, nIDDlgItem);
    return c ? ToHandle(c->handle) : nullptr;
}

// The id of a WS_CHILD window. Any other valid window gives 0 without an error being set.
extern "C" int WINAPI GetDlgCtrlID(HWND hWnd) {
    WindowRef w = Need(hWnd);
    return w && (w->style & WS_CHILD) != 0 ? static_cast<int>(w->id) : 0;
}

extern "C" LRESULT WINAPI SendDlgItemMessageA(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam,
                                              LPARAM lParam) {
    return kvwin::Shielded<LRESULT>(0,
                                    [&] { return SendItem(hDlg, nIDDlgItem, Msg, wParam, lParam, false); });
}

extern "C" LRESULT WINAPI SendDlgItemMessageW(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam,
                                              LPARAM lParam) {
    return kvwin::Shielded<LRESULT>(0, [&] { return SendItem(hDlg, nIDDlgItem, Msg, wParam, lParam, true); });
}

extern "C" BOOL WINAPI SetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPCSTR lpString) {
    return kvwin::Shielded<BOOL>(FALSE, [&] {
        WindowRef c = DialogItem(hDlg, nIDDlgItem);
        return c ? SetText(ToHandle(c->handle), reinterpret_cast<LPARAM>(lpString), false) : FALSE;
    });
}

extern "C" BOOL WINAPI SetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPCWSTR lpString) {
    return kvwin::Shielded<BOOL>(FALSE, [&] {
        WindowRef c = DialogItem(hDlg, nIDDlgItem);
        return c ? SetText(ToHandle(c->handle), reinterpret_cast<LPARAM>(lpString), true) : FALSE;
    });
}

extern "C" UINT WINAPI GetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPSTR lpString, int cchMax) {
    return kvwin::Shielded<UINT>(0, [&]() -> UINT {
        // Emptied first, so the caller has a terminated string even when the control does not
        // exist and GetText is not reached.
        if (lpString != nullptr && cchMax > 0) {
            lpString[0] = 0;
        }
        WindowRef c = DialogItem(hDlg, nIDDlgItem);
        return c ? static_cast<UINT>(
                       GetText(ToHandle(c->handle), reinterpret_cast<LPARAM>(lpString), cchMax, false))
                 : 0;
    });
}

extern "C" UINT WINAPI GetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPWSTR lpString, int cchMax) {
    return kvwin::Shielded<UINT>(0, [&]() -> UINT {
        if (lpString != nullptr && cchMax > 0) {
            lpString[0] = 0;
        }
        WindowRef c = DialogItem(hDlg, nIDDlgItem);
        return c ? static_cast<UINT>(
                       GetText(ToHandle(c->handle), reinterpret_cast<LPARAM>(lpString), cchMax, true))
                 : 0;
    });
}

// bSigned decides how the same 32 bits are written: 4294967295 becomes "-1" or "4294967295". The
// longest result has 11 characters, so it fits the buffer.
extern "C" BOOL WINAPI SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned) {
    char text[16];
    if (bSigned) {
        std::snprintf(text, sizeof text, "%d", static_cast<int>(uValue));
    } else {
        std::snprintf(text, sizeof text, "%u", uValue);
    }
    return SetDlgItemTextA(hDlg, nIDDlgItem, text);
}

// Parses optional spaces, a minus if bSigned, then digits up to the end of the text. Anything
// else, trailing spaces included, gives 0. Since 0 is also a valid number, lpTranslated is what
// tells the two apart: FALSE from the start, TRUE after a full parse.
extern "C" UINT WINAPI GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL* lpTranslated, BOOL bSigned) {
    return kvwin::Shielded<UINT>(0, [&]() -> UINT {
        if (lpTranslated != nullptr) {
            *lpTranslated = FALSE;
        }
        WindowRef c = DialogItem(hDlg, nIDDlgItem);
        if (!c) {
            return 0;
        }
        const std::u16string& text = c->text;
        size_t i = 0;
        while (i < text.size() && text[i] == u' ') {
            ++i;
        }
        bool negative = false;
        if (bSigned && i < text.size() && text[i] == u'-') {
            negative = true;
            ++i;
        }
        // Empty text, blanks or a lone minus hold no number.
        if (i == text.size()) {
            return 0;
        }
        unsigned long long value = 0;
        // The negative range reaches one further than the positive one, so "-2147483648" is
        // accepted and "2147483648" is refused when signed.
        const unsigned long long limit = bSigned ? (negative ? 2147483648ull : 2147483647ull) : 4294967295ull;
        for (; i < text.size(); ++i) {
            if (text[i] < u'0' || text[i] > u'9') {
                return 0;
            }
            value = value * 10 + static_cast<unsigned>(text[i] - u'0');
            // Tested after each digit, so value is at most 4294967295 before the next
            // multiplication, which therefore stays well within 64 bits.
            if (value > limit) {
                return 0;
            }
        }
        if (lpTranslated != nullptr) {
            *lpTranslated = TRUE;
        }
        // Negated as unsigned, which is defined even for 2147483648. "-5" gives 4294967291, the
        // bits of -5, which the caller casts to int.
        return negative ? static_cast<UINT>(0u - static_cast<UINT>(value)) : static_cast<UINT>(value);
    });
}

// TRUE means that the control exists. One without a check state ignores the message and the result
// is still TRUE.
extern "C" BOOL WINAPI CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck) {
    return kvwin::Shielded<BOOL>(FALSE, [&] {
        WindowRef c = DialogItem(hDlg, nIDButton);
        if (!c) {
            return FALSE;
        }
        Send(c, BM_SETCHECK, uCheck, 0, false);
        return TRUE;
    });
}

extern "C" UINT WINAPI IsDlgButtonChecked(HWND hDlg, int nIDButton) {
    return kvwin::Shielded<UINT>(0, [&]() -> UINT {
        WindowRef c = DialogItem(hDlg, nIDButton);
        return c ? static_cast<UINT>(Send(c, BM_GETCHECK, 0, 0, false)) : 0;
    });
}

// --- message boxes and help --------------------------------------------------------------------

extern "C" int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
    return kvwin::Shielded<int>(0, [&] {
        return ShowMessage(hWnd, kvwin::AnsiToUtf16(lpText != nullptr ? lpText : ""),
                           kvwin::AnsiToUtf16(lpCaption != nullptr ? lpCaption : "Error"), uType);
    });
}

extern "C" int WINAPI MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
    return kvwin::Shielded<int>(0, [&] {
        return ShowMessage(hWnd, lpText != nullptr ? std::u16string(lpText) : std::u16string(),
                           lpCaption != nullptr ? std::u16string(lpCaption) : std::u16string(u"Error"),
                           uType);
    });
}

// Opens nothing: the call is recorded for KvTakeWinHelpCalls. The window handle is stored as given
// and not looked up.
extern "C" BOOL WINAPI WinHelpA(HWND hWndMain, LPCSTR lpszHelp, UINT uCommand, ULONG_PTR dwData) {
    return kvwin::Shielded<BOOL>(FALSE, [&] {
        KvWinHelpRecord record;
        record.window = hWndMain;
        record.file = lpszHelp != nullptr ? lpszHelp : "";
        record.command = uCommand;
        record.data = dwData;
        std::lock_guard<std::mutex> lock(recordLock);
        helpCalls.push_back(std::move(record));
        return TRUE;
    });
}

// --- the user's side (kvuser.h) ----------------------------------------------------------------

std::vector<KvMessageBoxRecord> KvTakeMessageBoxes() {
    std::lock_guard<std::mutex> lock(recordLock);
    std::vector<KvMessageBoxRecord> out;
    out.swap(messageBoxes);
    return out;
}

std::vector<KvWinHelpRecord> KvTakeWinHelpCalls() {
    std::lock_guard<std::mutex> lock(recordLock);
    std::vector<KvWinHelpRecord> out;
    out.swap(helpCalls);
    return out;
}

// Acts as a user would: a disabled button or another kind of control is refused. The notification
// runs before this returns, so on TRUE the dialog has already reacted. Visibility is not checked.
BOOL KvUserClick(HWND hDlg, int id) {
    return kvwin::Shielded<BOOL>(FALSE, [&] {
        WindowRef c = DialogItem(hDlg, id);
        if (!c || c->kind != Kind::Button || (c->style & WS_DISABLED) != 0) {
            return FALSE;
        }
        Send(c, BM_CLICK, 0, 0, false);
        return TRUE;
    });
}

// The selection is set before CBN_SELCHANGE goes out, so the handler reads the new item. The
// notification is sent even if that item was selected already.
BOOL KvUserSelect(HWND hDlg, int id, int index) {
    return kvwin::Shielded<BOOL>(FALSE, [&] {
        WindowRef c = DialogItem(hDlg, id);
        if (!c || c->kind != Kind::ComboBox || (c->style & WS_DISABLED) != 0 || index < 0 ||
            index >= static_cast<int>(c->items.size())) {
            return FALSE;
        }
        Select(c, index);
        Notify(c, CBN_SELCHANGE, false);
        return TRUE;
    });
}

// Replaces the whole text of an editable combo box and drops the selection, even if the text
// equals an item. The handler gets CBN_EDITUPDATE and then CBN_EDITCHANGE, both with the new text
// in place. A null string counts as empty.
BOOL KvUserType(HWND hDlg, int id, const char* utf8) {
    return kvwin::Shielded<BOOL>(FALSE, [&] {
        WindowRef c = DialogItem(hDlg, id);
        if (!c || c->kind != Kind::ComboBox || IsDropDownList(c) || (c->style & WS_DISABLED) != 0) {
            return FALSE;
        }
        c->text = kvwin::Utf8ToUtf16(utf8 != nullptr ? utf8 : "");
        c->selection = -1;
        Notify(c, CBN_EDITUPDATE, false);
        Notify(c, CBN_EDITCHANGE, false);
        return TRUE;
    });
}
