#pragma once
// The worker thread of a run. Its body is RunWorker; it reaches the window only through the
// host's RunOnUiThread, and it deletes itself once its body has returned.

#include <QThread>

#include "crawl/crawl_run.h"

namespace tovaro {

class TMyThread final : public QThread {
    Q_OBJECT
public:
    // `state`, `env` and `host` must outlive the thread; the snapshot is copied.
    TMyThread(RunState& state, SearchSnapshot snapshot, RunEnvironment env, RunHost& host);

protected:
    void run() override;

private:
    RunState& state_;
    const SearchSnapshot snapshot_;
    const RunEnvironment env_;
    RunHost& host_;
};

} // namespace tovaro
