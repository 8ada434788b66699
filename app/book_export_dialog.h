#pragma once
// The dialog of 「履歴から書き出す」: which postings of the posting book to write (all of them,
// those the last run found first, or those found first on or after a day) and whether the company
// list also goes to a file of its own. The file itself is asked for after it.

#include <QDialog>

#include "app/prompts.h"

class QCheckBox;
class QDateEdit;
class QRadioButton;

namespace tovaro {

class BookExportDialog final : public QDialog {
    Q_OBJECT
public:
    explicit BookExportDialog(QWidget* parent);

    Prompts::BookExportChoice Choice() const;

private:
    QRadioButton* optAll = nullptr;
    QRadioButton* optLastRun = nullptr;
    QRadioButton* optSince = nullptr;
    QDateEdit* dateSince = nullptr;
    QCheckBox* chkCompanies = nullptr;
};

} // namespace tovaro
