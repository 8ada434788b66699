/*
 * Puts the posting-book entries into the window's menu and carries them out: recording on or off,
 * fetching only new postings, choosing the book's file and exporting from the book. The four
 * QActions hold the state, and chosenFile_ holds a chosen path or stays empty for the default
 * db/tovaro_book.db under appDir_. Apply passes the state into a run's options, and Restore and
 * Describe move it to and from the window settings. The export asks Prompts for the period and
 * then the file, checks the files, opens the book only for the export and reports the outcome.
 */
#include "app/book_options.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QWidget>
#include <utility>

#include "app/prompts.h"
#include "app/ui_helpers.h"
#include "crawl/lead_files.h"
#include "leads/posting_book.h"
#include "output/workbook_sink.h"
#include "report/book_export.h"

namespace tovaro {

namespace {

constexpr char kDefaultBook[] = "tovaro_book.db";
constexpr char kBookFileTitle[] = "取得履歴のファイル";
constexpr char kBookFilter[] = "取得履歴 (*.db)";
constexpr char kExportTitle[] = "履歴から書き出す";
constexpr char kCsvFilter[] = "CSVファイル (*.csv)";
constexpr char kWorkbookFilter[] = "Excel ブック (*.xlsx)";
constexpr char kBookRefused[] = "取得履歴のファイルを開けませんでした。\n%1";
constexpr char kExportFailed[] = "書き出せませんでした。\n%1";
constexpr char kExported[] = "取得履歴から %1 件の求人を書き出しました。\n%2";
constexpr char kExportedWithCompanies[] = "取得履歴から %1 件の求人を書き出しました。\n%2\n会社一覧: %3";
constexpr char kNothingToExport[] = "書き出す求人がありませんでした（ヘッダー行だけのファイルを保存しました）。\n%1";

// `file` with 「_会社一覧」 before its extension: the company list beside an export.
std::filesystem::path CompanyFileBeside(const std::filesystem::path& file)
{
    std::filesystem::path companies = file;
    // For example, out/list.csv becomes out/list_会社一覧.csv; working in u8string keeps a non-ASCII
    // stem intact.
    companies.replace_filename(file.stem().u8string() + std::u8string(u8"_会社一覧") + file.extension().u8string());
    return companies;
}

BookSelection SelectionOf(const Prompts::BookExportChoice& choice)
{
    BookSelection selection;
    switch (choice.period) {
    case Prompts::BookExportChoice::Period::All:
        break;
    case Prompts::BookExportChoice::Period::LastRun:
        // The postings that the last run found first.
        selection.kind = BookSelection::Kind::FirstSeenByLast;
        break;
    case Prompts::BookExportChoice::Period::Since:
        // Postings first seen before the start of the chosen day are left out.
        selection.kind = BookSelection::Kind::FirstSeenFrom;
        // The day's start, local time.
        selection.from = BookTime(std::chrono::seconds(choice.since.startOfDay().toSecsSinceEpoch()));
        break;
    }
    return selection;
}

} // namespace

BookOptions::BookOptions(QWidget* window, Prompts& prompts, std::filesystem::path appDir)
    : window_(window), prompts_(prompts), appDir_(std::move(appDir))
{
    actRecordBook = new QAction(Q("取得履歴を記録する (&R)"), window);
    actRecordBook->setObjectName(QStringLiteral("actRecordBook"));
    actRecordBook->setCheckable(true);
    // Recording starts on and actOnlyNew starts unchecked; the connection below keeps actOnlyNew
    // enabled only while recording is on.
    actRecordBook->setChecked(true);
    actOnlyNew = new QAction(Q("新着のみ取得する (&N)"), window);
    actOnlyNew->setObjectName(QStringLiteral("actOnlyNew"));
    actOnlyNew->setCheckable(true);
    actBookFile = new QAction(Q("取得履歴のファイル (&B)..."), window);
    actBookFile->setObjectName(QStringLiteral("actBookFile"));
    actExportBook = new QAction(Q("履歴から書き出す (&E)..."), window);
    actExportBook->setObjectName(QStringLiteral("actExportBook"));
    connect(actRecordBook, &QAction::toggled, actOnlyNew, &QAction::setEnabled);
    connect(actBookFile, &QAction::triggered, this, &BookOptions::onBookFileClicked);
    connect(actExportBook, &QAction::triggered, this, &BookOptions::onExportClicked);
}

std::vector<QAction*> BookOptions::Actions() const
{
    return {actRecordBook, actOnlyNew, actBookFile, actExportBook};
}

void BookOptions::setRunning(bool running)
{
    // Every entry is disabled during a run. At its end all are enabled again, and then actOnlyNew
    // is set back to follow actRecordBook, so it does not become usable while recording is off.
    for (QAction* action : Actions())
        action->setEnabled(!running);
    if (!running)
        actOnlyNew->setEnabled(actRecordBook->isChecked());
}

bool BookOptions::Recording() const
{
    return actRecordBook->isChecked();
}

bool BookOptions::OnlyNew() const
{
    // actOnlyNew can stay checked while recording is off; this guard makes OnlyNew false in that
    // case.
    return Recording() && actOnlyNew->isChecked();
}

std::filesystem::path BookOptions::BookFile() const
{
    // An empty chosenFile_ stands for the default path, so the default follows appDir_.
    return chosenFile_.empty() ? appDir_ / "db" / kDefaultBook : chosenFile_;
}

void BookOptions::Apply(RunOptions& options) const
{
    // When recording is off, the options are left untouched: book and onlyNew keep whatever the
    // caller put in them.
    if (!Recording())
        return;
    options.book = BookFile();
    options.onlyNew = OnlyNew();
}

void BookOptions::Restore(const WindowSettings& saved)
{
    actRecordBook->setChecked(saved.recordBook);
    actOnlyNew->setChecked(saved.onlyNew);
    // Enabling is set directly because setChecked emits toggled only when the state changes, so
    // the connection alone would not run when the saved value equals the current one.
    actOnlyNew->setEnabled(saved.recordBook);
    // The saved path is Shift-JIS text; an empty value restores the default.
    chosenFile_ = saved.bookFile.empty() ? std::filesystem::path() : ToPath(FromSjis(saved.bookFile));
}

void BookOptions::Describe(WindowSettings& settings) const
{
    settings.recordBook = actRecordBook->isChecked();
    settings.onlyNew = actOnlyNew->isChecked();
    // The default is written as empty text, which Restore turns back into the default.
    settings.bookFile = chosenFile_.empty() ? SjisText() : ToSjis(FromPath(chosenFile_));
}

// Another file for the book, new or one kept before; the default again when the user picks it.
void BookOptions::onBookFileClicked()
{
    QString type = Q(kBookFilter);
    const std::optional<QString> chosen = prompts_.AskSaveFile(window_, Q(kBookFileTitle), Q(kBookFilter),
                                                               FromPath(BookFile()), &type);
    if (!chosen)
        return;
    QString name = *chosen;
    // The check ignores case, so a name ending in .DB is kept as it is.
    if (!name.endsWith(QStringLiteral(".db"), Qt::CaseInsensitive))
        name += QStringLiteral(".db");
    // The path is made absolute so that it can be compared with the default path below.
    const std::filesystem::path file = ToPath(QFileInfo(name).absoluteFilePath());
    // Choosing exactly the default path empties chosenFile_, so the choice is stored as the
    // default.
    chosenFile_ = file == appDir_ / "db" / kDefaultBook ? std::filesystem::path() : file;
}

// The period and the company list, then the file; the book is opened only for the export.
void BookOptions::onExportClicked()
{
    const std::optional<Prompts::BookExportChoice> choice = prompts_.AskBookExport(window_);
    if (!choice)
        return;
    QString type = Q(kCsvFilter);
    // The proposed name is 取得履歴_ followed by today's date as yyyy-MM-dd and .csv, placed in the
    // book's folder.
    const QString proposed = Q("取得履歴_") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) +
                             QStringLiteral(".csv");
    const std::optional<QString> chosen =
        prompts_.AskSaveFile(window_, Q(kExportTitle), Q(kCsvFilter) + QStringLiteral(";;") + Q(kWorkbookFilter),
                             QFileInfo(FromPath(BookFile())).dir().filePath(proposed), &type);
    if (!chosen)
        return;
    QString name = *chosen;
    // The output is a workbook when the Excel filter was chosen or the name already has the form
    // of a workbook path.
    const bool workbook = type == Q(kWorkbookFilter) || IsWorkbookPath(ToPath(name));
    // An extension is added only when the name has neither: for example, list under the Excel
    // filter becomes list.xlsx. A name that already ends in .csv stays as it is, whichever filter
    // was chosen.
    if (!name.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive) &&
        !name.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        name += workbook ? QStringLiteral(".xlsx") : QStringLiteral(".csv");
    // The companies path stays empty unless the company list was asked for.
    BookExport request{ToPath(name), {}, SelectionOf(*choice)};
    if (choice->companies)
        request.companies = CompanyFileBeside(request.output);
    RunFiles files;
    files.output = request.output;
    files.appDir = appDir_;
    // The files are checked before the book is opened, so a bad output or company path fails
    // without the book being touched.
    if (const std::optional<Failure> why = CheckLeadFiles(files, request.companies, BookFile())) {
        ShowError(prompts_, window_, Q(kExportFailed).arg(Q(JapaneseOf(*why))));
        return;
    }
    // The wait cursor covers the opening and the export, and is restored before any message is
    // shown.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    BookOpening opening = PostingBook::Open(BookFile());
    const bool opened = static_cast<bool>(opening);
    const ExportOutcome outcome = opened ? ExportFromBook(*opening.book, request) : ExportOutcome{};
    // The book is released as soon as the export ends, before any message is shown.
    opening.book.reset();
    QApplication::restoreOverrideCursor();
    if (!opened) {
        ShowError(prompts_, window_, Q(kBookRefused).arg(Q(JapaneseOf(opening.failure))));
        return;
    }
    if (!outcome.Ok()) {
        // When the book could not be read, that failure is reported; otherwise the write's failure
        // is.
        const Failure why = !outcome.bookRead ? outcome.bookRead.Failed() : outcome.written.Failed();
        ShowError(prompts_, window_, Q(kExportFailed).arg(Q(JapaneseOf(why))));
        return;
    }
    const QString count = QString::number(outcome.postings);
    // With zero postings a file holding only the header row has still been written, and the
    // message says so.
    const QString text = outcome.postings == 0 ? Q(kNothingToExport).arg(name)
                         : request.companies.empty()
                             ? Q(kExported).arg(count, name)
                             : Q(kExportedWithCompanies).arg(count, name, FromPath(request.companies));
    prompts_.Inform(window_, text, Q(kExportTitle), false, Prompts::Icon::Information);
}

} // namespace tovaro
