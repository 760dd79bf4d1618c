#pragma once

#include "app/shared/models/restaurant_summary.h"

#include <functional>

#include <QWidget>

class QScrollArea;

namespace kobu {

class OrdersTabState;

// The tab's main view: the day's counts, filters and entries, and one card
// per order. Rebuilt from the state on every change.
class OrdersListView : public QWidget {
    Q_OBJECT
public:
    explicit OrdersListView(OrdersTabState* state, QWidget* parent = nullptr);

    void rebuild();

    using SelectRestaurant = std::function<void(const RestaurantSummary&)>;
    // The header card's restaurant switcher hands its choice here.
    void setSelectRestaurant(SelectRestaurant selectRestaurant) { m_selectRestaurant = std::move(selectRestaurant); }

private:
    SelectRestaurant m_selectRestaurant;
    QWidget* buildContent();

    OrdersTabState* m_state;
    QScrollArea* m_scroll;
};

} // namespace kobu
