#pragma once

#include "app/features/settings/ui/settings_pages.h"
#include "app/shared/models/user_access.h"

#include <QPointer>
#include <QWidget>

namespace kobu {

class KobuDirectionalViewSwitcher;
class SettingsTabState;

// The Settings tab as the shell hosts it: one state for the tab's life and
// the page of its current view, slid in from the side it was reached from.
class SettingsTab : public QWidget {
    Q_OBJECT
public:
    SettingsTab(RestaurantSummary restaurant, UserAccess access, SettingsSelectRestaurant selectRestaurant, int settingsOpenCount,
                std::function<void()> viewChanged, QWidget* parent = nullptr);
    ~SettingsTab() override;

    // The shell hands new inputs; another restaurant reloads the tab.
    void setInputs(const RestaurantSummary& restaurant, const UserAccess& access, int settingsOpenCount);

    SettingsTabState* state() const { return m_state; }
    QWidget* currentPage() const;
    SettingsMainPage* mainPage() const { return m_mainPage; }

private:
    void showCurrentView();
    void showSnack(const QString& message, bool isError);

    SettingsSelectRestaurant m_selectRestaurant;
    SettingsTabState* m_state;
    KobuDirectionalViewSwitcher* m_switcher;
    QPointer<SettingsMainPage> m_mainPage;
    int m_mainPageEntry = -1;
    QPointer<QWidget> m_shown;
    QString m_shownIdentity;
};

} // namespace kobu
