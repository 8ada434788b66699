#include "app/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

#include "app/category_panel.h"
#include "app/condition_settings.h"
#include "app/filter_panel.h"
#include "app/place_panel.h"
#include "app/run_thread.h"
#include "app/ui_helpers.h"
#include "common/sjis_text.h"

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace tovaro {

namespace {

// Posted by the window to itself once it is on the screen; runs DeferredStart.
const QEvent::Type kDeferredStartEvent = static_cast<QEvent::Type>(QEvent::User + 100);

constexpr char kMsgNoPlace[] = "取得する地域を１つ以上選択してください。";
constexpr char kMsgNoCategory[] = "取得する業種を１つ以上選択してください。";
constexpr char kMsgFileInUse[] = "選択されたファイルが他のアプリケーションで使用中の為\n開くことができませんでした。";
constexpr char kMsgOutputNotOpened[] = "保存先のファイルを作成できませんでした。\n";
constexpr char kMsgFileGone[] = "該当するファイルが見つかりませんでした。";
constexpr char kMsgNothingFound[] = "該当する情報は見つかりませんでした。";
constexpr char kMsgSiteUnreachable[] =
    "サイトへのアクセスができませんでした。\r\nしばらく時間を置いてから再度実行してください。";
constexpr char kMsgNoDatabase[] = "DBファイルの設定が正しくありません。\n管理者に確認してください。";
constexpr char kAskCancel[] = "取得処理を中断します。\nよろしいですか？";
constexpr char kAskOpen[] = "情報の取得が完了しました。\n保存したファイルを開きますか？";
constexpr char kAskClear[] = "設定した条件を初期化します。\nよろしいですか？";
constexpr char kAskClose[] = "取得処理の実行中ですが終了しますか？";
constexpr char kStatusFetching[] = "ページ情報を取得中です。しばらくお待ちください。";
constexpr char kSaveTitle[] = "取得情報の保存先を指定してください";
constexpr char kSaveFilter[] = "CSVファイル (*.csv)";
constexpr char kProposedName[] = "トヴァロ一覧.csv";

constexpr int kStatusRight = 526;
constexpr int kStatusTop = 459;
constexpr int kStatusBottom = 488 - 16; // the progress bar's top

// The controls that a run disables, in the order it disables them, after btnClear.
// Disabling the control that has the focus passes the focus on along the tab chain, so this order
// decides which controls the focus passes through on its way to btnCancel; it is kept as it is.
constexpr std::array<const char*, 18> kLockedDuringRun = {
    "lblSort", "lblWord", "editWord", "cmbArea", "cmbSort", "chkArea", "chkItem", "lstArea", "TreeView",
    "spbCollapse", "spbExpand", "chkOpt1", "chkOpt2", "chkOpt3", "chkOpt4", "chkOpt5", "chkOpt6", "chkOpt7"};

} // namespace

TFrmMain::TFrmMain(std::filesystem::path appDir, Prompts& prompts, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      appDir_(std::move(appDir)), prompts_(prompts)
{
    setObjectName(QStringLiteral("FrmMain"));
    setWindowTitle(Q(kAppTitle));
    setFont(UiFont(12));
    setFixedSize(538, 488);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().topLeft());
    CreateControls();
    ConnectHandlers();
    FormCreate();
}

TFrmMain::~TFrmMain()
{
    // A worker still running is told to stop; its calls that arrive from now on do nothing.
    destroying_ = true;
    if (worker_) {
        stop_.Request(StopReason::Close);
        while (worker_ && worker_->isRunning()) {
            QCoreApplication::processEvents();
            if (worker_)
                worker_->wait(10);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Controls

void TFrmMain::CreateControls()
{
    CreateConditionControls();
    CreateRunControls();
    for (const char* name : kLockedDuringRun) {
        auto* control = findChild<QWidget*>(QString::fromLatin1(name));
        if (!control)
            throw std::logic_error(std::string("no control named ") + name);
        lockedDuringRun_.push_back(control);
    }
    std::vector<QWidget*> order;
    for (const std::vector<QWidget*>& room : {places_->TabOrder(), categories_->TabOrder(), filters_->TabOrder(),
                                              std::vector<QWidget*>{btnAction, btnClear, btnCancel}})
        order.insert(order.end(), room.begin(), room.end());
    for (std::size_t i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void TFrmMain::CreateConditionControls()
{
    places_ = std::make_unique<PlacePanel>(this, db_);
    categories_ = std::make_unique<CategoryPanel>(this);
    filters_ = std::make_unique<FilterPanel>(this);
}

void TFrmMain::CreateRunControls()
{
    btnAction = Place(new QPushButton(Q("取得開始 (&R)"), this), "btnAction", 8, 394, 99, 30);
    btnClear = Place(new QPushButton(Q("クリア (&N)"), this), "btnClear", 108, 394, 100, 30);
    btnCancel = Place(new QPushButton(Q("キャンセル (&C)"), this), "btnCancel", 8, 425, 200, 30);
    btnCancel->setEnabled(false);

    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setFont(UiFont(12));
    lblStatus->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SetStatusText(QString(2, QChar(0x3000)));

    prgBar = Place(new QProgressBar(this), "prgBar", 0, 488 - 16, 538, 16);
    prgBar->setTextVisible(false);
    prgBar->setRange(0, 100);
    prgBar->setValue(0);
}

void TFrmMain::ConnectHandlers()
{
    connect(btnAction, &QPushButton::clicked, this, &TFrmMain::btnActionClick);
    connect(btnClear, &QPushButton::clicked, this, &TFrmMain::btnClearClick);
    connect(btnCancel, &QPushButton::clicked, this, &TFrmMain::btnCancelClick);
}

// ---------------------------------------------------------------------------------------------
// Start-up and close

void TFrmMain::FormCreate()
{
    taskbarAvailable_ = taskbar_.InitializeTaskbarAPI();
    if (!db_.OpenReferenceDatabase(appDir_))
        return;
    const Result<std::vector<JobCategoryRow>> rows = db_.ReadJobCategories();
    categories_->Fill(rows.ValueOr({}));
    if (!rows)
        prompts_.Inform(this, QString::fromStdString(rows.Error()), Q(kErrorTitle), true);
}

bool TFrmMain::event(QEvent* e)
{
    if (e->type() == kDeferredStartEvent) {
        DeferredStart();
        return true;
    }
    return QWidget::event(e);
}

void TFrmMain::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (!deferredPosted_) {
        deferredPosted_ = true;
        QCoreApplication::postEvent(this, new QEvent(kDeferredStartEvent));
    }
}

void TFrmMain::DeferredStart()
{
    if (db_.DatabaseFound()) {
        LoadSettings();
        startupDone_ = true;
        return;
    }
    prompts_.Inform(this, Q(kMsgNoDatabase), Q("設定エラー"), true);
    startupDone_ = true;
    EndApplication();
}

void TFrmMain::EndApplication()
{
    emit applicationEnded();
}

void TFrmMain::closeEvent(QCloseEvent* e)
{
    if (!btnCancel->isEnabled()) {
        if (db_.DatabaseFound())
            SaveSettings();
        e->accept();
        return;
    }
    // A run is under way: the window stays until the worker has stopped (RunEnded ends the program).
    e->ignore();
    if (!prompts_.Ask(this, Q(kAskClose), Q("終了確認"), false))
        return;
    if (runInProgress_) {
        stop_.Request(StopReason::Close);
        return;
    }
    // The run ended while the question was open: the user still asked to close.
    SaveSettings();
    EndApplication();
}

// ---------------------------------------------------------------------------------------------
// Settings

void TFrmMain::LoadSettings() { RestoreConditions(SettingsPath(), *filters_, *places_, *categories_); }

void TFrmMain::SaveSettings() { SaveConditions(SettingsPath(), *filters_, *places_, *categories_); }

// ---------------------------------------------------------------------------------------------
// Run control

void TFrmMain::btnActionClick()
{
    if (!places_->AnyChecked()) {
        prompts_.Inform(this, Q(kMsgNoPlace), Q(kErrorTitle), true);
        return;
    }
    categorySelection_ = categories_->Selection();
    if (categorySelection_.empty()) {
        prompts_.Inform(this, Q(kMsgNoCategory), Q(kErrorTitle), true);
        return;
    }
    QString proposed = Q(kProposedName);
    if (const QString prefecture = places_->ChosenPrefectureName(); !prefecture.isEmpty())
        proposed = prefecture + QStringLiteral("_") + proposed;
    outputPath_ = ToPath(proposed);
    const std::optional<QString> chosen = prompts_.AskSaveFile(this, Q(kSaveTitle), Q(kSaveFilter), proposed);
    if (!chosen || !PrepareOutputFile(*chosen))
        return;

    QApplication::setOverrideCursor(Qt::BusyCursor);
    btnAction->setEnabled(false);
    btnCancel->setEnabled(true);
    SetConditionControlsEnabled(false);
    prgBar->setValue(0);
    lblStatus->setPalette(QApplication::palette());
    SetStatusText(Q(kStatusFetching));
    repaint();

    if (worker_)
        return;
    stop_.Reset();
    runInProgress_ = true;
    const SiteSettings site = LoadSiteSettings(SettingsPath());
    downloader_.SetPause(DownloadPause(site));
    worker_ = new RunThread(TakeSearchSnapshot(), RunEnvironment{site.BaseUrl, appDir_, outputPath_, &downloader_},
                            stop_, *this);
    worker_->start();
}

// Settles the output file name (".csv" unless the name ends so already) and removes an old file
// of that name. False, after telling the user, when the old file cannot be removed.
bool TFrmMain::PrepareOutputFile(const QString& chosen)
{
    QString path = chosen;
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : name.mid(dot);
    if (extension.compare(QStringLiteral(".CSV"), Qt::CaseInsensitive) != 0)
        path += QStringLiteral(".csv");
    outputPath_ = ToPath(path);

    std::error_code ec;
    const auto status = std::filesystem::symlink_status(outputPath_, ec);
    if (!std::filesystem::exists(status))
        return true;
    // A folder of that name is not ours to remove.
    if (!std::filesystem::is_directory(status) && std::filesystem::remove(outputPath_, ec))
        return true;
    prompts_.Inform(this, Q(kMsgFileInUse), Q(kErrorTitle), true);
    return false;
}

SearchSnapshot TFrmMain::TakeSearchSnapshot() const
{
    SearchSnapshot s;
    places_->DescribeSearch(s);
    s.Categories = categories_->SelectedCategories(categorySelection_);
    filters_->DescribeSearch(s);
    return s;
}

void TFrmMain::SetConditionControlsEnabled(bool enabled)
{
    btnClear->setEnabled(enabled);
    for (QWidget* control : lockedDuringRun_)
        control->setEnabled(enabled);
}

void TFrmMain::btnCancelClick()
{
    // One question per run: after a cancel (or a close) the worker is already stopping.
    if (!runInProgress_ || stop_.Requested())
        return;
    if (prompts_.Ask(this, Q(kAskCancel), Q("中断確認"), false) && runInProgress_)
        stop_.Request(StopReason::User);
}

// The end of a run, in one place: what the user is told for each outcome.
void TFrmMain::RunEnded(const RunResult& result)
{
    QApplication::restoreOverrideCursor();
    switch (result.outcome) {
    case RunOutcome::ClosedDuringRun:
        btnCancel->setEnabled(false);
        SaveSettings();
        EndApplication();
        return;
    case RunOutcome::OutputFailed:
        prompts_.Inform(this, Q(kMsgOutputNotOpened) + FromPath(outputPath_), Q(kErrorTitle), true);
        break;
    case RunOutcome::RowsWritten:
        OfferToOpenOutput();
        break;
    case RunOutcome::NothingFound:
        prompts_.Inform(this, Q(kMsgNothingFound), Q("検索終了"), true);
        break;
    case RunOutcome::SiteUnreachable:
        prompts_.Inform(this, Q(kMsgSiteUnreachable), Q(kErrorTitle), true);
        break;
    case RunOutcome::StoppedByUser:
        break;
    }
    if (taskbarAvailable_)
        taskbar_.SetTaskbarProgressState(tbpsNone);
    SetStatusText(QString());
    prgBar->setValue(0);
    btnAction->setEnabled(true);
    btnCancel->setEnabled(false);
    SetConditionControlsEnabled(true);
}

void TFrmMain::OfferToOpenOutput()
{
    QApplication::beep();
    QApplication::alert(this, 0);
    if (!prompts_.Ask(this, Q(kAskOpen), Q("処理確認"), true))
        return;
    std::error_code ec;
    if (std::filesystem::exists(outputPath_, ec))
        prompts_.OpenDocument(FromPath(outputPath_));
    else
        prompts_.Inform(this, Q(kMsgFileGone), Q(kErrorTitle), false);
}

void TFrmMain::btnClearClick()
{
    if (!prompts_.Ask(this, Q(kAskClear), Q("変更確認"), false))
        return;
    SetStatusText(QString());
    lblStatus->setPalette(QApplication::palette());
    filters_->Clear();
    categories_->Clear();
    places_->Clear(); // last: it takes the focus
}

void TFrmMain::SetStatusText(const QString& text)
{
    // Sized to its text, right edge fixed; raised when the font is taller than the line above the
    // progress bar allows, so that the bar never covers the text.
    lblStatus->setText(text);
    lblStatus->adjustSize();
    const int top = std::min(kStatusTop, kStatusBottom - lblStatus->height());
    lblStatus->move(kStatusRight - lblStatus->width(), top);
}

// ---------------------------------------------------------------------------------------------
// Category-tree check states

int TFrmMain::NodeCount() const { return categories_->NodeCount(); }
bool TFrmMain::IsNodeChecked(int node) const { return categories_->IsNodeChecked(node); }
void TFrmMain::SetNodeChecked(int node, bool value) { categories_->SetNodeChecked(node, value); }
void TFrmMain::ApplyNodeCheck(int node, bool value) { categories_->ApplyNodeCheck(node, value); }
void TFrmMain::SyncSelectAllCategories() { categories_->SyncSelectAllCategories(); }

// ---------------------------------------------------------------------------------------------
// The worker's calls (UI thread)

// The blocking queued call orders the worker's work before the call and the call before the worker
// goes on, through Qt's own locks; Qt is not built with the thread sanitizer, so a sanitizer build
// is told of that order here.
namespace {

void HandOver([[maybe_unused]] const void* token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(token));
#endif
}

void TakeOver([[maybe_unused]] const void* token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(token));
#endif
}

} // namespace

void TFrmMain::RunOnUiThread(const std::function<void()>& call)
{
    if (QThread::currentThread() == thread()) {
        call();
        return;
    }
    HandOver(&call);
    QMetaObject::invokeMethod(
        this,
        [this, &call] {
            TakeOver(&call);
            if (!destroying_)
                call();
            HandOver(&call);
        },
        Qt::BlockingQueuedConnection);
    TakeOver(&call);
}

void TFrmMain::InitProgress(int total)
{
    prgBar->setRange(0, total);
    prgBar->setValue(0);
}

void TFrmMain::StepProgress(int done, int, const std::string&)
{
    prgBar->setValue(std::min(done, prgBar->maximum()));
    if (taskbarAvailable_)
        taskbar_.SetTaskbarProgressValue(prgBar->value(), prgBar->maximum());
}

void TFrmMain::ShowStatus(const std::string& statusText)
{
    SetStatusText(FromSjis(statusText));
}

void TFrmMain::FinishRun(const RunResult& result)
{
    worker_ = nullptr;
    runInProgress_ = false;
    RunEnded(result);
}

} // namespace tovaro
