// cpp-httplib for the viewer's server, its tests and benchmark. On Windows the library brings
// in <windows.h>; the macros that would rename this project's own names (Env::MessageBox)
// are taken back, as in platform/windows_api.h.
#pragma once

#include <httplib.h>

#ifdef _WIN32
#undef MessageBox
#endif
