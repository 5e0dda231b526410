#include "platform/listen_socket.h"

namespace histconv {

// POSIX sockets share an address only when each asks for it (SO_REUSEADDR, SO_REUSEPORT):
// setting neither is all it takes.
void MakeListenerExclusive(NativeSocket) {}

}  // namespace histconv
