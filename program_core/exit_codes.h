// Exit statuses of the program and the one exception type that carries a
// failure with its status up to the task or the command that reports it.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace cqcut::program {

enum ExitCode : int {
    ExitOk = 0,
    ExitFailure = 1,   // an output file could not be written, or the library's answer did not match the task
    ExitInvalid = 2,   // usage error, unreadable or malformed task, value out of range
    ExitRefused = 3,   // the library refused the task
    ExitUnplaced = 4,  // parts left unplaced, with --strict
};

// `valuePath` names the value of the task at fault, as the message does
// ("parts[2].length", "settings.GapItIt", "stocks"), so that a front end can
// point at it without reading the message; empty when no one value is.
class ProgramError : public std::runtime_error {
public:
    ProgramError(int exitCode, const std::string& message, int libraryCode = 0, std::string valuePath = {})
        : std::runtime_error(message),
          exitCode_(exitCode),
          libraryCode_(libraryCode),
          valuePath_(std::move(valuePath)) {}
    int ExitStatus() const { return exitCode_; }
    int LibraryCode() const { return libraryCode_; }
    const std::string& ValuePath() const { return valuePath_; }

private:
    int exitCode_;
    int libraryCode_;
    std::string valuePath_;
};

}  // namespace cqcut::program
