// Writes the fuzzer's seed corpus (a few valid tasks of every call) and the
// regression cases (inputs that once found a fault) into a folder, one file
// each. Running the fuzzer on these files replays them.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_input.h"

using namespace cqcut_fuzz;

namespace {

// Settings in call order with cheap defaults: CostOptim 0, IgnoreLast 1,
// Intensity 1, ReduceLays 1, IterMult 2, everything else 0.
std::array<std::int32_t, SettingCount> Cheap() {
    std::array<std::int32_t, SettingCount> s{};
    s[IgnoreLast] = 1;
    s[Intensity] = 1;
    s[ReduceLays] = 1;
    s[IterMult] = 2;
    return s;
}

// A counted array: count, data, check value.
template <typename T>
std::vector<T> Counted(std::vector<T> data, T check) {
    std::vector<T> a;
    a.push_back(static_cast<T>(data.size()));
    a.insert(a.end(), data.begin(), data.end());
    a.push_back(check);
    return a;
}

Call Grouped(std::vector<std::int32_t> stockLth, std::vector<std::int32_t> stockCst, std::vector<std::int16_t> stockQty,
             std::vector<std::int32_t> partLth, std::vector<std::int32_t> partMrk, std::vector<std::int16_t> partQty) {
    Call c;
    c.kind = Kind::Grouped;
    c.settings = Cheap();
    c.a32[0] = Counted(std::move(stockLth), 11);
    c.a32[1] = Counted(std::move(stockCst), 0);
    c.a16[0] = Counted(std::move(stockQty), std::int16_t{0});
    c.a32[2] = Counted(std::move(partLth), 22);
    c.a32[3] = Counted(std::move(partMrk), 0);
    c.a16[1] = Counted(std::move(partQty), std::int16_t{0});
    return c;
}

struct Named {
    std::string name;
    Call call;
};

std::vector<Named> Seeds() {
    std::vector<Named> seeds;
    seeds.push_back({"grouped_builtin", Grouped({350}, {0}, {10}, {162, 94, 48}, {0, 0, 0}, {5, 5, 10})});

    Call gaps = Grouped({6000, 4000}, {30, 18}, {5, 4}, {1900, 1300, 700, 450}, {0, 1, 0, 2}, {3, 4, 5, 2});
    gaps.settings[CostOptim] = 1;
    gaps.settings[GapItIt] = 4;
    gaps.settings[GapItEnd] = 10;
    gaps.settings[GapGripEnd] = 500;
    gaps.settings[DiffPieces] = 2;
    gaps.settings[MaxPieces] = 4;
    seeds.push_back({"grouped_gaps_costs_limits", gaps});

    Call bundle = Grouped({5000, 4500, 3000}, {0, 0, 0}, {8, 8, 8}, {1200, 800, 300}, {1, 1, 2}, {8, 12, 16});
    bundle.settings[StockBundle] = 2;
    bundle.settings[ReduceLays] = 3;
    bundle.settings[PrefShort] = -2;
    bundle.settings[LayByMark] = 1;
    bundle.settings[DiffStocks] = 2;
    bundle.settings[ReusLength] = 500;
    bundle.settings[ReusAbility] = 40;
    seeds.push_back({"grouped_bundle_marks", bundle});

    Call dump = Grouped({350}, {0}, {10}, {162, 94, 48}, {0, 0, 0}, {5, 5, 10});
    dump.errorMsgs = 2;
    dump.settings[RunMsgMode] = 2;
    dump.targets = {90000, 0, 2, 0, 5, 0};
    seeds.push_back({"grouped_dump_targets", dump});

    Call pieces;
    pieces.kind = Kind::Pieces;
    pieces.settings = Cheap();
    pieces.settings[GapItIt] = 3;
    pieces.a32[0] = Counted<std::int32_t>({6000, 6000, 6000, 6000, 4000, 4000, 4000}, 11);
    pieces.a32[1] = Counted<std::int32_t>({60, 60, 60, 60, 40, 40, 40}, 0);
    pieces.a32[2] = Counted<std::int32_t>({1900, 1900, 1300, 1300, 1300, 700, 700, 700, 700, 450, 450}, 22);
    pieces.a32[3] = Counted<std::int32_t>({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0);
    seeds.push_back({"pieces_gaps", pieces});

    Call scan = Grouped({6000, 500, 4000}, {0, 0, 0}, {0, 0, 0}, {1900, 1300, 700}, {0, 0, 0}, {4, 6, 8});
    scan.kind = Kind::Scan;
    seeds.push_back({"scan_sizes", scan});

    Call scanCost = Grouped({6000, 500, 4000}, {90, 10, 50}, {0, 0, 0}, {2100, 900}, {0, 0}, {3, 7});
    scanCost.kind = Kind::Scan;
    scanCost.settings[CostOptim] = 1;
    scanCost.settings[GapItIt] = 5;
    seeds.push_back({"scan_costs", scanCost});
    return seeds;
}

// Inputs that once found a fault.
std::vector<Named> Regressions() {
    std::vector<Named> cases;
    // The scan walked three part groups while the lengths held one, reading
    // behind the caller's block.
    Call overRead = Grouped({6000, 500, 4000}, {0, 0, 0}, {0, 0, 0}, {1900}, {0}, {4});
    overRead.kind = Kind::Scan;
    overRead.a16[1] = {3, 4, 6, 8, 0};
    cases.push_back({"regression_scan_part_count_mismatch", overRead});
    // The same with a setting out of range.
    Call overReadSetting = overRead;
    overReadSetting.settings[Intensity] = 11;
    cases.push_back({"regression_scan_bad_setting", overReadSetting});
    // A valid scan range was refused with 51 when element 0 of a stock array
    // was below 3; the scan reads no element 0 of them and of the stock
    // quantities only element 4.
    Call untagged = Grouped({6000, 500, 4000}, {90, 10, 50}, {0, 0, 0}, {1900, 1300, 700}, {0, 0, 0}, {4, 6, 8});
    untagged.kind = Kind::Scan;
    untagged.a32[0][0] = 0;
    untagged.a32[1][0] = 0;
    untagged.a16[0] = {0, 0, 0, 0, 33};
    cases.push_back({"regression_scan_stock_tags_zero", untagged});
    // The stock arrays as a grouped call leaves them, a new range written
    // into elements 1..4.
    Call reused = untagged;
    reused.a32[0][0] = reused.a32[1][0] = 1;
    reused.a16[0] = {1, 12, 77, 9, 33};
    reused.errorMsgs = 2;
    cases.push_back({"regression_scan_stock_arrays_reused", reused});
    // The input dump showed six elements of arrays that held fewer.
    Call shortDump = Grouped({350}, {0}, {10}, {162}, {0}, {5});
    shortDump.errorMsgs = 2;
    cases.push_back({"regression_dump_short_arrays", shortDump});
    return cases;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    int written = 0;
    for (const auto& list : {Seeds(), Regressions()})
        for (const Named& n : list) {
            const std::vector<std::uint8_t> bytes = Encode(n.call);
            std::ofstream out(folder + "/" + n.name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            if (!out) {
                std::fprintf(stderr, "cannot write %s/%s\n", folder.c_str(), n.name.c_str());
                return 1;
            }
            ++written;
        }
    std::printf("%d seed and regression files in %s\n", written, folder.c_str());
    return 0;
}
