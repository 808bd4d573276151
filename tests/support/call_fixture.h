// A grouped task with the caller-owned arrays of one pack call, and a check
// that a returned plan is valid.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/engine_state.h"
#include "interface/pack_call.h"

namespace cqcut::testing {

struct StockGroup {
    std::int32_t length;
    std::int32_t cost;
    std::int16_t qty;
};
struct PartGroup {
    std::int32_t length;
    std::int32_t mark;
    std::int16_t qty;
};

inline constexpr std::int32_t StockCheck = 1111;
inline constexpr std::int32_t PartCheck = 2222;

struct GroupedCall {
    SettingArgs settings{};
    std::int32_t errorNumb = 0;
    std::int32_t errorMsgs = 0;
    std::int32_t stockLth[12] = {}, stockCst[12] = {};
    std::int16_t stockQty[12] = {};
    std::int32_t partLth[22] = {}, partMrk[22] = {};
    std::int16_t partQty[22] = {};
    std::int32_t ret[18] = {};
    std::int16_t stockGrNo[102] = {}, partGrNo[102] = {}, partStockNo[102] = {};
    std::int16_t stockLayNo[102] = {}, stockPatNo[102] = {}, stockParts[102] = {};
    std::int32_t stockWaste[102] = {};

    GroupedCall(const std::vector<StockGroup>& stocks, const std::vector<PartGroup>& parts) {
        settings.Intensity = 2;
        settings.IterMult = 5;
        const int nS = static_cast<int>(stocks.size()), nP = static_cast<int>(parts.size());
        stockLth[0] = stockCst[0] = nS;
        stockQty[0] = static_cast<std::int16_t>(nS);
        for (int i = 0; i < nS; ++i) {
            stockLth[i + 1] = stocks[i].length;
            stockCst[i + 1] = stocks[i].cost;
            stockQty[i + 1] = stocks[i].qty;
        }
        stockLth[nS + 1] = StockCheck;
        partLth[0] = partMrk[0] = nP;
        partQty[0] = static_cast<std::int16_t>(nP);
        for (int i = 0; i < nP; ++i) {
            partLth[i + 1] = parts[i].length;
            partMrk[i + 1] = parts[i].mark;
            partQty[i + 1] = parts[i].qty;
        }
        partLth[nP + 1] = PartCheck;
    }

    ResultArgs Results() {
        return ResultArgs{&ret[0],  &ret[1],  &ret[2],  &ret[3],  &ret[4],  &ret[5],  &ret[6],  &ret[7],  &ret[8],
                          &ret[9],  &ret[10], &ret[11], &ret[12], &ret[13], &ret[14], &ret[15], &ret[16], &ret[17]};
    }
    ItemResults Items() { return ItemResults{partStockNo, stockLayNo, stockPatNo, stockParts, stockWaste}; }

    void Run(EngineState& s) {
        CallArgs c;
        c.ErrorNumb = &errorNumb;
        c.ErrorMsgs = &errorMsgs;
        c.Settings = settings;
        const GroupedArrays g{stockLth, stockCst, stockQty, partLth, partMrk, partQty, stockGrNo, partGrNo};
        PackGrouped(s, c, g, Results(), Items());
    }

    // Figures by name.
    std::int32_t Criterion() const { return ret[0]; }
    std::int32_t Utilization() const { return ret[1]; }
    std::int32_t StocksUsed() const { return ret[2]; }
    std::int32_t PartsUsed() const { return ret[3]; }
    std::int32_t UsedLength() const { return ret[4]; }
    std::int32_t TotalWaste() const { return ret[5]; }
    std::int32_t UsedCost() const { return ret[6]; }
    std::int32_t LastStockNo() const { return ret[7]; }
    std::int32_t LastParts() const { return ret[8]; }
    std::int32_t LastLength() const { return ret[9]; }
    std::int32_t LastWaste() const { return ret[10]; }
    std::int32_t LastCost() const { return ret[11]; }
    std::int32_t Layouts() const { return ret[13]; }
    std::int32_t Cuts() const { return ret[14]; }

    // Every part on a real stock, parts plus saw gaps plus end gap within the
    // stock, and the per-stock and summary figures consistent with the plan.
    void ExpectValidPlan() const {
        ASSERT_EQ(errorNumb, 0);
        const int nP = partStockNo[0], nS = stockLayNo[0];
        std::vector<std::int64_t> used(nS + 1, 0), count(nS + 1, 0);
        for (int i = 1; i <= nP; ++i) {
            const int st = partStockNo[i];
            ASSERT_GE(st, 0);
            ASSERT_LE(st, nS);
            if (st == 0) continue;
            used[st] += partLth[partGrNo[i]];
            count[st] += 1;
        }
        std::int64_t stocks = 0, parts = 0, length = 0, waste = 0, cost = 0;
        for (int j = 1; j <= nS; ++j) {
            const std::int32_t L = stockLth[stockGrNo[j]];
            EXPECT_EQ(stockParts[j], count[j]) << "stock " << j;
            if (count[j] == 0) {
                EXPECT_EQ(stockLayNo[j], 0) << "stock " << j;
                EXPECT_EQ(stockWaste[j], 0) << "stock " << j;
                continue;
            }
            EXPECT_GE(stockLayNo[j], 1) << "stock " << j;
            EXPECT_LE(used[j] + count[j] * settings.GapItIt, L + settings.GapItIt - settings.GapItEnd)
                << "stock " << j << " overfilled";
            EXPECT_EQ(stockWaste[j], L - used[j]) << "stock " << j;
            if (j == LastStockNo()) {
                EXPECT_EQ(LastParts(), count[j]);
                EXPECT_EQ(LastLength(), L);
                EXPECT_EQ(LastWaste(), L - used[j]);
                continue;
            }
            stocks += 1;
            parts += count[j];
            length += L;
            waste += L - used[j];
            cost += stockCst[stockGrNo[j]];
        }
        EXPECT_EQ(StocksUsed(), stocks);
        EXPECT_EQ(PartsUsed(), parts);
        EXPECT_EQ(UsedLength(), length);
        EXPECT_EQ(TotalWaste(), waste);
        EXPECT_EQ(UsedCost(), cost);
        EXPECT_GE(Layouts(), 1);
        EXPECT_LE(Layouts(), nS);
    }
};

inline std::unique_ptr<EngineState> NewState() { return std::make_unique<EngineState>(); }

}  // namespace cqcut::testing
