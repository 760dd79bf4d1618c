#pragma once

#include "app/shared/theme/ui/drag_scroll.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>

namespace kobu {

class KobuSpinner;
class OneShotTimer;

// The ring of a pull to refresh: it comes down from the top as the content
// is pulled, its arc growing to the threshold, and turns while the reload
// runs.
class KobuPullIndicator : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 40;
    static constexpr int kRingInset = 10;
    static constexpr double kStrokeWidth = 2.5;

    explicit KobuPullIndicator(QWidget* parent);
    // How far towards the threshold the pull went (1 and more: armed).
    void setProgress(double progress);
    void setTurning(bool turning);
    double progress() const { return m_progress; }
    bool isTurning() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_progress = 0;
    KobuSpinner* m_spinner;
};

// Pull to refresh for a scroll area: the content dragged down past its top
// by the threshold (mouse or finger, under the drag scroll of the window)
// and let go, or the wheel pushed on past the top by as much, shows the
// ring and runs the view's reload once; the ring turns until the reload
// ends, and pulls meanwhile start nothing.
class KobuPullToRefresh : public KobuPullPastTop {
    Q_OBJECT
public:
    // Gives the view's reload task (a call, not a coroutine lambda: its
    // captures would be gone at the first wait).
    using Reload = std::function<QCoro::Task<>()>;

    static constexpr int kThreshold = 80;
    // Pull of one wheel notch past the top.
    static constexpr int kWheelNotch = 30;
    // A pause of the wheel this long ends its push.
    static constexpr int kWheelRestMs = 350;

    KobuPullToRefresh(QScrollArea* area, Reload reload);

    bool isRefreshing() const { return m_refreshing; }
    int distance() const { return m_distance; }
    KobuPullIndicator* indicator() const { return m_indicator; }

    void pulled(int distance) override;
    void released() override;

signals:
    // The reload ended and the ring went away.
    void refreshed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show(int distance);
    void place();
    void refresh();
    void finish();
    static QCoro::Task<> runReload(QPointer<KobuPullToRefresh> self, Reload reload);

    Reload m_reload;
    KobuPullIndicator* m_indicator;
    OneShotTimer* m_wheelRest;
    int m_distance = 0;
    int m_wheelPull = 0;
    bool m_wheelSpent = false;
    bool m_refreshing = false;
};

} // namespace kobu
