// Diagnostic boxes: the input dump and the version box.
#pragma once

#include <cstdint>
#include <string>

#include "interface/pack_call.h"

namespace cqcut {

// How far the dump shows the stock-group arrays: as far as their own count
// says (the grouped call), or elements 0..4 (the scan, whose stock arrays
// hold a range and no count).
enum class StockDump { Counted, ScanRange };

std::string InputDumpArguments(const CallArgs& c);
std::string InputDumpArraysGrouped(const GroupedArrays& g, StockDump stocks = StockDump::Counted);
std::string InputDumpArraysPieces(const PieceArrays& p);
void ShowInputDump(const CallArgs& c, const GroupedArrays& g, StockDump stocks = StockDump::Counted);
void ShowInputDump(const CallArgs& c, const PieceArrays& p);
std::string VersionText();

}  // namespace cqcut
