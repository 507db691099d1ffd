/*
 * Keeps a single module handle, unowned; each set replaces the previous one.
 */
#include "ResourceInstance.h"

namespace {
HINSTANCE resourceInstance = nullptr;
}

void KvSetResourceInstance(HINSTANCE instance) {
    resourceInstance = instance;
}

HINSTANCE KvGetResourceInstance() {
    return resourceInstance;
}
