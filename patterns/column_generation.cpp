// Gilmore-Gomory column generation over the master problem
//
//   min  sum_p c(p) x_p
//   s.t. sum_p a_ip x_p >= d_i              for every part type i   (duals pi_i >= 0)
//        lo_k <= sum_{p on k} x_p <= up_k   for every stock type k  (duals mu_k)
//        x >= 0
//
// A pattern on k improves the master when c_k - pi.a - mu_k < 0; the knapsack
// finds the best a for each k. For any pi >= 0, with r_k = c_k - max_a pi.a,
// the Lagrangian bound
//   pi.d + sum_k (r_k >= 0 ? lo_k r_k : up_k r_k)
// is a lower bound on every plan within the limits; it equals the master's
// value once no pattern improves, and stays valid when the time runs out
// before that. The task's own limits are lo = 0 and up = the quantities; the
// search over stock counts narrows them.
#include "column_generation.h"

#include <ClpSimplex.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "knapsack.h"
#include "pattern_column.h"
#include "safe_bound.h"

namespace cqcut::patterns::detail {

namespace {

constexpr int MaxRounds = 20000;
constexpr long QuickPricingNodes = 5000;  // for the extra columns of a round
constexpr std::size_t ExtraColumns = 30;  // from the pricing's dynamic program, a stock type and round
constexpr double SmoothingWeight = 0.8;   // of the best prices so far in the prices asked
constexpr double CloseSeconds = 0.5;     // the least time for solving the master again without the exchanges

// Whether a shorter part can always take a longer part's place in a pattern
// (then some optimal prices rise with the length, and the master may say so
// as columns that hand a longer part's row to the next shorter one: the
// prices settle in far fewer rounds). Not with the grip zone (a long part
// frees it), a limit on the different lengths, or the remnant credit (the
// cost depends on the parts).
bool ExchangesHold(const Model& m) {
    return m.credit == 0 && m.task->gripZone == 0 && m.task->diffPieces <= 0;
}

class Master {
public:
    Master(const Model& m, const StockLimits& limits)
        : m_(m), nT_(static_cast<int>(m.parts.size())), nK_(static_cast<int>(m.stocks.size())) {
        lp_.setLogLevel(0);
        lp_.messageHandler()->setLogLevel(0);
        // Rows: part types, then stock types. Columns: one artificial per part
        // type (the parts that stay out), cost 1 in phase one.
        std::vector<double> rowLo, rowUp;
        for (const PartType& t : m.parts) {
            rowLo.push_back(static_cast<double>(t.demand));
            rowUp.push_back(COIN_DBL_MAX);
        }
        for (int k = 0; k < nK_; ++k) {
            rowLo.push_back(limits.lower[static_cast<std::size_t>(k)]);
            rowUp.push_back(limits.upper[static_cast<std::size_t>(k)]);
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
        // The exchanges: a longer part's place given to the next shorter
        // part (-1 on the longer's row, +1 on the shorter's), closed until
        // the objective phase opens them.
        if (ExchangesHold(m)) {
            std::vector<int> order(static_cast<std::size_t>(nT_));
            for (int i = 0; i < nT_; ++i) order[static_cast<std::size_t>(i)] = i;
            std::sort(order.begin(), order.end(), [&](int a, int b) {
                return m.parts[static_cast<std::size_t>(a)].length > m.parts[static_cast<std::size_t>(b)].length;
            });
            for (std::size_t k = 0; k + 1 < order.size(); ++k) {
                const int longer = order[k], shorter = order[k + 1];
                if (m.parts[static_cast<std::size_t>(longer)].length <= m.parts[static_cast<std::size_t>(shorter)].length)
                    continue;
                start.push_back(static_cast<CoinBigIndex>(index.size()));
                index.push_back(longer);
                value.push_back(-1.0);
                index.push_back(shorter);
                value.push_back(1.0);
                colLo.push_back(0.0);
                colUp.push_back(0.0);
                obj.push_back(0.0);
            }
        }
        first_ = static_cast<int>(colLo.size());
        start.push_back(static_cast<CoinBigIndex>(index.size()));
        lp_.loadProblem(first_, nT_ + nK_, start.data(), index.data(), value.data(), colLo.data(), colUp.data(),
                        obj.data(), rowLo.data(), rowUp.data());
    }

    // Adds the patterns that are not there yet, in one go; returns how many.
    int Add(const std::vector<Pattern>& ps, bool phaseTwo) {
        std::vector<CoinBigIndex> start;
        std::vector<int> rows;
        std::vector<double> elements, lower, upper, cost;
        for (const Pattern& p : ps) {
            if (!known_.insert(p).second) continue;
            AppendPatternColumn(p, nT_, start, rows, elements);
            lower.push_back(0.0);
            upper.push_back(COIN_DBL_MAX);
            cost.push_back(phaseTwo ? PatternCost(m_, p) : 0.0);
            patterns_.push_back(p);
        }
        const int added = static_cast<int>(lower.size());
        if (added == 0) return 0;
        start.push_back(static_cast<CoinBigIndex>(rows.size()));
        lp_.addColumns(added, lower.data(), upper.data(), cost.data(), start.data(), rows.data(), elements.data());
        return added;
    }

    // Phase two: the real costs, no artificial parts.
    void EnterPhaseTwo() {
        SetCosts(0.0, 0.0);
        for (int j = nT_; j < first_; ++j) lp_.setColumnUpper(j, COIN_DBL_MAX);
        closed_ = first_ == nT_;
    }

    // When not all parts fit: the real costs, and every missing part dearer
    // than all stocks together, as in the integer master.
    void EnterPenalisedPhase() { SetCosts(m_.missingCost, COIN_DBL_MAX); }

    // False when the time ran out first or the simplex failed.
    bool Solve(Clock::time_point deadline) {
        const double left = Seconds(Clock::now(), deadline);
        if (left <= 0.0) return false;
        lp_.setMaximumWallSeconds(left);
        lp_.primal();
        return lp_.isProvenOptimal();
    }

    double Objective() const { return lp_.objectiveValue(); }
    double Cost(int stock) const {
        return static_cast<double>(m_.stocks[static_cast<std::size_t>(stock)].coefficient) / m_.scale;
    }
    const double* Duals() const { return lp_.dualRowSolution(); }
    // The exchanges closed and the master solved again: a solution of the
    // patterns alone (with them, a solution may hand many long parts' places
    // down the lengths, a poor start for rounding). Allowed a moment beyond
    // the deadline, as the solution is the one result then.
    // True when some were used (and were open).
    bool CloseExchanges() {
        if (closed_) return false;
        closed_ = true;
        const double* x = lp_.primalColumnSolution();
        bool used = false;
        for (int j = nT_; j < first_; ++j) {
            used = used || x[j] > 1e-9;
            lp_.setColumnUpper(j, 0.0);
        }
        return used;
    }
    // Where the time ran out first: closed, and the master solved again by
    // the dual simplex from the last basis (allowed up to half a second
    // beyond the deadline, the solution being the one result then: on a
    // loaded machine the set-up alone may take a tenth of a second, and a
    // stopped re-solve leaves no plan to round).
    void CloseExchanges(Clock::time_point deadline) {
        if (!CloseExchanges()) return;
        lp_.setMaximumWallSeconds(std::max(Seconds(Clock::now(), deadline), CloseSeconds));
        lp_.dual();
    }

    // The patterns' values in the master's solution, in pattern order.
    std::vector<double> PatternValues() const {
        const double* x = lp_.primalColumnSolution();
        return std::vector<double>(x + first_, x + first_ + static_cast<int>(patterns_.size()));
    }
    const std::vector<Pattern>& Patterns() const { return patterns_; }

private:
    void SetCosts(double missing, double missingUpper) {
        for (int i = 0; i < nT_; ++i) {
            lp_.setObjectiveCoefficient(i, missing);
            lp_.setColumnUpper(i, missingUpper);
        }
        for (std::size_t j = 0; j < patterns_.size(); ++j)
            lp_.setObjectiveCoefficient(first_ + static_cast<int>(j), PatternCost(m_, patterns_[j]));
    }

    const Model& m_;
    int nT_, nK_;
    int first_ = 0;  // the first pattern's column: after the artificial parts and the exchanges
    bool closed_ = true;  // the exchanges closed (till the objective phase, and for good once converged)
    ClpSimplex lp_;
    std::set<Pattern> known_;
    std::vector<Pattern> patterns_;
};

// Simple start patterns: for every stock type and part type, as many parts
// of that type as fit. With many of both, only the stock type that holds the
// type's parts at the least cost a part.
std::vector<Pattern> StartPatterns(const Model& m) {
    constexpr std::size_t AllPairsUpTo = 4000;
    const bool allPairs = m.stocks.size() * m.parts.size() <= AllPairsUpTo;
    std::vector<Pattern> patterns;
    auto single = [&](int k, int i) {
        const std::int64_t n = std::min(MostOnOne(m, k, i), m.parts[static_cast<std::size_t>(i)].demand);
        return Pattern{k, n > 0 ? std::vector<TypeCount>{TypeCount{i, static_cast<int>(n)}} : std::vector<TypeCount>{}};
    };
    for (std::size_t i = 0; i < m.parts.size(); ++i) {
        if (m.parts[i].demand <= 0) continue;
        int cheapest = -1;
        double least = 0.0;
        for (std::size_t k = 0; k < m.stocks.size(); ++k) {
            const Pattern p = single(static_cast<int>(k), static_cast<int>(i));
            if (p.counts.empty()) continue;
            if (allPairs) {
                patterns.push_back(p);
                continue;
            }
            const double perPart = static_cast<double>(m.stocks[k].coefficient) / p.counts.front().count;
            if (cheapest < 0 || perPart < least) {
                cheapest = static_cast<int>(k);
                least = perPart;
            }
        }
        if (cheapest >= 0) patterns.push_back(single(cheapest, static_cast<int>(i)));
    }
    return patterns;
}

double PriceOf(const std::vector<double>& pi, const Pattern& p) {
    double v = 0.0;
    for (const TypeCount& tc : p.counts) v += pi[static_cast<std::size_t>(tc.type)] * tc.count;
    return v;
}

// With the remnant credit c, a pattern on k with a reusable remnant costs
// (1 - c) c_k + c sum((l + s) a) (in model units): its reduced cost is
// (1 - c) c_k - sum((pi - c (l + s)) a), and its parts take at most
// L - ReusLength. The best such pattern, its value and an upper bound on it;
// none (upper 0, empty) without the credit or room.
Priced PriceReusable(const Model& m, int k, const std::vector<double>& pi, Clock::time_point deadline,
                     long nodeLimit = 2000000) {
    const std::int64_t room = ReusableRoom(m, k);
    if (m.credit == 0 || room < 0) return Priced{};
    const double c = static_cast<double>(m.credit) / 100.0;
    std::vector<double> values(pi.size());
    for (std::size_t i = 0; i < pi.size(); ++i)
        values[i] = pi[i] - c * static_cast<double>(m.parts[i].length + m.task->sawGap) / m.scale;
    Priced r = PriceStock(m, k, values, deadline, nodeLimit, room);
    r.pattern.stock = k;
    return r;
}

// Whether some part still wanted fits alone on stock type k.
bool HoldsSomePart(const Model& m, int k) {
    for (std::size_t i = 0; i < m.parts.size(); ++i)
        if (m.parts[i].demand > 0 && FitsAlone(m, k, static_cast<int>(i))) return true;
    return false;
}

}  // namespace

StockLimits Quantities(const Model& m) {
    StockLimits l;
    for (const StockType& s : m.stocks) {
        l.lower.push_back(0);
        l.upper.push_back(s.quantity);
    }
    return l;
}

double LagrangianBound(const Model& m, const StockLimits& limits, const std::vector<double>& pi,
                       const std::vector<double>& most, bool phaseOne) {
    double bound = 0.0;
    for (std::size_t i = 0; i < m.parts.size(); ++i) bound += pi[i] * static_cast<double>(m.parts[i].demand);
    for (std::size_t k = 0; k < m.stocks.size(); ++k) {
        const double cost = phaseOne ? 0.0 : static_cast<double>(m.stocks[k].coefficient) / m.scale;
        const double reduced = cost - most[k];
        bound += reduced >= 0 ? limits.lower[k] * reduced : limits.upper[k] * reduced;
    }
    return bound;
}

Relaxation SolveRelaxation(const Model& m, const std::vector<Pattern>& seed, Clock::time_point deadline,
                           const StockLimits& limits, RelaxationMode mode) {
    Relaxation r;
    const int nT = static_cast<int>(m.parts.size()), nK = static_cast<int>(m.stocks.size());
    if (m.parts.empty()) {
        // Nothing to place: the empty plan is optimal (within the limits when
        // none asks for a stock).
        const bool free = std::all_of(limits.lower.begin(), limits.lower.end(), [](int l) { return l <= 0; });
        r.decided = r.converged = true;
        r.feasible = free;
        r.stocks.assign(static_cast<std::size_t>(nK), 0.0);
        return r;
    }
    if (Clock::now() >= deadline) {
        r.patterns = seed;  // not even set up
        return r;
    }
    Master master(m, limits);
    std::vector<Pattern> fitting;
    for (const Pattern& p : seed)
        if (Fits(m, p)) fitting.push_back(p);
    master.Add(fitting, false);
    master.Add(StartPatterns(m), false);
    // A stock type that must be used but can hold none of the parts.
    for (int k = 0; k < nK; ++k)
        if (limits.lower[static_cast<std::size_t>(k)] > 0 && !HoldsSomePart(m, k)) {
            r.decided = true;
            r.feasible = false;
            r.patterns = master.Patterns();
            return r;
        }

    // Feasibility: do all parts fit (artificial parts cost 1, stocks 0)?
    // Objective: the bound. Penalised: when they do not fit, patterns for the
    // integer master that places as many parts as it can, at the least cost.
    enum class Phase { Feasibility, Objective, Penalised } phase = Phase::Feasibility;
    if (mode.seedHoldsAll && !mode.feasibilityOnly) {
        r.decided = r.feasible = true;
        phase = Phase::Objective;
        master.EnterPhaseTwo();
    }
    // With many types a round adds several columns a stock type: the best
    // pattern, then the best of the types not in the patterns found so far
    // (by a short search), while they improve the master; up to about 40
    // in all.
    const int perStock = std::max(1, std::clamp(nT / 25, 1, 40) / std::max(1, nK));
    bool bestSet = false;
    std::vector<double> pi(static_cast<std::size_t>(nT)), most(static_cast<std::size_t>(nK));
    for (int round = 0; round < MaxRounds; ++round) {
        if (!master.Solve(deadline)) break;  // out of time or numerical trouble: keep what is proven
        r.iterations += 1;
        const double* dual = master.Duals();
        for (int i = 0; i < nT; ++i) pi[static_cast<std::size_t>(i)] = std::max(0.0, dual[i]);
        // The patterns of most value at prices `at` (and `most`, the bound
        // on each stock type's), kept where they improve the master at its
        // own prices.
        bool exact = true;
        const auto price = [&](const std::vector<double>& at) {
            std::vector<Pattern> better;
            exact = true;
            const auto improves = [&](const Pattern& p, double tolerance) {
                return !p.counts.empty() &&
                       (phase == Phase::Feasibility ? 0.0 : PatternCost(m, p)) - PriceOf(pi, p) - dual[nT + p.stock] <
                           tolerance;
            };
            for (int k = 0; k < nK; ++k) {
                most[static_cast<std::size_t>(k)] = 0.0;
                if (limits.upper[static_cast<std::size_t>(k)] <= 0) continue;
                const double cost = phase == Phase::Feasibility ? 0.0 : master.Cost(k);
                const double tolerance = -1e-9 * std::max(1.0, cost);
                // Where the dynamic program runs, its other patterns that
                // improve the master come along.
                std::vector<Pattern> alongside;
                const bool extras = phase == Phase::Objective && m.credit == 0;
                const Priced best = PriceStock(m, k, at, deadline, 2000000, -1, cost - dual[nT + k] - tolerance,
                                               extras ? &alongside : nullptr, ExtraColumns);
                for (Pattern& p : alongside)
                    if (improves(p, tolerance) && Fits(m, p)) better.push_back(std::move(p));
                exact = exact && best.exact;
                most[static_cast<std::size_t>(k)] = best.upper;
                if (phase != Phase::Feasibility && m.credit > 0) {
                    // The best pattern with a reusable remnant: min over both
                    // kinds of pattern of the reduced cost is the pricing's answer.
                    const Priced reusable = PriceReusable(m, k, at, deadline);
                    exact = exact && reusable.exact;
                    const double c = static_cast<double>(m.credit) / 100.0;
                    most[static_cast<std::size_t>(k)] = std::max(best.upper, c * cost + reusable.upper);
                    if (improves(reusable.pattern, tolerance)) better.push_back(reusable.pattern);
                    if (improves(best.pattern, tolerance)) better.push_back(best.pattern);
                    continue;
                }
                if (best.pattern.counts.empty()) continue;
                if (improves(best.pattern, tolerance)) better.push_back(best.pattern);
                std::vector<double> rest = at;
                Pattern last = best.pattern;
                for (int extra = 1; extra < perStock; ++extra) {
                    for (const TypeCount& tc : last.counts) rest[static_cast<std::size_t>(tc.type)] = 0.0;
                    const Priced more = PriceStock(m, k, rest, deadline, QuickPricingNodes);
                    if (more.pattern.counts.empty() || !improves(more.pattern, tolerance)) break;
                    better.push_back(more.pattern);
                    last = more.pattern;
                }
            }
            return better;
        };
        // Smoothing (Wentges): in the objective phase the prices asked are
        // part way from the master's towards the best prices so far, which
        // stops the master's prices from swinging; when that finds nothing
        // for the master, its own prices are asked.
        std::vector<Pattern> better;
        std::vector<double> at = pi;
        const bool smooth = phase == Phase::Objective && bestSet && !r.prices.empty();
        if (smooth) {
            for (int i = 0; i < nT; ++i)
                at[static_cast<std::size_t>(i)] = SmoothingWeight * r.prices[static_cast<std::size_t>(i)] +
                                                   (1 - SmoothingWeight) * pi[static_cast<std::size_t>(i)];
            better = price(at);
        }
        if (better.empty()) {
            at = pi;
            better = price(pi);
        }
        double lagrangian = LagrangianBound(m, limits, at, most, phase == Phase::Feasibility);
        std::vector<double> bestPrices;
        if (phase == Phase::Objective) {
            // The prices scaled down until no pattern has a negative reduced
            // cost (Farley): far stronger than the prices themselves while
            // some pattern still improves and the stocks are many.
            double theta = std::numeric_limits<double>::infinity();
            for (int k = 0; k < nK; ++k)
                if (limits.upper[static_cast<std::size_t>(k)] > 0 && most[static_cast<std::size_t>(k)] > 0.0)
                    theta = std::min(theta, master.Cost(k) / most[static_cast<std::size_t>(k)]);
            if (theta < 1.0) {
                std::vector<double> scaled = at, scaledMost = most;
                for (double& v : scaled) v *= theta;
                for (double& v : scaledMost) v *= theta;
                const double farley = LagrangianBound(m, limits, scaled, scaledMost, false);
                if (farley > lagrangian) {
                    lagrangian = farley;
                    bestPrices = std::move(scaled);
                }
            }
        }
        const int added = master.Add(better, phase != Phase::Feasibility);
        const double objective = master.Objective();
        if (phase == Phase::Feasibility) {
            // The master holding every part proves that they fit; a positive
            // Lagrangian bound proves that they do not, even fractionally, and
            // so does a positive optimum of this phase.
            const bool fits = objective <= 1e-7;
            const bool misfit = !fits && (lagrangian > 1e-6 || (added == 0 && exact));
            if (!fits && !misfit) {
                if (added > 0) continue;
                break;  // the pricing gave up: undecided
            }
            r.decided = true;
            r.feasible = !misfit;
            if (misfit) r.misfitPrices = at;
            if (mode.feasibilityOnly || (misfit && !mode.penalise)) break;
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
        if (!bestSet || lagrangian > r.lagrangian) {
            r.lagrangian = lagrangian;
            r.prices = bestPrices.empty() ? at : std::move(bestPrices);
        }
        bestSet = true;
        r.lp = objective;
        if (added > 0 && mode.stopAtRoundedBound) {
            const std::int64_t rounded = RoundedBound(m, r.lagrangian);
            if (rounded >= mode.enough || rounded >= RoundedBound(m, objective)) break;
        }
        if (added == 0) {
            // Converged with the exchanges: once more without them, for a
            // solution of the patterns alone (the bound stands).
            if (exact && master.CloseExchanges()) continue;
            r.converged = exact;
            break;
        }
    }
    if (phase == Phase::Objective) master.CloseExchanges(deadline);
    r.patterns = master.Patterns();
    r.x = master.PatternValues();
    r.stocks.assign(static_cast<std::size_t>(nK), 0.0);
    for (std::size_t j = 0; j < r.patterns.size(); ++j)
        r.stocks[static_cast<std::size_t>(r.patterns[j].stock)] += r.x[j];
    return r;
}

std::int64_t RoundedBound(const Model& m, double bound) {
    if (m.divisor <= 0) return 0;
    // Every plan's objective is a multiple of the divisor: round up to the
    // next one, with a margin for the floating-point prices.
    const double units = std::max(0.0, bound * m.scale) / static_cast<double>(m.divisor);
    const double margin = 1e-6 + 1e-9 * units;
    return std::max<std::int64_t>(0, static_cast<std::int64_t>(std::ceil(units - margin)) * m.divisor);
}

Bound MakeBound(const Model& m, const Relaxation& r) {
    Bound b;
    b.unplaceable = static_cast<int>(std::min<std::int64_t>(m.unplaceable, std::numeric_limits<int>::max()));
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
    // Exact arithmetic on the prices: never above what they prove.
    b.value = r.prices.empty() ? 0 : SafeBound(m, Quantities(m), r.prices);
    if (b.unplaceable > 0)
        b.note = std::to_string(b.unplaceable) + " part(s) fit no stock and are left out";
    return b;
}

}  // namespace cqcut::patterns::detail
