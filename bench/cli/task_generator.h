// Generated cutting tasks for the benchmark: reproducible from a seed, in
// the JSON task format of cqcut.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cqcut::bench {

struct GenGroup {
    std::int32_t length;
    std::int32_t quantity;
};

struct GenTask {
    std::vector<GenGroup> stocks;
    std::vector<GenGroup> parts;
    std::int32_t sawGap = 3;
};

// Task `index` of a batch: 1..4 stock lengths, 3..20 part lengths, at most
// 100 parts, enough stocks for them (at most 100).
GenTask BatchTask(std::uint32_t seed, int index);

// The largest task the grouped call takes: 10 stock groups, 20 part groups,
// 100 parts, 100 stocks.
GenTask LargestTask(std::uint32_t seed);

std::string ToJson(const GenTask& task);

}  // namespace cqcut::bench
