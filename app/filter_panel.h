#pragma once
// The other narrowing conditions (group box grp01): the sort order (cmbSort), the free word
// (editWord), the employment-type boxes (chkOpt1 .. chkOpt7), and the run options: each posting
// once (chkUnique), the CSV files of postings collected before, to be left out (btnKnown picks
// them, lblKnown counts them), and complete mode (chkComplete): searches larger than their result
// page are split until every part fits.

#include <QObject>
#include <QStringList>
#include <array>
#include <string>
#include <vector>

#include "crawl/run_journal.h"
#include "crawl/search_snapshot.h"

class QCheckBox;
class QComboBox;
class QEvent;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace tovaro {

class Prompts;

class FilterPanel final : public QObject {
    Q_OBJECT
public:
    // Creates the group box and its controls as children of `window` at their fixed places.
    // `prompts` (which must outlive the panel) answers the file dialog of btnKnown.
    FilterPanel(QWidget* window, Prompts& prompts);

    // The controls that take the focus, in tab order.
    std::vector<QWidget*> TabOrder() const;
    // A run under way disables every control of the panel and its captions; its end enables them again.
    void setRunning(bool running);

    SjisText FreeWord() const;
    // The index of the sort order, -1 for none.
    int SortIndex() const;
    std::array<bool, 7> EmploymentTypes() const;
    // Fills the snapshot's employment types, free word and sort order.
    void DescribeSearch(SearchSnapshot& snapshot) const;

    bool UniquePostings() const;
    bool CompleteMode() const;
    // The files of postings collected before, as chosen.
    const QStringList& KnownFiles() const { return knownFiles_; }
    // The run options of these choices.
    RunOptions Options() const;

    // `sortIndex` out of range leaves no sort order chosen.
    void Restore(const SjisText& freeWord, int sortIndex, const std::array<bool, 7>& employmentTypes);
    // Sets chkUnique and chkComplete and takes the files as if they had been chosen.
    void RestoreOptions(bool unique, const QStringList& knownFiles, bool complete = false);
    // No word, the first sort order, no employment type, no run option.
    void Clear();

protected:
    // A double click in the free word selects all of it.
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void SpaceOptionBoxes();
    void CreateOptionRow();
    void onKnownFilesClicked();
    void SetKnownFiles(const QStringList& files);

    Prompts& prompts_;
    QStringList knownFiles_;
    QGroupBox* grp01 = nullptr;
    QLabel* lblSort = nullptr;
    QComboBox* cmbSort = nullptr;
    QLabel* lblWord = nullptr;
    QLineEdit* editWord = nullptr;
    std::vector<QCheckBox*> chkOpt; // chkOpt1 .. chkOpt7
    QCheckBox* chkUnique = nullptr;
    QPushButton* btnKnown = nullptr;
    QLabel* lblKnown = nullptr;
    QCheckBox* chkComplete = nullptr;
};

} // namespace tovaro
