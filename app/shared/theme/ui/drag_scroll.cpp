#include "app/shared/theme/ui/drag_scroll.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>

#include <cstdlib>

namespace kobu {

namespace {

// Widgets whose own drag means something else.
bool keepsItsOwnDrag(const QWidget* widget)
{
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget)
        || qobject_cast<const QAbstractSlider*>(widget) || qobject_cast<const QComboBox*>(widget))
        return true;
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->textInteractionFlags() & Qt::TextSelectableByMouse;
    return false;
}

QScrollBar* barOf(QScrollArea* area, Qt::Orientation axis)
{
    return axis == Qt::Vertical ? area->verticalScrollBar() : area->horizontalScrollBar();
}

// A release or move that lands nowhere on the widget: buttons let go
// without clicking, cards without opening.
void sendOutside(QWidget* widget, QEvent::Type type, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    const QPointF outside(-100000, -100000);
    QMouseEvent event(type, outside, widget->mapToGlobal(outside), Qt::LeftButton, buttons, modifiers);
    QCoreApplication::sendEvent(widget, &event);
}

} // namespace

KobuPullPastTop::KobuPullPastTop(QScrollArea* area)
    : QObject(area)
    , m_area(area)
{
}

KobuPullPastTop* KobuPullPastTop::of(const QScrollArea* area)
{
    return area ? area->findChild<KobuPullPastTop*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

KobuDragScroll::KobuDragScroll(QWidget* surface)
    : QObject(surface)
    , m_surface(surface)
{
    qApp->installEventFilter(this);
}

KobuDragScroll::~KobuDragScroll()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool KobuDragScroll::startsDragScroll(QWidget* pressed) const
{
    // Text views and item views are scroll areas whose drag selects.
    for (QWidget* widget = pressed; widget && widget != m_surface; widget = widget->parentWidget()) {
        if (keepsItsOwnDrag(widget) || qobject_cast<QTextEdit*>(widget) || qobject_cast<QPlainTextEdit*>(widget)
            || qobject_cast<QAbstractItemView*>(widget))
            return false;
        if (widget->isWindow())
            return false;
    }
    return m_surface->isAncestorOf(pressed);
}

void KobuDragScroll::reset()
{
    // A drag that ends without its release leaves nothing pulled.
    if (m_pull && m_pulled > 0) {
        m_pull->pulled(0);
        m_pull->released();
    }
    m_pressed = nullptr;
    m_area = nullptr;
    m_pull = nullptr;
    m_pulled = 0;
    m_tracking = false;
    m_dragging = false;
}

void KobuDragScroll::follow(int step)
{
    QScrollBar* bar = barOf(m_area, m_axis);
    if (m_pull && m_pulled > 0) {
        // Pulled past the top: moving back takes the pull back first.
        m_pulled += step;
        if (m_pulled >= 0) {
            m_pull->pulled(m_pulled);
            return;
        }
        step = m_pulled;
        m_pulled = 0;
        m_pull->pulled(0);
    }
    const int target = bar->value() - step;
    if (m_pull && target < bar->minimum()) {
        m_pulled = bar->minimum() - target;
        bar->setValue(bar->minimum());
        m_pull->pulled(m_pulled);
        return;
    }
    bar->setValue(target);
}

bool KobuDragScroll::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (m_sending || (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease))
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    // A finger comes as a mouse made by Qt from the touch; one made by the
    // system beside the touch would move the content twice.
    if (mouse->source() == Qt::MouseEventSynthesizedBySystem)
        return false;

    if (type == QEvent::MouseButtonPress) {
        // A press reaches the widget under the pointer first, then its
        // parents when ignored: only the first counts.
        if (m_tracking && m_pressed && widget->isAncestorOf(m_pressed) && mouse->timestamp() == m_pressTime)
            return false;
        reset();
        if (mouse->button() != Qt::LeftButton || !startsDragScroll(widget))
            return false;
        m_pressed = widget;
        m_pressTime = mouse->timestamp();
        m_pressGlobal = m_lastGlobal = mouse->globalPosition().toPoint();
        m_tracking = true;
        return false;
    }
    if (!m_tracking || widget != m_pressed)
        return false;

    if (type == QEvent::MouseMove) {
        if (!(mouse->buttons() & Qt::LeftButton)) {
            reset();
            return false;
        }
        const QPoint global = mouse->globalPosition().toPoint();
        if (!m_dragging) {
            const QPoint moved = global - m_pressGlobal;
            if (moved.manhattanLength() < QApplication::startDragDistance())
                return false;
            m_axis = std::abs(moved.x()) > std::abs(moved.y()) ? Qt::Horizontal : Qt::Vertical;
            // The innermost scroll area that can move along the drag, or
            // that takes a pull down past its top.
            for (QWidget* up = m_pressed; up && up != m_surface; up = up->parentWidget()) {
                auto* area = qobject_cast<QScrollArea*>(up);
                if (!area || !area->viewport()->isAncestorOf(m_pressed))
                    continue;
                QScrollBar* bar = barOf(area, m_axis);
                KobuPullPastTop* pull = m_axis == Qt::Vertical ? KobuPullPastTop::of(area) : nullptr;
                if (bar->maximum() > 0 || (pull && moved.y() > 0 && bar->value() == bar->minimum())) {
                    m_area = area;
                    m_pull = pull;
                    break;
                }
            }
            if (!m_area) {
                reset();
                return false;
            }
            m_dragging = true;
            m_lastGlobal = m_pressGlobal;
            // The pressed control lets go: a button is no longer down.
            m_sending = true;
            sendOutside(m_pressed, QEvent::MouseMove, mouse->buttons(), mouse->modifiers());
            m_sending = false;
        }
        if (!m_area) {
            reset();
            return true;
        }
        const QPoint delta = global - m_lastGlobal;
        m_lastGlobal = global;
        follow(m_axis == Qt::Vertical ? delta.y() : delta.x());
        return true;
    }

    // The release.
    const bool wasDragging = m_dragging;
    QPointer<QWidget> pressed = m_pressed;
    if (QPointer<KobuPullPastTop> pull = m_pull; pull && m_pulled > 0) {
        m_pulled = 0;
        pull->released();
    }
    reset();
    if (!wasDragging || !pressed)
        return false;
    m_sending = true;
    sendOutside(pressed, QEvent::MouseButtonRelease, mouse->buttons(), mouse->modifiers());
    m_sending = false;
    return true;
}

} // namespace kobu
