#include "interface/errors.h"

#include "progress/window_layer.h"

namespace cqcut {

std::string ErrorBoxText(std::int32_t code, const char* text) {
    std::string box = "CqD: ";
    box += text;
    box += " (#";
    box += std::to_string(code);
    box += ").";
    return box;
}

void ReportError(EngineState& s, std::int32_t code, const char* text) {
    if (code != 0 && s.ErrorCode == 0) s.ErrorCode = code;
    if (s.ShowErrors) ShowErrorBox(ErrorBoxText(code, text));
    if (code != 0) HideWaitWindow(s, s.ShowProgress);
}

void ReportScanError(EngineState& s, std::int32_t code, const char* text, bool scanWindowShown) {
    if (code != 0 && s.ErrorCode == 0) s.ErrorCode = code;
    if (s.ShowErrors) ShowErrorBox(ErrorBoxText(code, text));
    if (code != 0 && scanWindowShown) HideScanWindow();
}

}  // namespace cqcut
