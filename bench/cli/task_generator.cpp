#include "task_generator.h"

#include <algorithm>
#include <random>
#include <sstream>

namespace cqcut::bench {

namespace {

GenTask Make(std::mt19937& rng, int stockGroups, int partGroups, int parts, int stocks) {
    GenTask t;
    std::uniform_int_distribution<std::int32_t> stockLength(40, 70);  // x 100
    for (int g = 0; g < stockGroups; ++g) t.stocks.push_back({stockLength(rng) * 100, 0});
    // Equal shares of the stocks, the rest on the first groups.
    for (int s = 0; s < stocks; ++s) t.stocks[s % stockGroups].quantity += 1;
    std::uniform_int_distribution<std::int32_t> partLength(300, 2900);
    for (int g = 0; g < partGroups; ++g) t.parts.push_back({partLength(rng), 1});
    for (int p = partGroups; p < parts; ++p) t.parts[rng() % partGroups].quantity += 1;
    return t;
}

}  // namespace

GenTask BatchTask(std::uint32_t seed, int index) {
    std::mt19937 rng(seed + 7919u * static_cast<std::uint32_t>(index));
    const int stockGroups = 1 + static_cast<int>(rng() % 4);
    const int partGroups = 3 + static_cast<int>(rng() % 18);
    const int parts = std::max(partGroups, 20 + static_cast<int>(rng() % 81));
    return Make(rng, stockGroups, partGroups, parts, 100);
}

GenTask LargestTask(std::uint32_t seed) {
    std::mt19937 rng(seed);
    return Make(rng, 10, 20, 100, 100);
}

std::string ToJson(const GenTask& task) {
    std::ostringstream out;
    out << "{\n  \"stocks\": [";
    for (std::size_t i = 0; i < task.stocks.size(); ++i)
        out << (i ? ",\n             " : "") << "{\"length\": " << task.stocks[i].length
            << ", \"quantity\": " << task.stocks[i].quantity << "}";
    out << "],\n  \"parts\": [";
    for (std::size_t i = 0; i < task.parts.size(); ++i)
        out << (i ? ",\n            " : "") << "{\"length\": " << task.parts[i].length
            << ", \"quantity\": " << task.parts[i].quantity << "}";
    out << "],\n  \"settings\": {\"GapItIt\": " << task.sawGap << "}\n}\n";
    return out.str();
}

}  // namespace cqcut::bench
