#include "app/shared/widgets/scroll_place.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace kobu {

KobuScrollPlace::KobuScrollPlace(QScrollArea* area)
    : QObject(area)
    , m_area(area)
    , m_bar(area->verticalScrollBar())
    , m_place(m_bar->value())
{
    // The bar announces a new range before it cuts its value to it.
    connect(m_bar, &QScrollBar::rangeChanged, this, &KobuScrollPlace::apply);
    connect(m_bar, &QScrollBar::valueChanged, this, [this](int value) {
        if (m_applying)
            return;
        if (m_focusLeftHidden)
            apply();
        else
            m_place = value;
    });
    connect(qApp, &QApplication::focusChanged, this, &KobuScrollPlace::onFocusChanged);
}

void KobuScrollPlace::setWidget(QWidget* content)
{
    const bool outer = m_applying;
    m_applying = true;
    QWidget* old = m_area->widget();
    if (old) {
        // Focus leaves while the old content still belongs to the area.
        if (QWidget* focus = QApplication::focusWidget(); focus && old->isAncestorOf(focus))
            m_area->setFocus(Qt::OtherFocusReason);
        m_area->takeWidget();
    }
    // setWidget goes back to the top first.
    m_area->setWidget(content);
    m_applying = outer;
    apply();
    if (old) {
        old->hide();
        old->deleteLater();
    }
}

void KobuScrollPlace::reset(int position)
{
    m_place = std::max(0, position);
    apply();
}

void KobuScrollPlace::apply()
{
    const bool outer = m_applying;
    m_applying = true;
    m_bar->setValue(std::clamp(m_place, m_bar->minimum(), m_bar->maximum()));
    m_applying = outer;
}

void KobuScrollPlace::onFocusChanged(QWidget* old, QWidget* now)
{
    // A control hidden or disabled by a redraw hands its focus on, and the
    // area then scrolls to the control that took it: the reader did not move.
    if (!old || !now || (old->isVisible() && old->isEnabled()) || !m_area->isAncestorOf(old) || m_focusLeftHidden)
        return;
    m_focusLeftHidden = true;
    QTimer::singleShot(0, this, [this] { m_focusLeftHidden = false; });
}

} // namespace kobu
