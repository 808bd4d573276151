// The engine for tasks of any size. Everything works on part types with
// demands and stock types with quantities: the first plan by best fit
// decreasing over groups of identical stocks, then the relaxation seeded
// with its patterns (the bound), and the stages that the exact mode runs
// (stages.h), each plan kept as layouts with counts.
#include "engine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <utility>

#include "column_generation.h"
#include "construct.h"
#include "integer_master.h"
#include "layouts.h"
#include "least_material.h"
#include "model.h"
#include "perfect.h"
#include "reduce_layouts.h"
#include "settings_solve.h"
#include "safe_bound.h"
#include "stages.h"

namespace cqcut::patterns {

namespace {

using namespace detail;

// Figures of a plan stay below this; the task check makes sure.
constexpr long double FigureLimit = static_cast<long double>(std::int64_t{1} << 62);

// The relaxation's share of the time left after the first plan.
constexpr double RelaxationShare = 0.8;
// Less where the parts fill the bound's stocks exactly: the search for a
// plan of full stocks after it needs the time more than the relaxation, whose
// bound is then no better than the material's.
constexpr double PerfectRelaxationShare = 0.35;
// The repacking towards the material's bound before the relaxation: its
// share of the time, and the repacks without gain after which it gives up.
constexpr double EarlyRepackShare = 0.03;
constexpr long EarlyRepackPatience = 300;
constexpr double EarlyPerfectShare = 0.6;
constexpr long EarlyPerfectPatience = 10000;
constexpr double EarlyPerfectWaiting = 0.15;

// Of the plain plan's share, what gathering the waste into remnants may
// take at most (it seldom needs it).
constexpr double GatherShare = 0.5;

void AddNote(std::string& note, const std::string& more) {
    if (more.empty()) return;
    note += (note.empty() ? "" : "; ") + more;
}

// The best plan so far as merged layouts. A plan offered is checked on the
// model (every pattern fits, no stock type beyond its quantity) before it is
// measured.
class LayoutKeeper : public PlanKeeper {
public:
    explicit LayoutKeeper(const Model& m) : m_(m) {
        for (const PartType& t : m.parts) unplaced_ += t.demand;
    }

    void Offer(const std::vector<Pattern>& patterns, const std::vector<int>& copies) override {
        if (patterns.size() != copies.size()) return;
        std::vector<std::int64_t> stocks(m_.stocks.size(), 0);
        for (std::size_t j = 0; j < patterns.size(); ++j) {
            if (copies[j] < 0) return;
            if (copies[j] == 0) continue;
            const Pattern& p = patterns[j];
            if (p.stock < 0 || p.stock >= static_cast<int>(m_.stocks.size()) || !Fits(m_, p)) return;
            std::int64_t& used = stocks[static_cast<std::size_t>(p.stock)];
            used += copies[j];
            if (used > m_.stocks[static_cast<std::size_t>(p.stock)].quantity) return;
        }
        std::vector<LayoutUse> layouts = Distribute(m_, patterns, copies);
        std::int64_t placed = 0, demand = 0, material = 0;
        const std::int64_t objective = LayoutsObjective(*m_.task, layouts);
        for (const LayoutUse& l : layouts) {
            material += l.count * m_.task->stocks[static_cast<std::size_t>(l.stockKind)].length;
            for (const auto& [partKind, count] : l.parts) placed += l.count * count;
        }
        for (const PartType& t : m_.parts) demand += t.demand;
        const std::int64_t unplaced = demand - placed;
        // Among plans of equal objective: with the remnant credit the least
        // stock length first (few long remnants rather than many), then the
        // settings' preferences (fewer layouts, PrefShort).
        bool better = unplaced < unplaced_ || (unplaced == unplaced_ && objective < objective_);
        if (!better && unplaced == unplaced_ && objective == objective_ && !layouts_.empty()) {
            if (m_.credit > 0 && material != material_)
                better = material < material_;
            else
                better = BetterOnTies(patterns, copies);
        }
        if (!better) return;
        MergeLayouts(layouts);
        layouts_ = std::move(layouts);
        unplaced_ = unplaced;
        objective_ = objective;
        material_ = material;
    }

    // Puts this plan in the place of the best, whatever its objective (the
    // layout reduction's trade-off has judged it); false when it is not valid
    // or leaves more parts out.
    bool Replace(const std::vector<Pattern>& patterns, const std::vector<int>& copies) {
        const std::vector<LayoutUse> kept = layouts_;
        const std::int64_t unplaced = unplaced_, objective = objective_, material = material_;
        layouts_.clear();
        unplaced_ = std::numeric_limits<std::int64_t>::max();
        Offer(patterns, copies);
        if (unplaced_ <= unplaced) return true;
        Restore(kept, unplaced, objective, material);
        return false;
    }

    // Back to a plan that this keeper held.
    void Restore(std::vector<LayoutUse> layouts, std::int64_t unplaced, std::int64_t objective, std::int64_t material) {
        layouts_ = std::move(layouts);
        unplaced_ = unplaced;
        objective_ = objective;
        material_ = material;
    }

    std::int64_t Unplaced() const override { return unplaced_; }
    std::int64_t Objective() const override { return objective_; }
    // The length of the stocks of the best plan.
    std::int64_t Material() const { return material_; }
    void Best(std::vector<Pattern>& patterns, std::vector<int>& copies) const override {
        LayoutPatterns(m_, layouts_, patterns, copies);
    }
    const std::vector<LayoutUse>& Layouts() const { return layouts_; }

private:
    // Among plans of equal objective: fewer distinct layouts with ReduceLays,
    // then, with PrefShort, the shorter (below 0) or longer (above 0) mean
    // length of the stocks used.
    bool BetterOnTies(const std::vector<Pattern>& patterns, const std::vector<int>& copies) const {
        std::vector<Pattern> best;
        std::vector<int> bestCopies;
        Best(best, bestCopies);
        if (m_.task->reduceLays > 0) {
            const int mine = DistinctPatterns(patterns, copies), theirs = DistinctPatterns(best, bestCopies);
            if (mine != theirs) return mine < theirs;
        }
        if (m_.task->prefShort == 0) return false;
        const auto meanLength = [&](const std::vector<Pattern>& ps, const std::vector<int>& cs) {
            long double length = 0, stocks = 0;
            for (std::size_t j = 0; j < ps.size() && j < cs.size(); ++j) {
                length += static_cast<long double>(cs[j]) * m_.stocks[static_cast<std::size_t>(ps[j].stock)].length;
                stocks += cs[j];
            }
            return stocks > 0 ? length / stocks : 0.0L;
        };
        const long double mine = meanLength(patterns, copies), theirs = meanLength(best, bestCopies);
        return m_.task->prefShort < 0 ? mine < theirs : mine > theirs;
    }

    const Model& m_;
    std::vector<LayoutUse> layouts_;  // none: nothing placed
    std::int64_t unplaced_ = 0;
    std::int64_t objective_ = 0;
    std::int64_t material_ = 0;  // length of the stocks
};

// With the remnant credit, many plans share the least objective (with 100
// percent every plan without scrap does). Among them the engine looks for
// the one of the least stock length: the patterns of the relaxation that
// minimises the stock length within the best plan's objective
// (least_material.h) join the pool, and the integer master minimises the
// stock length with the objective held at the best plan's.
void LeastMaterial(const Model& m, const Relaxation& rel, LayoutKeeper& keeper, Clock::time_point deadline) {
    if (m.credit == 0 || keeper.Unplaced() > 0 || keeper.Layouts().empty()) return;
    std::vector<Pattern> best;
    std::vector<int> copies;
    keeper.Best(best, copies);
    const double budget = static_cast<double>(keeper.Objective()) / m.scale + 1e-7;
    const MaterialPatterns more =
        LeastMaterialPatterns(m, best, budget, After(Clock::now(), Seconds(Clock::now(), deadline) / 2));
    // The relaxation rounded down, the rest gathered into remnants.
    if (!more.x.empty()) {
        std::vector<std::int64_t> demand;
        for (const PartType& t : m.parts) demand.push_back(t.demand);
        std::vector<int> quantity = Quantities(m).upper;
        std::vector<Pattern> patterns;
        std::vector<int> counts;
        for (std::size_t j = 0; j < more.x.size(); ++j) {
            const Pattern& p = more.patterns[j];
            int& left = quantity[static_cast<std::size_t>(p.stock)];
            const int n = static_cast<int>(std::min<double>(std::floor(more.x[j] + 1e-6), left));
            if (n <= 0) continue;
            left -= n;
            patterns.push_back(p);
            counts.push_back(n);
            for (const TypeCount& tc : p.counts) {
                std::int64_t& d = demand[static_cast<std::size_t>(tc.type)];
                d = std::max<std::int64_t>(0, d - static_cast<std::int64_t>(n) * tc.count);
            }
        }
        const Constructed rest =
            GatherRemnants(m, demand, quantity, After(Clock::now(), Seconds(Clock::now(), deadline) / 4));
        patterns.insert(patterns.end(), rest.patterns.begin(), rest.patterns.end());
        counts.insert(counts.end(), rest.copies.begin(), rest.copies.end());
        keeper.Offer(patterns, counts);
        keeper.Best(best, copies);
    }
    std::set<Pattern> known;
    std::vector<Pattern> pool;
    const auto add = [&](const Pattern& p) {
        if (Fits(m, p) && known.insert(p).second) pool.push_back(p);
    };
    for (const Pattern& p : best) add(p);
    for (std::size_t j = 0; j < more.patterns.size(); ++j)
        if (j < more.x.size() && more.x[j] > 1e-9) add(more.patterns[j]);
    for (const Pattern& p : more.patterns)
        if (pool.size() < 5000) add(p);
    for (std::size_t j = 0; j < rel.patterns.size() && pool.size() < 5000; ++j) add(rel.patterns[j]);
    MasterRequest q;
    q.patterns = &pool;
    q.quantities = Quantities(m).upper;
    for (const Pattern& p : pool) {
        q.objective.push_back(static_cast<double>(m.stocks[static_cast<std::size_t>(p.stock)].length) / m.scale);
        q.budgetCost.push_back(PatternCost(m, p));
    }
    q.budget = static_cast<double>(keeper.Objective()) / m.scale + 1e-7;
    q.startCopies.assign(pool.size(), 0);
    for (std::size_t b = 0; b < best.size(); ++b) {
        const auto at = std::find(pool.begin(), pool.end(), best[b]);
        if (at == pool.end()) return;
        q.startCopies[static_cast<std::size_t>(at - pool.begin())] += copies[b];
    }
    q.startMissing.assign(m.parts.size(), 0);
    q.seconds = Seconds(Clock::now(), deadline);
    if (q.seconds <= 0.0) return;
    const MasterSolution sol = SolveMaster(m, q);
    if (sol.found) keeper.Offer(pool, sol.copies);
}

}  // namespace

// The objective of a plan of layouts: their stocks' length (cost) less the
// remnant credit.
std::int64_t detail::LayoutsObjective(const Task& task, const std::vector<LayoutUse>& layouts) {
    std::int64_t total = 0, reusable = 0;
    for (const LayoutUse& l : layouts) {
        const StockKind& kind = task.stocks[static_cast<std::size_t>(l.stockKind)];
        total += l.count * (task.objective == Objective::Cost ? kind.cost : kind.length);
        std::int64_t lengths = 0, parts = 0;
        for (const auto& [partKind, count] : l.parts) {
            lengths += static_cast<std::int64_t>(count) * task.parts[static_cast<std::size_t>(partKind)].length;
            parts += count;
        }
        const std::int64_t net = NetRemnant(task, kind.length, lengths, parts);
        if (RemnantReusable(task, net)) reusable += l.count * net;
    }
    return CreditedObjective(task, total, reusable);
}

std::string CheckLargeTask(const Task& task) {
    if (const std::string fault = CheckTask(task); !fault.empty()) return fault;
    long double parts = 0, length = 0, largest = 0;
    for (const PartKind& p : task.parts) {
        parts += p.quantity;
        length += static_cast<long double>(p.quantity) * (static_cast<long double>(p.length) + task.sawGap);
    }
    for (const StockKind& s : task.stocks)
        if (s.quantity > 0) largest = std::max<long double>({largest, static_cast<long double>(s.length), static_cast<long double>(s.cost)});
    if (length > FigureLimit) return "the parts' total length with saw gaps is beyond 2^62";
    if (parts * largest > FigureLimit)
        return "the number of parts times the largest stock length or cost is beyond 2^62, the most a plan's figures "
               "may reach";
    return {};
}

LargeResult detail::SolveOne(const Task& task, const LargeOptions& options) {
    const Clock::time_point begin = Clock::now();
    const Clock::time_point end = After(begin, options.seconds);
    // The shares of the time. With ReduceLays (or PrefShort over several
    // stocks) the layout reduction (the recut) has the second half. With the
    // remnant credit, the plan without it comes first (on most tasks the
    // least stock length leaves little scrap), then the stages under the
    // credit, then the least stock length at the best objective
    // (LeastMaterial):
    //   credit alone:       plain to 40 %, stages to 70 %, LeastMaterial to 100 %
    //   recut alone:        stages to 50 %, recut to 100 %
    //   credit and recut:   plain to 20 %, stages to 40 %, LeastMaterial to 65 %, recut to 100 %
    // With the credit, the plan that gathers the waste into remnants comes
    // before the plain one, within the plain one's share.
    LargeResult r;
    r.gap = std::numeric_limits<double>::quiet_NaN();
    for (const PartKind& p : task.parts) r.unplaced.push_back(std::max(0, p.quantity));
    if (const std::string fault = CheckLargeTask(task); !fault.empty()) {
        r.note = "task: " + fault;
        r.seconds = Seconds(begin, Clock::now());
        return r;
    }

    // No plan uses more stocks than there are parts: the stages that judge a
    // plan stock by stock then never meet a kind of 2^31 - 1 stocks. The
    // kinds keep their places, so the layouts fit the task as given.
    Task capped = task;
    std::int64_t parts = 0;
    for (const PartKind& p : task.parts) parts += std::max(0, p.quantity);
    for (StockKind& s : capped.stocks)
        s.quantity = static_cast<std::int32_t>(std::min<std::int64_t>(s.quantity, parts));
    const Model m = BuildModel(capped);
    const bool credit = RemnantCredit(task) > 0;
    const bool recut = !options.firstPlanOnly && (task.reduceLays > 0 || (task.prefShort != 0 && m.stocks.size() >= 2));
    const double plainShare = recut ? 0.2 : 0.4;
    const Clock::time_point stagesDeadline =
        After(begin, options.seconds * (recut ? (credit ? 0.4 : 0.5) : credit ? 0.7 : 1.0));
    const Clock::time_point leastMaterialDeadline = recut ? After(begin, options.seconds * 0.65) : end;
    const Clock::time_point deadline = end;  // of the recut
    LayoutKeeper keeper(m);
    const Constructed first = BestFitDecreasing(m);
    keeper.Offer(first.patterns, first.copies);
    r.firstPlan = "best fit decreasing, each stock then on the cheapest kind that holds its parts";
    if (m.credit > 0 && !options.firstPlanOnly) {
        // First the waste gathered into few reusable remnants: with a high
        // credit often the least objective at little more stock.
        std::vector<std::int64_t> demand;
        for (const PartType& t : m.parts) demand.push_back(t.demand);
        const Constructed gathered = GatherRemnants(m, demand, Quantities(m).upper,
                                                    After(Clock::now(), options.seconds * plainShare * GatherShare));
        keeper.Offer(gathered.patterns, gathered.copies);
        // Then the plan of the least stock length, solved without the
        // credit: the credit's stages start from the better of the two, so
        // that the plan never leaves more scrap than it. It is only a start:
        // no layout reduction, no tie-breaks of its own.
        Task plainTask = task;
        plainTask.reusAbility = 0;
        plainTask.reduceLays = 0;
        plainTask.prefShort = 0;
        const LargeResult plain =
            SolveOne(plainTask, {std::max(0.01, options.seconds * plainShare - Seconds(begin, Clock::now())), false});
        std::vector<Pattern> patterns;
        std::vector<int> counts;
        LayoutPatterns(m, plain.layouts, patterns, counts);
        keeper.Offer(patterns, counts);
    }
    r.firstPlanSeconds = Seconds(begin, Clock::now());
    r.firstObjective = keeper.Objective();
    std::vector<Pattern> pool;  // the relaxation's patterns, for the layout reduction

    bool timeUp = false;  // a stage was cut short or left out for want of time
    Relaxation rel;
    auto finish = [&]() -> LargeResult {
        if (!options.firstPlanOnly) LeastMaterial(m, rel, keeper, leastMaterialDeadline);
        const bool proven = Proven(keeper, r.bound);
        if (recut && keeper.Unplaced() == 0 && Clock::now() < deadline) {
            std::vector<Pattern> best;
            std::vector<int> copies;
            keeper.Best(best, copies);
            if (pool.empty()) {
                const Relaxation rel = SolveRelaxation(
                    m, best, After(Clock::now(), Seconds(Clock::now(), deadline) * 0.2), Quantities(m), {false, false, true});
                pool = rel.patterns;
            }
            const Reduced reduced = ReduceLayouts(m, pool, best, copies, task.reduceLays, deadline);
            // At ReduceLays 1 a recut plan stays only with fewer layouts as
            // the library counts them (parts beyond the demand, dropped, may
            // split a pattern); with PrefShort alone, at the same material.
            const std::vector<LayoutUse> before = keeper.Layouts();
            const std::int64_t unplaced = keeper.Unplaced(), objective = keeper.Objective(),
                               material = keeper.Material();
            if (reduced.found && keeper.Replace(reduced.patterns, reduced.copies)) {
                // The keeper's objective carries the remnant credit; under it,
                // at ReduceLays 1 the stock length may not grow either.
                const std::int64_t was = CountLayouts(task, before), now = CountLayouts(task, keeper.Layouts());
                if ((task.reduceLays == 1 && now > was) || (task.reduceLays <= 1 && keeper.Objective() > objective) ||
                    (task.reduceLays <= 1 && m.credit > 0 && keeper.Objective() == objective &&
                     keeper.Material() > material))
                    keeper.Restore(before, unplaced, objective, material);
            }
            if (reduced.timeLimitReached) {
                AddNote(r.note, "the time ran out before the layout reduction was proven best over its patterns");
                timeUp = true;
            }
        }
        if (task.reduceLays > 0 && !options.firstPlanOnly && keeper.Unplaced() > 0)
            r.settingNotes.push_back("ReduceLays: not applied, the plan leaves parts out");
        else if (task.reduceLays > 0 && !options.firstPlanOnly && Clock::now() >= deadline && pool.empty())
            r.settingNotes.push_back("ReduceLays: not applied, the time ran out first");
        r.layouts = keeper.Layouts();
        std::vector<std::int64_t> placed(task.parts.size(), 0);
        r.objective = r.stocksUsed = 0;
        r.objective = LayoutsObjective(task, r.layouts);
        for (const LayoutUse& l : r.layouts) {
            r.stocksUsed += l.count;
            for (const auto& [partKind, count] : l.parts) placed[static_cast<std::size_t>(partKind)] += l.count * count;
        }
        for (std::size_t k = 0; k < task.parts.size(); ++k) r.unplaced[k] = task.parts[k].quantity - placed[k];
        r.unplaceable = m.unplaceable;
        const bool complete = keeper.Unplaced() == 0;
        if (r.bound.available && complete) {
            if (r.bound.value > 0)
                r.gap = static_cast<double>(r.objective - r.bound.value) / static_cast<double>(r.bound.value);
            else
                r.gap = r.objective == 0 ? 0.0 : std::numeric_limits<double>::infinity();
        }
        r.optimal = Proven(keeper, r.bound);
        if (proven && !r.optimal) AddNote(r.note, "ReduceLays gave up material for fewer layouts");
        r.distinctLayouts = CountLayouts(task, r.layouts);
        const Clock::time_point now = Clock::now();
        r.seconds = Seconds(begin, now);
        r.timeLimitReached =
            !options.firstPlanOnly && !r.optimal && (timeUp || now + std::chrono::milliseconds(10) >= end);
        return r;
    };

    if (m.unplaceable > 0)
        AddNote(r.note, std::to_string(m.unplaceable) + " part(s) fit no stock and are left out");
    if (options.firstPlanOnly) {
        AddNote(r.note, "the first plan only, no bound");
        return finish();
    }

    // The bound of the material alone, at once; it proves plans that fill
    // their stocks.
    const std::int64_t material = SafeMaterialBound(m);
    RepackTry repacked;
    bool fullStocks = false;  // the search for a plan of full stocks applied, and found none
    if (keeper.Unplaced() == 0) {
        r.bound.available = true;
        r.bound.value = material;
        r.bound.unplaceable = static_cast<int>(std::min<std::int64_t>(m.unplaceable, std::numeric_limits<int>::max()));
        r.bound.note = "the bound of the material alone";
        if (Proven(keeper, r.bound)) return finish();
        // On one stock type a plan that fills its stocks (almost) exactly
        // is often there to be found by repacking, before any relaxation;
        // it gives up soon where the material's bound is out of reach.
        // Not where layouts count: its plan, each stock packed apart, is a
        // poor start for the reduction, which has only the relaxation's
        // patterns to recut with; the dives' plans come first there.
        if (task.reduceLays == 0) {
            repacked = RepackTowardsBound(m, keeper, r.bound,
                                          After(Clock::now(), Seconds(Clock::now(), stagesDeadline) * EarlyRepackShare),
                                          1, EarlyRepackPatience);
            if (Proven(keeper, r.bound)) return finish();
        }
        // Where the parts fill the bound's stocks exactly, a plan of full
        // stocks; it gives up after its first steps when they leave many
        // parts waiting, and soon when it stalls: a plan of full stocks is then
        // far or none exists, which the stock counts may prove.
        const std::int64_t stocks = BoundStocks(m, r.bound);
        if (task.reduceLays == 0 && PerfectApplies(m, stocks)) {
            fullStocks = true;
            const Repacked full = PerfectToStocks(
                m, stocks, After(Clock::now(), Seconds(Clock::now(), stagesDeadline) * EarlyPerfectShare), 1, 0,
                EarlyPerfectPatience, EarlyPerfectWaiting);
            if (full.found) keeper.Offer(full.patterns, full.copies);
            if (Proven(keeper, r.bound)) return finish();
        }
    }
    if (Clock::now() >= stagesDeadline) return finish();

    std::vector<Pattern> seed;
    std::vector<int> copies;
    keeper.Best(seed, copies);
    // The first plan's patterns lead (the relaxation starts as it did
    // before the repacking), the best plan's follow.
    if (m.credit == 0 && std::all_of(first.missing.begin(), first.missing.end(), [](std::int64_t n) { return n == 0; })) {
        std::vector<Pattern> led = first.patterns;
        for (const Pattern& p : seed)
            if (std::find(led.begin(), led.end(), p) == led.end()) led.push_back(p);
        seed = std::move(led);
    }
    RelaxationMode mode;
    mode.penalise = true;  // when not all parts fit: patterns for placing as many as possible
    mode.seedHoldsAll = keeper.Unplaced() == 0;
    // The stages after it need no more than the bound they can reach.
    mode.stopAtRoundedBound = true;
    if (keeper.Unplaced() == 0) mode.enough = keeper.Objective();
    const double relaxationShare = fullStocks ? PerfectRelaxationShare : RelaxationShare;
    rel = SolveRelaxation(m, seed, After(Clock::now(), Seconds(Clock::now(), stagesDeadline) * relaxationShare),
                          Quantities(m), mode);
    pool = rel.patterns;
    Bound bound = MakeBound(m, rel);
    if (bound.available && material > bound.value) {
        bound.value = material;
        AddNote(bound.note, "the bound of the material alone is stronger");
    }
    if (bound.available || rel.decided) r.bound = bound;  // otherwise the material's bound stands, if any
    r.bound.seconds = Seconds(begin, Clock::now());
    if (Proven(keeper, r.bound)) return finish();
    if (!rel.decided) {
        AddNote(r.note, "the time ran out before the relaxation was solved");
        timeUp = true;
        return finish();
    }
    std::string stopped;
    timeUp = ImproveFromRelaxation(m, rel, keeper, r.bound, stagesDeadline, stopped, true, repacked);
    if (!Proven(keeper, r.bound)) AddNote(r.note, stopped);
    return finish();
}

}  // namespace cqcut::patterns
