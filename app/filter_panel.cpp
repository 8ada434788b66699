#include "app/filter_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <utility>

#include "app/ui_helpers.h"

namespace tovaro {

namespace {

constexpr std::array<const char*, 6> kSortOrders = {"オススメ順", "新着順", "時給順", "日給順", "月給順", "年俸順"};
constexpr std::array<const char*, 7> kEmploymentTypes = {"バイト／パート", "正社員", "契約社員", "派遣",
                                                         "無期雇用派遣", "紹介予定派遣", "業務委託"};
// Left/top of chkOpt1..chkOpt7 inside grp01.
constexpr std::array<std::pair<int, int>, 7> kOptionPositions = {
    {{12, 61}, {112, 61}, {176, 61}, {253, 61}, {12, 80}, {112, 80}, {212, 80}}};

} // namespace

FilterPanel::FilterPanel(QWidget* window)
{
    grp01 = Place(new QGroupBox(Q(" その他絞り込み条件 "), window), "grp01", 215, 348, 315, 107);
    lblSort = PlaceAutoSized(new QLabel(Q("並び順"), grp01), "lblSort", 12, 20);
    cmbSort = Place(new QComboBox(grp01), "cmbSort", 12, 36, 94, 20);
    for (const char* name : kSortOrders)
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
    for (std::size_t i = 0; i < kEmploymentTypes.size(); ++i) {
        const std::string name = "chkOpt" + std::to_string(i + 1);
        chkOpt.push_back(PlaceAutoSized(new QCheckBox(Q(kEmploymentTypes[i]), grp01), name.c_str(),
                                        kOptionPositions[i].first, kOptionPositions[i].second));
    }
}

std::vector<QWidget*> FilterPanel::TabOrder() const
{
    std::vector<QWidget*> order = {cmbSort, editWord};
    order.insert(order.end(), chkOpt.begin(), chkOpt.end());
    return order;
}

std::string FilterPanel::FreeWord() const { return ToSjis(editWord->text()); }

int FilterPanel::SortIndex() const { return cmbSort->currentIndex(); }

std::array<bool, 7> FilterPanel::EmploymentTypes() const
{
    std::array<bool, 7> types{};
    for (std::size_t i = 0; i < chkOpt.size(); ++i)
        types[i] = chkOpt[i]->isChecked();
    return types;
}

void FilterPanel::DescribeSearch(SearchSnapshot& snapshot) const
{
    snapshot.EmploymentTypes = EmploymentTypes();
    snapshot.FreeWord = FreeWord();
    snapshot.SortOrder = std::max(0, cmbSort->currentIndex());
}

void FilterPanel::Restore(const std::string& freeWord, int sortIndex, const std::array<bool, 7>& employmentTypes)
{
    editWord->setText(FromSjis(freeWord));
    cmbSort->setCurrentIndex(sortIndex);
    for (std::size_t i = 0; i < chkOpt.size(); ++i)
        chkOpt[i]->setChecked(employmentTypes[i]);
}

void FilterPanel::Clear()
{
    editWord->clear();
    cmbSort->setCurrentIndex(0);
    for (QCheckBox* box : chkOpt)
        box->setChecked(false);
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
