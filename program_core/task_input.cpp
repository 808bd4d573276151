#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "exit_codes.h"
#include "task.h"

namespace cqcut::program {

std::string ReadInput(const std::string& path) {
    if (path == "-") {
        std::ostringstream all;
        all << std::cin.rdbuf();
        if (std::cin.bad()) throw ProgramError(ExitInvalid, "-: cannot read standard input");
        return all.str();
    }
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) throw ProgramError(ExitInvalid, path + ": is a folder, not a task file");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ProgramError(ExitInvalid, path + ": cannot open (" + std::strerror(errno) + ")");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw ProgramError(ExitInvalid, path + ": cannot read (" + std::strerror(errno) + ")");
    return text;
}

}  // namespace cqcut::program
