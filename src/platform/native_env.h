// The real environment of this build: PosixEnv, or WindowsEnv on Windows.
#pragma once

#ifdef _WIN32
#include "platform/windows_env.h"
namespace histconv {
using NativeEnv = WindowsEnv;
}  // namespace histconv
#else
#include "platform/posix_env.h"
namespace histconv {
using NativeEnv = PosixEnv;
}  // namespace histconv
#endif
