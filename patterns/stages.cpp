#include "stages.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "construct.h"
#include "dive.h"
#include "integer_master.h"
#include "perfect.h"
#include "repack.h"
#include "stock_counts.h"

namespace cqcut::patterns::detail {

namespace {

constexpr std::size_t MasterColumns = 5000;  // of a larger pool, the integer master gets this many
constexpr double RepackShare = 0.3;          // of the time left after the dives, before the stock counts
constexpr long RepackPatience = 300;         // repacks without a new least waiting length before it gives up
constexpr std::size_t DiveFromRelaxationTypes = 300;  // part types from which the first dive starts from the relaxation
constexpr double DiveShare = 0.25;           // of the time left, for each of the two dives
constexpr double ManyTypesDiveShare = 0.75;  // for the quick one from DiveFromRelaxationTypes part types on
constexpr double OneAboveDiveShare = 0.0625;  // for each where only a plan of full stocks is better
constexpr double CountsShare = 0.7;          // of the time left after the repacking, for the stock counts
// Where the parts fill the bound's stocks exactly: the stock counts, which
// soon prove when no plan fills them, have less; the search for a plan of
// full stocks most of the rest.
constexpr double PerfectCountsShare = 0.1;
constexpr double PerfectShare = 0.85;
// Over several stock kinds, the stock counts come before the careful dive
// where the time left holds this many quick dives.
constexpr double CountsFirstRoom = 10.0;

// The relaxation's patterns as often as its solution uses them whole, and
// the parts still missing by best fit on the stocks left: a plan within
// about one stock per part type of the relaxation, at the cost of one pass.
void RoundDownAndFill(const Model& m, const Relaxation& rel, PlanKeeper& keeper) {
    std::vector<std::int64_t> demand;
    for (const PartType& t : m.parts) demand.push_back(t.demand);
    std::vector<int> quantity = Quantities(m).upper;
    std::vector<Pattern> patterns;
    std::vector<int> copies;
    for (std::size_t j = 0; j < rel.x.size() && j < rel.patterns.size(); ++j) {
        const Pattern& p = rel.patterns[j];
        int& left = quantity[static_cast<std::size_t>(p.stock)];
        const int n = static_cast<int>(std::min<double>(std::floor(rel.x[j] + 1e-6), left));
        if (n <= 0) continue;
        left -= n;
        patterns.push_back(p);
        copies.push_back(n);
        for (const TypeCount& tc : p.counts) {
            std::int64_t& d = demand[static_cast<std::size_t>(tc.type)];
            d = std::max<std::int64_t>(0, d - static_cast<std::int64_t>(n) * tc.count);
        }
    }
    Constructed rest = BestFitDecreasing(m, demand, quantity);
    patterns.insert(patterns.end(), rest.patterns.begin(), rest.patterns.end());
    copies.insert(copies.end(), rest.copies.begin(), rest.copies.end());
    keeper.Offer(patterns, copies);
}

}  // namespace

std::int64_t BoundStocks(const Model& m, const Bound& bound) {
    if (!bound.available || m.stocks.size() != 1) return 0;
    const std::int64_t coefficient = m.stocks[0].coefficient;
    if (coefficient <= 0) return 0;
    return (bound.value + coefficient - 1) / coefficient;
}

bool Proven(const PlanKeeper& keeper, const Bound& bound) {
    return bound.available && keeper.Unplaced() == 0 && keeper.Objective() <= bound.value;
}

RepackTry RepackTowardsBound(const Model& m, PlanKeeper& keeper, const Bound& bound, Clock::time_point deadline,
                             unsigned seed, long patience, RepackTry skip) {
    if (!bound.available || !RepackApplies(m)) return {};
    const std::int64_t coefficient = m.stocks[0].coefficient;
    if (coefficient <= 0) return {};
    const std::int64_t least = BoundStocks(m, bound);
    while (keeper.Unplaced() == 0 && !Proven(keeper, bound) && Clock::now() < deadline) {
        const std::int64_t target = std::max(least, keeper.Objective() / coefficient - 1);
        if (target * coefficient >= keeper.Objective()) return {};
        if (target == skip.stocks && keeper.Objective() == skip.objective) return skip;
        std::vector<Pattern> best;
        std::vector<int> copies;
        keeper.Best(best, copies);
        const Repacked r = RepackToStocks(m, best, copies, target, deadline, seed, patience);
        if (!r.found) return {target, keeper.Objective()};
        keeper.Offer(r.patterns, r.copies);
    }
    return {};
}

bool ImproveFromRelaxation(const Model& m, const Relaxation& rel, PlanKeeper& keeper, Bound& bound,
                           Clock::time_point deadline, std::string& note, bool untilDeadline, RepackTry repacked) {
    std::vector<Pattern> pool = rel.patterns;
    if (rel.feasible) {
        if (!rel.x.empty()) {
            RoundDownAndFill(m, rel, keeper);
            if (Proven(keeper, bound)) return false;
        }

        // A quick plan by diving; with hundreds of lengths from the
        // relaxation's solution (solving it again costs seconds there; with
        // fewer, the dive's own solution is often the better start). With
        // hundreds of lengths the stages after it seldom better its plan,
        // and on a busy machine its steps take seconds: it has most of the
        // time left there, a quarter elsewhere. Where the parts fill the
        // bound's stocks exactly, the search for a plan of full stocks needs
        // the time: a quarter, and a sixteenth once the plan has just one
        // stock more (only a plan of full stocks is better then).
        const bool many = m.parts.size() >= DiveFromRelaxationTypes;
        const std::int64_t least = BoundStocks(m, bound);
        const bool fullStocks = PerfectApplies(m, least);
        const bool oneAbove = keeper.Unplaced() == 0 && fullStocks && m.stocks[0].coefficient > 0 &&
                              keeper.Objective() <= (least + 1) * m.stocks[0].coefficient;
        const double quickShare = oneAbove ? OneAboveDiveShare : many && !fullStocks ? ManyTypesDiveShare : DiveShare;
        const Clock::time_point diveStart = Clock::now();
        const Dived dived = DivePlan(m, pool, Quantities(m), After(Clock::now(), Seconds(Clock::now(), deadline) * quickShare),
                                     DiveStep::Quick, 0, many ? &rel : nullptr);
        const double diveSeconds = Seconds(diveStart, Clock::now());
        if (dived.found) keeper.Offer(dived.patterns, dived.copies);
        if (Proven(keeper, bound)) return false;
        const auto carefulDive = [&](double share) {
            const Dived careful = DivePlan(m, pool, Quantities(m),
                                           After(Clock::now(), Seconds(Clock::now(), deadline) * share), DiveStep::Careful);
            if (careful.found) keeper.Offer(careful.patterns, careful.copies);
        };
        // The careful dive, slow, seldom helps over several stock kinds
        // where the stock counts are searched: the counts near the
        // relaxation's find the plans at the bound sooner there. It comes
        // after them where they find no plan; first where the time left is
        // short for the counts (within CountsFirstRoom quick dives).
        const bool countsFirst = m.stocks.size() >= 2 && StockCountsApply(m) &&
                                 Seconds(Clock::now(), deadline) >= CountsFirstRoom * diveSeconds;
        if (!countsFirst) carefulDive(oneAbove ? OneAboveDiveShare : DiveShare);
        if (Proven(keeper, bound)) return false;
        RepackTowardsBound(m, keeper, bound, After(Clock::now(), Seconds(Clock::now(), deadline) * RepackShare), 2,
                           RepackPatience, repacked);
        if (Proven(keeper, bound)) return false;

        // Branch and price over the stock counts: a stronger bound, and the
        // plans that meet it. Most of the time is for this; what it leaves
        // goes to the integer master below.
        const std::int64_t upper = keeper.Unplaced() > 0 ? BeyondAnyPlan(m) : keeper.Objective();  // any complete plan is better
        const bool perfect = keeper.Unplaced() == 0 && fullStocks;  // the bound is the same as before the dives
        const CountSearch counts = SearchStockCounts(
            m, pool, rel, upper, After(Clock::now(), Seconds(Clock::now(), deadline) * (perfect ? PerfectCountsShare : CountsShare)));
        if (counts.found) keeper.Offer(counts.patterns, counts.copies);
        RaiseBound(m, counts, bound);
        if (Proven(keeper, bound)) return false;
        if (!counts.stopped.empty()) note = "the search over stock counts stopped: " + counts.stopped;
        // Where the counts found no plan, the careful dive left out above.
        if (countsFirst && !counts.found && Clock::now() < deadline) {
            carefulDive(0.5);
            if (Proven(keeper, bound)) return false;
        }
        // The bound still asks for full stocks (the counts did not raise it).
        const std::int64_t stocks = BoundStocks(m, bound);
        if (perfect && PerfectApplies(m, stocks)) {
            const Repacked full =
                PerfectToStocks(m, stocks, After(Clock::now(), Seconds(Clock::now(), deadline) * PerfectShare), 3);
            if (full.found) keeper.Offer(full.patterns, full.copies);
            if (Proven(keeper, bound)) return false;
        }
    }

    // Price and branch: the integer master over the generated patterns, from
    // the best plan so far (with the parts left out when not all can be placed).
    // Of a large pool, the patterns that the relaxation uses come first.
    if (pool.size() > MasterColumns) {
        std::vector<Pattern> columns;
        for (std::size_t j = 0; j < rel.x.size() && j < rel.patterns.size(); ++j)
            if (rel.x[j] > 1e-9) columns.push_back(rel.patterns[j]);
        for (std::size_t j = 0; j < pool.size() && columns.size() < MasterColumns; ++j) columns.push_back(pool[j]);
        std::sort(columns.begin(), columns.end());
        columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
        pool = std::move(columns);
    }
    std::map<Pattern, int> index;
    for (std::size_t j = 0; j < pool.size(); ++j) index.emplace(pool[j], static_cast<int>(j));
    MasterRequest q;
    q.patterns = &pool;
    q.quantities = Quantities(m).upper;
    q.withMissing = !rel.feasible || keeper.Unplaced() > 0;
    q.startCopies.assign(pool.size(), 0);
    for (const PartType& t : m.parts) q.startMissing.push_back(t.demand);
    std::vector<Pattern> best;
    std::vector<int> copies;
    keeper.Best(best, copies);
    for (std::size_t b = 0; b < best.size(); ++b) {
        auto it = index.find(best[b]);
        if (it == index.end()) {
            // A pattern of a plan found elsewhere that the pool does not hold.
            it = index.emplace(best[b], static_cast<int>(pool.size())).first;
            pool.push_back(best[b]);
            q.startCopies.push_back(0);
        }
        q.startCopies[static_cast<std::size_t>(it->second)] += copies[b];
        for (const TypeCount& tc : best[b].counts)
            q.startMissing[static_cast<std::size_t>(tc.type)] -= static_cast<std::int64_t>(copies[b]) * tc.count;
    }
    for (std::int64_t& missing : q.startMissing) missing = std::max<std::int64_t>(0, missing);
    q.seconds = Seconds(Clock::now(), deadline);
    if (q.seconds <= 0.0) return true;
    const MasterSolution sol = SolveMaster(m, q);
    if (sol.found) keeper.Offer(pool, sol.copies);
    if (!untilDeadline || !rel.feasible) return sol.timeLimitReached;

    // Where the relaxation has many equally good solutions (parts that fill
    // stocks exactly in many ways), dives that differ may meet the bound.
    for (unsigned shuffle = 1; !Proven(keeper, bound) && Clock::now() < deadline; ++shuffle) {
        const Dived again = DivePlan(m, pool, Quantities(m), deadline, DiveStep::Careful, shuffle);
        if (again.found) keeper.Offer(again.patterns, again.copies);
    }
    return !Proven(keeper, bound);
}

}  // namespace cqcut::patterns::detail
