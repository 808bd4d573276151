// Console form of the window layer: no windows; box texts go to standard
// error so that a console integrator still sees them.
#include <cstdio>
#include <string>

#include "progress/window_layer.h"

namespace cqcut {

namespace {
bool scanEsc = false;

void WriteBox(const std::string& text) {
    std::string line = text;
    for (char& c : line)
        if (c == '\r') c = '\n';
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}
}  // namespace

void ShowErrorBox(const std::string& text) { WriteBox(text); }
void ShowInfoBox(const std::string& text) { WriteBox(text); }
void ShowPlainBox(const std::string& text) { WriteBox(text); }

void ShowWaitWindow(EngineState& s, bool show, bool) {
    if (!show) return;
    s.EscPressed = false;
}
void HideWaitWindow(EngineState& s, bool show) {
    if (show && s.WaitShown) s.WaitShown = false;
}
void PackTick(EngineState& s) {
    if (s.ShowProgress) s.ProgressCount += 1;
}
void MultiProgress(EngineState&, int) {}
void ShowBest(EngineState&) {}

void ShowScanWindow(bool) {}
void UpdateScanWindow(int, int, const std::string&, const std::string&) {}
void HideScanWindow() {}
bool ScanEscPressed() { return scanEsc; }
void ClearScanEsc() { scanEsc = false; }

void SetRunMessage(const char*, const char*, const char*, const char*) {}
void SetRunMessageSRS(const char*, const char*, const char*, const char*) {}

}  // namespace cqcut
