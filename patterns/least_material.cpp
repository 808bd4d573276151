#include "least_material.h"

#include <ClpSimplex.hpp>

#include <algorithm>
#include <set>

#include "knapsack.h"
#include "pattern_column.h"

namespace cqcut::patterns::detail {

namespace {

constexpr int MostRounds = 2000;
constexpr long PricingNodes = 200000;

double Length(const Model& m, const Pattern& p) {
    return static_cast<double>(m.stocks[static_cast<std::size_t>(p.stock)].length) / m.scale;
}

}  // namespace

MaterialPatterns LeastMaterialPatterns(const Model& m, const std::vector<Pattern>& seed, double budget,
                                       Clock::time_point deadline) {
    MaterialPatterns r;
    const int nT = static_cast<int>(m.parts.size()), nK = static_cast<int>(m.stocks.size());
    if (nT == 0 || Clock::now() >= deadline) return r;
    ClpSimplex lp;
    lp.setLogLevel(0);
    lp.messageHandler()->setLogLevel(0);
    // Rows: part types, stock types, the budget. Columns: per part type the
    // parts left out, dearer than all stocks (the seed leaves none out, so
    // they only keep the start feasible for the simplex).
    std::vector<double> rowLo, rowUp;
    for (const PartType& t : m.parts) {
        rowLo.push_back(static_cast<double>(t.demand));
        rowUp.push_back(COIN_DBL_MAX);
    }
    for (const StockType& st : m.stocks) {
        rowLo.push_back(-COIN_DBL_MAX);
        rowUp.push_back(st.quantity);
    }
    rowLo.push_back(-COIN_DBL_MAX);
    rowUp.push_back(budget);
    const int budgetRow = nT + nK;
    std::vector<CoinBigIndex> start;
    std::vector<int> index;
    std::vector<double> value, colLo, colUp, obj;
    for (int i = 0; i < nT; ++i) {
        start.push_back(static_cast<CoinBigIndex>(index.size()));
        index.push_back(i);
        value.push_back(1.0);
        colLo.push_back(0.0);
        colUp.push_back(COIN_DBL_MAX);
        obj.push_back(m.missingCost * 2.0);
    }
    start.push_back(static_cast<CoinBigIndex>(index.size()));
    lp.loadProblem(nT, budgetRow + 1, start.data(), index.data(), value.data(), colLo.data(), colUp.data(), obj.data(),
                   rowLo.data(), rowUp.data());

    std::set<Pattern> known;
    const auto add = [&](const std::vector<Pattern>& ps) {
        std::vector<CoinBigIndex> at;
        std::vector<int> rows;
        std::vector<double> elements, lower, upper, cost;
        for (const Pattern& p : ps) {
            if (p.counts.empty() || !Fits(m, p) || !known.insert(p).second) continue;
            AppendPatternColumn(p, nT, at, rows, elements);
            rows.push_back(budgetRow);
            elements.push_back(PatternCost(m, p));
            lower.push_back(0.0);
            upper.push_back(COIN_DBL_MAX);
            cost.push_back(Length(m, p));
            r.patterns.push_back(p);
        }
        if (lower.empty()) return 0;
        at.push_back(static_cast<CoinBigIndex>(rows.size()));
        lp.addColumns(static_cast<int>(lower.size()), lower.data(), upper.data(), cost.data(), at.data(), rows.data(),
                      elements.data());
        return static_cast<int>(lower.size());
    };
    add(seed);

    const double c = static_cast<double>(m.credit) / 100.0;
    std::vector<double> pi(static_cast<std::size_t>(nT)), reusableValues(static_cast<std::size_t>(nT));
    std::vector<double> solution;
    for (int round = 0; round < MostRounds; ++round) {
        const double left = Seconds(Clock::now(), deadline);
        if (left <= 0.0) break;
        lp.setMaximumWallSeconds(left);
        lp.primal();
        if (!lp.isProvenOptimal()) break;
        const double* x = lp.primalColumnSolution();
        solution.assign(x + nT, x + nT + static_cast<int>(r.patterns.size()));
        const double* dual = lp.dualRowSolution();
        const double lambda = std::max(0.0, -dual[budgetRow]);
        for (int i = 0; i < nT; ++i) {
            const auto u = static_cast<std::size_t>(i);
            pi[u] = std::max(0.0, dual[i]);
            reusableValues[u] = pi[u] - lambda * c * static_cast<double>(m.parts[u].length + m.task->sawGap) / m.scale;
        }
        std::vector<Pattern> better;
        for (int k = 0; k < nK; ++k) {
            if (m.stocks[static_cast<std::size_t>(k)].quantity <= 0) continue;
            const auto reduced = [&](const Pattern& p) {
                double worth = 0.0;
                for (const TypeCount& tc : p.counts) worth += pi[static_cast<std::size_t>(tc.type)] * tc.count;
                return Length(m, p) + lambda * PatternCost(m, p) - dual[nT + k] - worth;
            };
            const double tolerance = -1e-9 * std::max(1.0, Length(m, Pattern{k, {}}));
            Priced plain = PriceStock(m, k, pi, deadline, PricingNodes);
            plain.pattern.stock = k;
            if (!plain.pattern.counts.empty() && reduced(plain.pattern) < tolerance) better.push_back(plain.pattern);
            if (m.credit > 0 && ReusableRoom(m, k) > 0) {
                Priced reusable = PriceStock(m, k, reusableValues, deadline, PricingNodes, ReusableRoom(m, k));
                reusable.pattern.stock = k;
                if (!reusable.pattern.counts.empty() && reduced(reusable.pattern) < tolerance)
                    better.push_back(reusable.pattern);
            }
        }
        if (add(better) == 0) break;
    }
    if (!solution.empty()) {
        r.x = std::move(solution);
        r.x.resize(r.patterns.size(), 0.0);  // columns added after the last solve are not in it
    }
    return r;
}

}  // namespace cqcut::patterns::detail
