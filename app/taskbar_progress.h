#pragma once
// The run's progress on the program's taskbar or dock entry. On Linux this is the launcher-entry
// D-Bus signal that KDE and GNOME docks show for the program's .desktop entry; without a session
// bus (or without Qt D-Bus) nothing is held and every call returns false.

#include <QtGlobal>

namespace tovaro {

enum TTaskBarProgressState { tbpsNone, tbpsIndeterminate, tbpsNormal, tbpsError, tbpsPaused };

class TaskbarProgress {
public:
    // True when the display can be used; a second call after a successful one only returns true.
    bool InitializeTaskbarAPI();
    // tbpsNone hides the progress; any other state shows it.
    bool SetTaskbarProgressState(TTaskBarProgressState state);
    // Shows completed of total (a total below 1 shows no progress).
    bool SetTaskbarProgressValue(qint64 completed, qint64 total);

private:
    bool SendUpdate(bool visible, double progress);
    bool held_ = false;
    double lastProgress_ = 0.0;
};

} // namespace tovaro
