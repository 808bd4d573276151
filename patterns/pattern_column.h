// A pattern as a column of a master in column-wise arrays. Internal to the
// pattern module.
#pragma once

#include <CoinTypes.hpp>

#include <vector>

#include "model.h"

namespace cqcut::patterns::detail {

// Starts a column for `p`: one element per part type on it (its count, in
// the part type's row), then a 1 in its stock type's row (`stockRows` plus
// the stock type). Further elements of the same column may follow.
inline void AppendPatternColumn(const Pattern& p, int stockRows, std::vector<CoinBigIndex>& start,
                                std::vector<int>& rows, std::vector<double>& elements) {
    start.push_back(static_cast<CoinBigIndex>(rows.size()));
    for (const TypeCount& tc : p.counts) {
        rows.push_back(tc.type);
        elements.push_back(tc.count);
    }
    rows.push_back(stockRows + p.stock);
    elements.push_back(1.0);
}

}  // namespace cqcut::patterns::detail
