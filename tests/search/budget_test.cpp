// Tests of the level budget, the entry exchange, the last-stock candidate,
// the reusable-waste sum and the search's consistency counters.
#include "search/budget.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/engine_state.h"

namespace cqcut {
namespace {

// Runs single bookkeeping steps of the search on small states filled in by hand and compares the
// fields they write, or the value they return, with numbers worked out beforehand. Most tests are
// tables: each row gets its own EngineState, so no totals or counters carry over, and SCOPED_TRACE
// names the row in a failure. Inputs must be set before the call, because the routines read them
// from the state. Pieces, entries and groups count from 1, so a zero-based case vector is read at
// index minus one. Entry states 0 and 1 hold no pieces, 2 is used and 3 is frozen.
struct BudgetCase {
    const char* name;
    std::int32_t level;
    // In the rows where these order counts bind, the expected budget is one below the count: 2
    // entry orders allow 1 and 3 allow 2. The rows with 1000 leave the formula unrestricted.
    std::int32_t boxGroups, boxFit, cntFit, pieceOrders, entryOrders;
    std::int32_t partVarMax, stockVarMax;
};

TEST(BudgetLevel, OrdersPerLevel) {
    const BudgetCase cases[] = {
        // m = round(1000 sqrt(0.02 * 5 / 300)) = 18, n = round(19 / 5) = 4.
        {"example", 0, 2, 20, 15, 1000, 1000, 18, 4},
        // Two identical pieces and one stock: two distinct part orders at most.
        {"two identical pieces", 0, 1, 2, 1, 2, 2, 1, 1},
        // Twenty part groups: c = 0.5 turns the split towards stock orders.
        {"many part groups", 0, 20, 20, 15, 1000, 1000, 6, 14},
        // Five levels up the budget is ten times larger.
        {"level 5", 5, 2, 20, 15, 1000, 1000, 58, 12},
        // Only 3 stock orders: the part side takes the surplus, round(19 / 3 * 5).
        {"few stock orders", 0, 2, 20, 15, 1000, 3, 31, 2},
        // Small phase, c = 2: m = round(11.547) = 12, n = round(6.5) = 6 (halves to even).
        {"halves to even", 0, 5, 10, 3, 1000, 1000, 12, 6},
    };
    for (const BudgetCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = std::make_unique<EngineState>();
        // Fixed for the whole table, so the rows differ only through their sizes and the level.
        // Level 5 turns 0.02 into 0.2, and 1000 sqrt(0.2 * 5 / 300) = 57.7 gives the 58.
        s->IterFactor = 0.02;
        s->BoxGrCount = c.boxGroups;
        s->SubBoxFit = c.boxFit;
        s->SubCntFit = c.cntFit;
        s->PieceOrders = c.pieceOrders;
        s->EntryOrders = c.entryOrders;
        LevelBudget(*s, c.level);
        EXPECT_EQ(s->PartVarMax, c.partVarMax);
        EXPECT_EQ(s->StockVarMax, c.stockVarMax);
    }
}

TEST(BudgetLevel, SmallPhaseLowersBudget) {
    auto s = std::make_unique<EngineState>();
    s->IterFactor = 0.02;
    s->BoxGrCount = 2;
    s->SubBoxFit = 10;
    s->SubCntFit = 3;
    s->PieceOrders = 1000;
    s->EntryOrders = 1000;
    LevelBudget(*s, 0);
    // The product of the two fits, 10 * 3 = 30, is measured against 300, so the factor shrinks to
    // 0.002. The rows above with 20 * 15 = 300 keep the full 0.02.
    EXPECT_DOUBLE_EQ(s->IterBudget, 0.02 * 30 / 300.0);
}

// Two stock groups: entry 1 of length 100 (cost 10), entry 2 of length 80
// (cost 7). Entry 1 holds a layout; entry 2 was left empty.
struct ExchangeCase {
    const char* name;
    // 2 for a used layout, 3 for a frozen one; it also decides below whether the pieces are still
    // counted in the part order.
    std::int16_t state;
    std::int32_t grip;
    bool costByUse;
    // Each piece becomes a part group of its own, and all of them start on entry 1.
    std::vector<std::int32_t> pieces;
    bool moved;
    std::int32_t solCost;
};

// A move needs the pieces to fit the 80: 50 + 40 does not. With a grip zone of 15, seven pieces of
// 10 would leave only 10 free and must stay, while 40 + 30 leaves the same 10 but may move because
// a piece reaches the zone's length.
TEST(BudgetEntryExchange, MovesOnlyUsedLayoutsThatFit) {
    const ExchangeCase cases[] = {
        {"used layout moves", 2, 0, false, {40, 30}, true, 7},
        {"frozen layout stays", 3, 0, false, {40, 30}, false, 10},
        {"does not fit", 2, 0, false, {50, 40}, false, 10},
        {"grip zone would be lost", 2, 15, false, {10, 10, 10, 10, 10, 10, 10}, false, 10},
        {"a long piece needs no grip zone", 2, 15, false, {40, 30}, true, 7},
        // Cost by use: 10 - 3 on the long stock becomes 7 - round(10 * 7 / 80) = 6.
        {"cost by use", 2, 0, true, {40, 30}, true, 6},
    };
    for (const ExchangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = std::make_unique<EngineState>();
        s->CntGrCount = 2;
        s->CntGrLth[1] = 100;
        s->CntGrCst[1] = 10;
        s->CntGrLth[2] = 80;
        s->CntGrCst[2] = 7;
        s->EntryCount = 2;
        s->EntryGr[1] = 1;
        s->EntryGr[2] = 2;
        s->EntryIdx[1] = 1;
        s->EntryIdx[2] = 2;
        s->EntryIdxCount = 2;
        s->UsableEntries = 2;
        // This order runs from the last stock group to the first, so the shorter, cheaper entry 2
        // comes before entry 1.
        s->EntryByGr[1] = 2;
        s->EntryByGr[2] = 1;
        s->GripGap = c.grip;
        s->CostByUse = c.costByUse;
        std::int32_t sum = 0;
        s->PieceCount = static_cast<std::int32_t>(c.pieces.size());
        s->BoxGrCount = s->PieceCount;
        for (std::int32_t p = 1; p <= s->PieceCount; ++p) {
            s->BoxGrLth[p] = c.pieces[p - 1];
            s->PieceGr[p] = static_cast<std::int16_t>(p);
            // Must agree with the part count and remaining length given to entry 1 below, since
            // the exchange starts from a complete layout.
            s->PieceEntry[p] = 1;
            s->PartOrder[p] = static_cast<std::int16_t>(p);
            sum += c.pieces[p - 1];
        }
        // Pieces of a frozen layout stand behind the part-order count.
        s->PartOrderCount = c.state == 3 ? 0 : s->PieceCount;
        s->StockState[1] = c.state;
        s->StockPartCnt[1] = static_cast<std::int16_t>(s->PieceCount);
        s->StockRest[1] = 100 - sum;
        // State 1 goes with the full length still remaining, unlike state 0, which goes with
        // NeverFilled.
        s->StockState[2] = 1;
        s->StockRest[2] = 80;
        // The starting cost must already contain the reduction for waste: 40 + 30 leaves 30, so 10
        // - 30 * 10 / 100 = 7. The integer division is exact for this row.
        s->SolCost = c.costByUse ? 10 - (100 - sum) * 10 / 100 : 10;
        s->SolWaste = 100 - sum;
        EntryExchange(*s);
        const std::int32_t holder = c.moved ? 2 : 1;
        for (std::int32_t p = 1; p <= s->PieceCount; ++p) EXPECT_EQ(s->PieceEntry[p], holder) << "piece " << p;
        EXPECT_EQ(s->SolCost, c.solCost);
        if (c.moved) {
            EXPECT_EQ(s->StockState[2], 2);
            EXPECT_EQ(s->StockRest[2], 80 - sum);
            EXPECT_EQ(s->StockPartCnt[2], s->PieceCount);
            // The entry given up goes back to state 0 and NeverFilled, not to the state 1 that
            // entry 2 had before the move.
            EXPECT_EQ(s->StockState[1], 0);
            EXPECT_EQ(s->StockRest[1], NeverFilled);
            // Only the stock length changes, so the waste falls by the 20 between the stocks: from
            // 30 to 10 for 40 + 30.
            EXPECT_EQ(s->SolWaste, 80 - sum);
        } else {
            EXPECT_EQ(s->StockState[1], c.state);
            // A refused exchange must leave the target entry untouched as well, not just the
            // pieces.
            EXPECT_EQ(s->StockState[2], 1);
            EXPECT_EQ(s->SolWaste, 100 - sum);
        }
    }
}

struct EntrySpec {
    std::int16_t group;
    std::int16_t state;
    std::int32_t rest;
};
struct CandidateCase {
    const char* name;
    std::vector<EntrySpec> entries;  // in stock order, entry numbers 1..n
    // Entry number of the expected candidate, 0 when there is none.
    std::int32_t candidate;
};

// Only a tie for the largest remnant matters: the two 40s of group 2 do not stop the 60. Inside
// one group such a tie rules out a candidate, while between groups the later slot wins.
TEST(BudgetLastCandidate, LargestUniqueRemnant) {
    const CandidateCase cases[] = {
        {"largest remnant", {{1, 2, 30}, {1, 2, 50}, {2, 2, 10}}, 2},
        {"tie in one group gives none", {{1, 2, 40}, {1, 2, 40}}, 0},
        {"tie across groups keeps the later slot", {{1, 2, 40}, {2, 2, 40}}, 2},
        {"unused entries do not count", {{1, 0, NeverFilled}, {1, 1, 100}, {2, 2, 5}}, 3},
        {"a larger remnant after a tie", {{1, 2, 60}, {2, 2, 40}, {2, 2, 40}}, 1},
        {"no used entry", {{1, 1, 100}}, 0},
    };
    for (const CandidateCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = std::make_unique<EngineState>();
        s->CntGrCount = 2;
        s->CntGrLth[1] = 100;
        s->CntGrCst[1] = 10;
        s->CntGrLth[2] = 90;
        s->CntGrCst[2] = 8;
        s->EntryCount = static_cast<std::int32_t>(c.entries.size());
        s->EntryIdxCount = s->EntryCount;
        for (std::int32_t e = 1; e <= s->EntryCount; ++e) {
            const EntrySpec& es = c.entries[e - 1];
            // Stock order and entry numbers coincide here, so a later slot is also a higher entry
            // number.
            s->EntryIdx[e] = static_cast<std::int16_t>(e);
            s->EntryGr[e] = es.group;
            s->StockState[e] = es.state;
            s->StockRest[e] = es.rest;
            // Gives every entry a different part count, so the check of r.pieces below shows that
            // the count was read from the chosen entry.
            s->StockPartCnt[e] = static_cast<std::int16_t>(e);
        }
        const LastStockCandidate r = LastCandidate(*s);
        EXPECT_EQ(r.entry, c.candidate);
        // Without a candidate there is no entry to compare with, and entry 0 would index the
        // vector at -1.
        if (r.entry != 0) {
            const std::int32_t g = c.entries[r.entry - 1].group;
            EXPECT_EQ(r.group, g);
            EXPECT_EQ(r.pieces, r.entry);
            EXPECT_EQ(r.length, s->CntGrLth[g]);
            EXPECT_EQ(r.remaining, c.entries[r.entry - 1].rest);
            EXPECT_EQ(r.cost, s->CntGrCst[g]);
            EXPECT_EQ(r.used, r.length - r.remaining);
        }
    }
}

TEST(BudgetDropFromTotals, CostByUseGivesBackTheWasteShare) {
    auto s = std::make_unique<EngineState>();
    s->CostByUse = true;
    s->GapItIt = 2;
    s->EndGap = 5;
    s->SolUsed = 500;
    s->SolWaste = 80;
    s->SolCost = 60;
    s->SolStocks = 4;
    s->SolParts = 9;
    LastStockCandidate c;
    c.entry = 3;
    c.group = 1;
    c.pieces = 2;
    // The real length removes the item gap and adds the end gap: 103 - 2 + 5 = 106. The cost share
    // is taken of this length, not of 103.
    c.length = 103;  // real length 106
    c.remaining = 50;
    c.cost = 20;
    c.used = 53;
    DropFromTotals(*s, c);
    // Used length and waste drop by the candidate's own values, 500 - 53 and 80 - 50; the gaps
    // enter only the cost.
    EXPECT_EQ(s->SolUsed, 447);
    EXPECT_EQ(s->SolWaste, 30);
    // 20 minus the cost share of the net waste 53: round(53 * 20 / 106) = 10.
    EXPECT_EQ(s->SolCost, 50);
    EXPECT_EQ(s->SolStocks, 3);
    EXPECT_EQ(s->SolParts, 7);
}

TEST(BudgetReusSum, RealWasteOfReusableRemnants) {
    auto s = std::make_unique<EngineState>();
    s->GapItIt = 2;
    s->EndGap = 3;
    // Entry 1 meets this limit exactly, 19 + 3 - 2 = 20, so the test also fixes that the limit is
    // inclusive.
    s->ReusLength = 20;
    s->EntryCount = 4;
    const std::int16_t state[] = {0, 2, 2, 2, 1};
    const std::int32_t rest[] = {0, 19, 10, 500, 500};
    for (int e = 1; e <= 4; ++e) {
        s->StockState[e] = state[e];
        s->StockRest[e] = rest[e];
        // Two pieces have one gap between them, which is the 1 * 2 in the expected sum.
        s->StockPartCnt[e] = 2;
    }
    // Entry 3 has a remnant far above the limit, so counting the last stock would show at once in
    // the sum.
    s->CurSummary.LastStock = 3;
    // Entry 1: net 20 reaches the limit, real waste 19 + 3 + 1 * 2. Entry 2 is
    // too short, entry 3 is the last stock, entry 4 is unused.
    EXPECT_EQ(ReusSum(*s), 24);
}

TEST(BudgetEntryCheck, OverfullEntryAndEntryBeyondCount) {
    struct Case {
        const char* name;
        std::int32_t checkReport;
        // On entry 1 the second piece makes 60 + 60 = 120 on a length of 100. On entry 5 it lies
        // beyond the two entries, and entry 1 keeps a single 60, so counter 8 stays at 0.
        std::int16_t secondEntry;
        std::int32_t c8, c9;
    };
    const Case cases[] = {
        {"overfull entry", 3, 1, 1, 0},
        {"overfull entry unchecked below level 3", 2, 1, 0, 0},
        {"piece beyond the entries", 3, 5, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = std::make_unique<EngineState>();
        s->CheckReport = c.checkReport;
        s->EntryCount = 2;
        s->EntryGr[1] = 1;
        s->CntGrLth[1] = 100;
        s->BoxGrLth[1] = 60;
        s->PieceCount = 2;
        s->PieceGr[1] = 1;
        s->PieceGr[2] = 1;
        s->PieceEntry[1] = 1;
        s->PieceEntry[2] = c.secondEntry;
        EntryCheck(*s, 1);
        EXPECT_EQ(s->CheckCount[8], c.c8);
        EXPECT_EQ(s->CheckCount[9], c.c9);
    }
}

// A summary that agrees with the construction totals (last stock outside).
void ConsistentClosing(EngineState& s) {
    // The 10 pieces are the 8 placed plus the 2 on the last stock, which the placed parts and used
    // stocks leave out.
    s.PieceCount = 10;
    s.UsableEntries = 5;
    s.CntGrCount = 1;
    s.BoxGrCount = 1;
    s.SubCntQty[1] = 5;
    s.SubBoxQty[1] = 10;
    s.BndCntQty[1] = 4;
    // Equal to the 10 pieces available, so the consistent case also shows that using up a group is
    // no disagreement.
    s.BndBoxQty[1] = 10;
    s.SolParts = 8;
    s.SolStocks = 3;
    s.SolCost = 30;
    s.SolWaste = 25;
    s.SolUsed = 275;
    s.SolReus = 12;
    s.SolLastParts = 2;
    s.CurSummary.LastStock = 4;
    s.CurSummary.LastParts = 2;
    s.CurSummary.PartsPlaced = 8;
    s.CurSummary.StocksUsed = 3;
    s.CurSummary.UsedCost = 30;
    s.CurSummary.Waste = 25;
    // Used length in the summary includes waste, 275 + 25, whereas SolUsed counts the pieces
    // alone.
    s.CurSummary.UsedLength = 300;
    s.CurSummary.ReusLen = 12;
}

TEST(BudgetClosingCheck, CountsEachDisagreement) {
    struct Case {
        const char* name;
        bool bundle;
        // Spoils the consistent state in one respect before the check runs.
        std::function<void(EngineState&)> change;
        int counter;  // 0: none
    };
    const Case cases[] = {
        {"consistent", true, [](EngineState&) {}, 0},
        {"last parts", false, [](EngineState& s) { s.SolLastParts = 3; }, 19},
        {"parts", false, [](EngineState& s) { s.SolParts = 7; }, 20},
        {"stocks", false, [](EngineState& s) { s.SolStocks = 2; }, 21},
        {"cost", false, [](EngineState& s) { s.SolCost = 31; }, 22},
        {"waste", false,
         [](EngineState& s) {
             // Waste and used length rise together so that their difference stays 275; otherwise
             // counter 24 would report too.
             s.CurSummary.Waste = 26;
             s.CurSummary.UsedLength = 301;
         },
         23},
        {"used length", false, [](EngineState& s) { s.SolUsed = 270; }, 24},
        {"stocks beyond usable", false,
         [](EngineState& s) {
             // Both stock counts go to 6, above the 5 usable entries, so they still agree and
             // counter 21 stays silent.
             s.CurSummary.StocksUsed = 6;
             s.SolStocks = 6;
         },
         26},
        {"bundle stocks", true, [](EngineState& s) { s.BndCntQty[1] = 6; }, 27},
        {"bundle stocks outside a bundle phase", false, [](EngineState& s) { s.BndCntQty[1] = 6; }, 0},
        {"bundle parts", true, [](EngineState& s) { s.BndBoxQty[1] = 11; }, 28},
        {"reusable waste", false, [](EngineState& s) { s.SolReus = 0; }, 29},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = std::make_unique<EngineState>();
        ConsistentClosing(*s);
        c.change(*s);
        ClosingCheck(*s, c.bundle);
        // Looks at all counters, not just the expected one, so a change that sets off a second
        // check fails the row.
        for (int i = 1; i <= CheckMax; ++i) EXPECT_EQ(s->CheckCount[i], i == c.counter ? 1 : 0) << "counter " << i;
    }
}

}  // namespace
}  // namespace cqcut
