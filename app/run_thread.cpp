#include "app/run_thread.h"

#include <utility>

namespace tovaro {

RunThread::RunThread(SearchSnapshot snapshot, RunEnvironment env, const StopRequest& stop, RunHost& host)
    : snapshot_(std::move(snapshot)), env_(std::move(env)), stop_(stop), host_(host)
{
}

void RunThread::run()
{
    RunWorker(snapshot_, env_, stop_, host_);
}

} // namespace tovaro
