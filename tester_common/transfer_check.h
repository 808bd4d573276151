// The transfer-check values that both test programs put behind the last
// element of their stock and part input arrays. The library returns their
// sum (ReturnCode) behind the last element of every result array. Each
// value and their sum fit a signed 16-bit number.
#pragma once

#include <cstdint>

namespace cqcut_testers {

inline constexpr std::int32_t StockTransferCheck = 12345;
inline constexpr std::int32_t PartTransferCheck = 13579;
inline constexpr std::int32_t ReturnCode = StockTransferCheck + PartTransferCheck;

static_assert(StockTransferCheck > 0 && PartTransferCheck > 0);
static_assert(ReturnCode <= INT16_MAX, "ReturnCode must fit the 16-bit result arrays");

}  // namespace cqcut_testers
