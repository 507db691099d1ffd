// Modules and resources: the module table, LoadLibrary/FreeLibrary with DllMain, GetProcAddress,
// module names and handles, FindResource and friends, LoadString.
//
// A module handle is the load address of the ELF object (dladdr's dli_fbase). The table keeps,
// per module, the LoadLibrary reference count with the dlopen handle, whether DllMain was told
// of the attach, and the resource blob the module registered when it loaded. Modules opened as
// data files (LoadLibraryEx with LOAD_LIBRARY_AS_DATAFILE) are a copy of their resource blob
// read from the file; their handles are the record's address plus 1, as Windows marks data-file
// handles with the low bit.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sys/auxv.h>
#include <unistd.h>
#include "kv_internal.h"

namespace {

// Maps Win32 module calls onto the dynamic linker. A load passes from LoadLibraryExW or
// LoadLibraryExA to LoadModule, which opens the object, counts the reference in the shared table
// and runs DllMain; FreeLibrary takes these steps back. Resource calls use Find to get the address
// of an entry inside a blob and ResourceData to turn that address into bytes, and string loading
// builds on both. The loader lock is taken before the table mutex, and the mutex is released
// before dlopen, dlclose or DllMain runs, since those can call back into functions that take it.
typedef BOOL(WINAPI* DllMainProc)(HINSTANCE, DWORD, LPVOID);

// An entry exists only for modules with counted references. One that was merely linked into the
// process has none, which is how FreeLibrary knows to leave it alone.
struct Loaded {
    int count = 0;         // LoadLibrary (and counted GetModuleHandleEx) references
    void* dl = nullptr;    // dlopen handle; dlclose'd once per reference
    bool attached = false; // DllMain was called with DLL_PROCESS_ATTACH
    // Set by AddReference and not cleared again; FreeLibrary then returns before lowering the
    // count.
    bool pinned = false;
};

// Resource handles and string pointers given to callers point into blob, so it must stay unchanged
// from the moment the handle is returned until FreeLibrary deletes the record.
struct DataModule {
    std::string path;
    std::string blob;
};

// The mutex guards all three containers and isn't recursive: a function that takes it must not be
// called while it is held. The set owns its records, which FreeLibrary deletes.
struct Table {
    std::mutex mutex;
    std::map<uintptr_t, const uint8_t*> resources; // module base -> registered blob
    std::map<uintptr_t, Loaded> loaded;
    std::set<DataModule*> data;
};

Table& TheTable() {
    // Built on first use, so a module that registers resources during start-up doesn't depend on
    // the order in which globals are initialised.
    static Table* table = new Table; // never destroyed: modules unregister during exit
    return *table;
}

// Serialises loading and unloading, DllMain calls included, as Windows' loader lock does; the
// same thread may load again from DllMain.
std::recursive_mutex& LoaderLock() {
    // Left allocated like the table, so that a FreeLibrary call during exit still finds a live
    // mutex.
    static std::recursive_mutex* lock = new std::recursive_mutex;
    return *lock;
}

// Takes any address inside a loaded object, code or data, and gives the start of that object.
// Null, heap and stack addresses give 0.
uintptr_t BaseOf(const void* address) {
    Dl_info info;
    if (!address || dladdr(address, &info) == 0 || !info.dli_fbase)
        return 0;
    return reinterpret_cast<uintptr_t>(info.dli_fbase);
}

uintptr_t ExecutableBase() {
    // AT_ENTRY is the entry point of the running program, an address inside the executable, so
    // BaseOf leads from it to the executable's base. The result can't change and is computed once.
    static uintptr_t base = BaseOf(reinterpret_cast<const void*>(getauxval(AT_ENTRY)));
    return base;
}

// Only the base itself counts: an address further inside a module maps to a base that differs from
// it. Null and data-file handles fail too.
bool IsModule(HMODULE h) {
    uintptr_t b = reinterpret_cast<uintptr_t>(h);
    return b && BaseOf(h) == b;
}

// The caller must hold t.mutex, and may use the record only while holding it, because FreeLibrary
// can delete it afterwards.
DataModule* AsDataModule(Table& t, HMODULE h) {
    uintptr_t v = reinterpret_cast<uintptr_t>(h);
    // Records are aligned to even addresses and module bases to pages, so an odd value can only be
    // meant as a data-file handle.
    if (!(v & 1))
        return nullptr;
    DataModule* d = reinterpret_cast<DataModule*>(v - 1);
    // The pointer is only looked up, not followed, so a stale or made-up odd handle gives null
    // without a memory access.
    return t.data.count(d) ? d : nullptr;
}

std::string ExecutablePath() {
    char buf[PATH_MAX];
    // readlink adds no NUL and returns the number of bytes written, so the string is built from
    // that length.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return std::string();
    return std::string(buf, size_t(n));
}

// The absolute path of a loaded module, or "" when h is no module.
std::string ModulePath(HMODULE h) {
    uintptr_t b = reinterpret_cast<uintptr_t>(h);
    // The linker may know the executable only by the name it was started with, which can be
    // relative, so its path comes from /proc instead.
    if (b == ExecutableBase())
        return ExecutablePath();
    Dl_info info;
    if (!b || dladdr(h, &info) == 0 || reinterpret_cast<uintptr_t>(info.dli_fbase) != b || !info.dli_fname)
        return std::string();
    // realpath resolves links and allocates its result. If it fails, for instance because the file
    // has been deleted since loading, the linker's own name is used.
    char* real = realpath(info.dli_fname, nullptr);
    std::string path = real ? real : info.dli_fname;
    std::free(real);
    return path;
}

uintptr_t BaseOfHandle(void* dl) {
    link_map* lm = nullptr;
    // l_ld is the address of the module's dynamic section, which lies inside its image. Passing it
    // through BaseOf gives the same value that IsModule and the table keys use.
    if (dlinfo(dl, RTLD_DI_LINKMAP, &lm) != 0 || !lm)
        return 0;
    return BaseOf(lm->l_ld);
}

// A symbol that the module itself defines (not one found in a library it depends on).
void* OwnSymbol(void* dl, uintptr_t base, const char* name) {
    // dlsym on a handle also searches the module's dependencies. Without the base check, a module
    // lacking DllMain could have that of a library it links to called with the wrong handle.
    void* sym = dlsym(dl, name);
    return (sym && BaseOf(sym) == base) ? sym : nullptr;
}

void LoaderDebug(const char* what) {
    // The variable only has to exist; an empty value turns the output on as well.
    if (std::getenv("KV_LOADER_DEBUG"))
        std::fprintf(stderr, "kvplatform: %s\n", what ? what : "(no detail)");
}

// Neither dlopen nor DllMain is involved. Each call makes a record of its own, so opening one file
// twice gives two handles, and each needs its own FreeLibrary.
HMODULE LoadDataModule(const std::string& path) {
    auto d = std::make_unique<DataModule>();
    DWORD error = 0;
    if (!kvwin::ReadResourceBlobFromFile(path, &d->blob, &error)) {
        // A file without resources still opens as a data file; FindResource then fails.
        if (error != ERROR_RESOURCE_DATA_NOT_FOUND) {
            // A missing file is reported as a missing module, the code LoadModule uses for its
            // other loads too.
            SetLastError(error == ERROR_FILE_NOT_FOUND ? ERROR_MOD_NOT_FOUND : error);
            return nullptr;
        }
        d->blob.clear();
    }
    char* real = realpath(path.c_str(), nullptr);
    d->path = real ? real : path;
    std::free(real);
    Table& t = TheTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    DataModule* raw = d.release();
    t.data.insert(raw);
    return reinterpret_cast<HMODULE>(reinterpret_cast<uintptr_t>(raw) + 1);
}

HMODULE LoadModule(const std::string& path, DWORD flags) {
    // Any one of these flags selects the data-file path, which needs no loader lock because no
    // module code runs.
    if (flags &
        (LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE | LOAD_LIBRARY_AS_IMAGE_RESOURCE))
        return LoadDataModule(path);
    // Held until the function returns, so another thread loading the same module waits until
    // DllMain has finished and can't receive a half-attached module.
    std::lock_guard<std::recursive_mutex> loader(LoaderLock());
    // The table mutex must be free here: the module may call KvRegisterModuleResources while
    // dlopen runs, and that takes it.
    void* dl = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!dl) {
        LoaderDebug(dlerror());
        // dlopen reports only text, so the code is chosen by whether the file exists: present but
        // not loadable gives ERROR_BAD_EXE_FORMAT.
        SetLastError(access(path.c_str(), F_OK) == 0 ? ERROR_BAD_EXE_FORMAT : ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    uintptr_t base = BaseOfHandle(dl);
    if (!base) {
        dlclose(dl);
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    HMODULE h = reinterpret_cast<HMODULE>(base);
    Table& t = TheTable();
    bool attach = false;
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        Loaded& l = t.loaded[base];
        l.dl = dl; // dlopen gives the same handle each time; one reference per LoadLibrary
        ++l.count;
        // attached is set before DllMain runs, so a DllMain that loads its own module again
        // doesn't start a second attach. A module first loaded with DONT_RESOLVE_DLL_REFERENCES
        // stays unattached, and a later plain load attaches it.
        if (!l.attached && !(flags & DONT_RESOLVE_DLL_REFERENCES)) {
            l.attached = true;
            attach = true;
        }
        dl = l.dl;
    }
    if (!attach)
        return h;
    auto dllMain = reinterpret_cast<DllMainProc>(OwnSymbol(dl, base, "DllMain"));
    // A module without DllMain counts as attached successfully.
    BOOL ok = TRUE;
    if (dllMain) {
        try {
            ok = dllMain(h, DLL_PROCESS_ATTACH, nullptr);
        } catch (...) {
            // An exception counts as a refusal, the same as returning FALSE.
            ok = FALSE;
        }
    }
    if (ok)
        return h;
    // A module that refuses to attach is told to detach and unloaded, as on Windows.
    try {
        // dllMain can't be null here, since ok turns false only through calling it. An exception
        // during this call is dropped so that the unloading goes on.
        dllMain(h, DLL_PROCESS_DETACH, nullptr);
    } catch (...) {
    }
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        Loaded& l = t.loaded[base];
        l.attached = false;
        // The entry survives if other references remain, such as one from a load with
        // DONT_RESOLVE_DLL_REFERENCES. Either way the dlclose below gives back this call's own
        // reference.
        if (--l.count == 0)
            t.loaded.erase(base);
    }
    dlclose(dl);
    SetLastError(ERROR_DLL_INIT_FAILED);
    return nullptr;
}

// The resource blob of a module handle (NULL: the executable). Sets the error when none.
const uint8_t* BlobOf(Table& t, HMODULE h, size_t* size, DWORD* error) {
    // The caller must hold t.mutex, and *size is set only when a blob is returned.
    if (!h)
        h = reinterpret_cast<HMODULE>(ExecutableBase());
    if (DataModule* d = AsDataModule(t, h)) {
        if (d->blob.empty()) {
            *error = ERROR_RESOURCE_DATA_NOT_FOUND;
            return nullptr;
        }
        *size = d->blob.size();
        return reinterpret_cast<const uint8_t*>(d->blob.data());
    }
    auto it = t.resources.find(reinterpret_cast<uintptr_t>(h));
    // A real module that registered nothing and a value that is no module get different errors, so
    // a caller can tell a lack of resources from a bad handle.
    if (it == t.resources.end()) {
        *error = IsModule(h) ? ERROR_RESOURCE_DATA_NOT_FOUND : ERROR_INVALID_HANDLE;
        return nullptr;
    }
    *size = kvwin::BlobSizeOf(it->second);
    return it->second;
}

HRSRC Find(HMODULE h, const kvwin::ResourceKey& type, const kvwin::ResourceKey& name) {
    Table& t = TheTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    size_t size = 0;
    DWORD error = 0;
    const uint8_t* blob = BlobOf(t, h, &size, &error);
    size_t offset = 0;
    if (!blob || !kvwin::FindInBlob(blob, size, type, name, &offset, &error)) {
        SetLastError(error);
        return nullptr;
    }
    // The handle is the address of the entry inside the blob. Nothing is allocated, so it needs no
    // release, but it ends with the module.
    return reinterpret_cast<HRSRC>(const_cast<uint8_t*>(blob + offset));
}

// The data of a resource handle, looked up in the blob of hModule and, failing that (a NULL
// module, or the handle of another module), in every blob.
bool ResourceData(HMODULE h, HRSRC r, const uint8_t** data, DWORD* length) {
    Table& t = TheTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    // Since a resource handle is an address, the blob that owns it is the one whose range contains
    // it, for example an entry 64 bytes into a blob gives the offset 64.
    const uint8_t* p = reinterpret_cast<const uint8_t*>(r);
    auto tryBlob = [&](const uint8_t* blob, size_t size) {
        // The range test comes first, so that the subtraction yields an offset within the blob
        // before EntryData gets it.
        return blob && p >= blob && p < blob + size &&
               kvwin::EntryData(blob, size, size_t(p - blob), data, length);
    };
    size_t size = 0;
    DWORD error = 0;
    if (h && tryBlob(BlobOf(t, h, &size, &error), size))
        return true;
    for (auto& [base, blob] : t.resources)
        if (tryBlob(blob, kvwin::BlobSizeOf(blob)))
            return true;
    // Data-file modules aren't in t.resources, so their blobs are searched separately. An empty
    // blob has no range and can't match.
    for (DataModule* d : t.data)
        if (tryBlob(reinterpret_cast<const uint8_t*>(d->blob.data()), d->blob.size()))
            return true;
    return false;
}

// The string table entry for uID: pointer to its units and their count.
bool FindString(HINSTANCE h, UINT uID, const WCHAR** text, int* length) {
    kvwin::ResourceKey type, name;
    type.id = 6; // RT_STRING
    // Strings are stored in blocks of 16, numbered from 1. ID 100 is in block 100 / 16 + 1 = 7, at
    // position 100 & 15 = 4, the fifth string.
    name.id = WORD((uID >> 4) + 1);
    // Block ids have 16 bits. From ID 0xFFFF0 on, the number would reach 0x10000 and the cast to
    // WORD would wrap it to 0.
    if ((uID >> 4) + 1 > 0xFFFF) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return false;
    }
    HRSRC r = Find(h, type, name);
    const uint8_t* data;
    DWORD size;
    if (!r || !ResourceData(h, r, &data, &size))
        return false;
    // Each string is a 16-bit count followed by that many units, without a NUL, so the earlier
    // ones must be stepped over to reach the wanted one.
    size_t off = 0;
    for (UINT i = 0; i <= (uID & 15); ++i) {
        // Both the count and the text it announces are checked against the block's size before
        // they are read, so a truncated block gives an error.
        if (off + 2 > size) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return false;
        }
        uint16_t n;
        // memcpy reads the count without requiring data + off to be aligned.
        std::memcpy(&n, data + off, 2);
        if (off + 2 + 2 * size_t(n) > size) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return false;
        }
        // A count of 0 also succeeds here, with length 0, so an ID left empty within an existing
        // block sets no error.
        if (i == (uID & 15)) {
            *text = reinterpret_cast<const WCHAR*>(data + off + 2);
            *length = n;
            return true;
        }
        off += 2 + 2 * size_t(n);
    }
    return false;
}

template <class Compare> HMODULE FindLoadedByName(Compare matches) {
    struct Search {
        Compare* matches;
        uintptr_t found;
    } search{&matches, 0};
    // The callback is a plain function pointer and can't capture, so the comparison and the result
    // travel through the void pointer.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* p) -> int {
            Search* s = static_cast<Search*>(p);
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                if (info->dlpi_phdr[i].p_type != PT_LOAD)
                    continue;
                // The first loadable segment is enough to give an address inside the object. A
                // nonzero return ends the walk, so the first match in the linker's order wins.
                uintptr_t base =
                    BaseOf(reinterpret_cast<const void*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr));
                if (!base)
                    return 0;
                // The resolved path, and the name the module was loaded by (a link to it).
                std::string path = ModulePath(reinterpret_cast<HMODULE>(base));
                std::string loadedAs = info->dlpi_name ? info->dlpi_name : "";
                if ((!path.empty() && (*s->matches)(path)) ||
                    (!loadedAs.empty() && (*s->matches)(loadedAs))) {
                    s->found = base;
                    return 1;
                }
                return 0;
            }
            return 0;
        },
        &search);
    // Stays 0, hence null, when nothing matched.
    return reinterpret_cast<HMODULE>(search.found);
}

std::u16string BaseName16(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return kvwin::Utf8ToUtf16(slash == std::string::npos ? path : path.substr(slash + 1));
}

HMODULE HandleByName(const std::string& name) {
    // A name with a slash means one particular file: links are resolved and the comparison is
    // exact. A file that doesn't exist gives null at once.
    if (name.find('/') != std::string::npos) {
        char* real = realpath(name.c_str(), nullptr);
        if (!real)
            return nullptr;
        std::string want = real;
        std::free(real);
        return FindLoadedByName([&](const std::string& path) { return path == want; });
    }
    // A bare name is compared with the last path component regardless of case, so "LIBA.SO" finds
    // "/opt/x/liba.so". No extension is added.
    std::u16string want = kvwin::Utf8ToUtf16(name);
    return FindLoadedByName(
        [&](const std::string& path) { return kvwin::EqualNoCase(BaseName16(path), want); });
}

// Adds a reference to a loaded module, as GetModuleHandleEx does without UNCHANGED_REFCOUNT.
bool AddReference(HMODULE h, bool pin) {
    std::lock_guard<std::recursive_mutex> loader(LoaderLock());
    // dlopen only raises the linker's own count here: the executable is opened through a null
    // name, and RTLD_NOLOAD refuses to load a module that isn't present. RTLD_NODELETE keeps a
    // pinned module mapped.
    uintptr_t base = reinterpret_cast<uintptr_t>(h);
    void* dl;
    if (base == ExecutableBase()) {
        dl = dlopen(nullptr, RTLD_NOW);
    } else {
        std::string path = ModulePath(h);
        dl =
            path.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | (pin ? RTLD_NODELETE : 0));
    }
    if (!dl)
        return false;
    Table& t = TheTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    // A linked module gets its first entry here, with attached still false, so the matching
    // FreeLibrary won't send DllMain a detach for an attach it never had.
    Loaded& l = t.loaded[base];
    l.dl = dl;
    ++l.count;
    if (pin)
        l.pinned = true;
    return true;
}

DWORD CopyOut(const std::u16string& s, LPWSTR out, DWORD n) {
    // Without this test, n - 1 below would wrap to a huge count.
    if (n == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // A short buffer gets what fits plus the NUL, and the result is n: six units into a buffer of
    // 5 copy 4 and return 5. A complete copy returns less than n, so the two can be told apart.
    if (s.size() + 1 > n) {
        std::copy(s.begin(), s.begin() + (n - 1), out);
        out[n - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return n;
    }
    std::copy(s.begin(), s.end(), out);
    out[s.size()] = 0;
    SetLastError(ERROR_SUCCESS);
    return DWORD(s.size());
}

DWORD CopyOutA(const std::string& s, LPSTR out, DWORD n) {
    if (n == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // Follows the rules of CopyOut, with n counted in bytes.
    if (s.size() + 1 > n) {
        std::memcpy(out, s.data(), n - 1);
        out[n - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return n;
    }
    std::memcpy(out, s.data(), s.size());
    out[s.size()] = 0;
    SetLastError(ERROR_SUCCESS);
    return DWORD(s.size());
}

// The path of a module handle in UTF-16 (NULL: the executable); false when h is no module.
bool ModuleFileName(HMODULE h, std::u16string* out) {
    std::string path;
    if (!h) {
        path = ExecutablePath();
    } else {
        Table& t = TheTable();
        // The record's path is copied under the lock because the record may be deleted afterwards.
        // Other modules are looked up through the linker, which doesn't need the table.
        std::unique_lock<std::mutex> lock(t.mutex);
        if (DataModule* d = AsDataModule(t, h)) {
            path = d->path;
        } else {
            lock.unlock();
            path = ModulePath(h);
        }
    }
    if (path.empty())
        return false;
    *out = kvwin::Utf8ToUtf16(path);
    return true;
}

} // namespace

extern "C" HMODULE KvModuleFromAddress(const void* address) {
    return reinterpret_cast<HMODULE>(BaseOf(address));
}

extern "C" void KvRegisterModuleResources(const void* table) {
    // The table has to lie inside the module's own image, because its address decides which module
    // it is filed under. A null address or a blob without a valid size is ignored.
    uintptr_t base = BaseOf(table);
    if (!base || !kvwin::BlobSizeOf(static_cast<const uint8_t*>(table)))
        return;
    Table& t = TheTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    try {
        t.resources[base] = static_cast<const uint8_t*>(table);
    } catch (...) {
        // Out of memory at load time: the module then has no resources, as one built without.
    }
}

extern "C" void KvUnregisterModuleResources(const void* table) {
    Table& t = TheTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    // The search goes by blob address, so it needs nothing from the linker while the module is
    // being unloaded. An address that was not registered changes nothing.
    for (auto it = t.resources.begin(); it != t.resources.end(); ++it) {
        if (it->second == table) {
            t.resources.erase(it);
            return;
        }
    }
}

extern "C" HMODULE WINAPI LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags) {
    return kvwin::Shielded<HMODULE>(HMODULE(nullptr), [&]() -> HMODULE {
        // hFile must be null, and an empty name is refused here: dlopen could otherwise take it as
        // the running program.
        if (!lpLibFileName || hFile || !*lpLibFileName) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        return LoadModule(kvwin::PathFromW(lpLibFileName), dwFlags);
    });
}

extern "C" HMODULE WINAPI LoadLibraryExA(LPCSTR lpLibFileName, HANDLE hFile, DWORD dwFlags) {
    return kvwin::Shielded<HMODULE>(HMODULE(nullptr), [&]() -> HMODULE {
        if (!lpLibFileName || hFile || !*lpLibFileName) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        return LoadModule(kvwin::PathFromA(lpLibFileName), dwFlags);
    });
}

extern "C" HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName) {
    return LoadLibraryExW(lpLibFileName, nullptr, 0);
}
extern "C" HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName) {
    return LoadLibraryExA(lpLibFileName, nullptr, 0);
}

extern "C" BOOL WINAPI FreeLibrary(HMODULE hLibModule) {
    return kvwin::Shielded<BOOL>(BOOL(FALSE), [&]() -> BOOL {
        Table& t = TheTable();
        {
            // Data files are tried first, as their handles would fail the IsModule test below.
            // Deleting the record ends all resource and string pointers into its blob.
            std::lock_guard<std::mutex> lock(t.mutex);
            if (DataModule* d = AsDataModule(t, hLibModule)) {
                t.data.erase(d);
                delete d;
                return TRUE;
            }
        }
        if (!IsModule(hLibModule)) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return FALSE;
        }
        std::lock_guard<std::recursive_mutex> loader(LoaderLock());
        uintptr_t base = reinterpret_cast<uintptr_t>(hLibModule);
        void* dl = nullptr;
        bool detach = false, last = false;
        {
            std::lock_guard<std::mutex> lock(t.mutex);
            auto it = t.loaded.find(base);
            if (it == t.loaded.end() || it->second.count == 0)
                return TRUE; // a module the process holds by itself (linked, or the executable)
            Loaded& l = it->second;
            if (l.pinned)
                return TRUE; // a pinned module stays until the process ends
            // Copied out because the entry may be gone by the time dlclose needs it.
            dl = l.dl;
            // Only the last reference leads to DllMain, and only if it was told of the attach.
            // Clearing attached now lets a load made from that DllMain attach again.
            if (--l.count == 0) {
                last = true;
                detach = l.attached;
                l.attached = false;
            }
        }
        if (detach) {
            // The symbol is looked up and called before dlclose, while the module's code is still
            // mapped.
            auto dllMain = reinterpret_cast<DllMainProc>(OwnSymbol(dl, base, "DllMain"));
            if (dllMain) {
                try {
                    dllMain(hLibModule, DLL_PROCESS_DETACH, nullptr);
                } catch (...) {
                }
            }
        }
        if (last) {
            std::lock_guard<std::mutex> lock(t.mutex);
            // The entry is looked up again because the mutex was free during DllMain. If DllMain
            // loaded the module once more, the count is no longer 0 and the entry stays.
            auto it = t.loaded.find(base);
            if (it != t.loaded.end() && it->second.count == 0)
                t.loaded.erase(it);
        }
        // Runs for each counted release, not just the last, to match the one dlopen per reference.
        // The mutex is free, as the module may unregister its resources now.
        dlclose(dl);
        return TRUE;
    });
}

extern "C" FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    return kvwin::Shielded<FARPROC>(FARPROC(nullptr), [&]() -> FARPROC {
        // IS_INTRESOURCE is true for null as well as for ordinals, so the error is chosen by
        // whether the pointer is null.
        if (!lpProcName || IS_INTRESOURCE(lpProcName)) {
            // Exports by ordinal do not exist here.
            SetLastError(lpProcName ? ERROR_PROC_NOT_FOUND : ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        if (!hModule)
            hModule = reinterpret_cast<HMODULE>(ExecutableBase());
        uintptr_t base = reinterpret_cast<uintptr_t>(hModule);
        {
            Table& t = TheTable();
            std::lock_guard<std::mutex> lock(t.mutex);
            // A data file has no code mapped, so it has no procedures to find.
            if (AsDataModule(t, hModule)) {
                SetLastError(ERROR_MOD_NOT_FOUND);
                return nullptr;
            }
        }
        if (!IsModule(hModule)) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
        void* dl;
        if (base == ExecutableBase()) {
            dl = dlopen(nullptr, RTLD_NOW);
        } else {
            std::string path = ModulePath(hModule);
            // RTLD_NOLOAD only fetches a handle to the module already in memory, so a lookup can't
            // load anything.
            dl = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        }
        if (!dl) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
        void* sym = OwnSymbol(dl, base, lpProcName);
        // Gives back the temporary reference. The address stays usable as long as the caller's own
        // reference keeps the module loaded.
        dlclose(dl);
        if (!sym) {
            SetLastError(ERROR_PROC_NOT_FOUND);
            return nullptr;
        }
        return reinterpret_cast<FARPROC>(sym);
    });
}

extern "C" BOOL WINAPI DisableThreadLibraryCalls(HMODULE hLibModule) {
    // Threads are never reported to DllMain here; the call only checks its handle.
    if (!IsModule(hLibModule)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

extern "C" DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
    return kvwin::Shielded<DWORD>(DWORD(0), [&]() -> DWORD {
        // A null buffer is accepted with size 0, for which CopyOut returns 0 and
        // ERROR_INSUFFICIENT_BUFFER.
        if (!lpFilename && nSize) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        std::u16string path;
        if (!ModuleFileName(hModule, &path)) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return 0;
        }
        return CopyOut(path, lpFilename, nSize);
    });
}

extern "C" DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
    return kvwin::Shielded<DWORD>(DWORD(0), [&]() -> DWORD {
        if (!lpFilename && nSize) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        std::u16string path;
        if (!ModuleFileName(hModule, &path)) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return 0;
        }
        // The path is converted before it is cut, so nSize and the result count bytes of the
        // converted text.
        return CopyOutA(kvwin::Utf16ToAnsi(path), lpFilename, nSize);
    });
}

extern "C" HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName) {
    return kvwin::Shielded<HMODULE>(HMODULE(nullptr), [&]() -> HMODULE {
        if (!lpModuleName)
            return reinterpret_cast<HMODULE>(ExecutableBase());
        // No reference is added, so the handle is good only while something else keeps the module
        // loaded. Data files aren't found, because the search covers only what the linker has
        // loaded.
        HMODULE h = HandleByName(kvwin::PathFromW(lpModuleName));
        if (!h)
            SetLastError(ERROR_MOD_NOT_FOUND);
        return h;
    });
}

extern "C" HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName) {
    return kvwin::Shielded<HMODULE>(HMODULE(nullptr), [&]() -> HMODULE {
        if (!lpModuleName)
            return reinterpret_cast<HMODULE>(ExecutableBase());
        HMODULE h = HandleByName(kvwin::PathFromA(lpModuleName));
        if (!h)
            SetLastError(ERROR_MOD_NOT_FOUND);
        return h;
    });
}

namespace {
BOOL ModuleHandleEx(DWORD dwFlags, const void* name, bool wide, HMODULE* phModule) {
    if (!phModule) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *phModule = nullptr;
    DWORD known = GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT |
                  GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS;
    // Unknown flags are refused, and so is pinning together with an unchanged count, since pinning
    // has to add a reference.
    if ((dwFlags & ~known) || ((dwFlags & GET_MODULE_HANDLE_EX_FLAG_PIN) &&
                               (dwFlags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // With FROM_ADDRESS, name is an address inside the module and not text; otherwise wide says
    // which character type it points to.
    HMODULE h;
    if (dwFlags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS)
        h = KvModuleFromAddress(name);
    else if (!name)
        h = reinterpret_cast<HMODULE>(ExecutableBase());
    else
        h = wide ? GetModuleHandleW(static_cast<LPCWSTR>(name)) : GetModuleHandleA(static_cast<LPCSTR>(name));
    if (!h) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    // The handle is stored only after the reference has been added, so a failure leaves *phModule
    // null.
    if (!(dwFlags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT) &&
        !AddReference(h, (dwFlags & GET_MODULE_HANDLE_EX_FLAG_PIN) != 0)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    *phModule = h;
    return TRUE;
}
} // namespace

extern "C" BOOL WINAPI GetModuleHandleExW(DWORD dwFlags, LPCWSTR lpModuleName, HMODULE* phModule) {
    return kvwin::Shielded<BOOL>(
        BOOL(FALSE), [&]() -> BOOL { return ModuleHandleEx(dwFlags, lpModuleName, true, phModule); });
}
extern "C" BOOL WINAPI GetModuleHandleExA(DWORD dwFlags, LPCSTR lpModuleName, HMODULE* phModule) {
    return kvwin::Shielded<BOOL>(
        BOOL(FALSE), [&]() -> BOOL { return ModuleHandleEx(dwFlags, lpModuleName, false, phModule); });
}

extern "C" HRSRC WINAPI FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD) {
    return kvwin::Shielded<HRSRC>(HRSRC(nullptr), [&]() -> HRSRC {
        // Numeric ids arrive as small nonzero pointer values and pass this test; id 0 looks like
        // null and is refused. The language argument is ignored.
        if (!lpType || !lpName) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        return Find(hModule, kvwin::KeyFromW(lpType), kvwin::KeyFromW(lpName));
    });
}

extern "C" HRSRC WINAPI FindResourceExA(HMODULE hModule, LPCSTR lpType, LPCSTR lpName, WORD) {
    return kvwin::Shielded<HRSRC>(HRSRC(nullptr), [&]() -> HRSRC {
        if (!lpType || !lpName) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        return Find(hModule, kvwin::KeyFromA(lpType), kvwin::KeyFromA(lpName));
    });
}

extern "C" HRSRC WINAPI FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType) {
    // The name comes before the type here but after it in FindResourceExW, so the two are swapped.
    return FindResourceExW(hModule, lpType, lpName, 0);
}

extern "C" HRSRC WINAPI FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType) {
    return FindResourceExA(hModule, lpType, lpName, 0);
}

extern "C" HGLOBAL WINAPI LoadResource(HMODULE hModule, HRSRC hResInfo) {
    const uint8_t* data;
    DWORD length;
    if (!hResInfo || !ResourceData(hModule, hResInfo, &data, &length)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // The result points straight into the blob and isn't a block from GlobalAlloc, so the Global
    // functions don't accept it. It must be treated as read-only and ends with the module.
    return const_cast<uint8_t*>(data);
}

extern "C" LPVOID WINAPI LockResource(HGLOBAL hResData) {
    // LoadResource already returned the data's address, so there is nothing to lock or count.
    return hResData;
}

extern "C" DWORD WINAPI SizeofResource(HMODULE hModule, HRSRC hResInfo) {
    const uint8_t* data;
    DWORD length;
    if (!hResInfo || !ResourceData(hModule, hResInfo, &data, &length)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return length;
}

extern "C" BOOL WINAPI FreeResource(HGLOBAL) {
    // Nothing was allocated, and FALSE is the success result of this call.
    return FALSE;
}

extern "C" int WINAPI LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax) {
    return kvwin::Shielded<int>(0, [&]() -> int {
        if (!lpBuffer || cchBufferMax < 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        const WCHAR* text;
        int length;
        if (!FindString(hInstance, uID, &text, &length)) {
            // The buffer is left as an empty string on failure, unless its size of 0 leaves no
            // room for the NUL.
            if (cchBufferMax > 0)
                lpBuffer[0] = 0;
            return 0;
        }
        if (cchBufferMax == 0) {
            // The caller asks for a read-only pointer to the resource text itself.
            std::memcpy(lpBuffer, &text, sizeof text);
            return length;
        }
        // One unit is kept for the NUL: a string of 10 in a buffer of 8 is cut to 7, and a buffer
        // of 1 gets only the NUL.
        int n = length < cchBufferMax - 1 ? length : cchBufferMax - 1;
        std::memcpy(lpBuffer, text, size_t(n) * sizeof(WCHAR));
        lpBuffer[n] = 0;
        return n;
    });
}

extern "C" int WINAPI LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax) {
    return kvwin::Shielded<int>(0, [&]() -> int {
        // Unlike LoadStringW, a size of 0 is an error: the stored text is UTF-16, so there is no
        // narrow text to point to.
        if (!lpBuffer || cchBufferMax <= 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        const WCHAR* text;
        int length;
        if (!FindString(hInstance, uID, &text, &length)) {
            lpBuffer[0] = 0;
            return 0;
        }
        std::u16string units(size_t(length), u'\0');
        std::memcpy(units.data(), text, size_t(length) * sizeof(WCHAR));
        std::string ansi = kvwin::Utf16ToAnsi(units);
        // The limit applies to the converted bytes, with one kept for the NUL.
        size_t n = ansi.size() < size_t(cchBufferMax - 1) ? ansi.size() : size_t(cchBufferMax - 1);
        std::memcpy(lpBuffer, ansi.data(), n);
        lpBuffer[n] = 0;
        return int(n);
    });
}
