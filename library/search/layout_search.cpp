// The layout search of one phase: passes over the levels, at each level the
// strategies of its strategy set (growing freeze tolerance), and for each
// strategy many part orders times stock orders, one construction and one
// evaluation each. The best construction of the whole call is kept and left
// in the current solution.
//
// The generator is seeded from the loop counters only, so without a time
// budget and without Esc the same phase always gives the same plan.
#include "search/layout_search.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "engine/clock.h"
#include "engine/layout_numbering.h"
#include "engine/numerics.h"
#include "engine/run_preparation.h"
#include "engine/solution_stats.h"
#include "progress/window_layer.h"
#include "search/budget.h"
#include "search/construct.h"
#include "search/criterion.h"
#include "search/orders.h"
#include "search/random.h"

namespace cqcut {

namespace {

constexpr std::int32_t StrategyFirst = -1;
constexpr std::int32_t StrategyLast = 55;

// Strategies tried at each level; levels above 10 use the last row.
struct StrategyPair {
    std::int32_t a;
    std::int32_t b;
};
constexpr std::array<StrategyPair, LevelMax + 2> StrategyRows{{
    {-1, 9}, {10, 15}, {8, 13}, {6, 11}, {4, 9}, {2, 12}, {1, 7}, {5, 5}, {3, 7}, {0, 17}, {-1, 20}, {3, 10},
}};

void LoadStrategySet(EngineState& s, std::int32_t level) {
    const std::size_t row = static_cast<std::size_t>(std::clamp(level, 0, LevelMax + 1));
    s.StratSet.Clear();
    s.StratSet.Add(StrategyRows[row].a);
    s.StratSet.Add(StrategyRows[row].b);
}

// One rebuild rule of an order: a distance sort around a centre
// (wMin * Min + wMax * Max + wAvg * Avg) / div, optionally weighted by the
// group quantities with offset qMul * Q. Random means: no sort at this index.
struct OrderRule {
    bool random = true;
    bool weighted = false;
    double wMin = 0.0;
    double wMax = 0.0;
    double wAvg = 0.0;
    double div = 1.0;
    double qMul = 0.0;
    double sign = 1.0;  // stock sorts only
};

constexpr OrderRule Rand{};
constexpr OrderRule S(double wMin, double wMax, double wAvg, double div) {
    return {false, false, wMin, wMax, wAvg, div, 0.0, 1.0};
}
constexpr OrderRule SQ(double wMin, double wMax, double wAvg, double qMul) {
    return {false, true, wMin, wMax, wAvg, 1.0, qMul, 1.0};
}

// Centres of the part sorts.
constexpr OrderRule Min = S(1, 0, 0, 1);
constexpr OrderRule Max = S(0, 1, 0, 1);
constexpr OrderRule Avg = S(0, 0, 1, 1);
constexpr OrderRule Zero = S(0, 0, 0, 1);

// Part-order rules by index i (0..31) and size class 1..3.
constexpr std::int32_t PartRuleRows = 32;
constexpr std::array<std::array<OrderRule, PartRuleRows>, 3> PartRules{{
    // Size class 1: small parts.
    {{Min, Max, Rand, Avg, Rand, SQ(1, 0, 0, 1), Rand, SQ(0, 0, 1, 3), Rand, S(1, 3, 0, 4), Rand, S(3, 1, 0, 4),
      Rand, S(1, 5, 0, 6), Rand, S(5, 1, 0, 6), Rand, S(1, 1, 0, 2), Rand, Zero, Rand, Rand, Rand, Rand, Rand, Rand,
      Rand, Rand, Rand, Rand, Rand, Rand}},
    // Size class 2: medium parts.
    {{Min, Max, Rand, Avg, Rand, SQ(1, 0, 0, 0), Rand, SQ(1, 0, 0, 4), Rand, SQ(0, 1, 0, 0), Rand, SQ(0, 1, 0, 4),
      Rand, SQ(0, 0, 1, 1), Rand, SQ(0, 0, 1, 3), Rand, SQ(1, 0, 0, 2), Rand, SQ(0, 1, 0, 2), Rand, S(1, 3, 0, 4),
      Rand, S(3, 1, 0, 4), Rand, S(1, 5, 0, 6), Rand, S(5, 1, 0, 6), Rand, Rand, Rand, Rand}},
    // Size class 3: large parts.
    {{Min, Max, Rand, SQ(1, 0, 0, 1), Rand, SQ(1, 0, 0, 4), Rand, SQ(1, 0, 0, 0), Rand, SQ(0, 1, 0, 0), Rand,
      SQ(0, 0, 1, 0), Rand, SQ(1, 0, 0, 2), Rand, SQ(0, 1, 0, 2), Rand, SQ(0, 0, 1, 3), Rand, SQ(0, 1, 0, 1), Rand,
      SQ(0, 1, 0, 4), Rand, SQ(0, 0, 1, 1), Rand, SQ(0, 0, 1, 4), Rand, S(1, 3, 0, 4), Rand, S(3, 1, 0, 4), Rand,
      Avg}},
}};
// Up to these indexes a random part order is a full block shuffle.
constexpr std::array<std::int32_t, 3> PartShuffleUpTo{20, 28, 32};

// Stock sorts: sign a, centre (CMin or CAvg), optional weight offset qMul * CQ.
constexpr OrderRule SS(double sign, double wMin, double wAvg) { return {false, false, wMin, 0, wAvg, 1, 0, sign}; }
constexpr OrderRule SSQ(double sign, double wMin, double wAvg, double qMul) {
    return {false, true, wMin, 0, wAvg, 1, qMul, sign};
}

// Stock-order rules by index j (0..13): with a limit on different stock
// lengths, without it, and without it under cost optimization.
constexpr std::int32_t StockRuleRows = 14;
constexpr std::array<std::array<OrderRule, StockRuleRows>, 3> StockRules{{
    {{Rand, SS(1, 1, 0), Rand, SS(-1, 0, 1), Rand, SS(1, 0, 1), Rand, Rand, Rand, Rand, Rand, Rand, Rand, Rand}},
    {{Rand, SS(1, 1, 0), Rand, SS(-1, 1, 0), Rand, SS(1, 0, 1), Rand, SSQ(1, 1, 0, 0), Rand, SSQ(-1, 1, 0, 3), Rand,
      SSQ(1, 1, 0, 10), Rand, SSQ(1, 0, 1, 2)}},
    {{Rand, SS(1, 1, 0), Rand, SS(-1, 1, 0), Rand, SS(1, 0, 1), Rand, SSQ(1, 1, 0, 0), Rand, SSQ(-1, 1, 0, 3), Rand,
      Rand, Rand, SSQ(1, 0, 1, 2)}},
}};
constexpr std::array<std::int32_t, 3> StockShuffleUpTo{10, 12, 12};

// Rebuilds the part order for part-order index i. The sorts start from the
// order the previous index left, so ties keep that order.
void RebuildPartOrder(EngineState& s, std::int32_t i) {
    const std::size_t cls = static_cast<std::size_t>(std::clamp(s.SizeClass, 1, 3) - 1);
    if (i >= 0 && i < PartRuleRows && !PartRules[cls][static_cast<std::size_t>(i)].random) {
        const OrderRule& r = PartRules[cls][static_cast<std::size_t>(i)];
        const double centre = (r.wMin * s.SubMinBoxLth + r.wMax * s.SubMaxBoxLth + r.wAvg * s.SubAvgBoxLth) / r.div;
        if (r.weighted)
            PartSortQ(s, r.qMul * s.SubMaxBoxQty, 2.0 * centre);
        else
            PartSort(s, 2.0 * centre);
        return;
    }
    if (i <= PartShuffleUpTo[cls] || i % 5 == 0)
        PartShuffle(s);
    else
        PartSwap(s, 1);
}

void RebuildStockOrder(EngineState& s, std::int32_t j) {
    const std::size_t col = s.DiffStocks >= 1 ? 0 : (s.CostActive ? 2 : 1);
    if (j >= 0 && j < StockRuleRows && !StockRules[col][static_cast<std::size_t>(j)].random) {
        const OrderRule& r = StockRules[col][static_cast<std::size_t>(j)];
        const double centre = (r.wMin * s.SubMinCntLth + r.wAvg * s.SubAvgCntLth) / r.div;
        if (r.weighted)
            StockSortQ(s, r.sign, r.qMul * s.SubMaxCntQty, 2.0 * centre);
        else
            StockSort(s, r.sign, 2.0 * centre);
        return;
    }
    if (j <= StockShuffleUpTo[col] || j % 5 == 0)
        StockShuffle(s);
    else
        StockSwap(s, 1);
}

// Fresh start of a level: nothing frozen, all pieces and usable entries in
// the orders, nothing placed.
void StartLevel(EngineState& s) {
    s.FrozenStocks = 0;
    s.FrozenParts = 0;
    s.FrozenUsed = 0;
    s.FrozenWaste = 0;
    s.FrozenCost = 0;
    s.EntryIdx = s.EntryIdxInit;
    s.EntryIdxCount = s.UsableEntries;
    const std::int32_t pieces = std::clamp(s.PieceCount, 0, BoxMax);
    for (std::int32_t k = 0; k <= pieces; ++k) {
        s.PartOrder[k] = static_cast<std::int16_t>(k);
        s.PieceEntry[k] = 0;
    }
    s.PartOrderCount = pieces;
    const std::int32_t entries = std::clamp(s.EntryCount, 0, CntMax);
    for (std::int32_t e = 0; e <= entries; ++e) {
        s.StockState[e] = 0;
        s.StockPartCnt[e] = 0;
        s.StockRest[e] = NeverFilled;
    }
}

// Next split threshold: grows with the number of blocks, so splitting goes
// on ever more rarely.
std::int32_t NextSplitAt(std::int32_t at, std::int32_t blocks) {
    return RoundEven32(static_cast<double>(at) * (static_cast<double>(blocks) - 1.5));
}

enum class LevelEnd { Next, Stop };

// Runs the strategies of the current level. Stop: Esc or the time budget.
LevelEnd RunLevel(EngineState& s, std::int32_t mult) {
    for (std::int32_t strat = StrategyFirst; strat <= StrategyLast; ++strat) {
        s.StratNo = strat;
        s.FreezeTol = -1.0;
        if (!s.StratSet.Has(strat)) continue;
        if (strat >= 0) s.FreezeTol = strat * s.FreezeStep;
        s.PartVarLast = s.PartVarMax;
        s.StockVarLast = s.StockVarMax;
        if (strat == -1) {
            // The never-freezing strategy gets a shorter list of orders.
            s.PartVarLast = std::min(s.PartVarLast, s.PartVarMax / 2 + 8);
            s.StockVarLast = std::min(s.StockVarLast, s.StockVarMax / 2 + 8);
        }
        const std::int32_t pieces = std::clamp(s.PieceCount, 0, BoxMax);
        for (std::int32_t k = 0; k <= pieces; ++k) s.PartBlock[k] = s.PieceGr[k];
        s.PartBlockCount = s.BoxGrCount;
        s.PartSplitAt = Factorial(s.BoxGrCount - s.EmptyBoxGr);
        // The clock is read about a hundred times per strategy.
        const std::int64_t clockEvery =
            (static_cast<std::int64_t>(s.StockVarLast) + 1) * (static_cast<std::int64_t>(s.PartVarLast) + 1) / 100 + 1;

        for (std::int32_t i = 0; i <= s.PartVarLast; ++i) {
            s.PartVar = i;
            s.RandomSeed = static_cast<std::uint32_t>(static_cast<std::int64_t>(s.SeedBase) + 100 + s.PassNo +
                                                      s.SearchLevel + strat + i);
            if (s.BoxGrCount >= 2 && s.DiffPieces != 1 && i >= s.PartSplitAt && PartSplit(s) &&
                s.PartSplitAt < OrdersCap)
                s.PartSplitAt = NextSplitAt(s.PartSplitAt, s.PartBlockCount - s.EmptyBoxGr);
            s.PartSplitAt = std::max(s.PartSplitAt, 1);
            RebuildPartOrder(s, i);

            const std::int32_t entries = std::clamp(s.EntryCount, 0, CntMax);
            for (std::int32_t e = 0; e <= entries; ++e) s.StockBlock[e] = s.EntryGr[e];
            s.StockBlockCount = s.CntGrCount;
            s.StockSplitAt = Factorial(s.CntGrCount - s.EmptyCntGr - s.TrimmedCntGr);
            // Entries dropped by run preparation belong to no block.
            for (std::int32_t slot = std::max(s.UsableEntries, 0) + 1; slot <= entries; ++slot) {
                const std::int16_t e = s.EntryIdx[slot];
                if (e >= 0 && e < ItemSlots) s.StockBlock[e] = 0;
            }

            for (std::int32_t j = 0; j <= s.StockVarLast; ++j) {
                s.StockVar = j;
                if (s.CntGrCount >= 2 && s.DiffStocks != 1 && j >= s.StockSplitAt && StockSplit(s) &&
                    s.StockSplitAt < OrdersCap)
                    s.StockSplitAt =
                        NextSplitAt(s.StockSplitAt, s.StockBlockCount - s.EmptyCntGr - s.TrimmedCntGr);
                s.StockSplitAt = std::max(s.StockSplitAt, 1);
                RebuildStockOrder(s, j);

                PackTick(s);
                s.IterCount += 1;
                Construct(s, mult);
                Evaluate(s, mult);
                // Strictly better only: ties keep the earlier construction.
                if (s.CurSummary.Crit > s.SearchBest.Crit) SaveSearchBest(s);

                if (s.ShowProgress && s.EscAbort && s.EscPressed) return LevelEnd::Stop;
                if (s.IterCount % clockEvery == 0 && s.OptimTimeMs > 0.0 &&
                    !(ClockMs() < s.StartTime + s.OptimTimeMs))
                    return LevelEnd::Stop;
                // Everything frozen: the rest of the level has nothing to vary.
                if (s.PartOrderCount < 1 || s.EntryIdxCount < 1) return LevelEnd::Next;
            }
        }
    }
    return LevelEnd::Next;
}

// The closing steps: back to real lengths, layouts numbered and tidied,
// the summary recomputed from the assignment and checked.
void FinishSearch(EngineState& s, std::int32_t mult) {
    if (s.SearchBest.UtilRatio > 0.0) RestoreSearchBest(s);
    GapDeflate(s);

    const bool check = s.CheckReport >= 1;
    NumberLayouts(s, s.EntryGr.data(), s.EntryLay.data(), s.PieceGr.data(), true, s.MarkLayouts, s.PieceCount,
                  s.EntryCount, s.CurSummary.LastStock, s.CurSummary.Cuts, s.CurSummary.Layouts, s.BoxMrkRun.data(),
                  s.PieceEntry.data());
    if (check)
        LayoutCheck(s, s.EntryLay.data(), s.PieceEntry.data(), s.CurSummary.LastStock, true, s.PieceCount,
                    s.EntryCount, 0, s.CurSummary.Layouts);
    const std::int32_t layouts = s.CurSummary.Layouts;

    // Entries of one stock group with the same layout become neighbours (the
    // entries of a group form a block of SubCntQty entries); then within each
    // run of equal pieces the entries ascend.
    OrderStocks(s, s.EntryGr.data(), s.EntryLay.data(), s.PieceEntry.data(), s.PieceCount, s.EntryCount, layouts,
                s.CurSummary.LastStock, s.SubCntQty.data());
    SortPartStocks(s, s.PieceGr.data(), s.PieceEntry.data(), s.BoxMrkRun.data(), s.PieceCount);
    NumberLayouts(s, s.EntryGr.data(), s.EntryLay.data(), s.PieceGr.data(), true, s.MarkLayouts, s.PieceCount,
                  s.EntryCount, s.CurSummary.LastStock, s.CurSummary.Cuts, s.CurSummary.Layouts, s.BoxMrkRun.data(),
                  s.PieceEntry.data());
    if (check)
        LayoutCheck(s, s.EntryLay.data(), s.PieceEntry.data(), s.CurSummary.LastStock, true, s.PieceCount,
                    s.EntryCount, layouts, s.CurSummary.Layouts);

    SolStats(s, s.CurSummary, s.EntryGr.data(), s.PieceGr.data(), mult >= 2, false, s.PieceCount, s.EntryCount,
             s.CurSummary.LastStock, s.PieceEntry.data());
    ClosingCheck(s, mult >= 2);
}

}  // namespace

void SaveSearchBest(EngineState& s) {
    SearchBestRecord& b = s.SearchBest;
    b.Crit = s.CurSummary.Crit;
    b.UtilRatio = s.UtilRatio;
    b.LastStock = s.CurSummary.LastStock;
    b.SolParts = s.SolParts;
    b.SolUsed = s.SolUsed;
    b.SolWaste = s.SolWaste;
    b.SolCost = s.SolCost;
    b.SolReus = s.SolReus;
    b.SolLastParts = s.SolLastParts;
    b.SolLastUsed = s.SolLastUsed;
    b.SolLastWaste = s.SolLastWaste;
    b.SolStocks = s.SolStocks;
    s.BestPieceEntry = s.PieceEntry;
    s.BestEntryIdx = s.EntryIdx;
    s.BestEntryIdxCount = s.EntryIdxCount;
}

void RestoreSearchBest(EngineState& s) {
    const SearchBestRecord& b = s.SearchBest;
    s.CurSummary.Crit = b.Crit;
    s.UtilRatio = b.UtilRatio;
    s.CurSummary.LastStock = b.LastStock;
    s.SolParts = b.SolParts;
    s.SolUsed = b.SolUsed;
    s.SolWaste = b.SolWaste;
    s.SolCost = b.SolCost;
    s.SolReus = b.SolReus;
    s.SolLastParts = b.SolLastParts;
    s.SolLastUsed = b.SolLastUsed;
    s.SolLastWaste = b.SolLastWaste;
    s.SolStocks = b.SolStocks;
    s.PieceEntry = s.BestPieceEntry;
    s.EntryIdx = s.BestEntryIdx;
    s.EntryIdxCount = s.BestEntryIdxCount;
}

void LayoutSearch(EngineState& s, std::int32_t mult) {
    // A. Start.
    s.PassLast = s.SearchTopLevel / 2;
    LevelBudget(s, s.SearchTopLevel);
    if (s.ShowProgress) {
        // Expected constructions, for the pack bar; capped so that a large
        // budget cannot overflow the counter.
        std::int64_t total = (static_cast<std::int64_t>(s.PartVarMax) + 1) *
                             (static_cast<std::int64_t>(s.StockVarMax) + 1) * (s.SearchTopLevel != 0 ? 2 : 1);
        total *= static_cast<std::int64_t>(s.PassLast) + 1;
        if (s.PartVarMax <= 3 && s.StockVarMax <= 3) total *= 5;
        s.ProgressTotal = static_cast<std::int32_t>(std::clamp<std::int64_t>(total, 0, INT32_MAX));
    }
    // The pack bar is shared by the driver's runs: it continues unless it
    // stands at its start or its end.
    const int barPos = PackBarPosition();
    if (barPos == 0 || barPos >= 99) s.ProgressCount = 0;
    s.ProgressLastTime = -100.0;
    if (s.ProgressCount >= LengthLimit) s.ProgressCount = 0;
    s.IterCount = 0;
    s.SearchBest = SearchBestRecord{};

    // B. Passes and levels. When the driver sweeps the levels itself, each
    // pass runs only the top level.
    const std::int32_t firstLevel = std::max(s.BundleMode > 1 ? s.SearchTopLevel : 0, 0);
    bool stop = false;
    for (s.PassNo = 0; s.PassNo <= s.PassLast && !stop; ++s.PassNo) {
        for (s.SearchLevel = firstLevel; s.SearchLevel <= s.SearchTopLevel; ++s.SearchLevel) {
            LevelBudget(s, s.SearchLevel);
            s.FreezeStep = s.SubAvgCntLth > 0
                               ? std::max(s.SubAvgBoxLth * s.FreezeFactor / s.SubAvgCntLth, 0.0002)
                               : 0.0002;
            LoadStrategySet(s, s.SearchLevel);
            StartLevel(s);
            if (RunLevel(s, mult) == LevelEnd::Stop) {
                stop = true;
                break;
            }
        }
    }

    // D. End.
    FinishSearch(s, mult);
}

}  // namespace cqcut
