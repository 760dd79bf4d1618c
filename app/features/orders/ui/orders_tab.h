#pragma once

#include "app/shared/models/restaurant_summary.h"
#include "app/shared/models/user_access.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace kobu {

class KobuDirectionalViewSwitcher;
class OrderDetailView;
class OrdersListView;
class OrdersTabDialogs;
class OrdersTabState;

// The Orders tab as the shell hosts it: one state for the tab's life and
// one page per inner view, sliding in from the side of the move.
class OrdersTab : public QWidget {
    Q_OBJECT
public:
    using SelectRestaurant = std::function<void(const RestaurantSummary&)>;

    OrdersTab(RestaurantSummary restaurant, UserAccess access, SelectRestaurant selectRestaurant,
              std::function<void()> viewChanged, QWidget* parent = nullptr);
    ~OrdersTab() override;

    // The shell hands new inputs; another restaurant reloads the tab.
    void setInputs(const RestaurantSummary& restaurant, const UserAccess& access);

    OrdersTabState* state() const { return m_state; }
    QWidget* currentPage() const;
    OrdersListView* listView() const { return m_listView; }
    OrderDetailView* detailView() const { return m_detailView; }
    KobuDirectionalViewSwitcher* switcher() const { return m_switcher; }

private:
    void showCurrentView();
    void showSnack(const QString& message, bool isError);

    SelectRestaurant m_selectRestaurant;
    std::unique_ptr<OrdersTabDialogs> m_dialogs;
    OrdersTabState* m_state;
    KobuDirectionalViewSwitcher* m_switcher;
    OrdersListView* m_listView;
    OrderDetailView* m_detailView;
    QHash<QString, QWidget*> m_pageByView;
};

} // namespace kobu
