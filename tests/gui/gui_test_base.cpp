/*
 * Holds the test doubles and the window fixture that the window tests share. FakePrompts records
 * every prompt in `calls` and answers from queues the test fills beforehand; when a queue is empty
 * it falls back to a fixed answer: No, the escape button, `saveAnswer` or `openAnswer`. Ask and
 * Choose first handle the events already posted, as a modal box would, so signals queued before a
 * question arrive in the same order as in the program. WindowFixture creates a temporary program
 * folder with db/ and, optionally, a copy of the built reference database. It opens a MainWindow
 * on that folder that uses the fixture's FakePrompts. Window and Find need a window that Open has
 * created and Close has not released.
 */
#include "gui_test_base.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "common/sjis_text.h"

namespace tovaro::test {

// Builds a QString from UTF-8, so Japanese captions compare the same whatever encoding Qt would
// otherwise assume for a char literal.
QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

void FakePrompts::Inform(QWidget*, const QString& text, const QString& title, bool topmost, Icon icon)
{
    calls.push_back({PromptCall::Inform, text, title, topmost, false, {}, icon});
}

bool FakePrompts::Ask(QWidget*, const QString& text, const QString& title, bool defaultNo)
{
    // A question is recorded as topmost; `defaultNo` keeps whether No was the default button.
    calls.push_back({PromptCall::Ask, text, title, true, defaultNo, {}});
    QCoreApplication::processEvents(); // a modal box runs its own event loop
    // With no answer queued, the question takes No.
    if (answers.empty())
        return false;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
}

int FakePrompts::Choose(QWidget*, const ChoiceBox& box)
{
    // `defaultNo` here stores whether the default button is other than button 0.
    calls.push_back({PromptCall::Choose, box.text, box.title, true, box.defaultButton != 0, box.buttons, box.icon});
    QCoreApplication::processEvents(); // a modal box runs its own event loop
    // With no pick queued, the box returns its escape button, as pressing Esc would.
    if (picks.empty())
        return box.escapeButton;
    const int pick = picks.front();
    picks.pop_front();
    return pick;
}

std::optional<Prompts::BookExportChoice> FakePrompts::AskBookExport(QWidget*)
{
    // The same `bookExportAnswer` is returned on every call; it is never used up like the queues.
    calls.push_back({PromptCall::BookExport, {}, {}, false, false, {}});
    return bookExportAnswer;
}

std::optional<QString> FakePrompts::AskSaveFile(QWidget*, const QString& title, const QString& filter,
                                                const QString& proposed, QString* selectedFilter)
{
    // The test can see which file type the dialog offered. The type is replaced only when
    // `saveTypeChosen` is set; otherwise the offered type stays as the user's choice.
    if (selectedFilter) {
        saveTypeShown = *selectedFilter;
        if (!saveTypeChosen.isEmpty())
            *selectedFilter = saveTypeChosen;
    }
    // A window that asks again and again (a question left unanswered) ends the test, not the machine.
    if (calls.size() > 1000)
        qFatal("the window keeps asking: %s", qPrintable(calls.back().text));
    // The limit above counts every recorded prompt of every kind, not only save dialogs. The
    // proposed name is kept in the call's text field.
    calls.push_back({PromptCall::SaveFile, proposed, title, false, false, {}});
    saveTitle = title;
    saveFilter = filter;
    proposedName = proposed;
    // With no queued answers, the fixed `saveAnswer` is returned every time. A queued nullopt
    // entry stands for one cancelled dialog.
    if (saveAnswers.empty())
        return saveAnswer;
    std::optional<QString> answer;
    if (saveAnswers.front())
        answer = *saveAnswers.front();
    saveAnswers.pop_front();
    return answer;
}

QStringList FakePrompts::AskOpenFiles(QWidget*, const QString& title, const QString& filter)
{
    calls.push_back({PromptCall::OpenFiles, filter, title, false, false, {}});
    return openAnswer;
}

WindowFixture::WindowFixture(bool withDatabase)
{
    // db/ is created even without a database, so WriteIni has a folder to write into.
    QDir(dir_.path()).mkpath(QStringLiteral("db"));
    if (withDatabase) {
        const QString source = QStringLiteral(TOVARO_BIN_DIR "/db/tvo_data.db");
        // The reference database comes from the build's binary folder. A missing copy ends the
        // whole test run at once.
        if (!QFile::copy(source, dir_.filePath(QStringLiteral("db/tvo_data.db"))))
            qFatal("cannot copy %s", qPrintable(source));
    }
}

void WindowFixture::WriteIni(const QString& text) const
{
    QFile file(IniPath());
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    // The UTF-8 text is stored as Shift-JIS, as the settings file is kept on disk, so the window
    // reads it as it would read a real file.
    file.write(QByteArray::fromStdString(Utf8ToSjis(text.toStdString()).Bytes()));
}

QByteArray WindowFixture::ReadIni() const
{
    QFile file(IniPath());
    // A missing or unreadable file gives an empty byte array, the same result as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WindowFixture::Open()
{
    // The folder path is passed in the local 8-bit file-name encoding. The window shares the
    // fixture's FakePrompts, so prompts are answered from the test's queues.
    window_ = std::make_unique<MainWindow>(QFile::encodeName(dir_.path()).toStdString(), prompts);
    window_->show();
    // qWaitFor keeps handling events while it polls. It returns false if the deferred start has
    // not finished within 5000 ms.
    return QTest::qWaitFor([this] { return window_->StartupDone(); }, 5000);
}

} // namespace tovaro::test
