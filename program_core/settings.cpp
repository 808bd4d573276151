#include "settings.h"

#include <charconv>
#include <limits>

#include "exit_codes.h"

namespace cqcut::program {

namespace {

constexpr std::int32_t NoLimit = std::numeric_limits<std::int32_t>::max();

// The desktop tester's values, except that this program never shows a
// window: RunMsgMode is 0 and only -1 or 0 are accepted. OptimTime 0 keeps
// plans reproducible.
constexpr std::array<SettingInfo, SettingCount> kSettings = {{
    {"CostOptim", 0, 0, 1, "Optimise the cost of the stocks (1) instead of the waste (0)"},
    {"IgnoreLast", 1, 0, 1, "The last stock does not count in the criterion: its remnant stays for later"},
    {"Intensity", 5, 0, 10, "Search intensity: higher values search longer for a better plan"},
    {"ReduceLays", 1, 0, 6, "How strongly to reduce the number of different layouts (0: not at all)"},
    {"PrefShort", 0, -5, 5, "Prefer short stocks (below 0) or long stocks (above 0)"},
    {"DiffStocks", 0, 0, 10, "Most different stock kinds in the plan (0: no limit)"},
    {"DiffPieces", 0, 0, 100, "Most different part lengths on one stock (0: no limit)"},
    {"MaxPieces", 0, 0, 100, "Most parts on one stock (0: no limit)"},
    {"StockBundle", 0, 0, 100, "Equal stocks cut together as one bundle (0: none)"},
    {"ReusLength", 0, 0, NoLimit, "Shortest remnant that counts as reusable rather than as waste (0: none)"},
    {"ReusAbility", 0, 0, NoLimit, "Weight in percent of reusable remnants in the criterion"},
    {"GapItIt", 0, 0, NoLimit, "Saw gap (kerf) between two parts"},
    {"GapItEnd", 0, 0, NoLimit, "End gap left at the far end of every stock"},
    {"GapGripEnd", 0, 0, NoLimit, "Grip zone before the end gap, while every part on the stock is shorter"},
    {"OptimTime", 0, 0, 55555, "Time budget of the search in seconds (0: none, which keeps plans reproducible)"},
    {"IterMult", 20, 1, 100, "Iteration budget multiplier of the search"},
    {"LayByMark", 0, 0, 1, "Parts of equal length with different marks make different layouts"},
    {"RunMsgMode", 0, -1, 0, "Progress window: never opened by these programs (-1 or 0)"},
}};

}  // namespace

const std::array<SettingInfo, SettingCount>& SettingTable() { return kSettings; }

std::optional<Setting> FindSetting(std::string_view name) {
    for (int i = 0; i < SettingCount; ++i)
        if (name == kSettings[i].name) return static_cast<Setting>(i);
    return std::nullopt;
}

std::string SettingNames() {
    std::string names;
    for (const SettingInfo& s : kSettings) {
        if (!names.empty()) names += ", ";
        names += s.name;
    }
    return names;
}

Settings DefaultSettings() {
    Settings s{};
    for (int i = 0; i < SettingCount; ++i) s.values[i] = kSettings[i].defaultValue;
    return s;
}

std::string OutOfRange(long long value, long long min, long long max) {
    return std::to_string(value) + " is out of range (allowed " + std::to_string(min) + ".." + std::to_string(max) +
           ")";
}

std::string RangeMessage(const std::string& path, long long value, long long min, long long max) {
    return path + ": " + OutOfRange(value, min, max);
}

std::vector<SettingOverride> ParseOverrides(const std::vector<std::string>& args) {
    std::vector<SettingOverride> overrides;
    for (const std::string& arg : args) {
        const std::size_t eq = arg.find('=');
        if (eq == std::string::npos) throw ProgramError(ExitInvalid, "--set " + arg + ": expected NAME=VALUE");
        const std::string name = arg.substr(0, eq);
        const std::string text = arg.substr(eq + 1);
        const std::optional<Setting> setting = FindSetting(name);
        if (!setting)
            throw ProgramError(ExitInvalid, "--set " + name + ": unknown setting (known: " + SettingNames() + ")");
        long long value = 0;
        const char* end = text.data() + text.size();
        const auto [ptr, ec] = std::from_chars(text.data(), end, value);
        const SettingInfo& info = kSettings[static_cast<int>(*setting)];
        if (text.empty() || ec == std::errc::invalid_argument || ptr != end)
            throw ProgramError(ExitInvalid, "--set " + name + ": \"" + text + "\" is not an integer (allowed " +
                                            std::to_string(info.min) + ".." + std::to_string(info.max) + ")");
        if (ec == std::errc::result_out_of_range || value < info.min || value > info.max)
            throw ProgramError(ExitInvalid, ec == std::errc::result_out_of_range
                                            ? "--set " + name + ": " + text + " is out of range (allowed " +
                                                  std::to_string(info.min) + ".." + std::to_string(info.max) + ")"
                                            : RangeMessage("--set " + name, value, info.min, info.max));
        overrides.push_back({*setting, static_cast<std::int32_t>(value)});
    }
    return overrides;
}

void ApplyOverrides(Settings& settings, const std::vector<SettingOverride>& overrides) {
    for (const SettingOverride& o : overrides) settings[o.setting] = o.value;
}

}  // namespace cqcut::program
