// The end of a run on the window: the report beside the file it wrote, the message for the
// outcome, and the controls given back.

#include <QApplication>
#include <QProgressBar>
#include <QPushButton>

#include "app/prompts.h"
#include "app/run_control.h"
#include "app/run_preparation.h"
#include "app/run_thread.h"
#include "app/ui_helpers.h"
#include "report/ending_texts.h"
#include "report/report_file.h"

namespace tovaro {

namespace {

constexpr char kReportNotWritten[] = "レポートを保存できませんでした: %1（%2）";
constexpr char kOpenReport[] = "レポートを開く(&R)";
constexpr char kYes[] = "はい(&Y)";
constexpr char kNo[] = "いいえ(&N)";
constexpr char kStatusResumable[] = "途中で終了しました。同じファイルを選ぶと続きから再開できます。";

} // namespace

// The end of the run on the window: the report beside the file it wrote, the message for its
// outcome, then the controls back.
void RunControl::RunEnded(const RunResult& result)
{
    QApplication::restoreOverrideCursor();
    progress_->HideText();
    const RunReport report = MakeRunReport(conditions_, FromPath(outputPath_).toStdString(), result);
    const ReportFile reportFile = result.outputOpened ? WriteReport(report) : ReportFile{};
    if (result.outcome == RunOutcome::ClosedDuringRun) {
        btnCancel->setEnabled(false);
        underWay_ = false;
        emit closedDuringRun();
        return;
    }
    if (const std::optional<EndMessage> message = EndMessageFor(report, reportFile))
        ShowEndMessage(*message);
    // After a stop the journal stays beside the file: the status line says how to go on.
    GiveControlsBack(ClassifyRun(result).statusResumable ? Q(kStatusResumable) : QString());
}

void RunControl::GiveControlsBack(const QString& status)
{
    progress_->Clear();
    SetStatusText(status);
    btnAction->setEnabled(true);
    btnCancel->setEnabled(false);
    SetConditionControlsEnabled(true);
    underWay_ = false;
    emit underWayChanged(false);
}

void RunControl::RefuseKnownFile(const std::filesystem::path& file, const Failure& why)
{
    worker_ = nullptr;
    runInProgress_ = false;
    book_.reset();
    QApplication::restoreOverrideCursor();
    progress_->HideText();
    GiveControlsBack(QString());
    ShowError(prompts_, window_, KnownFileRefused(file, JapaneseOf(why)));
}

RunControl::ReportFile RunControl::WriteReport(const RunReport& report) const
{
    const std::filesystem::path path = ReportPathBeside(outputPath_);
    if (const Status written = WriteRunReport(report, path); !written)
        return {QString(), Q(kReportNotWritten).arg(FromPath(path), QString::fromStdString(written.ErrorInJapanese()))};
    return {FromPath(path), QString()};
}

// The message for the run's ending, from the ending's texts; nothing after a cancel or a close.
std::optional<RunControl::EndMessage> RunControl::EndMessageFor(const RunReport& report,
                                                                const ReportFile& reportFile) const
{
    const RunResult& result = report.result;
    const RunEnding& ending = ClassifyRun(result);
    if (ending.windowTitle.empty())
        return std::nullopt;
    EndingValues values;
    values.rows = std::to_string(result.rowsWritten);
    values.site = baseUrl_;
    values.path = FromPath(outputPath_).toStdString();
    values.status = std::to_string(result.stoppingStatus);
    for (const std::string& line : SummaryLines(report))
        values.summary += "\n" + line;
    if (!reportFile.error.isEmpty())
        values.summary += "\n" + reportFile.error.toStdString();
    const auto text = [&](std::string_view t) { return QString::fromStdString(FillEndingText(t, values)); };
    const Prompts::Icon icon = ending.windowWarning ? Prompts::Icon::Warning
                               : ending.offerToOpen ? Prompts::Icon::Question
                                                    : Prompts::Icon::Information;
    return EndMessage{text(ending.windowText), text(ending.windowTitle), ending.offerToOpen, reportFile.path, icon};
}

// A notice, topmost; or, after rows were written, the question (No by default) whose Yes opens the
// file, with a beep and the taskbar entry flashing. With a report, a button opens it.
void RunControl::ShowEndMessage(const EndMessage& message)
{
    if (message.offerToOpen) {
        QApplication::beep();
        QApplication::alert(window_, 0);
    }
    if (message.report.isEmpty()) {
        if (!message.offerToOpen)
            prompts_.Inform(window_, message.text, message.title, true, message.icon);
        else if (prompts_.Ask(window_, message.text, message.title, true))
            OpenWithDesktop(prompts_, window_, FromPath(outputPath_));
        return;
    }
    if (!message.offerToOpen) {
        const Prompts::ChoiceBox box{message.text, message.title, {QStringLiteral("OK"), Q(kOpenReport)}, 0, 0,
                                     message.icon};
        if (prompts_.Choose(window_, box) == 1)
            OpenWithDesktop(prompts_, window_, message.report);
        return;
    }
    const Prompts::ChoiceBox box{message.text, message.title, {Q(kYes), Q(kOpenReport), Q(kNo)}, 2, 2, message.icon};
    const int chosen = prompts_.Choose(window_, box);
    switch (chosen) {
    case 0:
        OpenWithDesktop(prompts_, window_, FromPath(outputPath_));
        break;
    case 1:
        OpenWithDesktop(prompts_, window_, message.report);
        break;
    default:
        break;
    }
}

} // namespace tovaro
