#pragma once
// The other narrowing conditions (group box grp01): the sort order (cmbSort), the free word
// (editWord) and the employment-type boxes (chkOpt1 .. chkOpt7).

#include <QObject>
#include <array>
#include <string>
#include <vector>

#include "crawl/search_snapshot.h"

class QCheckBox;
class QComboBox;
class QEvent;
class QGroupBox;
class QLabel;
class QLineEdit;
class QWidget;

namespace tovaro {

class FilterPanel final : public QObject {
    Q_OBJECT
public:
    // Creates the group box and its controls as children of `window` at their fixed places.
    explicit FilterPanel(QWidget* window);

    // The controls that take the focus, in tab order.
    std::vector<QWidget*> TabOrder() const;

    std::string FreeWord() const; // Shift-JIS
    // The index of the sort order, -1 for none.
    int SortIndex() const;
    std::array<bool, 7> EmploymentTypes() const;
    // Fills the snapshot's employment types, free word and sort order.
    void DescribeSearch(SearchSnapshot& snapshot) const;

    // `sortIndex` out of range leaves no sort order chosen.
    void Restore(const std::string& freeWord, int sortIndex, const std::array<bool, 7>& employmentTypes);
    // No word, the first sort order, no employment type.
    void Clear();

protected:
    // A double click in the free word selects all of it.
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QGroupBox* grp01 = nullptr;
    QLabel* lblSort = nullptr;
    QComboBox* cmbSort = nullptr;
    QLabel* lblWord = nullptr;
    QLineEdit* editWord = nullptr;
    std::vector<QCheckBox*> chkOpt; // chkOpt1 .. chkOpt7
};

} // namespace tovaro
