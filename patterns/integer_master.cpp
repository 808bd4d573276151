#include "integer_master.h"

#include <CbcModel.hpp>
#include <CbcStrategy.hpp>
#include <OsiClpSolverInterface.hpp>

#include <algorithm>
#include <cmath>

#include "cbc_deadline.h"
#include "pattern_column.h"

namespace cqcut::patterns::detail {

double MasterSetUpSeconds(std::size_t elements) { return 0.02 + 3e-6 * static_cast<double>(elements); }

void SetUpCbc(CbcModel& model, Clock::time_point stopBy) {
    model.setLogLevel(0);
    model.messageHandler()->setLogLevel(0);
    model.solver()->messageHandler()->setLogLevel(0);
    model.setUseElapsedTime(true);
    model.setMaximumSeconds(std::max(0.01, Seconds(Clock::now(), stopBy)));
    const CbcDeadline deadline(stopBy);
    model.passInEventHandler(&deadline);  // Cbc keeps a copy
    CbcStrategyDefault strategy(1, 0, 0);
    strategy.setupPreProcessing(0);
    model.setStrategy(strategy);  // a copy too
}

MasterSolution& TakeCopies(const double* x, int patterns, MasterSolution& s) {
    if (x == nullptr) return s;
    s.copies.resize(static_cast<std::size_t>(patterns));
    for (int j = 0; j < patterns; ++j) {
        const double v = std::nearbyint(x[j]);
        if (std::abs(v - x[j]) > 1e-6 || v < 0) return s;
        s.copies[static_cast<std::size_t>(j)] = static_cast<int>(v);
    }
    s.found = true;
    return s;
}

MasterSolution SolveMaster(const Model& m, const MasterRequest& req) {
    const std::vector<Pattern>& patterns = *req.patterns;
    const int nT = static_cast<int>(m.parts.size()), nK = static_cast<int>(m.stocks.size());
    const int nP = static_cast<int>(patterns.size());

    // Cbc looks at its clock between nodes, not while it sets up and solves
    // the first relaxation, which takes time with the size of the master.
    std::size_t elements = 0;
    for (const Pattern& p : patterns) elements += p.counts.size() + 1;
    if (req.seconds < MasterSetUpSeconds(elements)) return MasterSolution{false, {}, false, false, true};

    // Column-wise arrays, built in one go.
    std::vector<CoinBigIndex> start;
    std::vector<int> index;
    std::vector<double> value, colLo, colUp, obj;
    const bool budgeted = req.budgetCost.size() == patterns.size() && !patterns.empty();
    for (const Pattern& p : patterns) {
        AppendPatternColumn(p, nT, start, index, value);
        const std::size_t j = obj.size();
        if (budgeted) {
            index.push_back(nT + nK);
            value.push_back(req.budgetCost[j]);
        }
        colLo.push_back(0.0);
        colUp.push_back(req.quantities[static_cast<std::size_t>(p.stock)]);
        obj.push_back(req.anyPlan ? 0.0 : req.objective.empty() ? PatternCost(m, p) : req.objective[j]);
    }
    if (req.withMissing)
        for (int i = 0; i < nT; ++i) {
            start.push_back(static_cast<CoinBigIndex>(index.size()));
            index.push_back(i);
            value.push_back(1.0);
            colLo.push_back(0.0);
            colUp.push_back(static_cast<double>(m.parts[static_cast<std::size_t>(i)].demand));
            obj.push_back(m.missingCost);
        }
    start.push_back(static_cast<CoinBigIndex>(index.size()));
    std::vector<double> rowLo, rowUp;
    for (const PartType& t : m.parts) {
        rowLo.push_back(static_cast<double>(t.demand));
        rowUp.push_back(COIN_DBL_MAX);
    }
    for (const int q : req.quantities) {
        rowLo.push_back(-COIN_DBL_MAX);
        rowUp.push_back(q);
    }
    if (budgeted) {
        rowLo.push_back(-COIN_DBL_MAX);
        rowUp.push_back(req.budget);
    }

    OsiClpSolverInterface solver;
    solver.messageHandler()->setLogLevel(0);
    solver.getModelPtr()->setLogLevel(0);
    const int nCols = static_cast<int>(obj.size());
    solver.loadProblem(nCols, nT + nK + (budgeted ? 1 : 0), start.data(), index.data(), value.data(), colLo.data(), colUp.data(),
                       obj.data(), rowLo.data(), rowUp.data());
    for (int j = 0; j < nCols; ++j) solver.setInteger(j);
    const Clock::time_point until = After(Clock::now(), std::max(0.01, req.seconds));
    // The first relaxation within the time: Cbc starts from its basis.
    solver.getModelPtr()->setMaximumWallSeconds(std::max(0.01, req.seconds));
    solver.initialSolve();
    if (!solver.isProvenOptimal()) {
        MasterSolution s;
        s.provenInfeasible = solver.isProvenPrimalInfeasible();
        s.timeLimitReached = Clock::now() >= until;
        return s;
    }

    // Cbc's own steps between its looks at the clock (cut passes, heuristics)
    // grow with the master: they get a margin of the set-up time.
    const Clock::time_point stopBy = until - std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(MasterSetUpSeconds(elements)));
    CbcModel model(solver);
    SetUpCbc(model, stopBy);
    if (req.anyPlan) model.setMaximumSolutions(1);

    if (!req.startCopies.empty()) {
        std::vector<double> start(static_cast<std::size_t>(nCols), 0.0);
        double objective = 0.0;
        bool usable = true;
        for (int j = 0; j < nP; ++j) {
            start[static_cast<std::size_t>(j)] = req.startCopies[static_cast<std::size_t>(j)];
            objective += req.startCopies[static_cast<std::size_t>(j)] * obj[static_cast<std::size_t>(j)];
        }
        for (int i = 0; i < nT && i < static_cast<int>(req.startMissing.size()); ++i) {
            const std::int64_t missing = req.startMissing[static_cast<std::size_t>(i)];
            if (missing == 0) continue;
            if (!req.withMissing) {
                usable = false;
                break;
            }
            start[static_cast<std::size_t>(nP + i)] = static_cast<double>(missing);
            objective += static_cast<double>(missing) * m.missingCost;
        }
        if (usable) model.setBestSolution(start.data(), nCols, objective, true);
    }

    model.branchAndBound();

    MasterSolution s;
    s.timeLimitReached = model.isSecondsLimitReached() || Clock::now() >= stopBy;
    // Clp's limit above is a moment, not a span: past it every node's
    // relaxation stops at once, and Cbc takes such nodes as infeasible. A
    // search that ended after it proves nothing.
    const bool clpStopped = Clock::now() >= until;
    s.provenOptimal = model.isProvenOptimal() && !clpStopped;
    s.provenInfeasible = model.isProvenInfeasible() && !clpStopped;
    if (clpStopped) s.timeLimitReached = true;
    return TakeCopies(model.bestSolution(), nP, s);
}

bool BuildPlan(const Model& m, const std::vector<Pattern>& patterns, const std::vector<int>& copies, Plan& plan) {
    const Task& task = *m.task;
    plan.partStock.assign(static_cast<std::size_t>(PartItemCount(task)), 0);
    // Items of a kind follow each other: the first item of each kind.
    std::vector<std::int64_t> firstStock, firstPart;
    std::int64_t next = 1;
    for (const StockKind& s : task.stocks) {
        firstStock.push_back(next);
        next += std::max(0, s.quantity);
    }
    next = 1;
    for (const PartKind& p : task.parts) {
        firstPart.push_back(next);
        next += std::max(0, p.quantity);
    }
    // Per stock type the stocks taken; per part type the kind and the part
    // within it that come next.
    std::vector<int> nextStock(m.stocks.size(), 0);
    std::vector<std::size_t> kindAt(m.parts.size(), 0);
    std::vector<std::int64_t> partAt(m.parts.size(), 0);
    for (std::size_t j = 0; j < patterns.size(); ++j) {
        const Pattern& p = patterns[j];
        const StockType& st = m.stocks[static_cast<std::size_t>(p.stock)];
        for (int c = 0; c < copies[j]; ++c) {
            int& ns = nextStock[static_cast<std::size_t>(p.stock)];
            if (ns >= st.quantity) return false;
            const auto stockItem = static_cast<std::int32_t>(firstStock[static_cast<std::size_t>(st.kind)] + ns++);
            for (const TypeCount& tc : p.counts) {
                const PartType& t = m.parts[static_cast<std::size_t>(tc.type)];
                std::size_t& kind = kindAt[static_cast<std::size_t>(tc.type)];
                std::int64_t& part = partAt[static_cast<std::size_t>(tc.type)];
                for (int n = 0; n < tc.count && kind < t.kinds.size(); ++n) {
                    const auto k = static_cast<std::size_t>(t.kinds[kind]);
                    plan.partStock[static_cast<std::size_t>(firstPart[k] + part) - 1] = stockItem;
                    if (++part == task.parts[k].quantity) {
                        ++kind;
                        part = 0;
                    }
                }
            }
        }
    }
    return true;
}

}  // namespace cqcut::patterns::detail
