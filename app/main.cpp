// The program's entry: one instance per session (a second launch brings the first one's window to
// the front and exits), then the main window, in Japanese, until the program ends.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QMessageBox>
#include <exception>

#include "app/instance_channel.h"
#include "app/japanese_ui.h"
#include "app/main_window.h"
#include "app/prompts.h"
#include "app/single_instance.h"
#include "app/ui_helpers.h"

int main(int argc, char* argv[])
{
    const std::filesystem::path lockFile = tovaro::DefaultLockPath();
    tovaro::SingleInstanceLock instance;
    if (!instance.TryAcquire(lockFile)) {
        tovaro::SignalRunningInstance(tovaro::InstanceChannelName(lockFile));
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tovaro"));
    // No application display name: Qt would add it to every dialog's title, which then no longer fits.
    QGuiApplication::setDesktopFileName(QStringLiteral("tovaro"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/tovaro.png")));
    tovaro::InstallJapaneseTranslations(app);
    try {
        tovaro::DialogPrompts prompts;
        // Native separators, so that the paths the window shows read as the system writes them.
        const std::filesystem::path appDir = tovaro::ToPath(
            QDir::toNativeSeparators(QCoreApplication::applicationDirPath()));
        tovaro::MainWindow window(appDir, prompts);
        QObject::connect(&window, &tovaro::MainWindow::applicationEnded, &app, [] { QCoreApplication::exit(0); });
        tovaro::InstanceListener listener;
        QObject::connect(&listener, &tovaro::InstanceListener::activationRequested, &window,
                         &tovaro::MainWindow::BringToFront);
        listener.Listen(tovaro::InstanceChannelName(lockFile));
        window.show();
        QApplication::exec();
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, QString::fromUtf8(tovaro::kAppTitle), QString::fromUtf8(e.what()));
    } catch (...) {
        QMessageBox::critical(nullptr, QString::fromUtf8(tovaro::kAppTitle), QString());
    }
    return 0;
}
