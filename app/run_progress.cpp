#include "app/run_progress.h"

#include <QProgressBar>
#include <algorithm>

#include "app/ui_helpers.h"
#include "crawl/time_left.h"

namespace tovaro {

namespace {

constexpr char kRowsSoFar[] = "%1 行保存";
// The progress bar's steps per search, through which the search's postings move it.
constexpr int kBarSteps = 1000;

} // namespace

RunProgress::RunProgress(QWidget* window)
{
    prgBar = Place(new QProgressBar(window), "prgBar", 0, 488 - 16, 538, 16);
    prgBar->setTextVisible(false);
    prgBar->setRange(0, 100);
    prgBar->setValue(0);
}

void RunProgress::ConnectTaskbar(WId window)
{
    taskbarAvailable_ = taskbar_.InitializeTaskbarAPI(window);
}

void RunProgress::Begin(int searches)
{
    search_ = 0;
    rowsWritten_ = 0;
    timeLeft_.clear();
    prgBar->setRange(0, std::max(searches, 1) * kBarSteps);
    prgBar->setValue(0);
}

// The bar stands at the start of the search; its postings move it on (ShowSearch).
void RunProgress::Step(int search, int searches)
{
    search_ = search;
    // Complete mode adds the narrower searches as it finds them.
    if (searches * kBarSteps > prgBar->maximum())
        prgBar->setMaximum(searches * kBarSteps);
    SetValue((search - 1) * kBarSteps);
}

void RunProgress::ShowSearch(int done, int total, int rowsWritten)
{
    const int within = total > 0 ? static_cast<int>(static_cast<long long>(kBarSteps) * std::min(done, total) / total)
                                 : 0;
    SetValue((search_ - 1) * kBarSteps + within);
    rowsWritten_ = rowsWritten;
    ShowText();
}

void RunProgress::ShowTimeLeft(std::chrono::seconds left)
{
    timeLeft_ = QString::fromStdString(FormatTimeLeft(left));
    ShowText();
}

void RunProgress::SetValue(int value)
{
    prgBar->setValue(std::clamp(value, 0, prgBar->maximum()));
    if (taskbarAvailable_)
        taskbar_.SetTaskbarProgressValue(prgBar->value(), prgBar->maximum());
}

// The status line keeps its own text; the bar carries the count and the estimate.
void RunProgress::ShowText()
{
    QString text = Q(kRowsSoFar).arg(rowsWritten_);
    if (!timeLeft_.isEmpty())
        text += QChar(0x3000) + timeLeft_;
    prgBar->setFormat(text);
    prgBar->setTextVisible(true);
}

void RunProgress::HideText()
{
    prgBar->setTextVisible(false);
    prgBar->resetFormat();
}

void RunProgress::Clear()
{
    if (taskbarAvailable_)
        taskbar_.SetTaskbarProgressState(tbpsNone);
    prgBar->setValue(0);
}

} // namespace tovaro
