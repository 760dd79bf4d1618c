#pragma once

#include "app/shared/models/order_summary.h"
#include "app/shared/models/restaurant_summary.h"

#include <functional>

#include <QHash>
#include <QPointer>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace kobu {

class KobuCardFiller;
class KobuResponsiveGrid;
class KobuScrollPlace;
class OrdersListCard;
class OrdersTabState;

// The tab's main view: the day's counts, filters and entries, and one card
// per order. Rebuilt from the state on every change.
class OrdersListView : public QWidget {
    Q_OBJECT
public:
    explicit OrdersListView(OrdersTabState* state, QWidget* parent = nullptr);

    void rebuild();
    // The cards shown now, in order.
    QList<OrdersListCard*> cards() const;
    // Cards below the first screen are still being made.
    bool isFillingCards() const;
    // Makes them all now.
    void finishCards();

    using SelectRestaurant = std::function<void(const RestaurantSummary&)>;
    // The header card's restaurant switcher hands its choice here.
    void setSelectRestaurant(SelectRestaurant selectRestaurant) { m_selectRestaurant = std::move(selectRestaurant); }

private:
    // What decides a card's buttons besides its order.
    struct CardLook {
        bool canOwnerTab = false;
        bool canContact = false;
        bool canPrint = false;
        bool canShare = false;
        quint32 usable = 0;
        quint32 pressable = 0;
        quint32 printable = 0;
        // The bill's grand total, which the GST setting can change.
        double total = 0;
        bool operator==(const CardLook&) const = default;
    };
    struct ShownCard {
        OrdersListCard* card = nullptr;
        CardLook look;
    };

    SelectRestaurant m_selectRestaurant;
    // The page above the cards, and the orders to show as cards below it.
    QWidget* buildContent(QList<OrderSummary>& cards);
    CardLook cardLook(const OrderSummary& order) const;
    OrdersListCard* makeCard(const OrderSummary& order);
    void updateCards(const QList<OrderSummary>& shown);
    void retireCard(OrdersListCard* card);

    OrdersTabState* m_state;
    QScrollArea* m_scroll;
    KobuScrollPlace* m_place = nullptr;
    QWidget* m_page;
    QVBoxLayout* m_pageLayout = nullptr;
    QPointer<QWidget> m_content;
    QWidget* m_cardArea = nullptr;
    KobuResponsiveGrid* m_grid = nullptr;
    KobuCardFiller* m_filler = nullptr;
    // The cards made so far, by order id.
    QHash<QString, ShownCard> m_cards;
};

} // namespace kobu
