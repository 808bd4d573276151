/*
 * Writes text to standard error, with carriage returns as newlines, and flushes it at once.
 */
#include "progress/box_stderr.h"

#include <cstdio>

namespace cqcut {

void WriteBoxToStderr(const std::string& text) {
    std::string lines = text;
    for (char& c : lines)
        if (c == '\r') c = '\n';
    std::fprintf(stderr, "%s\n", lines.c_str());
    std::fflush(stderr);
}

}  // namespace cqcut
