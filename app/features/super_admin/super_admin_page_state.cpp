/*
 * Holds the state behind the super admin page: it checks the signed-in user against
 * platform_admins, loads restaurants, members and bill contacts, and answers the view's questions
 * from those lists. The visible screen is not stored but worked out from the editor's mode, the
 * audit restaurant and the detail id, so navigation means setting or clearing these. Editing,
 * member changes, access resets and audit logs live in helper objects that are given this state.
 * Loads may overlap, and a sequence number decides which one may replace the lists. Changes are
 * announced through the changed signal.
 */
#include "app/features/super_admin/super_admin_page_state.h"

#include "app/features/super_admin/super_admin_access_resets.h"
#include "app/features/super_admin/super_admin_audit_logs_state.h"
#include "app/features/super_admin/super_admin_member_actions.h"
#include "app/features/super_admin/super_admin_restaurant_editor.h"
#include "app/features/super_admin/super_admin_values.h"
#include "app/shared/app/appearance.h"
#include "app/shared/app/session_actions.h"
#include "app/shared/constants/kobu_customer_links.h"
#include "app/shared/utils/detached.h"
#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"
#include "platform/clock.h"
#include "platform/url_launcher.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QUrl>

namespace kobu {

namespace {

const QString kLogTag = QStringLiteral("[Kobu Super Admin]");

// Answers every question with no and shows nothing: a state without a window.
class SilentPrompts final : public SuperAdminPrompts {
public:
    QCoro::Task<> showMessage(QString, QString) override { co_return; }
    // The refusal stops the lock and removal flows before their store call.
    QCoro::Task<bool> confirm(QString, QString) override { co_return false; }
    QCoro::Task<bool> confirmDataDeletion(SuperAdminRestaurant) override { co_return false; }
    QCoro::Task<bool> showTemporaryPassword(QString, QString) override { co_return false; }
    QCoro::Task<bool> showInvitationCode(InvitationCode, QString) override { co_return false; }
    QCoro::Task<bool> showGeneratedPasswords(QString) override { co_return false; }
    QCoro::Task<> openAddUserDialog(SuperAdminRestaurant) override { co_return; }
    QCoro::Task<std::optional<QDate>> pickDate(QDate, QDate, QDate) override { co_return std::nullopt; }
    void showToast(const QString&, bool) override { }
    void leaveApplication() override { }
};

const QString kRestaurantColumns = QStringLiteral(
    "id, name, slug, phone, address, logo_url, created_at, updated_at, is_active, auto_access_enabled, opening_time, "
    "closing_time, app_appearance");
// SuperAdminRestaurantMember::fromRow reads its values by these names, so a column it uses has to
// stay in this list.
const QString kMemberColumns = QStringLiteral("id, restaurant_id, user_id, email, role, is_active, created_at, updated_at");

// Collects the contacts by restaurant id. A failed request ends in an empty table instead of an
// exception, so the load that awaits this still goes on to the restaurants and members.
QCoro::Task<QHash<QString, SuperAdminRestaurantBrandingContact>> fetchRestaurantBrandingContacts()
{
    QHash<QString, SuperAdminRestaurantBrandingContact> contacts;
    try {
        const Rows rows = co_await backend()
                              .from(QStringLiteral("restaurant_branding"))
                              .select(QStringLiteral("restaurant_id, phone_number, business_address"))
                              .execute();
        for (const Row& row : rows) {
            const SuperAdminRestaurantBrandingContact contact = SuperAdminRestaurantBrandingContact::fromRow(row);
            // Rows without a restaurant id cannot be looked up and are dropped. If two rows name
            // the same restaurant, the later one replaces the earlier.
            if (!contact.restaurant_id.isEmpty())
                contacts.insert(contact.restaurant_id, contact);
        }
    } catch (const std::exception&) {
        // The bill contacts only pre-fill the edit form; the restaurant's own stand in.
        contacts.clear();
    }
    co_return contacts;
}

} // namespace

// A missing row refuses access, as does one marked inactive. The role is compared directly, not
// through the restaurant role table, because that table would turn "owner" into "admin" and let it
// pass.
bool superAdminIsPlatformAdmin(const std::optional<Row>& row)
{
    if (!row || !trueUnlessFalse(row->value(QStringLiteral("is_active"))))
        return false;
    const QString role = superAdminNormalizeText(row->value(QStringLiteral("role"))).toLower();
    return role == QLatin1String("super_admin") || role == QLatin1String("admin");
}

QCoro::Task<std::optional<Row>> fetchSuperAdminPlatformAdmin(QString userId)
{
    // By user id only: e-mail rows are bound to their account at sign-up,
    // and the store itself recognises platform administrators no other way.
    co_return co_await backend()
        .from(QStringLiteral("platform_admins"))
        .select(QStringLiteral("id, user_id, email, role, is_active"))
        .eq(QStringLiteral("user_id"), userId)
        .maybeSingle();
}

// The QObject base is already built when the helpers are created, so they can take this object as
// parent. Its remaining members may not be initialised yet, so a helper's constructor should do no
// more than keep the reference.
SuperAdminPageState::SuperAdminPageState(OpenRestaurant openRestaurant, QObject* parent)
    : QObject(parent)
    , m_openRestaurant(std::move(openRestaurant))
    , m_editor(new SuperAdminRestaurantEditor(*this))
    , m_memberActions(new SuperAdminMemberActions(*this))
    , m_resets(new SuperAdminAccessResets(*this))
    , m_audit(new SuperAdminAuditLogsState(*this))
{
}

SuperAdminPageState::~SuperAdminPageState() = default;

// Falls back to one shared silent instance when no prompts are set, so callers can use the
// reference without a null check.
SuperAdminPrompts& SuperAdminPageState::prompts()
{
    static SilentPrompts silent;
    return m_prompts ? *m_prompts : silent;
}

// Returns no result to the caller; the outcome is read from m_accessChecked and m_errorText.
void SuperAdminPageState::start()
{
    runDetached(checkAccessAndLoad(), kLogTag);
}

// As long as the object lives, each way out sets m_accessChecked, including a missing session, a
// refused account and an error. The view can then stop waiting and look at m_errorText.
QCoro::Task<> SuperAdminPageState::checkAccessAndLoad()
{
    QPointer<SuperAdminPageState> self(this);
    // Taken before the first request, since the minimum loading wait at the end is measured from
    // it.
    const QDateTime start = clock().nowUtc();
    m_errorText.clear();
    emit changed();
    QString failure;
    try {
        const std::optional<Session> session = backend().auth().currentSession();
        if (!session) {
            m_errorText = QStringLiteral("You are not signed in.");
            m_accessChecked = true;
            emit changed();
            co_return;
        }
        m_currentUserEmail = superAdminNormalizeEmail(session->user.email);
        const std::optional<Row> admin = co_await fetchSuperAdminPlatformAdmin(session->user.id);
        if (!self)
            co_return;
        if (!superAdminIsPlatformAdmin(admin)) {
            // The session is ended before the refusal is shown. If signing out throws, the catch
            // below reports that error instead of the refusal.
            co_await backend().auth().signOut();
            if (!self)
                co_return;
            m_errorText = QStringLiteral("This account is not assigned as a Super Admin.");
            m_accessChecked = true;
            emit changed();
            co_return;
        }
        // A failed load does not throw to this point. It leaves its text in m_errorText and
        // returns, so the page still opens, with the error showing.
        co_await loadRestaurants();
        if (!self)
            co_return;
        co_await waitForKobuMinimumLoading(start);
        if (!self)
            co_return;
        m_accessChecked = true;
        emit changed();
        co_return;
    } catch (const std::exception& error) {
        failure = cleanSupabaseErrorText(error);
    }
    if (!self)
        co_return;
    m_errorText = QStringLiteral("Could not open Super Admin: ") + failure;
    m_accessChecked = true;
    emit changed();
}

// A free function that holds the page through a QPointer, so it can find out after its requests
// that the page has gone. The caller passes a live page, as the lines before the first co_await
// use it unchecked.
QCoro::Task<> runSuperAdminLoad(QPointer<SuperAdminPageState> state, int sequence)
{
    // A counter, not a flag, because loads can overlap: with two running, the first to end brings
    // it from 2 to 1, and the page still counts as loading.
    ++state->m_loadingRestaurants;
    state->m_errorText.clear();
    emit state->changed();
    QString failure;
    try {
        const QHash<QString, SuperAdminRestaurantBrandingContact> contacts = co_await fetchRestaurantBrandingContacts();
        const Rows restaurantRows = co_await backend()
                                        .from(QStringLiteral("restaurants"))
                                        .select(kRestaurantColumns)
                                        .order(QStringLiteral("name"), true)
                                        .execute();
        const Rows memberRows = co_await backend()
                                    .from(QStringLiteral("restaurant_members"))
                                    .select(kMemberColumns)
                                    .order(QStringLiteral("created_at"), true)
                                    .execute();
        // The new lists are built in locals and handed over together, so the page keeps its old
        // content until the three requests are done and never mixes restaurants of one load with
        // members of another.
        QList<SuperAdminRestaurant> restaurants;
        for (const Row& row : restaurantRows) {
            SuperAdminRestaurant restaurant = SuperAdminRestaurant::fromRow(row);
            // A restaurant needs its id for lookups and its slug for the customer link, so a row
            // without either is skipped.
            if (!restaurant.id.isEmpty() && !restaurant.slug.isEmpty())
                restaurants.append(std::move(restaurant));
        }
        QList<SuperAdminRestaurantMember> members;
        for (const Row& row : memberRows) {
            SuperAdminRestaurantMember member = SuperAdminRestaurantMember::fromRow(row);
            // Members without an e-mail are kept here. It is membersOf and membersByRestaurant
            // that leave them out.
            if (!member.id.isEmpty() && !member.restaurant_id.isEmpty())
                members.append(std::move(member));
        }
        // One check after the last request is enough, because nothing since the first co_await has
        // touched the page.
        if (!state)
            co_return;
        // Given back before the sequence test, so an overtaken load also lowers the count.
        // Otherwise the page would stay in its loading state.
        --state->m_loadingRestaurants;
        // A load that a newer one overtook has nothing to say.
        if (sequence == state->m_loadSequence) {
            state->m_restaurants = restaurants;
            state->m_members = members;
            state->m_brandingContacts = contacts;
        }
        emit state->changed();
        co_return;
    } catch (const std::exception& error) {
        failure = cleanSupabaseErrorText(error);
    }
    if (!state)
        co_return;
    --state->m_loadingRestaurants;
    // The lists are not cleared on failure, so the last loaded restaurants and members stay
    // available.
    state->m_errorText = QStringLiteral("Could not load restaurants: ") + failure;
    emit state->changed();
    co_await state->prompts().showMessage(state->m_errorText, QStringLiteral("Restaurants failed to load"));
}

QCoro::Task<> SuperAdminPageState::loadRestaurants()
{
    // Raising the number at the call makes this the newest load. If loads 4 and 5 overlap,
    // m_loadSequence is 5, and load 4 leaves the lists alone whether it ends first or last.
    return runSuperAdminLoad(QPointer<SuperAdminPageState>(this), ++m_loadSequence);
}

// Gives back a copy, which stays valid when a reload replaces the list. An empty or unknown id
// gives no value.
std::optional<SuperAdminRestaurant> SuperAdminPageState::restaurantById(const QString& id) const
{
    if (id.isEmpty())
        return std::nullopt;
    for (const SuperAdminRestaurant& restaurant : m_restaurants) {
        if (restaurant.id == id)
            return restaurant;
    }
    return std::nullopt;
}

// The order is the precedence: an open form covers the audit logs, which cover the detail. The
// detail also needs its restaurant in the loaded list, so an id that a reload no longer finds
// shows the list.
SuperAdminPageState::View SuperAdminPageState::currentView() const
{
    if (m_editor->mode())
        return View::Form;
    if (m_audit->selectedRestaurant())
        return View::AuditLogs;
    if (selectedRestaurantDetail())
        return View::Detail;
    return View::List;
}

// Gives each screen and restaurant its own key, such as "form-edit-r1", "detail-r1" or
// "restaurant-list". The mode can be dereferenced in the form case because currentView returns
// Form only when it is set.
QString SuperAdminPageState::viewKey() const
{
    switch (currentView()) {
    case View::Form:
        return QStringLiteral("form-%1-%2").arg(superAdminFormModeName(*m_editor->mode()), m_editor->form().restaurantId);
    case View::AuditLogs:
        return QStringLiteral("audit-") + m_audit->auditRestaurantId();
    case View::Detail:
        return QStringLiteral("detail-") + m_detailRestaurantId;
    case View::List:
        break;
    }
    return QStringLiteral("restaurant-list");
}

// Tests the same three conditions that handleSystemBack negates, so the button shows exactly when
// the system's back would not leave the application.
bool SuperAdminPageState::showsBackButton() const
{
    return m_editor->mode() || !m_audit->auditRestaurantId().isEmpty() || !m_detailRestaurantId.isEmpty();
}

// Waits for both kinds of load, since the header's one refresh button serves the lists and the
// audit logs.
bool SuperAdminPageState::refreshEnabled() const
{
    return !loadingRestaurants() && !m_audit->isLoading();
}

std::optional<SuperAdminRestaurant> SuperAdminPageState::selectedRestaurantDetail() const
{
    return restaurantById(m_detailRestaurantId);
}

void SuperAdminPageState::openRestaurantDetail(const SuperAdminRestaurant& restaurant)
{
    m_viewDirection = 1;
    // An open form would win in currentView and hide the detail, so it is dropped first.
    m_editor->discard();
    m_detailRestaurantId = restaurant.id;
    m_expandedRestaurantId.clear();
    emit changed();
}

void SuperAdminPageState::closeRestaurantDetail()
{
    m_viewDirection = -1;
    m_detailRestaurantId.clear();
    // An audit restaurant left set would still count as an open layer for currentView and the back
    // button.
    m_audit->forgetRestaurant();
    emit changed();
}

// Takes off one layer at a time, in the precedence of currentView: from a form opened over a
// detail, the first call closes the form and the next one the detail.
void SuperAdminPageState::goBack()
{
    if (m_editor->mode())
        m_editor->close();
    else if (!m_audit->auditRestaurantId().isEmpty())
        m_audit->closeView();
    else
        closeRestaurantDetail();
}

void SuperAdminPageState::handleSystemBack()
{
    if (!m_editor->mode() && m_audit->auditRestaurantId().isEmpty() && m_detailRestaurantId.isEmpty())
        prompts().leaveApplication();
    else
        goBack();
}

QCoro::Task<> SuperAdminPageState::handleHeaderRefresh()
{
    if (!m_audit->auditRestaurantId().isEmpty())
        co_await m_audit->loadAuditLogs(true);
    else
        co_await loadRestaurants();
}

void SuperAdminPageState::openRestaurantAppInterface(const SuperAdminRestaurant& restaurant)
{
    // A page built without a callback does nothing here.
    if (m_openRestaurant)
        m_openRestaurant(restaurant);
}

QCoro::Task<> SuperAdminPageState::signOut()
{
    // A second press during a running sign-out is ignored.
    if (m_signingOut)
        co_return;
    QPointer<SuperAdminPageState> self(this);
    m_signingOut = true;
    emit changed();
    QString failure;
    try {
        co_await signOutKobuSession();
    } catch (const std::exception& error) {
        failure = cleanSupabaseErrorText(error);
    }
    if (!self)
        co_return;
    // A failed sign-out gives the button back and says why.
    m_signingOut = false;
    emit changed();
    if (!failure.isEmpty())
        co_await prompts().showMessage(QStringLiteral("Could not sign out: ") + failure, QStringLiteral("Logout failed"));
}

void SuperAdminPageState::setSearchText(const QString& text)
{
    m_searchText = text;
    emit changed();
}

QList<SuperAdminRestaurant> SuperAdminPageState::filteredRestaurants() const
{
    const QString query = m_searchText.trimmed().toLower();
    if (query.isEmpty())
        return m_restaurants;
    // Grouped once up front, so the member list is not scanned again for each restaurant.
    const auto byRestaurant = membersByRestaurant();
    QList<SuperAdminRestaurant> shown;
    for (const SuperAdminRestaurant& restaurant : m_restaurants) {
        bool match = restaurant.name.toLower().contains(query) || restaurant.slug.toLower().contains(query);
        // A match on name or slug leaves this loop at once, and so does the first matching e-mail.
        for (const SuperAdminRestaurantMember& member : byRestaurant.value(restaurant.id)) {
            if (match)
                break;
            match = member.email.toLower().contains(query);
        }
        if (match)
            shown.append(restaurant);
    }
    return shown;
}

void SuperAdminPageState::toggleRestaurantCard(const SuperAdminRestaurant& restaurant)
{
    // One id is stored, so opening a card closes the one open before, and choosing the open card
    // again closes it.
    m_expandedRestaurantId = m_expandedRestaurantId == restaurant.id ? QString() : restaurant.id;
    emit changed();
}

bool SuperAdminPageState::hasBillingPhone(const SuperAdminRestaurant& restaurant) const
{
    // A restaurant without a branding row gets a default contact from QHash::value, whose empty
    // number counts as no billing phone. Blanks alone count as none too.
    return !m_brandingContacts.value(restaurant.id).phone_number.trimmed().isEmpty();
}

bool SuperAdminPageState::hasBillingAddress(const SuperAdminRestaurant& restaurant) const
{
    return !m_brandingContacts.value(restaurant.id).business_address.trimmed().isEmpty();
}

// Phone and address fall back separately. A branding row with a phone but a blank address gives
// the bill's phone together with the restaurant's own address.
QString SuperAdminPageState::restaurantBillingPhone(const SuperAdminRestaurant& restaurant) const
{
    return hasBillingPhone(restaurant) ? m_brandingContacts.value(restaurant.id).phone_number.trimmed()
                                       : restaurant.phone.trimmed();
}

QString SuperAdminPageState::restaurantBillingAddress(const SuperAdminRestaurant& restaurant) const
{
    return hasBillingAddress(restaurant) ? m_brandingContacts.value(restaurant.id).business_address.trimmed()
                                         : restaurant.address.trimmed();
}

void SuperAdminPageState::copyCustomerLink(const SuperAdminRestaurant& restaurant)
{
    const QString url = buildKobuCustomerOrderUrl(restaurant.slug);
    // The order link is meant for customers, so it goes through the ordinary clipboard and not
    // through copySecretToClipboard as an invitation code does.
    QGuiApplication::clipboard()->setText(url);
    prompts().showToast(QStringLiteral("Copied ") + url, false);
}

void SuperAdminPageState::openCustomerLink(const SuperAdminRestaurant& restaurant)
{
    urlLauncher().openUrl(QUrl(buildKobuCustomerOrderUrl(restaurant.slug)));
}

// Applies the same e-mail filter as membersOf, so search and member lists agree on who belongs to
// a restaurant. Within a group the loaded order is kept.
QHash<QString, QList<SuperAdminRestaurantMember>> SuperAdminPageState::membersByRestaurant() const
{
    QHash<QString, QList<SuperAdminRestaurantMember>> grouped;
    for (const SuperAdminRestaurantMember& member : m_members) {
        if (!member.email.isEmpty())
            grouped[member.restaurant_id].append(member);
    }
    return grouped;
}

QList<SuperAdminRestaurantMember> SuperAdminPageState::membersOf(const QString& restaurantId) const
{
    QList<SuperAdminRestaurantMember> listed;
    for (const SuperAdminRestaurantMember& member : m_members) {
        if (member.restaurant_id == restaurantId && !member.email.isEmpty())
            listed.append(member);
    }
    return listed;
}

// Both sides are folded, so asking for "owner" counts admins. Leaving out the member about to be
// locked gives the number that would remain: with m1 and m2 as active admins, leaving out m1 gives
// 1. Locked members and those without an e-mail are not counted.
int SuperAdminPageState::activeMemberCountForRole(const QString& restaurantId, const QString& role,
                                                  const QString& leaveOutMemberId) const
{
    const QString wanted = superAdminNormalizeRestaurantRole(role);
    int count = 0;
    for (const SuperAdminRestaurantMember& member : membersOf(restaurantId)) {
        if (member.id != leaveOutMemberId && member.is_active && superAdminNormalizeRestaurantRole(member.role) == wanted)
            ++count;
    }
    return count;
}

// Two passes, so an active admin wins even when an active waiter comes earlier in the list.
// Without one, the first active member is taken, and with no active member there is no value.
std::optional<SuperAdminRestaurantMember> SuperAdminPageState::primaryMember(const QString& restaurantId) const
{
    const QList<SuperAdminRestaurantMember> listed = membersOf(restaurantId);
    for (const SuperAdminRestaurantMember& member : listed) {
        if (member.is_active && member.role == QLatin1String("admin"))
            return member;
    }
    for (const SuperAdminRestaurantMember& member : listed) {
        if (member.is_active)
            return member;
    }
    return std::nullopt;
}

void SuperAdminPageState::toggleUsersCard(const QString& restaurantId)
{
    // QSet-style removal reports whether the id was there, so one call both closes an open card
    // and tells when to open it. Unlike the restaurant cards, several can be open together.
    if (!m_expandedUsersCardIds.remove(restaurantId))
        m_expandedUsersCardIds.insert(restaurantId);
    emit changed();
}

// There is one key for the whole page: a new one replaces the last, and an empty one means that
// nothing is busy.
void SuperAdminPageState::setBusyKey(const QString& key)
{
    m_busyKey = key;
    emit changed();
}

} // namespace kobu
