// Task validation: whether any stock can take any part, whether the sums stay
// in range, whether the bundle is possible; the task statistics the driver and
// the search read; settings fitted to the size of the task; the capacities.
#include "preparation/task_validation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/numerics.h"
#include "engine/run_preparation.h"
#include "interface/errors.h"

namespace cqcut {

namespace {

// Working values of the validation; they mean nothing outside it.
void ClearWorking(EngineState& s) {
    s.UsableEntries = 0;
    s.EmptyBoxGr = 0;
    s.CntGrUse.fill(0);
}

// Rounded estimate min(limit, |round(num / den + 0.51)|); a zero divisor
// leaves the limit.
std::int32_t Estimate(std::int64_t num, std::int32_t den, std::int32_t limit) {
    if (den == 0) return limit;
    const std::int64_t r = std::llabs(RoundEven(static_cast<double>(num) / den + 0.51));
    return static_cast<std::int32_t>(std::min<std::int64_t>(limit, r));
}

}  // namespace

void ValidateTask(EngineState& s) {
    // 1. Counts, every violation reported.
    bool failed = false;
    auto report = [&](std::int32_t code, const char* text) {
        ReportError(s, code, text);
        failed = true;
    };
    if (s.CntGrCount < 1) report(11, ErrorText::NoStocks);
    if (s.BoxGrCount < 1) report(12, ErrorText::NoParts);
    if (s.CntGrCount > CntGrMax) report(13, ErrorText::TooManyStockGroups);
    if (s.BoxGrCount > BoxGrMax) report(14, ErrorText::TooManyPartGroups);
    if (s.CntCount > CntMax) report(15, ErrorText::TooManyStockItems);
    if (s.BoxCount > BoxMax) report(16, ErrorText::TooManyPartItems);
    if (failed) return;
    const std::int32_t nS = s.CntGrCount;
    const std::int32_t nP = s.BoxGrCount;

    // 2.-3. Usable stocks: a group keeps no more stocks than the parts could
    // need (a stock no longer than the end gap can take no part at all).
    s.GripGap = s.GapGripEnd;
    s.EndGap = s.GapItEnd;
    s.UsableEntries = s.CntCount;
    s.CntGrUse.fill(0);
    for (std::int32_t i = 1; i <= nS; ++i) s.CntGrUse[i] = s.CntGrQty[i];
    if (s.TrimStocks) {
        for (std::int32_t i = 1; i <= nS; ++i) {
            if (s.CntGrQty[i] <= 0) continue;
            const std::int32_t n = StockNeed(s.BoxGrLth.data(), s.BoxGrQty.data(), nP, 1.4, s.GripGap, s.EndGap,
                                             s.GapItIt, s.CntGrLth[i]);
            if (n < s.CntGrQty[i]) {
                s.UsableEntries -= s.CntGrQty[i] - n;
                s.CntGrUse[i] = static_cast<std::int16_t>(n);
            }
        }
    }
    // 4.
    if (s.UsableEntries <= 0) {
        ReportError(s, 21, ErrorText::NoFit);
        ClearWorking(s);
        return;
    }

    // 5. Stock statistics over the usable groups.
    s.MaxCntLth = 0;
    s.MinCntLth = LengthLimit;
    s.MaxCntQty = 0;
    s.MaxCostRate = 0.0;
    s.CntLthSum = 0;
    s.CntCstSum = 0;
    std::int64_t inflatedStockSum = 0;  // sum of (length + saw gap - end gap) x usable quantity
    for (std::int32_t i = 1; i <= nS; ++i) {
        const std::int32_t use = s.CntGrUse[i];
        if (use <= 0) continue;
        const std::int32_t lth = s.CntGrLth[i];
        s.MaxCntLth = std::max(s.MaxCntLth, lth);
        s.MinCntLth = std::min(s.MinCntLth, lth);
        s.MaxCntQty = std::max(s.MaxCntQty, use);
        if (lth != 0) s.MaxCostRate = std::max(s.MaxCostRate, static_cast<double>(s.CntGrCst[i]) / lth);
        s.CntLthSum += static_cast<std::int64_t>(lth) * use;
        s.CntCstSum += static_cast<std::int64_t>(s.CntGrCst[i]) * use;
        inflatedStockSum += (static_cast<std::int64_t>(lth) + s.GapItIt - s.GapItEnd) * use;
    }

    // 6. Part statistics over the groups present.
    s.MaxBoxLth = 0;
    s.MinBoxLth = LengthLimit;
    s.MaxBoxQty = 0;
    s.BoxLthSum = 0;
    std::int64_t inflatedPartSum = 0;  // sum of (length + saw gap) x quantity
    std::int32_t present = 0;
    for (std::int32_t g = 1; g <= nP; ++g) {
        const std::int32_t q = s.BoxGrQty[g];
        if (q <= 0) continue;
        const std::int32_t lth = s.BoxGrLth[g];
        present += 1;
        s.MaxBoxLth = std::max(s.MaxBoxLth, lth);
        s.MinBoxLth = std::min(s.MinBoxLth, lth);
        s.MaxBoxQty = std::max(s.MaxBoxQty, q);
        s.BoxLthSum += static_cast<std::int64_t>(lth) * q;
        inflatedPartSum += (static_cast<std::int64_t>(lth) + s.GapItIt) * q;
    }
    s.EmptyBoxGr = nP - present;

    // 7. Sums in range. The lengths a run works with carry the saw gap (and
    // lose the end gap); they must stay in range as well, so that no phase of
    // an accepted task can overflow them.
    bool stockTooLong = s.CntLthSum > LengthLimit || inflatedStockSum > LengthLimit ||
                        static_cast<std::int64_t>(s.GapGripEnd) + s.GapItIt > LengthLimit;
    for (std::int32_t i = 1; i <= nS; ++i)
        if (static_cast<std::int64_t>(s.CntGrLth[i]) + s.GapItIt > LengthLimit) stockTooLong = true;
    bool partTooLong = s.BoxLthSum > LengthLimit || inflatedPartSum > LengthLimit;
    for (std::int32_t g = 1; g <= nP; ++g)
        if (static_cast<std::int64_t>(s.BoxGrLth[g]) + s.GapItIt > LengthLimit) partTooLong = true;
    if (stockTooLong) report(17, ErrorText::StockLengthSum);
    if (partTooLong) report(18, ErrorText::PartLengthSum);
    if (s.CntCstSum > LengthLimit) report(19, ErrorText::StockCostSum);
    // 8.-9.
    if (static_cast<std::int64_t>(s.MaxCntLth) - s.EndGap < s.MinBoxLth) report(21, ErrorText::NoFit);
    if (s.StockBundle > s.MaxBoxQty) report(23, ErrorText::BundleQty);
    // 10.
    if (failed) {
        ClearWorking(s);
        return;
    }

    // 11. Limits that the task cannot reach are no limits.
    if (s.DiffStocks >= nS) s.DiffStocks = 0;
    if (s.DiffPieces >= nP) s.DiffPieces = 0;
    if (s.MaxPieces >= s.BoxCount) s.MaxPieces = 0;

    // 12.-13. Averages and estimates.
    s.AvgCntLth = static_cast<std::int32_t>(s.CntLthSum / s.UsableEntries);
    s.AvgBoxLth = s.BoxCount > 0 ? static_cast<std::int32_t>(s.BoxLthSum / s.BoxCount) : 0;
    s.EstBoxFit = Estimate(s.CntLthSum, s.AvgBoxLth, s.BoxCount);
    s.EstCntNeed = Estimate(s.BoxLthSum, s.AvgCntLth, s.UsableEntries);

    // 14. When nearly every part is of its own kind there is nothing to reduce.
    if (s.AvgBoxLth != 0) {
        const double r = 2.0 * s.AvgCntLth / s.AvgBoxLth;
        if (static_cast<double>(nP - s.EmptyBoxGr) >= s.BoxCount - r) s.ReduceLaysEff = 0;
    }

    // 15. Least cost and least waste coincide when nothing costs anything or
    // every usable stock costs the same per unit length.
    if (s.CntCstSum == 0) {
        s.CostActive = false;
    } else if (!s.CostByUse) {
        bool sameRate = true;
        for (std::int32_t i = 1; i <= nS; ++i) {
            if (s.CntGrUse[i] <= 0 || s.CntGrLth[i] == 0) continue;
            const double rate = static_cast<double>(s.CntGrCst[i]) / s.CntGrLth[i];
            if (std::fabs(rate - s.MaxCostRate) > 1e-11) sameRate = false;
        }
        if (sameRate) s.CostActive = false;
    }

    // 16.
    ClearWorking(s);
}

void CheckCapacity(EngineState& s) {
    if (s.BoxCount > BoxMax) ReportError(s, 46, ErrorText::PartNumberLimit);
    if (s.CntCount > CntMax) ReportError(s, 45, ErrorText::StockNumberLimit);
    if (s.BoxGrCount > BoxGrMax) ReportError(s, 44, ErrorText::PartGroupLimit);
    if (s.CntGrCount > CntGrMax) ReportError(s, 43, ErrorText::StockGroupLimit);
}

}  // namespace cqcut
