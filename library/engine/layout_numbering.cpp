/*
 * Gives stocks with the same parts the same layout number and brings the numbers and stocks into a
 * fixed order. MarkWeights must run first, because NumberLayouts adds its weights into one
 * signature per stock and compares signatures instead of part lists. OrderLayouts then ranks the
 * numbers by remnant, OrderStocks moves the stocks into that order, and SortPartStocks tidies the
 * parts. LayoutCheck only counts inconsistencies. NumberResult runs the whole chain on the final
 * result.
 */
#include "engine/layout_numbering.h"

#include <algorithm>
#include <cmath>

#include "engine/numerics.h"

namespace cqcut {

namespace {

// The largest spread value is (1 + 1 + sin 1) / 3, about 0.947, so even 100 parts of the heaviest
// group add up to about 1.89e9, below 2^31.
constexpr double WeightScale = 2000000000.0;
// Start value for the descending search in OrderLayouts; it has to be larger than every layout
// number.
constexpr std::int32_t NoLimit = 25555;

std::int32_t ClampCount(std::int32_t n, std::int32_t cap) { return std::clamp(n, 0, cap); }

// Signature sums may wrap on absurd input; the weights are scaled so that a
// real task stays below 2^31, and wrapping keeps the comparison meaningful.
std::int32_t AddWrap(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// Pseudo-random weight of a value x in (0, 1]: (x + x^2 + sin x) / 3, spread
// over 2e9 / BoxCount so that the sum over all parts stays below 2^31.
std::int32_t SpreadWeight(double x, std::int32_t boxCount) {
    // The curve is there because plain proportional weights would collide: with four groups, two
    // parts of group 2 would weigh as much as one of group 1 and one of group 3. Here the values
    // are about 0.820 and 0.851 before scaling. The function rises strictly, so a higher group
    // gets a higher weight.
    return RoundEven32((x + x * x + std::sin(x)) / 3.0 * WeightScale / boxCount);
}

std::int32_t RootOf(std::int32_t w, std::int32_t boxCount) {
    // Dividing by boxCount before the root brings the result back to the size of a weight, at most
    // about 0.973 * 2e9 / boxCount, so the root sums stay below 2^31 too. The weight must not be
    // negative.
    return RoundEven32(std::sqrt(static_cast<double>(w) / boxCount * WeightScale));
}

bool SameSignature(const Signature& a, const Signature& b, bool marks) {
    // Equal signatures are taken as equal layouts without comparing the parts themselves.
    if (a.WgtSum != b.WgtSum || a.RootSum != b.RootSum) return false;
    return !marks || (a.MrkSum == b.MrkSum && a.MrkRootSum == b.MrkRootSum);
}

// Stock group blocks: group g holds the next grQty[g] stocks. Calls
// f(first, last) for every non-empty block inside 1..nStocks.
template <typename F>
void ForEachBlock(const EngineState& s, const std::int16_t* grQty, std::int32_t nStocks, F f) {
    // With quantities 3, 0, 4 and 6 stocks, f gets (1, 3) and (4, 6): the empty group is skipped
    // and the last block is cut at nStocks. Stocks behind the last block are not visited.
    const std::int32_t groups = ClampCount(s.CntGrCount, CntGrMax);
    std::int32_t first = 1;
    for (std::int32_t g = 1; g <= groups && first <= nStocks; ++g) {
        const std::int32_t size = std::max<std::int32_t>(0, grQty[g]);
        if (size == 0) continue;
        const std::int32_t last = std::min(first + size - 1, nStocks);
        f(first, last);
        first += size;
    }
}

void Count(EngineState& s, int counter) { s.CheckCount[counter] += 1; }

}  // namespace

// Works in place on BoxMrk, so it must run once for each loaded set of marks; a second run would
// treat the weights as new marks. BoxGr and the group counts must be set before.
void MarkWeights(EngineState& s) {
    const std::int32_t boxCount = ClampCount(s.BoxCount, BoxMax);
    const std::int32_t grCount = ClampCount(s.BoxGrCount, BoxGrMax);
    if (boxCount < 1 || grCount < 1) {
        s.MarkLayouts = false;
        return;
    }
    for (std::int32_t g = 1; g <= grCount; ++g)
        s.BoxGrWgt[g] = SpreadWeight(static_cast<double>(g) / grCount, boxCount);

    // Mark ids -1, -2, ... in order of first appearance; no mark stays 0.
    std::array<std::int32_t, ItemSlots> seen{};
    std::int32_t marks = 0;
    for (std::int32_t i = 1; i <= boxCount; ++i) {
        const std::int32_t m = s.BoxMrk[i];
        std::int32_t id = 0;
        if (m > 0) {
            for (std::int32_t k = 1; k <= marks; ++k)
                if (seen[k] == m) {
                    id = -k;
                    break;
                }
            if (id == 0) {
                // The list cannot overflow, since each part adds at most one mark and boxCount is
                // at most BoxMax.
                seen[++marks] = m;
                id = -marks;
            }
        }
        s.BoxMrk[i] = id;
    }
    // At this point BoxMrk holds only zeros and the group weights are ready, so numbering still
    // works without marks.
    if (marks == 0) {
        s.MarkLayouts = false;
        return;
    }
    for (std::int32_t i = 1; i <= boxCount; ++i) {
        // Both signs cancel: with 4 marks, id -1 becomes 0.25 and id -4 becomes 1. An unmarked
        // part stays at 0 and gets weight 0.
        const double c = static_cast<double>(s.BoxMrk[i]) / -marks;
        s.BoxMrk[i] = SpreadWeight(c, boxCount);
    }
    // A mark weight half its own, half its group's: equal marks on different
    // parts still give different weights.
    for (std::int32_t i = 1; i <= boxCount; ++i) {
        const std::int32_t g = s.BoxGr[i];
        const double gw = (g >= 1 && g <= BoxGrMax) ? s.BoxGrWgt[g] : 0.0;
        // A mark weight of 1000 and a group weight of 3000 give 2000. An unmarked part keeps half
        // its group's weight. The mean never exceeds the larger of the two, so the bound on the
        // sums still holds.
        s.BoxMrk[i] = RoundEven32(0.5 * s.BoxMrk[i] + 0.5 * gw);
    }
}

// Builds the signatures in s.EntrySig, reuses the bundle's layout numbers where they match and
// numbers the rest upwards from there. The stocks of one group must be adjacent, since matching
// stops at the first stock of another group. layOut is rebuilt from zero, so repeated calls do not
// depend on earlier numbers; cuts is written only when countCuts is set.
void NumberLayouts(EngineState& s, const std::int16_t* stockGr, std::int16_t* layOut, const std::int16_t* partGr,
                   bool countCuts, bool marksCount, std::int32_t nParts, std::int32_t nStocks,
                   std::int32_t lastStock, std::int32_t& cuts, std::int32_t& layoutCount, const std::int32_t* markWgt,
                   const std::int16_t* partStock) {
    nParts = ClampCount(nParts, BoxMax);
    nStocks = ClampCount(nStocks, CntMax);
    const std::int32_t boxCount = std::max<std::int32_t>(1, s.BoxCount);
    auto& sig = s.EntrySig;

    // Signatures are sums, so anything left from an earlier call would be added into the new ones.
    for (std::int32_t k = 1; k <= nStocks; ++k) {
        sig[k] = Signature{};
        layOut[k] = 0;
    }

    // Parts on a stock outside 1..nStocks are left to the layout check.
    std::array<std::int32_t, ItemSlots> parts{};
    for (std::int32_t i = 1; i <= nParts; ++i) {
        const std::int32_t st = partStock[i];
        if (st < 1 || st > nStocks) continue;
        parts[st] += 1;
        const std::int32_t g = partGr[i];
        // A part with a group outside the table adds nothing to the signature but still counts as
        // a part for the cuts.
        const std::int32_t w = (g >= 1 && g <= BoxGrMax) ? s.BoxGrWgt[g] : 0;
        sig[st].WgtSum = AddWrap(sig[st].WgtSum, w);
        sig[st].RootSum = AddWrap(sig[st].RootSum, RootOf(w, boxCount));
        if (marksCount) {
            const std::int32_t m = markWgt ? markWgt[i] : 0;
            sig[st].MrkSum = AddWrap(sig[st].MrkSum, m);
            sig[st].MrkRootSum = AddWrap(sig[st].MrkRootSum, RootOf(m, boxCount));
        }
    }

    // Layouts of the bundle solution keep their numbers: a stock in the
    // first block of the bundle layout's stock group with the same parts
    // takes it (never the last stock).
    const std::int32_t bndLayouts = s.BndSummary.Layouts;
    const std::int32_t bndEntries = ClampCount(s.BndEntryCount, CntMax);
    for (std::int32_t c = 1; c <= std::min(bndLayouts, CntMax); ++c) {
        std::int32_t e = 0;
        for (std::int32_t k = 1; k <= bndEntries; ++k)
            if (s.BndEntryLay[k] == c) {
                e = k;
                break;
            }
        // A bundle layout number that no bundle stock carries has no signature to compare with.
        if (e == 0) continue;
        const std::int16_t grp = s.BndEntryGr[e];
        std::int32_t j = 1;
        while (j <= nStocks && stockGr[j] != grp) ++j;
        for (std::int32_t k = j; k <= nStocks && stockGr[k] == grp; ++k)
            if (k != lastStock && SameSignature(sig[k], s.BndEntrySig[e], marksCount))
                layOut[k] = static_cast<std::int16_t>(c);
    }

    // New layouts in stock order; the last stock always gets one of its own.
    std::int32_t c = bndLayouts;
    for (std::int32_t i = 1; i <= nStocks; ++i) {
        // A weight sum of 0 marks a stock without parts, which keeps layout 0.
        if (sig[i].WgtSum <= 0 || layOut[i] != 0) continue;
        ++c;
        const std::int16_t lay = static_cast<std::int16_t>(c);
        // Four stocks of one group with contents A, B, A, A, the fourth being the last stock, get
        // 1, 2, 1, 3. The third takes the first one's number, while the fourth is passed over and
        // numbered on its own turn.
        if (i != lastStock)
            for (std::int32_t k = i + 1; k <= nStocks && stockGr[k] == stockGr[i]; ++k)
                if (k != lastStock && SameSignature(sig[k], sig[i], marksCount)) layOut[k] = lay;
        layOut[i] = lay;
    }
    // The count includes the bundle's layouts, not just the ones added here.
    layoutCount = c;

    if (countCuts) {
        // One cutting operation per part of one stock of every new layout;
        // the last stock's parts are not cut as a layout.
        std::int32_t total = s.BndSummary.Cuts;
        // Starts behind the bundle's layouts because their cuts are already in the starting total.
        for (std::int32_t lay = std::max(bndLayouts, 0) + 1; lay <= c; ++lay) {
            std::int32_t k = 1;
            while (k <= nStocks && layOut[k] != lay) ++k;
            if (k <= nStocks && k != lastStock) total += parts[k];
        }
        cuts = total;
    }
}

// Exchanges layout numbers inside each stock block so that a larger remnant gets a higher number.
// The set of numbers in a block stays the same; only their assignment changes, and the stocks stay
// where they are until OrderStocks runs.
void OrderLayouts(EngineState& s, const std::int16_t* stockGr, std::int16_t* lay, const std::int16_t* partGr,
                  std::int32_t nParts, std::int32_t nStocks, std::int32_t lastStock, const std::int16_t* grQty,
                  const std::int16_t* partStock) {
    (void)lastStock;  // the last stock is ranked like any other
    nParts = ClampCount(nParts, BoxMax);
    nStocks = ClampCount(nStocks, CntMax);

    // Held in 64 bits, because the lengths of many parts wrongly or validly put on one stock can
    // exceed 32 bits.
    std::array<std::int64_t, ItemSlots> partLth{};
    for (std::int32_t i = 1; i <= nParts; ++i) {
        const std::int32_t st = partStock[i];
        if (st < 1 || st > nStocks) continue;
        const std::int32_t g = partGr[i];
        const std::int64_t lth = (g >= 1 && g <= BoxGrMax) ? s.BoxGrLth[g] : 0;
        // The gap is added for every part, the final one on the stock included. This can push the
        // sum past the stock length, so the remnant is held at 0 or more.
        partLth[st] += lth + s.GapItIt;
    }
    std::array<std::int64_t, ItemSlots> remnant{};
    for (std::int32_t k = 1; k <= nStocks; ++k) {
        if (lay[k] == 0) continue;
        const std::int32_t g = stockGr[k];
        const std::int64_t lth = (g >= 1 && g <= CntGrMax) ? s.CntGrLth[g] : 0;
        remnant[k] = std::max<std::int64_t>(0, lth - partLth[k]);
    }

    ForEachBlock(s, grQty, nStocks, [&](std::int32_t first, std::int32_t last) {
        // r becomes the lowest layout number in the block and tells the loop below where to stop;
        // swaps never remove it.
        std::int32_t r = 0;
        for (std::int32_t k = first; k <= last; ++k)
            if (lay[k] > 0 && (r == 0 || lay[k] < r)) r = lay[k];
        if (r == 0) return;  // no layout in this block
        // From the top down, the highest number still free goes to the
        // layout with the largest remnant among those below it.
        std::int32_t limit = NoLimit;
        std::int32_t d = 0;
        // Layouts 1, 2, 3 with remnants 50, 10, 30: the first round swaps 3 and 1, giving 3, 2, 1.
        // The second swaps 2 and 1, giving 3, 1, 2. The third finds only number 1 and ends the
        // loop.
        do {
            d = 0;
            std::int32_t e = 0;
            std::int64_t best = -1;
            for (std::int32_t k = first; k <= last; ++k) {
                if (lay[k] < 1 || lay[k] >= limit) continue;
                d = std::max<std::int32_t>(d, lay[k]);
                // With equal remnants the later stock in the block wins.
                if (remnant[k] >= best) {
                    best = remnant[k];
                    e = lay[k];
                }
            }
            if (d != 0 && e != 0 && d != e)
                for (std::int32_t k = first; k <= last; ++k) {
                    // Both numbers are exchanged in a single pass, so all stocks that share a
                    // layout keep sharing it.
                    if (lay[k] == d)
                        lay[k] = static_cast<std::int16_t>(e);
                    else if (lay[k] == e)
                        lay[k] = static_cast<std::int16_t>(d);
                }
            // Numbers from d upwards are settled and must not be picked again. The limit drops
            // each round, which ends the loop.
            limit = d;
        } while (d > r);
    });
}

// Sorts the stocks of each block by layout number and carries the parts and the last stock along.
// Layouts 2, 0, 1, 2 become 1, 2, 2, 0, with old stock 3 now first and the unused stock 2 at the
// end. Stocks with the same number keep their relative order.
void OrderStocks(EngineState& s, const std::int16_t* stockGr, std::int16_t* lay, std::int16_t* partStock,
                 std::int32_t nParts, std::int32_t nStocks, std::int32_t layoutCount, std::int32_t& lastStock,
                 const std::int16_t* grQty) {
    (void)stockGr;  // a block holds one stock group, so the groups stay put
    nParts = ClampCount(nParts, BoxMax);
    nStocks = ClampCount(nStocks, CntMax);

    // newPos[k]: the position stock k moves to.
    std::array<std::int16_t, ItemSlots> newPos{};
    // Starting from the unchanged order keeps stocks outside all blocks in place.
    for (std::int32_t k = 0; k < ItemSlots; ++k) newPos[k] = static_cast<std::int16_t>(k);
    ForEachBlock(s, grQty, nStocks, [&](std::int32_t first, std::int32_t last) {
        std::int32_t next = first;
        for (std::int32_t f = 1; f <= layoutCount && next <= last; ++f)
            for (std::int32_t k = first; k <= last; ++k)
                if (lay[k] == f) newPos[k] = static_cast<std::int16_t>(next++);
        // Unused stocks (and any with a number outside the count) go last,
        // in their old order, so that no stock is lost.
        for (std::int32_t k = first; k <= last; ++k)
            if (lay[k] < 1 || lay[k] > layoutCount) newPos[k] = static_cast<std::int16_t>(next++);
    });

    // A separate copy is needed, since writing straight into lay would overwrite numbers that have
    // not been moved yet.
    std::array<std::int16_t, ItemSlots> moved{};
    for (std::int32_t k = 1; k <= nStocks; ++k) moved[newPos[k]] = lay[k];
    for (std::int32_t k = 1; k <= nStocks; ++k) lay[k] = moved[k];
    for (std::int32_t i = 1; i <= nParts; ++i) {
        const std::int32_t st = partStock[i];
        // Parts without a stock hold 0 and stay that way.
        if (st >= 1 && st <= nStocks) partStock[i] = newPos[st];
    }
    if (lastStock >= 1 && lastStock <= nStocks) lastStock = newPos[lastStock];
}

// Within a run of adjacent equal parts, hands out the same stock numbers in ascending order. Such
// parts are interchangeable, so the group signature of each stock stays the same. Without byMark
// the marks on a stock may change, which is why patterns that depend on marks are numbered after
// this step.
void SortPartStocks(EngineState& s, const std::int16_t* partGr, std::int16_t* partStock, const std::int32_t* mark,
                    std::int32_t nParts) {
    nParts = ClampCount(nParts, BoxMax);
    const bool byMark = s.LayByMark && mark != nullptr;
    auto same = [&](std::int32_t a, std::int32_t b) {
        return partGr[a] == partGr[b] && (!byMark || mark[a] == mark[b]);
    };
    std::int32_t start = 1;
    while (start <= nParts) {
        std::int32_t end = start;
        while (end < nParts && same(end + 1, start)) ++end;
        // Smallest stock number first; parts without a stock end at the back.
        for (std::int32_t pos = start; pos < end; ++pos) {
            std::int32_t pick = 0;
            for (std::int32_t k = pos; k <= end; ++k)
                if (partStock[k] != 0 && (pick == 0 || partStock[k] < partStock[pick])) pick = k;
            // Nothing but zeros is left in the run. Stocks 3, 0, 1 become 1, 0, 3 and then 1, 3,
            // 0.
            if (pick == 0) break;
            std::swap(partStock[pos], partStock[pick]);
        }
        start = end + 1;
    }
}

// Changes nothing but the counters, so it can be called between any two steps. Both expected and
// lastStock use 0 for nothing to compare. The lay array must have all ItemSlots slots, because the
// ones behind nStocks are read as well.
void LayoutCheck(EngineState& s, const std::int16_t* lay, const std::int16_t* partStock, std::int32_t lastStock,
                 bool checkParts, std::int32_t nParts, std::int32_t nStocks, std::int32_t expected,
                 std::int32_t layoutCount) {
    nParts = ClampCount(nParts, BoxMax);
    nStocks = ClampCount(nStocks, CntMax);
    for (std::int32_t k = 1; k <= nStocks; ++k)
        if (lay[k] > layoutCount || lay[k] < 0) Count(s, 11);
    for (std::int32_t k = nStocks + 1; k < ItemSlots; ++k)
        if (lay[k] != 0) Count(s, 12);
    if (lastStock > 0) {
        // The range test stands first so that an invalid position is not used as an index.
        if (lastStock >= ItemSlots || lay[lastStock] == 0 || lay[lastStock] > layoutCount) Count(s, 13);
    }
    if (expected != 0 && expected != layoutCount) Count(s, 14);
    if (checkParts)
        for (std::int32_t i = 1; i <= nParts; ++i) {
            const std::int32_t st = partStock[i];
            // Stock 0 means an unplaced part and is accepted; a part on a stock without a layout
            // goes to counter 16 instead.
            if (st > nStocks || st < 0)
                Count(s, 15);
            else if (st > 0 && lay[st] == 0)
                Count(s, 16);
        }
}

// Finishes s.Result once the solution's stocks and parts are in place. The steps must keep their
// order: ranking needs layout numbers, moving stocks needs the ranking, and the parts are sorted
// once the stock positions are final.
void NumberResult(EngineState& s) {
    const std::int32_t nParts = ClampCount(s.BoxCount, BoxMax);
    const std::int32_t nStocks = ClampCount(s.CntCount, CntMax);
    const std::int16_t* cntGr = s.CntGr.data();
    const std::int16_t* boxGr = s.BoxGr.data();
    const std::int16_t* grQty = s.CntGrQty.data();
    std::int16_t* lay = s.StockLay.data();
    std::int16_t* partStock = s.PartStock.data();
    const std::int32_t* mrk = s.BoxMrk.data();
    SolSummary& r = s.Result;
    // The layout count found earlier is saved first, because NumberLayouts overwrites r.Layouts
    // and the check compares the two.
    std::int32_t expected = r.Layouts;
    std::int32_t unusedCuts = 0;

    // The stocks are first ordered by a numbering that ignores marks. The mark-based numbering
    // below then starts from stocks whose equal lengths already stand together.
    if (s.LayByMark && !s.GroupByMark) {
        NumberLayouts(s, cntGr, lay, boxGr, false, s.MarkLayouts, nParts, nStocks, r.LastStock, unusedCuts,
                      r.Layouts, mrk, partStock);
        LayoutCheck(s, lay, partStock, r.LastStock, true, nParts, nStocks, expected, r.Layouts);
        // The pass above counted with marks only to compare with the expected count; the order
        // itself needs numbers without them.
        if (s.MarkLayouts) {
            NumberLayouts(s, cntGr, lay, boxGr, false, false, nParts, nStocks, r.LastStock, unusedCuts, r.Layouts,
                          mrk, partStock);
            LayoutCheck(s, lay, partStock, r.LastStock, true, nParts, nStocks, 0, r.Layouts);
            expected = r.Layouts;
        }
        OrderLayouts(s, cntGr, lay, boxGr, nParts, nStocks, r.LastStock, grQty, partStock);
        OrderStocks(s, cntGr, lay, partStock, nParts, nStocks, r.Layouts, r.LastStock, grQty);
        LayoutCheck(s, lay, partStock, r.LastStock, true, nParts, nStocks, expected, r.Layouts);
        // The next numbering counts marks and may give another number of layouts, so the
        // comparison is switched off.
        expected = 0;
    }

    // The only call here that counts cuts; the others pass false and leave unusedCuts untouched.
    NumberLayouts(s, cntGr, lay, boxGr, true, s.LayByMark, nParts, nStocks, r.LastStock, r.Cuts, r.Layouts, mrk,
                  partStock);
    LayoutCheck(s, lay, partStock, r.LastStock, true, nParts, nStocks, expected, r.Layouts);
    OrderLayouts(s, cntGr, lay, boxGr, nParts, nStocks, r.LastStock, grQty, partStock);
    OrderStocks(s, cntGr, lay, partStock, nParts, nStocks, r.Layouts, r.LastStock, grQty);
    SortPartStocks(s, boxGr, partStock, mrk, nParts);
    // The same checks after the move show whether parts, layouts and the last stock still belong
    // together.
    LayoutCheck(s, lay, partStock, r.LastStock, true, nParts, nStocks, expected, r.Layouts);

    // Patterns tell layouts apart by the parts' marks as well.
    if (s.LayByMark) {
        s.StockPat = s.StockLay;
        r.Patterns = r.Layouts;
    } else {
        // Numbers the stocks where they now stand, without ranking or moving them again, so
        // StockPat and StockLay refer to the same positions.
        NumberLayouts(s, cntGr, s.StockPat.data(), boxGr, false, true, nParts, nStocks, r.LastStock, unusedCuts,
                      r.Patterns, mrk, partStock);
        LayoutCheck(s, s.StockPat.data(), partStock, r.LastStock, true, nParts, nStocks, 0, r.Patterns);
    }
}

}  // namespace cqcut
