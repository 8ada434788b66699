#pragma once
// The window's menu: a button at the top right (btnMenu) and the window's context menu, both with
// the posting book's entries, the settings of the site's address and the About box. F1 opens the
// About box. The address cannot be changed while a run is under way.

#include <QObject>
#include <filesystem>
#include <vector>

class QAction;
class QToolButton;
class QWidget;

namespace tovaro {

class WindowMenu final : public QObject {
    Q_OBJECT
public:
    // Creates the button and the actions on `window`. `settingsFile` is the settings file whose
    // [Site] BaseUrl the settings dialog edits; `bookActions` come first in the menu.
    WindowMenu(QWidget* window, std::filesystem::path settingsFile, const std::vector<QAction*>& bookActions);

    // The controls that take the focus, in tab order.
    std::vector<QWidget*> TabOrder() const;
    // A run under way disables the settings of the address.
    void setRunning(bool running);

private:
    void OpenSiteSettings();
    void OpenAbout();

    QWidget* const window_;
    const std::filesystem::path settingsFile_;
    QToolButton* btnMenu = nullptr;
    QAction* actSiteSettings = nullptr;
    QAction* actAbout = nullptr;
};

} // namespace tovaro
