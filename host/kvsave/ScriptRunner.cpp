// Runs host scripts: makes the host objects, calls the methods through the dispatch table and
// keeps the objects the calls hand out under their names.
#include "ScriptRunner.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <memory>
#include <new>
#include <sstream>
#include <string_view>

namespace kvsave {

namespace {

// An object under a name, with the host's own handles on the objects that the host made.
struct Named {
    CComPtr<IUnknown> unk;
    kvhost::LayerTableBuilder* layers = nullptr;
    kvhost::PenTableBuilder* pens = nullptr;
    kvhost::DataObjectControl* data = nullptr;
    int line = 0;      // where it was bound
    uint64_t made = 0; // when: the host lets go of the objects made last first
};

typedef std::unordered_map<std::string, Named> NamedObjects;

// One data object that may receive a document, kept apart from the names because a script can
// release or rebind a name before the data is committed. Run walks these at the end and either
// commits or discards each.
struct DataState {
    // Keeps the object behind the raw control pointer alive until Run has finished with it, even
    // when no name refers to it any more.
    CComPtr<IUnknown> hold;
    kvhost::DataObjectControl* control = nullptr;
    bool closed = false; // a CloseDocument succeeded for a document written into it
};

// Seventeen significant digits are enough to tell any two doubles apart in the trace. The price is
// that 0.1 prints as 0.10000000000000001.
std::string Format(double d) {
    std::ostringstream s;
    s.precision(17);
    s << d;
    return s.str();
}

// The arguments of one call, made from the prepared arguments and the named objects.
class Arguments final : public CallArgs {
public:
    // Storage for one parameter. Make fills just the field that matches the argument's kind and
    // the others keep their empty defaults, so the destructor can free them all without looking at
    // the kind.
    struct Cell {
        const Arg* arg = nullptr;
        LONG i = 0;
        float f = 0;
        double d = 0;
        VARIANT_BOOL b = 0;
        BSTR bstr = nullptr;
        VARIANT var;
        // For an object argument this and the pointer below come from one QueryInterface call and
        // stand for one reference. This one is released, the other is passed to the callee.
        IUnknown* held = nullptr; // the reference behind an object argument
        void* object = nullptr;
        std::unique_ptr<LONG[]> ints;
        std::unique_ptr<float[]> floats;
        std::unique_ptr<double[]> doubles;
        std::unique_ptr<unsigned char[]> bytes;
        // Memory the callee writes through for output and in-out parameters. It is aligned for
        // pointers and doubles, and kSlotSize has to cover a whole VARIANT because Collect copies
        // one out of it.
        alignas(8) unsigned char out[kSlotSize];
        // The destructor clears the variant whatever the kind, so it needs a valid empty state
        // from the start.
        Cell() { VariantInit(&var); }
    };

    ~Arguments() { Clear(); }

    // Lets go of what the slots hold; their storage serves the next call.
    void Clear() {
        for (size_t k = 0; k < used_; ++k) {
            Cell& s = slots_[k];
            SysFreeString(s.bstr);
            s.bstr = nullptr;
            VariantClear(&s.var);
            if (s.held)
                s.held->Release();
            s.held = nullptr;
            s.object = nullptr;
            s.ints.reset();
            s.floats.reset();
            s.doubles.reset();
            s.bytes.reset();
        }
        used_ = 0;
    }

    // Fills the slots; false (with why) when a named object cannot be passed.
    bool Make(const std::vector<Arg>& args, const NamedObjects& objects, std::string* why) {
        Clear();
        if (slots_.size() < args.size())
            slots_.resize(args.size());
        used_ = args.size();
        for (size_t k = 0; k < args.size(); ++k) {
            Cell& s = slots_[k];
            const Arg& a = args[k];
            s.arg = &a;
            s.i = 0;
            s.f = 0;
            s.d = 0;
            s.b = 0;
            std::memset(s.out, 0, sizeof s.out);
            switch (a.kind) {
            case ArgKind::Int:
                s.i = LONG(a.i);
                break;
            case ArgKind::Float:
                s.f = float(a.d);
                break;
            case ArgKind::Double:
                s.d = a.d;
                break;
            case ArgKind::Bool16:
                s.b = VARIANT_BOOL(a.i);
                break;
            case ArgKind::Bstr:
                if (!a.isNull) {
                    s.bstr = SysAllocStringLen(a.s.data(), UINT(a.s.size()));
                    if (s.bstr == nullptr)
                        return OutOfMemory(why);
                }
                break;
            case ArgKind::Variant:
                if (!MakeVariant(a, objects, &s.var, why))
                    return false;
                break;
            case ArgKind::Object:
                if (!a.isNull && !Query(a.object, a.iid, objects, &s.held, &s.object, why))
                    return false;
                break;
            case ArgKind::Ints:
                if (!a.isNull) {
                    s.ints.reset(new (std::nothrow) LONG[a.ints.size()]);
                    if (!s.ints)
                        return OutOfMemory(why);
                    std::copy(a.ints.begin(), a.ints.end(), s.ints.get());
                }
                break;
            case ArgKind::Floats:
                if (!a.isNull) {
                    s.floats.reset(new (std::nothrow) float[a.doubles.size()]);
                    if (!s.floats)
                        return OutOfMemory(why);
                    for (size_t n = 0; n < a.doubles.size(); ++n)
                        s.floats[n] = float(a.doubles[n]);
                }
                break;
            case ArgKind::Doubles:
                if (!a.isNull) {
                    s.doubles.reset(new (std::nothrow) double[a.doubles.size()]);
                    if (!s.doubles)
                        return OutOfMemory(why);
                    std::copy(a.doubles.begin(), a.doubles.end(), s.doubles.get());
                }
                break;
            case ArgKind::Bytes:
                if (!a.isNull) {
                    // Exactly as long as the script says, so that a callee reading past the end
                    // of what it was given is caught by the memory checkers.
                    const size_t n = a.bytes->size();
                    s.bytes.reset(new (std::nothrow) unsigned char[n]);
                    if (!s.bytes)
                        return OutOfMemory(why);
                    if (n != 0)
                        std::memcpy(s.bytes.get(), a.bytes->data(), n);
                }
                break;
            case ArgKind::InOutInt: {
                const LONG v = LONG(a.i);
                std::memcpy(s.out, &v, sizeof v);
                break;
            }
            case ArgKind::InOutDouble:
                std::memcpy(s.out, &a.d, sizeof a.d);
                break;
            default:
                break; // outputs start zeroed: null pointers, VT_EMPTY, 0
            }
        }
        return true;
    }

    // What the call handed out, for the trace; releases what is not kept. The object of the
    // bound output is handed to *bound (its reference with it).
    std::string Collect(const MethodInfo& m, int boundOutput, IUnknown** bound) {
        std::string text;
        for (size_t k = 0; k < used_; ++k) {
            Cell& s = slots_[k];
            const ArgKind kind = s.arg->kind;
            if (!IsOutput(kind) && kind != ArgKind::InOutInt && kind != ArgKind::InOutDouble)
                continue;
            if (s.arg->isNull)
                continue;
            std::string value;
            switch (kind) {
            case ArgKind::OutObject: {
                IUnknown* p = nullptr;
                std::memcpy(&p, s.out, sizeof p);
                value = p ? "object" : "null";
                if (int(k) == boundOutput && bound)
                    *bound = p;
                else if (p)
                    p->Release();
                break;
            }
            case ArgKind::OutInt:
            case ArgKind::InOutInt: {
                LONG v;
                std::memcpy(&v, s.out, sizeof v);
                value = std::to_string(v);
                break;
            }
            case ArgKind::OutBool16: {
                VARIANT_BOOL v;
                std::memcpy(&v, s.out, sizeof v);
                value = std::to_string(v);
                break;
            }
            case ArgKind::OutDouble:
            case ArgKind::InOutDouble: {
                double v;
                std::memcpy(&v, s.out, sizeof v);
                value = Format(v);
                break;
            }
            case ArgKind::OutBstr: {
                BSTR v = nullptr;
                std::memcpy(&v, s.out, sizeof v);
                value = v ? "\"" + Narrow(std::u16string(v, SysStringLen(v))) + "\"" : "null";
                SysFreeString(v);
                break;
            }
            case ArgKind::OutVariant: {
                VARIANT v;
                std::memcpy(&v, s.out, sizeof v);
                value = "vt " + std::to_string(v.vt);
                VariantClear(&v);
                break;
            }
            default:
                break;
            }
            text += std::string(" ") + (*m.params[k].name ? m.params[k].name : "out") + "=" + value;
        }
        return text;
    }

    // The accessors below take the parameter's position, in the order of the vector given to Make,
    // and do not check its range. Each returns the field for its own kind, so asking with the
    // wrong kind yields a zero or null default.
    LONG Int(int i) override { return slots_[size_t(i)].i; }
    float Float(int i) override { return slots_[size_t(i)].f; }
    double Double(int i) override { return slots_[size_t(i)].d; }
    VARIANT_BOOL Bool16(int i) override { return slots_[size_t(i)].b; }
    BSTR Bstr(int i) override { return slots_[size_t(i)].bstr; }
    // The copy is shallow: any string or object inside still belongs to the slot and is freed by
    // the destructor.
    VARIANT Variant(int i) override { return slots_[size_t(i)].var; } // the callee only reads it
    void* Object(int i) override { return slots_[size_t(i)].object; }
    LONG* Ints(int i) override { return slots_[size_t(i)].ints.get(); }
    float* Floats(int i) override { return slots_[size_t(i)].floats.get(); }
    double* Doubles(int i) override { return slots_[size_t(i)].doubles.get(); }
    unsigned char* Bytes(int i) override { return slots_[size_t(i)].bytes.get(); }

protected:
    // Address for an output or in-out parameter, or null when the script asked for a null pointer
    // there.
    void* Slot(int i) override {
        Cell& s = slots_[size_t(i)];
        return s.arg->isNull ? nullptr : s.out;
    }

private:
    // Returns false so that callers can set the message and leave in one statement.
    static bool OutOfMemory(std::string* why) {
        *why = "out of memory";
        return false;
    }

    static bool Query(const std::string& name, const IID* iid, const NamedObjects& objects, IUnknown** held,
                      void** object, std::string* why) {
        auto it = objects.find(name);
        if (it == objects.end() || !it->second.unk) {
            *object = nullptr; // a name bound to no object passes null
            return true;
        }
        void* p = nullptr;
        HRESULT hr = it->second.unk->QueryInterface(iid ? *iid : IID_IUnknown, &p);
        if (FAILED(hr) || p == nullptr) {
            *why =
                "'" + name + "' does not answer the interface the parameter takes (" + ResultText(hr) + ")";
            return false;
        }
        *held = static_cast<IUnknown*>(p);
        *object = p;
        return true;
    }

    static bool MakeVariant(const Arg& a, const NamedObjects& objects, VARIANT* v, std::string* why) {
        VariantInit(v);
        switch (a.vt) {
        case VT_EMPTY:
        case VT_NULL:
            break;
        case VT_I4:
            v->lVal = LONG(a.i);
            break;
        case VT_I2:
            v->iVal = SHORT(a.i);
            break;
        case VT_UI1:
            v->bVal = BYTE(a.i);
            break;
        case VT_BOOL:
            v->boolVal = VARIANT_BOOL(a.i);
            break;
        case VT_R8:
            v->dblVal = a.d;
            break;
        case VT_R4:
            v->fltVal = float(a.d);
            break;
        case VT_DATE:
            v->date = a.d;
            break;
        case VT_BSTR:
            v->bstrVal = SysAllocStringLen(a.s.data(), UINT(a.s.size()));
            if (v->bstrVal == nullptr)
                return OutOfMemory(why);
            break;
        case VT_UNKNOWN:
        case VT_DISPATCH: {
            v->punkVal = nullptr; // unk:null
            if (a.object.empty())
                break;
            IUnknown* held = nullptr;
            void* p = nullptr;
            if (!Query(a.object, a.vt == VT_DISPATCH ? &IID_IDispatch : &IID_IUnknown, objects, &held, &p,
                       why))
                return false;
            v->punkVal = static_cast<IUnknown*>(p); // the variant owns the reference
            break;
        }
        default:
            *why = "a VARIANT of this type cannot be made";
            return false;
        }
        v->vt = a.vt;
        return true;
    }

    std::vector<Cell> slots_;
    size_t used_ = 0; // the slots of the call at hand
};

} // namespace

class Runner {
public:
    Runner(const std::string& file, const RunEnvironment& env) : file_(file), env_(env) {
        Named filter;
        filter.unk = env.filter;
        objects_["filter"] = filter;
        Named output;
        output.unk = env.output;
        output.data = env.outputControl;
        objects_["output"] = output;
        if (env.outputControl) {
            DataState d;
            d.hold = env.output;
            d.control = env.outputControl;
            data_.push_back(d);
        }
    }

    // Ends the run: a host that gives up still ends its document; then it lets go of what it
    // holds, the objects made last first, and every data object keeps or discards its output.
    bool Finish(bool ok) {
        if (!ok && documentOpen_) {
            CComQIPtr<IKvFilterSave> filter(env_.filter);
            if (filter)
                filter->CloseDocument();
        }
        std::vector<std::pair<uint64_t, std::string>> order;
        for (const auto& [name, o] : objects_)
            if (name != "filter" && name != "output")
                order.emplace_back(o.made, name);
        std::sort(order.begin(), order.end());
        for (auto it = order.rbegin(); it != order.rend(); ++it)
            objects_.erase(it->second);
        objects_.clear();
        for (DataState& d : data_) {
            if (ok && d.closed) {
                HRESULT hr = d.control->Commit();
                if (FAILED(hr)) {
                    Report(file_ + ": the output could not be written: " + ResultText(hr));
                    ok = false;
                }
            } else {
                d.control->Discard();
            }
        }
        data_.clear();
        return ok;
    }

    void Report(const std::string& text) {
        if (env_.report)
            env_.report(text);
    }

    bool Step(const Statement& s) {
        line_ = s.line;
        switch (s.kind) {
        case Statement::Release:
            objects_.erase(s.receiver);
            return true;
        case Statement::New:
            return New(s);
        case Statement::Call:
            return Call(s);
        }
        return true;
    }

    bool Fail(const std::string& what) {
        Report(file_ + ":" + std::to_string(line_) + ": " + what);
        return false;
    }

private:
    void Bind(const std::string& name, Named o) {
        o.line = line_;
        o.made = ++made_;
        objects_[name] = std::move(o);
    }

    bool New(const Statement& s) {
        if (s.newKind == HostKind::None) { // another name for an object
            // Copied before Bind so that source and target may be the same name. The alias shares
            // the object with its own reference and also gets the host handles, so builder calls
            // work through either name.
            Named o = objects_[s.receiver];
            Bind(s.target, o);
            return true;
        }
        Named o;
        // Kinds without a case below keep this value and so end in the failure report.
        HRESULT hr = E_FAIL;
        switch (s.newKind) {
        case HostKind::Attributes: {
            CComPtr<IKvAttribute> a;
            hr = kvhost::CreateAttributes(&a);
            o.unk = a;
            break;
        }
        case HostKind::Layers: {
            CComPtr<IKvLayers> l;
            hr = kvhost::CreateLayerTable(&l, &o.layers);
            o.unk = l;
            break;
        }
        case HostKind::PenTable: {
            CComPtr<IKvPenTable> p;
            hr = kvhost::CreatePenTable(&p, &o.pens);
            o.unk = p;
            break;
        }
        case HostKind::Descriptor: {
            CComPtr<IKvDescriptorNative> d;
            // The option is passed inverted: a plain descriptor passes true, one made with the
            // native option passes false.
            hr = kvhost::CreateDescriptor(!s.newOption, &d);
            o.unk = d;
            break;
        }
        case HostKind::DataObject: {
            CComPtr<IKvDataObject> d;
            hr = kvhost::CreateDataObject(&d, &o.data);
            // A memory binding that fails replaces hr, so the whole statement fails and the data
            // object is neither tracked nor bound to a name.
            if (SUCCEEDED(hr) && s.newOption)
                hr = o.data->BindMemory();
            o.unk = d;
            if (SUCCEEDED(hr)) {
                DataState state;
                state.hold = d;
                state.control = o.data;
                data_.push_back(state);
            }
            break;
        }
        default:
            break;
        }
        if (FAILED(hr))
            return Fail("the host object could not be made: " + ResultText(hr));
        Bind(s.target, o);
        return true;
    }

    bool Call(const Statement& s) {
        auto it = objects_.find(s.receiver);
        if (it == objects_.end() || !it->second.unk)
            return Fail("'" + s.receiver + "' holds no object (the call on line " +
                        std::to_string(it == objects_.end() ? 0 : it->second.line) + " handed out none)");
        Named& receiver = it->second;
        HRESULT hr = S_OK;
        auto what = [&s] { return s.receiver + "." + s.method; }; // for messages only
        std::string outputs;
        const Candidate* used = nullptr;
        CComPtr<IUnknown> bound;
        if (s.builder != Builder::None) {
            hr = Build(s, receiver);
        } else {
            void* iface = nullptr;
            for (const Candidate& c : s.candidates) {
                if (SUCCEEDED(receiver.unk->QueryInterface(*c.itf->iid, &iface)) && iface != nullptr) {
                    used = &c;
                    break;
                }
            }
            if (used == nullptr) {
                std::string names;
                for (const Candidate& c : s.candidates)
                    names += (names.empty() ? "" : ", ") + std::string(c.itf->name);
                return Fail("'" + s.receiver + "' does not answer " + names + ", which " + s.method +
                            " belongs to");
            }
            CComPtr<IUnknown> hold;
            hold.Attach(static_cast<IUnknown*>(iface));
            Arguments& args = args_;
            struct Done { // the arguments let go of what they hold, however the call ends
                Arguments& a;
                ~Done() { a.Clear(); }
            } done{args};
            std::string why;
            if (!args.Make(used->args, objects_, &why))
                return Fail(what() + ": " + why);
            try {
                hr = used->method->thunk(iface, args);
            } catch (...) {
                return Fail(what() + " threw an exception across the interface");
            }
            IUnknown* out = nullptr;
            outputs = args.Collect(*used->method, used->boundOutput, &out);
            bound.Attach(out);
        }
        if (env_.trace)
            Report(file_ + ":" + std::to_string(line_) + ": " + what() + " -> " + ResultText(hr) + outputs);

        // The result against what the script expects.
        if (s.expectCode && hr != s.expected)
            return Fail(what() + " returned " + ResultText(hr) + "; the script expects " +
                        ResultText(s.expected));
        if (s.expectFailed && SUCCEEDED(hr))
            return Fail(what() + " returned " + ResultText(hr) + "; the script expects it to fail");
        if (!s.expectCode && !s.expectFailed && FAILED(hr))
            return Fail(what() + " failed: " + ResultText(hr));

        if (!s.target.empty() && used != nullptr) {
            Named o;
            o.unk = bound;
            Bind(s.target, o);
        }
        if (used != nullptr)
            Track(s, *used, hr);
        return true;
    }

    // Runs a host builder call on the receiver's own handle. The arguments are read by fixed
    // position, so builderArgs must match the order used here. A receiver without the matching
    // handle gives E_UNEXPECTED.
    HRESULT Build(const Statement& s, Named& receiver) {
        const std::vector<Arg>& a = s.builderArgs;
        if (s.builder == Builder::AddLayer && receiver.layers) {
            // This copy keeps the text alive for the length of the call. A null argument passes a
            // null pointer, whereas an empty string passes a pointer to its terminator.
            const std::u16string name = a[1].s;
            return receiver.layers->AddLayer(LONG(a[0].i), a[1].isNull ? nullptr : name.c_str(), LONG(a[2].i),
                                             VARIANT_BOOL(a[3].i), VARIANT_BOOL(a[4].i));
        }
        if (s.builder == Builder::SetPen && receiver.pens)
            return receiver.pens->SetPen(LONG(a[0].i), a[1].d, LONG(a[2].i), LONG(a[3].i));
        return E_UNEXPECTED;
    }

    // Documents and pages: which data object a document goes to, whether it closed, and the
    // progress of long documents.
    void Track(const Statement& s, const Candidate& c, HRESULT hr) {
        const std::string_view itf = c.itf->name;
        if (itf == "IKvFilterSave" && s.method == "CreateDocument" && SUCCEEDED(hr)) {
            documentOpen_ = true;
            currentData_ = -1;
            auto it = objects_.find(c.args[0].object);
            if (it != objects_.end() && it->second.data)
                for (size_t k = 0; k < data_.size(); ++k)
                    if (data_[k].control == it->second.data)
                        currentData_ = int(k);
            pagesTotal_ = s.documentPages;
            pagesDone_ = 0;
            pageOpen_ = false;
        } else if (itf == "IKvFilterSave" && s.method == "CloseDocument" && SUCCEEDED(hr)) {
            if (currentData_ >= 0)
                data_[size_t(currentData_)].closed = true;
            if (pageOpen_)
                Page();
            documentOpen_ = false;
            currentData_ = -1;
        } else if (s.container) {
            if (pageOpen_)
                Page();
            pageOpen_ = true;
        }
    }

    void Page() {
        ++pagesDone_;
        // The count goes on regardless, but only longer documents are reported. With progressAbove
        // at 10, a document of 10 pages stays silent and one of 11 reports from 1 of 11.
        if (env_.progress && pagesTotal_ > env_.progressAbove)
            env_.progress(pagesDone_, pagesTotal_);
    }

    const std::string file_;
    const RunEnvironment& env_;
    NamedObjects objects_;
    Arguments args_; // the arguments of the call at hand, kept from call to call
    uint64_t made_ = 0;
    std::vector<DataState> data_;
    int line_ = 0;
    bool documentOpen_ = false;
    int currentData_ = -1; // index into data_
    int pagesTotal_ = 0, pagesDone_ = 0;
    bool pageOpen_ = false;
};

ScriptRun::ScriptRun(const std::string& file, const RunEnvironment& env)
    : runner_(std::make_unique<Runner>(file, env)), file_(file), env_(env) {}

ScriptRun::~ScriptRun() = default;

bool ScriptRun::Step(const Statement& s) {
    try {
        return runner_->Step(s);
    } catch (const std::bad_alloc&) {
        OutOfMemory();
        return false;
    }
}

bool ScriptRun::Finish(bool ok) {
    try {
        return runner_->Finish(ok);
    } catch (const std::bad_alloc&) {
        OutOfMemory();
        return false;
    }
}

void ScriptRun::OutOfMemory() {
    if (env_.report)
        env_.report(file_ + ": out of memory");
}

} // namespace kvsave
