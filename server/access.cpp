#include "access.h"

#include <arpa/inet.h>
#include <strings.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "exit_codes.h"

namespace cqcut::server {

using program::ExitInvalid;
using program::ProgramError;

namespace {

std::string Trim(const std::string& s) {
    const char* blanks = " \t\r\n";
    const std::size_t first = s.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

}  // namespace

bool IsLoopback(const std::string& given) {
    std::string host = given;
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host == "localhost") return true;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
        if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
        return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
    }
    return false;
}

std::string ReadToken(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ProgramError(ExitInvalid, path + ": cannot open the token file (" + std::strerror(errno) + ")");
    std::string line;
    std::getline(in, line);
    const std::string token = Trim(line);
    if (token.size() < MinTokenLength)
        throw ProgramError(ExitInvalid, path + ": the token must be at least " + std::to_string(MinTokenLength) +
                                            " characters long on the file's first line");
    return token;
}

bool TokenMatches(const std::string& authorization, const std::string& token) {
    static const std::string scheme = "Bearer ";
    const bool bearer = authorization.size() > scheme.size() &&
                        strncasecmp(authorization.c_str(), scheme.c_str(), scheme.size()) == 0;
    const std::string given = bearer ? Trim(authorization.substr(scheme.size())) : std::string();
    // Every byte of the token is compared, whatever the given value.
    unsigned char diff = given.size() == token.size() ? 0 : 1;
    for (std::size_t i = 0; i < token.size(); ++i)
        diff |= static_cast<unsigned char>(token[i] ^ (i < given.size() ? given[i] : ~token[i]));
    return bearer && diff == 0;
}

bool LoopbackHostHeader(const std::string& header) {
    std::string host = header;
    // Strip the port: after the bracket of an IPv6 address, else after the one colon.
    if (!host.empty() && host.front() == '[') {
        const std::size_t close = host.find(']');
        if (close == std::string::npos) return false;
        host = host.substr(0, close + 1);
    } else if (const std::size_t colon = host.find(':'); colon != std::string::npos) {
        if (host.find(':', colon + 1) != std::string::npos) return false;
        host = host.substr(0, colon);
    }
    return IsLoopback(host);
}

}  // namespace cqcut::server
