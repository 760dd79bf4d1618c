/*
 * Checks the stock-room rules by calling them directly with values built in memory and comparing
 * what comes back, with no store behind them. Movements mostly start from entry() and items from
 * rice(); a test then overwrites the few fields its case is about, so a unit, cost, date or link
 * that matters has to be set in the test itself. Rules with several branches are run through a
 * local table of cases, with the movement type or picked date printed on failure. The tests share
 * no state, and their order does not matter.
 */
#include "app/features/stock_room/stock_room_rules.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace kobu::test {
namespace {

// Builds a movement of the item that rice() describes. The entered quantity and the balances
// before and after are set independently, so a case can make them disagree and show which of them
// a rule uses.
InventoryMovementSummary entry(const QString& type, double entered, double previous, double next, const QString& source = QStringLiteral("manual"))
{
    InventoryMovementSummary movement;
    // The id is the type followed by both balances: a reduce from 15 to 14 becomes "reduce1514".
    // Entries of one type with the same balances therefore share an id, so balances must differ
    // wherever a test tells entries apart by id.
    movement.id = type + QString::number(previous) + QString::number(next);
    movement.inventory_item_id = QStringLiteral("rice");
    movement.movement_type = type;
    movement.source_type = source;
    movement.entered_quantity = entered;
    movement.previous_quantity = previous;
    movement.new_quantity = next;
    return movement;
}

// The id matches the one entry() writes, which is what ties the two helpers together. Quantities,
// costs and tax fields stay at their defaults until a test sets them.
InventoryItemSummary rice()
{
    InventoryItemSummary item;
    item.id = QStringLiteral("rice");
    item.name = QStringLiteral("Rice");
    item.base_unit = QStringLiteral("kg");
    return item;
}

TEST(StockRoomRangeTest, RangesAreWholeDaysOfAtMostNinety)
{
    const QDate today(2026, 3, 31);
    const QDate start(2026, 1, 1);
    // Both ends count as days. 1 January plus 89 days is 31 March, which makes 90 days and ends on
    // today, the last day accepted.
    EXPECT_TRUE(isValidStockRoomReportRange(start, start.addDays(89), today));
    EXPECT_FALSE(isValidStockRoomReportRange(start, start.addDays(90), today));
    // Two days would be short enough, but the end lies after today. The next case fails because
    // its start comes after its end.
    EXPECT_FALSE(isValidStockRoomReportRange(today, today.addDays(1), today));
    EXPECT_FALSE(isValidStockRoomReportRange(start.addDays(2), start, today));

    EXPECT_EQ(stockRoomReportRangeLabel(QDate(2026, 3, 1), QDate(2026, 3, 30)), QStringLiteral("01 Mar 2026 \u2013 30 Mar 2026"));
    // The day count includes both ends, so 1 to 30 March gives 30 and not the 29 that daysTo()
    // would return. A range of one day counts as 1 and its label shows the date once, without a
    // dash.
    EXPECT_EQ(stockRoomReportSelectedDays(QDate(2026, 3, 1), QDate(2026, 3, 30)), 30);
    EXPECT_EQ(stockRoomReportRangeLabel(today, today), QStringLiteral("31 Mar 2026"));
    EXPECT_EQ(stockRoomReportSelectedDays(today, today), 1);

    // Half-open: local midnight to the next local midnight, in UTC.
    const QDateTime from = QDateTime::fromString(stockRoomReportRangeStartUtcIso(today), Qt::ISODateWithMs);
    const QDateTime to = QDateTime::fromString(stockRoomReportRangeEndExclusiveUtcIso(today), Qt::ISODateWithMs);
    // The UTC texts are parsed and turned back to local time before comparing, so the expected
    // values need no fixed time zone or offset.
    EXPECT_EQ(from.toLocalTime(), QDateTime(today, QTime(0, 0)));
    EXPECT_EQ(to.toLocalTime(), QDateTime(today.addDays(1), QTime(0, 0)));
    EXPECT_TRUE(stockRoomReportRangeStartUtcIso(today).endsWith(QLatin1String("Z")));
}

TEST(StockRoomRangeTest, PickingOneEndMovesTheOtherIntoRange)
{
    const QDate end(2026, 6, 30);
    const QDate start = end.addDays(-120);
    // The before texts are what the two fields held, and the picked date replaces one of them. The
    // after texts show whether the other field had to move.
    struct Case {
        bool pickingStart;
        QDate picked;
        StockReportFieldTexts before;
        StockReportFieldTexts after;
    };
    // In order: a start 120 days back would make 121 days, so the end drops to start plus 89. An
    // end before the start pulls the start onto it. An end too far from the start lifts the start
    // to 2 April, 89 days earlier. An unreadable other end takes the picked date. In the last case
    // both dates already fit, so the end stays.
    const Case cases[] = {
        {true, start, {"2026-06-01", "2026-06-30"}, {"2026-03-02", "2026-05-30"}},
        {false, QDate(2026, 5, 1), {"2026-05-10", "2026-06-30"}, {"2026-05-01", "2026-05-01"}},
        {false, end, {"2026-01-01", "2026-02-01"}, {"2026-04-02", "2026-06-30"}},
        {true, QDate(2026, 6, 2), {"2026-06-01", "not a day"}, {"2026-06-02", "2026-06-02"}},
        {true, QDate(2026, 6, 2), {"2026-06-01", "2026-06-20"}, {"2026-06-02", "2026-06-20"}},
    };
    for (const Case& c : cases) {
        const StockReportFieldTexts got = stockReportFieldsAfterPick(c.pickingStart, c.picked, c.before);
        EXPECT_EQ(got.start, c.after.start) << c.picked.toString().toStdString();
        EXPECT_EQ(got.end, c.after.end) << c.picked.toString().toStdString();
    }
    // Confirms the dates written in the first case: 89 days apart is 90 days with both ends
    // counted, the longest range allowed.
    EXPECT_EQ(QDate::fromString(QStringLiteral("2026-03-02"), QStringLiteral("yyyy-MM-dd")).daysTo(QDate(2026, 5, 30)), 89);
    // The second argument is the latest day that may come back. A date before 2020 is raised to 1
    // January 2020, a later one is lowered to the limit, and text that is no date gives the limit
    // itself.
    EXPECT_EQ(safeStockRoomReportInitialDate(QStringLiteral("2019-05-01"), end), QDate(2020, 1, 1));
    EXPECT_EQ(safeStockRoomReportInitialDate(QStringLiteral("2027-01-01"), end), end);
    EXPECT_EQ(safeStockRoomReportInitialDate(QStringLiteral("junk"), end), end);
}

TEST(StockRoomMovementTest, LabelsQuantitiesAndValues)
{
    // Stray spaces and mixed case in the type must not change its label. The balances are equal
    // because a report moves no stock.
    InventoryMovementSummary lowReport = entry(QStringLiteral("  LOW_stock_Report "), 0, 5, 5, QStringLiteral("kitchen_team"));
    EXPECT_EQ(stockLedgerMovementTypeLabel(lowReport), QStringLiteral("Low Stock Report"));
    EXPECT_EQ(stockLedgerMovementSourceLabel(lowReport), QStringLiteral("Kitchen Team"));
    // An empty source reads as manual, and an empty type gets a general label, so neither leaves a
    // blank in the ledger.
    EXPECT_EQ(stockLedgerMovementSourceLabel(entry(QStringLiteral("reduce"), 1, 2, 1, QString())), QStringLiteral("Manual"));
    EXPECT_EQ(stockLedgerMovementTypeLabel(entry(QString(), 1, 1, 1)), QStringLiteral("Stock Movement"));
    EXPECT_EQ(stockLedgerMovementTypeLabel(entry(QStringLiteral("serve_deduction"), 1, 1, 1)), QStringLiteral("Velor Deduction"));

    // With no items to look up, names and units have to come from the movement itself or from a
    // fallback.
    const StockItemsById none;
    InventoryMovementSummary bought = entry(QStringLiteral("purchase"), 12, 0, 12);
    bought.entered_unit = QStringLiteral("kg");
    EXPECT_EQ(stockLedgerSignedQuantityLabel(bought, none), QStringLiteral("+12 kg"));
    // 500 was entered but the balance fell from 5 to 4.5, as when grams are typed for an item kept
    // in kg. Usage follows the balances, giving 0.5, so the label must carry the item's unit and
    // not the entered one.
    InventoryMovementSummary used = entry(QStringLiteral("reduce"), 500, 5, 4.5);
    used.inventory_item_unit_snapshot = QStringLiteral("kg");
    EXPECT_DOUBLE_EQ(stockRoomMovementUsageQuantity(used), 0.5);
    EXPECT_EQ(stockLedgerSignedQuantityLabel(used, none), QStringLiteral("-0.5 kg"));

    struct Case {
        InventoryMovementSummary movement;
        double signedQuantity;
        double usage;
    };
    // Adjustments and corrections follow the balances: 10 to 12 is +2 and uses nothing, while 15
    // to 13 is -2 whatever the entered 99 says. The reduce has equal balances, so its entered 3 is
    // taken, as a loss. The opening entry gives 8 and not the difference of 5, and its usage is 8
    // too.
    const Case cases[] = {
        {entry(QStringLiteral("adjustment"), 12, 10, 12), 2, 0},
        {entry(QStringLiteral("adjustment"), 10, 12, 10), -2, 2},
        {entry(QStringLiteral("reduce"), 3, 4, 4), -3, 3},
        {entry(QStringLiteral("correction"), 99, 15, 13), -2, 2},
        {entry(QStringLiteral("opening"), 8, 3, 8), 8, 8},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(stockLedgerSignedMovementQuantity(c.movement), c.signedQuantity) << c.movement.movement_type.toStdString();
        EXPECT_DOUBLE_EQ(stockRoomMovementUsageQuantity(c.movement), c.usage) << c.movement.movement_type.toStdString();
    }

    // Sources of value are tried in turn. Here the movement's own unit cost gives 2 x 3 = 6, with
    // no item needed.
    InventoryMovementSummary costed = entry(QStringLiteral("reduce"), 2, 0, 0);
    costed.unit_cost = 3;
    EXPECT_DOUBLE_EQ(stockRoomMovementValue(costed, nullptr, 2), 6);
    // A unit cost of 0 means none is known, so the item's last purchase price steps in: 2 x 4 = 8.
    // Without an item there is no price left and the value is 0.
    costed.unit_cost = 0;
    InventoryItemSummary item = rice();
    item.last_purchase_unit_cost = 4;
    EXPECT_DOUBLE_EQ(stockRoomMovementValue(costed, &item, 2), 8);
    EXPECT_DOUBLE_EQ(stockRoomMovementValue(costed, nullptr, 2), 0);
    // A recorded total is taken as it stands: 50, neither multiplied by the quantity nor replaced
    // by the 8 the item's price would give.
    costed.total_cost = 50;
    EXPECT_DOUBLE_EQ(stockRoomMovementValue(costed, &item, 2), 50);

    // Neither the item list nor the entry itself has a name, unit or date here, so each label must
    // show its fallback.
    InventoryMovementSummary orphan = entry(QStringLiteral("reduce"), 1, 1, 0);
    orphan.inventory_item_id = QStringLiteral("gone");
    EXPECT_EQ(stockLedgerMovementItemName(orphan, none), QStringLiteral("Deleted stock item"));
    EXPECT_EQ(stockLedgerMovementUnit(orphan, none), QStringLiteral("unit"));
    EXPECT_EQ(stockLedgerMovementDateTimeLabel(orphan), QStringLiteral("-"));
    orphan.created_at = QDateTime(QDate(2025, 3, 5), QTime(14, 7));
    EXPECT_EQ(stockLedgerMovementDateTimeLabel(orphan), QStringLiteral("05 Mar 2025, 2:07 PM"));
    // This format leaves out the year and uses a 24-hour clock, unlike the ledger label above,
    // which turns 14:07 into 2:07 PM.
    EXPECT_EQ(formatStockRoomDateTime(QDateTime(QDate(2025, 3, 5), QTime(9, 7))), QStringLiteral("05/03 09:07"));
}

TEST(StockRoomMovementTest, UsageComparisonClassifiesAndSorts)
{
    // Both items cost 1 a unit, so a gap of 3 units is also worth 3 and the two items tie.
    InventoryItemSummary oil = rice();
    oil.id = QStringLiteral("oil");
    oil.name = QStringLiteral("oil");
    oil.average_unit_cost = 1;
    InventoryItemSummary salt = rice();
    salt.id = QStringLiteral("salt");
    salt.name = QStringLiteral("Salt");
    salt.average_unit_cost = 1;
    // entry() ties its movements to rice, so this moves a copy to another item without touching
    // the other fields.
    const auto on = [](const QString& item, InventoryMovementSummary movement) {
        movement.inventory_item_id = item;
        return movement;
    };
    // Oil's actual use comes from its first entry alone, 10 - 7 = 3. If the correction from 12 to
    // 10 counted as well, it would be 5.
    const QList<InventoryMovementSummary> movements{
        on(QStringLiteral("oil"), entry(QStringLiteral("adjustment"), 7, 10, 7)),          // actual 3
        on(QStringLiteral("oil"), entry(QStringLiteral("purchase"), 5, 7, 12)),            // no part
        on(QStringLiteral("oil"), entry(QStringLiteral("correction"), 2, 12, 10)),         // no part
        on(QStringLiteral("oil"), entry(QStringLiteral("adjustment"), 14, 10, 14)),        // used nothing
        on(QStringLiteral("salt"), entry(QStringLiteral("reduce"), 3, 6, 3, QStringLiteral("velor"))), // expected, not actual
        on(QStringLiteral("salt"), entry(QStringLiteral("serve_deduction"), 0, 3, 3)),     // expected, usage 0: skipped
        on(QStringLiteral("gone"), entry(QStringLiteral("wastage"), 1, 1, 0)),
    };
    // Only oil and salt are passed in, so the entry for "gone" has no item and no snapshot to take
    // a name from, yet still gets a row.
    const QList<StockRoomUsageComparisonRow> rows = stockRoomUsageComparisonRowsFor(movements, {oil, salt});
    ASSERT_EQ(rows.size(), 3);
    // Equal gaps of 3 sort by name ignoring case; the deleted item's gap is 0.
    EXPECT_EQ(rows[0].name, QStringLiteral("oil"));
    EXPECT_DOUBLE_EQ(rows[0].actualQty, 3);
    EXPECT_DOUBLE_EQ(rows[0].expectedQty, 0);
    EXPECT_EQ(rows[1].name, QStringLiteral("Salt"));
    EXPECT_DOUBLE_EQ(rows[1].expectedQty, 3);
    EXPECT_DOUBLE_EQ(rows[1].actualQty, 0);
    EXPECT_EQ(rows[2].name, QStringLiteral("Deleted stock item"));
    EXPECT_EQ(rows[2].unit, QStringLiteral("unit"));

    // The same movements seen from the expected side alone: only salt has an entry that counts as
    // expected use, so oil and the deleted item drop out.
    const QList<StockRoomUsageComparisonRow> expected = velorExpectedUsageRowsFor(movements, {oil, salt});
    ASSERT_EQ(expected.size(), 1);
    EXPECT_EQ(expected[0].name, QStringLiteral("Salt"));
}

// An item no longer loaded is named from the first of its entries that
// carries a name or a unit, whether or not that entry counts as usage.
TEST(StockRoomMovementTest, UsageOfARemovedItemIsNamedFromItsEntries)
{
    // The name and unit snapshots are the copies an entry keeps of its item, which is all that is
    // left once the item is gone.
    const auto gone = [](InventoryMovementSummary movement, const char* name, const char* unit) {
        movement.inventory_item_id = QStringLiteral("gone");
        movement.inventory_item_name_snapshot = QLatin1String(name);
        movement.inventory_item_unit_snapshot = QLatin1String(unit);
        return movement;
    };
    // The first entry has neither name nor unit. The purchase is no usage but supplies the name,
    // trimmed to "Ghee". The last entry supplies the unit, while its "Old Ghee" comes too late to
    // be used. Name and unit may thus come from different entries.
    const QList<InventoryMovementSummary> movements{
        gone(entry(QStringLiteral("wastage"), 1, 5, 4), "", ""),
        gone(entry(QStringLiteral("purchase"), 5, 4, 9), " Ghee ", ""),
        gone(entry(QStringLiteral("reduce"), 2, 9, 7), "Old Ghee", "kg"),
    };
    const QList<StockRoomUsageComparisonRow> rows = stockRoomUsageComparisonRowsFor(movements, {rice()});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].name, QStringLiteral("Ghee"));
    EXPECT_EQ(rows[0].unit, QStringLiteral("kg"));
    EXPECT_DOUBLE_EQ(rows[0].actualQty, 1 + 2);
}

TEST(StockRoomCorrectionTest, DeltaOfEachModeIsRoundedAndTinyOnesAreCaught)
{
    // When full is set the whole entry is to be undone, and those cases pass a quantity of 0.
    // Otherwise quantity is what should have been entered, and delta is the change in stock that
    // puts it right.
    struct Case {
        InventoryMovementSummary corrected;
        bool full;
        double quantity;
        double delta;
    };
    // A purchase of 10 that should read 8 takes 2 out, and so does a reduction of 3 that should
    // read 5. A count of 10 that should read 12 adds 2. The wastage undoes its balance change of
    // 0.0001 and not its entered 1. Plain subtraction of 2 from 2.0001 misses 0.0001 by more than
    // EXPECT_DOUBLE_EQ forgives, so the result must be rounded.
    const Case cases[] = {
        {entry(QStringLiteral("purchase"), 10, 5, 15), false, 8, -2},
        {entry(QStringLiteral("reduce"), 3, 15, 12), false, 5, -2},
        {entry(QStringLiteral("adjustment"), 10, 15, 10), false, 12, 2},
        {entry(QStringLiteral("purchase"), 10, 5, 15), true, 0, -10},
        {entry(QStringLiteral("purchase"), 10, 5, 15), false, -4, -10},   // a negative count reads as 0
        {entry(QStringLiteral("adjustment"), 10, 15, 10), false, 0, -10},
        {entry(QStringLiteral("wastage"), 1, 2.0001, 2), true, 0, 0.0001},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(stockCorrectionDelta(c.corrected, c.full, c.quantity), c.delta) << c.corrected.movement_type.toStdString();

    // Each of the other four entries is left out for its own reason: newer is already corrected by
    // fix, velor was not entered by hand, linked belongs to an order, and fix is itself a
    // correction.
    InventoryMovementSummary purchase = entry(QStringLiteral("purchase"), 10, 5, 15);
    purchase.created_at = QDateTime(QDate(2026, 1, 1), QTime(9, 0));
    InventoryMovementSummary newer = entry(QStringLiteral("reduce"), 1, 15, 14);
    newer.created_at = QDateTime(QDate(2026, 1, 2), QTime(9, 0));
    InventoryMovementSummary velor = entry(QStringLiteral("serve_deduction"), 1, 14, 13, QStringLiteral("velor"));
    InventoryMovementSummary linked = entry(QStringLiteral("reduce"), 1, 13, 12);
    linked.order_id = QStringLiteral("o1");
    InventoryMovementSummary fix = entry(QStringLiteral("correction"), 2, 12, 10);
    fix.corrects_movement_id = newer.id;
    const QList<InventoryMovementSummary> candidates = stockCorrectionCandidates({purchase, newer, velor, linked, fix}, QStringLiteral("rice"));
    ASSERT_EQ(candidates.size(), 1);
    EXPECT_EQ(candidates[0].id, purchase.id); // the corrected reduction is not offered again
}

TEST(StockRoomRowsTest, MovementRowsFollowTheEntryAndTheRole)
{
    InventoryItemSummary item = rice();
    item.hsn_code = QStringLiteral("1006");
    item.gst_percent = 12;
    // This local hides the helper entry(), which therefore cannot be called in the rest of this
    // test.
    StockMovementEntry entry;
    entry.movementType = QStringLiteral("reduce");
    entry.quantity = 2;
    entry.unit = QStringLiteral("g");
    entry.totalCost = 40;
    entry.supplier = QStringLiteral("Anand");
    entry.reason = QStringLiteral(" spilt ");
    const Row cook = stockMovementRow(QStringLiteral("r1"), item, entry);
    // Compliance codes were not asked for, so their keys are left out of the row altogether and
    // not sent as null.
    EXPECT_FALSE(cook.contains(QStringLiteral("hsn_code_snapshot")));
    EXPECT_FALSE(cook.contains(QStringLiteral("gst_percent_snapshot")));
    // A reduction is no purchase, so the cost of 40 and the supplier set above must not reach the
    // row.
    EXPECT_TRUE(cook.value(QStringLiteral("total_cost")).isNull());
    EXPECT_TRUE(cook.value(QStringLiteral("supplier_name")).isNull());
    EXPECT_EQ(cook.value(QStringLiteral("reason")), QStringLiteral("spilt"));
    EXPECT_EQ(cook.value(QStringLiteral("entered_unit")), QStringLiteral("g"));

    entry.movementType = QStringLiteral("adjustment");
    entry.withComplianceCodes = true;
    entry.hsnCode = QString();
    const Row count = stockMovementRow(QStringLiteral("r1"), item, entry);
    // A count is stated in the item's own unit, so the "g" still set on the entry gives way to kg
    // and the target is 2 kg.
    EXPECT_EQ(count.value(QStringLiteral("entered_unit")), QStringLiteral("kg"));
    EXPECT_DOUBLE_EQ(count.value(QStringLiteral("adjustment_target_quantity")).toDouble(), 2);
    // isNull() also holds for a missing key, so contains() has to show that the key is there. An
    // emptied code is written as null, while the tax rate comes from the item.
    EXPECT_TRUE(count.contains(QStringLiteral("hsn_code_snapshot")));
    EXPECT_TRUE(count.value(QStringLiteral("hsn_code_snapshot")).isNull());
    EXPECT_DOUBLE_EQ(count.value(QStringLiteral("gst_percent_snapshot")).toDouble(), 12);

    struct Reading {
        const char* type;
        const char* text;
        bool accepted;
    };
    // Only a count may be 0, since that says nothing is left. Empty, negative and non-numeric
    // texts are refused, and an empty error text means the reading was accepted.
    const Reading readings[] = {{"adjustment", "0", true}, {"adjustment", "", false}, {"adjustment", "-1", false},
                                {"reduce", "0", false},    {"purchase", "abc", false}, {"wastage", "0.25", true}};
    for (const Reading& r : readings)
        EXPECT_EQ(readStockMovementQuantity(QLatin1String(r.type), QLatin1String(r.text)).error.isEmpty(), r.accepted) << r.type << " " << r.text;
}

TEST(StockRoomRowsTest, ItemFormKeepsStoredValuesExactly)
{
    // Without an item the form starts a new one, with a tax rate of 5 already filled in.
    StockItemForm opening = stockItemFormFor(nullptr);
    EXPECT_EQ(opening.gstPercent, QStringLiteral("5"));
    opening.name = QStringLiteral(" Rice ");
    opening.quantity = QStringLiteral("10");
    opening.openingValue = QStringLiteral("250");
    opening.reason = QStringLiteral("Opening count");
    const Row created = stockItemRow(QStringLiteral("r1"), opening, false, {});
    // 250 for 10 units is 25 a unit, used both as the average and as the last purchase cost.
    EXPECT_DOUBLE_EQ(created.value(QStringLiteral("average_unit_cost")).toDouble(), 25);
    EXPECT_DOUBLE_EQ(created.value(QStringLiteral("last_purchase_unit_cost")).toDouble(), 25);
    EXPECT_DOUBLE_EQ(created.value(QStringLiteral("current_quantity")).toDouble(), 10);
    EXPECT_EQ(created.value(QStringLiteral("name")), QStringLiteral("Rice"));
    // Without a quantity there is nothing to divide the opening value by, so the average is null
    // and not 0 or infinite.
    opening.quantity.clear();
    EXPECT_TRUE(stockItemRow(QStringLiteral("r1"), opening, false, {}).value(QStringLiteral("average_unit_cost")).isNull());

    InventoryItemSummary item = rice();
    // Figures with decimals and one above a thousand would show any rounding or digit grouping on
    // the way through the form and back.
    item.average_unit_cost = 1234.56;
    item.last_purchase_unit_cost = 0.125;
    item.low_stock_quantity = 2.75;
    item.gst_percent = 18;
    StockItemForm edit = stockItemFormFor(&item);
    edit.name = QStringLiteral("Basmati rice");
    const Row updated = stockItemRow(QStringLiteral("r1"), edit, true, QStringLiteral("2026-01-01T00:00:00.000Z"));
    EXPECT_DOUBLE_EQ(updated.value(QStringLiteral("average_unit_cost")).toDouble(), 1234.56);
    EXPECT_DOUBLE_EQ(updated.value(QStringLiteral("last_purchase_unit_cost")).toDouble(), 0.125);
    EXPECT_DOUBLE_EQ(updated.value(QStringLiteral("low_stock_quantity")).toDouble(), 2.75);
    EXPECT_DOUBLE_EQ(updated.value(QStringLiteral("gst_percent")).toDouble(), 18);
    // An edit must not write the stock level. Otherwise saving a form opened earlier would undo
    // movements recorded since.
    EXPECT_FALSE(updated.contains(QStringLiteral("current_quantity")));

    // An emptied rate falls back to 5 and not to the item's 18, and a rate of 150 is cut to 100.
    StockItemForm taxes = edit;
    taxes.gstPercent = QString();
    EXPECT_DOUBLE_EQ(stockItemRow(QStringLiteral("r1"), taxes, true, {}).value(QStringLiteral("gst_percent")).toDouble(), 5);
    taxes.gstPercent = QStringLiteral("150");
    EXPECT_DOUBLE_EQ(stockItemRow(QStringLiteral("r1"), taxes, true, {}).value(QStringLiteral("gst_percent")).toDouble(), 100);
}

TEST(StockRoomRowsTest, LowStockRuleGridColumnsAndRoleActions)
{
    InventoryItemSummary item = rice();
    // The alert level itself counts as low: 5 at a level of 5 is low and 5.01 is not.
    item.current_quantity = 5;
    EXPECT_FALSE(isLowStockItem(item)); // no alert level
    item.low_stock_quantity = 5;
    EXPECT_TRUE(isLowStockItem(item));
    item.current_quantity = 5.01;
    EXPECT_FALSE(isLowStockItem(item));

    // With the flag set, the width decides between three columns and two, and the last argument
    // caps the result, so even 1400 gives 2 when it is 2. With the flag off, the same width gives
    // 2.
    EXPECT_EQ(stockRoomSummaryGridColumns(true, 1400, 2), 2);
    EXPECT_EQ(stockRoomSummaryGridColumns(true, 700, 4), 3);
    EXPECT_EQ(stockRoomSummaryGridColumns(true, 600, 4), 2);
    EXPECT_EQ(stockRoomSummaryGridColumns(false, 1400, 4), 2);

    // Marks disabled actions in the text, so one list comparison checks order, wording and state
    // together.
    const auto labels = [](const QList<StockLedgerAction>& actions) {
        QStringList out;
        for (const StockLedgerAction& action : actions)
            out << action.label + (action.enabled ? QString() : QStringLiteral("(off)"));
        return out;
    };
    EXPECT_EQ(labels(stockLedgerActionsForRole(QStringLiteral("cook"), false, true, true)),
              QStringList({"Reduce", "Wastage", "Update Count", "Report Low"}));
    EXPECT_EQ(labels(stockLedgerActionsForRole(QStringLiteral("waiter"), false, false, true)), QStringList({"Report Low Stock"}));
    // A role without access gets one disabled entry that says so, not an empty list.
    EXPECT_EQ(labels(stockLedgerActionsForRole(QStringLiteral("none"), false, false, false)), QStringList({"No access(off)"}));
    EXPECT_EQ(labels(stockLedgerActionsForRole(QStringLiteral("admin"), true, true, true)).size(), 8);
}

} // namespace
} // namespace kobu::test
