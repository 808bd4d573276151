// The task in the form that the relaxation and the integer master work on:
// part types by distinct length (only parts that fit some stock), stock types
// by kind (only kinds with stocks that can hold a part), and patterns.
// Internal to the quality module.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "task.h"

namespace cqcut::patterns::detail {

using Clock = std::chrono::steady_clock;

struct PartType {
    std::int64_t length = 0;
    int demand = 0;
    std::vector<int> items;  // part items of this length, in item order
};

struct StockType {
    int kind = 0;                   // index into Task::stocks
    std::int64_t length = 0;
    std::int64_t coefficient = 0;   // length or cost, by the objective
    int quantity = 0;
    std::vector<int> items;         // stock items of this kind, in item order
};

// A cutting pattern: how many parts of each type go on one stock of a type.
struct Pattern {
    int stock = 0;
    std::vector<int> counts;  // one per part type
    bool operator==(const Pattern&) const = default;
};

struct Model {
    const Task* task = nullptr;
    std::vector<PartType> parts;    // longest first
    std::vector<StockType> stocks;  // in kind order
    std::vector<int> unplaceable;   // part items that fit no stock
    // Greatest common divisor of the stock coefficients (0 when all are 0):
    // every plan's objective is a multiple of it.
    std::int64_t divisor = 0;
    // The relaxation and the master use coefficient / scale; with scale =
    // divisor, their objective coefficients are whole numbers.
    double scale = 1.0;
    // Cost of one part left out in the masters (model units): more than all
    // stocks together, so that placing more parts always wins.
    double missingCost = 1.0;
};

Model BuildModel(const Task& task);

// Whether the pattern fits its stock (gaps, grip zone, MaxPieces, DiffPieces)
// and asks for no more parts of a type than the task has.
bool Fits(const Model& model, const Pattern& pattern);

// The patterns of a plan's used stocks, one per used stock item (unplaceable
// parts cannot be on a stock of a valid plan). Parts of a length that is not
// a type are ignored.
std::vector<Pattern> PlanPatterns(const Model& model, const Plan& plan);

double Seconds(Clock::time_point from, Clock::time_point to);

}  // namespace cqcut::patterns::detail
