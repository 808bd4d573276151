// Binds the two pack calls of the shared library by name, each the first
// time it is used, the way an integrator's program loads a plug-in: the
// program does not link the library and starts without it.
#pragma once

#include <string>
#include <vector>

#include "cqcut.h"

namespace tollam {

using PackG5Fn = decltype(&CqDPackG5);
using PackB5Fn = decltype(&CqDPackB5);

// File name of the shipped library (its SONAME).
inline constexpr const char* LibraryFileName = "libcqcut_aa.so.5";

// The installed library's folder seen from the installed program's folder
// (bin to lib/<multiarch>), so that an install copied anywhere still finds
// its own library. The build sets it from the install folders.
#ifdef TOLLAM_INSTALLED_LIBRARY_DIR
inline constexpr const char* InstalledLibraryDir = TOLLAM_INSTALLED_LIBRARY_DIR;
#else
inline constexpr const char* InstalledLibraryDir = "../lib";
#endif

class LibraryBinder {
public:
    // Looks for the library in the given files, in order; a name without a
    // slash goes through the loader's library path.
    explicit LibraryBinder(std::vector<std::string> candidates = DefaultCandidates());
    LibraryBinder(LibraryBinder&& other) noexcept;
    LibraryBinder& operator=(LibraryBinder&& other) noexcept;
    LibraryBinder(const LibraryBinder&) = delete;
    LibraryBinder& operator=(const LibraryBinder&) = delete;
    // The library stays loaded: its windows and its state belong to the
    // process, as with a library linked at start.
    ~LibraryBinder() = default;

    // The library next to the program first, then in the library folder of
    // the install the program belongs to, then by plain name.
    static std::vector<std::string> DefaultCandidates();
    // The same for a program in the given folder.
    static std::vector<std::string> CandidatesFor(const std::string& programDir);

    // The export, loaded and looked up on first use; null when the library
    // or the export cannot be found, with the loader's text in Error().
    PackG5Fn PackG5();
    PackB5Fn PackB5();

    const std::string& Error() const { return error_; }

private:
    void* Symbol(const char* name);

    std::vector<std::string> candidates_;
    void* handle_ = nullptr;
    PackG5Fn packG5_ = nullptr;
    PackB5Fn packB5_ = nullptr;
    std::string error_;
};

}  // namespace tollam
