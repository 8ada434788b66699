#include "app/main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <utility>
#include <vector>

#include "app/book_options.h"
#include "app/category_panel.h"
#include "app/condition_settings.h"
#include "app/filter_panel.h"
#include "app/place_panel.h"
#include "app/run_control.h"
#include "app/ui_helpers.h"
#include "app/window_layout.h"
#include "app/window_menu.h"
#include "app/window_placement.h"
#include "common/settings_file.h"

namespace tovaro {

namespace {

// Posted by the window to itself once it is on the screen; runs DeferredStart.
const QEvent::Type kDeferredStartEvent = static_cast<QEvent::Type>(QEvent::User + 100);

constexpr char kMsgNoDatabase[] = "DBファイルの設定が正しくありません。\n管理者に確認してください。";
constexpr char kAskClose[] = "取得処理の実行中ですが終了しますか？";
// The window's default size, which is also its smallest.
constexpr QSize kDefaultSize(538, 488);

// The available areas of the screens, the primary first.
QList<QRect> ScreenAreas()
{
    QList<QRect> areas;
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        areas.push_back(primary->availableGeometry());
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen != QGuiApplication::primaryScreen())
            areas.push_back(screen->availableGeometry());
    }
    return areas;
}

} // namespace

MainWindow::MainWindow(std::filesystem::path appDir, Prompts& prompts, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      appDir_(std::move(appDir)), prompts_(prompts)
{
    setObjectName(QStringLiteral("FrmMain"));
    setWindowTitle(Q(kAppTitle));
    setFont(UiFont(12));
    resize(kDefaultSize);
    setMinimumSize(kDefaultSize);
    CreateControls();
    layout_ = std::make_unique<StretchLayout>(this);
    LoadReferenceData();
    RestorePlacement();
}

MainWindow::~MainWindow()
{
    // A worker still running is told to stop; its calls that arrive from now on do nothing.
    run_->StopWorkerAndWait();
}

// The rooms create their controls after the window has its font, so that controls sized to their
// captions take their size from it.
void MainWindow::CreateControls()
{
    places_ = std::make_unique<PlacePanel>(this, db_);
    categories_ = std::make_unique<CategoryPanel>(this);
    filters_ = std::make_unique<FilterPanel>(this, prompts_);
    book_ = std::make_unique<BookOptions>(this, prompts_, appDir_);
    run_ = std::make_unique<RunControl>(this, prompts_, appDir_, SettingsPath(), *places_, *categories_, *filters_,
                                        *book_);
    connect(run_.get(), &RunControl::closedDuringRun, this, [this] {
        SaveSettings();
        EndApplication();
    });
    menu_ = std::make_unique<WindowMenu>(this, SettingsPath(), book_->Actions());
    connect(run_.get(), &RunControl::underWayChanged, menu_.get(), &WindowMenu::setRunning);
    connect(run_.get(), &RunControl::underWayChanged, book_.get(), &BookOptions::setRunning);

    std::vector<QWidget*> order;
    for (const std::vector<QWidget*>& room :
         {places_->TabOrder(), categories_->TabOrder(), filters_->TabOrder(), run_->TabOrder(), menu_->TabOrder()})
        order.insert(order.end(), room.begin(), room.end());
    for (std::size_t i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

// ---------------------------------------------------------------------------------------------
// Start-up and close

void MainWindow::LoadReferenceData()
{
    run_->ConnectTaskbar();
    database_ = CheckReferenceDatabase(db_, appDir_);
    if (database_)
        categories_->Fill(db_.ReadJobCategories().ValueOr({}));
    if (const Result<SiteSettings> site = LoadSiteSettings(SettingsPath()); !site)
        settings_ = site.Failed();
}

bool MainWindow::event(QEvent* e)
{
    if (e->type() == kDeferredStartEvent) {
        DeferredStart();
        return true;
    }
    return QWidget::event(e);
}

void MainWindow::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (!deferredPosted_) {
        deferredPosted_ = true;
        QCoreApplication::postEvent(this, new QEvent(kDeferredStartEvent));
    }
}

void MainWindow::DeferredStart()
{
    if (database_ && settings_) {
        LoadSettings();
        startupDone_ = true;
        return;
    }
    // The message names the file and says what is wrong with it. The settings file is left as it
    // is: the program ends without writing it.
    const QString reason = FromPath(db_.DatabasePath()) + QStringLiteral("\n") +
                           QString::fromStdString(database_.ErrorInJapanese());
    const QString text = database_ ? SettingsErrorText(settings_.ErrorInJapanese())
                                   : Q(kMsgNoDatabase) + QStringLiteral("\n\n") + reason;
    prompts_.Inform(this, text, Q(kSettingsErrorTitle), true, Prompts::Icon::Warning);
    startupDone_ = true;
    EndApplication();
}

void MainWindow::EndApplication()
{
    emit applicationEnded();
}

void MainWindow::closeEvent(QCloseEvent* e)
{
    if (!run_->RunUnderWay()) {
        if (database_ && settings_)
            SaveSettings();
        e->accept();
        return;
    }
    // A run is under way: the window stays until the worker has stopped (closedDuringRun ends the program).
    e->ignore();
    if (!prompts_.Ask(this, Q(kAskClose), Q("終了確認"), false))
        return;
    if (run_->RunInProgress()) {
        run_->RequestStop(StopReason::Close);
        return;
    }
    // The run ended while the question was open: the user still asked to close.
    SaveSettings();
    EndApplication();
}

void MainWindow::LoadSettings()
{
    RestoreConditions(SettingsPath(), *filters_, *places_, *categories_);
}

// The window's own section comes after the conditions, so that a file written before keeps its order.
void MainWindow::SaveSettings()
{
    // The window closes whatever happens: a settings file that cannot be written keeps its old values.
    (void)SaveConditions(SettingsPath(), *filters_, *places_, *categories_);
    // The position is the frame's (as move() takes it), the size the window's own. A maximised
    // window's frame may be thinner than its normal one, so the normal frame's offset is used.
    WindowSettings window;
    const QRect normal = isMaximized() || isFullScreen() ? normalGeometry().translated(-normalFrameOffset_)
                                                         : QRect(pos(), size());
    if (normal.isValid())
        window.geometry = WindowGeometry{normal.x(), normal.y(), normal.width(), normal.height()};
    window.maximized = isMaximized();
    window.saveFolder = ToSjis(run_->SaveFolder());
    window.saveWorkbook = run_->SaveWorkbook();
    book_->Describe(window);
    (void)SaveWindowSettings(SettingsPath(), window);
}

// Before the window is shown: where it was, and the folder of the last save dialog.
void MainWindow::RestorePlacement()
{
    const WindowSettings saved = LoadWindowSettings(SettingsPath());
    const QRect opening = OpeningGeometry(saved.geometry, kDefaultSize, ScreenAreas());
    resize(opening.size());
    move(opening.topLeft());
    if (saved.maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
    run_->SetSaveFolder(FromSjis(saved.saveFolder));
    run_->SetSaveWorkbook(saved.saveWorkbook);
    book_->Restore(saved);
}

void MainWindow::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    if (!layout_)
        return; // still being built
    layout_->Arrange();
    run_->PlaceStatusLine();
}

void MainWindow::moveEvent(QMoveEvent* e)
{
    QWidget::moveEvent(e);
    if (!(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
        normalFrameOffset_ = geometry().topLeft() - pos();
}

void MainWindow::BringToFront()
{
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

// ---------------------------------------------------------------------------------------------
// What the rooms tell

int MainWindow::NodeCount() const
{
    return categories_->NodeCount();
}
bool MainWindow::IsNodeChecked(int node) const
{
    return categories_->IsNodeChecked(node);
}
void MainWindow::SetNodeChecked(int node, bool value)
{
    categories_->SetNodeChecked(node, value);
}
void MainWindow::ApplyNodeCheck(int node, bool value)
{
    categories_->ApplyNodeCheck(node, value);
}
void MainWindow::SyncSelectAllCategories()
{
    categories_->SyncSelectAllCategories();
}

bool MainWindow::RunInProgress() const
{
    return run_->RunInProgress();
}
StopReason MainWindow::RequestedStop() const
{
    return run_->RequestedStop();
}
const std::string& MainWindow::CategorySelection() const
{
    return run_->CategorySelection();
}

} // namespace tovaro
