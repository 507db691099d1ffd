// The registry: three roots in one persistent store, a text file in the format of a Windows
// registry export ("Windows Registry Editor Version 5.00", one [ROOT\path] section per key,
// "name"="text", @= for the default value, dword:, hex:, hex(N):), UTF-8 encoded.
//
// Sharing between processes: every change is a read-modify-write under an exclusive flock on a
// lock file beside the store ("<file>.lock"): the file is read again if it changed since this
// process last saw it, the change is applied, and the whole store is written to a temporary
// file in the same folder that then replaces the store by rename. Readers take no lock: a
// rename is atomic, so they always see a whole file. A process notices another's change by the
// file's identity (inode, size, times) and reads it again.
//
// A store that does not parse is never overwritten: every call then fails with
// ERROR_REGISTRY_CORRUPT until the file is repaired or removed.
//
// Key handles name a path, not a node: a key deleted while a handle is open makes the calls on
// that handle fail with ERROR_KEY_DELETED, as on Windows.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include "kv_internal.h"

namespace {

// Orders subkey names without regard to case, so a map lookup for "software" finds "Software" and
// the two spellings cannot become separate keys.
struct NoCaseLess {
    bool operator()(const std::u16string& a, const std::u16string& b) const {
        return kvwin::CompareNoCase(a, b) < 0;
    }
};

// One named piece of data under a key. The data is raw bytes just as they are stored: string types
// hold UTF-16 units, usually with their terminator counted in, so "ab" with its NUL takes 6 bytes.
struct Value {
    std::u16string name; // empty: the default value
    DWORD type = REG_NONE;
    std::string data;
};

// A node of the tree. Subkeys are held through unique_ptr, so a Key keeps its address while
// siblings are added, and erasing one map entry frees the whole subtree below it.
struct Key {
    // The spelling used when the key was created. It is what enumeration returns and what is
    // written to the file, while lookups ignore case.
    std::u16string name;
    std::vector<Value> values; // in the order they were first set
    std::map<std::u16string, std::unique_ptr<Key>, NoCaseLess> subkeys;

    // Linear search without regard to case; an empty name finds the default value. The pointer
    // goes stale as soon as a value is added to or erased from this key.
    Value* FindValue(const std::u16string& n) {
        for (Value& v : values)
            if (kvwin::EqualNoCase(v.name, n))
                return &v;
        return nullptr;
    }
    Key* FindSub(const std::u16string& n) {
        auto it = subkeys.find(n);
        return it == subkeys.end() ? nullptr : it->second.get();
    }
};

constexpr int kRootCount = 3;
// The three arrays of roots share one index order: these names, the short names and Tree::roots.
// RootIndex returns the same numbers, so a change of order here must be made there too.
const char* const kRootNames[kRootCount] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"};
// Short forms are accepted when the file is read; Serialize writes the long names, so the next
// save replaces them.
const char* const kRootShort[kRootCount] = {"HKCR", "HKCU", "HKLM"};

struct Tree {
    Key roots[kRootCount];
};

constexpr uint32_t kHandleMagic = 0x4B56524B; // "KRVK"

// What an HKEY handed to a caller points to. It holds the full path from the root instead of a Key
// pointer, because Refresh may replace the whole tree between two calls and would leave such a
// pointer dangling.
struct KeyHandle {
    uint32_t magic = kHandleMagic;
    int root = 0;
    std::vector<std::u16string> path;
    // The rights asked for when the handle was opened; OpenedKey tests them on later calls.
    REGSAM access = 0;
};

// What this process knows of the store file.
struct FileIdentity {
    // False stands for a store that does not exist. Two such identities compare equal, so a
    // missing file is remembered as an empty store and is not looked into again until it appears.
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    // ctime is compared as well as mtime because it also moves when a program rewrites the file
    // and then sets mtime back.
    timespec mtime{}, ctime{};
    bool operator==(const FileIdentity& o) const {
        return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size &&
               mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
               ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

FileIdentity IdentityOf(const struct stat& st) {
    FileIdentity id;
    id.exists = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.size = st.st_size;
    id.mtime = st.st_mtim;
    id.ctime = st.st_ctim;
    return id;
}

// The state shared by all threads of the process. The mutex guards every other field, the handle
// set included, and must be held for as long as a Key pointer taken from the tree is in use.
struct Store {
    std::mutex mutex;
    Tree tree;
    // While this is false the next Refresh reads the file whatever its identity. Setting it to
    // false is therefore the way to discard a tree that no longer matches the file.
    bool valid = false; // tree reflects the file named by path with identity
    std::string path;
    FileIdentity identity;
    // The handles given out and not yet closed. A handle from a caller is looked up here before it
    // is dereferenced.
    std::set<KeyHandle*> handles;
};

Store& TheStore() {
    static Store* store = new Store; // never destroyed: handles may be closed during exit
    return *store;
}

// Worked out anew on each call, so a change of the environment while the process runs leads to
// another file; Refresh notices that because it compares the path as well as the identity.
std::string StorePath() {
    std::string p = kvwin::EnvOr("KV_REGISTRY", "");
    if (!p.empty())
        return p;
    return kvwin::EnvOr("XDG_CONFIG_HOME", kvwin::HomeFolder() + "/.config") + "/kvfilter/registry.reg";
}

// ---- names ----

// A name can be stored in the text file: no control characters, no lone surrogates.
bool Storable(const std::u16string& s) {
    for (size_t i = 0; i < s.size(); ++i) {
        char16_t c = s[i];
        // A line break inside a name would split its line in the text file, and the store would no
        // longer parse.
        if (c < 0x20 || c == 0x7F)
            return false;
        // A high surrogate needs a low one right after it. Half a pair has no valid UTF-8 form and
        // could not be read back as the same name.
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= s.size() || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF)
                return false;
            // Steps over the low half of the pair, which the next turn would otherwise take for a
            // lone surrogate and refuse.
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

// Splits a subkey path at "\". A single trailing "\" is allowed; a leading one or an empty
// component is ERROR_BAD_PATHNAME.
LSTATUS SplitPath(const std::u16string& s, std::vector<std::u16string>* parts) {
    // An empty path gives no parts and succeeds; callers take that to mean the key the handle
    // itself names.
    parts->clear();
    if (s.empty())
        return ERROR_SUCCESS;
    // The end leaves out one trailing backslash: for "A\B\" it is 3, which gives "A" and "B". For
    // "A\\", with two of them, one is left over, the second part is empty and the path is refused.
    size_t end = s.size();
    if (s.back() == u'\\')
        --end;
    size_t i = 0;
    // The test is "<=" so that a final empty part is still seen: a lone "\" has end 0, enters the
    // loop once and fails there.
    while (i <= end) {
        size_t j = s.find(u'\\', i);
        if (j == std::u16string::npos || j > end)
            j = end;
        std::u16string part = s.substr(i, j - i);
        if (part.empty())
            return ERROR_BAD_PATHNAME;
        // 255 units is the limit Windows sets for the name of one key; the path as a whole has no
        // limit here.
        if (part.size() > 255 || !Storable(part))
            return ERROR_INVALID_PARAMETER;
        parts->push_back(std::move(part));
        i = j + 1;
    }
    return ERROR_SUCCESS;
}

// ---- the text format ----

void AppendEscaped(std::string& out, const std::string& utf8) {
    // Works on UTF-8 bytes. That is sound because the bytes of a multi-byte character are all 0x80
    // or above and cannot be mistaken for a backslash or a quote. Quoted undoes the escaping.
    for (char c : utf8) {
        if (c == '\\' || c == '"')
            out.push_back('\\');
        out.push_back(c);
    }
}

// Writes bytes as "aa,bb,cc" and folds long lines. The column is the width of the line so far,
// with the value's name and prefix counted in.
void AppendHex(std::string& out, const std::string& data, size_t column) {
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < data.size(); ++i) {
        unsigned char b = (unsigned char)data[i];
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
        column += 2;
        if (i + 1 < data.size()) {
            out.push_back(',');
            ++column;
            // A byte with its comma takes three columns, so a continued line that starts at column
            // 2 reaches 77 after 25 bytes and is folded there. The fold comes after a comma and
            // only when another byte follows, so a value never ends in a backslash.
            if (column > 76) {
                out += "\\\n  ";
                column = 2;
            }
        }
    }
}

// The REG_SZ data as text when it is a plain string: UTF-16 units without control characters
// or lone surrogates, with exactly one terminating NUL.
bool StringForm(const std::string& data, std::string* utf8) {
    // Text of whole units needs an even number of bytes, and at least the two of the terminator.
    // Data of exactly one NUL unit passes and is written as "".
    if (data.size() < 2 || data.size() % 2)
        return false;
    // Copied into real UTF-16 units rather than cast, since the bytes of a std::string need not be
    // aligned for char16_t.
    std::u16string units(data.size() / 2, u'\0');
    std::memcpy(units.data(), data.data(), data.size());
    if (units.back() != 0)
        return false;
    units.pop_back();
    for (char16_t c : units)
        if (c == 0)
            return false;
    // Text with a tab or a line break fails here and is written as hex(1): instead, which keeps
    // every byte.
    if (!Storable(units))
        return false;
    *utf8 = kvwin::Utf16ToUtf8(units);
    return true;
}

// Picks the most readable form that gives back exactly the same type and bytes, and falls back to
// hex when there is none. ValueLine must be able to read whatever is written here.
void AppendValue(std::string& out, const Value& v) {
    if (v.name.empty()) {
        out += "@=";
    } else {
        out += '"';
        AppendEscaped(out, kvwin::Utf16ToUtf8(v.name));
        out += "\"=";
    }
    std::string text;
    if (v.type == REG_SZ && StringForm(v.data, &text)) {
        out += '"';
        AppendEscaped(out, text);
        // A REG_DWORD whose data is not 4 bytes long cannot be written as dword: and goes out as
        // hex(4): with the length it has.
        out += '"';
    } else if (v.type == REG_DWORD && v.data.size() == 4) {
        uint32_t d;
        // The bytes are taken as a number in the machine's own order, and ValueLine stores them
        // back the same way. The bytes 10 00 00 00 on a little-endian machine are written as
        // dword:00000010.
        std::memcpy(&d, v.data.data(), 4);
        char buf[16];
        std::snprintf(buf, sizeof buf, "dword:%08x", unsigned(d));
        out += buf;
    } else {
        size_t before = out.size();
        if (v.type == REG_BINARY) {
            out += "hex:";
        } else {
            char buf[24];
            // The type is written in hexadecimal, and the parser reads it in base 16:
            // REG_EXPAND_SZ becomes hex(2): and a type of 16 becomes hex(10):.
            std::snprintf(buf, sizeof buf, "hex(%x):", unsigned(v.type));
            out += buf;
        }
        // The last line break before this value marks where its line starts, so the column counts
        // the name and the "hex:" prefix too. For "a"=hex: it is 8.
        size_t lineStart = out.rfind('\n', before);
        AppendHex(out, v.data, out.size() - (lineStart == std::string::npos ? 0 : lineStart + 1));
    }
    out += '\n';
}

// Writes a key's section, then those of its subkeys, depth first. The order follows the sorted
// map, so the same tree gives the same text.
void AppendKey(std::string& out, const std::string& path, const Key& k, bool isRoot) {
    // A root without values needs no section, since the roots always exist. A subkey gets one even
    // when it is empty, or it would be gone after the next read.
    if (!isRoot || !k.values.empty()) {
        out += "\n[";
        out += path;
        out += "]\n";
        for (const Value& v : k.values)
            AppendValue(out, v);
    }
    for (const auto& [name, sub] : k.subkeys)
        AppendKey(out, path + "\\" + kvwin::Utf16ToUtf8(sub->name), *sub, false);
}

// The first line must match what Parser::Parse expects to the letter, or the next read would
// report the store as corrupt.
std::string Serialize(const Tree& t) {
    std::string out = "Windows Registry Editor Version 5.00\n";
    for (int r = 0; r < kRootCount; ++r)
        AppendKey(out, kRootNames[r], t.roots[r], true);
    return out;
}

// Reads the text form into a Tree, line by line. It is strict: one line it cannot read fails the
// whole parse, because a save after a partial read would drop what was skipped. It keeps a
// reference to the text, which must outlive it.
class Parser {
public:
    explicit Parser(const std::string& text) : text_(text) {}

    // Returns false at the first bad line and may leave the tree half filled, so Refresh passes a
    // fresh one and takes it over only on success.
    bool Parse(Tree* t) {
        std::vector<std::string> lines;
        if (!Lines(&lines))
            return false;
        size_t i = 0;
        while (i < lines.size() && Blank(lines[i]))
            ++i;
        if (i == lines.size())
            return true; // an empty file is an empty store
        if (lines[i] != "Windows Registry Editor Version 5.00")
            return false;
        Key* current = nullptr;
        for (++i; i < lines.size(); ++i) {
            std::string line = lines[i];
            // Comment lines are skipped and not kept in the tree, so the next save writes the file
            // without them.
            if (Blank(line) || line[0] == ';')
                continue;
            if (line[0] == '[') {
                current = Section(t, line);
                if (!current)
                    return false;
                continue;
            }
            // A value line before the first section has no key to belong to.
            if (!current)
                return false;
            // A hex value may continue over lines that end with "\".
            while (!line.empty() && line.back() == '\\' && i + 1 < lines.size()) {
                // Joins the lines without the backslash and without the next line's indent:
                // "hex:01,\" and "  02" become "hex:01,02". A backslash on the last line of the
                // file has nothing to join and stays in place.
                line.pop_back();
                std::string next = lines[++i];
                size_t k = next.find_first_not_of(" \t");
                line += next.substr(k == std::string::npos ? next.size() : k);
            }
            if (!ValueLine(current, line))
                return false;
        }
        return true;
    }

private:
    bool Lines(std::vector<std::string>* lines) {
        // Works on a copy because the byte order mark is cut off and UTF-16 text is replaced by
        // its UTF-8 form.
        std::string s = text_;
        if (s.size() >= 3 && (unsigned char)s[0] == 0xEF && (unsigned char)s[1] == 0xBB &&
            (unsigned char)s[2] == 0xBF)
            s.erase(0, 3);
        else if (s.size() >= 2 && (unsigned char)s[0] == 0xFF && (unsigned char)s[1] == 0xFE) {
            // An export saved by Windows' own editor is UTF-16LE.
            std::u16string u((s.size() - 2) / 2, u'\0');
            // Skips the two bytes of the mark. The division above rounds down, so an odd byte at
            // the end is ignored.
            std::memcpy(u.data(), s.data() + 2, u.size() * 2);
            s = kvwin::Utf16ToUtf8(u);
        }
        size_t start = 0;
        // Runs once more after a final line break and adds an empty line, which Parse skips as
        // blank. An empty text gives one empty line and so counts as an empty store.
        while (start <= s.size()) {
            size_t end = s.find('\n', start);
            if (end == std::string::npos)
                end = s.size();
            std::string line = s.substr(start, end - start);
            // Files with Windows line ends are accepted; Serialize writes plain line feeds.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines->push_back(std::move(line));
            start = end + 1;
        }
        return true;
    }

    static bool Blank(const std::string& s) { return s.find_first_not_of(" \t") == std::string::npos; }

    // Turns a "[ROOT\path]" line into its key and creates the parts that are missing. Parents
    // therefore need no section of their own, and a second section for the same key adds to the
    // first.
    Key* Section(Tree* t, const std::string& line) {
        // Takes the last bracket, because a key name may contain "]" itself: [HKCU\a]b] names the
        // key "a]b". Nothing but blanks may follow it.
        size_t close = line.rfind(']');
        if (close == std::string::npos || close < 2 ||
            line.find_first_not_of(" \t", close + 1) != std::string::npos)
            return nullptr;
        std::u16string path = kvwin::Utf8ToUtf16(line.substr(1, close - 1));
        if (path.empty() || path[0] == u'-')
            return nullptr; // deletions belong to import files, not to a store
        // Without a backslash this is npos: the substr below then takes the whole text as the
        // root, and no parts follow.
        size_t slash = path.find(u'\\');
        std::u16string root = path.substr(0, slash);
        int r = -1;
        for (int k = 0; k < kRootCount; ++k)
            if (kvwin::EqualNoCase(root, kvwin::Utf8ToUtf16(kRootNames[k])) ||
                kvwin::EqualNoCase(root, kvwin::Utf8ToUtf16(kRootShort[k])))
                r = k;
        if (r < 0)
            return nullptr;
        std::vector<std::u16string> parts;
        if (slash != std::u16string::npos && SplitPath(path.substr(slash + 1), &parts) != ERROR_SUCCESS)
            return nullptr;
        Key* k = &t->roots[r];
        for (const std::u16string& p : parts) {
            Key* sub = k->FindSub(p);
            if (!sub) {
                auto created = std::make_unique<Key>();
                created->name = p;
                sub = created.get();
                k->subkeys[p] = std::move(created);
            }
            k = sub;
        }
        return k;
    }

    // Reads a quoted string at s[*i] (which is '"'), unescaping \\ and \".
    static bool Quoted(const std::string& s, size_t* i, std::string* out) {
        // On success *i ends just past the closing quote; on failure it is left alone.
        if (*i >= s.size() || s[*i] != '"')
            return false;
        for (size_t k = *i + 1; k < s.size(); ++k) {
            char c = s[k];
            // Only a doubled backslash and an escaped quote are unescaped. A backslash before
            // another character stays as it is, so \n in the file is two characters and not a line
            // break.
            if (c == '\\' && k + 1 < s.size() && (s[k + 1] == '\\' || s[k + 1] == '"')) {
                out->push_back(s[++k]);
            } else if (c == '"') {
                *i = k + 1;
                return true;
            } else {
                out->push_back(c);
            }
        }
        // The text ended before a closing quote.
        return false;
    }

    // Reads "aa,bb,..." (white space allowed around the bytes; nothing at all is no bytes).
    static bool HexBytes(const std::string& s, std::string* out) {
        auto digit = [](char c) { return kvwin::HexDigitValue(static_cast<unsigned char>(c)); };
        size_t i = 0;
        auto skip = [&] {
            while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
                ++i;
        };
        skip();
        // "hex:" with nothing after it is a value of no bytes, which is what AppendHex writes for
        // empty data.
        if (i == s.size())
            return true;
        for (;;) {
            skip();
            // Both digits must be there before they are read. This also refuses a comma at the
            // end, as in "01,".
            if (i + 2 > s.size())
                return false;
            int hi = digit(s[i]), lo = digit(s[i + 1]);
            if (hi < 0 || lo < 0)
                return false;
            out->push_back(char(hi * 16 + lo));
            i += 2;
            skip();
            if (i == s.size())
                return true;
            if (s[i] != ',')
                return false;
            ++i;
        }
    }

    bool ValueLine(Key* k, const std::string& line) {
        size_t i = 0;
        Value v;
        // The line is either @=... for the default value or "name"=... for a named one.
        if (line[0] == '@') {
            i = 1;
        } else {
            std::string name;
            if (!Quoted(line, &i, &name))
                return false;
            v.name = kvwin::Utf8ToUtf16(name);
            // An empty quoted name would mean the default value, which is written as @ instead.
            if (v.name.empty())
                return false;
        }
        if (i >= line.size() || line[i] != '=')
            return false;
        ++i;
        std::string rest = line.substr(i);
        if (!rest.empty() && rest[0] == '"') {
            size_t j = 0;
            std::string text;
            if (!Quoted(rest, &j, &text) || !Blank(rest.substr(j)))
                return false;
            std::u16string u = kvwin::Utf8ToUtf16(text);
            // The quoted form leaves out the terminator, so it is put back here: "ab" becomes 3
            // units and 6 bytes, the data StringForm started from.
            u.push_back(0);
            v.type = REG_SZ;
            v.data.assign(reinterpret_cast<const char*>(u.data()), u.size() * 2);
        } else if (rest.compare(0, 6, "dword:") == 0) {
            std::string digits = rest.substr(6);
            if (digits.size() != 8)
                return false;
            char* end = nullptr;
            unsigned long d = std::strtoul(digits.c_str(), &end, 16);
            // strtoul stops at the first character it cannot use, so anything but the end of the
            // text there means a bad digit.
            if (*end)
                return false;
            uint32_t d32 = uint32_t(d);
            v.type = REG_DWORD;
            v.data.assign(reinterpret_cast<const char*>(&d32), 4);
        } else if (rest.compare(0, 4, "hex:") == 0) {
            v.type = REG_BINARY;
            if (!HexBytes(rest.substr(4), &v.data))
                return false;
        } else if (rest.compare(0, 4, "hex(") == 0) {
            size_t close = rest.find("):");
            // A position of 4 means empty brackets, "hex():", which give no type.
            if (close == std::string::npos || close == 4)
                return false;
            std::string t = rest.substr(4, close - 4);
            char* end = nullptr;
            unsigned long type = std::strtoul(t.c_str(), &end, 16);
            if (*end || type > 0xFFFFFFFFul)
                return false;
            v.type = DWORD(type);
            if (!HexBytes(rest.substr(close + 2), &v.data))
                return false;
        } else {
            return false;
        }
        // When a name appears twice the later line wins but keeps the earlier one's place in the
        // order.
        if (Value* existing = k->FindValue(v.name))
            *existing = std::move(v);
        else
            k->values.push_back(std::move(v));
        return true;
    }

    const std::string& text_;
};

// ---- the file ----

bool ReadAll(const std::string& path, std::string* out, FileIdentity* id, DWORD* error) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            out->clear();
            *id = FileIdentity();
            return true;
        }
        *error = ERROR_CANTREAD;
        return false;
    }
    struct stat st {};
    // Taken from the open descriptor and before the reading. A rename meanwhile cannot mix two
    // files up, and an edit in place during the read gives the file newer times than these, so the
    // next Refresh reads it again.
    bool ok = fstat(fd, &st) == 0;
    out->clear();
    char buf[65536];
    while (ok) {
        ssize_t n = read(fd, buf, sizeof buf);
        // A signal interrupted the read before any data came; it is simply tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        out->append(buf, size_t(n));
    }
    close(fd);
    if (!ok) {
        *error = ERROR_CANTREAD;
        return false;
    }
    *id = IdentityOf(st);
    return true;
}

// Brings the tree up to date with the file. Returns an error when the file cannot be read or
// does not parse.
LSTATUS Refresh(Store& s, const std::string& path) {
    struct stat st {};
    FileIdentity now;
    if (stat(path.c_str(), &st) == 0)
        now = IdentityOf(st);
    else if (errno != ENOENT)
        return ERROR_CANTREAD;
    // The usual case: nothing changed since the last call, at the cost of one stat and no reading.
    if (s.valid && s.path == path && s.identity == now)
        return ERROR_SUCCESS;
    std::string text;
    FileIdentity id;
    DWORD error = 0;
    if (!ReadAll(path, &text, &id, &error)) {
        // The old tree stays in memory but is no longer trusted, so each later call tries the file
        // again and recovers once it can be read.
        s.valid = false;
        return LSTATUS(error);
    }
    // Parsed into a tree of its own, so that text which breaks off in the middle does not leave
    // the shared tree half replaced.
    Tree fresh;
    if (!Parser(text).Parse(&fresh)) {
        s.valid = false;
        return ERROR_REGISTRY_CORRUPT;
    }
    for (int r = 0; r < kRootCount; ++r)
        s.tree.roots[r] = std::move(fresh.roots[r]);
    s.valid = true;
    s.path = path;
    // The identity from ReadAll and not the one from the stat above: the file may have been
    // replaced between the two, and this one belongs to the text that was parsed.
    s.identity = id;
    return ERROR_SUCCESS;
}

// The folder a path lies in: "/a/b.reg" gives "/a", "/b.reg" gives "/", and "b.reg" gives "." for
// the current folder.
std::string Folder(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Writes the whole tree and swaps it in for the file. The caller must hold the WriteLock, or a
// change made by another process since the last Refresh would be lost. On false the store file has
// not been replaced.
bool Save(Store& s, const std::string& path) {
    std::string text = Serialize(s.tree);
    // The temporary file must be in the store's own folder, because rename cannot move a file to
    // another file system. mkostemp fills in the X's in this string, so later steps use the real
    // name.
    std::string tmp = path + ".XXXXXX";
    int fd = mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = true;
    size_t done = 0;
    // write may take fewer bytes than it was given, so the loop goes on from where the last call
    // stopped.
    while (ok && done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ok = false;
        else
            done += size_t(n);
    }
    // mkostemp creates the file for its owner alone, hence the fchmod. The fsync comes before the
    // rename so that a crash does not leave the store's name on a file whose data never reached
    // the disk.
    ok = ok && fchmod(fd, 0644) == 0 && fsync(fd) == 0;
    struct stat st {};
    ok = ok && fstat(fd, &st) == 0;
    ino_t written = st.st_ino;
    // close stands first in the expression so that the descriptor is released even when an earlier
    // step failed. An error it reports still counts, and keeps the file from replacing the store.
    ok = close(fd) == 0 && ok;
    ok = ok && rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) {
        unlink(tmp.c_str());
        return false;
    }
    // The rename changes the ctime of the file; take the identity after it.
    if (stat(path.c_str(), &st) == 0 && st.st_ino == written) {
        s.identity = IdentityOf(st);
        s.path = path;
        s.valid = true;
    } else {
        // Another file already stands at the path. What was written is not what is there now, so
        // the next call must read it.
        s.valid = false;
    }
    return true;
}

// The exclusive lock of writers, on "<store>.lock". Opened for each change: a lock held on a
// descriptor shared with a forked child would not exclude the child.
class WriteLock {
public:
    // Waits until other writers are done. The constructor cannot return a failure, so callers must
    // ask Held() before they change anything.
    explicit WriteLock(const std::string& path) {
        // The store's folder may not exist before the first change, and the lock file needs it as
        // much as the store does.
        if (!kvwin::MakeDirectories(Folder(path)))
            return;
        fd_ = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0)
            return;
        int r;
        do {
            r = flock(fd_, LOCK_EX);
        } while (r != 0 && errno == EINTR);
        if (r != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~WriteLock() {
        // Closing the descriptor releases the flock. The lock file itself stays: if it were
        // removed, two processes could hold locks on two different files of the same name.
        if (fd_ >= 0)
            close(fd_);
    }
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Runs a read (write false) or a change (write true) on the store. The change function sets
// *changed when the tree must be saved.
template <class F> LSTATUS WithStore(bool write, F&& f) {
    Store& s = TheStore();
    std::lock_guard<std::mutex> guard(s.mutex);
    std::string path = StorePath();
    std::unique_ptr<WriteLock> lock;
    if (write) {
        // Declared after the mutex guard, so it is destroyed first: the file lock is given up
        // while the mutex is still held.
        lock = std::make_unique<WriteLock>(path);
        if (!lock->Held())
            return ERROR_CANTWRITE;
    }
    LSTATUS r = Refresh(s, path);
    if (r != ERROR_SUCCESS)
        return r;
    // Stays false when a change turns out to have nothing to do, and then the file is not
    // rewritten.
    bool changed = false;
    r = f(s, &changed);
    if (changed && write && !Save(s, path)) {
        s.valid = false; // the tree holds a change the file does not: read the file again
        return ERROR_CANTWRITE;
    }
    return r;
}

// ---- handles ----

int RootIndex(HKEY h) {
    if (h == HKEY_CLASSES_ROOT)
        return 0;
    if (h == HKEY_CURRENT_USER)
        return 1;
    if (h == HKEY_LOCAL_MACHINE)
        return 2;
    return -1;
}

// The root and path of a handle; the store's mutex must be held.
LSTATUS Resolve(Store& s, HKEY h, KeyHandle* out) {
    int r = RootIndex(h);
    if (r >= 0) {
        out->root = r;
        out->path.clear();
        // A root is never opened, so there are no rights to look up; it passes each later access
        // test.
        out->access = KEY_ALL_ACCESS;
        return ERROR_SUCCESS;
    }
    // The cast alone reads nothing. The pointer is looked up in the set first, so a closed or
    // made-up handle gives an error instead of a read of freed memory.
    KeyHandle* k = reinterpret_cast<KeyHandle*>(h);
    if (!h || !s.handles.count(k))
        return ERROR_INVALID_HANDLE;
    *out = *k;
    return ERROR_SUCCESS;
}

// Follows the first count parts from a root and returns null when one is missing. A count of 0
// gives the root, and the path's size less one gives the parent, which DeleteKey uses.
Key* Walk(Tree& t, int root, const std::vector<std::u16string>& path, size_t count) {
    Key* k = &t.roots[root];
    for (size_t i = 0; i < count && k; ++i)
        k = k->FindSub(path[i]);
    return k;
}
Key* Walk(Tree& t, const KeyHandle& h) {
    return Walk(t, h.root, h.path, h.path.size());
}

// The handle hKey and the key it names, for a call that needs the access right `need` (0: none):
// ERROR_ACCESS_DENIED when the handle was opened without it, ERROR_KEY_DELETED when the key is
// gone. The store's mutex must be held.
LSTATUS OpenedKey(Store& s, HKEY hKey, REGSAM need, KeyHandle* h, Key** key) {
    LSTATUS e = Resolve(s, hKey, h);
    if (e != ERROR_SUCCESS)
        return e;
    // A request for several rights passes when the handle has one of them; the callers ask for a
    // single right each. Access is tested before existence, so a handle without the right reports
    // that even when its key is gone.
    if (need && !(h->access & need))
        return ERROR_ACCESS_DENIED;
    *key = Walk(s.tree, *h);
    return *key ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

HKEY NewHandle(Store& s, int root, std::vector<std::u16string> path, REGSAM access) {
    // The nothrow form turns lack of memory into a null result, which callers report as
    // ERROR_NOT_ENOUGH_MEMORY.
    KeyHandle* k = new (std::nothrow) KeyHandle;
    if (!k)
        return nullptr;
    k->root = root;
    k->path = std::move(path);
    k->access = access;
    // From here on Resolve accepts the handle. The set does not own it; RegCloseKey removes it and
    // frees it.
    s.handles.insert(k);
    return reinterpret_cast<HKEY>(k);
}

std::u16string FromW(LPCWSTR s) {
    return s ? std::u16string(s, kvwin::Length16(s)) : std::u16string();
}
std::u16string FromA(LPCSTR s) {
    return s ? kvwin::AnsiToUtf16(s) : std::u16string();
}

// The types whose data is text, and which the A functions therefore convert. Data of other types
// passes through them byte for byte.
bool IsStringType(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// The stored (UTF-16) form of ANSI string data.
std::string WideData(const BYTE* data, DWORD size) {
    std::u16string u = kvwin::AnsiToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
    return std::string(reinterpret_cast<const char*>(u.data()), u.size() * 2);
}

// The ANSI form of stored string data.
std::string AnsiData(const std::string& data) {
    // Counts whole units, so an odd last byte is dropped: 5 bytes give 2 units.
    std::u16string u(data.size() / 2, u'\0');
    std::memcpy(u.data(), data.data(), u.size() * 2);
    return kvwin::Utf16ToAnsi(u);
}

// ---- the calls, on UTF-16 names ----

LSTATUS CreateKey(HKEY hKey, const std::u16string& sub, DWORD options, REGSAM sam, PHKEY result,
                  LPDWORD disp) {
    if (!result || (options & ~DWORD(REG_OPTION_VOLATILE | REG_OPTION_BACKUP_RESTORE)))
        return ERROR_INVALID_PARAMETER;
    if (!sub.empty() && sub[0] == u'\\')
        return ERROR_BAD_PATHNAME;
    std::vector<std::u16string> parts;
    LSTATUS r = SplitPath(sub, &parts);
    if (r != ERROR_SUCCESS)
        return r;
    return WithStore(true, [&](Store& s, bool* changed) -> LSTATUS {
        KeyHandle base;
        Key* k = nullptr;
        // No right is needed just to open what exists. The right to create is tested below, when a
        // part is found to be missing.
        if (LSTATUS e = OpenedKey(s, hKey, 0, &base, &k); e != ERROR_SUCCESS)
            return e;
        bool created = false;
        for (const std::u16string& p : parts) {
            Key* next = k->FindSub(p);
            if (!next) {
                // The right comes from the handle passed in and is the same for all parts, so a
                // refusal comes at the first missing one, before anything has been added.
                if (!(base.access & KEY_CREATE_SUB_KEY))
                    return ERROR_ACCESS_DENIED;
                auto fresh = std::make_unique<Key>();
                fresh->name = p;
                next = fresh.get();
                k->subkeys[p] = std::move(fresh);
                created = true;
            }
            k = next;
        }
        std::vector<std::u16string> path = base.path;
        // Handles keep the path from the root, so the base handle's own path goes in front and the
        // base may be closed before the new handle.
        path.insert(path.end(), parts.begin(), parts.end());
        HKEY h = NewHandle(s, base.root, std::move(path), sam);
        if (!h) {
            // The keys added above are in memory but will not be saved, since *changed is still
            // false. The next call reads the file and so forgets them.
            s.valid = false; // drop the half-made change
            return ERROR_NOT_ENOUGH_MEMORY;
        }
        *result = h;
        if (disp)
            *disp = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        *changed = created;
        return ERROR_SUCCESS;
    });
}

LSTATUS OpenKey(HKEY hKey, const std::u16string& sub, REGSAM sam, PHKEY result) {
    if (!result)
        return ERROR_INVALID_PARAMETER;
    // Opening a root without a subkey gives back the root itself. Nothing is allocated, the rights
    // asked for are not recorded, and RegCloseKey accepts it as a root.
    if (sub.empty() && RootIndex(hKey) >= 0) {
        *result = hKey;
        return ERROR_SUCCESS;
    }
    if (!sub.empty() && sub[0] == u'\\')
        return ERROR_BAD_PATHNAME;
    std::vector<std::u16string> parts;
    LSTATUS r = SplitPath(sub, &parts);
    // A part that is too long or cannot be stored cannot be the name of an existing key, so
    // opening it is "not found" rather than a bad argument. CreateKey reports the same part as a
    // bad argument.
    if (r != ERROR_SUCCESS)
        return r == ERROR_INVALID_PARAMETER ? ERROR_FILE_NOT_FOUND : r;
    return WithStore(false, [&](Store& s, bool*) -> LSTATUS {
        KeyHandle base;
        Key* k = nullptr;
        if (LSTATUS e = OpenedKey(s, hKey, 0, &base, &k); e != ERROR_SUCCESS)
            return e;
        for (const std::u16string& p : parts) {
            k = k->FindSub(p);
            if (!k)
                return ERROR_FILE_NOT_FOUND;
        }
        std::vector<std::u16string> path = base.path;
        path.insert(path.end(), parts.begin(), parts.end());
        HKEY h = NewHandle(s, base.root, std::move(path), sam);
        if (!h)
            return ERROR_NOT_ENOUGH_MEMORY;
        *result = h;
        return ERROR_SUCCESS;
    });
}

// Sets or replaces one value. The name must be storable as text; the data need not be, since
// AppendValue can write any bytes as hex.
LSTATUS SetValue(HKEY hKey, const std::u16string& name, DWORD type, std::string data) {
    if (!Storable(name))
        return ERROR_INVALID_PARAMETER;
    return WithStore(true, [&](Store& s, bool* changed) -> LSTATUS {
        KeyHandle h;
        Key* k = nullptr;
        if (LSTATUS e = OpenedKey(s, hKey, KEY_SET_VALUE, &h, &k); e != ERROR_SUCCESS)
            return e;
        if (Value* v = k->FindValue(name)) {
            // Writing what is already there succeeds without a save, which spares the file a
            // rewrite and other processes a new read.
            if (v->type == type && v->data == data)
                return ERROR_SUCCESS;
            // An existing value keeps its place and the spelling of its name; only type and data
            // change.
            v->type = type;
            v->data = std::move(data);
        } else {
            k->values.push_back(Value{name, type, std::move(data)});
        }
        *changed = true;
        return ERROR_SUCCESS;
    });
}

// Copies data out with Windows' size rules.
LSTATUS CopyData(const std::string& data, DWORD type, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    if (lpType)
        *lpType = type;
    // Without a buffer the call only asks for the size. With both pointers null it still tells
    // whether the value exists.
    if (!lpData) {
        if (lpcbData)
            *lpcbData = DWORD(data.size());
        return ERROR_SUCCESS;
    }
    // The buffer is left untouched and the needed size is given back: with 6 bytes of data and
    // room for 4, *lpcbData becomes 6.
    if (*lpcbData < data.size()) {
        *lpcbData = DWORD(data.size());
        return ERROR_MORE_DATA;
    }
    std::memcpy(lpData, data.data(), data.size());
    *lpcbData = DWORD(data.size());
    return ERROR_SUCCESS;
}

LSTATUS QueryValue(HKEY hKey, const std::u16string& name, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                   LPDWORD lpcbData, bool ansi) {
    // This test is what allows CopyData to read *lpcbData without checking it.
    if (lpReserved || (lpData && !lpcbData))
        return ERROR_INVALID_PARAMETER;
    return WithStore(false, [&](Store& s, bool*) -> LSTATUS {
        KeyHandle h;
        Key* k = nullptr;
        if (LSTATUS e = OpenedKey(s, hKey, KEY_QUERY_VALUE, &h, &k); e != ERROR_SUCCESS)
            return e;
        Value* v = k->FindValue(name);
        if (!v)
            return ERROR_FILE_NOT_FOUND;
        // Converted before the sizes are compared, so an ANSI caller is told the size of the ANSI
        // form: "ab" with its NUL is stored as 6 bytes and reported as 3.
        return CopyData(ansi && IsStringType(v->type) ? AnsiData(v->data) : v->data, v->type, lpType, lpData,
                        lpcbData);
    });
}

LSTATUS DeleteValue(HKEY hKey, const std::u16string& name) {
    return WithStore(true, [&](Store& s, bool* changed) -> LSTATUS {
        KeyHandle h;
        Key* k = nullptr;
        if (LSTATUS e = OpenedKey(s, hKey, KEY_SET_VALUE, &h, &k); e != ERROR_SUCCESS)
            return e;
        for (auto it = k->values.begin(); it != k->values.end(); ++it) {
            if (kvwin::EqualNoCase(it->name, name)) {
                // erase makes the iterator invalid, so the function must leave the loop at once.
                k->values.erase(it);
                *changed = true;
                return ERROR_SUCCESS;
            }
        }
        return ERROR_FILE_NOT_FOUND;
    });
}

// Deletes a key (tree false: only one without subkeys) or a key's whole subtree. An empty
// subkey names hKey's own key; for a tree deletion with an empty subkey only its contents go.
LSTATUS DeleteKey(HKEY hKey, const std::u16string& sub, bool tree) {
    std::vector<std::u16string> parts;
    if (!sub.empty() && sub[0] == u'\\')
        return ERROR_BAD_PATHNAME;
    LSTATUS r = SplitPath(sub, &parts);
    // As in OpenKey, a name that could not be stored cannot exist.
    if (r != ERROR_SUCCESS)
        return r == ERROR_INVALID_PARAMETER ? ERROR_FILE_NOT_FOUND : r;
    return WithStore(true, [&](Store& s, bool* changed) -> LSTATUS {
        KeyHandle h;
        Key* own = nullptr;
        // No access right is asked for: a handle opened with any rights can be the base of a
        // deletion.
        if (LSTATUS e = OpenedKey(s, hKey, 0, &h, &own); e != ERROR_SUCCESS)
            return e;
        std::vector<std::u16string> path = h.path;
        path.insert(path.end(), parts.begin(), parts.end());
        // Walked from the root with the joined path, because the parent is needed later and a Key
        // has no link to it.
        Key* target = Walk(s.tree, h.root, path, path.size());
        if (!target)
            return ERROR_FILE_NOT_FOUND;
        // The key itself stays, so handles on it remain good while those on its former subkeys
        // report ERROR_KEY_DELETED. A root can be emptied this way.
        if (tree && parts.empty()) {
            if (target->subkeys.empty() && target->values.empty())
                return ERROR_SUCCESS;
            target->subkeys.clear();
            target->values.clear();
            *changed = true;
            return ERROR_SUCCESS;
        }
        // Only reached with an empty path when a plain delete names a root with no subkey. The
        // path must not be empty below, where its last part is taken off.
        if (path.empty())
            return ERROR_ACCESS_DENIED; // a root cannot be deleted
        if (!tree && !target->subkeys.empty())
            return ERROR_ACCESS_DENIED; // as on Windows: subkeys must go first
        Key* parent = Walk(s.tree, h.root, path, path.size() - 1);
        // Frees the key with everything under it, so target must not be used after this. Open
        // handles on it stay in the set and still have to be closed.
        parent->subkeys.erase(path.back());
        *changed = true;
        return ERROR_SUCCESS;
    });
}

// Copies a name out: *size in, the buffer's units with the terminator; out, the units copied.
template <class Char> LSTATUS CopyName(const std::basic_string<Char>& name, Char* out, LPDWORD size) {
    // Needs room for the terminator but does not count it in the result: "Run" needs a size of 4
    // and gives back 3. When the room is too small *size is left as it was.
    if (*size < name.size() + 1)
        return ERROR_MORE_DATA;
    std::copy(name.begin(), name.end(), out);
    out[name.size()] = 0;
    *size = DWORD(name.size());
    return ERROR_SUCCESS;
}

// Gives a name in the character type of the caller, so that one template serves both the A and the
// W form of a call. Lengths are then counted in that form: bytes for ANSI, UTF-16 units for wide.
template <class Char> std::basic_string<Char> NameAs(const std::u16string& n);
template <> std::u16string NameAs<char16_t>(const std::u16string& n) {
    return n;
}
template <> std::string NameAs<char>(const std::u16string& n) {
    return kvwin::Utf16ToAnsi(n);
}

// The index counts in the sorted order of names, not in the order of creation. A caller that
// deletes keys as it goes must keep asking for the same index, since the later ones move up.
template <class Char>
LSTATUS EnumKey(HKEY hKey, DWORD index, Char* name, LPDWORD cchName, LPDWORD reserved, Char* cls,
                LPDWORD cchClass, LPFILETIME ft) {
    if (!name || !cchName || reserved || (cls && !cchClass))
        return ERROR_INVALID_PARAMETER;
    return WithStore(false, [&](Store& s, bool*) -> LSTATUS {
        KeyHandle h;
        Key* k = nullptr;
        if (LSTATUS e = OpenedKey(s, hKey, KEY_ENUMERATE_SUB_KEYS, &h, &k); e != ERROR_SUCCESS)
            return e;
        if (index >= k->subkeys.size())
            return ERROR_NO_MORE_ITEMS;
        auto it = k->subkeys.begin();
        // Map iterators move one step at a time, so listing n keys costs about n*n/2 steps in all.
        std::advance(it, index);
        LSTATUS c = CopyName(NameAs<Char>(it->second->name), name, cchName);
        if (c != ERROR_SUCCESS)
            return c;
        if (cls) {
            if (*cchClass < 1)
                return ERROR_MORE_DATA;
            // Key classes are not stored, so the class is always the empty string.
            cls[0] = 0;
            *cchClass = 0;
        }
        // No write times are kept for keys; zero is reported in their place.
        if (ft)
            *ft = FILETIME{0, 0};
        return ERROR_SUCCESS;
    });
}

// Values come in the order in which they were first set. The name is copied before the data, so
// when only the data buffer is too small the name and its length have already been filled in.
template <class Char>
LSTATUS EnumValue(HKEY hKey, DWORD index, Char* name, LPDWORD cchName, LPDWORD reserved, LPDWORD type,
                  LPBYTE data, LPDWORD cbData) {
    if (!name || !cchName || reserved || (data && !cbData))
        return ERROR_INVALID_PARAMETER;
    return WithStore(false, [&](Store& s, bool*) -> LSTATUS {
        KeyHandle h;
        Key* k = nullptr;
        if (LSTATUS e = OpenedKey(s, hKey, KEY_QUERY_VALUE, &h, &k); e != ERROR_SUCCESS)
            return e;
        if (index >= k->values.size())
            return ERROR_NO_MORE_ITEMS;
        const Value& v = k->values[index];
        LSTATUS c = CopyName(NameAs<Char>(v.name), name, cchName);
        if (c != ERROR_SUCCESS)
            return c;
        // One byte per character marks the A form, where text data is converted as in QueryValue.
        bool ansi = sizeof(Char) == 1;
        return CopyData(ansi && IsStringType(v.type) ? AnsiData(v.data) : v.data, v.type, type, data, cbData);
    });
}

// Gathers the counts and greatest lengths in one call, for callers that size their buffers before
// enumerating. Each output may be null and is then skipped.
template <class Char>
LSTATUS QueryInfo(HKEY hKey, Char* cls, LPDWORD cchClass, LPDWORD reserved, LPDWORD subKeys,
                  LPDWORD maxSubKeyLen, LPDWORD maxClassLen, LPDWORD values, LPDWORD maxValueNameLen,
                  LPDWORD maxValueLen, LPDWORD securityDescriptor, LPFILETIME ft) {
    if (reserved || (cls && !cchClass))
        return ERROR_INVALID_PARAMETER;
    return WithStore(false, [&](Store& s, bool*) -> LSTATUS {
        KeyHandle h;
        Key* k = nullptr;
        if (LSTATUS e = OpenedKey(s, hKey, KEY_QUERY_VALUE, &h, &k); e != ERROR_SUCCESS)
            return e;
        if (cls) {
            if (*cchClass < 1)
                return ERROR_MORE_DATA;
            cls[0] = 0;
        }
        if (cchClass)
            *cchClass = 0;
        DWORD maxSub = 0, maxName = 0, maxData = 0;
        for (const auto& [n, sub] : k->subkeys)
            maxSub = std::max(maxSub, DWORD(NameAs<Char>(sub->name).size()));
        for (const Value& v : k->values) {
            maxName = std::max(maxName, DWORD(NameAs<Char>(v.name).size()));
            maxData = std::max(maxData, DWORD(v.data.size()));
        }
        if (subKeys)
            *subKeys = DWORD(k->subkeys.size());
        if (maxSubKeyLen)
            *maxSubKeyLen = maxSub;
        if (maxClassLen)
            *maxClassLen = 0;
        if (values)
            *values = DWORD(k->values.size());
        if (maxValueNameLen)
            *maxValueNameLen = maxName;
        if (maxValueLen)
            *maxValueLen = maxData;
        if (securityDescriptor)
            *securityDescriptor = 0;
        if (ft)
            *ft = FILETIME{0, 0};
        return ERROR_SUCCESS;
    });
}

// Runs a call and turns an exception (memory) into an error result.
template <class F> LSTATUS Guard(F&& f) {
    try {
        return f();
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    } catch (...) {
        return ERROR_INVALID_FUNCTION;
    }
}

} // namespace

extern "C" {

// The unnamed parameters, class and security attributes, are accepted and ignored. A null subkey
// is an error here, while an empty string opens the key of the handle again.
LSTATUS WINAPI RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR, DWORD dwOptions,
                               REGSAM samDesired, const LPSECURITY_ATTRIBUTES, PHKEY phkResult,
                               LPDWORD lpdwDisposition) {
    if (!lpSubKey || Reserved)
        return ERROR_INVALID_PARAMETER;
    return Guard(
        [&] { return CreateKey(hKey, FromW(lpSubKey), dwOptions, samDesired, phkResult, lpdwDisposition); });
}

LSTATUS WINAPI RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR, DWORD dwOptions,
                               REGSAM samDesired, const LPSECURITY_ATTRIBUTES, PHKEY phkResult,
                               LPDWORD lpdwDisposition) {
    if (!lpSubKey || Reserved)
        return ERROR_INVALID_PARAMETER;
    return Guard(
        [&] { return CreateKey(hKey, FromA(lpSubKey), dwOptions, samDesired, phkResult, lpdwDisposition); });
}

// A null subkey counts as an empty one and gives a second handle on the same key, with its own
// rights and to be closed on its own.
LSTATUS WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
    return Guard([&] { return OpenKey(hKey, FromW(lpSubKey), samDesired, phkResult); });
}

LSTATUS WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
    return Guard([&] { return OpenKey(hKey, FromA(lpSubKey), samDesired, phkResult); });
}

// Does not go through WithStore: closing touches only the set of handles, so it works even when
// the store file is corrupt or cannot be read.
LSTATUS WINAPI RegCloseKey(HKEY hKey) {
    if (RootIndex(hKey) >= 0)
        return ERROR_SUCCESS;
    Store& s = TheStore();
    std::lock_guard<std::mutex> guard(s.mutex);
    KeyHandle* k = reinterpret_cast<KeyHandle*>(hKey);
    // erase returns 0 for a handle that is not open, so closing one twice is reported and not
    // freed twice.
    if (!hKey || !s.handles.erase(k))
        return ERROR_INVALID_HANDLE;
    delete k;
    return ERROR_SUCCESS;
}

// The bytes are stored as given. No terminator is added to a string that lacks one; such data is
// written as hex and comes back the same.
LSTATUS WINAPI RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType,
                              const BYTE* lpData, DWORD cbData) {
    // Null data is accepted together with a size of 0 and gives an empty value.
    if (Reserved || (!lpData && cbData))
        return ERROR_INVALID_PARAMETER;
    return Guard([&] {
        std::string data(reinterpret_cast<const char*>(lpData), lpData ? cbData : 0);
        return SetValue(hKey, FromW(lpValueName), dwType, std::move(data));
    });
}

LSTATUS WINAPI RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                              DWORD cbData) {
    if (Reserved || (!lpData && cbData))
        return ERROR_INVALID_PARAMETER;
    return Guard([&] {
        // Text is converted so that the store holds UTF-16 whichever form of the call wrote it;
        // what was set here can be read with RegQueryValueExW.
        std::string data = IsStringType(dwType)
                               ? WideData(lpData, lpData ? cbData : 0)
                               : std::string(reinterpret_cast<const char*>(lpData), lpData ? cbData : 0);
        return SetValue(hKey, FromA(lpValueName), dwType, std::move(data));
    });
}

LSTATUS WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                                LPBYTE lpData, LPDWORD lpcbData) {
    return Guard(
        [&] { return QueryValue(hKey, FromW(lpValueName), lpReserved, lpType, lpData, lpcbData, false); });
}

LSTATUS WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                                LPBYTE lpData, LPDWORD lpcbData) {
    return Guard(
        [&] { return QueryValue(hKey, FromA(lpValueName), lpReserved, lpType, lpData, lpcbData, true); });
}

LSTATUS WINAPI RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
    return Guard([&] { return DeleteValue(hKey, FromW(lpValueName)); });
}

LSTATUS WINAPI RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
    return Guard([&] { return DeleteValue(hKey, FromA(lpValueName)); });
}

// A null subkey is refused here, whereas an empty string deletes the key that the handle names.
LSTATUS WINAPI RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
    if (!lpSubKey)
        return ERROR_INVALID_PARAMETER;
    return Guard([&] { return DeleteKey(hKey, FromW(lpSubKey), false); });
}

LSTATUS WINAPI RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
    if (!lpSubKey)
        return ERROR_INVALID_PARAMETER;
    return Guard([&] { return DeleteKey(hKey, FromA(lpSubKey), false); });
}

// Null is allowed, unlike in RegDeleteKeyW: it becomes an empty subkey and clears the contents of
// the handle's key.
LSTATUS WINAPI RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) {
    return Guard([&] { return DeleteKey(hKey, FromW(lpSubKey), true); });
}

LSTATUS WINAPI RegDeleteTreeA(HKEY hKey, LPCSTR lpSubKey) {
    return Guard([&] { return DeleteKey(hKey, FromA(lpSubKey), true); });
}

LSTATUS WINAPI RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                             LPWSTR lpClass, LPDWORD lpcchClass, LPFILETIME lpftLastWriteTime) {
    return Guard([&] {
        return EnumKey<char16_t>(hKey, dwIndex, lpName, lpcchName, lpReserved, lpClass, lpcchClass,
                                 lpftLastWriteTime);
    });
}

LSTATUS WINAPI RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                             LPSTR lpClass, LPDWORD lpcchClass, LPFILETIME lpftLastWriteTime) {
    return Guard([&] {
        return EnumKey<char>(hKey, dwIndex, lpName, lpcchName, lpReserved, lpClass, lpcchClass,
                             lpftLastWriteTime);
    });
}

LSTATUS WINAPI RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                             LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    return Guard([&] {
        return EnumValue<char16_t>(hKey, dwIndex, lpValueName, lpcchValueName, lpReserved, lpType, lpData,
                                   lpcbData);
    });
}

LSTATUS WINAPI RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName,
                             LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    return Guard([&] {
        return EnumValue<char>(hKey, dwIndex, lpValueName, lpcchValueName, lpReserved, lpType, lpData,
                               lpcbData);
    });
}

LSTATUS WINAPI RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                                LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                                LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                                LPDWORD lpcbSecurityDescriptor, LPFILETIME lpftLastWriteTime) {
    return Guard([&] {
        return QueryInfo<char16_t>(hKey, lpClass, lpcchClass, lpReserved, lpcSubKeys, lpcbMaxSubKeyLen,
                                   lpcbMaxClassLen, lpcValues, lpcbMaxValueNameLen, lpcbMaxValueLen,
                                   lpcbSecurityDescriptor, lpftLastWriteTime);
    });
}

LSTATUS WINAPI RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                                LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                                LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                                LPDWORD lpcbSecurityDescriptor, LPFILETIME lpftLastWriteTime) {
    return Guard([&] {
        return QueryInfo<char>(hKey, lpClass, lpcchClass, lpReserved, lpcSubKeys, lpcbMaxSubKeyLen,
                               lpcbMaxClassLen, lpcValues, lpcbMaxValueNameLen, lpcbMaxValueLen,
                               lpcbSecurityDescriptor, lpftLastWriteTime);
    });
}

} // extern "C"
