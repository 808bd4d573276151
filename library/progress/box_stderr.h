// Box texts of a host without windows go to standard error, one line per
// line of the box, so that a console integrator still sees them.
#pragma once

#include <string>

namespace cqcut {

void WriteBoxToStderr(const std::string& text);

}  // namespace cqcut
