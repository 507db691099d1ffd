// Resource identifiers of libkvhost.so.
#pragma once

// "REGISTRY": the registry script of the attribute object.
#define IDR_KVATTRIBUTE 101
