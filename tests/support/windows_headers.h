// Windows only: <windows.h> for tests that call Windows themselves, without the macro that
// would rename the seam's MessageBox.
#pragma once

#ifdef _WIN32
#include <windows.h>
#include <aclapi.h>
#undef MessageBox
#endif
