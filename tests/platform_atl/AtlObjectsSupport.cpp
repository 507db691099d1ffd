#include "AtlObjectsSupport.h"

// Constant-initialised: the module object is usable before any constructor of the program runs.
constinit CComModule _Module;
KvTestCounters g_counters;

BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_KvTestObject, CKvTestObject)
OBJECT_ENTRY(CLSID_KvTestSolo, CKvTestSolo)
END_OBJECT_MAP()

ATL::_ATL_OBJMAP_ENTRY* KvTestObjectMap() {
    return ObjectMap;
}

void KvModuleTest::SetUp() {
    g_counters = KvTestCounters();
    ASSERT_EQ(_Module.Init(ObjectMap, KvThisModule(), nullptr), S_OK);
}

void KvModuleTest::TearDown() {
    _Module.Term();
    EXPECT_EQ(_Module.GetLockCount(), 0) << "an object or a factory lock outlived its test";
}
