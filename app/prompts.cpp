#include "app/prompts.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

namespace tovaro {

namespace {

// Message texts may carry CR LF line breaks; the dialog shows plain LF breaks.
QString DisplayText(const QString& text)
{
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}

} // namespace

void DialogPrompts::Inform(QWidget* parent, const QString& text, const QString& title, bool topmost)
{
    QMessageBox box(QMessageBox::Information, title, DisplayText(text), QMessageBox::Ok, parent);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, topmost);
    box.exec();
}

bool DialogPrompts::Ask(QWidget* parent, const QString& text, const QString& title, bool defaultNo)
{
    QMessageBox box(QMessageBox::Question, title, DisplayText(text), QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(defaultNo ? QMessageBox::No : QMessageBox::Yes);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    return box.exec() == QMessageBox::Yes;
}

Prompts::Choice DialogPrompts::AskYesNoCancel(QWidget* parent, const QString& text, const QString& title)
{
    QMessageBox box(QMessageBox::Question, title, DisplayText(text),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::Cancel);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return Choice::Yes;
    case QMessageBox::No:
        return Choice::No;
    default:
        return Choice::Cancel;
    }
}

std::optional<QString> DialogPrompts::AskSaveFile(QWidget* parent, const QString& title, const QString& filter,
                                                  const QString& proposedName)
{
    // Qt's dialog asks before overwriting unless told not to.
    const QString chosen = QFileDialog::getSaveFileName(parent, title, proposedName, filter);
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen;
}

QStringList DialogPrompts::AskOpenFiles(QWidget* parent, const QString& title, const QString& filter)
{
    return QFileDialog::getOpenFileNames(parent, title, QString(), filter);
}

void DialogPrompts::OpenDocument(const QString& path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace tovaro
