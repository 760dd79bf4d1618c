#pragma once

#include "app/shared/utils/queued_once.h"

#include <QWidget>

class QScrollArea;

namespace kobu {

class KobuScrollPlace;
class POSTabState;

// One view of the POS tab: a scrolling page drawn from the state. Redraws
// follow the typing, so the field typed in keeps its focus and cursor.
class PosPage : public QWidget {
    Q_OBJECT
public:
    PosPage(POSTabState* state, const QString& name, QWidget* parent);

    // Redraws on the next turn of the event loop (several changes, one redraw).
    void rebuild();
    void rebuildNow();
    QScrollArea* scrollArea() const { return m_scroll; }

protected:
    virtual QWidget* buildContent() = 0;
    // Around each redraw: what the old content holds, then the new one in place.
    virtual void beforeRebuild() {}
    virtual void afterRebuild() {}

    POSTabState* m_state;

private:
    QScrollArea* m_scroll;
    KobuScrollPlace* m_place = nullptr;
    QueuedOnce m_rebuild{this, [this] { rebuildNow(); }};
};

} // namespace kobu
