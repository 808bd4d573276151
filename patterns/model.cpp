#include "model.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace cqcut::patterns::detail {

Model BuildModel(const Task& task) {
    Model m;
    m.task = &task;
    m.unplaceable = UnplaceableParts(task);

    int item = 0;
    for (std::size_t k = 0; k < task.stocks.size(); ++k) {
        const StockKind& kind = task.stocks[k];
        if (kind.quantity <= 0) continue;
        StockType st;
        st.kind = static_cast<int>(k);
        st.length = kind.length;
        st.coefficient = task.objective == Objective::Cost ? kind.cost : kind.length;
        st.quantity = kind.quantity;
        for (int q = 0; q < kind.quantity; ++q) st.items.push_back(++item);
        m.stocks.push_back(std::move(st));
    }

    item = 0;
    for (const PartKind& kind : task.parts) {
        for (int q = 0; q < kind.quantity; ++q) {
            ++item;
            if (std::binary_search(m.unplaceable.begin(), m.unplaceable.end(), item)) continue;
            auto type = std::find_if(m.parts.begin(), m.parts.end(),
                                     [&](const PartType& t) { return t.length == kind.length; });
            if (type == m.parts.end()) {
                m.parts.push_back(PartType{kind.length, 0, {}});
                type = m.parts.end() - 1;
            }
            type->demand += 1;
            type->items.push_back(item);
        }
    }
    // Longest first, so that equal tasks give equal models whatever the order
    // of their part kinds; the items keep their order within a type.
    std::stable_sort(m.parts.begin(), m.parts.end(),
                     [](const PartType& a, const PartType& b) { return a.length > b.length; });

    // A stock kind that can hold no part takes no part in any plan.
    std::erase_if(m.stocks, [&](const StockType& st) {
        return std::none_of(m.parts.begin(), m.parts.end(), [&](const PartType& t) {
            return PatternFits(task, static_cast<std::int32_t>(st.length), {static_cast<std::int32_t>(t.length)});
        });
    });

    std::int64_t largest = 0;
    for (const StockType& st : m.stocks) {
        m.divisor = std::gcd(m.divisor, st.coefficient);
        largest = std::max(largest, st.coefficient);
    }
    // Whole-number coefficients while they stay small enough for the
    // simplex tolerances; otherwise the largest becomes one million.
    if (m.divisor > 0) m.scale = largest / m.divisor <= 10000000 ? static_cast<double>(m.divisor) : largest / 1e6;
    double allStocks = 0.0;
    for (const StockType& st : m.stocks) allStocks += st.quantity * (static_cast<double>(st.coefficient) / m.scale);
    m.missingCost = std::floor(allStocks) + 1.0;
    return m;
}

bool Fits(const Model& m, const Pattern& p) {
    const Task& task = *m.task;
    const std::int64_t s = task.sawGap, g = task.gripZone;
    const std::int64_t capacity = m.stocks[static_cast<std::size_t>(p.stock)].length + s - task.endGap;
    std::int64_t used = 0, pieces = 0, lengths = 0;
    bool holdsLongPart = false;
    for (std::size_t i = 0; i < m.parts.size(); ++i) {
        const int c = p.counts[i];
        if (c < 0 || c > m.parts[i].demand) return false;
        if (c == 0) continue;
        used += c * (m.parts[i].length + s);
        pieces += c;
        lengths += 1;
        if (m.parts[i].length >= g) holdsLongPart = true;
    }
    if (pieces == 0) return true;
    if (task.maxPieces > 0 && pieces > task.maxPieces) return false;
    if (task.diffPieces > 0 && lengths > task.diffPieces) return false;
    if (used > capacity) return false;
    if (g > 0 && !holdsLongPart && used + g + s > capacity) return false;
    return true;
}

std::vector<Pattern> PlanPatterns(const Model& m, const Plan& plan) {
    std::vector<Pattern> patterns;
    for (std::size_t t = 0; t < m.stocks.size(); ++t) {
        for (const int stockItem : m.stocks[t].items) {
            Pattern p{static_cast<int>(t), std::vector<int>(m.parts.size(), 0)};
            bool used = false;
            for (std::size_t i = 0; i < m.parts.size(); ++i)
                for (const int partItem : m.parts[i].items)
                    if (plan.partStock[static_cast<std::size_t>(partItem) - 1] == stockItem) {
                        p.counts[i] += 1;
                        used = true;
                    }
            if (used) patterns.push_back(std::move(p));
        }
    }
    return patterns;
}

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

}  // namespace cqcut::patterns::detail
