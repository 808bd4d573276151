/*
 * Checks how finished runs are entered in a list of the ten best and compared with a target, and
 * how check counters become an error code. HistoryCheck combines the bundle summary, taken RunMult
 * times, with the remainder summary, adds the last stock where it is not yet counted, and returns
 * whether a newly entered run equals the target. The tests fill the state by hand with SetRun and
 * SetTargetOfRun, call HistoryReset first where a clean list matters, and read the entries from
 * slot 1 on. CheckReportRun is tested by capturing what it writes to stderr.
 */
#include "engine/history.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace cqcut {
namespace {

// A remainder solution on top of a bundle of multiplier 2:
// stocks 3 * 2 + 2 = 8, parts 10 * 2 + 5 = 25, cost 300 * 2 + 250 = 850,
// length 3000 * 2 + 2000 = 8000, waste 200 * 2 + 400 = 800 (util 0.9).
void SetRun(EngineState& s, double crit) {
    s.RunMult = 2;
    s.BndSummary.StocksUsed = 3;
    s.BndSummary.PartsPlaced = 10;
    s.BndSummary.UsedCost = 300;
    s.BndSummary.UsedLength = 3000;
    s.BndSummary.Waste = 200;
    s.CurSummary.Crit = crit;
    s.CurSummary.StocksUsed = 2;
    s.CurSummary.PartsPlaced = 5;
    s.CurSummary.UsedCost = 250;
    s.CurSummary.UsedLength = 2000;
    s.CurSummary.Waste = 400;
    // Layouts and cuts enter the history as they stand here, 4 and 12, and are not multiplied by
    // RunMult.
    s.CurSummary.Layouts = 4;
    s.CurSummary.Cuts = 12;
    s.CurSummary.LastStock = 3;  // apart from the totals: one more stock, 2 more parts
    s.CurSummary.LastParts = 2;
}

// Sets the target that the run of SetRun matches. Util is 1 - 800 / 8000 = 0.9 in units of 1e-5,
// stocks are 8 + 1 and parts 25 + 2 with the last stock added, while the cost stays 850 without
// it.
void SetTargetOfRun(EngineState& s) {
    s.Target.Util = 90000;
    s.Target.Stocks = 9;
    s.Target.Parts = 27;
    s.Target.Cost = 850;
    s.Target.Layouts = 4;
    s.Target.Cuts = 12;
}

TEST(HistoryCheck, EntryFiguresAndTargetHit) {
    EngineState s;
    HistoryReset(s);
    SetRun(s, 0.876543);
    SetTargetOfRun(s);
    EXPECT_TRUE(HistoryCheck(s));
    EXPECT_EQ(s.HistCount, 1);
    const HistoryEntry& h = s.History[1];
    EXPECT_EQ(h.CritE5, 87654);
    EXPECT_EQ(h.UtilE5, 90000);
    EXPECT_EQ(h.Stocks, 9);
    EXPECT_EQ(h.Parts, 27);
    EXPECT_EQ(h.Cost, 850);
    EXPECT_EQ(h.Layouts, 4);
    EXPECT_EQ(h.Cuts, 12);
}

TEST(HistoryCheck, TargetMustMatchExactly) {
    struct Case {
        const char* name;
        std::int32_t lastInTotals;
        void (*change)(TargetRecord&);
    };
    const Case cases[] = {
        {"AllZero", 0, [](TargetRecord& t) { t = TargetRecord{}; }},
        {"UtilOff", 0, [](TargetRecord& t) { t.Util += 1; }},
        {"CutsOff", 0, [](TargetRecord& t) { t.Cuts -= 1; }},
        // With the last stock in the totals it is not added again.
        {"LastInTotals", 1, [](TargetRecord&) {}},
    };
    for (const Case& c : cases) {
        EngineState s;
        HistoryReset(s);
        SetRun(s, 0.9);
        SetTargetOfRun(s);
        // With the flag at 1 the entry has 8 stocks and 25 parts, which misses the target's 9 and
        // 27.
        s.LastInTotals = c.lastInTotals;
        c.change(s.Target);
        EXPECT_FALSE(HistoryCheck(s)) << c.name;
        EXPECT_EQ(s.HistCount, 1) << c.name;  // entered all the same
    }
}

TEST(HistoryCheck, DuplicateFiguresAreNotEnteredAgain) {
    EngineState s;
    HistoryReset(s);
    SetRun(s, 0.8);
    EXPECT_FALSE(HistoryCheck(s));
    ASSERT_EQ(s.HistCount, 1);
    // The same figures with a better criterion: a duplicate, and it cannot
    // hit a target that now matches.
    SetTargetOfRun(s);
    // The criterion is not one of the compared figures, so a better value neither makes a new
    // entry nor updates the old one, which stays at 80000.
    s.CurSummary.Crit = 0.85;
    EXPECT_FALSE(HistoryCheck(s));
    EXPECT_EQ(s.HistCount, 1);
    EXPECT_EQ(s.History[1].CritE5, 80000);
    EXPECT_EQ(s.History[2].CritE5, 0);
    // One figure different: a new entry, in the first free slot.
    s.CurSummary.Cuts = 13;
    // The target has to follow the changed figure, or the new entry would miss it by one cut.
    s.Target.Cuts = 13;
    EXPECT_TRUE(HistoryCheck(s));
    EXPECT_EQ(s.HistCount, 2);
    EXPECT_EQ(s.History[2].CritE5, 85000);
}

TEST(HistoryCheck, FullHistoryKeepsTheTenBest) {
    EngineState s;
    HistoryReset(s);
    for (int i = 0; i < 10; ++i) {
        SetRun(s, 0.5 + 0.01 * i);
        // Without this the ten runs would have equal figures, and all but the first would be
        // dropped as duplicates.
        s.CurSummary.Cuts = 100 + i;  // distinct figures
        HistoryCheck(s);
    }
    ASSERT_EQ(s.HistCount, 10);
    EXPECT_EQ(s.History[1].CritE5, 50000);

    // Not above the weakest kept one: ignored, even when it matches targets.
    SetRun(s, 0.5);
    SetTargetOfRun(s);
    EXPECT_FALSE(HistoryCheck(s));
    EXPECT_EQ(s.History[1].CritE5, 50000);
    EXPECT_EQ(s.History[1].Cuts, 100);

    // Above it: replaces the weakest, and the count stays 10.
    s.CurSummary.Crit = 0.505;
    EXPECT_TRUE(HistoryCheck(s));
    EXPECT_EQ(s.HistCount, 10);
    EXPECT_EQ(s.History[1].CritE5, 50500);
    EXPECT_EQ(s.History[1].Cuts, 12);

    // Still the weakest, slot 1 goes again; then slot 2 (0.51) is next.
    s.CurSummary.Crit = 0.9;
    // The list is not kept sorted; a new run takes the slot of the weakest. Slot 1 holds 0.505 and
    // goes before slot 2 with 0.51. Both calls return false because the target still asks for 12
    // cuts.
    s.CurSummary.Cuts = 55;
    EXPECT_FALSE(HistoryCheck(s));
    EXPECT_EQ(s.History[1].CritE5, 90000);
    s.CurSummary.Cuts = 56;
    EXPECT_FALSE(HistoryCheck(s));
    EXPECT_EQ(s.History[2].CritE5, 90000);
    EXPECT_EQ(s.History[2].Cuts, 56);
}

TEST(HistoryCheck, ZeroUsedLengthGivesZeroUtil) {
    EngineState s;
    HistoryReset(s);
    s.CurSummary.Crit = 0.1;
    s.CurSummary.LastStock = 1;
    s.CurSummary.LastParts = 3;
    // With no used length there is nothing to divide the waste by, so the utilization is entered
    // as 0. The last stock and its 3 parts still count.
    EXPECT_FALSE(HistoryCheck(s));
    EXPECT_EQ(s.History[1].UtilE5, 0);
    EXPECT_EQ(s.History[1].Stocks, 1);
    EXPECT_EQ(s.History[1].Parts, 3);
}

TEST(HistoryReset, ClearsEntriesTargetAndCount) {
    EngineState s;
    SetRun(s, 0.7);
    HistoryCheck(s);
    // Slot 0 holds no run, but the reset has to clear it as well, and the loop below includes it.
    s.History[0].Cost = 5;
    s.Target.Cuts = 4;
    HistoryReset(s);
    EXPECT_EQ(s.HistCount, 0);
    EXPECT_EQ(s.Target.Cuts, 0);
    for (const HistoryEntry& h : s.History) {
        EXPECT_EQ(h.CritE5, 0);
        EXPECT_EQ(h.Cost, 0);
    }
}

// ------------------------------------------------------------ CheckReportRun

struct ReportCase {
    // The expected error code is 100 plus the lowest counter that counted, so counters 14 and 30
    // give 114. The check sum adds each such counter number once, 14 + 30 = 44, however often it
    // counted. With checkReport 0 the sum is still formed, but there is no code and no box.
    const char* name;
    std::vector<std::pair<int, int>> counters;  // counter, value
    std::int32_t checkReport;
    std::int32_t errorCode;
    std::int32_t checkSum;
    int boxes;  // message boxes shown
};

void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

const ReportCase kReportCases[] = {
    {"LowestCounterWins", {{30, 1}, {14, 1}}, 1, 114, 44, 2},
    {"CountedTwiceReportedOnce", {{30, 2}}, 1, 130, 30, 1},
    {"EdgesOfTheRange", {{50, 1}, {1, 3}}, 1, 101, 51, 2},
    {"NothingCounted", {}, 1, 0, 0, 0},
    {"ReportingOff", {{14, 1}}, 0, 0, 14, 0},
};

class CheckReportRunCases : public testing::TestWithParam<ReportCase> {};

// The search resumes one character after each match, so overlapping occurrences would be counted
// too.
int CountOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST_P(CheckReportRunCases, Codes) {
    const ReportCase& c = GetParam();
    EngineState s;
    s.ShowErrors = true;
    s.CheckReport = c.checkReport;
    for (const auto& [i, v] : c.counters) s.CheckCount[i] = v;
    testing::internal::CaptureStderr();
    CheckReportRun(s);
    const std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_EQ(s.ErrorCode, c.errorCode);
    EXPECT_EQ(s.CheckSum, c.checkSum);
    EXPECT_EQ(CountOf(shown, "Calc.Check (#"), c.boxes) << shown;
    if (c.errorCode != 0) {
        // The closing bracket is part of the text, so a code cannot match as the beginning of a
        // longer number.
        EXPECT_EQ(CountOf(shown, "CqD: Calc.Check (#" + std::to_string(c.errorCode) + ")."), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CheckReportRunCases, testing::ValuesIn(kReportCases),
                         [](const testing::TestParamInfo<ReportCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace cqcut
