// The pack calls behind the exports: argument blocks and the pipeline of one
// call (checks, preparation, optimization, result writing).
#pragma once

#include <cstdint>

#include "engine/engine_state.h"
#include "preparation/settings.h"

namespace cqcut {

struct CallArgs {
    std::int32_t* ErrorNumb = nullptr;
    const std::int32_t* ErrorMsgs = nullptr;
    SettingArgs Settings{};
};

// The eighteen result figures, in the order of the call.
struct ResultArgs {
    std::int32_t* RetCriterion = nullptr;
    std::int32_t* RetUtilization = nullptr;
    std::int32_t* RetStocksUsed = nullptr;
    std::int32_t* RetPartsUsed = nullptr;
    std::int32_t* RetUsedLength = nullptr;
    std::int32_t* RetTotalWaste = nullptr;
    std::int32_t* RetUsedCost = nullptr;
    std::int32_t* RetLastStockNo = nullptr;
    std::int32_t* RetLastParts = nullptr;
    std::int32_t* RetLastLength = nullptr;
    std::int32_t* RetLastWaste = nullptr;
    std::int32_t* RetLastCost = nullptr;
    std::int32_t* RetPatterns = nullptr;
    std::int32_t* RetLayouts = nullptr;
    std::int32_t* RetCuts = nullptr;
    std::int32_t* RetSpare1 = nullptr;
    std::int32_t* RetSpare2 = nullptr;
    std::int32_t* RetSpare3 = nullptr;
};

struct GroupedArrays {
    const std::int32_t* StockGrLth = nullptr;
    const std::int32_t* StockGrCst = nullptr;
    const std::int16_t* StockGrQty = nullptr;
    const std::int32_t* PartGrLth = nullptr;
    const std::int32_t* PartGrMrkID = nullptr;
    const std::int16_t* PartGrQty = nullptr;
    std::int16_t* StockGrNo = nullptr;
    std::int16_t* PartGrNo = nullptr;
};

struct PieceArrays {
    const std::int32_t* StockLength = nullptr;
    const std::int32_t* StockCost = nullptr;
    const std::int32_t* PartLength = nullptr;
    const std::int32_t* PartMarkID = nullptr;
};

struct ItemResults {
    std::int16_t* PartStockNo = nullptr;
    std::int16_t* StockLayNo = nullptr;
    std::int16_t* StockPatNo = nullptr;
    std::int16_t* StockParts = nullptr;
    std::int32_t* StockWaste = nullptr;
};

void PackGrouped(EngineState& s, const CallArgs& c, const GroupedArrays& g, const ResultArgs& r,
                 const ItemResults& items);
void PackPieces(EngineState& s, const CallArgs& c, const PieceArrays& p, const ResultArgs& r,
                const ItemResults& items);

// The checks that the grouped call makes of its part-group arrays: the code
// of the first that fails (2 count, 4 count difference, 6 length, 8 mark,
// 10 quantity), or 0. No element beyond the count + 1 is read.
std::int32_t PartGroupArraysCode(const GroupedArrays& g);

// ReturnCode: the two transfer-check values summed with 32-bit wrap-around.
std::int32_t ReturnCodeOf(std::int32_t stockCheck, std::int32_t partCheck);

}  // namespace cqcut
