/*
 * Draws a three-quarter arc whose start angle comes from an endless one-second animation, each new
 * value asking for a repaint. Showing the widget starts the animation and hiding it stops it.
 */
#include "app/shared/widgets/spinner.h"

#include "app/shared/theme/ui/theme_access.h"

#include <QPainter>
#include <QVariantAnimation>

namespace kobu {

KobuSpinner::KobuSpinner(int size, double strokeWidth, QWidget* parent)
    : QWidget(parent)
    , m_strokeWidth(strokeWidth)
    , m_turn(new QVariantAnimation(this))
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(360.0);
    m_turn->setDuration(1000);
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void KobuSpinner::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void KobuSpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(m_color.value_or(kobuPrimary(this)), m_strokeWidth);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // The pen is centred on the outline, so the arc moves in by half a stroke (1.25 for a width of
    // 2.5) to keep its outer edge inside the widget.
    const double inset = m_strokeWidth / 2;
    const QRectF arc = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // drawArc counts in sixteenths of a degree, counterclockwise; the minus makes it turn
    // clockwise. At 90 degrees the start is -1440.
    const int start = int(-m_turn->currentValue().toDouble() * 16);
    painter.drawArc(arc, start, 270 * 16);
}

void KobuSpinner::showEvent(QShowEvent* event)
{
    m_turn->start();
    QWidget::showEvent(event);
}

void KobuSpinner::hideEvent(QHideEvent* event)
{
    m_turn->stop();
    QWidget::hideEvent(event);
}

} // namespace kobu
