// Output files. A regular file (or one that does not exist yet) is written
// under a temporary name in the same folder and renamed over the target only
// when complete, so that a failure leaves neither a half-written file nor a
// stale one. Symbolic links are followed: the file a link finally names is
// replaced and the link stays. Anything else that exists (a device, a named
// pipe, a socket) is opened and written in place; it is never replaced.
#pragma once

#include <filesystem>
#include <string>

namespace cqcut::cli {

// Throws ProgramError (ExitFailure) naming the file and the reason; the
// temporary file is removed then.
void WriteOutputFile(const std::filesystem::path& path, const std::string& text);

// Removes the output of an earlier run for a task that failed now, so that
// no diagram is left that does not belong to the task as it stands. Only a
// regular file is removed (through links: the file they name); links,
// devices and pipes stay.
void RemoveStaleOutput(const std::filesystem::path& path);

}  // namespace cqcut::cli
