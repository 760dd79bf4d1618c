/*
 * Fills itself with one restaurant's workspace shell and floats a draggable round bubble above it.
 * The constructor gives the shell builder an access object that holds the admin role for that
 * restaurant, and keeps the hooks for returning and for reporting bubble positions. The bubble has
 * no mouse handling of its own: the scope filters its events and turns press, move and release
 * into either a drag or a click that returns to the console. With no layout in place, resizing
 * sets the shell's geometry by hand and lifts the bubble again.
 */
#include "app/features/super_admin/ui/super_admin_restaurant_control_scope.h"

#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/widgets/themed_widget.h"

#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace kobu {

namespace {

constexpr int kBubbleSize = 58;

class ReturnBubble : public QWidget {
public:
    explicit ReturnBubble(QWidget* parent)
        : QWidget(parent)
        , m_icon(QStringLiteral(":/icons/kobu_app_icon.png"))
    {
        setFixedSize(kBubbleSize, kBubbleSize);
        setCursor(Qt::PointingHandCursor);
        auto* shadow = new QGraphicsDropShadowEffect(this);
        shadow->setBlurRadius(18);
        shadow->setOffset(0, 6);
        shadow->setColor(QColor(0, 0, 0, 90));
        setGraphicsEffect(shadow);
    }

    bool drawsFallbackText() const { return m_icon.isNull(); }

protected:
    // A near-black disc with the application icon and a white ring, the
    // same in every theme.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath circle;
        // The inset of 1 leaves room for the 2-pixel ring drawn on the same outline: 58 becomes a
        // 56-pixel disc, and the outer half of the pen ends at the widget's edge.
        circle.addEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        painter.fillPath(circle, kobuArgb(0xFF141417));
        if (m_icon.isNull()) {
            painter.setFont(kobuWindowsFont(900, 11));
            painter.setPen(Qt::white);
            painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Kobu"));
        } else {
            // The clip rounds the square icon and has to be undone before the ring is drawn, or
            // the ring's outer half would be cut off.
            painter.save();
            painter.setClipPath(circle);
            painter.drawPixmap(rect(), m_icon);
            painter.restore();
        }
        QColor ring = Qt::white;
        ring.setAlphaF(0.85);
        painter.setPen(QPen(ring, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }

private:
    QPixmap m_icon;
};

UserAccess adminAccessFor(const RestaurantSummary& restaurant)
{
    UserAccess access;
    access.isPlatformAdmin = true;
    access.restaurants = {restaurant};
    access.rolesByRestaurantId.insert(restaurant.id, QStringLiteral("admin"));
    return access;
}

} // namespace

SuperAdminRestaurantControlScope::SuperAdminRestaurantControlScope(const RestaurantSummary& restaurant,
    ConsoleRestaurantHooks hooks, const WorkspaceBuilder& buildShell, QWidget* parent)
    : QWidget(parent)
    , m_shell(buildShell ? buildShell(adminAccessFor(restaurant), std::move(hooks.signOut), this) : new QWidget(this))
    , m_bubble(new ReturnBubble(this))
    , m_onBubbleMoved(std::move(hooks.bubbleMoved))
    , m_onReturn(std::move(hooks.returnToConsole))
{
    m_bubble->installEventFilter(this);
    m_bubble->move(hooks.bubblePosition);
    m_bubble->raise();
}

QPoint SuperAdminRestaurantControlScope::clampBubble(QPoint offset) const
{
    // In a window 400 wide the 58-pixel bubble stops at x = 328, which leaves 14 pixels on the
    // right; the bottom gap is 80 - 58 = 22. The outer max keeps the upper bound at 8 in a tiny
    // window, because std::clamp needs a low bound that is not above the high one.
    const int maxX = std::max(8, width() - 72);
    const int maxY = std::max(8, height() - 80);
    return {std::clamp(offset.x(), 8, maxX), std::clamp(offset.y(), 8, maxY)};
}

void SuperAdminRestaurantControlScope::setBubbleOffset(QPoint offset)
{
    m_bubble->move(offset);
}

void SuperAdminRestaurantControlScope::keyPressEvent(QKeyEvent* event)
{
    // The system's back returns to the console.
    if (event->key() == Qt::Key_Back && m_onReturn) {
        m_onReturn();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SuperAdminRestaurantControlScope::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_shell->setGeometry(rect());
    m_bubble->raise();
}

bool SuperAdminRestaurantControlScope::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_bubble)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Global coordinates, because the bubble moves under the pointer and local ones would
        // shift with it.
        m_pressGlobal = mouse->globalPosition().toPoint();
        m_pressOffset = m_bubble->pos();
        m_dragged = false;
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint delta = mouse->globalPosition().toPoint() - m_pressGlobal;
        // Less than 4 pixels of x plus y still counts as a click: (2, 1) is ignored, (2, 2) starts
        // a drag. Once started, a drag is not cancelled by moving back to the press point.
        if (!m_dragged && delta.manhattanLength() < 4)
            return true;
        m_dragged = true;
        // Taken from the press position plus the whole movement, so distance lost at an edge does
        // not add up.
        const QPoint next = clampBubble(m_pressOffset + delta);
        m_bubble->move(next);
        if (m_onBubbleMoved)
            m_onBubbleMoved(next);
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (!m_dragged && m_onReturn)
            m_onReturn();
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

} // namespace kobu
