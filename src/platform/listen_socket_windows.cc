#include "platform/listen_socket.h"

#include <winsock2.h>

namespace histconv {

// Without any option Windows still lets a later socket that asks for SO_REUSEADDR bind the
// same address and port; SO_EXCLUSIVEADDRUSE forbids that. A bind to a port in use fails
// either way, as long as this socket does not set SO_REUSEADDR.
void MakeListenerExclusive(NativeSocket socket) {
  BOOL on = TRUE;
  ::setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
               reinterpret_cast<const char*>(&on), sizeof(on));
}

}  // namespace histconv
