// The worker's calls on the window (UI thread): the progress, the status line, and the end of the
// run handed on to run_ending.cpp.

#include <QApplication>
#include <QLabel>
#include <QThread>

#include "app/run_control.h"
#include "app/run_thread.h"
#include "app/sanitizer_view.h"
#include "app/ui_helpers.h"
#include "crawl/time_left.h"

namespace tovaro {

void RunControl::RunOnUiThread(const std::function<void()>& call)
{
    if (QThread::currentThread() == thread()) {
        call();
        return;
    }
    HandOver(&call);
    {
        const QtQueueUnseen unseen;
        QMetaObject::invokeMethod(
            this,
            [this, &call] {
                TakeOver(&call);
                if (!destroying_)
                    call();
                HandOver(&call);
            },
            Qt::BlockingQueuedConnection);
    }
    TakeOver(&call);
}

void RunControl::InitProgress(int total)
{
    progress_->Begin(total);
}

void RunControl::StepProgress(int done, int total, const SjisText&)
{
    progress_->Step(done, total);
}

void RunControl::ShowSearchProgress(int done, int total, int rowsWritten)
{
    progress_->ShowSearch(done, total, rowsWritten);
}

void RunControl::ShowStatus(const SjisText& statusText)
{
    // After a stop request the status line keeps saying that the run is stopping.
    if (!stop_.Requested())
        SetStatusText(FromSjis(statusText));
}

void RunControl::ShowRetryWait(const RetryWait& wait)
{
    if (!stop_.Requested())
        SetStatusText(QString::fromStdString(RetryWaitText(wait)));
}

void RunControl::ShowTimeLeft(std::chrono::seconds left)
{
    progress_->ShowTimeLeft(left);
}

void RunControl::ShowKnownFilesProgress(const QString& text)
{
    if (!stop_.Requested())
        SetStatusText(text);
}

void RunControl::FinishRun(const RunResult& result)
{
    worker_ = nullptr;
    runInProgress_ = false;
    book_.reset(); // the worker is done with it: another run (or the command line) may open it now
    RunEnded(result);
}

} // namespace tovaro
