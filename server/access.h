// Who may use the server: loopback addresses, the access token, and the
// Host header of requests to a server without a token.
#pragma once

#include <string>

namespace cqcut::server {

// Whether a host to listen on reaches this machine only: "localhost",
// 127.0.0.0/8, ::1 (also in brackets) and ::ffff:127.x.y.z.
bool IsLoopback(const std::string& host);

// The token in FILE: its first line without surrounding blanks. Throws
// ProgramError (ExitInvalid) when the file cannot be read or the token is
// shorter than MinTokenLength.
inline constexpr std::size_t MinTokenLength = 16;
std::string ReadToken(const std::string& path);

// Whether an Authorization header carries the token ("Bearer TOKEN"). The
// time taken depends on the token's length only, never on where the given
// value differs from it.
bool TokenMatches(const std::string& authorization, const std::string& token);

// Whether a Host header names a loopback address (with or without a port):
// a server without a token answers only those, so that a page of another
// site that resolves its own name to 127.0.0.1 cannot use it.
bool LoopbackHostHeader(const std::string& host);

}  // namespace cqcut::server
