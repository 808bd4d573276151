// Console form of the window layer: no windows; box texts go to standard
// error so that a console integrator still sees them.
#include <cstdint>
#include <string>

#include "progress/box_stderr.h"
#include "progress/window_layer.h"

namespace cqcut {

namespace {
thread_local bool scanEsc = false;
}  // namespace

void ShowErrorBox(const std::string& text) { WriteBoxToStderr(text); }
void ShowInfoBox(const std::string& text) { WriteBoxToStderr(text); }
void ShowPlainBox(const std::string& text) { WriteBoxToStderr(text); }

void ShowWaitWindow(EngineState& s, bool show, bool) {
    if (!show) return;
    s.EscPressed = false;
}
void HideWaitWindow(EngineState& s, bool show) {
    if (show && s.WaitShown) s.WaitShown = false;
}
void PackTick(EngineState& s) {
    if (s.ShowProgress && s.ProgressCount < INT32_MAX) s.ProgressCount += 1;
}
void MultiProgress(EngineState&, int) {}
void ShowBest(EngineState&) {}
int PackBarPosition() { return 0; }

void ShowScanWindow(bool) { scanEsc = false; }
void UpdateScanWindow(int, int, const std::string&, const std::string&) {}
void HideScanWindow() {}
bool ScanEscPressed() { return scanEsc; }
void ClearScanEsc() { scanEsc = false; }

// Without windows the texts have nowhere to go.
void SetRunMessage(const char*, const char*, const char*, const char*) {}
void SetRunMessageSRS(const char*, const char*, const char*, const char*) {}

}  // namespace cqcut
