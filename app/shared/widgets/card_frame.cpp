#include "app/shared/widgets/card_frame.h"

#include "app/shared/theme/ui/theme_access.h"

#include <QGraphicsDropShadowEffect>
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
    const QList<KobuBoxShadow> shadows = shadow ? kobuWindowsCardShadow(this) : QList<KobuBoxShadow> {};
    if (shadows.isEmpty()) {
        setGraphicsEffect(nullptr);
        return;
    }
    // One drop shadow per widget: the first, widest one of the list.
    auto* effect = qobject_cast<QGraphicsDropShadowEffect*>(graphicsEffect());
    if (!effect) {
        effect = new QGraphicsDropShadowEffect(this);
        setGraphicsEffect(effect);
    }
    effect->setColor(shadows.first().color);
    effect->setOffset(shadows.first().offset);
    effect->setBlurRadius(shadows.first().blurRadius);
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
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

} // namespace kobu
