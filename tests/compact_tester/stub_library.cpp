// Stands in for the cutting library in the tollam tests: exports the two
// pack calls with the library's prototypes, records what they receive and
// returns the plan, error and transfer-check faults its control block asks
// for. Built a second time without the per-piece call (STUB_GROUPED_ONLY).
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>

#include "cqcut.h"
#include "stub_control.h"

using tollam_stub::Control;

namespace {

Control TheControl;

void Record(std::int32_t* errorNumb, const std::int32_t* errorMsgs, const std::int32_t (&settings)[18],
            const std::int32_t (&reserved)[4], std::int32_t* const (&ret)[18]) {
    Control& c = TheControl;
    c.ErrorNumbIn = *errorNumb;
    c.ErrorMsgs = *errorMsgs;
    std::copy(std::begin(settings), std::end(settings), c.Settings);
    std::copy(std::begin(reserved), std::end(reserved), c.Reserved);
    for (int i = 0; i < 18; ++i) c.Targets[i] = *ret[i];
    // Once per setting: a program that lets a click start a second call
    // shows up in the call count instead of recursing without end.
    if (c.During != nullptr) std::exchange(c.During, nullptr)();
}

template <typename T, typename U>
void Fill(T* out, const U* plan, int count, std::int32_t returnCode, bool spoil) {
    out[0] = static_cast<T>(count);
    for (int i = 1; i <= count; ++i) out[i] = static_cast<T>(plan[i]);
    out[count + 1] = static_cast<T>(returnCode + (spoil ? 1 : 0));
}

// Either the error with junk in every result, or the control's plan framed
// by the counts and the transfer-check sum.
bool Answer(std::int32_t* errorNumb, std::int32_t* const (&ret)[18], int stocks, int parts, std::int32_t returnCode,
            std::int16_t* partStockNo, std::int16_t* stockLayNo, std::int16_t* stockPatNo, std::int16_t* stockParts,
            std::int32_t* stockWaste) {
    const Control& c = TheControl;
    if (c.ErrorNumb != 0) {
        *errorNumb = c.ErrorNumb;
        for (std::int32_t* r : ret) *r = 777;
        for (std::int16_t* a : {partStockNo, stockLayNo, stockPatNo, stockParts}) std::fill(a, a + 22, 7);
        std::fill(stockWaste, stockWaste + 12, 7);
        return false;
    }
    for (int i = 0; i < 18; ++i) *ret[i] = c.Ret[i];
    Fill(partStockNo, c.PartStockNo, parts, returnCode, (c.Spoil & tollam_stub::SpoilPartStockNo) != 0);
    Fill(stockLayNo, c.StockLayNo, stocks, returnCode, (c.Spoil & tollam_stub::SpoilStockLayNo) != 0);
    Fill(stockPatNo, c.StockPatNo, stocks, returnCode, (c.Spoil & tollam_stub::SpoilStockPatNo) != 0);
    Fill(stockParts, c.StockParts, stocks, returnCode, (c.Spoil & tollam_stub::SpoilStockParts) != 0);
    Fill(stockWaste, c.StockWaste, stocks, returnCode, (c.Spoil & tollam_stub::SpoilStockWaste) != 0);
    return true;
}

}  // namespace

extern "C" {

Control* StubGetControl() { return &TheControl; }

void CqDPackG5(int32_t* ErrorNumb, const int32_t* ErrorMsgs, int32_t CostOptim, int32_t IgnoreLast,
               int32_t Intensity, int32_t ReduceLays, int32_t PrefShort, int32_t DiffStocks, int32_t DiffPieces,
               int32_t MaxPieces, int32_t StockBundle, int32_t ReusLength, int32_t ReusAbility, int32_t GapItIt,
               int32_t GapItEnd, int32_t GapGripEnd, int32_t OptimTime, int32_t IterMult, int32_t LayByMark,
               int32_t RunMsgMode, int32_t Reserved1, int32_t Reserved2, int32_t Reserved3, int32_t Reserved4,
               const int32_t* StockGrLth, const int32_t* StockGrCst, const int16_t* StockGrQty,
               const int32_t* PartGrLth, const int32_t* PartGrMrkID, const int16_t* PartGrQty,
               int32_t* RetCriterion, int32_t* RetUtilization, int32_t* RetStocksUsed, int32_t* RetPartsUsed,
               int32_t* RetUsedLength, int32_t* RetTotalWaste, int32_t* RetUsedCost, int32_t* RetLastStockNo,
               int32_t* RetLastParts, int32_t* RetLastLength, int32_t* RetLastWaste, int32_t* RetLastCost,
               int32_t* RetPatterns, int32_t* RetLayouts, int32_t* RetCuts, int32_t* RetSpare1, int32_t* RetSpare2,
               int32_t* RetSpare3, int16_t* StockGrNo, int16_t* PartGrNo, int16_t* PartStockNo,
               int16_t* StockLayNo, int16_t* StockPatNo, int16_t* StockParts, int32_t* StockWaste) {
    Control& c = TheControl;
    ++c.GroupedCalls;
    std::copy(StockGrLth, StockGrLth + 12, c.StockLth);
    std::copy(StockGrCst, StockGrCst + 12, c.StockCst);
    std::copy(StockGrQty, StockGrQty + 12, c.StockQty);
    std::copy(PartGrLth, PartGrLth + 22, c.PartLth);
    std::copy(PartGrMrkID, PartGrMrkID + 22, c.PartMrk);
    std::copy(PartGrQty, PartGrQty + 22, c.PartQty);
    int32_t* const ret[18] = {RetCriterion, RetUtilization, RetStocksUsed, RetPartsUsed, RetUsedLength,
                              RetTotalWaste, RetUsedCost,  RetLastStockNo, RetLastParts, RetLastLength,
                              RetLastWaste,  RetLastCost,  RetPatterns,    RetLayouts,   RetCuts,
                              RetSpare1,     RetSpare2,    RetSpare3};
    Record(ErrorNumb, ErrorMsgs,
           {CostOptim, IgnoreLast, Intensity, ReduceLays, PrefShort, DiffStocks, DiffPieces, MaxPieces, StockBundle,
            ReusLength, ReusAbility, GapItIt, GapItEnd, GapGripEnd, OptimTime, IterMult, LayByMark, RunMsgMode},
           {Reserved1, Reserved2, Reserved3, Reserved4}, ret);
    const int stockGroups = std::clamp(StockGrLth[0], 0, 10);
    const int partGroups = std::clamp(PartGrLth[0], 0, 20);
    int stocks = 0;
    int parts = 0;
    for (int g = 1; g <= stockGroups; ++g) stocks += StockGrQty[g];
    for (int g = 1; g <= partGroups; ++g) parts += PartGrQty[g];
    stocks = std::clamp(stocks, 0, 100);
    parts = std::clamp(parts, 0, 100);
    const int32_t returnCode = StockGrLth[stockGroups + 1] + PartGrLth[partGroups + 1];
    if (!Answer(ErrorNumb, ret, stocks, parts, returnCode, PartStockNo, StockLayNo, StockPatNo, StockParts,
                StockWaste))
        return;
    Fill(StockGrNo, c.StockGrNo, stocks, returnCode, (c.Spoil & tollam_stub::SpoilStockGrNo) != 0);
    Fill(PartGrNo, c.PartGrNo, parts, returnCode, (c.Spoil & tollam_stub::SpoilPartGrNo) != 0);
}

#ifndef STUB_GROUPED_ONLY
void CqDPackB5(int32_t* ErrorNumb, const int32_t* ErrorMsgs, int32_t CostOptim, int32_t IgnoreLast,
               int32_t Intensity, int32_t ReduceLays, int32_t PrefShort, int32_t DiffStocks, int32_t DiffPieces,
               int32_t MaxPieces, int32_t StockBundle, int32_t ReusLength, int32_t ReusAbility, int32_t GapItIt,
               int32_t GapItEnd, int32_t GapGripEnd, int32_t OptimTime, int32_t IterMult, int32_t LayByMark,
               int32_t RunMsgMode, int32_t Reserved1, int32_t Reserved2, int32_t Reserved3, int32_t Reserved4,
               const int32_t* StockLength, const int32_t* StockCost, const int32_t* PartLength,
               const int32_t* PartMarkID, int32_t* RetCriterion, int32_t* RetUtilization, int32_t* RetStocksUsed,
               int32_t* RetPartsUsed, int32_t* RetUsedLength, int32_t* RetTotalWaste, int32_t* RetUsedCost,
               int32_t* RetLastStockNo, int32_t* RetLastParts, int32_t* RetLastLength, int32_t* RetLastWaste,
               int32_t* RetLastCost, int32_t* RetPatterns, int32_t* RetLayouts, int32_t* RetCuts,
               int32_t* RetSpare1, int32_t* RetSpare2, int32_t* RetSpare3, int16_t* PartStockNo,
               int16_t* StockLayNo, int16_t* StockPatNo, int16_t* StockParts, int32_t* StockWaste) {
    Control& c = TheControl;
    ++c.PerPieceCalls;
    std::copy(StockLength, StockLength + tollam_stub::ItemSize, c.StockLth);
    std::copy(StockCost, StockCost + tollam_stub::ItemSize, c.StockCst);
    std::copy(PartLength, PartLength + tollam_stub::ItemSize, c.PartLth);
    std::copy(PartMarkID, PartMarkID + tollam_stub::ItemSize, c.PartMrk);
    std::fill(std::begin(c.StockQty), std::end(c.StockQty), int16_t{0});
    std::fill(std::begin(c.PartQty), std::end(c.PartQty), int16_t{0});
    int32_t* const ret[18] = {RetCriterion, RetUtilization, RetStocksUsed, RetPartsUsed, RetUsedLength,
                              RetTotalWaste, RetUsedCost,  RetLastStockNo, RetLastParts, RetLastLength,
                              RetLastWaste,  RetLastCost,  RetPatterns,    RetLayouts,   RetCuts,
                              RetSpare1,     RetSpare2,    RetSpare3};
    Record(ErrorNumb, ErrorMsgs,
           {CostOptim, IgnoreLast, Intensity, ReduceLays, PrefShort, DiffStocks, DiffPieces, MaxPieces, StockBundle,
            ReusLength, ReusAbility, GapItIt, GapItEnd, GapGripEnd, OptimTime, IterMult, LayByMark, RunMsgMode},
           {Reserved1, Reserved2, Reserved3, Reserved4}, ret);
    const int stocks = std::clamp(StockLength[0], 0, 100);
    const int parts = std::clamp(PartLength[0], 0, 100);
    const int32_t returnCode = StockLength[stocks + 1] + PartLength[parts + 1];
    Answer(ErrorNumb, ret, stocks, parts, returnCode, PartStockNo, StockLayNo, StockPatNo, StockParts, StockWaste);
}
#endif

}  // extern "C"
