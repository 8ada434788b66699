#include "app/japanese_ui.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace tovaro {

bool InstallJapaneseTranslations(QCoreApplication& app)
{
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    QLocale::setDefault(japanese);
    // Owned by the application, so it lives as long as the texts it translates.
    auto* translator = new QTranslator(&app);
    // Qt's own folder first (Linux), then the copy built into the program (the static Windows build,
    // whose Qt has no folder on the user's machine).
    if (!translator->load(japanese, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        !translator->load(japanese, QStringLiteral("qtbase"), QStringLiteral("_"), QStringLiteral(":/translations"))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace tovaro
