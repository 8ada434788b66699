// The worker's calls on the window (UI thread): the progress bar with its text, the status line,
// and the end of the run handed on to run_ending.cpp.

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QThread>
#include <algorithm>

#include "app/run_control.h"
#include "app/run_thread.h"
#include "app/sanitizer_view.h"
#include "app/ui_helpers.h"
#include "crawl/time_left.h"

namespace tovaro {

namespace {

constexpr char kRowsSoFar[] = "%1 行保存";
// The progress bar's steps per search, through which the search's postings move it.
constexpr int kBarSteps = 1000;

} // namespace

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
    search_ = 0;
    rowsWritten_ = 0;
    timeLeft_.clear();
    prgBar->setRange(0, std::max(total, 1) * kBarSteps);
    prgBar->setValue(0);
}

// The bar stands at the start of the search; its postings move it on (ShowSearchProgress).
void RunControl::StepProgress(int done, int total, const SjisText&)
{
    search_ = done;
    // Complete mode adds the narrower searches as it finds them.
    if (total * kBarSteps > prgBar->maximum())
        prgBar->setMaximum(total * kBarSteps);
    SetBarValue((done - 1) * kBarSteps);
}

void RunControl::ShowSearchProgress(int done, int total, int rowsWritten)
{
    const int within = total > 0 ? static_cast<int>(static_cast<long long>(kBarSteps) * std::min(done, total) / total)
                                 : 0;
    SetBarValue((search_ - 1) * kBarSteps + within);
    rowsWritten_ = rowsWritten;
    ShowBarText();
}

void RunControl::SetBarValue(int value)
{
    prgBar->setValue(std::clamp(value, 0, prgBar->maximum()));
    if (taskbarAvailable_)
        taskbar_.SetTaskbarProgressValue(prgBar->value(), prgBar->maximum());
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
    timeLeft_ = QString::fromStdString(FormatTimeLeft(left));
    ShowBarText();
}

// The status line keeps its own text; the bar carries the count and the estimate.
void RunControl::ShowBarText()
{
    QString text = Q(kRowsSoFar).arg(rowsWritten_);
    if (!timeLeft_.isEmpty())
        text += QChar(0x3000) + timeLeft_;
    prgBar->setFormat(text);
    prgBar->setTextVisible(true);
}

void RunControl::HideBarText()
{
    prgBar->setTextVisible(false);
    prgBar->resetFormat();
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
    RunEnded(result);
}

} // namespace tovaro
