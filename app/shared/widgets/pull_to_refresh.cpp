/*
 * Turns a pull past the top of a scroll area into one run of a reload, with a ring that follows
 * the pull and spins until the reload ends. Drags come in through pulled() and released(), wheel
 * turns through the event filter, and both lead to show(), which sets the one distance the ring is
 * drawn and placed from. refresh() raises m_refreshing, runReload() awaits the view's task, and
 * finish() lowers the flag; in between, further pulls start no second reload.
 */
#include "app/shared/widgets/pull_to_refresh.h"

#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/utils/detached.h"
#include "app/shared/widgets/spinner.h"
#include "platform/clock.h"

#include <QEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <exception>

namespace kobu {

namespace {

// Where the ring rests below the top while the reload runs.
constexpr int kRestTop = 16;

} // namespace

KobuPullIndicator::KobuPullIndicator(QWidget* parent)
    : QWidget(parent)
    , m_spinner(new KobuSpinner(kSize - 2 * kRingInset, kStrokeWidth, this))
{
    setObjectName(QStringLiteral("pullToRefreshIndicator"));
    setFixedSize(kSize, kSize);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spinner->move(kRingInset, kRingInset);
    m_spinner->hide();
}

void KobuPullIndicator::setProgress(double progress)
{
    m_progress = std::max(0.0, progress);
    update();
}

void KobuPullIndicator::setTurning(bool turning)
{
    m_spinner->setVisible(turning);
    update();
}

bool KobuPullIndicator::isTurning() const
{
    return !m_spinner->isHidden();
}

void KobuPullIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF disc = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(QPen(kobuBorder(this), 1));
    painter.setBrush(kobuSurface(this));
    painter.drawEllipse(disc);
    if (isTurning())
        return;
    QColor ink = kobuPrimary(this);
    // Faint until the pull is far enough to reload on release.
    if (m_progress < 1)
        ink.setAlphaF(0.45);
    QPen pen(ink, kStrokeWidth);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const double inset = kRingInset + kStrokeWidth / 2;
    const QRectF ring = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // The arc grows clockwise from the top.
    const int span = int(std::lround(std::min(m_progress, 1.0) * 270 * 16));
    // Angles are in sixteenths of a degree, counted counter-clockwise from three o'clock, hence
    // the minus sign. A pull of 40 gives 0.5 * 270 = 135 degrees, and from 80 on the arc stays at
    // 270.
    painter.drawArc(ring, 90 * 16, -span);
}

KobuPullToRefresh::KobuPullToRefresh(QScrollArea* area, Reload reload)
    : KobuPullPastTop(area)
    , m_reload(std::move(reload))
    , m_indicator(new KobuPullIndicator(area))
    , m_wheelRest(new OneShotTimer(this))
{
    m_indicator->hide();
    area->viewport()->installEventFilter(this);
    connect(m_wheelRest, &OneShotTimer::timeout, this, [this] {
        m_wheelSpent = false;
        m_wheelPull = 0;
        if (!m_refreshing)
            show(0);
    });
}

void KobuPullToRefresh::pulled(int distance)
{
    if (!m_refreshing)
        show(distance);
}

void KobuPullToRefresh::released()
{
    if (m_refreshing)
        return;
    if (m_distance >= kThreshold)
        refresh();
    else
        show(0);
}

bool KobuPullToRefresh::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize) {
        place();
        return false;
    }
    if (event->type() != QEvent::Wheel || watched != area()->viewport())
        return false;
    auto* wheel = static_cast<QWheelEvent*>(event);
    const QPoint angle = wheel->angleDelta();
    // Sideways turns and the glide after a touchpad swipe pull nothing.
    if (std::abs(angle.x()) > std::abs(angle.y()) || wheel->phase() == Qt::ScrollMomentum)
        return false;
    const QPoint pixels = wheel->pixelDelta();
    // A wheel notch is 120 of angle, so it pulls 30 and the third notch (90) passes the threshold
    // of 80; a touchpad's pixel distance counts as it is.
    const int toTop = !pixels.isNull() ? pixels.y() : angle.y() * kWheelNotch / 120;
    QScrollBar* bar = area()->verticalScrollBar();
    const bool atTop = bar->value() == bar->minimum();
    if (toTop > 0 && atTop) {
        // Started before the check below, so turning on during or after a reload still belongs to
        // the same push, and m_wheelSpent stays set until the wheel pauses.
        m_wheelRest->start(kWheelRestMs);
        // One push reloads once, however long the wheel goes on turning.
        if (m_refreshing || m_wheelSpent)
            return true;
        m_wheelPull += toTop;
        show(m_wheelPull);
        if (m_wheelPull >= kThreshold) {
            m_wheelSpent = true;
            refresh();
        }
        return true;
    }
    // The turn is swallowed, so the ring goes back up before the content scrolls: from 60, one
    // notch down leaves 30.
    if (toTop < 0 && m_wheelPull > 0 && !m_wheelSpent) {
        // Turned back before the threshold.
        m_wheelPull = std::max(0, m_wheelPull + toTop);
        m_wheelRest->start(kWheelRestMs);
        if (!m_refreshing)
            show(m_wheelPull);
        return true;
    }
    return false;
}

void KobuPullToRefresh::show(int distance)
{
    m_distance = std::max(0, distance);
    m_indicator->setProgress(double(m_distance) / kThreshold);
    m_indicator->setVisible(m_distance > 0 || m_refreshing);
    place();
}

void KobuPullToRefresh::place()
{
    const QRect view = area()->viewport()->geometry();
    const int size = KobuPullIndicator::kSize;
    int top = kRestTop;
    if (!m_refreshing) {
        // Follows the pull, slower past the threshold.
        const double travel = std::min(double(m_distance), kThreshold * 1.5) / kThreshold;
        // Runs from -40 (just above the view) at no pull, over -12 at 40, to the resting 16 at 80;
        // from 120 on it stays at 44.
        top = int(std::lround(-size + travel * (kRestTop + size)));
    }
    m_indicator->move(view.x() + (view.width() - size) / 2, view.y() + top);
    m_indicator->raise();
}

void KobuPullToRefresh::refresh()
{
    // Set before show(), which reads the flag to keep the ring visible and at its resting place.
    m_refreshing = true;
    m_indicator->setTurning(true);
    show(kThreshold);
    runDetached(runReload(this, m_reload), QStringLiteral("[Kobu Pull to refresh]"));
}

// Static, with its arguments by value: the coroutine's frame keeps its own copy of the reload and
// a guarded pointer, so the widget may be deleted while the reload waits.
QCoro::Task<> KobuPullToRefresh::runReload(QPointer<KobuPullToRefresh> self, Reload reload)
{
    // A failed reload still lets the ring go; the failure is logged.
    std::exception_ptr failure;
    try {
        if (reload)
            co_await reload();
    } catch (...) {
        // Kept until finish() has run; thrown on from here, it would leave m_refreshing set and
        // block later pulls.
        failure = std::current_exception();
    }
    if (self)
        self->finish();
    if (failure)
        std::rethrow_exception(failure);
}

// The flag falls before show(0), which would otherwise keep the ring visible. The signal comes
// last, when a listener already finds isRefreshing() false.
void KobuPullToRefresh::finish()
{
    m_refreshing = false;
    m_indicator->setTurning(false);
    show(0);
    emit refreshed();
}

} // namespace kobu
