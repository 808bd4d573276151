#include "stock_counts.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>

#include "count_mip.h"
#include "dive.h"
#include "integer_master.h"
#include "knapsack.h"
#include "safe_bound.h"

namespace cqcut::patterns::detail {

namespace {

constexpr std::size_t MaxPatternsForProof = 20000;
// Of the search's time left, the share for the cheapest counts over the
// patterns at hand, and how far above the bound (a share of it) their
// objective may be at first.
constexpr double SeedShare = 0.3;
constexpr double SeedNear = 1e-5;
// The count vectors near the relaxation's tried for a plan: each kind as far
// from its count as keeps the box within NearBoxPoints points (at most
// NearRadius), and at most NearCandidates of them; their share of the
// search's time left; only where the best plan is at most NearLevels
// multiples of the divisor above the bound.
constexpr int NearRadius = 50;
constexpr double NearBoxPoints = 2e5;
constexpr std::size_t NearCandidates = 100000;
constexpr double NearShare = 0.3;
constexpr std::int64_t NearLevels = 10;
constexpr const char* TimeUp = "the time ran out";

double Left(Clock::time_point deadline) { return std::chrono::duration<double>(deadline - Clock::now()).count(); }

struct Node {
    StockLimits limits;
    double bound = 0.0;     // model units, as the floating-point prices say: a guide
    std::int64_t safe = 0;  // objective units, proven in exact arithmetic for every plan within the limits
    std::vector<double> prices;  // the prices of the relaxation that made the node, if any
    long order = 0;         // ties: last made, first searched
};

// The least proven bound first; among equal ones the box made last, so that
// the search reaches whole stock counts (and the plans on them) soon rather
// than widening every box of the level first: every box of the level must
// be closed before the bound rises, in any order.
struct WorseBound {
    bool operator()(const Node& a, const Node& b) const {
        if (a.safe != b.safe) return a.safe > b.safe;
        return a.order < b.order;
    }
};

}  // namespace

bool PatternsForCounts(const Model& m, const std::vector<int>& counts, const WholePrices& prices,
                       Clock::time_point deadline, std::vector<Pattern>& all, std::string& why) {
    std::vector<double> values;  // whole numbers below 2^52: exact in a double
    for (const std::int64_t v : prices.value) values.push_back(static_cast<double>(v));
    auto worthOf = [&](const Pattern& p) {
        WideInt w = 0;
        for (const TypeCount& tc : p.counts)
            w += static_cast<WideInt>(tc.count) * prices.value[static_cast<std::size_t>(tc.type)];
        return w;
    };
    // The most a pattern of each type is worth, exactly: from the best
    // pattern the pricing finds, raised by any better one that the
    // enumeration meets; once a round meets none, it was the maximum (the
    // enumeration holds every pattern above the threshold, which is below
    // it) and the patterns enumerated are all a plan can use.
    WideInt demanded = 0;
    for (std::size_t i = 0; i < m.parts.size(); ++i)
        demanded += static_cast<WideInt>(prices.value[i]) * m.parts[i].demand;
    std::vector<WideInt> most(m.stocks.size(), 0);
    for (std::size_t k = 0; k < m.stocks.size(); ++k)
        if (counts[k] > 0) most[k] = worthOf(PriceStock(m, static_cast<int>(k), values, deadline).pattern);
    for (int round = 0;; ++round) {
        if (round == 4 || Left(deadline) <= 0) {
            why = Left(deadline) <= 0 ? TimeUp : "no plan on these stocks, and no proof that there is none";
            return false;
        }
        WideInt slack = -demanded;
        for (std::size_t k = 0; k < m.stocks.size(); ++k) slack += most[k] * counts[k];
        all.clear();
        bool raised = false;
        for (std::size_t k = 0; k < m.stocks.size(); ++k) {
            if (counts[k] <= 0) continue;
            const std::size_t from = all.size();
            if (!MaximalPatterns(m, static_cast<int>(k), values, static_cast<double>(most[k] - slack),
                                 MaxPatternsForProof, all, deadline)) {
                why = Left(deadline) <= 0 ? TimeUp : "too many patterns to settle a count vector";
                return false;
            }
            for (std::size_t j = from; j < all.size(); ++j)
                if (const WideInt w = worthOf(all[j]); w > most[k]) {
                    most[k] = w;
                    raised = true;
                }
        }
        if (!raised) return true;
    }
}

std::vector<double> MaterialPrices(const Model& m) {
    const Task& task = *m.task;
    double ratio = -1.0;
    for (const StockType& st : m.stocks) {
        const std::int64_t capacity = st.length + task.sawGap - task.endGap;
        if (st.quantity <= 0 || capacity <= 0) continue;
        const double r = static_cast<double>(st.coefficient) / m.scale / static_cast<double>(capacity);
        if (ratio < 0.0 || r < ratio) ratio = r;
    }
    std::vector<double> pi;
    for (const PartType& t : m.parts) pi.push_back(std::max(0.0, ratio) * static_cast<double>(t.length + task.sawGap));
    return pi;
}

namespace {

enum class Verdict { Refuted, Solved, Open };

class Search {
public:
    Search(const Model& m, std::vector<Pattern>& pool, std::int64_t upper, Clock::time_point deadline,
           bool thorough, CountSearch& r)
        : m_(m), pool_(pool), upper_(upper), deadline_(deadline), thorough_(thorough), r_(r) {}

    std::int64_t Rounded(double bound) const { return RoundedBound(m_, bound); }

    // The proven bound of the root: the search starts from it.
    std::int64_t Start(const Relaxation& root) {
        rootPrices_ = root.prices;
        rootStocks_ = root.stocks;
        return root.prices.empty() ? 0 : SafeBound(m_, Quantities(m_), root.prices);
    }

    void Run(const Relaxation& root, std::int64_t rootBound) {
        std::priority_queue<Node, std::vector<Node>, WorseBound> open;
        open.push(Node{Quantities(m_), root.lagrangian, rootBound, root.prices, order_++});
        while (!open.empty()) {
            const Node node = open.top();
            // Best proven bound first: no open node, and so no plan, is
            // below this one, nor below a node dropped without a proof.
            r_.bound = std::max(r_.bound, std::min({node.safe, upper_, unproven_}));
            if (node.safe >= upper_) break;
            if (Left(deadline_) <= 0) return Stop(TimeUp);
            open.pop();

            r_.nodes += 1;
            Relaxation rel = SolveRelaxation(m_, pool_, deadline_, node.limits);
            pool_ = std::move(rel.patterns);
            if (!rel.decided) return Stop(TimeUp);
            if (!rel.feasible) {
                // Dropped; unless the prices prove it exactly, nothing in the
                // box is proven and the bound stays at most the node's.
                if (!ProvesMisfit(m_, node.limits, rel.misfitPrices)) unproven_ = std::min(unproven_, node.safe);
                continue;
            }
            const double bound = std::max(node.bound, rel.lagrangian);
            std::int64_t safe = node.safe;
            if (const std::int64_t claim = Rounded(rel.lagrangian); claim > safe)
                safe = std::max(safe, SafeBound(m_, node.limits, rel.prices, claim));
            if (safe >= upper_) continue;
            if (!rel.converged) return Stop(TimeUp);

            // Branch on the most fractional stock count, weighted by its cost.
            int branch = -1;
            double weight = 0.0;
            for (std::size_t k = 0; k < m_.stocks.size(); ++k) {
                const double v = rel.stocks[k], frac = v - std::floor(v);
                if (frac < 1e-6 || frac > 1 - 1e-6) continue;
                const double w = std::min(frac, 1 - frac) * static_cast<double>(m_.stocks[k].coefficient + 1);
                if (w > weight) {
                    weight = w;
                    branch = static_cast<int>(k);
                }
            }
            if (branch >= 0) {
                const double v = rel.stocks[static_cast<std::size_t>(branch)];
                Node down{node.limits, bound, safe, rel.prices, order_++};
                Node up{node.limits, bound, safe, rel.prices, order_++};
                down.limits.upper[static_cast<std::size_t>(branch)] = static_cast<int>(std::floor(v));
                up.limits.lower[static_cast<std::size_t>(branch)] = static_cast<int>(std::ceil(v));
                open.push(down);
                open.push(up);
                continue;
            }

            // Whole stock counts: the relaxation's cheapest stocks in this box.
            std::vector<int> counts(m_.stocks.size());
            std::int64_t cost = 0;
            for (std::size_t k = 0; k < m_.stocks.size(); ++k) {
                counts[k] = static_cast<int>(std::lround(rel.stocks[k]));
                cost += counts[k] * m_.stocks[k].coefficient;
            }
            switch (TryCounts(counts, cost, rel.prices)) {
                case Verdict::Solved: {
                    // The best plan so far; the search goes on until no open
                    // box can hold a cheaper one.
                    if (!Record()) return Stop("a plan on these stocks did not pass the check");
                    for (const StockLimits& part : Without(node.limits, counts))
                        open.push(Node{part, bound, safe, rel.prices, order_++});
                    break;
                }
                case Verdict::Open:
                    // Not settled: no bound above this box's, but the rest
                    // of the search may still find the plans that meet it.
                    if (Left(deadline_) <= 0) return;
                    unproven_ = std::min(unproven_, safe);
                    for (const StockLimits& part : Without(node.limits, counts))
                        open.push(Node{part, bound, safe, rel.prices, order_++});
                    break;
                case Verdict::Refuted:
                    // Everything in the box but this one count vector.
                    for (const StockLimits& part : Without(node.limits, counts))
                        open.push(Node{part, bound, safe, rel.prices, order_++});
                    break;
            }
        }
        // Nothing open below `upper`: the best plan so far is optimal (unless
        // a box was dropped without a proof).
        if (open.empty()) r_.bound = std::max(r_.bound, std::min(upper_, unproven_));
    }

    // Before the search: the cheapest whole stock counts over the patterns
    // at hand (count_mip.h), each tried for a plan; after the first, the
    // count vectors near the relaxation's, from the bound to below the best
    // plan. A plan at or near the bound early, which the search then only
    // has to prove. A count vector left open here is met again by the
    // search. Each step has its share of the time left.
    void Seed() {
        const std::string stopped = r_.stopped;
        seedFrom_ = r_.bound;
        if (m_.stocks.size() < 2) {
            // One stock type: no counts near the relaxation's to try.
            SeedUntil(After(Clock::now(), Left(deadline_) * SeedShare));
        } else {
            SeedUntil(After(Clock::now(), Left(deadline_) * SeedShare), 1);
            NearCounts(After(Clock::now(), Left(deadline_) * NearShare));
            SeedUntil(After(Clock::now(), Left(deadline_) * SeedShare));
        }
        r_.stopped = stopped;
    }

private:
    // The count vectors near the root relaxation's stock counts whose
    // objective is at least the bound and below the best plan's, the
    // cheapest first and among equal ones the nearest: each tried by
    // diving until `until`. Where the objective is a coarse multiple of the
    // divisor, a plan at the bound needs counts of exactly the bound's
    // objective, which the cheapest counts over the patterns at hand may
    // miss while the relaxation over every pattern holds them.
    void NearCounts(Clock::time_point until) {
        const std::size_t nK = m_.stocks.size();
        if (rootStocks_.size() != nK || nK < 2 || r_.bound >= upper_) return;
        // Only a few objective levels below the best plan: with more, the
        // levels at the bound are mostly refuted one by one, which the
        // branching does faster.
        if ((upper_ - r_.bound) / m_.divisor > NearLevels) return;
        const StockLimits limits = Quantities(m_);
        // The widest box around the relaxation's counts of at most
        // NearBoxPoints points over all kinds but the last, whose counts
        // follow from the objective.
        std::vector<int> lo(nK), hi(nK);
        bool fits = false;
        for (int radius = 0; radius <= NearRadius; ++radius) {
            std::vector<int> wideLo(nK), wideHi(nK);
            double points = 1.0;
            for (std::size_t k = 0; k < nK; ++k) {
                const double x = rootStocks_[k];
                wideLo[k] = std::max(limits.lower[k], static_cast<int>(std::floor(x + 1e-9)) - radius);
                wideHi[k] = std::min(limits.upper[k], static_cast<int>(std::ceil(x - 1e-9)) + radius);
                if (k + 1 < nK) points *= std::max(1, wideHi[k] - wideLo[k] + 1);
            }
            if (points > NearBoxPoints) break;
            lo = std::move(wideLo);
            hi = std::move(wideHi);
            fits = true;
        }
        if (!fits) return;
        struct Candidate {
            std::int64_t cost;
            double distance;
            std::vector<int> counts;
        };
        std::vector<Candidate> candidates;
        std::vector<int> counts(nK, 0);
        const std::int64_t from = r_.bound, below = upper_;
        const StockType& last = m_.stocks[nK - 1];
        // Every objective of the box below 2^62 (the plans' own limit), so
        // that no sum overflows.
        long double widest = 0;
        for (std::size_t k = 0; k < nK; ++k)
            widest += static_cast<long double>(hi[k]) * static_cast<long double>(m_.stocks[k].coefficient);
        if (widest >= static_cast<long double>(std::int64_t{1} << 62)) return;
        // The least and most the kinds after k may add.
        std::vector<std::int64_t> least(nK + 1, 0), most(nK + 1, 0);
        for (std::size_t k = nK; k-- > 0;) {
            least[k] = least[k + 1] + lo[k] * m_.stocks[k].coefficient;
            most[k] = most[k + 1] + hi[k] * m_.stocks[k].coefficient;
        }
        const auto visit = [&](auto& self, std::size_t k, std::int64_t cost, double distance) -> void {
            if (candidates.size() >= NearCandidates) return;
            if (cost + least[k] >= below || cost + most[k] < from) return;
            if (k + 1 == nK) {
                if (last.coefficient <= 0) return;
                // The last kind's counts that bring the objective into [from, below).
                const std::int64_t first =
                    std::max<std::int64_t>(lo[k], (from - cost + last.coefficient - 1) / last.coefficient);
                for (std::int64_t v = first; v <= hi[k] && cost + v * last.coefficient < below; ++v) {
                    counts[k] = static_cast<int>(v);
                    candidates.push_back({cost + v * last.coefficient,
                                          distance + std::abs(static_cast<double>(v) - rootStocks_[k]), counts});
                }
                return;
            }
            for (int v = lo[k]; v <= hi[k]; ++v) {
                counts[k] = v;
                self(self, k + 1, cost + v * m_.stocks[k].coefficient,
                     distance + std::abs(static_cast<double>(v) - rootStocks_[k]));
            }
        };
        visit(visit, 0, 0, 0.0);
        std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
            return a.cost != b.cost ? a.cost < b.cost : a.distance < b.distance;
        });
        for (const Candidate& c : candidates) {
            if (Clock::now() >= until || r_.bound >= upper_) return;
            if (c.cost >= upper_) continue;
            const Verdict verdict = TryCounts(c.counts, c.cost, rootPrices_, true);
            if (verdict == Verdict::Solved && !Record()) return;
        }
    }

    // Counts that diving finds no plan for are passed over: the next try
    // looks above their objective. At most `tries` tries.
    void SeedUntil(Clock::time_point until, int tries = std::numeric_limits<int>::max()) {
        std::int64_t& from = seedFrom_;
        for (int tried = 0; tried < tries && Clock::now() < until && from < upper_; ++tried) {
            std::vector<int> counts;
            if (!CheapestCounts(m_, pool_, Quantities(m_), from, upper_, until, counts, SeedNear)) return;
            std::int64_t cost = 0;
            for (std::size_t k = 0; k < counts.size(); ++k) cost += counts[k] * m_.stocks[k].coefficient;
            if (cost >= upper_) return;
            const Verdict verdict = TryCounts(counts, cost, rootPrices_, true);
            if (verdict == Verdict::Solved) {
                if (!Record()) return;
            } else {
                from = cost + m_.divisor;
            }
        }
    }

    // The plan of the count vector just solved as the best so far when it
    // is cheaper (as built: surplus parts dropped, which may leave a stock
    // empty); false when it fails the check.
    bool Record() {
        Plan plan;
        if (!BuildPlan(m_, found_.patterns, found_.copies, plan) || !CheckPlan(*m_.task, plan).empty()) return false;
        const std::int64_t planCost = PlanObjective(*m_.task, plan);
        if (planCost < upper_) {
            upper_ = planCost;
            r_.found = true;
            r_.patterns = found_.patterns;
            r_.copies = found_.copies;
        }
        return true;
    }

    void Stop(const char* why) {
        if (r_.stopped.empty()) r_.stopped = why;
    }

    // The box without one point: for each stock type j in turn, the counts
    // below and above the point's, with the earlier types fixed to it.
    static std::vector<StockLimits> Without(const StockLimits& box, const std::vector<int>& point) {
        std::vector<StockLimits> parts;
        StockLimits fixed = box;
        for (std::size_t j = 0; j < point.size(); ++j) {
            if (box.lower[j] <= point[j] - 1) {
                StockLimits below = fixed;
                below.upper[j] = point[j] - 1;
                parts.push_back(below);
            }
            if (point[j] + 1 <= box.upper[j]) {
                StockLimits above = fixed;
                above.lower[j] = point[j] + 1;
                parts.push_back(above);
            }
            fixed.lower[j] = fixed.upper[j] = point[j];
        }
        return parts;
    }

    // Whether a plan uses exactly these stocks. `nodePrices` are those of
    // the box the counts came from.
    // With `quick`, no more than the dive: Open when it finds no plan.
    Verdict TryCounts(const std::vector<int>& counts, std::int64_t cost, const std::vector<double>& nodePrices,
                      bool quick = false) {
        const StockLimits exactly{counts, counts};
        Relaxation rel = SolveRelaxation(m_, pool_, deadline_, exactly);
        pool_ = rel.patterns;
        if (!rel.decided) {
            Stop(TimeUp);
            return Verdict::Open;
        }
        if (!rel.feasible && ProvesMisfit(m_, exactly, rel.misfitPrices)) return Verdict::Refuted;

        // The relaxation's own bound above the cost, proven exactly.
        const double target = static_cast<double>(cost) / m_.scale;
        if (rel.feasible && rel.lagrangian > target * (1 + 1e-9) && SafeBound(m_, exactly, rel.prices, cost + 1) > cost)
            return Verdict::Refuted;

        // A plan is usually found by diving, or among the patterns at hand.
        if (rel.feasible) {
            const StockLimits within{std::vector<int>(counts.size(), 0), counts};
            const Dived dived = DivePlan(m_, pool_, within, deadline_);
            if (dived.found) return Keep(dived.patterns, dived.copies);
            if (thorough_ && !quick) {
                const MasterSolution master =
                    Solve(pool_, counts, std::min(Left(deadline_), std::max(0.5, Left(deadline_) / 4)));
                if (master.found) return Keep(pool_, master.copies);
            }
        }
        if (quick) return Verdict::Open;
        // Of the prices at hand (these stocks', the box's, the root's), the
        // ones that leave the least room: whole prices P with U_k at least
        // the worth of every pattern on k. A plan on exactly these stocks
        // covers the demand, so sum_p x_p (U_k - P.a_p) <= sum_k counts_k U_k
        // - P.d = cost - bound (times 2^shift): every pattern it uses is worth
        // at least U_k less that room. In whole numbers, below 2^52: exact.
        struct Room {
            WholePrices prices;
            WideInt slack = 0;
            double share = 0.0;  // the room over the most a pattern is worth: what the enumeration admits
        };
        std::vector<Room> rooms;
        // Also the prices of the material alone: where the parts fill the
        // stocks exactly, only full patterns are left.
        if (material_.empty()) material_ = MaterialPrices(m_);
        for (const std::vector<double>* p :
             std::initializer_list<const std::vector<double>*>{&rel.prices, &nodePrices, &rootPrices_, &material_}) {
            if (p->size() != m_.parts.size()) continue;
            Room room;
            room.prices = FloorPrices(m_, *p, 52);
            // With the fractional fill: the room is at most this, so below 0
            // it refutes; otherwise it only orders the prices.
            room.slack =
                (static_cast<WideInt>(cost) << room.prices.shift) - ExactLagrangian(m_, exactly, room.prices, true);
            if (room.slack < 0) return Verdict::Refuted;  // the bound is above the cost, exactly
            std::int64_t worth = 0;
            for (std::size_t k = 0; k < m_.stocks.size(); ++k)
                if (counts[k] > 0) worth = std::max(worth, FractionalWorth(m_, static_cast<int>(k), room.prices.value));
            if (worth <= 0) continue;  // prices of nothing: every pattern would do
            room.share = static_cast<double>(room.slack) / static_cast<double>(worth);
            rooms.push_back(std::move(room));
        }

        if (rooms.empty() || Left(deadline_) <= 0) {
            Stop(Left(deadline_) <= 0 ? TimeUp : "no plan on these stocks, and no proof that there is none");
            return Verdict::Open;
        }
        // The least room first; where its patterns are too many, the next.
        std::sort(rooms.begin(), rooms.end(), [](const Room& a, const Room& b) { return a.share < b.share; });
        std::vector<Pattern> all;
        std::string why;
        bool listed = false;
        for (const Room& room : rooms)
            if ((listed = PatternsForCounts(m_, counts, room.prices, deadline_, all, why)) || Left(deadline_) <= 0) break;
        if (!listed) {
            Stop(why.c_str());
            return Verdict::Open;
        }
        const MasterSolution full = Solve(all, counts, Left(deadline_));
        if (full.found) return Keep(all, full.copies);
        if (full.provenInfeasible) return Verdict::Refuted;
        Stop(Left(deadline_) <= 0 ? TimeUp : "no plan on these stocks, and no proof that there is none");
        return Verdict::Open;
    }

    MasterSolution Solve(const std::vector<Pattern>& patterns, const std::vector<int>& counts, double seconds) {
        MasterRequest q;
        q.patterns = &patterns;
        q.quantities = counts;
        q.anyPlan = true;
        q.seconds = seconds;
        return SolveMaster(m_, q);
    }

    Verdict Keep(const std::vector<Pattern>& patterns, const std::vector<int>& copies) {
        found_.patterns = patterns;
        found_.copies = copies;
        return Verdict::Solved;
    }

    const Model& m_;
    std::vector<Pattern>& pool_;
    std::int64_t upper_;
    Clock::time_point deadline_;
    bool thorough_;
    CountSearch& r_;
    struct {
        std::vector<Pattern> patterns;
        std::vector<int> copies;
    } found_;  // the plan of the last count vector solved
    long order_ = 0;
    std::vector<double> rootPrices_, rootStocks_, material_;
    std::int64_t seedFrom_ = 0;  // the least objective the cheapest counts still look at
    // The least proven bound of a box dropped without a proof.
    std::int64_t unproven_ = std::numeric_limits<std::int64_t>::max();
};

}  // namespace

std::int64_t BeyondAnyPlan(const Model& m) {
    // Saturated far below the 64-bit limit: no plan of a task the engine
    // accepts comes near it.
    constexpr std::int64_t Ceiling = std::int64_t{1} << 62;
    std::int64_t all = m.divisor > 0 ? m.divisor : 1;
    for (const StockType& st : m.stocks) all = std::min(Ceiling, all + st.quantity * st.coefficient);
    return all;
}

void RaiseBound(const Model& m, const CountSearch& search, Bound& bound) {
    if (!bound.available || search.bound <= bound.value) return;
    const std::string sep = bound.note.empty() ? "" : "; ";
    if (search.bound >= BeyondAnyPlan(m)) {
        bound.available = false;
        bound.value = 0;
        bound.note += sep + "no plan holds all parts (the relaxation does, but not in whole stocks)";
        return;
    }
    bound.value = search.bound;
    bound.note += sep + "raised by branching on the stock counts";
}

bool StockCountsApply(const Model& m) { return m.divisor > 0 && !m.parts.empty() && m.credit == 0; }

CountSearch SearchStockCounts(const Model& m, std::vector<Pattern>& pool, const Relaxation& root, std::int64_t upper,
                              Clock::time_point deadline, bool thorough) {
    CountSearch r;
    // Where it does not apply, the bound stays the relaxation's.
    if (!StockCountsApply(m)) return r;
    Search search(m, pool, upper, deadline, thorough, r);
    r.bound = search.Start(root);
    search.Seed();
    search.Run(root, r.bound);
    return r;
}

}  // namespace cqcut::patterns::detail
