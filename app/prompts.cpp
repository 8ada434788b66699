/*
 * Implements Prompts with modal Qt message boxes and file dialogs, and builds three helpers on top
 * of any Prompts: ShowError, ShowHint and OpenWithDesktop. Each box runs its own exec loop and
 * returns only once the user has answered. Texts go through DisplayText first, and Prompts icons
 * are mapped to Qt icons by BoxIcon.
 */
#include "app/prompts.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include "app/book_export_dialog.h"
#include "app/desktop_opener.h"
#include "app/ui_helpers.h"

namespace tovaro {

namespace {

constexpr char kMsgFileGone[] = "該当するファイルが見つかりませんでした。";
constexpr char kAskOpenFolder[] = "ファイルを開くアプリケーションが見つかりませんでした。\n%1\n\n"
                                  "保存先のフォルダを開きますか？";
constexpr char kMsgFolderNotOpened[] = "フォルダを開けませんでした。\n%1";

// Message texts may carry CR LF line breaks; the dialog shows plain LF breaks.
QString DisplayText(const QString& text)
{
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}

// Information, and any value outside the enum, falls through to the Information icon.
QMessageBox::Icon BoxIcon(Prompts::Icon icon)
{
    switch (icon) {
    case Prompts::Icon::Question:
        return QMessageBox::Question;
    case Prompts::Icon::Warning:
        return QMessageBox::Warning;
    case Prompts::Icon::Information:
        break;
    }
    return QMessageBox::Information;
}

} // namespace

void ShowError(Prompts& prompts, QWidget* parent, const QString& text)
{
    prompts.Inform(parent, text, Q(kErrorTitle), true, Prompts::Icon::Warning);
}

void ShowHint(Prompts& prompts, QWidget* parent, const QString& text)
{
    prompts.Inform(parent, text, Q(kHintTitle), true, Prompts::Icon::Information);
}

void DialogPrompts::Inform(QWidget* parent, const QString& text, const QString& title, bool topmost, Icon icon)
{
    QMessageBox box(BoxIcon(icon), title, DisplayText(text), QMessageBox::Ok, parent);
    // Only Inform lets the caller choose topmost; Ask and Choose always set it.
    box.setWindowFlag(Qt::WindowStaysOnTopHint, topmost);
    box.exec();
}

bool DialogPrompts::Ask(QWidget* parent, const QString& text, const QString& title, bool defaultNo)
{
    QMessageBox box(QMessageBox::Question, title, DisplayText(text), QMessageBox::Yes | QMessageBox::No, parent);
    // Picks which button Enter triggers, so a risky question can default to No.
    box.setDefaultButton(defaultNo ? QMessageBox::No : QMessageBox::Yes);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    return box.exec() == QMessageBox::Yes;
}

std::optional<QString> DialogPrompts::AskSaveFile(QWidget* parent, const QString& title, const QString& filter,
                                                  const QString& proposedName, QString* selectedFilter)
{
    // The window asks itself about a file that exists, knowing whether it can go on with it.
    const QString chosen = QFileDialog::getSaveFileName(parent, title, proposedName, filter, selectedFilter,
                                                        QFileDialog::DontConfirmOverwrite);
    // QFileDialog returns an empty string when the user cancels.
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen;
}

QStringList DialogPrompts::AskOpenFiles(QWidget* parent, const QString& title, const QString& filter)
{
    // An empty start directory leaves the folder choice to QFileDialog; a cancel yields an empty
    // list.
    return QFileDialog::getOpenFileNames(parent, title, QString(), filter);
}

bool DialogPrompts::OpenDocument(const QString& path)
{
    return OpenWithAssociatedProgram(path.toStdString());
}

int DialogPrompts::Choose(QWidget* parent, const ChoiceBox& choice)
{
    QMessageBox box(BoxIcon(choice.icon), choice.title, DisplayText(choice.text), QMessageBox::NoButton, parent);
    QList<QPushButton*> buttons;
    for (const QString& text : choice.buttons)
        buttons.push_back(box.addButton(text, QMessageBox::ActionRole));
    // With no buttons given, a single OK button keeps the box closable and answers index 0.
    if (buttons.isEmpty())
        buttons.push_back(box.addButton(QMessageBox::Ok));
    // QList::value falls back to the first button for an out-of-range index; for example,
    // defaultButton 5 with three buttons selects button 0.
    box.setDefaultButton(buttons.value(choice.defaultButton, buttons.front()));
    box.setEscapeButton(buttons.value(choice.escapeButton, buttons.front()));
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.exec();
    // A box closed without a click gives no listed button, so indexOf yields -1 and the caller's
    // escapeButton is returned unchanged, even if it is out of range.
    const auto chosen = buttons.indexOf(qobject_cast<QPushButton*>(box.clickedButton()));
    return chosen >= 0 ? static_cast<int>(chosen) : choice.escapeButton;
}

std::optional<Prompts::BookExportChoice> DialogPrompts::AskBookExport(QWidget* parent)
{
    BookExportDialog dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.Choice();
}

void OpenWithDesktop(Prompts& prompts, QWidget* parent, const QString& path)
{
    const QFileInfo file(path);
    if (!file.exists()) {
        prompts.Inform(parent, Q(kMsgFileGone), Q(kErrorTitle), false, Prompts::Icon::Warning);
        return;
    }
    // Returns as soon as the desktop opens the file; only a failure goes on to offer the folder.
    if (prompts.OpenDocument(file.absoluteFilePath()))
        return;
    const QString folder = QDir::toNativeSeparators(file.absolutePath());
    // The question names the file with native separators and defaults to Yes. The boxes here are
    // not topmost, unlike ShowError.
    if (!prompts.Ask(parent, Q(kAskOpenFolder).arg(QDir::toNativeSeparators(file.absoluteFilePath())), Q(kConfirmTitle),
                     false))
        return;
    // The folder is opened through the same OpenDocument call as a file.
    if (!prompts.OpenDocument(file.absolutePath()))
        prompts.Inform(parent, Q(kMsgFolderNotOpened).arg(folder), Q(kErrorTitle), false, Prompts::Icon::Warning);
}

} // namespace tovaro
