#include "count_mip.h"

#include <CbcModel.hpp>
#include <OsiClpSolverInterface.hpp>

#include <algorithm>
#include <cmath>

#include "integer_master.h"
#include "pattern_column.h"

namespace cqcut::patterns::detail {

namespace {
constexpr int MaxNodes = 2000;
}  // namespace

bool CheapestCounts(const Model& m, const std::vector<Pattern>& patterns, const StockLimits& limits,
                    std::int64_t least, std::int64_t below, Clock::time_point deadline, std::vector<int>& counts,
                    double near) {
    const int nT = static_cast<int>(m.parts.size()), nK = static_cast<int>(m.stocks.size());
    const int nP = static_cast<int>(patterns.size());
    if (nK == 0 || m.credit > 0 || m.divisor <= 0) return false;
    // Columns: the patterns (fractional), then the stock counts (whole).
    // Rows: the parts' demands, the stocks of each type (copies of its
    // patterns at most its count), and the objective below `below`.
    std::vector<CoinBigIndex> start;
    std::vector<int> index;
    std::vector<double> value, colLo, colUp, obj;
    std::size_t elements = 0;
    for (const Pattern& p : patterns) {
        if (p.stock < 0 || p.stock >= nK) return false;
        AppendPatternColumn(p, nT, start, index, value);
        colLo.push_back(0.0);
        colUp.push_back(COIN_DBL_MAX);
        obj.push_back(0.0);
        elements += p.counts.size() + 1;
    }
    // The objective in multiples of the divisor: whole numbers.
    for (int k = 0; k < nK; ++k) {
        const std::size_t ks = static_cast<std::size_t>(k);
        start.push_back(static_cast<CoinBigIndex>(index.size()));
        index.push_back(nT + k);
        value.push_back(-1.0);
        const double units = static_cast<double>(m.stocks[ks].coefficient / m.divisor);
        index.push_back(nT + nK);
        value.push_back(units);
        colLo.push_back(limits.lower[ks]);
        colUp.push_back(limits.upper[ks]);
        obj.push_back(units);
    }
    start.push_back(static_cast<CoinBigIndex>(index.size()));
    std::vector<double> rowLo, rowUp;
    for (const PartType& t : m.parts) {
        rowLo.push_back(static_cast<double>(t.demand));
        rowUp.push_back(COIN_DBL_MAX);
    }
    for (int k = 0; k < nK; ++k) {
        rowLo.push_back(-COIN_DBL_MAX);
        rowUp.push_back(0.0);
    }
    const std::int64_t from = least > 0 ? (least + m.divisor - 1) / m.divisor : 0;
    rowLo.push_back(static_cast<double>(from) - 0.5);
    rowUp.push_back(static_cast<double>(below / m.divisor - (below % m.divisor == 0 ? 1 : 0)) + 0.5);

    const double seconds = Seconds(Clock::now(), deadline);
    if (seconds < MasterSetUpSeconds(elements)) return false;
    OsiClpSolverInterface solver;
    solver.messageHandler()->setLogLevel(0);
    solver.getModelPtr()->setLogLevel(0);
    const int nCols = static_cast<int>(obj.size());
    solver.loadProblem(nCols, nT + nK + 1, start.data(), index.data(), value.data(), colLo.data(), colUp.data(),
                       obj.data(), rowLo.data(), rowUp.data());
    for (int k = 0; k < nK; ++k) solver.setInteger(nP + k);
    solver.getModelPtr()->setMaximumWallSeconds(seconds);
    solver.initialSolve();
    if (!solver.isProvenOptimal()) return false;
    CbcModel model(solver);
    SetUpCbc(model, deadline);
    // The objective is whole, and none is below `least`: a solution within
    // less than 1 of it is the least, whatever Cbc's own bound says. With
    // `near`, one within that share of `least` will do.
    const double root = solver.getObjValue();
    const double target = static_cast<double>(from);
    model.setAllowableGap(std::max(0.0, target - root) + std::max(1.0 - 1e-6, near * target));
    // Where no counts below `below` hold the parts over these patterns,
    // Cbc may take long to show it: the search over the stock counts is the
    // one to prove that.
    model.setMaximumNodes(MaxNodes);
    model.branchAndBound();
    const double* x = model.bestSolution();
    if (x == nullptr) return false;
    counts.assign(static_cast<std::size_t>(nK), 0);
    std::int64_t cost = 0;
    for (int k = 0; k < nK; ++k) {
        const double v = std::nearbyint(x[nP + k]);
        if (std::abs(v - x[nP + k]) > 1e-6 || v < limits.lower[static_cast<std::size_t>(k)] ||
            v > limits.upper[static_cast<std::size_t>(k)])
            return false;
        counts[static_cast<std::size_t>(k)] = static_cast<int>(v);
        cost += counts[static_cast<std::size_t>(k)] * m.stocks[static_cast<std::size_t>(k)].coefficient;
    }
    return cost < below;
}

}  // namespace cqcut::patterns::detail
