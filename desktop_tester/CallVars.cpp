/*
 * Resets the shared call block and hands its fields to the library in the fixed order of its
 * exports. The window clears the block first, fills the input arrays, then makes one of the three
 * calls, whose results land in the same block through the pointers passed. The grouped call and
 * the scan share one template; the per-piece call has its own list, since it takes item arrays
 * instead of group arrays.
 */
#include "CallVars.h"

namespace harnix {

void ClearCallData(TCallVars& v) {
    // ErrorNumb is left alone here too; the run zeroes it just before the call. Filling whole
    // arrays also wipes the previous run's counts in element 0 and its check values, which would
    // otherwise remain behind a shorter list.
    v.StockGrLth.fill(0);
    v.StockGrCst.fill(0);
    v.StockGrQty.fill(0);
    v.PartGrLth.fill(0);
    v.PartGrMrkID.fill(0);
    v.PartGrQty.fill(0);
    v.StockLength.fill(0);
    v.StockCost.fill(0);
    v.PartLength.fill(0);
    v.PartMarkID.fill(0);
    v.StockGroupCount = 0;
    v.PartGroupCount = 0;
    v.StockCount = 0;
    v.PartCount = 0;
    v.RetCriterion = 0;
    v.RetUtilization = 0;
    v.RetStocksUsed = 0;
    v.RetPartsUsed = 0;
    v.RetUsedLength = 0;
    v.RetTotalWaste = 0;
    v.RetUsedCost = 0;
    v.RetLastStockNo = 0;
    v.RetLastParts = 0;
    v.RetLastLength = 0;
    v.RetLastWaste = 0;
    v.RetLastCost = 0;
    v.RetPatterns = 0;
    v.RetLayouts = 0;
    v.RetCuts = 0;
    v.RetSpare1 = 0;
    v.RetSpare2 = 0;
    v.RetSpare3 = 0;
    v.StockGrNo.fill(0);
    v.PartGrNo.fill(0);
    v.PartStockNo.fill(0);
    v.StockLayNo.fill(0);
    v.StockPatNo.fill(0);
    v.StockParts.fill(0);
    v.StockWaste.fill(0);
}

// The grouped call and the scan take the same arguments (the scan writes its
// stock arrays).
template <typename Call>
void CallGrouped(Call call, TCallVars& v) {
    // Many neighbouring arguments share one type, so two swapped ones would still compile; the
    // order has to follow the export's declaration.
    call(&v.ErrorNumb, &v.ErrorMsgs, v.CostOptim, v.IgnoreLast, v.Intensity, v.ReduceLays, v.PrefShort,
         v.DiffStocks, v.DiffPieces, v.MaxPieces, v.StockBundle, v.ReusLength, v.ReusAbility, v.GapItIt,
         v.GapItEnd, v.GapGripEnd, v.OptimTime, v.IterMult, v.LayByMark, v.RunMsgMode, v.Reserved1,
         v.Reserved2, v.Reserved3, v.Reserved4, v.StockGrLth.data(), v.StockGrCst.data(),
         v.StockGrQty.data(), v.PartGrLth.data(), v.PartGrMrkID.data(), v.PartGrQty.data(),
         &v.RetCriterion, &v.RetUtilization, &v.RetStocksUsed, &v.RetPartsUsed, &v.RetUsedLength,
         &v.RetTotalWaste, &v.RetUsedCost, &v.RetLastStockNo, &v.RetLastParts, &v.RetLastLength,
         &v.RetLastWaste, &v.RetLastCost, &v.RetPatterns, &v.RetLayouts, &v.RetCuts, &v.RetSpare1,
         &v.RetSpare2, &v.RetSpare3, v.StockGrNo.data(), v.PartGrNo.data(), v.PartStockNo.data(),
         v.StockLayNo.data(), v.StockPatNo.data(), v.StockParts.data(), v.StockWaste.data());
}

void CallPackB(const TLibraryCalls& calls, TCallVars& v) {
    // Four item arrays replace the six group arrays, and StockGrNo and PartGrNo are not passed, so
    // they keep the zeroes of ClearCallData in this mode.
    calls.PackB(&v.ErrorNumb, &v.ErrorMsgs, v.CostOptim, v.IgnoreLast, v.Intensity, v.ReduceLays, v.PrefShort,
                v.DiffStocks, v.DiffPieces, v.MaxPieces, v.StockBundle, v.ReusLength, v.ReusAbility, v.GapItIt,
                v.GapItEnd, v.GapGripEnd, v.OptimTime, v.IterMult, v.LayByMark, v.RunMsgMode, v.Reserved1,
                v.Reserved2, v.Reserved3, v.Reserved4, v.StockLength.data(), v.StockCost.data(),
                v.PartLength.data(), v.PartMarkID.data(), &v.RetCriterion, &v.RetUtilization, &v.RetStocksUsed,
                &v.RetPartsUsed, &v.RetUsedLength, &v.RetTotalWaste, &v.RetUsedCost, &v.RetLastStockNo,
                &v.RetLastParts, &v.RetLastLength, &v.RetLastWaste, &v.RetLastCost, &v.RetPatterns,
                &v.RetLayouts, &v.RetCuts, &v.RetSpare1, &v.RetSpare2, &v.RetSpare3, v.PartStockNo.data(),
                v.StockLayNo.data(), v.StockPatNo.data(), v.StockParts.data(), v.StockWaste.data());
}

void CallPackG(const TLibraryCalls& calls, TCallVars& v) { CallGrouped(calls.PackG, v); }

void CallScanG(const TLibraryCalls& calls, TCallVars& v) { CallGrouped(calls.ScanG, v); }

}  // namespace harnix
