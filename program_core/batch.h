// Solving several tasks on several threads, with the results delivered in
// the order of the command line, and the progress line on a terminal.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

#include "exit_codes.h"
#include "result.h"

namespace cqcut::program {

// One line on standard error, "cqcut: 3 of 10 tasks done, 4.2 s", redrawn
// in place; only when standard error is a terminal and only once the work
// has run for the delay (one second; CQCUT_PROGRESS_AFTER_MS changes it for
// tests).
class Progress {
public:
    Progress(std::size_t total, bool enabled);
    void Update(std::size_t done);
    void Clear();  // before anything else is written to the terminal

private:
    std::size_t total_;
    bool enabled_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::milliseconds delay_;
};

bool StderrIsTerminal();

// The result of a task that failed: its status by the error's exit status
// (invalid, refused with the library's code, else failed) and the message.
TaskResult FailedResult(const std::string& task, const ProgramError& error);

// Runs `solve` and turns every failure into a result that says what went
// wrong; anything but a ProgramError is an internal error of the task.
template <class F>
TaskResult Guarded(const std::string& task, F&& solve) {
    try {
        return solve();
    } catch (const ProgramError& e) {
        return FailedResult(task, e);
    } catch (const std::exception& e) {
        return FailedResult(task, ProgramError(ExitFailure, task + ": internal error: " + e.what()));
    }
}

// Runs solve(i) for i = 0..count-1 on `jobs` threads (the library keeps
// one engine per thread) and calls deliver(i, result) on the calling thread
// in ascending i as soon as the results before it are there.
void RunBatch(std::size_t count, int jobs, const std::function<TaskResult(std::size_t)>& solve,
              const std::function<void(std::size_t, TaskResult&)>& deliver, Progress& progress);

}  // namespace cqcut::program
