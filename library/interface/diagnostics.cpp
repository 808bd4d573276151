#include "interface/diagnostics.h"

#include <algorithm>

#include "progress/window_layer.h"

namespace cqcut {

namespace {

std::string Label(const char* name, int spaces) {
    std::string l = name;
    l += ':';
    l.append(static_cast<std::size_t>(spaces), ' ');
    return l;
}

// Elements 0..5 as far as the array's count says they exist: element
// count + 1 is the last one a caller must provide. The count is the array's
// own element 0 unless the caller's layout fixes it (fixedCount >= 0).
template <typename T>
std::string ArrayLine(const char* name, int spaces, const T* a, std::int32_t fixedCount = -1) {
    std::string line = Label(name, spaces);
    if (a == nullptr) return line + "(none)";
    const std::int64_t count = fixedCount >= 0 ? fixedCount : a[0];
    const std::int64_t last = std::min<std::int64_t>(5, std::max<std::int64_t>(count, -1) + 1);
    for (int i = 0; i <= last; ++i) {
        if (i > 0) line += ", ";
        line += std::to_string(a[i]);
    }
    return line + ", ...";
}

}  // namespace

std::string InputDumpArguments(const CallArgs& c) {
    const SettingArgs& a = c.Settings;
    const std::int32_t errorNumb = c.ErrorNumb ? *c.ErrorNumb : 0;
    const std::int32_t errorMsgs = c.ErrorMsgs ? *c.ErrorMsgs : 0;
    const struct {
        const char* name;
        int spaces;
        std::int32_t value;
    } lines[] = {
        {"ErrorNumb", 5, errorNumb},       {"ErrorMsgs", 5, errorMsgs},      {"CostOptim", 5, a.CostOptim},
        {"IgnoreLast", 4, a.IgnoreLast},   {"Intensity", 5, a.Intensity},    {"ReduceLays", 4, a.ReduceLays},
        {"PrefShort", 5, a.PrefShort},     {"DiffStocks", 4, a.DiffStocks},  {"DiffPieces", 4, a.DiffPieces},
        {"MaxPieces", 5, a.MaxPieces},     {"StockBundle", 3, a.StockBundle}, {"ReusLength", 4, a.ReusLength},
        {"ReusAbility", 3, a.ReusAbility}, {"GapItIt", 7, a.GapItIt},        {"GapItEnd", 6, a.GapItEnd},
        {"GapGripEnd", 4, a.GapGripEnd},   {"OptimTime", 5, a.OptimTime},    {"IterMult", 6, a.IterMult},
        {"LayByMark", 5, a.LayByMark},     {"RunMsgMode", 4, a.RunMsgMode},
    };
    std::string text = "DLL input arguments received: \r\r";
    bool first = true;
    for (const auto& l : lines) {
        if (!first) text += '\r';
        first = false;
        text += Label(l.name, l.spaces) + std::to_string(l.value);
    }
    return text;
}

std::string InputDumpArraysGrouped(const GroupedArrays& g, StockDump stocks) {
    // A scan's stock arrays hold its range in elements 1..3 and the check
    // value in element 4 whatever their element 0 says.
    const std::int32_t stockCount = stocks == StockDump::ScanRange ? 3 : -1;
    std::string text = "DLL input array data[0,1,2,3,4,5...] received:\r\r";
    text += ArrayLine("StockGrLth", 2, g.StockGrLth, stockCount) + '\r';
    text += ArrayLine("StockGrCst", 2, g.StockGrCst, stockCount) + '\r';
    text += ArrayLine("StockGrQty", 2, g.StockGrQty, stockCount) + '\r';
    text += ArrayLine("PartGrLth", 4, g.PartGrLth) + '\r';
    text += ArrayLine("PartGrMrkID", 1, g.PartGrMrkID) + '\r';
    text += ArrayLine("PartGrQty", 4, g.PartGrQty);
    return text;
}

std::string InputDumpArraysPieces(const PieceArrays& p) {
    std::string text = "DLL input array data[0,1,2,3,4,5...] received:\r\r";
    text += ArrayLine("StockLength", 2, p.StockLength) + '\r';
    text += ArrayLine("StockCost", 3, p.StockCost) + '\r';
    text += ArrayLine("PartLength", 4, p.PartLength) + '\r';
    text += ArrayLine("PartMarkID", 2, p.PartMarkID);
    return text;
}

void ShowInputDump(const CallArgs& c, const GroupedArrays& g, StockDump stocks) {
    ShowInfoBox(InputDumpArguments(c));
    ShowInfoBox(InputDumpArraysGrouped(g, stocks));
}

void ShowInputDump(const CallArgs& c, const PieceArrays& p) {
    ShowInfoBox(InputDumpArguments(c));
    ShowInfoBox(InputDumpArraysPieces(p));
}

std::string VersionText() {
    return std::string("cqcut.dll, ver. 5.00") + "\r\r" + "Arrays:" + "\r" + "  0..BoxMax+1 =     0.." +
           std::to_string(BoxMax + 1) + "\r" + "  0..BoxGrMax+1 =   0.." + std::to_string(BoxGrMax + 1) + "\r" +
           "  0..CntMax+1 =     0.." + std::to_string(CntMax + 1) + "\r" + "  0..CntGrMax+1 =   0.." +
           std::to_string(CntGrMax + 1);
}

}  // namespace cqcut
