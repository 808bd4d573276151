// The call block of harnix: every argument of the library calls, kept for
// the program's lifetime. The library reads and writes the arrays in place.
#pragma once

#include <array>
#include <cstdint>

#include "cqcut.h"

namespace harnix {

// The library's capacities: stock groups, part groups, stock items, part items.
inline constexpr int CntGrMax = 10;
inline constexpr int BoxGrMax = 20;
inline constexpr int CntMax = 100;
inline constexpr int BoxMax = 100;

struct TCallVars {
    bool PerPieceMode = false;  // RadioButtonB was checked when the run started
    bool ScanMode = false;      // RadioButtonSRS was checked when the run started

    std::int32_t ErrorNumb = 0;
    std::int32_t ErrorMsgs = 0;

    // Settings, in the order of the calls.
    std::int32_t CostOptim = 0;
    std::int32_t IgnoreLast = 0;
    std::int32_t Intensity = 0;
    std::int32_t ReduceLays = 0;
    std::int32_t PrefShort = 0;
    std::int32_t DiffStocks = 0;
    std::int32_t DiffPieces = 0;
    std::int32_t MaxPieces = 0;
    std::int32_t StockBundle = 0;
    std::int32_t ReusLength = 0;
    std::int32_t ReusAbility = 0;
    std::int32_t GapItIt = 0;
    std::int32_t GapItEnd = 0;
    std::int32_t GapGripEnd = 0;
    std::int32_t OptimTime = 0;
    std::int32_t IterMult = 0;
    std::int32_t LayByMark = 0;
    std::int32_t RunMsgMode = 0;
    std::int32_t Reserved1 = 0;
    std::int32_t Reserved2 = 0;
    std::int32_t Reserved3 = 0;
    std::int32_t Reserved4 = 0;

    // Groups (grouped call and scan): count, data, transfer-check value.
    std::array<std::int32_t, CntGrMax + 2> StockGrLth{};
    std::array<std::int32_t, CntGrMax + 2> StockGrCst{};
    std::array<std::int16_t, CntGrMax + 2> StockGrQty{};
    std::array<std::int32_t, BoxGrMax + 2> PartGrLth{};
    std::array<std::int32_t, BoxGrMax + 2> PartGrMrkID{};
    std::array<std::int16_t, BoxGrMax + 2> PartGrQty{};

    // Items (per-piece call; the result view reads them in every mode).
    std::array<std::int32_t, CntMax + 2> StockLength{};
    std::array<std::int32_t, CntMax + 2> StockCost{};
    std::array<std::int32_t, BoxMax + 2> PartLength{};
    std::array<std::int32_t, BoxMax + 2> PartMarkID{};

    std::int32_t StockGroupCount = 0;
    std::int32_t PartGroupCount = 0;
    std::int32_t StockCount = 0;
    std::int32_t PartCount = 0;

    // The eighteen result values.
    std::int32_t RetCriterion = 0;
    std::int32_t RetUtilization = 0;
    std::int32_t RetStocksUsed = 0;
    std::int32_t RetPartsUsed = 0;
    std::int32_t RetUsedLength = 0;
    std::int32_t RetTotalWaste = 0;
    std::int32_t RetUsedCost = 0;
    std::int32_t RetLastStockNo = 0;
    std::int32_t RetLastParts = 0;
    std::int32_t RetLastLength = 0;
    std::int32_t RetLastWaste = 0;
    std::int32_t RetLastCost = 0;
    std::int32_t RetPatterns = 0;
    std::int32_t RetLayouts = 0;
    std::int32_t RetCuts = 0;
    std::int32_t RetSpare1 = 0;
    std::int32_t RetSpare2 = 0;
    std::int32_t RetSpare3 = 0;

    // Result arrays.
    std::array<std::int16_t, CntMax + 2> StockGrNo{};
    std::array<std::int16_t, BoxMax + 2> PartGrNo{};
    std::array<std::int16_t, BoxMax + 2> PartStockNo{};
    std::array<std::int16_t, CntMax + 2> StockLayNo{};
    std::array<std::int16_t, CntMax + 2> StockPatNo{};
    std::array<std::int16_t, CntMax + 2> StockParts{};
    std::array<std::int32_t, CntMax + 2> StockWaste{};
};

// Zeroes every array, the four counts and the result values; the settings,
// ErrorMsgs and the two mode flags stay.
void ClearCallData(TCallVars& v);

// The six exports of the library. The program binds them when it starts;
// the pointers only let a test watch or alter what passes through them.
struct TLibraryCalls {
    decltype(&CqDPackG5) PackG = &CqDPackG5;
    decltype(&CqDPackB5) PackB = &CqDPackB5;
    decltype(&CqDScanG5) ScanG = &CqDScanG5;
    decltype(&CqDisplayVersion) DisplayVersion = &CqDisplayVersion;
    decltype(&CqDRunMessage) RunMessage = &CqDRunMessage;
    decltype(&CqDRunMessageSRS) RunMessageSRS = &CqDRunMessageSRS;
};

// The three calls with the block's fields in their argument order. Every
// target value goes in as 0, so that no target is set.
void CallPackG(const TLibraryCalls& calls, TCallVars& v);
void CallPackB(const TLibraryCalls& calls, TCallVars& v);
void CallScanG(const TLibraryCalls& calls, TCallVars& v);

}  // namespace harnix
