#pragma once
// The place panel: the box that checks every place (chkArea), the choice of the prefecture
// (cmbArea) and the place list (lstArea) with the prefectures, or the cities of the chosen one.

#include <QObject>
#include <QString>
#include <string>
#include <vector>

#include "crawl/search_snapshot.h"

class QCheckBox;
class QComboBox;
class QListWidget;
class QWidget;

namespace tovaro {

class ReferenceDatabase;

class PlacePanel final : public QObject {
    Q_OBJECT
public:
    // Creates the controls as children of `window` at their fixed places, the prefectures listed.
    // `db` lists the places whenever the choice of the prefecture changes; it must outlive the panel.
    // A list that cannot be read stays empty.
    PlacePanel(QWidget* window, ReferenceDatabase& db);

    // The controls that take the focus, in tab order.
    std::vector<QWidget*> TabOrder() const;
    // A run under way disables every control of the panel; its end enables them again.
    void setRunning(bool running);

    bool AnyChecked() const;
    // "1" or "0" for each entry of the list.
    std::string CheckFlags() const;
    // The index of the chosen prefecture: 0 for all prefectures, -1 for none.
    int PrefectureIndex() const;
    // The chosen prefecture's name; empty for all prefectures (or none).
    QString ChosenPrefectureName() const;
    // Fills the snapshot's places, prefecture and prefecture text.
    void DescribeSearch(SearchSnapshot& snapshot) const;

    // Chooses the prefecture, lists its places and checks the entries whose flag is "1". All of
    // them, and chkArea, when `flags` is empty or has a "1" for every entry. The first checked
    // entry (else the first) becomes current.
    void Restore(int prefectureIndex, const std::string& flags);
    // The first entry becomes current, when there is one.
    void SelectFirst();
    // Back to all prefectures with nothing checked; the first entry current and focused.
    void Clear();

private:
    void FillPlaceList();
    void ApplyPlaceChecks(const std::string& flags);
    void onAllPlacesToggled(bool checked);
    void onPrefectureChosen();

    ReferenceDatabase& db_;
    QCheckBox* chkArea = nullptr;
    QComboBox* cmbArea = nullptr;
    QListWidget* lstArea = nullptr;
};

} // namespace tovaro
