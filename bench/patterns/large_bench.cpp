// The engine for tasks of any size (SolveLarge) on the standard families of
// the bin-packing and cutting-stock literature and on multi-length tasks,
// against first fit decreasing and the engine's own proven bound.
//
//   cqcut_large_bench [--family NAME] [--seed N] [--instances K] [--first F] [--seconds S]
//                     [--big] [--big-seconds S] [--reduce-lays N] [--csv] [--verbose] [--check]
//                     [--recheck] [--recheck-seconds S]
//
// One row per class of tasks (K tasks each, from the F-th on; two runs with
// different F share the tasks of a class between them), then one per family and one for
// all: the share of plans proven optimal, the share at the bound (objective
// equal to the bound), mean and longest wall-clock time of the call, mean time
// to the first plan, the mean gap of the engine's plan and of first fit
// decreasing to the bound, plans that fail CheckLayouts (must be 0), bounds
// contradicted by a valid plan or by a known optimum (must be 0), tasks
// without a bound (or with a bound of 0), bounds below the parts' length over
// the stock length (one stock kind) and calls that overran the limit. Then
// the time to the first plan (firstPlanOnly) of 1000-piece tasks, and with
// --big one task of 10^6 pieces in 500 lengths with its peak resident memory.
//
// With --recheck, the arc-flow model (arc_flow.h, no code of the engine) of
// every task where it stays small is asked by Cbc, within --recheck-seconds
// (default 30), for a plan below the engine's bound: none re-derives the
// optimum of a task claimed proven (its plan, checked, meets the bound) and
// confirms the bound of the others; one disagrees (must be 0). The counts
// of tasks re-checked, of bounds confirmed, of disagreements and of proven
// tasks not settled (too large, out of time) follow the tables.
//
// --family keeps the classes whose "family/class" name contains NAME.
// --csv prints the rows as CSV on standard output, everything else on
// standard error. --check only checks the generated tasks and the baseline
// and exits non-zero when one is wrong. The exit status is 1 when a plan
// failed the check or a bound was contradicted.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "arc_flow.h"
#include "engine.h"
#include "families.h"
#include "first_fit.h"

namespace {

using cqcut::bench::Config;
using cqcut::bench::Generate;
using cqcut::bench::Generator;
using cqcut::bench::Instance;
using cqcut::patterns::LargeOptions;
using cqcut::patterns::LargeResult;
using cqcut::patterns::LayoutUse;
using cqcut::patterns::Objective;
using cqcut::patterns::Task;
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

struct Options {
    std::string family;
    std::uint64_t seed = 20261216;
    int instances = 3;
    int first = 0;  // the index of the first task of each class
    double seconds = 10.0;
    double bigSeconds = 60.0;
    int reduceLays = 0;
    bool big = false;
    bool csv = false;
    bool verbose = false;
    bool check = false;
    bool recheck = false;
    double recheckSeconds = 30.0;
};

// Progress, notes and the tables; standard error when the rows go out as CSV.
FILE* out = stdout;

// ---------------------------------------------------------------- figures

struct Tally {
    int instances = 0, optimal = 0, atBound = 0, invalid = 0, badBound = 0, noBound = 0, weak = 0, late = 0;
    double timeSum = 0.0, timeMax = 0.0, firstSum = 0.0;
    double gapSum = 0.0, ffdGapSum = 0.0;
    int gapCount = 0, ffdGapCount = 0;
    double peakMb = -1.0;  // the big task only
    // The arc-flow re-check: claimed proven and settled by it, of those
    // (or of the bounds of the rest) disagreeing, not settled.
    int rechecked = 0, disagree = 0, unsettled = 0, boundsChecked = 0;

    void Add(const Tally& o) {
        rechecked += o.rechecked;
        disagree += o.disagree;
        unsettled += o.unsettled;
        boundsChecked += o.boundsChecked;
        instances += o.instances;
        optimal += o.optimal;
        atBound += o.atBound;
        invalid += o.invalid;
        badBound += o.badBound;
        noBound += o.noBound;
        weak += o.weak;
        late += o.late;
        timeSum += o.timeSum;
        timeMax = std::max(timeMax, o.timeMax);
        firstSum += o.firstSum;
        gapSum += o.gapSum;
        ffdGapSum += o.ffdGapSum;
        gapCount += o.gapCount;
        ffdGapCount += o.ffdGapCount;
        peakMb = std::max(peakMb, o.peakMb);
    }
};

std::int64_t StockValue(const Task& task, int kind) {
    const auto& s = task.stocks[static_cast<std::size_t>(kind)];
    return task.objective == Objective::Cost ? s.cost : s.length;
}

// Every placeable part placed.
bool Complete(const LargeResult& r) {
    std::int64_t unplaced = 0;
    for (const std::int64_t u : r.unplaced) unplaced += u;
    return unplaced == r.unplaceable;
}

// (plan - bound) / bound as the engine defines it; NaN without a bound or
// for a plan that leaves placeable parts out.
double GapTo(const LargeResult& plan, const cqcut::patterns::Bound& bound) {
    if (!bound.available || !Complete(plan)) return std::nan("");
    if (bound.value == 0) return plan.objective == 0 ? 0.0 : HUGE_VAL;
    return static_cast<double>(plan.objective - bound.value) / static_cast<double>(bound.value);
}

// What CheckLayouts leaves to the caller: the figures agree with the layouts.
std::string CheckFigures(const Task& task, const LargeResult& r) {
    std::int64_t objective = 0, stocks = 0;
    for (const LayoutUse& l : r.layouts) {
        if (l.stockKind < 0 || l.stockKind >= static_cast<int>(task.stocks.size())) return "stock kind out of range";
        objective += StockValue(task, l.stockKind) * l.count;
        stocks += l.count;
    }
    if (objective != r.objective)
        return "objective " + std::to_string(r.objective) + ", the layouts give " + std::to_string(objective);
    if (stocks != r.stocksUsed)
        return "stocksUsed " + std::to_string(r.stocksUsed) + ", the layouts use " + std::to_string(stocks);
    if (r.optimal && !(Complete(r) && r.bound.available && r.objective == r.bound.value))
        return "called optimal without meeting the bound";
    return {};
}

// With one stock kind: the stocks that the parts' length alone needs, in
// objective units; -1 with several kinds.
std::int64_t LengthBound(const Task& task) {
    if (task.stocks.size() != 1) return -1;
    const std::int64_t room = static_cast<std::int64_t>(task.stocks[0].length) + task.sawGap - task.endGap;
    std::int64_t need = 0;
    for (const auto& p : task.parts) need += static_cast<std::int64_t>(p.length + task.sawGap) * p.quantity;
    return (need + room - 1) / room * StockValue(task, 0);
}

double PeakResidentMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;  // kB
    return -1.0;
}

// Lets the peak resident memory start again from the current use (Linux 4.0
// and later); false when the kernel does not allow it.
bool ResetPeakResident() {
    std::ofstream refs("/proc/self/clear_refs");
    refs << "5";
    refs.flush();
    return static_cast<bool>(refs);
}

// ------------------------------------------------------------ one instance

struct RunSettings {
    double seconds = 10.0;
    bool firstPlanOnly = false;
    bool measureMemory = false;
    bool verbose = false;
    int reduceLays = 0;  // ReduceLays of every task
    bool recheck = false;
    double recheckSeconds = 30.0;
};

Tally RunInstance(const Config& config, int index, const Instance& inst, const RunSettings& run) {
    Task task = inst.task;
    task.reduceLays = run.reduceLays;
    Tally t;
    t.instances = 1;

    LargeOptions options;
    options.seconds = run.seconds;
    options.firstPlanOnly = run.firstPlanOnly;
    double peakBefore = -1.0;
    if (run.measureMemory) {
        if (!ResetPeakResident()) std::fprintf(out, "  (the peak resident memory could not be reset)\n");
        peakBefore = PeakResidentMb();
    }
    const Clock::time_point start = Clock::now();
    const LargeResult r = cqcut::patterns::SolveLarge(task, options);
    const double seconds = Since(start);
    if (run.measureMemory) t.peakMb = PeakResidentMb();

    // The baseline after the engine, so that its memory is not the engine's.
    LargeResult ffd = cqcut::bench::FirstFitDecreasing(task);
    ffd.distinctLayouts = cqcut::patterns::CountLayouts(task, ffd.layouts);

    std::string fault = cqcut::patterns::CheckLayouts(task, r);
    if (fault.empty()) fault = CheckFigures(task, r);
    if (!fault.empty()) {
        t.invalid = 1;
        std::fprintf(out, "%s #%d: the engine's plan fails the check: %s\n", config.FullName().c_str(), index,
                     fault.c_str());
    }
    if (const std::string f = cqcut::patterns::CheckLayouts(task, ffd); !f.empty())
        std::fprintf(out, "%s #%d: the baseline's plan fails the check: %s\n", config.FullName().c_str(), index,
                     f.c_str());

    // A proven bound lies at or below every valid complete plan and below a
    // known optimum.
    const auto& bound = r.bound;
    if (bound.available) {
        std::string why;
        if (Complete(ffd) && ffd.objective < bound.value) why = "above the baseline's plan";
        if (t.invalid == 0 && Complete(r) && r.objective < bound.value) why = "above the engine's plan";
        if (inst.knownOptimum >= 0 && bound.value > inst.knownOptimum) why = "above the known optimum";
        if (!why.empty()) {
            t.badBound = 1;
            std::fprintf(out, "%s #%d: bound %lld %s\n", config.FullName().c_str(), index,
                         static_cast<long long>(bound.value), why.c_str());
        }
    }
    // A bound of 0 under a plan that uses stock says nothing either.
    if (!run.firstPlanOnly && (!bound.available || (bound.value == 0 && ffd.objective > 0))) t.noBound = 1;
    // Weaker than the parts' length divided by the stock length.
    const std::int64_t lengthBound = LengthBound(task);
    if (bound.available && bound.value < lengthBound) t.weak = 1;

    t.timeSum = t.timeMax = seconds;
    t.firstSum = r.firstPlanSeconds;
    t.optimal = r.optimal && t.invalid == 0 ? 1 : 0;
    t.atBound = t.invalid == 0 && Complete(r) && bound.available && r.objective == bound.value ? 1 : 0;
    // A call may overrun its limit by the time a solver needs to notice.
    if (!run.firstPlanOnly && seconds > run.seconds + std::max(0.1, 0.05 * run.seconds)) t.late = 1;
    const double gap = t.invalid == 0 ? GapTo(r, bound) : std::nan("");
    const double ffdGap = GapTo(ffd, bound);
    if (std::isfinite(gap)) {
        t.gapSum = gap;
        t.gapCount = 1;
    }
    if (std::isfinite(ffdGap)) {
        t.ffdGapSum = ffdGap;
        t.ffdGapCount = 1;
    }

    // The arc-flow model asked for a plan below the bound: none proves the
    // bound again, and with the engine's plan (checked above) at the bound
    // its optimum; one contradicts both.
    if (run.recheck && !run.firstPlanOnly && t.invalid == 0 && bound.available && bound.value > 0 &&
        cqcut::bench::ArcFlowApplies(task)) {
        const cqcut::bench::ArcFlowResult flow = cqcut::bench::ArcFlowOptimum(task, run.recheckSeconds, bound.value);
        if (flow.infeasible) {
            if (r.optimal) t.rechecked = 1;
            else t.boundsChecked = 1;
        } else if (flow.optimal) {
            t.disagree = 1;
            std::fprintf(out, "%s #%d: the arc-flow model has a plan of %lld, below the bound %lld\n",
                         config.FullName().c_str(), index, static_cast<long long>(flow.optimum),
                         static_cast<long long>(bound.value));
        } else if (r.optimal) {
            t.unsettled = 1;
        }
    } else if (run.recheck && r.optimal) {
        t.unsettled = 1;
    }

    if (run.verbose) {
        std::fprintf(out,
                     "  %-22s #%d pieces %7d lengths %4zu stocks %2zu  objective %11lld bound %11lld gap %8.4f%%  "
                     "FFD %11lld gap %8.4f%%  %7.3f s first %7.4f s (%s)%s%s%s%s%s\n",
                     config.FullName().c_str(), index, inst.pieces, task.parts.size(), task.stocks.size(),
                     static_cast<long long>(r.objective), static_cast<long long>(bound.available ? bound.value : -1),
                     100.0 * gap, static_cast<long long>(ffd.objective), 100.0 * ffdGap, seconds, r.firstPlanSeconds,
                     r.firstPlan.c_str(), r.optimal ? " optimal" : "", r.timeLimitReached ? " time limit" : "",
                     t.weak ? (" length bound " + std::to_string(lengthBound)).c_str() : "",
                     inst.knownOptimum >= 0 ? (" optimum " + std::to_string(inst.knownOptimum)).c_str() : "",
                     r.note.empty() ? "" : ("  " + r.note).c_str());
        if (run.measureMemory)
            std::fprintf(out, "  peak resident memory %.1f MB (%.1f MB before the call)\n", t.peakMb, peakBefore);
        std::fflush(out);
    }
    return t;
}

Tally RunConfig(const Config& config, const Options& o, const RunSettings& run) {
    Tally t;
    // Tasks first .. first + instances - 1 of the class (as many as it has).
    const int end = cqcut::bench::InstanceCount(config, o.first + o.instances);
    for (int k = o.first; k < end; ++k) t.Add(RunInstance(config, k, Generate(config, o.seed, k), run));
    return t;
}

// ------------------------------------------------------------------ output

std::string Percent(double sum, int count) {
    if (count == 0) return "-";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f%%", 100.0 * sum / count);
    return buf;
}

std::string Fraction(double sum, int count) {
    if (count == 0) return "";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6f", sum / count);
    return buf;
}

void PrintHeader() {
    std::fprintf(out, "%-24s %5s %7s %7s %8s %8s %8s %9s %9s %7s %6s %5s %5s %5s\n", "class", "tasks", "optimal",
                 "bound", "mean s", "max s", "first s", "gap", "FFD gap", "invalid", "badbnd", "nobnd", "weak",
                 "late");
}

void PrintRow(const std::string& name, const Tally& t) {
    const double n = std::max(1, t.instances);
    std::fprintf(out, "%-24s %5d %6.1f%% %6.1f%% %8.4f %8.4f %8.4f %9s %9s %7d %6d %5d %5d %5d\n", name.c_str(),
                 t.instances, 100.0 * t.optimal / n, 100.0 * t.atBound / n, t.timeSum / n, t.timeMax, t.firstSum / n,
                 Percent(t.gapSum, t.gapCount).c_str(), Percent(t.ffdGapSum, t.ffdGapCount).c_str(), t.invalid,
                 t.badBound, t.noBound, t.weak, t.late);
    std::fflush(out);
}

struct CsvRow {
    std::string group, name;
    Tally tally;
};

void PrintCsv(const std::vector<CsvRow>& rows) {
    std::printf(
        "group,class,tasks,optimal_share,at_bound_share,mean_seconds,max_seconds,mean_first_plan_seconds,mean_gap,"
        "mean_ffd_gap,invalid,bad_bound,no_bound,weak_bound,late,peak_mb\n");
    for (const CsvRow& r : rows) {
        const Tally& t = r.tally;
        const int n = std::max(1, t.instances);
        std::printf("%s,%s,%d,%.4f,%.4f,%.4f,%.4f,%.5f,%s,%s,%d,%d,%d,%d,%d,", r.group.c_str(), r.name.c_str(),
                    t.instances, static_cast<double>(t.optimal) / n, static_cast<double>(t.atBound) / n,
                    t.timeSum / n, t.timeMax, t.firstSum / n, Fraction(t.gapSum, t.gapCount).c_str(),
                    Fraction(t.ffdGapSum, t.ffdGapCount).c_str(), t.invalid, t.badBound, t.noBound, t.weak, t.late);
        if (t.peakMb >= 0.0) std::printf("%.1f", t.peakMb);
        std::printf("\n");
    }
}

// ------------------------------------------------------------------- check

int failures = 0;

void Expect(bool ok, const std::string& what) {
    if (ok) return;
    failures += 1;
    if (failures <= 50) std::fprintf(stderr, "check failed: %s\n", what.c_str());
}

bool SameTask(const Task& a, const Task& b) {
    if (a.stocks.size() != b.stocks.size() || a.parts.size() != b.parts.size() || a.sawGap != b.sawGap ||
        a.objective != b.objective)
        return false;
    for (std::size_t k = 0; k < a.stocks.size(); ++k)
        if (a.stocks[k].length != b.stocks[k].length || a.stocks[k].cost != b.stocks[k].cost ||
            a.stocks[k].quantity != b.stocks[k].quantity)
            return false;
    for (std::size_t k = 0; k < a.parts.size(); ++k)
        if (a.parts[k].length != b.parts[k].length || a.parts[k].quantity != b.parts[k].quantity) return false;
    return true;
}

// The baseline's plan by PatternFits alone, so that it can be trusted
// without the engine's own check.
std::string CheckBaseline(const Task& task, const LargeResult& r) {
    std::vector<std::int64_t> stocks(task.stocks.size(), 0), parts(task.parts.size(), 0);
    for (const LayoutUse& l : r.layouts) {
        std::vector<std::int32_t> lengths;
        for (const auto& [kind, count] : l.parts) {
            parts[static_cast<std::size_t>(kind)] += count * l.count;
            const std::int32_t length = task.parts[static_cast<std::size_t>(kind)].length;
            lengths.insert(lengths.end(), static_cast<std::size_t>(count), length);
        }
        stocks[static_cast<std::size_t>(l.stockKind)] += l.count;
        if (!cqcut::patterns::PatternFits(task, task.stocks[static_cast<std::size_t>(l.stockKind)].length, lengths))
            return "a layout does not fit its stock";
    }
    for (std::size_t k = 0; k < stocks.size(); ++k)
        if (stocks[k] > task.stocks[k].quantity) return "stock kind " + std::to_string(k) + " used beyond its quantity";
    for (std::size_t k = 0; k < parts.size(); ++k)
        if (parts[k] + r.unplaced[k] != task.parts[k].quantity)
            return "part kind " + std::to_string(k) + ": placed and unplaced do not add up";
    return CheckFigures(task, r);
}

void CheckInstance(const Config& c, int index, const Instance& inst) {
    const std::string at = c.FullName() + " #" + std::to_string(index) + ": ";
    const Task& t = inst.task;
    Expect(cqcut::patterns::CheckTask(t).empty(), at + "not well formed: " + cqcut::patterns::CheckTask(t));
    std::int64_t pieces = 0, total = 0;
    std::map<std::int32_t, int> lengths;
    for (const auto& p : t.parts) {
        pieces += p.quantity;
        total += static_cast<std::int64_t>(p.length) * p.quantity;
        lengths[p.length] += 1;
        Expect(p.quantity >= 1, at + "a part kind without parts");
    }
    Expect(pieces == inst.pieces, at + "piece count " + std::to_string(pieces));
    Expect(lengths.size() == t.parts.size(), at + "equal part lengths in two kinds");
    Expect(t.gripZone == 0 && t.endGap == 0 && t.maxPieces == 0 && t.diffPieces == 0,
           at + "limits the baseline does not handle");

    if (c.generator == Generator::MultiLength) {
        Expect(t.stocks.size() >= 3 && t.stocks.size() <= 10, at + "number of stock kinds");
        Expect(pieces >= c.n && pieces <= c.nMax, at + "pieces out of range");
        Expect(static_cast<int>(t.parts.size()) >= std::min(c.lengthsMin, inst.pieces) &&
                   static_cast<int>(t.parts.size()) <= c.lengthsMax,
               at + "number of part lengths");
        Expect(t.sawGap >= 1 && t.sawGap <= 5, at + "saw gap");
        Expect(t.objective == c.objective, at + "objective");
        std::int32_t longest = 0;
        for (const auto& s : t.stocks) {
            longest = std::max(longest, s.length);
            Expect(s.quantity >= 1, at + "a stock kind without stocks");
            Expect(s.cost >= s.length * 0.85 - 1 && s.cost <= s.length * 1.15 + 1, at + "cost far from the length");
        }
        for (const auto& p : t.parts) Expect(p.length + t.sawGap <= longest, at + "a part fits no stock");
    } else {
        Expect(t.stocks.size() == 1, at + "one stock kind");
        Expect(t.stocks[0].length == c.capacity && t.stocks[0].cost == c.capacity, at + "stock length and cost");
        Expect(t.stocks[0].quantity == inst.pieces, at + "one stock per item");
        Expect(t.sawGap == 0 && t.objective == Objective::Length, at + "plain bin packing");
        for (const auto& p : t.parts)
            Expect(p.length >= c.minSize && p.length <= c.maxSize,
                   at + "size " + std::to_string(p.length) + " out of [" + std::to_string(c.minSize) + ", " +
                       std::to_string(c.maxSize) + "]");
        if (c.generator == Generator::UniformSizes || c.generator == Generator::Triplets ||
            c.generator == Generator::HardRandom)
            Expect(pieces == c.n, at + "n");
        if (c.generator == Generator::WaescherGau) Expect(pieces >= c.n && pieces <= c.nMax, at + "pieces out of range");
        if (c.generator == Generator::Big) Expect(static_cast<int>(t.parts.size()) <= c.lengthsMin, at + "lengths");
        if (c.generator == Generator::Lengths500) {
            Expect(static_cast<int>(t.parts.size()) == c.lengthsMin, at + "number of part lengths");
            for (const auto& p : t.parts) Expect(p.quantity <= c.n, at + "demand out of [1, n]");
        }
    }

    if (c.generator == Generator::Triplets) {
        // The witness packs every item into n / 3 full bins, and the sizes add
        // up to n / 3 bins exactly: the optimum is n / 3.
        Expect(c.n % 3 == 0 && static_cast<int>(inst.witness.size()) == c.n / 3, at + "n / 3 bins in the witness");
        Expect(inst.knownOptimum == static_cast<std::int64_t>(c.n / 3) * c.capacity, at + "known optimum");
        Expect(total == inst.knownOptimum, at + "the sizes do not fill n / 3 bins exactly");
        std::map<std::int32_t, std::int64_t> fromWitness;
        for (const auto& bin : inst.witness) {
            std::int64_t sum = 0;
            for (const std::int32_t s : bin) {
                sum += s;
                fromWitness[s] += 1;
                Expect(s >= 250 && s < 500, at + "triplet item " + std::to_string(s) + " out of [250, 500)");
            }
            Expect(bin.size() == 3 && sum == c.capacity, at + "a witness bin is not three items filling it");
            Expect(cqcut::patterns::PatternFits(t, c.capacity, bin), at + "a witness bin does not fit");
        }
        std::map<std::int32_t, std::int64_t> fromTask;
        for (const auto& p : t.parts) fromTask[p.length] += p.quantity;
        Expect(fromWitness == fromTask, at + "the witness holds other items than the task");
    }

    const LargeResult ffd = cqcut::bench::FirstFitDecreasing(t);
    const std::string fault = CheckBaseline(t, ffd);
    Expect(fault.empty(), at + "baseline plan: " + fault);
    Expect(Complete(ffd) && ffd.unplaceable == 0, at + "the stocks do not hold every part");
    if (inst.knownOptimum >= 0) Expect(ffd.objective >= inst.knownOptimum, at + "baseline below the optimum");
    std::int64_t room = 0;
    for (const LayoutUse& l : ffd.layouts)
        room += static_cast<std::int64_t>(t.stocks[static_cast<std::size_t>(l.stockKind)].length) * l.count;
    Expect(room >= total, at + "baseline uses less stock than the parts' length");
}

int RunCheck(const Options& o) {
    std::mt19937_64 rng(o.seed);
    for (const auto& [lo, hi] : std::vector<std::pair<std::int64_t, std::int64_t>>{
             {0, 0}, {-5, 5}, {1, 100}, {20000, 35000}, {0, (std::int64_t{1} << 62)}}) {
        for (int i = 0; i < 1000; ++i) {
            const std::int64_t x = cqcut::bench::UniformInt(rng, lo, hi);
            Expect(x >= lo && x <= hi, "UniformInt out of its range");
        }
    }
    // Every value of a small range turns up about equally often.
    std::vector<int> counts(10, 0);
    for (int i = 0; i < 100000; ++i) counts[static_cast<std::size_t>(cqcut::bench::UniformInt(rng, 0, 9))] += 1;
    for (const int n : counts) Expect(n > 9500 && n < 10500, "UniformInt is not uniform");

    std::vector<Config> configs = cqcut::bench::StandardConfigs();
    for (const Config& c : cqcut::bench::FirstPlanConfigs()) configs.push_back(c);
    if (o.big) configs.push_back(cqcut::bench::BigConfig());
    int tasks = 0;
    for (const Config& c : configs) {
        if (c.FullName().find(o.family) == std::string::npos) continue;
        for (int k = 0; k < cqcut::bench::InstanceCount(c, o.instances); ++k) {
            const Instance inst = Generate(c, o.seed, k);
            CheckInstance(c, k, inst);
            Expect(SameTask(inst.task, Generate(c, o.seed, k).task), c.FullName() + ": not repeatable");
            if (k > 0) Expect(!SameTask(inst.task, Generate(c, o.seed, k - 1).task), c.FullName() + ": equal tasks");
            tasks += 1;
        }
    }
    std::fprintf(stderr, "checked %d generated tasks: %s\n", tasks,
                 failures == 0 ? "all good" : (std::to_string(failures) + " failures").c_str());
    return failures == 0 ? 0 : 1;
}

void Usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s [--family NAME] [--seed N] [--instances K] [--first F] [--seconds S]\n"
                 "       [--big] [--big-seconds S] [--reduce-lays N] [--csv] [--verbose] [--check] [--recheck] [--recheck-seconds S]\n",
                 program);
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--family" && more) o.family = argv[++i];
        else if (a == "--seed" && more) o.seed = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--instances" && more) o.instances = std::atoi(argv[++i]);
        else if (a == "--first" && more) o.first = std::atoi(argv[++i]);
        else if (a == "--seconds" && more) o.seconds = std::atof(argv[++i]);
        else if (a == "--big-seconds" && more) o.bigSeconds = std::atof(argv[++i]);
        else if (a == "--reduce-lays" && more) o.reduceLays = std::atoi(argv[++i]);
        else if (a == "--big") o.big = true;
        else if (a == "--csv") o.csv = true;
        else if (a == "--verbose") o.verbose = true;
        else if (a == "--check") o.check = true;
        else if (a == "--recheck") o.recheck = true;
        else if (a == "--recheck-seconds" && more) o.recheckSeconds = std::atof(argv[++i]);
        else {
            Usage(argv[0]);
            return 2;
        }
    }
    if (o.instances < 1 || o.first < 0 || !(o.seconds > 0.0) || !(o.bigSeconds > 0.0)) {
        Usage(argv[0]);
        return 2;
    }
    if (o.check) return RunCheck(o);
    if (o.csv) out = stderr;
    auto selected = [&](const Config& c) { return c.FullName().find(o.family) != std::string::npos; };

    std::vector<CsvRow> rows;
    Tally all;
    const Clock::time_point begin = Clock::now();

    // The big task first, while the process has not yet grown.
    const Config big = cqcut::bench::BigConfig();
    if (o.big && selected(big)) {
        const Instance inst = Generate(big, o.seed, 0);
        std::fprintf(out, "%s: %d pieces in %zu lengths, capacity %d, limit %.0f s\n", big.FullName().c_str(),
                     inst.pieces, inst.task.parts.size(), big.capacity, o.bigSeconds);
        std::fflush(out);
        RunSettings run;
        run.seconds = o.bigSeconds;
        run.measureMemory = true;
        run.verbose = true;
        const Tally t = RunInstance(big, 0, inst, run);
        std::fprintf(out, "\n");
        PrintHeader();
        PrintRow(big.FullName(), t);
        std::fprintf(out, "peak resident memory (VmHWM) %.1f MB\n\n", t.peakMb);
        rows.push_back({"big", big.FullName(), t});
        all.Add(t);
    }

    std::vector<Config> configs;
    for (const Config& c : cqcut::bench::StandardConfigs())
        if (selected(c)) configs.push_back(c);
    if (!configs.empty()) {
        std::fprintf(out, "%d tasks per class, limit %.1f s, seed %llu, ReduceLays %d\n", o.instances, o.seconds,
                     static_cast<unsigned long long>(o.seed), o.reduceLays);
        PrintHeader();
        RunSettings run;
        run.seconds = o.seconds;
        run.reduceLays = o.reduceLays;
        run.verbose = o.verbose;
        run.recheck = o.recheck;
        run.recheckSeconds = o.recheckSeconds;
        std::map<std::string, Tally> byFamily;
        std::vector<std::string> familyOrder;
        for (const Config& c : configs) {
            const Tally t = RunConfig(c, o, run);
            PrintRow(c.FullName(), t);
            rows.push_back({"class", c.FullName(), t});
            if (byFamily.find(c.family) == byFamily.end()) familyOrder.push_back(c.family);
            byFamily[c.family].Add(t);
        }
        std::fprintf(out, "\n");
        PrintHeader();
        Tally families;
        for (const std::string& f : familyOrder) {
            PrintRow(f, byFamily[f]);
            rows.push_back({"family", f, byFamily[f]});
            families.Add(byFamily[f]);
        }
        PrintRow("all", families);
        rows.push_back({"all", "all", families});
        all.Add(families);
    }

    // The time to the first plan alone on 1000-piece tasks.
    Tally first;
    std::vector<CsvRow> firstRows;
    for (const Config& c : cqcut::bench::FirstPlanConfigs()) {
        if (!selected(c)) continue;
        RunSettings run;
        run.seconds = o.seconds;
        run.firstPlanOnly = true;
        run.verbose = o.verbose;
        const Tally t = RunConfig(c, o, run);
        firstRows.push_back({"first_plan", c.FullName(), t});
        first.Add(t);
    }
    if (first.instances > 0) {
        std::fprintf(out, "\nfirst plan only (firstPlanOnly), 1000 pieces:\n");
        PrintHeader();
        for (const CsvRow& r : firstRows) {
            PrintRow(r.name, r.tally);
            rows.push_back(r);
        }
        std::fprintf(out, "first plan of a 1000-piece task: mean %.4f s, longest %.4f s (call), mean %.4f s "
                          "(firstPlanSeconds); goal 0.1 s\n",
                     first.timeSum / first.instances, first.timeMax, first.firstSum / first.instances);
        all.Add(first);
    }

    if (o.recheck)
        std::fprintf(out,
                     "\narc-flow re-check: %d proven tasks re-derived, %d more bounds checked, %d disagree; %d proven "
                     "tasks not settled (too large or out of time)\n",
                     all.rechecked, all.boundsChecked, all.disagree, all.unsettled);
    std::fprintf(out, "\n%.0f s in all; invalid plans %d, contradicted bounds %d\n", Since(begin), all.invalid,
                 all.badBound);
    if (o.csv) PrintCsv(rows);
    return all.invalid == 0 && all.badBound == 0 && all.disagree == 0 ? 0 : 1;
}
