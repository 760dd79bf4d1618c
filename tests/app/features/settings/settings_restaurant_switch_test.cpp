/*
 * Hands two tables of cases to runCase, one for tools that save settings and one for tools that
 * produce a document. An entry pairs a setup step with an action that returns its task without
 * awaiting it, so the restaurant can change while the work is still under way. Setup steps fill in
 * the tool's fields or write to the store; the action then starts the work from what they left.
 * Both tests share the fixture's two restaurants, restaurantId and secondId.
 */
#include "app/features/settings/admin_passcode_work.h"
#include "app/features/settings/appearance_work.h"
#include "app/features/audit_log/audit_log_work.h"
#include "app/features/settings/branding_work.h"
#include "app/features/settings/clear_order_data_work.h"
#include "app/features/settings/menu_pdf_export.h"
#include "app/features/settings/opening_hours_work.h"
#include "app/features/settings/order_charge_work.h"
#include "app/features/settings/restaurant_access_work.h"
#include "app/features/settings/restaurant_users_work.h"
#include "app/features/audit_log/sales_report_work.h"
#include "platform/clock.h"
#include "tests/support/settings_switch_fixture.h"
#include "tests/support/test_support.h"

namespace kobu::test {
namespace {

class SettingsRestaurantSwitchTest : public SettingsSwitchFixture {
protected:
    // Looks the tool up in state on each call, so a case does not hold a reference taken while the
    // table was being built. The result is dereferenced unchecked: state must exist and own a Tool
    // by then.
    template <typename Tool>
    Tool& tool()
    {
        return *state->tool<Tool>();
    }
};

TEST_F(SettingsRestaurantSwitchTest, NoSettingsToolActsOnTheRestaurantShownAfterIt)
{
    int cook = 0;
    // The lambdas run when they are called, not while the table is built. They capture locals by
    // reference, so cook has to outlive the loop at the end.
    const Case cases[] = {
        {"admin passcode",
         [&] {
             // Back to the default each run, so the current one is known.
             await(service(QStringLiteral("restaurant_branding"))
                       .eq(QStringLiteral("restaurant_id"), restaurantId)
                       .update({{QStringLiteral("cancel_override_passcode"), QVariant()}}));
             // A run that saves the new passcode would make the one typed here wrong for the next
             // run, which is why the stored value is cleared first.
             tool<SettingsAdminPasscodeWork>().setCurrentPasscode(QStringLiteral("7316"));
             tool<SettingsAdminPasscodeWork>().setNewPasscode(QStringLiteral("4821"));
             tool<SettingsAdminPasscodeWork>().setConfirmPasscode(QStringLiteral("4821"));
         },
         [&] { return tool<SettingsAdminPasscodeWork>().saveCancelOverridePasscode(); }, QStringLiteral("settings.branding.updated")},
        {"restaurant access", [] {}, [&] { return tool<SettingsRestaurantAccessWork>().toggleRestaurantAccess(); },
         QStringLiteral("settings.restaurant_access.updated")},
        {"opening hours",
         [&] {
             tool<SettingsOpeningHoursWork>().setOpeningTime(QStringLiteral("10:30"));
             tool<SettingsOpeningHoursWork>().setClosingTime(QStringLiteral("22:30"));
         },
         [&] { return tool<SettingsOpeningHoursWork>().saveOpeningHours(); }, QStringLiteral("settings.opening_hours.updated")},
        {"users",
         [&] {
             // The user has to exist before the address goes into the field of the cook role,
             // which the action then saves.
             const QString email = QStringLiteral("cook%1@example.com").arg(++cook);
             createUser(email);
             tool<SettingsRestaurantUsersWork>().setEmailField(QStringLiteral("cook"), email);
         },
         [&] { return tool<SettingsRestaurantUsersWork>().saveRestaurantUserEmail(QStringLiteral("cook")); },
         QStringLiteral("users.role.assigned")},
        {"appearance",
         [&] {
             // Saving dark must be a real change on each run, so the store goes back to system and
             // the tab loads that value before the action starts.
             await(service(QStringLiteral("restaurants"))
                       .eq(QStringLiteral("id"), restaurantId)
                       .update({{QStringLiteral("app_appearance"), QStringLiteral("system")}}));
             await(state->loadSettings());
         },
         [&] { return tool<SettingsAppearanceWork>().saveAppAppearance(QStringLiteral("dark")); },
         QStringLiteral("settings.app_appearance.updated")},
        {"order charges", [&] { tool<SettingsOrderChargeWork>().setPackagingText(QStringLiteral("15")); },
         [&] { return tool<SettingsOrderChargeWork>().saveOrderChargeSettings(); }, QStringLiteral("settings.preassigned_charges.updated")},
        {"branding", [&] { state->values().brandingFields.heroTagline = QStringLiteral("Fresh every day"); },
         [&] { return [](SettingsBrandingWork& branding) -> QCoro::Task<> { co_await branding.saveBranding(); }(tool<SettingsBrandingWork>()); },
         QStringLiteral("settings.branding.updated")},
        {"clear order data",
         [&] {
             // The action below, like the one for branding, takes its tool as a parameter of the
             // coroutine lambda instead of capturing it. Captures live in the temporary lambda,
             // which is gone once the task suspends; parameters are kept in the coroutine frame.
             tool<SettingsClearOrderDataWork>().setStartDate(QStringLiteral("2026-01-01"));
             tool<SettingsClearOrderDataWork>().setEndDate(QStringLiteral("2026-01-31"));
             tool<SettingsClearOrderDataWork>().setPasscode(QStringLiteral("7316"));
         },
         [&] { return [](SettingsClearOrderDataWork& work) -> QCoro::Task<> { co_await work.clearOrderData(); }(tool<SettingsClearOrderDataWork>()); },
         {}},
    };
    for (const Case& c : cases)
        runCase(c);
}

TEST_F(SettingsRestaurantSwitchTest, NoReportIsReadOrNamedForTheRestaurantShownAfterIt)
{
    // Without a time spec this is 14:30 local time, so the local day is 10 February in any time
    // zone and the sales report below ends today.
    useManualClock().setNowUtc(QDateTime(QDate(2026, 2, 10), QTime(14, 30)).toUTC());
    for (const QString& restaurant : {restaurantId, secondId}) {
        // Both restaurants get the same order, so a report on either one would have something to
        // show. 10:00 UTC on 9 February lies between 1 and 10 February in local time everywhere.
        seedOne(QStringLiteral("orders"), {{QStringLiteral("restaurant_id"), restaurant},
                                           {QStringLiteral("order_number"), 1},
                                           {QStringLiteral("order_type"), QStringLiteral("dine_in")},
                                           {QStringLiteral("status"), QStringLiteral("served")},
                                           {QStringLiteral("order_completed"), true},
                                           {QStringLiteral("grand_total"), 120.0},
                                           {QStringLiteral("created_at"), QStringLiteral("2026-02-09T10:00:00.000Z")}});
    }
    // Comes after the loop, so the order of the second restaurant is already stored.
    noteSecondRows();
    const Case cases[] = {
        {"sales report",
         [&] {
             tool<SettingsSalesReportWork>().setStartDate(QStringLiteral("2026-02-01"));
             tool<SettingsSalesReportWork>().setEndDate(QStringLiteral("2026-02-10"));
         },
         [&] { return tool<SettingsSalesReportWork>().generatePdfReport(); }, QStringLiteral("settings.custom_report_pdf_generated"), true},
        {"audit log PDF", [] {}, [&] { return tool<SettingsAuditLogWork>().shareAuditAccessLogsPdf(QStringLiteral("orders")); }, {}, true},
        {"menu PDF", [] {}, [&] { return tool<SettingsMenuExportWork>().exportMenuPdf(); }, QStringLiteral("settings.menu_pdf_generated"), true},
    };
    for (const Case& c : cases)
        runCase(c);
}

} // namespace
} // namespace kobu::test
