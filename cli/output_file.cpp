/*
 * Resolves symbolic links first, then either replaces the file at the end of the chain through a
 * temporary file or writes straight into a device, pipe or socket. Both public functions start
 * from the same link walk, so writing and removing act on the same file. Failures carry the path
 * the caller gave, not the resolved or temporary name.
 */
#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "exit_codes.h"

namespace cqcut::cli {

namespace fs = std::filesystem;
using program::ExitFailure;
using program::ProgramError;

namespace {

// Together with the process id this gives each temporary file its own name, also when two threads
// write the same target.
std::atomic<unsigned> tempCounter{0};

[[noreturn]] void Fail(const fs::path& path, const char* what, int err) {
    throw ProgramError(ExitFailure, path.string() + ": cannot " + what + " (" + std::strerror(err) + ")");
}

// The file that `path` finally names: symbolic links followed, each relative
// to the folder of the link. A chain longer than the system allows fails.
fs::path FinalTarget(const fs::path& path) {
    fs::path target = path;
    for (int hops = 0;; ++hops) {
        struct stat st;
        // lstat looks at the link itself. A missing name also ends the walk, so a link to a file
        // not yet made yields that file's name.
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
        // Forty links are followed; a forty-first fails, which also ends a cycle.
        if (hops == 40) Fail(path, "write", ELOOP);
        std::error_code ec;
        const fs::path to = fs::read_symlink(target, ec);
        if (ec) Fail(path, "write", ec.value());
        target = to.is_absolute() ? to : target.parent_path() / to;
    }
}

void WriteAll(int fd, const std::string& text, const fs::path& path, const fs::path& temp) {
    std::size_t done = 0;
    // write may take only part of the text, so the rest is offered again; an empty text makes no
    // call.
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int err = n < 0 ? errno : EIO;
            ::close(fd);
            if (!temp.empty()) ::unlink(temp.c_str());
            Fail(path, "write", err);
        }
        done += static_cast<std::size_t>(n);
    }
}

// A device, a pipe or a socket: written where it is.
void WriteInPlace(const fs::path& path, const fs::path& target, const std::string& text) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) Fail(path, "write", errno);
    WriteAll(fd, text, path, {});
    if (::close(fd) != 0) Fail(path, "write", errno);
}

void ReplaceAtomically(const fs::path& path, const fs::path& target, const std::string& text) {
    fs::path temp = target;
    temp += ".tmp." + std::to_string(::getpid()) + "." + std::to_string(tempCounter++);
    // O_EXCL refuses a name that already exists, and the umask narrows the mode 0666.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) Fail(path, "write", errno);
    WriteAll(fd, text, path, temp);
    // The data reaches the disk before the name does.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        Fail(path, "write", err);
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        // Saved first, because unlink may change errno.
        const int err = errno;
        ::unlink(temp.c_str());
        Fail(path, "replace", err);
    }
}

}  // namespace

void WriteOutputFile(const fs::path& path, const std::string& text) {
    const fs::path target = FinalTarget(path);
    struct stat st;
    // When stat fails the file is taken as new, and a missing folder then shows up as the error of
    // open.
    if (::stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) Fail(path, "write", EISDIR);
        if (!S_ISREG(st.st_mode)) return WriteInPlace(path, target, text);
    }
    ReplaceAtomically(path, target, text);
}

void RemoveStaleOutput(const fs::path& path) {
    fs::path target;
    try {
        target = FinalTarget(path);
    } catch (const ProgramError&) {
        return;  // a link that leads nowhere: nothing of ours to remove
    }
    struct stat st;
    if (::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(target.c_str());
}

}  // namespace cqcut::cli
