#pragma once
// The worker thread of a run. Its body is RunWorker; it reaches the window only through the host's
// RunOnUiThread; once that is over, the window's thread joins and deletes it.

#include <QThread>

#include "crawl/crawl_run.h"

namespace tovaro {

class RunThread final : public QThread {
    Q_OBJECT
public:
    // `stop` and `host` must outlive the thread; the snapshot and the environment are copied.
    RunThread(SearchSnapshot snapshot, RunEnvironment env, const StopRequest& stop, RunHost& host);

protected:
    void run() override;

private:
    const SearchSnapshot snapshot_;
    const RunEnvironment env_;
    const StopRequest& stop_;
    RunHost& host_;
};

} // namespace tovaro
