// Throughput of a batch of tasks solved through the shared library on one
// and on several threads at once: every thread has its own engine state, so
// the batch should scale with the cores. Reports tasks per second.
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <random>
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

// The whole batch on n threads, each taking the next unsolved task.
void BM_BatchOnThreads(benchmark::State& state) {
    const auto& batch = TheBatch();
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::atomic<std::size_t> next{0};
        std::atomic<std::int64_t> check{0};
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&] {
                for (std::size_t i = next++; i < batch.size(); i = next++) check += Solve(batch[i]);
            });
        for (auto& w : workers) w.join();
        benchmark::DoNotOptimize(check.load());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(batch.size()));
    state.counters["tasks/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * static_cast<std::int64_t>(batch.size())),
                           benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_BatchOnThreads)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(5.0);

BENCHMARK_MAIN();
