// Windows only: <windows.h> for tests that call Windows themselves.
#pragma once

#ifdef _WIN32
#include <windows.h>
#include <aclapi.h>
#endif
