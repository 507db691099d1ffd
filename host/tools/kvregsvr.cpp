// kvregsvr: registers an in-process COM server module in the registry store, or unregisters
// it with /u, as regsvr32 does: it loads the module, calls its DllRegisterServer or
// DllUnregisterServer and says what came of it.
//
//   kvregsvr [/u] [/s] MODULE.so
//
// Exit codes (those of regsvr32): 0 done, 1 bad arguments, 2 COM could not start, 3 the module
// could not be loaded, 4 the module has no such entry point, 5 the entry point failed.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <climits>
#include <unistd.h>

#include <objbase.h>
#include <windows.h>

namespace {

typedef HRESULT(STDAPICALLTYPE* RegisterProc)(void);

std::u16string Widen(const std::string& s) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, nullptr, 0);
    if (n <= 0)
        return {};
    std::u16string w(size_t(n), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, w.data(), n);
    w.resize(size_t(n) - 1);
    return w;
}

// The registry records the module's path, so make it absolute: a relative one would only work
// from the folder it was registered in.
std::string Absolute(const std::string& path) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) != nullptr)
        return resolved;
    return path;
}

void Usage() {
    std::fprintf(stderr, "usage: kvregsvr [/u] [/s] MODULE.so\n"
                         "  registers the in-process COM server MODULE.so (DllRegisterServer)\n"
                         "  /u  unregisters it instead (DllUnregisterServer)\n"
                         "  /s  says nothing on success\n");
}

} // namespace

int main(int argc, char** argv) {
    bool unregister = false, silent = false;
    std::string module;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "/u" || a == "-u" || a == "/U")
            unregister = true;
        else if (a == "/s" || a == "-s" || a == "/S")
            silent = true;
        else if (a == "-h" || a == "--help" || a == "/?") {
            Usage();
            return 0;
        } else if (module.empty() && !a.empty() && a[0] != '-')
            module = a;
        else {
            std::fprintf(stderr, "kvregsvr: unexpected argument '%s'\n", a.c_str());
            Usage();
            return 1;
        }
    }
    if (module.empty()) {
        Usage();
        return 1;
    }
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";

    HRESULT hr = CoInitialize(nullptr);
    if (FAILED(hr)) {
        std::fprintf(stderr, "kvregsvr: COM could not be initialised (0x%08X)\n", unsigned(hr));
        return 2;
    }
    const std::string path = Absolute(module);
    const std::u16string wide = Widen(path);
    HMODULE handle = wide.empty() ? nullptr : LoadLibraryW(reinterpret_cast<LPCWSTR>(wide.c_str()));
    if (handle == nullptr) {
        std::fprintf(stderr,
                     "kvregsvr: the module \"%s\" failed to load (error %lu).\n"
                     "Make sure that it exists and is a module built for this system.\n",
                     path.c_str(), (unsigned long)GetLastError());
        CoUninitialize();
        return 3;
    }
    auto proc = reinterpret_cast<RegisterProc>(GetProcAddress(handle, entry));
    if (proc == nullptr) {
        std::fprintf(stderr,
                     "kvregsvr: the module \"%s\" was loaded, but the entry point %s was not found.\n",
                     path.c_str(), entry);
        FreeLibrary(handle);
        CoUninitialize();
        return 4;
    }
    hr = proc();
    int status = 0;
    if (FAILED(hr)) {
        std::fprintf(stderr, "kvregsvr: %s in \"%s\" failed with error code 0x%08X.\n", entry, path.c_str(),
                     unsigned(hr));
        status = 5;
    } else if (!silent) {
        std::printf("%s in \"%s\" succeeded.\n", entry, path.c_str());
    }
    FreeLibrary(handle);
    CoUninitialize();
    return status;
}
