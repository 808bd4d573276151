// The baseline the engine is measured against: first fit decreasing over the
// pieces. Pieces go longest first into the first open stock with room (a
// tournament tree over the open stocks' room keeps it O(n log n), so a
// million pieces take well under a second). A new stock is of the longest kind
// that has a quantity left; afterwards every stock is moved to the cheapest
// kind (by the task's objective) with a quantity left that still holds its
// pieces. With one stock kind this is plain first fit decreasing.
//
// Room follows PatternFits: with saw gap s and end gap e a stock of length L
// holds parts with sum(l + s) <= L + s - e. Grip zone, MaxPieces and
// DiffPieces are not handled (the generated tasks have none).
#pragma once

#include "engine.h"

namespace cqcut::bench {

// The plan in the engine's form (layouts with counts, unplaced parts,
// objective, stocks used); bound, times and the rest stay empty.
patterns::LargeResult FirstFitDecreasing(const patterns::Task& task);

}  // namespace cqcut::bench
