#pragma once
// The main window: the search conditions, the run control and the window's side of a run.

#include <QPointer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "app/prompts.h"
#include "common/settings_file.h"
#include "app/taskbar_progress.h"
#include "common/download.h"
#include "crawl/crawl_run.h"
#include "refdata/reference_database.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace tovaro {

class CategoryPanel;
class FilterPanel;
class PlacePanel;
class RunThread;

inline constexpr char kAppTitle[] = "トヴァロ求人取得ソフト";

class TFrmMain final : public QWidget, public RunHost {
    Q_OBJECT
public:
    // `appDir` is the folder that holds db/; `prompts` answers every question the window asks.
    TFrmMain(std::filesystem::path appDir, Prompts& prompts, QWidget* parent = nullptr);
    ~TFrmMain() override;

    // RunHost: the worker's calls, each run on the UI thread while the worker waits.
    void RunOnUiThread(const std::function<void()>& call) override;
    void InitProgress(int total) override;
    void StepProgress(int done, int total, const std::string& conditionText) override;
    void ShowStatus(const std::string& statusText) override;
    void FinishRun(const RunResult& result) override;

    // Category-tree check states, by flat node number (see CategoryPanel).
    int NodeCount() const;
    bool IsNodeChecked(int node) const;
    void SetNodeChecked(int node, bool value);
    void ApplyNodeCheck(int node, bool value);
    void SyncSelectAllCategories();

    // From Start until the worker's FinishRun call has arrived.
    bool RunInProgress() const { return runInProgress_; }
    // What the user asked of the running worker (a cancel, a close), if anything.
    StopReason RequestedStop() const { return stop_.Reason(); }
    // The selection of the last Start click ("3,7,12,"), checked before the save dialog.
    const std::string& CategorySelection() const { return categorySelection_; }
    bool DatabaseFound() const { return db_.DatabaseFound(); }
    bool StartupDone() const { return startupDone_; }
    std::filesystem::path SettingsPath() const { return appDir_ / "db" / "tvo.ini"; }

signals:
    // The program is to end now (after a close during a run, or without a database).
    void applicationEnded();

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void CreateControls();
    void CreateConditionControls();
    void CreateRunControls();
    void ConnectHandlers();
    void FormCreate();
    void DeferredStart();
    void EndApplication();
    void LoadSettings();
    void SaveSettings();

    void btnActionClick();
    void btnCancelClick();
    void btnClearClick();
    void RunEnded(const RunResult& result);
    void OfferToOpenOutput();
    bool PrepareOutputFile(const QString& chosen);
    void SetConditionControlsEnabled(bool enabled);
    SearchSnapshot TakeSearchSnapshot() const;
    void SetStatusText(const QString& text);

    const std::filesystem::path appDir_;
    Prompts& prompts_;
    ReferenceDatabase db_;
    Downloader downloader_;
    TaskbarProgress taskbar_;
    StopRequest stop_;                      // shared with the running worker
    std::string categorySelection_;
    std::filesystem::path outputPath_;      // the running (or last) run's CSV file
    bool taskbarAvailable_ = false;
    QPointer<RunThread> worker_;
    bool runInProgress_ = false;
    bool deferredPosted_ = false;
    bool startupDone_ = false;
    bool destroying_ = false;
    std::unique_ptr<PlacePanel> places_;
    std::unique_ptr<CategoryPanel> categories_;
    std::unique_ptr<FilterPanel> filters_;
    std::vector<QWidget*> lockedDuringRun_; // the controls that a run disables, in order (after btnClear)

    QPushButton* btnAction = nullptr;
    QPushButton* btnClear = nullptr;
    QPushButton* btnCancel = nullptr;
    QLabel* lblStatus = nullptr;
    QProgressBar* prgBar = nullptr;
};

} // namespace tovaro
