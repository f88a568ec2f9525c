#pragma once

// Binds a cpp-httplib server of the sandbox to 127.0.0.1, on the caller's
// port or, for 0, on one the system picks. The port is the server's alone:
// cpp-httplib's own binding lets every server that asks the same share a
// port (SO_REUSEPORT), so a second server on a port in use would start and
// take part of the requests instead of failing.

namespace httplib {
class Server;
}

namespace adsandbox {

// The port bound, or -1 when it cannot be had.
int bindLoopback(httplib::Server& server, int port);

}  // namespace adsandbox
