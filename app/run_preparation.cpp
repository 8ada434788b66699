#include "app/run_preparation.h"

#include <QFileInfo>
#include <system_error>

#include "app/ui_helpers.h"

namespace tovaro {

namespace {

constexpr char kMsgKnownRefused[] = "取得済みファイルを読み込めませんでした。\n";
// Each question on a line of its own, so that a narrow box never wraps it mid-sentence.
constexpr char kAskResume[] = "前回の取得は途中で終了しています（%1件保存済み）。\n続きから再開しますか？";
constexpr char kAskOtherConditions[] =
    "このファイルは別の条件で途中まで取得されています（%1件保存済み）。\n最初から取り直しますか？";

} // namespace

QString SettleOutputName(const QString& chosen, bool workbook)
{
    const QString name = QFileInfo(chosen).fileName();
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
    if (!journal || journal->conditions == conditions)
        return std::nullopt;
    return journal->last ? journal->last->rows : 0;
}

QString OtherConditionsQuestion(int rows)
{
    return Q(kAskOtherConditions).arg(rows);
}

bool RemoveOldOutput(const std::filesystem::path& csv)
{
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(csv, ec);
    if (!std::filesystem::exists(status))
        return true;
    return !std::filesystem::is_directory(status) && std::filesystem::remove(csv, ec);
}

} // namespace tovaro
