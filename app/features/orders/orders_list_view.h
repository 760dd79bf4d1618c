#pragma once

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

private:
    QWidget* buildContent();

    OrdersTabState* m_state;
    QScrollArea* m_scroll;
};

} // namespace kobu
