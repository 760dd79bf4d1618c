/*
 * Pictures the super admin console for the gallery: its list, detail, forms, audit logs, dialogs,
 * toasts, busy buttons and a restaurant's workspace. Most scenes seed the platform, open the
 * console, bring it into a state through its state object and let animations end before shooting.
 * Scenes that need an unusual start build the page or the workspace themselves. Dialog scenes
 * start the question as a detached task, then picture and reject the dialog, because the task
 * cannot finish before it is answered.
 */
#include "app/features/super_admin/super_admin_audit_logs_state.h"
#include "app/features/super_admin/super_admin_member_actions.h"
#include "app/features/super_admin/super_admin_restaurant_editor.h"
#include "app/features/super_admin/ui/super_admin_restaurant_control_scope.h"
#include "app/features/super_admin/ui/super_admin_restaurant_form_view.h"
#include "app/shared/widgets/top_activity_snack.h"
#include "app/shared/utils/detached.h"
#include "tests/app/features/super_admin/console_fixture.h"
#include "tests/gallery/gallery_camera.h"
#include "tests/support/test_support.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace kobu::gallery {
namespace {

// Turns a task with an answer into one without, so that a question whose answer no scene needs can
// go to runDetached. The task is taken by value and so lives in this coroutine's frame until it
// has been awaited.
QCoro::Task<> answered(QCoro::Task<bool> question)
{
    co_await std::move(question);
}

// The console with a few restaurants, their members in every state and a
// day of audit entries from both tables.
class SuperAdminScenes : public test::ConsoleFixture {
protected:
    // Fills the platform before the console is opened. Spice Garden gets the members, the audit
    // entries and a phone number; the other two restaurants only fill the list, one of them with a
    // very long name.
    void seedPlatform()
    {
        spice = createRestaurant(QStringLiteral("Spice Garden"), QStringLiteral("spice-garden"));
        createRestaurant(QStringLiteral("Blue Door Cafe"), QStringLiteral("blue-door-cafe"));
        createRestaurant(QStringLiteral("Lotus Kitchen and Bar on the Long Old Harbour Road"), QStringLiteral("lotus-kitchen"));
        const QString owner = createUser(QStringLiteral("owner@spicegarden.in"));
        addMember(spice, owner, QStringLiteral("admin"));
        addMember(spice, createUser(QStringLiteral("manager@spicegarden.in")), QStringLiteral("manager"));
        addMember(spice, createUser(QStringLiteral("cook@spicegarden.in")), QStringLiteral("cook"), false);
        // Unlike the three members above, the waiter is a bare row with an email and no user
        // created for it.
        seedOne(QStringLiteral("restaurant_members"),
                {{"restaurant_id", spice}, {"email", "waiter@spicegarden.in"}, {"role", "waiter"}, {"is_active", true}});
        // The entries are dated from the fixture's clock, not from real time, and lie 10 minutes,
        // one hour and two hours back.
        const QDateTime now = clock->nowUtc();
        seedOne(QStringLiteral("audit_logs"),
                {{"restaurant_id", spice}, {"action", "order.completed"}, {"actor_email", "manager@spicegarden.in"},
                 {"actor_role", "manager"}, {"entity_type", "order"}, {"entity_label", "ORD-12"},
                 {"summary", "Order ORD-12 was completed and paid by UPI."}, {"created_at", now.addSecs(-3600).toString(Qt::ISODateWithMs)}});
        seedOne(QStringLiteral("audit_logs"),
                {{"restaurant_id", spice}, {"action", "menu.price.changed"}, {"actor_email", "owner@spicegarden.in"},
                 {"actor_role", "admin"}, {"entity_type", "menu_item"}, {"entity_label", "Masala Dosa"},
                 {"summary", "Price of Masala Dosa changed from INR 90 to INR 110."},
                 {"details", QVariantMap{{"old_price", 90}, {"new_price", 110}}}, {"created_at", now.addSecs(-7200).toString(Qt::ISODateWithMs)}});
        seedOne(QStringLiteral("platform_audit_logs"),
                {{"restaurant_id", spice}, {"action", "super_admin.user.assigned"}, {"actor_email", "root@kobu.test"},
                 {"actor_role", "super_admin"}, {"entity_type", "restaurant_member"}, {"entity_label", "cook@spicegarden.in"},
                 {"summary", "Super Admin assigned Cook access to cook@spicegarden.in."},
                 {"details", QVariantMap{{"email", "cook@spicegarden.in"}, {"role", "cook"}}},
                 {"metadata", QVariantMap{{"client_source", "super_admin_app"}}}, {"created_at", now.addSecs(-600).toString(Qt::ISODateWithMs)}});
        seedOne(QStringLiteral("restaurant_branding"), {{"restaurant_id", spice}, {"phone_number", "+91 98450 12345"}});
    }
    // Looks among the loaded restaurants by slug, so the list must have been loaded first. A slug
    // that is not found gives an empty restaurant instead of a failure.
    SuperAdminRestaurant restaurantNamed(const QString& slug) { return loadedRestaurant(slug).value_or(SuperAdminRestaurant{}); }
    // Waits in real time with the event loop running. It does not move the fixture's clock, so
    // scenes that depend on that clock advance it separately, before calling this.
    void letAnimationsEnd()
    {
        QTest::qWait(520);
        test::processEvents();
    }
    // Waits for the dialog with this title, pictures it and closes it as cancelled. The task that
    // asked can then run to its end before the next dialog opens. A failed assertion here leaves
    // only this helper; the calling scene goes on.
    void shootDialogOf(const QString& title, const QString& name)
    {
        QDialog* dialog = awaitDialog(title);
        ASSERT_NE(dialog, nullptr) << title.toStdString();
        shoot(dialog, name, {.atBothWidths = false});
        dialog->reject();
        test::processEvents();
    }

    QString spice;
};

TEST_F(SuperAdminScenes, LoadingListAndCard)
{
    seedPlatform();
    actAs(adminId);
    // Built by hand instead of through openConsole, so that the page can be pictured while it is
    // still loading. That picture has to come before the clock is advanced.
    page = std::make_unique<SuperAdminPage>([](const SuperAdminRestaurant&) {});
    page->resize(1440, 900);
    page->show();
    settle();
    QTest::qWait(300);
    shoot(page.get(), QStringLiteral("super_admin/loading"));
    // Only now does the clock move on, and settle lets the waiting work finish, so the list can be
    // shown and the restaurant looked up.
    clock->advance(3000);
    settle();
    letAnimationsEnd();
    shoot(page.get(), QStringLiteral("super_admin/list"));
    state().toggleRestaurantCard(restaurantNamed(QStringLiteral("spice-garden")));
    letAnimationsEnd();
    shoot(page.get(), QStringLiteral("super_admin/list-expanded"), {.height = 1100});
}

TEST_F(SuperAdminScenes, DetailAndForms)
{
    seedPlatform();
    openConsole();
    const SuperAdminRestaurant restaurant = restaurantNamed(QStringLiteral("spice-garden"));
    state().openRestaurantDetail(restaurant);
    state().toggleUsersCard(restaurant.id);
    letAnimationsEnd();
    shoot(page.get(), QStringLiteral("super_admin/detail"), {.height = 1500});
    state().editor().openEdit(restaurant);
    letAnimationsEnd();
    shoot(page.get(), QStringLiteral("super_admin/form-edit"), {.height = 1100});
    // The edit form and the detail are closed first, so the create form opens from the list as it
    // would for a new restaurant.
    state().editor().close();
    state().closeRestaurantDetail();
    state().editor().openCreate();
    letAnimationsEnd();
    auto* form = qobject_cast<SuperAdminRestaurantFormView*>(page->currentView());
    ASSERT_NE(form, nullptr);
    // Typed key by key, so the form handles each edit as it does for a user. The name holds an
    // apostrophe, spaces and an ampersand.
    QTest::keyClicks(form->nameField(), QStringLiteral("Joe's Diner & Bar"));
    letAnimationsEnd();
    shoot(page.get(), QStringLiteral("super_admin/form-create"), {.height = 1100});
}

TEST_F(SuperAdminScenes, AuditLogs)
{
    seedPlatform();
    openConsole();
    const SuperAdminRestaurant restaurant = restaurantNamed(QStringLiteral("spice-garden"));
    // Opening the view is a task; awaiting it means the entries are there before the picture and
    // before one of them is picked below.
    test::await(state().audit().openView(restaurant));
    settle();
    letAnimationsEnd();
    shoot(page.get(), QStringLiteral("super_admin/audit"), {.height = 1200});
    // Expands the second entry in the loaded order. With fewer than two entries, value() would
    // give a default one with no matching id.
    state().audit().toggleLog(state().audit().logs().value(1).id);
    letAnimationsEnd();
    shoot(page.get(), QStringLiteral("super_admin/audit-expanded"), {.height = 1200});
    auto* from = page->findChild<QPushButton*>(QStringLiteral("auditDate:From"));
    ASSERT_NE(from, nullptr);
    // The click returns while the date dialog is open, which lets the next line find it by its
    // title.
    from->click();
    shootDialogOf(QStringLiteral("Select date"), QStringLiteral("super_admin/dialog-date"));
}

TEST_F(SuperAdminScenes, Dialogs)
{
    seedPlatform();
    openConsole();
    const SuperAdminRestaurant restaurant = restaurantNamed(QStringLiteral("spice-garden"));
    // Not awaited: the task waits for the dialog, and the dialog is rejected only in
    // shootDialogOf, so awaiting it here would never return. The same holds for each question
    // below.
    runDetached(state().memberActions().openAddRestaurantUserDialog(restaurant), QStringLiteral("[gallery]"));
    shootDialogOf(QStringLiteral("Add User"), QStringLiteral("super_admin/dialog-add-user"));
    runDetached(state().editor().deleteRestaurantData(restaurant), QStringLiteral("[gallery]"));
    shootDialogOf(QStringLiteral("Delete restaurant data"), QStringLiteral("super_admin/dialog-delete"));
    runDetached(answered(state().prompts().showTemporaryPassword(QStringLiteral("cook@spicegarden.in"), QStringLiteral("k7PqR2mXw9Ta"))),
                QStringLiteral("[gallery]"));
    shootDialogOf(QStringLiteral("Temporary Password"), QStringLiteral("super_admin/dialog-temporary-password"));
    // The code's end date is seven days after the fixture's clock, in the same text form as the
    // seeded times.
    runDetached(answered(state().prompts().showInvitationCode(
                    InvitationCode{QStringLiteral("waiter@spicegarden.in"), QStringLiteral("K7QM-9XPD-3FHT"),
                                   clock->nowUtc().addDays(7).toString(Qt::ISODateWithMs)},
                    QStringLiteral("Waiter added for waiter@spicegarden.in."))),
                QStringLiteral("[gallery]"));
    shootDialogOf(QStringLiteral("Invitation Code"), QStringLiteral("super_admin/dialog-invitation-code"));
    runDetached(answered(state().prompts().showGeneratedPasswords(QStringLiteral("Manager • manager@spicegarden.in • k7PqR2mXw9Ta\n\nFailed:\n"
                                                                        "waiter@spicegarden.in: User has not signed up yet."))),
                QStringLiteral("[gallery]"));
    shootDialogOf(QStringLiteral("Generated Temporary Passwords"), QStringLiteral("super_admin/dialog-generated-passwords"));
    // The second argument becomes the dialog's title, and the same text is used to find it below.
    runDetached(answered(state().prompts().confirm(QStringLiteral("Reset the protected admin passcode for Spice Garden back to 7316?"),
                                          QStringLiteral("Reset admin passcode"))),
                QStringLiteral("[gallery]"));
    shootDialogOf(QStringLiteral("Reset admin passcode"), QStringLiteral("super_admin/dialog-confirm"));
}

TEST_F(SuperAdminScenes, NoticesAndToasts)
{
    seedPlatform();
    openConsole();
    auto* search = page->findChild<QLineEdit*>(QStringLiteral("restaurantSearch"));
    ASSERT_NE(search, nullptr);
    // Matches none of the seeded restaurants, so the picture shows the empty list together with a
    // plain toast.
    QTest::keyClicks(search, QStringLiteral("no such place"));
    state().prompts().showToast(QStringLiteral("Copied http://127.0.0.1:8080/r/spice-garden"), false);
    letAnimationsEnd();
    shoot(page.get(), QStringLiteral("super_admin/list-empty-toast"));
    // Clearing the search brings the restaurants back, so the error toast is pictured over a full
    // list. Its long text also shows how a toast wraps.
    search->clear();
    state().prompts().showToast(QStringLiteral("Could not load audit logs: the store could not be reached. Check that the program's "
                                               "database file is where it was and try again; nothing was changed."),
                                true);
    letAnimationsEnd();
    shoot(page.get(), QStringLiteral("super_admin/list-error-toast"));
    // The snack is hidden at the end so that it does not stay up after the scene.
    hideKobuTopActivitySnack();
}

TEST_F(SuperAdminScenes, BusyButtons)
{
    seedPlatform();
    openConsole();
    const SuperAdminRestaurant restaurant = restaurantNamed(QStringLiteral("spice-garden"));
    // A busy key joins the restaurant's id and the action, so only that restaurant's passcode
    // button is shown as busy.
    state().setBusyKey(restaurant.id + QStringLiteral(":admin_passcode"));
    letAnimationsEnd();
    shoot(page.get(), QStringLiteral("super_admin/list-busy-passcode"));
    state().openRestaurantDetail(restaurant);
    state().toggleUsersCard(restaurant.id);
    const SuperAdminRestaurantMember manager = state().membersOf(restaurant.id).value(1);
    // For a member the key also ends in the member's id, which limits the busy look to one row. It
    // replaces the passcode key set above.
    state().setBusyKey(restaurant.id + QStringLiteral(":member-active:") + manager.id);
    letAnimationsEnd();
    shoot(page.get(), QStringLiteral("super_admin/detail-busy-lock"), {.height = 1500});
    state().setBusyKey(QString());
}

TEST_F(SuperAdminScenes, NotAPlatformAdministrator)
{
    // The user is created but given no platform role, and no restaurants are seeded. The page is
    // built by hand, since this visitor is to be refused.
    actAs(createUser(QStringLiteral("cook@spicegarden.in")));
    page = std::make_unique<SuperAdminPage>([](const SuperAdminRestaurant&) {});
    page->resize(1440, 900);
    page->show();
    settle();
    letAnimationsEnd();
    shoot(page.get(), QStringLiteral("super_admin/refused"));
}

TEST_F(SuperAdminScenes, RestaurantWorkspaceWithTheReturnBubble)
{
    seedPlatform();
    actAs(adminId);
    // Filled in by hand with the id, name and slug that seedPlatform stored, as the scope is
    // opened without going through the console.
    RestaurantSummary restaurant;
    restaurant.id = spice;
    restaurant.name = QStringLiteral("Spice Garden");
    restaurant.slug = QStringLiteral("spice-garden");
    ConsoleRestaurantHooks hooks;
    hooks.bubblePosition = QPoint(18, 110);
    // Signing out has to be a task; this one ends at once and does nothing, which is enough for a
    // picture.
    hooks.signOut = []() -> QCoro::Task<> { co_return; };
    // Builds the ordinary admin shell inside the scope. The shell is given its parent, which owns
    // and deletes it as Qt does with child widgets.
    const WorkspaceBuilder shell = [](const UserAccess& access, SignOutAction signOut, QWidget* parent) -> QWidget* {
        return new AdminShell(access, std::move(signOut), parent);
    };
    // Lives on the stack and is declared after the values it is built from, so it is destroyed
    // before them.
    SuperAdminRestaurantControlScope scope(restaurant, hooks, shell);
    scope.resize(1440, 900);
    scope.show();
    settle();
    clock->advance(3000);
    settle();
    letAnimationsEnd();
    shoot(&scope, QStringLiteral("super_admin/workspace-bubble"));
}

TEST_F(SuperAdminScenes, PullToRefreshOnTheListAndTheDetail)
{
    seedPlatform();
    openConsole();
    letAnimationsEnd();
    shootPulled(page.get(), page->currentView(), QStringLiteral("super_admin/pull-list"));
    state().openRestaurantDetail(restaurantNamed(QStringLiteral("spice-garden")));
    letAnimationsEnd();
    // The current view is asked for again, because opening the detail has replaced the list that
    // was pulled before.
    shootPulled(page.get(), page->currentView(), QStringLiteral("super_admin/pull-detail"));
}

} // namespace
} // namespace kobu::gallery
