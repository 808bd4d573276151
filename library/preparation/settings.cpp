/*
 * Gives the engine's settings known starting values and then lays a pack call's arguments over
 * them. ApplySettings runs SettingsInRange before its first assignment, so a rejected call leaves
 * both the state's settings and the caller's targets as they were. It also reads IterBase, which
 * ResetSettings sets and no argument carries, so the reset has to come first.
 */
#include "preparation/settings.h"

#include "interface/errors.h"

namespace cqcut {

void ResetSettings(EngineState& s) {
    s.IterBase = 2;
    s.BundleRuns = true;
    s.BundleMode = 2;
    s.BundleFixed = 10;
    s.ForcePhaseOne = false;
    s.SortItems = true;
    s.KeepStockOrder = false;
    s.SweepStart = 1;
    s.CheckReport = 1;
    s.ShowProgress = false;
    s.EscAbort = false;
    s.IgnoreLast = true;
    s.LastInTotals = 0;
    s.CostOptim = false;
    s.CostByUse = false;
    s.CostVariants = true;
    s.MaxPieces = 0;
    s.DiffPieces = 0;
    s.DiffStocks = 0;
    s.PrefShort = 0;
    s.ReduceLays = 0;
    s.StockBundle = 0;
    s.ReusLength = 0;
    s.ReusShare = 0.0;
    s.GapGripEnd = 0;
    s.GapItEnd = 0;
    s.GapItIt = 0;
    s.LayByMark = false;
    s.MarkGroupsForced = false;
    s.WaitShown = false;
    s.IterFactor = 0.02;
    s.Intensity = 3;
    s.OptimTimeMs = 0.0;
    s.TrimStocks = true;
    s.SizeClassFixed = 0;
    s.CheckSum = 0;
    s.CheckCount.fill(0);

    s.BndWasteShare = 50;
    s.BndWastePct = 0.3;
    s.ExchangeOn = 1;
    s.MinRun = 1;
    s.SeedBase = 1;
    // First 0.006; the iteration base being above 0 selects 0.002.
    s.FreezeFactor = 0.006;
    if (s.IterBase > 0) s.FreezeFactor = 0.002;
    s.FreezeStep = 0.003;
    s.SearchSwitches = {true, true, true, true};
    s.ChoiceSwitches = {true, true};
    s.CostFactorMin = 1.0;
    s.CostFactorMax = 2.0;
    s.HalfStock = 0.5;
    s.TripleCover = 0.9;
    s.BalanceHigh = 0.65;
    s.BalanceLow = 0.55;
    s.ScoreBase = 0.002;
    s.BalanceBase = 0.1;
    // Cleared before adding, so that a repeated reset leaves -1 as the sole entry.
    s.StratSet.Clear();
    s.StratSet.Add(-1);
    s.PairShareInit = 0.2;
    s.PairCoverInit = 0.6;
    s.TwoGroupSwitchInit = true;
    s.ThreeGroupSwitchInit = true;
}

// Both ends of a range are allowed. Lengths, gaps and ReusAbility have just a lower bound here;
// ValidateTask later checks the sums that contain the gaps.
bool SettingsInRange(const SettingArgs& a) {
    auto in = [](std::int32_t v, std::int32_t lo, std::int32_t hi) { return v >= lo && v <= hi; };
    return in(a.CostOptim, 0, 1) && in(a.IgnoreLast, 0, 1) && in(a.LayByMark, 0, 1) && in(a.PrefShort, -5, 5) &&
           in(a.ReduceLays, 0, 6) && in(a.Intensity, 0, 10) && in(a.IterMult, 1, 100) &&
           in(a.OptimTime, 0, 55555) && in(a.DiffStocks, 0, 10) && in(a.DiffPieces, 0, 100) &&
           in(a.MaxPieces, 0, 100) && in(a.StockBundle, 0, 100) && a.ReusLength >= 0 && a.ReusAbility >= 0 &&
           a.GapItIt >= 0 && a.GapItEnd >= 0 && a.GapGripEnd >= 0 && a.RunMsgMode >= -1;
}

namespace {
// A null pointer counts as target 0. The value is saved before the caller's variable is cleared,
// so a variable passed for two targets yields 0 the second time.
std::int32_t TakeTarget(std::int32_t* p) {
    if (p == nullptr) return 0;
    const std::int32_t v = *p;
    *p = 0;
    return v;
}
}  // namespace

bool ApplySettings(EngineState& s, const SettingArgs& a, const TargetArgs& t) {
    if (!SettingsInRange(a)) {
        ReportError(s, 25, ErrorText::Settings);
        return false;
    }
    s.CostOptim = a.CostOptim != 0;
    s.IgnoreLast = a.IgnoreLast != 0;
    s.PrefShort = a.PrefShort;
    s.ReduceLays = a.ReduceLays;
    s.Intensity = a.Intensity;
    s.DiffStocks = a.DiffStocks;
    s.DiffPieces = a.DiffPieces;
    s.MaxPieces = a.MaxPieces;
    s.StockBundle = a.StockBundle;
    s.GapItIt = a.GapItIt;
    s.ReusLength = a.ReusLength;
    s.GapItEnd = a.GapItEnd;
    s.GapGripEnd = a.GapGripEnd;
    // The product is formed in 32 bits; the upper limit of 55555 keeps it at 55,555,000 or less.
    s.OptimTimeMs = static_cast<double>(a.OptimTime * 1000);
    // Percent to fraction: 25 becomes 0.25.
    s.ReusShare = static_cast<double>(static_cast<long double>(a.ReusAbility) * 0.01L);
    // With IterBase above 0, the default IterMult of 10 gives 0.02, the same factor as the reset.
    if (s.IterBase > 0)
        s.IterFactor = static_cast<double>(static_cast<long double>(a.IterMult) * 0.002L);
    else
        s.IterFactor = static_cast<double>(static_cast<long double>(a.IterMult) * 0.001L);
    // Bundles of 0 and 1 leave the factor alone; from 2 on, 0.02 becomes 0.1.
    if (a.StockBundle > 1) s.IterFactor = s.IterFactor * 5;
    s.LayByMark = a.LayByMark != 0;
    // Modes -1 and 0 show nothing, 1 shows progress, and 2 or more also lets Esc abort.
    s.ShowProgress = a.RunMsgMode > 0;
    s.EscAbort = a.RunMsgMode > 1;
    s.Target.Util = TakeTarget(t.RetUtilization);
    s.Target.Cost = TakeTarget(t.RetUsedCost);
    s.Target.Layouts = TakeTarget(t.RetLayouts);
    s.Target.Cuts = TakeTarget(t.RetCuts);
    s.Target.Stocks = TakeTarget(t.RetStocksUsed);
    s.Target.Parts = TakeTarget(t.RetPartsUsed);
    return true;
}

}  // namespace cqcut
