// libFuzzer target: the bytes become one call of CqDPackG5, CqDPackB5 or
// CqDScanG5 (fuzz_input.h), with every input array in a heap block of
// exactly its count + 2 elements (the scan's stock arrays: their capacity of
// 12) and every output array followed by
// sentinels, and the result is held against what the library promises:
// inputs unchanged, ErrorNumb untouched on success and a listed code on
// failure, nothing written that a failure must leave alone, the frames of
// the result arrays, and a plan that fits (parts on existing stocks, lengths
// with gaps within the stock, the limits of the settings).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "cqcut.h"
#include "fuzz_input.h"

using namespace cqcut_fuzz;

namespace {

constexpr int ItemSlots = 102;              // 0..101
constexpr int OutBlock = ItemSlots + 2;     // two sentinels behind the capacity
constexpr std::int16_t Fill16 = 0x5A5A;
constexpr std::int32_t Fill32 = 0x5A5A5A5A;
constexpr std::int32_t ErrorSentinel = 0x13572468;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "\ncqcut fuzz check failed: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

void Require(bool ok, const std::string& what) {
    if (!ok) Fail(what);
}

// A heap block of exactly the caller's size, so that the sanitizer sees
// every read behind it.
template <typename T>
std::unique_ptr<T[]> Block(const std::vector<T>& v) {
    std::unique_ptr<T[]> b(new T[v.size()]);
    std::copy(v.begin(), v.end(), b.get());
    return b;
}

template <typename T>
bool Same(const T* block, const std::vector<T>& v) {
    return std::equal(v.begin(), v.end(), block);
}

struct Outputs {
    std::int32_t ret[18 + 2];
    std::unique_ptr<std::int16_t[]> a16[6];  // StockGrNo, PartGrNo, PartStockNo, StockLayNo, StockPatNo, StockParts
    std::unique_ptr<std::int32_t[]> waste;

    Outputs() {
        for (auto& a : a16) {
            a.reset(new std::int16_t[OutBlock]);
            std::fill(a.get(), a.get() + OutBlock, Fill16);
        }
        waste.reset(new std::int32_t[OutBlock]);
        std::fill(waste.get(), waste.get() + OutBlock, Fill32);
    }
    std::int16_t* StockGrNo() { return a16[0].get(); }
    std::int16_t* PartGrNo() { return a16[1].get(); }
    std::int16_t* PartStockNo() { return a16[2].get(); }
    std::int16_t* StockLayNo() { return a16[3].get(); }
    std::int16_t* StockPatNo() { return a16[4].get(); }
    std::int16_t* StockParts() { return a16[5].get(); }
};

// Index of the six in/out target figures among the eighteen results.
constexpr int TargetSlots[TargetCount] = {1, 6, 13, 14, 2, 3};

const std::set<std::int32_t>& ListedCodes() {
    static const std::set<std::int32_t> codes = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                                  16, 17, 18, 19, 21, 23, 25, 43, 44, 45, 46, 51, 52, 53};
    return codes;
}

// The boxes of the headless library go to standard error; they are muted
// during the call unless CQCUT_FUZZ_SHOW_BOXES is set (to reproduce a case;
// CQCUT_FUZZ_VERBOSE also prints the kind of call and its ErrorNumb).
class MuteStderr {
public:
    explicit MuteStderr(bool mute) {
        if (!mute || std::getenv("CQCUT_FUZZ_SHOW_BOXES") != nullptr) return;
        std::fflush(stderr);
        saved_ = dup(2);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 2);
            close(null);
        }
    }
    ~MuteStderr() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
    }

private:
    int saved_ = -1;
};

struct Item {
    std::int64_t length = 0, cost = 0;
};

// The plan check shared by every successful call. Stocks and parts are the
// caller's items in its numbering; rc is ReturnCode.
void CheckPlan(const Call& c, Outputs& out, const std::vector<Item>& stocks, const std::vector<Item>& parts,
               std::int32_t rc, bool grouped) {
    const auto nS = static_cast<int>(stocks.size());
    const auto nP = static_cast<int>(parts.size());
    const auto rc16 = static_cast<std::int16_t>(static_cast<std::uint16_t>(rc & 0xFFFF));
    Require(out.PartStockNo()[0] == nP, "PartStockNo[0] is the part item count");
    Require(out.StockLayNo()[0] == nS && out.StockPatNo()[0] == nS && out.StockParts()[0] == nS &&
                out.waste[0] == nS,
            "element 0 of the stock result arrays is the stock item count");
    Require(out.PartStockNo()[nP + 1] == rc16, "ReturnCode behind the last part");
    for (int k = 3; k < 6; ++k) Require(out.a16[k][nS + 1] == rc16, "ReturnCode behind the last stock");
    Require(out.waste[nS + 1] == rc, "ReturnCode in StockWaste");
    if (grouped) {
        Require(out.StockGrNo()[0] == nS && out.StockGrNo()[nS + 1] == rc16, "StockGrNo frame");
        Require(out.PartGrNo()[0] == nP && out.PartGrNo()[nP + 1] == rc16, "PartGrNo frame");
    }

    const std::int64_t saw = c.settings[GapItIt], end = c.settings[GapItEnd], grip = c.settings[GapGripEnd];
    std::vector<int> count(static_cast<std::size_t>(nS) + 1, 0);
    std::vector<std::int64_t> sum(static_cast<std::size_t>(nS) + 1, 0);
    std::vector<bool> longPart(static_cast<std::size_t>(nS) + 1, false);
    std::vector<std::set<std::int64_t>> lengths(static_cast<std::size_t>(nS) + 1);
    int placed = 0;
    for (int i = 1; i <= nP; ++i) {
        const int s = out.PartStockNo()[i];
        Require(s >= 0 && s <= nS, "a part lies on an existing stock or on none");
        if (s == 0) continue;
        const auto k = static_cast<std::size_t>(s);
        const std::int64_t l = parts[static_cast<std::size_t>(i - 1)].length;
        ++placed;
        ++count[k];
        sum[k] += l;
        if (l >= grip) longPart[k] = true;
        lengths[k].insert(l);
    }
    int usedStocks = 0;
    std::set<std::pair<std::int64_t, std::int64_t>> usedKinds;
    for (int j = 1; j <= nS; ++j) {
        const auto k = static_cast<std::size_t>(j);
        const Item& stock = stocks[k - 1];
        Require(out.StockParts()[j] == count[k], "StockParts counts the parts on the stock");
        if (count[k] == 0) {
            Require(out.StockLayNo()[j] == 0 && out.StockPatNo()[j] == 0 && out.waste[j] == 0,
                    "an unused stock has 0 in all four arrays");
            continue;
        }
        ++usedStocks;
        usedKinds.insert({stock.length, stock.cost});
        Require(out.StockLayNo()[j] >= 1 && out.StockPatNo()[j] >= 1, "a used stock has a layout and a pattern");
        Require(out.waste[j] == stock.length - sum[k], "StockWaste is the stock length minus its parts");
        // Parts, a saw gap between two of them and the end gap fit the stock;
        // parts that are all shorter than the grip zone leave it free.
        const std::int64_t cut = sum[k] + (count[k] - 1) * saw + end;
        Require(cut <= stock.length, "parts with gaps fit their stock");
        if (grip > 0 && !longPart[k])
            Require(cut + saw + grip <= stock.length, "short parts leave the grip zone free");
        if (c.settings[MaxPieces] > 0) Require(count[k] <= c.settings[MaxPieces], "MaxPieces per stock");
        if (c.settings[DiffPieces] > 0)
            Require(static_cast<int>(lengths[k].size()) <= c.settings[DiffPieces], "DiffPieces per stock");
    }
    if (c.settings[DiffStocks] > 0)
        Require(static_cast<int>(usedKinds.size()) <= c.settings[DiffStocks], "DiffStocks over the plan");

    // The figures leave the last stock out.
    const std::int32_t* r = out.ret;
    const std::int32_t last = r[7];
    Require(last >= 0 && last <= nS, "RetLastStockNo is a stock item or 0");
    if (last != 0) Require(count[static_cast<std::size_t>(last)] == r[8], "RetLastParts are the last stock's parts");
    Require(r[3] + (last != 0 ? r[8] : 0) == placed, "RetPartsUsed + RetLastParts are the placed parts");
    Require(r[2] + (last != 0 ? 1 : 0) == usedStocks, "RetStocksUsed + the last stock are the used stocks");
    Require(r[15] == 0 && r[16] == 0 && r[17] == 0, "RetSpare1..3 are 0");
}

// Items of a grouped task, groups expanded in order (at most 100 each; the
// library refuses more).
std::vector<Item> Expand(const std::vector<std::int32_t>& lth, const std::vector<std::int32_t>* cst,
                         const std::vector<std::int16_t>& qty) {
    std::vector<Item> items;
    const std::int32_t n = lth[0];
    for (std::int32_t g = 1; g <= n; ++g)
        for (std::int16_t q = 0; q < qty[static_cast<std::size_t>(g)]; ++q)
            items.push_back({lth[static_cast<std::size_t>(g)], cst ? (*cst)[static_cast<std::size_t>(g)] : 0});
    return items;
}

// The code a scan's range earns, or 0 for a valid range: its size range
// must hold 1..1000 steps; a cost range, unless all three costs are 0, must
// have none 0 and room for a step, and as many steps as the sizes (or none).
// Element 0 of the stock arrays plays no part.
std::int32_t ScanRangeCode(const Call& c) {
    const std::int64_t sizeMax = c.a32[0][1], sizeStep = c.a32[0][2], sizeMin = c.a32[0][3];
    const std::int64_t costMax = c.a32[1][1], costStep = c.a32[1][2], costMin = c.a32[1][3];
    if (sizeStep <= 0) return 51;
    const std::int64_t steps = (sizeMax - sizeMin) / sizeStep;
    if (steps < 1 || steps > 1000) return 51;
    if (costMax + costStep + costMin > 0 &&
        (costMax == 0 || costStep == 0 || costMin == 0 || costStep + costMin > costMax))
        return 52;
    if (costMax != 0 && costStep != 0 && costMin != 0) {
        const std::int64_t costSteps = (costMax - costMin) / costStep;
        if (costSteps != 0 && costSteps != steps) return 53;
    }
    return 0;
}

void CheckOutcome(const Call& c, std::int32_t error, Outputs& out, const std::int32_t* retBefore) {
    // A scan's range is checked first: a bad one is refused with its code,
    // a valid one never with a range code, whatever element 0 holds.
    if (c.kind == Kind::Scan) {
        const std::int32_t range = ScanRangeCode(c);
        if (range != 0)
            Require(error == range, "a bad scan range is refused with " + std::to_string(range));
        else
            Require(error != 51 && error != 52 && error != 53, "a valid scan range is refused with a range code");
    }
    // Nothing behind the capacity, ever.
    for (auto& a : out.a16) Require(a[ItemSlots] == Fill16 && a[ItemSlots + 1] == Fill16, "sentinel behind an array");
    Require(out.waste[ItemSlots] == Fill32 && out.waste[ItemSlots + 1] == Fill32, "sentinel behind StockWaste");
    Require(out.ret[18] == Fill32 && out.ret[19] == Fill32, "sentinel behind the results");

    if (error != ErrorSentinel) {
        Require(ListedCodes().count(error) == 1, "ErrorNumb holds a listed code, not " + std::to_string(error));
        // A scan refuses its range, settings and parts before any solve;
        // any other code comes from a solve, and the solves before it have
        // written their results.
        static const std::set<std::int32_t> beforeAnySolve = {2, 4, 6, 8, 10, 25, 51, 52, 53};
        if (c.kind == Kind::Scan && beforeAnySolve.count(error) == 0) return;
        // The item results keep what the caller had in them.
        for (int k = 2; k < 6; ++k)
            for (int i = 0; i < ItemSlots; ++i) Require(out.a16[k][i] == Fill16, "item results untouched on failure");
        for (int i = 0; i < ItemSlots; ++i) Require(out.waste[i] == Fill32, "StockWaste untouched on failure");
        // The figures too, but for the six targets, which are 0 once the
        // settings have passed.
        for (int i = 0; i < 18; ++i) {
            const bool target = std::find(std::begin(TargetSlots), std::end(TargetSlots), i) != std::end(TargetSlots);
            if (!target) Require(out.ret[i] == retBefore[i], "figures untouched on failure");
            else Require(out.ret[i] == retBefore[i] || out.ret[i] == 0, "a target is kept or set to 0");
        }
        // The group numbers may hold a part of the expansion, never their frame.
        Require(out.StockGrNo()[0] == Fill16 && out.PartGrNo()[0] == Fill16, "group-number frames untouched on failure");
        return;
    }

    // Success.
    if (c.kind == Kind::Pieces) {
        std::vector<Item> stocks, parts;
        for (std::int32_t j = 1; j <= c.a32[0][0]; ++j)
            stocks.push_back({c.a32[0][static_cast<std::size_t>(j)], c.a32[1][static_cast<std::size_t>(j)]});
        for (std::int32_t i = 1; i <= c.a32[2][0]; ++i) parts.push_back({c.a32[2][static_cast<std::size_t>(i)], 0});
        const std::int32_t rc = static_cast<std::int32_t>(
            static_cast<std::uint32_t>(c.a32[0][stocks.size() + 1]) + static_cast<std::uint32_t>(c.a32[2][parts.size() + 1]));
        CheckPlan(c, out, stocks, parts, rc, false);
        return;
    }
    const std::vector<Item> parts = Expand(c.a32[2], nullptr, c.a16[1]);
    if (c.kind == Kind::Grouped) {
        const std::vector<Item> stocks = Expand(c.a32[0], &c.a32[1], c.a16[0]);
        for (std::size_t j = 1; j <= stocks.size(); ++j) {
            const int g = out.StockGrNo()[j];
            Require(g >= 1 && g <= c.a32[0][0] && c.a32[0][static_cast<std::size_t>(g)] == stocks[j - 1].length,
                    "StockGrNo names the stock's group");
        }
        for (std::size_t i = 1; i <= parts.size(); ++i) {
            const int g = out.PartGrNo()[i];
            Require(g >= 1 && g <= c.a32[2][0] && c.a32[2][static_cast<std::size_t>(g)] == parts[i - 1].length,
                    "PartGrNo names the part's group");
        }
        const std::int32_t rc = static_cast<std::int32_t>(
            static_cast<std::uint32_t>(c.a32[0][static_cast<std::size_t>(c.a32[0][0]) + 1]) +
            static_cast<std::uint32_t>(c.a32[2][static_cast<std::size_t>(c.a32[2][0]) + 1]));
        CheckPlan(c, out, stocks, parts, rc, true);
    }
}

// The scan's stock arrays come back as one stock group: the best size with
// the stocks given to it.
void CheckScan(const Call& c, std::int32_t* lth, std::int32_t* cst, std::int16_t* qty, Outputs& out) {
    Require(lth[0] == 1 && cst[0] == 1 && qty[0] == 1, "the scan leaves one stock group");
    Require(lth[2] == c.a32[0][4] && cst[2] == c.a32[1][4] && qty[2] == c.a16[0][4],
            "element 4 of the stock arrays moves to element 2");
    Require(lth[3] == 0 && lth[4] == 0 && cst[3] == 0 && cst[4] == 0 && qty[3] == 0 && qty[4] == 0,
            "elements 3 and 4 of the stock arrays are cleared");
    const std::int64_t step = c.a32[0][2];
    Require(step > 0 && (c.a32[0][1] - lth[1]) % step == 0 && lth[1] <= c.a32[0][1] && lth[1] >= c.a32[0][3],
            "the best size is a candidate");
    std::vector<Item> stocks(static_cast<std::size_t>(std::max<std::int16_t>(qty[1], 0)), Item{lth[1], cst[1]});
    const std::vector<Item> parts = Expand(c.a32[2], nullptr, c.a16[1]);
    const std::int32_t rc = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(lth[2]) +
        static_cast<std::uint32_t>(c.a32[2][static_cast<std::size_t>(c.a32[2][0]) + 1]));
    CheckPlan(c, out, stocks, parts, rc, true);
}

// A valid scan range keeps at most this many steps below its top.
constexpr std::int64_t MaxScanSteps = 24;

// The search's budget, when in range, is kept cheap (Intensity 0..2,
// IterMult 1..3, a scan of at most 25 candidates, which still reaches the
// shortened first passes of long ranges) so that the fuzzer makes hundreds
// of calls a second; out of range it is passed as it is. Higher budgets run
// the same code longer; the unit tests and the benchmarks run them.
Call Cheapened(Call c) {
    std::int32_t& intensity = c.settings[Intensity];
    std::int32_t& iterMult = c.settings[IterMult];
    if (intensity >= 0 && intensity <= 10) intensity %= 3;
    if (iterMult >= 1 && iterMult <= 100) iterMult = 1 + (iterMult - 1) % 3;
    if (c.kind != Kind::Scan || c.a32[0].size() < 4) return c;
    std::vector<std::int32_t>& size = c.a32[0];
    std::vector<std::int32_t>& cost = c.a32[1];
    const std::int64_t step = size[2];
    if (step <= 0 || size[1] <= size[3]) return c;
    const std::int64_t steps = (std::int64_t{size[1]} - size[3]) / step;
    if (steps <= MaxScanSteps || steps > 1000) return c;
    const std::int64_t kept = 1 + (steps - 1) % MaxScanSteps;
    // Between the old bottom and the top, so it fits.
    size[3] = static_cast<std::int32_t>(size[1] - kept * step);
    // A cost range that matched the sizes still matches them.
    if (cost.size() >= 4 && cost[1] > 0 && cost[2] > 0 && cost[3] > 0 &&
        (std::int64_t{cost[1]} - cost[3]) / cost[2] == steps)
        cost[3] = static_cast<std::int32_t>(cost[1] - kept * cost[2]);
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Call c = Cheapened(Decode(data, size));
    std::unique_ptr<std::int32_t[]> in32[4];
    std::unique_ptr<std::int16_t[]> in16[2];
    for (std::size_t i = 0; i < 4; ++i) in32[i] = Block(c.a32[i]);
    if (c.kind != Kind::Pieces)
        for (std::size_t i = 0; i < 2; ++i) in16[i] = Block(c.a16[i]);

    Outputs out;
    std::fill(std::begin(out.ret), std::end(out.ret), Fill32);
    for (int i = 0; i < TargetCount; ++i) out.ret[TargetSlots[i]] = c.targets[static_cast<std::size_t>(i)];
    std::int32_t retBefore[18];
    std::copy(out.ret, out.ret + 18, retBefore);
    std::int32_t error = ErrorSentinel;
    const std::int32_t msgs = c.errorMsgs;
    const auto& s = c.settings;
    std::int32_t* r = out.ret;
    {
        MuteStderr mute(msgs != 0);
        switch (c.kind) {
            case Kind::Grouped:
                CqDPackG5(&error, &msgs, s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8], s[9], s[10], s[11],
                          s[12], s[13], s[14], s[15], s[16], s[17], 0, 0, 0, 0, in32[0].get(), in32[1].get(),
                          in16[0].get(), in32[2].get(), in32[3].get(), in16[1].get(), &r[0], &r[1], &r[2], &r[3],
                          &r[4], &r[5], &r[6], &r[7], &r[8], &r[9], &r[10], &r[11], &r[12], &r[13], &r[14], &r[15],
                          &r[16], &r[17], out.StockGrNo(), out.PartGrNo(), out.PartStockNo(), out.StockLayNo(),
                          out.StockPatNo(), out.StockParts(), out.waste.get());
                break;
            case Kind::Pieces:
                CqDPackB5(&error, &msgs, s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8], s[9], s[10], s[11],
                          s[12], s[13], s[14], s[15], s[16], s[17], 0, 0, 0, 0, in32[0].get(), in32[1].get(),
                          in32[2].get(), in32[3].get(), &r[0], &r[1], &r[2], &r[3], &r[4], &r[5], &r[6], &r[7], &r[8],
                          &r[9], &r[10], &r[11], &r[12], &r[13], &r[14], &r[15], &r[16], &r[17], out.PartStockNo(),
                          out.StockLayNo(), out.StockPatNo(), out.StockParts(), out.waste.get());
                break;
            case Kind::Scan:
                CqDScanG5(&error, &msgs, s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8], s[9], s[10], s[11],
                          s[12], s[13], s[14], s[15], s[16], s[17], 0, 0, 0, 0, in32[0].get(), in32[1].get(),
                          in16[0].get(), in32[2].get(), in32[3].get(), in16[1].get(), &r[0], &r[1], &r[2], &r[3],
                          &r[4], &r[5], &r[6], &r[7], &r[8], &r[9], &r[10], &r[11], &r[12], &r[13], &r[14], &r[15],
                          &r[16], &r[17], out.StockGrNo(), out.PartGrNo(), out.PartStockNo(), out.StockLayNo(),
                          out.StockPatNo(), out.StockParts(), out.waste.get());
                break;
        }
    }

    if (std::getenv("CQCUT_FUZZ_VERBOSE") != nullptr)
        std::fprintf(stderr, "call %d: ErrorNumb %d\n", static_cast<int>(c.kind),
                     error == ErrorSentinel ? 0 : static_cast<int>(error));

    // Inputs are never written; the scan rewrites elements 0..4 of its stock
    // arrays only.
    const bool scan = c.kind == Kind::Scan;
    for (std::size_t i = 0; i < 4; ++i)
        if (!(scan && i < 2)) Require(Same(in32[i].get(), c.a32[i]), "an input array was written");
    if (scan)
        for (std::size_t i = 5; i < ScanStockSlots; ++i)
            Require(in32[0][i] == c.a32[0][i] && in32[1][i] == c.a32[1][i] && in16[0][i] == c.a16[0][i],
                    "the scan wrote a stock element past 4");
    if (c.kind != Kind::Pieces && !Same(in16[1].get(), c.a16[1])) Fail("the part quantities were written");
    if (c.kind == Kind::Grouped && !Same(in16[0].get(), c.a16[0])) Fail("the stock quantities were written");

    CheckOutcome(c, error, out, retBefore);
    if (scan && error == ErrorSentinel) CheckScan(c, in32[0].get(), in32[1].get(), in16[0].get(), out);
    return 0;
}
