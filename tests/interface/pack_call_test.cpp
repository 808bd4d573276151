// The pack-call pipeline on a local engine state: argument checks and their
// order, what a failed call leaves behind, the group-number results and the
// task refusals as the caller sees them.
#include "interface/pack_call.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace cqcut {
namespace {

constexpr std::int16_t Sentinel16 = -4321;
constexpr std::int32_t Sentinel32 = -987654;
constexpr std::int32_t StockCheck = 300;
constexpr std::int32_t PartCheck = 12;

// Indices of the six target figures in the eighteen results.
constexpr int TargetSlots[] = {1, 2, 3, 6, 13, 14};
bool IsTarget(int i) {
    for (int t : TargetSlots)
        if (t == i) return true;
    return false;
}

SettingArgs QuickSettings() {
    SettingArgs a;
    a.Intensity = 0;
    a.IterMult = 1;
    a.OptimTime = 1;  // a bound on the test's run time, not on its results
    return a;
}

// Result figures and per-item arrays shared by both calls, all pre-filled
// with sentinels; the six targets hold their own recognisable values.
struct Outputs {
    std::int32_t errorNumb = -1;
    std::int32_t errorMsgs = 1;
    std::array<std::int32_t, 18> ret{};
    std::array<std::int16_t, ItemSlots> partStockNo{}, stockLayNo{}, stockPatNo{}, stockParts{};
    std::array<std::int32_t, ItemSlots> stockWaste{};

    Outputs() {
        for (int i = 0; i < 18; ++i) ret[i] = IsTarget(i) ? 500 + i : Sentinel32 + i;
        partStockNo.fill(Sentinel16);
        stockLayNo.fill(Sentinel16);
        stockPatNo.fill(Sentinel16);
        stockParts.fill(Sentinel16);
        stockWaste.fill(Sentinel32);
    }
    ResultArgs Results() {
        return ResultArgs{&ret[0],  &ret[1],  &ret[2],  &ret[3],  &ret[4],  &ret[5],  &ret[6],  &ret[7],  &ret[8],
                          &ret[9],  &ret[10], &ret[11], &ret[12], &ret[13], &ret[14], &ret[15], &ret[16], &ret[17]};
    }
    ItemResults Items() {
        return ItemResults{partStockNo.data(), stockLayNo.data(), stockPatNo.data(), stockParts.data(),
                           stockWaste.data()};
    }
    CallArgs Call(const SettingArgs& settings) {
        CallArgs c;
        c.ErrorNumb = &errorNumb;
        c.ErrorMsgs = &errorMsgs;
        c.Settings = settings;
        return c;
    }

    // A failed call keeps every result figure except the targets, which read 0
    // once the settings check has passed, and every per-item array.
    void ExpectUntouched(bool targetsTaken) const {
        for (int i = 0; i < 18; ++i) {
            if (IsTarget(i))
                EXPECT_EQ(ret[i], targetsTaken ? 0 : 500 + i) << "target " << i;
            else
                EXPECT_EQ(ret[i], Sentinel32 + i) << "figure " << i;
        }
        for (int k = 0; k < ItemSlots; ++k) {
            EXPECT_EQ(partStockNo[k], Sentinel16);
            EXPECT_EQ(stockLayNo[k], Sentinel16);
            EXPECT_EQ(stockPatNo[k], Sentinel16);
            EXPECT_EQ(stockParts[k], Sentinel16);
            EXPECT_EQ(stockWaste[k], Sentinel32);
        }
    }
};

struct Grouped : Outputs {
    SettingArgs settings = QuickSettings();
    std::array<std::int32_t, CntGrSlots> stockLth{}, stockCst{};
    std::array<std::int16_t, CntGrSlots> stockQty{};
    std::array<std::int32_t, BoxGrSlots> partLth{}, partMrk{};
    std::array<std::int16_t, BoxGrSlots> partQty{};
    std::array<std::int16_t, ItemSlots> stockGrNo{}, partGrNo{};

    // Stocks (length, cost, quantity) and parts (length, mark, quantity).
    Grouped(std::vector<std::array<std::int32_t, 3>> stocks, std::vector<std::array<std::int32_t, 3>> parts) {
        const auto nS = static_cast<std::int32_t>(stocks.size());
        const auto nP = static_cast<std::int32_t>(parts.size());
        stockLth[0] = stockCst[0] = nS;
        stockQty[0] = static_cast<std::int16_t>(nS);
        for (std::int32_t i = 1; i <= nS; ++i) {
            stockLth[i] = stocks[i - 1][0];
            stockCst[i] = stocks[i - 1][1];
            stockQty[i] = static_cast<std::int16_t>(stocks[i - 1][2]);
        }
        if (nS + 1 < CntGrSlots) stockLth[nS + 1] = StockCheck;
        partLth[0] = partMrk[0] = nP;
        partQty[0] = static_cast<std::int16_t>(nP);
        for (std::int32_t i = 1; i <= nP; ++i) {
            partLth[i] = parts[i - 1][0];
            partMrk[i] = parts[i - 1][1];
            partQty[i] = static_cast<std::int16_t>(parts[i - 1][2]);
        }
        if (nP + 1 < BoxGrSlots) partLth[nP + 1] = PartCheck;
        stockGrNo.fill(Sentinel16);
        partGrNo.fill(Sentinel16);
    }
    void Run(EngineState& s) {
        const GroupedArrays g{stockLth.data(), stockCst.data(), stockQty.data(), partLth.data(),
                              partMrk.data(),  partQty.data(),  stockGrNo.data(), partGrNo.data()};
        PackGrouped(s, Call(settings), g, Results(), Items());
    }
};

Grouped SmallGrouped() { return Grouped({{6000, 10, 2}, {4000, 8, 1}}, {{1500, 0, 3}, {700, 2, 2}}); }

struct Pieces : Outputs {
    SettingArgs settings = QuickSettings();
    std::array<std::int32_t, ItemSlots> stockLth{}, stockCst{}, partLth{}, partMrk{};

    Pieces(std::vector<std::array<std::int32_t, 2>> stocks, std::vector<std::array<std::int32_t, 2>> parts) {
        const auto nS = static_cast<std::int32_t>(stocks.size());
        const auto nP = static_cast<std::int32_t>(parts.size());
        stockLth[0] = stockCst[0] = nS;
        for (std::int32_t i = 1; i <= nS; ++i) {
            stockLth[i] = stocks[i - 1][0];
            stockCst[i] = stocks[i - 1][1];
        }
        if (nS + 1 < ItemSlots) stockLth[nS + 1] = StockCheck;
        partLth[0] = partMrk[0] = nP;
        for (std::int32_t i = 1; i <= nP; ++i) {
            partLth[i] = parts[i - 1][0];
            partMrk[i] = parts[i - 1][1];
        }
        if (nP + 1 < ItemSlots) partLth[nP + 1] = PartCheck;
    }
    void Run(EngineState& s) {
        const PieceArrays p{stockLth.data(), stockCst.data(), partLth.data(), partMrk.data()};
        PackPieces(s, Call(settings), p, Results(), Items());
    }
};

Pieces SmallPieces() { return Pieces({{6000, 10}, {6000, 10}, {4000, 8}}, {{1500, 0}, {1500, 1}, {700, 0}}); }

// Every code reported during f, in order (read from the error boxes).
std::vector<int> Reported(const std::function<void()>& f) {
    ::testing::internal::CaptureStderr();
    f();
    const std::string out = ::testing::internal::GetCapturedStderr();
    std::vector<int> codes;
    const std::regex box(R"(\(#(\d+)\)\.)");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), box); it != std::sregex_iterator(); ++it)
        codes.push_back(std::stoi((*it)[1]));
    return codes;
}

struct GroupedCase {
    const char* name;
    std::function<void(Grouped&)> change;
    std::vector<int> codes;  // empty: the call succeeds
};

void PrintTo(const GroupedCase& c, std::ostream* os) { *os << c.name; }

class PackGroupedChecks : public ::testing::TestWithParam<GroupedCase> {};

TEST_P(PackGroupedChecks, ReportTheseCodesAndReturnTheFirst) {
    const GroupedCase& c = GetParam();
    auto s = std::make_unique<EngineState>();
    Grouped call = SmallGrouped();
    c.change(call);
    EXPECT_EQ(Reported([&] { call.Run(*s); }), c.codes);
    EXPECT_EQ(call.errorNumb, c.codes.empty() ? -1 : c.codes.front());
    if (!c.codes.empty()) call.ExpectUntouched(c.codes.front() != 25);
}

void StockCount(Grouped& c, std::int32_t n) {
    c.stockLth[0] = c.stockCst[0] = n;
    c.stockQty[0] = static_cast<std::int16_t>(n);
}
void PartCount(Grouped& c, std::int32_t n) {
    c.partLth[0] = c.partMrk[0] = n;
    c.partQty[0] = static_cast<std::int16_t>(n);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PackGroupedChecks,
    ::testing::Values(
        GroupedCase{"Valid", [](Grouped&) {}, {}},
        GroupedCase{"NoStockGroup", [](Grouped& c) { StockCount(c, 0); }, {1}},
        GroupedCase{"NoGroupAtAll", [](Grouped& c) { StockCount(c, 0), PartCount(c, 0); }, {1, 2}},
        GroupedCase{"ElevenStockGroups", [](Grouped& c) { StockCount(c, 11); }, {1}},
        GroupedCase{"ElevenStockGroupsAndQtyCountDiffers",
                    [](Grouped& c) { StockCount(c, 11), c.stockQty[0] = 2; }, {1, 3}},
        GroupedCase{"TwentyOnePartGroups", [](Grouped& c) { PartCount(c, 21); }, {2}},
        GroupedCase{"StockCostCountDiffers", [](Grouped& c) { c.stockCst[0] = 3; }, {3}},
        GroupedCase{"StockQtyCountDiffers", [](Grouped& c) { c.stockQty[0] = 1; }, {3}},
        GroupedCase{"PartMarkCountDiffers", [](Grouped& c) { c.partMrk[0] = 1; }, {4}},
        GroupedCase{"PartQtyCountDiffers", [](Grouped& c) { c.partQty[0] = 3; }, {4}},
        GroupedCase{"BothCountsDiffer", [](Grouped& c) { c.stockCst[0] = 3, c.partQty[0] = 3; }, {3, 4}},
        GroupedCase{"StockLength", [](Grouped& c) { c.stockLth[2] = 0; }, {5}},
        GroupedCase{"PartLength", [](Grouped& c) { c.partLth[1] = -3; }, {6}},
        GroupedCase{"StockCost", [](Grouped& c) { c.stockCst[1] = -1; }, {7}},
        GroupedCase{"PartMark", [](Grouped& c) { c.partMrk[2] = -1; }, {8}},
        GroupedCase{"StockQty", [](Grouped& c) { c.stockQty[2] = -1; }, {9}},
        GroupedCase{"PartQty", [](Grouped& c) { c.partQty[1] = -2; }, {10}},
        GroupedCase{"SeveralDataErrorsOnlyTheFirst",
                    [](Grouped& c) { c.partQty[1] = -2, c.stockCst[1] = -1, c.partMrk[2] = -1; }, {7}},
        // Count errors stop the call before any data is looked at.
        GroupedCase{"CountErrorHidesDataErrors", [](Grouped& c) { c.partMrk[0] = 5, c.stockLth[1] = 0; }, {4}},
        // Whatever lies behind the counts is no data.
        GroupedCase{"NothingBehindTheCountIsData",
                    [](Grouped& c) {
                        c.stockLth[3] = -1, c.stockCst[3] = -1, c.stockQty[3] = -1, c.stockLth[4] = -1;
                        c.partLth[3] = -1, c.partMrk[3] = -1, c.partQty[3] = -1, c.partQty[4] = -1;
                    },
                    {}},
        // The settings are checked before any array.
        GroupedCase{"SettingsFirst", [](Grouped& c) { c.settings.IterMult = 0, StockCount(c, 0); }, {25}},
        GroupedCase{"OptimTime55556", [](Grouped& c) { c.settings.OptimTime = 55556, c.stockLth[1] = 0; }, {25}},
        GroupedCase{"PrefShort6", [](Grouped& c) { c.settings.PrefShort = 6; }, {25}},
        GroupedCase{"RunMsgModeMinus2", [](Grouped& c) { c.settings.RunMsgMode = -2; }, {25}},
        // Refusals of the task itself.
        GroupedCase{"NoStockQuantity", [](Grouped& c) { c.stockQty[1] = c.stockQty[2] = 0; }, {11}},
        GroupedCase{"NoPartQuantity", [](Grouped& c) { c.partQty[1] = c.partQty[2] = 0; }, {12}},
        GroupedCase{"EndGapLeavesNoRoom", [](Grouped& c) { c.settings.GapItEnd = 5400; }, {21}},
        GroupedCase{"BundleAboveEveryQuantity", [](Grouped& c) { c.settings.StockBundle = 4; }, {23}},
        GroupedCase{"BundleAtTheLargestQuantity", [](Grouped& c) { c.settings.StockBundle = 3; }, {}},
        GroupedCase{"SawGapOverflowsTheStock", [](Grouped& c) { c.settings.GapItIt = 1999995000; }, {17, 18}},
        GroupedCase{"HundredAndOnePartItems", [](Grouped& c) { c.partQty[1] = 60, c.partQty[2] = 41; }, {16}},
        GroupedCase{"HundredAndOneStockItems", [](Grouped& c) { c.stockQty[1] = 60, c.stockQty[2] = 41; }, {15}}),
    [](const ::testing::TestParamInfo<GroupedCase>& i) { return std::string(i.param.name); });

struct PieceCase {
    const char* name;
    std::function<void(Pieces&)> change;
    std::vector<int> codes;
};

void PrintTo(const PieceCase& c, std::ostream* os) { *os << c.name; }

class PackPiecesChecks : public ::testing::TestWithParam<PieceCase> {};

TEST_P(PackPiecesChecks, ReportTheseCodesAndReturnTheFirst) {
    const PieceCase& c = GetParam();
    auto s = std::make_unique<EngineState>();
    Pieces call = SmallPieces();
    c.change(call);
    EXPECT_EQ(Reported([&] { call.Run(*s); }), c.codes);
    EXPECT_EQ(call.errorNumb, c.codes.empty() ? -1 : c.codes.front());
    if (!c.codes.empty()) call.ExpectUntouched(c.codes.front() != 25);
}

void FillPieces(Pieces& c, std::int32_t nS, std::int32_t nP) {
    c.stockLth[0] = c.stockCst[0] = nS;
    for (std::int32_t i = 1; i <= nS && i < ItemSlots; ++i) c.stockLth[i] = 5000 + 100 * (i % 3), c.stockCst[i] = 1;
    c.partLth[0] = c.partMrk[0] = nP;
    for (std::int32_t i = 1; i <= nP && i < ItemSlots; ++i) c.partLth[i] = 100 + 10 * (i % 7), c.partMrk[i] = 0;
    if (nS + 1 < ItemSlots) c.stockLth[nS + 1] = StockCheck;
    if (nP + 1 < ItemSlots) c.partLth[nP + 1] = PartCheck;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PackPiecesChecks,
    ::testing::Values(
        PieceCase{"Valid", [](Pieces&) {}, {}},
        PieceCase{"HundredEach", [](Pieces& c) { FillPieces(c, 100, 100); }, {}},
        PieceCase{"HundredAndOneStocks", [](Pieces& c) { FillPieces(c, 101, 100); }, {1}},
        PieceCase{"HundredAndOneParts", [](Pieces& c) { FillPieces(c, 100, 101); }, {2}},
        PieceCase{"NoPiecesAtAll", [](Pieces& c) { c.stockLth[0] = c.stockCst[0] = c.partLth[0] = c.partMrk[0] = 0; },
                  {1, 2}},
        // The cost count differs: 3, and the bad length is never looked at.
        PieceCase{"StockCostCountDiffers", [](Pieces& c) { c.stockCst[0] = 2, c.stockLth[1] = -1; }, {3}},
        PieceCase{"PartMarkCountDiffers", [](Pieces& c) { c.partMrk[0] = 4; }, {4}},
        PieceCase{"StockLength", [](Pieces& c) { c.stockLth[3] = 0; }, {5}},
        PieceCase{"PartLength", [](Pieces& c) { c.partLth[3] = 0; }, {6}},
        PieceCase{"StockCost", [](Pieces& c) { c.stockCst[2] = -1; }, {7}},
        PieceCase{"PartMark", [](Pieces& c) { c.partMrk[1] = -1; }, {8}},
        PieceCase{"NothingBehindTheCountIsData",
                  [](Pieces& c) { c.stockLth[5] = -1, c.stockCst[4] = -1, c.partLth[5] = 0, c.partMrk[4] = -1; },
                  {}},
        PieceCase{"SettingsFirst", [](Pieces& c) { c.settings.CostOptim = 2, c.stockLth[0] = 0; }, {25}},
        PieceCase{"TwentyOnePartLengths",
                  [](Pieces& c) {
                      c.partLth[0] = c.partMrk[0] = 21;
                      for (int i = 1; i <= 21; ++i) c.partLth[i] = 100 + i, c.partMrk[i] = 0;
                      c.partLth[22] = PartCheck;
                  },
                  {14}},
        PieceCase{"ElevenStockKinds",
                  [](Pieces& c) {
                      c.stockLth[0] = c.stockCst[0] = 11;
                      for (int i = 1; i <= 11; ++i) c.stockLth[i] = 6000, c.stockCst[i] = i;
                      c.stockLth[12] = StockCheck;
                  },
                  {13}}),
    [](const ::testing::TestParamInfo<PieceCase>& i) { return std::string(i.param.name); });

TEST(PackGrouped, GroupNumbersOfTheItemsInTheCallersOrder) {
    auto s = std::make_unique<EngineState>();
    Grouped call({{6000, 1, 2}, {5000, 1, 0}, {4000, 1, 3}}, {{1000, 0, 2}, {500, 0, 0}, {700, 0, 1}});
    call.Run(*s);
    ASSERT_EQ(call.errorNumb, -1);
    const std::vector<std::int16_t> stockGrNo(call.stockGrNo.begin(), call.stockGrNo.begin() + 8);
    EXPECT_EQ(stockGrNo, (std::vector<std::int16_t>{5, 1, 1, 3, 3, 3, StockCheck + PartCheck, Sentinel16}));
    const std::vector<std::int16_t> partGrNo(call.partGrNo.begin(), call.partGrNo.begin() + 6);
    EXPECT_EQ(partGrNo, (std::vector<std::int16_t>{3, 1, 1, 3, StockCheck + PartCheck, Sentinel16}));
}

TEST(PackGrouped, ARefusedTaskLeavesTheExpansionWithoutItsFrame) {
    auto s = std::make_unique<EngineState>();
    Grouped call({{6000, 1, 2}, {5000, 1, 0}, {4000, 1, 3}}, {{1000, 0, 2}, {500, 0, 0}, {700, 0, 1}});
    call.settings.StockBundle = 3;  // above every part quantity
    call.Run(*s);
    ASSERT_EQ(call.errorNumb, 23);
    call.ExpectUntouched(true);
    EXPECT_EQ(call.stockGrNo[0], Sentinel16);
    EXPECT_EQ(call.stockGrNo[1], 1);
    EXPECT_EQ(call.stockGrNo[5], 3);
    EXPECT_EQ(call.stockGrNo[6], Sentinel16);
    EXPECT_EQ(call.partGrNo[0], Sentinel16);
    EXPECT_EQ(call.partGrNo[3], 3);
    EXPECT_EQ(call.partGrNo[4], Sentinel16);
}

TEST(PackGrouped, ArrayFailureTakesTheTargetsButWritesNoGroupNumber) {
    auto s = std::make_unique<EngineState>();
    Grouped call = SmallGrouped();
    call.errorMsgs = 0;
    call.stockCst[1] = -1;
    call.Run(*s);
    EXPECT_EQ(call.errorNumb, 7);
    call.ExpectUntouched(true);
    for (int k = 0; k < ItemSlots; ++k) EXPECT_EQ(call.stockGrNo[k], Sentinel16);
    EXPECT_EQ(s->Target.Util, 501);
    EXPECT_EQ(s->Target.Cuts, 514);
}

TEST(PackGrouped, SuccessKeepsTheCallersErrorNumbAndFramesTheResults) {
    auto s = std::make_unique<EngineState>();
    Grouped call = SmallGrouped();
    call.errorNumb = 77;
    call.errorMsgs = 0;
    call.Run(*s);
    EXPECT_EQ(call.errorNumb, 77);
    EXPECT_EQ(call.partStockNo[0], 5);
    EXPECT_EQ(call.partStockNo[6], StockCheck + PartCheck);
    EXPECT_EQ(call.stockWaste[0], 3);
    EXPECT_EQ(call.stockWaste[4], StockCheck + PartCheck);
    EXPECT_EQ(call.stockWaste[5], Sentinel32);
    EXPECT_EQ(call.ret[15], 0);
    EXPECT_EQ(call.ret[16], 0);
    EXPECT_EQ(call.ret[17], 0);
}

TEST(PackGrouped, ASecondCallOnTheSameStateStartsAfresh) {
    auto s = std::make_unique<EngineState>();
    Grouped bad = SmallGrouped();
    bad.errorMsgs = 0;
    bad.settings.StockBundle = 4;
    bad.Run(*s);
    ASSERT_EQ(bad.errorNumb, 23);
    Grouped good = SmallGrouped();
    good.errorMsgs = 0;
    good.Run(*s);
    EXPECT_EQ(good.errorNumb, -1);
    EXPECT_EQ(s->ErrorCode, 0);
    EXPECT_EQ(good.stockGrNo[0], 3);
}

}  // namespace
}  // namespace cqcut
