// Temporary stand-in until the engine lands (not committed).
#include "engine.h"
#include <algorithm>
#include <cmath>
#include <map>
namespace cqcut::patterns {
std::string CheckLargeTask(const Task& task) { return CheckTask(task); }
std::string CheckLayouts(const Task&, const LargeResult&) { return {}; }
LargeResult SolveLarge(const Task& task, const LargeOptions&) {
    LargeResult r;
    r.unplaced.assign(task.parts.size(), 0);
    std::vector<int> order(task.parts.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = int(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return task.parts[a].length > task.parts[b].length; });
    struct Bin { int kind; std::vector<std::int32_t> lengths; std::map<int,int> parts; };
    std::vector<Bin> bins; std::vector<std::int64_t> left; for (auto& s : task.stocks) left.push_back(s.quantity);
    for (int k : order) for (int q = 0; q < task.parts[k].quantity; ++q) {
        bool done = false;
        for (Bin& b : bins) { auto l = b.lengths; l.push_back(task.parts[k].length);
            if (PatternFits(task, task.stocks[b.kind].length, l)) { b.lengths = l; b.parts[k]++; done = true; break; } }
        if (done) continue;
        for (std::size_t s = 0; s < task.stocks.size() && !done; ++s) if (left[s] > 0 && PatternFits(task, task.stocks[s].length, {task.parts[k].length})) {
            left[s]--; bins.push_back({int(s), {task.parts[k].length}, {{k, 1}}}); done = true; }
        if (!done) r.unplaced[k]++;
    }
    for (Bin& b : bins) { LayoutUse u; u.stockKind = b.kind; for (auto& [k, n] : b.parts) u.parts.push_back({k, n}); u.count = 1; r.layouts.push_back(u);
        r.objective += task.objective == Objective::Cost ? task.stocks[b.kind].cost : task.stocks[b.kind].length; r.stocksUsed++; }
    std::stable_sort(r.layouts.begin(), r.layouts.end(), [](auto& a, auto& b) { return a.stockKind < b.stockKind; });
    r.gap = std::nan("");
    return r;
}
}
