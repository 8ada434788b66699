// The Linux body of app/desktop_opener.h.
#include "app/desktop_opener.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QUrl>

namespace tovaro {

namespace {

// How long the desktop's opener may take to start, and to end after finding the program.
constexpr int kOpenerStartMs = 5000;
constexpr int kOpenerEndMs = 3000;

} // namespace

// Qt starts xdg-open detached and counts that as success even when xdg-open then finds no program
// for the file (it only says so on stderr). Where xdg-open exists it is run here instead and its
// exit status is the answer; an opener still running after kOpenerEndMs runs the program itself.
bool OpenWithAssociatedProgram(const std::string& utf8Path)
{
    const QString path = QString::fromStdString(utf8Path);
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!opener.isEmpty()) {
        auto* process = new QProcess(QCoreApplication::instance());
        process->setProgram(opener);
        process->setArguments({path});
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        process->start();
        if (!process->waitForStarted(kOpenerStartMs)) {
            process->deleteLater();
            return false;
        }
        if (!process->waitForFinished(kOpenerEndMs))
            return true;
        return process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace tovaro
