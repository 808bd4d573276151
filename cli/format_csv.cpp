// The CSV format: the cut list, one row per placed part, quoted with libcsv.
#include <csv.h>

#include "format.h"

namespace cqcut::cli {

namespace {

// A text field, always quoted (RFC 4180: quotes doubled).
std::string Quoted(const std::string& text) {
    std::string out(csv_write(nullptr, 0, text.data(), text.size()), '\0');
    csv_write(out.data(), out.size(), text.data(), text.size());
    return out;
}

}  // namespace

std::string FormatCsvHeader(bool withTask) {
    return std::string(withTask ? "task," : "") + "stock,stock_length,part,part_name,part_length,offset\r\n";
}

std::string FormatCsvRows(const TaskResult& r, bool withTask) {
    if (!r.Ok()) return {};
    std::string out;
    const std::string task = withTask ? Quoted(r.task) + "," : "";
    for (const UsedStock& s : r.stocks)
        for (const PlacedPart& p : s.parts)
            out += task + std::to_string(s.stock) + "," + std::to_string(s.length) + "," + std::to_string(p.part) +
                   "," + Quoted(p.name) + "," + std::to_string(p.length) + "," + std::to_string(p.offset) + "\r\n";
    return out;
}

}  // namespace cqcut::cli
