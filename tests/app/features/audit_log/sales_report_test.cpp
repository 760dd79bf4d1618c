/*
 * Checks a restaurant's sales report at three depths: the figures computed from hand-written rows,
 * the text of the PDF drawn from them, and the settings tool that reads the store, builds the PDF
 * and shares it. The first two take rows through salesReportBills, SalesReport,
 * salesReportSections and buildSalesReportPdf, then read the PDF back as text. The tool's tests
 * seed a store, open the settings state, choose sections and dates, and look at the shared file or
 * the reported error. Those tests swap process-wide helpers (clock, document share, backend), so a
 * swapped-in local object has to be swapped out again before it goes out of scope.
 */
#include "app/features/audit_log/sales_report.h"
#include "app/features/audit_log/sales_report_work.h"
#include "app/features/settings/settings_tab_state.h"
#include "platform/clock.h"
#include "tests/support/accounts_month.h"
#include "tests/support/settings_test_support.h"
#include "tests/support/pdf_reading.h"
#include "tests/support/recording_share.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <stdexcept>
#include <tuple>

namespace kobu::test {
namespace {

// The text has a fixed width and is in UTC, so comparing two of these strings also compares their
// times; the paging test relies on that when it checks a lower bound with EXPECT_GT.
QString utcText(const QDateTime& instant)
{
    return instant.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

// The hour is local wall time, converted to UTC for storage. The report shows local hours again,
// so at(1, 5, 19) reads back as 05 Jan, 7 PM whatever time zone the tests run in.
QString at(int month, int day, int hour, int minute = 0)
{
    return utcText(QDateTime(QDate(2026, month, day), QTime(hour, minute)));
}

// The text as a reader copies it, ligatures spelt out.
QString plain(QString text)
{
    return text.replace(QChar(0xFB00), QLatin1String("ff")).replace(QChar(0xFB01), QLatin1String("fi")).replace(QChar(0xFB02), QLatin1String("fl"));
}

// The line of `pdftotext -layout` that starts with the text, blanks collapsed.
QString rowOf(const QString& layout, const QString& start)
{
    // The first matching line wins, so a start text has to be long enough to single out its row.
    // Where an order number begins rows in several tables, the row of the earliest table in the
    // document is returned unless the start text goes on into the next column.
    for (const QString& line : layout.split(QLatin1Char('\n'))) {
        const QString simple = line.simplified();
        if (simple.startsWith(start))
            return simple;
    }
    // No match gives an empty string, which then fails the comparison with the expected row, so a
    // missing row is reported the same way as a wrong one.
    return {};
}

// A small report whose every figure is worked out by hand in the tests.
SalesReportRows fixtureRows()
{
    // Three orders count towards sales: o1 with 250, o4 with -5 that is floored to 0, and o2 with
    // 120, which makes 370. The cancelled o3 stands apart with its 80. The charges come in both
    // stored shapes: o1 has lines of 10 and 5 next to a total of 15, while o2 has only a total of
    // 20.
    SalesReportRows rows;
    rows.menuCategories = {{{"id", "c1"}, {"name", "Mains"}}, {{"id", "c2"}, {"name", "Drinks"}}};
    // Soup has no category and a blank vavu_type, which makes it the one item behind the
    // Uncategorized and Unassigned rows of the category section.
    rows.menuItems = {{{"id", "m1"}, {"name", "Biryani"}, {"category_id", "c1"}, {"vavu_type", "non_veg"}},
                      {{"id", "m2"}, {"name", "Lassi"}, {"category_id", "c2"}, {"vavu_type", "veg"}},
                      {{"id", "m3"}, {"name", "Soup"}, {"vavu_type", ""}}};
    rows.menuVariants = {{{"id", "v1"}, {"menu_item_id", "m1"}, {"name", "Full"}}};
    // Oldest first, as read.
    rows.orders = RowTable::fromRows({
        {{"id", "o1"}, {"order_number", "101"}, {"order_type", "dine_in"}, {"status", "completed"}, {"order_completed", true},
         {"payment_completed", true}, {"payment_method", "cash"}, {"payment_cash_amount", 250.0}, {"payment_upi_amount", 0.0},
         {"subtotal", 235.0}, {"grand_total", 250.0}, {"charges_total", 15.0},
         {"charges", QVariantList {QVariantMap {{"id", "packaging"}, {"label", "Packaging"}, {"amount", 10.0}},
                                   QVariantMap {{"id", "gst"}, {"label", "GST"}, {"amount", 5.0}}}},
         {"created_at", at(1, 5, 19)}},
        {{"id", "o4"}, {"order_number", "104"}, {"order_type", "dine_in"}, {"status", "accepted"}, {"payment_completed", false},
         {"grand_total", -5.0}, {"created_at", at(1, 5, 19, 40)}},
        {{"id", "o2"}, {"order_number", "ORD-102"}, {"order_type", "takeaway"}, {"status", "ready"}, {"payment_completed", "true"},
         {"grand_total", QVariant()}, {"total_amount", 120.0}, {"charges_total", 20.0}, {"created_at", at(1, 6, 13)}},
        {{"id", "o3"}, {"order_number", "103"}, {"order_type", "delivery"}, {"status", "cancelled"}, {"grand_total", 80.0},
         {"created_at", at(1, 6, 19, 30)}},
    });
    // Without the cancelled o3, these lines sell one Biryani - Full for 200, two Lassi for 70 (l2
    // and l4, from different orders) and one Soup for 50. Changing a price or quantity here moves
    // the menu, category and profitability rows expected further down.
    rows.orderItems = RowTable::fromRows({
        {{"id", "l1"}, {"order_id", "o1"}, {"menu_item_id", "m1"}, {"variant_id", "v1"}, {"item_name", "Biryani"},
         {"variant_name", "Full"}, {"unit_price", 200.0}, {"quantity", 1}},
        {{"id", "l2"}, {"order_id", "o1"}, {"menu_item_id", "m2"}, {"item_name", "Lassi"}, {"unit_price", 35.0}, {"quantity", 1}},
        {{"id", "l3"}, {"order_id", "o2"}, {"menu_item_id", "m3"}, {"item_name", ""}, {"unit_price", 50.0}, {"quantity", 0}},
        {{"id", "l4"}, {"order_id", "o2"}, {"menu_item_id", "m2"}, {"item_name", "Lassi"}, {"unit_price", 35.0}, {"quantity", 1}},
        {{"id", "l5"}, {"order_id", "o3"}, {"menu_item_id", "m1"}, {"item_name", "Biryani"}, {"unit_price", 80.0}, {"quantity", 1}},
    });
    // Milk has an average cost of 0, so its cost has to come from last_purchase_unit_cost. That is
    // where the 40 a glass for Lassi comes from; with the average, the dish would cost nothing and
    // the expected loss would vanish.
    rows.inventoryItems = {
        {{"id", "i1"}, {"name", "Rice"}, {"base_unit", "kg"}, {"current_quantity", 10.0}, {"low_stock_quantity", 12.0},
         {"average_unit_cost", 50.0}},
        {{"id", "i2"}, {"name", "Milk"}, {"base_unit", "l"}, {"current_quantity", 5.0}, {"low_stock_quantity", 0.0},
         {"average_unit_cost", 0.0}, {"last_purchase_unit_cost", 40.0}},
        {{"id", "i3"}, {"name", "Old Flour"}, {"is_deleted", true}, {"current_quantity", 9.0}},
        {{"id", "i4"}, {"name", "Yogurt"}, {"is_active", false}, {"current_quantity", 9.0}},
    };
    // One Biryani - Full uses 0.5 kg of rice at 50, a cost of 25 against a price of 200, so 175 is
    // left. Two Lassi use 2 l of milk at 40, a cost of 80 against sales of 70, so the result is
    // -10.
    rows.recipes = {
        {{"id", "r1"}, {"menu_item_id", "m1"}, {"menu_variant_id", "v1"}, {"inventory_item_id", "i1"}, {"base_quantity", 0.5}},
        // Lassi costs 40 a glass and sells for 35: a loss.
        {{"id", "r2"}, {"menu_item_id", "m2"}, {"inventory_item_id", "i2"}, {"base_quantity", 1.0}},
        {{"id", "r3"}, {"menu_item_id", "m3"}, {"inventory_item_id", "i1"}, {"base_quantity", 1.0}, {"is_active", false}},
    };
    // The change is passed twice, once signed as delta and once as the plain amount in abs,
    // because a stock entry stores both. Keep the two in step when adding an entry.
    const auto movement = [](const char* id, const char* type, const char* source, const char* name, double delta, double abs,
                             double cost, const QString& when) {
        return Row {{"id", id}, {"movement_type", type}, {"source_type", source}, {"inventory_item_name_snapshot", name},
                    {"quantity_delta_base", delta}, {"base_quantity_abs", abs}, {"total_cost", cost}, {"created_at", when}};
    };
    // Rice used by hand is 2 kg from the negative adjustment and 1 kg of wastage, so 3 kg. The
    // upward adjustment of 3 is not taken off, and the purchase is not usage. Against the 0.5 kg
    // deducted through velor, the comparison section shows a difference of 2.5 kg. Milk has only a
    // velor deduction, hence 0, 1 and -1.
    rows.movements = {movement("s1", "purchase", "manual", "Rice", 5, 5, 250, at(1, 5, 10)),
                      movement("s2", "serve_deduction", "velor", "Rice", -0.5, 0.5, 25, at(1, 5, 19)),
                      movement("s3", "adjustment", "manual", "Rice", -2, 2, 0, at(1, 6, 9)),
                      movement("s4", "wastage", "manual", "Rice", -1, 1, 0, at(1, 6, 10)),
                      movement("s5", "adjustment", "manual", "Rice", 3, 3, 0, at(1, 6, 11)),
                      movement("s6", "serve_deduction", "velor", "Milk", -1, 1, 0, at(1, 6, 12))};
    // The extra columns are added by position: index 0 is s1, 1 is s2 and 5 is s6. An entry put in
    // front of these would silently move the columns to the wrong rows.
    rows.movements[0].insert("reason", "Weekly buy");
    // The order and line ids tie this deduction to Biryani - Full on order 101. With them the
    // usage table can print ORD-101 and the dish in front of the ingredient.
    rows.movements[1].insert("order_id", "o1");
    rows.movements[1].insert("order_item_id", "l1");
    rows.movements[1].insert("entered_quantity", 0.5);
    rows.movements[1].insert("entered_unit", "kg");
    // This entry has no entered_unit, so the snapshot is the only unit the movement itself
    // carries.
    rows.movements[5].insert("inventory_item_unit_snapshot", "l");
    // The owner role is printed as Owner/Admin, and the is_active flag of the manager as Inactive,
    // so the two rows together cover both states of the staff table.
    rows.members = {{{"id", "u1"}, {"role", "owner"}, {"email", "owner@kobu.test"}, {"is_active", true}},
                    {{"id", "u2"}, {"role", "manager"}, {"email", "manager@kobu.test"}, {"is_active", false}},
                    {{"id", "u3"}, {"role", "waiter"}, {"email", ""}}};
    rows.auditRows = {{{"id", "a1"}, {"action", "order.cancelled"}, {"actor_role", "manager"}, {"entity_type", "order"},
                       {"entity_label", "Order #103"}, {"created_at", at(1, 6, 19, 31)}}};
    return rows;
}

SalesReport fixtureReport()
{
    SalesReportRows rows = fixtureRows();
    // The bills are worked out while the rows are still whole; the next line moves the rows into
    // the report, so the two statements cannot change places. The GST setting is left at its
    // defaults here, and a separate test turns it on.
    SalesReportBills bills = salesReportBills(rows, KobuOrderBillGstSetting {});
    return SalesReport(std::move(rows), std::move(bills));
}

// The section list is handed over twice for two purposes. Given to salesReportSections it picks
// what the body contains, and in document.sections it becomes the header's list, which keeps the
// caller's order even though the body does not.
PdfReading fixturePdf(const QStringList& sections)
{
    SalesReportDocument document;
    document.restaurantName = QStringLiteral("Blue Door");
    document.start = QDateTime(QDate(2026, 1, 1), QTime(0, 0));
    // The end of a range is inclusive, so it is the last millisecond of the closing day and not
    // the midnight after it.
    document.end = QDateTime(QDate(2026, 1, 31), QTime(23, 59, 59, 999));
    document.sections = sections;
    document.generatedAt = QDateTime(QDate(2026, 2, 10), QTime(14, 30));
    return readPdf(await(buildSalesReportPdf(salesReportSections(fixtureReport(), sections), document)));
}

// January, February and March of 2026 have 31 + 28 + 31 = 90 days. The last millisecond of 31
// March is therefore still within the limit, while the midnight that opens 1 April is already on
// day 91.
TEST(SalesReportLimit, NinetyCalendarDaysAtMost)
{
    const QDateTime start(QDate(2026, 1, 1), QTime(0, 0));
    EXPECT_FALSE(rangeExceedsKobuReportLimit(start, QDateTime(QDate(2026, 3, 31), QTime(23, 59, 59, 999))));
    EXPECT_TRUE(rangeExceedsKobuReportLimit(start, QDateTime(QDate(2026, 4, 1), QTime(0, 0))));
    // The start's time of day makes no difference to the last permitted date: 15:20 on 1 January
    // still allows 31 March, because days are counted and not spans of 24 hours.
    EXPECT_EQ(kobuReportRangeMaxEnd(QDateTime(QDate(2026, 1, 1), QTime(15, 20))).date(), QDate(2026, 3, 31));
    // One key is written in camel case and the other with an underscore; both have to come out as
    // separate capitalised words.
    EXPECT_EQ(settingsReportSectionLabel(QStringLiteral("velorUsage")), QStringLiteral("Velor Usage"));
    EXPECT_EQ(settingsReportSectionLabel(QStringLiteral("low_margin")), QStringLiteral("Low Margin"));
    // A new section changes this count, and it also needs its title in the ordered list and its
    // rows in the test that reads every section back.
    EXPECT_EQ(settingsReportSectionKeys().size(), 17);
}

TEST(SalesReportFigures, OrderSetsAndTotalsFollowTheStoredValues)
{
    const SalesReport report = fixtureReport();
    // -5 counts as 0; a missing grand total falls back to total_amount.
    EXPECT_DOUBLE_EQ(report.orderTotal(report.orderWithId("o4")), 0);
    EXPECT_DOUBLE_EQ(report.orderTotal(report.orderWithId("o2")), 120);
    // The three revenue orders are o1, o4 and o2, that is, the ones not cancelled. They are split
    // twice: by progress into one completed (o1) and two active, and by payment into one paid (o1)
    // and two unpaid. Both splits have to add up to three again.
    EXPECT_EQ(report.revenueOrders.size(), 3);
    EXPECT_EQ(report.cancelledOrders.size(), 1);
    EXPECT_EQ(report.completedOrders.size(), 1);
    EXPECT_EQ(report.activeOrders.size(), 2);
    // The text "true" is not a payment.
    EXPECT_EQ(report.paidOrders.size(), 1);
    EXPECT_EQ(report.unpaidOrders.size(), 2);
    // Net sales are 250 + 0 + 120 = 370, of which 250 is paid and 120 is pending. The cancelled 80
    // is in neither. The lowest bill is 0 because o4 takes part with its floored total and is not
    // skipped.
    EXPECT_DOUBLE_EQ(report.netSales, 370);
    EXPECT_DOUBLE_EQ(report.paidSales, 250);
    EXPECT_DOUBLE_EQ(report.pendingCollection, 120);
    EXPECT_DOUBLE_EQ(report.cancelledValue, 80);
    EXPECT_DOUBLE_EQ(report.highestBill, 250);
    EXPECT_DOUBLE_EQ(report.lowestBill, 0);
    // Quantity 0 counts once; a blank name takes the menu item's.
    ASSERT_TRUE(report.items.values.contains("Soup"));
    EXPECT_EQ(report.items.values["Soup"].quantity, 1);
    EXPECT_DOUBLE_EQ(report.items.values["Soup"].revenue, 50);
    // Cancelled lines are never tallied.
    EXPECT_EQ(report.items.values["Biryani - Full"].quantity, 1);
    // The cancelled line l5 has no variant, so it would have been tallied under the bare name. The
    // absence of that key shows that the line was dropped and not just merged into another entry.
    EXPECT_FALSE(report.items.values.contains("Biryani"));
}

// The report works out the bills of many orders in one pass, whereas orderBill handles a single
// order. This test holds the two to the same totals and the same charge lines, so a change to the
// GST rules in one of them alone shows up here.
TEST(SalesReportFigures, BillsUnderGstMatchTheOneBillFunction)
{
    // An open order taxed from its lines (stored subtotal missing), a paid
    // one settled without GST, an open one whose GST line is stored.
    const Rows orders {
        {{"id", "t1"}, {"status", "accepted"}, {"payment_completed", false}, {"grand_total", 0.0}, {"created_at", at(1, 5, 12)}},
        {{"id", "t2"}, {"status", "completed"}, {"payment_completed", true}, {"subtotal", 100.0}, {"grand_total", 100.0},
         {"created_at", at(1, 5, 13)}},
        {{"id", "t3"}, {"status", "ready"}, {"payment_completed", false}, {"subtotal", 200.0}, {"grand_total", 215.0},
         {"charges", QVariantList {QVariantMap {{"id", kobuAutoGstChargeId}, {"label", kobuAutoGstChargeLabel}, {"amount", 10.0}},
                                   QVariantMap {{"id", "packaging"}, {"label", "Packaging"}, {"amount", 5.0}}}},
         {"created_at", at(1, 5, 14)}},
    };
    // For t1 the tea comes to 80 with 4 of GST, and the cake, whose quantity 0 counts as one, to
    // 60 with 10.80. The line of t2 carries 5 percent although the order was settled at 100. For
    // t3 the 5 percent of 200 is the 10 already stored as a charge, and with 5 for packaging that
    // gives the stored 215.
    const Rows lines {
        {{"id", "x1"}, {"order_id", "t1"}, {"item_name", "Tea"}, {"unit_price", 40.0}, {"quantity", 2}, {"gst_percent_snapshot", 5.0},
         {"sac_code_snapshot", "996331"}},
        {{"id", "x2"}, {"order_id", "t1"}, {"item_name", "Cake"}, {"unit_price", 60.0}, {"quantity", 0}, {"gst_percent_snapshot", 18.0},
         {"sac_code_snapshot", "996331"}},
        {{"id", "x3"}, {"order_id", "t2"}, {"item_name", "Tea"}, {"unit_price", 100.0}, {"quantity", 1}, {"gst_percent_snapshot", 5.0}},
        {{"id", "x4"}, {"order_id", "t3"}, {"item_name", "Thali"}, {"unit_price", 200.0}, {"quantity", 1}, {"gst_percent_snapshot", 5.0}},
    };
    KobuOrderBillGstSetting gst;
    gst.enabled = true;
    SalesReportRows rows;
    rows.orders = RowTable::fromRows(orders);
    rows.orderItems = RowTable::fromRows(lines);
    const SalesReportBills bills = salesReportBills(rows, gst);
    // The rows and bills are passed without being moved, because the loop below still compares the
    // bills one by one.
    const SalesReport report(rows, bills);
    for (const Row& row : orders) {
        const OrderSummary order = OrderSummary::fromRow(row, lines);
        // The expected bill is built straight from the raw rows by the one-order path, without
        // going through the report, so it is an independent answer to compare with.
        const OrderBill expected = orderBill(order, order.items);
        const QString id = row.value("id").toString();
        ASSERT_TRUE(bills.contains(id)) << id.toStdString();
        EXPECT_DOUBLE_EQ(bills.value(id).grandTotal, expected.grandTotal) << id.toStdString();
        // Comparing the charge lines as well catches two bills that reach the same total with a
        // different split between tax and other charges.
        EXPECT_EQ(bills.value(id).summaryChargeLines(), expected.summaryChargeLines()) << id.toStdString();
        // The report floors a bill at zero, so the expected value gets the same floor.
        EXPECT_DOUBLE_EQ(report.orderTotal(report.orderWithId(id)), std::max(0.0, expected.grandTotal)) << id.toStdString();
    }
    // The first is taxed from its lines: 80 + 60 and their GST.
    EXPECT_GT(bills.value("t1").grandTotal, 140);
}

TEST(SalesReportRowHelpers, NumbersNamesAndModes)
{
    struct Case {
        Row row;
        const char* number;
        const char* mode;
    };
    // A number gets the ORD- prefix unless it already has one in either case. A missing number
    // falls back to the id, but a number that is present and empty gives a dash. For the payment
    // mode a stored method is shown as it stands, even without a payment flag; without a method,
    // only a real boolean true counts as paid, so the text "true" still reads as Unpaid.
    const QList<Case> cases {
        {{{"order_number", "12"}}, "ORD-12", "Unpaid"},
        {{{"order_number", "ord-7"}, {"payment_completed", true}}, "ord-7", "Paid - Unspecified"},
        {{{"id", "abc"}, {"payment_method", "upi"}}, "ORD-abc", "upi"},
        {{{"order_number", ""}, {"payment_completed", "true"}}, "-", "Unpaid"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reportOrderNumber(c.row), QLatin1String(c.number));
        EXPECT_EQ(reportPaymentMode(c.row), QLatin1String(c.mode));
    }
    EXPECT_EQ(reportItemName({{"item_name", " "}, {"variant_name", "Half"}}), QStringLiteral("Unnamed item - Half"));
    EXPECT_EQ(reportSignedMoney(-90), QStringLiteral("-INR 90.00"));
}

// Builds the whole document from the small fixture and looks at it in two ways. The flowing text
// serves for titles, header and summary cards, and the layout text, which keeps table columns on
// one line, serves for the rows.
TEST(SalesReportPdf, EverySectionReadsBackWithTheFixturesFigures)
{
    // Picked in reverse: the document keeps its own order.
    QStringList keys = settingsReportSectionKeys();
    std::reverse(keys.begin(), keys.end());
    const PdfReading pdf = fixturePdf(keys);
    ASSERT_TRUE(pdf.loaded);
    const QString text = plain(pdf.text).simplified();
    const QString layout = plain(pdf.layoutText);

    // The report's own title comes first, followed by the seventeen section titles in the order in
    // which the document prints them.
    const QStringList titles {"Blue Door Custom Report", "Sales Summary", "Order Count Summary", "Order Numbers & Revenue",
                              "Hourly Sales Breakdown", "Daily Sales Breakdown", "Payment Mode Breakdowns", "Payment Completed vs Unpaid List",
                              "Dine-in / Pickup / Delivery Split", "Charges, GST & Deductions Table", "Menu Performance",
                              "Category & Vavu Type Sales", "Stock Room Current Stock", "Stock Ledger Movements", "Velor Usage",
                              "Basic Menu Profitability", "Stock Ledger vs Velor Comparison", "Staff / Users / Audit"};
    qsizetype last = -1;
    for (const QString& title : titles) {
        // The search starts just past the previous hit, so the titles have to appear in the listed
        // order. A missing title gives -1 and fails the check, and the max below keeps the last
        // good position, so that one miss does not upset the search for the titles after it.
        const qsizetype found = text.indexOf(title, last + 1);
        EXPECT_GT(found, last) << title.toStdString();
        last = std::max(last, found);
    }
    EXPECT_TRUE(text.contains("Date Range: 01 Jan 2026 to 31 Jan 2026")) << text.left(400).toStdString();
    EXPECT_TRUE(text.contains("Sections: Staff / Users / Audit, Stock Ledger vs Velor Comparison"));
    // The header names all seventeen, past the two lines of other headers.
    QStringList labels;
    for (const QString& key : keys)
        labels << settingsReportSectionLabel(key);
    const qsizetype listFrom = text.indexOf("Sections: ");
    // The header's list is cut out between its own label and the Generated label that follows it,
    // so section titles in the body cannot make up for a name missing from the header.
    const QString listed = text.mid(listFrom, text.indexOf("Generated: ", listFrom) - listFrom);
    // Blanks are removed on both sides because the long list wraps over several lines, and a line
    // break may add or drop a space. The names, their commas and their order still have to match
    // exactly.
    EXPECT_EQ(QString(listed).remove(QLatin1Char(' ')), QString(QStringLiteral("Sections: ") + labels.join(", ")).remove(QLatin1Char(' ')))
        << listed.toStdString();

    // The start finds the line through rowOf, and row is the complete line expected there. Keeping
    // them apart lets a wrong figure be reported next to the line actually found.
    struct Expect {
        const char* start;
        const char* row;
    };
    // The first hour holds o1 at 19:00 and o4 at 19:40, so two orders for 250 + 0. Two rows carry
    // rank 1 because Lassi leads by quantity with 2, while Biryani - Full leads by revenue with
    // 200 against 70. Two serve deductions cost 25 together, since the one for milk was stored at
    // 0. The adjustments are counted, although both were stored with no cost.
    const QList<Expect> rows {
        // Hours stay apart by day, in time order.
        {"05 Jan, 7 PM", "05 Jan, 7 PM 2 INR 250.00"},
        {"06 Jan, 1 PM", "06 Jan, 1 PM 1 INR 120.00"},
        {"05 Jan 2026 2", "05 Jan 2026 2 INR 250.00"},
        {"cash", "cash 1 INR 250.00"},
        {"Unpaid 2", "Unpaid 2 INR 120.00"},
        {"Dine In 2", "Dine In 2 INR 250.00"},
        {"Pickup 1", "Pickup 1 INR 120.00"},
        // Charge lines 10 + 5 beside a stored 15 count once; the stored
        // total stands in only for an order without lines.
        {"Packaging INR", "Packaging INR 10.00"},
        {"GST INR", "GST INR 5.00"},
        {"Charges INR", "Charges INR 20.00"},
        {"1 Lassi", "1 Lassi 2 INR 70.00"},
        {"1 Biryani - Full", "1 Biryani - Full 1 INR 200.00"},
        {"Mains", "Mains 1 INR 200.00"},
        {"Uncategorized", "Uncategorized 1 INR 50.00"},
        {"Non Veg", "Non Veg 1 INR 200.00"},
        {"Unassigned", "Unassigned 1 INR 50.00"},
        {"Purchase", "Purchase 1 INR 250.00"},
        {"Serve Deduction", "Serve Deduction 2 INR 25.00"},
        {"Adjustment", "Adjustment 2 INR 0.00"},
        {"ORD-101 Biryani", "ORD-101 Biryani - Full Rice 0.5 kg"},
        // A loss keeps its sign.
        {"Lassi 2 INR 70.00 INR 80.00", "Lassi 2 INR 70.00 INR 80.00 -INR 10.00"},
        {"Biryani - Full 1 INR 200.00 INR 25.00", "Biryani - Full 1 INR 200.00 INR 25.00 INR 175.00"},
        {"Rice 3 kg", "Rice 3 kg 0.5 kg 2.5 kg"},
        {"Milk 0l", "Milk 0 l 1 l -1 l"},
        {"Owner/Admin", "Owner/Admin owner@kobu.test Active"},
        {"Manager manager", "Manager manager@kobu.test Inactive"},
    };
    // Blanks are left out: the layout drops the narrow one before a unit.
    for (const Expect& e : rows)
        EXPECT_EQ(rowOf(layout, QLatin1String(e.start)).remove(QLatin1Char(' ')), QString::fromUtf8(e.row).remove(QLatin1Char(' ')))
            << e.start;
    EXPECT_LT(layout.indexOf("05 Jan, 7 PM"), layout.indexOf("06 Jan, 1 PM"));
    // In the flowing text a row of cards gives all its labels first and then all its values, which
    // is why three names are followed by three figures in the first entry.
    for (const char* card : {"Orders Net Sales Paid Sales 3 INR 370.00 INR 250.00", "Cancelled Value", "INR 80.00", "Assigned Users", "Order Cancelled"})
        EXPECT_TRUE(text.contains(QLatin1String(card))) << card;
}

// Covers the two ends of the selection: a single section on its own, and all the sections over a
// report that has no rows.
TEST(SalesReportPdf, OneSectionAloneAndEmptyTexts)
{
    const PdfReading pdf = fixturePdf({QStringLiteral("paymentOutstanding")});
    const QString text = pdf.text.simplified();
    // Outstanding payments list the unpaid orders, including 104 whose bill counts as 0. The paid
    // 101 has to stay out, and so does the heading of a section that was not chosen.
    EXPECT_TRUE(text.contains("ORD-104")) << text.toStdString();
    EXPECT_TRUE(text.contains("ORD-102"));
    EXPECT_FALSE(text.contains("ORD-101"));
    EXPECT_FALSE(text.contains("Sales Summary"));

    SalesReportRows none;
    const SalesReport empty(none, {});
    SalesReportDocument document;
    document.restaurantName = QStringLiteral("Blue Door");
    // Start, end and creation time are one and the same midnight, so the document also has to cope
    // with a range of no length.
    document.start = document.end = document.generatedAt = QDateTime(QDate(2026, 1, 1), QTime(0, 0));
    const QStringList all = settingsReportSectionKeys();
    const QString emptyText = plain(readPdf(await(buildSalesReportPdf(salesReportSections(empty, all), document))).text).simplified();
    // A section without data has to say so in its own words and not print an empty table, so each
    // of these messages is looked for separately.
    for (const char* message : {"No orders found in this date range.", "No hourly sales found.", "No charge lines found in this date range.",
                                "No Velor recipe cost data found for sold items.", "No Stock Ledger / Velor comparison data found.",
                                "No restaurant users found."})
        EXPECT_TRUE(emptyText.contains(QLatin1String(message))) << message;
}

// Fails the reads of one table.
class FailingTableBackend : public ForwardingBackend {
public:
    // Only a reference to the inner backend is taken, so that one has to outlive this object. An
    // empty table name matches no real table, and the object then simply counts the reads.
    FailingTableBackend(Backend& inner, QString table)
        : ForwardingBackend(inner)
        , m_table(std::move(table))
    {
    }
    // Grows together with requests, one entry in each per query, so the same index means the same
    // query in both lists. The names alone are convenient for counting.
    QStringList reads;
    QList<QueryRequest> requests;
    // This is a plain function that returns the inner task, not a coroutine itself. The exception
    // therefore leaves the call directly and is not stored in a task until somebody awaits it.
    QCoro::Task<Rows> runQuery(QueryRequest request) override
    {
        // The request is noted before the failure check, so the read that fails is in the list
        // too. Both copies also have to be taken before the request is moved into the inner
        // backend.
        reads << request.table;
        requests << request;
        if (request.table == m_table)
            throw std::runtime_error("connection reset");
        return m_inner.runQuery(std::move(request));
    }

private:
    QString m_table;
};

// Fixes the clock and captures the shared documents for the tests that run the tool against a
// seeded store. A test seeds its rows, calls openState, picks sections and then generates.
class SalesReportWorkTest : public SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        // The clock stands at 14:30 local time on 10 February 2026. It decides the time stamp in
        // the file name and what counts as today, so ranges in these tests are chosen around that
        // day.
        useManualClock().setNowUtc(QDateTime(QDate(2026, 2, 10), QTime(14, 30)).toUTC());
        setDocumentShare(&share);
    }
    void TearDown() override
    {
        // The share is a member of this fixture and is registered by address, so it is
        // deregistered before the fixture goes away; otherwise the next user of the document share
        // would follow a dangling pointer.
        setDocumentShare(nullptr);
        SettingsFixture::TearDown();
    }
    // Looks the tool up in the current settings state on each call, so openState has to come
    // first, and a newly opened state gives its own tool.
    SettingsSalesReportWork& work() { return *state->tool<SettingsSalesReportWork>(); }
    // Stores a completed order with a single line priced at the full total, so the bill and the
    // item tally agree. The paid flag changes only the payment, not the status, which makes
    // completed but unpaid orders possible.
    QString seedOrder(int number, const QString& when, double total, bool paid)
    {
        const QString id = seedOne(QStringLiteral("orders"), {{"restaurant_id", restaurantId},
                                                              {"order_number", number},
                                                              {"status", "completed"},
                                                              {"order_completed", true},
                                                              {"payment_completed", paid},
                                                              {"subtotal", total},
                                                              {"grand_total", total},
                                                              {"created_at", when}})
                               .value("id")
                               .toString();
        seedOne(QStringLiteral("order_items"), {{"order_id", id}, {"restaurant_id", restaurantId}, {"item_name", "Tea"},
                                                {"unit_price", total}, {"quantity", 1}});
        return id;
    }
    // The dates go in as text through the same setters that receive invalid input in the checks
    // below. The call returns only when the report has finished or failed, so errors and shares
    // can be examined straight afterwards.
    void generate(const QString& start, const QString& end)
    {
        work().setStartDate(start);
        work().setEndDate(end);
        await(work().generatePdfReport());
    }
    // As an admin with only these sections, noting every table read.
    QStringList generateNotingReads(const QStringList& sections, const QString& start, const QString& end)
    {
        openState(QStringLiteral("admin"));
        // The state is opened before the backend is wrapped, so whatever opening it reads is not
        // in the counts. The wrapper is a local object, which is why the inner backend is put back
        // before this method returns.
        Backend& inner = backend();
        FailingTableBackend counting(inner, QString());
        setBackend(&counting);
        // The selection is cleared first, so that the reads noted depend on the sections passed in
        // and not on whatever was ticked beforehand.
        work().selectAllReportSections(false);
        for (const QString& key : sections)
            work().setSectionSelected(key, true);
        generate(start, end);
        setBackend(&inner);
        // Copied out because the wrapper ends with this method, while the paging test still needs
        // the filters of each request.
        requests = counting.requests;
        return counting.reads;
    }

    RecordingShare share;
    QList<QueryRequest> requests; // of the last generateNotingReads()
};

TEST_F(SalesReportWorkTest, InputChecksStopBeforeAnyRead)
{
    openState(QStringLiteral("manager"));
    struct Case {
        const char* start;
        const char* end;
        bool clear;
        const char* message;
    };
    // 30 February is no date and is treated like an empty field. The range up to 1 April is one
    // day too long, and its message names the last day that would fit. The last case has valid
    // dates, so only the empty selection can stop it.
    const QList<Case> cases {
        {"", "2026-01-31", false, "Select starting and ending dates."},
        {"2026-02-30", "2026-03-01", false, "Select starting and ending dates."},
        {"2026-01-31", "2026-01-01", false, "Starting date cannot be after ending date."},
        {"2026-01-01", "2026-04-01", false,
         "Reports are capped at 90 days per export. Select an end date on or before 31 Mar 2026."},
        {"2026-01-01", "2026-01-31", true, "Select at least one report section."},
    };
    for (const Case& c : cases) {
        // Errors collect over the whole test, so they are cleared for each case; otherwise the
        // first entry would still be the message of the case before.
        errors.clear();
        work().selectAllReportSections(!c.clear);
        generate(QLatin1String(c.start), QLatin1String(c.end));
        EXPECT_EQ(errors.value(0), QLatin1String(c.message)) << c.start << " " << c.end;
        // A refused request must also leave the state idle, or the form would stay blocked after a
        // simple typing error.
        EXPECT_FALSE(state->isBusy());
    }
    EXPECT_TRUE(share.shared.isEmpty());
}

// The three orders sit on the edges of January in local time: its first instant, its last
// millisecond and the first instant of February. The expected 140 is 100 + 40, and the 999 of the
// third order would be plain to see if the end were read too generously.
TEST_F(SalesReportWorkTest, TheSharedReportCoversTheLocalDaysAndIsRecorded)
{
    seedOne(QStringLiteral("restaurant_branding"), {{"restaurant_id", restaurantId}, {"restaurant_name", "Blue Door"}});
    seedOrder(1, utcText(QDateTime(QDate(2026, 1, 1), QTime(0, 0))), 100, true);
    seedOrder(2, utcText(QDateTime(QDate(2026, 1, 31), QTime(23, 59, 59, 999))), 40, false);
    seedOrder(3, utcText(QDateTime(QDate(2026, 2, 1), QTime(0, 0))), 999, true);
    openState(QStringLiteral("manager"));
    work().selectAllReportSections(false);
    work().setSectionSelected(QStringLiteral("salesSummary"), true);
    work().setSectionSelected(QStringLiteral("ordersRevenue"), true);
    generate(QStringLiteral("2026-01-01"), QStringLiteral("2026-01-31"));
    ASSERT_EQ(share.shared.size(), 1) << errors.join(" | ").toStdString();
    // The name is made of the restaurant's name in lower case with dashes, and the fixture's clock
    // as date and time.
    EXPECT_EQ(share.shared[0].second, QStringLiteral("blue-door-custom-report-20260210-1430.pdf"));
    EXPECT_EQ(snacks.last(), QStringLiteral("PDF report generated."));
    const QString text = plain(readPdf(share.shared[0].first).text).simplified();
    EXPECT_TRUE(text.contains("Orders Net Sales Paid Sales 2 INR 140.00 INR 100.00")) << text.toStdString();
    // The blank after the number keeps ORD-1 from matching a longer number that merely begins with
    // it.
    EXPECT_TRUE(text.contains("ORD-1 ") && text.contains("ORD-2 "));
    EXPECT_FALSE(text.contains("ORD-3"));
    EXPECT_FALSE(state->isBusy());

    Rows entries;
    // The audit entry may reach the store only after the report has been shared, so the events are
    // run and the table is read again, up to fifty times, until an entry appears.
    for (int tries = 0; tries < 50 && entries.isEmpty(); ++tries) {
        drainEvents();
        entries = await(service(QStringLiteral("audit_logs"))
                            .eq(QStringLiteral("action"), QStringLiteral("settings.custom_report_pdf_generated"))
                            .execute());
    }
    ASSERT_EQ(entries.size(), 1);
    const Row entry = entries[0];
    EXPECT_EQ(entry.value("entity_label").toString(), QStringLiteral("Generate PDF Report"));
    EXPECT_EQ(entry.value("entity_type").toString(), QStringLiteral("report"));
    const QVariantMap data = entry.value("new_data").toMap();
    EXPECT_EQ(data.value("sections").toStringList(), (QStringList {"salesSummary", "ordersRevenue"}));
    // The range is recorded in local time and without a zone, with the full last day included, so
    // the entry shows the days that were picked and not their UTC equivalents.
    EXPECT_EQ(data.value("start_date").toString(), QStringLiteral("2026-01-01T00:00:00.000"));
    EXPECT_EQ(data.value("end_date").toString(), QStringLiteral("2026-01-31T23:59:59.999"));
}

// The store already writes the variant into the line's name, whereas other lines keep name and
// variant in separate columns. The report must add the variant only where it is not there yet, or
// this dish would read Butter Chicken - Full - Full.
TEST_F(SalesReportWorkTest, AVariantLineIsNamedWithItsVariantOnce)
{
    const QString dish = seedOne(QStringLiteral("menu_items"), {{"restaurant_id", restaurantId}, {"name", "Butter Chicken"}, {"base_price", 320.0}, {"stock_enabled", false}})
                             .value("id")
                             .toString();
    const QString full = seedOne(QStringLiteral("menu_variants"),
                                 {{"restaurant_id", restaurantId}, {"menu_item_id", dish}, {"name", "Full"}, {"price", 320.0}})
                             .value("id")
                             .toString();
    openState(QStringLiteral("admin"));
    // Placed as the POS places it: the store names the line with its variant.
    await(backend().rpc(QStringLiteral("create_pos_order_with_stock"),
                        {{"p_restaurant_id", restaurantId},
                         {"p_order_type", "dine_in"},
                         {"p_items", QVariantList {QVariantMap {{"menu_item_id", dish}, {"variant_id", full}, {"quantity", 2}}}}}));
    // Pins down the starting point: if the store stopped putting the variant in the name, the
    // check against doubling below would no longer prove anything.
    EXPECT_EQ(await(service(QStringLiteral("order_items")).single()).value("item_name").toString(), QStringLiteral("Butter Chicken - Full"));
    work().selectAllReportSections(false);
    work().setSectionSelected(QStringLiteral("menuPerformance"), true);
    // The order is placed without a date of its own, so the range is the single day at which the
    // fixture's clock stands.
    generate(QStringLiteral("2026-02-10"), QStringLiteral("2026-02-10"));
    ASSERT_EQ(share.shared.size(), 1) << errors.join(" | ").toStdString();
    const QString text = plain(readPdf(share.shared[0].first).text).simplified();
    EXPECT_TRUE(text.contains(QStringLiteral("Butter Chicken - Full 2"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Full - Full"))) << text.toStdString();
}

// A correction is listed under the entry it corrects with the part of its
// value it takes back, with its sign, and takes its part out of the usage;
// one entered after the range counts for the range's entry and says so, and
// one of an entry before the range is read with that entry.
TEST_F(SalesReportWorkTest, CorrectionsShowTheirSignAndTheEntryTheyTakeBack)
{
    const QString rice = seedOne(QStringLiteral("inventory_items"), {{"restaurant_id", restaurantId}, {"name", "Rice"}, {"base_unit", "kg"},
                                                                     {"unit_type", "weight"}, {"current_quantity", 30.0},
                                                                     {"average_unit_cost", 80.0}})
                             .value("id")
                             .toString();
    openState(QStringLiteral("admin"));
    // Entered as the stock room enters them (the store prices what leaves
    // the shelf at 80 a kilogram), then dated.
    const auto enter = [&](Row movement, const QString& when) {
        movement.insert("restaurant_id", restaurantId);
        movement.insert("inventory_item_id", rice);
        movement.insert("source_type", "manual");
        movement.insert("entered_unit", "kg");
        movement.insert("reason", "Counted");
        // The entry is added through the signed-in backend, as a user would do it, and its date is
        // then changed through the service access. An empty date leaves the entry at the time it
        // was made, which is how the last correction falls after the range.
        const QVariant id = await(backend().from(QStringLiteral("inventory_movements")).select(QStringLiteral("id")).insert(movement)).value(0).value("id");
        if (!when.isEmpty())
            await(service(QStringLiteral("inventory_movements")).eq(QStringLiteral("id"), id).update({{"created_at", when}}));
        return id;
    };
    // The two quantities stay positive, and only quantity_delta_base carries the direction:
    // negative takes back stock that came in, positive returns stock that went out.
    const auto correction = [](const QVariant& entry, double delta) {
        return Row {{"movement_type", "correction"}, {"entered_quantity", std::abs(delta)}, {"base_quantity_abs", std::abs(delta)},
                    {"base_unit", "kg"}, {"quantity_delta_base", delta}, {"corrects_movement_id", entry}};
    };
    // This purchase of 4 kg for 320 lies a day before the range, so it must not appear in the
    // purchase row, which shows only the 720. Its correction of 1 kg falls inside the range and is
    // worth a quarter, 80. Together with the 720 of the other purchase that makes the 800 taken
    // back.
    const QVariant before = enter({{"movement_type", "purchase"}, {"entered_quantity", 4.0}, {"total_cost", 320.0}}, at(2, 8, 10));
    enter(correction(before, -1), at(2, 9, 9));
    const QVariant bought = enter({{"movement_type", "purchase"}, {"entered_quantity", 9.0}, {"total_cost", 720.0}}, at(2, 9, 10));
    enter(correction(bought, -9), at(2, 9, 11));
    // At 80 a kilogram the 5.75 kg wasted are worth 460, and the 3 kg reduced are worth 240, of
    // which 2 kg or 160 are taken back. The usage by hand is 5.75 - 5.75 + 3 - 2 = 1 kg, because
    // the later correction counts for the entry in the range.
    const QVariant wasted = enter({{"movement_type", "wastage"}, {"entered_quantity", 5.75}}, at(2, 9, 12));
    const QVariant reduced = enter({{"movement_type", "reduce"}, {"entered_quantity", 3.0}}, at(2, 9, 13));
    enter(correction(reduced, 2), at(2, 9, 14));
    // Today, after the range.
    enter(correction(wasted, 5.75), {});

    work().selectAllReportSections(false);
    work().setSectionSelected(QStringLiteral("stockMovements"), true);
    work().setSectionSelected(QStringLiteral("stockComparison"), true);
    generate(QStringLiteral("2026-02-09"), QStringLiteral("2026-02-09"));
    ASSERT_EQ(share.shared.size(), 1) << errors.join(" | ").toStdString();
    const QString layout = plain(readPdf(share.shared[0].first).layoutText);
    // By hand: a quarter of 320 and all of 720 taken back from purchases,
    // 160 of the reduction's 240, all of the wastage's 460.
    struct Expect {
        const char* start;
        const char* row;
    };
    for (const Expect& e : {Expect {"Purchase 1", "Purchase 1 INR 720.00"}, Expect {"Correction of Purchase 2", "Correction of Purchase 2 -INR 800.00"},
                            Expect {"Wastage 1", "Wastage 1 INR 460.00"}, Expect {"Reduce 1", "Reduce 1 INR 240.00"},
                            Expect {"Correction of Reduce 1", "Correction of Reduce 1 -INR 160.00"},
                            Expect {"Correction of Wastage", "Correction of Wastage (entered after the period) 1 -INR 460.00"},
                            // What stands of the hand-made usage: 1 kg reduced.
                            Expect {"Rice 1 kg", "Rice 1 kg 0 kg 1 kg"}})
        EXPECT_EQ(rowOf(layout, QLatin1String(e.start)).remove(QLatin1Char(' ')), QString::fromUtf8(e.row).remove(QLatin1Char(' ')))
            << e.start << "\n" << layout.toStdString();
    // Each correction's detail names the entry it takes back (its cell
    // wraps around the row's other cells).
    for (const char* named : {"Correction of Purchase of\\s+09 Feb 2026, 9:00 AM\\s+Rice\\s+Counted\\s+08 Feb 2026, 10:00 AM",
                              "Correction of Purchase of\\s+09 Feb 2026, 11:00 AM\\s+Rice\\s+Counted\\s+09 Feb 2026, 10:00 AM",
                              "Correction of Reduce of 09\\s+09 Feb 2026, 2:00 PM\\s+Rice\\s+Counted\\s+Feb 2026, 1:00 PM"})
        EXPECT_TRUE(layout.contains(QRegularExpression(QLatin1String(named)))) << named << "\n" << layout.toStdString();
}

// Runs the tool with one table broken at a time. Whether the failure matters has to depend on the
// chosen sections: a table behind a shown section stops the report, and any table that is not
// needed must not get in the way.
TEST_F(SalesReportWorkTest, AFailedReadOfAShownTableFailsTheReport)
{
    openState(QStringLiteral("admin"));
    Backend& inner = backend();
    FailingTableBackend failing(inner, QStringLiteral("inventory_movements"));
    setBackend(&failing);
    work().selectAllReportSections(false);
    work().setSectionSelected(QStringLiteral("stockComparison"), true);
    generate(QStringLiteral("2026-01-01"), QStringLiteral("2026-01-31"));
    // The message of the exception is passed on to the user behind a fixed opening, and nothing is
    // shared, so a partly read report cannot pass for a complete one.
    EXPECT_EQ(errors.value(0), QStringLiteral("Could not generate PDF report: connection reset"));
    EXPECT_TRUE(share.shared.isEmpty());
    EXPECT_FALSE(state->isBusy());

    // A table no chosen section shows does not stop the report.
    work().setSectionSelected(QStringLiteral("stockComparison"), false);
    // The broken table is still in place here; only the selection has changed, from the stock
    // comparison to the sales summary.
    work().setSectionSelected(QStringLiteral("salesSummary"), true);
    generate(QStringLiteral("2026-01-01"), QStringLiteral("2026-01-31"));
    setBackend(&inner);
    EXPECT_EQ(share.shared.size(), 1);

    FailingTableBackend noOrders(inner, QStringLiteral("orders"));
    setBackend(&noOrders);
    // The message expected next is the same as the earlier one, so without clearing the list the
    // check would be met by the old entry.
    errors.clear();
    generate(QStringLiteral("2026-01-01"), QStringLiteral("2026-01-31"));
    setBackend(&inner);
    EXPECT_EQ(errors.value(0), QStringLiteral("Could not generate PDF report: connection reset"));
    // The list holds the failed read and nothing else, which shows that orders are the first table
    // read and that no further table is asked for after the failure.
    EXPECT_EQ(noOrders.reads, QStringList {QStringLiteral("orders")});
}

TEST_F(SalesReportWorkTest, LargeRangesAreReadInPagesAndCountedOnce)
{
    Rows orders;
    // The times repeat after 600 seconds, so every second from 9:00:00 on holds two orders, and
    // the first five hold three. Rows with equal times therefore lie all along the range, also
    // where one page ends and the next begins.
    for (int i = 0; i < 1205; ++i)
        orders << Row {{"restaurant_id", restaurantId}, {"order_number", i + 1}, {"status", "completed"},
                       {"payment_completed", true}, {"grand_total", 2.0},
                       {"created_at", utcText(QDateTime(QDate(2026, 1, 10), QTime(9, 0)).addSecs(i % 600))}};
    seed(QStringLiteral("orders"), orders);
    const QStringList reads = generateNotingReads({QStringLiteral("salesSummary")}, QStringLiteral("2026-01-01"), QStringLiteral("2026-01-31"));
    ASSERT_EQ(share.shared.size(), 1) << errors.join(" | ").toStdString();
    // The 1205 orders take two pages. Their lines are fetched by order id in groups of 400, 400,
    // 400 and 5, which gives four requests even though this test stores no lines at all.
    EXPECT_EQ(reads.count(QStringLiteral("orders")), 2);
    EXPECT_EQ(reads.count(QStringLiteral("order_items")), 4); // 400 order ids a request
    const QString text = readPdf(share.shared[0].first).text.simplified();
    // Each order is worth 2, so 1205 orders make 2,410. An order read on both pages or on neither
    // would change the count as well as the sum.
    EXPECT_TRUE(text.contains("Orders Net Sales Paid Sales 1205 INR 2,410.00 INR 2,410.00")) << text.left(600).toStdString();
    // A later page is bounded below by its start alone: with the range's
    // start too, the store walks every earlier row again for each page.
    QStringList lowerBounds;
    for (const QueryRequest& request : requests) {
        if (request.table != QLatin1String("orders"))
            continue;
        QStringList bounds;
        // Gathers the lower time bounds of one request. They are joined with a plus sign below, so
        // a request that has two of them is recognised by that sign.
        for (const QueryFilter& filter : request.filters) {
            if (filter.column == QLatin1String("created_at") && (filter.op == QueryFilter::Op::Gte || filter.op == QueryFilter::Op::Gt))
                bounds << filter.value.toString();
        }
        lowerBounds << bounds.join(QLatin1Char('+'));
    }
    // Stops the test here if the number of pages is off, since the checks below index into the
    // list.
    ASSERT_EQ(lowerBounds.size(), 2);
    EXPECT_EQ(lowerBounds[0], utcText(QDateTime(QDate(2026, 1, 1), QTime(0, 0))));
    EXPECT_FALSE(lowerBounds[1].contains(QLatin1Char('+'))) << lowerBounds[1].toStdString();
    // The second page has to begin later than the first order at 9:00:00, which shows that it
    // continues from the rows already read and does not start over. Comparing the strings works
    // because their format has a fixed width.
    EXPECT_GT(lowerBounds[1], utcText(QDateTime(QDate(2026, 1, 10), QTime(9, 0))));
}

TEST_F(SalesReportWorkTest, PagesThatShareATimeOrFillALineReadMissAndRepeatNothing)
{
    // More orders at one instant than two pages hold, three lines each, so
    // every 400 orders' lines take two pages too.
    const QString when = utcText(QDateTime(QDate(2025, 12, 5), QTime(9, 0)));
    // With 2100 orders at a single instant, the time alone cannot say where the next page begins:
    // continuing after that time would lose the rest, and continuing from it would read the same
    // rows again. The read has to tell orders of equal time apart by something more.
    Rows orders;
    for (int i = 0; i < 2100; ++i)
        orders << Row {{"restaurant_id", restaurantId}, {"order_number", i + 1}, {"status", "completed"},
                       {"payment_completed", true}, {"grand_total", 1.0}, {"created_at", when}};
    Rows lines;
    // The ids exist only once the store has saved the orders, so the lines are built from the rows
    // that seed returns.
    for (const Row& order : seed(QStringLiteral("orders"), orders)) {
        for (int line = 0; line < 3; ++line)
            lines << Row {{"order_id", order.value("id")}, {"restaurant_id", restaurantId}, {"item_name", "Tea"},
                          {"unit_price", 1.0}, {"quantity", 1}};
    }
    seed(QStringLiteral("order_items"), lines);
    const QStringList reads = generateNotingReads({QStringLiteral("salesSummary"), QStringLiteral("menuPerformance")},
                                                  QStringLiteral("2025-12-01"), QStringLiteral("2025-12-31"));
    ASSERT_EQ(share.shared.size(), 1) << errors.join(" | ").toStdString();
    EXPECT_EQ(reads.count(QStringLiteral("orders")), 3);
    const QString layout = readPdf(share.shared[0].first).layoutText;
    EXPECT_TRUE(layout.simplified().contains("Orders Net Sales Paid Sales 2100 INR 2,100.00 INR 2,100.00"))
        << layout.left(600).toStdString();
    // Three lines for each of 2100 orders make 6300 teas at 1 each. This sum comes from the lines,
    // while the 2,100 of net sales above comes from the stored totals, so the two check different
    // reads.
    EXPECT_EQ(rowOf(layout, QStringLiteral("1 Tea")), QStringLiteral("1 Tea 6300 INR 6,300.00"));
}

TEST_F(SalesReportWorkTest, BillsOfOrdersReadOverSeveralPagesMatchTheOneBillFunction)
{
    // GST on: an open order without a stored subtotal is billed from its
    // lines, which are read only after every page of orders; a paid one is
    // billed from its stored figures.
    seedOne(QStringLiteral("restaurant_order_settings"), {{"restaurant_id", restaurantId}, {"gst_enabled", true}});
    Rows orders;
    for (int i = 0; i < 1205; ++i) {
        // Even positions are open and odd ones paid, which gives 603 open and 602 paid orders,
        // mixed throughout both pages. The open ones have neither subtotal nor grand total stored,
        // so a bill worked out before the lines arrive would come out wrong.
        const bool open = i % 2 == 0;
        Row order {{"restaurant_id", restaurantId}, {"order_number", i + 1}, {"status", open ? "accepted" : "completed"},
                   {"payment_completed", !open}, {"order_completed", !open},
                   {"created_at", utcText(QDateTime(QDate(2026, 1, 10), QTime(9, 0)).addSecs(i))}};
        if (!open) {
            order.insert("subtotal", 100.0);
            order.insert("grand_total", 100.0);
        }
        orders << order;
    }
    Rows lines;
    const Rows stored = seed(QStringLiteral("orders"), orders);
    for (const Row& order : stored) {
        lines << Row {{"order_id", order.value("id")}, {"restaurant_id", restaurantId}, {"item_name", "Tea"}, {"unit_price", 40.0},
                      {"quantity", 2}, {"gst_percent_snapshot", 5.0}, {"sac_code_snapshot", "996331"}};
        lines << Row {{"order_id", order.value("id")}, {"restaurant_id", restaurantId}, {"item_name", "Cake"}, {"unit_price", 60.0},
                      {"quantity", 1}, {"gst_percent_snapshot", 18.0}, {"sac_code_snapshot", "996331"}};
    }
    seed(QStringLiteral("order_items"), lines);
    KobuOrderBillGstSetting gst;
    gst.enabled = true;
    double open = 0;
    double paid = 0;
    for (const Row& row : stored) {
        const Rows own {lines[2 * stored.indexOf(row)], lines[2 * stored.indexOf(row) + 1]};
        const OrderSummary order = OrderSummary::fromRow(row, own);
        (order.payment_completed ? paid : open) += std::max(0.0, orderBill(order, order.items).grandTotal);
    }
    // Tea for 80 and cake for 60 make 140 before tax, so a sum above 603 times 140 proves that GST
    // was in fact added. Without this check, both sides could agree on bills that leave the tax
    // out.
    EXPECT_GT(open, 603 * 140.0);

    const QStringList reads = generateNotingReads({QStringLiteral("salesSummary")}, QStringLiteral("2026-01-01"), QStringLiteral("2026-01-31"));
    ASSERT_EQ(share.shared.size(), 1) << errors.join(" | ").toStdString();
    EXPECT_EQ(reads.count(QStringLiteral("orders")), 2);
    const QString text = readPdf(share.shared[0].first).text.simplified();
    // Net sales are the open and the paid sums together, and pending collection has to equal the
    // open sum alone. Both expected texts are formatted by the same function, so rounding does not
    // come between them.
    for (const QString& expected : {QStringLiteral("Orders Net Sales Paid Sales 1205 ") + formatCurrency(open + paid) + QLatin1Char(' ') +
                                        formatCurrency(paid),
                                    QStringLiteral("Pending Collection Average Order Highest Bill ") + formatCurrency(open)})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.left(600).toStdString();
}

TEST_F(SalesReportWorkTest, VelorDeductionsNameTheLinesOfTheReportsOrdersOnly)
{
    const QString rice = seedOne(QStringLiteral("inventory_items"), {{"restaurant_id", restaurantId}, {"name", "Rice"}, {"base_unit", "kg"}})
                             .value("id")
                             .toString();
    // One order in the range and one the day before it, a line each.
    QStringList lineIds;
    QStringList orderIds;
    // Order 7 lies inside the range and order 6 a day before it. The two id lists are filled side
    // by side, so index 0 is order 7 with its line and index 1 is order 6 with its own.
    for (const auto& [number, when, dish] : {std::tuple {7, at(1, 10, 12), "Masala Dosa"}, std::tuple {6, at(1, 9, 12), "Idli"}}) {
        const QString order = seedOne(QStringLiteral("orders"), {{"restaurant_id", restaurantId}, {"order_number", number},
                                                                {"status", "completed"}, {"grand_total", 90.0}, {"created_at", when}})
                                  .value("id")
                                  .toString();
        orderIds << order;
        lineIds << seedOne(QStringLiteral("order_items"), {{"order_id", order}, {"restaurant_id", restaurantId}, {"item_name", dish},
                                                           {"unit_price", 90.0}, {"quantity", 1}})
                       .value("id")
                       .toString();
    }
    // Both deductions are dated 10 January, a few minutes after noon, and so fall inside the
    // range. Only the orders they point to differ, which makes the order's date the one thing that
    // decides how a row is labelled.
    for (int i = 0; i < 2; ++i)
        seedOne(QStringLiteral("inventory_movements"), {{"restaurant_id", restaurantId}, {"inventory_item_id", rice},
                                                        {"movement_type", "serve_deduction"}, {"source_type", "velor"},
                                                        {"base_quantity_abs", 0.25}, {"quantity_delta_base", -0.25},
                                                        {"inventory_item_name_snapshot", "Rice"}, {"entered_unit", "kg"},
                                                        {"order_id", orderIds[i]}, {"order_item_id", lineIds[i]},
                                                        {"reason", "Auto"}, {"created_at", at(1, 10, 12, 5 + i)}});
    generateNotingReads({QStringLiteral("velorUsage")}, QStringLiteral("2026-01-10"), QStringLiteral("2026-01-31"));
    ASSERT_EQ(share.shared.size(), 1) << errors.join(" | ").toStdString();
    const QString layout = readPdf(share.shared[0].first).layoutText;
    EXPECT_EQ(rowOf(layout, QStringLiteral("ORD-7")), QStringLiteral("ORD-7 Masala Dosa Rice 0.25 kg")) << layout.toStdString();
    // The earlier order is not the report's: its deduction keeps its reason.
    EXPECT_EQ(rowOf(layout, QStringLiteral("- Auto")), QStringLiteral("- Auto Rice 0.25 kg")) << layout.toStdString();
    EXPECT_FALSE(layout.contains(QStringLiteral("Idli")));
}

// The month of tests/support/accounts_month in one report of every
// section, read back by pdftotext: each figure as worked out by hand from
// the bills, payments and stock entries.
TEST_F(SalesReportWorkTest, TheAccountsMonthReadsAsWorkedOutByHand)
{
    // Fills the store with the whole month before the state is opened. The figures below depend on
    // that shared data, so a change to the month has to be worked through in the cards and in the
    // rows here.
    writeAccountsMonth(*this, restaurantId);
    openState(QStringLiteral("admin"));
    work().selectAllReportSections(true);
    generate(QStringLiteral("2026-02-01"), QStringLiteral("2026-02-28"));
    ASSERT_EQ(share.shared.size(), 1) << errors.join(" | ").toStdString();
    const PdfReading pdf = readPdf(share.shared[0].first);
    const QString layout = plain(pdf.layoutText);
    const QString text = plain(pdf.text).simplified();

    // The bills: 782.31 + 179.29 (on Arun's tab) + 613.47 + 276.02 +
    // 261.25 (never paid) + 689.07 + 352.53 + 378.49 = 3,532.43; paid all
    // but the tab and D: 3,091.89; 440.54 pending; 3,532.43 / 8 =
    // 441.55375 -> 441.55.
    for (const char* cards : {"Orders Net Sales Paid Sales 8 INR 3,532.43 INR 3,091.89",
                              "Pending Collection Average Order Highest Bill INR 440.54 INR 441.55 INR 782.31",
                              "Lowest Bill Cancelled Value INR 179.29 INR 0.00", "Completed Active Cancelled 8 0 0",
                              "Paid Unpaid 6 2",
                              // UPI 782.31 + 613.47 + 400 + 352.53; cash 276.02 + 289.07 + 378.49.
                              "Cash Collected UPI Collected Pending INR 943.58 INR 2,148.31 INR 440.54",
                              // GST 42.28 + 8.54 + 29.22 + 32.82 + 16.78 + 19.42 = 149.06,
                              // and packing 20; discounts 105.72 + 13.48 + 19.43 + 10.
                              "Charges Collected Deductions Net Sales INR 169.06 INR 148.63 INR 3,532.43",
                              // 2.25 kg x 204.70 = 460.575 -> 460.58, 8.125 x 55.50 =
                              // 450.9375 -> 450.94, 0.17 x 333.333.. = 56.666.. -> 56.67.
                              "Items Low Stock Stock Value 3 0 INR 968.19",
                              // The recipes' deductions, each to the paisa: Ghee 10.00 +
                              // 6.67 + 6.67 + 13.33 + 6.67 = 43.34, Rice 13.88 + 3 x 6.94
                              // = 34.70.
                              "Auto Deductions Expected Cost Ingredients Used 9 INR 78.04 2"})
        EXPECT_TRUE(text.contains(QLatin1String(cards))) << cards << "\n" << text.toStdString();
    struct Expect {
        const char* start;
        const char* row;
    };
    // The payment table keeps the split bill of 689.07 in a row of its own, while the cards divide
    // it: UPI 1,748.31 + 400 = 2,148.31 and cash 654.51 + 289.07 = 943.58. Quantities are rounded
    // only for printing: Rice shows 0.25 against 0.63, yet the difference is 0.25 - 0.625 =
    // -0.375, printed as -0.38. Start texts run on into the second column where an order number
    // begins rows in more than one table.
    const Expect rows[] = {
        {"ORD-1 ", "ORD-1 02 Feb 2026, 12:30 PM Served Dine In UPI INR 782.31"},
        {"ORD-2 ", "ORD-2 05 Feb 2026, 1:00 PM Tabbed Dine In Unpaid INR 179.29"},
        {"ORD-3 ", "ORD-3 10 Feb 2026, 1:00 PM Served Dine In UPI INR 613.47"},
        {"ORD-4 ", "ORD-4 12 Feb 2026, 7:00 PM Served Dine In Cash INR 276.02"},
        {"ORD-5 ", "ORD-5 15 Feb 2026, 8:00 PM Served Dine In Unpaid INR 261.25"},
        {"ORD-6 ", "ORD-6 22 Feb 2026, 12:00 PM Served Dine In Half UPI and Half Cash INR 689.07"},
        {"ORD-7 ", "ORD-7 22 Feb 2026, 7:30 PM Served Dine In UPI INR 352.53"},
        {"ORD-8 ", "ORD-8 26 Feb 2026, 8:00 PM Served Dine In Cash INR 378.49"},
        {"22 Feb 2026 ", "22 Feb 2026 2 INR 1,041.60"},
        {"UPI 3", "UPI 3 INR 1,748.31"},
        {"Half UPI and Half Cash 1", "Half UPI and Half Cash 1 INR 689.07"},
        {"Cash 2", "Cash 2 INR 654.51"},
        {"Unpaid 2", "Unpaid 2 INR 440.54"},
        {"Dine In 8", "Dine In 8 INR 3,532.43"},
        {"GST Amount", "GST Amount INR 149.06"},
        {"Packing", "Packing INR 20.00"},
        // 5 x 269.50; 18 plates of mains come to 3,512 - 10 x 45.25.
        {"1 Veg Biryani", "1 Veg Biryani 5 INR 1,347.50"},
        {"Mains", "Mains 18 INR 3,059.50"},
        {"Drinks", "Drinks 10 INR 452.50"},
        {"Chicken 2.25", "Chicken 2.25 kg 0 kg INR 460.58"},
        {"Rice 8.13", "Rice 8.13 kg 0 kg INR 450.94"},
        {"Ghee 0.17", "Ghee 0.17 kg 0 kg INR 56.67"},
        // 614.10 + 100 + 1,387.50 + 621 + 555; the mistake and 1 kg of 10
        // taken back; 1.25 kg x 204.70 = 255.875 -> 255.88, 2 x 55.50 and
        // 0.25 x 55.50 = 13.875 -> 13.88 wasted, 0.5 x 204.70 and all of the
        // 111 taken back; Paneer's 2 kg written off at 310.50 when it was
        // deleted; the nine recipe deductions.
        {"Purchase 5", "Purchase 5 INR 3,277.60"},
        {"Correction of Purchase 2", "Correction of Purchase 2 -INR 1,443.00"},
        {"Wastage 3", "Wastage 3 INR 380.76"},
        {"Correction of Wastage 2", "Correction of Wastage 2 -INR 213.35"},
        {"Adjustment 1", "Adjustment 1 INR 621.00"},
        {"Serve Deduction 9", "Serve Deduction 9 INR 78.04"},
        // Each ingredient's deductions add up to the Expected Cost.
        {"Ghee 0.13", "Ghee 0.13 kg INR 43.34"},
        {"Rice 0.63", "Rice 0.63 kg INR 34.70"},
        {"ORD-1 Butter", "ORD-1 Butter Naan Ghee 0.03 kg"},
        {"ORD-3 Veg", "ORD-3 Veg Biryani Rice 0.25 kg"},
        // What stands of the hand-made usage.
        {"Chicken 0.75", "Chicken 0.75 kg 0 kg 0.75 kg"},
        {"Paneer 2", "Paneer 2 kg 0 kg 2 kg"},
        {"Rice 0.25", "Rice 0.25 kg 0.63 kg -0.38 kg"},
        // Per dish sold, its recipe at today's unit cost: 5 x 125 g x 55.50
        // = 34.6875 -> 34.69; 5 x 10 g and 4 x 20 g of Ghee at 333.333..
        // (16.666.. -> 16.67, 26.666.. -> 26.67).
        {"Veg Biryani 5", "Veg Biryani 5 INR 1,347.50 INR 34.69 INR 1,312.81"},
        {"Butter Naan 5", "Butter Naan 5 INR 297.50 INR 16.67 INR 280.83"},
        {"Masala Dosa 4", "Masala Dosa 4 INR 502.00 INR 26.67 INR 475.33"},
        {"Ghee 0 kg", "Ghee 0 kg 0.13 kg -0.13 kg"},
    };
    // The lines are compared with their blanks here, so a missing space between a figure and its
    // unit would fail as well.
    for (const Expect& e : rows)
        EXPECT_EQ(rowOf(layout, QLatin1String(e.start)), QLatin1String(e.row)) << e.start << "\n" << layout.toStdString();
    // Each action at the time it was taken, the store's.
    for (const char* entry : {"02 Feb 2026, 1:15 PM Manager Order Completed", "05 Feb 2026, 1:40 PM Manager Owner Tab Marked",
                              "10 Feb 2026, 8:10 PM Manager Payment Method Selected"})
        EXPECT_TRUE(rowOf(layout, QLatin1String(entry)).startsWith(QLatin1String(entry))) << entry;
}

} // namespace
} // namespace kobu::test
