// An engine plan judged without the module's own rule: every layout's stock
// is cut part by part, longest first, as the library places parts (free
// length L + s - e, each part takes l + s; while no part of at least the grip
// zone is on the stock, a shorter part needs g + s more beyond itself), and
// the counts are added up from the layouts. Shared by the engine tests, with
// the small task builders that the quality tests use too.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine.h"

namespace cqcut::patterns::testing {

// A task of these stock and part kinds, everything else at its default.
inline Task Make(std::vector<StockKind> stocks, std::vector<PartKind> parts) {
    Task t;
    t.stocks = std::move(stocks);
    t.parts = std::move(parts);
    return t;
}

// One stock kind of `stock` (`quantity` of them) and `types` part kinds of
// different lengths in lo..hi, 1 to `most` of each.
inline Task DistinctLengths(std::mt19937& rng, int types, std::int32_t lo, std::int32_t hi, int most, std::int32_t stock,
                            std::int32_t quantity) {
    Task t;
    t.stocks = {{stock, 0, quantity}};
    std::vector<std::int32_t> lengths;
    while (static_cast<int>(t.parts.size()) < types) {
        const auto l = static_cast<std::int32_t>(lo + rng() % static_cast<unsigned>(hi - lo + 1));
        if (std::find(lengths.begin(), lengths.end(), l) != lengths.end()) continue;
        lengths.push_back(l);
        t.parts.push_back({l, static_cast<std::int32_t>(1 + rng() % static_cast<unsigned>(most))});
    }
    return t;
}

// A copy of the task with one change.
inline Task With(Task t, void (*change)(Task&)) {
    change(t);
    return t;
}

inline bool CutsPartByPart(const Task& t, std::int64_t stock, std::vector<std::pair<std::int64_t, std::int64_t>> parts) {
    std::sort(parts.begin(), parts.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::int64_t pieces = 0;
    std::set<std::int64_t> lengths;
    for (const auto& [l, n] : parts) {
        pieces += n;
        lengths.insert(l);
    }
    if (t.maxPieces > 0 && pieces > t.maxPieces) return false;
    if (t.diffPieces > 0 && static_cast<std::int64_t>(lengths.size()) > t.diffPieces) return false;
    const std::int64_t s = t.sawGap, g = t.gripZone;
    std::int64_t free = stock + s - t.endGap;
    std::int64_t reserve = g > 0 ? g + s : 0;
    for (const auto& [l, n] : parts) {
        if (l >= g) reserve = 0;  // a long part lifts the zone for good
        // n parts of l + s each, with the zone beyond them.
        if (n > 0 && (free - reserve) / (l + s) < n) return false;
        free -= n * (l + s);
    }
    return true;
}

// Empty when the result is a valid plan with consistent figures and merged
// layouts; otherwise the first fault.
inline std::string ExpandAndCheck(const Task& t, const LargeResult& r) {
    std::vector<std::int64_t> stocksUsed(t.stocks.size(), 0), placed(t.parts.size(), 0);
    std::int64_t objective = 0, stocks = 0, reusableWaste = 0;
    std::set<std::pair<int, std::vector<std::pair<int, int>>>> seen;
    for (const LayoutUse& l : r.layouts) {
        if (l.stockKind < 0 || l.stockKind >= static_cast<int>(t.stocks.size()) || l.count < 1) return "bad layout";
        if (!seen.insert({l.stockKind, l.parts}).second) return "two layouts alike, not merged";
        const StockKind& stock = t.stocks[static_cast<std::size_t>(l.stockKind)];
        std::vector<std::pair<std::int64_t, std::int64_t>> parts;
        std::int64_t previous = -1;
        for (const auto& [kind, n] : l.parts) {
            if (kind < 0 || kind >= static_cast<int>(t.parts.size()) || n < 1) return "bad part entry";
            const std::int64_t length = t.parts[static_cast<std::size_t>(kind)].length;
            if (previous >= 0 && length > previous) return "parts not longest first";
            previous = length;
            parts.emplace_back(length, n);
            placed[static_cast<std::size_t>(kind)] += l.count * n;
        }
        if (parts.empty()) return "a layout without parts";
        if (!CutsPartByPart(t, stock.length, parts)) return "a layout does not fit its stock";
        stocksUsed[static_cast<std::size_t>(l.stockKind)] += l.count;
        objective += l.count * (t.objective == Objective::Cost ? stock.cost : stock.length);
        std::int64_t lengths = 0, pieces = 0;
        for (const auto& [length, n] : parts) {
            lengths += length * n;
            pieces += n;
        }
        // A remnant (waste less a saw gap per part) of at least ReusLength
        // is reusable and credited with the length objective.
        const std::int64_t net = stock.length - lengths - pieces * t.sawGap;
        if (t.reusLength > 0 && net >= t.reusLength) reusableWaste += l.count * net;
        stocks += l.count;
    }
    if (t.objective == Objective::Length && t.reusLength > 0)
        objective -= reusableWaste * std::min(t.reusAbility, 100) / 100;
    for (std::size_t k = 0; k < t.stocks.size(); ++k)
        if (stocksUsed[k] > t.stocks[k].quantity) return "stock kind " + std::to_string(k) + " overused";
    if (r.unplaced.size() != t.parts.size()) return "unplaced has the wrong size";
    for (std::size_t k = 0; k < t.parts.size(); ++k) {
        if (placed[k] > t.parts[k].quantity) return "part kind " + std::to_string(k) + " placed too often";
        if (r.unplaced[k] != t.parts[k].quantity - placed[k]) return "unplaced of kind " + std::to_string(k);
    }
    if (objective != r.objective) return "objective";
    if (stocks != r.stocksUsed) return "stocksUsed";
    return {};
}

inline std::int64_t TotalUnplaced(const LargeResult& r) {
    std::int64_t n = 0;
    for (const std::int64_t u : r.unplaced) n += u;
    return n;
}

}  // namespace cqcut::patterns::testing
