/*
 * Moves the audit log view from one restaurant to another while the first one's logs are still
 * loading, and checks whose logs are left on screen. The SwitchingAction gives
 * runSwitchingAtEachWait its steps: start brings the view to a known state, act opens the first
 * restaurant, switchTab opens the second, and check compares the shown id and summaries with the
 * restaurant expected. The lambdas work on the same state and capture locals by reference, so the
 * run has to finish inside the test.
 */
#include "app/features/super_admin/super_admin_audit_logs_state.h"
#include "app/shared/utils/detached.h"
#include "tests/app/features/super_admin/console_fixture.h"
#include "tests/support/slowed_store.h"
#include "tests/support/test_support.h"

namespace kobu::test {
namespace {

class ConsoleRestaurantSwitchTest : public ConsoleFixture {};

// A restaurant's audit logs still loading when the administrator opens
// another restaurant's: only the one opened last is shown.
TEST_F(ConsoleRestaurantSwitchTest, AuditLogsLoadingWhenAnotherRestaurantIsOpenedShowOnlyThatOnes)
{
    for (const auto& [name, slug] : {std::pair("Spice Garden", "spice-garden"), std::pair("Second Kitchen", "second-kitchen")}) {
        const QString id = createRestaurant(QLatin1String(name), QLatin1String(slug));
        // Each restaurant gets a single log with its own name in the summary, so a log shown under
        // the wrong restaurant is recognised by its text.
        seedOne(QStringLiteral("audit_logs"), {{"restaurant_id", id},
                                               {"action", "order.completed"},
                                               {"summary", QStringLiteral("An order of %1 completed.").arg(QLatin1String(name))},
                                               {"created_at", clock->nowUtc().addSecs(-60).toString(Qt::ISODateWithMs)},
                                               {"actor_email", "manager@kobu.test"},
                                               {"actor_role", "manager"}});
    }
    openConsole();
    const SuperAdminRestaurant first = *loadedRestaurant(QStringLiteral("spice-garden"));
    const SuperAdminRestaurant second = *loadedRestaurant(QStringLiteral("second-kitchen"));
    SwitchingAction action;
    action.start = [&] {
        // Opening and closing the second restaurant's view leaves the same starting point for each
        // run, whatever the run before had loaded.
        state().audit().closeView();
        state().audit().forgetRestaurant();
        // A fresh view: the first restaurant's logs are not loaded yet.
        await(state().audit().openView(second));
        state().audit().closeView();
    };
    action.act = [&] { return state().audit().openView(first); };
    action.switchTab = [&] {
        state().audit().closeView();
        // The second's view opens as its button would; its load starts once
        // the first's ends.
        runDetached(state().audit().openView(second), QStringLiteral("[test]"));
    };
    action.check = [&](bool switched) {
        // The second load was started without being awaited, so the logs are compared only once
        // loading has ended.
        ASSERT_TRUE(waitUntil([&] { return !state().audit().isLoading(); }));
        // A run without the switch must end on the first restaurant, which shows that the first
        // load does deliver its logs when left alone.
        const SuperAdminRestaurant& shown = switched ? second : first;
        EXPECT_EQ(state().audit().auditRestaurantId(), shown.id);
        QStringList summaries;
        for (const SuperAdminAuditLogSummary& log : state().audit().logs())
            summaries << log.summary;
        // Comparing the whole list catches a log of the other restaurant added beside the right
        // one, as well as one shown in its place.
        EXPECT_EQ(summaries, QStringList{QStringLiteral("An order of %1 completed.").arg(shown.name)});
    };
    EXPECT_GT(runSwitchingAtEachWait(store(), action), 0);
}

} // namespace
} // namespace kobu::test
