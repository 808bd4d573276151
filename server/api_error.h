// Errors of the HTTP API: a status that says whose fault it is and the JSON
// object {"error": {"status", "message", "path", ...}} with the command
// line's message.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "exit_codes.h"

namespace cqcut::server {

struct ApiError {
    int status = 500;
    std::string message;
    std::string path;             // the value's path in the task ("parts[2].length"), or the query parameter
    std::size_t line = 0;         // a syntax error's place in the body, from 1
    std::size_t column = 0;
    int libraryCode = 0;          // the library's code when it refused the task
    std::optional<int> retryAfter;  // seconds, for 503
    std::string allow;            // the methods of the resource, for 405
};

// Thrown by the request handling and turned into the response.
class ApiException : public std::runtime_error {
public:
    explicit ApiException(ApiError e) : std::runtime_error(e.message), error_(std::move(e)) {}
    const ApiError& Error() const { return error_; }

private:
    ApiError error_;
};

// 400 for a syntax error (with its line and column), 422 for a value out of
// range, a task the engines cannot take, or a refusal of the library (with
// its code and text), 500 for a failure on the server's side.
ApiError FromProgramError(const program::ProgramError& e);

// The body of an error response, {"error": OBJECT}, one line of JSON with a
// newline; and the object alone, for a job that failed.
std::string ErrorJson(const ApiError& e);
std::string ErrorObjectJson(const ApiError& e);

// The reason phrase of a status, as in "404 Not Found".
const char* StatusText(int status);

}  // namespace cqcut::server
