// Windows only, and only for the platform's own .cc files: <windows.h> without the macros
// that would rename the system's own names (min, max, MessageBox).
#pragma once

#ifdef _WIN32

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#undef MessageBox

#endif  // _WIN32
