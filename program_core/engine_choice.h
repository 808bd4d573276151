// Which engine solves a task: the shared library for what its fixed arrays
// hold, the pattern engine for everything larger. Both give a TaskResult in
// the task's own numbering.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "plan_quality.h"
#include "result.h"
#include "task.h"

namespace cqcut::program {

enum class Engine { Auto, Library, Patterns };

// "auto", "library", "patterns"; nullopt for anything else.
std::optional<Engine> ParseEngine(const std::string& name);
const char* EngineName(Engine engine);

// Time the pattern engine takes by default.
inline constexpr double DefaultEngineSeconds = 5.0;

struct EngineOptions {
    Engine engine = Engine::Auto;
    double seconds = DefaultEngineSeconds;  // the pattern engine's time limit
    QualityOptions quality;                 // --bound, --exact
};

// Checks the task's size, then solves it:
// - No plan uses more stocks than there are parts, so each stock entry is
//   offered with at most as many stocks as the task has parts; the stocks
//   keep their numbers of the task as given.
// - Auto: the library when the task then fits its capacities, else the
//   pattern engine. Library: the library's capacity errors for a task too
//   large. Patterns: the pattern engine for any task.
// Throws ProgramError as SolveTask does; a task without parts or stocks, or
// with more than MaxTaskParts parts, is invalid.
TaskResult Solve(const Task& task, const EngineOptions& options);

// Whether the task (its stocks capped as above) fits the library's arrays.
bool FitsLibrary(const Task& task);

// The task with every stock entry's quantity capped at the number of parts.
Task CapStocks(const Task& task);

}  // namespace cqcut::program
