/*
 * Keeps up to ten different solutions with the highest criterion and reports consistency errors.
 * HistoryCheck combines the bundle and remainder totals in scratch slot 0, copies them over the
 * weakest kept entry if they are better and new, and then tests the target. CheckReportRun turns
 * the counters collected elsewhere into error codes.
 */
#include "engine/history.h"

#include <algorithm>

#include "engine/numerics.h"
#include "interface/errors.h"

namespace cqcut {

namespace {

// Leaves out the criterion, so solutions with equal figures count as duplicates even if their
// criteria differ.
bool SameFigures(const HistoryEntry& a, const HistoryEntry& b) {
    return a.UtilE5 == b.UtilE5 && a.Cost == b.Cost && a.Layouts == b.Layouts && a.Cuts == b.Cuts &&
           a.Stocks == b.Stocks && a.Parts == b.Parts;
}

// Run totals: the bundle solution taken RunMult times plus the remainder.
std::int64_t Total(const EngineState& s, std::int32_t bnd, std::int32_t cur) {
    // Widened before multiplying, so the product cannot overflow 32 bits.
    return static_cast<std::int64_t>(bnd) * s.RunMult + cur;
}

}  // namespace

void HistoryReset(EngineState& s) {
    s.History.fill(HistoryEntry{});
    s.Target = TargetRecord{};
    s.HistCount = 0;
}

bool HistoryCheck(EngineState& s) {
    // The slot of the weakest kept solution (the first of equal minima).
    std::int64_t worst = 2000000000;
    // Unfilled entries have criterion 0 and are therefore used up before a positive one is
    // replaced.
    std::int32_t slot = 1;
    for (std::int32_t i = 1; i <= HistoryMax; ++i)
        if (s.History[i].CritE5 < worst) {
            worst = s.History[i].CritE5;
            slot = i;
        }
    const std::int64_t k = RoundEven32(s.CurSummary.Crit * 100000.0);
    // A tie with the weakest entry is rejected too.
    if (worst >= k) return false;

    const SolSummary& c = s.CurSummary;
    const SolSummary& b = s.BndSummary;
    HistoryEntry& h = s.History[0];
    h.CritE5 = static_cast<std::int32_t>(k);
    h.Layouts = c.Layouts;
    h.Cuts = c.Cuts;
    h.Cost = static_cast<std::int32_t>(Total(s, b.UsedCost, c.UsedCost));
    h.Stocks = static_cast<std::int32_t>(Total(s, b.StocksUsed, c.StocksUsed));
    h.Parts = static_cast<std::int32_t>(Total(s, b.PartsPlaced, c.PartsPlaced));
    const std::int64_t used = Total(s, b.UsedLength, c.UsedLength);
    const std::int64_t waste = Total(s, b.Waste, c.Waste);
    // Used 1000 and waste 50 give 95000; the zero test avoids a division by zero.
    h.UtilE5 = used != 0 ? RoundEven32(static_cast<double>(used - waste) / static_cast<double>(used) * 100000.0) : 0;
    if (s.LastInTotals == 0 && c.LastStock > 0) {
        h.Stocks += 1;
        h.Parts += c.LastParts;
    }

    for (std::int32_t i = 1; i <= HistoryMax; ++i)
        if (SameFigures(s.History[i], h)) return false;

    s.HistCount = std::min(HistoryMax, s.HistCount + 1);
    s.History[slot] = h;

    const TargetRecord& t = s.Target;
    // Reached only by a solution that has just entered the history.
    return h.UtilE5 == t.Util && h.Cost == t.Cost && h.Layouts == t.Layouts && h.Cuts == t.Cuts &&
           h.Stocks == t.Stocks && h.Parts == t.Parts;
}

void CheckReportRun(EngineState& s) {
    for (std::int32_t i = 1; i <= CheckMax; ++i)
        if (s.CheckCount[i] > 0) s.CheckSum += i;
    if (s.CheckReport <= 0 || s.CheckSum <= 0) return;
    // Lowest counter first: the reporter keeps the first code of the call.
    for (std::int32_t i = 1; i <= CheckMax; ++i)
        if (s.CheckCount[i] > 0) ReportError(s, 100 + i, ErrorText::CalcCheck);
}

}  // namespace cqcut
