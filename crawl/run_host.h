#pragma once
// What the worker needs from its host (the window or the command line): values only. The worker
// calls each operation through RunOnUiThread, which runs it on the host's UI thread and waits, so
// the host sees the calls in order and never at the same time as its own UI work.

#include <chrono>
#include <functional>
#include <string>

#include "common/sjis_text.h"
#include "crawl/retry_policy.h"
#include "crawl/run_outcome.h"

namespace tovaro {

class RunHost {
public:
    virtual ~RunHost() = default;

    // Runs `call` on the UI thread and returns once it has run. The command line runs it inline.
    virtual void RunOnUiThread(const std::function<void()>& call) = 0;

    // UI-thread operations.
    virtual void InitProgress(int total) = 0; // progress 0 of `total` searches
    // One search further: the search `done` of `total` starts, captioned `conditionText`.
    virtual void StepProgress(int done, int total, const SjisText& conditionText) = 0;
    virtual void ShowStatus(const SjisText& statusText) = 0;
    // Within the current search `done` of its `total` postings are dealt with; the file holds
    // `rowsWritten` rows. Comes with each status text of a search. A host that shows neither ignores it.
    virtual void ShowSearchProgress(int done, int total, int rowsWritten)
    {
        (void)done, (void)total, (void)rowsWritten;
    }
    // The estimate of the time the run still takes, once there is one; beside the status line,
    // which keeps its text. A host that shows no estimate ignores it.
    virtual void ShowTimeLeft(std::chrono::seconds left) { (void)left; }
    // The run waits before it asks for a page again (RetryWaitText says so in words): as the wait
    // begins, about once a second while it lasts, and as the next attempt starts. Until the next
    // ShowStatus the status line says this; the time left (ShowTimeLeft, just before) counts the wait.
    virtual void ShowRetryWait(const RetryWait& wait) { (void)wait; }
    // The run has ended; the worker makes no further call.
    virtual void FinishRun(const RunResult& result) = 0;
};

} // namespace tovaro
