/*
 * Exercises the settings procedures through rpc: saving order charges and clearing a span of
 * orders behind a passcode, together with the bill numbers and stock counts that clearing must
 * respect. The fixture holds one restaurant and its admin under a manual clock. Its helpers seed
 * or place orders, send calls as the member last given to actAs, and read the tables back through
 * service(). SetUp names no acting member, so each test calls actAs before its first call through
 * backend(). A clearing can be turned down in two ways, by a thrown BackendError or by an answer
 * whose success is false, and the tests tell them apart.
 */
#include "tests/support/backend_fixture.h"
#include "tests/support/test_support.h"

#include <QTimeZone>

namespace kobu::test {
namespace {

// Runs the task to its end and returns the message it was refused with. If the call goes through,
// the helper records a failure itself and returns an empty string, so a caller need not check for
// acceptance.
QString refusalOf(QCoro::Task<QVariant> task)
{
    try {
        // A QCoro::Task can be moved but not copied, so it is handed on to await this way.
        await(std::move(task));
    } catch (const BackendError& error) {
        return error.message();
    }
    ADD_FAILURE() << "the call was not refused";
    return {};
}

// Converts to UTC before writing the Z; without that step local time would be labelled as UTC. In
// a zone 5:30 ahead, local midnight of 10 March 2026 becomes 2026-03-09T18:30:00.000Z.
QString utcText(const QDateTime& instant)
{
    return instant.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

class SettingsProceduresTest : public BackendFixture {
public:
    void SetUp() override
    {
        BackendFixture::SetUp();
        // Set before the first row is created. Time then moves only when a test advances it, so
        // today() and the passcode lock do not depend on how long a test runs.
        useManualClock();
        restaurant = createRestaurant();
        admin = createMember(restaurant, QStringLiteral("admin"));
    }

    // The shares are QVariants so that a test can send text in place of a number. The task is
    // returned without being awaited, which leaves the caller free to await it or to expect a
    // refusal.
    QCoro::Task<QVariant> saveCharges(double packaging, double delivery, bool gst, const QVariant& cgst, const QVariant& sgst)
    {
        return backend().rpc(QStringLiteral("kobu_save_order_charge_settings"),
                             {{"p_restaurant_id", restaurant},
                              {"p_packaging_per_item", packaging},
                              {"p_delivery_charge", delivery},
                              {"p_gst_enabled", gst},
                              {"p_cgst_split_percent", cgst},
                              {"p_sgst_split_percent", sgst}});
    }
    // Returns a list rather than a single row, so that both a missing row and a duplicate show up
    // in its size.
    Rows chargeRows()
    {
        return await(service(QStringLiteral("restaurant_order_settings")).eq(QStringLiteral("restaurant_id"), restaurant).execute());
    }

    // Covers whole local days, both ends included: the first from 00:00, the last up to
    // 23:59:59.999. The same date given twice therefore clears one full day. A wrong passcode
    // comes back as an answer, not as an exception.
    QCoro::Task<QVariant> clear(const QDate& first, const QDate& last, const QString& passcode)
    {
        return backend().rpc(QStringLiteral("clear_restaurant_order_data"),
                             {{"p_restaurant_id", restaurant},
                              {"p_start_date", utcText(QDateTime(first, QTime(0, 0)))},
                              {"p_end_date", utcText(QDateTime(last, QTime(23, 59, 59, 999)))},
                              {"p_admin_passcode", passcode}});
    }
    // Seeds an order with a creation time of the test's choosing instead of the clock's, plus as
    // many order_items rows as asked for, and returns its id.
    QString orderAt(const QDateTime& created, int lines = 1)
    {
        const QString id = seedOne(QStringLiteral("orders"), {{"restaurant_id", restaurant}, {"created_at", utcText(created)}})
                               .value("id")
                               .toString();
        for (int line = 0; line < lines; ++line)
            seedOne(QStringLiteral("order_items"), {{"order_id", id}, {"restaurant_id", restaurant}, {"item_name", "Tea"}});
        return id;
    }
    // Sorted because the query asks for no order; lists compared with this one must be sorted too.
    QStringList orderIds()
    {
        QStringList ids;
        for (const Row& row : await(service(QStringLiteral("orders")).eq(QStringLiteral("restaurant_id"), restaurant).execute()))
            ids.append(row.value("id").toString());
        ids.sort();
        return ids;
    }
    // Filters by action alone, so entries of every restaurant in the store would be counted.
    Rows auditRows(const QString& action)
    {
        return await(service(QStringLiteral("audit_logs")).eq(QStringLiteral("action"), action).execute());
    }
    // A null stock switches stock tracking off, so the item can be ordered without limit.
    // Otherwise only the count is written and stock_enabled is left to the table's default.
    QString menuItem(const QString& name, const QVariant& stock)
    {
        Row row{{"restaurant_id", restaurant}, {"name", name}, {"base_price", 50.0}};
        if (stock.isNull())
            row.insert("stock_enabled", false);
        else
            row.insert("stock_count", stock);
        return seedOne(QStringLiteral("menu_items"), row).value("id").toString();
    }
    // Places an order at the till: {menu item id: quantity}.
    Row place(const QList<std::pair<QString, int>>& lines)
    {
        QVariantList items;
        for (const auto& [item, quantity] : lines)
            items.append(QVariantMap{{"menu_item_id", item}, {"variant_id", QVariant()}, {"quantity", quantity}});
        // The procedure answers a list with the new order as its first entry. value(0) on an empty
        // list gives an invalid variant, so a missing answer turns into an empty row instead of a
        // crash.
        return await(backend().rpc(QStringLiteral("create_pos_order_with_stock"),
                                   {{"p_restaurant_id", restaurant}, {"p_order_type", "dine_in"}, {"p_items", items}}))
            .toList()
            .value(0)
            .toMap();
    }
    // Local date of the test clock, matching the local day bounds that clear() builds. The real
    // date would miss orders placed under the manual clock.
    QDate today() const { return clock().nowUtc().toLocalTime().date(); }
    Row menuRow(const QString& id)
    {
        return await(service(QStringLiteral("menu_items")).eq(QStringLiteral("id"), id).single());
    }

    QString restaurant;
    QString admin;
};

TEST_F(SettingsProceduresTest, ChargeSettingsAreStoredAndAnsweredAsOneRow)
{
    actAs(admin);
    const QVariantList answer = await(saveCharges(12.5, 35, true, 60, 40)).toList();
    // ASSERT rather than EXPECT, as first() must not be called on an empty list.
    ASSERT_EQ(answer.size(), 1);
    EXPECT_EQ(answer.first().toMap().value("gst_enabled"), QVariant(true));
    // Refused as the direct write refuses them, not read as 0 or rounded.
    EXPECT_EQ(refusalText(saveCharges(-3, 20, false, 50, 50)).toStdString(),
              "new row violates check constraint \"restaurant_order_settings_packaging_per_item_not_negative\"");
    // 33.333 and 66.667 add up to 100, so the check of the sum would let them pass; the third
    // decimal is what gets them refused.
    EXPECT_EQ(refusalText(saveCharges(0, 20, false, 33.333, 66.667)).toStdString(),
              "The order settings' cgst split percent has more than two decimals (33.333): rates are kept to two decimals, as bills "
              "charge them.");
    // 150 and -50 also add up to 100, which is why each share needs its own range check.
    EXPECT_EQ(refusalText(saveCharges(0, 20, false, 150, -50)).toStdString(), "A GST share lies between 0 and 100 %.");
    // A second save replaces the row rather than adding one.
    await(saveCharges(0, 20, false, 33.33, 66.67));
    const Rows rows = chargeRows();
    ASSERT_EQ(rows.size(), 1);
    // Packaging went from 12.5 to 0, so a zero is stored as a value and not skipped as if it were
    // missing.
    EXPECT_EQ(rows.first().value("packaging_per_item").toDouble(), 0.0);
    EXPECT_EQ(rows.first().value("delivery_charge").toDouble(), 20.0);
    EXPECT_EQ(rows.first().value("gst_enabled"), QVariant(false));
    EXPECT_EQ(rows.first().value("cgst_split_percent").toDouble(), 33.33);
    EXPECT_EQ(rows.first().value("sgst_split_percent").toDouble(), 66.67);
    // saveCharges sends no gst_percent; with GST switched off the row holds 0.
    EXPECT_EQ(rows.first().value("gst_percent").toDouble(), 0.0);
}

TEST_F(SettingsProceduresTest, ChargeSettingsRefuseSplitsOffTheWholeAndOtherRoles)
{
    struct Case {
        QVariant cgst, sgst;
        const char* message;
    };
    // The first two pairs add up to 120 and 99.9, one above and one just below the whole; the
    // third cannot be read as a number.
    const Case cases[] = {
        {60, 60, "CGST and SGST shares must add up to 100%."},
        {50, 49.9, "CGST and SGST shares must add up to 100%."},
        {QStringLiteral("abc"), 50, "Enter valid charges and GST percentages."},
    };
    actAs(admin);
    for (const Case& c : cases)
        EXPECT_EQ(refusalOf(saveCharges(10, 40, true, c.cgst, c.sgst)), QString::fromLatin1(c.message));
    // No refusal left a row behind, and a new restaurant has no settings row until the first save.
    EXPECT_TRUE(chargeRows().isEmpty());

    for (const char* role : {"waiter", "cook"}) {
        actAs(createMember(restaurant, QString::fromLatin1(role)));
        // These charges are valid and are accepted from a manager below, so the role alone is the
        // reason for the refusal.
        EXPECT_EQ(refusalOf(saveCharges(10, 40, true, 50, 50)), QStringLiteral("Only Owner/Admin or Manager can change order charges."));
    }
    actAs(createMember(restaurant, QStringLiteral("manager")));
    await(saveCharges(10, 40, true, 50, 50));
    EXPECT_EQ(chargeRows().size(), 1);
}

TEST_F(SettingsProceduresTest, ClearingDeletesExactlyTheLocalDaysInclusive)
{
    actAs(admin);
    const QDate first(2026, 3, 10);
    const QDate last(2026, 3, 11);
    // The same bounds that clear() builds from these dates. Orders are placed exactly on them and
    // one millisecond outside, so a bound that is off by the smallest step changes the result.
    const QDateTime start(first, QTime(0, 0));
    const QDateTime end(last, QTime(23, 59, 59, 999));
    const QString atStart = orderAt(start, 2);
    const QString atEnd = orderAt(end, 1);
    const QString before = orderAt(start.addMSecs(-1));
    const QString after = orderAt(end.addMSecs(1));
    const QString other = createRestaurant(QStringLiteral("Other"));
    // Lies one minute inside the cleared span but belongs to another restaurant, so only the
    // restaurant filter can spare it.
    seedOne(QStringLiteral("orders"), {{"restaurant_id", other}, {"created_at", utcText(start.addSecs(60))}});

    const QVariantMap answer = await(clear(first, last, QStringLiteral("7316"))).toMap();
    EXPECT_EQ(answer.value("success"), QVariant(true));
    EXPECT_EQ(answer.value("deleted_orders").toInt(), 2);
    // Two lines of the order at the start and one of the order at the end.
    EXPECT_EQ(answer.value("deleted_order_items").toInt(), 3);
    QStringList kept{before, after};
    kept.sort();
    EXPECT_EQ(orderIds(), kept);
    // The two orders outside the span keep their one line each.
    EXPECT_EQ(await(service(QStringLiteral("order_items")).eq(QStringLiteral("restaurant_id"), restaurant).execute()).size(), 2);
    EXPECT_EQ(await(service(QStringLiteral("orders")).eq(QStringLiteral("restaurant_id"), other).execute()).size(), 1);

    const Rows audit = auditRows(QStringLiteral("settings.order_data.cleared"));
    // One entry for the whole clearing, not one for each deleted order.
    ASSERT_EQ(audit.size(), 1);
    EXPECT_EQ(audit.first().value("entity_label"), QStringLiteral("Clear Order Data"));
    EXPECT_EQ(audit.first().value("entity_type"), QStringLiteral("orders"));
    EXPECT_EQ(audit.first().value("summary"), QStringLiteral("Cleared 2 order(s) and 3 order item(s)."));
    const QVariantMap newData = audit.first().value("new_data").toMap();
    // The entry holds local wall time without a Z, not the UTC text that was sent, so it shows the
    // days as they were picked.
    EXPECT_EQ(newData.value("start_date"), QStringLiteral("2026-03-10T00:00:00.000"));
    EXPECT_EQ(newData.value("end_date"), QStringLiteral("2026-03-11T23:59:59.999"));
    EXPECT_EQ(newData.value("deleted_orders").toInt(), 2);
    EXPECT_EQ(newData.value("deleted_order_items").toInt(), 3);
    EXPECT_EQ(audit.first().value("user_id"), admin);
    // The person's action: the audit pages, which read only user actions, list it.
    EXPECT_EQ(audit.first().value("metadata").toMap().value("source"), QStringLiteral("user_action"));
}

TEST_F(SettingsProceduresTest, WrongPasscodeDeletesNothingAndCountsTowardsTheLockOut)
{
    actAs(admin);
    const QDate day(2026, 3, 10);
    const QString order = orderAt(QDateTime(day, QTime(12, 0)));
    // Five wrong attempts are answered with success false; the call after them is thrown back as a
    // refusal.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const QVariantMap answer = await(clear(day, day, QStringLiteral("1234"))).toMap();
        EXPECT_EQ(answer.value("success"), QVariant(false));
        EXPECT_TRUE(answer.value("message").toString().contains(QStringLiteral("passcode")));
    }
    // Locked: even the right passcode is refused, and nothing is deleted.
    EXPECT_TRUE(refusalOf(clear(day, day, QStringLiteral("7316"))).contains(QStringLiteral("Too many wrong passcode attempts")));
    EXPECT_EQ(orderIds(), QStringList{order});
    EXPECT_TRUE(auditRows(QStringLiteral("settings.order_data.cleared")).isEmpty());
    // Five wrong passcodes plus the attempt made while locked, which is logged as failed although
    // its passcode was right.
    EXPECT_EQ(auditRows(QStringLiteral("security.admin_passcode.failed")).size(), 6);
    // Moves the clock on by 960,000 ms, which is 16 minutes. The lock has run out by then, and the
    // call refused above now deletes the order.
    useManualClock().advance(16 * 60 * 1000);
    EXPECT_EQ(await(clear(day, day, QStringLiteral("7316"))).toMap().value("deleted_orders").toInt(), 1);
}

TEST_F(SettingsProceduresTest, ClearingIsRefusedToOtherRolesAndForReversedOrUnreadableRanges)
{
    const QDate day(2026, 3, 10);
    const QString order = orderAt(QDateTime(day, QTime(12, 0)));
    actAs(createMember(restaurant, QStringLiteral("waiter")));
    // The passcode is right here, so it is the waiter's role that is refused.
    EXPECT_EQ(refusalOf(clear(day, day, QStringLiteral("7316"))), QStringLiteral("Only Owner/Admin or Manager can clear order data."));
    actAs(admin);
    // The end falls on 9 March at 23:59:59.999 and the start on 10 March at 00:00, so the range is
    // reversed by a single millisecond.
    EXPECT_EQ(refusalOf(clear(day, day.addDays(-1), QStringLiteral("7316"))), QStringLiteral("Starting date cannot be after ending date."));
    // Calls the procedure directly, since clear() takes dates and could not send unreadable text.
    EXPECT_EQ(refusalOf(backend().rpc(QStringLiteral("clear_restaurant_order_data"),
                                      {{"p_restaurant_id", restaurant}, {"p_start_date", "soon"}, {"p_end_date", "later"},
                                       {"p_admin_passcode", "7316"}})),
              QStringLiteral("Select both starting and ending dates."));
    EXPECT_EQ(orderIds(), QStringList{order});
}

TEST_F(SettingsProceduresTest, BillNumbersAreNeverGivenAgainAfterTheirOrdersAreCleared)
{
    const QString tea = menuItem(QStringLiteral("Tea"), QVariant());
    const QString other = createRestaurant(QStringLiteral("Other"));
    // A higher number in another restaurant: it must neither push up this restaurant's count nor
    // be changed by it.
    seedOne(QStringLiteral("orders"), {{"restaurant_id", other}, {"order_number", 7}});
    // A merged bill of two new orders.
    const auto merge = [&] {
        const QVariantList sources{QVariantMap{{"id", place({{tea, 1}}).value("id")}}, QVariantMap{{"id", place({{tea, 1}}).value("id")}}};
        return await(backend().rpc(QStringLiteral("kobu_create_merged_order"),
                                   {{"p_restaurant_id", restaurant},
                                    {"p_day", today().toString(QStringLiteral("yyyyMMdd"))},
                                    {"p_merged_order", QVariantMap{{"source_orders", sources}}}}))
            .toList()
            .value(0)
            .toMap()
            .value("merged_order_number")
            .toString();
    };
    actAs(admin);
    EXPECT_EQ(place({{tea, 1}}).value("order_number").toLongLong(), 1);
    const QString firstMerged = merge(); // of orders 2 and 3
    EXPECT_TRUE(firstMerged.endsWith(QStringLiteral("-001"))) << firstMerged.toStdString();

    // Orders 1, 2 and 3 go, which leaves the restaurant with none. The next is still 4, so the
    // number cannot come from the highest order left in the table.
    EXPECT_EQ(await(clear(today(), today(), QStringLiteral("7316"))).toMap().value("deleted_orders").toInt(), 3);
    EXPECT_EQ(place({{tea, 1}}).value("order_number").toLongLong(), 4);
    // A terminal writing the order itself (the till's fall-back) gets the
    // store's number, whatever it read and sent.
    actAs(createMember(restaurant, QStringLiteral("waiter")));
    const Rows direct = await(backend()
                                  .from(QStringLiteral("orders"))
                                  .select(QStringLiteral("id, order_number"))
                                  .insert(Row{{"restaurant_id", restaurant}, {"order_type", "dine_in"}, {"status", "pending"}, {"order_number", 1}}));
    ASSERT_EQ(direct.size(), 1);
    EXPECT_EQ(direct.first().value("order_number").toLongLong(), 5);

    // Cleared again with the newest orders: the count goes on above them.
    actAs(admin);
    // Removes orders 4 and 5, the second of them written directly by the waiter.
    EXPECT_EQ(await(clear(today(), today(), QStringLiteral("7316"))).toMap().value("deleted_orders").toInt(), 2);
    EXPECT_EQ(place({{tea, 1}}).value("order_number").toLongLong(), 6);
    const QString secondMerged = merge(); // of orders 7 and 8
    // Cutting the last three digits keeps the prefix of the first merged number. The clock has not
    // moved, so the day is the same and only the counter goes from 001 to 002.
    EXPECT_EQ(secondMerged, firstMerged.left(firstMerged.size() - 3) + QStringLiteral("002"));
    // Another restaurant's count is its own.
    EXPECT_EQ(await(service(QStringLiteral("orders")).select(QStringLiteral("order_number")).eq(QStringLiteral("restaurant_id"), other).single())
                  .value("order_number")
                  .toLongLong(),
              7);
}

TEST_F(SettingsProceduresTest, ABillsNumberNeverChanges)
{
    const QString order = seedOne(QStringLiteral("orders"), {{"restaurant_id", restaurant}, {"order_number", 3}}).value("id").toString();
    const QString merged = seedOne(QStringLiteral("merged_orders"), {{"restaurant_id", restaurant}, {"merged_order_number", "MO-20260115-003"}})
                               .value("id")
                               .toString();
    // One attempt to give a stored bill a lower number: the row to change, its number column and
    // the new value.
    struct Case {
        const char* table;
        QString id;
        const char* column;
        QVariant value;
    };
    const Case cases[] = {{"orders", order, "order_number", 1}, {"merged_orders", merged, "merged_order_number", "MO-20260115-001"}};
    actAs(admin);
    for (const Case& c : cases) {
        const QString table = QString::fromLatin1(c.table);
        const QString column = QString::fromLatin1(c.column);
        // Two outcomes are accepted: the refusal with its exact text, or an update that matches no
        // row and so returns an empty list.
        try {
            // A merged bill is written by its merge alone: no row to update.
            const Rows changed = await(backend().from(table).select(QStringLiteral("id")).eq(QStringLiteral("id"), c.id).update({{column, c.value}}));
            if (!changed.isEmpty())
                ADD_FAILURE() << c.table << " renumbered";
        } catch (const BackendError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("A bill's number never changes."));
        }
        // Read back through service() whichever way the attempt ended, so a change that went
        // unreported would still be noticed.
        EXPECT_NE(await(service(table).eq(QStringLiteral("id"), c.id).single()).value(column), c.value);
    }
}

TEST_F(SettingsProceduresTest, ClearingPendingOrdersGivesBackTheStockTheyTook)
{
    const QString tea = menuItem(QStringLiteral("Tea"), 3);
    const QString dosa = menuItem(QStringLiteral("Dosa"), 3);
    actAs(admin);
    // Takes 2 of 3 Tea and 1 of 3 Dosa, leaving 1 and 2. The next order takes the last Tea.
    const Row pending = place({{tea, 2}, {dosa, 1}});
    const Row accepted = place({{tea, 1}});
    // Moves only the second order past pending; this status is what later decides whether its
    // stock comes back.
    await(service(QStringLiteral("orders")).eq(QStringLiteral("id"), accepted.value("id")).update({{"status", "accepted"}}));
    EXPECT_EQ(menuRow(tea).value("stock_count").toLongLong(), 0);
    // Reaching 0 has also taken the item off sale, which the clearing has to undo along with the
    // count.
    EXPECT_EQ(menuRow(tea).value("is_available"), QVariant(false));

    EXPECT_EQ(await(clear(today(), today(), QStringLiteral("7316"))).toMap().value("deleted_orders").toInt(), 2);
    // The pending order's units are back and Tea is on sale again; what the
    // kitchen had accepted stays taken.
    EXPECT_EQ(menuRow(tea).value("stock_count").toLongLong(), 2);
    // Tea stands at 0 + 2 = 2. It would be 3 if the accepted order's unit had been returned as
    // well.
    EXPECT_EQ(menuRow(tea).value("is_available"), QVariant(true));
    EXPECT_EQ(menuRow(dosa).value("stock_count").toLongLong(), 3);

    QStringList returned;
    for (const Row& entry : auditRows(QStringLiteral("menu.item.stock_count_changed"))) {
        const QVariantMap metadata = entry.value("metadata").toMap();
        // Entries under this action can carry other operations; only those written by the clearing
        // are compared.
        if (metadata.value("operation") != QStringLiteral("order_cleared"))
            continue;
        EXPECT_EQ(metadata.value("order_id"), pending.value("id"));
        EXPECT_EQ(entry.value("user_id"), admin);
        returned.append(entry.value("summary").toString());
    }
    // ORD-1 is the pending order, the first one placed. The list is not sorted, so it also expects
    // the entries in the order of that order's lines, Tea before Dosa.
    EXPECT_EQ(returned, (QStringList{QStringLiteral("Stock of Tea returned by clearing ORD-1: 0 to 2."),
                                     QStringLiteral("Stock of Dosa returned by clearing ORD-1: 2 to 3.")}));
}

} // namespace
} // namespace kobu::test
