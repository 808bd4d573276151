#include "interface/pack_call.h"

#include "engine/driver.h"
#include "engine/history.h"
#include "engine/numerics.h"
#include "engine/solution_stats.h"
#include "interface/diagnostics.h"
#include "interface/errors.h"
#include "preparation/group_tables.h"
#include "preparation/task_validation.h"
#include "progress/window_layer.h"

namespace cqcut {

std::int32_t ReturnCodeOf(std::int32_t stockCheck, std::int32_t partCheck) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(stockCheck) + static_cast<std::uint32_t>(partCheck));
}

namespace {

// A null output pointer means the caller does not want that figure.
template <typename T>
void Put(T* p, T v) {
    if (p != nullptr) *p = v;
}

// True when some element 1..n lies below lo.
template <typename T>
bool AnyBelow(const T* a, std::int32_t n, std::int32_t lo) {
    for (std::int32_t i = 1; i <= n; ++i)
        if (a[i] < lo) return true;
    return false;
}

std::int16_t Low16(std::int32_t v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v & 0xFFFF)); }

// Fail: hand the first code of the call back and take the window down.
void Fail(EngineState& s, const CallArgs& c) {
    Put(c.ErrorNumb, s.ErrorCode);
    HideWaitWindow(s, s.ShowProgress);
}

// Steps shared by both pack calls before the array checks: history and
// targets, settings reset, settings check and transfer.
bool StartCall(EngineState& s, const CallArgs& c, const ResultArgs& r) {
    s.ErrorCode = 0;
    HistoryReset(s);
    ResetSettings(s);
    const TargetArgs targets{r.RetUtilization, r.RetUsedCost, r.RetLayouts,
                             r.RetCuts,        r.RetStocksUsed, r.RetPartsUsed};
    return ApplySettings(s, c.Settings, targets);
}

// Steps after the items are grouped: validation, capacities, optimization.
bool SolveTask(EngineState& s) {
    if (s.ErrorCode != 0) return false;
    ValidateTask(s);
    if (s.ErrorCode != 0) return false;
    CheckCapacity(s);
    if (s.ErrorCode != 0) return false;
    RunOptimizer(s);
    return s.ErrorCode == 0;
}

void WriteFigures(const EngineState& s, const ResultArgs& r) {
    const SolSummary& res = s.Result;
    Put(r.RetCriterion, RoundEven32(res.Crit * 100000.0));
    Put(r.RetUtilization, RoundEven32(res.Util * 100000.0));
    Put(r.RetStocksUsed, res.StocksUsed);
    Put(r.RetPartsUsed, res.PartsPlaced);
    Put(r.RetUsedLength, res.UsedLength);
    Put(r.RetTotalWaste, res.Waste);
    Put(r.RetUsedCost, res.UsedCost);
    const std::int32_t last = (res.LastStock >= 1 && res.LastStock <= CntMax) ? s.CntSrc[res.LastStock] : 0;
    Put(r.RetLastStockNo, last);
    Put(r.RetLastParts, res.LastParts);
    Put(r.RetLastLength, res.LastLength);
    Put(r.RetLastWaste, res.LastWaste);
    Put(r.RetLastCost, res.LastCost);
    Put(r.RetPatterns, res.Patterns);
    Put(r.RetLayouts, res.Layouts);
    Put(r.RetCuts, res.Cuts);
    Put(r.RetSpare1, 0);
    Put(r.RetSpare2, 0);
    Put(r.RetSpare3, 0);
}

// Per-item results in the caller's numbering, framed by the count and ReturnCode.
void WriteItems(const EngineState& s, const ItemResults& items, std::int32_t returnCode) {
    const std::int32_t nP = s.BoxCount;
    const std::int32_t nS = s.CntCount;
    const std::int16_t rc16 = Low16(returnCode);
    if (items.PartStockNo != nullptr) {
        for (std::int32_t i = 1; i <= nP; ++i) {
            const std::int32_t st = s.PartStock[i];
            items.PartStockNo[s.BoxSrc[i]] = (st >= 1 && st <= nS) ? s.CntSrc[st] : 0;
        }
        items.PartStockNo[0] = static_cast<std::int16_t>(nP);
        items.PartStockNo[nP + 1] = rc16;
    }
    auto frame16 = [&](std::int16_t* a, const ItemTable<std::int16_t>& src) {
        if (a == nullptr) return;
        for (std::int32_t j = 1; j <= nS; ++j) a[s.CntSrc[j]] = src[j];
        a[0] = static_cast<std::int16_t>(nS);
        a[nS + 1] = rc16;
    };
    frame16(items.StockLayNo, s.StockLay);
    frame16(items.StockPatNo, s.StockPat);
    frame16(items.StockParts, s.StockParts);
    if (items.StockWaste != nullptr) {
        for (std::int32_t j = 1; j <= nS; ++j) items.StockWaste[s.CntSrc[j]] = s.StockWaste[j];
        items.StockWaste[0] = nS;
        items.StockWaste[nS + 1] = returnCode;
    }
}

}  // namespace

std::int32_t PartGroupArraysCode(const GroupedArrays& g) {
    if (g.PartGrLth == nullptr) return 2;
    const std::int32_t nP = g.PartGrLth[0];
    if (nP < 1 || nP > BoxGrMax) return 2;
    if (!g.PartGrMrkID || !g.PartGrQty || g.PartGrQty[0] != nP || g.PartGrMrkID[0] != nP) return 4;
    if (AnyBelow(g.PartGrLth, nP, 1)) return 6;
    if (AnyBelow(g.PartGrMrkID, nP, 0)) return 8;
    if (AnyBelow(g.PartGrQty, nP, 0)) return 10;
    return 0;
}

void PackGrouped(EngineState& s, const CallArgs& c, const GroupedArrays& g, const ResultArgs& r,
                 const ItemResults& items) {
    if (c.ErrorNumb == nullptr) return;  // nowhere to report anything
    const std::int32_t errorMsgs = c.ErrorMsgs ? *c.ErrorMsgs : 0;
    s.ShowErrors = errorMsgs != 0;
    if (errorMsgs > 1) ShowInputDump(c, g);
    if (!StartCall(s, c, r)) return Fail(s, c);

    // Counts first; a missing array counts as a count error.
    const bool stocksThere = g.StockGrLth && g.StockGrCst && g.StockGrQty;
    const bool partsThere = g.PartGrLth && g.PartGrMrkID && g.PartGrQty;
    const std::int32_t nS = g.StockGrLth ? g.StockGrLth[0] : 0;
    const std::int32_t nP = g.PartGrLth ? g.PartGrLth[0] : 0;
    if (nS < 1) ReportError(s, 1, ErrorText::StockIndexRange);
    if (nP < 1) ReportError(s, 2, ErrorText::PartIndexRange);
    if (nS > CntGrMax) ReportError(s, 1, ErrorText::StockIndexRange);
    if (nP > BoxGrMax) ReportError(s, 2, ErrorText::PartIndexRange);
    if (!stocksThere || g.StockGrQty[0] != nS || g.StockGrCst[0] != nS)
        ReportError(s, 3, ErrorText::StockIndexDiff);
    if (!partsThere || g.PartGrQty[0] != nP || g.PartGrMrkID[0] != nP) ReportError(s, 4, ErrorText::PartIndexDiff);
    if (s.ErrorCode != 0) return Fail(s, c);

    // Data: the first failing check reports.
    if (AnyBelow(g.StockGrLth, nS, 1))
        ReportError(s, 5, ErrorText::StockLengthData);
    else if (AnyBelow(g.PartGrLth, nP, 1))
        ReportError(s, 6, ErrorText::PartLengthData);
    else if (AnyBelow(g.StockGrCst, nS, 0))
        ReportError(s, 7, ErrorText::StockCostData);
    else if (AnyBelow(g.PartGrMrkID, nP, 0))
        ReportError(s, 8, ErrorText::PartMarkData);
    else if (AnyBelow(g.StockGrQty, nS, 0))
        ReportError(s, 9, ErrorText::StockQtyData);
    else if (AnyBelow(g.PartGrQty, nP, 0))
        ReportError(s, 10, ErrorText::PartQtyData);
    if (s.ErrorCode != 0) return Fail(s, c);

    ShowWaitWindow(s, s.ShowProgress, s.EscAbort);
    ClearResults(s, true);

    // Group numbers of the items go straight into the caller's arrays when
    // given; otherwise into scratch tables.
    ItemTable<std::int16_t> scratchStock{};
    ItemTable<std::int16_t> scratchPart{};
    std::int16_t* stockGrNo = g.StockGrNo ? g.StockGrNo : scratchStock.data();
    std::int16_t* partGrNo = g.PartGrNo ? g.PartGrNo : scratchPart.data();
    ExpandGroups(s, g.StockGrLth, g.StockGrCst, g.StockGrQty, g.PartGrLth, g.PartGrMrkID, g.PartGrQty, stockGrNo,
                 partGrNo);
    if (!SolveTask(s)) return Fail(s, c);

    const std::int32_t returnCode = ReturnCodeOf(g.StockGrLth[nS + 1], g.PartGrLth[nP + 1]);
    WriteFigures(s, r);
    WriteItems(s, items, returnCode);
    const std::int16_t rc16 = Low16(returnCode);
    if (g.StockGrNo != nullptr) {
        g.StockGrNo[0] = static_cast<std::int16_t>(s.CntCount);
        g.StockGrNo[s.CntCount + 1] = rc16;
    }
    if (g.PartGrNo != nullptr) {
        g.PartGrNo[0] = static_cast<std::int16_t>(s.BoxCount);
        g.PartGrNo[s.BoxCount + 1] = rc16;
    }
    HideWaitWindow(s, s.ShowProgress);
}

void PackPieces(EngineState& s, const CallArgs& c, const PieceArrays& p, const ResultArgs& r,
                const ItemResults& items) {
    if (c.ErrorNumb == nullptr) return;
    const std::int32_t errorMsgs = c.ErrorMsgs ? *c.ErrorMsgs : 0;
    s.ShowErrors = errorMsgs != 0;
    if (errorMsgs > 1) ShowInputDump(c, p);
    if (!StartCall(s, c, r)) return Fail(s, c);

    const std::int32_t nS = p.StockLength ? p.StockLength[0] : 0;
    const std::int32_t nP = p.PartLength ? p.PartLength[0] : 0;
    if (nS < 1) ReportError(s, 1, ErrorText::StockIndexRange);
    if (nP < 1) ReportError(s, 2, ErrorText::PartIndexRange);
    if (nS > CntMax) ReportError(s, 1, ErrorText::StockIndexRange);
    if (nP > BoxMax) ReportError(s, 2, ErrorText::PartIndexRange);
    if (p.StockCost == nullptr || p.StockCost[0] != nS) ReportError(s, 3, ErrorText::StockIndexDiff);
    if (p.PartMarkID == nullptr || p.PartMarkID[0] != nP) ReportError(s, 4, ErrorText::PartIndexDiff);
    if (s.ErrorCode != 0) return Fail(s, c);

    if (AnyBelow(p.StockLength, nS, 1))
        ReportError(s, 5, ErrorText::StockLengthData);
    else if (AnyBelow(p.PartLength, nP, 1))
        ReportError(s, 6, ErrorText::PartLengthData);
    else if (AnyBelow(p.StockCost, nS, 0))
        ReportError(s, 7, ErrorText::StockCostData);
    else if (AnyBelow(p.PartMarkID, nP, 0))
        ReportError(s, 8, ErrorText::PartMarkData);
    if (s.ErrorCode != 0) return Fail(s, c);

    ShowWaitWindow(s, s.ShowProgress, s.EscAbort);
    ClearResults(s, true);
    LoadPieces(s, p.StockLength, p.StockCost, p.PartLength, p.PartMarkID);
    if (!SolveTask(s)) return Fail(s, c);

    const std::int32_t returnCode = ReturnCodeOf(p.StockLength[nS + 1], p.PartLength[nP + 1]);
    WriteFigures(s, r);
    WriteItems(s, items, returnCode);
    HideWaitWindow(s, s.ShowProgress);
}

}  // namespace cqcut
