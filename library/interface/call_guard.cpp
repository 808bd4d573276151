/*
 * Keeps one flag per thread: an accepted guard sets and clears it, a refused one reports Busy and
 * leaves it set.
 */
#include "interface/call_guard.h"

#include "interface/errors.h"

namespace cqcut {

namespace {
thread_local bool CallRunning = false;
}  // namespace

CallGuard::CallGuard(std::int32_t* errorNumb) : refused_(CallRunning) {
    if (refused_) {
        if (errorNumb != nullptr) *errorNumb = ErrorCode::Busy;
        return;
    }
    CallRunning = true;
}

CallGuard::~CallGuard() {
    if (!refused_) CallRunning = false;
}

}  // namespace cqcut
