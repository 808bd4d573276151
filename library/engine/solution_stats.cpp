/*
 * Turns an assignment of parts to stocks into totals, and a two-part solution into item numbers.
 * SolStats sums lengths, wastes and costs from the tables it is handed. AssembleResult writes
 * PartStock for the bundle solution, which is repeated RunMult times, and for the remainder
 * solution that follows it, using the four item functions to translate piece and entry numbers.
 * Both sides share BndBoxQty and BndCntQty: SolStats refills them when countGroups is set, and the
 * remainder functions read them as the bundle's counts, so they must still hold those when
 * AssembleResult runs.
 */
#include "engine/solution_stats.h"

#include <algorithm>

#include "engine/numerics.h"

namespace cqcut {

namespace {

// Counts handed in by callers are clamped to the table capacities, so a
// faulty count can never walk off a table.
std::int32_t ClampCount(std::int32_t n, std::int32_t cap) { return std::clamp(n, 0, cap); }

// Groups are numbered from 1, so the 0 of a cleared table counts as no group.
bool ValidBoxGr(std::int32_t g) { return g >= 1 && g <= BoxGrMax; }
bool ValidCntGr(std::int32_t g) { return g >= 1 && g <= CntGrMax; }

}  // namespace

// Without all, the five fields that SolStats does not compute keep their values, so recomputing
// the statistics does not lose the numbering or the criterion.
void ClearSummary(SolSummary& sum, bool all) {
    sum.StocksUsed = 0;
    sum.PartsPlaced = 0;
    sum.Util = 0.0;
    sum.UsedLength = 0;
    sum.Waste = 0;
    sum.UsedCost = 0;
    sum.ReusLen = 0;
    sum.LastParts = 0;
    sum.LastLength = 0;
    sum.LastWaste = 0;
    sum.LastCost = 0;
    sum.MaxWaste = 0;
    if (all) {
        sum.LastStock = 0;
        sum.Patterns = 0;
        sum.Layouts = 0;
        sum.Cuts = 0;
        sum.Crit = 0.0;
    }
}

// Works in two passes: the parts are first added up per stock, then each stock with parts is
// valued against its group's length and cost. The last stock is kept apart from the totals until
// the end; a lastStock of 0 matches no stock.
void SolStats(EngineState& s, SolSummary& sum, const std::int16_t* stockGr, const std::int16_t* partGr,
              bool countGroups, bool writeResult, std::int32_t nParts, std::int32_t nStocks,
              std::int32_t lastStock, const std::int16_t* partStock) {
    ClearSummary(sum, false);
    if (countGroups) {
        s.BndBoxQty.fill(0);
        s.BndCntQty.fill(0);
    }
    nParts = ClampCount(nParts, BoxMax);
    nStocks = ClampCount(nStocks, CntMax);

    // Per stock: the part length on it, later its waste; and its part count.
    std::array<std::int64_t, ItemSlots> used{};
    std::array<std::int32_t, ItemSlots> parts{};

    std::int64_t partsPlaced = 0;
    std::int64_t lastParts = 0;
    for (std::int32_t i = 1; i <= nParts; ++i) {
        const std::int32_t st = partStock[i];
        // A stock number outside the table cannot be looked at; the driver's
        // and the search's checks catch the resulting mismatch.
        if (st < 1 || st > CntMax) continue;
        const std::int32_t g = partGr[i];
        const bool gOk = ValidBoxGr(g);
        if (countGroups && gOk) s.BndBoxQty[g] = static_cast<std::int16_t>(s.BndBoxQty[g] + 1);
        if (st == lastStock)
            ++lastParts;
        else
            ++partsPlaced;
        // A part with an invalid group adds no length but still counts as a part on its stock.
        used[st] += gOk ? s.BoxGrLth[g] : 0;
        parts[st] += 1;
    }

    std::int64_t stocksUsed = 0;
    std::int64_t waste = 0;
    std::int64_t usedLength = 0;
    std::int64_t usedCost = 0;
    std::int64_t reusLen = 0;
    std::int64_t maxWaste = 0;
    std::int64_t lastWaste = 0;
    std::int64_t lastLength = 0;
    std::int64_t lastCost = 0;
    const bool reusOn = s.ReusLength != 0 && s.ReusShare != 0.0;
    for (std::int32_t st = 1; st <= nStocks; ++st) {
        if (parts[st] <= 0) continue;
        const std::int32_t g = stockGr[st];
        const bool gOk = ValidCntGr(g);
        if (countGroups && gOk) s.BndCntQty[g] = static_cast<std::int16_t>(s.BndCntQty[g] + 1);
        const std::int64_t lth = gOk ? s.CntGrLth[g] : 0;
        const std::int64_t cst = gOk ? s.CntGrCst[g] : 0;

        const std::int64_t w = lth - used[st];
        // From here the slot holds waste instead of part length, which is what StockWaste receives
        // below.
        used[st] = w;
        // The remnant left after one saw cut per part; never below zero.
        const std::int64_t net = std::max<std::int64_t>(0, w - static_cast<std::int64_t>(parts[st]) * s.GapItIt);
        maxWaste = std::max(maxWaste, net);

        if (st == lastStock) {
            lastWaste = w;
            lastLength = lth;
            lastCost = cst;
            // With CostByUse the unused remnant is not charged. A stock of length 6000 and cost 60
            // with three parts of 1900 and a gap of 5 has w = 300 and net = 285; 2.85 rounds to 3,
            // so the cost is 57.
            if (s.CostByUse && lth != 0)
                lastCost -= RoundEven(static_cast<double>(cst) / static_cast<double>(lth) * static_cast<double>(net));
        } else {
            waste += w;
            stocksUsed += 1;
            usedLength += lth;
            usedCost += cst;
            if (s.CostByUse && lth != 0)
                usedCost -= RoundEven(static_cast<double>(net) * static_cast<double>(cst) / static_cast<double>(lth));
            if (reusOn && net >= s.ReusLength) reusLen += w;
        }
    }

    // Only now does the last stock join the totals, and only if the setting asks for it; its
    // separate Last figures are filled either way.
    if (s.LastInTotals == 1 && lastStock != 0) {
        stocksUsed += 1;
        partsPlaced += lastParts;
        waste += lastWaste;
        usedLength += lastLength;
        usedCost += lastCost;
    }

    sum.PartsPlaced = static_cast<std::int32_t>(partsPlaced);
    sum.LastParts = static_cast<std::int32_t>(lastParts);
    sum.StocksUsed = static_cast<std::int32_t>(stocksUsed);
    sum.Waste = static_cast<std::int32_t>(waste);
    sum.UsedLength = static_cast<std::int32_t>(usedLength);
    sum.UsedCost = static_cast<std::int32_t>(usedCost);
    sum.ReusLen = static_cast<std::int32_t>(reusLen);
    sum.MaxWaste = static_cast<std::int32_t>(maxWaste);
    sum.LastWaste = static_cast<std::int32_t>(lastWaste);
    sum.LastLength = static_cast<std::int32_t>(lastLength);
    sum.LastCost = static_cast<std::int32_t>(lastCost);
    // Share of the used length covered by parts: 6000 used with 300 waste gives 0.95. The test
    // avoids a division by zero when no stock is used.
    sum.Util = sum.UsedLength > 0
                   ? static_cast<double>(sum.UsedLength - static_cast<std::int64_t>(sum.Waste)) / sum.UsedLength
                   : 0.0;

    if (writeResult) {
        // Runs over all slots, so values of an earlier, larger result do not remain.
        for (std::int32_t st = 0; st < ItemSlots; ++st) {
            s.StockParts[st] = static_cast<std::int16_t>(parts[st]);
            s.StockWaste[st] = static_cast<std::int32_t>(used[st]);
        }
        // These copies take the group counts as they stand; they describe this assignment only
        // when countGroups was set too.
        s.GrStocks = s.BndCntQty;
        s.GrPieces = s.BndBoxQty;
    }
}

void ClearResults(EngineState& s, bool full) {
    if (full) {
        // These working switches are derived afresh from the settings. With BundleRuns on,
        // MarkLayouts is off and marks can act through GroupByMark instead.
        s.MarkLayouts = s.LayByMark && !s.BundleRuns;
        s.GroupByMark = s.MarkGroupsForced || (s.BundleRuns && s.LayByMark && s.ReduceLays > 0);
        s.ReduceLaysEff = s.ReduceLays;
        s.CostActive = s.CostOptim;
        s.CntSrc.fill(0);
        s.CntGr.fill(0);
        s.BoxSrc.fill(0);
        s.BoxGr.fill(0);
        s.BoxMrk.fill(0);
        s.BoxGrQty.fill(0);
        s.BoxGrLth.fill(0);
        s.BoxGrWgt.fill(0);
        s.CntGrQty.fill(0);
        s.CntGrLth.fill(0);
        s.CntGrCst.fill(0);
        s.BoxCount = 0;
        s.CntCount = 0;
        s.BoxCap = 0;
        s.CntCap = 0;
        s.BoxGrCount = 0;
        s.CntGrCount = 0;
        s.RunMult = 1;
    }
    ClearSummary(s.Result, true);
    s.PartStock.fill(0);
    s.StockParts.fill(0);
    s.StockWaste.fill(0);
    s.StockLay.fill(0);
    s.StockPat.fill(0);
    s.GrPieces.fill(0);
    s.GrStocks.fill(0);
}

// The bundle solution holds the first items of every group, RunMult items for
// each bundle piece or entry; the n-th piece of a group (counted from 0) starts
// at item first + n * RunMult. Returns 0 when the group has no item.
std::int32_t BndPartItem(const EngineState& s, std::int32_t p) {
    if (p < 1 || p > BoxMax) return 0;
    const std::int16_t g = s.BndPieceGr[p];
    // Counting back stops at the first other group, so pieces of one group must be adjacent. With
    // two equal pieces before p, first item 7 and RunMult 4, the result is 7 + 2 * 4 = 15.
    std::int32_t before = 0;
    for (std::int32_t q = p - 1; q >= 1 && s.BndPieceGr[q] == g; --q) ++before;
    const std::int32_t n = ClampCount(s.BoxCount, BoxMax);
    for (std::int32_t f = 1; f <= n; ++f)
        if (s.BoxGr[f] == g) return f + before * s.RunMult;
    return 0;
}

std::int32_t BndStockItem(const EngineState& s, std::int32_t e) {
    if (e < 1 || e > CntMax) return 0;
    const std::int16_t g = s.BndEntryGr[e];
    std::int32_t before = 0;
    for (std::int32_t q = e - 1; q >= 1 && s.BndEntryGr[q] == g; --q) ++before;
    const std::int32_t n = ClampCount(s.CntCount, CntMax);
    for (std::int32_t f = 1; f <= n; ++f)
        if (s.CntGr[f] == g) return f + before * s.RunMult;
    return 0;
}

// The remainder solution follows the bundle items of its own and of every
// earlier group.
std::int32_t RestPartItem(const EngineState& s, std::int32_t p) {
    // Relies on pieces being numbered in ascending group order, as PrepareRun builds them. Piece 4
    // of group 2, with bundle counts 3 and 1 and RunMult 2, becomes item 4 + 6 + 2 = 12.
    if (p < 1 || p > BoxMax) return 0;
    const std::int32_t gMax = std::min<std::int32_t>(s.PieceGr[p], BoxGrMax);
    std::int32_t item = p;
    for (std::int32_t h = 1; h <= gMax; ++h) item += s.BndBoxQty[h] * s.RunMult;
    return item;
}

std::int32_t RestStockItem(const EngineState& s, std::int32_t e) {
    if (e < 1 || e > CntMax) return 0;
    const std::int32_t gMax = std::min<std::int32_t>(s.EntryGr[e], CntGrMax);
    std::int32_t item = e;
    for (std::int32_t h = 1; h <= gMax; ++h) item += s.BndCntQty[h] * s.RunMult;
    return item;
}

void AssembleResult(EngineState& s) {
    const std::int32_t nBnd = ClampCount(s.BndPieceCount, BoxMax);
    for (std::int32_t p = 1; p <= nBnd; ++p) {
        const std::int32_t e = s.BndPieceEntry[p];
        // A piece without an entry is unplaced; its items keep the PartStock value they had, which
        // is 0 after ClearResults.
        if (e <= 0) continue;
        const std::int32_t first = BndPartItem(s, p);
        const std::int32_t stock = BndStockItem(s, e);
        if (first < 1 || stock < 1) continue;
        // Copy j of the bundle puts copy j of the piece on copy j of its stock.
        for (std::int32_t j = 1; j <= s.RunMult; ++j) {
            // With RunMult 3, first 10 and stock 4, items 10, 11 and 12 go to stocks 4, 5 and 6.
            const std::int32_t item = first + j - 1;
            if (item > BoxMax) break;
            s.PartStock[item] = static_cast<std::int16_t>(std::min(stock + j - 1, 32767));
        }
    }

    const std::int32_t nCur = ClampCount(s.PieceCount, BoxMax);
    for (std::int32_t p = 1; p <= nCur; ++p) {
        const std::int32_t e = s.PieceEntry[p];
        if (e <= 0) continue;
        const std::int32_t item = RestPartItem(s, p);
        const std::int32_t stock = RestStockItem(s, e);
        if (item < 1 || item > BoxMax || stock < 1) continue;
        s.PartStock[item] = static_cast<std::int16_t>(std::min(stock, 32767));
    }

    s.Result.Crit = s.CurSummary.Crit;
    s.Result.Layouts = s.CurSummary.Layouts;
    s.Result.Cuts = s.CurSummary.Cuts;
    s.Result.LastParts = s.CurSummary.LastParts;
    s.Result.LastLength = s.CurSummary.LastLength;
    s.Result.LastWaste = s.CurSummary.LastWaste;
    s.Result.LastCost = s.CurSummary.LastCost;
    // The last stock is an entry number of the remainder solution, so it needs the same shift past
    // the bundle stocks as the parts' stocks; 0 stays 0.
    s.Result.LastStock = s.CurSummary.LastStock > 0 ? RestStockItem(s, s.CurSummary.LastStock) : 0;
}

}  // namespace cqcut
