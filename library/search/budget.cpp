// Level budget, the small repairs of a finished construction (entry exchange,
// last-stock candidate) and the search's consistency counters.
#include "search/budget.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/numerics.h"

namespace cqcut {

namespace {

void Count(EngineState& s, int counter) { s.CheckCount[counter] += 1; }

std::int32_t Narrow(std::int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(v);
}

// Cost of an entry of (gap-adjusted) length L and cost c with remaining length
// F when only the share of the length not left as net waste is paid for.
std::int64_t NetWasteCost(const EngineState& s, std::int64_t F, std::int64_t L, std::int64_t c) {
    const std::int64_t net = std::max<std::int64_t>(0, F + s.EndGap - s.GapItIt);
    const std::int64_t real = L + s.EndGap - s.GapItIt;
    if (real <= 0) return 0;
    return RoundEven(static_cast<double>(net) * static_cast<double>(c) / static_cast<double>(real));
}

// Cost that the totals carry for a used entry.
std::int64_t EntryCost(const EngineState& s, std::int64_t F, std::int64_t L, std::int64_t c) {
    if (!s.CostByUse) return c;
    return c - NetWasteCost(s, F, L, c);
}

std::int32_t Clamp(std::int32_t v, std::int32_t lo, std::int32_t hi) { return std::min(std::max(v, lo), hi); }

void MarkStockGroup(EngineState& s, std::int32_t g) {
    if (g < 1 || g > CntGrMax) return;
    if (!s.UsedStockGr[g]) {
        s.UsedStockGr[g] = true;
        s.UsedStockGrCount += 1;
    }
}

}  // namespace

void LevelBudget(EngineState& s, std::int32_t level) {
    // Each level multiplies the budget by 10^0.2.
    s.IterBudget = std::pow(10.0, level / 5.0) * s.IterFactor;
    const double c = std::max(std::min(10.0 / std::max(1, s.BoxGrCount), 5.0), 0.2);
    // A phase without fit estimates still gets a budget of one order each way.
    const double boxFit = std::max(1, s.SubBoxFit);
    const double cntFit = std::max(1, s.SubCntFit);
    const double f = boxFit * cntFit / 300.0;
    if (f < 1.0) s.IterBudget *= f;
    const double budget = std::max(0.0, s.IterBudget);
    const std::int64_t m = RoundEven(1000.0 * std::sqrt(budget * c / boxFit / cntFit));
    const std::int64_t n = RoundEven((static_cast<double>(m) + 1.0) / c);
    std::int64_t P = m + 1;
    std::int64_t S = n + 1;
    const std::int64_t pieceOrders = std::max(1, s.PieceOrders);
    const std::int64_t entryOrders = std::max(1, s.EntryOrders);
    // A side with fewer distinct orders than its share hands the surplus on.
    if (pieceOrders < P) {
        S = std::min<std::int64_t>(OrdersCap, RoundEven(static_cast<double>(S) / pieceOrders * static_cast<double>(P)));
    }
    if (entryOrders < S) {
        P = std::min<std::int64_t>(OrdersCap, RoundEven(static_cast<double>(P) / entryOrders * static_cast<double>(S)));
    }
    s.PartVarMax = Narrow(std::min(P, pieceOrders) - 1);
    s.StockVarMax = Narrow(std::min(S, entryOrders) - 1);
}

std::int32_t MaxPieceLth(const EngineState& s, std::int32_t entry) {
    std::int32_t best = 0;
    const std::int32_t count = Clamp(s.PartOrderCount, 0, BoxMax);
    for (std::int32_t j = 1; j <= count; ++j) {
        const std::int32_t p = s.PartOrder[j];
        if (s.PieceEntry[p] == entry) best = std::max(best, s.BoxGrLth[s.PieceGr[p]]);
    }
    return best;
}

void EntryExchange(EngineState& s) {
    const std::int32_t slots = Clamp(s.EntryIdxCount, 0, CntMax);
    const std::int32_t orderCount = Clamp(s.PartOrderCount, 0, BoxMax);
    std::int32_t i = std::min(s.CntGrCount, CntGrMax);
    while (i >= 2) {
        // Dearer shorter stocks are no gain when cost is optimized.
        if (s.CostActive && s.CntGrCst[i - 1] < s.CntGrCst[i]) {
            --i;
            continue;
        }
        if (s.DiffStocks >= 1 && s.UsedStockGrCount >= s.DiffStocks && !s.UsedStockGr[i]) {
            --i;
            continue;
        }
        std::int32_t target = 0;
        for (std::int32_t j = 1; j <= slots; ++j) {
            const std::int32_t e = s.EntryByGr[j];
            if (s.EntryGr[e] == i && s.StockState[e] < 2) {
                target = e;
                break;
            }
        }
        if (target == 0) {
            --i;
            continue;
        }
        const std::int32_t li = s.CntGrLth[i];
        std::int32_t source = 0;
        std::int32_t d = 0;
        for (std::int32_t j = 1; j <= slots; ++j) {
            const std::int32_t e = s.EntryByGr[j];
            if (s.EntryGr[e] >= i || s.StockState[e] != 2) continue;
            const std::int64_t de = static_cast<std::int64_t>(s.CntGrLth[s.EntryGr[e]]) - li;
            if (s.StockRest[e] < de) continue;
            // The layout must still leave the grip zone free on the shorter stock.
            if (s.StockRest[e] - de >= s.GripGap || MaxPieceLth(s, e) >= s.GripGap) {
                source = e;
                d = Narrow(de);
                break;
            }
        }
        if (source == 0) {
            --i;
            continue;
        }
        const std::int32_t sg = s.EntryGr[source];
        const std::int32_t rest = s.StockRest[source];
        // Without cost by use this is the difference of the two stock costs;
        // with it, each stock pays only for the length its parts take.
        const std::int64_t costBefore = EntryCost(s, rest, s.CntGrLth[sg], s.CntGrCst[sg]);
        const std::int64_t costAfter = EntryCost(s, rest - d, li, s.CntGrCst[i]);
        s.StockPartCnt[target] = s.StockPartCnt[source];
        s.StockRest[target] = rest - d;
        s.StockState[target] = 2;
        s.StockState[source] = 0;
        s.StockPartCnt[source] = 0;
        s.StockRest[source] = NeverFilled;
        s.SolCost = Narrow(s.SolCost - (costBefore - costAfter));
        s.SolWaste -= d;
        for (std::int32_t j = 1; j <= orderCount; ++j) {
            const std::int32_t p = s.PartOrder[j];
            if (s.PieceEntry[p] == source) s.PieceEntry[p] = static_cast<std::int16_t>(target);
        }
        if (s.DiffStocks >= 1) MarkStockGroup(s, i);
        // Group i stays: another of its entries may take the next layout.
    }
}

LastStockCandidate LastCandidate(const EngineState& s) {
    std::int32_t best = 0;
    std::int32_t candidate = 0;
    std::int32_t bestGr = 0;
    for (std::int32_t k = Clamp(s.EntryIdxCount, 0, CntMax); k >= 1; --k) {
        const std::int32_t e = s.EntryIdx[k];
        if (s.StockState[e] < 2) continue;
        if (s.StockRest[e] > best) {
            candidate = e;
            bestGr = s.EntryGr[e];
            best = s.StockRest[e];
        } else if (s.StockRest[e] == best && s.EntryGr[e] == bestGr) {
            // Two equal remnants of one stock group: none is the last stock.
            candidate = 0;
        }
    }
    LastStockCandidate c;
    if (candidate == 0) return c;
    c.entry = candidate;
    c.group = s.EntryGr[candidate];
    c.pieces = s.StockPartCnt[candidate];
    c.length = s.CntGrLth[c.group];
    c.remaining = s.StockRest[candidate];
    c.cost = s.CntGrCst[c.group];
    c.used = c.length - c.remaining;
    return c;
}

void DropFromTotals(EngineState& s, const LastStockCandidate& c) {
    s.SolUsed -= c.used;
    s.SolWaste -= c.remaining;
    std::int64_t cost = s.SolCost - static_cast<std::int64_t>(c.cost);
    if (s.CostByUse) cost += NetWasteCost(s, c.remaining, c.length, c.cost);
    s.SolCost = Narrow(cost);
    s.SolStocks -= 1;
    s.SolParts -= c.pieces;
}

std::int32_t ReusSum(const EngineState& s) {
    std::int64_t sum = 0;
    for (std::int32_t i = Clamp(s.EntryCount, 0, CntMax); i >= 1; --i) {
        if (s.StockState[i] < 2 || i == s.CurSummary.LastStock) continue;
        const std::int64_t rest = s.StockRest[i];
        if (rest + s.EndGap - s.GapItIt >= s.ReusLength) {
            // The real waste of the entry.
            sum += rest + s.EndGap + static_cast<std::int64_t>(s.StockPartCnt[i] - 1) * s.GapItIt;
        }
    }
    return Narrow(sum);
}

void EntryCheck(EngineState& s, std::int32_t entry) {
    std::int64_t sum = 0;
    bool beyond = false;
    const std::int32_t pieces = Clamp(s.PieceCount, 0, BoxMax);
    for (std::int32_t p = 1; p <= pieces; ++p) {
        const std::int32_t e = s.PieceEntry[p];
        if (e > s.EntryCount) beyond = true;
        if (e == entry) sum += s.BoxGrLth[s.PieceGr[p]];
    }
    if (s.CheckReport >= 3 && entry >= 0 && entry < ItemSlots && sum > s.CntGrLth[s.EntryGr[entry]]) Count(s, 8);
    if (beyond) Count(s, 9);
}

void ClosingCheck(EngineState& s, bool bundle) {
    const SolSummary& cur = s.CurSummary;
    const std::int64_t lt = s.LastInTotals;
    const bool hasLast = cur.LastStock > 0;
    // The summary adds the last stock's cost as it counts it (cost by use included).
    const std::int64_t lastCost = hasLast ? cur.LastCost : 0;
    if (cur.LastParts != s.SolLastParts) Count(s, 19);
    if (lt * s.SolLastParts + s.SolParts != cur.PartsPlaced) Count(s, 20);
    if (lt * (hasLast ? 1 : 0) + s.SolStocks != cur.StocksUsed) Count(s, 21);
    if (lt * lastCost + s.SolCost != cur.UsedCost) Count(s, 22);
    if (lt * s.SolLastWaste + s.SolWaste != cur.Waste) Count(s, 23);
    if (static_cast<std::int64_t>(cur.UsedLength) - cur.Waste != lt * s.SolLastUsed + s.SolUsed) Count(s, 24);
    if (cur.PartsPlaced < 0 || cur.PartsPlaced > s.PieceCount) Count(s, 25);
    if (cur.StocksUsed < 0 || cur.StocksUsed > s.UsableEntries) Count(s, 26);
    if (bundle) {
        bool stockOver = false;
        for (std::int32_t g = 1; g <= std::min(s.CntGrCount, CntGrMax); ++g) {
            if (s.SubCntQty[g] < s.BndCntQty[g]) stockOver = true;
        }
        if (stockOver) Count(s, 27);
        bool partOver = false;
        for (std::int32_t g = 1; g <= std::min(s.BoxGrCount, BoxGrMax); ++g) {
            if (s.SubBoxQty[g] < s.BndBoxQty[g]) partOver = true;
        }
        if (partOver) Count(s, 28);
    }
    if (cur.ReusLen != s.SolReus) Count(s, 29);
}

}  // namespace cqcut
