#include "engine/driver.h"

#include <algorithm>
#include <cmath>

#include "engine/clock.h"
#include "engine/history.h"
#include "engine/layout_numbering.h"
#include "engine/numerics.h"
#include "engine/run_preparation.h"
#include "engine/solution_stats.h"
#include "progress/window_layer.h"
#include "search/layout_search.h"

namespace cqcut {

namespace {

constexpr double NotRun = -5.55;  // LevelCrit of an entry not yet run at a level

// Sweep tables by SweepLevel 0..10: the screening pass's level and run
// limit, and the main pass's run limit.
constexpr std::array<std::int32_t, LevelMax + 1> ScreenLevel{0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5};
constexpr std::array<std::int32_t, LevelMax + 1> ScreenLimit{0, 0, 7, 9, 12, 14, 18, 20, 20, 22, 25};
constexpr std::array<std::int32_t, LevelMax + 1> MainLimit{3, 5, 1, 1, 2, 2, 2, 2, 3, 3, 3};

std::int32_t LevelIndex(std::int32_t level) { return std::clamp(level, 0, LevelMax); }

void InitRunTable(EngineState& s) {
    for (RunTableEntry& e : s.RunTable) {
        e.Mult = 0;
        e.BndPieces = 0;
        e.BndLength = 0;
        e.CritEst = 0.0;
        e.RestPieces = 25555;
        e.LevelCrit.fill(NotRun);
    }
}

// Candidate multipliers, by estimate (best first) or ascending k.
void BuildRunTable(EngineState& s) {
    const std::int32_t K = std::max(1, std::min({s.BoxCount, s.MaxBoxQty, s.MaxCntQty}));
    s.RunCount = 0;
    RunTableEntry& scratch = s.RunTable[0];
    for (std::int32_t k = K; k >= 1; --k) {
        scratch.Mult = k;
        scratch.BndPieces = 0;
        scratch.RestPieces = 0;
        scratch.BndLength = 0;
        for (std::int32_t g = 1; g <= s.BoxGrCount; ++g) {
            const std::int32_t q = s.BoxGrQty[g];
            scratch.BndPieces += q / k;
            scratch.RestPieces += q % k;
            scratch.BndLength += (q / k) * s.BoxGrLth[g];
        }
        if (!(scratch.BndLength > 0.5 * s.MinCntLth || k == 1)) continue;
        scratch.CritEst = CriterEst(s, k, scratch.BndPieces, scratch.RestPieces);
        std::int32_t p = 0;
        if (s.BundleMode == 1) {
            p = 1;
        } else {
            // Equal estimates go behind the existing entry (larger k first).
            for (std::int32_t i = 1; i <= RunTableMax; ++i) {
                if (scratch.CritEst > s.RunTable[i].CritEst) {
                    p = i;
                    break;
                }
            }
            if (p == 0) continue;
        }
        for (std::int32_t i = RunTableMax; i > p; --i) s.RunTable[i] = s.RunTable[i - 1];
        s.RunTable[p] = scratch;
        s.RunCount += 1;
    }
    s.RunCount = std::min(s.RunCount, RunTableMax);
}

bool StopNow(EngineState& s) {
    if (s.TargetHit) return true;
    if (s.BundleMode == 0) return true;
    if (s.ShowProgress && s.EscAbort && s.EscPressed) return true;
    if (s.OptimTimeMs > 0 && ClockMs() >= s.StartTime + s.OptimTimeMs) return true;
    return false;
}

// The run improved the best: rebuild the result tables in item terms.
void NewBest(EngineState& s) {
    s.BestCrit = s.CurSummary.Crit;
    ShowBest(s);
    ClearResults(s, false);
    AssembleResult(s);
    s.BndSummary.Layouts = 0;
    s.BndSummary.Cuts = 0;
    s.BndSummary.Patterns = 0;
    NumberResult(s);

    const std::int32_t lastParts = s.Result.LastParts;
    const std::int32_t lastLength = s.Result.LastLength;
    const std::int32_t lastWaste = s.Result.LastWaste;
    const std::int32_t lastCost = s.Result.LastCost;
    SolStats(s, s.Result, s.CntGr.data(), s.BoxGr.data(), true, true, s.BoxCount, s.CntCount, s.Result.LastStock,
             s.PartStock.data());

    const SolSummary& b = s.BndSummary;
    const SolSummary& c = s.CurSummary;
    const SolSummary& r = s.Result;
    const std::int64_t m = s.RunMult;
    auto count = [&](int i, bool cond) {
        if (cond) s.CheckCount[i] += 1;
    };
    count(30, r.LastParts != lastParts);
    count(31, r.LastLength != lastLength);
    count(32, r.LastWaste != lastWaste);
    count(33, r.LastCost != lastCost);
    count(34, r.MaxWaste < b.MaxWaste || r.MaxWaste < c.MaxWaste);
    count(35, b.StocksUsed * m + c.StocksUsed != r.StocksUsed);
    count(36, b.PartsPlaced * m + c.PartsPlaced != r.PartsPlaced);
    count(37, b.UsedLength * m + c.UsedLength != r.UsedLength);
    count(38, b.Waste * m + c.Waste != r.Waste);
    count(39, b.UsedCost * m + c.UsedCost != r.UsedCost);
    CheckReportRun(s);
}

// One run of the current entry: bundle phase and remainder phase.
void OneRun(EngineState& s) {
    s.RunPhase = 0;
    ClearBundle(s);
    const RunTableEntry& entry = s.RunTable[s.RunEntry];
    if (s.RunMult > 1 || s.ForcePhaseOne) {
        s.RunPhase = s.RunMult == 1 ? 1 : (entry.RestPieces == 0 ? 2 : 3);
        ClearCurrent(s, true, true);
        BundleQty(s);
        if (!PrepareRun(s)) return MultiProgress(s, 0);
        if (s.ErrorCode != 0) return;
        LayoutSearch(s, s.RunMult);
        s.ConstructTotal += s.IterCount;
        CheckReportRun(s);
        if (s.ErrorCode != 0) return;
        // A bundle that wastes half its length is not worth repeating.
        if (!(s.CurSummary.Util > 0.5 || s.RunMult <= 1)) return MultiProgress(s, 0);
        SaveBundle(s);
    }
    ClearCurrent(s, false, false);
    if (s.RunMult <= 1 && s.ForcePhaseOne) {
        RestoreFromBundle(s);
    } else if (static_cast<std::int64_t>(s.BndSummary.PartsPlaced) * s.RunMult < s.BoxCount &&
               static_cast<std::int64_t>(s.BndSummary.StocksUsed) * s.RunMult < s.CntCount) {
        s.RunPhase = s.RunMult == 1 ? 4 : 6;
        // With a bundle the per-group counts of its solution stay for the remainder.
        ClearCurrent(s, true, s.RunMult == 1);
        RestQty(s);
        if (!PrepareRun(s)) return MultiProgress(s, 0);
        if (s.ErrorCode != 0) return;
        LayoutSearch(s, 1);
        s.ConstructTotal += s.IterCount;
        CheckReportRun(s);
        if (s.ErrorCode != 0) return;
    } else {
        RestoreFromBundle(s);
    }
    s.TargetHit = HistoryCheck(s);
    s.RunTable[s.RunEntry].LevelCrit[LevelIndex(s.Level)] = s.CurSummary.Crit;
    if (s.CurSummary.Crit > s.BestCrit || s.TargetHit) {
        NewBest(s);
        if (s.ErrorCode != 0) return;
    }
    MultiProgress(s, 0);
}

// Screened entries, best first; ties keep their order, entries not run sink.
void SortRunOrder(EngineState& s) {
    const std::int32_t level = LevelIndex(s.Level);
    for (std::int32_t pass = 1; pass <= RunTableMax; ++pass) {
        for (std::int32_t i = 1; i < RunTableMax; ++i) {
            const double a = s.RunTable[s.RunOrder[i]].LevelCrit[level];
            const double b = s.RunTable[s.RunOrder[i + 1]].LevelCrit[level];
            if (b > a) std::swap(s.RunOrder[i], s.RunOrder[i + 1]);
        }
    }
}

// One pass over the positions of a level; false when the sweep must stop.
bool RunPass(EngineState& s, bool screeningPass, bool afterScreening) {
    const std::int32_t sweep = LevelIndex(s.SweepLevel);
    if (s.BundleMode == 0) {
        s.Level = s.Intensity;
        s.RunLimit = 1;
    } else if (s.BundleMode == 1) {
        s.Level = s.Intensity;
        s.RunLimit = s.RunCount;
    } else if (screeningPass) {
        s.Level = ScreenLevel[sweep];
        s.RunLimit = ScreenLimit[sweep];
    } else {
        s.Level = s.SweepLevel;
        s.RunLimit = MainLimit[sweep];
    }
    s.RunLimit = std::min(s.RunLimit, s.RunCount);
    for (s.RunPos = 1; s.RunPos <= s.RunLimit; ++s.RunPos) {
        s.RunEntry = afterScreening ? s.RunOrder[s.RunPos] : s.RunPos;
        if (s.RunEntry < 1 || s.RunEntry > RunTableMax) continue;
        if (s.BundleMode > 0) s.RunMult = s.RunTable[s.RunEntry].Mult;
        if (s.RunMult >= 1 && s.RunTable[s.RunEntry].LevelCrit[LevelIndex(s.Level)] < 0) OneRun(s);
        if (s.ErrorCode != 0) return false;
        if (StopNow(s)) return false;
    }
    return true;
}

}  // namespace

double CriterEst(const EngineState& s, std::int32_t k, std::int32_t bundlePieces, std::int32_t restPieces) {
    if (bundlePieces == 0) return 0.0;
    double e = 1.01;
    if (k != 1) {
        const double f = s.BoxGrCount / 10.0;
        const double avgBox = s.AvgBoxLth > 0 ? static_cast<double>(s.AvgBoxLth) : 1.0;
        const double g = static_cast<double>(RoundEven(120.0 * (s.AvgCntLth / avgBox / 4.0) * f));
        const double h = std::min(200.0, std::max(30.0, g));
        const double w = std::min(5.0, std::max(0.2, f));
        const double L = std::log(bundlePieces / h);
        e = L >= 0 ? 1.0 - 0.002 * L : 1.0 + 0.006 * L * w;
    }
    if (restPieces <= 0) e = 1.0 - (1.0 - e) * 0.5;
    return e;
}

void ClearBundle(EngineState& s) {
    s.BndSummary = SolSummary{};
    s.BndPieceCount = 0;
    s.BndEntryCount = 0;
    s.BndPieceGr.fill(0);
    s.BndPieceEntry.fill(0);
    s.BndEntryGr.fill(0);
    s.BndEntryLay.fill(0);
    s.BndEntrySig.fill(Signature{});
}

void ClearCurrent(EngineState& s, bool lists, bool counts) {
    s.CurSummary = SolSummary{};
    s.PieceCount = 0;
    s.EntryCount = 0;
    if (lists) {
        s.PieceGr.fill(0);
        s.PieceEntry.fill(0);
        s.EntryGr.fill(0);
        s.EntryLay.fill(0);
        s.EntrySig.fill(Signature{});
        s.BoxMrkRun.fill(0);
        s.SubBoxQty.fill(0);
        s.SubCntQty.fill(0);
        s.CntGrUse.fill(0);
        // The search's per-piece and per-entry working tables.
        s.EntryIdx.fill(0);
        s.EntryIdxInit.fill(0);
        s.EntryByGr.fill(0);
        s.PartOrder.fill(0);
        s.PartBlock.fill(0);
        s.StockBlock.fill(0);
        s.BestPieceEntry.fill(0);
        s.BestEntryIdx.fill(0);
        s.WorkParts.fill(0);
        s.StockState.fill(0);
        s.StockPartCnt.fill(0);
        s.StockRest.fill(0);
    }
    if (counts) {
        s.BndBoxQty.fill(0);
        s.BndCntQty.fill(0);
    }
}

void SaveBundle(EngineState& s) {
    s.BndSummary = s.CurSummary;
    s.BndPieceCount = s.PieceCount;
    s.BndEntryCount = s.EntryCount;
    s.BndPieceGr = s.PieceGr;
    s.BndPieceEntry = s.PieceEntry;
    s.BndEntryGr = s.EntryGr;
    s.BndEntryLay = s.EntryLay;
    s.BndEntrySig = s.EntrySig;
}

void RestoreFromBundle(EngineState& s) {
    if (s.RunPhase > 3) return;
    s.CurSummary.Crit = s.BndSummary.Crit;
    s.CurSummary.LastStock = s.BndSummary.LastStock;
    s.CurSummary.Layouts = s.BndSummary.Layouts;
    s.CurSummary.Cuts = s.BndSummary.Cuts;
    s.CurSummary.LastParts = s.BndSummary.LastParts;
    s.CurSummary.LastLength = s.BndSummary.LastLength;
    s.CurSummary.LastWaste = s.BndSummary.LastWaste;
    s.CurSummary.LastCost = s.BndSummary.LastCost;
}

void BundleQty(EngineState& s) {
    const std::int32_t m = std::max(1, s.RunMult);
    for (std::int32_t g = 0; g < CntGrSlots; ++g) s.SubCntQty[g] = static_cast<std::int16_t>(s.CntGrQty[g] / m);
    for (std::int32_t g = 0; g < BoxGrSlots; ++g) s.SubBoxQty[g] = static_cast<std::int16_t>(s.BoxGrQty[g] / m);
    if (s.LayByMark && !s.BundleRuns) s.BoxMrkRun = s.BoxMrk;
}

void RestQty(EngineState& s) {
    for (std::int32_t g = 0; g < CntGrSlots; ++g)
        s.SubCntQty[g] = static_cast<std::int16_t>(s.CntGrQty[g] - s.BndCntQty[g] * s.RunMult);
    for (std::int32_t g = 0; g < BoxGrSlots; ++g)
        s.SubBoxQty[g] = static_cast<std::int16_t>(s.BoxGrQty[g] - s.BndBoxQty[g] * s.RunMult);
    if (s.LayByMark && !s.BundleRuns) s.BoxMrkRun = s.BoxMrk;
}

void RunOptimizer(EngineState& s) {
    s.StartTime = ClockMs();
    s.ConstructTotal = 0;
    MarkWeights(s);
    if (s.ErrorCode != 0) return;
    if (s.StockBundle > 1) {
        s.BundleMode = 0;
        s.BundleFixed = s.StockBundle;
    }
    s.RunMult = 1;
    s.RunCount = 1;
    InitRunTable(s);
    if (!s.BundleRuns)
        s.BundleMode = 0;
    else if (s.BundleMode == 0)
        s.RunMult = s.BundleFixed;
    else
        BuildRunTable(s);
    s.BestCrit = 0.0;
    s.TargetHit = false;
    if (s.RunCount <= 0) return;

    for (s.SweepLevel = s.BundleMode == 2 ? 0 : s.Intensity; s.SweepLevel <= s.Intensity; ++s.SweepLevel) {
        for (std::int32_t i = 0; i <= RunTableMax; ++i) s.RunOrder[i] = i;
        s.Screening = (s.BundleMode == 2 && s.SweepLevel > s.SweepStart) ? 1 : 0;
        bool goOn = true;
        const bool screened = s.Screening == 1;
        if (screened) {
            goOn = RunPass(s, true, false);
            if (s.ErrorCode != 0) return;
            if (goOn) SortRunOrder(s);
        }
        if (goOn) {
            s.Screening = 0;
            goOn = RunPass(s, false, screened);
            if (s.ErrorCode != 0) return;
        }
        MultiProgress(s, 1);
        if (!goOn) {
            s.Screening = 0;
            break;
        }
    }
}

}  // namespace cqcut
