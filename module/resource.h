// Resource identifiers of the filter module.
#pragma once

// "REGISTRY": the registry scripts of the filter and of its setup page.
#define IDR_KVFILTERSAVEPDF 101
#define IDR_KVSETUPSAVEPDF 105
