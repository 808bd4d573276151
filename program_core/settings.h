// The eighteen settings of a pack call: names, the values this program uses
// when a task gives none, and the ranges it accepts.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cqcut::program {

enum class Setting : int {
    CostOptim,
    IgnoreLast,
    Intensity,
    ReduceLays,
    PrefShort,
    DiffStocks,
    DiffPieces,
    MaxPieces,
    StockBundle,
    ReusLength,
    ReusAbility,
    GapItIt,
    GapItEnd,
    GapGripEnd,
    OptimTime,
    IterMult,
    LayByMark,
    RunMsgMode,
};
inline constexpr int SettingCount = 18;

struct SettingInfo {
    const char* name;
    std::int32_t defaultValue;
    std::int32_t min;
    std::int32_t max;
    const char* help;  // one line, for forms and help screens
};

// In the order of the call's arguments.
const std::array<SettingInfo, SettingCount>& SettingTable();
std::optional<Setting> FindSetting(std::string_view name);
std::string SettingNames();  // "CostOptim, IgnoreLast, ..." for messages

struct Settings {
    std::array<std::int32_t, SettingCount> values;
    std::int32_t operator[](Setting s) const { return values[static_cast<int>(s)]; }
    std::int32_t& operator[](Setting s) { return values[static_cast<int>(s)]; }
};

Settings DefaultSettings();

// One --set NAME=VALUE, already checked.
struct SettingOverride {
    Setting setting;
    std::int32_t value;
};

// Checks every --set argument; throws ProgramError (ExitInvalid) naming the
// argument and the allowed range.
std::vector<SettingOverride> ParseOverrides(const std::vector<std::string>& args);
void ApplyOverrides(Settings& settings, const std::vector<SettingOverride>& overrides);

// "PATH: VALUE is out of range (allowed MIN..MAX)"; OutOfRange is the part
// after the path.
std::string RangeMessage(const std::string& path, long long value, long long min, long long max);
std::string OutOfRange(long long value, long long min, long long max);

}  // namespace cqcut::program
