#include "dive.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "construct.h"

namespace cqcut::patterns::detail {

namespace {

// Where the time runs out in the middle of a dive: the parts still missing
// by best fit on the stocks left, a plan all the same.
Dived FinishByBestFit(const Model& rest, const std::vector<int>& left, Dived d) {
    std::vector<std::int64_t> demand;
    for (const PartType& t : rest.parts) demand.push_back(t.demand);
    const Constructed more = BestFitDecreasing(rest, demand, left);
    if (std::any_of(more.missing.begin(), more.missing.end(), [](std::int64_t n) { return n > 0; })) return d;
    d.patterns.insert(d.patterns.end(), more.patterns.begin(), more.patterns.end());
    d.copies.insert(d.copies.end(), more.copies.begin(), more.copies.end());
    d.found = true;
    return d;
}

}  // namespace

Dived DivePlan(const Model& m, const std::vector<Pattern>& seed, const StockLimits& limits,
               Clock::time_point deadline, DiveStep mode, unsigned shuffle, const Relaxation* first) {
    Dived d;
    std::mt19937 random(shuffle);
    // The residual task: the same stocks, the parts still missing.
    Model rest = m;
    StockLimits room{std::vector<int>(m.stocks.size(), 0), limits.upper};
    std::vector<Pattern> pool = seed;
    for (int step = 0; step < 1000; ++step) {
        if (std::all_of(rest.parts.begin(), rest.parts.end(), [](const PartType& t) { return t.demand == 0; })) {
            d.found = true;
            return d;
        }
        if (Clock::now() >= deadline) return FinishByBestFit(rest, room.upper, d);
        // Patterns clipped to what is still missing still fit.
        for (Pattern& p : pool) {
            for (TypeCount& tc : p.counts)
                tc.count = static_cast<int>(
                    std::min<std::int64_t>(tc.count, rest.parts[static_cast<std::size_t>(tc.type)].demand));
            std::erase_if(p.counts, [](const TypeCount& tc) { return tc.count == 0; });
        }
        std::erase_if(pool, [](const Pattern& p) { return p.counts.empty(); });
        const Clock::time_point stepStart = Clock::now();
        const Relaxation rel = step == 0 && first != nullptr ? *first : SolveRelaxation(rest, pool, deadline, room);
        if (!rel.decided || !rel.feasible || rel.x.empty())
            return Clock::now() >= deadline ? FinishByBestFit(rest, room.upper, d) : d;

        // Fix every pattern used at least once as often as it is used whole;
        // when none is, one copy of the most used.
        std::vector<std::pair<std::size_t, int>> fix;
        std::size_t most = 0;
        for (std::size_t j = 0; j < rel.x.size(); ++j) {
            if (rel.x[j] > rel.x[most]) most = j;
            const int whole = static_cast<int>(std::floor(rel.x[j] + 1e-6));
            if (whole >= 1) fix.emplace_back(j, whole);
        }
        if (mode == DiveStep::Careful && !fix.empty()) {
            const std::size_t pick = shuffle == 0 ? 0 : random() % fix.size();
            const auto chosen = shuffle == 0 ? std::make_pair(most, static_cast<int>(std::floor(rel.x[most] + 1e-6)))
                                             : fix[pick];
            fix.assign(1, chosen);
        }
        // None is used whole, and a step a pattern would not end in time:
        // one copy of each used at least half, the most used first, while
        // the parts still missing hold it.
        const double used = static_cast<double>(
            std::count_if(rel.x.begin(), rel.x.end(), [](double v) { return v > 1e-9; }));
        const bool hurry = used * Seconds(stepStart, Clock::now()) > Seconds(Clock::now(), deadline);
        if (fix.empty() && mode == DiveStep::Quick && hurry) {
            std::vector<std::size_t> order;
            for (std::size_t j = 0; j < rel.x.size(); ++j)
                if (rel.x[j] >= 0.5) order.push_back(j);
            std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return rel.x[a] > rel.x[b]; });
            std::vector<std::int64_t> missing;
            for (const PartType& t : rest.parts) missing.push_back(t.demand);
            for (const std::size_t j : order) {
                const Pattern& p = rel.patterns[j];
                const bool holds = std::all_of(p.counts.begin(), p.counts.end(), [&](const TypeCount& tc) {
                    return missing[static_cast<std::size_t>(tc.type)] >= tc.count;
                });
                if (!holds) continue;
                for (const TypeCount& tc : p.counts) missing[static_cast<std::size_t>(tc.type)] -= tc.count;
                fix.emplace_back(j, 1);
            }
        }
        if (fix.empty()) {
            if (!(rel.x[most] > 1e-9)) return d;
            fix.emplace_back(most, 1);
        }
        for (const auto& [j, wanted] : fix) {
            const Pattern& p = rel.patterns[j];
            int& up = room.upper[static_cast<std::size_t>(p.stock)];
            const int n = std::min(wanted, up);
            if (n <= 0) continue;
            up -= n;
            d.patterns.push_back(p);
            d.copies.push_back(n);
            for (const TypeCount& tc : p.counts) {
                std::int64_t& demand = rest.parts[static_cast<std::size_t>(tc.type)].demand;
                demand = std::max<std::int64_t>(0, demand - static_cast<std::int64_t>(n) * tc.count);
            }
        }
        pool = rel.patterns;
    }
    return d;
}

}  // namespace cqcut::patterns::detail
