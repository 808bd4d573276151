// Price and branch: the integer master over the patterns that column
// generation produced, solved by Cbc with the start plan as its first
// solution, and the result mapped back to stock and part items.
#include <CbcModel.hpp>
#include <CbcStrategy.hpp>
#include <CoinPackedMatrix.hpp>
#include <OsiClpSolverInterface.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "column_generation.h"
#include "model.h"
#include "quality.h"

namespace cqcut::quality {

namespace {

using namespace detail;

Clock::time_point After(Clock::time_point t, double seconds) {
    return t + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::max(0.0, seconds)));
}

// StockBundle and DiffStocks change which plans the library accepts in ways
// the master does not model. DiffStocks only limits when it is below the
// number of different stocks (length and cost).
std::string NotModelled(const Task& task) {
    if (task.stockBundle >= 2) return "StockBundle is not modelled; the start plan stands";
    std::set<std::pair<std::int32_t, std::int32_t>> kinds;
    for (const StockKind& s : task.stocks)
        if (s.quantity > 0) kinds.insert({s.length, s.cost});
    if (task.diffStocks > 0 && task.diffStocks < static_cast<std::int32_t>(kinds.size()))
        return "DiffStocks is not modelled; the start plan stands";
    return {};
}

bool Better(int unplaced, std::int64_t objective, int thanUnplaced, std::int64_t thanObjective) {
    return unplaced < thanUnplaced || (unplaced == thanUnplaced && objective < thanObjective);
}

// A plan from pattern counts: the patterns of a stock type take its stock
// items in order; each pattern takes the next part items of its types,
// dropping what is beyond the demand. Empty when the counts exceed a stock
// type's quantity.
bool BuildPlan(const Model& m, const std::vector<Pattern>& patterns, const std::vector<int>& copies, int nParts,
               Plan& plan) {
    plan.partStock.assign(static_cast<std::size_t>(nParts), 0);
    std::vector<std::size_t> nextStock(m.stocks.size(), 0), nextPart(m.parts.size(), 0);
    for (std::size_t j = 0; j < patterns.size(); ++j) {
        const Pattern& p = patterns[j];
        const StockType& st = m.stocks[static_cast<std::size_t>(p.stock)];
        for (int c = 0; c < copies[j]; ++c) {
            std::size_t& ns = nextStock[static_cast<std::size_t>(p.stock)];
            if (ns >= st.items.size()) return false;
            const int stockItem = st.items[ns++];
            for (std::size_t i = 0; i < m.parts.size(); ++i)
                for (int n = 0; n < p.counts[i] && nextPart[i] < m.parts[i].items.size(); ++n)
                    plan.partStock[static_cast<std::size_t>(m.parts[i].items[nextPart[i]++]) - 1] = stockItem;
        }
    }
    return true;
}

struct MasterSolution {
    std::vector<int> copies;  // per pattern
    bool found = false;
    bool timeLimitReached = false;
};

// The integer master: x_p integer copies of pattern p, and, when `withMissing`,
// integer counts u_i of parts of type i left out, each dearer than all stocks
// together, so that fewer missing parts always win.
MasterSolution SolveMaster(const Model& m, const std::vector<Pattern>& patterns, bool withMissing,
                           const std::vector<int>& startCopies, const std::vector<int>& startMissing,
                           double seconds) {
    const int nT = static_cast<int>(m.parts.size()), nK = static_cast<int>(m.stocks.size());
    const int nP = static_cast<int>(patterns.size());
    const double missingCost = m.missingCost;

    CoinPackedMatrix matrix(true, 0, 0);
    matrix.setDimensions(nT + nK, 0);
    std::vector<double> colLo, colUp, obj;
    for (const Pattern& p : patterns) {
        std::vector<int> rows;
        std::vector<double> elements;
        for (int i = 0; i < nT; ++i)
            if (p.counts[static_cast<std::size_t>(i)] > 0) {
                rows.push_back(i);
                elements.push_back(p.counts[static_cast<std::size_t>(i)]);
            }
        rows.push_back(nT + p.stock);
        elements.push_back(1.0);
        matrix.appendCol(static_cast<int>(rows.size()), rows.data(), elements.data());
        colLo.push_back(0.0);
        colUp.push_back(m.stocks[static_cast<std::size_t>(p.stock)].quantity);
        obj.push_back(static_cast<double>(m.stocks[static_cast<std::size_t>(p.stock)].coefficient) / m.scale);
    }
    if (withMissing)
        for (int i = 0; i < nT; ++i) {
            const int row = i;
            const double one = 1.0;
            matrix.appendCol(1, &row, &one);
            colLo.push_back(0.0);
            colUp.push_back(m.parts[static_cast<std::size_t>(i)].demand);
            obj.push_back(missingCost);
        }
    std::vector<double> rowLo, rowUp;
    for (const PartType& t : m.parts) {
        rowLo.push_back(t.demand);
        rowUp.push_back(COIN_DBL_MAX);
    }
    for (const StockType& s : m.stocks) {
        rowLo.push_back(-COIN_DBL_MAX);
        rowUp.push_back(s.quantity);
    }

    OsiClpSolverInterface solver;
    solver.messageHandler()->setLogLevel(0);
    solver.getModelPtr()->setLogLevel(0);
    solver.loadProblem(matrix, colLo.data(), colUp.data(), obj.data(), rowLo.data(), rowUp.data());
    const int nCols = static_cast<int>(obj.size());
    for (int j = 0; j < nCols; ++j) solver.setInteger(j);

    CbcModel model(solver);
    model.setLogLevel(0);
    model.messageHandler()->setLogLevel(0);
    model.solver()->messageHandler()->setLogLevel(0);
    model.setUseElapsedTime(true);
    model.setMaximumSeconds(std::max(0.01, seconds));
    model.setNumberThreads(0);
    CbcStrategyDefault strategy(1, 5, 5);
    strategy.setupPreProcessing(0);  // keeps the columns, so the start solution stays valid
    model.setStrategy(strategy);

    std::vector<double> start(static_cast<std::size_t>(nCols), 0.0);
    double startObjective = 0.0;
    bool haveStart = true;
    for (int j = 0; j < nP; ++j) {
        start[static_cast<std::size_t>(j)] = startCopies[static_cast<std::size_t>(j)];
        startObjective += startCopies[static_cast<std::size_t>(j)] * obj[static_cast<std::size_t>(j)];
    }
    for (int i = 0; i < nT; ++i) {
        const int missing = startMissing[static_cast<std::size_t>(i)];
        if (missing == 0) continue;
        if (!withMissing) haveStart = false;
        else {
            start[static_cast<std::size_t>(nP + i)] = missing;
            startObjective += missing * missingCost;
        }
    }
    if (haveStart) model.setBestSolution(start.data(), nCols, startObjective, true);

    model.branchAndBound();

    MasterSolution s;
    s.timeLimitReached = model.isSecondsLimitReached();
    const double* x = model.bestSolution();
    if (x == nullptr) return s;
    s.copies.resize(static_cast<std::size_t>(nP));
    for (int j = 0; j < nP; ++j) {
        const double v = std::nearbyint(x[j]);
        if (std::abs(v - x[j]) > 1e-6 || v < 0) return s;
        s.copies[static_cast<std::size_t>(j)] = static_cast<int>(v);
    }
    s.found = true;
    return s;
}

}  // namespace

ExactResult Improve(const Task& task, const Plan& start, double seconds) {
    const Clock::time_point begin = Clock::now();
    const Clock::time_point deadline = After(begin, seconds);
    ExactResult r;
    r.plan = start;
    auto finish = [&]() -> ExactResult {
        r.objective = PlanObjective(task, r.plan);
        r.unplaced = UnplacedPlaceable(task, r.plan);
        r.optimal = Assess(task, r.plan, r.bound).optimal;
        r.seconds = Seconds(begin, Clock::now());
        return r;
    };
    if (const std::string fault = CheckPlan(task, start); !fault.empty()) {
        r.note = "the start plan is not valid (" + fault + "); it stands";
        if (CheckTask(task).empty()) r.bound = ComputeBound(task, seconds);
        return finish();
    }
    r.startObjective = PlanObjective(task, start);
    r.startUnplaced = UnplacedPlaceable(task, start);

    const Model m = BuildModel(task);
    const std::vector<Pattern> seed = PlanPatterns(m, start);
    // Column generation is usually quick; it may take at most half the time.
    const Relaxation rel = SolveRelaxation(m, seed, After(begin, seconds * 0.5));
    r.bound = MakeBound(m, rel);
    r.bound.seconds = Seconds(begin, Clock::now());

    if (r.note = NotModelled(task); !r.note.empty()) return finish();
    if (Assess(task, start, r.bound).optimal) return finish();
    if (!rel.decided) {
        r.note = "the time ran out before the relaxation was solved; the start plan stands";
        return finish();
    }

    const std::vector<Pattern>& patterns = rel.patterns;
    std::map<Pattern, int, bool (*)(const Pattern&, const Pattern&)> index(
        [](const Pattern& a, const Pattern& b) { return std::tie(a.stock, a.counts) < std::tie(b.stock, b.counts); });
    for (std::size_t j = 0; j < patterns.size(); ++j) index.emplace(patterns[j], static_cast<int>(j));
    std::vector<int> startCopies(patterns.size(), 0), startMissing(m.parts.size(), 0);
    for (std::size_t i = 0; i < m.parts.size(); ++i) startMissing[i] = m.parts[i].demand;
    for (const Pattern& p : seed) {
        const auto it = index.find(p);
        if (it == index.end()) continue;  // cannot happen for a valid plan: seeds are in the pool
        startCopies[static_cast<std::size_t>(it->second)] += 1;
        for (std::size_t i = 0; i < m.parts.size(); ++i) startMissing[i] -= p.counts[i];
    }
    const bool withMissing = !rel.feasible || r.startUnplaced > 0;

    const double left = Seconds(Clock::now(), deadline);
    if (left <= 0.0) {
        r.note = "no time was left for the integer search; the start plan stands";
        return finish();
    }
    const MasterSolution sol = SolveMaster(m, patterns, withMissing, startCopies, startMissing, left);
    r.timeLimitReached = sol.timeLimitReached;
    if (!sol.found) return finish();

    Plan found;
    if (!BuildPlan(m, patterns, sol.copies, PartItemCount(task), found)) return finish();
    if (!CheckPlan(task, found).empty()) return finish();
    const std::int64_t objective = PlanObjective(task, found);
    const int unplaced = UnplacedPlaceable(task, found);
    if (Better(unplaced, objective, r.startUnplaced, r.startObjective)) {
        r.plan = std::move(found);
        r.improved = true;
    }
    return finish();
}

}  // namespace cqcut::quality
