// Every shared library has its own module object, whatever else is loaded with it.
#include "AtlObjectsSupport.h"

extern "C" void* KvAtlProbeModuleA();
extern "C" void* KvAtlProbeModuleB();
extern "C" LONG KvAtlProbeLockA();
extern "C" LONG KvAtlProbeLockB();
extern "C" LONG KvAtlProbeUnlockA();
extern "C" LONG KvAtlProbeUnlockB();

TEST(ModuleVisibilityTest, EachLibraryHasItsOwnModuleObject) {
    EXPECT_NE(KvAtlProbeModuleA(), KvAtlProbeModuleB());
    EXPECT_NE(KvAtlProbeModuleA(), static_cast<void*>(&_Module));
    EXPECT_NE(KvAtlProbeModuleB(), static_cast<void*>(&_Module));

    const LONG before = _Module.GetLockCount();
    EXPECT_EQ(KvAtlProbeLockA(), 1);
    EXPECT_EQ(KvAtlProbeLockA(), 2);
    EXPECT_EQ(KvAtlProbeLockB(), 1) << "a lock of one library is not a lock of another";
    EXPECT_EQ(_Module.GetLockCount(), before);
    EXPECT_EQ(KvAtlProbeUnlockA(), 1);
    EXPECT_EQ(KvAtlProbeUnlockA(), 0);
    EXPECT_EQ(KvAtlProbeUnlockB(), 0);
}
