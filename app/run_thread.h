#pragma once
// The worker thread of a run. It reads the files of postings collected before (the status line
// shows how far), then runs RunWorker; it reaches the window only through the host's RunOnUiThread;
// once that is over, the window's thread joins and deletes it.

#include <QThread>

#include "crawl/crawl_run.h"

namespace tovaro {

class RunControl;

class RunThread final : public QThread {
    Q_OBJECT
public:
    // `stop` and `host` must outlive the thread; the snapshot and the environment are copied. The
    // files of env.options.skipKnown are read first unless env.known holds them already.
    RunThread(SearchSnapshot snapshot, RunEnvironment env, const StopRequest& stop, RunControl& host);

protected:
    void run() override;

private:
    // The known postings read into env_; false when a file was refused or a stop ended the reading
    // (the host has been told).
    bool ReadKnownFiles();

    const SearchSnapshot snapshot_;
    RunEnvironment env_;
    const StopRequest& stop_;
    RunControl& host_;
};

} // namespace tovaro
