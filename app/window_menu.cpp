/*
 * Builds one set of actions (the book's entries, the site settings, About) and shows it both in a
 * drop-down on a tool button and as the window's context menu. Each dialog is made on the stack
 * and run modally against the window. setRunning gates the settings action, and its slot checks
 * that state again.
 */
#include "app/window_menu.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>
#include <QWidget>
#include <utility>

#include "app/about_box.h"
#include "app/site_settings_dialog.h"
#include "app/ui_helpers.h"

namespace tovaro {

WindowMenu::WindowMenu(QWidget* window, std::filesystem::path settingsFile, const std::vector<QAction*>& bookActions)
    : window_(window), settingsFile_(std::move(settingsFile))
{
    actSiteSettings = new QAction(Q("接続先の設定 (&S)..."), window);
    actSiteSettings->setObjectName(QStringLiteral("actSiteSettings"));
    actAbout = new QAction(Q("バージョン情報 (&A)"), window);
    actAbout->setObjectName(QStringLiteral("actAbout"));
    // F1 works anywhere in the window because the action is added to the window below and its
    // shortcut context is the whole window.
    actAbout->setShortcut(QKeySequence(Qt::Key_F1));
    actAbout->setShortcutContext(Qt::WindowShortcut);
    connect(actSiteSettings, &QAction::triggered, this, &WindowMenu::OpenSiteSettings);
    connect(actAbout, &QAction::triggered, this, &WindowMenu::OpenAbout);

    // The same entries on the button and in the window's context menu (right click, the menu key).
    auto* separator = new QAction(window);
    separator->setSeparator(true);
    for (QAction* action : bookActions)
        window->addAction(action);
    window->addAction(separator);
    window->addAction(actSiteSettings);
    window->addAction(actAbout);
    window->setContextMenuPolicy(Qt::ActionsContextMenu);

    auto* menu = new QMenu(window);
    for (QAction* action : bookActions)
        menu->addAction(action);
    menu->addSeparator();
    menu->addAction(actSiteSettings);
    menu->addAction(actAbout);
    // Fixed at the top right; StretchLayout then moves btnMenu by the window's whole extra width.
    btnMenu = Place(new QToolButton(window), "btnMenu", 430, 10, 64, 20);
    btnMenu->setText(Q("設定 (&M)"));
    btnMenu->setToolTip(Q("取得履歴、接続先の設定、バージョン情報"));
    btnMenu->setMenu(menu);
    // A click anywhere on the button opens the menu, since the button runs no action of its own.
    btnMenu->setPopupMode(QToolButton::InstantPopup);
    btnMenu->setToolButtonStyle(Qt::ToolButtonTextOnly);
    btnMenu->setFocusPolicy(Qt::StrongFocus);
}

std::vector<QWidget*> WindowMenu::TabOrder() const
{
    return {btnMenu};
}

void WindowMenu::setRunning(bool running)
{
    actSiteSettings->setEnabled(!running);
}

void WindowMenu::OpenSiteSettings()
{
    // Returns without a dialog while a run has disabled the action, even when the slot is reached
    // directly.
    if (!actSiteSettings->isEnabled())
        return;
    SiteSettingsDialog dialog(settingsFile_, window_);
    dialog.exec();
}

void WindowMenu::OpenAbout()
{
    AboutBox box(settingsFile_, window_);
    box.exec();
}

} // namespace tovaro
