#pragma once

#include "app/shared/models/restaurant_summary.h"
#include "app/shared/models/user_access.h"
#include "app/shared/widgets/themed_widget.h"

#include <QHash>

#include <functional>
#include <memory>

namespace kobu {

class AdminMenuTabState;
class KobuDirectionalViewSwitcher;
class MenuPage;
class MenuTabDialogs;

// The Menu tab as the shell hosts it: one state for the tab's life and one
// page per inner view key, slid in by the view switcher.
class AdminMenuTab : public KobuThemedWidget {
    Q_OBJECT
public:
    using SelectRestaurant = std::function<void(const RestaurantSummary&)>;

    AdminMenuTab(RestaurantSummary restaurant, UserAccess access, SelectRestaurant selectRestaurant, bool visibleInShell,
                 std::function<void()> viewChanged, QWidget* parent = nullptr);
    ~AdminMenuTab() override;

    // The shell's inputs; the state decides what they change.
    void setInputs(const RestaurantSummary& restaurant, const UserAccess& access, bool visibleInShell);

    AdminMenuTabState* state() const { return m_state; }
    KobuDirectionalViewSwitcher* switcher() const { return m_switcher; }
    // The page of a view key ("list", "categories", "categoryItems",
    // "inHouseFacility"); later views register theirs with addPage.
    MenuPage* page(const QString& view) const { return m_pages.value(view); }
    MenuPage* currentPage() const;
    void addPage(const QString& view, MenuPage* page);

protected:
    void applyTheme() override;

private:
    void showCurrentView();
    void showSnack(const QString& message, bool isError);

    std::unique_ptr<MenuTabDialogs> m_dialogs;
    AdminMenuTabState* m_state;
    KobuDirectionalViewSwitcher* m_switcher;
    QHash<QString, MenuPage*> m_pages;
    bool m_layoutDesktop = true;
};

} // namespace kobu
