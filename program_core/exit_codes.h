// Exit statuses of the program and the one exception type that carries a
// failure with its status up to the task or the command that reports it.
#pragma once

#include <cstddef>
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

// Where in a task a failure lies, for front ends that point at the field
// (the message names it too): the path of the value in the task's JSON
// ("parts[2].length", "settings.GapItIt", "parts" for the whole list; empty
// when the failure concerns no one value), and for a syntax error its line
// and column, from 1 (0 otherwise).
struct InputPlace {
    std::string path;
    std::size_t line = 0;
    std::size_t column = 0;
    bool Syntax() const { return line > 0; }
};

class ProgramError : public std::runtime_error {
public:
    ProgramError(int exitCode, const std::string& message, int libraryCode = 0, InputPlace place = {})
        : std::runtime_error(message), exitCode_(exitCode), libraryCode_(libraryCode), place_(std::move(place)) {}
    // A value's path alone (the readers and checks that know no line).
    ProgramError(int exitCode, const std::string& message, int libraryCode, std::string valuePath)
        : ProgramError(exitCode, message, libraryCode, InputPlace{std::move(valuePath), 0, 0}) {}
    int ExitStatus() const { return exitCode_; }
    int LibraryCode() const { return libraryCode_; }
    const InputPlace& Place() const { return place_; }
    const std::string& ValuePath() const { return place_.path; }

private:
    int exitCode_;
    int libraryCode_;
    InputPlace place_;
};

}  // namespace cqcut::program
