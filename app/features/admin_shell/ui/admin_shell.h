#pragma once

#include "app/features/admin_shell/admin_shell_state.h"

#include <QWidget>

#include <array>

class QHBoxLayout;
class QLabel;
class QStackedWidget;

namespace kobu {

class AnimatedAdminFooter;
class ShellCommandButton;
class WindowsAdminSidebar;
class WindowsInAppAlertOverlay;

// The signed-in workspace: the role's tabs with a sidebar and a top bar from
// 900 logical pixels on, an app bar and a floating footer below that.
class AdminShell : public QWidget {
    Q_OBJECT
public:
    AdminShell(UserAccess access, AdminShellState::SignOut signOut, QWidget* parent = nullptr);

    AdminShellState& state() const { return *m_state; }
    bool isDesktopLayoutShown() const { return m_desktopShown; }
    // The built view of a tab (or null), whatever its slot shows now.
    QWidget* tabView(int tabIndex) const { return m_tabViews[tabIndex]; }
    // What the tab's place shows: its view or the role card.
    QWidget* tabPlace(int tabIndex) const;
    AnimatedAdminFooter* footer() const { return m_footer; }
    WindowsAdminSidebar* sidebar() const { return m_sidebar; }
    WindowsInAppAlertOverlay* alertOverlay() const { return m_alertOverlay; }
    QWidget* currentTabPlace() const;
    // Taps the item of a tab as the user would on the layout shown.
    void tapTab(int tabIndex);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildDesktop();
    void buildMobile();
    void chooseLayout();
    void syncFromState();
    void ensureTabsBuilt();
    void ensureTabBuilt(int tabIndex);
    void startSlide(QWidget* leaving);
    void addCommandButtons(QHBoxLayout* row, QWidget* bar);
    void triggerRefresh();
    void triggerSignOut();

    AdminShellState* m_state;
    QStackedWidget* m_root;
    QLabel* m_notLoaded;
    QWidget* m_desktop = nullptr;
    QWidget* m_desktopPanel = nullptr;
    QWidget* m_panelCorners = nullptr;
    QWidget* m_mobile = nullptr;
    QWidget* m_mobileBody = nullptr;
    QLabel* m_appBarTitle = nullptr;
    QLabel* m_appBarProfile = nullptr;
    WindowsAdminSidebar* m_sidebar = nullptr;
    AnimatedAdminFooter* m_footer = nullptr;
    QList<ShellCommandButton*> m_backButtons;
    QList<ShellCommandButton*> m_refreshButtons;
    QStackedWidget* m_tabStack;
    std::array<QStackedWidget*, kShellTabCount> m_slots{};
    std::array<QWidget*, kShellTabCount> m_tabViews{};
    std::array<QWidget*, kShellTabCount> m_roleCards{};
    std::array<QWidget*, kShellTabCount> m_memberCards{};
    QWidget* m_slideOverlay = nullptr;
    WindowsInAppAlertOverlay* m_alertOverlay = nullptr;
    bool m_desktopShown = true;
    bool m_layoutChosen = false;
    bool m_firstFrameDone = false;
    QString m_setAsideAskedFor;
    int m_shownSlideCounter = 0;
    bool m_wasActive = true;
};

} // namespace kobu
