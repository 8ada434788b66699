#pragma once
// What the worker needs from its host (the window or the command line). The worker calls each
// operation only through RunOnUiThread, which runs it on the host's UI thread and waits for it.

#include <functional>

namespace tovaro {

class RunHost {
public:
    virtual ~RunHost() = default;

    // Runs `call` on the UI thread and returns once it has run. The command line runs it inline.
    virtual void RunOnUiThread(const std::function<void()>& call) = 0;

    // UI-thread operations, reading and writing the shared RunState.
    virtual void InitProgress() = 0;   // progress 0 of ProgressMax
    virtual void StepProgress() = 0;   // one search further
    virtual void ShowStatus() = 0;     // show StatusText(state)
    virtual void LookupAreaPart() = 0; // AreaPart: place index in, area path out
    virtual void FinishRun() = 0;      // the run has ended; Running is already false
};

} // namespace tovaro
