/*
 * Sets the socket options, then binds without listening, which is left to the caller.
 */
#include "tools/ad-sandbox/LoopbackPort.h"

#include <httplib.h>
#include <sys/socket.h>

namespace adsandbox {

int bindLoopback(httplib::Server& server, int port) {
    // Must precede binding, since httplib applies the options when it creates the socket.
    server.set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    if (port == 0) {
        const int bound = server.bind_to_any_port("127.0.0.1");
        return bound > 0 ? bound : -1;
    }
    return server.bind_to_port("127.0.0.1", port) ? port : -1;
}

}  // namespace adsandbox
