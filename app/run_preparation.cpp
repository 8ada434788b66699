/*
 * Builds the window's texts for setting up a run: the output name with its extension settled, the
 * message for a refused file of earlier postings, and the questions asked when a journal lies
 * beside the output. Both journal checks read the journal again on each call and split on whether
 * its conditions equal the run's. A journal that is absent or unreadable gives no count, so no
 * question is asked.
 */
#include "app/run_preparation.h"

#include <QFileInfo>
#include <algorithm>

#include "app/ui_helpers.h"

namespace tovaro {

namespace {

constexpr char kMsgKnownRefused[] = "取得済みファイルを読み込めませんでした。\n";
// Each question on a line of its own, so that a narrow box never wraps it mid-sentence.
constexpr char kAskResume[] = "前回の取得は途中で終了しています（%1件保存済み）。\n続きから再開しますか？";
constexpr char kAskOtherConditions[] =
    "このファイルは別の条件で途中まで取得されています（%1件保存済み）。\n最初から取り直しますか？";
constexpr char kAskCannotResume[] =
    "前回の取得は途中で終了していますが、続きから再開できません（%1件保存済み）。\n%2。\n最初から取り直しますか？";
constexpr char kReadingKnown[] = "取得済みファイルを読み込んでいます（%1/%2）… %3%";

} // namespace

QString SettleOutputName(const QString& chosen, bool workbook)
{
    const QString name = QFileInfo(chosen).fileName();
    // The extension is taken from the last dot of the file name alone, so a dot in a folder name
    // is never taken; "data.CSV" stays as it is, while "data.txt" becomes "data.txt.csv" (or
    // ".xlsx" for a workbook).
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : name.mid(dot);
    if (extension.compare(QStringLiteral(".CSV"), Qt::CaseInsensitive) == 0 ||
        extension.compare(QStringLiteral(".XLSX"), Qt::CaseInsensitive) == 0)
        return chosen;
    return chosen + (workbook ? QStringLiteral(".xlsx") : QStringLiteral(".csv"));
}

QString KnownFileRefused(const std::filesystem::path& file, const std::string& reason)
{
    return Q(kMsgKnownRefused) + FromPath(file) + QStringLiteral("\n") + Q(reason);
}

QString ResumeQuestion(const JournalContents& journal)
{
    return Q(kAskResume).arg(journal.last ? journal.last->rows : 0);
}

std::optional<int> RowsOfOtherConditions(const std::filesystem::path& csv, const std::string& conditions)
{
    const Result<JournalContents> journal = ReadJournal(JournalPath(csv));
    // Only a readable journal written under other conditions gives a count; a journal of the same
    // conditions is left to RowsOfUnfinishedRun.
    if (!journal || journal->conditions == conditions)
        return std::nullopt;
    // A journal with no last entry has saved nothing yet, so it counts 0 rows.
    return journal->last ? journal->last->rows : 0;
}

QString OtherConditionsQuestion(int rows)
{
    return Q(kAskOtherConditions).arg(rows);
}

std::optional<int> RowsOfUnfinishedRun(const std::filesystem::path& csv, const std::string& conditions)
{
    const Result<JournalContents> journal = ReadJournal(JournalPath(csv));
    if (!journal || journal->conditions != conditions)
        return std::nullopt;
    return journal->last ? journal->last->rows : 0;
}

QString CannotResumeQuestion(int rows, const std::string& reason)
{
    return Q(kAskCannotResume).arg(QString::number(rows), Q(reason));
}

QString KnownFilesProgressText(std::size_t file, std::size_t files, std::uint64_t done, std::uint64_t total)
{
    // Integer division: 3 of 8 gives 300/8 = 37 percent; a total of 0 shows 0.
    const std::uint64_t percent = total > 0 ? std::min<std::uint64_t>(100, done * 100 / total) : 0;
    // The file counts from 0, so the first file reads as 1 of files.
    return Q(kReadingKnown).arg(file + 1).arg(files).arg(percent);
}

} // namespace tovaro
