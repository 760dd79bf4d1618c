/*
 * Keeps a tab's menu in step with the server while the tab is visible. Each load takes a number
 * when it begins, and its result is applied only if no later one has been applied already. Changes
 * and gaps reported by the realtime channel lead to light refreshes; one that comes while the tab
 * is hidden, busy or held is remembered in a flag and made good later. Loads run detached, so
 * after each wait the owner is checked before any member is touched.
 */
#include "app/shared/menu/live_menu.h"

#include "app/shared/utils/detached.h"
#include "app/shared/utils/membership_loss.h"
#include "app/shared/utils/restaurant_channel.h"
#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"
#include "backend/client/realtime.h"

#include <functional>

namespace kobu {

quint64 MenuLoads::begin(bool full)
{
    // Light loads take numbers too, so the latest full load's number is kept apart from the
    // running count.
    const quint64 sequence = ++m_sequence;
    if (full)
        m_fullSequence = sequence;
    return sequence;
}

bool MenuLoads::claim(quint64 sequence)
{
    // If loads 3 and 4 overlap and 4 finishes first, 3 is refused afterwards and cannot put an
    // older menu back; if 3 finishes first, both are applied in turn.
    if (sequence <= m_appliedSequence)
        return false;
    m_appliedSequence = sequence;
    return true;
}

LiveMenu::LiveMenu(LiveMenuTab& tab, QObject* owner, RestaurantSummary restaurant, bool visible, Setup setup)
    : m_tab(tab)
    , m_owner(owner)
    , m_setup(std::move(setup))
    , m_restaurant(std::move(restaurant))
    , m_visible(visible)
    , m_statusText(m_setup.waitingText)
{
}

LiveMenu::~LiveMenu()
{
    // The channel's callbacks capture this object, so the channel must not outlive it.
    removeChannel();
}

RealtimeChannel* LiveMenu::channel() const
{
    return m_channel;
}

void LiveMenu::start()
{
    if (m_started)
        return;
    m_started = true;
    // Subscribed before the first read, so a change made during that read is noticed and leads to
    // another refresh once it ends.
    syncChannel();
    runDetached(load(), m_setup.logTag);
}

void LiveMenu::setInputs(const RestaurantSummary& restaurant, bool visible)
{
    // Both comparisons need the old values, so they come before anything is overwritten.
    const bool visibilityChanged = visible != m_visible;
    const bool restaurantChanged = restaurant.id != m_restaurant.id;
    m_restaurant = restaurant;
    if (visibilityChanged) {
        m_visible = visible;
        if (m_started) {
            syncChannel();
            // A new restaurant loads below, once.
            if (visible && !restaurantChanged) {
                // A tab that missed nothing goes through lightRefresh, which can wait its turn. A
                // stale or empty one loads at once, lightly if there is a menu to keep on screen.
                if (!m_stale && m_tab.holdsMenu()) {
                    runDetached(lightRefresh(), m_setup.logTag);
                } else {
                    m_stale = false;
                    runDetached(load(m_tab.holdsMenu()), m_setup.logTag);
                }
            }
        }
    }
    if (!restaurantChanged)
        return;
    // Nothing read for the other restaurant, nor a load begun before now,
    // is shown under this one's name.
    m_loads.discardBegun();
    // The old restaurant's load no longer clears these flags for the new one in time, so they are
    // reset here; otherwise the tab would look busy and postpone its refreshes. m_held stays, as
    // it belongs to whoever called holdRefreshes.
    m_loading = false;
    m_statusText = m_setup.waitingText;
    m_lightRefreshRunning = false;
    m_refreshAfterBusy = false;
    m_refreshAfterHold = false;
    m_reloadOwed = false;
    m_tab.forgetRestaurant();
    if (!m_started)
        return;
    syncChannel();
    if (m_visible) {
        m_stale = false;
        runDetached(load(), m_setup.logTag);
    } else {
        m_stale = true;
    }
}

QCoro::Task<> LiveMenu::load(bool light, bool announceFailure)
{
    const QPointer<QObject> owner = m_owner;
    const quint64 sequence = m_loads.begin(!light);
    // Kept for comparison after the wait, when m_restaurant may already be another one.
    const QString restaurantId = m_restaurant.id;
    if (!light) {
        m_loading = true;
        m_statusText = m_setup.loadingText;
        m_tab.menuStateChanged();
    }
    m_loads.readStarted();
    std::optional<MenuSnapshot> snapshot;
    QString failure;
    bool notMember = false;
    try {
        auto read = loadMenuSnapshot(restaurantId, m_tab.menuReads());
        snapshot = co_await std::move(read);
    } catch (const std::exception& error) {
        failure = cleanSupabaseErrorText(error);
        notMember = isNotMemberError(error);
    }
    if (!owner)
        co_return;
    m_loads.readEnded();
    const bool sameRestaurant = m_restaurant.id == restaurantId;
    if (notMember && sameRestaurant) {
        // The menu of a restaurant the user left is not kept on screen; the
        // shell says why on every tab.
        m_loads.discardBegun();
        m_tab.forgetRestaurant();
        m_loading = false;
        m_statusText = notMemberMessage();
        m_tab.menuStateChanged();
        reportMembershipLost(restaurantId);
        co_return;
    }
    // A load that began before the gap may have missed changes. With m_owedAfter at 7, load 7
    // leaves the reload owed and load 8 clears it.
    if (snapshot && sameRestaurant && sequence > m_owedAfter)
        m_reloadOwed = false;
    // claim comes last because it records the number: a failed load that claimed its own would
    // shut out an older one that is still to succeed.
    if (snapshot && sameRestaurant && m_loads.claim(sequence))
        m_tab.applyMenu(std::move(*snapshot), !light);
    // Without announceFailure a failed light load stays silent and the menu on screen is kept.
    if (light && announceFailure && sameRestaurant && !failure.isEmpty())
        m_tab.showLoadFailure(m_setup.failedText + failure);
    if (!light && sameRestaurant && m_loads.settlesStatus(sequence)) {
        m_loading = false;
        if (failure.isEmpty()) {
            m_statusText = m_setup.loadedText;
        } else {
            m_statusText = m_setup.failedText + failure;
            m_tab.showLoadFailure(m_statusText);
        }
    }
    m_tab.menuStateChanged();
    // Needs m_loading cleared first. For a load started by lightRefresh this call does nothing
    // yet, because m_lightRefreshRunning is still set; lightRefresh calls it again after clearing
    // that flag.
    settlePendingRefresh();
}

bool LiveMenu::isBusy() const
{
    return m_lightRefreshRunning || m_loading || m_tab.busyWithOwnWork();
}

QCoro::Task<> LiveMenu::lightRefresh(bool announceFailure)
{
    if (!m_visible)
        co_return;
    if (isBusy()) {
        // The running work may have read the menu before this change.
        m_refreshAfterBusy = true;
        co_return;
    }
    if (m_held) {
        m_refreshAfterHold = true;
        co_return;
    }
    const QPointer<QObject> owner = m_owner;
    // Set before the load begins, so a change arriving during it is postponed instead of starting
    // a second refresh alongside.
    m_lightRefreshRunning = true;
    auto running = load(true, announceFailure);
    co_await std::move(running);
    if (!owner)
        co_return;
    m_lightRefreshRunning = false;
    settlePendingRefresh();
}

bool LiveMenu::markStaleIfHidden()
{
    if (m_visible)
        return false;
    m_stale = true;
    return true;
}

void LiveMenu::settlePendingRefresh()
{
    if (!m_refreshAfterBusy || isBusy())
        return;
    // Cleared before the refresh starts. However many changes came during the busy time, one
    // refresh answers them all, and if refreshes are held by then lightRefresh passes the debt on
    // to m_refreshAfterHold.
    m_refreshAfterBusy = false;
    if (markStaleIfHidden())
        return;
    runDetached(lightRefresh(), m_setup.logTag);
}

void LiveMenu::removeChannel()
{
    if (m_channel)
        backend().removeChannel(m_channel);
    m_channel = nullptr;
}

void LiveMenu::syncChannel()
{
    // The old subscription goes first, so there is at most one and it belongs to the current
    // restaurant. A hidden tab has none, and setInputs refreshes or loads when it is shown again,
    // which also covers a refresh owed from a hold.
    removeChannel();
    if (!m_visible) {
        m_refreshAfterHold = false;
        return;
    }
    m_channel = subscribeRestaurantChannel(m_setup.channelPrefix, m_restaurant.id, m_setup.tables, m_owner,
                                     [this] { handleChange(); }, [this] { handleGap(); });
}

void LiveMenu::handleGap()
{
    // Only a load begun from now on reads what the server holds after it.
    m_reloadOwed = true;
    m_owedAfter = m_loads.count();
    handleChange();
}

void LiveMenu::handleChange()
{
    if (markStaleIfHidden())
        return;
    if (m_held) {
        m_refreshAfterHold = true;
        return;
    }
    runDetached(lightRefresh(), m_setup.logTag);
}

void LiveMenu::holdRefreshes()
{
    m_held = true;
}

void LiveMenu::releaseRefreshes()
{
    // Cleared before the refresh, which would otherwise find the hold still on and postpone itself
    // again.
    m_held = false;
    if (!m_refreshAfterHold)
        return;
    m_refreshAfterHold = false;
    runDetached(lightRefresh(), m_setup.logTag);
}

} // namespace kobu
