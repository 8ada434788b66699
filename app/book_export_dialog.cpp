/*
 * Shows the dialog that asks which recorded postings to export and whether the company list also
 * goes to a file of its own, and turns the widgets' state into a Prompts::BookExportChoice. The
 * constructor builds three radio buttons in one group box, a date field that is enabled only with
 * the third, and a check box. Choice() reads them once the dialog has been accepted.
 */
#include "app/book_export_dialog.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/ui_helpers.h"

namespace tovaro {

BookExportDialog::BookExportDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BookExportDialog"));
    setWindowTitle(Q("履歴から書き出す"));
    setFont(UiFont(12));
    auto* intro = new QLabel(Q("取得履歴に記録された求人を、サイトにアクセスせずにファイルへ書き出します。"), this);
    intro->setWordWrap(true);

    auto* period = new QGroupBox(Q(" 書き出す求人 "), this);
    // The three radio buttons share the group box as parent, so Qt makes them exclusive: checking
    // one unchecks the others.
    optAll = new QRadioButton(Q("すべて(&A)"), period);
    optAll->setObjectName(QStringLiteral("optAll"));
    optLastRun = new QRadioButton(Q("前回の取得で新しく見つかった求人(&L)"), period);
    optLastRun->setObjectName(QStringLiteral("optLastRun"));
    optSince = new QRadioButton(Q("次の日以降に見つかった求人(&D):"), period);
    optSince->setObjectName(QStringLiteral("optSince"));
    // The date starts seven days before today.
    dateSince = new QDateEdit(QDate::currentDate().addDays(-7), period);
    dateSince->setObjectName(QStringLiteral("dateSince"));
    dateSince->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    dateSince->setCalendarPopup(true);
    // The field starts disabled because optAll is the checked option; the toggled connection below
    // enables it only while optSince is checked.
    dateSince->setEnabled(false);
    optAll->setChecked(true);
    connect(optSince, &QRadioButton::toggled, dateSince, &QDateEdit::setEnabled);
    auto* sinceRow = new QHBoxLayout;
    sinceRow->addWidget(optSince);
    sinceRow->addWidget(dateSince);
    sinceRow->addStretch();
    auto* periodLayout = new QVBoxLayout(period);
    periodLayout->addWidget(optAll);
    periodLayout->addWidget(optLastRun);
    periodLayout->addLayout(sinceRow);

    chkCompanies = new QCheckBox(Q("会社一覧も別のファイルに書き出す(&C)"), this);
    chkCompanies->setObjectName(QStringLiteral("chkCompanies"));
    chkCompanies->setToolTip(Q("書き出すファイルと同じフォルダに「（ファイル名）_会社一覧」として保存します。\n"
                               "Excel ブックに書き出すときは、ブックの2枚目のシートにも会社一覧が入ります。"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // The ellipsis on the Ok button marks that a file prompt follows once the dialog is accepted.
    buttons->button(QDialogButtonBox::Ok)->setText(Q("書き出す..."));
    buttons->button(QDialogButtonBox::Cancel)->setText(Q("キャンセル"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(period);
    layout->addWidget(chkCompanies);
    layout->addWidget(buttons);
}

Prompts::BookExportChoice BookExportDialog::Choice() const
{
    // With optAll checked neither branch runs, and the period keeps the value BookExportChoice
    // gives it by default.
    Prompts::BookExportChoice choice;
    if (optLastRun->isChecked())
        choice.period = Prompts::BookExportChoice::Period::LastRun;
    else if (optSince->isChecked())
        choice.period = Prompts::BookExportChoice::Period::Since;
    // The date is copied even when optSince is not checked; SelectionOf reads it only for the
    // Since period.
    choice.since = dateSince->date();
    choice.companies = chkCompanies->isChecked();
    return choice;
}

} // namespace tovaro
