/*
 * Finds the shared library at the first use of a pack call and hands out typed function pointers.
 * PackG5 and PackB5 both go through Symbol, which loads the library once and shares the handle;
 * each then keeps its own pointer. A failure comes back as null with the reason in error_, which
 * later successes do not clear, so Error() has meaning only right after a null.
 */
#include "LibraryBinder.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <utility>

namespace tollam {

LibraryBinder::LibraryBinder(std::vector<std::string> candidates) : candidates_(std::move(candidates)) {}

// The source keeps no handle or pointers.
LibraryBinder::LibraryBinder(LibraryBinder&& other) noexcept
    : candidates_(std::move(other.candidates_)),
      handle_(std::exchange(other.handle_, nullptr)),
      packG5_(std::exchange(other.packG5_, nullptr)),
      packB5_(std::exchange(other.packB5_, nullptr)),
      error_(std::move(other.error_)) {}

// The handle held before is dropped without dlclose, so that library stays loaded.
LibraryBinder& LibraryBinder::operator=(LibraryBinder&& other) noexcept {
    candidates_ = std::move(other.candidates_);
    handle_ = std::exchange(other.handle_, nullptr);
    packG5_ = std::exchange(other.packG5_, nullptr);
    packB5_ = std::exchange(other.packB5_, nullptr);
    error_ = std::move(other.error_);
    return *this;
}

std::vector<std::string> LibraryBinder::DefaultCandidates() {
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        // readlink adds no terminating zero, so the length it returns sets the end.
        std::string dir(exe, static_cast<std::size_t>(n));
        const std::size_t slash = dir.rfind('/');
        if (slash != std::string::npos) return CandidatesFor(dir.substr(0, slash));
    }
    return {LibraryFileName};
}

std::vector<std::string> LibraryBinder::CandidatesFor(const std::string& programDir) {
    const std::string installed(InstalledLibraryDir);
    // For a program in /opt/x/bin, "../lib" becomes /opt/x/bin/../lib; an absolute folder is used
    // unchanged.
    const std::string libraryDir = installed.starts_with('/') ? installed : programDir + '/' + installed;
    return {programDir + '/' + LibraryFileName, libraryDir + '/' + LibraryFileName, LibraryFileName};
}

void* LibraryBinder::Symbol(const char* name) {
    if (handle_ == nullptr) {
        // Every failed attempt is reported in the loader's words, one line
        // each, so the user sees where the library was looked for.
        std::string tried;
        for (const std::string& file : candidates_) {
            // RTLD_NOW makes unresolved functions fail here, where the next candidate can still be
            // tried, not in the middle of a call.
            handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (handle_ != nullptr) break;
            const char* why = dlerror();
            if (!tried.empty()) tried += '\n';
            tried += why != nullptr ? why : file + ": cannot be loaded";
        }
        if (handle_ == nullptr) {
            error_ = tried.empty() ? std::string(LibraryFileName) + ": no file to look in" : tried;
            return nullptr;
        }
    }
    // Discards any older error, so that the text read below belongs to this lookup.
    dlerror();
    void* symbol = dlsym(handle_, name);
    if (symbol == nullptr) {
        const char* why = dlerror();
        error_ = why != nullptr ? why : std::string(name) + ": export is null";
    }
    return symbol;
}

PackG5Fn LibraryBinder::PackG5() {
    // Null is not kept, so a failed lookup is tried again next time.
    if (packG5_ == nullptr) packG5_ = reinterpret_cast<PackG5Fn>(Symbol("CqDPackG5"));
    return packG5_;
}

PackB5Fn LibraryBinder::PackB5() {
    if (packB5_ == nullptr) packB5_ = reinterpret_cast<PackB5Fn>(Symbol("CqDPackB5"));
    return packB5_;
}

}  // namespace tollam
