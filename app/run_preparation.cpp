#include "app/run_preparation.h"

#include <QFileInfo>
#include <system_error>

#include "app/ui_helpers.h"

namespace tovaro {

namespace {

constexpr char kMsgKnownRefused[] = "取得済みファイルを読み込めませんでした。\n";

} // namespace

QString SettleCsvName(const QString& chosen)
{
    const QString name = QFileInfo(chosen).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : name.mid(dot);
    if (extension.compare(QStringLiteral(".CSV"), Qt::CaseInsensitive) == 0)
        return chosen;
    return chosen + QStringLiteral(".csv");
}

Result<std::shared_ptr<const KnownPostings>> ReadKnownFiles(const std::vector<std::filesystem::path>& files)
{
    auto known = std::make_shared<KnownPostings>();
    for (const std::filesystem::path& file : files) {
        if (Status read = ReadKnownPostings(file, *known); !read)
            return Fail(kMsgKnownRefused + FromPath(file).toStdString() + "\n" + read.Error());
    }
    return std::shared_ptr<const KnownPostings>(std::move(known));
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
