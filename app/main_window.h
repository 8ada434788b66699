#pragma once
// The main window: it lays out the panels of the search conditions and the run control, opens where
// it was last closed, restores the conditions once it is on the screen, and saves both when it
// closes. It can be made larger than its default size; the lists take the extra room.

#include <QPoint>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <string>

#include "app/prompts.h"
#include "crawl/run_outcome.h"
#include "refdata/reference_database.h"

namespace tovaro {

class CategoryPanel;
class FilterPanel;
class PlacePanel;
class RunControl;
class StretchLayout;
class BookOptions;
class WindowMenu;

inline constexpr char kAppTitle[] = "トヴァロ求人取得ソフト";

class MainWindow final : public QWidget {
    Q_OBJECT
public:
    // `appDir` is the folder that holds db/; `prompts` answers every question the window asks.
    // Without the reference database, or with a settings file it refuses (LoadSiteSettings), the
    // window still opens; once shown it tells the user and ends the program (applicationEnded)
    // without writing the settings file.
    MainWindow(std::filesystem::path appDir, Prompts& prompts, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Category-tree check states, by flat node number (see CategoryPanel).
    int NodeCount() const;
    bool IsNodeChecked(int node) const;
    void SetNodeChecked(int node, bool value);
    void ApplyNodeCheck(int node, bool value);
    void SyncSelectAllCategories();

    // From Start until the worker's FinishRun call has arrived.
    bool RunInProgress() const;
    // What the user asked of the running worker (a cancel, a close), if anything.
    StopReason RequestedStop() const;
    // The selection of the last Start click ("3,7,12,"), checked before the save dialog.
    const std::string& CategorySelection() const;
    // The reference database was found and can be read (checked while the window is created).
    bool DatabaseFound() const { return database_.Ok(); }
    bool StartupDone() const { return startupDone_; }
    std::filesystem::path SettingsPath() const { return appDir_ / "db" / "tvo.ini"; }

    // Brings the window to the front (out of the taskbar when minimised): a second launch asks so.
    void BringToFront();

signals:
    // The program is to end now (after a close during a run, or without a database).
    void applicationEnded();

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;

private:
    void CreateControls();
    void LoadReferenceData();
    void DeferredStart();
    void EndApplication();
    void LoadSettings();
    void SaveSettings();
    void RestorePlacement();

    const std::filesystem::path appDir_;
    Prompts& prompts_;
    ReferenceDatabase db_;
    Status database_ = Fail("not checked yet");
    Status settings_; // the settings file, checked with the database
    // The rooms of the window, created in this order (which is the order of their controls).
    std::unique_ptr<PlacePanel> places_;
    std::unique_ptr<CategoryPanel> categories_;
    std::unique_ptr<FilterPanel> filters_;
    std::unique_ptr<BookOptions> book_;
    std::unique_ptr<RunControl> run_;
    std::unique_ptr<WindowMenu> menu_;
    std::unique_ptr<StretchLayout> layout_;
    QPoint normalFrameOffset_; // from the frame's corner to the window's, while not maximised
    bool deferredPosted_ = false;
    bool startupDone_ = false;
};

} // namespace tovaro
