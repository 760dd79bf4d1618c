/*
 * Paints a fade over part of a parent widget, then hides and deletes itself, so it has to be
 * created with new. One animation runs from 0 to 1 and repaints on each change; paintEvent works
 * out the opacity of both pictures from its current value.
 */
#include "app/shared/widgets/fade_overlay.h"

#include <QPainter>
#include <QVariantAnimation>

namespace kobu {

KobuFadeOverlay::KobuFadeOverlay(QWidget* parent, const QRect& area, int durationMs, Picture outgoing,
                                 std::optional<Picture> incoming, std::optional<QColor> background)
    : QWidget(parent)
    , m_animation(new QVariantAnimation(this))
    , m_outgoing(std::move(outgoing))
    , m_incoming(std::move(incoming))
    , m_background(background)
{
    // This overlay is already a child of parent, but still hidden, so endAll passes over it.
    // Called after show(), it would end the new fade too.
    endAll(parent);
    setObjectName(QStringLiteral("kobuFadeOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(area);
    m_animation->setDuration(durationMs);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        hide();
        deleteLater();
    });
    show();
    raise();
    m_animation->start();
}

void KobuFadeOverlay::endAll(QWidget* parent)
{
    for (auto* running : parent->findChildren<KobuFadeOverlay*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (running->isVisible()) {
            running->hide();
            running->deleteLater();
        }
    }
}

bool KobuFadeOverlay::isRunning() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void KobuFadeOverlay::paintEvent(QPaintEvent*)
{
    const double t = m_animation->currentValue().toDouble();
    QPainter painter(this);
    if (m_background)
        painter.fillRect(rect(), *m_background);
    // The outgoing picture runs its curve backwards, from shown to gone.
    painter.setOpacity(m_outgoing.curve.valueForProgress(1 - t));
    // Positions are in the parent's terms, the painter's in the overlay's: a picture at (50, 80)
    // under an overlay at (40, 60) is drawn at (10, 20).
    painter.drawPixmap(m_outgoing.position - pos(), m_outgoing.pixmap);
    if (m_incoming) {
        painter.setOpacity(m_incoming->curve.valueForProgress(t));
        painter.drawPixmap(m_incoming->position - pos(), m_incoming->pixmap);
    }
}

} // namespace kobu
