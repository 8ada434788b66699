/*
 * Shows the places to search: a check box that checks or unchecks every row, a prefecture combo
 * and a checkable list. The list holds the prefectures until a prefecture is chosen, then that
 * prefecture's cities read from the reference database. Each row keeps its name's Shift-JIS bytes,
 * which DescribeSearch copies into the snapshot. CheckFlags and Restore carry the checks to and
 * from the settings as a string of '1' and '0'.
 */
#include "app/place_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <algorithm>
#include <array>

#include "app/ui_helpers.h"
#include "common/sjis_text.h"
#include "refdata/reference_database.h"

namespace tovaro {

namespace {

// Combo index 0 is the all-prefectures entry, so combo index i shows kPrefectures[i - 1].
constexpr std::array<const char*, 47> kPrefectures = {"北海道", "青森県",   "岩手県", "宮城県",   "秋田県", "山形県",
                                                      "福島県", "茨城県",   "栃木県", "群馬県",   "埼玉県", "千葉県",
                                                      "東京都", "神奈川県", "新潟県", "富山県",   "石川県", "福井県",
                                                      "山梨県", "長野県",   "岐阜県", "静岡県",   "愛知県", "三重県",
                                                      "滋賀県", "京都府",   "大阪府", "兵庫県",   "奈良県", "和歌山県",
                                                      "鳥取県", "島根県",   "岡山県", "広島県",   "山口県", "徳島県",
                                                      "香川県", "愛媛県",   "高知県", "福岡県",   "佐賀県", "長崎県",
                                                      "熊本県", "大分県",   "宮崎県", "鹿児島県", "沖縄県"};

// The raw bytes in Qt::UserRole let DescribeSearch hand back the name as read, without converting
// the shown text back to Shift-JIS.
QListWidgetItem* AddPlace(QListWidget* list, const SjisText& name)
{
    auto* item = new QListWidgetItem(FromSjis(name), list);
    item->setData(Qt::UserRole, QByteArray::fromStdString(name.Bytes()));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    item->setSizeHint(QSize(0, 16));
    return item;
}

bool IsChecked(const QListWidgetItem* item)
{
    return item->checkState() == Qt::Checked;
}

} // namespace

PlacePanel::PlacePanel(QWidget* window, ReferenceDatabase& db) : db_(db)
{
    chkArea = Place(new QCheckBox(Q(" エリア選択"), window), "chkArea", 11, 13, 86, 14);

    cmbArea = Place(new QComboBox(window), "cmbArea", 105, 10, 103, 20);
    cmbArea->setMaxVisibleItems(20);
    cmbArea->addItem(Q("（全都道府県）"));
    for (const char* name : kPrefectures)
        cmbArea->addItem(Q(name));
    cmbArea->setCurrentIndex(0);

    lstArea = Place(new QListWidget(window), "lstArea", 8, 32, 200, 356);
    lstArea->setFont(UiFont(13));
    lstArea->setUniformItemSizes(true);
    SwitchInputMethodOff(lstArea);
    for (const char* name : kPrefectures)
        AddPlace(lstArea, Utf8ToSjis(name));

    connect(chkArea, &QCheckBox::toggled, this, &PlacePanel::onAllPlacesToggled);
    connect(cmbArea, &QComboBox::activated, this, &PlacePanel::onPrefectureChosen);
}

std::vector<QWidget*> PlacePanel::TabOrder() const
{
    return {chkArea, cmbArea, lstArea};
}

void PlacePanel::setRunning(bool running)
{
    for (QWidget* control : TabOrder())
        control->setEnabled(!running);
}

bool PlacePanel::AnyChecked() const
{
    for (int i = 0; i < lstArea->count(); ++i) {
        if (IsChecked(lstArea->item(i)))
            return true;
    }
    return false;
}

// One character per row in list order; three rows with only the second checked give "010".
std::string PlacePanel::CheckFlags() const
{
    std::string flags;
    for (int i = 0; i < lstArea->count(); ++i)
        flags += IsChecked(lstArea->item(i)) ? '1' : '0';
    return flags;
}

int PlacePanel::PrefectureIndex() const
{
    return cmbArea->currentIndex();
}

QString PlacePanel::ChosenPrefectureName() const
{
    return cmbArea->currentIndex() > 0 ? cmbArea->currentText() : QString();
}

void PlacePanel::DescribeSearch(SearchSnapshot& snapshot) const
{
    for (int i = 0; i < lstArea->count(); ++i) {
        const QListWidgetItem* item = lstArea->item(i);
        if (IsChecked(item))
            snapshot.places.push_back({i, SjisText(item->data(Qt::UserRole).toByteArray().toStdString())});
    }
    // An index of -1 (no current item) becomes 0, so itemText reads the all-prefectures entry.
    snapshot.prefecture = std::max(0, cmbArea->currentIndex());
    snapshot.prefectureText = ToSjis(cmbArea->itemText(snapshot.prefecture));
}

// The combo is set before the list is refilled, so the flags are applied to the rows of that
// prefecture.
void PlacePanel::Restore(int prefectureIndex, const std::string& flags)
{
    cmbArea->setCurrentIndex(prefectureIndex);
    FillPlaceList();
    ApplyPlaceChecks(flags);
}

void PlacePanel::ApplyPlaceChecks(const std::string& flags)
{
    bool allChecked = true;
    // Empty flags leave allChecked true. Rows are only ever checked here, never unchecked. With
    // flags "01" and three rows, row 0 and row 2 (past the flags) make allChecked false, and row 1
    // is checked.
    if (!flags.empty()) {
        for (int i = 0; i < lstArea->count(); ++i) {
            if (static_cast<std::size_t>(i) < flags.size() && flags[static_cast<std::size_t>(i)] == '1')
                lstArea->item(i)->setCheckState(Qt::Checked);
            else
                allChecked = false;
        }
    }
    int select = 0;
    if (allChecked) {
        // When the box changes, its toggled slot checks every row.
        chkArea->setChecked(true);
    } else {
        for (int i = 0; i < lstArea->count(); ++i) {
            if (IsChecked(lstArea->item(i))) {
                select = i;
                break;
            }
        }
    }
    // The current row is the first checked one, or row 0; in the "01" example it is row 1.
    if (lstArea->count() > 0)
        lstArea->setCurrentRow(select);
}

void PlacePanel::SelectFirst()
{
    if (lstArea->count() > 0)
        lstArea->setCurrentRow(0);
}

void PlacePanel::Clear()
{
    chkArea->setChecked(false);
    // The list is read again only when the combo moves off another entry.
    if (cmbArea->currentIndex() != 0) {
        cmbArea->setCurrentIndex(0);
        FillPlaceList();
    }
    for (int i = 0; i < lstArea->count(); ++i)
        lstArea->item(i)->setCheckState(Qt::Unchecked);
    lstArea->setCurrentRow(0);
    lstArea->setFocus();
}

void PlacePanel::FillPlaceList()
{
    // Both 0 and -1 read the prefecture names. A failed read gives an empty list.
    const int position = cmbArea->currentIndex();
    const std::vector<SjisText> names =
        (position < 1 ? db_.ReadPrefectureNames() : db_.ReadCityNames(position)).ValueOr({});
    // The list repaints once, after all rows are added, rather than once per row.
    lstArea->setUpdatesEnabled(false);
    lstArea->clear();
    for (const SjisText& name : names)
        AddPlace(lstArea, name);
    lstArea->setUpdatesEnabled(true);
}

// The rows follow the box both ways: unchecking it unchecks them all.
void PlacePanel::onAllPlacesToggled(bool checked)
{
    for (int i = 0; i < lstArea->count(); ++i)
        lstArea->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void PlacePanel::onPrefectureChosen()
{
    // activated comes only from the user's choice, not from setCurrentIndex, so Restore and Clear
    // refill the list themselves.
    FillPlaceList();
    if (lstArea->count() > 0) {
        lstArea->setCurrentRow(0);
        lstArea->setFocus();
    }
}

} // namespace tovaro
