#pragma once
// What every window test shares: prompts answered by the test, and a fresh window in a
// temporary program folder (db/ with a copy of the built reference database).

#include <QTemporaryDir>
#include <QTest>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "app/main_window.h"
#include "app/prompts.h"

namespace tovaro::test {

struct PromptCall {
    enum Kind { Inform, Ask, SaveFile, OpenFiles, Choose, BookExport } kind;
    QString text;
    QString title;
    bool topmost = false;
    bool defaultNo = false;
    QStringList buttons; // Choose
    Prompts::Icon icon = Prompts::Icon::Question;
};

// Records every prompt; questions take the queued answers (No when none is queued), boxes with
// buttons of their own the queued picks (the escape button when none is queued), the save dialog returns `saveAnswer`
// (cancel when unset) unless `saveAnswers` queues answers for the next dialogs, the open dialog
// `openAnswer` (cancel when empty). Opening a document fails for the paths in `openFails`.
// Like a real modal box, a question or a box with buttons first handles the events already posted.
class FakePrompts final : public Prompts {
public:
    void Inform(QWidget* parent, const QString& text, const QString& title, bool topmost, Icon icon) override;
    bool Ask(QWidget* parent, const QString& text, const QString& title, bool defaultNo) override;
    std::optional<QString> AskSaveFile(QWidget* parent, const QString& title, const QString& filter,
                                       const QString& proposedName, QString* selectedFilter) override;
    QStringList AskOpenFiles(QWidget* parent, const QString& title, const QString& filter) override;
    bool OpenDocument(const QString& path) override
    {
        opened.push_back(path);
        return !openFails.contains(path);
    }

    int Choose(QWidget* parent, const ChoiceBox& box) override;
    std::optional<BookExportChoice> AskBookExport(QWidget* parent) override;

    std::vector<PromptCall> calls;
    std::optional<BookExportChoice> bookExportAnswer; // the export dialog's answer; unset: cancel
    std::deque<bool> answers;
    std::deque<int> picks; // buttons chosen in Choose (its escape button when none is queued)
    QStringList openAnswer;
    std::optional<QString> saveAnswer;
    std::deque<std::optional<QString>> saveAnswers;
    QString proposedName;
    QString saveTitle;
    QString saveFilter;
    QString saveTypeShown;  // the file type the save dialog showed first
    QString saveTypeChosen; // the file type the user picks; unset: the one shown
    QStringList opened;
    QStringList openFails;
};

class WindowFixture {
public:
    // A program folder with the reference database (or without it).
    explicit WindowFixture(bool withDatabase = true);

    QString Dir() const { return dir_.path(); }
    QString IniPath() const { return dir_.filePath(QStringLiteral("db/tvo.ini")); }
    // Writes db/tvo.ini (UTF-8 text is stored as Shift-JIS).
    void WriteIni(const QString& text) const;
    QByteArray ReadIni() const;

    // Creates and shows a fresh window and waits for its deferred start.
    bool Open();
    MainWindow& Window() { return *window_; }
    void Close() { window_.reset(); }

    template <class W>
    W* Find(const char* name)
    {
        return window_->findChild<W*>(QString::fromLatin1(name));
    }

    FakePrompts prompts;

private:
    QTemporaryDir dir_;
    std::unique_ptr<MainWindow> window_;
};

QString U(const char* utf8);

} // namespace tovaro::test
