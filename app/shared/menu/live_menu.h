#pragma once

#include "app/shared/menu/menu_snapshot.h"
#include "app/shared/models/restaurant_summary.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

class QObject;

namespace kobu {

class RealtimeChannel;

// The loads of a tab that keeps a restaurant's menu live. Each load is
// numbered: a load finishing late never brings back its menu over a newer
// one, yet ahead of a newer one still running it is the freshest and
// applies. Only the latest full load settles the status line.
class MenuLoads {
public:
    // Numbers a new load.
    quint64 begin(bool full);
    // A read of the menu, numbered or not, keeps the tab busy until it ends.
    void readStarted() { ++m_running; }
    void readEnded() { --m_running; }
    // True once for a load whose menu is newer than the one applied: the
    // caller applies it.
    bool claim(quint64 sequence);
    bool settlesStatus(quint64 sequence) const { return sequence == m_fullSequence; }
    // Loads begun before now read what is no longer shown.
    void discardBegun() { m_appliedSequence = m_sequence; }

    quint64 count() const { return m_sequence; }
    bool isRunning() const { return m_running > 0; }

private:
    quint64 m_sequence = 0;
    quint64 m_fullSequence = 0;
    quint64 m_appliedSequence = 0;
    int m_running = 0;
};

// What a tab that keeps a menu live does with what LiveMenu loads.
class LiveMenuTab {
public:
    virtual ~LiveMenuTab() = default;
    // What one load reads, asked as the load starts.
    virtual MenuSnapshotReads menuReads() const = 0;
    // The menu of the restaurant shown, newer than the one the tab holds.
    virtual void applyMenu(MenuSnapshot snapshot, bool fullLoad) = 0;
    virtual bool holdsMenu() const = 0;
    // The restaurant changed: the tab drops the other one's menu and what
    // its actions under way held.
    virtual void forgetRestaurant() = 0;
    // The tab's own work (writes, an order) that may have read the menu
    // before a change arrived.
    virtual bool busyWithOwnWork() const = 0;
    virtual void showLoadFailure(const QString& message) = 0;
    // Something the view draws changed.
    virtual void menuStateChanged() = 0;
};

// The part the Menu and POS tabs share: the restaurant and visibility the
// shell gave, the numbered loads and their status, the restaurant's menu
// channel while visible, and the light refreshes that changes bring. A
// change while the tab is hidden marks the menu stale; one while it is busy
// brings one light refresh after.
class LiveMenu {
public:
    struct Setup {
        QString channelPrefix;
        QStringList tables;
        QString logTag;
        // The status before the first load and after a restaurant switch.
        QString waitingText;
        QString loadingText;
        QString loadedText;
        // Followed by the failure.
        QString failedText;
    };

    // owner: the tab object whose life bounds every load.
    LiveMenu(LiveMenuTab& tab, QObject* owner, RestaurantSummary restaurant, bool visible, Setup setup);
    ~LiveMenu();
    LiveMenu(const LiveMenu&) = delete;
    LiveMenu& operator=(const LiveMenu&) = delete;

    // The first show: the channel (while visible), then a full load.
    void start();
    // The shell's inputs: visibility first, then the restaurant.
    void setInputs(const RestaurantSummary& restaurant, bool visible);

    const RestaurantSummary& restaurant() const { return m_restaurant; }
    bool isVisible() const { return m_visible; }
    bool isLoading() const { return m_loading; }
    const QString& statusText() const { return m_statusText; }
    void setStatusText(const QString& text) { m_statusText = text; }
    // A change came while hidden: the next show loads.
    bool isStale() const { return m_stale; }
    bool isLightRefreshRunning() const { return m_lightRefreshRunning; }
    RealtimeChannel* channel() const;
    MenuLoads& loads() { return m_loads; }
    const MenuLoads& loads() const { return m_loads; }
    bool isBusy() const;

    // Applies unless a newer load was applied first or the restaurant
    // changed meanwhile. A light load fails quietly unless announceFailure.
    QCoro::Task<> load(bool light = false, bool announceFailure = false);
    // A light load now, or once the tab is idle, visible and not held.
    QCoro::Task<> lightRefresh(bool announceFailure = false);
    // For a refresh asked while hidden: marks the menu stale, true.
    bool markStaleIfHidden();
    // A change that arrived while the tab was busy gets its load now.
    void settlePendingRefresh();
    void syncChannel();
    void handleChange();
    // Changes may have gone unheard while a server was out of reach: one
    // light refresh, as for a change.
    void handleGap();
    // Since such a gap no load has answered: the menu held may be older
    // than the server's.
    bool awaitsReloadAfterGap() const { return m_reloadOwed; }
    // While held (a list scrolling), changes wait; release brings one load.
    void holdRefreshes();
    void releaseRefreshes();
    bool isHeld() const { return m_held; }
    bool isRefreshAfterHold() const { return m_refreshAfterHold; }

private:
    void removeChannel();

    LiveMenuTab& m_tab;
    QPointer<QObject> m_owner;
    Setup m_setup;
    RestaurantSummary m_restaurant;
    bool m_visible = false;
    bool m_started = false;
    bool m_loading = true;
    QString m_statusText;
    bool m_stale = false;
    bool m_lightRefreshRunning = false;
    bool m_refreshAfterBusy = false;
    bool m_held = false;
    bool m_refreshAfterHold = false;
    bool m_reloadOwed = false;
    // Loads numbered above this began after the gap.
    quint64 m_owedAfter = 0;
    QPointer<RealtimeChannel> m_channel;
    // Only the newest load for the current restaurant is applied.
    MenuLoads m_loads;
};

} // namespace kobu
