/*
 * Tests the logic behind the audit log pages without drawing them: loading, searching and
 * filtering entries, the date range for access and share logs, the paged fetch and the PDF made
 * from it. Each fixture test seeds rows, opens the settings state for a role and then calls the
 * work object, whose results show in its getters, in the collected notices and errors, and in the
 * recording share. Failures are produced by wrapping the current backend in one that counts audit
 * reads and throws at a chosen one; the wrapper is a local object, so the real backend must be put
 * back before the test ends.
 */
#include "app/features/audit_log/audit_log_pdf.h"
#include "app/features/audit_log/audit_log_work.h"
#include "app/features/settings/settings_tab_state.h"
#include "platform/clock.h"
#include "tests/support/settings_test_support.h"
#include "tests/support/pdf_reading.h"
#include "tests/support/recording_share.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace kobu::test {
namespace {

QString utcText(const QDateTime& instant)
{
    return instant.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

// Builds a local time, noon unless told otherwise, because the date ranges under test run over
// local days.
QDateTime local(int year, int month, int day, int hour = 12, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

// Counts the audit reads and can fail the one with this number.
class CountingBackend : public ForwardingBackend {
public:
    using ForwardingBackend::ForwardingBackend;
    int auditReads = 0;
    // Counted from 1. The default 0 never matches, because the counter is raised before it is
    // compared.
    int failRead = 0;
    // Queries on other tables leave the counter alone, since the && stops before the increment.
    // The comparison is for equality, so a single read fails and later ones go through. With no
    // co_await or co_return in it this is a plain function: the exception leaves the call itself,
    // not the returned task.
    QCoro::Task<Rows> runQuery(QueryRequest request) override
    {
        if (request.table == QLatin1String("audit_logs") && ++auditReads == failRead)
            throw std::runtime_error("connection reset");
        return m_inner.runQuery(std::move(request));
    }
};

class AuditLogWorkTest : public SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        useManualClock().setNowUtc(local(2026, 12, 15, 14, 30).toUTC());
        setDocumentShare(&share);
    }
    void TearDown() override
    {
        // Ends the registration while the share member still exists.
        setDocumentShare(nullptr);
        SettingsFixture::TearDown();
    }
    // Builds an audit row that is visible by default: a manager's user action on an order. An
    // empty restaurant stands for the fixture's own. The summary is left empty, so any sentence
    // has to come from the action and its data.
    Row entry(const QString& action, const QDateTime& at, const QVariantMap& newData = {}, const QString& source = "user_action",
              const QString& restaurant = {})
    {
        return {{"restaurant_id", restaurant.isEmpty() ? restaurantId : restaurant},
                {"action", action},
                {"actor_role", "manager"},
                {"entity_type", "order"},
                {"entity_label", "Order #12"},
                {"summary", ""},
                {"new_data", newData},
                {"metadata", QVariantMap {{"source", source}}},
                {"created_at", utcText(at)}};
    }
    // Dereferences the state, so openState has to come first in a test.
    SettingsAuditLogWork& work() { return *state->tool<SettingsAuditLogWork>(); }

    RecordingShare share;
};

TEST_F(AuditLogWorkTest, LogsHoldTheRestaurantsDirectActionsNewestFirst)
{
    const QString other = createRestaurant(QStringLiteral("Elsewhere"));
    // Two of the six rows should remain. The others drop out for one reason each: an action that
    // is merely an opening, a deduction marked by source_type, a source other than user_action,
    // and another restaurant.
    seed(QStringLiteral("audit_logs"),
         {entry("order.completed", local(2026, 12, 15, 9)),
          entry("order.cancelled", local(2026, 12, 15, 10)),
          entry("order.opened", local(2026, 12, 15, 11)),
          entry("stock.movement.reduce", local(2026, 12, 15, 11), {{"source_type", "velor"}}),
          entry("settings.printer.updated", local(2026, 12, 15, 12), {}, "backend"),
          entry("order.edited", local(2026, 12, 15, 12), {}, "user_action", other)});
    openState(QStringLiteral("manager"));
    await(work().loadAuditLogs(true));
    QStringList actions;
    for (const AuditLogSummary& log : work().logs())
        actions << log.action;
    EXPECT_EQ(actions, (QStringList {"order.cancelled", "order.completed"}));
    EXPECT_EQ(work().loadCount(), 1);
    EXPECT_EQ(snacks.value(0), QStringLiteral("Audit logs refreshed."));

    // The blanks around the word and its capitals are ignored, so this finds order.cancelled.
    work().setSearch(QStringLiteral("  CANCELLED "));
    EXPECT_EQ(work().shownLogs().size(), 1);
    work().setSearch(QString());
    work().setActionFilter(QStringLiteral("order.completed"));
    EXPECT_EQ(work().shownLogs().value(0).action, QStringLiteral("order.completed"));
    // The chips come from all loaded entries, not from the filtered ones. Otherwise choosing one
    // action would take away the way to another.
    EXPECT_EQ(work().chipActions(), (QStringList {"order.cancelled", "order.completed"}));
}

TEST_F(AuditLogWorkTest, OnlyOwnersAndManagersReadTheLogsAndTheStoreAgrees)
{
    seed(QStringLiteral("audit_logs"), {entry("order.completed", local(2026, 12, 15, 9))});
    openState(QStringLiteral("waiter"));
    work().openAuditLogsView();
    EXPECT_EQ(errors.value(0), QStringLiteral("Audit Logs are available to the restaurant Owner/Admin or Manager only."));
    EXPECT_EQ(state->currentView(), SettingsTabState::kMainView);
    // Past the screen, the store itself returns the waiter nothing.
    Rows rows;
    // The store may refuse by throwing or by returning no rows. Both leave the list empty, and
    // both count as agreement.
    try {
        rows = await(backend().from(QStringLiteral("audit_logs")).select(QStringLiteral("id")).eq(QStringLiteral("restaurant_id"), restaurantId).execute());
    } catch (const std::exception&) {
    }
    EXPECT_TRUE(rows.isEmpty());
}

TEST_F(AuditLogWorkTest, FailedLoadKeepsTheEntriesAndSaysSo)
{
    seed(QStringLiteral("audit_logs"), {entry("order.completed", local(2026, 12, 15, 9))});
    openState(QStringLiteral("admin"));
    await(work().loadAuditLogs());
    // Kept before the swap, since backend() is the wrapper afterwards and the real one could not
    // be restored through it.
    Backend& inner = backend();
    CountingBackend failing(inner);
    // The wrapper starts its own count, so the reload is read 1 even though an earlier load has
    // already run.
    failing.failRead = 1;
    setBackend(&failing);
    await(work().loadAuditLogs());
    setBackend(&inner);
    // The entry from the first load is still there; a failed reload does not clear the list.
    EXPECT_EQ(work().logs().size(), 1);
    EXPECT_FALSE(work().isLoading());
    EXPECT_EQ(errors.value(0), QStringLiteral("Could not load audit logs: connection reset"));
}

TEST_F(AuditLogWorkTest, RangeIsClippedToTodayAndNinetyDays)
{
    openState(QStringLiteral("manager"));
    // The span is at most 90 days counting both ends: from 1 January 2025 that is 31 + 28 + 31
    // days, so it ends on 31 March. An end after today becomes today. A range that starts after
    // today, runs backwards or lacks a date is not valid; 20 to 25 December fails because its
    // start lies after the 15th.
    const struct {
        const char* from;
        const char* to;
        const char* label;
    } cases[] = {
        {"2025-01-01", "2025-06-30", "01 Jan 2025 to 31 Mar 2025"},
        {"2026-12-15", "2026-12-15", "15 Dec 2026"},
        {"2026-12-01", "2027-02-01", "01 Dec 2026 to 15 Dec 2026"},
        {"2026-12-10", "2026-12-01", "Select valid from and to dates"},
        {"2026-12-20", "2026-12-25", "Select valid from and to dates"},
        {"", "2026-12-01", "Select valid from and to dates"},
    };
    const QDate today(2026, 12, 15);
    for (const auto& c : cases)
        EXPECT_EQ(auditAccessShareDateRangeLabel(auditAccessShareDateRange(QLatin1String(c.from), QLatin1String(c.to), today)),
                  QLatin1String(c.label))
            << c.from << " " << c.to;
    work().resetAccessShareDateRange(false);
    const AuditDateRange range = work().accessShareDateRange();
    ASSERT_TRUE(range.has_value());
    // The range covers whole local days, from midnight to the last millisecond, so an entry late
    // on the final day still belongs to it.
    EXPECT_EQ(range->first, local(2026, 12, 15, 0));
    EXPECT_EQ(range->second, QDateTime(QDate(2026, 12, 15), QTime(23, 59, 59, 999)));
}

TEST_F(AuditLogWorkTest, PickingOneEndMovesTheOtherWhenItWouldRunBackwards)
{
    openState(QStringLiteral("manager"));
    work().pickAccessShareDate(true, QDate(2026, 12, 1));
    EXPECT_EQ(work().accessFrom(), QStringLiteral("2026-12-01"));
    EXPECT_EQ(work().accessTo(), QStringLiteral("2026-12-15"));
    // The new end lies before the start of 1 December, so the start is pulled back to the same
    // day.
    work().pickAccessShareDate(false, QDate(2026, 11, 20));
    EXPECT_EQ(work().accessFrom(), QStringLiteral("2026-11-20"));
    // Now the start passes the end of 20 November and pushes it forward. The date just picked is
    // the one that stays.
    work().pickAccessShareDate(true, QDate(2026, 11, 25));
    EXPECT_EQ(work().accessTo(), QStringLiteral("2026-11-25"));
}

TEST_F(AuditLogWorkTest, PagedFetchReadsEveryPageWithAFixedEnd)
{
    Rows rows;
    // 1,100 settings entries over two days, every tenth a backend deduction.
    for (int i = 0; i < 1100; ++i) {
        // One entry a minute from midnight, so the last one, i = 1099, falls at 18:19.
        const QDateTime at = local(2026, 12, 14, 0).addSecs(i * 60);
        rows << (i % 10 == 0 ? entry("stock.movement.reduce", at, {{"source_type", "velor"}})
                             : entry("settings.printer.updated", at));
    }
    // Written after "now": outside the fixed end.
    rows << entry("settings.printer.updated", local(2026, 12, 15, 18));
    // In range and visible, but of another area, so the settings fetch has to leave it out.
    rows << entry("order.completed", local(2026, 12, 14, 9));
    seed(QStringLiteral("audit_logs"), rows);
    openState(QStringLiteral("manager"));
    work().pickAccessShareDate(true, QDate(2026, 12, 14));
    Backend& inner = backend();
    CountingBackend counting(inner);
    setBackend(&counting);
    const QList<AuditLogSummary> logs = await(work().fetchAuditAccessLogs(QStringLiteral("settings")));
    setBackend(&inner);
    // More than one read shows that the result was joined from several pages.
    EXPECT_EQ(counting.auditReads, 3);
    // Of the 1,100 entries, 110 are deductions and are hidden, which leaves 990. The entry from
    // 18:00 today and the order entry would each raise this number.
    EXPECT_EQ(logs.size(), 990);
    // The order has to hold across the page joints as well. The times can be dereferenced because
    // the rows were seeded with readable ones.
    EXPECT_TRUE(std::is_sorted(logs.begin(), logs.end(),
                               [](const AuditLogSummary& a, const AuditLogSummary& b) { return *a.createdAt > *b.createdAt; }));
    // An unknown area gives an empty list, not an error.
    EXPECT_TRUE(await(work().fetchAuditAccessLogs(QStringLiteral("nowhere"))).isEmpty());
}

TEST_F(AuditLogWorkTest, SharedPdfListsTheAreaAndReadsBack)
{
    seedOne(QStringLiteral("restaurant_branding"), {{"restaurant_id", restaurantId}, {"restaurant_name", "Blue Door"}});
    seed(QStringLiteral("audit_logs"),
         {entry("order.payment_method_set", local(2026, 12, 3, 9),
                {{"payment_method", "split"}, {"upi_amount", 0}, {"cash_amount", 250}}),
          entry("menu.item.created", local(2026, 12, 3, 10))});
    openState(QStringLiteral("admin"));
    work().pickAccessShareDate(true, QDate(2026, 12, 1));
    await(work().shareAuditAccessLogsPdf(QStringLiteral("orders")));
    ASSERT_EQ(share.shared.size(), 1);
    EXPECT_EQ(share.shared[0].second, QStringLiteral("blue-door-orders-audit-logs-20261201-to-20261215-1430.pdf"));
    const PdfReading pdf = readPdf(share.shared[0].first);
    ASSERT_TRUE(pdf.loaded);
    // Text read from a PDF breaks where the layout wraps it; reducing all blanks to single ones
    // lets whole sentences match.
    const QString text = pdf.text.simplified();
    for (const char* expected : {"Orders Audit Logs", "Blue Door • 01 Dec 2026 to 15 Dec 2026 • 1 direct user action(s)",
                                 "Activity Table", "Payment Method Selected", "Split payment (Cash ₹250)", "Manager",
                                 "Only logs related to this Kobu page"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    // The menu entry lies in the same range but belongs to another area, which is also why the
    // heading counts 1 action.
    EXPECT_FALSE(text.contains(QStringLiteral("Menu Item Added")));
    EXPECT_EQ(snacks.last(), QStringLiteral("Orders audit log PDF ready to share."));
    // An empty area means no share is running any more, after success here and after failure in
    // the test below.
    EXPECT_TRUE(work().sharingArea().isEmpty());

    // An area without entries still gives a PDF, with a sentence in place of the table.
    await(work().shareAuditAccessLogsPdf(QStringLiteral("pos")));
    ASSERT_EQ(share.shared.size(), 2);
    EXPECT_TRUE(readPdf(share.shared[1].first).text.simplified().contains(
        QStringLiteral("No direct human-action logs found for POS in the selected date range.")));
}

TEST_F(AuditLogWorkTest, AFailedPageFailsTheWholePdf)
{
    Rows rows;
    for (int i = 0; i < 600; ++i)
        rows << entry("order.completed", local(2026, 12, 15, 0).addSecs(i));
    seed(QStringLiteral("audit_logs"), rows);
    openState(QStringLiteral("manager"));
    Backend& inner = backend();
    CountingBackend failing(inner);
    // The first read succeeds and the second fails, with 600 entries being more than one read
    // returns. The entries already fetched must not go out as if they were the full log.
    failing.failRead = 2;
    setBackend(&failing);
    await(work().shareAuditAccessLogsPdf(QStringLiteral("orders")));
    setBackend(&inner);
    EXPECT_TRUE(share.shared.isEmpty());
    EXPECT_EQ(errors.value(0), QStringLiteral("Could not create Orders audit log PDF: connection reset"));
    EXPECT_TRUE(work().sharingArea().isEmpty());
}

TEST(AuditAccessFileName, SafeLowerCaseWithTheRangeAndTheMinute)
{
    // The two dates are those of the range; the time passed last adds only its hour and minute, so
    // 2 February does not appear in the name.
    EXPECT_EQ(auditAccessLogsFileName(QStringLiteral("Blue Door"), QStringLiteral("Menu"), QDate(2026, 1, 1), QDate(2026, 1, 31),
                                      QDateTime(QDate(2026, 2, 2), QTime(14, 30))),
              QStringLiteral("blue-door-menu-audit-logs-20260101-to-20260131-1430.pdf"));
}

} // namespace
} // namespace kobu::test
