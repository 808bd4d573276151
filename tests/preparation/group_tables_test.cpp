// Group tables: expansion of the caller's groups, loading of single pieces,
// sorting longest first and the engine's own regrouping.
#include "preparation/group_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace cqcut {
namespace {

struct Stock {
    std::int32_t length;
    std::int32_t cost;
    std::int16_t qty;
};
struct Part {
    std::int32_t length;
    std::int32_t mark;
    std::int16_t qty;
};

constexpr std::int16_t Untouched = -777;

// The caller's arrays of a grouped call, each exactly count + 2 elements long
// so that the address sanitizer catches any access behind the check value.
// The group-number results are full size and pre-filled with a sentinel.
struct Grouped {
    std::vector<std::int32_t> stockLth, stockCst, partLth, partMrk;
    std::vector<std::int16_t> stockQty, partQty;
    std::vector<std::int16_t> stockGrNo = std::vector<std::int16_t>(ItemSlots, Untouched);
    std::vector<std::int16_t> partGrNo = std::vector<std::int16_t>(ItemSlots, Untouched);

    Grouped(const std::vector<Stock>& stocks, const std::vector<Part>& parts) {
        const auto nS = static_cast<std::int32_t>(stocks.size());
        const auto nP = static_cast<std::int32_t>(parts.size());
        stockLth = {nS};
        stockCst = {nS};
        stockQty = {static_cast<std::int16_t>(nS)};
        for (const Stock& st : stocks) {
            stockLth.push_back(st.length);
            stockCst.push_back(st.cost);
            stockQty.push_back(st.qty);
        }
        stockLth.push_back(31);  // transfer-check value
        stockCst.push_back(-1);
        stockQty.push_back(-1);
        partLth = {nP};
        partMrk = {nP};
        partQty = {static_cast<std::int16_t>(nP)};
        for (const Part& p : parts) {
            partLth.push_back(p.length);
            partMrk.push_back(p.mark);
            partQty.push_back(p.qty);
        }
        partLth.push_back(47);
        partMrk.push_back(-1);
        partQty.push_back(-1);
    }

    void Expand(EngineState& s) {
        ExpandGroups(s, stockLth.data(), stockCst.data(), stockQty.data(), partLth.data(), partMrk.data(),
                     partQty.data(), stockGrNo.data(), partGrNo.data());
    }
};

// Per-piece arrays, exactly count + 2 long.
struct Pieces {
    std::vector<std::int32_t> stockLth, stockCst, partLth, partMrk;

    Pieces(const std::vector<std::pair<std::int32_t, std::int32_t>>& stocks,
           const std::vector<std::pair<std::int32_t, std::int32_t>>& parts) {
        stockLth = {static_cast<std::int32_t>(stocks.size())};
        stockCst = stockLth;
        for (const auto& [l, c] : stocks) {
            stockLth.push_back(l);
            stockCst.push_back(c);
        }
        stockLth.push_back(-5);  // a check value is never a length
        stockCst.push_back(-5);
        partLth = {static_cast<std::int32_t>(parts.size())};
        partMrk = partLth;
        for (const auto& [l, m] : parts) {
            partLth.push_back(l);
            partMrk.push_back(m);
        }
        partLth.push_back(-6);
        partMrk.push_back(-6);
    }

    void Load(EngineState& s) { LoadPieces(s, stockLth.data(), stockCst.data(), partLth.data(), partMrk.data()); }
};

std::unique_ptr<EngineState> NewState() { return std::make_unique<EngineState>(); }

template <typename T>
std::vector<std::int32_t> Slice(const T& table, std::int32_t from, std::int32_t to) {
    std::vector<std::int32_t> out;
    for (std::int32_t i = from; i <= to; ++i) out.push_back(table[i]);
    return out;
}
using V = std::vector<std::int32_t>;

TEST(GroupTables, EqualLengthsWithDifferentMarksFormOneGroupUnlessGroupingByMark) {
    const std::vector<Part> parts{{500, 1, 2}, {500, 2, 1}};
    {
        auto s = NewState();
        Grouped g({{6000, 0, 1}}, parts);
        g.Expand(*s);
        ASSERT_EQ(s->ErrorCode, 0);
        EXPECT_EQ(s->BoxGrCount, 1);
        EXPECT_EQ(s->BoxGrLth[1], 500);
        EXPECT_EQ(s->BoxGrQty[1], 3);
        EXPECT_EQ(Slice(s->BoxMrk, 1, 3), (V{1, 1, 2}));
    }
    {
        auto s = NewState();
        s->GroupByMark = true;
        Grouped g({{6000, 0, 1}}, parts);
        g.Expand(*s);
        ASSERT_EQ(s->ErrorCode, 0);
        EXPECT_EQ(s->BoxGrCount, 2);
        EXPECT_EQ(Slice(s->BoxGrQty, 1, 2), (V{2, 1}));
        EXPECT_EQ(Slice(s->BoxGr, 1, 3), (V{1, 1, 2}));
        EXPECT_EQ(Slice(s->BoxMrk, 1, 3), (V{1, 1, 2}));
    }
}

TEST(GroupTables, OneGroupOfALengthIsOrderedByMarkInOrderOfFirstOccurrence) {
    // Marks 2, 1, 2 of one length: the two parts of mark 2 come first.
    auto s = NewState();
    Pieces p({{6000, 0}}, {{500, 2}, {500, 1}, {500, 2}});
    p.Load(*s);
    ASSERT_EQ(s->ErrorCode, 0);
    EXPECT_EQ(s->BoxGrCount, 1);
    EXPECT_EQ(Slice(s->BoxMrk, 1, 3), (V{2, 2, 1}));
    EXPECT_EQ(Slice(s->BoxSrc, 1, 3), (V{1, 3, 2}));

    auto m = NewState();
    m->GroupByMark = true;
    Pieces q({{6000, 0}}, {{500, 2}, {500, 1}, {500, 2}});
    q.Load(*m);
    EXPECT_EQ(m->BoxGrCount, 2);
    EXPECT_EQ(Slice(m->BoxGrQty, 1, 2), (V{2, 1}));
    EXPECT_EQ(Slice(m->BoxSrc, 1, 3), (V{1, 3, 2}));
}

TEST(GroupTables, PartsSortLongestFirstAndReachTheCallerThroughBoxSrc) {
    auto s = NewState();
    Grouped g({{6000, 0, 1}}, {{300, 0, 1}, {700, 0, 2}, {300, 0, 1}});
    g.Expand(*s);
    ASSERT_EQ(s->ErrorCode, 0);
    EXPECT_EQ(s->BoxCount, 4);
    EXPECT_EQ(s->BoxGrCount, 2);
    EXPECT_EQ(Slice(s->BoxGrLth, 1, 2), (V{700, 300}));
    EXPECT_EQ(Slice(s->BoxGrQty, 1, 2), (V{2, 2}));
    EXPECT_EQ(Slice(s->BoxSrc, 1, 4), (V{2, 3, 1, 4}));
    EXPECT_EQ(Slice(s->BoxGr, 1, 4), (V{1, 1, 2, 2}));
    // The caller's group of each item, in the caller's item order.
    EXPECT_EQ(Slice(g.partGrNo, 1, 4), (V{1, 2, 2, 3}));
}

TEST(GroupTables, EqualStockLengthsFormOneGroupPerCostTheDearestFirst) {
    auto s = NewState();
    Grouped g({{4000, 50, 1}, {6000, 10, 2}, {6000, 12, 1}}, {{1000, 0, 1}});
    g.Expand(*s);
    ASSERT_EQ(s->ErrorCode, 0);
    EXPECT_EQ(s->CntCount, 4);
    EXPECT_EQ(s->CntGrCount, 3);
    EXPECT_EQ(Slice(s->CntGrLth, 1, 3), (V{6000, 6000, 4000}));
    EXPECT_EQ(Slice(s->CntGrCst, 1, 3), (V{12, 10, 50}));
    EXPECT_EQ(Slice(s->CntGrQty, 1, 3), (V{1, 2, 1}));
    EXPECT_EQ(Slice(s->CntSrc, 1, 4), (V{4, 2, 3, 1}));
    EXPECT_EQ(Slice(s->CntGr, 1, 4), (V{1, 2, 2, 3}));
    EXPECT_EQ(Slice(g.stockGrNo, 1, 4), (V{1, 2, 2, 3}));
}

TEST(GroupTables, GroupsWithQuantityZeroAddNoItem) {
    auto s = NewState();
    Grouped g({{6000, 1, 2}, {5000, 1, 0}, {4000, 1, 3}}, {{100, 0, 0}, {200, 0, 1}});
    g.Expand(*s);
    ASSERT_EQ(s->ErrorCode, 0);
    EXPECT_EQ(s->CntCount, 5);
    EXPECT_EQ(Slice(g.stockGrNo, 1, 5), (V{1, 1, 3, 3, 3}));
    EXPECT_EQ(s->BoxCount, 1);
    EXPECT_EQ(g.partGrNo[1], 2);
    // Only elements 1..n are the expansion's: 0 and everything behind stay.
    EXPECT_EQ(g.stockGrNo[0], Untouched);
    EXPECT_EQ(g.stockGrNo[6], Untouched);
    EXPECT_EQ(g.partGrNo[0], Untouched);
    EXPECT_EQ(g.partGrNo[2], Untouched);
    EXPECT_EQ(s->CntGrCount, 2);
}

TEST(GroupTables, TwentyPartLengthsAreAcceptedTwentyOneStopAfterTheTwentiethGroup) {
    for (const int lengths : {20, 21}) {
        auto s = NewState();
        std::vector<std::pair<std::int32_t, std::int32_t>> parts;
        for (int i = 1; i <= lengths; ++i) parts.push_back({100 * i, 0});
        Pieces p({{6000, 0}}, parts);
        p.Load(*s);
        if (lengths == 20) {
            EXPECT_EQ(s->ErrorCode, 0);
            EXPECT_EQ(s->BoxGrCount, 20);
            EXPECT_EQ(s->CntGrCount, 1);
        } else {
            EXPECT_EQ(s->ErrorCode, 14);
            EXPECT_EQ(s->BoxGrLth[20], 200);     // the twentieth group was built
            EXPECT_EQ(s->BoxGrCount, 0);         // the count never was
            EXPECT_EQ(s->CntGrCount, 0);         // nor any stock group
        }
    }
}

TEST(GroupTables, TenStockGroupsAreAcceptedElevenGiveThirteen) {
    for (const int kinds : {10, 11}) {
        auto s = NewState();
        std::vector<std::pair<std::int32_t, std::int32_t>> stocks;
        for (int i = 1; i <= kinds; ++i) stocks.push_back({6000, i});  // same length, different costs
        Pieces p(stocks, {{500, 0}});
        p.Load(*s);
        EXPECT_EQ(s->ErrorCode, kinds == 10 ? 0 : 13);
        EXPECT_EQ(s->CntGrCount, kinds == 10 ? 10 : 0);
        if (kinds == 10) {
            EXPECT_EQ(s->CntGrCst[1], 10);
        }
    }
}

TEST(GroupTables, AHundredPartItemsAreAcceptedAHundredAndOneStopBeforeAnyStock) {
    {
        auto s = NewState();
        Grouped g({{6000, 0, 1}}, {{100, 0, 60}, {200, 0, 40}});
        g.Expand(*s);
        EXPECT_EQ(s->ErrorCode, 0);
        EXPECT_EQ(s->BoxCount, 100);
        EXPECT_EQ(g.partGrNo[100], 2);
        EXPECT_EQ(g.partGrNo[101], Untouched);
    }
    {
        auto s = NewState();
        Grouped g({{6000, 0, 1}}, {{100, 0, 60}, {200, 0, 41}});
        g.Expand(*s);
        EXPECT_EQ(s->ErrorCode, 16);
        EXPECT_EQ(s->BoxCount, 0);
        EXPECT_EQ(s->CntCount, 0);
        EXPECT_EQ(g.partGrNo[100], 2);        // written up to the hundredth item
        EXPECT_EQ(g.partGrNo[101], Untouched);  // never behind the capacity
        EXPECT_EQ(g.stockGrNo[1], Untouched);   // no stock was expanded
    }
    {
        auto s = NewState();
        Grouped g({{6000, 0, 70}, {5000, 0, 31}}, {{100, 0, 1}});
        g.Expand(*s);
        EXPECT_EQ(s->ErrorCode, 15);
        EXPECT_EQ(s->BoxCount, 1);
        EXPECT_EQ(s->CntCount, 0);
        EXPECT_EQ(g.stockGrNo[100], 2);
        EXPECT_EQ(g.stockGrNo[101], Untouched);
    }
}

TEST(GroupTables, WithoutSortingItemsKeepTheCallersOrderAndGroupsNumberByFirstOccurrence) {
    auto s = NewState();
    s->SortItems = false;
    Pieces p({{4000, 1}, {6000, 1}, {4000, 1}}, {{300, 0}, {700, 0}, {300, 0}});
    p.Load(*s);
    ASSERT_EQ(s->ErrorCode, 0);
    EXPECT_EQ(Slice(s->BoxGrLth, 1, 2), (V{300, 700}));
    EXPECT_EQ(Slice(s->BoxSrc, 1, 3), (V{1, 3, 2}));
    EXPECT_EQ(Slice(s->CntGrLth, 1, 2), (V{4000, 6000}));
    EXPECT_EQ(Slice(s->CntSrc, 1, 3), (V{1, 3, 2}));
}

TEST(GroupTables, KeepStockOrderLeavesOnlyTheStocksUnsorted) {
    auto s = NewState();
    s->KeepStockOrder = true;
    Pieces p({{4000, 1}, {6000, 1}}, {{300, 0}, {700, 0}});
    p.Load(*s);
    ASSERT_EQ(s->ErrorCode, 0);
    EXPECT_EQ(Slice(s->BoxGrLth, 1, 2), (V{700, 300}));
    EXPECT_EQ(Slice(s->CntGrLth, 1, 2), (V{4000, 6000}));
}

TEST(GroupTables, EqualPiecesShareAGroupButKeepTheirOwnNumbers) {
    auto s = NewState();
    Pieces p({{5000, 7}, {6000, 7}, {5000, 7}}, {{100, 0}});
    p.Load(*s);
    ASSERT_EQ(s->ErrorCode, 0);
    EXPECT_EQ(s->CntGrCount, 2);
    EXPECT_EQ(Slice(s->CntGrQty, 1, 2), (V{1, 2}));
    EXPECT_EQ(Slice(s->CntSrc, 1, 3), (V{2, 1, 3}));
}

// Whatever the task, the sorted tables are a regrouping of the caller's items:
// every item appears once, carries its own length, cost and mark, groups are
// consecutive and numbered in order, parts and stocks are longest first,
// stocks of one length dearest first, full ties in input order.
TEST(GroupTables, SortedTablesAreAFaithfulRegroupingOfRandomTasks) {
    std::uint32_t seed = 12345;
    auto next = [&](std::uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<std::int32_t>((seed >> 8) % n);
    };
    for (int round = 0; round < 300; ++round) {
        const bool byMark = round % 3 == 0;
        const std::int32_t nP = 1 + next(BoxMax);
        const std::int32_t nS = 1 + next(CntMax);
        std::vector<std::pair<std::int32_t, std::int32_t>> parts, stocks;
        for (std::int32_t i = 0; i < nP; ++i) parts.push_back({100 * (1 + next(6)), next(3)});
        for (std::int32_t i = 0; i < nS; ++i) stocks.push_back({1000 * (1 + next(3)), next(3)});
        auto s = NewState();
        s->GroupByMark = byMark;
        Pieces p(stocks, parts);
        p.Load(*s);
        ASSERT_EQ(s->ErrorCode, 0);
        ASSERT_EQ(s->BoxCount, nP);
        ASSERT_EQ(s->CntCount, nS);

        std::vector<int> seen(ItemSlots, 0);
        std::int32_t qtySum = 0;
        for (std::int32_t g = 1; g <= s->BoxGrCount; ++g) qtySum += s->BoxGrQty[g];
        EXPECT_EQ(qtySum, nP);
        for (std::int32_t k = 1; k <= nP; ++k) {
            const std::int32_t src = s->BoxSrc[k];
            ASSERT_GE(src, 1);
            ASSERT_LE(src, nP);
            seen[src] += 1;
            const std::int32_t g = s->BoxGr[k];
            EXPECT_EQ(s->BoxGrLth[g], parts[src - 1].first);
            EXPECT_EQ(s->BoxMrk[k], parts[src - 1].second);
            if (k > 1) {
                EXPECT_TRUE(g == s->BoxGr[k - 1] || g == s->BoxGr[k - 1] + 1) << "groups consecutive";
                EXPECT_GE(s->BoxGrLth[s->BoxGr[k - 1]], s->BoxGrLth[g]) << "longest first";
                if (g == s->BoxGr[k - 1] && s->BoxMrk[k] == s->BoxMrk[k - 1]) {
                    EXPECT_LT(s->BoxSrc[k - 1], src) << "ties keep input order";
                }
            }
            if (byMark && k > 1 && g == s->BoxGr[k - 1]) {
                EXPECT_EQ(s->BoxMrk[k], s->BoxMrk[k - 1]);
            }
        }
        for (std::int32_t i = 1; i <= nP; ++i) EXPECT_EQ(seen[i], 1);
        EXPECT_EQ(s->BoxGr[1], 1);

        std::fill(seen.begin(), seen.end(), 0);
        for (std::int32_t k = 1; k <= nS; ++k) {
            const std::int32_t src = s->CntSrc[k];
            ASSERT_GE(src, 1);
            ASSERT_LE(src, nS);
            seen[src] += 1;
            const std::int32_t g = s->CntGr[k];
            EXPECT_EQ(s->CntGrLth[g], stocks[src - 1].first);
            EXPECT_EQ(s->CntGrCst[g], stocks[src - 1].second);
            if (k > 1) {
                const std::int32_t h = s->CntGr[k - 1];
                EXPECT_TRUE(g == h || g == h + 1);
                EXPECT_TRUE(s->CntGrLth[h] > s->CntGrLth[g] ||
                            (s->CntGrLth[h] == s->CntGrLth[g] && s->CntGrCst[h] >= s->CntGrCst[g]));
                if (g == h) {
                    EXPECT_LT(s->CntSrc[k - 1], src);
                }
            }
        }
        for (std::int32_t j = 1; j <= nS; ++j) EXPECT_EQ(seen[j], 1);
        // The spare slot behind the capacity stays empty.
        EXPECT_EQ(s->BoxSrc[ItemSlots - 1], 0);
        EXPECT_EQ(s->CntSrc[ItemSlots - 1], 0);
    }
}

}  // namespace
}  // namespace cqcut
