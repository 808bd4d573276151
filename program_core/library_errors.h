// The texts of the library's error codes. The library shows them only in its
// own message boxes, which this program never asks for, so it keeps a copy.
#pragma once

#include <cstdint>
#include <string>

namespace cqcut::program {

// The library's text of a code exactly as the library has it (code 11
// contains a carriage return), or nullptr for a code the library does not use.
const char* LibraryErrorText(std::int32_t code);

// "error CODE: TEXT" on one line: a carriage return in the text becomes a
// blank; an unknown code reads "unknown error".
std::string LibraryErrorMessage(std::int32_t code);

}  // namespace cqcut::program
