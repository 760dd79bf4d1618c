#include "app/shared/widgets/pills.h"

#include "app/shared/widgets/themed_widget.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

#include <cmath>

namespace kobu {

namespace {
constexpr int kPadX = 10;
constexpr int kPadY = 6;
} // namespace

StatusPill::StatusPill(const QString& label, const QColor& background, const QColor& foreground,
    QWidget* parent)
    : StatusPill(label, background, foreground, 0, parent)
{
}

StatusPill::StatusPill(const QString& label, const QColor& background, const QColor& foreground,
    int fixedHeight, QWidget* parent)
    : QWidget(parent)
    , m_label(label)
    , m_background(background)
    , m_foreground(foreground)
    , m_fixedHeight(fixedHeight)
{
    setFont(kobuWindowsFont(800, 12));
    if (fixedHeight > 0)
        setFixedHeight(fixedHeight);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QSize StatusPill::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int height = m_fixedHeight > 0 ? m_fixedHeight : metrics.height() + 2 * kPadY;
    return QSize(textWidth() + 2 * kPadX, height);
}

int StatusPill::textWidth() const
{
    // The drawn text is measured in fractions of a pixel: a width rounded
    // down would cut the label it was meant to hold.
    if (m_textWidth < 0)
        m_textWidth = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_label)));
    return m_textWidth;
}

void StatusPill::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        m_textWidth = -1;
    QWidget::changeEvent(event);
}

QSize StatusPill::minimumSizeHint() const
{
    const QFontMetrics metrics(font());
    return QSize(2 * kPadX + metrics.horizontalAdvance(QStringLiteral("…")), sizeHint().height());
}

QString StatusPill::shownText() const
{
    const int room = std::max(0, width() - 2 * kPadX);
    // A label that fits comes back whole from elidedText too.
    if (textWidth() <= room)
        return m_label;
    return QFontMetrics(font()).elidedText(m_label, Qt::ElideRight, room);
}

void StatusPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_background);
    const double radius = height() / 2.0;
    painter.drawRoundedRect(rect(), radius, radius);
    painter.setPen(m_foreground);
    painter.drawText(rect().adjusted(kPadX, 0, -kPadX, 0), Qt::AlignCenter, shownText());
}

KobuHeaderPill::KobuHeaderPill(const QString& label, const QColor& background, const QColor& foreground,
    QWidget* parent)
    : StatusPill(label, background, foreground, 29, parent)
{
}

} // namespace kobu
