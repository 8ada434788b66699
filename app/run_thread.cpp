#include "app/run_thread.h"

#include <utility>

#include "app/sanitizer_view.h"

namespace tovaro {

RunThread::RunThread(SearchSnapshot snapshot, RunEnvironment env, const StopRequest& stop, RunHost& host)
    : snapshot_(std::move(snapshot)), env_(std::move(env)), stop_(stop), host_(host)
{
}

void RunThread::run()
{
    RunWorker(snapshot_, env_, stop_, host_);
    // Its last call has been answered. The window's thread joins this one (at once: it is ending) and
    // deletes it; nothing else is posted as the thread ends.
    const QtQueueUnseen unseen;
    QMetaObject::invokeMethod(
        this,
        [this] {
            wait();
            deleteLater();
        },
        Qt::QueuedConnection);
}

} // namespace tovaro
