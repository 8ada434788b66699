/*
 * Runs RunWorker on its own thread with the stored snapshot and environment; the finished signal
 * then deletes the thread object.
 */
#include "app/my_thread.h"

#include <utility>

namespace tovaro {

TMyThread::TMyThread(RunState& state, SearchSnapshot snapshot, RunEnvironment env, RunHost& host)
    : state_(state), snapshot_(std::move(snapshot)), env_(std::move(env)), host_(host)
{
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TMyThread::run()
{
    RunWorker(state_, snapshot_, env_, host_);
}

} // namespace tovaro
