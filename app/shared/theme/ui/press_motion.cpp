/*
 * Scales the picture of a wrapped control while it is pressed or hovered. An event filter on the
 * child and its descendants reports presses, the wrapper's own enter and leave events report
 * hovering, and both meet in setFlags, which picks a target scale from the values for the kind and
 * layout. animateTo then runs the animation from the scale now shown, and each value it produces
 * is handed to the graphics effect that paints the picture. The widget's geometry does not change,
 * and at scale 1 the effect is switched off.
 */
#include "app/shared/theme/ui/press_motion.h"

#include "app/shared/theme/ui/theme_access.h"

#include <QChildEvent>
#include <QEvent>
#include <QGraphicsEffect>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace kobu {

// Draws its widget scaled about the centre.
class KobuScaleEffect : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

    double scale() const { return m_scale; }
    void setScale(double scale, bool nearestPixel)
    {
        m_scale = scale;
        m_nearestPixel = nearestPixel;
        // At exactly 1 the effect is disabled, so the widget paints directly instead of through a
        // pixmap.
        setEnabled(scale != 1.0);
        updateBoundingRect();
        update();
    }

    // Only growth needs more room than the widget's own rect. A 200 x 100 rect at 1.008 becomes
    // 201.6 x 100.8, moved by the same shift that draw uses; the two must agree or the edges are
    // cut off.
    QRectF boundingRectFor(const QRectF& rect) const override
    {
        if (m_scale <= 1.0)
            return rect;
        const QPointF centre = rect.center() + shift(rect);
        return QRectF(centre.x() - rect.width() * m_scale / 2, centre.y() - rect.height() * m_scale / 2,
            rect.width() * m_scale, rect.height() * m_scale);
    }

protected:
    void draw(QPainter* painter) override
    {
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        if (pixmap.isNull())
            return;
        const QRectF source = sourceBoundingRect(Qt::LogicalCoordinates);
        const QPointF centre = source.center();
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform, !m_nearestPixel);
        // Read from the bottom up: the centre moves to the origin, the picture is scaled there,
        // then it goes back to the centre plus the shift.
        painter->translate(centre + shift(source));
        painter->scale(m_scale, m_scale);
        painter->translate(-centre);
        painter->drawPixmap(offset, pixmap);
        painter->restore();
    }

private:
    // The parent clips whatever a grown widget draws beyond its own rect, so a
    // widget flush with one of its parent's edges grows away from that edge.
    QPointF shift(const QRectF& rect) const
    {
        const auto* widget = qobject_cast<const QWidget*>(parent());
        const QWidget* holder = widget ? widget->parentWidget() : nullptr;
        if (m_scale <= 1.0 || !holder)
            return {};
        const QRect at = widget->geometry();
        const QRect room = holder->rect();
        // Growth is the extra length on one side, before and after the free space on each. With
        // growth 0.8, nothing free before and 10 after, the result is min(0.8, 9.2) = 0.8, so the
        // near edge stays put. When both sides are short the picture stays centred.
        const auto along = [](double growth, double before, double after) -> double {
            if (before >= growth && after >= growth)
                return 0;
            if (before < growth && after >= growth)
                return std::min(growth - before, after - growth);
            if (after < growth && before >= growth)
                return -std::min(growth - after, before - growth);
            return 0;
        };
        return { along((m_scale - 1) * rect.width() / 2, at.left() - room.left(), room.right() - at.right()),
            along((m_scale - 1) * rect.height() / 2, at.top() - room.top(), room.bottom() - at.bottom()) };
    }

    double m_scale = 1;
    bool m_nearestPixel = false;
};

// Off the desktop, Settings and Orders shrink on a press but have no hover scale, and
// WindowsButtonMotion has no values at all, which turns its feedback off.
std::optional<KobuPressValues> kobuPressValues(KobuPressKind kind, bool desktop)
{
    const KobuPressValues desktopValues { 0.985, 1.008, 145, true, true };
    switch (kind) {
    case KobuPressKind::WindowsButtonMotion:
        if (!desktop)
            return std::nullopt;
        return desktopValues;
    case KobuPressKind::AllPlatform:
        return KobuPressValues { 0.985, 1.008, 145, false, false };
    case KobuPressKind::Settings:
        return desktop ? desktopValues : KobuPressValues { 0.97, std::nullopt, 120, false, false };
    case KobuPressKind::Orders:
        return desktop ? desktopValues : KobuPressValues { 0.94, std::nullopt, 115, false, false };
    }
    return std::nullopt;
}

KobuPressMotion::KobuPressMotion(KobuPressKind kind, QWidget* child, bool enabled, QWidget* parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_child(child)
    , m_enabled(enabled || kind == KobuPressKind::AllPlatform)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child) {
        layout->addWidget(child);
        watch(child);
    }
    setAttribute(Qt::WA_Hover);
    m_effect = new KobuScaleEffect(this);
    m_effect->setEnabled(false);
    setGraphicsEffect(m_effect);
    m_animation = new QVariantAnimation(this);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    // The values are read again on each step because the layout can change while the animation
    // runs.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const auto config = values();
        m_effect->setScale(value.toDouble(), config && config->nearestPixel);
    });
    updateCursor();
}

double KobuPressMotion::currentScale() const { return m_effect->scale(); }

// Filters the object and, recursively, its child widgets; objects that are not widgets, such as
// layouts, are skipped. It is also called for children added later, so whole subtrees are covered.
void KobuPressMotion::watch(QObject* object)
{
    if (!object->isWidgetType())
        return;
    object->installEventFilter(this);
    for (QObject* child : object->children())
        watch(child);
}

// Looked up on each call and not stored, since the answer depends on the window's current width.
std::optional<KobuPressValues> KobuPressMotion::values() const
{
    return kobuPressValues(m_kind, kobuIsDesktopLayout(this));
}

void KobuPressMotion::updateCursor()
{
    // This kind leaves the cursor to whoever set it.
    if (m_kind == KobuPressKind::AllPlatform)
        return;
    const auto config = values();
    if (!config || !config->clickCursor) {
        unsetCursor();
        return;
    }
    setCursor(m_enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void KobuPressMotion::setFeedbackEnabled(bool enabled)
{
    if (m_kind == KobuPressKind::AllPlatform || enabled == m_enabled)
        return;
    m_enabled = enabled;
    // Cleared at once: a disabled control shows no pressed or hovered state.
    if (!enabled)
        clearAtOnce();
    updateCursor();
}

void KobuPressMotion::clearAtOnce()
{
    m_hovered = false;
    m_pressed = false;
    // The target must go back to 1 too: animateTo returns early when the target is unchanged, so a
    // stale 1.008 would swallow the next hover.
    m_targetScale = 1;
    m_animation->stop();
    m_effect->setScale(1, false);
}

// The one place where the hover and press state leads to a scale. A press wins over hovering: on
// the desktop a control goes to 1.008 on enter, 0.985 on press, 1.008 on release and 1 on leave.
// Repeated reports of the same state end early, so one press seen by several watched widgets
// starts one animation.
void KobuPressMotion::setFlags(bool hovered, bool pressed)
{
    const auto config = values();
    if (!config || !m_enabled)
        return;
    if (!config->hoverScale)
        hovered = false;
    if (hovered == m_hovered && pressed == m_pressed)
        return;
    m_hovered = hovered;
    m_pressed = pressed;
    const double scale = m_pressed ? config->pressedScale : (m_hovered ? config->hoverScale.value_or(1) : 1.0);
    // Nobody sees a hidden control move, so the scale is set without an animation.
    if (!isVisible()) {
        m_targetScale = scale;
        m_effect->setScale(scale, config->nearestPixel);
        return;
    }
    animateTo(scale, config->durationMs);
}

void KobuPressMotion::animateTo(double scale, int durationMs)
{
    if (scale == m_targetScale)
        return;
    m_targetScale = scale;
    m_durationMs = durationMs;
    m_animation->stop();
    // Starting from the scale now shown lets a press that ends halfway turn back without a jump.
    m_animation->setStartValue(m_effect->scale());
    m_animation->setEndValue(scale);
    m_animation->setDuration(durationMs);
    m_animation->start();
}

bool KobuPressMotion::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        // Controls added later are heard as well.
        if (auto* added = static_cast<QChildEvent*>(event)->child())
            watch(added);
        break;
    case QEvent::MouseButtonPress:
    // The second press of a quick pair arrives as a double click, not as a press.
    case QEvent::MouseButtonDblClick:
        setFlags(m_hovered, true);
        break;
    case QEvent::MouseButtonRelease:
    case QEvent::TouchCancel:
        setFlags(m_hovered, false);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

bool KobuPressMotion::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::HoverEnter:
        // The window may have changed between layouts since the last visit, so the cursor is
        // worked out again.
        updateCursor();
        setFlags(true, m_pressed);
        break;
    case QEvent::Leave:
    case QEvent::HoverLeave:
        setFlags(false, false);
        break;
    case QEvent::Hide:
        // A tap that opens another page hides this one under the pointer,
        // and no leave follows: the control would come back still grown.
        clearAtOnce();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

} // namespace kobu
