// The program's copy of the library's error texts against the library's
// own table.
#include <gtest/gtest.h>

#include <set>

#include "interface/errors.h"
#include "library_errors.h"

namespace {

using cqcut::program::LibraryErrorMessage;
using cqcut::program::LibraryErrorText;
namespace text = cqcut::ErrorText;

TEST(LibraryErrors, CopyMatchesTheLibrarysTable) {
    const std::pair<int, const char*> table[] = {
        {1, text::StockIndexRange},
        {2, text::PartIndexRange},
        {3, text::StockIndexDiff},
        {4, text::PartIndexDiff},
        {5, text::StockLengthData},
        {6, text::PartLengthData},
        {7, text::StockCostData},
        {8, text::PartMarkData},
        {9, text::StockQtyData},
        {10, text::PartQtyData},
        {11, text::NoStocks},
        {12, text::NoParts},
        {13, text::TooManyStockGroups},
        {14, text::TooManyPartGroups},
        {15, text::TooManyStockItems},
        {16, text::TooManyPartItems},
        {17, text::StockLengthSum},
        {18, text::PartLengthSum},
        {19, text::StockCostSum},
        {21, text::NoFit},
        {23, text::BundleQty},
        {25, text::Settings},
        {cqcut::ErrorCode::Busy, text::Busy},
        {43, text::StockGroupLimit},
        {44, text::PartGroupLimit},
        {45, text::StockNumberLimit},
        {46, text::PartNumberLimit},
        {51, text::SizeRange},
        {52, text::CostRange},
        {53, text::RangeMismatch},
    };
    std::set<int> known;
    for (const auto& [code, expected] : table) {
        ASSERT_NE(LibraryErrorText(code), nullptr) << code;
        EXPECT_STREQ(LibraryErrorText(code), expected) << code;
        known.insert(code);
    }
    for (int code = 101; code <= 150; ++code) {
        EXPECT_STREQ(LibraryErrorText(code), text::CalcCheck) << code;
        known.insert(code);
    }
    for (int code = 201; code <= 222; ++code) {
        EXPECT_STREQ(LibraryErrorText(code), text::CalcError) << code;
        known.insert(code);
    }
    // No other code has a text.
    for (int code = -5; code <= 300; ++code)
        if (!known.count(code)) {
            EXPECT_EQ(LibraryErrorText(code), nullptr) << code;
        }
}

TEST(LibraryErrors, MessageIsOneLine) {
    EXPECT_EQ(LibraryErrorMessage(11), "error 11: No any suitable stocks defined, or Gripping/End-zone is too long");
    EXPECT_EQ(LibraryErrorMessage(30), "error 30: Library busy: a call is already running on this thread");
    EXPECT_EQ(LibraryErrorMessage(99), "error 99: unknown error");
}

}  // namespace
