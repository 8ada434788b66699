#pragma once
// The run's progress on the program's taskbar button (Windows, ITaskbarList3) or dock entry (Linux,
// the launcher-entry D-Bus signal for the program's .desktop entry). One body per system, chosen by
// the build: taskbar_button_dbus.cpp (Qt D-Bus) and taskbar_button_windows.cpp (COM, no Qt).

#include <cstdint>
#include <memory>

namespace tovaro {

enum class TaskbarState { None, Indeterminate, Normal, Error, Paused };

class TaskbarButton {
public:
    TaskbarButton();
    ~TaskbarButton();
    TaskbarButton(const TaskbarButton&) = delete;
    TaskbarButton& operator=(const TaskbarButton&) = delete;

    // True when the progress display can be used: on Windows `window` is the top-level window's
    // HWND and the shell's taskbar must answer; on Linux `window` is unused and a session bus must be
    // there (and Qt D-Bus built in). A second call after a successful one only returns true. Until
    // it succeeds the calls below do nothing and return false.
    bool Open(void* window);
    // None hides the progress; the others show it (Linux shows every state as plain progress).
    bool SetState(TaskbarState state);
    // Shows completed of total; total must be at least 1 and completed at most total.
    bool SetValue(std::uint64_t completed, std::uint64_t total);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tovaro
