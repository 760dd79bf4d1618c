/*
 * Pins how stored orders, their lines, charges and merged bills are read into values, and how
 * lines, charges and source orders are written back. Order rows and line rows come in separately
 * and are joined by order id; reading them as maps, as row tables or as column tables must give
 * equal results. Merged bills instead carry their lines and source orders nested, as lists or as
 * JSON text, and one source order is sent through JSON and back. Tax runs through it all: readers
 * fill in default rates, but a flag on the line records whether any were stored, and writers go by
 * that flag.
 */
#include "app/shared/models/merged_order_summary.h"
#include "app/shared/models/order_summary_tables.h"
#include "app/shared/utils/row_values.h"
#include "backend/client/query.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace kobu {
namespace {

// Stands for a column that is present but null. The snapshot tests depend on this differing from a
// blank text: null falls through to the plain column, a blank does not.
const QVariant kNull = QVariant::fromValue(nullptr);

// Puts the order id in as given, spaces included, so that a caller can test how lines are matched
// to orders.
Row line(const QString& orderId, double price, QVariant quantity)
{
    return {{"order_id", orderId}, {"item_name", "Tea"}, {"unit_price", price}, {"quantity", quantity}};
}

TEST(OrderSummaryTest, ShownNumberStatusTypeAndReference)
{
    // Without a usable order number, the shown number is built from up to eight characters of the
    // id: "0f9c7b2e-44" gives ORD-0f9c7b2e, while "abc" is short enough to be used whole.
    const struct {
        Row row;
        QString number;
        QString status;
        QString type;
        QString reference;
    } cases[] = {
        {{{"id", "abc"}, {"order_number", ""}}, "ORD-abc", "Pending", "Dine In", "Not assigned"},
        {{{"id", "0f9c7b2e-44"}, {"order_number", kNull}}, "ORD-0f9c7b2e", "Pending", "Dine In", "Not assigned"},
        {{{"id", "x"}, {"order_number", 17}, {"status", "completed"}}, "ORD-17", "Served", "Dine In", "Not assigned"},
        {{{"id", "x"}, {"order_number", " 18 "}, {"status", "CANCELLED"}, {"order_type", "delivery"}}, "ORD-18", "Cancelled", "Delivery", "Home Delivery"},
        {{{"id", "x"}, {"order_number", "19"}, {"order_type", "takeaway"}, {"customer_note", " "}}, "ORD-19", "Pending", "Pickup", "Self Pick-Up"},
        {{{"id", "x"}, {"order_number", "20"}, {"order_type", "pickup"}}, "ORD-20", "Pending", "Pickup", "Self Pick-Up"},
        {{{"id", "x"}, {"order_number", "21"}, {"order_type", "boat"}, {"customer_note", " Table 4 "}}, "ORD-21", "Pending", "Dine In", "Table 4"},
        {{{"id", "x"}, {"order_number", "22"}, {"status", 3}, {"order_type", 5}}, "ORD-22", "Pending", "Dine In", "Not assigned"},
    };
    for (const auto& c : cases) {
        const OrderSummary order = OrderSummary::fromRow(c.row, {});
        EXPECT_EQ(order.order_number, c.number);
        // A stored "completed" is shown as Served, and a status that is not text, such as 3, falls
        // back to Pending.
        EXPECT_EQ(order.status, c.status) << c.number.toStdString();
        // Takeaway and pickup share one label. Unknown types such as "boat" or the number 5 become
        // Dine In.
        EXPECT_EQ(order.order_type, c.type) << c.number.toStdString();
        // A customer note is trimmed and used as the reference. When it is missing or blank, the
        // order type decides: Home Delivery, Self Pick-Up, or Not assigned for dining in.
        EXPECT_EQ(order.reference, c.reference) << c.number.toStdString();
    }
}

TEST(OrderSummaryTest, ValuesFromMissingNullMistypedAndBlankColumns)
{
    const Row row{
        {"id", "o1"},
        {"grand_total", "-5"},
        {"charges_total", "abc"},
        {"discount_percent", "150"},
        {"discount_percent_amount", 12.5},
        {"discount_percent_label", "  "},
        {"flat_discount", kNull},
        {"flat_discount_label", " Loyalty "},
        {"order_completed", "true"},
        {"payment_completed", true},
        {"payment_method", " UPI "},
        {"payment_upi_amount", "40"},
        {"created_at", "2026-12-14T09:30:00.000Z"},
        {"completed_at", "not a date"},
        {"customer_name", 7},
    };
    const OrderSummary order = OrderSummary::fromRow(row, {});
    EXPECT_EQ(order.grand_total, 0);
    EXPECT_EQ(order.charges_total, 0);
    // Percentages are capped, so a stored "150" reads as 100.
    EXPECT_EQ(order.discount_percent, 100);
    // The amount is read from its own column and not worked out from the percentage; with no lines
    // and no subtotal, such a calculation would give 0.
    EXPECT_EQ(order.discount_percent_amount, 12.5);
    EXPECT_EQ(order.discount_percent_label, "Discount");
    EXPECT_EQ(order.flat_discount, 0);
    EXPECT_EQ(order.flat_discount_label, "Loyalty");
    // The text "true" does not count as a bool, whereas the real true in the payment column does.
    // An order is therefore not taken as completed on the strength of a text.
    EXPECT_FALSE(order.order_completed);
    EXPECT_TRUE(order.payment_completed);
    EXPECT_EQ(order.payment_method, "UPI");
    EXPECT_EQ(order.payment_upi_amount, 40);
    EXPECT_EQ(order.payment_cash_amount, 0);
    ASSERT_TRUE(order.created_at.has_value());
    EXPECT_EQ(order.created_at->toUTC(), QDateTime(QDate(2026, 12, 14), QTime(9, 30), Qt::UTC));
    // The UTC comparison above holds for the same instant in any zone, so the conversion to local
    // time needs a check of its own.
    EXPECT_EQ(order.created_at->timeSpec(), Qt::LocalTime);
    EXPECT_FALSE(order.completed_at.has_value());
    // A number in a text column is kept as its text, not dropped.
    EXPECT_EQ(order.customer_name, "7");
    EXPECT_TRUE(order.items.isEmpty());
    EXPECT_TRUE(order.charges.isEmpty());
}

// A day read as tables, of rows or by column, gives the orders a read of
// maps gives: each order with its own lines, snapshots before plain columns,
// gaps and nulls alike, repeated tax values and charge lists read each time
// as the first.
TEST(OrderSummaryTest, TablesReadAsRows)
{
    // The orders have different columns, which leaves gaps once they share a table. o3 and o4 have
    // equal charge lists and o5 a different one, so a reader that reuses an earlier result must
    // still notice the change; o1 gives its list as JSON text.
    const QList<Row> orders = {
        {{"id", "o1"}, {"order_number", 7}, {"status", "completed"}, {"order_type", "delivery"}, {"subtotal", 0},
         {"created_at", "2026-12-14T09:30:00.000Z"}, {"charges", R"([{"id":"c","label":"Packing","amount":20}])"},
         {"discount_percent", 12.5}, {"payment_completed", true}, {"payment_method", "UPI"}},
        {{"id", "o2"}, {"order_number", kNull}, {"customer_note", "Table 4"}, {"grand_total", "250.5"},
         {"completed_at", "2026-12-14 10:00:00"}},
        {{"id", "o3"}, {"charges", QVariantList{QVariantMap{{"id", "c"}, {"label", "Packing"}, {"amount", 20}}}}},
        {{"id", "o4"}, {"charges", QVariantList{QVariantMap{{"id", "c"}, {"label", "Packing"}, {"amount", 20}}}},
         {"status", "completed"}},
        {{"id", "o5"}, {"charges", QVariantList{QVariantMap{{"label", "Tip"}, {"amount", 5}}}}},
    };
    // Lines of different orders are interleaved, one id is padded with spaces, and o9 matches no
    // order. The tax values repeat only in part: 18, 9, 9 and 996331 occur for both o1 and o4,
    // after which single values change, go missing or turn into text, so reusing tax by a partial
    // match would show up.
    const QList<Row> lines = {
        {{"order_id", "o1"}, {"item_name", "Tea"}, {"unit_price", 50}, {"quantity", 2}, {"gst_percent_snapshot", 18},
         {"cgst_percent_snapshot", 9}, {"sgst_percent_snapshot", 9}, {"sac_code_snapshot", "996331"}},
        {{"order_id", "o2"}, {"item_name", " "}, {"unit_price", "30"}, {"gst_percent_snapshot", kNull}, {"gst_percent", 12},
         {"sac_code", "99-63"}},
        {{"order_id", "o1"}, {"variant_name", "Large"}, {"unit_price", 10}, {"quantity", kNull}, {"gst_percent_snapshot", 0}},
        {{"order_id", "o9"}, {"item_name", "Elsewhere"}},
        {{"order_id", " o2 "}, {"cgst_percent", 2.675}, {"sgst_percent", "abc"}},
        {{"order_id", "o4"}, {"unit_price", 50}, {"gst_percent_snapshot", 18}, {"cgst_percent_snapshot", 9},
         {"sgst_percent_snapshot", 9}, {"sac_code_snapshot", "996331"}},
        {{"order_id", "o4"}, {"unit_price", 50}, {"gst_percent_snapshot", 5}, {"cgst_percent_snapshot", kNull},
         {"sgst_percent_snapshot", 2.675}, {"sac_code_snapshot", "99 63"}},
        {{"order_id", "o5"}, {"unit_price", 50}, {"gst_percent_snapshot", 18}, {"cgst_percent_snapshot", 9},
         {"sgst_percent_snapshot", "2.675"}, {"sac_code_snapshot", "99 63"}},
        {{"order_id", "o5"}, {"unit_price", 50}, {"gst_percent_snapshot", "18"}, {"sac_code_snapshot", 996331}},
    };
    // Both tables are built from the lists that the map reader gets below, so a difference in the
    // results comes from the reading, not from the data.
    const RowTable orderTable = RowTable::fromRows(orders);
    const RowTable lineTable = RowTable::fromRows(lines);
    const QList<OrderSummary> read = orderSummariesFromTables(orderTable, lineTable);
    const QList<OrderSummary> readByColumn =
        orderSummariesFromColumns(ColumnTable::fromRowTable(orderTable), ColumnTable::fromRowTable(lineTable));
    // The sizes are asserted first because at(i) in the loop must not run past the end of a short
    // result.
    ASSERT_EQ(read.size(), orders.size());
    ASSERT_EQ(readByColumn.size(), orders.size());
    for (qsizetype i = 0; i < orders.size(); ++i) {
        // fromRow is handed the lines of all the orders and has to pick out its own, just as the
        // table readers do.
        EXPECT_EQ(read.at(i), OrderSummary::fromRow(orders.at(i), lines)) << qPrintable(read.at(i).id);
        EXPECT_EQ(readByColumn.at(i), read.at(i)) << qPrintable(read.at(i).id);
    }
    EXPECT_EQ(read.at(0).items.size(), 2);
    // The second line is the one with the padded id " o2 ", which is trimmed before matching.
    EXPECT_EQ(read.at(1).items.size(), 2);
    EXPECT_TRUE(read.at(2).items.isEmpty());
    EXPECT_EQ(read.at(3).items.size(), 2);
    EXPECT_EQ(read.at(3).charges, read.at(2).charges);
    // The snapshot is null here, so the plain column's 12 is used, and it counts as stored tax.
    EXPECT_EQ(read.at(1).items.at(0).gst_percent, 12);
    EXPECT_TRUE(read.at(1).items.at(0).tax_stored);
    // This line has a CGST rate and an unreadable SGST text, but neither a GST rate nor a SAC
    // code. That is not enough for its tax to count as stored.
    EXPECT_FALSE(read.at(1).items.at(1).tax_stored);
}

TEST(OrderSummaryTest, LinesSubtotalAndActions)
{
    const QList<Row> lines = {line("o1", 50, 2), line("o2", 999, 1), line("o1", 30, 1), line(" o1 ", 10, 1)};
    const OrderSummary computed = OrderSummary::fromRow({{"id", "o1"}, {"subtotal", 0}}, lines);
    ASSERT_EQ(computed.items.size(), 3); // " o1 " is trimmed on read
    // A stored subtotal of 0 is replaced by the sum of the order's lines: 50 x 2 + 30 x 1 + 10 x 1
    // = 140. The 999 belongs to o2 and stays out.
    EXPECT_EQ(computed.subtotal, 140);
    // Counts quantities, not lines: 2 + 1 + 1.
    EXPECT_EQ(computed.totalItems(), 4);

    // A positive stored subtotal stands even when it disagrees with the lines. A negative one, as
    // in the next check, is treated like 0 and the lines are summed.
    EXPECT_EQ(OrderSummary::fromRow({{"id", "o1"}, {"subtotal", 120}}, lines).subtotal, 120);
    EXPECT_EQ(OrderSummary::fromRow({{"id", "o1"}, {"subtotal", "-3"}}, lines).subtotal, 140);

    const OrderSummary served = OrderSummary::fromRow({{"id", "o1"}, {"status", "served"}}, {});
    // Being served does not rule out cancelling; having been paid does, as the next check shows.
    EXPECT_TRUE(served.canCancel());
    EXPECT_FALSE(OrderSummary::fromRow({{"id", "o1"}, {"status", "served"}, {"payment_completed", true}}, {}).canCancel());
    const OrderSummary cancelled = OrderSummary::fromRow({{"id", "o1"}, {"status", "cancelled"}}, {});
    EXPECT_FALSE(cancelled.canCancel());
    EXPECT_TRUE(cancelled.isCancelled());
    EXPECT_TRUE(OrderSummary::fromRow({{"id", "o1"}, {"status", "tabbed"}}, {}).isOwnerTabbed());

    const QDateTime done(QDate(2026, 12, 14), QTime(10, 0), Qt::UTC);
    // Designated initialisers must follow the order in which the struct declares its fields, so
    // reordering that struct breaks calls like this one at compile time. Fields not named here,
    // such as the lines and the subtotal, carry over unchanged.
    const OrderSummary completed = computed.copyWith({.completedAt = done, .orderCompleted = true, .status = QStringLiteral("Served")});
    EXPECT_EQ(completed.completed_at, done);
    EXPECT_TRUE(completed.order_completed);
    EXPECT_EQ(completed.status, "Served");
    EXPECT_EQ(completed.items, computed.items);
    EXPECT_EQ(completed.subtotal, computed.subtotal);
}

TEST(OrderItemSummaryTest, ReadsColumnsWithSnapshotPreference)
{
    // After the row come the expected quantity, SAC code, GST rate, CGST rate and name. Quantities
    // below 1 read as 1. A missing GST rate gives 5 but an unreadable one gives 0, and a SAC code
    // keeps its digits only, so "SAC 9963-32" becomes 996332.
    const struct {
        Row row;
        qint64 quantity;
        QString sac;
        double gst;
        double cgst;
        QString name;
    } cases[] = {
        {{{"quantity", 0}}, 1, "996331", 5, 0, "Item"},
        {{{"quantity", -3}, {"item_name", "  "}}, 1, "996331", 5, 0, "Item"},
        {{{"quantity", 2.0}}, 1, "996331", 5, 0, "Item"},
        {{{"quantity", "4"}, {"item_name", " Dosa "}}, 4, "996331", 5, 0, "Dosa"},
        {{{"gst_percent_snapshot", kNull}, {"gst_percent", 12}}, 1, "996331", 12, 0, "Item"},
        {{{"gst_percent_snapshot", 18}, {"gst_percent", 12}}, 1, "996331", 18, 0, "Item"},
        // A blank snapshot is present, so it is used and reads as missing.
        {{{"gst_percent_snapshot", " "}, {"gst_percent", 12}}, 1, "996331", 5, 0, "Item"},
        {{{"gst_percent_snapshot", "abc"}}, 1, "996331", 0, 0, "Item"},
        {{{"sac_code_snapshot", kNull}, {"sac_code", "SAC 9963-32"}}, 1, "996332", 5, 0, "Item"},
        {{{"cgst_percent_snapshot", "2.555"}, {"cgst_percent", 9}}, 1, "996331", 5, 2.56, "Item"},
        {{{"cgst_percent", 9}}, 1, "996331", 5, 9, "Item"},
    };
    for (const auto& c : cases) {
        const OrderItemSummary item = OrderItemSummary::fromRow(c.row);
        // Many cases expect the same values, so the row itself is printed to tell which one
        // failed.
        const std::string trace = QJsonDocument::fromVariant(c.row).toJson(QJsonDocument::Compact).toStdString();
        EXPECT_EQ(item.quantity, c.quantity) << trace;
        EXPECT_EQ(item.sac_code, c.sac) << trace;
        EXPECT_DOUBLE_EQ(item.gst_percent, c.gst) << trace;
        // Rates are rounded to two decimals: the text "2.555" reads as 2.56. The comparison
        // tolerates a difference in the last few bits.
        EXPECT_DOUBLE_EQ(item.cgst_percent, c.cgst) << trace;
        EXPECT_EQ(item.item_name, c.name) << trace;
    }
}

TEST(OrderItemSummaryTest, InsertRowAndCopy)
{
    OrderItemSummary item = OrderItemSummary::fromRow(
        {{"id", "l1"}, {"menu_item_id", "m1"}, {"variant_id", ""}, {"item_name", "Tea"}, {"unit_price", 12.5}, {"quantity", 3}});
    // The restaurant and order ids come from the caller, not from the item, so a line can be
    // written to another order than the one it was read from.
    const Row row = item.toInsertRow(QStringLiteral("r1"), QStringLiteral("o9"));
    EXPECT_EQ(row.value("restaurant_id"), "r1");
    EXPECT_EQ(row.value("order_id"), "o9");
    EXPECT_EQ(row.value("menu_item_id"), "m1");
    // An empty variant id and a missing variant name are both written as null, not as an empty
    // text.
    EXPECT_EQ(row.value("variant_id").typeId(), QMetaType::Nullptr);
    EXPECT_EQ(row.value("variant_name").typeId(), QMetaType::Nullptr);
    // The total is worked out on writing, from unit price and quantity: 12.5 x 3 = 37.5.
    EXPECT_EQ(row.value("line_total").toDouble(), 37.5);
    EXPECT_EQ(row.value("quantity").toLongLong(), 3);
    // Placed without tax values: none are made up for it.
    EXPECT_FALSE(item.tax_stored);
    // Reading fills in a rate of 5 and the code 996331 for such a line, so the object's fields
    // look like real tax. The tax_stored flag is what keeps these fallbacks out of the row.
    for (const char* column : {"sac_code_snapshot", "gst_percent_snapshot", "cgst_percent_snapshot", "sgst_percent_snapshot"})
        EXPECT_EQ(row.value(column).typeId(), QMetaType::Nullptr) << column;
    // The item has the id l1, but an insert must not carry it over to the new row.
    EXPECT_FALSE(row.contains("id"));
    // Placed with them: they are written back as stored, 0 % included.
    const OrderItemSummary exempt = OrderItemSummary::fromRow(
        {{"item_name", "Water"}, {"unit_price", 20}, {"sac_code_snapshot", "996331"}, {"gst_percent_snapshot", 0.0}});
    EXPECT_TRUE(exempt.tax_stored);
    const Row exemptRow = exempt.toInsertRow(QStringLiteral("r1"), QStringLiteral("o9"));
    EXPECT_EQ(exemptRow.value("sac_code_snapshot"), "996331");
    EXPECT_EQ(exemptRow.value("gst_percent_snapshot").typeId(), QMetaType::Double);
    EXPECT_EQ(exemptRow.value("gst_percent_snapshot").toDouble(), 0);

    // copyWith applies the limits of a read to tax values: 250 is capped at 100, 12.345 rounds to
    // 12.35, and a SAC code without digits becomes the default. The quantity gets no such
    // treatment; a read would have raised 0 to 1.
    const OrderItemSummary changed = item.copyWith(
        {.cgstPercent = 250, .gstPercent = 12.345, .id = QStringLiteral("l2"), .quantity = 0, .sacCode = QStringLiteral("x")});
    EXPECT_EQ(changed.cgst_percent, 100);
    EXPECT_EQ(changed.gst_percent, 12.35);
    EXPECT_EQ(changed.id, "l2");
    EXPECT_EQ(changed.quantity, 0); // used as given
    EXPECT_EQ(changed.sac_code, "996331");
    EXPECT_EQ(changed.item_name, "Tea");
}

TEST(OrderChargeLineTest, DecodesOnlyPositiveLines)
{
    const QString stored = QStringLiteral(R"([{"label":"  Packing  ","amount":10},{"amount":-5},"tip",{"id":"c9","amount":"2.5"}])");
    const QList<OrderChargeLine> lines = decodeOrderCharges(stored);
    // Of the four entries, the negative amount and the bare text "tip" are left out.
    ASSERT_EQ(lines.size(), 2);
    // An entry without an id is named after its position in the list, counted from 0.
    EXPECT_EQ(lines[0], (OrderChargeLine{"charge-0", "Packing", 10}));
    EXPECT_EQ(lines[1], (OrderChargeLine{"c9", "Charge", 2.5}));

    // A JSON object where a list is expected, broken JSON and null all give an empty list rather
    // than an error.
    EXPECT_TRUE(decodeOrderCharges(QStringLiteral("{\"amount\":5}")).isEmpty());
    EXPECT_TRUE(decodeOrderCharges(QStringLiteral("[{")).isEmpty());
    EXPECT_TRUE(decodeOrderCharges(kNull).isEmpty());
    EXPECT_EQ(decodeOrderCharges(QVariantList{QVariantMap{{"amount", 4}}}).size(), 1);

    // Read on its own, a value that is no map still gives a line, with amount 0. Leaving such
    // lines out is the work of the list reader above.
    EXPECT_EQ(OrderChargeLine::fromValue(QStringLiteral("x"), 3), (OrderChargeLine{"charge-3", "Charge", 0}));

    // A line built directly can hold a blank label or a negative amount, so toJson has to clean
    // both again when writing.
    const QVariantMap json = OrderChargeLine{"c1", "   ", -2}.toJson();
    EXPECT_EQ(json.value("label"), "Charge");
    EXPECT_EQ(json.value("amount").toDouble(), 0);
    EXPECT_EQ(OrderChargeLine({"c1", " Tip ", 3}).toJson().value("label"), "Tip");
    EXPECT_EQ(OrderChargeLine({"c1", "Tip", 3}).copyWith({.amount = 4}).amount, 4);
}

TEST(MergedOrderSummaryTest, ReadsBillLinesAndSourceOrders)
{
    // The leading 5 is no map and gives no source order, yet it still takes up a position, which
    // the names made up for the next entry reflect. The two orders hold their items in the two
    // accepted forms, JSON text and a list.
    const QVariantList sources{
        5,
        QVariantMap{{"id", kNull}, {"items", "[{\"price\":20}]"}},
        QVariantMap{{"id", "o7"}, {"order_number", "ORD-7"}, {"customer_note", "T4"}, {"status", "completed"},
            {"created_at", "2026-12-14T09:30:00.000Z"}, {"grand_total", "99.5"}, {"order_type", "takeaway"},
            {"items", QVariantList{QVariantMap{{"item_name", "Tea"}, {"unit_price", 10}, {"quantity", 2}, {"gst_percent", 12}}}}},
    };
    const Row row{
        {"id", "12345678-abcd"},
        {"status", "served"},
        {"items", R"([{"name":"Tea","price":10,"quantity":2,"gstPercent":18},7,{"menu_item_id":"m1","quantity":-1}])"},
        {"source_orders", sources},
        {"grand_total", 120},
        {"payment_completed", "yes"},
    };
    const MergedOrderSummary bill = MergedOrderSummary::fromRow(row);
    // With no number stored, one is built from the first eight characters of the bill's id.
    EXPECT_EQ(bill.merged_order_number, "MO-12345678");
    EXPECT_EQ(bill.status, "Served");
    EXPECT_EQ(bill.grand_total, 120);
    EXPECT_FALSE(bill.payment_completed);

    // All three entries become lines, even the bare 7. This differs from the source orders and
    // charges, where an entry that is no map is dropped.
    ASSERT_EQ(bill.items.size(), 3);
    EXPECT_EQ(bill.items[0].item_name, "Tea");
    // Lines may use short keys such as "name", "price" and "gstPercent", or column names such as
    // "menu_item_id"; both are understood.
    EXPECT_EQ(bill.items[0].gst_percent, 18);
    EXPECT_EQ(bill.items[0].order_id, "12345678-abcd");
    EXPECT_EQ(bill.items[1].id, "merged-item-1");
    EXPECT_EQ(bill.items[1].item_name, "Item");
    EXPECT_EQ(bill.items[2].menu_item_id, "m1");
    EXPECT_EQ(bill.items[2].quantity, 1);
    // 2 for the tea, 1 for the bare entry and 1 for the quantity of -1, which is raised on
    // reading.
    EXPECT_EQ(bill.totalItems(), 4);

    ASSERT_EQ(bill.source_orders.size(), 2);
    const MergedSourceOrderSummary& anonymous = bill.source_orders[0];
    // The made-up id counts positions from 0 and the made-up number from 1, so the second stored
    // entry becomes source-1 and Order 2.
    EXPECT_EQ(anonymous.id, "source-1");
    EXPECT_EQ(anonymous.orderNumber, "Order 2");
    EXPECT_EQ(anonymous.table, "-");
    EXPECT_EQ(anonymous.status, "Pending");
    ASSERT_EQ(anonymous.items.size(), 1);
    // Lines take the id given to their source order, even when that id was made up.
    EXPECT_EQ(anonymous.items[0].order_id, "source-1");
    EXPECT_EQ(anonymous.items[0].unit_price, 20);

    const MergedSourceOrderSummary& seven = bill.source_orders[1];
    EXPECT_EQ(seven.orderNumber, "ORD-7");
    EXPECT_EQ(seven.table, "T4");
    EXPECT_EQ(seven.status, "Served");
    // A time the store kept is shown in this terminal's zone; a text an
    // older bill kept as shown stays as it is.
    EXPECT_EQ(seven.createdAt, formatDateTimeStatic(QDateTime(QDate(2026, 12, 14), QTime(9, 30), Qt::UTC).toLocalTime()));
    EXPECT_EQ(MergedSourceOrderSummary::fromValue(QVariantMap{{"createdAt", "14 Dec 2026, 3:00 PM"}}, 0).createdAt,
              QStringLiteral("14 Dec 2026, 3:00 PM"));
    EXPECT_EQ(seven.totalAmount, 99.5);
    EXPECT_EQ(seven.orderType, "Pickup");
    ASSERT_EQ(seven.items.size(), 1);
    EXPECT_EQ(seven.items[0].gst_percent, 12);
    // The row has no column for these numbers; they follow from the source orders that were read,
    // made-up ones included.
    EXPECT_EQ(bill.sourceOrderNumbers, (QStringList{"Order 2", "ORD-7"}));

    EXPECT_EQ(MergedOrderSummary::fromRow({{"id", "m"}, {"merged_order_number", " MO-9 "}}).merged_order_number, "MO-9");
    // Broken JSON leaves the bill readable, just without source orders.
    EXPECT_TRUE(MergedOrderSummary::fromRow({{"id", "m"}, {"source_orders", "[oops"}}).source_orders.isEmpty());
}

TEST(MergedOrderSummaryTest, SourceOrderSurvivesItsJson)
{
    const MergedSourceOrderSummary original = MergedSourceOrderSummary::fromValue(
        QVariantMap{{"id", "o7"}, {"order_number", "ORD-7"}, {"customer_note", "T4"}, {"status", "ready"},
            {"grand_total", 80}, {"order_type", "delivery"}, {"customer_name", "Asha"}, {"customer_phone", "98"},
            {"items", QVariantList{QVariantMap{{"id", "l1"}, {"item_name", "Tea"}, {"variant_name", "Large"},
                          {"unit_price", 40}, {"quantity", 2}, {"gst_percent", 12}}}}},
        0);
    const QVariantMap json = original.toJson();
    const QVariantMap firstLine = json.value("items").toList().value(0).toMap();
    // The line had no variant id, and the JSON says so with a null under the key instead of
    // omitting it.
    EXPECT_EQ(firstLine.value("variantId").typeId(), QMetaType::Nullptr);
    EXPECT_EQ(firstLine.value("variantName"), "Large");
    EXPECT_EQ(firstLine.value("name"), "Tea");

    // Through JSON text, as a merged_orders row holds it.
    const QByteArray text = QJsonDocument::fromVariant(QVariantList{json}).toJson();
    const MergedOrderSummary bill = MergedOrderSummary::fromRow({{"id", "m"}, {"source_orders", QString::fromUtf8(text)}});
    ASSERT_EQ(bill.source_orders.size(), 1);
    const MergedSourceOrderSummary& back = bill.source_orders[0];
    // The second read starts from values that the first one already turned into labels, so reading
    // must not alter a label.
    EXPECT_EQ(back.status, "Ready");
    EXPECT_EQ(back.orderType, "Delivery");
    EXPECT_EQ(back.table, "T4");
    EXPECT_EQ(back.totalAmount, 80);
    EXPECT_EQ(back.customerName, "Asha");
    ASSERT_EQ(back.items.size(), 1);
    EXPECT_EQ(back.items[0].quantity, 2);
    EXPECT_EQ(back.items[0].unit_price, 40);
    // A line keeps the tax it was placed with, so the merged bill bills it so.
    EXPECT_TRUE(back.items[0].tax_stored);
    EXPECT_EQ(back.items[0].gst_percent, 12);

    // A line placed without tax values gets none in the JSON.
    MergedSourceOrderSummary untaxed = original;
    // Only the flag is cleared; the rate of 12 is still in the object. That the keys below vanish
    // shows the flag alone decides whether tax is written.
    untaxed.items[0].tax_stored = false;
    const QVariantMap plain = untaxed.toJson().value("items").toList().value(0).toMap();
    for (const char* key : {"gstPercent", "cgstPercent", "sgstPercent", "sacCode"})
        EXPECT_FALSE(plain.contains(key)) << key;
    const OrderItemSummary read = mergedLineFromValue(plain, 0, QStringLiteral("m"));
    EXPECT_FALSE(read.tax_stored);
    // The default of 5 comes back, not the 12 the object still held, because the JSON carried no
    // rate.
    EXPECT_EQ(read.gst_percent, 5);
    EXPECT_EQ(read.sac_code, "996331");
}

} // namespace
} // namespace kobu
