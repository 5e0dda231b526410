// Options of a listening TCP socket (the viewer's web server).
#pragma once

#include <cstdint>

namespace histconv {

// A socket as the system names it: a descriptor (int) on POSIX, a SOCKET handle on
// Windows; this integer holds either.
using NativeSocket = std::uintptr_t;

// Keeps the socket's address and port to itself, on every system alike: binding a port that
// another socket already uses fails (no address or port reuse), and no later socket may bind
// the same port beside it. Call it before bind.
void MakeListenerExclusive(NativeSocket socket);

}  // namespace histconv
