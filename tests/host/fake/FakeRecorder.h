// The recorder of the fake filter: every call that reaches the fake filter or one of its
// receivers becomes one line of the log,
//     #3 IKvSaveVectorData.AppendLine X1=1 Y1=2 X2=3 Y2=4
// (the object's number in the order the fake made them, the interface, the method and every
// input argument by its declared name; " -> 0x80004005" is appended when the call fails).
// CloseDocument writes the log into the document's output stream, so that the output of a run
// is the record of what the run called; with KV_FAKE_LOG set, each line is also appended to
// that file as it happens.
#pragma once

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <KvFilter_REDE.h>
#include <KvHostInterfaces.h>
#include <oleauto.h>

namespace kvfake {

class Log {
public:
    void Line(const std::string& line) {
        if (dropNext_)
            dropNext_ = false;
        else
            text_ += line + "\n";
        if (const char* path = std::getenv("KV_FAKE_LOG"))
            if (*path)
                if (FILE* f = std::fopen(path, "a")) {
                    std::fprintf(f, "%s\n", line.c_str());
                    std::fclose(f);
                }
    }
    // The lines since the last Take.
    std::string Take() {
        std::string t;
        t.swap(text_);
        return t;
    }
    int NextId() { return next_++; }
    // The next line goes only to KV_FAKE_LOG (its caller has recorded it already).
    void DropNext() { dropNext_ = true; }

private:
    std::string text_;
    bool dropNext_ = false;
    int next_ = 0;
};

// The counts of objects alive, for DllCanUnloadNow.
long& LiveObjects();

class FakeObject {
public:
    explicit FakeObject(std::shared_ptr<Log> log) : log_(std::move(log)), id_(log_->NextId()) {
        ++LiveObjects();
    }
    virtual ~FakeObject() { --LiveObjects(); }

    ULONG AddRefImpl() { return ++refs_; }
    ULONG ReleaseImpl() {
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

    // The next call on this object answers hr (set by PutAttribute "FakeFail" i4:hr).
    void FailNext(HRESULT hr) {
        pending_ = hr;
        hasPending_ = true;
    }
    bool TakePending(HRESULT* hr) {
        if (!hasPending_)
            return false;
        hasPending_ = false;
        *hr = pending_;
        return true;
    }
    HRESULT Default() { return S_OK; }

    Log& TheLog() { return *log_; }
    const std::shared_ptr<Log>& SharedLog() { return log_; }
    int Id() const { return id_; }

private:
    std::shared_ptr<Log> log_;
    int id_;
    ULONG refs_ = 1;
    HRESULT pending_ = S_OK;
    bool hasPending_ = false;
};

// Texts of values.
std::string Number(double d);
std::string Quoted(BSTR s);
std::string VariantText(const VARIANT& v);
std::string Describe(IUnknown* object);

inline long long Count(long long factor, long long a) {
    return a <= 0 ? 0 : factor * a;
}
inline long long Count(long long factor, long long a, long long b) {
    return a <= 0 || b <= 0 ? 0 : factor * a * b;
}

class Call {
public:
    Call(FakeObject& o, const char* itf, const char* method) : o_(o) {
        line_ = "#" + std::to_string(o.Id()) + " " + itf + "." + method;
        forced_ = o.TakePending(&forcedResult_);
    }

    void Int(const char* n, long long v) { Add(n, std::to_string(v)); }
    void Float(const char* n, float v) { Add(n, Number(double(v))); }
    void Double(const char* n, double v) { Add(n, Number(v)); }
    void Bstr(const char* n, BSTR v) { Add(n, Quoted(v)); }
    void Variant(const char* n, const VARIANT& v) { Add(n, VariantText(v)); }
    template <class T> void Object(const char* n, T* p) { Add(n, Describe(static_cast<IUnknown*>(p))); }
    void Ints(const char* n, const LONG* p, long long count) {
        std::string s;
        for (long long i = 0; p && i < count; ++i)
            s += (i ? " " : "") + std::to_string(p[i]);
        Add(n, p ? "[" + s + "]" : "null");
    }
    void Floats(const char* n, const float* p, long long count) {
        std::string s;
        for (long long i = 0; p && i < count; ++i)
            s += (i ? " " : "") + Number(double(p[i]));
        Add(n, p ? "[" + s + "]" : "null");
    }
    void Doubles(const char* n, const double* p, long long count) {
        std::string s;
        for (long long i = 0; p && i < count; ++i)
            s += (i ? " " : "") + Number(p[i]);
        Add(n, p ? "[" + s + "]" : "null");
    }
    void Bytes(const char* n, const unsigned char* p, long long count);
    void InOutInt(const char* n, const LONG* p) { Add(n, p ? std::to_string(*p) : "null"); }
    void InOutDouble(const char* n, const double* p) { Add(n, p ? Number(*p) : "null"); }

    HRESULT Done(HRESULT hr) {
        if (forced_)
            hr = forcedResult_;
        if (FAILED(hr)) {
            char code[16];
            std::snprintf(code, sizeof code, "0x%08X", unsigned(hr));
            line_ += std::string(" -> ") + code;
        }
        o_.TheLog().Line(line_);
        return hr;
    }

private:
    void Add(const char* n, const std::string& v) { line_ += std::string(" ") + n + "=" + v; }

    FakeObject& o_;
    std::string line_;
    bool forced_ = false;
    HRESULT forcedResult_ = S_OK;
};

} // namespace kvfake
