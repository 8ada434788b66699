// The program's entry: one instance per session, then the main window until the program ends.

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <exception>

#include "app/main_window.h"
#include "app/prompts.h"
#include "app/single_instance.h"

int main(int argc, char* argv[])
{
    tovaro::SingleInstanceLock instance;
    if (!instance.TryAcquire(tovaro::DefaultLockPath()))
        return 1;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tovaro"));
    QApplication::setApplicationDisplayName(QString::fromUtf8(tovaro::kAppTitle));
    QGuiApplication::setDesktopFileName(QStringLiteral("tovaro"));
    try {
        tovaro::DialogPrompts prompts;
        const std::filesystem::path appDir = QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
        tovaro::TFrmMain FrmMain(appDir, prompts);
        QObject::connect(&FrmMain, &tovaro::TFrmMain::applicationEnded, &app, [] { QCoreApplication::exit(0); });
        FrmMain.show();
        QApplication::exec();
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, QString::fromUtf8(tovaro::kAppTitle), QString::fromUtf8(e.what()));
    } catch (...) {
        QMessageBox::critical(nullptr, QString::fromUtf8(tovaro::kAppTitle), QString());
    }
    return 0;
}
