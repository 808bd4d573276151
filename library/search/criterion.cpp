// The search criterion: a utilization ratio or a cost ratio (with a small
// share of the other), divided or multiplied by penalty factors. Larger is
// better; a perfect plan without cost optimization scores about 1.
//
// The arithmetic runs in extended precision; every named result is stored
// as a double before the next step reads it, so that equal solutions score
// bit-identically whatever the build.
#include "search/criterion.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "engine/layout_numbering.h"

namespace cqcut {

namespace {

using Ext = long double;

double Store(Ext x) { return static_cast<double>(x); }

// Weight of the layout reduction level 1..6.
Ext ReduceWeight(std::int32_t level) {
    static constexpr std::array<std::int32_t, 7> W{0, 1, 3, 10, 25, 50, 100};
    return W[static_cast<std::size_t>(std::clamp(level, 0, 6))];
}

// Weight of the stock length preference |PrefShort| 1..5.
Ext PreferenceWeight(std::int32_t pref) {
    static constexpr std::array<std::int32_t, 6> W{0, 1, 2, 4, 8, 20};
    const std::int32_t a = pref < 0 ? -pref : pref;
    return W[static_cast<std::size_t>(std::clamp(a, 0, 5))];
}

}  // namespace

std::int32_t BundleMisfits(const EngineState& s) {
    if (s.StockBundle <= 0) return 0;
    const std::int32_t stocks = std::clamp(s.EntryCount, 0, CntMax);
    // Entries per layout number; layout numbers never exceed the entries.
    std::array<std::int32_t, ItemSlots> perLayout{};
    for (std::int32_t e = 1; e <= stocks; ++e) {
        const std::int32_t lay = s.EntryLay[e];
        if (lay >= 1 && lay < ItemSlots) perLayout[lay] += 1;
    }
    // The last stock's layout may hold any count: the last stock is cut on
    // its own anyway.
    std::int32_t exempt = 0;
    const std::int32_t last = s.CurSummary.LastStock;
    if (last >= 1 && last < ItemSlots) exempt = s.EntryLay[last];
    const std::int32_t layouts = std::min(s.CurSummary.Layouts, ItemSlots - 1);
    std::int32_t misfits = 0;
    for (std::int32_t j = 1; j <= layouts; ++j) {
        if (j == exempt) continue;
        if (perLayout[j] % s.StockBundle != 0) misfits += 1;
    }
    return misfits;
}

void Evaluate(EngineState& s, std::int32_t mult) {
    // A. Totals of the bundle phase, scaled to all its copies. In a bundle
    // phase BndSummary is all zero and so are these.
    const SolSummary& bnd = s.BndSummary;
    const std::int64_t lt = s.LastInTotals;
    const std::int64_t k = s.RunMult;
    const Ext bStocks = static_cast<Ext>((bnd.StocksUsed - lt * (s.CurSummary.LastStock > 0 ? 1 : 0)) * k);
    const Ext bUsed = static_cast<Ext>((bnd.UsedLength - lt * bnd.LastLength) * k);
    const Ext bWaste = static_cast<Ext>((bnd.Waste - lt * bnd.LastWaste) * k);
    const Ext bCost = static_cast<Ext>((bnd.UsedCost - lt * bnd.LastCost) * k);
    const Ext bReus = static_cast<Ext>(static_cast<std::int64_t>(bnd.ReusLen) * k);

    const Ext m = mult;
    const Ext solUsed = s.SolUsed;
    const Ext solWaste = s.SolWaste;

    // B. Ratios.
    const Ext reusShare = s.ReusShare;
    s.UtilRatio = Store((static_cast<Ext>(s.SolReus) * reusShare + solUsed + bUsed - bWaste + bReus * reusShare) /
                        (solUsed + solWaste + bUsed + 1e-11L));
    // Twice the cost of the part length at the task's average cost per length.
    double e = 0.0;
    if (s.CntLthSum > 0)
        e = Store(static_cast<Ext>(2 * s.CntCstSum) / static_cast<Ext>(s.CntLthSum) * static_cast<Ext>(s.BoxLthSum));
    const Ext E = e;
    s.CostRatio = Store(2.0L * E / (static_cast<Ext>(s.SolCost) * m + E + bCost + 1e-11L));

    // C. Base criterion.
    const Ext c1 = s.CostByUse ? 0.001L : 0.1L;
    const Ext c2 = s.CostByUse ? 0.001L : 0.01L;
    const Ext util = s.UtilRatio;
    const Ext cost = s.CostRatio;
    double crit = s.CostActive ? Store((c1 * util + 1.0L) * cost) : Store((c2 * cost + 1.0L) * util);

    // D. Layouts and cuts, when a penalty needs them.
    const bool bundlePenalty = s.StockBundle >= 2 && mult == 1;
    if (s.ReduceLaysEff >= 1 || bundlePenalty) {
        NumberLayouts(s, s.EntryGr.data(), s.EntryLay.data(), s.PieceGr.data(), true, s.MarkLayouts, s.PieceCount,
                      s.EntryCount, s.CurSummary.LastStock, s.CurSummary.Cuts, s.CurSummary.Layouts,
                      s.BoxMrkRun.data(), s.PieceEntry.data());
        if (s.CheckReport >= 2)
            LayoutCheck(s, s.EntryLay.data(), s.PieceEntry.data(), s.CurSummary.LastStock, true, s.PieceCount,
                        s.EntryCount, 0, s.CurSummary.Layouts);
    }

    // E. Penalties, in this order.
    // 1. Many cuts per estimated part.
    if (s.ReduceLaysEff >= 1) {
        const Ext w = ReduceWeight(s.ReduceLaysEff);
        crit = Store(static_cast<Ext>(crit) /
                     (w * 0.05L * static_cast<Ext>(s.CurSummary.Cuts) / (static_cast<Ext>(s.EstBoxFit) + 1e-11L) + 1.0L));
    }
    // 2. Layouts whose count of stocks is not a multiple of the bundle.
    if (bundlePenalty) crit = Store(static_cast<Ext>(crit) / (static_cast<Ext>(BundleMisfits(s)) + 1.0L));
    // 3. Mean length of the stocks used against the average usable stock.
    // Without any stock used there is no mean length to judge.
    if (s.PrefShort != 0 && s.AvgCntLth > 0) {
        const Ext stocks = static_cast<Ext>(s.SolStocks) + bStocks;
        if (stocks != 0.0L) {
            const Ext w = PreferenceWeight(s.PrefShort);
            const Ext ratio = ((solUsed + solWaste + bUsed) / static_cast<Ext>(s.AvgCntLth)) / (stocks + 1e-11L);
            const Ext f = w * 0.05L * (ratio - 1.0L) + 1.0L;
            crit = s.PrefShort < 0 ? Store(static_cast<Ext>(crit) / f) : Store(static_cast<Ext>(crit) * f);
        }
    }
    const Ext boxLthSum = static_cast<Ext>(s.BoxLthSum);
    // 4. Waste on the last stock.
    if (s.SolLastWaste >= 1 && s.BoxLthSum > 0)
        crit = Store(static_cast<Ext>(crit) /
                     (static_cast<Ext>(s.SolLastWaste) * 0.003L * static_cast<Ext>(s.EstCntNeed) / boxLthSum + 1.0L));
    // 5. Parts left unplaced: the share of the part length not placed.
    if (s.BoxLthSum > 0) {
        const Ext w = (s.CostActive && s.CostByUse) ? 15.0L : 1.0L;
        const Ext placed = (static_cast<Ext>(s.SolUsed) + static_cast<Ext>(s.SolLastUsed)) * m +
                           static_cast<Ext>((static_cast<std::int64_t>(bnd.LastLength) - bnd.LastWaste) * k) + bUsed -
                           bWaste;
        crit = Store(static_cast<Ext>(crit) / (w * 0.5L * (1.0L - placed / boxLthSum) + 1.0L));
    }
    s.CurSummary.Crit = crit;
}

}  // namespace cqcut
