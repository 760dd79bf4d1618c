/*
 * Pins down the console's pure value helpers: slugs, file names, labels, dates, roles, audit rows
 * and CSV cells. No page or store is involved; each test feeds literal text or row maps to the
 * helpers and compares the exact result. The tables pair an input with its expected output, and
 * the failing input is printed with the message. Only the date test touches shared state, the
 * process's time zone, which it restores before going on.
 */
#include "app/features/super_admin/super_admin_audit_csv.h"
#include "app/features/super_admin/super_admin_audit_log.h"
#include "app/features/super_admin/super_admin_member.h"
#include "app/features/super_admin/super_admin_values.h"
#include "app/shared/models/super_admin_restaurant.h"
#include "app/shared/utils/csv_writer.h"

#include <gtest/gtest.h>

#include <ctime>

namespace kobu::test {
namespace {

// The apostrophe in "Joe's" vanishes without leaving a gap, while " & " as a whole becomes one
// hyphen, giving "joes-diner-bar". Hyphens at either end are dropped, and text with no usable
// character gives an empty slug.
TEST(ConsoleValues, SlugsAndFileNames)
{
    const std::pair<const char*, const char*> slugs[] = {
        {"Joe's Diner & Bar", "joes-diner-bar"}, {"Cafe--One!", "cafe-one"}, {"  ?!  ", ""},
        {"नमस्ते", ""}, {"Spice \"Garden\"", "spice-garden"}, {"-Lotus- Kitchen-", "lotus-kitchen"},
    };
    for (const auto& [typed, slug] : slugs) {
        EXPECT_EQ(superAdminNormalizeSlug(QString::fromUtf8(typed)), QLatin1String(slug)) << typed;
        // The same table serves the validity check: an expected slug that is not empty must be
        // valid, and the empty one must not be. Every normalized result is thus proved acceptable
        // to the validator.
        EXPECT_EQ(superAdminIsValidSlug(QLatin1String(slug)), *slug != 0) << typed;
    }
    EXPECT_FALSE(superAdminIsValidSlug(QStringLiteral("Spice")));
    EXPECT_FALSE(superAdminIsValidSlug(QStringLiteral("a--b")));
    // File segments follow similar rules but may not end up empty: where a slug would be "", the
    // segment falls back to "kobu". Underscores count as separators, so "A__B" gives "a-b".
    const std::pair<const char*, const char*> segments[] = {
        {"Spice Garden!", "spice-garden"}, {"--x--", "x"}, {"नमस्ते", "kobu"}, {"", "kobu"}, {"A__B", "a-b"},
    };
    for (const auto& [text, segment] : segments)
        EXPECT_EQ(superAdminSafeFileSegment(QString::fromUtf8(text)), QLatin1String(segment)) << text;
    // With no slug set the name supplies the file's first part; once the slug is set below, it
    // wins over the name.
    SuperAdminRestaurant restaurant;
    restaurant.name = QStringLiteral("Spice Garden");
    EXPECT_EQ(superAdminAuditCsvFileName(restaurant, QDate(2026, 3, 5), QDate(2026, 3, 5)),
              QStringLiteral("spice-garden-audit-logs-20260305-20260305.csv"));
    restaurant.slug = QStringLiteral("spice");
    EXPECT_EQ(superAdminAuditCsvFileName(restaurant, QDate(2026, 1, 9), QDate(2026, 1, 15)), QStringLiteral("spice-audit-logs-20260109-20260115.csv"));
}

TEST(ConsoleValues, LabelsDatesAndWidths)
{
    EXPECT_EQ(superAdminStatusLabel(QStringLiteral("super_admin")), QStringLiteral("Super Admin"));
    EXPECT_EQ(superAdminStatusLabel(QStringLiteral(" MANAGER ")), QStringLiteral("Manager"));
    EXPECT_EQ(superAdminStatusLabel(QStringLiteral("success__count")), QStringLiteral("Success Count"));
    EXPECT_EQ(superAdminStatusLabel(QStringLiteral("  ")), QStringLiteral("Not set"));
    // The same instant falls on different local days: 20:00 UTC is 01:30 on 6 March in Kolkata,
    // five and a half hours ahead. tzset makes the C library read the changed variable again.
    const QByteArray previousZone = qgetenv("TZ");
    for (const auto& [zone, shown] : {std::pair{"Asia/Kolkata", "06 Mar 2026"}, std::pair{"UTC", "05 Mar 2026"}}) {
        qputenv("TZ", zone);
        tzset();
        EXPECT_EQ(superAdminFormatDate(QStringLiteral("2026-03-05T20:00:00Z")), QLatin1String(shown)) << zone;
    }
    // A null array means the variable was not set at all, which differs from set but empty, so it
    // is removed rather than written back.
    previousZone.isNull() ? qunsetenv("TZ") : qputenv("TZ", previousZone);
    tzset();
    EXPECT_EQ(superAdminFormatDate(QStringLiteral("not a date")), QStringLiteral("not a date"));
    EXPECT_EQ(superAdminFormatDate(QString()), QStringLiteral("Not set"));
    // The twelve-hour clock has no hour 0: five past midnight reads 12:05 AM and noon reads 12:00
    // PM, while 13:07 loses twelve hours and any leading zero.
    const QDate day(2026, 3, 5);
    EXPECT_EQ(superAdminAuditDateLabel(QDateTime(day, QTime(0, 5))), QStringLiteral("05/03/2026 • 12:05 AM"));
    EXPECT_EQ(superAdminAuditDateLabel(QDateTime(day, QTime(12, 0))), QStringLiteral("05/03/2026 • 12:00 PM"));
    EXPECT_EQ(superAdminAuditDateLabel(QDateTime(day, QTime(13, 7))), QStringLiteral("05/03/2026 • 1:07 PM"));
    EXPECT_EQ(superAdminAuditDateLabel(std::nullopt), QStringLiteral("Unknown time"));
    EXPECT_EQ(superAdminDateInputFromDate(QDate(987, 1, 2)), QStringLiteral("0987-01-02"));
    // Values on both sides of each breakpoint: 519 has no maximum, 520 to 819 share 560, and 820
    // moves up to 720.
    EXPECT_EQ(superAdminResponsiveMaxWidth(519), std::nullopt);
    EXPECT_EQ(superAdminResponsiveMaxWidth(520), 560);
    EXPECT_EQ(superAdminResponsiveMaxWidth(819), 560);
    EXPECT_EQ(superAdminResponsiveMaxWidth(820), 720);
}

// Known aliases map to the stored role names whatever their case or outer spaces. Anything else,
// null included, gives an empty role instead of a default one, so a misspelt role such as
// "head-chef" cannot pass as a real one.
TEST(ConsoleValues, RolesNeverPromoteAnUnknownRole)
{
    const std::pair<QVariant, const char*> roles[] = {
        {QStringLiteral("Owner"), "admin"},  {QStringLiteral("OWNER"), "admin"}, {QStringLiteral("kitchen"), "cook"},
        {QStringLiteral("Server"), "waiter"}, {QStringLiteral("staff"), "waiter"}, {QStringLiteral(" Manager "), "manager"},
        {QStringLiteral("head-chef"), ""},   {QString(), ""},                   {QVariant(), ""},
    };
    for (const auto& [stored, role] : roles)
        EXPECT_EQ(superAdminNormalizeRestaurantRole(stored), QLatin1String(role)) << stored.toString().toStdString();
    EXPECT_EQ(superAdminRoleLabel(QStringLiteral("owner")), QStringLiteral("Owner/Admin"));
    EXPECT_EQ(superAdminRoleLabel(QStringLiteral("chef")), QStringLiteral("Cook"));
    EXPECT_EQ(superAdminRoleLabel(QStringLiteral("head chef")), QStringLiteral("Unknown role"));

    const SuperAdminRestaurantMember member = SuperAdminRestaurantMember::fromRow(
        {{"id", " m1 "}, {"restaurant_id", "r1"}, {"email", " Cook@Spice.TEST "}, {"role", "Kitchen"}, {"is_active", QStringLiteral("true")}});
    EXPECT_EQ(member.email, QStringLiteral("cook@spice.test"));
    EXPECT_EQ(member.role, QStringLiteral("cook"));
    EXPECT_FALSE(member.is_active); // only the boolean true is active
    EXPECT_FALSE(member.isSignedUp());

    // A blank name falls back to the slug. Text is not taken as a boolean here either, but the
    // outcome is the reverse of the member's: the text "false" leaves the restaurant active.
    const SuperAdminRestaurant nameless = SuperAdminRestaurant::fromRow({{"id", "r"}, {"name", "  "}, {"slug", "lotus"}, {"is_active", "false"}});
    EXPECT_EQ(nameless.name, QStringLiteral("lotus"));
    EXPECT_TRUE(nameless.is_active);
    EXPECT_EQ(nameless.app_appearance, QStringLiteral("system"));
}

TEST(ConsoleValues, AuditRowsReadAsTheConsoleShowsThem)
{
    // With a blank summary the message inside the details is used, its double space reduced to
    // one. The item_id field is left out of the shown details, and without an email the actor is
    // named by role.
    const SuperAdminAuditLogSummary fromMessage = SuperAdminAuditLogSummary::fromRow(
        {{"id", "a1"}, {"action", "inventory.movement.added"}, {"summary", "  "}, {"actor_role", "Platform-Admin"},
         {"details", QStringLiteral("{\"message\": \"Rice  bought\", \"item_id\": \"x\"}")}});
    EXPECT_EQ(fromMessage.summary, QStringLiteral("Rice bought"));
    EXPECT_EQ(fromMessage.detailsText, QStringLiteral("Message: Rice bought"));
    EXPECT_EQ(fromMessage.actor_role, QStringLiteral("Super Admin"));
    EXPECT_EQ(fromMessage.actorText, QStringLiteral("Super Admin"));
    EXPECT_EQ(fromMessage.actionGroup(), QStringLiteral("stock"));
    EXPECT_FALSE(fromMessage.created_at.has_value());

    // QVariantMap keeps its keys sorted, so the failed count comes before the success count. A
    // count of 0 is still shown, "source" is left out, and the role comes from the metadata
    // because the row has no actor_role.
    const SuperAdminAuditLogSummary counts = SuperAdminAuditLogSummary::fromRow(
        {{"id", "a2"}, {"action", ""}, {"details", QVariantMap{{"success_count", 3}, {"failed_count", 0}, {"source", "x"}}},
         {"metadata", QVariantMap{{"client_actor_role", "head chef"}}}, {"created_at", "2026-03-05T10:00:00.000Z"}});
    EXPECT_EQ(counts.action, QStringLiteral("action.recorded"));
    EXPECT_EQ(counts.summary, QStringLiteral("Failed Count: 0 • Success Count: 3"));
    EXPECT_EQ(counts.actor_role, QStringLiteral("Head chef"));
    EXPECT_TRUE(counts.created_at.has_value());
    // Stored JSON text is walked in its own order: with more than six fields
    // the first six are shown, not the first six by name.
    const SuperAdminAuditLogSummary ordered = SuperAdminAuditLogSummary::fromRow(
        {{"id", "a3"}, {"action", "super_admin.user.password_reset_all"}, {"summary", ""},
         {"details", QStringLiteral("{\"success_count\":3,\"failed_count\":0,\"zone\":\"hall\",\"note\":\"a, \\\"b\\\"\","
                                    "\"list\":[{\"x\":1}],\"mode\":\"all\",\"by\":\"root\",\"area\":\"north\"}")}});
    EXPECT_EQ(ordered.summary, QStringLiteral("Success Count: 3 • Failed Count: 0"));
    // Eight fields are stored. The array "list" is skipped, the next six make the text in stored
    // order, and "area" is the seventh and drops out; sorted by name it would have come first.
    EXPECT_EQ(ordered.detailsText,
              QStringLiteral("Success Count: 3 • Failed Count: 0 • Zone: hall • Note: a, \"b\" • Mode: all • By: root"));
    // The limit counts only the kept text: 90 characters are cut to 80 and the three dots come on
    // top, 83 in all. Raw JSON is not shown as text.
    EXPECT_EQ(superAdminCleanAuditText(QString(90, QLatin1Char('x')), 80), QString(80, QLatin1Char('x')) + QStringLiteral("..."));
    EXPECT_EQ(superAdminCleanAuditText(QStringLiteral("{\"a\":1}")), QString());

    // Rows where a simple word search would go wrong: a settings action that mentions a report
    // stays in settings, and super_admin wins over the entity type. "position.changed" lands in
    // pos, so the match is on leading letters and not on a whole segment.
    const std::tuple<const char*, const char*, const char*> groups[] = {
        {"pos.order.created", "", "orders"},         {"settings.custom_report_pdf_generated", "", "settings"},
        {"super_admin.user.locked", "restaurant_member", "super_admin"}, {"position.changed", "", "pos"},
        {"restaurant.user.assigned", "", "users"},   {"analytics.report_pdf_generated", "", "reports"},
        {"something.else", "general", "other"},
    };
    for (const auto& [action, entity, group] : groups)
        EXPECT_EQ(superAdminAuditActionGroup(QLatin1String(action), QLatin1String(entity)), QLatin1String(group)) << action;
    EXPECT_EQ(superAdminAuditActionLabel(QStringLiteral("super_admin.user.locked")), QStringLiteral("Super Admin User Locked"));
    // This action has its own wording instead of the word-by-word label above, and is found
    // despite capitals and a trailing space.
    EXPECT_EQ(superAdminAuditActionLabel(QStringLiteral("SUPER_ADMIN.USER.ASSIGNED ")), QStringLiteral("User Assigned by Super Admin"));
    EXPECT_EQ(superAdminAuditActionLabel(QString()), QStringLiteral("Not set"));
    const SuperAdminAuditLogSummary passcode = SuperAdminAuditLogSummary::fromRow(
        {{"id", "a3"}, {"action", "super_admin.restaurant.admin_passcode_reset"}, {"summary", "Admin passcode reset to the default."}});
    EXPECT_TRUE(passcode.searchText.contains(QStringLiteral("passcode reset")));
}

// Two steps make a cell: csvFormulaSafe puts an apostrophe before text a spreadsheet could run,
// then csvField quotes what needs quoting. =HYPERLINK("x") first becomes '=HYPERLINK("x"), then is
// wrapped in quotes with its inner ones doubled. A plain number such as -12.5 keeps its leading
// minus unmarked, so it stays a number.
TEST(ConsoleValues, CsvCellsCannotRunFormulas)
{
    const std::pair<const char*, const char*> cells[] = {
        {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""}, {"+91 98450", "'+91 98450"}, {"-12.5", "-12.5"},
        {"@cmd", "'@cmd"}, {"\tcmd", "'\tcmd"}, {"\r=cmd", "\"'\r=cmd\""}, {"a, b", "\"a, b\""},
        {" padded", "\" padded\""}, {"plain", "plain"}, {"", ""},
    };
    for (const auto& [text, written] : cells)
        EXPECT_EQ(csvField(csvFormulaSafe(QLatin1String(text))), QLatin1String(written)) << text;
    // Rows are separated by CRLF, with none after the last row.
    EXPECT_EQ(csvDocument({{"a", "b"}, {"1", "2"}}), QByteArray("a,b\r\n1,2"));
}

} // namespace
} // namespace kobu::test
