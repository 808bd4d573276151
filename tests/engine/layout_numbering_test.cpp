/*
 * Checks the steps that turn an assignment of parts to stocks into numbered layouts and a tidy
 * result. MarkWeights gives part groups and marks numeric weights; NumberLayouts sums the group
 * weights per stock into signatures and gives equal stocks one number. OrderLayouts then renumbers
 * by remnant, OrderStocks sorts the stocks of each group by layout and moves the parts along,
 * SortPartStocks orders equal parts, and LayoutCheck counts inconsistencies. Each step has its own
 * table of cases or random property test, and NumberResult is checked at the end on a complete
 * small task. The tables are used from index 1, and 0 means unused or unplaced.
 */
#include "engine/layout_numbering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace cqcut {
namespace {

// Builds an engine table from a plain list: element 0 goes to slot 1, and slot 0 and the slots
// after the list stay zero. The list has to be shorter than the table, as the index is not
// checked.
template <typename T>
ItemTable<T> Table(const std::vector<T>& v) {
    ItemTable<T> t{};
    for (std::size_t i = 0; i < v.size(); ++i) t[i + 1] = v[i];
    return t;
}

// A small deterministic generator for the property checks.
struct Lcg {
    std::uint32_t x;
    // Returns 0 to n - 1, so n must be above 0. The state wraps modulo 2^32, which is well defined
    // for unsigned numbers. The low 8 bits are dropped because they repeat with short periods in
    // such a generator.
    std::int32_t Next(std::int32_t n) {
        x = x * 1664525u + 1013904223u;
        return static_cast<std::int32_t>((x >> 8) % static_cast<std::uint32_t>(n));
    }
};

// Weights of four part groups for a task of 14 part items.
void SetWeights(EngineState& s) {
    // Weights shrink as BoxCount grows, so that the sum over that many parts fits an int32. A case
    // that uses these weights should therefore list at most 14 parts; ThreePlusOne has exactly 14.
    s.BoxCount = 14;
    s.BoxGrCount = 4;
    MarkWeights(s);
}

// ---------------------------------------------------------------- MarkWeights

TEST(MarkWeights, WithoutMarksClearsMarkLayouts) {
    EngineState s;
    s.BoxCount = 1;
    s.BoxGrCount = 1;
    s.BoxGr[1] = 1;
    s.MarkLayouts = true;
    MarkWeights(s);
    // (1 + 1 + sin 1) / 3 * 2e9 = 1894313989.87...
    EXPECT_EQ(s.BoxGrWgt[1], 1894313990);
    // The flag was set before the call, but no part has a mark, so it is taken back and the mark
    // weight stays 0.
    EXPECT_FALSE(s.MarkLayouts);
    EXPECT_EQ(s.BoxMrk[1], 0);
}

TEST(MarkWeights, MarksByFirstAppearanceMixedWithGroupWeight) {
    EngineState s;
    s.BoxCount = 4;
    s.BoxGrCount = 2;
    const std::int16_t gr[] = {1, 1, 2, 2};
    const std::int32_t mrk[] = {5, 0, 5, 9};
    for (int i = 0; i < 4; ++i) {
        s.BoxGr[i + 1] = gr[i];
        s.BoxMrk[i + 1] = mrk[i];
    }
    s.MarkLayouts = true;
    MarkWeights(s);
    EXPECT_TRUE(s.MarkLayouts);
    // The weight is (b + b * b + sin b) / 3 * 2e9 / BoxCount with b = group / BoxGrCount. For
    // group 1 of 2 and 4 parts that is (0.5 + 0.25 + 0.4794) / 3 * 5e8, about 204904256.
    EXPECT_EQ(s.BoxGrWgt[1], 204904256);  // b = 0.5
    EXPECT_EQ(s.BoxGrWgt[2], 473578497);  // b = 1
    // Mark 5 is id -1 (c = 0.5), mark 9 id -2 (c = 1); unmarked c = 0.
    EXPECT_EQ(s.BoxMrk[1], 204904256);
    // A mark weight is the mean of the group weight and the same formula applied to c. An unmarked
    // part has 0 for the second term and gets half its group weight, 204904256 / 2.
    EXPECT_EQ(s.BoxMrk[2], 102452128);
    EXPECT_EQ(s.BoxMrk[3], 339241376);  // 339241376.5 rounds to even
    EXPECT_EQ(s.BoxMrk[4], 473578497);
}

TEST(MarkWeights, FullTaskSignatureStaysBelowInt32) {
    EngineState s;
    s.BoxCount = BoxMax;
    s.BoxGrCount = BoxGrMax;
    MarkWeights(s);
    std::int64_t heaviest = 0;
    for (int g = 1; g <= BoxGrMax; ++g) {
        // Strictly rising weights mean that no two groups share a weight, and that group 1 already
        // lies above the 0 in slot 0.
        EXPECT_GT(s.BoxGrWgt[g], s.BoxGrWgt[g - 1]);
        heaviest = std::max<std::int64_t>(heaviest, s.BoxGrWgt[g]);
    }
    // The worst signature is a stock holding BoxMax parts of the heaviest group. As each weight is
    // divided by the part count, that sum stays near 1.894e9. The product is formed in 64 bits so
    // that the test itself cannot overflow.
    EXPECT_LT(heaviest * BoxMax, std::int64_t{2147483647});
}

// -------------------------------------------------------------- NumberLayouts

struct NumCase {
    // The lists describe stocks and parts from number 1 on, and partStock names the stock each
    // part lies on. A stock without parts is expected to get layout 0.
    const char* name;
    std::vector<std::int16_t> stockGr;
    std::vector<std::int16_t> partGr;
    std::vector<std::int16_t> partStock;
    std::int32_t lastStock;
    std::vector<std::int32_t> marks;  // mark weight per part; empty: none
    bool marksCount;
    bool countCuts;
    std::vector<std::int16_t> lay;
    std::int32_t layouts;
    std::int32_t cuts;  // -1: left untouched
};

void PrintTo(const NumCase& c, std::ostream* os) { *os << c.name; }

// Cuts are one per part, counted once per layout and not once per stock. In ThreePlusOne the
// layout of stocks 1, 3 and 4 has 4 parts and that of stock 2 has 2, which makes 6 cuts for four
// stocks.
const NumCase kNumCases[] = {
    {"DifferentStockGroups", {1, 2}, {1, 1}, {1, 2}, 0, {}, false, true, {1, 2}, 2, 2},
    {"SameGroupSameParts", {1, 1}, {1, 1}, {1, 2}, 0, {}, false, true, {1, 1}, 1, 1},
    // The last stock has a layout of its own and its parts are not cut.
    {"LastStockApart", {1, 1, 1}, {1, 2, 1, 2, 1, 2}, {1, 1, 2, 2, 3, 3}, 2, {}, false, true, {1, 2, 1}, 2, 2},
    {"FirstStockLast", {1, 1, 1}, {1, 2, 1, 2, 1, 2}, {1, 1, 2, 2, 3, 3}, 1, {}, false, true, {1, 2, 2}, 2, 2},
    // Stocks 1, 3, 4 hold {1, 1, 2, 3}, stock 2 holds {4, 4}; parts listed mixed.
    {"ThreePlusOne",
     {1, 1, 1, 1},
     {1, 4, 1, 1, 2, 3, 1, 2, 4, 3, 1, 1, 2, 3},
     {1, 2, 3, 1, 1, 1, 4, 3, 2, 3, 3, 4, 4, 4},
     0, {}, false, true, {1, 2, 1, 1}, 2, 6},
    {"UnusedStockAndOtherGroup", {1, 1, 2}, {2, 2}, {1, 3}, 0, {}, false, true, {1, 0, 2}, 2, 2},
    {"MarksTellApart", {1, 1}, {1, 1}, {1, 2}, 0, {111, 222}, true, false, {1, 2}, 2, -1},
    {"MarksIgnored", {1, 1}, {1, 1}, {1, 2}, 0, {111, 222}, false, false, {1, 1}, 1, -1},
    // A part on a stock beyond the numbered ones is skipped, never indexed.
    {"PartBeyondStocks", {1}, {1, 1, 1}, {1, 7, 300}, 0, {}, false, true, {1}, 1, 1},
};

class NumberLayoutsCases : public testing::TestWithParam<NumCase> {};

TEST_P(NumberLayoutsCases, Layouts) {
    const NumCase& c = GetParam();
    EngineState s;
    SetWeights(s);
    auto stockGr = Table(c.stockGr);
    auto partGr = Table(c.partGr);
    auto partStock = Table(c.partStock);
    auto marks = Table(c.marks);
    ItemTable<std::int16_t> lay{};
    lay.fill(9);  // stale numbers of the numbered stocks are replaced
    // Starting at -1 shows whether the call wrote the value: with countCuts false it has to be
    // left alone.
    std::int32_t cuts = -1;
    std::int32_t count = -1;
    const auto nStocks = static_cast<std::int32_t>(c.stockGr.size());
    NumberLayouts(s, stockGr.data(), lay.data(), partGr.data(), c.countCuts, c.marksCount,
                  static_cast<std::int32_t>(c.partGr.size()), nStocks, c.lastStock, cuts, count, marks.data(),
                  partStock.data());
    for (std::int32_t k = 1; k <= nStocks; ++k) EXPECT_EQ(lay[k], c.lay[k - 1]) << "stock " << k;
    EXPECT_EQ(count, c.layouts);
    EXPECT_EQ(cuts, c.cuts);
    // The signatures are left in EntrySig.
    for (std::int32_t k = 1; k <= nStocks; ++k) {
        // The signature is recomputed from the group weights only. Mark weights do not enter
        // WgtSum, not even in MarksTellApart, where both stocks have the same sum but different
        // layouts. Parts on stocks 7 and 300 match no k and add nothing.
        std::int64_t w = 0;
        for (std::size_t i = 0; i < c.partGr.size(); ++i)
            if (c.partStock[i] == k) w += s.BoxGrWgt[c.partGr[i]];
        EXPECT_EQ(s.EntrySig[k].WgtSum, w) << "stock " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, NumberLayoutsCases, testing::ValuesIn(kNumCases),
                         [](const testing::TestParamInfo<NumCase>& i) { return std::string(i.param.name); });

TEST(NumberLayouts, RemainderReusesBundleLayouts) {
    struct Case {
        std::int32_t last;
        std::vector<std::int16_t> lay;
        std::int32_t layouts, cuts;
    };
    // Remainder stocks 1 {2} and 2 {3} of group 1, stock 3 {1, 1} of group 2.
    const Case cases[] = {
        {0, {2, 4, 3}, 4, 5 + 1},
        // As last stock, stock 1 may not take the bundle layout 2.
        {1, {4, 5, 3}, 5, 5 + 1},
    };
    for (const Case& c : cases) {
        EngineState s;
        SetWeights(s);
        // Bundle: entries 1 {1, 1} and 2 {2} of group 1, entry 3 {1, 1} of group 2.
        auto bGr = Table<std::int16_t>({1, 1, 2});
        auto bPartGr = Table<std::int16_t>({1, 1, 2, 1, 1});
        auto bPartStock = Table<std::int16_t>({1, 1, 2, 3, 3});
        ItemTable<std::int16_t> bLay{};
        std::int32_t cuts = 0, count = 0;
        NumberLayouts(s, bGr.data(), bLay.data(), bPartGr.data(), true, false, 5, 3, 0, cuts, count, nullptr,
                      bPartStock.data());
        // The bundle has three different entries, with 2 + 1 + 2 = 5 cuts.
        ASSERT_EQ(count, 3);
        ASSERT_EQ(cuts, 5);
        // The remainder call continues from these fields, so they must be filled between the two
        // calls. The signatures are copied because the next call writes EntrySig again. With no
        // last stock, stock 1 finds bundle layout 2, stock 3 finds layout 3, and stock 2 matches
        // nothing and gets 4, adding one cut. With stock 1 as the last, it gets 4 without a cut
        // and stock 2 gets 5.
        s.BndEntryCount = 3;
        s.BndEntryGr = bGr;
        s.BndEntryLay = bLay;
        s.BndEntrySig = s.EntrySig;
        s.BndSummary.Layouts = count;
        s.BndSummary.Cuts = cuts;

        auto gr = Table<std::int16_t>({1, 1, 2});
        auto partGr = Table<std::int16_t>({2, 3, 1, 1});
        auto partStock = Table<std::int16_t>({1, 2, 3, 3});
        ItemTable<std::int16_t> lay{};
        NumberLayouts(s, gr.data(), lay.data(), partGr.data(), true, false, 4, 3, c.last, cuts, count, nullptr,
                      partStock.data());
        for (int k = 1; k <= 3; ++k) EXPECT_EQ(lay[k], c.lay[k - 1]) << "last " << c.last << " stock " << k;
        EXPECT_EQ(count, c.layouts);
        EXPECT_EQ(cuts, c.cuts);
    }
}

// --------------------------------------------------------------- OrderLayouts

struct OrderCase {
    const char* name;
    // The gap is subtracted once for each part on the stock. Four parts of 100 with a gap of 60
    // leave 1000 - 4 * 160 = 360, and one of 450 leaves 490, so the gap reverses the order that
    // 600 and 550 give without it.
    std::int32_t gap;
    std::int32_t groups;
    // The stocks of a group lie next to each other, so these quantities mark the blocks and must
    // add up to the number of stocks. Layout numbers are exchanged within a block only:
    // BlocksApart swaps 1 with 2 and 3 with 4.
    std::vector<std::int16_t> grQty;  // groups 1..
    std::vector<std::int16_t> stockGr;
    std::vector<std::int16_t> partGr;
    std::vector<std::int16_t> partStock;
    std::vector<std::int16_t> layIn;
    std::vector<std::int16_t> layOut;
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

// Stock groups: 1 = 1000, 2 = 700, 3 = 500. Part groups: 1 = 100, 2 = 450, 3 = 300.
const OrderCase kOrderCases[] = {
    // Remnants: layout 1 = 100, layout 2 = 550, layout 3 = 250.
    {"LargestRemnantHighest", 0, 1, {4}, {1, 1, 1, 1}, {3, 3, 3, 2, 3, 2, 2}, {1, 1, 1, 2, 3, 3, 4},
     {1, 2, 3, 2}, {1, 3, 2, 3}},
    // Equal remnants: the later stock's layout takes the higher number.
    {"TieKeepsLaterStock", 0, 1, {2}, {1, 1}, {2, 2, 3, 3, 3}, {1, 1, 2, 2, 2}, {1, 2}, {1, 2}},
    {"TieSwapsToLaterStock", 0, 1, {2}, {1, 1}, {2, 2, 3, 3, 3}, {1, 1, 2, 2, 2}, {2, 1}, {1, 2}},
    // Remnants 600 and 550 without a saw gap; 360 and 490 with one of 60.
    {"NoGap", 0, 1, {2}, {1, 1}, {1, 1, 1, 1, 2}, {1, 1, 1, 1, 2}, {1, 2}, {2, 1}},
    {"GapCounts", 60, 1, {2}, {1, 1}, {1, 1, 1, 1, 2}, {1, 1, 1, 1, 2}, {1, 2}, {1, 2}},
    // Two blocks apart, an empty group between them and an unused stock.
    {"BlocksApart", 0, 3, {3, 0, 2}, {1, 1, 1, 3, 3}, {2, 3, 3, 3, 1, 2}, {1, 3, 3, 3, 4, 5},
     {1, 0, 2, 3, 4}, {2, 0, 1, 4, 3}},
};

void SetLengths(EngineState& s) {
    s.CntGrLth[1] = 1000;
    s.CntGrLth[2] = 700;
    s.CntGrLth[3] = 500;
    s.BoxGrLth[1] = 100;
    s.BoxGrLth[2] = 450;
    s.BoxGrLth[3] = 300;
}

class OrderLayoutsCases : public testing::TestWithParam<OrderCase> {};

TEST_P(OrderLayoutsCases, Renumbers) {
    const OrderCase& c = GetParam();
    EngineState s;
    SetLengths(s);
    s.GapItIt = c.gap;
    s.CntGrCount = c.groups;
    CntGrTable<std::int16_t> grQty{};
    for (std::size_t g = 0; g < c.grQty.size(); ++g) grQty[g + 1] = c.grQty[g];
    auto stockGr = Table(c.stockGr);
    auto partGr = Table(c.partGr);
    auto partStock = Table(c.partStock);
    auto lay = Table(c.layIn);
    const auto nStocks = static_cast<std::int32_t>(c.stockGr.size());
    OrderLayouts(s, stockGr.data(), lay.data(), partGr.data(), static_cast<std::int32_t>(c.partGr.size()), nStocks,
                 0, grQty.data(), partStock.data());
    for (std::int32_t k = 1; k <= nStocks; ++k) EXPECT_EQ(lay[k], c.layOut[k - 1]) << "stock " << k;
}

INSTANTIATE_TEST_SUITE_P(Table, OrderLayoutsCases, testing::ValuesIn(kOrderCases),
                         [](const testing::TestParamInfo<OrderCase>& i) { return std::string(i.param.name); });

// Property: after numbering and ordering, a higher layout number never has a
// smaller remnant than a lower one of the same block.
TEST(OrderLayouts, RemnantsRiseWithLayoutNumber) {
    Lcg rng{12345};
    for (int trial = 0; trial < 40; ++trial) {
        EngineState s;
        SetWeights(s);
        SetLengths(s);
        s.BoxGrLth[4] = 170;
        s.CntGrCount = 1;
        const std::int32_t nStocks = 2 + rng.Next(7);
        CntGrTable<std::int16_t> grQty{};
        grQty[1] = static_cast<std::int16_t>(nStocks);
        ItemTable<std::int16_t> stockGr{}, partGr{}, partStock{}, lay{};
        std::int32_t nParts = 0;
        for (std::int32_t k = 1; k <= nStocks; ++k) {
            stockGr[k] = 1;
            std::int32_t free = 1000;
            // Asks for 0 to 3 parts, so some stocks remain unused and get layout 0.
            const std::int32_t want = rng.Next(4);
            for (std::int32_t j = 0; j < want; ++j) {
                const std::int16_t g = static_cast<std::int16_t>(1 + rng.Next(4));
                // Skips a part that no longer fits, which keeps remnants from going negative, and
                // stops at the 14 parts for which SetWeights scaled the weights.
                if (s.BoxGrLth[g] > free || nParts >= 14) continue;
                free -= s.BoxGrLth[g];
                ++nParts;
                partGr[nParts] = g;
                partStock[nParts] = static_cast<std::int16_t>(k);
            }
        }
        std::int32_t cuts = 0, count = 0;
        NumberLayouts(s, stockGr.data(), lay.data(), partGr.data(), false, false, nParts, nStocks, 0, cuts, count,
                      nullptr, partStock.data());
        OrderLayouts(s, stockGr.data(), lay.data(), partGr.data(), nParts, nStocks, 0, grQty.data(),
                     partStock.data());
        // Stocks with the same layout hold the same parts, so a later stock writes the same
        // remnant again. The map is walked in rising layout number, which is the order the check
        // below needs.
        std::map<std::int32_t, std::int32_t> remnantOf;
        for (std::int32_t k = 1; k <= nStocks; ++k) {
            if (lay[k] == 0) continue;
            std::int32_t rem = 1000;
            for (std::int32_t i = 1; i <= nParts; ++i)
                if (partStock[i] == k) rem -= s.BoxGrLth[partGr[i]];
            remnantOf[lay[k]] = rem;
        }
        ASSERT_EQ(static_cast<std::int32_t>(remnantOf.size()), count) << "numbers stay a set of 1..count";
        // Below the smallest possible remnant of 0, so the first layout passes.
        std::int32_t prev = -1;
        for (const auto& [number, rem] : remnantOf) {
            EXPECT_GE(rem, prev) << "trial " << trial << " layout " << number;
            prev = rem;
        }
    }
}

// ---------------------------------------------------------------- OrderStocks

TEST(OrderStocks, AscendingLayoutsUnusedLastPartsFollow) {
    struct Case {
        std::int32_t last, lastAfter;
    };
    const Case cases[] = {{6, 5}, {3, 1}, {0, 0}};
    for (const Case& c : cases) {
        EngineState s;
        s.CntGrCount = 2;
        CntGrTable<std::int16_t> grQty{};
        grQty[1] = 3;
        grQty[2] = 3;
        auto stockGr = Table<std::int16_t>({1, 1, 1, 2, 2, 2});
        auto lay = Table<std::int16_t>({2, 0, 1, 0, 3, 3});
        auto partStock = Table<std::int16_t>({1, 3, 5, 6, 0, 3});
        std::int32_t last = c.last;
        OrderStocks(s, stockGr.data(), lay.data(), partStock.data(), 6, 6, 3, last, grQty.data());
        // In the first block old stock 3 with layout 1 moves to 1, stock 1 to 2 and the unused
        // stock 2 to 3. In the second, stocks 5 and 6 share layout 3 and keep their order as 4 and
        // 5, while the unused 4 goes to 6. Parts and the last stock follow: 3 becomes 1, 6 becomes
        // 5, and 0 stays 0.
        const std::int16_t layAfter[] = {1, 2, 0, 3, 3, 0};
        const std::int16_t partsAfter[] = {2, 1, 4, 5, 0, 1};
        for (int k = 1; k <= 6; ++k) EXPECT_EQ(lay[k], layAfter[k - 1]) << "stock " << k;
        for (int i = 1; i <= 6; ++i) EXPECT_EQ(partStock[i], partsAfter[i - 1]) << "part " << i;
        EXPECT_EQ(last, c.lastAfter);
    }
}

TEST(OrderStocks, PropertyBlocksSortedAndAssignmentKept) {
    Lcg rng{777};
    for (int trial = 0; trial < 60; ++trial) {
        EngineState s;
        s.CntGrCount = 3;
        CntGrTable<std::int16_t> grQty{};
        ItemTable<std::int16_t> stockGr{}, lay{}, partStock{};
        std::int32_t nStocks = 0, layoutCount = 0;
        std::vector<std::pair<std::int32_t, std::int32_t>> blocks;
        for (int g = 1; g <= 3; ++g) {
            grQty[g] = static_cast<std::int16_t>(rng.Next(6));
            // A group may have quantity 0; its end then lies one below its first stock, and the
            // checks skip the block.
            blocks.push_back({nStocks + 1, nStocks + grQty[g]});
            // Each block takes its layout numbers above those of the blocks before it, so a layout
            // never spans two stock groups.
            const std::int32_t base = layoutCount;
            const std::int32_t kinds = 1 + rng.Next(3);
            for (int j = 0; j < grQty[g]; ++j) {
                ++nStocks;
                stockGr[nStocks] = static_cast<std::int16_t>(g);
                const std::int32_t f = rng.Next(kinds + 1);  // 0: unused
                lay[nStocks] = static_cast<std::int16_t>(f == 0 ? 0 : base + f);
            }
            layoutCount += kinds;
        }
        const std::int32_t nParts = rng.Next(20);
        for (std::int32_t i = 1; i <= nParts; ++i) {
            // With no stocks there is nothing to draw from, and Next(0) would divide by zero.
            std::int32_t st = nStocks > 0 ? 1 + rng.Next(nStocks) : 0;
            if (st > 0 && lay[st] == 0) st = 0;  // parts sit on used stocks only
            partStock[i] = static_cast<std::int16_t>(st);
        }
        const auto layBefore = lay;
        const auto partsBefore = partStock;
        std::int32_t last = nStocks > 0 ? 1 + rng.Next(nStocks) : 0;
        const std::int32_t lastBefore = last;
        OrderStocks(s, stockGr.data(), lay.data(), partStock.data(), nParts, nStocks, layoutCount, last,
                    grQty.data());

        for (const auto& [first, end] : blocks) {
            // Equal multisets show that sorting only moved the layout numbers of the block and
            // neither lost nor changed one.
            std::multiset<std::int16_t> before, after;
            for (std::int32_t k = first; k <= end; ++k) {
                before.insert(layBefore[k]);
                after.insert(lay[k]);
                if (k > first && lay[k] != 0) {
                    EXPECT_NE(lay[k - 1], 0) << "unused stock before a used one";
                    EXPECT_LE(lay[k - 1], lay[k]);
                }
            }
            EXPECT_EQ(before, after);
        }
        // The same old stock always maps to the same new stock of its block,
        // different old stocks to different new ones, with the same layout.
        std::map<std::int32_t, std::int32_t> moved;
        std::set<std::int32_t> targets;
        for (std::int32_t i = 1; i <= nParts; ++i) {
            const std::int32_t o = partsBefore[i], n = partStock[i];
            if (o == 0) {
                EXPECT_EQ(n, 0);
                continue;
            }
            EXPECT_EQ(lay[n], layBefore[o]);
            EXPECT_EQ(stockGr[n], stockGr[o]);
            auto [it, fresh] = moved.insert({o, n});
            if (fresh) {
                // A target that is already taken would mean that two old stocks were merged into
                // one.
                EXPECT_TRUE(targets.insert(n).second);
            } else {
                EXPECT_EQ(it->second, n);
            }
        }
        if (lastBefore > 0) {
            EXPECT_EQ(lay[last], layBefore[lastBefore]);
            // The last stock may carry no parts and then has no entry in moved, so only its layout
            // can be compared.
            auto it = moved.find(lastBefore);
            if (it != moved.end()) {
                EXPECT_EQ(it->second, last);
            }
        }
    }
}

// ------------------------------------------------------------- SortPartStocks

TEST(SortPartStocks, RunsOfEqualPartsAscendWithUnplacedLast) {
    struct Case {
        bool layByMark;
        std::vector<std::int16_t> partGr;
        std::vector<std::int32_t> mark;
        std::vector<std::int16_t> in, out;
    };
    // The first row sorts the run of group 1 from 3, 0, 1, 2 to 1, 2, 3, 0 and that of group 2
    // from 5, 4 to 4, 5. With marks on, the same group forms the runs 3, 0 and 2, 1, so the
    // unplaced part stays second and only the other run changes.
    const Case cases[] = {
        {false, {1, 1, 1, 1, 2, 2, 3}, {1, 1, 2, 2, 0, 0, 0}, {3, 0, 1, 2, 5, 4, 7}, {1, 2, 3, 0, 4, 5, 7}},
        // Marks split the run of group 1 in two.
        {true, {1, 1, 1, 1, 2, 2, 3}, {1, 1, 2, 2, 0, 0, 0}, {3, 0, 2, 1, 5, 4, 7}, {3, 0, 1, 2, 4, 5, 7}},
        {false, {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 4, 0, 2}, {2, 4, 0, 0}},
    };
    for (const Case& c : cases) {
        EngineState s;
        s.LayByMark = c.layByMark;
        auto partGr = Table(c.partGr);
        auto mark = Table(c.mark);
        auto partStock = Table(c.in);
        SortPartStocks(s, partGr.data(), partStock.data(), mark.data(), static_cast<std::int32_t>(c.in.size()));
        for (std::size_t i = 0; i < c.out.size(); ++i) EXPECT_EQ(partStock[i + 1], c.out[i]) << "part " << i + 1;
    }
}

// ---------------------------------------------------------------- LayoutCheck

struct CheckCase {
    const char* name;
    // Each case starts from three stocks with layouts 1, 2, 0 and three parts on stocks 1, 2, 2,
    // and these pairs of slot and value change it.
    std::vector<std::pair<int, std::int16_t>> layMods;
    std::vector<std::pair<int, std::int16_t>> partMods;
    std::int32_t last;
    // The layout count the caller expects, compared with the 2 passed as the real count; 0 means
    // no comparison.
    std::int32_t expected;
    bool checkParts;
    std::array<std::int32_t, 6> counts;  // counters 11..16
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

// One fault can raise two counters: in LastAboveCount stock 2 has layout 3 of 2, which counts once
// in 11, and once more in 13 because it is the last stock. Stock 500 as the last one is counted
// too, although it lies outside the table.
const CheckCase kCheckCases[] = {
    {"Clean", {}, {}, 1, 2, true, {0, 0, 0, 0, 0, 0}},
    {"LayoutAboveCount", {{2, 3}}, {}, 0, 0, true, {1, 0, 0, 0, 0, 0}},
    {"SlotsBeyondStocks", {{5, 1}, {101, 2}}, {}, 0, 0, true, {0, 2, 0, 0, 0, 0}},
    {"LastWithoutLayout", {}, {}, 3, 0, true, {0, 0, 1, 0, 0, 0}},
    {"LastAboveCount", {{2, 3}}, {}, 2, 0, true, {1, 0, 1, 0, 0, 0}},
    {"LastOutsideTable", {}, {}, 500, 0, true, {0, 0, 1, 0, 0, 0}},
    {"ExpectedDiffers", {}, {}, 0, 3, true, {0, 0, 0, 1, 0, 0}},
    {"PartStockBeyond", {}, {{2, 4}, {3, 300}}, 0, 0, true, {0, 0, 0, 0, 2, 0}},
    {"PartOnUnusedStock", {}, {{1, 3}}, 0, 0, true, {0, 0, 0, 0, 0, 1}},
    {"PartsNotChecked", {}, {{1, 3}, {2, 300}}, 0, 0, false, {0, 0, 0, 0, 0, 0}},
};

class LayoutCheckCases : public testing::TestWithParam<CheckCase> {};

TEST_P(LayoutCheckCases, Counters) {
    const CheckCase& c = GetParam();
    EngineState s;
    auto lay = Table<std::int16_t>({1, 2, 0});
    auto partStock = Table<std::int16_t>({1, 2, 2});
    for (const auto& [k, v] : c.layMods) lay[k] = v;
    for (const auto& [i, v] : c.partMods) partStock[i] = v;
    LayoutCheck(s, lay.data(), partStock.data(), c.last, c.checkParts, 3, 3, c.expected, 2);
    for (int i = 1; i <= CheckMax; ++i) {
        // Counters outside 11 to 16 are expected to be 0, so a fault counted in the wrong place
        // fails as well.
        const std::int32_t want = (i >= 11 && i <= 16) ? c.counts[i - 11] : 0;
        EXPECT_EQ(s.CheckCount[i], want) << "counter " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, LayoutCheckCases, testing::ValuesIn(kCheckCases),
                         [](const testing::TestParamInfo<CheckCase>& i) { return std::string(i.param.name); });

// --------------------------------------------------------------- NumberResult

struct ResultCase {
    const char* name;
    bool layByMark;
    std::int32_t last;
    // Set to the layout count that the renumbering arrives at, so the comparison inside finds no
    // difference.
    std::int32_t assembledLayouts;
    // Layouts ignore marks unless layByMark is set, but patterns tell them apart in each case: the
    // two stocks of 400s share layout 1 and have patterns 1 and 2.
    std::vector<std::int16_t> stockLay, stockPat, partStock;
    // Two layouts of two parts make 4 cuts. When the stock with the 150s is the last one, its
    // parts are not cut, which leaves 2, and its number moves from 4 to 3 as the unused stock 1
    // goes to the end.
    std::int32_t layouts, cuts, patterns, lastAfter;
};

void PrintTo(const ResultCase& c, std::ostream* os) { *os << c.name; }

// Four stocks of 1000; parts 400 x 4 (the last two marked) and 150 x 2.
// Assembled: stock 1 unused, stock 2 {400, 400}, stock 3 {400*, 400*},
// stock 4 {150, 150}.
const ResultCase kResultCases[] = {
    {"LayoutsWithoutMarks", false, 0, 2, {1, 1, 2, 0}, {1, 2, 3, 0}, {1, 1, 2, 2, 3, 3}, 2, 4, 3, 0},
    {"LastStockFollows", false, 4, 2, {1, 1, 2, 0}, {1, 2, 3, 0}, {1, 1, 2, 2, 3, 3}, 2, 2, 3, 3},
    {"LayoutsByMark", true, 0, 3, {1, 2, 3, 0}, {1, 2, 3, 0}, {1, 1, 2, 2, 3, 3}, 3, 6, 3, 0},
};

class NumberResultCases : public testing::TestWithParam<ResultCase> {};

TEST_P(NumberResultCases, NumbersAndTidiesTheResult) {
    const ResultCase& c = GetParam();
    EngineState s;
    s.CntCount = 4;
    s.CntGrCount = 1;
    s.CntGrQty[1] = 4;
    s.CntGrLth[1] = 1000;
    for (int k = 1; k <= 4; ++k) s.CntGr[k] = 1;
    s.BoxCount = 6;
    s.BoxGrCount = 2;
    s.BoxGrLth[1] = 400;
    s.BoxGrLth[2] = 150;
    const std::int16_t boxGr[] = {1, 1, 1, 1, 2, 2};
    const std::int32_t marks[] = {0, 0, 7, 7, 0, 0};
    const std::int16_t assembled[] = {2, 2, 3, 3, 4, 4};
    for (int i = 0; i < 6; ++i) {
        s.BoxGr[i + 1] = boxGr[i];
        s.BoxMrk[i + 1] = marks[i];
        s.PartStock[i + 1] = assembled[i];
    }
    s.LayByMark = c.layByMark;
    s.MarkLayouts = c.layByMark;
    // Runs after groups, marks and MarkLayouts are set, since it reads them, and before
    // NumberResult, which works with the weights.
    MarkWeights(s);
    s.Result.LastStock = c.last;
    s.Result.Layouts = c.assembledLayouts;

    NumberResult(s);

    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(s.StockLay[k], c.stockLay[k - 1]) << "stock " << k;
        EXPECT_EQ(s.StockPat[k], c.stockPat[k - 1]) << "stock " << k;
    }
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(s.PartStock[i], c.partStock[i - 1]) << "part " << i;
    EXPECT_EQ(s.Result.Layouts, c.layouts);
    EXPECT_EQ(s.Result.Cuts, c.cuts);
    EXPECT_EQ(s.Result.Patterns, c.patterns);
    EXPECT_EQ(s.Result.LastStock, c.lastAfter);
    // The tidied result has to pass the consistency checks too, so no counter may have moved.
    for (int i = 1; i <= CheckMax; ++i) EXPECT_EQ(s.CheckCount[i], 0) << "counter " << i;
}

INSTANTIATE_TEST_SUITE_P(Table, NumberResultCases, testing::ValuesIn(kResultCases),
                         [](const testing::TestParamInfo<ResultCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace cqcut
