// Run preparation: the pieces and stock entries of one phase, the surplus
// stocks moved out of reach, the lengths transformed for the gaps, the phase
// statistics and the switches that depend on the size of the phase.
#include "engine/run_preparation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "engine/numerics.h"
#include "interface/errors.h"
#include "search/orders.h"

namespace cqcut {

namespace {

inline constexpr double StartRate = 5.5e26;  // above every real cost rate
inline constexpr int NeedClasses = 99;       // size classes of StockNeed

std::int32_t Clamp(std::int32_t v, std::int32_t lo, std::int32_t hi) { return std::min(std::max(v, lo), hi); }

// Number of distinct orders of the items of groups 1..groups with the given
// quantities (multinomial coefficient), grown one item at a time and frozen
// once it reaches OrdersCap; at most `limit` items are counted. Returns the
// number of items counted.
template <typename Qty>
std::int32_t CountOrders(const Qty& qty, std::int32_t groups, std::int32_t limit, std::int32_t& orders) {
    std::int32_t j = 0;
    for (std::int32_t g = 1; g <= groups; ++g) {
        const std::int32_t q = qty[g];
        for (std::int32_t t = 1; t <= q; ++t) {
            if (j >= limit) return j;
            j += 1;
            if (orders < OrdersCap) orders = orders * j / t;
        }
    }
    return j;
}

}  // namespace

std::int64_t NeedCap(std::int64_t j, std::int64_t grip, std::int64_t L) {
    // grip <= L / j, compared exactly.
    if (grip * j <= L) return j - 1;
    if (L <= 0) return 1;
    return std::max<std::int64_t>(1, (j - 2) - ((j - 1) * grip) / L);
}

std::int32_t StockNeed(const std::int32_t* partLth, const std::int16_t* partQty, std::int32_t groups, double factor,
                       std::int32_t grip, std::int32_t endGap, std::int32_t sawGap, std::int32_t stockLength) {
    // Usable length in 64 bits: huge gaps must not wrap it.
    const std::int64_t L = static_cast<std::int64_t>(stockLength) + sawGap - endGap;
    const std::int32_t nGroups = Clamp(groups, 0, BoxGrMax);

    // count[i]: parts that cannot be cut i times from one stock
    // ((length + saw gap) x i > L, exact); count[99] is every part.
    std::array<std::int64_t, NeedClasses + 2> count{};
    for (std::int32_t i = 1; i <= NeedClasses; ++i) {
        std::int64_t c = 0;
        for (std::int32_t g = 1; g <= nGroups; ++g) {
            const std::int64_t need = static_cast<std::int64_t>(partLth[g]) + sawGap;
            const bool misses = i < NeedClasses ? need * i > L : need > 0;
            if (misses) c += partQty[g];
        }
        count[i] = c;
    }
    // m[i]: parts that fit exactly i - 1 times; those that do not fit at all
    // (count[1]) need no stock of this length.
    std::array<std::int64_t, NeedClasses + 2> m{};
    for (std::int32_t i = NeedClasses; i >= 2; --i) m[i] = count[i] - count[i - 1];

    // Fill stocks class by class, longest parts first; free places of the
    // last stock of a class take parts of the next shorter class.
    std::int64_t total = 0;
    for (std::int32_t j = 2; j <= NeedClasses; ++j) {
        const std::int64_t c = m[j];
        std::int64_t carry = 0;
        if (c > 0) {
            const std::int64_t cap = NeedCap(j, grip, L);
            const std::int64_t st = (c + cap - 1) / cap;
            total += st;
            carry = st * cap - c;
        } else {
            carry = -c;
        }
        if (j < NeedClasses) m[j + 1] -= carry;
    }
    return RoundEven32(static_cast<double>(total) * factor);
}

void GapInflate(EngineState& s) {
    if (s.GapItEnd > 0) s.EndGap = s.GapItEnd;
    if (s.GapGripEnd > 0) s.GripGap = static_cast<std::int32_t>(static_cast<std::int64_t>(s.GapGripEnd) + s.GapItIt);
    const std::int32_t nS = Clamp(s.CntGrCount, 0, CntGrMax);
    const std::int32_t nP = Clamp(s.BoxGrCount, 0, BoxGrMax);
    for (std::int32_t g = 1; g <= nS; ++g)
        s.CntGrLth[g] = static_cast<std::int32_t>(static_cast<std::int64_t>(s.CntGrLth[g]) + s.GapItIt - s.EndGap);
    for (std::int32_t g = 1; g <= nP; ++g)
        s.BoxGrLth[g] = static_cast<std::int32_t>(static_cast<std::int64_t>(s.BoxGrLth[g]) + s.GapItIt);
}

void GapDeflate(EngineState& s) {
    const std::int32_t nS = Clamp(s.CntGrCount, 0, CntGrMax);
    const std::int32_t nP = Clamp(s.BoxGrCount, 0, BoxGrMax);
    for (std::int32_t g = 1; g <= nP; ++g)
        s.BoxGrLth[g] = static_cast<std::int32_t>(static_cast<std::int64_t>(s.BoxGrLth[g]) - s.GapItIt);
    for (std::int32_t g = 1; g <= nS; ++g)
        s.CntGrLth[g] = static_cast<std::int32_t>(static_cast<std::int64_t>(s.CntGrLth[g]) - s.GapItIt + s.EndGap);
    if (s.GapGripEnd > 0) s.GripGap = s.GapGripEnd;
    if (s.GapItEnd > 0) s.EndGap = s.GapItEnd;
}

bool PrepareRun(EngineState& s) {
    const std::int32_t nP = Clamp(s.BoxGrCount, 0, BoxGrMax);
    const std::int32_t nS = Clamp(s.CntGrCount, 0, CntGrMax);

    // 1.
    s.SearchTopLevel = s.Level;
    s.GripGap = s.GapGripEnd;
    s.EndGap = s.GapItEnd;
    s.TwoGroupSwitch = s.TwoGroupSwitchInit;
    s.ThreeGroupSwitch = s.ThreeGroupSwitchInit;
    s.PairShare = s.PairShareInit;
    s.PairCover = s.PairCoverInit;
    s.PieceOrders = 1;
    s.EmptyBoxGr = 0;

    // 2.-3. One piece per part of the phase, groups in ascending order.
    std::int32_t pieces = 0;
    for (std::int32_t g = 1; g <= nP; ++g) {
        const std::int32_t q = s.SubBoxQty[g];
        if (q < 0) {
            ReportError(s, 211, ErrorText::CalcError);
            return true;
        }
        if (q == 0) {
            s.EmptyBoxGr += 1;
            continue;
        }
        for (std::int32_t t = 1; t <= q; ++t) {
            if (pieces >= BoxMax) {
                ReportError(s, 212, ErrorText::CalcError);
                return true;
            }
            pieces += 1;
            s.PieceGr[pieces] = static_cast<std::int16_t>(g);
            if (s.PieceOrders < OrdersCap) s.PieceOrders = s.PieceOrders * pieces / t;
        }
    }
    s.PieceCount = pieces;
    s.PieceOrders += 1;
    if (s.PieceCount < 1) return false;

    // 4. One entry per stock of the phase.
    s.EmptyCntGr = 0;
    s.EntryOrders = 1;
    std::int32_t entries = 0;
    for (std::int32_t g = 1; g <= nS; ++g) {
        const std::int32_t q = s.SubCntQty[g];
        if (q < 0) {
            ReportError(s, 214, ErrorText::CalcError);
            return true;
        }
        if (q == 0) {
            s.EmptyCntGr += 1;
            continue;
        }
        for (std::int32_t t = 1; t <= q; ++t) {
            if (entries >= CntMax) {
                ReportError(s, 215, ErrorText::CalcError);
                return true;
            }
            entries += 1;
            s.EntryGr[entries] = static_cast<std::int16_t>(g);
            if (s.EntryOrders < OrdersCap) s.EntryOrders = s.EntryOrders * entries / t;
        }
    }
    s.EntryCount = entries;
    s.EntryOrders += 1;
    if (s.EntryCount < 1) return false;

    // 5.
    s.EntryIdx.fill(0);
    s.EntryByGr.fill(0);
    for (std::int32_t i = 0; i <= s.EntryCount; ++i) s.EntryIdx[i] = static_cast<std::int16_t>(i);
    s.EntryIdxCount = s.EntryCount;
    s.CntGrUse.fill(0);
    for (std::int32_t g = 1; g <= nS; ++g) s.CntGrUse[g] = s.SubCntQty[g];
    s.TrimmedCntGr = 0;

    // 6. A group keeps the stocks the parts of the phase could need; the
    // others move behind the available part of EntryIdx.
    if (s.TrimStocks) {
        for (std::int32_t g = 1; g <= nS; ++g) {
            const std::int32_t q = s.SubCntQty[g];
            if (q <= 0) continue;
            const std::int32_t n = StockNeed(s.BoxGrLth.data(), s.SubBoxQty.data(), nP, 1.4, s.GripGap, s.EndGap,
                                             s.GapItIt, s.CntGrLth[g]);
            if (n >= q) continue;
            std::int32_t u = 0;
            for (std::int32_t p = 1; p <= s.EntryIdxCount; ++p)
                if (s.EntryGr[s.EntryIdx[p]] == g) {
                    u = p;
                    break;
                }
            if (u == 0) continue;  // the group has no entry: nothing to move
            for (std::int32_t t = 0; t < q - n; ++t) {
                if (n + u > s.EntryIdxCount) break;
                StockMoveUp(s, n + u, s.EntryIdxCount);
                s.EntryIdxCount -= 1;
            }
            s.CntGrUse[g] = static_cast<std::int16_t>(n);
            if (n == 0) s.TrimmedCntGr += 1;
        }
    }

    // 7.-8.
    s.EntryIdxInit = s.EntryIdx;
    s.UsableEntries = s.EntryIdxCount;
    std::int32_t byGr = 0;
    for (std::int32_t g = nS; g >= 1; --g)
        for (std::int32_t p = 1; p <= s.EntryIdxCount; ++p)
            if (s.EntryGr[s.EntryIdx[p]] == g) s.EntryByGr[++byGr] = s.EntryIdx[p];

    // 9. Orders of the available entries.
    s.EntryOrders = 1;
    const std::int32_t counted = CountOrders(s.CntGrUse, nS, CntMax, s.EntryOrders);
    s.EntryOrders += 1;
    if (counted != s.UsableEntries) {
        ReportError(s, 201, ErrorText::CalcError);
        return true;
    }
    if (s.UsableEntries < 1) return false;

    // 10.
    GapInflate(s);

    // 11. Stock statistics over the usable groups (transformed lengths).
    s.SubMinCntLth = LengthLimit;
    s.SubMaxCntQty = 0;
    std::int32_t maxCntLth = 0;
    double minRate = StartRate;
    std::int64_t stockSum = 0;
    std::int64_t costSum = 0;
    for (std::int32_t g = 1; g <= nS; ++g) {
        const std::int32_t use = s.CntGrUse[g];
        if (use <= 0) continue;
        const std::int32_t lth = s.CntGrLth[g];
        s.SubMinCntLth = std::min(s.SubMinCntLth, lth);
        maxCntLth = std::max(maxCntLth, lth);
        s.SubMaxCntQty = std::max(s.SubMaxCntQty, use);
        if (lth > 0) minRate = std::min(minRate, static_cast<double>(s.CntGrCst[g]) / lth);
        stockSum += static_cast<std::int64_t>(lth) * use;
        costSum += static_cast<std::int64_t>(s.CntGrCst[g]) * use;
    }

    // 12. Part statistics over the groups of the phase.
    s.SubMinBoxLth = LengthLimit;
    s.SubMaxBoxLth = 0;
    s.SubMaxBoxQty = 0;
    std::int64_t partSum = 0;
    for (std::int32_t g = 1; g <= nP; ++g) {
        const std::int32_t q = s.SubBoxQty[g];
        if (q <= 0) continue;
        const std::int32_t lth = s.BoxGrLth[g];
        s.SubMinBoxLth = std::min(s.SubMinBoxLth, lth);
        s.SubMaxBoxLth = std::max(s.SubMaxBoxLth, lth);
        s.SubMaxBoxQty = std::max(s.SubMaxBoxQty, q);
        partSum += static_cast<std::int64_t>(lth) * q;
    }

    // 13.
    if (stockSum > LengthLimit) ReportError(s, 217, ErrorText::CalcError);
    if (partSum > LengthLimit) ReportError(s, 218, ErrorText::CalcError);
    if (costSum > LengthLimit) ReportError(s, 219, ErrorText::CalcError);
    if (s.ErrorCode != 0) return true;

    // 14. Averages and fits.
    s.SubAvgBoxLth = static_cast<std::int32_t>(partSum / s.PieceCount);
    s.SubAvgCntLth = static_cast<std::int32_t>(stockSum / s.UsableEntries);
    auto fit = [](std::int64_t num, std::int32_t den, std::int32_t limit) {
        if (den == 0) return limit;
        const std::int64_t r = std::llabs(RoundEven(static_cast<double>(num) / den + 0.51));
        return static_cast<std::int32_t>(std::min<std::int64_t>(limit, r));
    };
    s.SubBoxFit = fit(stockSum, s.SubAvgBoxLth, s.PieceCount);
    s.SubCntFit = fit(partSum, s.SubAvgCntLth, s.UsableEntries);

    // 15. Size class: the average length per part group in units of the
    // average stock.
    const std::int32_t presentGroups = nP - s.EmptyBoxGr;
    if (s.SizeClassFixed != 0) {
        s.SizeClass = s.SizeClassFixed;
    } else if (s.SubAvgCntLth == 0) {
        s.SizeClass = 3;
    } else {
        const double d = static_cast<double>(partSum) / presentGroups / s.SubAvgCntLth;
        s.SizeClass = d <= 0.5 ? 1 : (d >= 2.0 ? 3 : 2);
    }

    // 16. Everything fits into the shortest stock: no search intensity needed.
    if (s.SubMinCntLth >= partSum) s.SearchTopLevel = 0;

    // 17. Switches that the phase cannot use.
    if (s.SizeClass == 1) s.TwoGroupSwitch = false;
    for (const std::int32_t limit : {s.DiffPieces, s.MaxPieces}) {
        if (limit <= 0) continue;
        if (limit < 3) s.ThreeGroupSwitch = false;
        if (limit < 2) s.TwoGroupSwitch = false;
    }
    if (presentGroups < 3) s.ThreeGroupSwitch = false;
    if (presentGroups < 2) s.TwoGroupSwitch = false;
    if (!s.ThreeGroupSwitch) {
        s.PairShare = 0.4;
        s.PairCover = 0.95;
    }

    // 18. The dearest rate among the cheapest groups needed to hold all
    // parts; a group that would only top up the last 30 % of its capacity
    // does not count.
    s.CostRateLimit = 0.0;
    if (s.CostActive) {
        s.CostRateLimit = minRate;
        std::int64_t remaining = partSum;
        CntGrTable<bool> picked{};
        for (;;) {
            std::int32_t best = 0;
            double bestRate = StartRate;
            for (std::int32_t g = 1; g <= nS; ++g) {
                if (s.CntGrUse[g] <= 0 || picked[g] || s.CntGrLth[g] <= 0) continue;
                const double rate = static_cast<double>(s.CntGrCst[g]) / s.CntGrLth[g];
                if (rate < bestRate) {
                    bestRate = rate;
                    best = g;
                }
            }
            if (best == 0) break;
            const std::int64_t cap = static_cast<std::int64_t>(s.CntGrUse[best]) * s.CntGrLth[best];
            if (remaining == partSum || bestRate <= s.CostRateLimit + 1e-11 ||
                0.3 * static_cast<double>(cap) < static_cast<double>(remaining))
                s.CostRateLimit = bestRate;
            picked[best] = true;
            remaining -= RoundEven(0.95 * static_cast<double>(cap));
            if (remaining <= 0) break;
        }
    }
    return true;
}

}  // namespace cqcut
