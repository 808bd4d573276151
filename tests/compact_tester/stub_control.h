// Control block of the stub library that stands in for the cutting library
// in the tollam tests: what the next call returns, and what the last call
// received. The tests reach it through the stub's export StubGetControl.
#pragma once

#include <cstdint>

namespace tollam_stub {

constexpr int ItemSize = 102;  // item arrays, elements 0..101

// One bit per result array: its element behind the last item misses the
// transfer-check sum.
enum SpoilBit : std::uint32_t {
    SpoilPartStockNo = 1u << 0,
    SpoilStockLayNo = 1u << 1,
    SpoilStockPatNo = 1u << 2,
    SpoilStockParts = 1u << 3,
    SpoilStockWaste = 1u << 4,
    SpoilStockGrNo = 1u << 5,
    SpoilPartGrNo = 1u << 6,
};

struct Control {
    // What the next call does.
    std::int32_t ErrorNumb = 0;  // written into ErrorNumb when not 0; then the results get junk
    std::uint32_t Spoil = 0;     // SpoilBit set
    void (*During)() = nullptr;  // runs in the middle of the call, as the library's message pumping does
    std::int32_t Ret[18] = {};   // RetCriterion ... RetSpare3
    std::int16_t StockGrNo[ItemSize] = {}, PartGrNo[ItemSize] = {}, PartStockNo[ItemSize] = {},
                 StockLayNo[ItemSize] = {}, StockPatNo[ItemSize] = {}, StockParts[ItemSize] = {};
    std::int32_t StockWaste[ItemSize] = {};

    // What the calls received.
    int GroupedCalls = 0, PerPieceCalls = 0;
    std::int32_t ErrorNumbIn = 0, ErrorMsgs = 0;
    std::int32_t Settings[18] = {};  // CostOptim ... RunMsgMode
    std::int32_t Reserved[4] = {};
    std::int32_t Targets[18] = {};   // RetCriterion ... RetSpare3 on entry
    // Grouped call: the group arrays (0..11 and 0..21); per-piece call: the
    // item arrays (0..101), quantities left 0.
    std::int32_t StockLth[ItemSize] = {}, StockCst[ItemSize] = {}, PartLth[ItemSize] = {}, PartMrk[ItemSize] = {};
    std::int16_t StockQty[ItemSize] = {}, PartQty[ItemSize] = {};
};

}  // namespace tollam_stub

extern "C" tollam_stub::Control* StubGetControl();
