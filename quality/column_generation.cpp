// Gilmore-Gomory column generation over the master problem
//
//   min  sum_p c(p) x_p
//   s.t. sum_p a_ip x_p >= d_i   for every part type i     (duals pi_i >= 0)
//        sum_{p on k} x_p <= Q_k  for every stock type k   (duals mu_k <= 0)
//        x >= 0
//
// A pattern on k improves the master when c_k - pi.a - mu_k < 0; the knapsack
// finds the best a for each k. For any pi >= 0 the Lagrangian bound
//   pi.d - sum_k Q_k max(0, max_a pi.a - c_k)
// is a lower bound on every plan; it equals the master's value once no
// pattern improves, and stays valid when the time runs out before that.
#include "column_generation.h"

#include <ClpSimplex.hpp>

#include <algorithm>
#include <cmath>
#include <set>

#include "knapsack.h"

namespace cqcut::quality::detail {

namespace {

constexpr int MaxRounds = 20000;

class Master {
public:
    explicit Master(const Model& m) : m_(m), nT_(static_cast<int>(m.parts.size())), nK_(static_cast<int>(m.stocks.size())) {
        lp_.setLogLevel(0);
        lp_.messageHandler()->setLogLevel(0);
        // Rows: part types, then stock types. Columns: one artificial per part
        // type (the parts that stay out), cost 1 in phase one.
        std::vector<double> rowLo, rowUp;
        for (const PartType& t : m.parts) {
            rowLo.push_back(t.demand);
            rowUp.push_back(COIN_DBL_MAX);
        }
        for (const StockType& s : m.stocks) {
            rowLo.push_back(-COIN_DBL_MAX);
            rowUp.push_back(s.quantity);
        }
        std::vector<CoinBigIndex> start;
        std::vector<int> index;
        std::vector<double> value, colLo, colUp, obj;
        for (int i = 0; i < nT_; ++i) {
            start.push_back(static_cast<CoinBigIndex>(index.size()));
            index.push_back(i);
            value.push_back(1.0);
            colLo.push_back(0.0);
            colUp.push_back(COIN_DBL_MAX);
            obj.push_back(1.0);
        }
        start.push_back(static_cast<CoinBigIndex>(index.size()));
        lp_.loadProblem(nT_, nT_ + nK_, start.data(), index.data(), value.data(), colLo.data(), colUp.data(),
                        obj.data(), rowLo.data(), rowUp.data());
    }

    // Adds the pattern unless it is there already; true when added.
    bool Add(const Pattern& p, bool phaseTwo) {
        std::vector<int> key = p.counts;
        key.push_back(p.stock);
        if (!known_.insert(key).second) return false;
        std::vector<int> rows;
        std::vector<double> elements;
        for (int i = 0; i < nT_; ++i)
            if (p.counts[static_cast<std::size_t>(i)] > 0) {
                rows.push_back(i);
                elements.push_back(p.counts[static_cast<std::size_t>(i)]);
            }
        rows.push_back(nT_ + p.stock);
        elements.push_back(1.0);
        lp_.addColumn(static_cast<int>(rows.size()), rows.data(), elements.data(), 0.0, COIN_DBL_MAX,
                      phaseTwo ? Cost(p.stock) : 0.0);
        patterns_.push_back(p);
        return true;
    }

    // Phase two: the real costs, no artificial parts.
    void EnterPhaseTwo() { SetCosts(0.0, 0.0); }

    // When not all parts fit: the real costs, and every missing part dearer
    // than all stocks together, as in the integer master.
    void EnterPenalisedPhase() { SetCosts(m_.missingCost, COIN_DBL_MAX); }

    bool Solve() {
        lp_.primal();
        return lp_.isProvenOptimal();
    }

    double Objective() const { return lp_.objectiveValue(); }
    double Cost(int stock) const {
        return static_cast<double>(m_.stocks[static_cast<std::size_t>(stock)].coefficient) / m_.scale;
    }
    const double* Duals() const { return lp_.dualRowSolution(); }
    double MissingCost() const { return m_.missingCost; }
    const std::vector<Pattern>& Patterns() const { return patterns_; }

private:
    void SetCosts(double missing, double missingUpper) {
        for (int i = 0; i < nT_; ++i) {
            lp_.setObjectiveCoefficient(i, missing);
            lp_.setColumnUpper(i, missingUpper);
        }
        for (std::size_t j = 0; j < patterns_.size(); ++j)
            lp_.setObjectiveCoefficient(nT_ + static_cast<int>(j), Cost(patterns_[j].stock));
    }

    const Model& m_;
    int nT_, nK_;
    ClpSimplex lp_;
    std::set<std::vector<int>> known_;
    std::vector<Pattern> patterns_;
};

// Simple start patterns: for every stock type and part type, as many parts
// of that type as fit.
std::vector<Pattern> StartPatterns(const Model& m) {
    std::vector<Pattern> patterns;
    for (std::size_t k = 0; k < m.stocks.size(); ++k)
        for (std::size_t i = 0; i < m.parts.size(); ++i) {
            Pattern p{static_cast<int>(k), std::vector<int>(m.parts.size(), 0)};
            for (int n = m.parts[i].demand; n >= 1; --n) {
                p.counts[i] = n;
                if (Fits(m, p)) {
                    patterns.push_back(p);
                    break;
                }
            }
        }
    return patterns;
}

}  // namespace

Relaxation SolveRelaxation(const Model& m, const std::vector<Pattern>& seed, Clock::time_point deadline) {
    Relaxation r;
    if (m.parts.empty()) {
        // Nothing to place: the empty plan is optimal.
        r.decided = r.feasible = r.converged = true;
        return r;
    }
    Master master(m);
    for (const Pattern& p : seed)
        if (Fits(m, p)) master.Add(p, false);
    for (const Pattern& p : StartPatterns(m)) master.Add(p, false);

    const int nT = static_cast<int>(m.parts.size()), nK = static_cast<int>(m.stocks.size());
    // Feasibility: do all parts fit (artificial parts cost 1, stocks 0)?
    // Objective: the bound. Penalised: when they do not fit, patterns for the
    // integer master that places as many parts as it can, at the least cost.
    enum class Phase { Feasibility, Objective, Penalised } phase = Phase::Feasibility;
    bool bestSet = false;
    std::vector<double> pi(static_cast<std::size_t>(nT));
    for (int round = 0; round < MaxRounds; ++round) {
        if (Clock::now() >= deadline) break;
        if (!master.Solve()) break;  // numerical trouble: keep what is proven
        r.iterations += 1;
        const double* dual = master.Duals();
        double lagrangian = 0.0;
        for (int i = 0; i < nT; ++i) {
            pi[static_cast<std::size_t>(i)] = std::max(0.0, dual[i]);
            lagrangian += pi[static_cast<std::size_t>(i)] * m.parts[static_cast<std::size_t>(i)].demand;
        }
        int added = 0;
        bool exact = true;
        for (int k = 0; k < nK; ++k) {
            const double cost = phase == Phase::Feasibility ? 0.0 : master.Cost(k);
            const double mu = std::min(0.0, dual[nT + k]);
            const Priced best = PriceStock(m, k, pi);
            exact = exact && best.exact;
            lagrangian -= m.stocks[static_cast<std::size_t>(k)].quantity * std::max(0.0, best.upper - cost);
            const double reduced = cost - best.value - mu;
            if (reduced < -1e-9 * std::max(1.0, cost) && master.Add(best.pattern, phase != Phase::Feasibility))
                ++added;
        }
        const double objective = master.Objective();
        if (phase == Phase::Feasibility) {
            // A positive Lagrangian bound proves that the parts do not fit
            // even fractionally; so does the optimum of this phase.
            const bool misfit = lagrangian > 1e-6 || (added == 0 && objective > 1e-7);
            if (!misfit && added > 0) continue;
            r.decided = true;
            r.feasible = !misfit;
            phase = misfit ? Phase::Penalised : Phase::Objective;
            if (misfit)
                master.EnterPenalisedPhase();
            else
                master.EnterPhaseTwo();
            continue;
        }
        if (phase == Phase::Penalised) {
            if (added == 0) break;
            continue;
        }
        if (!bestSet || lagrangian > r.lagrangian) r.lagrangian = lagrangian;
        bestSet = true;
        r.lp = objective;
        if (added == 0) {
            r.converged = exact;
            break;
        }
    }
    if (r.feasible && !bestSet) r.lagrangian = 0.0;
    r.patterns = master.Patterns();
    return r;
}

Bound MakeBound(const Model& m, const Relaxation& r) {
    Bound b;
    b.unplaceable = static_cast<int>(m.unplaceable.size());
    b.patterns = static_cast<int>(r.patterns.size());
    b.iterations = r.iterations;
    b.lpOptimal = r.converged;
    b.lp = r.lp * m.scale;
    if (!r.decided) {
        b.note = "the time ran out before the relaxation was solved";
        return b;
    }
    if (!r.feasible) {
        b.note = "the stocks cannot hold all parts";
        return b;
    }
    b.available = true;
    if (m.divisor > 0) {
        // Every plan's objective is a multiple of the divisor: round up to
        // the next one, with a margin for the floating-point duals.
        const double units = std::max(0.0, r.lagrangian * m.scale) / static_cast<double>(m.divisor);
        const double margin = 1e-6 + 1e-9 * units;
        b.value = static_cast<std::int64_t>(std::ceil(units - margin)) * m.divisor;
        b.value = std::max<std::int64_t>(b.value, 0);
    }
    if (b.unplaceable > 0)
        b.note = std::to_string(b.unplaceable) + " part(s) fit no stock and are left out";
    return b;
}

}  // namespace cqcut::quality::detail

namespace cqcut::quality {

Bound ComputeBound(const Task& task, double seconds) {
    using namespace detail;
    const Clock::time_point begin = Clock::now();
    if (const std::string fault = CheckTask(task); !fault.empty()) {
        Bound b;
        b.note = "task: " + fault;
        return b;
    }
    const Model m = BuildModel(task);
    const auto deadline = begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    Bound b = MakeBound(m, SolveRelaxation(m, {}, deadline));
    b.seconds = Seconds(begin, Clock::now());
    return b;
}

}  // namespace cqcut::quality
