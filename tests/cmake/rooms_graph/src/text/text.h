// A header of the text room, which names common.
#pragma once
#include "common/common.h"
inline int Text() { return Common() + 1; }
