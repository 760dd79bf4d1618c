#pragma once

#include <QString>
#include <QWidget>

class QScrollArea;

namespace kobu {

class KobuScrollPlace;
class OrdersTabState;

// The "merge" page of the Orders tab.
class OrderMergeView : public QWidget {
    Q_OBJECT
public:
    OrderMergeView(OrdersTabState* state, QWidget* parent = nullptr);
    void rebuild();

private:
    QWidget* buildContent();

    OrdersTabState* m_state;
    QScrollArea* m_scroll;
    KobuScrollPlace* m_place = nullptr;
    QString m_scrollKey;
};

} // namespace kobu
