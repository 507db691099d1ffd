// _mkdir, as <direct.h> gives it.
#pragma once

#include "kvcrt.h"
