// Plan quality on generated multi-length tasks: the library's own plan
// (desktop test program settings, through include/cqcut.h), the lower bound,
// and the exact mode started from the library's plan, side by side.
//
//   cqcut_patterns_bench [--tasks N] [--seconds S] [--seed N] [--verbose]
//
// Reports per family and overall: the share of tasks whose plan is proven
// optimal (meets the bound), the mean gap to the bound, the time per task,
// and whether the exact mode kept to its time limit.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "library_plan.h"
#include "patterns.h"

namespace {

using cqcut::patterns::Assess;
using cqcut::patterns::Assessment;
using cqcut::patterns::Bound;
using cqcut::patterns::ExactResult;
using cqcut::patterns::Objective;
using cqcut::patterns::PartKind;
using cqcut::patterns::StockKind;
using cqcut::patterns::Task;
using Clock = std::chrono::steady_clock;

// Elapsed seconds as a fraction. Clock is the steady clock, so a change of the system time during
// a run cannot distort a measurement.
double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// One recipe for random tasks. Generate multiplies the two shares by the mean of the stock lengths
// it has drawn, so with a mean of 8000 the shares 0.25 and 0.75 give parts of about 2000 to 6000.
struct Family {
    const char* name;
    double minPart, maxPart;  // part lengths as a share of the mean stock length
    bool gaps;                // saw gap, end gap, sometimes a grip zone
    bool cost;                // cost objective with per-kind prices
};

// The position matters: main picks the family by task number modulo the table size and keeps its
// tallies under the same index. Adding or moving a row therefore changes which tasks a given seed
// produces.
const Family kFamilies[] = {
    {"uniform", 0.10, 0.50, false, false},
    {"small", 0.04, 0.22, false, false},
    {"large", 0.25, 0.75, false, false},
    {"thirds", 0.26, 0.36, false, false},
    {"workshop", 0.06, 0.60, true, false},
    {"priced", 0.06, 0.60, true, true},
};
constexpr int kFamilyCount = static_cast<int>(sizeof kFamilies / sizeof kFamilies[0]);

// Up to 10 stock lengths and 20 part lengths, at most 100 parts and 100
// stocks, enough stock for every part.
Task Generate(std::mt19937& rng, const Family& f) {
    // Both helpers draw from the caller's generator, so adding, removing or reordering a draw
    // changes this task and all later ones of the same seed. The bounds of pick are inclusive.
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    Task t;
    const int stockKinds = pick(2, 10);
    std::vector<std::int32_t> lengths;
    // Repeats until the lengths are distinct. There are 106 possible values and at most 10 are
    // wanted, so the loop can always find another.
    while (static_cast<int>(lengths.size()) < stockKinds) {
        const std::int32_t l = 100 * pick(25, 130);  // 2500 .. 13000
        if (std::find(lengths.begin(), lengths.end(), l) == lengths.end()) lengths.push_back(l);
    }
    double mean = 0.0;
    for (const std::int32_t l : lengths) mean += l;
    mean /= static_cast<double>(lengths.size());
    const std::int32_t longest = *std::max_element(lengths.begin(), lengths.end());

    if (f.gaps) {
        t.sawGap = pick(2, 5);
        // The end gap is present in about half of these tasks, the grip zone in about a third;
        // otherwise they stay zero.
        t.endGap = pick(0, 1) ? pick(5, 30) : 0;
        t.gripZone = pick(0, 2) == 0 ? pick(150, 600) : 0;
    }
    const int partCount = pick(20, 100);
    const int partKinds = std::min(20, pick(3, 20));
    std::int64_t partSum = 0;
    int placed = 0;
    for (int k = 0; k < partKinds && placed < partCount; ++k) {
        std::int32_t l = static_cast<std::int32_t>(mean * uniform(f.minPart, f.maxPart));
        // Keeps the length positive and short enough for the longest stock less its end gap. The
        // longest stock is at least 2600 and the end gap at most 30, so the upper limit stays well
        // above 50, as clamp requires.
        l = std::clamp<std::int32_t>(l, 50, longest - t.endGap - 1);
        // A repeated length is skipped without another try, so a task can end with fewer part
        // kinds, and fewer items, than were drawn.
        const bool duplicate = std::any_of(t.parts.begin(), t.parts.end(), [&](const PartKind& p) { return p.length == l; });
        if (duplicate) continue;
        const int left = partCount - placed;
        // The last kind takes whatever is left. Earlier ones draw up to twice the even share: 60
        // items in 10 kinds gives 1 to 12, cut to what remains. The upper bound is at least 2,
        // since there are at least 20 items and at most 20 kinds.
        const int q = k + 1 == partKinds ? left : std::max(1, std::min(left, pick(1, 2 * partCount / partKinds)));
        t.parts.push_back({l, q});
        placed += q;
        // Each item is counted with one saw gap, so the stock estimate below allows for the cuts
        // too.
        partSum += static_cast<std::int64_t>(l + t.sawGap) * q;
    }
    // Stock: about 1.6 times what the parts need, spread over the kinds, at
    // most 100 stocks.
    const double need = 1.6 * static_cast<double>(partSum);
    int stocks = 0;
    for (const std::int32_t l : lengths) {
        // Each kind covers an equal share of the needed length, not of the count. With a need of
        // 160000 over 4 kinds, a length of 5000 gets 160000 / 4 / 5000 = 8 stocks.
        int q = std::max(1, static_cast<int>(std::ceil(need / stockKinds / l)));
        // Holds back one stock for each kind still to come, so none ends up with zero. For the
        // second of 4 kinds with 30 stocks used, the cap is 100 - 30 - 2 = 68.
        q = std::min(q, 100 - stocks - (stockKinds - static_cast<int>(t.stocks.size()) - 1));
        std::int32_t cost = 0;
        if (f.cost) {
            // Longer stocks cost less per metre, with some spread.
            const double rate = uniform(0.8, 1.2) * (1.3 - 0.3 * l / 13000.0);
            // The rate applies per 100 units of length. With a spread factor of 1.0, a length of
            // 13000 costs 130 and a length of 2500 costs 25 * 1.242, rounded to 31.
            cost = static_cast<std::int32_t>(std::lround(l / 100.0 * rate));
        }
        t.stocks.push_back({l, cost, q});
        stocks += q;
    }
    t.objective = f.cost ? Objective::Cost : Objective::Length;
    return t;
}

// Sums for one family, or for the whole run after Add. A refused task still counts in tasks, so it
// lowers the optimal shares and the mean times that PrintRow derives.
struct Tally {
    int tasks = 0, libraryRefused = 0, noBound = 0;
    int libraryOptimal = 0, exactOptimal = 0, improved = 0, timeLimitReached = 0, overTime = 0;
    double libraryGap = 0.0, exactGap = 0.0;
    // Separate divisor for the gap sums, because tasks without a finite gap are left out of them.
    int gapTasks = 0;
    double libraryTime = 0.0, boundTime = 0.0, exactTime = 0.0, exactMax = 0.0;

    void Add(const Tally& o) {
        tasks += o.tasks;
        libraryRefused += o.libraryRefused;
        noBound += o.noBound;
        libraryOptimal += o.libraryOptimal;
        exactOptimal += o.exactOptimal;
        improved += o.improved;
        timeLimitReached += o.timeLimitReached;
        overTime += o.overTime;
        libraryGap += o.libraryGap;
        exactGap += o.exactGap;
        gapTasks += o.gapTasks;
        libraryTime += o.libraryTime;
        boundTime += o.boundTime;
        exactTime += o.exactTime;
        // The longest call is a maximum, not a sum, unlike the fields above.
        exactMax = std::max(exactMax, o.exactMax);
    }
};

void PrintRow(const char* name, const Tally& t) {
    // The floor of 1 avoids a division by zero for a family that got no tasks, as happens when
    // fewer tasks than families are asked for.
    const double n = std::max(1, t.tasks), g = std::max(1, t.gapTasks);
    std::printf("%-10s %5d %8.1f%% %8.1f%% %9.3f%% %9.3f%% %9.2f %8.2f %9.2f %8.2f %6d %5d\n", name, t.tasks,
                100.0 * t.libraryOptimal / n, 100.0 * t.exactOptimal / n, 100.0 * t.libraryGap / g,
                100.0 * t.exactGap / g, t.libraryTime / n, t.boundTime / n, t.exactTime / n, t.exactMax, t.improved,
                t.timeLimitReached);
}

}  // namespace

int main(int argc, char** argv) {
    int tasks = 200;
    double seconds = 10.0;
    unsigned seed = 20261216;
    bool verbose = false;
    // A negative value runs every task; otherwise just the task with this number runs, and its
    // data is printed.
    int only = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option that lacks its value fails this test and falls through to the usage message.
        if (a == "--tasks" && i + 1 < argc) tasks = std::atoi(argv[++i]);
        else if (a == "--seconds" && i + 1 < argc) seconds = std::atof(argv[++i]);
        else if (a == "--seed" && i + 1 < argc) seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        else if (a == "--verbose") verbose = true;
        else if (a == "--only" && i + 1 < argc) only = std::atoi(argv[++i]);
        else {
            std::fprintf(stderr, "usage: %s [--tasks N] [--seconds S] [--seed N] [--verbose]\n", argv[0]);
            return 2;
        }
    }
    // The exact mode may run over its limit by the time Cbc needs to notice.
    const double allowance = std::max(0.1, 0.05 * seconds);

    std::mt19937 rng(seed);
    std::vector<Tally> byFamily(kFamilyCount);
    const Clock::time_point begin = Clock::now();
    for (int n = 0; n < tasks; ++n) {
        // Families take turns, so raising the number of tasks extends a run without changing its
        // earlier tasks.
        const int fi = n % kFamilyCount;
        // Must come before the skip below: tasks share one generator, so a single selected task is
        // the same as in the full run only if all earlier ones are generated too.
        const Task task = Generate(rng, kFamilies[fi]);
        if (only >= 0 && n != only) continue;
        Tally& t = byFamily[static_cast<std::size_t>(fi)];
        t.tasks += 1;
        if (only >= 0) {
            for (const StockKind& s : task.stocks) std::printf("stock %d cost %d x %d\n", s.length, s.cost, s.quantity);
            for (const PartKind& p : task.parts) std::printf("part %d x %d\n", p.length, p.quantity);
            std::printf("saw %d end %d grip %d\n", task.sawGap, task.endGap, task.gripZone);
        }

        Clock::time_point start = Clock::now();
        const cqcut::patterns::testing::LibraryPlan lib = cqcut::patterns::testing::SolveWithLibrary(task);
        t.libraryTime += Since(start);
        if (lib.error != 0) {
            t.libraryRefused += 1;
            std::printf("task %d (%s): the library refused it with code %d\n", n, kFamilies[fi].name, lib.error);
            // Without a library plan there is nothing to start the exact mode from or to compare
            // with.
            continue;
        }
        const std::string fault = cqcut::patterns::CheckPlan(task, lib.plan);
        // An empty string means the plan passed. A failure is printed, but the task still goes on
        // and enters the tallies.
        if (!fault.empty()) std::printf("task %d: the library's plan fails the check: %s\n", n, fault.c_str());

        start = Clock::now();
        const Bound bound = cqcut::patterns::ComputeBound(task);
        t.boundTime += Since(start);

        start = Clock::now();
        const ExactResult exact = cqcut::patterns::Improve(task, lib.plan, seconds);
        const double exactSeconds = Since(start);
        t.exactTime += exactSeconds;
        t.exactMax = std::max(t.exactMax, exactSeconds);
        if (exactSeconds > seconds + allowance) t.overTime += 1;
        if (!cqcut::patterns::CheckPlan(task, exact.plan).empty())
            std::printf("task %d: the exact plan fails the check\n", n);

        // Both plans are measured against the best proven bound: the exact
        // mode's, which is at least the relaxation's.
        const Bound& proven = exact.bound.available && exact.bound.value >= bound.value ? exact.bound : bound;
        // Using one bound for both keeps the gaps comparable. It can also prove the library's plan
        // optimal: if that plan has 1000, the relaxation 990 and the exact mode's bound 1000, the
        // library gets the credit.
        const Assessment libA = Assess(task, lib.plan, proven);
        const Assessment exA = Assess(task, exact.plan, proven);
        // Looks at the separately computed bound alone, even if the exact mode brought one of its
        // own.
        if (!bound.available) t.noBound += 1;
        t.libraryOptimal += libA.optimal ? 1 : 0;
        t.exactOptimal += exA.optimal ? 1 : 0;
        t.improved += exact.improved ? 1 : 0;
        t.timeLimitReached += exact.timeLimitReached ? 1 : 0;
        // Both gaps must be finite, so that the two averages cover the same tasks.
        if (std::isfinite(libA.gap) && std::isfinite(exA.gap)) {
            t.libraryGap += libA.gap;
            t.exactGap += exA.gap;
            t.gapTasks += 1;
        }
        if (verbose)
            std::printf("task %3d %-9s stocks %2zu parts %3d  bound %9lld/%9lld  library %9lld (%.3f%%)  exact "
                        "%9lld (%.3f%%)%s%s  %.2f s %s\n",
                        n, kFamilies[fi].name, task.stocks.size(), cqcut::patterns::PartItemCount(task),
                        static_cast<long long>(bound.value), static_cast<long long>(proven.value),
                        static_cast<long long>(libA.plan), 100.0 * libA.gap,
                        static_cast<long long>(exA.plan), 100.0 * exA.gap, exA.optimal ? " optimal" : "",
                        exact.timeLimitReached ? " time limit" : "", exactSeconds, exact.note.c_str());
        // Shows progress at once when the output goes to a pipe or file.
        std::fflush(stdout);
    }

    std::printf("\n%d tasks, exact mode limit %.1f s, %.0f s in all\n", tasks, seconds, Since(begin));
    std::printf("%-10s %5s %9s %9s %10s %10s %9s %8s %9s %8s %6s %5s\n", "family", "tasks", "lib opt", "exact opt",
                "lib gap", "exact gap", "lib s", "bound s", "exact s", "max s", "impr", "limit");
    Tally all;
    for (int fi = 0; fi < kFamilyCount; ++fi) {
        PrintRow(kFamilies[fi].name, byFamily[static_cast<std::size_t>(fi)]);
        all.Add(byFamily[static_cast<std::size_t>(fi)]);
    }
    PrintRow("all", all);
    std::printf("\nproven optimal: library %d of %d, exact mode %d of %d (%.1f%%, goal >= 95%%)\n", all.libraryOptimal,
                all.tasks, all.exactOptimal, all.tasks, 100.0 * all.exactOptimal / std::max(1, all.tasks));
    // The verdict includes the allowance: a longest call of 10.3 s for a limit of 10 s still
    // counts as honoured.
    std::printf("time limit honoured: %s (longest exact call %.2f s for a limit of %.1f s; %d over by more than "
                "%.2f s)\n",
                all.overTime == 0 ? "yes" : "no", all.exactMax, seconds, all.overTime, allowance);
    if (all.libraryRefused + all.noBound > 0)
        std::printf("refused by the library: %d, without a bound: %d\n", all.libraryRefused, all.noBound);
    // The exit code does not reflect the results; failed checks, a missed goal or exceeded limits
    // appear in the printed text only.
    return 0;
}
