#pragma once

#include "app/shared/utils/queued_once.h"

#include <QString>
#include <QWidget>

class QScrollArea;

namespace kobu {

class KobuScrollPlace;
class OrdersTabState;

// The "edit" page of the Orders tab.
class OrderEditView : public QWidget {
    Q_OBJECT
public:
    OrderEditView(OrdersTabState* state, QWidget* parent = nullptr);
    // Redraws on the next turn of the event loop: a field being typed in
    // must not be deleted inside its own signal.
    void rebuild();

private:
    void rebuildNow();
    QWidget* buildContent();

    QueuedOnce m_rebuild{this, [this] { rebuildNow(); }};

    OrdersTabState* m_state;
    QScrollArea* m_scroll;
    KobuScrollPlace* m_place = nullptr;
    QString m_scrollKey;
};

} // namespace kobu
