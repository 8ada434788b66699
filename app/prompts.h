#pragma once
// Everything the window asks of the user or hands to the desktop goes through this interface, so
// that tests answer it without a modal loop. DialogPrompts is the real one.

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace tovaro {

class Prompts {
public:
    // The box's icon: information for notices and hints, question for questions, warning for failures.
    enum class Icon { Information, Question, Warning };

    virtual ~Prompts() = default;

    // A notice or an error with `icon` and an OK button.
    virtual void Inform(QWidget* parent, const QString& text, const QString& title, bool topmost, Icon icon) = 0;
    // A question with Yes and No; true for Yes. Questions are always topmost.
    virtual bool Ask(QWidget* parent, const QString& text, const QString& title, bool defaultNo) = 0;
    // The save dialog for the output file, which does not ask about a file that exists; nullopt when
    // the user cancels. `selectedFilter`, when given, is the file type shown first and becomes the one
    // the user chose.
    virtual std::optional<QString> AskSaveFile(QWidget* parent, const QString& title, const QString& filter,
                                               const QString& proposedName, QString* selectedFilter) = 0;
    // The open dialog for existing files, several at once; empty when the user cancels.
    virtual QStringList AskOpenFiles(QWidget* parent, const QString& title, const QString& filter) = 0;
    // Opens a file (or a folder) with the program that the desktop associates with it; false when
    // the desktop has none or it cannot be started.
    virtual bool OpenDocument(const QString& path) = 0;

    // A message with buttons of its own, topmost.
    struct ChoiceBox {
        QString text;
        QString title;
        QStringList buttons;
        int defaultButton = 0;
        int escapeButton = 0; // also what closing the box chooses
        Icon icon = Icon::Information;
    };
    // The index of the button chosen.
    virtual int Choose(QWidget* parent, const ChoiceBox& box) = 0;

    // What to write from the posting book: which postings (all, those the last run found first, or
    // those found first on or after a day) and whether the company list goes to a file of its own.
    struct BookExportChoice {
        enum class Period { All, LastRun, Since };
        Period period = Period::All;
        QDate since;
        bool companies = false;
    };
    // The export dialog; nullopt when the user cancels.
    virtual std::optional<BookExportChoice> AskBookExport(QWidget* parent) = 0;
};

// A failure: the title 「エラー」, the warning icon, topmost.
void ShowError(Prompts& prompts, QWidget* parent, const QString& text);
// A hint on what to do before going on: the title 「お知らせ」, the information icon, topmost.
void ShowHint(Prompts& prompts, QWidget* parent, const QString& text);

// Opens a file the program wrote (the CSV, a report) with the desktop's program for it. When the
// file is gone the user is told so; when the desktop cannot open it, the message names the file
// and offers to open its folder instead (and says so when that fails too).
void OpenWithDesktop(Prompts& prompts, QWidget* parent, const QString& path);

class DialogPrompts final : public Prompts {
public:
    void Inform(QWidget* parent, const QString& text, const QString& title, bool topmost, Icon icon) override;
    bool Ask(QWidget* parent, const QString& text, const QString& title, bool defaultNo) override;
    std::optional<QString> AskSaveFile(QWidget* parent, const QString& title, const QString& filter,
                                       const QString& proposedName, QString* selectedFilter) override;
    QStringList AskOpenFiles(QWidget* parent, const QString& title, const QString& filter) override;
    bool OpenDocument(const QString& path) override;
    int Choose(QWidget* parent, const ChoiceBox& box) override;
    std::optional<BookExportChoice> AskBookExport(QWidget* parent) override;
};

} // namespace tovaro
