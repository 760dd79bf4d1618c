#pragma once

#include "app/shared/models/restaurant_summary.h"
#include "app/shared/widgets/settings/settings_scroll_page.h"
#include "app/shared/widgets/themed_widget.h"

#include <functional>

class QScrollArea;
class QVBoxLayout;

namespace kobu {

class KobuScrollPlace;
class SettingsTabState;

using SettingsSelectRestaurant = std::function<void(const RestaurantSummary&)>;

// The header of the main and loading pages: the restaurant switcher, the
// title, the two-line subtitle and the "Share" pill.
QWidget* buildSettingsHeroCard(SettingsTabState& state, const SettingsSelectRestaurant& onSelect, QWidget* parent);

// "Loading settings..." under the header card.
QWidget* buildSettingsLoadingPage(SettingsTabState& state, const SettingsSelectRestaurant& onSelect, QWidget* parent);

// A desktop tool page (the hero card with the tool's title over its panel),
// or, for a page whose tool is not built yet, "Tool unavailable".
QWidget* buildSettingsToolPage(SettingsTabState& state, const QString& viewKey, QWidget* parent);

// The main page: Restaurant Tools for the user's role, Support and, for
// owners and managers, Data Management. It is rebuilt when what it shows
// changes shape (role, layout, theme, restaurant); its cards follow the
// state's flags by themselves.
class SettingsMainPage : public KobuThemedWidget {
    Q_OBJECT
public:
    SettingsMainPage(SettingsTabState& state, SettingsSelectRestaurant onSelect, QWidget* parent = nullptr);
    QScrollArea* scrollArea() const;

protected:
    void applyTheme() override;

private:
    void rebuildIfReshaped();
    QString shape() const;
    QWidget* buildContent(bool desktop);
    QWidget* restaurantToolsSection(bool desktop, QWidget* parent);
    QWidget* supportSection(bool desktop, QWidget* parent);
    QWidget* dataManagementSection(QWidget* parent);

    SettingsTabState& m_state;
    SettingsSelectRestaurant m_onSelect;
    SettingsScrollPage* m_page;
    QWidget* m_content = nullptr;
    QString m_shape;
};

} // namespace kobu
