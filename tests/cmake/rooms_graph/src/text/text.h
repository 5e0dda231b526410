// A header of the text room, which names common and the library json_library.
#pragma once
#include "common/common.h"
#include <json_library/json.h>
inline int Text() { return Common() + Json(); }
