/*
 * Keeps the shell's selected restaurant, tabs and refresh flags in step with user actions,
 * realtime changes, alerts and membership notices, and tells listeners through changed(). Work
 * that waits for the backend runs in free coroutines that hold a QPointer to the shell and test it
 * after a wait, because the shell may be destroyed meanwhile. The member functions in front of
 * them check the preconditions and hand back a finished task when there is nothing to do.
 * Restaurant data comes in through a switch, a summary refresh or setAccess(), and the tabs are
 * reached through the hooks they register.
 */
#include "app/features/admin_shell/admin_shell_state.h"

#include "app/shared/app/appearance.h"
#include "app/shared/notifications/live_alerts.h"
#include "app/shared/utils/detached.h"
#include "app/shared/utils/membership_loss.h"
#include "app/shared/utils/restaurant_queries.h"
#include "backend/client/backend.h"
#include "platform/clock.h"

namespace kobu {

namespace {

constexpr int kSecondAlertAttachMs = 4000;
constexpr int kAlertDismissMs = 9000;
constexpr int kOrderOpenTries = 12;
constexpr int kOrderOpenRetryMs = 160;
const QString kShellLogTag = QStringLiteral("[Kobu Shell]");

} // namespace

AdminShellState::AdminShellState(UserAccess access, SignOut signOut, QObject* parent)
    : ShellTabHost(parent)
    , m_access(std::move(access))
    , m_signOut(std::move(signOut))
    , m_secondAttach(new OneShotTimer(this))
    , m_alertDismiss(new OneShotTimer(this))
{
    // The three notifiers are shared objects that can outlive this shell. Passing this as the
    // context ends the connections when the shell is destroyed.
    connect(&kobuWindowsInAppAlertNotifier(), &KobuWindowsInAppAlertNotifier::changed, this,
            &AdminShellState::handleWindowsInAppAlertChanged);
    connect(&kobuPendingOrderNavigationNotifier(), &KobuPendingOrderNavigationNotifier::changed, this,
            &AdminShellState::handlePendingOrderNotificationNavigation);
    connect(&MembershipNotices::instance(), &MembershipNotices::lost, this, &AdminShellState::noteMembershipLost);
    m_restaurants = m_access.restaurants;
    // The selection comes before the tab, since the default tab depends on the selected
    // restaurant. With no restaurants m_selected stays empty, a state the other methods have to
    // allow for.
    if (!m_restaurants.isEmpty())
        m_selected = m_restaurants.first();
    m_currentTab = defaultTabIndexForRestaurant(effectiveAccess(), m_selected);
    m_previousTab = m_currentTab;
    // Replaces the header's default of tab 0, so that only the tab the user really starts on
    // counts as visited.
    m_visited = {m_currentTab};
}

AdminShellState::~AdminShellState()
{
    // The channel belongs to the backend, so it has to be removed there; otherwise it would stay
    // subscribed after the shell is gone.
    removeSummaryChannel();
    // Detached, because a destructor cannot wait for a task.
    runDetached(stopPushTokenRefreshListener(), kShellLogTag);
}

void AdminShellState::start()
{
    syncRestaurantSummaryRealtimeSubscription();
    runDetached(refreshSelectedRestaurantSummary(true), kShellLogTag);
    applyAndCacheAppearance(m_selected ? m_selected->app_appearance : QStringLiteral("system"));
}

// The appearance takes effect at once, while saving it for the session runs in the background, so
// callers never wait for the save.
void AdminShellState::applyAndCacheAppearance(const QString& appearance)
{
    applyKobuSettingsAppearance(appearance);
    runDetached(cacheKobuAppearanceForCurrentSession(appearance), kShellLogTag);
}

// Works on whatever restaurant is selected at the time of the call. The delayed second call
// therefore follows a switch made in between instead of going back to the earlier restaurant.
void AdminShellState::attachAlerts()
{
    if (!m_selected)
        return;
    registerRestaurantForPushNotifications(*m_selected);
    attachKobuForegroundOrderRealtimeNotifications(*m_selected);
}

void AdminShellState::attachAlertsAfterFirstFrame()
{
    attachAlerts();
    m_secondAttach->start(kSecondAlertAttachMs, [this] { attachAlerts(); });
    // Picks up an order navigation that was stored before the constructor connected to the
    // notifier, for which no changed signal would arrive here.
    handlePendingOrderNotificationNavigation();
}

void AdminShellState::handleWindowsInAppAlertChanged()
{
    // Stops the old countdown even when the alert was cleared, so that each alert starts with a
    // full 9 seconds and none is left running for a card that is gone.
    m_alertDismiss->stop();
    const std::optional<KobuWindowsInAppAlert>& alert = kobuWindowsInAppAlertNotifier().value();
    if (!alert)
        return;
    // The id is copied because alert refers to the notifier's own value, which may be another one
    // by the time the timer fires.
    const QString id = alert->id;
    m_alertDismiss->start(kAlertDismissMs, [id] {
        // A newer alert keeps its own full time on screen.
        KobuWindowsInAppAlertNotifier& notifier = kobuWindowsInAppAlertNotifier();
        if (notifier.value() && notifier.value()->id == id)
            notifier.setValue(std::nullopt);
    });
}

void AdminShellState::dismissWindowsInAppAlert()
{
    m_alertDismiss->stop();
    kobuWindowsInAppAlertNotifier().setValue(std::nullopt);
}

void AdminShellState::handleWindowsInAppAlertTap(const KobuWindowsInAppAlert& alert)
{
    dismissWindowsInAppAlert();
    // A new order alert with a blank order id falls through to the next test, which its kind does
    // not pass, so the tap then only closes the card.
    if (alert.kind == KobuWindowsInAppAlertKind::newOrder && !alert.orderId.trimmed().isEmpty()) {
        runDetached(openOrderFromNotification({alert.orderId, alert.restaurantId, alert.orderNumber}), kShellLogTag);
        return;
    }
    // Unlike a footer tap, this moves to Settings without a slide and without counting a Settings
    // opening. A role that may not open Settings stays where it is.
    if (alert.kind == KobuWindowsInAppAlertKind::lowStock && m_selected && canAccessTab(kSettingsTab)) {
        m_visited.insert(kSettingsTab);
        m_previousTab = m_currentTab;
        m_currentTab = kSettingsTab;
        emit changed();
    }
}

// Brings up the order's restaurant, then the Orders tab, and then waits for that tab to offer its
// hook. The shell is used untested up to the first wait because a QCoro task runs at once, inside
// the caller, until it first suspends.
QCoro::Task<> runOpenOrderFromNotification(QPointer<AdminShellState> shell, KobuPendingOrderNavigation navigation)
{
    const QString orderId = navigation.orderId.trimmed();
    const QString restaurantId = navigation.restaurantId.trimmed();
    // A blank restaurant id means the order is opened in the current restaurant, and a matching id
    // skips the switch and its backend read.
    if (!restaurantId.isEmpty() && (!shell->m_selected || shell->m_selected->id != restaurantId)) {
        for (const RestaurantSummary& restaurant : shell->effectiveAccess().restaurants) {
            if (restaurant.id == restaurantId) {
                // The switch is awaited so that the Orders tab is asked for the order only after
                // the new restaurant is in place.
                auto switching = shell->selectRestaurant(restaurant);
                co_await std::move(switching);
                break;
            }
        }
    }
    if (!shell)
        co_return;
    if (shell->m_currentTab == kOrdersTab) {
        shell->m_visited.insert(kOrdersTab);
    } else {
        shell->m_visited.insert(kOrdersTab);
        shell->m_currentTab = kOrdersTab;
        // Listeners learn of the new tab here, which gives them the chance to build it while the
        // loop below pauses.
        emit shell->changed();
    }
    // The Orders tab may be built only after the switch shows it.
    for (int triesLeft = kOrderOpenTries;; --triesLeft) {
        if (!shell)
            co_return;
        const auto& hooks = shell->m_tabs[kOrdersTab];
        if (hooks && hooks->openOrderFromNotification) {
            auto opening = hooks->openOrderFromNotification(orderId, navigation.orderNumber);
            co_await std::move(opening);
            // Opening an order can change what the tab shows inside, and hasInternalBackTarget()
            // is computed on demand, so listeners need a signal to ask again.
            if (shell)
                shell->notifyInternalViewChanged();
            co_return;
        }
        // Checked after the lookup, so the last pause is still followed by one more look before
        // giving up without a message.
        if (triesLeft <= 0)
            co_return;
        auto pause = delay(kOrderOpenRetryMs);
        co_await std::move(pause);
    }
}

QCoro::Task<> AdminShellState::openOrderFromNotification(KobuPendingOrderNavigation navigation)
{
    // A finished task instead of a null one lets callers await or detach the result without a
    // special case.
    if (navigation.orderId.trimmed().isEmpty())
        return []() -> QCoro::Task<> { co_return; }();
    return runOpenOrderFromNotification(QPointer<AdminShellState>(this), std::move(navigation));
}

void AdminShellState::handlePendingOrderNotificationNavigation()
{
    KobuPendingOrderNavigationNotifier& notifier = kobuPendingOrderNavigationNotifier();
    if (!notifier.value() || notifier.value()->orderId.trimmed().isEmpty())
        return;
    // The navigation is copied and then cleared before it is opened, so one tap on a notification
    // opens its order once. A later call, such as the one after the first frame, finds nothing and
    // returns.
    const KobuPendingOrderNavigation navigation = *notifier.value();
    notifier.setValue(std::nullopt);
    runDetached(openOrderFromNotification(navigation), kShellLogTag);
}

// Alerts and the summary channel are set up again and the summary is read afresh, so changes made
// while the app was not active are picked up even if no realtime event arrived for them.
void AdminShellState::resume()
{
    if (!m_selected)
        return;
    attachAlerts();
    syncRestaurantSummaryRealtimeSubscription();
    runDetached(refreshSelectedRestaurantSummary(true), kShellLogTag);
}

UserAccess AdminShellState::effectiveAccess() const
{
    UserAccess access = m_access;
    // m_restaurants carries the records refreshed since sign-in, while m_access.restaurants keeps
    // those that were handed in. Role and tab checks go through this merged copy so that they see
    // the newer records.
    if (!m_restaurants.isEmpty())
        access.restaurants = m_restaurants;
    return access;
}

bool AdminShellState::canAccessTab(int tabIndex) const
{
    return kobu::canAccessTab(effectiveAccess(), tabIndex, m_selected);
}

bool AdminShellState::membershipLost() const
{
    return m_selected && m_membershipLost.contains(m_selected->id);
}

void AdminShellState::noteMembershipLost(const QString& restaurantId)
{
    // A platform administrator reads every restaurant; a refusal is not theirs.
    if (m_access.isPlatformAdmin || restaurantId.isEmpty() || m_membershipLost.contains(restaurantId))
        return;
    // A loss in a restaurant that is not selected is only remembered; membershipLost() turns true
    // once the user switches to it. Repeated refusals stop at the test above, so several tabs
    // refused at once give one notice.
    m_membershipLost.insert(restaurantId);
    if (m_selected && m_selected->id == restaurantId) {
        emit changed();
        emit notice(notMemberMessage());
    }
}

// Reads the user's memberships again; true when the selected restaurant is
// among them once more (its role as now stored).
QCoro::Task<bool> runMembershipCheck(QPointer<AdminShellState> shell)
{
    // The id is kept from before the wait, so the answer can be matched against the selection
    // after it.
    const QString restaurantId = shell->m_selected ? shell->m_selected->id : QString();
    const std::optional<Session> session = backend().auth().currentSession();
    if (restaurantId.isEmpty() || !session)
        co_return false;
    RestaurantRoleList roles;
    try {
        auto read = fetchRestaurantRolesForUser(session->user.id, session->user.email);
        roles = co_await std::move(read);
    } catch (const std::exception&) {
        // A failed read proves nothing about the membership, so the restaurant stays marked as
        // lost and a later refresh can ask again.
        co_return false;
    }
    // If the user switched restaurants during the read, the answer is about the wrong one and is
    // dropped.
    if (!shell || !shell->m_selected || shell->m_selected->id != restaurantId)
        co_return false;
    for (const auto& [id, role] : roles) {
        if (id != restaurantId)
            continue;
        // The role is stored and the mark removed before the signal, so listeners that react to it
        // already see the restored access.
        shell->m_access.rolesByRestaurantId.insert(id, role);
        shell->m_membershipLost.remove(id);
        emit shell->changed();
        co_return true;
    }
    co_return false;
}

QList<int> AdminShellState::visibleFooterIndexes() const
{
    return kobu::visibleFooterIndexes(effectiveAccess(), m_selected);
}

QString AdminShellState::profileLabel() const
{
    return profileLabelForRestaurant(effectiveAccess(), m_selected);
}

bool AdminShellState::hasInternalBackTarget() const
{
    if (m_currentTab < 0 || m_currentTab >= kShellTabCount || !m_tabs[m_currentTab])
        return false;
    // A tab may register without this hook. An empty function counts as having no inner page,
    // since calling it would throw.
    const auto& hasInnerPage = m_tabs[m_currentTab]->hasInnerPage;
    return hasInnerPage && hasInnerPage();
}

void AdminShellState::registerTab(int tabIndex, ShellTabHooks hooks)
{
    // The index is used directly on a fixed-size array, so values outside it are ignored.
    // Registering a tab again replaces its earlier hooks.
    if (tabIndex < 0 || tabIndex >= kShellTabCount)
        return;
    m_tabs[tabIndex] = std::move(hooks);
}

ShellTabInputs AdminShellState::tabInputs(int tabIndex) const
{
    ShellTabInputs inputs;
    if (m_selected)
        inputs.restaurant = *m_selected;
    // Without a selection the restaurant field keeps its default value, while access and
    // visibility are still filled in.
    inputs.access = effectiveAccess();
    inputs.visible = tabIndex == m_currentTab;
    inputs.settingsOpenCount = m_settingsOpenCount;
    return inputs;
}

void AdminShellState::deliverTabInputs()
{
    for (int index = 0; index < kShellTabCount; ++index) {
        if (m_tabs[index] && m_tabs[index]->setInputs)
            m_tabs[index]->setInputs(tabInputs(index));
    }
}

void AdminShellState::selectFooterPage(int tabIndex, bool desktopLayout)
{
    if (m_selected && !canAccessTab(tabIndex)) {
        emit notice(roleBlockedMessage(tabIndex));
        return;
    }
    // Tapping the footer entry of the tab already shown asks that tab to return to its main page.
    // No signal is sent from here in that case.
    if (tabIndex == m_currentTab) {
        if (tabIndex >= 0 && tabIndex < kShellTabCount && m_tabs[tabIndex]
            && m_tabs[tabIndex]->resetToMainPageFromFooter)
            m_tabs[tabIndex]->resetToMainPageFromFooter();
        return;
    }
    m_previousTab = m_currentTab;
    // Going from tab 1 to tab 3 gives 1, and going back from 3 to 1 gives -1.
    m_slideDirection = tabIndex > m_previousTab ? 1 : -1;
    if (desktopLayout) {
        m_slideAnimating = false;
    } else {
        // The counter grows with each animated change, so two slides in the same direction can
        // still be told apart. The desktop layout changes tabs without a slide.
        ++m_slideCounter;
        m_slideAnimating = true;
    }
    m_visited.insert(tabIndex);
    if (tabIndex == kSettingsTab && m_previousTab != kSettingsTab)
        ++m_settingsOpenCount;
    m_currentTab = tabIndex;
    emit changed();
}

void AdminShellState::finishSlide()
{
    // A late or repeated call after the slide has ended, or after a desktop change cleared the
    // flag, does nothing. Otherwise the previous tab is set to the current one, which ends the
    // pair being animated.
    if (!m_slideAnimating)
        return;
    m_slideAnimating = false;
    m_previousTab = m_currentTab;
    emit changed();
}

// Keeps the selection by id but takes the new record. With B selected and a new list of A and B, B
// stays; with a list of A and C, the selection moves to A; with an empty list nothing is selected.
void AdminShellState::setAccess(UserAccess access)
{
    m_access = std::move(access);
    m_restaurants = m_access.restaurants;
    std::optional<RestaurantSummary> kept;
    if (m_selected) {
        for (const RestaurantSummary& restaurant : m_restaurants) {
            if (restaurant.id == m_selected->id) {
                kept = restaurant;
                break;
            }
        }
    }
    if (!kept && !m_restaurants.isEmpty())
        kept = m_restaurants.first();
    m_selected = kept;
    // The new role may not include the open tab. The visited set then starts over, so tabs opened
    // under the earlier access no longer count as visited.
    if (m_selected && !canAccessTab(m_currentTab)) {
        m_currentTab = defaultTabIndexForRestaurant(effectiveAccess(), m_selected);
        m_visited = {m_currentTab};
    }
    emit changed();
}

void AdminShellState::handleShellBackPressed()
{
    if (m_currentTab >= 0 && m_currentTab < kShellTabCount && m_tabs[m_currentTab]
        && m_tabs[m_currentTab]->handleShellBackButton)
        m_tabs[m_currentTab]->handleShellBackButton();
    notifyInternalViewChanged();
}

void AdminShellState::notifyInternalViewChanged()
{
    emit changed();
}

// Expects m_refreshing to be set by refreshCurrentPage() and clears it on each way out on which
// the shell still exists; left set, it would block later refreshes.
QCoro::Task<> runRefreshCurrentPage(QPointer<AdminShellState> shell)
{
    std::exception_ptr failure;
    try {
        // Nothing of a restaurant the user left is read again until the
        // membership is back.
        if (shell->membershipLost()) {
            auto check = runMembershipCheck(shell);
            const bool back = co_await std::move(check);
            if (!shell)
                co_return;
            if (!back) {
                shell->m_refreshing = false;
                emit shell->changed();
                emit shell->notice(notMemberMessage());
                co_return;
            }
        }
        auto summaryRefresh = shell->refreshSelectedRestaurantSummary(shell->m_currentTab == kSettingsTab);
        co_await std::move(summaryRefresh);
        if (shell) {
            // The tab is read after the summary wait, so if the user moved on meanwhile, the tab
            // now open is refreshed.
            const int tab = shell->m_currentTab;
            if (tab >= 0 && tab < kShellTabCount && shell->m_tabs[tab] && shell->m_tabs[tab]->refreshFromShell)
                co_await shell->m_tabs[tab]->refreshFromShell();
        }
    } catch (...) {
        // The error is held back until the flag is cleared and listeners are told, and is then
        // passed on to the caller.
        failure = std::current_exception();
    }
    if (shell) {
        shell->m_refreshing = false;
        emit shell->changed();
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> AdminShellState::refreshCurrentPage()
{
    if (m_refreshing)
        return []() -> QCoro::Task<> { co_return; }();
    // Set before the coroutine starts, so a second request during the refresh gets a finished task
    // and does not start another read.
    m_refreshing = true;
    m_refreshSpinCount += 4;
    emit changed();
    return runRefreshCurrentPage(QPointer<AdminShellState>(this));
}

void AdminShellState::startSettingsAppearanceRefresh()
{
    if (m_tabs[kSettingsTab] && m_tabs[kSettingsTab]->refreshAppearanceFromShell)
        m_tabs[kSettingsTab]->refreshAppearanceFromShell();
}

QCoro::Task<> runRestaurantSwitch(QPointer<AdminShellState> shell, RestaurantSummary restaurant)
{
    std::optional<RestaurantSummary> fresh;
    try {
        auto freshRead = fetchRestaurantSummaryById(restaurant.id);
        fresh = co_await std::move(freshRead);
    } catch (...) {
    }
    if (!shell)
        co_return;
    // If the read fails or finds nothing, the record the caller passed in is used, so the switch
    // still goes through.
    const RestaurantSummary record = fresh.value_or(restaurant);
    shell->applyAndCacheAppearance(record.app_appearance);
    // The selection has to be set before the alerts and the channel, because both take the
    // restaurant from m_selected.
    shell->m_selected = record;
    shell->replaceRestaurantInShell(record);
    emit shell->changed();
    shell->attachAlerts();
    shell->syncRestaurantSummaryRealtimeSubscription();
    shell->startSettingsAppearanceRefresh();
}

QCoro::Task<> AdminShellState::selectRestaurant(RestaurantSummary restaurant)
{
    // Choosing the selected restaurant again only refreshes its summary; alerts and channel stay
    // as they are.
    if (m_selected && m_selected->id == restaurant.id)
        return refreshSelectedRestaurantSummary(true);
    return runRestaurantSwitch(QPointer<AdminShellState>(this), std::move(restaurant));
}

void AdminShellState::replaceRestaurantInShell(const RestaurantSummary& restaurant)
{
    // Starts from the shell's own list, or from the handed-in one if that is empty. A known id is
    // replaced in place, which keeps the order; an unknown one goes to the end, so A and B with C
    // become A, B, C.
    QList<RestaurantSummary> list = m_restaurants.isEmpty() ? m_access.restaurants : m_restaurants;
    bool replaced = false;
    for (RestaurantSummary& entry : list) {
        if (entry.id == restaurant.id) {
            entry = restaurant;
            replaced = true;
            break;
        }
    }
    if (!replaced)
        list.append(restaurant);
    m_restaurants = list;
}

bool AdminShellState::restaurantSummaryChanged(const RestaurantSummary& before, const RestaurantSummary& after)
{
    return !(before == after);
}

// Needs a selected restaurant, which refreshSelectedRestaurantSummary() has checked. The copy in
// before serves both as the id to read and as the record to compare with.
QCoro::Task<> runSummaryRefresh(QPointer<AdminShellState> shell, bool refreshSettingsAppearance)
{
    const RestaurantSummary before = *shell->m_selected;
    shell->m_summaryRefreshing = true;
    std::optional<RestaurantSummary> fresh;
    try {
        auto freshRead = fetchRestaurantSummaryById(before.id);
        fresh = co_await std::move(freshRead);
    } catch (...) {
    }
    if (!shell)
        co_return;
    // Cleared ahead of the early returns below; if it stayed set after a failed read, the summary
    // would never be refreshed again.
    shell->m_summaryRefreshing = false;
    if (!fresh)
        co_return;
    // A switch made while the read was out wins over the older restaurant's
    // record.
    if (!shell->m_selected || shell->m_selected->id != before.id)
        co_return;
    if (AdminShellState::restaurantSummaryChanged(before, *fresh)) {
        // The appearance is applied only when it differs, so a change to another field, such as
        // the name, does not set and save it again.
        if (fresh->app_appearance != before.app_appearance)
            shell->applyAndCacheAppearance(fresh->app_appearance);
        shell->m_selected = *fresh;
        shell->replaceRestaurantInShell(*fresh);
        emit shell->changed();
        shell->startSettingsAppearanceRefresh();
    } else if (refreshSettingsAppearance) {
        shell->startSettingsAppearanceRefresh();
    }
}

QCoro::Task<> AdminShellState::refreshSelectedRestaurantSummary(bool refreshSettingsAppearance)
{
    // The flag allows one summary read at a time; a call made while one is out returns at once.
    if (m_summaryRefreshing || !m_selected || m_selected->id.trimmed().isEmpty())
        return []() -> QCoro::Task<> { co_return; }();
    return runSummaryRefresh(QPointer<AdminShellState>(this), refreshSettingsAppearance);
}

void AdminShellState::syncRestaurantSummaryRealtimeSubscription()
{
    const QString id = m_selected ? m_selected->id.trimmed() : QString();
    // The old channel goes first, so the shell holds at most one, and none when no restaurant is
    // selected.
    removeSummaryChannel();
    if (id.isEmpty())
        return;
    RealtimeChannel* channel = backend().channel(QStringLiteral("kobu-restaurant-summary-") + id);
    QPointer<AdminShellState> self(this);
    // For a restaurant with id 42 the filter is "id=eq.42", so updates to other restaurants do not
    // reach the handler. The event's content is ignored and the record is read again.
    channel->onChange(QStringLiteral("UPDATE"), QStringLiteral("restaurants"), QStringLiteral("id=eq.") + id,
        [self](const ChangeEvent&) {
            if (self)
                runDetached(self->refreshSelectedRestaurantSummary(true), kShellLogTag);
        });
    channel->onGap([self] {
        if (self)
            runDetached(self->refreshSelectedRestaurantSummary(true), kShellLogTag);
    });
    // Subscribing comes last, so both handlers are in place before the first event can arrive.
    channel->subscribe();
    m_summaryChannel = channel;
    // Removal must go to the backend that created the channel, even if backend() returns another
    // one by then.
    m_channelBackend = &backend();
}

void AdminShellState::removeSummaryChannel()
{
    // Both are QPointers and turn null when their object is destroyed, in which case there is
    // nothing left to remove.
    if (m_summaryChannel && m_channelBackend)
        m_channelBackend->removeChannel(m_summaryChannel);
    m_summaryChannel = nullptr;
}

QCoro::Task<> AdminShellState::signOut()
{
    if (m_signOut)
        return m_signOut();
    return []() -> QCoro::Task<> { co_return; }();
}

} // namespace kobu
