#pragma once
// Opening a file with the program the desktop associates with it. One body per system, chosen by the
// build: desktop_opener_xdg.cpp (Linux, xdg-open through Qt) and desktop_opener_windows.cpp
// (ShellExecuteW, no Qt).

#include <string>

namespace tovaro {

// Opens the file at `utf8Path` with its associated program. True when that program was started;
// false when no program is associated with the file (Windows: SE_ERR_NOASSOC; Linux: xdg-open ends
// with a failure), the file is missing, or the opener cannot be started. On Linux it waits up to a few
// seconds for xdg-open's answer; on Windows ShellExecuteW returns once the program is launched.
bool OpenWithAssociatedProgram(const std::string& utf8Path);

} // namespace tovaro
