#include "KvSaveMain.h"

#include <cstdio>
#include <cstring>
#include <new>

#include <unistd.h>

#include <atlbase.h>

#include "ScriptParser.h"
#include "ScriptRunner.h"
#include "kvhost/KvHost.h"

namespace kvsave {

namespace {

constexpr char16_t kFilterProgID[] = u"KvFilter_REDE.KvFilterSavePDF";
constexpr char kFilterModule[] = "libkvfilter_rede.so";

typedef HRESULT(STDAPICALLTYPE* GetClassObjectProc)(REFCLSID, REFIID, LPVOID*);

// Without a message callback the text is dropped, so a caller that sets none learns of a failure
// from the exit code alone.
void Say(const KvSaveOptions& o, const std::string& text) {
    if (o.message)
        o.message(text);
}

// The folder of this program, where the build puts the filter module too.
std::string ProgramFolder() {
    char16_t path[4096];
    const DWORD n = GetModuleFileNameW(nullptr, reinterpret_cast<LPWSTR>(path), 4096);
    // A return equal to the buffer size means that the path was cut off, so it counts as a failure
    // just like 0, and the current folder is used instead.
    if (n == 0 || n >= 4096)
        return ".";
    std::string p = Narrow(std::u16string(path, n));
    const size_t slash = p.rfind('/');
    // "/opt/kv/kvsave" gives "/opt/kv". A program directly under the root gives an empty string,
    // which still works because the caller adds "/" and the module name.
    return slash == std::string::npos ? std::string(".") : p.substr(0, slash);
}

// The filter: the registered class of its ProgID, else the module of the build (or --module)
// asked through its DllGetClassObject.
HRESULT CreateFilter(const KvSaveOptions& o, CComPtr<IUnknown>& filter, HMODULE* module) {
    // A module named in the options skips the registry altogether. *module is set only on the path
    // that loads the library directly; the caller then owns that handle and must free it, even
    // when a later step here fails.
    std::string path = o.module;
    if (path.empty()) {
        CLSID clsid;
        if (SUCCEEDED(CLSIDFromProgID(reinterpret_cast<LPCOLESTR>(kFilterProgID), &clsid))) {
            // The pointer is requested as IKvFilterSave but kept as IUnknown, which every COM
            // interface starts with; other interfaces are queried from it later. A registered
            // class that cannot be created ends the attempt here, with no fallback to the module
            // beside the program.
            HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IKvFilterSave),
                                          reinterpret_cast<void**>(&filter.p));
            if (FAILED(hr))
                Say(o, "kvsave: the registered filter KvFilter_REDE.KvFilterSavePDF could not be created: " +
                           ResultText(hr) +
                           " (register it again with kvregsvr, or name the module with --module)");
            return hr;
        }
        path = ProgramFolder() + "/" + kFilterModule;
    }
    const std::u16string wide = Widen(path);
    *module = LoadLibraryW(reinterpret_cast<LPCWSTR>(wide.c_str()));
    if (*module == nullptr) {
        Say(o, "kvsave: the filter is not registered and its module \"" + path +
                   "\" could not be loaded (error " + std::to_string(GetLastError()) +
                   "); build it, register it with kvregsvr, or name it with --module");
        return E_FAIL;
    }
    auto getClassObject = reinterpret_cast<GetClassObjectProc>(GetProcAddress(*module, "DllGetClassObject"));
    if (getClassObject == nullptr) {
        Say(o, "kvsave: \"" + path + "\" has no DllGetClassObject: it is not a COM server module");
        return E_FAIL;
    }
    CComPtr<IClassFactory> factory;
    HRESULT hr = getClassObject(CLSID_KvFilterSavePDF, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (SUCCEEDED(hr) && factory)
        hr = factory->CreateInstance(nullptr, __uuidof(IKvFilterSave), reinterpret_cast<void**>(&filter.p));
    if (FAILED(hr) || !filter)
        Say(o, "kvsave: \"" + path + "\" could not make the filter KvFilterSavePDF: " + ResultText(hr));
    // A success code that comes with a null pointer is turned into E_FAIL, so the caller can rely
    // on having a filter whenever this succeeds.
    return FAILED(hr) ? hr : (filter ? S_OK : E_FAIL);
}

// --set: one attribute object with every setting, handed to the filter's PutSettings.
bool PutSettings(const KvSaveOptions& o, IUnknown* filter) {
    CComPtr<IKvAttribute> attributes;
    CLSID clsid;
    HRESULT hr = CLSIDFromProgID(reinterpret_cast<LPCOLESTR>(kKvAttributeProgID), &clsid);
    if (SUCCEEDED(hr))
        hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IKvAttribute),
                              reinterpret_cast<void**>(&attributes));
    if (FAILED(hr)) // not registered: the same class, made without COM
        hr = kvhost::CreateAttributes(&attributes);
    if (FAILED(hr)) {
        Say(o, "kvsave: --set: no attribute object could be made: " + ResultText(hr));
        return false;
    }
    // Settings are put in command-line order, and the first one that cannot be parsed or is
    // refused stops the loop before the filter has received anything.
    for (const auto& [name, text] : o.settings) {
        Value v;
        std::string why;
        if (!ParseSettingValue(text, &v, &why)) {
            Say(o, "kvsave: --set " + name + "=" + text + ": " + why);
            return false;
        }
        CComVariant value;
        // The type tag and the matching union member are filled by hand, so the two must agree.
        // Strings are tested first, by kind, and get their own tag; types without a branch of
        // their own are stored through lVal. The variant owns the BSTR and frees it at the end of
        // each round.
        value.vt = v.vt;
        if (v.kind == Value::String) {
            value.vt = VT_BSTR;
            value.bstrVal = SysAllocStringLen(v.s.data(), UINT(v.s.size()));
        } else if (v.vt == VT_R8 || v.vt == VT_DATE) {
            value.dblVal = v.d;
        } else if (v.vt == VT_R4) {
            value.fltVal = float(v.d);
        } else if (v.vt == VT_I2) {
            value.iVal = SHORT(v.i);
        } else if (v.vt == VT_UI1) {
            value.bVal = BYTE(v.i);
        } else if (v.vt == VT_BOOL) {
            value.boolVal = VARIANT_BOOL(v.i);
        } else {
            value.lVal = LONG(v.i);
        }
        const std::u16string wide = Widen(name);
        CComBSTR bstr(int(wide.size()), reinterpret_cast<LPCOLESTR>(wide.data()));
        hr = attributes->PutAttribute(bstr, value, 0);
        if (FAILED(hr)) {
            Say(o, "kvsave: --set " + name + ": the attribute object refused it: " + ResultText(hr));
            return false;
        }
    }
    CComQIPtr<IKvSetup> setup(filter);
    if (!setup) {
        Say(o,
            "kvsave: --set: the filter does not answer IKvSetup, its settings interface, so it cannot take "
            "settings");
        return false;
    }
    hr = setup->PutSettings(attributes);
    if (FAILED(hr)) {
        Say(o, "kvsave: --set: the filter refused the settings: " + ResultText(hr) +
                   " (a name that is not one of its settings, or a value of a type that the setting does not "
                   "take)");
        return false;
    }
    return true;
}

std::string Where(const std::string& script, const ScriptError& error) {
    return script + (error.line > 0 ? ":" + std::to_string(error.line) : std::string()) + ": " +
           error.message;
}

// The script read a second time, each statement run as soon as it is read: what is held does
// not grow with the script's length. The check before made sure that it reads.
bool RunScript(const KvSaveOptions& o, ScriptPlan* plan, const RunEnvironment& env) {
    ScriptRun run(o.script, env);
    ScriptError error;
    bool stopped = false, ok = false;
    try {
        ok = ReadScript(
            o.script, o.scriptText, plan, [&run](const Statement& s) { return run.Step(s); }, &error,
            &stopped);
    } catch (const std::bad_alloc&) { // a file the script names, read again
        error = ScriptError();
        error.message = "out of memory";
    }
    if (!ok && !stopped) // the script or a file it names changed since it was checked
        Say(o, Where(o.script, error));
    return run.Finish(ok);
}

int Run(const KvSaveOptions& o, ScriptPlan* plan) {
    // Where the document goes: the file through a temporary file beside it, or memory.
    CComPtr<IKvDataObject> output;
    kvhost::DataObjectControl* control = nullptr;
    HRESULT hr = kvhost::CreateDataObject(&output, &control);
    if (SUCCEEDED(hr))
        hr = o.memoryOutput ? control->BindMemory() : control->BindFile(Widen(o.output).c_str());
    if (FAILED(hr)) {
        Say(o, "kvsave: cannot write next to \"" + o.output + "\": " + ResultText(hr));
        return kExitFailed;
    }

    CComPtr<IUnknown> filter;
    HMODULE module = nullptr;
    int status = kExitOk;
    if (FAILED(CreateFilter(o, filter, &module))) {
        status = kExitFailed;
    } else {
        if (!o.quiet) {
            CLSID clsid;
            if (FAILED(CLSIDFromProgID(reinterpret_cast<LPCOLESTR>(kKvAttributeProgID), &clsid)))
                Say(o, "kvsave: note: VelEngine.KvAttribute is not registered, so the filter cannot make "
                       "attribute "
                       "objects (register libkvhost.so with kvregsvr)");
        }
        if (!o.settings.empty() && !PutSettings(o, filter)) {
            status = kExitFailed;
        } else {
            RunEnvironment env;
            env.filter = filter;
            env.output = output;
            env.outputControl = control;
            env.report = [&](const std::string& line) { Say(o, line); };
            if (!o.quiet)
                env.progress = o.progress;
            env.trace = o.trace;
            const bool ok = RunScript(o, plan, env);
            if (ok && o.memoryOutput)
                control->ReadMemory(o.memoryOutput);
            status = ok ? kExitOk : kExitFailed;
        }
    }
    control->Discard(); // what the run did not keep (nothing, when it kept the file)
    output.Release();
    filter.Release();
    if (module != nullptr) {
        CoFreeUnusedLibraries();
        FreeLibrary(module);
    }
    return status;
}

void Usage(FILE* to) {
    std::fprintf(to,
                 "usage: kvsave SCRIPT -o OUT.pdf [--set NAME=VALUE]... [--quiet] [--trace] [--module PATH]\n"
                 "  Replays the host script SCRIPT into the PDF save filter and writes OUT.pdf.\n"
                 "  --set NAME=VALUE  a filter setting (PutSettings), e.g. --set PDFStandard=1\n"
                 "  --quiet           no progress and no notes\n"
                 "  --trace           report every call and its result\n"
                 "  --module PATH     load this filter module instead of the registered one\n"
                 "  The script format is described in docs/host-script.md.\n");
}

} // namespace

int RunKvSave(const KvSaveOptions& o) {
    // The whole script is checked before anything runs.
    ScriptPlan plan;
    ScriptError error;
    bool stopped = false;
    if (!ReadScript(o.script, o.scriptText, &plan, StatementSink(), &error, &stopped)) {
        Say(o, Where(o.script, error));
        return kExitUsage;
    }
    if (FAILED(CoInitialize(nullptr))) {
        Say(o, "kvsave: COM could not be initialised");
        return kExitFailed;
    }
    int status = kExitFailed;
    try {
        status = Run(o, &plan);
    } catch (const std::exception& e) {
        Say(o, std::string("kvsave: ") + e.what());
    }
    CoUninitialize();
    return status;
}

int KvSaveMain(int argc, char** argv) {
    KvSaveOptions o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument as the option's value and moves i past it, so the loop does not
        // read it again. The value is accepted whatever it looks like, even with a leading dash.
        auto value = [&](std::string* out) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "kvsave: %s needs a value\n", a.c_str());
                return false;
            }
            *out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "-o" || a == "--output") {
            if (!value(&o.output))
                return kExitUsage;
        } else if (a == "--set") {
            if (!value(&v))
                return kExitUsage;
            // The split is at the first equals sign: "A=b=c" sets A to "b=c", and "A=" passes an
            // empty text, while "=b" is refused for want of a name.
            const size_t eq = v.find('=');
            if (eq == std::string::npos || eq == 0) {
                std::fprintf(stderr, "kvsave: --set takes NAME=VALUE, not \"%s\"\n", v.c_str());
                return kExitUsage;
            }
            o.settings.emplace_back(v.substr(0, eq), v.substr(eq + 1));
        } else if (a == "--module") {
            if (!value(&o.module))
                return kExitUsage;
        } else if (a == "--quiet" || a == "-q") {
            o.quiet = true;
        } else if (a == "--trace") {
            o.trace = true;
        } else if (a == "-h" || a == "--help") {
            Usage(stdout);
            return kExitOk;
        } else if (!a.empty() && a[0] == '-') {
            // Tested after the known options, so whatever else begins with a dash is refused and
            // cannot be mistaken for the script.
            std::fprintf(stderr, "kvsave: unknown option %s\n", a.c_str());
            Usage(stderr);
            return kExitUsage;
        } else if (o.script.empty()) {
            o.script = a;
        } else {
            std::fprintf(stderr, "kvsave: one script at a time (%s and %s)\n", o.script.c_str(), a.c_str());
            return kExitUsage;
        }
    }
    if (o.script.empty() || o.output.empty()) {
        Usage(stderr);
        return kExitUsage;
    }
    o.message = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
    const bool tty = isatty(STDERR_FILENO) != 0;
    int shown = -1; // the last tenth shown, when standard error is not a terminal
    // shown is captured by reference to keep its value between calls, so this callback must not
    // outlive KvSaveMain.
    o.progress = [tty, &shown](int done, int total) {
        if (tty) {
            // The carriage return redraws the same terminal line for each page, and the newline
            // comes only with the last one.
            std::fprintf(stderr, "\rkvsave: page %d of %d", done, total);
            if (done >= total)
                std::fprintf(stderr, "\n");
            std::fflush(stderr);
            return;
        }
        // With 25 pages, page 1 gives tenth 0 and is printed, page 2 gives 0 again and is skipped,
        // and page 3 gives 1 and is printed. The last page is printed in any case.
        const int tenth = int(long(done) * 10 / total);
        if (tenth != shown || done >= total) {
            shown = tenth;
            std::fprintf(stderr, "kvsave: page %d of %d\n", done, total);
        }
    };
    return RunKvSave(o);
}

} // namespace kvsave
