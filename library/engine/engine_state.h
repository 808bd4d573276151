// The engine's one state record. Every routine of the engine takes it
// explicitly (EngineState& s); the exported calls use the calling thread's
// instance returned by Engine(). Tables are indexed from 1; slot 0 and the
// slot behind the capacity are spare.
#pragma once

#include <array>
#include <cstdint>

namespace cqcut {

// Capacities.
inline constexpr int BoxMax = 100;    // part items
// The slot tables, the signature weights and the int16_t indexes all rest on this capacity.
// Raising it means checking that item numbers still fit int16_t and that layout numbers stay below
// the 25555 start limit used when layouts are ordered.
inline constexpr int CntMax = 100;    // stock items
inline constexpr int BoxGrMax = 20;   // part groups
inline constexpr int CntGrMax = 10;   // stock groups
// Indexing with [] does no range check, so a valid index ends at ItemSlots - 1 = 101. A loop that
// runs one past a full list of 100 still lands in a spare slot.
inline constexpr int ItemSlots = BoxMax + 2;     // 0..101
inline constexpr int BoxGrSlots = BoxGrMax + 2;  // 0..21
inline constexpr int CntGrSlots = CntGrMax + 2;  // 0..11
inline constexpr int RunTableMax = 77;           // entries 1..77, 0 scratch
inline constexpr int HistoryMax = 10;            // entries 1..10, 0 scratch
// The counter number is part of the reported error code: counter 11 comes out as code 111.
// Renumbering a counter therefore changes the code that is reported.
inline constexpr int CheckMax = 50;              // consistency counters 1..50
inline constexpr int LevelMax = 10;              // intensity levels 0..10
// The value lies below the 32-bit maximum of 2147483647, which leaves room for about 147 million
// on top of it before a std::int32_t sum overflows.
inline constexpr std::int32_t LengthLimit = 2000000000;
inline constexpr std::int32_t NeverFilled = 2000000000;  // StockRest of an unvisited entry
inline constexpr std::int32_t OrdersCap = 25555;

// The slots lie inside EngineState itself, without a heap block of their own. Assigning one table
// to another copies every slot, the spare ones included; NumberResult relies on this when it sets
// StockPat from StockLay.
template <typename T>
using ItemTable = std::array<T, ItemSlots>;
template <typename T>
using BoxGrTable = std::array<T, BoxGrSlots>;
template <typename T>
using CntGrTable = std::array<T, CntGrSlots>;

// Summary of one solution.
struct SolSummary {
    // HistoryCheck ranks solutions by this value, higher being better, after scaling it by 100000
    // and rounding. Differences that vanish in that rounding do not count as an improvement.
    double Crit = 0.0;
    double Util = 0.0;
    // Position of the last stock in the stock list, 0 when there is none. OrderStocks rewrites it
    // when it moves stocks, so it must travel together with the lists it points into.
    std::int32_t LastStock = 0;
    // Counts layouts that are told apart by the parts' marks as well, so it equals Layouts when
    // LayByMark is set.
    std::int32_t Patterns = 0;
    std::int32_t Layouts = 0;
    // Counted per layout, not per stock: a layout with 4 parts that is used on 10 stocks adds 4,
    // and the last stock adds nothing.
    std::int32_t Cuts = 0;
    std::int32_t PartsPlaced = 0;
    // Contains the waste. A used length of 1000 with a waste of 50 gives a utilization of (1000 -
    // 50) / 1000 = 0.95.
    std::int32_t UsedLength = 0;
    std::int32_t Waste = 0;
    std::int32_t UsedCost = 0;
    std::int32_t ReusLen = 0;
    // Kept apart from PartsPlaced because, with LastInTotals at 0, HistoryCheck has to add these
    // parts itself.
    std::int32_t LastParts = 0;
    std::int32_t LastLength = 0;
    std::int32_t LastWaste = 0;
    std::int32_t StocksUsed = 0;
    std::int32_t MaxWaste = 0;
    std::int32_t LastCost = 0;
};

// Signature of the parts on one stock (layout identity).
struct Signature {
    // Both sums are independent of the order of the parts on the stock. The second one adds roots
    // of the same weights, so two different sets of parts must agree in two unlike sums before
    // they are taken for the same layout. The mark sums repeat this for the marks and stay 0 when
    // marks are not counted.
    std::int32_t WgtSum = 0;
    std::int32_t RootSum = 0;
    std::int32_t MrkSum = 0;
    std::int32_t MrkRootSum = 0;
};

struct RunTableEntry {
    std::int32_t Mult = 0;
    std::int32_t BndPieces = 0;
    std::int32_t RestPieces = 25555;
    std::int32_t BndLength = 0;
    double CritEst = 0.0;
    // One slot for each intensity level, 0 to LevelMax, which makes 11 slots and lets the level
    // serve directly as the index.
    std::array<double, LevelMax + 1> LevelCrit{};
};

// Ratios are held as integers scaled by 100000, so 0.98765 becomes 98765. That allows exact
// equality tests between solutions, which would be unreliable on doubles.
struct HistoryEntry {
    std::int32_t CritE5 = 0;
    std::int32_t UtilE5 = 0;
    std::int32_t Parts = 0;
    std::int32_t Stocks = 0;
    std::int32_t Cost = 0;
    std::int32_t Layouts = 0;
    std::int32_t Cuts = 0;
};

// Has the fields of HistoryEntry except the criterion, and Util uses the same scale as UtilE5. A
// target counts as hit only when all six figures are equal.
struct TargetRecord {
    std::int32_t Util = 0;
    std::int32_t Parts = 0;
    std::int32_t Stocks = 0;
    std::int32_t Cost = 0;
    std::int32_t Layouts = 0;
    std::int32_t Cuts = 0;
};

// The best construction of one layout search.
struct SearchBestRecord {
    // The nine Sol fields mirror those of the same name in EngineState, so a total added there
    // needs its counterpart here if it is to be kept with the best construction.
    double Crit = 0.0;
    double UtilRatio = 0.0;
    std::int32_t LastStock = 0;
    std::int32_t SolParts = 0;
    std::int32_t SolUsed = 0;
    std::int32_t SolWaste = 0;
    std::int32_t SolCost = 0;
    std::int32_t SolReus = 0;
    std::int32_t SolLastParts = 0;
    std::int32_t SolLastUsed = 0;
    std::int32_t SolLastWaste = 0;
    std::int32_t SolStocks = 0;
};

// Set of strategy numbers -4..107; bit s + 4 stands for strategy s.
struct StrategySet {
    // Seven words of 16 bits give the 112 places needed. Strategy -4 is bit 0 of word 0, strategy
    // 20 has b = 24 and is bit 8 of word 1, and strategy 107 is bit 15 of word 6.
    std::array<std::uint16_t, 7> Words{};
    void Clear() { Words.fill(0); }
    void Add(int s) {
        const int b = s + 4;
        // A number outside -4..107 is ignored without notice. The cast is needed because the OR is
        // computed in a wider type than the 16-bit word.
        if (b >= 0 && b < 112) Words[b / 16] = static_cast<std::uint16_t>(Words[b / 16] | (1u << (b % 16)));
    }
    bool Has(int s) const {
        // The range test comes first, so an unknown strategy number reads as absent instead of
        // indexing behind the words.
        const int b = s + 4;
        return b >= 0 && b < 112 && ((Words[b / 16] >> (b % 16)) & 1u) != 0;
    }
};

// Each member has a default, so a fresh instance is complete without a setup call, but several
// defaults are not zero. Clearing the record bytewise would lose them; assign from a
// default-constructed value instead.
struct EngineState {
    // ---- 1. Settings as the engine holds them ----
    bool ShowErrors = false;
    bool BundleRuns = true;
    bool ForcePhaseOne = false;
    bool CostOptim = false;
    bool CostActive = false;
    bool CostByUse = false;
    bool CostVariants = true;
    bool ShowProgress = false;
    bool EscAbort = false;
    bool WaitShown = false;
    bool IgnoreLast = true;
    // Makes marks part of the layout identity in the final numbering. SortPartStocks then
    // exchanges stocks only between parts whose marks agree too.
    bool LayByMark = false;
    // MarkWeights switches this off when the task has no parts, no part groups or no positive
    // mark, so its value can change after the settings were read.
    bool MarkLayouts = false;
    bool MarkGroupsForced = false;
    bool GroupByMark = false;
    // OrderLayouts adds this to the length of each part when it works out what remains of a stock.
    std::int32_t GapItIt = 0;
    std::int32_t GapItEnd = 0;
    std::int32_t EndGap = 0;
    std::int32_t GapGripEnd = 0;
    std::int32_t GripGap = 0;
    std::int32_t MaxPieces = 0;
    std::int32_t DiffPieces = 0;
    std::int32_t DiffStocks = 0;
    std::int32_t PrefShort = 0;
    std::int32_t ReduceLays = 0;
    std::int32_t ReduceLaysEff = 0;
    std::int32_t StockBundle = 0;
    std::int32_t BundleMode = 2;
    std::int32_t BundleFixed = 10;
    std::int32_t SweepStart = 1;
    std::int32_t Intensity = 3;
    double IterFactor = 0.02;
    std::int32_t IterBase = 2;
    std::int32_t ReusLength = 0;
    double ReusShare = 0.0;
    double OptimTimeMs = 0.0;
    // At 0 the run totals leave out the last stock, and HistoryCheck adds it back before comparing
    // solutions.
    std::int32_t LastInTotals = 0;
    // At 0 or below the consistency counters are still summed but no error is reported.
    std::int32_t CheckReport = 1;
    bool SortItems = true;
    bool KeepStockOrder = false;
    bool TrimStocks = true;
    std::int32_t SizeClassFixed = 0;

    // Internal tuning values (reset with the settings).
    std::int32_t BndWasteShare = 50;
    double BndWastePct = 0.3;
    std::int32_t ExchangeOn = 1;
    std::int32_t MinRun = 1;
    std::int32_t SeedBase = 1;
    double FreezeFactor = 0.002;
    double FreezeStep = 0.003;
    std::array<bool, 4> SearchSwitches{true, true, true, true};
    std::array<bool, 2> ChoiceSwitches{true, true};
    double CostFactorMin = 1.0;
    double CostFactorMax = 2.0;
    double HalfStock = 0.5;
    double TripleCover = 0.9;
    double BalanceHigh = 0.65;
    double BalanceLow = 0.55;
    double ScoreBase = 0.002;
    double BalanceBase = 0.1;
    StrategySet StratSet{};
    // These four Init values equal the defaults of PairShare, PairCover and the two group switches
    // in the run preparation block; keep both places in step.
    double PairShareInit = 0.2;
    double PairCoverInit = 0.6;
    bool TwoGroupSwitchInit = true;
    bool ThreeGroupSwitchInit = true;

    // ---- 2. Items ----
    std::int32_t BoxCount = 0;
    std::int32_t CntCount = 0;
    std::int32_t BoxCap = 0;
    std::int32_t CntCap = 0;
    ItemTable<std::int32_t> BoxLthIn{};
    ItemTable<std::int32_t> BoxMrkIn{};
    ItemTable<std::int32_t> CntLthIn{};
    ItemTable<std::int32_t> CntCstIn{};
    ItemTable<std::int16_t> BoxSrc{};
    ItemTable<std::int16_t> CntSrc{};
    ItemTable<std::int16_t> BoxGr{};
    ItemTable<std::int16_t> CntGr{};
    // MarkWeights replaces the contents in place, from marks to numbers to weights. Code that runs
    // after it must not read these slots as marks.
    ItemTable<std::int32_t> BoxMrk{};
    ItemTable<std::int32_t> BoxMrkRun{};

    // ---- 3. Groups ----
    std::int32_t BoxGrCount = 0;
    std::int32_t CntGrCount = 0;
    BoxGrTable<std::int32_t> BoxGrLth{};
    BoxGrTable<std::int16_t> BoxGrQty{};
    // Filled by MarkWeights and read by NumberLayouts. While it is still zero each signature sum
    // is 0 and no stock gets a new layout.
    BoxGrTable<std::int32_t> BoxGrWgt{};
    CntGrTable<std::int32_t> CntGrLth{};
    CntGrTable<std::int32_t> CntGrCst{};
    // Also defines where the groups lie in the sorted stock list: quantities 3 and 4 mean stocks
    // 1..3 and 4..7.
    CntGrTable<std::int16_t> CntGrQty{};
    CntGrTable<std::int16_t> CntGrUse{};

    // ---- 4. Task statistics ----
    std::int32_t MaxCntLth = 0;
    std::int32_t MinCntLth = 0;
    std::int32_t MaxCntQty = 0;
    std::int32_t MaxBoxLth = 0;
    std::int32_t MinBoxLth = 0;
    std::int32_t MaxBoxQty = 0;
    // The sums are 64 bits wide because 100 items near the length limit of 2000000000 would reach
    // 2e11.
    std::int64_t BoxLthSum = 0;
    std::int64_t CntLthSum = 0;
    std::int64_t CntCstSum = 0;
    std::int32_t AvgBoxLth = 0;
    std::int32_t AvgCntLth = 0;
    double MaxCostRate = 0.0;
    std::int32_t EstBoxFit = 0;
    std::int32_t EstCntNeed = 0;

    // ---- 5. Current sub-problem ----
    std::int32_t RunMult = 1;
    std::int32_t RunPhase = 0;
    BoxGrTable<std::int16_t> SubBoxQty{};
    CntGrTable<std::int16_t> SubCntQty{};
    BoxGrTable<std::int16_t> BndBoxQty{};
    CntGrTable<std::int16_t> BndCntQty{};

    // ---- 6. Current solution ----
    std::int32_t PieceCount = 0;
    ItemTable<std::int16_t> PieceGr{};
    ItemTable<std::int16_t> PieceEntry{};
    std::int32_t EntryCount = 0;
    ItemTable<std::int16_t> EntryGr{};
    ItemTable<std::int16_t> EntryLay{};
    // Overwritten by each NumberLayouts call, also when it numbers the final result. Signatures
    // needed later must be copied first, as the bundle keeps its own in BndEntrySig.
    ItemTable<Signature> EntrySig{};
    SolSummary CurSummary{};

    // ---- 7. Bundle solution ----
    std::int32_t BndPieceCount = 0;
    ItemTable<std::int16_t> BndPieceGr{};
    ItemTable<std::int16_t> BndPieceEntry{};
    std::int32_t BndEntryCount = 0;
    ItemTable<std::int16_t> BndEntryGr{};
    ItemTable<std::int16_t> BndEntryLay{};
    ItemTable<Signature> BndEntrySig{};
    SolSummary BndSummary{};

    // ---- 9. Result (sorted item terms) ----
    SolSummary Result{};
    // Stock position of each part, 0 for a part without a stock. These numbers change whenever
    // OrderStocks moves stocks.
    ItemTable<std::int16_t> PartStock{};
    // Layout number of each stock, 0 for an unused one. LayoutCheck reads all slots, so those
    // behind the last stock must stay 0.
    ItemTable<std::int16_t> StockLay{};
    ItemTable<std::int16_t> StockPat{};
    ItemTable<std::int16_t> StockParts{};
    ItemTable<std::int32_t> StockWaste{};
    BoxGrTable<std::int16_t> GrPieces{};
    CntGrTable<std::int16_t> GrStocks{};
    double BestCrit = 0.0;

    // ---- 10. Run table and run control ----
    std::array<RunTableEntry, RunTableMax + 1> RunTable{};
    std::int32_t RunCount = 0;
    std::array<std::int32_t, RunTableMax + 1> RunOrder{};
    std::int32_t SweepLevel = 0;
    std::int32_t Level = 0;
    std::int32_t Screening = 0;
    std::int32_t RunLimit = 0;
    std::int32_t RunPos = 0;
    std::int32_t RunEntry = 0;
    bool TargetHit = false;
    double StartTime = 0.0;
    bool EscPressed = false;
    std::int32_t ErrorCode = 0;

    // ---- 11. History and targets ----
    std::array<HistoryEntry, HistoryMax + 1> History{};
    // Stops at HistoryMax; later entries replace older ones without raising it.
    std::int32_t HistCount = 0;
    TargetRecord Target{};

    // ---- 12. Consistency counters ----
    std::array<std::int32_t, CheckMax + 1> CheckCount{};
    // Adds the numbers of the counters that are set, not how often they were hit: counter 11 hit
    // three times and counter 14 hit once add 25.
    std::int32_t CheckSum = 0;

    // ---- 13. Run preparation ----
    ItemTable<std::int16_t> EntryIdx{};
    std::int32_t EntryIdxCount = 0;
    ItemTable<std::int16_t> EntryIdxInit{};
    std::int32_t UsableEntries = 0;
    ItemTable<std::int16_t> EntryByGr{};
    std::int32_t PieceOrders = 0;
    std::int32_t EntryOrders = 0;
    std::int32_t EmptyBoxGr = 0;
    std::int32_t EmptyCntGr = 0;
    std::int32_t TrimmedCntGr = 0;
    std::int32_t SubMinBoxLth = 0;
    std::int32_t SubMaxBoxLth = 0;
    std::int32_t SubMaxBoxQty = 0;
    std::int32_t SubMinCntLth = 0;
    std::int32_t SubMaxCntQty = 0;
    std::int32_t SubAvgBoxLth = 0;
    std::int32_t SubAvgCntLth = 0;
    std::int32_t SubBoxFit = 0;
    std::int32_t SubCntFit = 0;
    std::int32_t SizeClass = 0;
    std::int32_t SearchTopLevel = 0;
    bool TwoGroupSwitch = true;
    bool ThreeGroupSwitch = true;
    double PairShare = 0.2;
    double PairCover = 0.6;
    double CostRateLimit = 0.0;

    // ---- Layout search working state ----
    std::int32_t PassNo = 0;
    std::int32_t PassLast = 0;
    std::int32_t SearchLevel = 0;
    std::int32_t StratNo = 0;
    double FreezeTol = -1.0;
    double IterBudget = 0.0;
    std::int32_t PartVarMax = 0;
    std::int32_t StockVarMax = 0;
    std::int32_t PartVarLast = 0;
    std::int32_t StockVarLast = 0;
    std::int32_t PartVar = 0;
    std::int32_t StockVar = 0;
    ItemTable<std::int16_t> PartOrder{};
    std::int32_t PartOrderCount = 0;
    ItemTable<std::int16_t> PartBlock{};
    std::int32_t PartBlockCount = 0;
    ItemTable<std::int16_t> StockBlock{};
    std::int32_t StockBlockCount = 0;
    std::int32_t PartSplitAt = 0;
    std::int32_t StockSplitAt = 0;
    std::int32_t IterCount = 0;
    SearchBestRecord SearchBest{};
    ItemTable<std::int16_t> BestPieceEntry{};
    ItemTable<std::int16_t> BestEntryIdx{};
    std::int32_t BestEntryIdxCount = 0;
    std::int32_t ProgressTotal = 0;
    std::int32_t ProgressCount = 0;
    double ProgressLastTime = 0.0;
    std::uint32_t RandomSeed = 0;
    std::int64_t ConstructTotal = 0;  // constructions of the whole call (for measurements)

    // ---- Construction of one solution ----
    ItemTable<std::int16_t> WorkParts{};
    std::int32_t WorkCount = 0;
    ItemTable<std::int16_t> StockState{};
    ItemTable<std::int16_t> StockPartCnt{};
    ItemTable<std::int32_t> StockRest{};
    std::int32_t SolStocks = 0;
    std::int32_t SolParts = 0;
    std::int32_t SolUsed = 0;
    std::int32_t SolWaste = 0;
    std::int32_t SolCost = 0;
    std::int32_t SolReus = 0;
    std::int32_t SolLastParts = 0;
    std::int32_t SolLastUsed = 0;
    std::int32_t SolLastWaste = 0;
    // Frozen totals of the current level.
    std::int32_t FrozenStocks = 0;
    std::int32_t FrozenParts = 0;
    std::int32_t FrozenUsed = 0;
    std::int32_t FrozenWaste = 0;
    std::int32_t FrozenCost = 0;
    CntGrTable<bool> UsedStockGr{};
    std::int32_t UsedStockGrCount = 0;
    BoxGrTable<std::int16_t> EntryPartGr{};
    std::int32_t EntryPartGrCount = 0;
    std::int32_t PatternA = 0;
    std::int32_t PatternB = 0;
    std::int32_t PatternC = 0;
    std::int32_t LastUsedGr = 0;

    // ---- Criterion ----
    double UtilRatio = 0.0;
    double CostRatio = 0.0;
};

// The calling thread's own instance, used by the exported calls.
EngineState& Engine();

}  // namespace cqcut
