// The library's own plan for a quality task, through the grouped call of
// include/cqcut.h with the desktop test program's settings (Intensity 5,
// IterMult 20, ReduceLays 1, IgnoreLast 1), no time budget and no windows.
// Shared by the quality tests and the quality benchmark.
#pragma once

#include <cstdint>
#include <vector>

#include "cqcut.h"
#include "patterns.h"

namespace cqcut::patterns::testing {

struct LibraryPlan {
    std::int32_t error = 0;  // the call's ErrorNumb, 0 on success
    Plan plan;
};

inline LibraryPlan SolveWithLibrary(const Task& t) {
    constexpr std::int32_t StockCheck = 1111, PartCheck = 2222;
    std::int32_t stockLth[12] = {}, stockCst[12] = {}, partLth[22] = {}, partMrk[22] = {};
    std::int16_t stockQty[12] = {}, partQty[22] = {};
    const int nS = static_cast<int>(t.stocks.size()), nP = static_cast<int>(t.parts.size());
    stockLth[0] = stockCst[0] = nS;
    stockQty[0] = static_cast<std::int16_t>(nS);
    for (int k = 0; k < nS; ++k) {
        stockLth[k + 1] = t.stocks[static_cast<std::size_t>(k)].length;
        stockCst[k + 1] = t.stocks[static_cast<std::size_t>(k)].cost;
        stockQty[k + 1] = static_cast<std::int16_t>(t.stocks[static_cast<std::size_t>(k)].quantity);
    }
    stockLth[nS + 1] = StockCheck;
    partLth[0] = partMrk[0] = nP;
    partQty[0] = static_cast<std::int16_t>(nP);
    for (int k = 0; k < nP; ++k) {
        partLth[k + 1] = t.parts[static_cast<std::size_t>(k)].length;
        partQty[k + 1] = static_cast<std::int16_t>(t.parts[static_cast<std::size_t>(k)].quantity);
    }
    partLth[nP + 1] = PartCheck;

    std::int32_t r[18] = {};
    std::int16_t stockGrNo[102] = {}, partGrNo[102] = {}, partStockNo[102] = {}, stockLayNo[102] = {};
    std::int16_t stockPatNo[102] = {}, stockParts[102] = {};
    std::int32_t stockWaste[102] = {};
    LibraryPlan out;
    const std::int32_t errorMsgs = 0;
    CqDPackG5(&out.error, &errorMsgs, t.objective == Objective::Cost ? 1 : 0, /*IgnoreLast*/ 1, /*Intensity*/ 5,
              /*ReduceLays*/ 1, /*PrefShort*/ 0, t.diffStocks, t.diffPieces, t.maxPieces, t.stockBundle,
              /*ReusLength*/ 0, /*ReusAbility*/ 0, t.sawGap, t.endGap, t.gripZone, /*OptimTime*/ 0,
              /*IterMult*/ 20, /*LayByMark*/ 0, /*RunMsgMode*/ 0, 0, 0, 0, 0, stockLth, stockCst, stockQty, partLth,
              partMrk, partQty, &r[0], &r[1], &r[2], &r[3], &r[4], &r[5], &r[6], &r[7], &r[8], &r[9], &r[10],
              &r[11], &r[12], &r[13], &r[14], &r[15], &r[16], &r[17], stockGrNo, partGrNo, partStockNo, stockLayNo,
              stockPatNo, stockParts, stockWaste);
    if (out.error != 0) return out;
    out.plan.partStock.assign(partStockNo + 1, partStockNo + 1 + partStockNo[0]);
    return out;
}

}  // namespace cqcut::patterns::testing
