#include "client_connection.h"

#include <dirent.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

namespace cqcut::server {

namespace {

// Numeric host and port of an address, the way the HTTP library writes them.
bool Describe(const sockaddr_storage& addr, socklen_t length, std::string& host, int& port) {
    char h[NI_MAXHOST], p[NI_MAXSERV];
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&addr), length, h, sizeof h, p, sizeof p,
                    NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return false;
    host = h;
    port = std::atoi(p);
    return true;
}

bool Matches(int fd, const std::string& localAddress, int localPort, const std::string& remoteAddress,
             int remotePort) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
    sockaddr_storage addr{};
    socklen_t length = sizeof addr;
    std::string host;
    int port = 0;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0 || !Describe(addr, length, host, port) ||
        port != remotePort || host != remoteAddress)
        return false;
    length = sizeof addr;
    return getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0 && Describe(addr, length, host, port) &&
           port == localPort && host == localAddress;
}

}  // namespace

ClientConnection::ClientConnection(const std::string& localAddress, int localPort, const std::string& remoteAddress,
                                   int remotePort) {
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return;
    const int own = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd == own) continue;
        if (Matches(static_cast<int>(fd), localAddress, localPort, remoteAddress, remotePort)) {
            fd_ = static_cast<int>(fd);
            break;
        }
    }
    closedir(dir);
}

bool ClientConnection::Gone() const {
    if (fd_ < 0) return false;
    char byte = 0;
    const ssize_t n = recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n == 0) return true;  // the client closed its end
    return n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
}

}  // namespace cqcut::server
