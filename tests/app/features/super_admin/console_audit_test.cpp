/*
 * Tests the console's audit log view, which joins a restaurant's audit_logs with the
 * platform_audit_logs written by the console. The tests seed rows in either table, open the view
 * through the console as a user would, and read back the visible tiles, the notices and the
 * downloaded CSV. Rows have to be seeded before openAudit, since that is when they are loaded;
 * later ones need a refresh. The fixture's saver stands in for the file dialog and records titles,
 * names and paths, and the CSV is parsed by Python rather than by the project's own code.
 */
#include "app/features/super_admin/super_admin_action_log.h"
#include "app/features/super_admin/super_admin_audit_logs_state.h"
#include "app/features/super_admin/ui/super_admin_audit_log_tile.h"
#include "app/features/super_admin/ui/super_admin_audit_logs_view.h"
#include "app/features/super_admin/ui/super_admin_date_dialog.h"
#include "app/features/super_admin/ui/super_admin_kit.h"
#include "app/shared/utils/audit_writer.h"
#include "backend/embedded/store.h"
#include "tests/app/features/super_admin/console_fixture.h"
#include "tests/support/test_support.h"

#include <QCalendarWidget>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextDocumentFragment>

namespace kobu::test {
namespace {

// Adds one restaurant, helpers that seed either audit table and helpers that read the open view.
// Tiles are known by their object name, "auditLog:" followed by the row's id, so tests compare ids
// instead of texts.
class ConsoleAuditTest : public ConsoleFixture {
protected:
    void SetUp() override
    {
        // The base set-up has to run first: the restaurant and the clock used below come from it.
        ConsoleFixture::SetUp();
        restaurant = createRestaurant(QStringLiteral("Spice Garden"), QStringLiteral("spice-garden"));
        today = clock->nowLocal().date();
    }
    // An instant of a local day, in the store's form.
    QString at(int daysAgo, QTime time) const
    {
        // Counts from local midnight and only then converts to UTC, so an entry falls on the
        // intended local day in any time zone. A negative daysAgo lies ahead: at(-1, 00:10) is ten
        // past midnight tomorrow.
        return today.addDays(-daysAgo).startOfDay().addMSecs(time.msecsSinceStartOfDay()).toUTC().toString(Qt::ISODateWithMs);
    }
    // Seeds a row of the restaurant's own log, written by a manager; extra brings further columns
    // such as entity_type or details.
    void workspaceEntry(const QString& action, const QString& summary, const QString& created, const Row& extra = {})
    {
        Row row{{"restaurant_id", restaurant}, {"action", action}, {"summary", summary}, {"created_at", created},
                {"actor_email", "manager@spice.test"}, {"actor_role", "manager"}};
        row.insert(extra);
        seedOne(QStringLiteral("audit_logs"), row);
    }
    // Seeds a row of the console's log, written by a super admin. Its default actor differs from
    // that of workspaceEntry, which matters when a test wants the same entry in both tables.
    void consoleEntry(const QString& action, const QString& summary, const QString& created)
    {
        seedOne(QStringLiteral("platform_audit_logs"), {{"restaurant_id", restaurant}, {"action", action}, {"summary", summary},
                                                        {"created_at", created}, {"actor_email", "root@kobu.test"}, {"actor_role", "super_admin"}});
    }
    void openAudit()
    {
        openConsole();
        // The restaurant is taken from the loaded list and dereferenced at once, so openConsole
        // must have finished loading it.
        state().openRestaurantDetail(*loadedRestaurant(QStringLiteral("spice-garden")));
        processEvents();
        click(visibleButton(QStringLiteral("Open Audit Logs")));
        // Both conditions are needed: isLoading can be false simply because the audit view has not
        // been opened yet. A failed ASSERT here leaves only this helper, and the calling test runs
        // on.
        ASSERT_TRUE(waitUntil([this] { return !state().audit().isLoading() && page->currentView()->objectName() == QLatin1String("superAdminAuditLogs"); }));
        processEvents();
    }
    // Names the visible tiles in the order findChildren yields them, which the merge test takes as
    // the order of the list.
    QStringList shownActions() const
    {
        QStringList actions;
        for (auto* tile : page->findChildren<SuperAdminAuditLogTile*>()) {
            if (tile->isVisibleTo(page.get()))
                actions << tile->objectName();
        }
        return actions;
    }
    // Splits the visible cards by kind: true gives the errors, false the plain notices such as the
    // one for an empty result.
    QStringList shownNotices(bool errors) const
    {
        QStringList texts;
        for (auto* notice : page->findChildren<SuperAdminNoticeCard*>()) {
            if (notice->isVisibleTo(page.get()) && notice->isError() == errors)
                texts << notice->message();
        }
        return texts;
    }
    void pickDay(const QString& button, const QDate& day)
    {
        click(page->findChild<QPushButton*>(QStringLiteral("auditDate:") + button));
        // A QPointer turns null if the dialog is deleted in the meantime, which the check below
        // then catches.
        QPointer<QDialog> dialog = awaitDialog(QStringLiteral("Select date"));
        ASSERT_TRUE(dialog);
        qobject_cast<SuperAdminDateDialog*>(dialog.data())->calendar()->setSelectedDate(day);
        pressInDialog(QStringLiteral("Select date"), QStringLiteral("OK"));
    }
    // Minutes before now, in the store's form.
    QString ago(int minutes) const { return clock->nowUtc().addSecs(-60 * minutes).toString(Qt::ISODateWithMs); }
    // Relies on single(), so a summary must occur only once within a table. The same summary may
    // stand in both tables, as the table is named by the caller.
    QString idOf(const QString& table, const QString& summary)
    {
        return await(service(table).eq(QStringLiteral("summary"), summary).single()).value("id").toString();
    }

    QString restaurant;
    QDate today;
};

TEST_F(ConsoleAuditTest, BothTablesMergedNewestFirstWithGroupsSearchAndOneRowPerDuplicate)
{
    // The minutes set the expected order: passcode 10, order 60, menu 120, branding 180. They
    // differ from the order of seeding, so the view has to sort.
    workspaceEntry(QStringLiteral("order.completed"), QStringLiteral("ORD-1 completed."), ago(60));
    workspaceEntry(QStringLiteral("menu.price.changed"), QStringLiteral("Dosa now INR 110."), ago(120),
                   {{"entity_type", "menu_item"}, {"details", QVariantMap{{"old_price", 90}, {"item_id", "x"}}}});
    workspaceEntry(QStringLiteral("order.opened"), QStringLiteral("Opened ORD-1."), ago(30));
    // Seven rows are seeded in all. This one, a console action in the workspace table, and the
    // order.opened row above must both stay hidden, and the branding pair counts once, which
    // leaves four.
    workspaceEntry(QStringLiteral("super_admin.user.assigned"), QStringLiteral("Copied into the wrong table."), ago(20));
    consoleEntry(QStringLiteral("super_admin.restaurant.admin_passcode_reset"), QStringLiteral("Admin passcode reset to the default."),
                 ago(10));
    // The same entry in both tables shows once.
    workspaceEntry(QStringLiteral("settings.branding.updated"), QStringLiteral("Logo changed."), ago(180));
    consoleEntry(QStringLiteral("settings.branding.updated"), QStringLiteral("Logo changed."), ago(180));
    // Gives the console copy the same actor address as the workspace copy. The roles still differ,
    // manager against super_admin, and the pair must nevertheless show as one row.
    await(service(QStringLiteral("platform_audit_logs")).eq(QStringLiteral("summary"), QStringLiteral("Logo changed."))
              .update({{"actor_email", "manager@spice.test"}}));
    openAudit();
    const QString passcode = QStringLiteral("auditLog:") + idOf(QStringLiteral("platform_audit_logs"), QStringLiteral("Admin passcode reset to the default."));
    const QString order = QStringLiteral("auditLog:") + idOf(QStringLiteral("audit_logs"), QStringLiteral("ORD-1 completed."));
    const QString menu = QStringLiteral("auditLog:") + idOf(QStringLiteral("audit_logs"), QStringLiteral("Dosa now INR 110."));
    const QStringList all = shownActions();
    ASSERT_EQ(all.size(), 4) << all.join(QLatin1Char('|')).toStdString();
    // Only the first three are compared by name. The fourth is the merged pair, whose tile could
    // carry the id of either table.
    EXPECT_EQ(all.mid(0, 3), (QStringList{passcode, order, menu}));

    click(page->findChild<QPushButton*>(QStringLiteral("auditChip:menu")));
    EXPECT_EQ(shownActions(), QStringList{menu});
    click(page->findChild<QPushButton*>(QStringLiteral("auditChip:all")));
    auto* view = qobject_cast<SuperAdminAuditLogsView*>(page->currentView());
    // Typed in capitals while the summary has "passcode" in small letters, so the search must
    // ignore case.
    QTest::keyClicks(view->searchField(), QStringLiteral("PASSCODE"));
    processEvents();
    EXPECT_EQ(shownActions(), QStringList{passcode});
    view->searchField()->clear();
    QTest::keyClicks(view->searchField(), QStringLiteral("nothing like this"));
    processEvents();
    EXPECT_EQ(shownNotices(false), QStringList{QStringLiteral("No audit logs match the current search/filter.")});
    view->searchField()->clear();
    // A lone space must count as no search: the menu tile has to be back in the list for the tap
    // below.
    QTest::keyClicks(view->searchField(), QStringLiteral(" "));

    // A tap opens the row's details.
    auto* tile = page->findChild<SuperAdminAuditLogTile*>(menu);
    click(tile->findChild<SuperAdminTapArea*>());
    QStringList lines;
    // The tile is looked up again after the tap, as the list may have been drawn anew. Label texts
    // are turned from HTML into plain text so that markup does not get into the comparison.
    for (QLabel* label : page->findChild<SuperAdminAuditLogTile*>(menu)->findChildren<QLabel*>())
        lines << QTextDocumentFragment::fromHtml(label->text()).toPlainText();
    EXPECT_TRUE(lines.contains(QStringLiteral("Role: Manager"))) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Action: Price Changed")));
    // The whole line has to match, so the item_id that was seeded next to old_price must be left
    // out.
    EXPECT_TRUE(lines.contains(QStringLiteral("Details: Old Price: 90")));

    consoleEntry(QStringLiteral("super_admin.user.locked"), QStringLiteral("Locked someone."), ago(5));
    click(page->findChild<QPushButton*>(QStringLiteral("auditRefresh")));
    ASSERT_TRUE(waitUntil([] { return shownNotice() == QLatin1String("Audit logs refreshed."); }));
    // The four rows from before and the new one make five. The notice may come before the tiles
    // are drawn, hence the second wait.
    EXPECT_TRUE(waitUntil([this] { return shownActions().size() == 5; }));
}

// The console writes its details in its own order; with more than six of
// them the first six written are shown, not the first six by name.
TEST_F(ConsoleAuditTest, DetailsAreShownInTheOrderTheyWereWritten)
{
    SuperAdminAction entry;
    entry.action = QStringLiteral("super_admin.user.password_reset_all");
    // Eight details in an order that is not alphabetical; sorted by name, area and by would lead.
    // The quotes, comma and brace inside the note check that a value's own punctuation does not
    // upset the reading of the order.
    entry.details = {{"success_count", 3}, {"failed_count", 0},        {"zone", "hall"}, {"note", "a, \"b\" }"},
                     {"list", QVariantList{QVariantMap{{"x", 1}}}}, {"mode", "all"}, {"by", "root"}, {"area", "north"}};
    actAs(adminId);
    await(logSuperAdminAction(restaurant, entry));
    openAudit();
    // The entry has no summary to search by, so it is found as the only console row of this
    // restaurant.
    const QString id = QStringLiteral("auditLog:")
        + await(service(QStringLiteral("platform_audit_logs")).eq(QStringLiteral("restaurant_id"), restaurant).single()).value("id").toString();
    ASSERT_EQ(shownActions(), QStringList{id});
    // Looks the tile up on every call, because its labels change once the row is opened.
    const auto shownLines = [&] {
        QStringList lines;
        for (QLabel* label : page->findChild<SuperAdminAuditLogTile*>(id)->findChildren<QLabel*>())
            lines << QTextDocumentFragment::fromHtml(label->text()).toPlainText();
        return lines;
    };
    // Without a summary the first two details stand for it.
    EXPECT_TRUE(shownLines().contains(QStringLiteral("Success Count: 3 • Failed Count: 0"))) << shownLines().join(QLatin1Char('|')).toStdString();
    click(page->findChild<SuperAdminAuditLogTile*>(id)->findChild<SuperAdminTapArea*>());
    // The nested list is skipped and does not use up a place: success_count, failed_count, zone,
    // note, mode and by make the six, and area, written last, is cut.
    EXPECT_TRUE(shownLines().contains(
        QStringLiteral("Details: Success Count: 3 • Failed Count: 0 • Zone: hall • Note: a, \"b\" } • Mode: all • By: root")))
        << shownLines().join(QLatin1Char('|')).toStdString();
}

TEST_F(ConsoleAuditTest, AFailingTableIsShownAsAnErrorNeverAsAnEmptyHistory)
{
    workspaceEntry(QStringLiteral("order.completed"), QStringLiteral("ORD-1 completed."), ago(60));
    // Takes away only the console's table, so one of the two reads fails while the other still
    // returns its row.
    store().runAsStoreNow([](StoreTransaction& transaction, const QVariantMap&) {
        transaction.sql(QStringLiteral("ALTER TABLE platform_audit_logs RENAME TO platform_audit_logs_gone"));
        return QVariant();
    });
    openAudit();
    const QStringList errors = shownNotices(true);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.at(0).startsWith(QStringLiteral("Could not load audit logs: "))) << errors.at(0).toStdString();
    // The row from the readable table stays visible beside the error, and no plain notice may
    // claim that there is nothing to show.
    EXPECT_EQ(shownActions().size(), 1);
    EXPECT_TRUE(shownNotices(false).isEmpty());

    // The export refuses a file that would miss a table.
    click(page->findChild<QPushButton*>(QStringLiteral("auditDownload")));
    QDialog* failed = awaitDialog(QStringLiteral("Audit download failed"));
    // The message is read while the dialog is still open; pressing OK comes after.
    EXPECT_TRUE(dialogMessage(failed).startsWith(QStringLiteral("Could not download audit logs: ")));
    pressInDialog(QStringLiteral("Audit download failed"), QStringLiteral("OK"));
    // The saver records a title whenever a file is asked for, so an empty list means the export
    // stopped before that point.
    EXPECT_TRUE(saver.titles.isEmpty());
}

TEST_F(ConsoleAuditTest, TheCsvOfTheChosenDaysReadsBackWithPythonsCsvModule)
{
    // The last millisecond of the chosen day. The text begins with an equals sign, which a
    // spreadsheet would take for a formula, and the label holds a comma that must not split the
    // column.
    workspaceEntry(QStringLiteral("order.completed"), QStringLiteral("=HYPERLINK(\"http://x\",\"pay\")"), at(1, QTime(23, 59, 59, 999)),
                   {{"entity_label", "ORD-7, table 4"}});
    // The first instant of the chosen day, with quotes and a line break in the summary.
    workspaceEntry(QStringLiteral("menu.item.updated"), QStringLiteral("Dosa \"special\"\nnow spicier"), at(1, QTime(0, 0)));
    consoleEntry(QStringLiteral("super_admin.user.locked"), QStringLiteral("Super Admin manually locked Cook access for c@x.test."),
                 at(1, QTime(12, 0)));
    // These two lie just outside the day: this one a millisecond after the last entry wanted, the
    // next one a minute before the first. Together with the entries above they show that both ends
    // of the range are inclusive.
    workspaceEntry(QStringLiteral("order.cancelled"), QStringLiteral("Next day."), at(0, QTime(0, 0)));
    workspaceEntry(QStringLiteral("order.cancelled"), QStringLiteral("Day before."), at(2, QTime(23, 59)));
    openAudit();
    pickDay(QStringLiteral("To"), today.addDays(-1));
    pickDay(QStringLiteral("From"), today.addDays(-1));
    EXPECT_EQ(state().audit().fromDate(), today.addDays(-1));
    click(page->findChild<QPushButton*>(QStringLiteral("auditDownload")));
    ASSERT_TRUE(waitUntil([this] { return !state().audit().isDownloading(); }));
    EXPECT_EQ(shownNotice(), QStringLiteral("Audit log CSV saved."));
    ASSERT_EQ(saver.paths.size(), 1);
    const QString day = today.addDays(-1).toString(QStringLiteral("yyyyMMdd"));
    // The range is a single day, so arg puts the same date in both places marked %1.
    EXPECT_EQ(saver.names.at(0), QStringLiteral("spice-garden-audit-logs-%1-%1.csv").arg(day));
    EXPECT_EQ(saver.titles.at(0), QStringLiteral("Download Kobu Audit Logs"));

    const QJsonArray rows = readCsvWithPython(saver.paths.at(0));
    // The header and three entries, newest first: 23:59:59.999, then 12:00, then 00:00.
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows.at(0).toArray().toVariantList(),
              (QVariantList{"created_at", "restaurant", "actor", "actor_role", "action", "entity_type", "entity_label", "summary",
                            "details", "metadata"}));
    const QJsonArray last = rows.at(1).toArray();
    // A day has 86400000 milliseconds, so 86399999 after midnight is 23:59:59.999. The row was
    // seeded in UTC, and the file must give it in local time without a zone.
    EXPECT_EQ(last.at(0).toString(), today.addDays(-1).startOfDay().addMSecs(86399999).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
    EXPECT_EQ(last.at(1).toString(), QStringLiteral("Spice Garden"));
    EXPECT_EQ(last.at(2).toString(), QStringLiteral("manager@spice.test"));
    EXPECT_EQ(last.at(3).toString(), QStringLiteral("Manager"));
    EXPECT_EQ(last.at(4).toString(), QStringLiteral("Order Completed"));
    EXPECT_EQ(last.at(6).toString(), QStringLiteral("ORD-7, table 4"));
    // An apostrophe is put in front so that a spreadsheet shows the text instead of running it as
    // a formula.
    EXPECT_EQ(last.at(7).toString(), QStringLiteral("'=HYPERLINK(\"http://x\",\"pay\")"));
    EXPECT_EQ(rows.at(2).toArray().at(4).toString(), QStringLiteral("Super Admin User Locked"));
    EXPECT_EQ(rows.at(2).toArray().at(3).toString(), QStringLiteral("Super Admin"));
    // The line break became a space, while the quotes came through the CSV unchanged.
    EXPECT_EQ(rows.at(3).toArray().at(7).toString(), QStringLiteral("Dosa \"special\" now spicier"));

    saver.cancel = true;
    click(page->findChild<QPushButton*>(QStringLiteral("auditDownload")));
    ASSERT_TRUE(waitUntil([] { return shownNotice() == QLatin1String("Audit log download cancelled."); }));
    // From is moved first: both ends still stand at yesterday, and a To of twenty days ago would
    // come before it.
    pickDay(QStringLiteral("From"), today.addDays(-30));
    pickDay(QStringLiteral("To"), today.addDays(-20));
    click(page->findChild<QPushButton*>(QStringLiteral("auditDownload")));
    ASSERT_TRUE(waitUntil([] { return shownNotice() == QLatin1String("No audit logs found for the selected dates."); }));
    EXPECT_TRUE(shownNoticeIsError());
    // One title from the saved file and one from the cancelled download. The empty range adds
    // none, so no file name is asked for when there is nothing to write.
    EXPECT_EQ(saver.titles.size(), 2);
}

// The store stamps entries by its own clock: with this PC's clock behind
// it, the newest entries (even one past this PC's midnight) are still
// shown and downloaded for a range that ends today.
TEST_F(ConsoleAuditTest, EntriesStampedAheadOfThisClockAreShownAndDownloaded)
{
    workspaceEntry(QStringLiteral("order.completed"), QStringLiteral("Earlier."), ago(60));
    // Two hours ahead of the clock. The order expected at the end needs this to fall before 00:10
    // tomorrow, so the fixture's clock has to stand earlier than 22:10 local time.
    workspaceEntry(QStringLiteral("order.completed"), QStringLiteral("Stamped ahead."), clock->nowUtc().addSecs(2 * 3600).toString(Qt::ISODateWithMs));
    consoleEntry(QStringLiteral("super_admin.user.locked"), QStringLiteral("After midnight."), at(-1, QTime(0, 10)));
    openAudit();
    const QStringList shown = shownActions();
    for (const auto& [table, summary] : {std::pair {"audit_logs", "Earlier."}, std::pair {"audit_logs", "Stamped ahead."},
                                         std::pair {"platform_audit_logs", "After midnight."}})
        EXPECT_TRUE(shown.contains(QStringLiteral("auditLog:") + idOf(QLatin1String(table), QLatin1String(summary)))) << summary;
    // No day was picked here: the range still ends today although an entry dated tomorrow is
    // shown.
    EXPECT_EQ(state().audit().toDate(), today);
    click(page->findChild<QPushButton*>(QStringLiteral("auditDownload")));
    ASSERT_TRUE(waitUntil([this] { return !state().audit().isDownloading(); }));
    ASSERT_EQ(saver.paths.size(), 1);
    QStringList summaries;
    for (const QJsonValue& row : readCsvWithPython(saver.paths.at(0)))
        summaries << row.toArray().at(7).toString();
    // The loop above also reads the header row, so its column name comes first, followed by the
    // entries from newest to oldest.
    EXPECT_EQ(summaries, (QStringList {"summary", "After midnight.", "Stamped ahead.", "Earlier."}));
}

// Actions the console's own table does not name (the workforce and owner
// ledgers, the stock room) read in the list and the CSV as the restaurant's
// own audit log reads them, never as their stored key spelt out.
TEST_F(ConsoleAuditTest, WorkspaceActionsAreLabelledAsTheRestaurantsOwnLogLabelsThem)
{
    const QStringList actions{QStringLiteral("tavin.staff.salary_payment_saved"), QStringLiteral("tavin.owner.created"),
                              QStringLiteral("stock.movement.wastage"), QStringLiteral("users.role.assigned")};
    // Each action is a minute later than the one before, from 12:00 to 12:03 yesterday, so the log
    // lists them in the reverse of this order.
    for (int i = 0; i < actions.size(); ++i)
        workspaceEntry(actions.at(i), QStringLiteral("Entry %1").arg(i), at(1, QTime(12, i)));
    openAudit();
    for (int i = 0; i < actions.size(); ++i) {
        const QString name = QStringLiteral("auditLog:") + idOf(QStringLiteral("audit_logs"), QStringLiteral("Entry %1").arg(i));
        auto* tile = page->findChild<SuperAdminAuditLogTile*>(name);
        ASSERT_NE(tile, nullptr);
        click(tile->findChild<SuperAdminTapArea*>());
        QStringList lines;
        for (QLabel* label : page->findChild<SuperAdminAuditLogTile*>(name)->findChildren<QLabel*>())
            lines << QTextDocumentFragment::fromHtml(label->text()).toPlainText();
        // The expected text comes from the function that labels the restaurant's own log, so the
        // two must agree even when its wording changes.
        EXPECT_TRUE(lines.contains(QStringLiteral("Action: ") + auditHumanActionLabel(actions.at(i))))
            << lines.join(QLatin1Char('|')).toStdString();
    }
    // Pins one label to a fixed text; the comparisons above would also hold if the shared function
    // gave back the stored key.
    EXPECT_EQ(auditHumanActionLabel(actions.first()), QStringLiteral("Salary Payment Saved"));

    pickDay(QStringLiteral("From"), today.addDays(-1));
    pickDay(QStringLiteral("To"), today.addDays(-1));
    click(page->findChild<QPushButton*>(QStringLiteral("auditDownload")));
    ASSERT_TRUE(waitUntil([this] { return !state().audit().isDownloading(); }));
    ASSERT_EQ(saver.paths.size(), 1);
    const QJsonArray rows = readCsvWithPython(saver.paths.at(0));
    ASSERT_EQ(rows.size(), actions.size() + 1);
    QStringList labels;
    // Walks from the oldest row at the bottom up to row 1, leaving out the header at 0, which
    // restores the order in which the actions were seeded.
    for (qsizetype row = rows.size() - 1; row >= 1; --row)
        labels << rows.at(row).toArray().at(4).toString();
    QStringList expected;
    for (const QString& action : actions)
        expected << auditHumanActionLabel(action);
    EXPECT_EQ(labels, expected);
}

} // namespace
} // namespace kobu::test
