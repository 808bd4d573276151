// Output files: written under a temporary name in the same folder and
// renamed over the target only when complete, so that a failure leaves
// neither a half-written file nor a stale one.
#pragma once

#include <filesystem>
#include <string>

namespace cqcut::cli {

// Throws CliError (ExitFailure) naming the file and the reason; the
// temporary file is removed then.
void WriteFileAtomically(const std::filesystem::path& path, const std::string& text);

// Removes the output of an earlier run for a task that failed now, so that
// no diagram is left that does not belong to the task as it stands.
void RemoveStaleOutput(const std::filesystem::path& path);

}  // namespace cqcut::cli
