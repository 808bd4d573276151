// The library's window layer: progress windows and message boxes. When the
// host runs a Qt Widgets application (a QApplication) and calls on its
// thread, the windows are shown; any other host gets no progress window and
// the text of every box on standard error instead, one line per box line.
#pragma once

#include <string>

#include "engine/engine_state.h"

namespace cqcut {

// Message boxes (modal; each returns when the user has closed it).
void ShowErrorBox(const std::string& text);  // caption "Error", error icon, OK
void ShowInfoBox(const std::string& text);   // information icon, OK (input dump)
void ShowPlainBox(const std::string& text);  // plain box, OK (version)

// Pack window.
void ShowWaitWindow(EngineState& s, bool show, bool escHint);
void HideWaitWindow(EngineState& s, bool show);
void PackTick(EngineState& s);
void MultiProgress(EngineState& s, int mode);
void ShowBest(EngineState& s);
// Position 0..100 of the pack bar (0 when no window is shown); the layout
// search restarts its step count when the bar stands at 0 or at 99 and above.
int PackBarPosition();

// Scan window.
void ShowScanWindow(bool escHint);
void UpdateScanWindow(int multiPos, int packPos, const std::string& critText, const std::string& timeText);
void HideScanWindow();
bool ScanEscPressed();
void ClearScanEsc();

// Replaceable texts of the two windows (copied; null or empty stored as empty).
void SetRunMessage(const char* caption, const char* runText, const char* escText, const char* critTimeText);
void SetRunMessageSRS(const char* caption, const char* runText, const char* escText, const char* critTimeText);

}  // namespace cqcut
