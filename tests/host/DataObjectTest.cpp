// The data object and its storages: memory, and files that replace their target only when
// the document was kept.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atlbase.h>

#include "HostTestSupport.h"
#include "kvhost/KvHost.h"

namespace {

using kvhosttest::Exists;
using kvhosttest::ReadFile;
using kvhosttest::ScratchDir;
using kvhosttest::WriteFile;

struct Data {
    CComPtr<IKvDataObject> object;
    kvhost::DataObjectControl* control = nullptr;
    Data() { EXPECT_EQ(kvhost::CreateDataObject(&object, &control), S_OK); }

    CComPtr<IStream> Stream() {
        CComPtr<IUnknown> storage;
        EXPECT_EQ(object->get_Storage(&storage), S_OK);
        CComQIPtr<IStream> stream(storage);
        EXPECT_TRUE(stream);
        return CComPtr<IStream>(stream);
    }
};

std::u16string W(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

void Write(IStream* s, const std::string& bytes) {
    ULONG written = 0;
    ASSERT_EQ(s->Write(bytes.data(), ULONG(bytes.size()), &written), S_OK);
    ASSERT_EQ(written, bytes.size());
}

TEST(DataObject, WithoutStorageStorageFails) {
    Data d;
    CComPtr<IUnknown> storage;
    EXPECT_EQ(d.object->get_Storage(&storage), E_FAIL);
    EXPECT_FALSE(storage);
    KV_STORAGE_TYPE type = KV_STORAGE_STREAM;
    ASSERT_EQ(d.object->get_StorageType(&type), S_OK);
    EXPECT_EQ(type, KV_STORAGE_NONE);
    EXPECT_EQ(d.object->get_Storage(nullptr), E_POINTER);
}

TEST(DataObject, AMemoryStorageKeepsWhatIsWritten) {
    Data d;
    ASSERT_EQ(d.control->BindMemory(), S_OK);
    Write(d.Stream(), "%PDF-1.7\n");
    Write(d.Stream(), "more");
    std::string bytes;
    ASSERT_EQ(d.control->ReadMemory(&bytes), S_OK);
    EXPECT_EQ(bytes, "%PDF-1.7\nmore") << "every Storage read answers the same stream";
    LONG size = 0;
    ASSERT_EQ(d.object->get_FileSize(VARIANT_FALSE, &size), S_OK);
    EXPECT_EQ(size, 13);
    EXPECT_FALSE(d.control->IsFileStorage());
}

TEST(DataObject, AFileReplacesItsTargetOnlyWhenCommitted) {
    ScratchDir dir;
    const std::string target = dir / "out.pdf";
    WriteFile(target, "old contents");
    chmod(target.c_str(), 0640);
    Data d;
    ASSERT_EQ(d.control->BindFile(W(target).c_str()), S_OK);
    Write(d.Stream(), "new contents");

    // While the document is written, the target is as it was; the bytes go to a temporary file
    // in the same folder.
    EXPECT_EQ(ReadFile(target), "old contents");
    CComBSTR temporary;
    ASSERT_EQ(d.object->get_TemporaryName(&temporary), S_OK);
    const std::string temp(temporary.m_str, temporary.m_str + temporary.Length());
    EXPECT_EQ(temp.substr(0, dir.path().size() + 1), dir.path() + "/");
    EXPECT_EQ(ReadFile(temp), "new contents");
    CComBSTR name;
    ASSERT_EQ(d.object->get_StorageName(&name), S_OK);
    EXPECT_EQ(std::u16string(name.m_str, name.Length()), W(target));
    KV_STORAGE_SCHEME scheme = KV_STORAGE_SCHEME_UNKNOWN;
    d.object->get_StorageScheme(&scheme);
    EXPECT_EQ(scheme, KV_STORAGE_SCHEME_FILE);

    ASSERT_EQ(d.control->Commit(), S_OK);
    EXPECT_EQ(ReadFile(target), "new contents");
    EXPECT_EQ(dir.List(), std::vector<std::string>{"out.pdf"}) << "no temporary file is left";
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the new file has the permissions of the one it replaced";
}

TEST(DataObject, ADiscardedFileLeavesTheTargetAsItWas) {
    ScratchDir dir;
    const std::string target = dir / "out.pdf";
    WriteFile(target, "old contents");
    {
        Data d;
        ASSERT_EQ(d.control->BindFile(W(target).c_str()), S_OK);
        Write(d.Stream(), "half a document");
        d.control->Discard();
        EXPECT_EQ(ReadFile(target), "old contents");
        EXPECT_EQ(dir.List(), std::vector<std::string>{"out.pdf"});
    }
    {
        // A data object that goes without a commit discards as well.
        Data d;
        ASSERT_EQ(d.control->BindFile(W(target).c_str()), S_OK);
        Write(d.Stream(), "half a document");
    }
    EXPECT_EQ(ReadFile(target), "old contents");
    EXPECT_EQ(dir.List(), std::vector<std::string>{"out.pdf"});
}

TEST(DataObject, ANewTargetAppearsOnlyOnCommit) {
    ScratchDir dir;
    const std::string target = dir / "new.pdf";
    Data d;
    ASSERT_EQ(d.control->BindFile(W(target).c_str()), S_OK);
    CComPtr<IStream> stream = d.Stream();
    Write(stream, "x");
    EXPECT_FALSE(Exists(target));
    ASSERT_EQ(d.control->Commit(), S_OK);
    EXPECT_EQ(ReadFile(target), "x");
    // The filter may still hold the stream: it is closed now.
    ULONG written = 0;
    EXPECT_EQ(stream->Write("y", 1, &written), E_UNEXPECTED);
    EXPECT_EQ(ReadFile(target), "x");
}

TEST(DataObject, BindingFailsForAFolderThatIsNotThere) {
    ScratchDir dir;
    Data d;
    EXPECT_EQ(d.control->BindFile(W(dir / "missing/out.pdf").c_str()), STG_E_PATHNOTFOUND);
    CComPtr<IUnknown> storage;
    EXPECT_EQ(d.object->get_Storage(&storage), E_FAIL);
}

TEST(DataObject, BindToStorageWriteTakesStreamsOnly) {
    ScratchDir dir;
    Data d;
    const std::u16string target = W(dir / "w.pdf");
    CComBSTR name(int(target.size()), reinterpret_cast<LPCOLESTR>(target.c_str()));
    EXPECT_EQ(d.object->BindToStorageWrite(name, KV_STORAGE_STRUCTURED), E_NOTIMPL);
    EXPECT_EQ(d.object->BindToStorageWrite(nullptr, KV_STORAGE_STREAM), E_INVALIDARG);
    ASSERT_EQ(d.object->BindToStorageWrite(name, KV_STORAGE_STREAM), S_OK);
    EXPECT_TRUE(d.control->IsFileStorage());
    ASSERT_EQ(d.object->ResetStorage(), S_OK);
    EXPECT_FALSE(d.control->IsFileStorage());
    EXPECT_EQ(dir.List(), std::vector<std::string>{}) << "reset discards the temporary file";
}

TEST(DataObject, AttachToStorageHandsOutTheGivenObject) {
    Data d;
    CComPtr<IStream> mine;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &mine), S_OK);
    ASSERT_EQ(d.object->AttachToStorage(mine), S_OK);
    CComPtr<IUnknown> storage;
    ASSERT_EQ(d.object->get_Storage(&storage), S_OK);
    EXPECT_TRUE(storage.IsEqualObject(mine));
    EXPECT_EQ(d.object->AttachToStorage(nullptr), E_POINTER);
}

TEST(OutputFile, SeeksReadsAndSizes) {
    ScratchDir dir;
    Data d;
    ASSERT_EQ(d.control->BindFile(W(dir / "s.bin").c_str()), S_OK);
    CComPtr<IStream> s = d.Stream();
    Write(s, "abcdef");
    LARGE_INTEGER to;
    to.QuadPart = 2;
    ULARGE_INTEGER now;
    ASSERT_EQ(s->Seek(to, STREAM_SEEK_SET, &now), S_OK);
    EXPECT_EQ(now.QuadPart, 2u);
    char buf[8] = {};
    ULONG read = 0;
    EXPECT_EQ(s->Read(buf, 8, &read), S_FALSE);
    EXPECT_EQ(std::string(buf, read), "cdef");
    to.QuadPart = -10;
    EXPECT_EQ(s->Seek(to, STREAM_SEEK_CUR, &now), STG_E_INVALIDFUNCTION);
    STATSTG st;
    ASSERT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(st.cbSize.QuadPart, 6u);
    ULARGE_INTEGER size;
    size.QuadPart = 3;
    ASSERT_EQ(s->SetSize(size), S_OK);
    ASSERT_EQ(d.control->Commit(), S_OK);
    EXPECT_EQ(ReadFile(dir / "s.bin"), "abc");
}

} // namespace
