// The one error reporter and the one table of error codes.
#pragma once

#include <cstdint>
#include <string>

#include "engine/engine_state.h"

namespace cqcut {

// Exact texts of the error codes. Codes 101..150 share "Calc.Check", the
// internal failures of grouping and run preparation share "Calc.Error".
namespace ErrorText {
inline constexpr const char* StockIndexRange = "Stock array index out of range";            // 1
inline constexpr const char* PartIndexRange = "Part array index out of range";              // 2
inline constexpr const char* StockIndexDiff = "Stock array index difference";               // 3
inline constexpr const char* PartIndexDiff = "Part array index difference";                 // 4
inline constexpr const char* StockLengthData = "Stock Length array data error";             // 5
inline constexpr const char* PartLengthData = "Part Length array data error";               // 6
inline constexpr const char* StockCostData = "Stock Cost array data error";                 // 7
inline constexpr const char* PartMarkData = "Part MarkID array data error";                 // 8
inline constexpr const char* StockQtyData = "Stock Quantity array data error";              // 9
inline constexpr const char* PartQtyData = "Part Quantity array data error";                // 10
inline constexpr const char* NoStocks = "No any suitable stocks defined,\ror Gripping/End-zone is too long";  // 11
inline constexpr const char* NoParts = "No any parts defined";                              // 12
inline constexpr const char* TooManyStockGroups = "Too many stock groups";                  // 13
inline constexpr const char* TooManyPartGroups = "Too many part groups";                    // 14
inline constexpr const char* TooManyStockItems = "Too many stock items";                    // 15
inline constexpr const char* TooManyPartItems = "Too many part items";                      // 16
inline constexpr const char* StockLengthSum = "Stock length sum exceeds limit";             // 17
inline constexpr const char* PartLengthSum = "Part length sum exceeds limit";               // 18
inline constexpr const char* StockCostSum = "Stock cost sum exceeds limit";                 // 19
inline constexpr const char* NoFit = "No parts fit in any stock";                           // 21
inline constexpr const char* BundleQty = "Stock bundle exceeds part Qty";                   // 23
inline constexpr const char* Settings = "Error Opt.Settings";                               // 25
inline constexpr const char* Busy = "Library busy: a call is already running on this thread";  // 30
inline constexpr const char* StockGroupLimit = "Stock group number exceeds limit 10";       // 43
inline constexpr const char* PartGroupLimit = "Part group number exceeds limit 20";         // 44
inline constexpr const char* StockNumberLimit = "Stock number exceeds limit 100";           // 45
inline constexpr const char* PartNumberLimit = "Part number exceeds limit 100";             // 46
inline constexpr const char* SizeRange = "Wrong stock Size range";                          // 51
inline constexpr const char* CostRange = "Wrong stock Cost range";                          // 52
inline constexpr const char* RangeMismatch = "Stock vs Cost range mismatch";                // 53
inline constexpr const char* CalcCheck = "Calc.Check";                                      // 101..150
inline constexpr const char* CalcError = "Calc.Error";                                      // 201..222
}  // namespace ErrorText

// Codes that the interface returns without going through ReportError.
namespace ErrorCode {
inline constexpr std::int32_t Busy = 30;  // a call is already running on this thread
}  // namespace ErrorCode

// The box text of a report: "CqD: " + text + " (#" + code + ").".
std::string ErrorBoxText(std::int32_t code, const char* text);

// Records the first code of the call, shows the error box when ShowErrors is
// set, and takes the pack window down on a real error.
void ReportError(EngineState& s, std::int32_t code, const char* text);

// The scan's own copy: the same, but it takes the scan window down.
void ReportScanError(EngineState& s, std::int32_t code, const char* text, bool scanWindowShown);

}  // namespace cqcut
