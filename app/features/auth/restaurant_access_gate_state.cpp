/*
 * Works out what the signed-in user may open and turns it into the page the gate shows. A load
 * runs as a detached coroutine: startLoad() numbers it, runAccessLoad() awaits the access and then
 * the invitation count, and the outcome is stored in one go before changed() is emitted. page()
 * derives the page from the stage and the access, so no page is stored that could go stale. The
 * coroutines hold the gate through a QPointer and test it after waiting, since the gate may be
 * destroyed meanwhile.
 */
#include "app/features/auth/restaurant_access_gate_state.h"

#include "app/shared/app/appearance.h"
#include "app/shared/app/session_actions.h"
#include "app/shared/utils/detached.h"
#include "app/shared/utils/restaurant_queries.h"
#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"
#include "platform/clock.h"

namespace kobu {

QCoro::Task<UserAccess> loadUserAccess(QPointer<RestaurantAccessGateState> gate)
{
    // Taken before the first read, so the time the reads take counts towards the minimum splash
    // instead of adding to it.
    const QDateTime start = clock().nowUtc();
    const std::optional<Session> session = backend().auth().currentSession();
    if (!session)
        co_return UserAccess{};
    const QString email = session->user.email.trimmed().toLower();
    const QString userId = session->user.id;

    auto adminRead = fetchPlatformAdmin(userId, email);
    const std::optional<Row> adminRow = co_await std::move(adminRead);
    if (adminRow && isPlatformAdmin(*adminRow)) {
        // Reported while the restaurants are still being read, so splashTitle() and
        // splashMessage() can change during the load. A flag already set emits nothing.
        if (gate && !gate->m_platformAdminFound) {
            gate->m_platformAdminFound = true;
            emit gate->changed();
        }
        // An administrator's access carries no roles: rolesByRestaurantId stays empty on this
        // path, and the minimum wait is skipped.
        UserAccess access;
        access.isPlatformAdmin = true;
        access.restaurants = co_await fetchAllRestaurants();
        applyKobuSettingsAppearance(QStringLiteral("system"));
        co_return access;
    }

    auto rolesRead = fetchRestaurantRolesForUser(userId, email);
    const RestaurantRoleList roles = co_await std::move(rolesRead);
    if (roles.isEmpty()) {
        applyKobuSettingsAppearance(QStringLiteral("system"));
        auto minimumWait = waitForKobuMinimumLoading(start);
        co_await std::move(minimumWait);
        co_return UserAccess{};
    }
    UserAccess access;
    QStringList ids;
    for (const auto& [restaurantId, role] : roles) {
        ids.append(restaurantId);
        access.rolesByRestaurantId.insert(restaurantId, role);
    }
    auto restaurantsRead = fetchRestaurantsByIds(ids);
    access.restaurants = co_await std::move(restaurantsRead);
    // The first restaurant read decides the appearance. Roles can exist while the restaurant read
    // returns nothing, and first() needs a non-empty list, hence the "system" branch.
    const QString appearance = access.restaurants.isEmpty() ? QStringLiteral("system")
                                                            : access.restaurants.first().app_appearance;
    applyKobuSettingsAppearance(appearance);
    auto caching = cacheKobuAppearanceForUser(appearance, email, userId);
    co_await std::move(caching);
    auto minimumWait = waitForKobuMinimumLoading(start);
    co_await std::move(minimumWait);
    co_return access;
}

// How many invitations wait for the signed-in address; none when the store
// cannot say.
QCoro::Task<int> waitingInvitationCount()
{
    if (!backend().auth().currentSession())
        co_return 0;
    // A failed count becomes zero here, so it cannot turn an access that was read successfully
    // into a failed load.
    try {
        auto asking = backend().rpc(QStringLiteral("kobu_waiting_invitations"));
        const QVariant answer = co_await std::move(asking);
        co_return int(intValue(answer));
    } catch (const std::exception&) {
        co_return 0;
    }
}

QCoro::Task<> runAccessLoad(QPointer<RestaurantAccessGateState> gate, int sequence)
{
    UserAccess access;
    QString failure;
    bool failed = false;
    int waiting = 0;
    try {
        auto loading = loadUserAccess(gate);
        access = co_await std::move(loading);
        auto counting = waitingInvitationCount();
        waiting = co_await std::move(counting);
    } catch (const std::exception& error) {
        failed = true;
        failure = cleanSupabaseErrorText(error);
    }
    // A replaced load still ran its course (appearance included) but is not shown.
    if (!gate || gate->m_sequence != sequence)
        co_return;
    gate->m_stage = failed ? RestaurantAccessGateState::Stage::Failed : RestaurantAccessGateState::Stage::Done;
    // When loadUserAccess() throws, the local access is still the default one, so a failed reload
    // replaces the earlier access with an empty one.
    gate->m_access = access;
    gate->m_failure = failure;
    gate->m_waitingInvitations = waiting;
    gate->m_invitationPromptDue = waiting > 0;
    ++gate->m_generation;
    emit gate->changed();
}

RestaurantAccessGateState::RestaurantAccessGateState(QObject* parent)
    : QObject(parent)
{
    startLoad();
}

void RestaurantAccessGateState::startLoad()
{
    m_stage = Stage::Loading;
    // The newest number wins. If load 1 is still reading when reload() starts load 2, m_sequence
    // is 2, and load 1 later finds 1 != 2 and leaves without storing anything.
    const int sequence = ++m_sequence;
    runDetached(runAccessLoad(QPointer<RestaurantAccessGateState>(this), sequence),
        QStringLiteral("[Kobu Access]"));
}

RestaurantAccessGateState::Page RestaurantAccessGateState::page() const
{
    switch (m_stage) {
    case Stage::Loading:
        return Page::Splash;
    case Stage::Failed:
        return Page::Failed;
    case Stage::Done:
        break;
    }
    // Tested before the restaurant list, so an administrator of a platform without restaurants
    // still gets the console and not the no-access page.
    if (m_access.isPlatformAdmin)
        return m_openedRestaurant ? Page::ConsoleRestaurant : Page::Console;
    return m_access.restaurants.isEmpty() ? Page::NoAccess : Page::Workspace;
}

QString RestaurantAccessGateState::splashTitle() const
{
    return m_platformAdminFound ? QStringLiteral("Kobu Super Admin") : QStringLiteral("Kobu Admin");
}

QString RestaurantAccessGateState::splashMessage() const
{
    return m_platformAdminFound ? QStringLiteral("Opening Super Admin.")
                                : QStringLiteral("Opening your restaurant workspace.");
}

RestaurantSummary RestaurantAccessGateState::summaryFromSuperAdminRestaurant(const SuperAdminRestaurant& restaurant)
{
    RestaurantSummary summary;
    summary.id = restaurant.id;
    summary.name = restaurant.name;
    summary.slug = restaurant.slug;
    summary.is_active = restaurant.is_active;
    summary.app_appearance = restaurant.app_appearance;
    return summary;
}

// Taking the prompt clears it whatever the answer, so it is given at most once per load. During a
// reload the answer is false, and the new load sets the flag afresh from its own count.
bool RestaurantAccessGateState::takeInvitationPrompt()
{
    const bool due = m_invitationPromptDue && m_stage == Stage::Done;
    m_invitationPromptDue = false;
    return due;
}

QCoro::Task<QString> RestaurantAccessGateState::acceptInvitation(QString code)
{
    QPointer<RestaurantAccessGateState> self(this);
    if (code.trimmed().isEmpty())
        co_return QStringLiteral("Enter the invitation code.");
    try {
        QVariantMap params;
        params.insert(QStringLiteral("p_code"), code.trimmed());
        auto accepting = backend().rpc(QStringLiteral("kobu_accept_invitation"), params);
        co_await std::move(accepting);
    } catch (const std::exception& error) {
        co_return cleanSupabaseErrorText(error);
    }
    // The invitation is bound by now even if the gate is gone, so the empty success answer is
    // returned either way.
    if (self)
        self->reload();
    co_return QString();
}

void RestaurantAccessGateState::openSuperAdminRestaurantControl(const SuperAdminRestaurant& restaurant)
{
    m_openedRestaurant = summaryFromSuperAdminRestaurant(restaurant);
    // A position that is already stored is kept; the default fills in only when there is none.
    if (!m_bubblePosition)
        m_bubblePosition = kDefaultBubblePosition;
    emit changed();
}

void RestaurantAccessGateState::returnToSuperAdminPanel()
{
    applyKobuSettingsAppearance(QStringLiteral("system"));
    m_openedRestaurant.reset();
    m_bubblePosition.reset();
    emit changed();
}

// Stored without emitting changed(), so a move does not make the connected views sync again.
void RestaurantAccessGateState::moveBubble(QPoint position)
{
    m_bubblePosition = position;
}

void RestaurantAccessGateState::reload()
{
    // Cleared so that the splash returns to the general wording until the new load finds an
    // administrator again. The old access stays in place meanwhile, but page() shows the splash
    // because the stage is Loading.
    m_platformAdminFound = false;
    m_openedRestaurant.reset();
    startLoad();
    emit changed();
}

QCoro::Task<> RestaurantAccessGateState::signOut()
{
    return signOutKobuSession();
}

} // namespace kobu
