// Host scripts: from lines to checked statements.
#include "ScriptParser.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string_view>
#include <unordered_map>

namespace kvsave {

void Arg::Reset() {
    kind = ArgKind::Unsupported;
    isNull = false;
    isOutput = false;
    i = 0;
    d = 0.0;
    s.clear();
    vt = VT_EMPTY;
    object.clear();
    iid = nullptr;
    ints.clear();
    doubles.clear();
    bytes.reset();
}

// Floats are kept in doubles, so both kinds are counted there. Kinds that are not arrays have no
// elements, and neither has a byte array without a buffer.
size_t Arg::Elements() const {
    switch (kind) {
    case ArgKind::Ints:
        return ints.size();
    case ArgKind::Doubles:
    case ArgKind::Floats:
        return doubles.size();
    case ArgKind::Bytes:
        return bytes ? bytes->size() : 0;
    default:
        return 0;
    }
}

// Compares the exact spelling and returns a pointer into kInterfaces. Callers may therefore
// compare interfaces by pointer, as Call does for the outputs of its candidates.
const InterfaceInfo* FindInterface(const char* name) {
    for (int i = 0; i < kInterfaceCount; ++i)
        if (std::strcmp(kInterfaces[i].name, name) == 0)
            return &kInterfaces[i];
    return nullptr;
}

// Gives the interfaces in the order in which messages list them. The option matters only for a
// descriptor, where it takes IKvDescriptor away. The reader takes an empty list as "not known
// yet", not as "no interfaces".
std::vector<const InterfaceInfo*> InterfacesOf(HostKind kind, bool option) {
    std::vector<const char*> names;
    switch (kind) {
    case HostKind::Filter:
        names = {"IKvFilterSave", "IKvSetup"};
        break;
    case HostKind::Output:
    case HostKind::DataObject:
        names = {"IKvDataObject"};
        break;
    case HostKind::Attributes:
        names = {"IKvAttribute"};
        break;
    case HostKind::Layers:
        names = {"IKvLayers"};
        break;
    case HostKind::PenTable:
        names = {"IKvPenTable", "IKvAttribute"};
        break;
    case HostKind::Descriptor:
        names = option ? std::vector<const char*>{"IKvDescriptorNative"}
                       : std::vector<const char*>{"IKvDescriptorNative", "IKvDescriptor"};
        break;
    case HostKind::None:
        break;
    }
    std::vector<const InterfaceInfo*> out;
    // A name that the table does not hold is dropped without an error.
    for (const char* n : names)
        if (const InterfaceInfo* itf = FindInterface(n))
            out.push_back(itf);
    return out;
}

LineSource::LineSource(const std::string& path) {
    file_ = std::fopen(path.c_str(), "rb");
    if (file_ == nullptr)
        error_ = errno != 0 ? errno : EIO;
}

LineSource::~LineSource() {
    if (file_ != nullptr)
        std::fclose(file_);
}

std::string LineSource::Error() const {
    return std::strerror(error_);
}

bool LineSource::Fill() {
    if (file_ == nullptr)
        return false;
    if (block_.empty())
        block_.resize(size_t(1) << 20);
    at_ = 0;
    end_ = std::fread(block_.data(), 1, block_.size(), file_);
    if (end_ == 0 && std::ferror(file_))
        error_ = errno != 0 ? errno : EIO;
    return end_ > 0;
}

bool LineSource::Next(std::string* line) {
    line->clear();
    if (text_ != nullptr) {
        if (at_ >= text_->size())
            return false;
        const size_t nl = text_->find('\n', at_);
        const size_t stop = nl == std::string::npos ? text_->size() : nl;
        line->assign(*text_, at_, stop - at_);
        at_ = nl == std::string::npos ? text_->size() : nl + 1;
        return true;
    }
    for (;;) {
        if (at_ >= end_ && !Fill())
            return Good() && !line->empty();
        const char* from = block_.data() + at_;
        const void* nl = std::memchr(from, '\n', end_ - at_);
        if (nl != nullptr) {
            const size_t n = size_t(static_cast<const char*>(nl) - from);
            line->append(from, n);
            at_ += n + 1;
            return true;
        }
        line->append(from, end_ - at_);
        at_ = end_;
    }
}

namespace {

// The host's own calls: their parameters as the interface tables give them.
const ParamInfo kAddLayerParams[] = {
    {"Number", "long", ArgKind::Int, false, nullptr, 0, -1, -1, nullptr},
    {"Name", "BSTR", ArgKind::Bstr, false, nullptr, 0, -1, -1, nullptr},
    {"State", "long", ArgKind::Int, false, nullptr, 0, -1, -1, nullptr},
    {"Visible", "VARIANT_BOOL", ArgKind::Bool16, false, nullptr, 0, -1, -1, nullptr},
    {"Plot", "VARIANT_BOOL", ArgKind::Bool16, true, "true", 0, -1, -1, nullptr},
};
// Reserved may be left out, and Prepare then reads its default text "0" as if the script had given
// it. SetPen so takes three or four arguments.
const ParamInfo kSetPenParams[] = {
    {"Number", "long", ArgKind::Int, false, nullptr, 0, -1, -1, nullptr},
    {"Width", "double", ArgKind::Double, false, nullptr, 0, -1, -1, nullptr},
    {"Color", "long", ArgKind::Int, false, nullptr, 0, -1, -1, nullptr},
    {"Reserved", "long", ArgKind::Int, true, "0", 0, -1, -1, nullptr},
};
// The null thunk does no harm here: Call passes this entry straight to Prepare and stores the
// arguments in builderArgs, without making a candidate. The count 5 must match the length of the
// parameter array.
const MethodInfo kAddLayer = {"AddLayer", 0, kAddLayerParams, 5, nullptr, nullptr};
const MethodInfo kSetPen = {"SetPen", 0, kSetPenParams, 4, nullptr, nullptr};

// Words that CheckNewName refuses as names. "filter" and "output" are among them so that a script
// cannot replace the two bindings made by the ScriptReader constructor.
const char* const kReserved[] = {"new",   "release", "null", "empty",  "true",
                                 "false", "nan",     "inf",  "filter", "output"};

// The methods of itf called name, in slot order. Scripts make calls by the million, so each
// interface's methods are indexed by name once.
const std::vector<const MethodInfo*>& MethodsNamed(const InterfaceInfo* itf, const std::string& name) {
    typedef std::unordered_map<std::string_view, std::vector<const MethodInfo*>> Index;
    static const std::vector<Index> indexes = [] {
        std::vector<Index> all(static_cast<size_t>(kInterfaceCount));
        for (int i = 0; i < kInterfaceCount; ++i)
            for (int m = 0; m < kInterfaces[i].methodCount; ++m)
                all[size_t(i)][kInterfaces[i].methods[m].name].push_back(&kInterfaces[i].methods[m]);
        return all;
    }();
    static const std::vector<const MethodInfo*> none;
    const Index& index = indexes[size_t(itf - kInterfaces)];
    auto it = index.find(name);
    return it == index.end() ? none : it->second;
}

// The cast keeps bytes above 127 from reaching tolower as negative numbers, for which its
// behaviour is undefined.
std::string Lower(std::string s) {
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string HostKindName(HostKind k) {
    switch (k) {
    case HostKind::Filter:
        return "the filter";
    case HostKind::Output:
        return "the output data object";
    case HostKind::Attributes:
        return "an attribute object";
    case HostKind::Layers:
        return "a layer table";
    case HostKind::PenTable:
        return "a pen table";
    case HostKind::Descriptor:
        return "a descriptor";
    case HostKind::DataObject:
        return "a data object";
    case HostKind::None:
        break;
    }
    return "an object";
}

// What a name stands for while the script is read.
struct Binding {
    // Object can be called and passed to a parameter. Value is a literal known while reading and
    // is put in place of its name. Output is a result other than an object, so its value is
    // missing until the script runs.
    enum Kind { Object, Value, Output } kind = Object;
    HostKind host = HostKind::None;
    std::vector<const InterfaceInfo*> interfaces; // empty: not known before the script runs
    // Meaningful only when kind is Value.
    kvsave::Value value;
    // The line that made the binding; Release overwrites it with its own line, which later
    // messages quote.
    int line = 0;
    // A released name stays in the map with this mark, so that a later use can be told where it
    // was released.
    bool released = false;
};

// Lists the inputs only, since outputs are not written as arguments. For SetPen it gives
// "Number:long Width:double Color:long [Reserved:long]".
std::string Signature(const MethodInfo& m) {
    std::string s;
    for (int i = 0; i < m.paramCount; ++i) {
        const ParamInfo& p = m.params[i];
        if (IsOutput(p.kind))
            continue;
        s += s.empty() ? "" : " ";
        s += p.optional ? "[" : "";
        s += std::string(*p.name ? p.name : "value") + ":" + p.type;
        s += p.optional ? "]" : "";
    }
    return s.empty() ? "no arguments" : s;
}

class ScriptReader {
public:
    ScriptReader(ScriptPlan* plan, const StatementSink* sink, ScriptError* error)
        : plan_(plan), sink_(sink), error_(error) {
        Binding filter;
        filter.host = HostKind::Filter;
        filter.interfaces = InterfacesOf(HostKind::Filter, false);
        names_["filter"] = filter;
        Binding output;
        output.host = HostKind::Output;
        output.interfaces = InterfacesOf(HostKind::Output, false);
        names_["output"] = output;
    }

    // Reads every line of in; false on a malformed line (error says where) or when the sink
    // stopped the reading (stopped() says so).
    bool Read(LineSource& in, const std::string& folder) {
        folder_ = folder;
        std::string raw;
        int number = 0;
        std::string logical;
        int first = 0;
        while (in.Next(&raw)) {
            ++number;
            if (!raw.empty() && raw.back() == '\r')
                raw.pop_back();
            if (logical.empty())
                first = number;
            if (Continues(raw)) {
                raw.pop_back();
                logical += raw;
                logical += ' ';
                continue;
            }
            if (logical.empty()) {
                if (!Line(raw, first))
                    return false;
                continue;
            }
            logical += raw;
            if (!Line(logical, first))
                return false;
            logical.clear();
        }
        if (!in.Good()) {
            line_ = 0;
            return Fail(0, "cannot read the script: " + in.Error());
        }
        if (!logical.empty() && !Line(logical, first))
            return false;
        if (openDocument_ >= 0) {
            line_ = openLine_;
            return Fail(0,
                        "CreateDocument has no CloseDocument after it: the document would never be finished");
        }
        return true;
    }

    bool stopped() const { return stopped_; }

private:
    // A line continues on the next when its last character is "\" outside a comment.
    static bool Continues(const std::string& line) {
        if (line.empty() || line.back() != '\\')
            return false;
        // Each physical line starts outside quotes. This holds because a line that ends within a
        // string is not continued.
        bool quoted = false;
        for (size_t i = 0; i + 1 < line.size(); ++i) {
            // Skips the character after a backslash within quotes, so that \" does not end the
            // string.
            if (quoted && line[i] == '\\') {
                ++i;
                continue;
            }
            if (line[i] == '"')
                quoted = !quoted;
            else if (!quoted && line[i] == '#')
                return false;
        }
        // A final backslash within an open string is left to the lexer, which reports the missing
        // quote.
        return !quoted;
    }

    bool Fail(int column, const std::string& what) {
        error_->line = line_;
        error_->column = column;
        error_->message = what;
        return false;
    }
    bool FailAt(const Token& t, const std::string& what) { return Fail(t.column, what); }

    bool Line(const std::string& text, int line) {
        line_ = line;
        std::vector<Token>& t = tokens_;
        t.clear();
        if (!Tokenize(text, line, &t, error_))
            return false;
        if (t.empty())
            return true;
        Statement& s = Fresh(line);
        // (Words are compared as views: by length first, without measuring the literal.)
        if (t[0].kind == Token::Word && std::string_view(t[0].text) == "release" && !t[0].hasString)
            return Release(t, s);
        size_t at = 0;
        std::string target;
        if (t.size() >= 2 && t[1].kind == Token::Equals) {
            if (t[0].kind != Token::Word || t[0].hasString || !IsIdentifier(t[0].text))
                return FailAt(t[0], "expected a name before '='");
            target = t[0].text;
            if (std::string_view(target) != "null" && !CheckNewName(t[0]))
                return false;
            at = 2;
            if (at >= t.size())
                return FailAt(t[1], "expected a call, 'new KIND' or a value after '='");
        }
        const Token& head = t[at];
        if (head.kind == Token::Word && std::string_view(head.text) == "new" && !target.empty())
            return New(t, at, target, s);
        if (head.kind == Token::Word && !head.hasString && IsCall(head.text))
            return Call(t, at, target, s);
        if (!target.empty() && target != "null") {
            if (t.size() != at + 1)
                return FailAt(t[at + 1], "a named value is a single value; a call is written NAME.Method");
            return NamedValue(t[at], target);
        }
        return FailAt(head, "expected a call NAME.Method ARGUMENTS..., NAME = ..., or release NAME");
    }

    static bool IsCall(std::string_view w) {
        const size_t dot = w.find('.');
        return dot != std::string::npos && IsIdentifier(w.substr(0, dot)) && IsIdentifier(w.substr(dot + 1));
    }

    // Does not refuse a name that is already bound: assigning to it replaces the binding, which
    // also makes a released name usable again.
    bool CheckNewName(const Token& t) {
        for (const char* r : kReserved)
            if (t.text == r)
                return FailAt(t,
                              "'" + t.text + "' is a word of the script language and cannot name an object");
        int32_t c = 0;
        if (LookupConstant(t.text, &c))
            return FailAt(t, "'" + t.text + "' is a constant and cannot name an object");
        return true;
    }

    bool Release(const std::vector<Token>& t, Statement& s) {
        if (t.size() != 2 || t[1].kind != Token::Word || !IsIdentifier(t[1].text))
            return FailAt(t[0], "expected: release NAME");
        Binding* b = Lookup(t[1]);
        if (!b)
            return false;
        if (b->kind != Binding::Object)
            return FailAt(t[1], "'" + t[1].text + "' is not an object");
        if (b->host == HostKind::Filter || b->host == HostKind::Output)
            return FailAt(t[1], "'" + t[1].text + "' stays until the end of the script");
        b->released = true;
        b->line = line_;
        s.kind = Statement::Release;
        s.receiver = t[1].text;
        return Finish(s);
    }

    bool New(const std::vector<Token>& t, size_t at, const std::string& target, Statement& s) {
        if (target == "null")
            return FailAt(t[0], "a new object needs a name");
        if (at + 1 >= t.size() || t[at + 1].kind != Token::Word)
            return FailAt(t[at],
                          "expected: NAME = new attributes | layers | pentable | descriptor [native] | "
                          "dataobject [memory]");
        const std::string& kind = t[at + 1].text;
        static const std::map<std::string, HostKind> kinds = {
            {"attributes", HostKind::Attributes}, {"layers", HostKind::Layers},
            {"pentable", HostKind::PenTable},     {"descriptor", HostKind::Descriptor},
            {"dataobject", HostKind::DataObject},
        };
        auto it = kinds.find(kind);
        if (it == kinds.end())
            return FailAt(t[at + 1], "unknown kind '" + kind +
                                         "' (kinds: attributes layers pentable descriptor dataobject)");
        s.kind = Statement::New;
        s.newKind = it->second;
        if (at + 2 < t.size()) {
            const Token& o = t[at + 2];
            const bool fits = (s.newKind == HostKind::Descriptor && o.text == "native") ||
                              (s.newKind == HostKind::DataObject && o.text == "memory");
            if (!fits || at + 3 < t.size() || o.kind != Token::Word)
                return FailAt(
                    o, s.newKind == HostKind::Descriptor   ? "expected nothing or 'native' after descriptor"
                       : s.newKind == HostKind::DataObject ? "expected nothing or 'memory' after dataobject"
                                                           : "expected nothing after " + kind);
            s.newOption = true;
        }
        s.target = target;
        Binding b;
        b.host = s.newKind;
        b.interfaces = InterfacesOf(s.newKind, s.newOption);
        b.line = line_;
        names_[target] = b;
        return Finish(s);
    }

    bool NamedValue(const Token& t, const std::string& target) {
        Value v;
        if (!Parse(t, &v))
            return false;
        if (v.kind == Value::Star)
            return FailAt(t, "'*' stands only for a count argument");
        if (v.kind == Value::Name) {
            Binding* b = Lookup(t);
            if (!b)
                return false;
            Binding copy = *b;
            copy.line = line_;
            names_[target] = copy;
            // Another name for an object: the runner binds it to the same object.
            if (copy.kind == Binding::Object) {
                Statement s;
                s.kind = Statement::New;
                s.line = line_;
                s.target = target;
                s.receiver = t.text;
                return Finish(s);
            }
            return true;
        }
        Binding b;
        b.kind = Binding::Value;
        b.value = v;
        b.line = line_;
        names_[target] = b;
        return true;
    }

    Binding* Lookup(const Token& t) { return Lookup(t.text, t.column); }
    Binding* Lookup(const std::string& name, int column) {
        auto it = names_.find(name);
        if (it == names_.end()) {
            Fail(column, "unknown name '" + name + "'");
            return nullptr;
        }
        if (it->second.released) {
            Fail(column, "'" + name + "' was released on line " + std::to_string(it->second.line));
            return nullptr;
        }
        return &it->second;
    }

    // ParseValue reports into an error of its own, because it does not get the script's line. The
    // column falls back to that of the token when none is set.
    bool Parse(const Token& t, Value* v) {
        ScriptError e;
        if (!ParseValue(t, folder_, v, &e))
            return Fail(e.column ? e.column : t.column, e.message);
        return true;
    }

    // --- calls -------------------------------------------------------------------------------

    bool Call(const std::vector<Token>& t, size_t at, const std::string& target, Statement& s) {
        const Token& head = t[at];
        const size_t dot = head.text.find('.');
        s.kind = Statement::Call;
        s.receiver.assign(head.text, 0, dot);
        s.method.assign(head.text, dot + 1);
        if (std::string_view(target) != "null")
            s.target = target;
        Binding* b = Lookup(s.receiver, head.column);
        if (!b)
            return false;
        if (b->kind != Binding::Object)
            return FailAt(head, "'" + s.receiver + "' is a value, not an object to call");

        // The arguments, up to "=> RESULT".
        std::vector<const Token*>& argTokens = argTokens_;
        argTokens.clear();
        size_t k = at + 1;
        for (; k < t.size() && t[k].kind != Token::Arrow; ++k)
            argTokens.push_back(&t[k]);
        if (k < t.size()) {
            if (k + 2 != t.size() || t[k + 1].kind != Token::Word)
                return FailAt(t[k],
                              "expected one result after '=>': a name such as E_INVALIDARG, a code such "
                              "as 0x80004005, or failed");
            const std::string& r = t[k + 1].text;
            if (r == "failed") {
                s.expectFailed = true;
            } else if (LookupResult(r, &s.expected)) {
                s.expectCode = true;
            } else {
                return FailAt(t[k + 1], "unknown result '" + r + "'");
            }
        }
        std::vector<Value>& values = values_; // grows only: as many as argTokens are in use
        if (values.size() < argTokens.size())
            values.resize(argTokens.size());
        for (size_t n = 0; n < argTokens.size(); ++n)
            if (!Parse(*argTokens[n], &values[n]))
                return false;

        // The methods that the call may reach.
        std::vector<std::pair<const InterfaceInfo*, const MethodInfo*>>& methods = methods_;
        methods.clear();
        const bool known = !b->interfaces.empty();
        auto consider = [&](const InterfaceInfo* itf) {
            for (const MethodInfo* m : MethodsNamed(itf, s.method))
                methods.push_back({itf, m});
        };
        if (known)
            for (const InterfaceInfo* itf : b->interfaces)
                consider(itf);
        else
            for (int i = 0; i < kInterfaceCount; ++i)
                consider(&kInterfaces[i]);
        const MethodInfo* builder = nullptr;
        if (b->host == HostKind::Layers && s.method == "AddLayer") {
            builder = &kAddLayer;
            s.builder = Builder::AddLayer;
        } else if (b->host == HostKind::PenTable && s.method == "SetPen") {
            builder = &kSetPen;
            s.builder = Builder::SetPen;
        }
        if (builder) {
            Candidate c;
            std::string why;
            int column = 0;
            if (!Prepare(*builder, values, argTokens, target, &c, &why, &column))
                return Fail(column ? column : head.column, std::string(builder->name) + ": " + why);
            s.builderArgs = std::move(c.args);
            return Finish(s);
        }
        if (methods.empty()) {
            std::string what = known ? b->interfaces.front()->name : std::string("any interface");
            for (size_t i = 1; known && i < b->interfaces.size(); ++i)
                what += std::string(", ") + b->interfaces[i]->name;
            std::string hint;
            auto near = [&](const InterfaceInfo* itf) {
                for (int m = 0; m < itf->methodCount && hint.empty(); ++m)
                    if (Lower(s.method) == Lower(itf->methods[m].name))
                        hint = std::string(" (did you mean ") + itf->methods[m].name + "?)";
            };
            for (const InterfaceInfo* itf : b->interfaces)
                near(itf);
            return FailAt(head, "'" + s.receiver + "' (" +
                                    (b->host != HostKind::None ? HostKindName(b->host) + ": " : "") + what +
                                    ") has no method " + s.method + hint);
        }
        std::string firstWhy;
        int firstColumn = 0;
        for (auto [itf, m] : methods) {
            Candidate& c = Spare();
            c.itf = itf;
            c.method = m;
            std::string why;
            int column = 0;
            if (m->thunk == nullptr) {
                why = std::string(itf->name) + "::" + m->name +
                      " cannot be called from a script: " + m->unsupported;
            } else if (Prepare(*m, values, argTokens, target, &c, &why, &column)) {
                s.candidates.push_back(std::move(c));
                spare_.pop_back();
                continue;
            } else {
                why = std::string(itf->name) + "::" + m->name + ": " + why;
            }
            if (firstWhy.empty()) {
                firstWhy = why;
                firstColumn = column;
            }
        }
        if (s.candidates.empty())
            return Fail(firstColumn ? firstColumn : head.column, firstWhy);

        // What the bound name becomes.
        if (!target.empty() && std::string_view(target) != "null") {
            Binding nb;
            nb.line = line_;
            const Candidate& c = s.candidates.front();
            const ParamInfo& out = c.method->params[c.boundOutput];
            if (out.kind == ArgKind::OutObject) {
                nb.kind = Binding::Object;
                nb.interfaces = OutputInterfaces(c);
                for (const Candidate& other : s.candidates)
                    if (OutputInterfaces(other) != nb.interfaces)
                        nb.interfaces.clear();
            } else {
                nb.kind = Binding::Output;
            }
            names_[target] = nb;
        }
        Document(s);
        return Finish(s);
    }

    // The statement of a new line. Lines are read by the million: the statement, its candidates
    // and their arguments are kept from line to line, so that their storage serves again.
    Statement& Fresh(int line) {
        Statement& s = statement_;
        while (!s.candidates.empty()) {
            spare_.push_back(std::move(s.candidates.back()));
            s.candidates.pop_back();
        }
        s.kind = Statement::Call;
        s.line = line;
        s.target.clear();
        s.receiver.clear();
        s.method.clear();
        s.builder = Builder::None;
        s.builderArgs.clear();
        s.newKind = HostKind::None;
        s.newOption = false;
        s.expectFailed = false;
        s.expectCode = false;
        s.expected = S_OK;
        s.container = false;
        s.documentPages = 0;
        return s;
    }

    // A candidate to fill, at the back of spare_; it stays there unless it is taken.
    Candidate& Spare() {
        if (spare_.empty())
            spare_.emplace_back();
        Candidate& c = spare_.back();
        c.itf = nullptr;
        c.method = nullptr;
        c.boundOutput = -1;
        return c;
    }

    // A statement read and checked: to the sink, which runs it (or, when checking, nothing).
    bool Finish(Statement& s) {
        if (sink_ != nullptr && *sink_ && !(*sink_)(s)) {
            stopped_ = true;
            return false;
        }
        return true;
    }

    // The interfaces of an object that a call hands out: the receiver that CreateObject makes
    // for its object type; the structure receiver of CreateDocument; the declared interface of
    // other outputs (any interface when it is IUnknown or IDispatch).
    static std::vector<const InterfaceInfo*> OutputInterfaces(const Candidate& c) {
        const std::string itf = c.itf->name, m = c.method->name;
        // Gives an empty list, which means "not known", when the table lacks the interface.
        auto one = [](const char* name) {
            std::vector<const InterfaceInfo*> v;
            if (const InterfaceInfo* i = FindInterface(name))
                v.push_back(i);
            return v;
        };
        if (itf == "IKvFilterSave" && m == "CreateDocument")
            return one("IKvSaveStructure");
        if (itf == "IKvSaveStructure" && m == "CreateObject") {
            // The declared output type does not tell which receiver comes back; the object type in
            // the first argument does. It was converted by Prepare already, so a constant and its
            // plain number act alike.
            switch (c.args[0].i) {
            case KV_DOCUMENT:
            case KV_CONTENTS:
            case KV_CONTAINER:
                return one("IKvSaveStructure");
            case KV_RASTER_BLOCK:
                return one("IKvSaveRasterData");
            case KV_VECTOR_BLOCK:
                return one("IKvSaveVectorData");
            case KV_VECTOR_BLOCKD:
                return one("IKvSaveVectorDataD");
            default:
                return {};
            }
        }
        const ParamInfo& out = c.method->params[c.boundOutput];
        // These outputs say nothing about what the object can do, so the name may be used with any
        // interface.
        if (out.iid == nullptr || IsEqualIID(*out.iid, IID_IUnknown) || IsEqualIID(*out.iid, IID_IDispatch))
            return {};
        for (int i = 0; i < kInterfaceCount; ++i)
            if (IsEqualIID(*kInterfaces[i].iid, *out.iid))
                return {&kInterfaces[i]};
        return {};
    }

    // Counts the containers of each document, for the progress line, and checks that every
    // document is closed.
    void Document(Statement& s) {
        const Candidate& c = s.candidates.front();
        const std::string_view itf = c.itf->name;
        const bool mayFail = s.expectFailed || (s.expectCode && FAILED(s.expected));
        if (itf == "IKvFilterSave" && s.method == "CreateDocument" && !mayFail) {
            // The check counts the containers; the run that follows takes the count it found.
            openDocument_ = documents_++;
            openLine_ = s.line;
            containers_ = 0;
            if (size_t(openDocument_) >= plan_->documentPages.size())
                plan_->documentPages.push_back(0);
            s.documentPages = plan_->documentPages[size_t(openDocument_)];
        } else if (itf == "IKvFilterSave" && s.method == "CloseDocument") {
            if (openDocument_ >= 0)
                plan_->documentPages[size_t(openDocument_)] = containers_;
            openDocument_ = -1;
        } else if (itf == "IKvSaveStructure" && s.method == "CreateObject" && c.args[0].i == KV_CONTAINER &&
                   openDocument_ >= 0) {
            s.container = true;
            ++containers_;
        }
    }

    // Converts the arguments for the parameters of m.
    bool Prepare(const MethodInfo& m, const std::vector<Value>& given,
                 const std::vector<const Token*>& tokens, const std::string& target, Candidate* c,
                 std::string* why, int* column) {
        const size_t count = tokens.size(); // the values of given in use, one per token
        std::vector<int>&inputs = inputs_, &outputs = outputs_;
        inputs.clear();
        outputs.clear();
        for (int i = 0; i < m.paramCount; ++i)
            (IsOutput(m.params[i].kind) ? outputs : inputs).push_back(i);
        size_t required = inputs.size();
        while (required > 0 && m.params[inputs[required - 1]].optional)
            --required;
        if (count < required || count > inputs.size()) {
            *why = "takes " + Signature(m) + "; " + std::to_string(count) + " argument" +
                   (count == 1 ? "" : "s") + " given";
            return false;
        }
        if (!target.empty() && outputs.empty()) {
            *why = "it has no output to bind to a name";
            return false;
        }
        c->args.resize(size_t(m.paramCount));
        for (Arg& a : c->args)
            a.Reset();
        c->boundOutput = outputs.empty() ? -1 : outputs.back();
        for (int o : outputs) {
            Arg& a = c->args[size_t(o)];
            a.kind = m.params[o].kind;
            a.isOutput = true;
            a.iid = m.params[o].iid;
            a.isNull = std::string_view(target) == "null" && o == c->boundOutput;
        }
        std::vector<int> autoCounts;
        for (size_t k = 0; k < inputs.size(); ++k) {
            const ParamInfo& p = m.params[inputs[k]];
            Arg& a = c->args[size_t(inputs[k])];
            a.kind = p.kind;
            a.iid = p.iid;
            Value& defaultValue = defaultValue_;
            const Value* givenValue = &defaultValue;
            if (k < count) {
                givenValue = &given[k];
                *column = tokens[k]->column;
            } else {
                Token d;
                d.text = p.defaultValue ? p.defaultValue : "0";
                ScriptError e;
                if (!ParseValue(d, folder_, &defaultValue, &e)) {
                    *why = "the default of " + std::string(p.name) + " cannot be read";
                    return false;
                }
            }
            const Value& v = *givenValue;
            if (v.kind == Value::Star) {
                if (p.kind != ArgKind::Int || !SizesAnArray(m, inputs[k])) {
                    *why = std::string(p.name) + ": '*' stands only for a count that sizes an array";
                    return false;
                }
                a.kind = ArgKind::Unsupported; // counted below, from its array
                autoCounts.push_back(inputs[k]);
                continue;
            }
            if (!Convert(p, v, &a, why))
                return false;
        }
        // Counts written as '*' come from the arrays they size.
        for (int k : autoCounts) {
            if (!AutoCount(m, k, c, why))
                return false;
        }
        *column = 0;
        // Every array must reach as far as its counts say.
        for (int i = 0; i < m.paramCount; ++i) {
            const ParamInfo& p = m.params[i];
            const Arg& a = c->args[size_t(i)];
            if (!IsArray(p.kind) || a.isNull || p.sizeFactor == 0)
                continue;
            if (p.sizeA < 0) { // a fixed array
                if (a.Elements() != size_t(p.sizeFactor)) {
                    *why = std::string(p.name) + " takes exactly " + std::to_string(p.sizeFactor) +
                           " values; " + std::to_string(a.Elements()) + " given";
                    return false;
                }
                continue;
            }
            const int64_t need = Needed(m, i, c->args);
            if (need > int64_t(a.Elements())) {
                *why = std::string(p.name) + " has " + std::to_string(a.Elements()) + " element" +
                       (a.Elements() == 1 ? "" : "s") + ", but " + SizeText(m, i) + " asks for " +
                       std::to_string(need);
                return false;
            }
        }
        return true;
    }

    // Accepts a parameter used as either of the two sizes.
    static bool SizesAnArray(const MethodInfo& m, int param) {
        for (int i = 0; i < m.paramCount; ++i)
            if (m.params[i].sizeA == param || m.params[i].sizeB == param)
                return true;
        return false;
    }

    static std::string SizeText(const MethodInfo& m, int i) {
        const ParamInfo& p = m.params[i];
        // A factor of 1 is left out. Factor 2 with a parameter Count gives "2*Count"; factor 1
        // gives "Count".
        std::string s = p.sizeFactor != 1 ? std::to_string(p.sizeFactor) : "";
        for (int k : {p.sizeA, p.sizeB})
            if (k >= 0)
                s += (s.empty() ? "" : "*") + std::string(m.params[k].name);
        return s;
    }

    // Elements that array parameter i must hold; 0 when a count is negative (the callee must
    // refuse that count; there is nothing to read).
    static int64_t Needed(const MethodInfo& m, int i, const std::vector<Arg>& args) {
        const ParamInfo& p = m.params[i];
        int64_t n = p.sizeFactor;
        for (int k : {p.sizeA, p.sizeB}) {
            if (k < 0)
                continue;
            // The count is seen as the method gets it, in 32 signed bits: 4294967295 in the script
            // is -1 here and asks for no elements.
            const int64_t v = int32_t(uint32_t(args[size_t(k)].i));
            if (v <= 0)
                return 0;
            n *= v;
        }
        return n;
    }

    // Works out a count from the first array that it sizes, by dividing the array's length by
    // everything else in the product. With factor 2, another count of 3 and 12 elements, per is 6
    // and the count becomes 2; 13 elements are refused. An empty array gives 0.
    bool AutoCount(const MethodInfo& m, int count, Candidate* c, std::string* why) {
        for (int i = 0; i < m.paramCount; ++i) {
            const ParamInfo& p = m.params[i];
            if (p.sizeA != count && p.sizeB != count)
                continue;
            const Arg& array = c->args[size_t(i)];
            // A null array has no length, and taking it as empty would hide the mistake.
            if (array.isNull) {
                *why = std::string(m.params[count].name) + " cannot be counted from a null " + p.name;
                return false;
            }
            int64_t per = p.sizeFactor;
            const int other = p.sizeA == count ? p.sizeB : p.sizeA;
            if (other >= 0) {
                // With both counts open the length has no single split: 12 could be 3 by 4 or 2 by
                // 6.
                if (c->args[size_t(other)].kind == ArgKind::Unsupported) {
                    *why = std::string(m.params[count].name) + " and " + m.params[other].name +
                           " cannot both be '*'";
                    return false;
                }
                per *= int32_t(uint32_t(c->args[size_t(other)].i));
            }
            const int64_t have = int64_t(array.Elements());
            // The test for per comes first, so a zero count beside this one cannot lead to a
            // division by zero.
            if (per <= 0 || have % per != 0) {
                *why = std::string(p.name) + " has " + std::to_string(have) +
                       " elements, which is not a whole " + "number of " + std::to_string(per) + "s for " +
                       m.params[count].name;
                return false;
            }
            if (have / per > std::numeric_limits<int32_t>::max()) {
                *why = std::string(m.params[count].name) + " is too large";
                return false;
            }
            Arg& a = c->args[size_t(count)];
            // Takes the open mark away, so that the count is passed as an ordinary integer and can
            // serve as a known factor for another '*'.
            a.kind = ArgKind::Int;
            a.i = have / per;
            return true;
        }
        // Prepare does not come this far, because it accepts '*' only where SizesAnArray has found
        // an array.
        return false;
    }

    // Takes the signed and the unsigned range together, so a value such as a colour may be written
    // as 0xFFFFFFFF or as -1.
    static bool FitsInt32(int64_t v) { return v >= std::numeric_limits<int32_t>::min() && v <= 0xFFFFFFFFll; }

    // Converts a value for parameter p.
    bool Convert(const ParamInfo& p, const Value& given, Arg* a, std::string* why) {
        auto name = [&p] { return std::string(*p.name ? p.name : "the argument"); }; // for messages
        auto expected = [&](const char* what) {
            *why = name() + " (" + p.type + ") expects " + what;
            return false;
        };
        // A name stands for the value it names; the value is not copied.
        const Value* named = &given;
        if (given.kind == Value::Name) {
            auto it = names_.find(given.name);
            if (it == names_.end()) {
                *why = "unknown name '" + given.name + "'";
                return false;
            }
            if (it->second.released) {
                *why = "'" + given.name + "' was released on line " + std::to_string(it->second.line);
                return false;
            }
            if (it->second.kind == Binding::Output) {
                *why = "'" + given.name + "' is the output of the call on line " +
                       std::to_string(it->second.line) + "; its value is known only when the script runs";
                return false;
            }
            if (it->second.kind == Binding::Value)
                named = &it->second.value;
        }
        const Value& v = *named;
        switch (p.kind) {
        case ArgKind::Int:
        case ArgKind::InOutInt:
            if (v.kind != Value::Int)
                return expected("an integer or a KV_ constant");
            if (!FitsInt32(v.i))
                return expected("a 32-bit integer");
            a->i = int32_t(uint32_t(v.i));
            return true;
        case ArgKind::Float:
        case ArgKind::Double:
        case ArgKind::InOutDouble:
            if (v.kind != Value::Int && v.kind != Value::Number)
                return expected("a number");
            if (p.kind == ArgKind::Float && std::isfinite(v.d) &&
                std::fabs(v.d) > double(std::numeric_limits<float>::max()))
                return expected("a number that a float holds");
            a->d = v.d;
            return true;
        case ArgKind::Bool16:
            if (v.kind == Value::Bool || (v.kind == Value::Int && v.i >= -32768 && v.i <= 32767)) {
                a->i = v.i;
                return true;
            }
            return expected("true, false or a 16-bit integer");
        case ArgKind::Bstr:
            if (v.kind == Value::Null) {
                a->isNull = true;
                return true;
            }
            if (v.kind != Value::String)
                return expected("a \"string\" or null");
            a->s = v.s;
            return true;
        case ArgKind::Variant:
            switch (v.kind) {
            case Value::Typed:
                if ((v.vt == VT_UNKNOWN || v.vt == VT_DISPATCH) && v.name != "null" &&
                    !CheckObject(v.name, why))
                    return false;
                a->vt = v.vt;
                a->i = v.i;
                a->d = v.d;
                a->object = v.name == "null" ? std::string() : v.name;
                return true;
            case Value::String:
                a->vt = VT_BSTR;
                a->s = v.s;
                return true;
            case Value::Bool:
                a->vt = VT_BOOL;
                a->i = v.i;
                return true;
            case Value::Empty:
                a->vt = VT_EMPTY;
                return true;
            case Value::Null:
                a->vt = VT_NULL;
                return true;
            case Value::Int:
            case Value::Number:
                return expected("a typed value such as i4:3 or r8:3 (a VARIANT says its type)");
            case Value::Name:
                return expected("a value; an object is written unk:NAME or disp:NAME");
            default:
                return expected("a typed value (r8: i4: i2: ui1: bool: date: unk: disp:), a \"string\", "
                                "empty or null");
            }
        case ArgKind::Object:
            if (v.kind == Value::Null) {
                a->isNull = true;
                return true;
            }
            if (v.kind != Value::Name)
                return expected("the name of an object, or null");
            if (!CheckObject(v.name, why))
                return false;
            if (!Answers(v.name, p.iid)) {
                const Binding& b = names_[v.name];
                *why = name() + " takes " + std::string(p.type) + ", which '" + v.name + "' (" +
                       HostKindName(b.host) + ") does not answer";
                return false;
            }
            a->object = v.name;
            return true;
        case ArgKind::Ints:
        case ArgKind::Doubles:
        case ArgKind::Floats:
        case ArgKind::Bytes:
            return ConvertArray(p, v, a, why);
        default:
            *why = name() + " cannot be given";
            return false;
        }
    }

    // The name must be bound, not yet released, and an object. Unlike Lookup it hands the reason
    // back in why, because a failure may concern only one of several candidates.
    bool CheckObject(const std::string& n, std::string* why) {
        auto it = names_.find(n);
        if (it == names_.end()) {
            *why = "unknown name '" + n + "'";
            return false;
        }
        if (it->second.released) {
            *why = "'" + n + "' was released on line " + std::to_string(it->second.line);
            return false;
        }
        if (it->second.kind != Binding::Object) {
            *why = "'" + n + "' is not an object";
            return false;
        }
        return true;
    }

    // Whether the object named n answers iid, as far as it is known before the script runs.
    bool Answers(const std::string& n, const IID* iid) {
        const Binding& b = names_[n];
        // An object whose interfaces are not known is let through here, so this test cannot
        // promise that the query succeeds.
        if (b.interfaces.empty() || iid == nullptr || IsEqualIID(*iid, IID_IUnknown))
            return true;
        // For IDispatch the place of the first method decides. IUnknown takes slots 0 to 2 and
        // IDispatch 3 to 6, so an interface built on IDispatch starts its own methods at slot 7.
        for (const InterfaceInfo* itf : b.interfaces) {
            if (IsEqualIID(*itf->iid, *iid))
                return true;
            // IDispatch: the dispatch-based interfaces have it under them.
            if (IsEqualIID(*iid, IID_IDispatch) && itf->methods[0].slot == 7)
                return true;
        }
        return false;
    }

    bool ConvertArray(const ParamInfo& p, const Value& v, Arg* a, std::string* why) {
        auto name = [&p] { return std::string(*p.name ? p.name : "the argument"); }; // for messages
        if (v.kind == Value::Null) {
            a->isNull = true;
            return true;
        }
        if (p.kind == ArgKind::Bytes) {
            if (v.kind == Value::Bytes) {
                a->bytes = v.bytes;
                return true;
            }
            if (v.kind == Value::List && v.listIntegers) {
                auto bytes = std::make_shared<std::vector<uint8_t>>();
                for (double d : v.list) {
                    if (d < 0 || d > 255) {
                        *why = name() + ": a list of bytes holds 0 to 255";
                        return false;
                    }
                    bytes->push_back(uint8_t(d));
                }
                a->bytes = bytes;
                return true;
            }
            *why = name() + " (" + p.type +
                   ") expects bytes: hex:..., file:PATH, bmp:PATH, zeros:N, a font " +
                   "record, a list of bytes or null";
            return false;
        }
        const size_t unit = p.kind == ArgKind::Doubles ? 8 : 4;
        if (v.kind == Value::Bytes) {
            if (v.bytes->size() % unit != 0) {
                *why = name() + ": " + std::to_string(v.bytes->size()) + " bytes are not a whole number of " +
                       (p.kind == ArgKind::Ints      ? "32-bit integers"
                        : p.kind == ArgKind::Doubles ? "doubles"
                                                     : "floats");
                return false;
            }
            for (size_t k = 0; k < v.bytes->size(); k += unit) {
                const uint8_t* b = v.bytes->data() + k;
                if (p.kind == ArgKind::Ints) {
                    int32_t x;
                    std::memcpy(&x, b, 4);
                    a->ints.push_back(x);
                } else if (p.kind == ArgKind::Doubles) {
                    double x;
                    std::memcpy(&x, b, 8);
                    a->doubles.push_back(x);
                } else {
                    float x;
                    std::memcpy(&x, b, 4);
                    a->doubles.push_back(double(x));
                }
            }
            return true;
        }
        if (v.kind != Value::List) {
            *why = name() + " (" + p.type + ") expects a [list], bytes (hex:, file:) or null";
            return false;
        }
        for (double d : v.list) {
            if (p.kind == ArgKind::Ints) {
                if (!v.listIntegers && std::floor(d) != d) {
                    *why = name() + " (" + p.type + ") holds integers";
                    return false;
                }
                if (!(d >= -2147483648.0 && d <= 4294967295.0)) {
                    *why = name() + " (" + p.type + ") holds 32-bit integers";
                    return false;
                }
                a->ints.push_back(int32_t(uint32_t(int64_t(d))));
            } else {
                a->doubles.push_back(d);
            }
        }
        return true;
    }

    ScriptPlan* plan_;
    const StatementSink* sink_;
    ScriptError* error_;
    std::string folder_;
    std::unordered_map<std::string, Binding> names_;
    // The tokens of the line at hand and its arguments' values (kept, so that their storage
    // serves the next line too).
    std::vector<Token> tokens_;
    Statement statement_;
    std::vector<Candidate> spare_;
    std::vector<const Token*> argTokens_;
    std::vector<Value> values_;
    Value defaultValue_; // an argument left out, as its default reads
    std::vector<std::pair<const InterfaceInfo*, const MethodInfo*>> methods_;
    std::vector<int> inputs_, outputs_;
    int line_ = 0;
    int openDocument_ = -1; // the document being read (index of plan_->documentPages)
    int openLine_ = 0;      // and the line of its CreateDocument
    int documents_ = 0;
    int containers_ = 0;
    bool stopped_ = false;
};

} // namespace

bool ReadScript(const std::string& path, const std::string* text, ScriptPlan* plan, const StatementSink& sink,
                ScriptError* error, bool* stopped) {
    *stopped = false;
    std::unique_ptr<LineSource> in =
        text != nullptr ? std::make_unique<LineSource>(text) : std::make_unique<LineSource>(path);
    if (!in->Good()) {
        error->line = 0;
        error->message = "cannot read the script: " + in->Error();
        return false;
    }
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    ScriptReader reader(plan, &sink, error);
    const bool ok = reader.Read(*in, folder);
    *stopped = reader.stopped();
    return ok;
}

// Reads one setting with the same tokens and values as a script, but without names. A success
// leaves either a string or a typed value, so the caller need not deal with the other kinds.
bool ParseSettingValue(const std::string& text, Value* value, std::string* why) {
    std::vector<Token> tokens;
    ScriptError e;
    if (!Tokenize(text, 1, &tokens, &e) || tokens.size() != 1) {
        *why = tokens.size() > 1 ? "the value is one word" : e.message;
        return false;
    }
    if (!ParseValue(tokens[0], ".", value, &e)) {
        *why = e.message;
        return false;
    }
    switch (value->kind) {
    case Value::Bool:
        // Only the kind and type change; the number parsed for true or false stays in i.
        value->kind = Value::Typed;
        value->vt = VT_BOOL;
        return true;
    case Value::Int:
        // The same range as FitsInt32: 4294967295 is accepted and becomes -1, and 4294967296 falls
        // through to the error below.
        if (value->i < std::numeric_limits<int32_t>::min() || value->i > 0xFFFFFFFFll)
            break;
        value->kind = Value::Typed;
        value->vt = VT_I4;
        value->i = int32_t(uint32_t(value->i));
        return true;
    case Value::String:
        return true;
    case Value::Typed:
        // Typed objects refer to names of a script, and a setting has none.
        if (value->vt == VT_UNKNOWN || value->vt == VT_DISPATCH)
            break;
        return true;
    default:
        break;
    }
    *why = "a setting takes true, false, an integer, a \"string\" or a typed value such as i2:1";
    return false;
}

} // namespace kvsave
