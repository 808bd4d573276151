#include "engine/solution_stats.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <vector>

namespace cqcut {
namespace {

// Stock groups: 1 = 1000 long at cost 100, 2 = 600 long at cost 90.
// Part groups: 1 = 400, 2 = 250, 3 = 195.
void SetGroups(EngineState& s) {
    s.CntGrLth[1] = 1000;
    s.CntGrCst[1] = 100;
    s.CntGrLth[2] = 600;
    s.CntGrCst[2] = 90;
    s.BoxGrLth[1] = 400;
    s.BoxGrLth[2] = 250;
    s.BoxGrLth[3] = 195;
}

struct StatsCase {
    const char* name;
    std::int32_t gap;
    bool costByUse;
    std::int32_t reusLength;
    double reusShare;
    std::int32_t lastInTotals;
    std::vector<std::int16_t> stockGr;    // per stock, from stock 1
    std::vector<std::int16_t> partGr;     // per part, from part 1
    std::vector<std::int16_t> partStock;  // per part
    std::int32_t lastStock;
    // Expected figures.
    std::int32_t stocksUsed, partsPlaced, usedLength, waste, usedCost, reusLen, maxWaste;
    std::int32_t lastParts, lastLength, lastWaste, lastCost;
    double util;
};

void PrintTo(const StatsCase& c, std::ostream* os) { *os << c.name; }

const StatsCase kStatsCases[] = {
    // 400+400+195 on 1000 leaves 5, less than three saw gaps of 10: the net
    // remnant is 0, so cost by use takes nothing off (a negative remnant
    // would make it 102).
    {"GapLargerThanWaste", 10, true, 0, 0.0, 0, {1}, {1, 1, 3}, {1, 1, 1}, 0,
     1, 3, 1000, 5, 100, 0, 0, 0, 0, 0, 0, 0.995},
    // Cost 100, length 1000, net remnant 350 - 2 * 50 = 250: costs 75.
    {"CostByUse", 50, true, 0, 0.0, 0, {1}, {1, 2}, {1, 1}, 0,
     1, 2, 1000, 350, 75, 0, 250, 0, 0, 0, 0, 0.65},
    // Net 150 on the 600 stock: 150 * 90 / 600 = 22.5 rounds to 22 (halves
    // to even); the last stock's own cost is reduced the same way.
    {"CostByUseOnLastStock", 50, true, 0, 0.0, 0, {2, 1}, {1, 1, 2}, {1, 2, 2}, 2,
     1, 1, 600, 200, 68, 0, 250, 2, 1000, 350, 75, 400.0 / 600.0},
    // Stock 3 is the last stock: apart from the totals ...
    {"LastStockApart", 0, false, 0, 0.0, 0, {1, 2, 1}, {1, 1, 1, 2}, {1, 1, 2, 3}, 3,
     2, 3, 1600, 400, 190, 0, 750, 1, 1000, 750, 100, 0.75},
    // ... and back in every total with LastInTotals.
    {"LastStockInTotals", 0, false, 0, 0.0, 1, {1, 2, 1}, {1, 1, 1, 2}, {1, 1, 2, 3}, 3,
     3, 4, 2600, 1150, 290, 0, 750, 1, 1000, 750, 100, 1450.0 / 2600.0},
    // Reusable: the net remnant (350 - 2 * 10) decides, the waste is added.
    {"ReusCountsWaste", 10, false, 300, 0.5, 0, {1, 2}, {1, 2, 1}, {1, 1, 2}, 0,
     2, 3, 1600, 550, 190, 350, 330, 0, 0, 0, 0, 1050.0 / 1600.0},
    {"ReusNetBelowLength", 10, false, 340, 0.5, 0, {1, 2}, {1, 2, 1}, {1, 1, 2}, 0,
     2, 3, 1600, 550, 190, 0, 330, 0, 0, 0, 0, 1050.0 / 1600.0},
    {"ReusShareZero", 10, false, 300, 0.0, 0, {1, 2}, {1, 2, 1}, {1, 1, 2}, 0,
     2, 3, 1600, 550, 190, 0, 330, 0, 0, 0, 0, 1050.0 / 1600.0},
    {"ReusLengthZero", 10, false, 0, 0.5, 0, {1, 2}, {1, 2, 1}, {1, 1, 2}, 0,
     2, 3, 1600, 550, 190, 0, 330, 0, 0, 0, 0, 1050.0 / 1600.0},
    // Unplaced parts and unused stocks count nowhere; nothing used gives Util 0.
    {"NothingPlaced", 0, false, 0, 0.0, 0, {1, 1}, {1, 2}, {0, 0}, 0,
     0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.0},
};

class SolStatsCases : public testing::TestWithParam<StatsCase> {};

TEST_P(SolStatsCases, Figures) {
    const StatsCase& c = GetParam();
    EngineState s;
    SetGroups(s);
    s.GapItIt = c.gap;
    s.CostByUse = c.costByUse;
    s.ReusLength = c.reusLength;
    s.ReusShare = c.reusShare;
    s.LastInTotals = c.lastInTotals;
    ItemTable<std::int16_t> stockGr{}, partGr{}, partStock{};
    for (std::size_t i = 0; i < c.stockGr.size(); ++i) stockGr[i + 1] = c.stockGr[i];
    for (std::size_t i = 0; i < c.partGr.size(); ++i) {
        partGr[i + 1] = c.partGr[i];
        partStock[i + 1] = c.partStock[i];
    }
    SolSummary sum;
    sum.StocksUsed = 77;  // stale figures must not survive
    sum.ReusLen = 77;
    SolStats(s, sum, stockGr.data(), partGr.data(), false, false, static_cast<std::int32_t>(c.partGr.size()),
             static_cast<std::int32_t>(c.stockGr.size()), c.lastStock, partStock.data());

    EXPECT_EQ(sum.StocksUsed, c.stocksUsed);
    EXPECT_EQ(sum.PartsPlaced, c.partsPlaced);
    EXPECT_EQ(sum.UsedLength, c.usedLength);
    EXPECT_EQ(sum.Waste, c.waste);
    EXPECT_EQ(sum.UsedCost, c.usedCost);
    EXPECT_EQ(sum.ReusLen, c.reusLen);
    EXPECT_EQ(sum.MaxWaste, c.maxWaste);
    EXPECT_EQ(sum.LastParts, c.lastParts);
    EXPECT_EQ(sum.LastLength, c.lastLength);
    EXPECT_EQ(sum.LastWaste, c.lastWaste);
    EXPECT_EQ(sum.LastCost, c.lastCost);
    EXPECT_DOUBLE_EQ(sum.Util, c.util);
}

INSTANTIATE_TEST_SUITE_P(Table, SolStatsCases, testing::ValuesIn(kStatsCases),
                         [](const testing::TestParamInfo<StatsCase>& i) { return std::string(i.param.name); });

TEST(SolStatsGroups, CountsGroupsWritesResultAndKeepsSearchFields) {
    EngineState s;
    SetGroups(s);
    s.BndBoxQty[5] = 9;  // stale counts are cleared
    s.StockParts[7] = 3;
    ItemTable<std::int16_t> stockGr{}, partGr{}, partStock{};
    // Stocks: 1 (group 1, unused), 2 (group 2), 3 (group 1).
    stockGr[1] = 1;
    stockGr[2] = 2;
    stockGr[3] = 1;
    const std::int16_t pg[] = {1, 2, 2, 3, 1};
    const std::int16_t ps[] = {3, 2, 3, 0, 2};
    for (int i = 0; i < 5; ++i) {
        partGr[i + 1] = pg[i];
        partStock[i + 1] = ps[i];
    }
    // Faulty input: a part on a stock outside the table, a stock and a part
    // of a group outside the group tables. Nothing may be indexed with them.
    partGr[6] = 1;
    partStock[6] = 150;
    partGr[7] = 30;
    partStock[7] = 3;
    stockGr[4] = 40;
    partGr[8] = 1;
    partStock[8] = 4;

    SolSummary sum;
    sum.Crit = 1.25;
    sum.LastStock = 9;
    sum.Patterns = 4;
    sum.Layouts = 3;
    sum.Cuts = 11;
    SolStats(s, sum, stockGr.data(), partGr.data(), true, true, 8, 4, 0, partStock.data());

    EXPECT_DOUBLE_EQ(sum.Crit, 1.25);
    EXPECT_EQ(sum.LastStock, 9);
    EXPECT_EQ(sum.Patterns, 4);
    EXPECT_EQ(sum.Layouts, 3);
    EXPECT_EQ(sum.Cuts, 11);

    // Part groups counted over placed parts; stock groups over used stocks.
    EXPECT_EQ(s.BndBoxQty[1], 3);
    EXPECT_EQ(s.BndBoxQty[2], 2);
    EXPECT_EQ(s.BndBoxQty[3], 0);
    EXPECT_EQ(s.BndBoxQty[5], 0);
    EXPECT_EQ(s.BndCntQty[1], 1);
    EXPECT_EQ(s.BndCntQty[2], 1);
    EXPECT_EQ(s.GrPieces, s.BndBoxQty);
    EXPECT_EQ(s.GrStocks, s.BndCntQty);

    EXPECT_EQ(s.StockParts[1], 0);
    EXPECT_EQ(s.StockParts[2], 2);
    EXPECT_EQ(s.StockParts[3], 3);
    EXPECT_EQ(s.StockParts[7], 0);
    EXPECT_EQ(s.StockWaste[1], 0);
    EXPECT_EQ(s.StockWaste[2], 600 - 250 - 400);  // overfull stock: negative waste stays visible
    EXPECT_EQ(s.StockWaste[3], 1000 - 400 - 250);
}

// Bundle of multiplier 2 plus a remainder.
// Part items: group 1 = items 1..5, group 2 = items 6..8.
// Stock items: group 1 = items 1..4, group 2 = items 5..7.
void SetBundleTask(EngineState& s) {
    s.BoxCount = 8;
    s.CntCount = 7;
    const std::int16_t boxGr[] = {1, 1, 1, 1, 1, 2, 2, 2};
    const std::int16_t cntGr[] = {1, 1, 1, 1, 2, 2, 2};
    for (int i = 0; i < 8; ++i) s.BoxGr[i + 1] = boxGr[i];
    for (int i = 0; i < 7; ++i) s.CntGr[i + 1] = cntGr[i];
    s.RunMult = 2;
    // Bundle: pieces 1, 2 (group 1) on entry 1, piece 3 (group 2) on entry 3;
    // entry 2 stays unused.
    s.BndPieceCount = 3;
    s.BndPieceGr[1] = 1;
    s.BndPieceGr[2] = 1;
    s.BndPieceGr[3] = 2;
    s.BndPieceEntry[1] = 1;
    s.BndPieceEntry[2] = 1;
    s.BndPieceEntry[3] = 3;
    s.BndEntryCount = 3;
    s.BndEntryGr[1] = 1;
    s.BndEntryGr[2] = 1;
    s.BndEntryGr[3] = 2;
    s.BndBoxQty[1] = 2;
    s.BndBoxQty[2] = 1;
    s.BndCntQty[1] = 1;
    s.BndCntQty[2] = 1;
    // Remainder: part items 5 and 8, stock items 3, 4 and 7.
    s.PieceCount = 2;
    s.PieceGr[1] = 1;
    s.PieceGr[2] = 2;
    s.PieceEntry[1] = 2;
    s.PieceEntry[2] = 3;
    s.EntryCount = 3;
    s.EntryGr[1] = 1;
    s.EntryGr[2] = 1;
    s.EntryGr[3] = 2;
}

TEST(AssembleResult, BundleCopiesAndRemainderLandOnTheirItems) {
    EngineState s;
    SetBundleTask(s);
    s.CurSummary.Crit = 0.93;
    s.CurSummary.Layouts = 4;
    s.CurSummary.Cuts = 9;
    s.CurSummary.LastStock = 2;
    s.CurSummary.LastParts = 1;
    s.CurSummary.LastLength = 1000;
    s.CurSummary.LastWaste = 600;
    s.CurSummary.LastCost = 100;
    s.CurSummary.StocksUsed = 5;  // totals are not copied
    AssembleResult(s);

    // Copy j of a bundle piece sits on copy j of its bundle stock.
    const std::int16_t expected[] = {0, 1, 2, 1, 2, 4, 5, 6, 7};
    for (int p = 0; p <= 8; ++p) EXPECT_EQ(s.PartStock[p], expected[p]) << "part item " << p;
    for (int p = 9; p < ItemSlots; ++p) EXPECT_EQ(s.PartStock[p], 0);
    EXPECT_EQ(s.Result.LastStock, 4);
    EXPECT_DOUBLE_EQ(s.Result.Crit, 0.93);
    EXPECT_EQ(s.Result.Layouts, 4);
    EXPECT_EQ(s.Result.Cuts, 9);
    EXPECT_EQ(s.Result.LastParts, 1);
    EXPECT_EQ(s.Result.LastLength, 1000);
    EXPECT_EQ(s.Result.LastWaste, 600);
    EXPECT_EQ(s.Result.LastCost, 100);
    EXPECT_EQ(s.Result.StocksUsed, 0);
}

TEST(AssembleResult, ItemMappings) {
    EngineState s;
    SetBundleTask(s);
    EXPECT_EQ(BndPartItem(s, 1), 1);
    EXPECT_EQ(BndPartItem(s, 2), 3);
    EXPECT_EQ(BndPartItem(s, 3), 6);
    EXPECT_EQ(BndStockItem(s, 1), 1);
    EXPECT_EQ(BndStockItem(s, 2), 3);
    EXPECT_EQ(BndStockItem(s, 3), 5);
    EXPECT_EQ(RestPartItem(s, 1), 5);
    EXPECT_EQ(RestPartItem(s, 2), 8);
    EXPECT_EQ(RestStockItem(s, 1), 3);
    EXPECT_EQ(RestStockItem(s, 3), 7);
    EXPECT_EQ(RestStockItem(s, 0), 0);
    // Out of the tables: no item.
    EXPECT_EQ(BndPartItem(s, 500), 0);
    EXPECT_EQ(RestStockItem(s, -3), 0);
}

TEST(AssembleResult, SinglePhaseTakesTheCurrentSolution) {
    EngineState s;
    s.BoxCount = 4;
    s.CntCount = 3;
    s.RunMult = 1;
    const std::int16_t pieceGr[] = {1, 1, 2, 3};
    const std::int16_t pieceEntry[] = {3, 1, 0, 1};
    s.PieceCount = 4;
    for (int i = 0; i < 4; ++i) {
        s.PieceGr[i + 1] = pieceGr[i];
        s.PieceEntry[i + 1] = pieceEntry[i];
    }
    s.EntryCount = 3;
    s.EntryGr[1] = 1;
    s.EntryGr[2] = 1;
    s.EntryGr[3] = 2;
    s.CurSummary.LastStock = 3;
    AssembleResult(s);
    for (int p = 1; p <= 4; ++p) EXPECT_EQ(s.PartStock[p], pieceEntry[p - 1]);
    EXPECT_EQ(s.Result.LastStock, 3);
}

struct ScopeCase {
    bool layByMark, bundleRuns, groupsForced;
    std::int32_t reduceLays;
    bool markLayouts, groupByMark;
};

TEST(ClearResults, BothScopes) {
    const ScopeCase cases[] = {
        {true, false, false, 0, true, false},  {true, true, false, 0, false, false},
        {true, true, false, 2, false, true},   {false, true, false, 2, false, false},
        {false, false, true, 0, false, true},
    };
    for (const ScopeCase& c : cases) {
        EngineState s;
        s.LayByMark = c.layByMark;
        s.BundleRuns = c.bundleRuns;
        s.MarkGroupsForced = c.groupsForced;
        s.ReduceLays = c.reduceLays;
        s.CostOptim = true;
        s.BoxCount = 5;
        s.CntGr[3] = 2;
        s.BoxGrWgt[4] = 77;
        s.RunMult = 6;
        s.PartStock[5] = 3;
        s.StockPat[101] = 1;
        s.GrStocks[2] = 4;
        s.Result.Crit = 0.8;
        s.Result.Layouts = 3;

        // Result only: the task stays.
        ClearResults(s, false);
        EXPECT_EQ(s.PartStock[5], 0);
        EXPECT_EQ(s.StockPat[101], 0);
        EXPECT_EQ(s.GrStocks[2], 0);
        EXPECT_EQ(s.Result.Crit, 0.0);
        EXPECT_EQ(s.Result.Layouts, 0);
        EXPECT_EQ(s.BoxCount, 5);
        EXPECT_EQ(s.CntGr[3], 2);
        EXPECT_EQ(s.RunMult, 6);

        ClearResults(s, true);
        EXPECT_EQ(s.BoxCount, 0);
        EXPECT_EQ(s.CntGr[3], 0);
        EXPECT_EQ(s.BoxGrWgt[4], 0);
        EXPECT_EQ(s.RunMult, 1);
        EXPECT_TRUE(s.CostActive);
        EXPECT_EQ(s.MarkLayouts, c.markLayouts);
        EXPECT_EQ(s.GroupByMark, c.groupByMark);
        EXPECT_EQ(s.ReduceLaysEff, c.reduceLays);
    }
}

}  // namespace
}  // namespace cqcut
