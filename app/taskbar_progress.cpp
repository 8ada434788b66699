/*
 * Translates the window's Qt-typed calls onto TaskbarButton: the WId goes over as the untyped
 * window pointer, each tbps state maps to the TaskbarState of the same name, and signed progress
 * is clamped before the unsigned call.
 */
#include "app/taskbar_progress.h"

namespace tovaro {

bool TaskbarProgress::InitializeTaskbarAPI(WId window)
{
    return button_.Open(reinterpret_cast<void*>(window));
}

bool TaskbarProgress::SetTaskbarProgressState(TTaskBarProgressState state)
{
    switch (state) {
    case tbpsNone:
        return button_.SetState(TaskbarState::None);
    case tbpsIndeterminate:
        return button_.SetState(TaskbarState::Indeterminate);
    case tbpsNormal:
        return button_.SetState(TaskbarState::Normal);
    case tbpsError:
        return button_.SetState(TaskbarState::Error);
    case tbpsPaused:
        return button_.SetState(TaskbarState::Paused);
    }
    return false;
}

bool TaskbarProgress::SetTaskbarProgressValue(qint64 completed, qint64 total)
{
    // A total below 1 hides the progress rather than failing, as the button refuses such a total.
    if (total < 1)
        return button_.SetState(TaskbarState::None);
    // Keeps the button's rule that completed is at most total: -5 of 100 shows 0, and 150 of 100
    // shows 100.
    const qint64 shown = qBound<qint64>(0, completed, total);
    return button_.SetValue(static_cast<std::uint64_t>(shown), static_cast<std::uint64_t>(total));
}

} // namespace tovaro
