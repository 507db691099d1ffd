// IStream semantics of the two streams: on global memory and on a file.
#include "ComSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

LARGE_INTEGER Move(int64_t n) {
    LARGE_INTEGER li;
    li.QuadPart = n;
    return li;
}

uint64_t Position(IStream* s) {
    ULARGE_INTEGER pos;
    pos.QuadPart = ~0ull;
    EXPECT_EQ(s->Seek(Move(0), STREAM_SEEK_CUR, &pos), S_OK);
    return pos.QuadPart;
}

std::string ReadAll(IStream* s) {
    EXPECT_EQ(s->Seek(Move(0), STREAM_SEEK_SET, nullptr), S_OK);
    std::string out;
    char buffer[7];
    ULONG got = 0;
    do {
        EXPECT_EQ(s->Read(buffer, sizeof buffer, &got), S_OK);
        out.append(buffer, got);
    } while (got == sizeof buffer);
    return out;
}

// The behaviour both streams share, run on each.
struct StreamKind {
    const char* name;
    std::function<IStream*()> make; // an empty, readable and writable stream
};

std::u16string ScratchFile(const char* name) {
    return kvtest::W(kvtest::ScratchFolder() + "/" + name);
}

std::vector<StreamKind> Kinds() {
    return {
        {"hglobal",
         [] {
             IStream* s = nullptr;
             EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &s), S_OK);
             return s;
         }},
        {"file",
         [] {
             IStream* s = nullptr;
             EXPECT_EQ(
                 KvCreateStreamOnFile(ScratchFile("common.bin").c_str(), STGM_READWRITE | STGM_CREATE, &s),
                 S_OK);
             return s;
         }},
    };
}

TEST(Stream, WriteReadSeek) {
    for (const StreamKind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        IStream* s = kind.make();
        ASSERT_NE(s, nullptr);
        ULONG written = 0;
        EXPECT_EQ(s->Write("hello world", 11, &written), S_OK);
        EXPECT_EQ(written, 11u);
        EXPECT_EQ(s->Write("!", 1, nullptr), S_OK);      // the count-written pointer may be null
        EXPECT_EQ(s->Write(nullptr, 0, &written), S_OK); // a write of nothing is fine
        EXPECT_EQ(written, 0u);
        EXPECT_EQ(Position(s), 12u);
        EXPECT_EQ(ReadAll(s), "hello world!");

        ULARGE_INTEGER pos;
        EXPECT_EQ(s->Seek(Move(-6), STREAM_SEEK_END, &pos), S_OK);
        EXPECT_EQ(pos.QuadPart, 6u);
        char buffer[16] = {};
        ULONG got = 0;
        EXPECT_EQ(s->Read(buffer, 5, &got), S_OK);
        EXPECT_EQ(std::string(buffer, got), "world");
        EXPECT_EQ(s->Seek(Move(-2), STREAM_SEEK_CUR, &pos), S_OK);
        EXPECT_EQ(pos.QuadPart, 9u);

        // Before the start fails and leaves the position; a bad origin likewise.
        EXPECT_EQ(s->Seek(Move(-10), STREAM_SEEK_CUR, &pos), STG_E_INVALIDFUNCTION);
        EXPECT_EQ(pos.QuadPart, 9u);
        EXPECT_EQ(s->Seek(Move(-1), STREAM_SEEK_SET, nullptr), STG_E_INVALIDFUNCTION);
        EXPECT_EQ(s->Seek(Move(0), 3, nullptr), STG_E_INVALIDFUNCTION);
        EXPECT_EQ(Position(s), 9u);

        // Reading at the end gives nothing; writing past it fills the gap with zeros.
        EXPECT_EQ(s->Seek(Move(0), STREAM_SEEK_END, nullptr), S_OK);
        EXPECT_EQ(s->Read(buffer, sizeof buffer, &got), S_OK);
        EXPECT_EQ(got, 0u);
        EXPECT_EQ(s->Seek(Move(3), STREAM_SEEK_END, nullptr), S_OK);
        EXPECT_EQ(s->Write("x", 1, nullptr), S_OK);
        EXPECT_EQ(ReadAll(s), std::string("hello world!\0\0\0x", 16));

        EXPECT_EQ(s->Read(nullptr, 1, &got), STG_E_INVALIDPOINTER);
        EXPECT_EQ(s->Write(nullptr, 1, &written), STG_E_INVALIDPOINTER);
        EXPECT_EQ(s->Release(), 0u);
    }
}

TEST(Stream, SetSizeStatAndCommit) {
    for (const StreamKind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        IStream* s = kind.make();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->Write("abcdef", 6, nullptr), S_OK);
        ULARGE_INTEGER size;
        size.QuadPart = 3;
        EXPECT_EQ(s->SetSize(size), S_OK);
        EXPECT_EQ(Position(s), 6u); // the position stays where it was
        STATSTG st;
        EXPECT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
        EXPECT_EQ(st.type, DWORD(STGTY_STREAM));
        EXPECT_EQ(st.cbSize.QuadPart, 3u);
        EXPECT_EQ(st.pwcsName, nullptr);
        EXPECT_EQ(ReadAll(s), "abc");
        size.QuadPart = 5;
        EXPECT_EQ(s->SetSize(size), S_OK);
        EXPECT_EQ(ReadAll(s), std::string("abc\0\0", 5));
        EXPECT_EQ(s->Commit(STGC_DEFAULT), S_OK);
        EXPECT_EQ(s->Stat(nullptr, STATFLAG_DEFAULT), STG_E_INVALIDPOINTER);
        EXPECT_EQ(s->Stat(&st, 7), STG_E_INVALIDFLAG);
        EXPECT_EQ(s->Revert(), S_OK);

        IUnknown* unknown = nullptr;
        EXPECT_EQ(s->QueryInterface(IID_ISequentialStream, reinterpret_cast<void**>(&unknown)), S_OK);
        EXPECT_EQ(unknown, static_cast<IUnknown*>(s));
        unknown->Release();
        EXPECT_EQ(s->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&unknown)), E_NOINTERFACE);
        EXPECT_EQ(unknown, nullptr);
        EXPECT_EQ(s->Release(), 0u);
    }
}

TEST(Stream, CopyToCopiesFromThePosition) {
    IStream* from = nullptr;
    IStream* to = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &from), S_OK);
    ASSERT_EQ(KvCreateStreamOnFile(ScratchFile("copy.bin").c_str(), STGM_READWRITE | STGM_CREATE, &to), S_OK);
    std::string data(200000, 'z');
    data[0] = 'a';
    ASSERT_EQ(from->Write(data.data(), ULONG(data.size()), nullptr), S_OK);
    from->Seek(Move(1), STREAM_SEEK_SET, nullptr);
    ULARGE_INTEGER cb, read, written;
    cb.QuadPart = ~0ull;
    EXPECT_EQ(from->CopyTo(to, cb, &read, &written), S_OK);
    EXPECT_EQ(read.QuadPart, data.size() - 1);
    EXPECT_EQ(written.QuadPart, data.size() - 1);
    EXPECT_EQ(ReadAll(to), data.substr(1));
    EXPECT_EQ(from->CopyTo(nullptr, cb, nullptr, nullptr), STG_E_INVALIDPOINTER);
    from->Release();
    to->Release();
}

TEST(HGlobalStream, SharesItsMemoryWithGetHGlobal) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 4);
    ASSERT_NE(block, nullptr);
    std::memcpy(GlobalLock(block), "DATA", 4);
    GlobalUnlock(block);
    IStream* s = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(block, FALSE, &s), S_OK);
    EXPECT_EQ(ReadAll(s), "DATA"); // starts with the block's contents
    s->Seek(Move(0), STREAM_SEEK_END, nullptr);
    ASSERT_EQ(s->Write("MORE", 4, nullptr), S_OK);
    HGLOBAL under = nullptr;
    ASSERT_EQ(GetHGlobalFromStream(s, &under), S_OK);
    // The block holds exactly the stream's bytes.
    ASSERT_EQ(GlobalSize(under), 8u);
    EXPECT_EQ(std::memcmp(GlobalLock(under), "DATAMORE", 8), 0);
    GlobalUnlock(under);

    IStream* clone = nullptr;
    ASSERT_EQ(s->Clone(&clone), S_OK);
    EXPECT_EQ(Position(clone), 8u);
    clone->Seek(Move(0), STREAM_SEEK_SET, nullptr);
    clone->Write("d", 1, nullptr);
    EXPECT_EQ(ReadAll(s), "dATAMORE"); // clones share the data, not the position
    EXPECT_EQ(s->Release(), 0u);
    EXPECT_EQ(clone->Release(), 0u);
    // Without fDeleteOnRelease the block outlives the streams.
    EXPECT_EQ(GlobalSize(under), 8u);
    EXPECT_EQ(GlobalFree(under), nullptr);

    IStream* file = nullptr;
    ASSERT_EQ(KvCreateStreamOnFile(ScratchFile("other.bin").c_str(), STGM_WRITE | STGM_CREATE, &file), S_OK);
    EXPECT_EQ(GetHGlobalFromStream(file, &under), E_INVALIDARG);
    EXPECT_EQ(under, nullptr);
    file->Release();
    EXPECT_EQ(GetHGlobalFromStream(nullptr, &under), E_INVALIDARG);
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, nullptr), E_INVALIDARG);
}

TEST(HGlobalStream, GrowthFailureIsMediumFull) {
    // A locked movable block cannot move, so the stream cannot grow it.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 2);
    void* pinned = GlobalLock(block);
    ASSERT_NE(pinned, nullptr);
    IStream* s = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(block, TRUE, &s), S_OK);
    ULONG written = 99;
    EXPECT_EQ(s->Write("ab", 2, &written), S_OK);
    EXPECT_EQ(s->Write("c", 1, &written), STG_E_MEDIUMFULL);
    EXPECT_EQ(written, 0u);
    GlobalUnlock(block);
    EXPECT_EQ(s->Write("c", 1, &written), S_OK);
    EXPECT_EQ(written, 1u);
    s->Release();
}

TEST(FileStream, OpenModesAndErrors) {
    const std::u16string path = ScratchFile("modes.bin");
    IStream* s = nullptr;
    EXPECT_EQ(KvCreateStreamOnFile(path.c_str(), STGM_READ, &s), STG_E_FILENOTFOUND);
    EXPECT_EQ(s, nullptr);
    ASSERT_EQ(KvCreateStreamOnFile(path.c_str(), STGM_WRITE | STGM_CREATE, &s), S_OK);
    EXPECT_EQ(s->Write("1234", 4, nullptr), S_OK);
    char buffer[4];
    ULONG got = 9;
    EXPECT_EQ(s->Read(buffer, 4, &got), STG_E_ACCESSDENIED);
    EXPECT_EQ(got, 0u);
    STATSTG st;
    ASSERT_EQ(s->Stat(&st, STATFLAG_DEFAULT), S_OK);
    EXPECT_EQ(std::u16string(st.pwcsName), path);
    EXPECT_EQ(st.grfMode, DWORD(STGM_WRITE | STGM_CREATE));
    EXPECT_NE(st.mtime.dwHighDateTime, 0u);
    CoTaskMemFree(st.pwcsName);
    IStream* clone = reinterpret_cast<IStream*>(1);
    EXPECT_EQ(s->Clone(&clone), E_NOTIMPL);
    EXPECT_EQ(clone, nullptr);
    s->Release();

    // Reopening keeps the contents; read-only refuses writes.
    ASSERT_EQ(KvCreateStreamOnFile(path.c_str(), STGM_READ, &s), S_OK);
    EXPECT_EQ(ReadAll(s), "1234");
    ULONG written = 9;
    EXPECT_EQ(s->Write("x", 1, &written), STG_E_ACCESSDENIED);
    EXPECT_EQ(written, 0u);
    ULARGE_INTEGER size;
    size.QuadPart = 0;
    EXPECT_EQ(s->SetSize(size), STG_E_ACCESSDENIED);
    s->Release();

    // "\" separates as "/" does.
    std::u16string backslashed = path;
    backslashed[path.rfind(u'/')] = u'\\';
    ASSERT_EQ(KvCreateStreamOnFile(backslashed.c_str(), STGM_READWRITE, &s), S_OK);
    EXPECT_EQ(ReadAll(s), "1234");
    s->Release();

    EXPECT_EQ(KvCreateStreamOnFile(path.c_str(), 3, &s), STG_E_INVALIDFLAG);
    EXPECT_EQ(KvCreateStreamOnFile(path.c_str(), STGM_READ | STGM_CREATE, &s), STG_E_INVALIDFLAG);
    EXPECT_EQ(KvCreateStreamOnFile(path.c_str(), STGM_READ | STGM_TRANSACTED, &s), STG_E_INVALIDFLAG);
    EXPECT_EQ(KvCreateStreamOnFile(kvtest::W(kvtest::ScratchFolder()).c_str(), STGM_READ, &s),
              STG_E_ACCESSDENIED);
    EXPECT_EQ(KvCreateStreamOnFile((path + u"/below").c_str(), STGM_WRITE | STGM_CREATE, &s),
              STG_E_PATHNOTFOUND);
    EXPECT_EQ(KvCreateStreamOnFile(nullptr, STGM_READ, &s), STG_E_INVALIDPOINTER);
    EXPECT_EQ(KvCreateStreamOnFile(path.c_str(), STGM_READ, nullptr), E_INVALIDARG);
}

TEST(FileStream, FullDeviceTakesNothing) {
    struct stat st;
    ASSERT_EQ(stat("/dev/full", &st), 0) << "this machine has no /dev/full";
    ASSERT_TRUE(S_ISCHR(st.st_mode));
    IStream* s = nullptr;
    ASSERT_EQ(KvCreateStreamOnFile(u"/dev/full", STGM_WRITE, &s), S_OK);
    ULONG written = 99;
    EXPECT_EQ(s->Write("abc", 3, &written), STG_E_MEDIUMFULL);
    EXPECT_EQ(written, 0u);
    s->Release();
}

TEST(FileStream, ShortWriteReportsWhatWasWritten) {
    // A file-size limit lets part of a write through, as a filling disk does: the count says how
    // much went.
    IStream* s = nullptr;
    ULONG written = 99;
    struct sigaction ignore = {}, previous = {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous), 0);
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit limited = saved;
    limited.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const std::u16string path = ScratchFile("limited.bin");
    ASSERT_EQ(KvCreateStreamOnFile(path.c_str(), STGM_READWRITE | STGM_CREATE, &s), S_OK);
    std::string data(3000, 'q');
    const HRESULT hr = s->Write(data.data(), ULONG(data.size()), &written);
    const uint64_t position = Position(s);
    // Once full, a write takes nothing.
    ULONG writtenWhenFull = 99;
    const HRESULT full = s->Write("more", 4, &writtenWhenFull);
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_EQ(full, STG_E_MEDIUMFULL);
    EXPECT_EQ(writtenWhenFull, 0u);
    EXPECT_EQ(hr, STG_E_MEDIUMFULL);
    EXPECT_EQ(written, 1000u);
    EXPECT_EQ(position, 1000u);
    STATSTG st;
    ASSERT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(st.cbSize.QuadPart, 1000u);
    s->Release();
}

} // namespace
