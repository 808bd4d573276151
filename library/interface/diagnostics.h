// Diagnostic boxes: the input dump and the version box.
#pragma once

#include <cstdint>
#include <string>

#include "interface/pack_call.h"

namespace cqcut {

std::string InputDumpArguments(const CallArgs& c);
std::string InputDumpArraysGrouped(const GroupedArrays& g);
std::string InputDumpArraysPieces(const PieceArrays& p);
void ShowInputDump(const CallArgs& c, const GroupedArrays& g);
void ShowInputDump(const CallArgs& c, const PieceArrays& p);
std::string VersionText();

}  // namespace cqcut
