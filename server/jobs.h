// The jobs: solves that run while the client goes on, each under an
// unguessable id, kept until --job-ttl seconds after they finished. The
// number of jobs kept is bounded.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>

#include "work_pool.h"

namespace cqcut::server {

class JobStore {
public:
    JobStore(std::size_t maxJobs, double ttlSeconds);

    // The new job's id; none when the store holds maxJobs jobs, with
    // `retryAfter` the seconds until the first finished one expires (the
    // time limit when none has finished).
    std::optional<std::string> Add(std::shared_ptr<Work> work, double timeLimit, int& retryAfter);

    // Null for an unknown or expired id.
    std::shared_ptr<Work> Find(const std::string& id);

    bool Remove(const std::string& id);

    std::size_t Size();

private:
    using Clock = Work::Clock;
    void Expire(Clock::time_point now);  // with mutex_ held
    std::string NewId();                 // with mutex_ held

    const std::size_t maxJobs_;
    const Clock::duration ttl_;
    std::mutex mutex_;  // taken before a Work's mutex, never after
    std::map<std::string, std::shared_ptr<Work>> jobs_;
    std::random_device random_;
};

}  // namespace cqcut::server
