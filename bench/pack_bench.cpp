// Benchmarks of whole pack calls on a fixed set of tasks, beside a plain
// first-fit-decreasing pass over the same items. Reports figures only.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "cqcut.h"
#include "engine/engine_state.h"

// ---- Heap allocations, counted by replacing the global operator new ----
// The replacements pair malloc with free themselves; GCC cannot see that.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<std::int64_t> allocations{0};
}  // namespace

void* operator new(std::size_t n) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

struct Task {
    std::vector<std::int32_t> stockLth, stockCst;
    std::vector<std::int16_t> stockQty;
    std::vector<std::int32_t> partLth, partMrk;
    std::vector<std::int16_t> partQty;
    std::int32_t gapItIt = 0, gapItEnd = 0, gapGripEnd = 0;
    std::int32_t costOptim = 0, stockBundle = 0;
};

Task BuiltIn() {
    Task t;
    t.stockLth = {350};
    t.stockCst = {0};
    t.stockQty = {10};
    t.partLth = {162, 94, 48};
    t.partMrk = {0, 0, 0};
    t.partQty = {5, 5, 10};
    return t;
}

// 100 parts in 20 groups, 100 stocks in 10 groups, mixed costs and gaps.
Task Largest() {
    Task t;
    for (int g = 0; g < 10; ++g) {
        t.stockLth.push_back(6000 - 250 * g);
        t.stockCst.push_back(60 - 2 * g + (g % 3) * 4);
        t.stockQty.push_back(10);
    }
    for (int g = 0; g < 20; ++g) {
        t.partLth.push_back(2900 - 131 * g);
        t.partMrk.push_back(g % 4);
        t.partQty.push_back(5);
    }
    t.gapItIt = 4;
    t.gapItEnd = 12;
    t.gapGripEnd = 150;
    t.costOptim = 1;
    return t;
}

Task Bundle() {
    Task t;
    t.stockLth = {6000, 5000};
    t.stockCst = {0, 0};
    t.stockQty = {30, 20};
    t.partLth = {1450, 1130, 870, 620, 410};
    t.partMrk = {0, 0, 0, 0, 0};
    t.partQty = {12, 8, 16, 8, 20};
    t.gapItIt = 3;
    t.stockBundle = 4;
    return t;
}

struct Outcome {
    std::int32_t error = 0;
    std::int32_t stocksUsed = 0;
    std::int32_t waste = 0;
    std::int32_t lastStock = 0;
    std::int32_t lastWaste = 0;
};

// The desktop test program's settings: Intensity 5, IterMult 20, ReduceLays 1, IgnoreLast 1, no time limit.
Outcome CallGrouped(const Task& t) {
    std::int32_t stockLth[12] = {}, stockCst[12] = {}, partLth[22] = {}, partMrk[22] = {};
    std::int16_t stockQty[12] = {}, partQty[22] = {};
    const int nS = static_cast<int>(t.stockLth.size()), nP = static_cast<int>(t.partLth.size());
    stockLth[0] = stockCst[0] = nS;
    stockQty[0] = static_cast<std::int16_t>(nS);
    partLth[0] = partMrk[0] = nP;
    partQty[0] = static_cast<std::int16_t>(nP);
    for (int i = 0; i < nS; ++i) {
        stockLth[i + 1] = t.stockLth[i];
        stockCst[i + 1] = t.stockCst[i];
        stockQty[i + 1] = t.stockQty[i];
    }
    for (int i = 0; i < nP; ++i) {
        partLth[i + 1] = t.partLth[i];
        partMrk[i + 1] = t.partMrk[i];
        partQty[i + 1] = t.partQty[i];
    }
    stockLth[nS + 1] = 11;
    partLth[nP + 1] = 22;
    std::int32_t err = 0, msgs = 0, ret[18] = {};
    std::int16_t a[6][102] = {};
    std::int32_t waste[102] = {};
    CqDPackG5(&err, &msgs, t.costOptim, 1, 5, 1, 0, 0, 0, 0, t.stockBundle, 0, 0, t.gapItIt, t.gapItEnd,
              t.gapGripEnd, 0, 20, 0, 0, 0, 0, 0, 0, stockLth, stockCst, stockQty, partLth, partMrk, partQty, &ret[0],
              &ret[1], &ret[2], &ret[3], &ret[4], &ret[5], &ret[6], &ret[7], &ret[8], &ret[9], &ret[10], &ret[11],
              &ret[12], &ret[13], &ret[14], &ret[15], &ret[16], &ret[17], a[0], a[1], a[2], a[3], a[4], a[5], waste);
    return {err, ret[2], ret[5], ret[7], ret[10]};
}

Outcome CallPieces(const Task& t) {
    std::int32_t stockLth[102] = {}, stockCst[102] = {}, partLth[102] = {}, partMrk[102] = {};
    int nS = 0, nP = 0;
    for (std::size_t g = 0; g < t.stockLth.size(); ++g)
        for (int q = 0; q < t.stockQty[g]; ++q) {
            ++nS;
            stockLth[nS] = t.stockLth[g];
            stockCst[nS] = t.stockCst[g];
        }
    for (std::size_t g = 0; g < t.partLth.size(); ++g)
        for (int q = 0; q < t.partQty[g]; ++q) {
            ++nP;
            partLth[nP] = t.partLth[g];
            partMrk[nP] = t.partMrk[g];
        }
    stockLth[0] = stockCst[0] = nS;
    partLth[0] = partMrk[0] = nP;
    stockLth[nS + 1] = 11;
    partLth[nP + 1] = 22;
    std::int32_t err = 0, msgs = 0, ret[18] = {};
    std::int16_t a[4][102] = {};
    std::int32_t waste[102] = {};
    CqDPackB5(&err, &msgs, t.costOptim, 1, 5, 1, 0, 0, 0, 0, t.stockBundle, 0, 0, t.gapItIt, t.gapItEnd,
              t.gapGripEnd, 0, 20, 0, 0, 0, 0, 0, 0, stockLth, stockCst, partLth, partMrk, &ret[0], &ret[1], &ret[2],
              &ret[3], &ret[4], &ret[5], &ret[6], &ret[7], &ret[8], &ret[9], &ret[10], &ret[11], &ret[12], &ret[13],
              &ret[14], &ret[15], &ret[16], &ret[17], a[0], a[1], a[2], a[3], waste);
    return {err, ret[2], ret[5], ret[7], ret[10]};
}

// Continuous lower bound on the stocks: part length with saw gaps over the
// longest stock's usable length.
double LowerBound(const Task& t) {
    double parts = 0;
    for (std::size_t g = 0; g < t.partLth.size(); ++g) parts += double(t.partLth[g] + t.gapItIt) * t.partQty[g];
    const int longest = *std::max_element(t.stockLth.begin(), t.stockLth.end());
    return parts / double(longest + t.gapItIt - t.gapItEnd);
}

// A plain first-fit-decreasing pass over the same items, stocks longest first.
int FirstFitDecreasing(const Task& t, std::int32_t* rest, std::int32_t* parts) {
    int nS = 0, nP = 0;
    for (std::size_t g = 0; g < t.stockLth.size(); ++g)
        for (int q = 0; q < t.stockQty[g]; ++q) rest[nS++] = t.stockLth[g] + t.gapItIt - t.gapItEnd;
    for (std::size_t g = 0; g < t.partLth.size(); ++g)
        for (int q = 0; q < t.partQty[g]; ++q) parts[nP++] = t.partLth[g] + t.gapItIt;
    std::sort(rest, rest + nS, [](int a, int b) { return a > b; });
    std::sort(parts, parts + nP, [](int a, int b) { return a > b; });
    int used = 0;
    std::int32_t full[100] = {};
    for (int i = 0; i < nS; ++i) full[i] = rest[i];
    for (int p = 0; p < nP; ++p)
        for (int s = 0; s < nS; ++s)
            if (rest[s] >= parts[p]) {
                rest[s] -= parts[p];
                break;
            }
    for (int s = 0; s < nS; ++s)
        if (rest[s] != full[s]) ++used;
    return used;
}

void Report(benchmark::State& state, const Task& t, const Outcome& o, std::int64_t constructions,
            std::int64_t allocs, double seconds) {
    state.counters["error"] = o.error;
    state.counters["stocks_used"] = o.stocksUsed + (o.lastStock ? 1 : 0);
    state.counters["waste"] = o.waste + o.lastWaste;
    state.counters["lower_bound"] = LowerBound(t);
    state.counters["constructions"] = double(constructions);
    state.counters["constr_per_s"] = seconds > 0 ? double(constructions) / seconds : 0;
    state.counters["allocs_per_call"] = double(allocs);
}

template <Outcome (*Call)(const Task&)>
void RunCalls(benchmark::State& state, const Task& t) {
    Outcome o{};
    std::int64_t constructions = 0, allocs = 0, calls = 0;
    double seconds = 0;
    for (auto _ : state) {
        const std::int64_t before = allocations.load();
        const auto start = std::chrono::steady_clock::now();
        o = Call(t);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        allocs += allocations.load() - before;
        constructions += cqcut::Engine().ConstructTotal;
        ++calls;
    }
    Report(state, t, o, constructions / std::max<std::int64_t>(1, calls), allocs / std::max<std::int64_t>(1, calls),
           seconds / double(std::max<std::int64_t>(1, calls)));
}

void BM_PackBuiltIn(benchmark::State& state) { RunCalls<CallGrouped>(state, BuiltIn()); }
void BM_PackLargest(benchmark::State& state) { RunCalls<CallGrouped>(state, Largest()); }
void BM_PackBundle(benchmark::State& state) { RunCalls<CallGrouped>(state, Bundle()); }
void BM_PackPiecesLargest(benchmark::State& state) { RunCalls<CallPieces>(state, Largest()); }

template <Task (*Make)()>
void BM_FirstFitDecreasing(benchmark::State& state) {
    const Task t = Make();
    std::int32_t rest[100], parts[100];
    int used = 0;
    for (auto _ : state) {
        used = FirstFitDecreasing(t, rest, parts);
        benchmark::DoNotOptimize(used);
    }
    state.counters["stocks_used"] = used;
    state.counters["lower_bound"] = LowerBound(t);
}

}  // namespace

BENCHMARK(BM_PackBuiltIn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackLargest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackBundle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackPiecesLargest)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_FirstFitDecreasing, BuiltIn)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_FirstFitDecreasing, Largest)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_FirstFitDecreasing, Bundle)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
