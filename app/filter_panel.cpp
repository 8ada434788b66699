#include "app/filter_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <utility>

#include "app/prompts.h"
#include "app/ui_helpers.h"

namespace tovaro {

namespace {

// Left/top of chkOpt1..chkOpt7 inside grp01.
constexpr std::array<std::pair<int, int>, 7> kOptionPositions = {
    {{12, 61}, {112, 61}, {176, 61}, {253, 61}, {12, 80}, {112, 80}, {212, 80}}};
// The least room between an option box's caption and the next box in its row.
constexpr int kOptionGap = 8;
constexpr char kKnownTitle[] = "取得済みのCSVファイルを選択してください";
constexpr char kKnownFilter[] = "CSVファイル (*.csv);;Excel ブック (*.xlsx)";

} // namespace

FilterPanel::FilterPanel(QWidget* window, Prompts& prompts) : prompts_(prompts)
{
    grp01 = Place(new QGroupBox(Q(" その他絞り込み条件 "), window), "grp01", 215, 309, 315, 146);
    lblSort = PlaceAutoSized(new QLabel(Q("並び順"), grp01), "lblSort", 12, 20);
    cmbSort = Place(new QComboBox(grp01), "cmbSort", 12, 36, 94, 20);
    for (const std::string_view name : kSortOrderNames)
        cmbSort->addItem(Q(name));
    cmbSort->setCurrentIndex(0);
    SwitchInputMethodOff(cmbSort);
    lblWord = PlaceAutoSized(new QLabel(Q("フリーワード"), grp01), "lblWord", 112, 20);
    editWord = Place(new QLineEdit(grp01), "editWord", 112, 35, 190, 20);
    editWord->setMaxLength(200);
    editWord->setAttribute(Qt::WA_InputMethodEnabled, true);
    editWord->installEventFilter(this);
    // The option boxes stand close together; a narrow gap keeps each caption clear of its neighbour.
    grp01->setStyleSheet(QStringLiteral("QCheckBox { spacing: 2px; }"));
    for (std::size_t i = 0; i < kEmploymentTypeNames.size(); ++i) {
        const std::string name = "chkOpt" + std::to_string(i + 1);
        chkOpt.push_back(PlaceAutoSized(new QCheckBox(Q(kEmploymentTypeNames[i]), grp01), name.c_str(),
                                        kOptionPositions[i].first, kOptionPositions[i].second));
    }
    SpaceOptionBoxes();
    CreateOptionRow();
}

// A box stays at its usual place unless the caption before it in its row reaches within
// kOptionGap of it (a wider font): then it moves right just far enough.
void FilterPanel::SpaceOptionBoxes()
{
    for (std::size_t i = 1; i < chkOpt.size(); ++i) {
        const QCheckBox* before = chkOpt[i - 1];
        QCheckBox* box = chkOpt[i];
        if (before->y() == box->y() && box->x() < before->geometry().right() + 1 + kOptionGap)
            box->move(before->geometry().right() + 1 + kOptionGap, box->y());
    }
}

// The bottom row of the group: each posting once, and the files of postings collected before.
void FilterPanel::CreateOptionRow()
{
    chkUnique = PlaceAutoSized(new QCheckBox(Q("同じ求人は1回だけ取得"), grp01), "chkUnique", 12, 99);
    chkUnique->setToolTip(Q("同じ求人が複数の地域や職種の検索に出てきても、\nCSVファイルには1行だけ書き込みます。"));
    btnKnown = Place(new QPushButton(Q("取得済みファイル..."), grp01), "btnKnown", 156, 99, 114, 20);
    btnKnown->setToolTip(
        Q("以前に取得したCSVファイルを選ぶと、そこにある求人は取得せず、\n新しい求人だけを取得します。"));
    chkComplete = PlaceAutoSized(new QCheckBox(Q("絞り込んで全件取得する"), grp01), "chkComplete", 12, 119);
    chkComplete->setToolTip(Q("サイトの件数が1ページを超える検索を、市区町村・職種の小分類・雇用形態・並び順で\n"
                              "分けて検索し、残りの求人も取得します。"));
    // The count of the files chosen, under the button and flush with its right end.
    const int countLeft = chkComplete->geometry().right() + 1 + kOptionGap;
    lblKnown = Place(new QLabel(grp01), "lblKnown", countLeft, 119, btnKnown->geometry().right() + 1 - countLeft,
                     chkComplete->height());
    lblKnown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    connect(btnKnown, &QPushButton::clicked, this, &FilterPanel::onKnownFilesClicked);
}

std::vector<QWidget*> FilterPanel::TabOrder() const
{
    std::vector<QWidget*> order = {cmbSort, editWord};
    order.insert(order.end(), chkOpt.begin(), chkOpt.end());
    order.insert(order.end(), {chkUnique, btnKnown, chkComplete});
    return order;
}

// The captions go grey with their controls.
void FilterPanel::setRunning(bool running)
{
    for (QWidget* control : TabOrder())
        control->setEnabled(!running);
    for (QLabel* caption : {lblSort, lblWord, lblKnown})
        caption->setEnabled(!running);
}

SjisText FilterPanel::FreeWord() const
{
    return ToSjis(editWord->text());
}

int FilterPanel::SortIndex() const
{
    return cmbSort->currentIndex();
}

std::array<bool, 7> FilterPanel::EmploymentTypes() const
{
    std::array<bool, 7> types{};
    for (std::size_t i = 0; i < chkOpt.size(); ++i)
        types[i] = chkOpt[i]->isChecked();
    return types;
}

void FilterPanel::DescribeSearch(SearchSnapshot& snapshot) const
{
    snapshot.employmentTypes = EmploymentTypes();
    snapshot.freeWord = FreeWord();
    snapshot.sortOrder = std::max(0, cmbSort->currentIndex());
}

bool FilterPanel::UniquePostings() const
{
    return chkUnique->isChecked();
}

bool FilterPanel::CompleteMode() const
{
    return chkComplete->isChecked();
}

RunOptions FilterPanel::Options() const
{
    RunOptions options;
    options.unique = UniquePostings();
    options.complete = CompleteMode();
    for (const QString& file : knownFiles_)
        options.skipKnown.push_back(ToPath(file));
    return options;
}

void FilterPanel::Restore(const SjisText& freeWord, int sortIndex, const std::array<bool, 7>& employmentTypes)
{
    editWord->setText(FromSjis(freeWord));
    cmbSort->setCurrentIndex(sortIndex);
    for (std::size_t i = 0; i < chkOpt.size(); ++i)
        chkOpt[i]->setChecked(employmentTypes[i]);
}

void FilterPanel::RestoreOptions(bool unique, const QStringList& knownFiles, bool complete)
{
    chkUnique->setChecked(unique);
    chkComplete->setChecked(complete);
    SetKnownFiles(knownFiles);
}

void FilterPanel::Clear()
{
    editWord->clear();
    cmbSort->setCurrentIndex(0);
    for (QCheckBox* box : chkOpt)
        box->setChecked(false);
    RestoreOptions(false, {});
}

// The files chosen replace the earlier choice; choosing none (a cancelled dialog) clears it.
void FilterPanel::onKnownFilesClicked()
{
    SetKnownFiles(prompts_.AskOpenFiles(grp01->window(), Q(kKnownTitle), Q(kKnownFilter)));
}

void FilterPanel::SetKnownFiles(const QStringList& files)
{
    knownFiles_ = files;
    lblKnown->setText(files.isEmpty() ? QString() : Q("(%1 ファイル)").arg(files.size()));
    lblKnown->setToolTip(files.join(QLatin1Char('\n')));
}

bool FilterPanel::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == editWord && e->type() == QEvent::MouseButtonDblClick) {
        editWord->selectAll();
        return true;
    }
    return QObject::eventFilter(watched, e);
}

} // namespace tovaro
