#include "scan/scan.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <string>

#include "engine/clock.h"
#include "engine/numerics.h"
#include "engine/run_preparation.h"
#include "interface/diagnostics.h"
#include "interface/errors.h"
#include "progress/window_layer.h"

namespace cqcut {

namespace {

constexpr std::int32_t RankSlots = 1003;  // positions 1..1002

struct Ranking {
    std::array<std::int32_t, RankSlots> Crit{};
    std::array<std::int32_t, RankSlots> Size{};
    std::array<std::int32_t, RankSlots> Cost{};
};

std::string ShortestText(double v) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

std::string SecondsText(double ms) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f sec", ms / 1000.0);
    return buf;
}

struct ScanRun {
    EngineState& s;
    const CallArgs& call;
    const ScanArrays& arrays;
    const ResultArgs& results;
    const ItemResults& items;
    std::int32_t solveMsgs = 0;
    std::int32_t intensity = 0;
    double startTime = 0.0;
    bool window = false;
    Ranking rank{};

    // Candidate (size, cost) becomes stock group 1, with as many stocks as
    // the parts can need (at most the item capacity), and is solved.
    bool Solve(std::int32_t size, std::int32_t cost) {
        // The part arrays passed their checks before the first candidate.
        std::int32_t need = StockNeed(arrays.PartGrLth, arrays.PartGrQty, arrays.PartGrQty[0], 1.4,
                                      call.Settings.GapGripEnd, call.Settings.GapItEnd, call.Settings.GapItIt, size);
        need = std::clamp(need, 0, CntMax);
        arrays.StockGrLth[1] = size;
        arrays.StockGrCst[1] = cost;
        arrays.StockGrQty[1] = static_cast<std::int16_t>(need);

        CallArgs solve = call;
        solve.ErrorMsgs = &solveMsgs;
        solve.Settings.RunMsgMode = -1;
        solve.Settings.Intensity = intensity;
        const GroupedArrays g{arrays.StockGrLth, arrays.StockGrCst, arrays.StockGrQty, arrays.PartGrLth,
                              arrays.PartGrMrkID, arrays.PartGrQty, arrays.StockGrNo, arrays.PartGrNo};
        PackGrouped(s, solve, g, results, items);
        return s.ErrorCode == 0;
    }

    // Places the result of the candidate now in stock group 1.
    void Rank(std::int32_t p, std::int32_t K) {
        const std::int32_t crit = results.RetCriterion ? *results.RetCriterion : RoundEven32(s.Result.Crit * 1e5);
        const std::int32_t size = arrays.StockGrLth[1];
        const std::int32_t cost = arrays.StockGrCst[1];
        std::int32_t b = std::min(p, K + 1);
        // With a preference for short stocks a later, shorter candidate wins ties.
        auto weaker = [&](std::int32_t i) {
            return call.Settings.PrefShort < 0 ? rank.Crit[i] <= crit : rank.Crit[i] < crit;
        };
        while (b > 1 && weaker(b - 1)) --b;
        if (b > K || b >= RankSlots - 1) return;
        for (std::int32_t i = std::min(p, K) - 1; i >= b; --i) {
            rank.Crit[i + 1] = rank.Crit[i];
            rank.Size[i + 1] = rank.Size[i];
            rank.Cost[i + 1] = rank.Cost[i];
        }
        rank.Crit[b] = crit;
        rank.Size[b] = size;
        rank.Cost[b] = cost;
    }

    void Update(std::int32_t p, std::int32_t count, std::int32_t pass, std::int32_t levels) {
        if (!window) return;
        const double share = static_cast<double>(p) / count;
        const int multi = static_cast<int>(RoundEven(100.0 * (share + pass) / levels));
        const int pack = static_cast<int>(RoundEven(100.0 * share));
        UpdateScanWindow(multi, pack, ShortestText(rank.Crit[1] / 1000.0), SecondsText(ClockMs() - startTime));
    }
};

}  // namespace

void ScanGrouped(EngineState& s, const CallArgs& c, const ScanArrays& a, const ResultArgs& r,
                 const ItemResults& items) {
    if (c.ErrorNumb == nullptr) return;
    const std::int32_t errorMsgs = c.ErrorMsgs ? *c.ErrorMsgs : 0;
    s.ShowErrors = errorMsgs != 0;
    if (errorMsgs > 1)
        ShowInputDump(c,
                      GroupedArrays{a.StockGrLth, a.StockGrCst, a.StockGrQty, a.PartGrLth, a.PartGrMrkID, a.PartGrQty,
                                    a.StockGrNo, a.PartGrNo},
                      StockDump::ScanRange);
    s.ErrorCode = 0;
    ClearScanEsc();

    ScanRun run{s, c, a, r, items};
    run.startTime = ClockMs();
    run.solveMsgs = std::min(errorMsgs, 1);

    // The range lies in elements 1..4 of the stock arrays, which always have
    // their full capacity (elements 0..CntGrMax + 1), so no count is needed
    // to read them: element 0 of the three is not read, and of StockGrQty
    // only element 4 is. A caller may pass any element 0 and a zeroed
    // StockGrQty, or the arrays a grouped call left behind.
    if (a.StockGrLth == nullptr || a.StockGrCst == nullptr || a.StockGrQty == nullptr) {
        ReportScanError(s, 51, ErrorText::SizeRange, false);
        *c.ErrorNumb = s.ErrorCode;
        return;
    }
    // Take the ranges out and leave the arrays in the form of one stock group.
    const std::int64_t sizeMax = a.StockGrLth[1], sizeStep = a.StockGrLth[2], sizeMin = a.StockGrLth[3];
    const std::int64_t costMax = a.StockGrCst[1], costStep = a.StockGrCst[2], costMin = a.StockGrCst[3];
    // Element 4 (the stock transfer-check value and its neighbours) moves to element 2.
    a.StockGrLth[2] = a.StockGrLth[4];
    a.StockGrCst[2] = a.StockGrCst[4];
    a.StockGrQty[2] = a.StockGrQty[4];
    for (int i = 3; i <= 4; ++i) {
        a.StockGrLth[i] = 0;
        a.StockGrCst[i] = 0;
        a.StockGrQty[i] = 0;
    }
    a.StockGrLth[0] = 1;
    a.StockGrCst[0] = 1;
    a.StockGrQty[0] = 1;

    // All range checks are made; the first code wins. A step of 0 or below
    // is refused before any division.
    std::int64_t steps = 0;
    const bool sizeStepOk = sizeStep > 0;
    if (sizeStepOk) steps = (sizeMax - sizeMin) / sizeStep;
    if (!sizeStepOk || steps < 1 || steps > 1000) ReportScanError(s, 51, ErrorText::SizeRange, false);
    if (costMax + costStep + costMin > 0) {
        if (costMax == 0 || costStep == 0 || costMin == 0)
            ReportScanError(s, 52, ErrorText::CostRange, false);
        else if (costStep + costMin > costMax)
            ReportScanError(s, 52, ErrorText::CostRange, false);
    }
    if (costMax != 0 && costStep != 0 && costMin != 0 && sizeStepOk) {
        const std::int64_t cs = (costMax - costMin) / costStep;
        if (cs != 0 && cs != steps) ReportScanError(s, 53, ErrorText::RangeMismatch, false);
    }
    if (s.ErrorCode != 0) {
        *c.ErrorNumb = s.ErrorCode;
        return;
    }
    // Nothing is computed from the parts and the settings before they have
    // passed the checks that every solve would make of them.
    const GroupedArrays parts{nullptr, nullptr, nullptr, a.PartGrLth, a.PartGrMrkID, a.PartGrQty, nullptr, nullptr};
    if (!SettingsInRange(c.Settings)) {
        ReportScanError(s, 25, ErrorText::Settings, false);
    } else if (const std::int32_t code = PartGroupArraysCode(parts); code != 0) {
        static constexpr const char* texts[] = {ErrorText::PartIndexRange, ErrorText::PartIndexDiff,
                                                ErrorText::PartLengthData, ErrorText::PartMarkData,
                                                ErrorText::PartQtyData};
        ReportScanError(s, code, texts[code / 2 - 1], false);
    }
    if (s.ErrorCode != 0) {
        *c.ErrorNumb = s.ErrorCode;
        return;
    }

    const std::int32_t N = static_cast<std::int32_t>(steps) + 1;
    const std::int32_t top = c.Settings.Intensity;
    std::int32_t start = top - (N > 16) - (N > 51) - (N > 151) - (N > 501);
    const std::int32_t levels = top - start + 1;
    run.window = c.Settings.RunMsgMode > 0;
    if (run.window) ShowScanWindow(c.Settings.RunMsgMode > 1);

    run.intensity = std::max(start, 0);
    std::int32_t K = std::max(3, N / 3);
    std::int32_t pass = 0;
    bool failed = false;

    for (std::int32_t p = 1; p <= N; ++p) {
        run.Update(p, N, pass, levels);
        const std::int64_t size = sizeMax - (p - 1) * sizeStep;
        const std::int64_t cost = costMax - (p - 1) * costStep;
        if (!run.Solve(static_cast<std::int32_t>(size), static_cast<std::int32_t>(cost))) {
            failed = true;
            break;
        }
        run.Rank(p, K);
        if (!(size >= sizeMin + sizeStep) || ScanEscPressed()) break;
    }

    while (!failed && start < top && !ScanEscPressed()) {
        pass += 1;
        start += 1;
        run.intensity = std::max(start, 0);
        const std::int32_t M = K;
        K = std::max(3, M / 3);
        for (std::int32_t p = 1; p <= M && p < RankSlots; ++p) {
            if (ScanEscPressed()) break;
            if (run.rank.Size[p] == 0) continue;  // a position no candidate reached
            run.Update(p, M, pass, levels);
            if (!run.Solve(run.rank.Size[p], run.rank.Cost[p])) {
                failed = true;
                break;
            }
            run.Rank(p, K);
        }
    }

    if (!failed) run.Solve(run.rank.Size[1], run.rank.Cost[1]);
    if (run.window) HideScanWindow();
    if (s.ErrorCode != 0) *c.ErrorNumb = s.ErrorCode;
}

}  // namespace cqcut
