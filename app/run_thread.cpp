#include "app/run_thread.h"

#include <chrono>
#include <utility>

#include "app/run_control.h"
#include "app/run_preparation.h"
#include "app/sanitizer_view.h"
#include "crawl/run_setup.h"

namespace tovaro {

RunThread::RunThread(SearchSnapshot snapshot, RunEnvironment env, const StopRequest& stop, RunControl& host)
    : snapshot_(std::move(snapshot)), env_(std::move(env)), stop_(stop), host_(host)
{
}

void RunThread::run()
{
    if (ReadKnownFiles())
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

bool RunThread::ReadKnownFiles()
{
    if (env_.options.skipKnown.empty() || env_.known)
        return true;
    // The status line follows each whole percent (a call per block read would only repeat it).
    QString shown;
    const auto progress = [&](std::size_t file, std::size_t files, std::uint64_t done, std::uint64_t total) {
        QString text = KnownFilesProgressText(file, files, done, total);
        if (text == shown)
            return;
        shown = text;
        host_.RunOnUiThread([&] { host_.ShowKnownFilesProgress(text); });
    };
    KnownFilesRead read = tovaro::ReadKnownFiles(env_.options.skipKnown, &stop_.Flag(), progress);
    if (read.known) {
        env_.known = std::move(read.known);
        return true;
    }
    if (!read.stopped) {
        host_.RunOnUiThread([&] { host_.RefuseKnownFile(read.refusedFile, read.refusal); });
        return false;
    }
    // Stopped before the output was opened: it is as it was (an earlier run's journal with it).
    RunResult result;
    result.outcome = stop_.Reason() == StopReason::Close ? RunOutcome::ClosedDuringRun : RunOutcome::StoppedByUser;
    result.journalKept = env_.resume.has_value();
    result.began = result.ended = std::chrono::system_clock::now();
    host_.RunOnUiThread([&] { host_.FinishRun(result); });
    return false;
}

} // namespace tovaro
