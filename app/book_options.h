#pragma once
// The posting book in the window's menu: whether a run records what it lists in the book
// (actRecordBook, on at first), whether it fetches only the postings the book does not hold yet
// (actOnlyNew, off at first, only while recording), where the book is (actBookFile; by default
// db/tovaro_book.db beside the program) and the export from the book (actExportBook), which writes
// a CSV file or a workbook without touching the site.

#include <QObject>
#include <filesystem>
#include <vector>

#include "common/settings_file.h"
#include "crawl/run_journal.h"

class QAction;
class QWidget;

namespace tovaro {

class Prompts;

class BookOptions final : public QObject {
    Q_OBJECT
public:
    // `prompts` must outlive the object; `appDir` holds db/.
    BookOptions(QWidget* window, Prompts& prompts, std::filesystem::path appDir);

    // The menu's entries, in their order.
    std::vector<QAction*> Actions() const;
    // A run under way disables the entries.
    void setRunning(bool running);

    bool Recording() const;
    bool OnlyNew() const;
    // The book's file: the one chosen, else db/tovaro_book.db beside the program.
    std::filesystem::path BookFile() const;
    // The run's options with the book when recording, and only the new postings when asked.
    void Apply(RunOptions& options) const;

    // Into and out of the window's settings.
    void Restore(const WindowSettings& saved);
    void Describe(WindowSettings& settings) const;

private:
    void onBookFileClicked();
    void onExportClicked();

    QWidget* const window_;
    Prompts& prompts_;
    const std::filesystem::path appDir_;
    std::filesystem::path chosenFile_; // empty: the default
    QAction* actRecordBook = nullptr;
    QAction* actOnlyNew = nullptr;
    QAction* actBookFile = nullptr;
    QAction* actExportBook = nullptr;
};

} // namespace tovaro
