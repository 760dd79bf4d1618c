/*
 * Checks that the console's text stays readable when the application theme changes while it is
 * open. One test builds the page under a starting theme, opens four views in turn through the page
 * state, flips the theme under each and measures the contrast of the drawn labels. The other opens
 * the audit date dialog with the dark theme already on and measures its day grid. Both work
 * through the one theme notifier that the whole process shares, so each sets it before opening the
 * console and puts it back to System at the end.
 */
#include "app/features/super_admin/super_admin_audit_logs_state.h"
#include "app/features/super_admin/super_admin_restaurant_editor.h"
#include "app/features/super_admin/ui/super_admin_date_dialog.h"
#include "app/shared/theme/theme_mode.h"
#include "tests/app/features/super_admin/console_fixture.h"
#include "tests/support/contrast.h"
#include "tests/support/test_support.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace kobu::test {
namespace {

// The console keeps its own light look whatever the application's theme:
// every text stays readable after switching either way.
using ConsoleThemeTest = ConsoleFixture;

TEST_F(ConsoleThemeTest, EveryViewReadsWellInTheFixedLightLook)
{
    const QString restaurant = createRestaurant(QStringLiteral("Spice Garden"), QStringLiteral("spice-garden"));
    addMember(restaurant, createUser(QStringLiteral("owner@spice.test")), QStringLiteral("admin"));
    addMember(restaurant, createUser(QStringLiteral("cook@spice.test")), QStringLiteral("cook"), false);
    seedOne(QStringLiteral("audit_logs"), {{"restaurant_id", restaurant}, {"action", "order.completed"}, {"summary", "ORD-1 completed."},
                                           {"actor_email", "owner@spice.test"}, {"created_at", clock->nowUtc().addSecs(-60).toString(Qt::ISODateWithMs)}});
    // The name only labels failures. Each entry drives the page state directly, so a view is
    // reached without depending on any button.
    struct View {
        const char* name;
        std::function<void(SuperAdminPageState&, const SuperAdminRestaurant&)> open;
    };
    const View views[] = {
        {"list", [](SuperAdminPageState& state, const SuperAdminRestaurant& shown) { state.toggleRestaurantCard(shown); }},
        {"detail",
         [](SuperAdminPageState& state, const SuperAdminRestaurant& shown) {
             state.openRestaurantDetail(shown);
             state.toggleUsersCard(shown.id);
         }},
        {"form", [](SuperAdminPageState& state, const SuperAdminRestaurant& shown) { state.editor().openEdit(shown); }},
        {"audit", [](SuperAdminPageState& state, const SuperAdminRestaurant& shown) { await(state.audit().openView(shown)); }},
    };
    // Both directions are needed: a colour picked up when the page is built and one picked up on
    // the change would fail in different rounds.
    for (const auto& [from, to] : {std::pair{ThemeMode::Light, ThemeMode::Dark}, std::pair{ThemeMode::Dark, ThemeMode::Light}}) {
        koBuThemeModeNotifier().setValue(from);
        openConsole(1024);
        const SuperAdminRestaurant shown = *loadedRestaurant(QStringLiteral("spice-garden"));
        for (const View& view : views) {
            SCOPED_TRACE(std::string(view.name) + (from == ThemeMode::Light ? " light to dark" : " dark to light"));
            // The round before left the notifier at the other theme, so the start is set again
            // before the view opens.
            koBuThemeModeNotifier().setValue(from);
            view.open(state(), shown);
            settle();
            // Runs the event loop for 520 ms of real time, so the view is measured after any
            // shorter timed change has finished.
            QTest::qWait(520);
            koBuThemeModeNotifier().setValue(to);
            processEvents();
            const QStringList low = belowContrast(drawnLabels(page.get()), 4.5);
            EXPECT_TRUE(low.isEmpty()) << low.join(QLatin1Char('\n')).toStdString();
            // All four views share one page, so the editor is closed and the navigation unwound
            // before the next one opens.
            state().editor().close();
            state().goBack();
            state().goBack();
            processEvents();
        }
        // The page goes before the next direction starts, so that it is built anew under the other
        // starting theme.
        page.reset();
    }
    koBuThemeModeNotifier().setValue(ThemeMode::System);
}

TEST_F(ConsoleThemeTest, TheDateDialogKeepsTheLightLookInTheDarkAppearance)
{
    createRestaurant(QStringLiteral("Spice Garden"), QStringLiteral("spice-garden"));
    koBuThemeModeNotifier().setValue(ThemeMode::Dark);
    openConsole();
    test::await(state().audit().openView(*loadedRestaurant(QStringLiteral("spice-garden"))));
    processEvents();
    click(page->findChild<QPushButton*>(QStringLiteral("auditDate:From")));
    auto* dialog = qobject_cast<SuperAdminDateDialog*>(awaitDialog(QStringLiteral("Select date")));
    ASSERT_NE(dialog, nullptr);
    const DrawnText days = drawnBox(dialog, dialog->calendar()->findChild<QTableView*>(), QStringLiteral("days"));
    // The ratio alone is not enough: white text on black would pass it easily. Lightness runs from
    // 0 to 255, so above 200 the background itself must be light.
    EXPECT_GT(days.background.lightness(), 200) << days.background.name().toStdString();
    EXPECT_GE(days.ratio, 4.5) << days.foreground.name().toStdString() << " on " << days.background.name().toStdString();
    pressInDialog(QStringLiteral("Select date"), QStringLiteral("Cancel"));
    koBuThemeModeNotifier().setValue(ThemeMode::System);
}

} // namespace
} // namespace kobu::test
