// The connection limits of the viewer's web server (see request_limits.h): short read and
// keep-alive timeouts, a bounded request body and a pool of workers large enough that a few
// connections that send nothing cannot starve the others.
#pragma once

namespace httplib {
class Server;
}

namespace histconv::view {

void LimitConnections(httplib::Server& http);

}  // namespace histconv::view
