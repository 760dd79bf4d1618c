#include "app/shared/widgets/horizontal_strip.h"

#include <QScrollBar>
#include <QWheelEvent>

namespace kobu {

KobuHorizontalStrip::KobuHorizontalStrip(QWidget* row, QWidget* parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setWidget(row);
    // setWidget gives the row the window's fill: the strip would paint a
    // band across a card of another colour.
    row->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize KobuHorizontalStrip::sizeHint() const
{
    const QWidget* row = widget();
    return QSize(row ? row->sizeHint().width() : 0, row ? row->sizeHint().height() : 0);
}

QSize KobuHorizontalStrip::minimumSizeHint() const
{
    return QSize(0, sizeHint().height());
}

bool KobuHorizontalStrip::viewportEvent(QEvent* event)
{
    // A plain mouse wheel scrolls the row sideways.
    if (event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint delta = wheel->angleDelta();
        QScrollBar* bar = horizontalScrollBar();
        // Nothing to move here: the page under it scrolls.
        if (bar->maximum() > 0) {
            bar->setValue(bar->value() - (delta.x() != 0 ? delta.x() : delta.y()));
            return true;
        }
    }
    return QScrollArea::viewportEvent(event);
}

} // namespace kobu
