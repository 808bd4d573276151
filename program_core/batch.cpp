#include "batch.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace cqcut::program {

TaskResult FailedResult(const std::string& task, const ProgramError& e) {
    TaskResult r;
    r.task = task;
    r.exitStatus = e.ExitStatus();
    r.libraryCode = e.LibraryCode();
    r.message = e.what();
    r.status = e.ExitStatus() == ExitInvalid   ? TaskStatus::Invalid
               : e.ExitStatus() == ExitRefused ? TaskStatus::Refused
                                               : TaskStatus::Failed;
    return r;
}

bool StderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

Progress::Progress(std::size_t total, bool enabled)
    : total_(total), enabled_(enabled), start_(std::chrono::steady_clock::now()), delay_(1000) {
    if (const char* after = std::getenv("CQCUT_PROGRESS_AFTER_MS"))
        delay_ = std::chrono::milliseconds(std::atol(after));
}

void Progress::Update(std::size_t done) {
    if (!enabled_) return;
    const auto elapsed = std::chrono::steady_clock::now() - start_;
    if (elapsed < delay_) return;
    const double seconds = std::chrono::duration<double>(elapsed).count();
    std::fprintf(stderr, "\rcqcut: %zu of %zu %s done, %.1f s\x1b[K", done, total_, total_ == 1 ? "task" : "tasks",
                 seconds);
    std::fflush(stderr);
    shown_ = true;
}

void Progress::Clear() {
    if (!shown_) return;
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
    shown_ = false;
}

void RunBatch(std::size_t count, int jobs, const std::function<TaskResult(std::size_t)>& solve,
              const std::function<void(std::size_t, TaskResult&)>& deliver, Progress& progress) {
    std::vector<std::optional<TaskResult>> results(count);
    std::mutex mutex;
    std::condition_variable ready;
    std::atomic<std::size_t> next{0};
    std::size_t done = 0;

    const auto worker = [&] {
        for (std::size_t i = next++; i < count; i = next++) {
            TaskResult r = solve(i);
            const std::lock_guard<std::mutex> lock(mutex);
            results[i] = std::move(r);
            ++done;
            ready.notify_one();
        }
    };
    const std::size_t threads = std::min<std::size_t>(static_cast<std::size_t>(std::max(jobs, 1)), count);
    std::vector<std::thread> pool;
    for (std::size_t t = 0; t < threads; ++t) pool.emplace_back(worker);

    std::size_t delivered = 0;
    while (delivered < count) {
        std::unique_lock<std::mutex> lock(mutex);
        ready.wait_for(lock, std::chrono::milliseconds(100), [&] { return results[delivered].has_value(); });
        const std::size_t finished = done;
        std::vector<std::pair<std::size_t, TaskResult>> batch;
        while (delivered < count && results[delivered]) {
            batch.emplace_back(delivered, std::move(*results[delivered]));
            results[delivered].reset();
            ++delivered;
        }
        lock.unlock();
        if (!batch.empty()) progress.Clear();
        for (auto& [i, r] : batch) deliver(i, r);
        progress.Update(finished);
    }
    for (std::thread& t : pool) t.join();
    progress.Clear();
}

}  // namespace cqcut::program
