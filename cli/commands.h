// The subcommands behind the command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "format.h"
#include "library_call.h"

namespace cqcut::cli {

struct OutputOptions {
    Format format = Format::Text;
    std::string svg;  // empty: no diagram
    bool strict = false;
};

struct SolveOptions {
    std::vector<std::string> tasks;
    std::string stocksCsv, partsCsv;
    std::vector<std::string> sets;
    int jobs = 1;
    OutputOptions output;
};

struct ScanOptions {
    std::string task;
    std::string sizes, costs;  // MAX:STEP:MIN
    std::vector<std::string> sets;
    OutputOptions output;
};

// Each returns the exit status.
int RunSolve(const SolveOptions& options);
int RunScan(const ScanOptions& options);
int RunVersion();

// "MAX:STEP:MIN"; throws CliError (ExitInvalid) naming the option.
ScanRange ParseRange(const std::string& option, const std::string& text);

}  // namespace cqcut::cli
