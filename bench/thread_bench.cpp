// Throughput of a batch of tasks solved through the shared library on one
// and on several threads at once: every thread has its own engine state, so
// the batch should scale with the cores. Reports tasks per second and the
// speedup of two threads over one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>
#include <sys/resource.h>
#include <thread>
#include <vector>

#include "cqcut.h"

namespace {

struct Task {
    std::array<std::int32_t, 12> stockLth{}, stockCst{};
    std::array<std::int16_t, 12> stockQty{};
    std::array<std::int32_t, 22> partLth{}, partMrk{};
    std::array<std::int16_t, 22> partQty{};
    std::int32_t gap = 0;
};

// A batch of mixed tasks: 2..6 stock groups, 5..20 part groups, 20..100 parts.
std::vector<Task> Batch(int count) {
    std::mt19937 rng(20261215);
    std::vector<Task> batch;
    for (int t = 0; t < count; ++t) {
        Task k;
        const int nS = 2 + static_cast<int>(rng() % 5), nP = 5 + static_cast<int>(rng() % 16);
        k.stockLth[0] = k.stockCst[0] = nS;
        k.stockQty[0] = static_cast<std::int16_t>(nS);
        for (int i = 1; i <= nS; ++i) {
            k.stockLth[static_cast<std::size_t>(i)] = 4000 + 250 * static_cast<std::int32_t>(rng() % 9);
            k.stockCst[static_cast<std::size_t>(i)] = 0;
            k.stockQty[static_cast<std::size_t>(i)] = 15;
        }
        k.stockLth[static_cast<std::size_t>(nS) + 1] = 11;
        k.partLth[0] = k.partMrk[0] = nP;
        k.partQty[0] = static_cast<std::int16_t>(nP);
        int parts = 0;
        for (int i = 1; i <= nP; ++i) {
            k.partLth[static_cast<std::size_t>(i)] = 300 + static_cast<std::int32_t>(rng() % 2400);
            const int q = 1 + static_cast<int>(rng() % 5);
            k.partQty[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(parts + q <= 100 ? q : 0);
            parts += k.partQty[static_cast<std::size_t>(i)];
        }
        k.partLth[static_cast<std::size_t>(nP) + 1] = 22;
        k.gap = static_cast<std::int32_t>(rng() % 5);
        batch.push_back(k);
    }
    return batch;
}

// One grouped call with the desktop tester's settings, no window, no time limit.
std::int32_t Solve(const Task& k) {
    std::int32_t error = 0, msgs = 0;
    std::array<std::int32_t, 18> r{};
    std::array<std::int16_t, 102> grS{}, grP{}, partStock{}, lay{}, pat{}, parts{};
    std::array<std::int32_t, 102> waste{};
    CqDPackG5(&error, &msgs, 0, 1, 5, 1, 0, 0, 0, 0, 0, 0, 0, k.gap, 0, 0, 0, 20, 0, 0, 0, 0, 0, 0,
              k.stockLth.data(), k.stockCst.data(), k.stockQty.data(), k.partLth.data(), k.partMrk.data(),
              k.partQty.data(), &r[0], &r[1], &r[2], &r[3], &r[4], &r[5], &r[6], &r[7], &r[8], &r[9], &r[10], &r[11],
              &r[12], &r[13], &r[14], &r[15], &r[16], &r[17], grS.data(), grP.data(), partStock.data(), lay.data(),
              pat.data(), parts.data(), waste.data());
    return error != 0 ? -error : r[0];
}

const std::vector<Task>& TheBatch() {
    static const std::vector<Task> batch = Batch(100);
    return batch;
}

// The whole batch on n threads, each taking the next unsolved task; returns
// a checksum of the criteria.
std::int64_t SolveBatch(const std::vector<Task>& batch, int threads) {
    std::atomic<std::size_t> next{0};
    std::atomic<std::int64_t> check{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            for (std::size_t i = next++; i < batch.size(); i = next++) check += Solve(batch[i]);
        });
    for (auto& w : workers) w.join();
    return check.load();
}

// CPU time of the whole process so far, all threads.
double ProcessCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Timing {
    double wall = 0, cpu = 0;
};

Timing TimeBatch(const std::vector<Task>& batch, int threads, std::int64_t& check) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu0 = ProcessCpuSeconds();
    check = SolveBatch(batch, threads);
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            ProcessCpuSeconds() - cpu0};
}

void BM_BatchOnThreads(benchmark::State& state) {
    const auto& batch = TheBatch();
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(SolveBatch(batch, threads));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(batch.size()));
    state.counters["tasks/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * static_cast<std::int64_t>(batch.size())),
                           benchmark::Counter::kIsRate);
}

// One thread and two threads in turn, batch after batch: on a machine whose
// speed drifts (a shared virtual machine) the ratio of neighbouring runs is
// steadier than the ratio of two separate benchmarks. Reports the median
// wall-clock speedup with its range, the CPU time the batch takes on two
// threads against one (1 = the threads cost each other nothing), and
// whether both gave the same plans.
void BM_TwoThreadsOverOne(benchmark::State& state) {
    const auto& batch = TheBatch();
    std::vector<double> speedups, cpuRatios;
    bool same = true;
    for (auto _ : state) {
        std::int64_t one = 0, two = 0;
        // Alternate which goes first, so that a drift favours neither.
        const bool oneFirst = speedups.size() % 2 == 0;
        const Timing twoFirst = oneFirst ? Timing{} : TimeBatch(batch, 2, two);
        const Timing t1 = TimeBatch(batch, 1, one);
        const Timing t2 = oneFirst ? TimeBatch(batch, 2, two) : twoFirst;
        speedups.push_back(t1.wall / t2.wall);
        cpuRatios.push_back(t2.cpu / t1.cpu);
        same = same && one == two;
    }
    std::sort(speedups.begin(), speedups.end());
    std::sort(cpuRatios.begin(), cpuRatios.end());
    state.counters["speedup"] = speedups[speedups.size() / 2];
    state.counters["speedup_min"] = speedups.front();
    state.counters["speedup_max"] = speedups.back();
    state.counters["cpu_2_over_1"] = cpuRatios[cpuRatios.size() / 2];
    state.counters["same_plans"] = same ? 1 : 0;
}

}  // namespace

BENCHMARK(BM_TwoThreadsOverOne)->Iterations(9)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_BatchOnThreads)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(5.0);

BENCHMARK_MAIN();
