// The library's window layer: progress windows and message boxes. When the
// host runs a Qt application the windows are shown; a headless host gets no
// progress window and the text of every box on standard error instead.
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
