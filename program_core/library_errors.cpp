#include "library_errors.h"

namespace cqcut::program {

namespace {

struct CodeText {
    std::int32_t code;
    const char* text;
};

constexpr CodeText kTexts[] = {
    {1, "Stock array index out of range"},
    {2, "Part array index out of range"},
    {3, "Stock array index difference"},
    {4, "Part array index difference"},
    {5, "Stock Length array data error"},
    {6, "Part Length array data error"},
    {7, "Stock Cost array data error"},
    {8, "Part MarkID array data error"},
    {9, "Stock Quantity array data error"},
    {10, "Part Quantity array data error"},
    {11, "No any suitable stocks defined,\ror Gripping/End-zone is too long"},
    {12, "No any parts defined"},
    {13, "Too many stock groups"},
    {14, "Too many part groups"},
    {15, "Too many stock items"},
    {16, "Too many part items"},
    {17, "Stock length sum exceeds limit"},
    {18, "Part length sum exceeds limit"},
    {19, "Stock cost sum exceeds limit"},
    {21, "No parts fit in any stock"},
    {23, "Stock bundle exceeds part Qty"},
    {25, "Error Opt.Settings"},
    {30, "Library busy: a call is already running on this thread"},
    {43, "Stock group number exceeds limit 10"},
    {44, "Part group number exceeds limit 20"},
    {45, "Stock number exceeds limit 100"},
    {46, "Part number exceeds limit 100"},
    {51, "Wrong stock Size range"},
    {52, "Wrong stock Cost range"},
    {53, "Stock vs Cost range mismatch"},
};

}  // namespace

const char* LibraryErrorText(std::int32_t code) {
    for (const CodeText& t : kTexts)
        if (t.code == code) return t.text;
    // Consistency counters after the optimization, and internal failures of
    // grouping and run preparation.
    if (code >= 101 && code <= 150) return "Calc.Check";
    if (code >= 201 && code <= 222) return "Calc.Error";
    return nullptr;
}

std::string LibraryErrorMessage(std::int32_t code) {
    const char* text = LibraryErrorText(code);
    std::string message = "error ";
    message.append(std::to_string(code)).append(": ").append(text ? text : "unknown error");
    for (char& c : message)
        if (c == '\r') c = ' ';
    return message;
}

}  // namespace cqcut::program
