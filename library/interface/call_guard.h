// Refuses a call that starts on a thread while another call is running on
// the same thread. While a call shows its progress window or a message box,
// the host's message queue runs, and a handler there might call again; the
// running call's state must not be touched, so the new call only answers
// with code 30 in ErrorNumb and returns.
#pragma once

#include <cstdint>

namespace cqcut {

class CallGuard {
public:
    explicit CallGuard(std::int32_t* errorNumb);
    ~CallGuard();
    CallGuard(const CallGuard&) = delete;
    CallGuard& operator=(const CallGuard&) = delete;

    // True when another call was already running on this thread.
    bool Refused() const { return refused_; }

private:
    bool refused_;
};

}  // namespace cqcut
