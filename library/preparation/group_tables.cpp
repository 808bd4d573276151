// Group tables: the caller's groups (or single pieces) become items in the
// caller's order, then sorted items and the engine's own groups. The engine
// regroups by its own rules, so two caller groups of equal length (and cost,
// or mark) end up in one engine group.
#include "preparation/group_tables.h"

#include <algorithm>
#include <utility>

#include "interface/errors.h"

namespace cqcut {

namespace {

std::int32_t Clamp(std::int32_t v, std::int32_t lo, std::int32_t hi) { return std::min(std::max(v, lo), hi); }

// Takes position c into the current part group g.
void TakePart(EngineState& s, const ItemTable<std::int16_t>& order, std::int32_t c, std::int32_t g, std::int32_t& k) {
    s.BoxGrQty[g] = static_cast<std::int16_t>(s.BoxGrQty[g] + 1);
    s.BoxLthIn[c] = 0;
    k += 1;
    s.BoxGr[k] = static_cast<std::int16_t>(g);
    s.BoxSrc[k] = order[c];
    s.BoxMrk[k] = s.BoxMrkIn[c];
}

// Parts: longest first, equal lengths keep their input order; then groups of
// equal length (and, with GroupByMark, equal mark). False: 14 or 221 reported.
bool GroupParts(EngineState& s) {
    const std::int32_t n = Clamp(s.BoxCount, 0, BoxMax);
    ItemTable<std::int16_t> order{};
    for (std::int32_t i = 0; i < ItemSlots; ++i) order[i] = static_cast<std::int16_t>(i);

    if (s.SortItems) {
        for (std::int32_t pass = 0; pass < n; ++pass)
            for (std::int32_t p = 1; p < n; ++p)
                if (s.BoxLthIn[p] < s.BoxLthIn[p + 1]) {
                    std::swap(s.BoxLthIn[p], s.BoxLthIn[p + 1]);
                    std::swap(s.BoxMrkIn[p], s.BoxMrkIn[p + 1]);
                    std::swap(order[p], order[p + 1]);
                }
    }

    std::int32_t g = 0;
    std::int32_t k = 0;
    for (;;) {
        std::int32_t b = 0;
        for (std::int32_t p = 1; p <= n; ++p)
            if (s.BoxLthIn[p] != 0) {
                b = p;
                break;
            }
        if (b == 0) break;
        g += 1;
        const std::int32_t lth = s.BoxLthIn[b];
        s.BoxGrLth[g] = lth;
        if (s.GroupByMark) {
            const std::int32_t mark = s.BoxMrkIn[b];
            for (std::int32_t c = b; c <= n; ++c)
                if (s.BoxLthIn[c] == lth && s.BoxMrkIn[c] == mark) TakePart(s, order, c, g, k);
        } else {
            // All parts of this length in one group, ordered by mark in the
            // order in which the marks first occur.
            for (;;) {
                std::int32_t c0 = 0;
                for (std::int32_t c = b; c <= n; ++c)
                    if (s.BoxLthIn[c] == lth) {
                        c0 = c;
                        break;
                    }
                if (c0 == 0) break;
                const std::int32_t mark = s.BoxMrkIn[c0];
                for (std::int32_t c = c0; c <= n; ++c)
                    if (s.BoxLthIn[c] == lth && s.BoxMrkIn[c] == mark) TakePart(s, order, c, g, k);
            }
        }
        if (g >= BoxGrMax && k < s.BoxCount) {
            ReportError(s, 14, ErrorText::TooManyPartGroups);
            return false;
        }
        if (b >= n) break;
    }
    s.BoxGrCount = g;
    if (k != s.BoxCount) {
        ReportError(s, 221, ErrorText::CalcError);
        return false;
    }
    return true;
}

// Stocks: longest first and, among equal lengths, the dearest first; then
// groups of equal length and cost.
void GroupStocks(EngineState& s) {
    const std::int32_t n = Clamp(s.CntCount, 0, CntMax);
    ItemTable<std::int16_t> order{};
    for (std::int32_t i = 0; i < ItemSlots; ++i) order[i] = static_cast<std::int16_t>(i);

    auto swapAt = [&](std::int32_t p) {
        std::swap(s.CntLthIn[p], s.CntLthIn[p + 1]);
        std::swap(s.CntCstIn[p], s.CntCstIn[p + 1]);
        std::swap(order[p], order[p + 1]);
    };
    if (s.SortItems && !s.KeepStockOrder) {
        for (std::int32_t pass = 0; pass < n; ++pass)
            for (std::int32_t p = 1; p < n; ++p)
                if (s.CntLthIn[p] < s.CntLthIn[p + 1]) swapAt(p);
        for (std::int32_t pass = 0; pass < n; ++pass)
            for (std::int32_t p = 1; p < n; ++p)
                if (s.CntLthIn[p] == s.CntLthIn[p + 1] && s.CntCstIn[p] < s.CntCstIn[p + 1]) swapAt(p);
    }

    std::int32_t g = 0;
    std::int32_t k = 0;
    for (;;) {
        std::int32_t b = 0;
        for (std::int32_t p = 1; p <= n; ++p)
            if (s.CntLthIn[p] != 0) {
                b = p;
                break;
            }
        if (b == 0) break;
        g += 1;
        const std::int32_t lth = s.CntLthIn[b];
        const std::int32_t cst = s.CntCstIn[b];
        s.CntGrLth[g] = lth;
        s.CntGrCst[g] = cst;
        for (std::int32_t c = b; c <= n; ++c)
            if (s.CntLthIn[c] == lth && s.CntCstIn[c] == cst) {
                s.CntGrQty[g] = static_cast<std::int16_t>(s.CntGrQty[g] + 1);
                s.CntLthIn[c] = 0;
                k += 1;
                s.CntGr[k] = static_cast<std::int16_t>(g);
                s.CntSrc[k] = order[c];
            }
        if (g >= CntGrMax && k < s.CntCount) {
            ReportError(s, 13, ErrorText::TooManyStockGroups);
            return;
        }
        if (b >= n) break;
    }
    s.CntGrCount = g;
    if (k != s.CntCount) ReportError(s, 222, ErrorText::CalcError);
}

}  // namespace

void ExpandGroups(EngineState& s, const std::int32_t* StockGrLth, const std::int32_t* StockGrCst,
                  const std::int16_t* StockGrQty, const std::int32_t* PartGrLth, const std::int32_t* PartGrMrkID,
                  const std::int16_t* PartGrQty, std::int16_t* StockGrNo, std::int16_t* PartGrNo) {
    // The counts have been checked by the pack call; the clamps only keep a
    // direct caller inside the group arrays.
    const std::int32_t nP = Clamp(PartGrLth[0], 0, BoxGrMax);
    const std::int32_t nS = Clamp(StockGrLth[0], 0, CntGrMax);

    std::int32_t k = 0;
    for (std::int32_t i = 1; i <= nP; ++i) {
        for (std::int32_t q = 0; q < PartGrQty[i]; ++q) {
            if (k >= BoxMax) {
                ReportError(s, 16, ErrorText::TooManyPartItems);
                return;
            }
            k += 1;
            PartGrNo[k] = static_cast<std::int16_t>(i);
            s.BoxMrkIn[k] = PartGrMrkID[i];
            s.BoxLthIn[k] = PartGrLth[i];
        }
    }
    s.BoxCount = k;

    k = 0;
    for (std::int32_t j = 1; j <= nS; ++j) {
        for (std::int32_t q = 0; q < StockGrQty[j]; ++q) {
            if (k >= CntMax) {
                ReportError(s, 15, ErrorText::TooManyStockItems);
                return;
            }
            k += 1;
            StockGrNo[k] = static_cast<std::int16_t>(j);
            s.CntCstIn[k] = StockGrCst[j];
            s.CntLthIn[k] = StockGrLth[j];
        }
    }
    s.CntCount = k;

    BuildGroups(s);
}

void LoadPieces(EngineState& s, const std::int32_t* StockLength, const std::int32_t* StockCost,
                const std::int32_t* PartLength, const std::int32_t* PartMarkID) {
    // Only the counted elements are read: element n+1 is the caller's
    // transfer-check value and nothing behind it belongs to the task.
    const std::int32_t nP = PartLength[0];
    const std::int32_t nS = StockLength[0];
    if (nP > BoxMax) {
        ReportError(s, 16, ErrorText::TooManyPartItems);
        return;
    }
    if (nS > CntMax) {
        ReportError(s, 15, ErrorText::TooManyStockItems);
        return;
    }
    s.BoxCount = std::max(nP, 0);
    s.BoxLthIn.fill(0);
    s.BoxMrkIn.fill(0);
    for (std::int32_t i = 0; i <= s.BoxCount; ++i) {
        s.BoxLthIn[i] = PartLength[i];
        s.BoxMrkIn[i] = PartMarkID[i];
    }
    s.CntCount = std::max(nS, 0);
    s.CntLthIn.fill(0);
    s.CntCstIn.fill(0);
    for (std::int32_t j = 0; j <= s.CntCount; ++j) {
        s.CntLthIn[j] = StockLength[j];
        s.CntCstIn[j] = StockCost[j];
    }
    BuildGroups(s);
}

void BuildGroups(EngineState& s) {
    s.BoxCap = BoxMax;
    s.CntCap = CntMax;
    if (!GroupParts(s)) return;
    GroupStocks(s);
}

}  // namespace cqcut
