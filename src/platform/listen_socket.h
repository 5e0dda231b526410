// Options of a listening TCP socket (the viewer's web server).
#pragma once

#include <cstdint>

namespace histconv {

#ifdef _WIN32
using NativeSocket = std::uintptr_t;  // SOCKET
#else
using NativeSocket = int;
#endif

// Keeps the socket's address and port to itself, on every system alike: binding a port that
// another socket already uses fails (no address or port reuse), and no later socket may bind
// the same port beside it. Call it before bind.
void MakeListenerExclusive(NativeSocket socket);

}  // namespace histconv
