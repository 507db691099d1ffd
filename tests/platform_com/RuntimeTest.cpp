// The COM runtime: apartments, and object creation through the registry from a server module
// built in the tree (ComTestServer.cpp), from loading to unloading.
#include "ComSupport.h"
#include "kvcomtest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

const char16_t* const kProgId = u"KvComTest.Calc";

std::string Events(const std::string& file) {
    std::ifstream in(file);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

class Runtime : public testing::Test {
protected:
    void SetUp() override {
        events_ = kvtest::ScratchFolder() + "/events-" +
                  testing::UnitTest::GetInstance()->current_test_info()->name();
        setenv("KV_COM_TEST_EVENTS", events_.c_str(), 1);
        clsid_ = kvtest::GuidText(CLSID_KvTestCalc);
        kvtest::WriteHkcr(u"CLSID\\" + clsid_ + u"\\InprocServer32", nullptr, kvtest::W(KVCOM_TEST_SERVER));
        kvtest::WriteHkcr(std::u16string(kProgId) + u"\\CLSID", nullptr, clsid_);
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
    }
    void TearDown() override {
        CoUninitialize();
        kvtest::DeleteHkcrTree(u"CLSID\\" + clsid_);
        kvtest::DeleteHkcrTree(kProgId);
        unsetenv("KV_COM_TEST_EVENTS");
    }
    bool ServerLoaded() {
        const std::u16string path = kvtest::W(KVCOM_TEST_SERVER);
        return GetModuleHandleW(path.c_str()) != nullptr;
    }

    std::string events_;
    std::u16string clsid_;
};

TEST_F(Runtime, CreatesByProgIdAndUnloadsWhenUnused) {
    EXPECT_FALSE(ServerLoaded());
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID(kProgId, &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_KvTestCalc);

    IKvTestCalc* calc = nullptr;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IKvTestCalc, reinterpret_cast<void**>(&calc)),
              S_OK);
    ASSERT_NE(calc, nullptr);
    EXPECT_TRUE(ServerLoaded());
    EXPECT_EQ(Events(events_), "attach\n");
    LONG sum = 0;
    EXPECT_EQ(calc->Add(40, 2, &sum), S_OK);
    EXPECT_EQ(sum, 42);
    BSTR text = nullptr;
    EXPECT_EQ(calc->Describe(&text), S_OK);
    EXPECT_EQ(std::u16string(text), u"calculator"); // a BSTR made in the server, freed here
    SysFreeString(text);

    // A second object comes from the same loaded server.
    IUnknown* second = nullptr;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&second)),
              S_OK);
    EXPECT_EQ(Events(events_), "attach\n");

    // While objects live, the server answers S_FALSE and stays.
    CoFreeUnusedLibraries();
    EXPECT_TRUE(ServerLoaded());
    calc->Release();
    CoFreeUnusedLibraries();
    EXPECT_TRUE(ServerLoaded());
    EXPECT_EQ(Events(events_), "attach\n");
    second->Release();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(ServerLoaded());
    EXPECT_EQ(Events(events_), "attach\ndetach\n");

    // It loads again when asked again.
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IKvTestCalc, reinterpret_cast<void**>(&calc)),
              S_OK);
    EXPECT_EQ(Events(events_), "attach\ndetach\nattach\n");
    calc->Release();
    CoFreeUnusedLibraries();
    EXPECT_EQ(Events(events_), "attach\ndetach\nattach\ndetach\n");
}

TEST_F(Runtime, ClassObjectAndServerLocks) {
    IClassFactory* factory = nullptr;
    ASSERT_EQ(CoGetClassObject(CLSID_KvTestCalc, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory)),
              S_OK);
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    CoFreeUnusedLibraries();
    EXPECT_TRUE(ServerLoaded()); // a locked server stays
    IKvTestCalc* calc = nullptr;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IKvTestCalc, reinterpret_cast<void**>(&calc)), S_OK);
    calc->Release();
    kvtest::CountingUnknown outer;
    IUnknown* aggregated = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_KvTestCalc, &outer, CLSCTX_ALL, IID_IUnknown,
                               reinterpret_cast<void**>(&aggregated)),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(aggregated, nullptr);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    factory->Release();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(ServerLoaded());
}

TEST_F(Runtime, FailuresAsWindowsReportsThem) {
    void* p = reinterpret_cast<void*>(1);
    // An interface the object does not have.
    EXPECT_EQ(CoCreateInstance(CLSID_KvTestCalc, nullptr, CLSCTX_ALL, IID_IStream, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    // A class nobody registered.
    const GUID unknown = {0x01234567, 0x89AB, 0xCDEF, {1, 2, 3, 4, 5, 6, 7, 8}};
    EXPECT_EQ(CoCreateInstance(unknown, nullptr, CLSCTX_ALL, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);
    // Registered to the server, which does not know it.
    kvtest::WriteHkcr(u"CLSID\\" + kvtest::GuidText(unknown) + u"\\InprocServer32", nullptr,
                      kvtest::W(KVCOM_TEST_SERVER));
    EXPECT_EQ(CoCreateInstance(unknown, nullptr, CLSCTX_ALL, IID_IUnknown, &p), CLASS_E_CLASSNOTAVAILABLE);
    // Registered to a module that is not there.
    kvtest::WriteHkcr(u"CLSID\\" + kvtest::GuidText(unknown) + u"\\InprocServer32", nullptr,
                      kvtest::W(kvtest::ScratchFolder() + "/missing.so"));
    const HRESULT missing = CoCreateInstance(unknown, nullptr, CLSCTX_ALL, IID_IUnknown, &p);
    EXPECT_TRUE(FAILED(missing));
    EXPECT_EQ(p, nullptr);
    kvtest::DeleteHkcrTree(u"CLSID\\" + kvtest::GuidText(unknown));
    // Only in-process servers exist.
    EXPECT_EQ(CoCreateInstance(CLSID_KvTestCalc, nullptr, CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER,
                               IID_IUnknown, &p),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(CoCreateInstance(CLSID_KvTestCalc, nullptr, CLSCTX_ALL, IID_IUnknown, nullptr), E_POINTER);
    EXPECT_EQ(CoGetClassObject(CLSID_KvTestCalc, CLSCTX_ALL, nullptr, IID_IClassFactory, nullptr),
              E_INVALIDARG);
    CoFreeUnusedLibraries();
}

TEST_F(Runtime, ProgIdLookups) {
    CLSID clsid;
    EXPECT_EQ(CLSIDFromProgID(u"KvComTest.Nothing", &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(clsid, CLSID_NULL);
    EXPECT_EQ(CLSIDFromProgID(u"", &clsid), CO_E_CLASSSTRING);
    // A path is not a ProgID, even when it leads to a CLSID value.
    EXPECT_EQ(CLSIDFromProgID((u"CLSID\\" + clsid_ + u"\\InprocServer32\\..").c_str(), &clsid),
              CO_E_CLASSSTRING);
    kvtest::WriteHkcr(u"KvComTest.Broken\\CLSID", nullptr, u"{not a clsid}");
    EXPECT_EQ(CLSIDFromProgID(u"KvComTest.Broken", &clsid), CO_E_CLASSSTRING);
    kvtest::DeleteHkcrTree(u"KvComTest.Broken");
    EXPECT_EQ(CLSIDFromProgID(nullptr, &clsid), E_INVALIDARG);
    EXPECT_EQ(CLSIDFromProgID(kProgId, nullptr), E_INVALIDARG);
    // CLSIDFromString takes a ProgID too.
    ASSERT_EQ(CLSIDFromString(u"kvcomtest.calc", &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_KvTestCalc);
}

TEST(Apartment, CountsPerThread) {
    void* p = nullptr;
    // Before initialisation nothing is created.
    std::thread([&] {
        EXPECT_EQ(CoCreateInstance(CLSID_KvTestCalc, nullptr, CLSCTX_ALL, IID_IUnknown, &p),
                  CO_E_NOTINITIALIZED);
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
        // Another thread has its own count.
        std::thread([] {
            EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
            CoUninitialize();
        }).join();
        CoUninitialize();
        CoUninitialize();
        CoUninitialize(); // one too many is ignored
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        CoUninitialize();
        EXPECT_EQ(CoInitializeEx(reinterpret_cast<void*>(1), COINIT_APARTMENTTHREADED), E_INVALIDARG);
        EXPECT_EQ(CoInitializeEx(nullptr, 0x100), E_INVALIDARG);
    }).join();
}

} // namespace
