#pragma once
// The run's progress on the program's taskbar button or dock entry, for the window: Qt's types over
// app/taskbar_button.h (Windows: ITaskbarList3; Linux: the launcher-entry D-Bus signal). Where the
// display cannot be used, nothing is held and every call returns false.

#include <QtGlobal>
#include <qwindowdefs.h>

#include "app/taskbar_button.h"

namespace tovaro {

enum TTaskBarProgressState { tbpsNone, tbpsIndeterminate, tbpsNormal, tbpsError, tbpsPaused };

class TaskbarProgress {
public:
    // True when the display can be used; a second call after a successful one only returns true.
    // `window` is the top-level window's winId(): Windows needs it, Linux does not.
    bool InitializeTaskbarAPI(WId window = 0);
    // tbpsNone hides the progress; any other state shows it.
    bool SetTaskbarProgressState(TTaskBarProgressState state);
    // Shows completed of total (a total below 1 shows no progress).
    bool SetTaskbarProgressValue(qint64 completed, qint64 total);

private:
    TaskbarButton button_;
};

} // namespace tovaro
