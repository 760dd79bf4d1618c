/*
 * Follows an administrator from the console into a restaurant's workspace and back, through the
 * real AuthGate. The fixture signs the administrator in and shows the gate; consoleReady waits for
 * the console to finish loading, and openWorkspace clicks through to the restaurant's control
 * scope. The tests then look at the access the workspace was given and at the bubble, which can be
 * dragged but returns to the console when tapped. Pages are looked up again through the gate after
 * each step, because the gate replaces them.
 */
#include "app/features/admin_shell/admin_shell_state.h"
#include "app/features/admin_shell/ui/admin_shell.h"
#include "app/features/auth/ui/auth_gate.h"
#include "app/features/auth/ui/restaurant_access_gate.h"
#include "app/features/super_admin/ui/super_admin_restaurant_control_scope.h"
#include "tests/app/features/super_admin/console_fixture.h"
#include "tests/support/test_support.h"

#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

namespace kobu::test {
namespace {

// A restaurant's workspace opened from the console, under the bubble that
// leads back.
class ConsoleWorkspaceTest : public ConsoleFixture {
protected:
    void SetUp() override
    {
        // The base fixture comes first, since the rows and the sign-in below need it. The
        // administrator acts before the gate is built, so the gate starts with that user.
        ConsoleFixture::SetUp();
        restaurant = createRestaurant(QStringLiteral("Spice Garden"), QStringLiteral("spice-garden"));
        // The administrator's own membership elsewhere plays no part.
        addMember(createRestaurant(QStringLiteral("Own Place"), QStringLiteral("own-place")), adminId, QStringLiteral("cook"));
        actAs(adminId);
        gate = std::make_unique<AuthGate>();
        gate->resize(1000, 700);
        gate->show();
    }
    void TearDown() override
    {
        // The gate and its pages go while the base fixture they work on still stands.
        gate.reset();
        ConsoleFixture::TearDown();
    }

    // The page sits two levels down, gate then access gate. Null means either level currently
    // shows something else, so the tests also use this to ask which page is up.
    template <typename T>
    T* gatePage() const
    {
        auto* access = qobject_cast<RestaurantAccessGate*>(gate->page());
        return access ? qobject_cast<T*>(access->page()) : nullptr;
    }
    SuperAdminPage* consoleReady()
    {
        if (!waitUntil([this] { return gatePage<SuperAdminPage>() != nullptr; }))
            return nullptr;
        // The clock moves only once the console exists, so the step falls within the time its
        // loading screen is up.
        clock->advance(3000);
        if (!waitUntil([this] { return !gatePage<SuperAdminPage>()->showsLoadingScreen(); }))
            return nullptr;
        return gatePage<SuperAdminPage>();
    }
    SuperAdminRestaurantControlScope* openWorkspace()
    {
        SuperAdminPage* console = consoleReady();
        // Expectations with an early return stand in for ASSERT, which GoogleTest allows only in
        // functions returning void.
        EXPECT_NE(console, nullptr);
        if (!console)
            return nullptr;
        QPushButton* open = nullptr;
        // Several widgets can carry this card name; the button is taken from one that is visible
        // within the console.
        for (QWidget* card : console->findChildren<QWidget*>(QStringLiteral("restaurantCard:spice-garden"))) {
            if (card->isVisibleTo(console))
                open = visibleButton(QStringLiteral("Open Kobu App Interface"), card);
        }
        click(open);
        SuperAdminRestaurantControlScope* scope = nullptr;
        // The lambda stores what it finds, so the page that ended the wait is the one returned.
        EXPECT_TRUE(waitUntil([&] { return (scope = gatePage<SuperAdminRestaurantControlScope>()) != nullptr; }));
        return scope;
    }
    // Presses the bubble, moves the pointer by each step in turn, releases.
    static void drag(QWidget* bubble, const QList<QPoint>& steps)
    {
        // The path is kept in global coordinates because the bubble moves under the pointer. Each
        // event maps its point back to the bubble's position at that moment; fixed local points
        // would miscount every step after the first.
        const QPoint start = bubble->mapToGlobal(QPoint(29, 29));
        const auto send = [bubble](QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
            QMouseEvent event(type, QPointF(bubble->mapFromGlobal(global)), QPointF(global), Qt::LeftButton, buttons, Qt::NoModifier);
            QCoreApplication::sendEvent(bubble, &event);
        };
        send(QEvent::MouseButtonPress, start, Qt::LeftButton);
        QPoint at = start;
        for (const QPoint& step : steps) {
            at += step;
            send(QEvent::MouseMove, at, Qt::LeftButton);
        }
        // On release the button is no longer held, so the set of held buttons is empty.
        send(QEvent::MouseButtonRelease, at, Qt::NoButton);
        processEvents();
    }

    std::unique_ptr<AuthGate> gate;
    QString restaurant;
};

TEST_F(ConsoleWorkspaceTest, TheWorkspaceIsTheOpenedRestaurantsAsItsOwnerAdmin)
{
    SuperAdminRestaurantControlScope* scope = openWorkspace();
    ASSERT_NE(scope, nullptr);
    ASSERT_NE(workspaceShell(scope), nullptr);
    const UserAccess& access = workspaceShell(scope)->state().inputAccess();
    EXPECT_TRUE(access.isPlatformAdmin);
    // Exactly one restaurant: the administrator's cook membership in Own Place must not appear in
    // the opened workspace.
    ASSERT_EQ(access.restaurants.size(), 1);
    EXPECT_EQ(access.restaurants.at(0).id, restaurant);
    EXPECT_EQ(access.roleForRestaurantId(restaurant), QStringLiteral("admin"));
    EXPECT_EQ(workspaceShell(scope)->state().profileLabel(), QStringLiteral("Owner/Admin Profile"));
    EXPECT_EQ(scope->bubble()->pos(), QPoint(18, 110));

    // The system's back returns to a fresh console.
    QTest::keyClick(scope, Qt::Key_Back);
    ASSERT_NE(consoleReady(), nullptr);
}

TEST_F(ConsoleWorkspaceTest, TheBubbleIsDraggedWithinTheWindowAndOnlyATapReturns)
{
    SuperAdminRestaurantControlScope* scope = openWorkspace();
    ASSERT_NE(scope, nullptr);
    const QPoint farEnd(scope->width() - 72, scope->height() - 80);
    // The cases run on one bubble, each starting where the last ended. The third therefore moves
    // from the far corner and, staying clear of the edges, lands exactly 100 left and 50 up of it.
    const std::pair<QList<QPoint>, QPoint> cases[] = {
        {{QPoint(-40, 0), QPoint(-400, -400)}, QPoint(8, 8)}, // stops at the top-left edges
        {{QPoint(3000, 3000)}, farEnd},                       // and at the bottom-right ones
        {{QPoint(-100, -50)}, farEnd - QPoint(100, 50)},
    };
    for (const auto& [steps, expected] : cases) {
        drag(scope->bubble(), steps);
        // The same scope must still be shown, both to prove that the drag was not taken for a tap
        // and because the next round uses it.
        ASSERT_EQ(gatePage<SuperAdminRestaurantControlScope>(), scope) << "a drag returned to the console";
        EXPECT_EQ(scope->bubble()->pos(), expected);
    }

    // A tap (a tremor of the hand included) returns; the next restaurant opened starts at the first place again.
    drag(scope->bubble(), {QPoint(2, 1)});
    ASSERT_NE(consoleReady(), nullptr);
    scope = openWorkspace();
    ASSERT_NE(scope, nullptr);
    EXPECT_EQ(scope->bubble()->pos(), QPoint(18, 110));
}

} // namespace
} // namespace kobu::test
