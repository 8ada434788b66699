// The end of a run on the window: the report beside the file it wrote, the message for the
// outcome, and the controls given back.

#include <QApplication>
#include <QProgressBar>
#include <QPushButton>

#include "app/prompts.h"
#include "app/run_control.h"
#include "app/ui_helpers.h"
#include "report/report_file.h"

namespace tovaro {

namespace {

constexpr char kMsgOutputNotOpened[] = "保存先のファイルを作成できませんでした。\n";
constexpr char kMsgOutputNotWritten[] =
    "保存先のファイルに書き込めなくなったため、取得を中断しました（%1件保存済み）。\n";
constexpr char kMsgSiteStopped[] = "サイトからの応答がなくなったため、取得を中断しました（%1件保存済み）。\n"
                                   "接続先: %2\n"
                                   "しばらく時間を置いてから、同じファイルを選ぶと続きから再開できます。";
constexpr char kReportNotWritten[] = "レポートを保存できませんでした: %1（%2）";
constexpr char kOpenReport[] = "レポートを開く(&R)";
constexpr char kYes[] = "はい(&Y)";
constexpr char kNo[] = "いいえ(&N)";
constexpr char kMsgNothingFound[] = "該当する情報は見つかりませんでした。";
constexpr char kMsgSiteUnreachable[] =
    "サイトへのアクセスができませんでした。\r\nしばらく時間を置いてから再度実行してください。\r\n接続先: %1";
constexpr char kDone[] = "情報の取得が完了しました。";
constexpr char kAskOpenFile[] = "保存したファイルを開きますか？";
constexpr char kStatusResumable[] = "途中で終了しました。同じファイルを選ぶと続きから再開できます。";

} // namespace

// The end of the run on the window: the report beside the file it wrote, the message for its
// outcome, then the controls back.
void RunControl::RunEnded(const RunResult& result)
{
    QApplication::restoreOverrideCursor();
    HideTimeLeft();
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
    if (taskbarAvailable_)
        taskbar_.SetTaskbarProgressState(tbpsNone);
    // After a stop the journal stays beside the file: the status line says how to go on.
    SetStatusText(result.outcome == RunOutcome::StoppedByUser ? Q(kStatusResumable) : QString());
    prgBar->setValue(0);
    btnAction->setEnabled(true);
    btnCancel->setEnabled(false);
    SetConditionControlsEnabled(true);
    underWay_ = false;
    emit underWayChanged(false);
}

RunControl::ReportFile RunControl::WriteReport(const RunReport& report) const
{
    const std::filesystem::path path = ReportPathBeside(outputPath_);
    if (const Status written = WriteRunReport(report, path); !written)
        return {QString(), Q(kReportNotWritten).arg(FromPath(path), QString::fromStdString(written.Error()))};
    return {FromPath(path), QString()};
}

// What the user is told for each outcome, in one place; nothing after a cancel or a close. The ends
// that went through, or stopped on the way, add the rows written and the warnings.
std::optional<RunControl::EndMessage> RunControl::EndMessageFor(const RunReport& report,
                                                                const ReportFile& reportFile) const
{
    const RunResult& result = report.result;
    const QString site = QString::fromStdString(baseUrl_);
    QString summary;
    for (const std::string& line : SummaryLines(report))
        summary += QStringLiteral("\n") + QString::fromStdString(line);
    if (!reportFile.error.isEmpty())
        summary += QStringLiteral("\n") + reportFile.error;
    std::optional<EndMessage> message;
    switch (result.outcome) {
    case RunOutcome::OutputFailed:
        if (result.outputOpened)
            message = EndMessage{Q(kMsgOutputNotWritten).arg(result.rowsWritten) + FromPath(outputPath_),
                                 Q(kErrorTitle), false, QString()};
        else
            message = EndMessage{Q(kMsgOutputNotOpened) + FromPath(outputPath_), Q(kErrorTitle), false, QString()};
        break;
    case RunOutcome::RowsWritten:
        message = EndMessage{Q(kDone) + summary + QStringLiteral("\n") + Q(kAskOpenFile), Q("処理確認"), true,
                             QString()};
        break;
    case RunOutcome::NothingFound:
        message = EndMessage{Q(kMsgNothingFound) + summary, Q("検索終了"), false, QString()};
        break;
    case RunOutcome::SiteUnreachable:
        message = EndMessage{Q(kMsgSiteUnreachable).arg(site), Q(kErrorTitle), false, QString()};
        break;
    case RunOutcome::SiteStoppedAnswering:
        message = EndMessage{Q(kMsgSiteStopped).arg(result.rowsWritten).arg(site) + summary, Q(kErrorTitle), false,
                             QString()};
        break;
    case RunOutcome::StoppedByUser:
    case RunOutcome::ClosedDuringRun:
        break;
    }
    if (message)
        message->report = reportFile.path;
    return message;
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
            prompts_.Inform(window_, message.text, message.title, true);
        else if (prompts_.Ask(window_, message.text, message.title, true))
            OpenWithDesktop(prompts_, window_, FromPath(outputPath_));
        return;
    }
    if (!message.offerToOpen) {
        if (prompts_.Choose(window_,
                            {message.text, message.title, {QStringLiteral("OK"), Q(kOpenReport)}, 0, 0, false}) == 1)
            OpenWithDesktop(prompts_, window_, message.report);
        return;
    }
    switch (prompts_.Choose(window_, {message.text, message.title, {Q(kYes), Q(kOpenReport), Q(kNo)}, 2, 2, true})) {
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
