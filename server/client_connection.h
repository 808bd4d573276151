// Whether the client of a request is still there, for a request that waits
// for its solve: a client that has gone frees its place in the queue.
#pragma once

#include <string>

namespace cqcut::server {

class ClientConnection {
public:
    // The connection with these addresses, as the HTTP library reports them
    // (numeric host and port of both ends). The HTTP library does not hand
    // out its sockets, so the socket is found among the process's own by
    // its addresses; the library keeps it open while the request's handler
    // runs, on the handler's own thread.
    ClientConnection(const std::string& localAddress, int localPort, const std::string& remoteAddress,
                     int remotePort);

    // True once the client has closed the connection or it broke. Never
    // reads: data the client sent stays for the HTTP library.
    bool Gone() const;

    bool Found() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace cqcut::server
