#include "reduce_layouts.h"

#include <CbcEventHandler.hpp>
#include <CbcModel.hpp>
#include <CbcStrategy.hpp>
#include <OsiClpSolverInterface.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <limits>

#include "column_generation.h"
#include "combine_layouts.h"
#include "dive.h"
#include "integer_master.h"
#include "knapsack.h"
#include "pattern_column.h"

namespace cqcut::patterns::detail {

namespace {

constexpr std::array<double, 7> Weights = {0, 1, 3, 10, 25, 50, 100};
constexpr std::size_t MostColumns = 4000;  // patterns in the reduction's master

std::int64_t Filled(const Model& m, const Pattern& p) {
    std::int64_t used = 0;
    for (const TypeCount& tc : p.counts) used += tc.count * PartSize(m, tc.type);
    return used;
}

std::int64_t Parts(const Pattern& p) {
    std::int64_t n = 0;
    for (const TypeCount& tc : p.counts) n += tc.count;
    return n;
}

// Patterns made to be used often (a sequential heuristic): on the demand
// left, for frequencies k from high to low, the fullest pattern whose parts
// are there k times over; taken k times when its waste is within `tolerance`
// of its stock, else the next k. Patterns of a few such plans enrich the pool.
void FrequentPatterns(const Model& m, double tolerance, unsigned seed, Clock::time_point deadline,
                      std::set<Pattern>& out) {
    std::vector<std::int64_t> left;
    for (const PartType& t : m.parts) left.push_back(t.demand);
    std::vector<int> stocksLeft = Quantities(m).upper;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> jitter(0.0, seed == 0 ? 0.0 : 0.02);
    Model capped = m;
    for (int guard = 0; guard < 100000 && Clock::now() < deadline; ++guard) {
        std::set<std::int64_t, std::greater<>> frequencies;
        for (const std::int64_t d : left)
            for (std::int64_t a = 1; a <= 3 && d / a > 0; ++a) frequencies.insert(d / a);
        if (frequencies.empty()) return;
        bool taken = false;
        for (const std::int64_t k : frequencies) {
            for (std::size_t i = 0; i < m.parts.size(); ++i) capped.parts[i].demand = left[i] / k;
            std::vector<double> values;
            for (const PartType& t : m.parts) values.push_back(static_cast<double>(t.length + m.task->sawGap) * (1.0 + jitter(random)));
            Pattern best;
            double bestWaste = 2.0;
            for (std::size_t s = 0; s < m.stocks.size(); ++s) {
                if (stocksLeft[s] <= 0) continue;
                const Priced priced = PriceStock(capped, static_cast<int>(s), values, deadline, 20000);
                if (priced.pattern.counts.empty()) continue;
                const double waste = 1.0 - static_cast<double>(Filled(m, priced.pattern)) /
                                               static_cast<double>(StockRoom(m, static_cast<int>(s)));
                if (waste < bestWaste) {
                    bestWaste = waste;
                    best = priced.pattern;
                }
            }
            const bool last = k == *frequencies.rbegin();
            if (best.counts.empty() || (bestWaste > tolerance && !last)) continue;
            const int n = static_cast<int>(std::min<std::int64_t>(k, stocksLeft[static_cast<std::size_t>(best.stock)]));
            if (n <= 0) continue;
            stocksLeft[static_cast<std::size_t>(best.stock)] -= n;
            for (const TypeCount& tc : best.counts) {
                std::int64_t& l = left[static_cast<std::size_t>(tc.type)];
                l = std::max<std::int64_t>(0, l - static_cast<std::int64_t>(n) * tc.count);
            }
            out.insert(best);
            taken = true;
            break;
        }
        if (!taken) return;
    }
}

// Stops Cbc at the deadline, when its plan reaches `target` (a proven
// least), or when its plan has not improved for `stall` seconds; `ended`
// says that it stopped for one of the last two. Cbc does not heed a stop at
// every event: its time limit is cut to the present as well.
class ReductionStop : public CbcEventHandler {
public:
    ReductionStop(Clock::time_point at, double target, double stall, bool& ended)
        : at_(at), target_(target), stall_(stall), since_(Clock::now()), ended_(&ended) {}
    CbcAction event(CbcEvent) override {
        const Clock::time_point now = Clock::now();
        if (now >= at_) return stop;
        if (model_ == nullptr || model_->bestSolution() == nullptr) return noAction;
        const double value = model_->getObjValue();
        if (value < best_ - 1e-9) {
            best_ = value;
            since_ = now;
        }
        if (value > target_ && Seconds(since_, now) <= stall_) return noAction;
        *ended_ = true;
        model_->setMaximumSeconds(model_->getCurrentSeconds());
        model_->sayEventHappened();
        return stop;
    }
    CbcEventHandler* clone() const override { return new ReductionStop(*this); }

private:
    Clock::time_point at_;
    double target_, stall_;
    Clock::time_point since_;
    double best_ = std::numeric_limits<double>::infinity();
    bool* ended_;
};

// A dive on the master's relaxation: the pattern with the most stocks gets
// them (rounded by `round`: 0 nearest, 1 up, 2 down, at least 1) and is
// used; again until every variable is whole. The solution, or empty.
std::vector<double> Dive(const OsiClpSolverInterface& root, int nP, int round, Clock::time_point deadline) {
    OsiClpSolverInterface lp(root);
    lp.messageHandler()->setLogLevel(0);
    lp.getModelPtr()->setLogLevel(0);
    std::vector<bool> fixed(static_cast<std::size_t>(nP), false);
    for (int step = 0; step < nP && Clock::now() < deadline; ++step) {
        lp.resolve();
        if (!lp.isProvenOptimal()) return {};
        const double* x = lp.getColSolution();
        int best = -1;
        bool whole = true;
        for (int j = 0; j < nP; ++j) {
            const double v = x[j];
            if (std::abs(v - std::nearbyint(v)) > 1e-6 || std::abs(x[nP + j] - std::nearbyint(x[nP + j])) > 1e-6)
                whole = false;
            if (!fixed[static_cast<std::size_t>(j)] && v > 1e-6 && (best < 0 || v > x[best])) best = j;
        }
        if (whole) return std::vector<double>(x, x + 2 * nP);
        if (best < 0) return {};
        const double v = x[best];
        double n = round == 1 ? std::ceil(v - 1e-6) : round == 2 ? std::floor(v + 1e-6) : std::nearbyint(v);
        n = std::min(std::max(n, 1.0), lp.getColUpper()[best]);
        lp.setColBounds(best, n, n);
        lp.setColBounds(nP + best, 1.0, 1.0);
        fixed[static_cast<std::size_t>(best)] = true;
    }
    return {};
}

}  // namespace

double ReduceWeight(int reduceLays) {
    return reduceLays >= 1 && reduceLays <= 6 ? Weights[static_cast<std::size_t>(reduceLays)] : 0.0;
}

int DistinctPatterns(const std::vector<Pattern>& patterns, const std::vector<int>& copies) {
    std::set<Pattern> used;
    for (std::size_t j = 0; j < patterns.size() && j < copies.size(); ++j)
        if (copies[j] > 0) used.insert(patterns[j]);
    return static_cast<int>(used.size());
}

namespace {

// The integer master with a set-up per used pattern (the recut), at the
// start's material at ReduceLays 1 and in the trade-off from 2 on.
Reduced MasterRecut(const Model& m, const std::vector<Pattern>& pool, const std::vector<Pattern>& start,
                    const std::vector<int>& startCopies, int reduceLays, Clock::time_point deadline) {
    Reduced r;
    const double w = ReduceWeight(reduceLays < 0 ? -reduceLays : reduceLays);
    const int pref = m.task->prefShort;
    if ((w <= 0.0 && pref == 0) || start.empty() || Clock::now() >= deadline) return r;
    // The fewest layouts at the start's material (with no preference to
    // break ties) end the search as soon as they meet the least possible.
    const Clock::time_point begin = Clock::now();
    const double least = reduceLays == 1 && pref == 0 ? LayoutsLowerBound(m) : -1.0;
    if (DistinctPatterns(start, startCopies) <= least) return r;
    if (reduceLays >= 2) {
        // The fewest layouts at the start's material first: the trade-off
        // starts from there and may give up material for fewer still.
        const Reduced least = ReduceLayouts(m, pool, start, startCopies, 1,
                                            After(Clock::now(), Seconds(Clock::now(), deadline) * 0.4));
        if (least.found) {
            Reduced traded = ReduceLayouts(m, pool, least.patterns, least.copies, -reduceLays, deadline);
            if (traded.found) return traded;
            Reduced kept = least;
            kept.timeLimitReached = kept.timeLimitReached || traded.timeLimitReached;
            return kept;
        }
    }
    if (reduceLays < 0) reduceLays = -reduceLays;  // the trade-off from a start already reduced
    // At ReduceLays 0 (with PrefShort alone) and 1 the material stays the start's.
    const bool atMaterial = reduceLays <= 1;
    // PrefShort as the library measures it: the stock length over the mean
    // length of the stocks, less 1, per stock; long stocks lose below 0 and
    // gain above. At ReduceLays 1 it only breaks ties between equal counts
    // of layouts.
    double meanLength = 0.0;
    for (const StockType& st : m.stocks) meanLength += static_cast<double>(st.length) / static_cast<double>(m.stocks.size());
    const double prefSign = pref < 0 ? 1.0 : pref > 0 ? -1.0 : 0.0;
    const int nT = static_cast<int>(m.parts.size()), nK = static_cast<int>(m.stocks.size());

    // The start plan's patterns as it uses them (merged), its material and waste.
    std::map<Pattern, int> startUse;
    for (std::size_t j = 0; j < start.size(); ++j)
        if (startCopies[j] > 0) startUse[start[j]] += startCopies[j];
    double material = 0.0, capacity = 0.0, filled = 0.0;
    std::int64_t parts = 0;
    for (const auto& [p, n] : startUse) {
        material += n * static_cast<double>(m.stocks[static_cast<std::size_t>(p.stock)].coefficient) / m.scale;
        capacity += n * static_cast<double>(StockRoom(m, p.stock));
        filled += n * static_cast<double>(Filled(m, p));
    }
    for (const PartType& t : m.parts) parts += t.demand;
    std::vector<std::int64_t> made(m.parts.size(), 0);
    for (const auto& [p, n] : startUse)
        for (const TypeCount& tc : p.counts) made[static_cast<std::size_t>(tc.type)] += static_cast<std::int64_t>(n) * tc.count;
    bool exact = true;
    for (std::size_t i = 0; i < m.parts.size(); ++i) exact = exact && made[i] == m.parts[i].demand;
    const double waste = capacity > 0 ? 1.0 - filled / capacity : 0.0;
    const double free = capacity - filled;

    // The columns: the start's, the pool's, and patterns made for frequent use.
    std::set<Pattern> columns;
    for (const auto& [p, n] : startUse) columns.insert(p);
    // At the start's material, when they are few: every pattern that such a
    // plan may use, so that the master is exact over all plans.
    if (atMaterial && exact) {
        std::vector<Pattern> all;
        std::vector<int> counts;
        for (const auto& [p, n] : startUse) {
            all.push_back(p);
            counts.push_back(n);
        }
        std::vector<Pattern> listed;
        if (ListPatterns(m, all, counts, MostColumns / 2, listed)) columns.insert(listed.begin(), listed.end());
    }
    // Dives that choose at random among the patterns used whole give plans
    // of other patterns, mostly at the same material; then patterns made for
    // frequent use.
    const Clock::time_point diving = After(Clock::now(), Seconds(Clock::now(), deadline) * 0.2);
    // Both stop early once a few rounds in a row bring few new patterns
    // (under 2 % of those at hand).
    constexpr int StallRounds = 4;
    const auto few = [&](std::size_t before) { return columns.size() < before + std::max<std::size_t>(1, before / 50); };
    int idle = 0;
    for (unsigned shuffle = 1; shuffle <= 64 && Clock::now() < diving && columns.size() < MostColumns / 2 &&
                               idle < StallRounds;
         ++shuffle) {
        const std::size_t before = columns.size();
        const Dived d = DivePlan(m, start, Quantities(m), diving, DiveStep::Careful, shuffle);
        if (d.found)
            for (std::size_t j = 0; j < d.patterns.size(); ++j)
                if (d.copies[j] > 0 && Fits(m, d.patterns[j])) columns.insert(d.patterns[j]);
        idle = few(before) ? idle + 1 : 0;
    }
    const Clock::time_point making = After(Clock::now(), Seconds(Clock::now(), deadline) * 0.15);
    unsigned seed = 0;
    constexpr std::array<double, 8> Factors = {0.0, 0.5, 1.0, 1.5, 2.0, 3.0, 1.0, 4.0};
    idle = 0;
    for (unsigned round = 0; round < 200 && Clock::now() < making && columns.size() < MostColumns / 2 && idle < StallRounds;
         ++round) {
        const std::size_t before = columns.size();
        FrequentPatterns(m, waste * Factors[round % Factors.size()] + 1e-9, seed++, making, columns);
        idle = few(before) ? idle + 1 : 0;
    }
    for (const Pattern& p : pool) {
        if (columns.size() >= MostColumns) break;
        if (Fits(m, p)) columns.insert(p);
    }
    const std::vector<Pattern> cols(columns.begin(), columns.end());
    const int nP = static_cast<int>(cols.size());

    // Variables: x_j (stocks cut with pattern j), then y_j (pattern j used).
    // Rows: demand per type, stocks per type, x_j - u_j y_j <= 0, and at
    // ReduceLays 1 the material of the start.
    const std::vector<int> quantity = Quantities(m).upper;
    std::vector<CoinBigIndex> colStart;
    std::vector<int> index;
    std::vector<double> value, colLo, colUp, obj;
    const int linkRow = nT + nK, materialRow = nT + nK + nP;
    const double setUp = material * w * 0.05 / std::max<double>(1.0, static_cast<double>(parts));
    std::vector<double> bound(static_cast<std::size_t>(nP), 0.0);
    for (int j = 0; j < nP; ++j) {
        const Pattern& p = cols[static_cast<std::size_t>(j)];
        // More than max_i ceil(d_i / a_ij) stocks only add surplus parts. At
        // ReduceLays 1 the surplus of the whole plan is within the start's
        // free length F, so also a_ij x_j (l_i + s) <= d_i (l_i + s) + F for
        // every type i on the pattern.
        double most = 0.0, tight = std::numeric_limits<double>::infinity();
        for (const TypeCount& tc : p.counts) {
            const PartType& t = m.parts[static_cast<std::size_t>(tc.type)];
            const double d = static_cast<double>(t.demand);
            most = std::max(most, std::ceil(d / tc.count));
            const double size = static_cast<double>(t.length + m.task->sawGap);
            tight = std::min(tight, std::floor((d * size + free) / (tc.count * size) + 1e-9));
        }
        if (atMaterial) most = std::min(most, tight);
        bound[static_cast<std::size_t>(j)] = std::min<double>(most, quantity[static_cast<std::size_t>(p.stock)]);
        const double c = static_cast<double>(m.stocks[static_cast<std::size_t>(p.stock)].coefficient) / m.scale;
        AppendPatternColumn(p, nT, colStart, index, value);
        index.push_back(linkRow + j);
        value.push_back(1.0);
        if (atMaterial) {
            index.push_back(materialRow);
            value.push_back(c);
        }
        colLo.push_back(0.0);
        colUp.push_back(bound[static_cast<std::size_t>(j)]);
        const double prefer = prefSign * (static_cast<double>(m.stocks[static_cast<std::size_t>(p.stock)].length) / meanLength - 1.0);
        obj.push_back(reduceLays == 0 ? prefer : reduceLays == 1 ? prefer * 1e-3 / std::max(1.0, material) : c);
    }
    for (int j = 0; j < nP; ++j) {
        const Pattern& p = cols[static_cast<std::size_t>(j)];
        colStart.push_back(static_cast<CoinBigIndex>(index.size()));
        index.push_back(linkRow + j);
        value.push_back(-bound[static_cast<std::size_t>(j)]);
        colLo.push_back(0.0);
        colUp.push_back(1.0);
        obj.push_back(reduceLays == 0 ? 0.0 : reduceLays == 1 ? 1.0 : setUp * static_cast<double>(Parts(p)));
    }
    colStart.push_back(static_cast<CoinBigIndex>(index.size()));
    std::vector<double> rowLo, rowUp;
    // Surplus parts would be dropped from some stocks of a layout, which
    // splits it in two: at the start's material the demand is met exactly
    // when the start meets it exactly.
    for (const PartType& t : m.parts) {
        rowLo.push_back(static_cast<double>(t.demand));
        rowUp.push_back(atMaterial && exact ? static_cast<double>(t.demand) : COIN_DBL_MAX);
    }
    for (const int q : quantity) {
        rowLo.push_back(-COIN_DBL_MAX);
        rowUp.push_back(q);
    }
    for (int j = 0; j < nP; ++j) {
        rowLo.push_back(-COIN_DBL_MAX);
        rowUp.push_back(0.0);
    }
    if (atMaterial) {
        rowLo.push_back(-COIN_DBL_MAX);
        rowUp.push_back(material + 1e-6);
    }
    const int nCols = 2 * nP;
    const int nRows = static_cast<int>(rowLo.size());
    if (Clock::now() >= deadline) return r;

    OsiClpSolverInterface solver;
    solver.messageHandler()->setLogLevel(0);
    solver.getModelPtr()->setLogLevel(0);
    solver.loadProblem(nCols, nRows, colStart.data(), index.data(), value.data(), colLo.data(), colUp.data(),
                       obj.data(), rowLo.data(), rowUp.data());
    for (int j = 0; j < nCols; ++j) solver.setInteger(j);
    solver.getModelPtr()->setMaximumWallSeconds(std::max(0.01, Seconds(Clock::now(), deadline)));
    solver.initialSolve();
    if (!solver.isProvenOptimal()) {
        r.timeLimitReached = Clock::now() >= deadline;
        return r;
    }
    // Dives give Cbc a first solution better than the start, where they find one.
    std::vector<double> dived;
    double divedValue = std::numeric_limits<double>::infinity();
    // At ReduceLays 1 without PrefShort the objective counts the layouts:
    // none fewer than the relaxation's value rounded up.
    double target = least >= 0.0 ? std::max(least, std::ceil(solver.getObjValue() - 1e-6)) + 0.5
                                 : -std::numeric_limits<double>::infinity();
    // The dives end once one meets that or brings no better plan than those before.
    for (int round = 0; round < 3 && Clock::now() < deadline && divedValue > target; ++round) {
        const std::vector<double> d = Dive(solver, nP, round, After(Clock::now(), Seconds(Clock::now(), deadline) * 0.3));
        if (d.empty()) continue;
        double v = 0.0;
        for (int j = 0; j < nCols; ++j) v += d[static_cast<std::size_t>(j)] * obj[static_cast<std::size_t>(j)];
        if (v >= divedValue) break;
        divedValue = v;
        dived = d;
    }
    CbcModel model(solver);
    model.setLogLevel(0);
    model.messageHandler()->setLogLevel(0);
    model.solver()->messageHandler()->setLogLevel(0);
    model.setUseElapsedTime(true);
    model.setMaximumSeconds(std::max(0.01, Seconds(Clock::now(), deadline)));
    // Cbc stops at the least number of layouts, or when its plan has not
    // improved for a tenth of the reduction's time (a quarter second at
    // least): by then further search seldom pays.
    bool ended = false;
    ReductionStop stop(deadline, target, std::max(0.25, 0.1 * Seconds(begin, deadline)), ended);
    model.passInEventHandler(&stop);
    CbcStrategyDefault strategy(1, 0, 0);
    strategy.setupPreProcessing(0);
    model.setStrategy(strategy);

    // The start plan as the first solution.
    std::vector<double> first(static_cast<std::size_t>(nCols), 0.0);
    double firstValue = 0.0;
    for (int j = 0; j < nP; ++j) {
        const auto it = startUse.find(cols[static_cast<std::size_t>(j)]);
        if (it == startUse.end()) continue;
        first[static_cast<std::size_t>(j)] = std::min<double>(it->second, bound[static_cast<std::size_t>(j)]);
        first[static_cast<std::size_t>(nP + j)] = 1.0;
        firstValue += first[static_cast<std::size_t>(j)] * obj[static_cast<std::size_t>(j)] + obj[static_cast<std::size_t>(nP + j)];
    }
    model.setBestSolution(first.data(), nCols, firstValue, true);
    if (!dived.empty() && divedValue < firstValue - 1e-9) model.setBestSolution(dived.data(), nCols, divedValue, true);
    model.branchAndBound();
    r.timeLimitReached = (!ended && model.isSecondsLimitReached()) || Clock::now() >= deadline;
    const double* x = model.bestSolution();
    if (x == nullptr) return r;
    for (int j = 0; j < nP; ++j) {
        const double v = std::nearbyint(x[j]);
        if (std::abs(v - x[j]) > 1e-6 || v < 0) return Reduced{false, {}, {}, r.timeLimitReached};
        if (v > 0) {
            r.patterns.push_back(cols[static_cast<std::size_t>(j)]);
            r.copies.push_back(static_cast<int>(v));
        }
    }
    r.found = !r.patterns.empty();
    return r;
}

}  // namespace

Reduced ReduceLayouts(const Model& m, const std::vector<Pattern>& pool, const std::vector<Pattern>& start,
                      const std::vector<int>& startCopies, int reduceLays, Clock::time_point deadline) {
    const Clock::time_point begin = Clock::now();
    if (reduceLays != 1 || m.credit > 0 || start.empty() || begin >= deadline)
        return MasterRecut(m, pool, start, startCopies, reduceLays, deadline);
    // At ReduceLays 1: combinations on the start, the master from their
    // plan, combinations again on the master's plan; each keeps the
    // material, and the master starts from the plan it is given.
    Reduced r;
    const double total = Seconds(begin, deadline);
    const Combined first = CombineLayouts(m, start, startCopies, After(begin, total * 0.25), false);
    r.found = true;
    r.patterns = first.patterns;
    r.copies = first.copies;
    if (first.atBound) return r;
    const Reduced master = MasterRecut(m, pool, first.patterns, first.copies, 1, After(begin, total * 0.75));
    if (master.found && DistinctPatterns(master.patterns, master.copies) <= DistinctPatterns(r.patterns, r.copies)) {
        r.patterns = master.patterns;
        r.copies = master.copies;
    }
    const Combined last = CombineLayouts(m, r.patterns, r.copies, deadline, true);
    r.patterns = last.patterns;
    r.copies = last.copies;
    r.timeLimitReached = !last.settled && !last.atBound && Clock::now() >= deadline;
    if (last.atBound) return r;
    // Time left: other plans of the same material and exactly the parts
    // (dives that choose at random), combined in turn; the one of the
    // fewest patterns stays.
    const auto measure = [&](const std::vector<Pattern>& ps, const std::vector<int>& cs, std::vector<std::int64_t>& made) {
        std::int64_t material = 0;
        made.assign(m.parts.size(), 0);
        for (std::size_t j = 0; j < ps.size(); ++j) {
            material += cs[j] * m.stocks[static_cast<std::size_t>(ps[j].stock)].coefficient;
            for (const TypeCount& tc : ps[j].counts)
                made[static_cast<std::size_t>(tc.type)] += static_cast<std::int64_t>(cs[j]) * tc.count;
        }
        return material;
    };
    std::vector<std::int64_t> made, demand;
    const std::int64_t material = measure(start, startCopies, demand);
    // They end, as the master does, when none has been better for a tenth
    // of the reduction's time (a quarter second at least).
    const double stall = std::max(0.25, 0.1 * total);
    Clock::time_point lastGain = Clock::now();
    bool stalled = false;
    for (unsigned shuffle = 1001; shuffle < 1401 && Clock::now() < deadline; ++shuffle) {
        if (Seconds(lastGain, Clock::now()) > stall) {
            stalled = true;
            break;
        }
        const Dived d = DivePlan(m, start, Quantities(m), deadline, DiveStep::Careful, shuffle);
        if (!d.found || measure(d.patterns, d.copies, made) > material || made != demand) continue;
        const Combined other = CombineLayouts(m, d.patterns, d.copies, deadline, false);
        if (DistinctPatterns(other.patterns, other.copies) < DistinctPatterns(r.patterns, r.copies)) {
            r.patterns = other.patterns;
            r.copies = other.copies;
            lastGain = Clock::now();
            if (other.atBound) break;
        }
    }
    r.timeLimitReached = r.timeLimitReached || (!stalled && Clock::now() >= deadline);
    return r;
}

}  // namespace cqcut::patterns::detail
