/*
 * Opens and closes a child by changing this widget's fixed height while the content fades. One
 * number, m_progress, drives it all: the animation moves it between 0 and 1, and applyProgress
 * turns it into geometry, visibility, opacity and height. The same method runs again when the
 * content asks for a new layout or this widget is resized, so the height follows the content even
 * with no animation running.
 */
#include "app/shared/widgets/collapsible.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace kobu {

KobuCollapsible::KobuCollapsible(bool expanded, QWidget* child, int durationMs, QWidget* parent)
    : QWidget(parent)
    , m_content(new QWidget(this))
    , m_opacity(new QGraphicsOpacityEffect(m_content))
    , m_animation(new QVariantAnimation(this))
    , m_expanded(expanded)
    , m_progress(expanded ? 1 : 0)
{
    auto* layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
    m_content->setGraphicsEffect(m_opacity);
    m_content->installEventFilter(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_animation->setDuration(durationMs);
    m_animation->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toDouble();
        applyProgress();
    });
    applyProgress();
}

bool KobuCollapsible::isAnimating() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void KobuCollapsible::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    m_animation->stop();
    // Starts from where the widget stands, so turning round halfway does not jump: closing at 0.4
    // runs from 0.4 to 0, still over the full duration.
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(expanded ? 1.0 : 0.0);
    m_animation->start();
    applyProgress();
}

int KobuCollapsible::contentHeight() const
{
    // Before the first layout the width can be 0, which would give a useless height for wrapped
    // text; the content's preferred width stands in.
    const int width = this->width() > 0 ? this->width() : m_content->sizeHint().width();
    return m_content->hasHeightForWidth() ? m_content->heightForWidth(width) : m_content->sizeHint().height();
}

void KobuCollapsible::applyProgress()
{
    const int full = contentHeight();
    // The content keeps its full height and this widget cuts it off at the bottom. With 200 pixels
    // of content and progress 0.25, the top 50 show.
    m_content->setGeometry(0, 0, width(), full);
    // Shown from the start of opening (still zero high and transparent), so
    // what it holds counts as shown as soon as it is asked to open.
    m_content->setVisible(m_progress > 0 || m_expanded);
    m_opacity->setOpacity(m_progress);
    // The effect costs a pixmap per frame; only while partly shown.
    m_opacity->setEnabled(m_progress < 1);
    setFixedHeight(int(std::lround(full * m_progress)));
}

bool KobuCollapsible::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_content && event->type() == QEvent::LayoutRequest)
        applyProgress();
    return QWidget::eventFilter(watched, event);
}

void KobuCollapsible::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A new width can change the height of wrapped content. The height set here may cause another
    // resize, which ends once the height stays the same.
    applyProgress();
}

} // namespace kobu
