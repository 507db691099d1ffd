// The registrar: parses a registry script into a tree of keys and values, then walks the tree to
// register or unregister it. Parsing completes before the first registry call, so that a bad
// script leaves the registry as it was.
#include <statreg.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

namespace {

// Text is held as char16_t, and c_str() and data() go straight to the W calls, so LPCWSTR has to
// accept char16_t wherever this is built.
typedef std::u16string WString;

// A failure of the script itself (syntax, unknown replacement); registry failures are reported
// with the HRESULT of the Win32 error.
const HRESULT kScriptError = DISP_E_EXCEPTION;

// Folds A to Z and leaves other characters as they are, so the comparisons built on it do not
// depend on the locale.
char16_t AsciiLower(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c;
}

// The loop stops at the first difference or where the shorter string ends. The final test then
// demands that both ended together, so "HKC" does not match "HKCR".
bool EqualsNoCase(const WString& a, const char16_t* b) {
    size_t i = 0;
    for (; i < a.size() && b[i] != 0; ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    }
    return i == a.size() && b[i] == 0;
}

bool EqualsNoCase(const WString& a, const WString& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Replacements: %NAME% is replaced by its value across the whole text before tokenising, as the
// values may stand inside quoted strings.

struct Replacement {
    // Compared without its percent signs and without regard to ASCII case.
    WString key;
    WString value;
};

// Copies the script to out and swaps each %NAME% for its value. With MODULE mapped to C:\a.dll,
// '%MODULE%' becomes 'C:\a.dll' with the quotes kept. An inserted value is not scanned again, so a
// percent sign inside it stays literal.
HRESULT ExpandReplacements(const char16_t* script, const std::vector<Replacement>& map, WString& out) {
    out.clear();
    for (const char16_t* p = script; *p != 0; ++p) {
        if (*p != u'%') {
            out.push_back(*p);
            continue;
        }
        const char16_t* end = p + 1;
        // The search for the closing sign crosses blanks and line ends, so a stray % pairs with
        // the next one in the text and usually fails as an unknown name.
        while (*end != 0 && *end != u'%')
            ++end;
        if (*end == 0)
            return kScriptError; // a % without its closing %
        WString name(p + 1, end);
        // Two signs side by side enclose an empty name, which is how %% yields one literal percent
        // sign.
        if (name.empty()) {
            out.push_back(u'%');
        } else {
            const Replacement* found = nullptr;
            // The first match wins, so the order of the map decides precedence.
            // KvUpdateRegistryFromResource relies on this when it adds MODULE last.
            for (const Replacement& r : map) {
                if (EqualsNoCase(name, r.key)) {
                    found = &r;
                    break;
                }
            }
            if (found == nullptr)
                return kScriptError;
            out += found->value;
        }
        // Moves to the closing sign; the loop's own ++p then steps past it.
        p = end;
    }
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Tokens: runs of non-blank characters, or quoted strings ('' inside stands for one quote).

struct Token {
    WString text;
    // Keeps quoted text apart from syntax: a quoted '{' or 'Delete' can be a key's name, while the
    // same characters bare are a brace or a keyword.
    bool quoted = false;
};

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f' || c == u'\v';
}

// Splits the expanded text into tokens. Braces and = get no special treatment here, so they need
// blanks around them: Foo{ is one bare token, not a name and a brace. A quoted string ends at its
// closing quote, so 'Foo'{ gives two tokens.
HRESULT Tokenize(const WString& text, std::vector<Token>& tokens) {
    size_t i = 0;
    while (i < text.size()) {
        if (IsBlank(text[i])) {
            ++i;
            continue;
        }
        Token t;
        if (text[i] == u'\'') {
            t.quoted = true;
            ++i;
            for (;;) {
                if (i >= text.size())
                    return kScriptError; // unterminated quoted string
                if (text[i] == u'\'') {
                    // The doubled quote must be tested before the closing one, or 'it''s' would
                    // end after "it". Here it gives the text it's. The bounds check lets a closing
                    // quote be the last character of the script.
                    if (i + 1 < text.size() && text[i + 1] == u'\'') {
                        t.text.push_back(u'\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                t.text.push_back(text[i++]);
            }
        } else {
            // A quote in the middle of a bare token is an ordinary character, because quoting is
            // recognised at a token's start.
            while (i < text.size() && !IsBlank(text[i]))
                t.text.push_back(text[i++]);
        }
        tokens.push_back(std::move(t));
    }
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// The parsed script.

struct Value {
    WString name; // empty: the key's default value
    // Selects the field that holds the data: text for REG_SZ, number for REG_DWORD.
    DWORD type = REG_SZ;
    WString text;
    DWORD number = 0;
};

// The modifier in front of a key's name. None means the key is created on registration, and
// removed on unregistration if no subkeys are left in it.
enum class KeyFlag { None, NoRemove, ForceRemove, Delete };

struct Key {
    WString name;
    KeyFlag flag = KeyFlag::None;
    std::vector<Value> values; // the default value, if any, comes first
    // A vector of the type still being defined, which std::vector permits since C++17.
    std::vector<Key> subkeys;
};

// A predefined root key with the contents of its block. It has no name or flag because the walks
// work below it and do not create, delete or close the root itself.
struct Root {
    HKEY hkey = nullptr;
    std::vector<Value> values;
    std::vector<Key> subkeys;
};

// Recursive descent over the tokens with a single position, pos_. It fills the tree and makes no
// registry call. Methods that fail may leave pos_ and the output half advanced, so a failed parse
// has to be dropped as a whole, as RunScript does.
class Parser {
public:
    // Keeps a reference to the tokens, not a copy, so the vector must outlive the parser and stay
    // unchanged while it runs.
    explicit Parser(const std::vector<Token>& tokens) : tokens_(tokens) {}

    HRESULT ParseScript(std::vector<Root>& roots) {
        while (pos_ < tokens_.size()) {
            Root root;
            const Token& name = tokens_[pos_++];
            // Root names must be bare. Anything else at the top level, including a second closing
            // brace, ends the parse with a script error.
            if (name.quoted || !RootFromName(name.text, root.hkey))
                return kScriptError;
            if (!Expect(u"{"))
                return kScriptError;
            HRESULT hr = ParseBody(root.values, root.subkeys, 0);
            if (FAILED(hr))
                return hr;
            roots.push_back(std::move(root));
        }
        return S_OK;
    }

private:
    // Nesting deeper than this is refused: the registry limits key paths far below it, and the
    // parser and the walkers recurse once per level.
    static constexpr int kMaxDepth = 512;

    // Accepts the short or the long name in any ASCII case, and sets hkey just when it finds a
    // match.
    static bool RootFromName(const WString& name, HKEY& hkey) {
        struct RootName {
            const char16_t* shortName;
            const char16_t* longName;
            HKEY hkey;
        };
        const RootName names[] = {
            {u"HKCR", u"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
            {u"HKCU", u"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
            {u"HKLM", u"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
        };
        for (const RootName& r : names) {
            if (EqualsNoCase(name, r.shortName) || EqualsNoCase(name, r.longName)) {
                hkey = r.hkey;
                return true;
            }
        }
        return false;
    }

    bool AtBare(const char16_t* word) const {
        return pos_ < tokens_.size() && !tokens_[pos_].quoted && tokens_[pos_].text == word;
    }

    bool AtKeyword(const char16_t* word) const {
        return pos_ < tokens_.size() && !tokens_[pos_].quoted && EqualsNoCase(tokens_[pos_].text, word);
    }

    // Steps over the word if it is next, and otherwise leaves pos_ alone. ParseBody can therefore
    // use it both to demand a token and to probe for an optional one.
    bool Expect(const char16_t* word) {
        if (!AtBare(word))
            return false;
        ++pos_;
        return true;
    }

    // A key or value name: any quoted token, or a bare token that is not punctuation.
    bool TakeName(WString& name) {
        // Running out of tokens counts as a missing name, which the callers turn into a script
        // error.
        if (pos_ >= tokens_.size())
            return false;
        const Token& t = tokens_[pos_];
        if (!t.quoted && (t.text == u"{" || t.text == u"}" || t.text == u"="))
            return false;
        name = t.text;
        ++pos_;
        return true;
    }

    // "s 'text'" or "d number" after an "=".
    HRESULT ParseTypedValue(Value& value) {
        // Both the type letter and the data must be present before either is read. The type has to
        // be bare, while the data may be quoted or bare, so d 5 and d '5' mean the same.
        if (pos_ + 1 >= tokens_.size() || tokens_[pos_].quoted)
            return kScriptError;
        const WString& type = tokens_[pos_].text;
        const Token& data = tokens_[pos_ + 1];
        if (!data.quoted && (data.text == u"{" || data.text == u"}" || data.text == u"="))
            return kScriptError;
        if (EqualsNoCase(type, u"s")) {
            value.type = REG_SZ;
            value.text = data.text;
        } else if (EqualsNoCase(type, u"d")) {
            value.type = REG_DWORD;
            if (!ParseNumber(data.text, value.number))
                return kScriptError;
        } else {
            return kScriptError; // only string and DWORD values are supported
        }
        // Steps over the type and its data together, once both have proved good.
        pos_ += 2;
        return S_OK;
    }

    // Reads an unsigned number that fits a DWORD, without sign or blanks. 0x1F gives 1, then 1 *
    // 16 + 15 = 31.
    static bool ParseNumber(const WString& text, DWORD& number) {
        uint64_t n = 0;
        size_t i = 0;
        unsigned base = 10;
        // The length test leaves a lone 0x as decimal, where the x is then refused as a digit.
        if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
            base = 16;
            i = 2;
        }
        // Empty text, as from d '', is an error and not zero.
        if (i >= text.size())
            return false;
        for (; i < text.size(); ++i) {
            char16_t c = text[i];
            unsigned digit;
            if (c >= u'0' && c <= u'9')
                digit = unsigned(c - u'0');
            else if (base == 16 && c >= u'a' && c <= u'f')
                digit = unsigned(c - u'a' + 10);
            else if (base == 16 && c >= u'A' && c <= u'F')
                digit = unsigned(c - u'A' + 10);
            else
                return false;
            n = n * base + digit;
            // Checked after each digit, so n is at most 0xFFFFFFFF before the next step and the
            // 64-bit product cannot overflow. 4294967295 passes; 4294967296 is refused at its last
            // digit.
            if (n > 0xFFFFFFFFull)
                return false;
        }
        number = DWORD(n);
        return true;
    }

    // The inside of a block up to and including its closing brace.
    HRESULT ParseBody(std::vector<Value>& values, std::vector<Key>& subkeys, int depth) {
        // A root's own block has depth 0 and each nested block adds one, so depth 512 is still
        // accepted and 513 is refused.
        if (depth > kMaxDepth)
            return kScriptError;
        for (;;) {
            if (pos_ >= tokens_.size())
                return kScriptError; // a block without its closing brace
            if (Expect(u"}"))
                return S_OK;
            HRESULT hr;
            // Keywords are tested before names, so a key really called val, Delete, NoRemove or
            // ForceRemove has to be quoted in the script.
            if (AtKeyword(u"val")) {
                ++pos_;
                Value value;
                // An empty quoted name is accepted here and stands for the key's default value.
                if (!TakeName(value.name) || !Expect(u"="))
                    return kScriptError;
                hr = ParseTypedValue(value);
                if (FAILED(hr))
                    return hr;
                values.push_back(std::move(value));
                continue;
            }
            Key key;
            if (AtKeyword(u"NoRemove")) {
                key.flag = KeyFlag::NoRemove;
                ++pos_;
            } else if (AtKeyword(u"ForceRemove")) {
                key.flag = KeyFlag::ForceRemove;
                ++pos_;
            } else if (AtKeyword(u"Delete")) {
                key.flag = KeyFlag::Delete;
                ++pos_;
            }
            // An empty key name is refused because registry calls given an empty subkey name act
            // on the parent key itself, and the walks would then work on the wrong key.
            if (!TakeName(key.name) || key.name.empty())
                return kScriptError;
            // The default value and the block are both optional, in this order. Foo = s 'x' { val
            // Bar = d 3 } gives key Foo with a default value x and then the value Bar; a plain Foo
            // gives an empty key.
            if (Expect(u"=")) {
                Value def;
                hr = ParseTypedValue(def);
                if (FAILED(hr))
                    return hr;
                key.values.push_back(std::move(def));
            }
            if (Expect(u"{")) {
                hr = ParseBody(key.values, key.subkeys, depth + 1);
                if (FAILED(hr))
                    return hr;
            }
            subkeys.push_back(std::move(key));
        }
    }

    const std::vector<Token>& tokens_;
    // Index of the next unread token; it does not move backwards.
    size_t pos_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Registry walks.

HRESULT FromWin32(LONG error) {
    return error == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(DWORD(error));
}

// Keys that ForceRemove never deletes, wherever they stand: deleting one of them with its subtree
// would take every other program's entries with it.
bool CanForceRemove(const WString& name) {
    // Compared with the key's whole name, ignoring ASCII case. For a listed name the callers treat
    // ForceRemove as if no modifier were given.
    static const char16_t* const kNeverDelete[] = {
        u"AppID",    u"CLSID",     u"Component Categories",
        u"FileType", u"Interface", u"Hardware",
        u"Mime",     u"SAM",       u"SECURITY",
        u"SYSTEM",   u"Software",  u"TypeLib",
    };
    for (const char16_t* n : kNeverDelete) {
        if (EqualsNoCase(name, n))
            return false;
    }
    return true;
}

// Deletes a key with all its subkeys. A key that does not exist is not an error.
LONG DeleteTree(HKEY parent, const WString& name) {
    // A missing key is the normal case on a first registration, where ForceRemove finds nothing to
    // delete.
    LONG rc = RegDeleteTreeW(parent, name.c_str());
    return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

LONG SetValue(HKEY key, const Value& value) {
    // A null name addresses the key's default value.
    const char16_t* name = value.name.empty() ? nullptr : value.name.c_str();
    if (value.type == REG_DWORD) {
        return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value.number),
                              sizeof(value.number));
    }
    // The size is in bytes and includes the terminating zero, as REG_SZ data should: "abc" is
    // stored as (3 + 1) * 2 = 8 bytes.
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.text.c_str()),
                          DWORD((value.text.size() + 1) * sizeof(char16_t)));
}

// Declared ahead because RegisterKey and RegisterKeys call each other, once per level of the tree.
HRESULT RegisterKeys(HKEY parent, const std::vector<Value>& values, const std::vector<Key>& subkeys);

HRESULT RegisterKey(HKEY parent, const Key& k) {
    if (k.flag == KeyFlag::Delete)
        return FromWin32(DeleteTree(parent, k.name));
    if (k.flag == KeyFlag::ForceRemove && CanForceRemove(k.name)) {
        // The old subtree must go before the key is created, so that values and subkeys from an
        // earlier registration do not survive beside the new ones.
        LONG rc = DeleteTree(parent, k.name);
        if (rc != ERROR_SUCCESS)
            return FromWin32(rc);
    }
    HKEY key = nullptr;
    // Opens the key if it exists and creates it if not, so registering twice works and shared keys
    // such as CLSID keep their other contents.
    LONG rc = RegCreateKeyExW(parent, k.name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS)
        return FromWin32(rc);
    // The result is held until the key is closed, so the handle is released on failure too.
    HRESULT hr = RegisterKeys(key, k.values, k.subkeys);
    RegCloseKey(key);
    return hr;
}

// Writes a key's values, then descends into its subkeys in script order. The first error ends the
// walk, and what was written before it stays.
HRESULT RegisterKeys(HKEY key, const std::vector<Value>& values, const std::vector<Key>& subkeys) {
    for (const Value& v : values) {
        LONG rc = SetValue(key, v);
        if (rc != ERROR_SUCCESS)
            return FromWin32(rc);
    }
    for (const Key& sub : subkeys) {
        HRESULT hr = RegisterKey(key, sub);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT UnregisterKeys(HKEY key, const std::vector<Value>& values, const std::vector<Key>& subkeys);

// Undoes one key, children first. With NoRemove CLSID { ForceRemove Foo { } }, CLSID is opened,
// Foo is deleted with its subtree, and CLSID itself stays.
HRESULT UnregisterKey(HKEY parent, const Key& k) {
    if (k.flag == KeyFlag::Delete)
        return S_OK;
    // The whole subtree goes at once, including entries the script does not mention, so there is
    // no need to walk the children.
    if (k.flag == KeyFlag::ForceRemove && CanForceRemove(k.name))
        return FromWin32(DeleteTree(parent, k.name));
    HKEY key = nullptr;
    LONG rc = RegOpenKeyExW(parent, k.name.c_str(), 0, KEY_ALL_ACCESS, &key);
    if (rc == ERROR_FILE_NOT_FOUND)
        return S_OK; // nothing of it is there
    if (rc != ERROR_SUCCESS)
        return FromWin32(rc);
    HRESULT hr = UnregisterKeys(key, k.values, k.subkeys);
    DWORD subkeyCount = 0;
    if (SUCCEEDED(hr)) {
        // Counted after the script's own subkeys have been handled, so what remains is a NoRemove
        // key or something the script did not remove. Counting earlier would keep nearly every
        // parent key.
        rc = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeyCount, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr);
        if (rc != ERROR_SUCCESS)
            hr = FromWin32(rc);
    }
    RegCloseKey(key);
    if (FAILED(hr))
        return hr;
    // A key that still holds subkeys belongs to someone else as well: it stays.
    if (k.flag != KeyFlag::NoRemove && subkeyCount == 0) {
        // Runs after the handle is closed. A key that has vanished in the meantime counts as
        // deleted.
        rc = RegDeleteKeyW(parent, k.name.c_str());
        if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
            return FromWin32(rc);
    }
    return S_OK;
}

HRESULT UnregisterKeys(HKEY key, const std::vector<Value>& values, const std::vector<Key>& subkeys) {
    // Default values go with their key; named values are removed one by one.
    for (const Value& v : values) {
        if (v.name.empty())
            continue;
        LONG rc = RegDeleteValueW(key, v.name.c_str());
        // A value that is already gone is no error, so unregistering can be repeated.
        if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
            return FromWin32(rc);
    }
    for (const Key& sub : subkeys) {
        HRESULT hr = UnregisterKey(key, sub);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// Expands, tokenises and parses the full script before the walk starts. Roots are then processed
// in script order, and the first failing one stops the run without undoing those before it.
HRESULT RunScript(const char16_t* script, bool bRegister, const std::vector<Replacement>& map) {
    WString text;
    HRESULT hr = ExpandReplacements(script, map, text);
    if (FAILED(hr))
        return hr;
    std::vector<Token> tokens;
    hr = Tokenize(text, tokens);
    if (FAILED(hr))
        return hr;
    std::vector<Root> roots;
    Parser parser(tokens);
    hr = parser.ParseScript(roots);
    if (FAILED(hr))
        return hr;
    for (const Root& root : roots) {
        hr = bRegister ? RegisterKeys(root.hkey, root.values, root.subkeys)
                       : UnregisterKeys(root.hkey, root.values, root.subkeys);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

void AppendMap(const ATL::_ATL_REGMAP_ENTRY* map, std::vector<Replacement>& out) {
    if (map == nullptr)
        return;
    // Stops at the entry with a null key. A null szData becomes an empty string, so its %NAME%
    // simply disappears from the script.
    for (; map->szKey != nullptr; ++map)
        out.push_back({WString(map->szKey), map->szData != nullptr ? WString(map->szData) : WString()});
}

// The module's path, whatever its length.
HRESULT ModulePath(HINSTANCE module, WString& path) {
    std::vector<char16_t> buffer(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(module, buffer.data(), DWORD(buffer.size()));
        if (n == 0) {
            DWORD error = GetLastError();
            return error != 0 ? HRESULT_FROM_WIN32(error) : E_FAIL;
        }
        // A result equal to the buffer size means the path was cut off, so just a smaller one is
        // accepted.
        if (n < buffer.size()) {
            path.assign(buffer.data(), n);
            return S_OK;
        }
        // The buffer grows from 260 by doubling: 520, 1040 and so on up to 33280. That last size
        // exceeds the longest path Windows supports, so if it is still too small the loop gives
        // up.
        if (buffer.size() >= 32768)
            return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
        buffer.resize(buffer.size() * 2);
    }
}

// Registry scripts are stored as the text files they were written as: UTF-16 with its byte-order
// mark, UTF-8 (with or without its mark), or else the ANSI code page.
HRESULT DecodeScript(const BYTE* data, size_t size, WString& text) {
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
        // Joins byte pairs, low byte first, after the two-byte mark. An odd last byte is ignored,
        // and a zero character ends the script early.
        for (size_t i = 2; i + 1 < size; i += 2) {
            char16_t c = char16_t(data[i] | (data[i + 1] << 8));
            if (c == 0)
                break;
            text.push_back(c);
        }
        return S_OK;
    }
    if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
        data += 3;
        size -= 3;
    }
    size_t len = 0;
    // Resource data need not end in a zero, so the length is bounded by size; a zero inside it
    // ends the text.
    while (len < size && data[len] != 0)
        ++len;
    // MultiByteToWideChar reports zero length as an error, so an empty script returns here with
    // empty text, which parses as a script without roots.
    if (len == 0)
        return S_OK;
    if (len > 0x7FFFFFFF)
        return E_OUTOFMEMORY;
    const char* bytes = reinterpret_cast<const char*>(data);
    UINT codePage = CP_UTF8;
    // The strict flag makes the call fail on bytes that are not valid UTF-8, and that failure
    // selects the ANSI code page. Plain ASCII passes as UTF-8 and reads the same either way.
    int n = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, int(len), nullptr, 0);
    if (n <= 0) {
        codePage = CP_ACP;
        n = MultiByteToWideChar(codePage, 0, bytes, int(len), nullptr, 0);
        if (n <= 0)
            return E_FAIL;
    }
    text.resize(size_t(n));
    // Uses the same code page and flags as the measuring call, so the count must come out equal to
    // n.
    if (MultiByteToWideChar(codePage, codePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0, bytes, int(len),
                            text.data(), n) != n)
        return E_FAIL;
    return S_OK;
}

// A module path inside a quoted string must have its quotes doubled.
WString EscapeQuotes(const WString& s) {
    WString out;
    for (char16_t c : s) {
        out.push_back(c);
        if (c == u'\'')
            out.push_back(u'\'');
    }
    return out;
}

} // namespace

HRESULT KvRunRegistryScript(LPCOLESTR script, bool bRegister, const ATL::_ATL_REGMAP_ENTRY* map) {
    if (script == nullptr)
        return E_INVALIDARG;
    // The strings and vectors throw when memory runs out. Callers expect an HRESULT, so exceptions
    // are turned into codes here.
    try {
        std::vector<Replacement> replacements;
        AppendMap(map, replacements);
        return RunScript(script, bRegister, replacements);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT KvUpdateRegistryFromResource(HINSTANCE hModule, HINSTANCE hResource, LPCWSTR lpszRes, bool bRegister,
                                     const ATL::_ATL_REGMAP_ENTRY* map) {
    try {
        HRSRC res = FindResourceW(hResource, lpszRes, u"REGISTRY");
        if (res == nullptr) {
            DWORD error = GetLastError();
            return HRESULT_FROM_WIN32(error != 0 ? error : DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));
        }
        HGLOBAL loaded = LoadResource(hResource, res);
        const BYTE* data = loaded != nullptr ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
        DWORD size = SizeofResource(hResource, res);
        if (data == nullptr) {
            DWORD error = GetLastError();
            return HRESULT_FROM_WIN32(error != 0 ? error : DWORD(ERROR_RESOURCE_DATA_NOT_FOUND));
        }
        WString script;
        HRESULT hr = DecodeScript(data, size, script);
        if (FAILED(hr))
            return hr;
        WString path;
        hr = ModulePath(hModule, path);
        if (FAILED(hr))
            return hr;
        std::vector<Replacement> replacements;
        AppendMap(map, replacements);
        // Added after the caller's entries so that a MODULE entry of their own is found first.
        replacements.push_back({u"MODULE", EscapeQuotes(path)});
        return RunScript(script.c_str(), bRegister, replacements);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}
