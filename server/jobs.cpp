#include "jobs.h"

#include <cmath>

namespace cqcut::server {

JobStore::JobStore(std::size_t maxJobs, double ttlSeconds)
    : maxJobs_(maxJobs),
      ttl_(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(ttlSeconds))) {}

std::optional<std::string> JobStore::Add(std::shared_ptr<Work> work, double timeLimit, int& retryAfter) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const Clock::time_point now = Clock::now();
    Expire(now);
    if (jobs_.size() >= maxJobs_) {
        std::optional<Clock::time_point> first;
        for (const auto& [id, w] : jobs_) {
            const std::lock_guard<std::mutex> workLock(w->mutex);
            if (Finished(w->state) && (!first || w->finished < *first)) first = w->finished;
        }
        const double seconds =
            first ? std::chrono::duration<double>(*first + ttl_ - now).count() : timeLimit;
        retryAfter = std::max(1, static_cast<int>(std::ceil(seconds)));
        return std::nullopt;
    }
    std::string id = NewId();
    jobs_.emplace(id, std::move(work));
    return id;
}

std::shared_ptr<Work> JobStore::Find(const std::string& id) {
    const std::lock_guard<std::mutex> lock(mutex_);
    Expire(Clock::now());
    const auto it = jobs_.find(id);
    return it == jobs_.end() ? nullptr : it->second;
}

bool JobStore::Remove(const std::string& id) {
    const std::lock_guard<std::mutex> lock(mutex_);
    return jobs_.erase(id) > 0;
}

std::size_t JobStore::Size() {
    const std::lock_guard<std::mutex> lock(mutex_);
    Expire(Clock::now());
    return jobs_.size();
}

void JobStore::Expire(Clock::time_point now) {
    for (auto it = jobs_.begin(); it != jobs_.end();) {
        bool expired = false;
        {
            const std::lock_guard<std::mutex> workLock(it->second->mutex);
            expired = Finished(it->second->state) && now - it->second->finished >= ttl_;
        }
        it = expired ? jobs_.erase(it) : std::next(it);
    }
}

std::string JobStore::NewId() {
    // 128 random bits: a job's id is all that guards its result.
    static const char digits[] = "0123456789abcdef";
    for (;;) {
        std::string id;
        for (int word = 0; word < 4; ++word) {
            const std::uint32_t r = random_();
            for (int nibble = 0; nibble < 8; ++nibble) id += digits[(r >> (4 * nibble)) & 0xF];
        }
        if (!jobs_.count(id)) return id;
    }
}

}  // namespace cqcut::server
