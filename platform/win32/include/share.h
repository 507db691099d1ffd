// Sharing flags of _fsopen, as <share.h> gives them.
#pragma once

#include "kvcrt.h"
