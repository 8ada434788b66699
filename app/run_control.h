#pragma once
// Run control: Start (btnAction), Clear (btnClear) and Cancel (btnCancel), the status line
// (lblStatus) and the run's progress (RunProgress, the bar prgBar). It checks the conditions before
// a run, asks where to save (and whether to go on with an earlier run on that file), starts the
// worker thread, is the worker's host while it runs (run_host.cpp), and tells the user how the run
// ended (run_ending.cpp).

#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/prompts.h"
#include "app/run_progress.h"
#include "common/download.h"
#include "crawl/crawl_run.h"
#include "crawl/run_setup.h"
#include "leads/posting_book.h"
#include "report/run_report.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace tovaro {

class BookOptions;
class CategoryPanel;
class FilterPanel;
class PlacePanel;
class RunThread;

class RunControl final : public QObject, public RunHost {
    Q_OBJECT
public:
    // Creates the controls as children of `window` at their fixed places; a run disables the panels'
    // controls through their setRunning.
    // `appDir` holds db/, `settingsPath` is the settings file with the site's address. `prompts` and
    // the panels must outlive this object.
    RunControl(QWidget* window, Prompts& prompts, std::filesystem::path appDir, std::filesystem::path settingsPath,
               PlacePanel& places, CategoryPanel& categories, FilterPanel& filters, const BookOptions& book);

    // The controls that take the focus, in tab order.
    std::vector<QWidget*> TabOrder() const;
    // Connects to the program's taskbar entry; without one a run shows its progress in the window only.
    void ConnectTaskbar();

    // From Start until the worker's FinishRun call has arrived.
    bool RunInProgress() const { return runInProgress_; }
    // From Start until the end of the run has been handled.
    bool RunUnderWay() const { return underWay_; }
    // What the user asked of the running worker (a cancel, a close), if anything.
    StopReason RequestedStop() const { return stop_.Reason(); }
    // Asks the running worker to stop for `reason`; Cancel goes off and the status line says that
    // the run is stopping until it has ended.
    void RequestStop(StopReason reason);
    // The folder of the last save dialog (empty: none yet; the dialog then opens in the documents folder).
    QString SaveFolder() const;
    void SetSaveFolder(const QString& folder);
    // Whether the last output chosen was an Excel workbook: the save dialog offers that type first.
    bool SaveWorkbook() const;
    void SetSaveWorkbook(bool workbook);
    // Puts the status line back at its place after the window has changed its size.
    void PlaceStatusLine();
    // The selection of the last Start click ("3,7,12,"), checked before the save dialog.
    const std::string& CategorySelection() const { return categorySelection_; }
    // Before the window goes: a running worker is asked to stop (as by a close) and awaited, events
    // running meanwhile; its calls do nothing from now on.
    void StopWorkerAndWait();

    // RunHost: the worker's calls, each run on the UI thread while the worker waits.
    void RunOnUiThread(const std::function<void()>& call) override;
    void InitProgress(int total) override;
    void StepProgress(int done, int total, const SjisText& conditionText) override;
    void ShowStatus(const SjisText& statusText) override;
    void ShowSearchProgress(int done, int total, int rowsWritten) override;
    void ShowTimeLeft(std::chrono::seconds left) override;
    void ShowRetryWait(const RetryWait& wait) override;
    void FinishRun(const RunResult& result) override;
    // The worker's calls while it reads the files of postings collected before: how far it is, and
    // the file refused (the run ends before it began; the output is untouched).
    void ShowKnownFilesProgress(const QString& text);
    void RefuseKnownFile(const std::filesystem::path& file, const Failure& why);

signals:
    // The window was closed during the run and the worker has stopped: the program is to end.
    void closedDuringRun();
    // A run has started (true) or its end has been handled (false).
    void underWayChanged(bool underWay);

private:
    void CreateControls(QWidget* window);
    void onStartClicked();
    void onCancelClicked();
    void onClearClicked();
    bool CheckConditions();
    QString StartFolder() const;
    // The run set up on the chosen file, or none: then either the user is to choose the file again
    // (a No to the overwrite question), or the start is cancelled (after telling why, if not by the user).
    struct Preparation {
        std::optional<RunSetup> setup;
        bool chooseAgain = false;
    };
    Preparation PrepareRun(const SearchSnapshot& snapshot);
    bool OpenBook(const std::filesystem::path& file);
    enum class OldFile { Resume, StartOver, Cancel, ChooseAgain };
    OldFile AskAboutOldFile(const SearchSnapshot& snapshot, const RunSetup& setup);
    // The window shows the run under way and the worker starts on the setup.
    void StartRun(const SearchSnapshot& snapshot, RunSetup setup);
    // The report beside the CSV: its path when it was written, or why it was not.
    struct ReportFile {
        QString path;
        QString error;
    };
    ReportFile WriteReport(const RunReport& report) const;
    // What the end of a run tells the user: a notice with OK, or (offerToOpen) a question whose Yes
    // opens the CSV; either with a button that opens the report, when there is one.
    struct EndMessage {
        QString text;
        QString title;
        bool offerToOpen = false;
        QString report;
        Prompts::Icon icon = Prompts::Icon::Information;
    };
    void RunEnded(const RunResult& result);
    // The controls back for the next run (the taskbar button's progress cleared), the status line
    // saying `status`.
    void GiveControlsBack(const QString& status);
    std::optional<EndMessage> EndMessageFor(const RunReport& report, const ReportFile& reportFile) const;
    void ShowEndMessage(const EndMessage& message);
    void SetConditionControlsEnabled(bool enabled);
    SearchSnapshot TakeSearchSnapshot() const;
    void SetStatusText(const QString& text);
    void ShowStopping();

    QWidget* const window_;
    Prompts& prompts_;
    const std::filesystem::path appDir_;
    const std::filesystem::path settingsPath_;
    PlacePanel& places_;
    CategoryPanel& categories_;
    FilterPanel& filters_;
    const BookOptions& bookOptions_;
    // The posting book the run records in, opened as the run is prepared and closed as it ends.
    std::unique_ptr<PostingBook> book_;
    Downloader downloader_;
    StopRequest stop_; // shared with the running worker
    std::string categorySelection_;
    std::filesystem::path outputPath_;      // the running (or last) run's CSV file
    std::string baseUrl_;                   // the running (or last) run's site address
    std::vector<ConditionLine> conditions_; // the running (or last) run's conditions, for its report
    QPointer<RunThread> worker_;
    bool runInProgress_ = false;
    bool underWay_ = false; // from Start until the end of the run has been handled
    QString saveFolder_;
    bool saveWorkbook_ = false;
    bool destroying_ = false;

    QPushButton* btnAction = nullptr;
    QPushButton* btnClear = nullptr;
    QPushButton* btnCancel = nullptr;
    QLabel* lblStatus = nullptr;
    std::unique_ptr<RunProgress> progress_;
    QProgressBar* prgBar = nullptr; // progress_'s bar, which the status line stands above
};

} // namespace tovaro
