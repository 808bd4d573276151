// Engine settings: reset, range check and transfer of the call's settings.
#pragma once

#include <cstdint>

#include "engine/engine_state.h"

namespace cqcut {

// The eighteen setting arguments of a pack call.
struct SettingArgs {
    std::int32_t CostOptim = 0;
    std::int32_t IgnoreLast = 1;
    std::int32_t Intensity = 3;
    std::int32_t ReduceLays = 0;
    std::int32_t PrefShort = 0;
    std::int32_t DiffStocks = 0;
    std::int32_t DiffPieces = 0;
    std::int32_t MaxPieces = 0;
    std::int32_t StockBundle = 0;
    std::int32_t ReusLength = 0;
    std::int32_t ReusAbility = 0;
    std::int32_t GapItIt = 0;
    std::int32_t GapItEnd = 0;
    std::int32_t GapGripEnd = 0;
    std::int32_t OptimTime = 0;
    std::int32_t IterMult = 10;
    std::int32_t LayByMark = 0;
    std::int32_t RunMsgMode = 0;
};

// The six in/out target figures of a pack call (caller storage).
struct TargetArgs {
    std::int32_t* RetUtilization = nullptr;
    std::int32_t* RetUsedCost = nullptr;
    std::int32_t* RetLayouts = nullptr;
    std::int32_t* RetCuts = nullptr;
    std::int32_t* RetStocksUsed = nullptr;
    std::int32_t* RetPartsUsed = nullptr;
};

void ResetSettings(EngineState& s);
bool SettingsInRange(const SettingArgs& a);
// Reports 25 and changes nothing when a setting is out of range; otherwise
// transfers the settings, reads the targets and sets them to 0.
bool ApplySettings(EngineState& s, const SettingArgs& a, const TargetArgs& t);

}  // namespace cqcut
