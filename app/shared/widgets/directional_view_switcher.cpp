/*
 * Holds the views of one place and shows one at a time, sliding it in over a short distance.
 * setView hides the old view, takes the new one and, if the key changed, starts the animation.
 * Each animation step updates m_progress, and placeCurrent turns that into a sideways offset. A
 * resize goes through placeCurrent too, so a slide under way keeps its place.
 */
#include "app/shared/widgets/directional_view_switcher.h"

#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/theme/ui/theme_controller.h"

#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace kobu {

KobuDirectionalViewSwitcher::KobuDirectionalViewSwitcher(QWidget* parent)
    : QWidget(parent)
    , m_slide(new QVariantAnimation(this))
{
    m_slide->setStartValue(0.0);
    m_slide->setEndValue(1.0);
    m_slide->setDuration(280);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toDouble();
        placeCurrent();
    });
    connect(&KobuThemeController::instance(), &KobuThemeController::changed, this,
        qOverload<>(&QWidget::update));
}

KobuDirectionalViewSwitcher::KobuDirectionalViewSwitcher(const QString& viewKey, int direction,
    QWidget* child, QWidget* parent)
    : KobuDirectionalViewSwitcher(parent)
{
    m_viewKey = viewKey;
    m_side = direction >= 0 ? 1 : -1;
    if (child) {
        // m_progress is still 1 here, so the first view appears in place without a slide.
        m_current = child;
        child->setParent(this);
        placeCurrent();
        child->show();
    }
}

void KobuDirectionalViewSwitcher::setView(const QString& viewKey, int direction, QWidget* child)
{
    const bool animate = viewKey != m_viewKey;
    if (m_current && m_current != child)
        m_current->hide();
    m_viewKey = viewKey;
    m_current = child;
    if (!child)
        return;
    // setParent hides the widget, which is why show() follows below; a view that is already a
    // child skips this.
    if (child->parentWidget() != this)
        child->setParent(this);
    m_side = direction >= 0 ? 1 : -1;
    // start() does nothing on a running animation, so without the stop a view set during a slide
    // would not begin its own from 0.
    m_slide->stop();
    m_progress = animate ? 0 : 1;
    placeCurrent();
    child->show();
    child->raise();
    if (animate)
        m_slide->start();
}

bool KobuDirectionalViewSwitcher::isSliding() const
{
    return m_slide->state() == QAbstractAnimation::Running;
}

int KobuDirectionalViewSwitcher::currentShift() const
{
    // The slide covers a tenth of the width: at 800 pixels going forward, the shift is 80 at
    // progress 0, 40 at 0.5 and 0 at 1. Going back, the sign is negative.
    return int(std::lround((1.0 - m_progress) * width() / 10.0 * m_side));
}

void KobuDirectionalViewSwitcher::placeCurrent()
{
    if (m_current)
        m_current->setGeometry(rect().translated(currentShift(), 0));
}

void KobuDirectionalViewSwitcher::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeCurrent();
}

void KobuDirectionalViewSwitcher::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // A shifted view leaves a strip of this widget bare at one side, which shows the page
    // background.
    painter.fillRect(rect(), kobuPageBackground(this));
}

} // namespace kobu
