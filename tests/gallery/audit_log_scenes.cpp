/*
 * Takes the gallery pictures of the audit pages, from their home page to the entry list, a search
 * without matches and the access share page. SetUp fixes the clock and seeds five log entries
 * before a tab exists; a scene then signs in with a role, moves through the views and shoots each
 * stop. The manager scene keeps one tab throughout, so each step starts from the view and search
 * the step before left behind.
 */
#include "app/features/audit_log/audit_log_work.h"
#include "app/features/settings/settings_tab_state.h"
#include "app/features/audit_log/ui/audit_log_pages.h"
#include "app/features/settings/ui/settings_tab.h"
#include "platform/clock.h"
#include "tests/support/settings_page_fixture.h"
#include "tests/gallery/gallery_camera.h"
#include "tests/support/test_support.h"

namespace kobu::gallery {
namespace {

// The audit pages of a restaurant whose staff worked a morning.
class AuditLogScenes : public test::SettingsPageFixture {
protected:
    void SetUp() override
    {
        SettingsPageFixture::SetUp();
        // Local 14:30, later than the last seeded entry at 12:30, so none of them lies in the
        // future. The fixed clock also keeps the day the same on each run.
        useManualClock().setNowUtc(QDateTime(QDate(2026, 12, 15), QTime(14, 30)).toUTC());
        seedOne(QStringLiteral("restaurant_branding"), {{"restaurant_id", restaurantId}, {"restaurant_name", "Lotus by the Lake"}});
        // Takes local times and stores them as UTC text with milliseconds, so the clock and the
        // entries agree in whatever time zone the test runs.
        const auto at = [](int hour, int minute) {
            return QDateTime(QDate(2026, 12, 15), QTime(hour, minute)).toUTC().toString(Qt::ISODateWithMs);
        };
        const auto row = [this](const char* action, const char* role, const char* label, const char* type, QVariantMap fresh,
                                QVariantMap old, const QString& time) {
            return Row {{"restaurant_id", restaurantId}, {"action", action}, {"actor_role", role}, {"entity_label", label},
                        {"entity_type", type}, {"new_data", fresh}, {"old_data", old},
                        {"metadata", QVariantMap {{"source", "user_action"}}}, {"created_at", time}};
        };
        // Each entry has its own action and its own keys in the new and old data. The payment
        // entry is split, 120 by UPI and 250 in cash, and has no old data, like the wastage one.
        seed(QStringLiteral("audit_logs"),
             {row("order.status.accepted", "waiter", "Order #41", "order", {{"status", "Accepted"}}, {{"status", "Pending"}}, at(9, 5)),
              row("order.payment_method_set", "manager", "Order #41", "order",
                  {{"payment_method", "split"}, {"upi_amount", 120}, {"cash_amount", 250}}, {}, at(9, 40)),
              row("menu.item.gst_changed", "admin", "Paneer Tikka", "menu_item",
                  {{"name", "Paneer Tikka"}, {"sac_code", "996331"}, {"gst_percent", 18}}, {{"sac_code", ""}, {"gst_percent", 5}},
                  at(10, 15)),
              row("stock.movement.wastage", "cook", "Tomato", "inventory_item",
                  {{"inventory_item_name", "Tomato"}, {"base_quantity_abs", 1.5}, {"base_unit", "kg"},
                   {"reason", "Crate dropped during delivery"}},
                  {}, at(11, 0)),
              row("settings.opening_hours.updated", "admin", "Opening and Closing Hours", "restaurant",
                  {{"opening_time", "10:00"}}, {{"opening_time", "09:00"}}, at(12, 30))});
    }
};

TEST_F(AuditLogScenes, AuditPages)
{
    showTab(QStringLiteral("manager"));
    SettingsAuditLogWork* work = tab->state()->tool<SettingsAuditLogWork>();
    tab->state()->openView(QStringLiteral("auditLogs"));
    test::processEvents();
    shoot(tab.get(), QStringLiteral("audit/home"), {.height = 700});

    work->openAuditLogEntriesView();
    // Opening the view does not mean its entries are there; the cards looked up below exist after
    // a load.
    ASSERT_TRUE(waitUntil([work] { return work->loadCount() > 0; }));
    test::processEvents();
    // One card is opened to show its details. If no card has this title, the picture is still
    // taken with them all closed.
    for (AuditLogEntryCard* card : tab->findChildren<AuditLogEntryCard*>()) {
        if (card->title() == QStringLiteral("Recorded Wastage"))
            card->setOpen(true);
    }
    // The condition is never true, so this is a plain wait of 400 ms in which the opened card can
    // unfold.
    waitUntil([] { return false; }, 400);
    shoot(tab.get(), QStringLiteral("audit/logs"), {.height = 1900});

    work->setSearch(QStringLiteral("no such entry"));
    test::processEvents();
    shoot(tab.get(), QStringLiteral("audit/logs-no-match"), {.height = 900});
    // The search is emptied again so that it does not stay set for the steps that follow.
    work->setSearch(QString());

    // Goes back out of the entry list before the next view is opened.
    tab->state()->handleShellBackButton();
    test::processEvents();
    work->openAuditAccessShareLogsView();
    work->pickAccessShareDate(true, QDate(2026, 12, 1));
    test::processEvents();
    shoot(tab.get(), QStringLiteral("audit/access-share"), {.height = 1300});
}

TEST_F(AuditLogScenes, AuditPagesForAWaiter)
{
    showTab(QStringLiteral("waiter"));
    // The view is opened by its name, without the work object the manager scene goes through, and
    // no load is waited for.
    tab->state()->openView(QStringLiteral("auditLogEntries"));
    test::processEvents();
    shoot(tab.get(), QStringLiteral("audit/logs-unavailable"), {.height = 600});
}

} // namespace
} // namespace kobu::gallery
