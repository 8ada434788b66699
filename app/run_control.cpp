#include "app/run_control.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <algorithm>
#include <optional>
#include <utility>

#include "app/book_options.h"
#include "app/category_panel.h"
#include "app/filter_panel.h"
#include "app/place_panel.h"
#include "app/prompts.h"
#include "app/run_preparation.h"
#include "app/run_thread.h"
#include "app/sanitizer_view.h"
#include "app/ui_helpers.h"
#include "common/settings_file.h"
#include "crawl/crawl_run.h"
#include "output/workbook_sink.h"
#include "report/run_start.h"

namespace tovaro {

namespace {

constexpr char kMsgNoPlace[] = "取得する地域を１つ以上選択してください。";
constexpr char kMsgNoCategory[] = "取得する業種を１つ以上選択してください。";
constexpr char kMsgFileInUse[] = "選択されたファイルが他のアプリケーションで使用中の為\n開くことができませんでした。";
constexpr char kWarning[] = "警告: %1";
constexpr char kMsgCannotCreate[] = "保存先のファイルを作成できませんでした。\n";
constexpr char kMsgCannotStart[] = "取得を開始できません。\n";
constexpr char kMsgBookRefused[] = "取得履歴のファイルを開けないため、取得を開始できません。\n%1";
constexpr char kAskCancel[] = "取得処理を中断します。\nよろしいですか？";
constexpr char kAskClear[] = "設定した条件を初期化します。\nよろしいですか？";
constexpr char kStatusFetching[] = "ページ情報を取得中です。しばらくお待ちください。";
constexpr char kStatusStopping[] = "停止しています…";
constexpr char kSaveTitle[] = "取得情報の保存先を指定してください";
constexpr char kCsvFilter[] = "CSVファイル (*.csv)";
constexpr char kWorkbookFilter[] = "Excel ブック (*.xlsx)";
constexpr char kProposedName[] = "トヴァロ一覧";
constexpr char kAskOverwrite[] = "「%1」は既に存在します。\n上書きしますか？";
constexpr char kResume[] = "続きから再開";
constexpr char kStartOver[] = "最初から取り直す";
constexpr char kCancel[] = "キャンセル";

// The status line's right end from the window's right edge, and its top above the progress bar.
constexpr int kStatusRightMargin = 12;
constexpr int kStatusAboveBar = 13;

} // namespace

RunControl::RunControl(QWidget* window, Prompts& prompts, std::filesystem::path appDir,
                       std::filesystem::path settingsPath, PlacePanel& places, CategoryPanel& categories,
                       FilterPanel& filters, const BookOptions& book)
    : window_(window), prompts_(prompts), appDir_(std::move(appDir)), settingsPath_(std::move(settingsPath)),
      places_(places), categories_(categories), filters_(filters), bookOptions_(book)
{
    CreateControls(window);
    connect(btnAction, &QPushButton::clicked, this, &RunControl::onStartClicked);
    connect(btnClear, &QPushButton::clicked, this, &RunControl::onClearClicked);
    connect(btnCancel, &QPushButton::clicked, this, &RunControl::onCancelClicked);
}

void RunControl::CreateControls(QWidget* window)
{
    btnAction = Place(new QPushButton(Q("取得開始 (&R)"), window), "btnAction", 8, 394, 99, 30);
    btnClear = Place(new QPushButton(Q("クリア (&N)"), window), "btnClear", 108, 394, 100, 30);
    btnCancel = Place(new QPushButton(Q("キャンセル (&C)"), window), "btnCancel", 8, 425, 200, 30);
    btnCancel->setEnabled(false);

    progress_ = std::make_unique<RunProgress>(window);
    prgBar = progress_->Bar();

    // Placed by its right end above the progress bar, so created after it.
    lblStatus = new QLabel(window);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setFont(UiFont(12));
    lblStatus->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SetStatusText(QString(2, QChar(0x3000)));
}

std::vector<QWidget*> RunControl::TabOrder() const
{
    return {btnAction, btnClear, btnCancel};
}

void RunControl::ConnectTaskbar()
{
    progress_->ConnectTaskbar(window_->winId());
}

void RunControl::RequestStop(StopReason reason)
{
    stop_.Request(reason);
    ShowStopping();
}

// A stop takes effect when the worker next looks (a stalled page: within about 6 s); meanwhile the
// window says so, and Cancel, which has done its part, is off.
void RunControl::ShowStopping()
{
    btnCancel->setEnabled(false);
    SetStatusText(Q(kStatusStopping));
}

QString RunControl::SaveFolder() const
{
    return saveFolder_;
}

void RunControl::SetSaveFolder(const QString& folder)
{
    saveFolder_ = folder;
}

bool RunControl::SaveWorkbook() const
{
    return saveWorkbook_;
}

void RunControl::SetSaveWorkbook(bool workbook)
{
    saveWorkbook_ = workbook;
}

void RunControl::StopWorkerAndWait()
{
    destroying_ = true;
    if (!worker_)
        return;
    stop_.Request(StopReason::Close);
    while (worker_ && worker_->isRunning()) {
        QCoreApplication::processEvents();
        if (worker_)
            worker_->wait(10);
    }
    // Ended while the window closes: deleted now (its own call to be deleted goes with it).
    if (worker_) {
        worker_->wait();
        delete worker_.data();
    }
}

// ---------------------------------------------------------------------------------------------
// Start, Cancel and Clear

void RunControl::onStartClicked()
{
    if (!CheckConditions())
        return;
    QString proposed = Q(kProposedName) + (saveWorkbook_ ? QStringLiteral(".xlsx") : QStringLiteral(".csv"));
    if (const QString prefecture = places_.ChosenPrefectureName(); !prefecture.isEmpty())
        proposed = prefecture + QStringLiteral("_") + proposed;
    outputPath_ = ToPath(proposed);
    const SearchSnapshot snapshot = TakeSearchSnapshot();
    QString offered = QDir(StartFolder()).filePath(proposed);
    // The dialog until the user settles on a file (a No to the overwrite question shows it again).
    for (;;) {
        QString type = Q(saveWorkbook_ ? kWorkbookFilter : kCsvFilter);
        const QString types = Q(kCsvFilter) + QStringLiteral(";;") + Q(kWorkbookFilter);
        const std::optional<QString> chosen = prompts_.AskSaveFile(window_, Q(kSaveTitle), types, offered, &type);
        if (!chosen)
            return;
        offered = SettleOutputName(*chosen, type == Q(kWorkbookFilter));
        saveFolder_ = QFileInfo(offered).absolutePath();
        saveWorkbook_ = IsWorkbookPath(ToPath(offered));
        outputPath_ = ToPath(offered);
        Preparation prepared = PrepareRun(snapshot);
        if (prepared.setup) {
            StartRun(snapshot, std::move(*prepared.setup));
            return;
        }
        if (!prepared.chooseAgain)
            return;
    }
}

// The folder the save dialog opens in: the last one chosen, the first time the user's documents.
QString RunControl::StartFolder() const
{
    if (!saveFolder_.isEmpty() && QFileInfo(saveFolder_).isDir())
        return saveFolder_;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

// At least one place and one category; false, after telling the user, when either is missing.
bool RunControl::CheckConditions()
{
    if (!places_.AnyChecked()) {
        ShowHint(prompts_, window_, Q(kMsgNoPlace));
        return false;
    }
    categorySelection_ = categories_.Selection();
    if (categorySelection_.empty()) {
        ShowHint(prompts_, window_, Q(kMsgNoCategory));
        return false;
    }
    return true;
}

// The run set up on the chosen output file: the checks, and the one question about what the file
// holds already. Nothing is changed on disk: the worker reads the files of postings collected
// before, and the run replaces an old file only once the site has answered. No setup, after telling
// the user, when the file is in use or cannot be replaced; none too when the user cancels.
RunControl::Preparation RunControl::PrepareRun(const SearchSnapshot& snapshot)
{
    // Another run's file, or one of the program's own, is left as it is; a file in a folder that is
    // not there cannot be made.
    if (!CheckOutputFile(outputPath_, appDir_)) {
        const bool folderMissing = !QFileInfo(FromPath(outputPath_)).absoluteDir().exists();
        ShowError(prompts_, window_, folderMissing ? Q(kMsgCannotCreate) + FromPath(outputPath_) : Q(kMsgFileInUse));
        return {};
    }
    // The settings file may have changed since the window opened.
    const Result<SiteSettings> site = LoadSiteSettings(settingsPath_);
    if (!site) {
        prompts_.Inform(window_, SettingsErrorText(site.ErrorInJapanese()), Q(kSettingsErrorTitle), true,
                        Prompts::Icon::Warning);
        return {};
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    RunOptions options = filters_.Options();
    bookOptions_.Apply(options);
    RunRequest request{*site, appDir_, outputPath_, options, {}};
    request.knownReadLater = true; // by the worker, with progress, cancellable
    RunSetup setup = SetUpRun(snapshot, request);
    QApplication::restoreOverrideCursor();
    if (setup.precheck) {
        ShowError(prompts_, window_, Q(kMsgCannotStart) + Q(JapaneseOf(setup.precheck->why)));
        return {};
    }
    if (!OpenBook(setup.env.options.book))
        return {};
    switch (AskAboutOldFile(snapshot, setup)) {
    case OldFile::Resume:
        ResumeRun(setup);
        return {std::move(setup), false};
    case OldFile::Cancel:
        book_.reset();
        return {};
    case OldFile::ChooseAgain:
        book_.reset();
        return {std::nullopt, true};
    case OldFile::StartOver:
        break;
    }
    // The file stays as it is until the site has answered the first search page.
    return {std::move(setup), false};
}

// The posting book the run is to record in (none: nothing to open); false, after telling the user
// why, when it is refused: in use by another run, of a newer version, damaged, or not a book.
bool RunControl::OpenBook(const std::filesystem::path& file)
{
    book_.reset();
    if (file.empty())
        return true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    BookOpening opening = PostingBook::Open(file);
    QApplication::restoreOverrideCursor();
    if (!opening) {
        ShowError(prompts_, window_, Q(kMsgBookRefused).arg(Q(JapaneseOf(opening.failure))));
        return false;
    }
    book_ = std::move(opening.book);
    return true;
}

// One question about what the chosen file holds already: a run of these conditions to go on with,
// one that cannot be gone on with, a run of other conditions that a new run discards, or else any
// file of that name.
RunControl::OldFile RunControl::AskAboutOldFile(const SearchSnapshot& snapshot, const RunSetup& setup)
{
    if (setup.journal) {
        const Prompts::ChoiceBox box{ResumeQuestion(*setup.journal),
                                     Q("処理確認"),
                                     {Q(kResume), Q(kStartOver), Q(kCancel)},
                                     0,
                                     2,
                                     Prompts::Icon::Question};
        const int chosen = prompts_.Choose(window_, box);
        return chosen == 0 ? OldFile::Resume : chosen == 1 ? OldFile::StartOver : OldFile::Cancel;
    }
    const std::string conditions = RunConditions(snapshot, setup.env.baseUrl, setup.env.options);
    // A run of these conditions that cannot be gone on with (its file changed since): why, and
    // whether to start over.
    if (const std::optional<int> rows = RowsOfUnfinishedRun(outputPath_, conditions))
        return prompts_.Ask(window_, CannotResumeQuestion(*rows, JapaneseOf(setup.journal.Failed())), Q(kConfirmTitle),
                            true)
                   ? OldFile::StartOver
                   : OldFile::Cancel;
    if (const std::optional<int> rows = RowsOfOtherConditions(outputPath_, conditions))
        return prompts_.Ask(window_, OtherConditionsQuestion(*rows), Q(kConfirmTitle), true) ? OldFile::StartOver
                                                                                             : OldFile::Cancel;
    const QFileInfo existing(FromPath(outputPath_));
    if (!existing.exists() || existing.isDir())
        return OldFile::StartOver;
    return prompts_.Ask(window_, Q(kAskOverwrite).arg(existing.fileName()), Q("上書き確認"), true)
               ? OldFile::StartOver
               : OldFile::ChooseAgain;
}

// The window shows the run under way, then the worker starts on the snapshot of the conditions.
void RunControl::StartRun(const SearchSnapshot& snapshot, RunSetup setup)
{
    QApplication::setOverrideCursor(Qt::BusyCursor);
    underWay_ = true;
    emit underWayChanged(true);
    btnAction->setEnabled(false);
    btnCancel->setEnabled(true);
    SetConditionControlsEnabled(false);
    progress_->Clear();
    progress_->HideText();
    lblStatus->setPalette(QApplication::palette());
    SetStatusText(Q(kStatusFetching));
    window_->repaint();

    if (worker_)
        return;
    stop_.Reset();
    runInProgress_ = true;
    for (const Failure& warning : StartDownloader(downloader_, setup, {}))
        prompts_.Inform(window_, Q(kWarning).arg(Q(JapaneseOf(warning))), Q(kConfirmTitle), true,
                        Prompts::Icon::Warning);
    RunEnvironment& env = setup.env;
    env.book = book_.get();
    baseUrl_ = env.baseUrl;
    conditions_ = DescribeConditions(snapshot, env.options);
    worker_ = new RunThread(snapshot, std::move(env), stop_, *this);
    worker_->start();
}

SearchSnapshot RunControl::TakeSearchSnapshot() const
{
    SearchSnapshot s;
    places_.DescribeSearch(s);
    s.categories = categories_.SelectedCategories(categorySelection_);
    filters_.DescribeSearch(s);
    return s;
}

// Disabling the control that has the focus passes the focus on along the tab chain; in the chain's
// order (Clear, then the panels from the first) it ends on Cancel, which a run enables first.
void RunControl::SetConditionControlsEnabled(bool enabled)
{
    btnClear->setEnabled(enabled);
    places_.setRunning(!enabled);
    categories_.setRunning(!enabled);
    filters_.setRunning(!enabled);
}

void RunControl::onCancelClicked()
{
    // One question per run: after a cancel (or a close) the worker is already stopping.
    if (!runInProgress_ || stop_.Requested())
        return;
    if (prompts_.Ask(window_, Q(kAskCancel), Q("中断確認"), false) && runInProgress_ && !stop_.Requested())
        RequestStop(StopReason::User);
}

void RunControl::onClearClicked()
{
    if (!prompts_.Ask(window_, Q(kAskClear), Q("変更確認"), false))
        return;
    SetStatusText(QString());
    lblStatus->setPalette(QApplication::palette());
    filters_.Clear();
    categories_.Clear();
    places_.Clear(); // last: it takes the focus
}

void RunControl::SetStatusText(const QString& text)
{
    lblStatus->setText(text);
    PlaceStatusLine();
}

void RunControl::PlaceStatusLine()
{
    // Sized to its text, right edge at a fixed distance from the window's; raised when the font is
    // taller than the line above the progress bar allows, so that the bar never covers the text.
    lblStatus->adjustSize();
    const int bottom = prgBar->y();
    const int top = std::min(bottom - kStatusAboveBar, bottom - lblStatus->height());
    lblStatus->move(window_->width() - kStatusRightMargin - lblStatus->width(), top);
}

} // namespace tovaro
