/*
 * Paints a rounded card and keeps the shadow around it in step. A look set through setCardLook is
 * stored for paintEvent and handed to the shadow caster, which also hears of every event the
 * widget gets.
 */
#include "app/shared/widgets/card_frame.h"

#include "app/shared/theme/ui/theme_access.h"

#include <QEvent>
#include <QPainter>

namespace kobu {

KobuCardFrame::KobuCardFrame(QWidget* parent)
    : KobuThemedWidget(parent)
{
}

void KobuCardFrame::setCardLook(const QColor& fill, const QColor& border, double radius, bool shadow)
{
    m_fill = fill;
    m_border = border;
    m_radius = radius;
    m_shadow.setShadow(shadow ? kobuWindowsCardShadow(this) : QList<KobuBoxShadow> {}, radius);
}

void KobuCardFrame::setFilledCardLook(const QColor& fill, const QColor& border, double radius)
{
    setCardLook(fill, border, radius);
    // Only a fully opaque fill counts: at alpha 254 the shadow's middle would already show
    // through.
    setFillCoversShadow(fill.alpha() == 255);
}

bool KobuCardFrame::event(QEvent* event)
{
    m_shadow.widgetEvent(event->type());
    return KobuThemedWidget::event(event);
}

void KobuCardFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    kobuPaintRoundedCard(painter, rect(), m_fill, m_border, m_radius);
}

void kobuPaintRoundedCard(QPainter& painter, const QRectF& rect, const QColor& fill,
    const QColor& border, double radius)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    // A 1-pixel pen is centred on its path, so the half-pixel inset puts the border on whole
    // pixels inside rect.
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

} // namespace kobu
