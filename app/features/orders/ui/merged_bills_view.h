#pragma once

#include <QWidget>

class QScrollArea;

namespace kobu {

class KobuScrollPlace;
class OrdersTabState;

// The day's merged bills, each with its print and share menus. Rebuilt from
// the state on every change.
class MergedBillsView : public QWidget {
    Q_OBJECT
public:
    explicit MergedBillsView(OrdersTabState* state, QWidget* parent = nullptr);

    void rebuild();

private:
    QWidget* buildContent();

    OrdersTabState* m_state;
    QScrollArea* m_scroll;
    KobuScrollPlace* m_place = nullptr;
    int m_shownOpenCount = -1;
};

} // namespace kobu
