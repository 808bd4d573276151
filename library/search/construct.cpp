// Construction of one solution: the stock entries are visited in stock order
// and each is filled first fit from a work copy of the part order, with a
// look-ahead that fills an entry with whole runs of two or three part groups.
// Good layouts are frozen for the rest of the level; the end steps repair the
// plan a little, set the last stock apart and turn the gap-adjusted totals
// back into real lengths.
#include "search/construct.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/numerics.h"
#include "search/budget.h"
#include "search/orders.h"
#include "search/random.h"

namespace cqcut {

namespace {

void Count(EngineState& s, int counter) { s.CheckCount[counter] += 1; }

std::int32_t Narrow(std::int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(v);
}

// Admission of g against the groups in slots 1..count of EntryPartGr; a new
// group is written provisionally into slot count + 1.
std::int32_t AdmitWith(EngineState& s, std::int32_t g, std::int32_t count) {
    for (std::int32_t i = 1; i <= count; ++i) {
        if (s.EntryPartGr[i] == g) return count;
    }
    if (count >= s.DiffPieces || count >= BoxGrMax) return -1;
    s.EntryPartGr[count + 1] = static_cast<std::int16_t>(g);
    return count + 1;
}

// A group that received pieces stays on the entry.
void KeepGroup(EngineState& s, std::int32_t g) {
    for (std::int32_t i = 1; i <= s.EntryPartGrCount; ++i) {
        if (s.EntryPartGr[i] == g) return;
    }
    if (s.EntryPartGrCount >= BoxGrMax) return;
    s.EntryPartGrCount += 1;
    s.EntryPartGr[s.EntryPartGrCount] = static_cast<std::int16_t>(g);
}

void MarkStockGroup(EngineState& s, std::int32_t g) {
    if (g < 1 || g > CntGrMax) return;
    if (!s.UsedStockGr[g]) {
        s.UsedStockGr[g] = true;
        s.UsedStockGrCount += 1;
    }
}

// Cost share of the net waste of an entry (paid back with cost by use).
std::int64_t NetWasteCost(const EngineState& s, std::int64_t F, std::int64_t L, std::int64_t cost) {
    const std::int64_t net = std::max<std::int64_t>(0, F + s.EndGap - s.GapItIt);
    const std::int64_t real = L + s.EndGap - s.GapItIt;
    if (real <= 0) return 0;
    return RoundEven(static_cast<double>(net) * static_cast<double>(cost) / static_cast<double>(real));
}

// Rotates the part-order slots f..l (gap slots) by r places towards the back,
// with whichever of the two moves needs fewer steps.
void RotatePartOrder(EngineState& s, std::int32_t f, std::int32_t l, std::int32_t gap, std::int32_t r) {
    if (f < 1 || l > s.PartOrderCount || l - f + 1 != gap) return;
    if (r <= gap / 2.0) {
        for (std::int32_t i = 0; i < r; ++i) PartMoveDown(s, f, l);
    } else {
        for (std::int32_t i = 0; i < gap - r; ++i) PartMoveUp(s, f, l);
    }
}

// A run: consecutive pieces of one part group in the work list.
struct Run {
    std::int32_t start = 0;
    std::int32_t count = 0;
    std::int32_t group = 0;
    std::int32_t length = 0;
};

Run RunAt(const EngineState& s, std::int32_t pos, std::int32_t end) {
    Run r;
    r.start = pos;
    r.group = s.PieceGr[s.WorkParts[pos]];
    r.count = 1;
    while (pos + r.count <= end && s.PieceGr[s.WorkParts[pos + r.count]] == r.group) ++r.count;
    r.length = s.BoxGrLth[r.group];
    return r;
}

// Appends WorkParts[m] to the kept list at w + 1 and puts the piece lying gap
// slots before m into slot m, so that the pieces between the runs move
// behind the run. The piece is read before the append can overwrite it.
inline void ShiftBehind(EngineState& s, std::int32_t m, std::int32_t gap, std::int32_t& w) {
    const std::int16_t x = s.WorkParts[m - gap];
    w += 1;
    s.WorkParts[w] = s.WorkParts[m];
    if (gap >= 1) s.WorkParts[m] = x;
}

// Fills the entry in stock-order slot k. May move k (freezing, deferral);
// a deferred entry stays unvisited and costs no attempt.
void FillEntry(EngineState& s, std::int32_t& k, std::int32_t& attempts) {
    const std::int32_t e = s.EntryIdx[k];
    const std::int32_t g = s.EntryGr[e];
    if (s.DiffStocks >= 1 && s.UsedStockGrCount >= s.DiffStocks && !s.UsedStockGr[g]) {
        s.StockState[e] = 1;
        attempts -= 1;
        if (attempts < 0) Count(s, 6);
        return;
    }
    const std::int32_t L = s.CntGrLth[g];
    std::int32_t F = L;
    std::int32_t n = 0;
    const std::int32_t cost = s.CntGrCst[g];
    std::int32_t R = s.GripGap;
    const bool diffPieces = s.DiffPieces >= 1;
    if (diffPieces) s.EntryPartGrCount = 0;

    // Identical entries following in the stock order may repeat this pattern.
    std::int32_t identical = 1;
    while (k + identical <= s.EntryIdxCount && s.EntryGr[s.EntryIdx[k + identical]] == g) ++identical;
    if (g != s.LastUsedGr) {
        s.PatternA = 0;
        s.PatternB = 0;
        s.PatternC = 0;
    }

    const std::int32_t wc = s.WorkCount;
    const double halfStock = L * s.HalfStock;
    std::int32_t w = 0;     // pieces kept so far (compacted in place)
    std::int32_t t = 1;     // piece looked at
    std::int32_t last = 0;  // last piece looked at
    std::int32_t pg0 = 0;   // group of the previous piece walked
    while (wc >= 1) {
        if (t > wc) {
            Count(s, 1);
            last = wc;
            break;
        }
        const std::int32_t p = s.WorkParts[t];
        const std::int32_t pg = s.PieceGr[p];
        const std::int32_t l = s.BoxGrLth[pg];
        const std::int32_t r0 = l < s.GripGap ? R : 0;
        const std::int32_t adm = diffPieces ? AdmitWith(s, pg, s.EntryPartGrCount) : 0;
        const std::int32_t Fp = F - r0;
        bool runsPlaced = false;

        if (Fp >= l && adm >= 0 && pg != pg0 && halfStock <= Fp && s.TwoGroupSwitch) {
            // Look-ahead: run A from t, then the first fitting runs B and C.
            const double share = Fp * s.PairShare;
            const std::int32_t nA = RunAt(s, t, wc).count;
            const double sumA = static_cast<double>(l) * nA;
            if (share <= sumA && nA >= s.MinRun && t + nA <= wc) {
                Run B;
                std::int32_t admB = 0;
                bool pair = false;
                for (std::int32_t pos = t + nA; pos <= wc; pos += B.count) {
                    B = RunAt(s, pos, wc);
                    admB = diffPieces ? AdmitWith(s, B.group, adm) : 0;
                    const double sumB = static_cast<double>(B.length) * B.count;
                    if (share <= sumB && B.count >= s.MinRun && Fp * s.PairCover <= sumA + sumB && Fp >= B.length &&
                        admB >= 0) {
                        pair = true;
                        break;
                    }
                }
                if (pair) {
                    const double sumB = static_cast<double>(B.length) * B.count;
                    Run C;
                    bool triple = false;
                    if (s.ThreeGroupSwitch) {
                        for (std::int32_t pos = B.start + B.count; pos <= wc; pos += C.count) {
                            C = RunAt(s, pos, wc);
                            const std::int32_t admC = diffPieces ? AdmitWith(s, C.group, admB) : 0;
                            const double sumC = static_cast<double>(C.length) * C.count;
                            if (share <= sumC && C.count >= s.MinRun && Fp * s.TripleCover <= sumA + sumB + sumC &&
                                Fp >= C.length && admC >= 0) {
                                triple = true;
                                break;
                            }
                        }
                    }
                    if (!triple) C = Run{};
                    const std::int32_t gC = C.group;

                    // Deferral: an empty entry that would start a pattern other
                    // than the remembered one is left for later, so that another
                    // stock group may take this pattern.
                    if (pg0 == 0 && n == 0 && s.PatternA != 0 &&
                        (s.PatternA != pg || s.PatternB != B.group || s.PatternC != gC) && s.DiffStocks != 1 &&
                        s.DiffStocks != 2 && attempts >= 2) {
                        const std::int32_t groups = s.CntGrCount - s.EmptyCntGr - s.TrimmedCntGr;
                        if (groups >= 2 && RandomInt(s, groups) >= 1) {
                            k += identical - 1;
                            s.PatternA = 0;
                            s.PatternB = 0;
                            s.PatternC = 0;
                            return;
                        }
                    }
                    if (pg0 == 0) {
                        s.PatternA = pg;
                        s.PatternB = B.group;
                        s.PatternC = gC;
                    }
                    const double S = sumA + sumB + static_cast<double>(C.length) * C.count;
                    const bool balanced =
                        S * s.BalanceHigh <= static_cast<double>(L) * identical && S * s.BalanceLow >= L;
                    const RunCounts chosen =
                        ChooseCounts(s, balanced, triple, L, F, r0, n, l, nA, B.length, B.count, C.length, C.count);
                    std::int32_t a = chosen.a;
                    std::int32_t b = chosen.b;
                    std::int32_t c = chosen.c;
                    if (a > nA) {
                        Count(s, 3);
                        a = nA;
                    }
                    if (b > B.count) {
                        Count(s, 3);
                        b = B.count;
                    }
                    if (c > C.count) {
                        Count(s, 3);
                        c = C.count;
                    }
                    a = std::max(a, 0);
                    b = std::max(b, 0);
                    c = std::max(c, 0);

                    for (std::int32_t i = 0; i < a; ++i)
                        s.PieceEntry[s.WorkParts[t + i]] = static_cast<std::int16_t>(e);
                    for (std::int32_t i = 0; i < b; ++i) {
                        s.PieceEntry[s.WorkParts[B.start + i]] = static_cast<std::int16_t>(e);
                    }
                    for (std::int32_t i = 0; i < c; ++i) {
                        s.PieceEntry[s.WorkParts[C.start + i]] = static_cast<std::int16_t>(e);
                    }
                    const std::int64_t freeAfter = static_cast<std::int64_t>(F) - static_cast<std::int64_t>(a) * l -
                                                   static_cast<std::int64_t>(b) * B.length -
                                                   static_cast<std::int64_t>(c) * C.length;
                    if (freeAfter < 0) Count(s, 2);
                    F = Narrow(freeAfter);
                    n += a + b + c;
                    if (a + b + c >= 1) R = r0;
                    if (diffPieces) {
                        if (a >= 1) KeepGroup(s, pg);
                        if (b >= 1) KeepGroup(s, B.group);
                        if (c >= 1) KeepGroup(s, gC);
                    }

                    // Keep the rest of the runs. The pieces lying between the
                    // runs move behind them, where the walk meets them next.
                    if (t + a == w + 1) {
                        w += nA - a;
                    } else {
                        for (std::int32_t m = t + a; m <= t + nA - 1; ++m) s.WorkParts[++w] = s.WorkParts[m];
                    }
                    const std::int32_t gapB = B.start - t - nA;
                    if (gapB >= 1) {
                        for (std::int32_t m = B.start; m <= B.start + b - 1; ++m)
                            s.WorkParts[m] = s.WorkParts[m - gapB];
                    }
                    if (B.start + b == w + 1) {
                        w += B.count - b;
                    } else {
                        for (std::int32_t m = B.start + b; m <= B.start + B.count - 1; ++m) ShiftBehind(s, m, gapB, w);
                    }
                    if (gapB >= 1) {
                        RotatePartOrder(s, t + nA + B.count, B.start + B.count - 1, gapB, B.count % gapB);
                    }
                    if (triple) {
                        const std::int32_t gapC = gapB + C.start - B.start - B.count;
                        if (gapC >= 1) {
                            for (std::int32_t m = C.start; m <= C.start + c - 1; ++m) {
                                s.WorkParts[m] = s.WorkParts[m - gapC];
                            }
                        }
                        for (std::int32_t m = C.start + c; m <= C.start + C.count - 1; ++m) ShiftBehind(s, m, gapC, w);
                        if (gapC >= 1) {
                            RotatePartOrder(s, t + nA + B.count + C.count, C.start + C.count - 1, gapC, C.count % gapC);
                        }
                    }
                    // The walk goes on with the first piece not yet looked at.
                    last = t + nA + B.count + C.count - 1;
                    runsPlaced = true;
                }
            }
        }

        if (!runsPlaced) {
            if (Fp >= l && adm >= 0) {
                s.PieceEntry[p] = static_cast<std::int16_t>(e);
                F -= l;
                n += 1;
                R = r0;
                if (adm >= 1) s.EntryPartGrCount = adm;
            } else {
                s.WorkParts[++w] = static_cast<std::int16_t>(p);
            }
            pg0 = pg;
            last = t;
        }
        if (!(last < wc && F >= s.SubMinBoxLth && (s.MaxPieces < 1 || n < s.MaxPieces))) break;
        t = last + 1;
    }
    // Pieces after the last one looked at keep their order at the end.
    for (std::int32_t j = last + 1; j <= wc; ++j) s.WorkParts[++w] = s.WorkParts[j];
    s.WorkCount = w;
    if (s.WorkCount < 0) Count(s, 7);

    // Freezing: a layout whose remnant is within the tolerance is kept for
    // the rest of the level; dear stocks are never frozen under cost optimization.
    const std::int32_t used = L - F;
    double costFactor = 1.0;
    if (s.CostActive) {
        costFactor = std::min(std::max(s.CostRateLimit * L / (cost + 1e-11) * s.CostFactorMin, s.CostFactorMin),
                              s.CostFactorMax);
    }
    const bool freeze = s.FreezeTol * costFactor * L >= F &&
                        (!s.CostActive || cost / static_cast<double>(L) <= s.CostRateLimit + 1e-31);
    bool frozen = false;
    if (used >= 1) {
        std::int64_t costAdded = cost;
        if (s.CostByUse) costAdded -= NetWasteCost(s, F, L, cost);
        if (freeze) {
            frozen = true;
            s.StockState[e] = 3;
            s.FrozenStocks += 1;
            s.FrozenParts += n;
            s.FrozenUsed += used;
            s.FrozenWaste += F;
            s.FrozenCost = Narrow(s.FrozenCost + costAdded);
            StockMoveUp(s, k, s.EntryIdxCount);
            k -= 1;
            s.EntryIdxCount -= 1;
            // Its pieces move behind the part-order count, in their order.
            std::int32_t found = 0;
            std::int32_t j = s.PartOrderCount;
            while (found < n) {
                if (j < 1) {
                    Count(s, 4);
                    break;
                }
                if (s.PieceEntry[s.PartOrder[j]] == e) {
                    PartMoveUp(s, j, s.PartOrderCount);
                    s.PartOrderCount -= 1;
                    if (s.PartOrderCount < 0) Count(s, 5);
                    found += 1;
                }
                j -= 1;
            }
        } else {
            s.SolStocks += 1;
            s.SolParts += n;
            s.SolUsed += used;
            s.SolWaste += F;
            s.SolCost = Narrow(s.SolCost + costAdded);
        }
    }
    attempts -= 1;
    if (attempts < 0) Count(s, 6);
    if (!frozen) s.StockState[e] = static_cast<std::int16_t>(used < 1 ? 1 : 2);
    s.StockPartCnt[e] = static_cast<std::int16_t>(n);
    s.StockRest[e] = F;
    if (s.DiffStocks >= 1 && used >= 1) MarkStockGroup(s, g);
    if (s.StockState[e] >= 2) s.LastUsedGr = g;
    if (s.CheckReport >= 3) EntryCheck(s, e);
}

}  // namespace

std::int32_t AdmitGroup(EngineState& s, std::int32_t g) {
    if (s.DiffPieces < 1) return 0;
    return AdmitWith(s, g, s.EntryPartGrCount);
}

RunCounts ChooseCounts(const EngineState& s, bool balanced, bool triple, std::int32_t L, std::int32_t F, std::int32_t g,
                       std::int32_t n, std::int32_t lA, std::int32_t nA, std::int32_t lB, std::int32_t nB,
                       std::int32_t lC, std::int32_t nC) {
    RunCounts best;
    if (lA <= 0 || lB <= 0 || nA < 1 || nB < 1 || (triple && (lC <= 0 || nC < 1))) return best;
    if (!triple) {
        lC = 0;
        nC = 0;
    }
    const std::int64_t maxPieces = s.MaxPieces;
    // Counts are limited by the pieces an entry may still take and by the run.
    auto cap = [&](std::int64_t x, std::int64_t counted, std::int64_t available) -> std::int64_t {
        if (maxPieces > 0) x = std::min<std::int64_t>(x, maxPieces - n - counted);
        return std::min(std::max<std::int64_t>(x, 0), std::max<std::int64_t>(available, 0));
    };
    const std::int64_t grip = s.GripGap;
    const std::int64_t rB = (lB < grip && g > 0) ? g : 0;
    const std::int64_t free = F;
    float bestScore = 5.5e26f;

    auto evaluate = [&](std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t rC) {
        std::int64_t rest = free - a * lA - b * lB - c * lC;
        std::int64_t o = g == 0 ? 0 : (c >= 1 ? rC : (b >= 1 ? rB : g));
        if (triple) {
            const std::int64_t reserve = std::min(rB, o);
            if (rest - reserve >= lB) {
                b += cap((rest - reserve) / lB, a + b + c, nB - b);
                rest = free - a * lA - b * lB - c * lC;
                o = reserve;
            }
        }
        if (rest - o >= lA) {
            a += cap((rest - o) / lA, a + b + c, nA - a);
            rest = free - a * lA - b * lB - c * lC;
        }
        double score = static_cast<double>(rest);
        if (balanced) {
            // Close to the proportions of the runs, so that the pattern repeats
            // on the identical entries that follow.
            const double v = static_cast<double>(rest) / L + s.ScoreBase;
            const double dAB = std::fabs(static_cast<double>(a) / nA - static_cast<double>(b) / nB);
            if (!triple) {
                score = v * (dAB * static_cast<double>(nA + nB) / static_cast<double>(a + b) + s.BalanceBase);
            } else {
                const double H = static_cast<double>(nA + nB + nC) / static_cast<double>(a + b + c);
                const double dAC = std::fabs(static_cast<double>(a) / nA - static_cast<double>(c) / nC);
                score = (dAB * H + s.BalanceBase) * v * (s.BalanceBase + H * dAC);
            }
        }
        const float f = static_cast<float>(score);
        if (f < bestScore) {
            bestScore = f;
            best.a = static_cast<std::int32_t>(a);
            best.b = static_cast<std::int32_t>(b);
            best.c = static_cast<std::int32_t>(c);
        }
    };

    const std::int64_t aMax = cap((free - g) / lA, 0, nA);
    for (std::int64_t a = 1; a <= aMax; ++a) {
        const std::int64_t bMax = cap((free - rB - a * lA) / lB, a, nB);
        if (!triple) {
            evaluate(a, bMax, 0, 0);
            continue;
        }
        for (std::int64_t b = 0; b <= bMax; ++b) {
            // The reserve in force before run C: g while no B piece is cut.
            const std::int64_t before = b == 0 ? g : rB;
            const std::int64_t rC = (lC < grip && before > 0) ? before : 0;
            const std::int64_t c = cap((free - rC - a * lA - b * lB) / lC, a + b, nC);
            evaluate(a, b, c, rC);
        }
    }
    return best;
}

void Construct(EngineState& s, std::int32_t mult) {
    // Start from the frozen state of the level and the current orders.
    if (s.PartOrderCount < 0) {
        Count(s, 5);
        s.PartOrderCount = 0;
    }
    s.PartOrderCount = std::min(s.PartOrderCount, BoxMax);
    s.EntryIdxCount = std::min(std::max(s.EntryIdxCount, 0), CntMax);
    s.WorkCount = s.PartOrderCount;
    for (std::int32_t k = 1; k <= s.PartOrderCount; ++k) {
        const std::int16_t p = s.PartOrder[k];
        s.WorkParts[k] = p;
        s.PieceEntry[p] = 0;
    }
    for (std::int32_t k = 1; k <= s.EntryIdxCount; ++k) {
        const std::int32_t e = s.EntryIdx[k];
        s.StockState[e] = 0;
        s.StockPartCnt[e] = 0;
        s.StockRest[e] = NeverFilled;
    }
    if (s.DiffStocks >= 1) {
        // Groups already in use: frozen layouts and the bundle solution.
        s.UsedStockGr.fill(false);
        s.UsedStockGrCount = 0;
        const std::int32_t usable = std::min(s.UsableEntries, CntMax);
        for (std::int32_t k = s.EntryIdxCount + 1; k <= usable; ++k) {
            const std::int32_t e = s.EntryIdx[k];
            if (s.StockState[e] >= 2) MarkStockGroup(s, s.EntryGr[e]);
        }
        const std::int32_t bndEntries = std::min(s.BndEntryCount, CntMax);
        for (std::int32_t e = 1; e <= bndEntries; ++e) {
            if (s.BndEntryLay[e] >= 1) MarkStockGroup(s, s.BndEntryGr[e]);
        }
    }
    s.SolStocks = 0;
    s.SolParts = 0;
    s.SolUsed = 0;
    s.SolWaste = 0;
    s.SolCost = 0;
    s.SolReus = 0;
    s.SolLastParts = 0;
    s.SolLastUsed = 0;
    s.SolLastWaste = 0;
    s.CurSummary.LastStock = 0;
    s.PatternA = 0;
    s.PatternB = 0;
    s.PatternC = 0;
    s.LastUsedGr = 0;
    std::int32_t attempts = s.EntryIdxCount;

    // Entry loop: the stock order is walked cyclically; an entry is filled at
    // most once, a deferred one is reached again. Every round either fills an
    // entry or defers one, and a deferral needs a fill before it, so the step
    // bound is never reached on consistent tables.
    constexpr std::int32_t StepBound = 4 * ItemSlots * ItemSlots;
    std::int32_t k = 0;
    for (std::int32_t steps = 0; attempts >= 1 && s.WorkCount >= 1 && s.EntryIdxCount >= 1 && steps < StepBound;
         ++steps) {
        k += 1;
        if (s.StockState[s.EntryIdx[k]] == 0) FillEntry(s, k, attempts);
        if (k >= s.EntryIdxCount) k = 0;
    }

    // End of the entry loop.
    s.SolStocks += s.FrozenStocks;
    s.SolParts += s.FrozenParts;
    s.SolUsed += s.FrozenUsed;
    s.SolWaste += s.FrozenWaste;
    s.SolCost = Narrow(static_cast<std::int64_t>(s.SolCost) + s.FrozenCost);

    if (s.ExchangeOn >= 1 && s.EntryIdxCount >= 2 && s.SortItems && !s.KeepStockOrder) EntryExchange(s);

    // Last stock: the used entry with the largest remnant, set apart.
    if (s.IgnoreLast && mult == 1 && s.SolParts == s.PieceCount && (s.SolStocks >= 2 || s.RunPhase == 6)) {
        const LastStockCandidate c = LastCandidate(s);
        if (c.entry != 0) {
            const std::int64_t net = static_cast<std::int64_t>(c.remaining) + s.EndGap - s.GapItIt;
            const bool firstKept = s.KeepStockOrder && c.entry == 1 && s.SubCntQty[c.group] < 2;
            if (net >= s.ReusLength && net > s.BndSummary.MaxWaste && !firstKept) {
                s.CurSummary.LastStock = c.entry;
                s.SolLastParts = c.pieces;
                s.SolLastUsed = c.used;
                s.SolLastWaste = c.remaining;
                DropFromTotals(s, c);
            }
        }
    }

    // Bundle waste limit: a bundle copy with a poor remnant is emptied.
    if (s.StockBundle >= 2 && s.BndWasteShare >= 1) {
        s.BndWasteShare = 25;
        s.BndWastePct = 5.0;
    }
    if (s.BndWasteShare >= 1 && mult >= 2 &&
        (static_cast<double>(s.SolWaste) + s.SolUsed) * s.BndWastePct * 0.01 < s.SolWaste && s.SolStocks >= 2) {
        const LastStockCandidate c = LastCandidate(s);
        if (c.entry != 0 && c.remaining > 100.0 / s.BndWasteShare * s.SolWaste / s.SolStocks) {
            s.StockState[c.entry] = 0;
            s.StockPartCnt[c.entry] = 0;
            s.StockRest[c.entry] = 0;
            const std::int32_t pieces = std::min(std::max(s.PieceCount, 0), BoxMax);
            for (std::int32_t p = 1; p <= pieces; ++p) {
                if (s.PieceEntry[p] == c.entry) s.PieceEntry[p] = 0;
            }
            DropFromTotals(s, c);
        }
    }

    // Gaps out of the totals: real lengths from here on.
    const std::int64_t gap = s.GapItIt;
    s.SolUsed = Narrow(s.SolUsed - gap * s.SolParts);
    s.SolWaste = Narrow(s.SolWaste + gap * s.SolParts + (s.EndGap - gap) * s.SolStocks);
    if (s.SolLastParts >= 1) {
        s.SolLastWaste = Narrow(s.SolLastWaste + (s.SolLastParts - 1) * gap + s.EndGap);
        s.SolLastUsed = Narrow(s.SolLastUsed - gap * s.SolLastParts);
    }
    s.SolReus = (s.ReusLength != 0 && s.ReusShare != 0.0) ? ReusSum(s) : 0;
}

}  // namespace cqcut
