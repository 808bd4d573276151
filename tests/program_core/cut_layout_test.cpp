// Where the zones of a stock lie: kerfs between the parts and behind the
// last one, the grip zone only while every part is shorter than it, the end
// gap at the far end, the free remnant in between.
#include <gtest/gtest.h>

#include "cut_layout.h"

namespace cqcut::program {
bool operator==(const Span& a, const Span& b) { return a.from == b.from && a.to == b.to; }
std::ostream& operator<<(std::ostream& o, const Span& s) { return o << "[" << s.from << "," << s.to << ")"; }
}  // namespace cqcut::program

namespace {

using namespace cqcut::program;

struct ZoneCase {
    const char* name;
    std::int32_t length;
    std::vector<std::int32_t> parts;
    std::int32_t saw, endGap, grip;
    std::vector<Span> kerfs;
    Span waste, gripZone, end;
};

const ZoneCase kCases[] = {
    {"NoGaps", 1000, {300, 400}, 0, 0, 0, {}, {700, 1000}, {}, {1000, 1000}},
    {"SawAndEndGap", 1000, {400, 300}, 5, 20, 0, {{400, 405}, {705, 710}}, {710, 980}, {}, {980, 1000}},
    {"GripInForce", 2000, {300, 300}, 5, 20, 500, {{300, 305}, {605, 610}}, {610, 1480}, {1480, 1980}, {1980, 2000}},
    {"LongPartLiftsGrip", 2000, {600, 300}, 5, 20, 500, {{600, 605}, {905, 910}}, {910, 1980}, {}, {1980, 2000}},
    {"FullStockNoTrailingKerf", 1000, {495, 495}, 5, 5, 0, {{495, 500}}, {995, 995}, {}, {995, 1000}},
    {"ShortTrailingKerf", 1000, {496, 496}, 5, 0, 0, {{496, 501}, {997, 1000}}, {1000, 1000}, {}, {1000, 1000}},
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ZoneCase& c, std::ostream* os) { *os << c.name; }

class Zones : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(Zones, LieWhereTheCuttingOrderPutsThem) {
    const ZoneCase& c = GetParam();
    Settings settings = DefaultSettings();
    settings[Setting::GapItIt] = c.saw;
    settings[Setting::GapItEnd] = c.endGap;
    settings[Setting::GapGripEnd] = c.grip;
    UsedStock stock;
    stock.length = c.length;
    for (std::size_t i = 0; i < c.parts.size(); ++i)
        stock.parts.push_back(PlacedPart{static_cast<int>(i + 1), 0, c.parts[i], 0, "", 0});
    PlanCuts(stock, settings);
    const StockZones z = ZonesOf(stock, settings);
    EXPECT_EQ(stock.parts.front().offset, 0);
    EXPECT_GE(stock.parts.front().length, stock.parts.back().length) << "longest first";
    ASSERT_EQ(z.kerfs.size(), c.kerfs.size());
    for (std::size_t i = 0; i < z.kerfs.size(); ++i) EXPECT_EQ(z.kerfs[i], c.kerfs[i]) << i;
    EXPECT_EQ(z.waste, c.waste);
    EXPECT_EQ(z.grip.Width() > 0 ? z.grip : Span{}, c.gripZone);
    EXPECT_EQ(z.end, c.end);
}

INSTANTIATE_TEST_SUITE_P(CutLayout, Zones, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ZoneCase>& info) { return info.param.name; });

}  // namespace
