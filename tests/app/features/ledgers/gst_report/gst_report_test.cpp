/*
 * Exercises the GST report from its raw rows to its finished files. Small builders make menu,
 * order and stock rows; these become bills and rate candidates, both are put into one data object,
 * and a table is built from it and written as CSV, XLSX or PDF. The table tests find rows by their
 * first cell or by their width, so a change of column layout moves what the helpers select. The
 * file tests run python3 to read the output back with a second implementation, and so need it on
 * the path. Expected amounts are worked to the paisa, since rounding is most of what can go wrong
 * here.
 */
#include "app/features/ledgers/gst_report/gst_report.h"
#include "app/features/ledgers/gst_report/gst_report_pdf.h"
#include "app/shared/utils/csv_writer.h"
#include "tests/support/pdf_reading.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>

namespace kobu {
namespace {

// Each row gets the id "m1", so a test that links order items to a menu item must first give that
// menu row its own id. Code and rate are variants so that a row can also hold a blank, a text or a
// null.
Row menuItem(const char* name, QVariant sac, QVariant gst, double price = 100)
{
    // The base price is read later as a price including tax: 280 at 12% shows as 250.00 and 30.00
    // in the menu reference rows.
    return {{"id", "m1"}, {"name", QLatin1String(name)}, {"base_price", price}, {"sac_code", sac}, {"gst_percent", gst}, {"is_active", true}};
}

// Price and quantity are variants because the tests also pass them as texts, such as "2.5". The
// default order id is the one sampleOrders() uses, so items built without an id join that order.
Row orderItem(const char* name, QVariant sac, QVariant gst, QVariant price, QVariant quantity, const char* orderId = "o1")
{
    // Code and rate go under the snapshot keys, the values kept with the sale. Tests that need
    // another source for them add plain keys or a menu_item_id afterwards.
    return {{"id", "i1"},         {"order_id", QLatin1String(orderId)}, {"item_name", QLatin1String(name)}, {"unit_price", price},
            {"quantity", quantity}, {"sac_code_snapshot", sac},         {"gst_percent_snapshot", gst}};
}

// Builds a stock row without dates, previous and new quantities or a link to another movement. The
// corrections test needs those and so builds its own rows.
Row movement(const char* type, const char* source, QVariant hsn, QVariant gst, double total)
{
    return {{"id", "mv1"},          {"movement_type", QLatin1String(type)}, {"source_type", QLatin1String(source)},
            {"hsn_code_snapshot", hsn}, {"gst_percent_snapshot", gst},       {"total_cost", total},
            {"inventory_item_name_snapshot", "Rice"}, {"entered_quantity", 2.5}, {"entered_unit", "kg"}};
}

// The items of one SAC code keep their own rates: a candidate per code and
// saved rate (a code of one rate keeps its plain key). An HSN code names
// goods of one rate, so a second saved rate is a conflict to confirm.
TEST(GstRateCandidates, ItemsOfOneSacCodeKeepTheirRatesAndGoodsCodesConflict)
{
    // Tea is on the menu at 5% but is sold below at 18% and 0%, so one name must appear under
    // three rates. The code "9963 32" must lose its space to meet the items stored as 996332.
    Rows menu {menuItem("Tea", "996331", 5), menuItem("Soup", "", 5), menuItem("Zero", "9963 32", 0), menuItem("Cake", "996334", 5)};
    // Gives this row an id no other menu row has; otherwise the Water item, which has no code or
    // rate, could not be traced to one menu item.
    menu[2].insert("id", "m-zero");
    // The rate given as the text "18.0005" must fall into the same candidate as the plain 18s
    // instead of opening one of its own.
    Rows items {orderItem("Tea", "996331", 18, 10, 1), orderItem("Tea", "996331", 0, 10, 1), orderItem("Tea", "996331", "18.0005", 10, 1),
                orderItem("Coffee", "996331", 18, 10, 1), orderItem("Juice", "996331", 18, 10, 1), orderItem("Milk", "996331", 18, 10, 1),
                orderItem("Zero", "996332", 12, 10, 1), orderItem("Water", QVariant(), QVariant(), 10, 1)};
    // Stored without a rate (billed without GST): its menu item's code and rate.
    items[7].insert("menu_item_id", "m-zero");
    // Flour has no HSN code, so it yields no candidate. The two oils share 1509 at different
    // rates, which sets up the conflict.
    const Rows stock {{{"name", "Flour"}, {"hsn_code", QVariant()}, {"gst_percent", 5}},
                      {{"name", "Oil"}, {"hsn_code", "1509"}, {"gst_percent", 5}},
                      {{"name", "Olive oil"}, {"hsn_code", "1509"}, {"gst_percent", 12}}};
    const QList<TavinGstRateCandidate> list = buildTavinGstRateCandidates(menu, RowTable::fromRows(items), {}, stock);
    QStringList keys;
    for (const TavinGstRateCandidate& candidate : list)
        keys << candidate.key();
    // The order is by kind, then code, then rate as a number: 5 stands before 18, which a
    // comparison of texts would turn round. 996334 has a single rate and so keeps a key without
    // one.
    EXPECT_EQ(keys, (QStringList {"HSN:1509", "SAC:996331:0", "SAC:996331:5", "SAC:996331:18", "SAC:996332:0", "SAC:996332:12",
                                  "SAC:996334"}));
    // Two saved rates leave one candidate. It carries 12, and the note asks for confirmation
    // instead of hiding the 5.
    EXPECT_DOUBLE_EQ(list[0].gstPercent, 12);
    EXPECT_EQ(list[0].sourceNote, "Saved in Kobu stock item master; another saved value was found, please confirm.");
    // Both names are listed although one rate was set aside, so the person confirming can see
    // which goods disagree.
    EXPECT_EQ(list[0].examples, (QStringList {"Oil", "Olive oil"}));
    EXPECT_EQ(list[1].examples, QStringList {"Tea"});
    EXPECT_EQ(list[1].sourceNote, "Saved from order item snapshot.");
    // Blank SAC falls back to the default code.
    EXPECT_EQ(list[2].examples, (QStringList {"Tea", "Soup"}));
    // No order item was sold at 5%, so this rate rests on the menu alone and its note names the
    // menu as the source.
    EXPECT_EQ(list[2].sourceNote, "Saved in Kobu menu item master.");
    // Five names keep four; 18.0005 is 18.
    EXPECT_EQ(list[3].examples, (QStringList {"Tea", "Coffee", "Juice", "Milk"}));
    EXPECT_EQ(list[3].label(), "SAC 996331 (items saved at 18%)");
    // Zero comes from the menu at 0%, and Water joins it through menu_item_id, having neither a
    // code nor a rate of its own.
    EXPECT_EQ(list[4].examples, (QStringList {"Zero", "Water"}));
    // The sale of Zero at 12% keeps a candidate apart from the 0% its menu row now holds.
    EXPECT_DOUBLE_EQ(list[5].gstPercent, 12);
    // With one rate for the code, the label leaves out the "items saved at" part and itemRate
    // stays false, matching the plain key.
    EXPECT_EQ(list[6].label(), "SAC 996334");
    EXPECT_FALSE(list[6].itemRate);
}

// The taxable part is gross / (1 + rate / 100) rounded to paise, and the GST is what remains of
// the gross. For 100 at 5% that is 95.24 and 4.76, so the two add up to the gross again.
TEST(GstTaxBreakup, InclusiveSplitCases)
{
    struct Case {
        // The first four are the arguments in call order, the last four the expected results. The
        // 60/60 row shows how the split works: CGST is 60% of 18, or 10.80, and SGST gets the
        // remaining 7.20, not another 10.80.
        double gross, rate, c, s, taxable, gst, cgst, sgst;
    };
    // SGST is the rest of the GST, so the halves add up to it even where
    // two rounded halves would not (4.77 = 2.38 + 2.39), and whatever the
    // stored SGST split says.
    const Case cases[] = {{118, 18, 50, 50, 100, 18, 9, 9},       {100, 5, 50, 50, 95.24, 4.76, 2.38, 2.38},
                          {100, 0, 50, 50, 100, 0, 0, 0},         {118, 18, 60, 60, 100, 18, 10.8, 7.2},
                          {100.15, 5, 50, 50, 95.38, 4.77, 2.38, 2.39}, {-5, 18, 50, 50, 0, 0, 0, 0}};
    for (const Case& c : cases) {
        // A gross below zero gives zero in every part, as the -5 row expects, so a negative line
        // brings no negative tax.
        const TavinTaxBreakup t = tavinTaxBreakupFromInclusiveGross(c.gross, c.rate, c.c, c.s);
        // EXPECT_DOUBLE_EQ allows just a few units in the last place, so an unrounded 95.238...
        // would fail. The amounts have to be rounded to paise already.
        EXPECT_DOUBLE_EQ(t.taxable, c.taxable) << c.gross << " " << c.rate;
        EXPECT_DOUBLE_EQ(t.gst, c.gst);
        EXPECT_DOUBLE_EQ(t.cgst, c.cgst);
        EXPECT_DOUBLE_EQ(t.sgst, c.sgst);
    }
}

// A percent is written bare when whole and with two decimals otherwise, so 12.5 reads "12.50".
TEST(GstTexts, PercentMoneyTitleAndRate)
{
    EXPECT_EQ(tavinGstPercentText(5), "5");
    EXPECT_EQ(tavinGstPercentText(12.5), "12.50");
    EXPECT_EQ(tavinGstPercentText(0.25), "0.25");
    // The double nearest 2.005 lies slightly below it, and plain two-decimal formatting would give
    // 2.00. The expected 2.01 needs rounding that allows for this.
    EXPECT_EQ(tavinCsvMoney(2.005), "2.01");
    EXPECT_EQ(tavinCsvMoney(-12.5), "-12.50");
    EXPECT_EQ(tavinTitleCase("supplier_invoice"), "Supplier Invoice");
    // Edge spaces go, a run of separators becomes one space, and capitals inside a word are
    // lowered.
    EXPECT_EQ(tavinTitleCase("  PURCHASE--order "), "Purchase Order");
    EXPECT_EQ(tavinTitleCase(""), "");
    // Spaces around the number are accepted and both ends of the range 0 to 100 are valid. A rate
    // of 0 must stay distinct from a refused text, because 0% is a real rate.
    EXPECT_EQ(tavinParseGstRate(" 18.5 "), 18.5);
    EXPECT_EQ(tavinParseGstRate("0"), 0.0);
    EXPECT_EQ(tavinParseGstRate("100"), 100.0);
    // "nan" and "inf" are in the list because Qt's number parsing accepts them, so a check that
    // parsing succeeded is not enough to refuse them.
    for (const char* bad : {"100.01", "-1", "word", "", "nan", "inf", "5%"})
        EXPECT_FALSE(tavinParseGstRate(QLatin1String(bad))) << bad;
    // The name is lowered with its space turned into a hyphen, the dates are written without
    // separators so that names sort by period, and the ending follows the format.
    EXPECT_EQ(tavinGstReportFileName("Spice Hub", {2026, 1, 1}, {2026, 1, 31}, TavinGstReportExportFormat::Csv),
              "spice-hub_gst_ready_report_20260101_20260131.csv");
}

TEST(GstTexts, MoneyFromWholePaise)
{
    struct Case {
        double amount;
        const char* text;
    };
    // -0.004 must not print as "-0.00", and halves round away from zero on both sides. At -2.5e17
    // the count of paise is 2.5e19, beyond a 64-bit integer, so such amounts cannot go through
    // one. NaN and infinity have no whole paise and print as zero.
    const Case cases[] = {{0, "0.00"},          {-0.004, "0.00"},          {0.005, "0.01"},           {-0.005, "-0.01"},
                          {7, "7.00"},          {0.1 + 0.2, "0.30"},       {-1234.5, "-1234.50"},     {123456789.125, "123456789.13"},
                          {1e13, "10000000000000.00"}, {1e16, "10000000000000000.00"}, {-2.5e17, "-250000000000000000.00"},
                          {std::nan(""), "0.00"}, {INFINITY, "0.00"}};
    for (const Case& c : cases)
        EXPECT_EQ(tavinCsvMoney(c.amount), QLatin1String(c.text)) << c.amount;
    // Every paisa of the first ten thousand rupees, both signs, reads as the
    // two-decimal text of the amount.
    for (qint64 paise = -1'000'000; paise <= 1'000'000; paise += 7) {
        const double amount = double(paise) / 100;
        // ASSERT stops at the first mismatch, which keeps a broken formatter from printing a
        // failure for each amount in the loop.
        ASSERT_EQ(tavinCsvMoney(amount), QString::number(amount, 'f', 2)) << paise;
    }
}

// The report's own bill inputs decide the same bills as the orders tab's.
TEST(GstBills, OwnBillInputsDecideTheSameBills)
{
    // The id, not the label, sets this line apart from an ordinary charge such as the delivery
    // line below. Both kinds are present so that the two readers must sort them alike.
    const QVariantList gstLine {QVariantMap {{"id", "kobu-auto-gst"}, {"label", "GST Amount"}, {"amount", 9.0}}};
    const QVariantList deliveryLine {QVariantMap {{"id", "c1"}, {"label", "Delivery"}, {"amount", 20.0}}};
    // Each order is awkward in its own way: an id with spaces around it, a mixed-case status, a
    // null subtotal, a payment flag given as text, and a total without items. Order a is
    // consistent: 118 + 50 = 168, and 168 with 18% is 198.24.
    const Rows orders {
        {{"id", "a"}, {"status", "completed"}, {"subtotal", 168.0}, {"grand_total", 198.24}, {"payment_completed", true}, {"charges", gstLine}},
        {{"id", " b "}, {"status", "tabbed"}, {"subtotal", 0}, {"grand_total", 0}, {"charges", deliveryLine}},
        {{"id", "c"}, {"status", "Preparing"}, {"subtotal", QVariant()}, {"grand_total", 55.5}, {"payment_completed", "yes"}},
        {{"id", "d"}, {"status", "completed"}, {"subtotal", 10.0}, {"grand_total", 10.5}},
    };
    // Texts stand in for numbers, one name is blank, one code has hyphens, and the Cake item
    // belongs to an order "zz" that is not in the list. The two readers must treat each of these
    // in the same way.
    Rows items {orderItem("Tea, masala", "996331", 18, 118, "0", "a"), orderItem("Tea", QVariant(), 12, 50, "2.5", "a"),
                orderItem(" ", "99-63-32", QVariant(), "40", 3, "b"), orderItem("Soup", "", 0, 12.25, 2, "c"),
                orderItem("Cake", "996334", 5, 10, 1, "zz")};
    // This item's code snapshot is null, so both readers have to agree on what they make of the
    // plain sac_code.
    items[1].insert("sac_code", "996332");
    items[2].insert("menu_item_id", "m9");
    items[2].insert("variant_name", " Large ");
    // One half rate comes from a snapshot key and the other from a plain key, so a reader that
    // looks at one kind of key alone would give a different split.
    items[3].insert("cgst_percent_snapshot", 7.5);
    items[3].insert("sgst_percent", 2.5);
    items[3].insert("id", " i4 ");
    // The expected side reads maps row by row, the report's side reads column tables. The same
    // rows go into both, so any difference comes from the reading.
    const QList<OrderSummary> expected = OrderSummary::listFromRows(orders, items);
    const QList<OrderSummary> own = tavinGstBillOrders(RowTable::fromRows(orders), RowTable::fromRows(items));
    // Must hold before the last loop, which uses one index for both lists.
    ASSERT_EQ(own.size(), expected.size());
    {
        // Both lists go through the same bill builder, so an unequal bill points to the order
        // inputs and not to the bill arithmetic.
        const TavinGstSalesBills want = buildTavinGstSalesBills(expected);
        const TavinGstSalesBills got = buildTavinGstSalesBills(own);
        // The keys are compared first, so that the lookup below finds a bill for each expected one
        // and a missing bill is reported as such.
        ASSERT_EQ(got.keys(), want.keys());
        for (auto it = want.cbegin(); it != want.cend(); ++it) {
            const OrderBill& bill = got[it.key()];
            EXPECT_EQ(bill.lines, it->lines) << it.key().toStdString();
            EXPECT_EQ(bill.breakdown, it->breakdown) << it.key().toStdString();
            EXPECT_EQ(bill.tax, it->tax);
            EXPECT_EQ(bill.charges, it->charges);
            EXPECT_EQ(bill.storedGstLines, it->storedGstLines);
            EXPECT_EQ(bill.subtotal, it->subtotal);
            EXPECT_EQ(bill.grandTotal, it->grandTotal);
        }
    }
    // Status and payment are not among the bill fields compared above, so they are checked on the
    // orders. Comparing by position also holds the report to the same order of the list.
    for (qsizetype i = 0; i < own.size(); ++i) {
        EXPECT_EQ(own[i].status, expected[i].status);
        EXPECT_EQ(own[i].payment_completed, expected[i].payment_completed);
    }
}

// The order has no subtotal, total or charges, so whatever the report shows for it must be worked
// out from its lines.
Rows sampleOrders()
{
    return {{{"id", "o1"}, {"order_number", "A-7"}, {"status", "completed"}, {"payment_completed", "yes"}, {"created_at", "2026-01-05T10:00:00Z"}}};
}

// Builds the common input: one order with two lines, four stock movements and one menu item.
// gstEnabled, the branding and the stock items keep their defaults, and the tests that depend on
// them set their own.
TavinGstCalculatorData sampleData()
{
    TavinGstCalculatorData data;
    data.from = {2026, 1, 1};
    data.to = {2026, 1, 31};
    // The note is stored as a ready text, so the period's data carries it along instead of the
    // table builder choosing it.
    data.rateBasisNote = tavinGstRateBasisNote({true, false});
    const Rows items {orderItem("Tea, masala", "996331", 18, 118, "0"), orderItem("Tea", "996331", 18, 50, "2.5")};
    data.orders = RowTable::fromRows(sampleOrders());
    data.orderItems = RowTable::fromRows(items);
    // Bills are built from the same orders and items as the tables above. A test that replaces the
    // items must rebuild the bills too, or the two would disagree.
    data.bills = buildTavinGstSalesBills(OrderSummary::listFromRows(sampleOrders(), items));
    // Two of the four movements are purchases. The wastage and the adjustment have large totals,
    // 999 and 1120, so counting either by mistake would show at once in the sums.
    data.stockMovements = {movement("wastage", "kitchen", "1", 5, 999), movement("adjust", "Supplier_Invoice", "12.34-56 789", 12, 1120),
                           movement("purchase", "", "", 12, 500), movement("purchase", "", "", 5, 500)};
    data.menuItems = {menuItem("Tea", "996331", 5, 118)};
    // Comes last because it reads the menu, order and stock fields filled in above; set earlier,
    // it would miss their codes.
    data.rateCandidates = buildTavinGstRateCandidates(data.menuItems, data.orderItems, data.stockMovements, data.stockItems);
    return data;
}

// An empty or null cell becomes an empty text between bars, so cells stay countable in the
// expected strings. The result is a std::string so that a failing check prints it readably.
std::string joined(const QVariantList& row)
{
    QStringList texts;
    for (const QVariant& cell : row)
        texts.append(cell.toString());
    return texts.join('|').toStdString();
}

// Several sections start rows with the same title, so skip picks a later one: 0 is the first
// match, 1 the second.
QVariantList rowStarting(const TavinGstTable& table, const QString& first, int skip = 0)
{
    // skip is lowered just for rows whose title matches, because && stops at the first false test.
    for (const QVariantList& row : table)
        if (!row.isEmpty() && row.first().toString() == first && skip-- == 0)
            return row;
    // With no match the result is an empty row, and value() on it gives an invalid cell, so a
    // missing row fails a check instead of ending the run.
    return {};
}

// Runs the common data through the builder with a rate of 18 confirmed under the plain code key,
// although the data saves that code at both 5% and 18%.
TEST(GstTable, SectionsAndTotals)
{
    const TavinGstTable table
        = buildTavinGstCalculatorCsvRows(sampleData(), {{"SAC:996331", 18}}, "Workspace", QDateTime({2026, 2, 1}, {9, 30}));
    // No restaurant name is set in the data, so the workspace name passed in takes its place. The
    // missing GSTIN is likewise spelled out and not left blank.
    EXPECT_EQ(rowStarting(table, "RESTAURANT NAME").value(1), "Workspace");
    EXPECT_EQ(rowStarting(table, "GSTIN").value(1), "Not Provided");
    EXPECT_EQ(rowStarting(table, "REPORT PERIOD").value(1), "01 Jan 2026 to 31 Jan 2026");
    EXPECT_EQ(rowStarting(table, "GENERATED AT").value(1), "01 Feb 2026 09:30");
    // Quantity 0 and "2.5" both count as 1: the bill adds 18 % on 118 + 50.
    const QVariantList sales = rowStarting(table, "SALES / OUTWARD SUPPLY");
    // The count is of lines, not orders: both lines belong to o1.
    EXPECT_EQ(sales.value(1).toLongLong(), 2);
    // 168.00 at 18% is 30.24, split into 15.12 and 15.12, and the gross is 168.00 + 30.24 =
    // 198.24.
    EXPECT_EQ(joined(sales.mid(2, 5)), "198.24|168.00|15.12|15.12|30.24");
    // The two purchases: the purchases of the stock reports and the payout,
    // so a wastage or another kind counts as none, whatever its source says.
    const QVariantList purchases = rowStarting(table, "STOCK PURCHASE / INWARD REVIEW");
    EXPECT_EQ(purchases.value(1).toLongLong(), 2);
    EXPECT_EQ(purchases.value(2).toString(), "1000.00");
    // Sales of 198.24 less purchases of 1000.00. Only the start of the cell is compared, which
    // leaves the rest of its text free.
    EXPECT_TRUE(rowStarting(table, "NET REVIEW ESTIMATE").value(2).toString().startsWith("-801.76"));
    // Two rows for the empty HSN code at 12 % and 5 %.
    int purchaseCodeRows = 0;
    // The summary row and the rows per code share a title, so the width of 11 cells is what picks
    // out the code rows.
    for (const QVariantList& row : table)
        if (row.size() == 11 && row.first() == "STOCK PURCHASE / INWARD REVIEW")
            ++purchaseCodeRows;
    EXPECT_EQ(purchaseCodeRows, 2);
    // Skipping the summary row gives the sales row of the code totals, which has the code in its
    // third cell.
    const QVariantList supplier = rowStarting(table, "SALES / OUTWARD SUPPLY", 1);
    EXPECT_EQ(supplier.value(2), "996331");
    // A purchase detail row has 14 cells and ends with its source in title case. The adjustment
    // came from a supplier invoice, and that source alone must not list it as a purchase.
    for (const QVariantList& row : table)
        EXPECT_FALSE(row.size() == 14 && row.value(13) == "Supplier Invoice") << joined(row);
    // The item's own saved rate, not the one confirmed for its code.
    EXPECT_EQ(rowStarting(table, "Menu Master - SAC Reference").value(9), "5");
    // The closing row is last, so nothing is appended after it; the CSV test relies on the same
    // ending.
    EXPECT_EQ(table.last(), (QVariantList {"Generated by", "Kobu GST-Ready Report Generator"}));
}

// Returns the chosen cells of each matching row, joined with bars. A row's width tells its kind: 6
// cells for rates, 14 for purchases, 15 for sales lines and menu references. An empty first takes
// every row of that width.
QStringList detailCells(const TavinGstTable& table, int columns, QList<int> shown, const QString& first = {}, int firstColumn = 0)
{
    QStringList rows;
    for (const QVariantList& row : table) {
        // Heading rows have the same width as the rows below them, so those that start with DATE
        // are dropped by their text.
        if (row.size() != columns || (!first.isEmpty() && row.value(firstColumn).toString() != first) || row.value(0) == "DATE")
            continue;
        QStringList cells;
        for (const int column : shown)
            cells << row.value(column).toString();
        rows << cells.join('|');
    }
    return rows;
}

// The cells of SECTION 4's sales rows.
QStringList salesCells(const TavinGstTable& table, QList<int> shown)
{
    // Sales lines and menu references are both 15 cells wide, so the width alone would mix them.
    // Rows are first narrowed to one section.
    TavinGstTable sales;
    bool inside = false;
    // A one-cell row is taken as a heading and switches the section on or off, so the section ends
    // at the next such row. Empty rows collected on the way fall out at the width check.
    for (const QVariantList& row : table) {
        if (row.size() == 1)
            inside = row.value(0).toString().startsWith(QLatin1String("SECTION 4 "));
        else if (inside)
            sales << row;
    }
    return detailCells(sales, 15, shown);
}

// At a restaurant that bills GST, a bill of 0 % items charged no GST and
// its lines stay at 0 % (not prices including tax at the code's rate); a
// line stored without a rate was billed without GST and is split at its
// menu item's rate. Each item of the master shows its own rate.
TEST(GstTable, ExemptBillsStayExemptAndItemsKeepTheirRates)
{
    // 30.00 is 12% of the Biryani's 250.00. The water on the same bill adds nothing, and 270.00 +
    // 30.00 gives the grand total of 300.00.
    const QVariantList gstLine {QVariantMap {{"id", "kobu-auto-gst"}, {"label", "GST Amount"}, {"amount", 30.0}}};
    const Rows orders {
        {{"id", "o1"}, {"order_number", "1"}, {"status", "completed"}, {"subtotal", 20.0}, {"grand_total", 20.0}, {"payment_completed", true}},
        {{"id", "o2"}, {"order_number", "2"}, {"status", "completed"}, {"subtotal", 270.0}, {"grand_total", 300.0}, {"payment_completed", true},
         {"charges", gstLine}},
        {{"id", "o3"}, {"order_number", "3"}, {"status", "completed"}, {"subtotal", 105.0}, {"grand_total", 105.0}, {"payment_completed", true}},
    };
    // The same water is sold on a bill with GST and on one without, and must show 0% on both. The
    // Thali has neither a code nor a rate.
    Rows items {orderItem("Mineral Water 1L", "996331", 0.0, 20.0, 1, "o1"), orderItem("Mineral Water 1L", "996331", 0.0, 20.0, 1, "o2"),
                orderItem("Biryani", "996331", 12.0, 250.0, 1, "o2"), orderItem("Thali", QVariant(), QVariant(), 105.0, 1, "o3")};
    // This link is the Thali's sole way to a code and a rate, taken from the menu row given the
    // same id below.
    items[3].insert("menu_item_id", "m-thali");
    Rows menu {menuItem("Mineral Water 1L", "996331", 0.0, 20), menuItem("Biryani", "996331", 12.0, 280), menuItem("Thali", "996331", 5.0, 105)};
    menu[0].insert("id", "m-water");
    menu[1].insert("id", "m-biryani");
    menu[2].insert("id", "m-thali");
    TavinGstCalculatorData data;
    data.from = data.to = {2026, 1, 5};
    // Says that the restaurant bills GST, although two of its three bills charged none. That is
    // the setting in which a 0% bill could be mistaken for one with tax inside its prices.
    data.gstEnabled = true;
    data.menuItems = menu;
    data.orders = RowTable::fromRows(orders);
    data.orderItems = RowTable::fromRows(items);
    data.bills = buildTavinGstSalesBills(OrderSummary::listFromRows(orders, items));
    data.rateCandidates = buildTavinGstRateCandidates(data.menuItems, data.orderItems, {}, {});
    // A rate confirmed for the whole code changes no item's own.
    const TavinGstTable table = buildTavinGstCalculatorCsvRows(data, {{"SAC:996331", 5}}, "W", QDateTime({2026, 2, 1}, {9, 30}));

    // The line of the bill without GST says its split is an estimate.
    EXPECT_EQ(salesCells(table, {1, 2, 6, 7, 8, 9, 10, 11, 14}),
              (QStringList {"1|Mineral Water 1L|0%|20.00|20.00|0.00|0.00|0.00|", "2|Mineral Water 1L|0%|20.00|20.00|0.00|0.00|0.00|",
                            "2|Biryani|12%|280.00|250.00|15.00|15.00|30.00|",
                            "3|Thali|5%|105.00|100.00|2.50|2.50|5.00|Bill charged no GST; split estimated at the confirmed rate"}));
    // The bills charged 30.00; the bill billed without GST held 5.00 in its price.
    EXPECT_EQ(joined(rowStarting(table, "SALES / OUTWARD SUPPLY").mid(1, 6)), "4|425.00|390.00|17.50|17.50|35.00");
    // The confirmed 5% is used just for the sale billed without GST, so that row names the
    // confirmation as its basis and the other two name the bills.
    EXPECT_EQ(detailCells(table, 6, {0, 1, 2, 5}, "SAC"),
              (QStringList {"SAC|996331|0%|Sales billed with GST keep the rate stored with each line and the tax the bill charged.",
                            "SAC|996331|5%|Owner/Manager confirmed this GST percentage before export.",
                            "SAC|996331|12%|Sales billed with GST keep the rate stored with each line and the tax the bill charged."}));
    const QString basis = rowStarting(table, "GST RATE BASIS").value(1).toString();
    EXPECT_EQ(basis, "Sales billed with GST keep the rate stored with each line and the tax the bill charged; sales billed without GST "
                     "(prices include tax) and stock purchases use the GST % confirmed by the Owner/Manager before export.");
    // The PDF note must open with the very sentence of the table, or the two formats would explain
    // the same figures differently.
    EXPECT_TRUE(tavinGstPdfRateNote(data).startsWith(basis));
    // The reference rows split the menu price, not a sale: 280 / 1.12 = 250.00 and 30.00 of tax.
    // The confirmed 5% touches neither the 0% nor the 12% row.
    EXPECT_EQ(detailCells(table, 15, {5, 9, 10, 13}, "Menu Master - SAC Reference"),
              (QStringList {"Mineral Water 1L|0|20.00|0.00", "Biryani|12|250.00|30.00", "Thali|5|100.00|5.00"}));
}

// Two lines of 10.10 at 5 %: the bill charged CGST 0.51 and SGST 0.51 (the
// halves of 20.20), while each line's own halves (0.26 and 0.25 twice)
// piled the odd paise on CGST: 0.52 and 0.50. Every line takes its part of
// the bill's own halves, so the report files what the bills charged.
TEST(GstTable, CgstAndSgstAreEachBillsOwnHalves)
{
    // Each half is 2.5% of 20.20, or 0.505, rounded to 0.51, so the bill charges 1.02. Taking 5%
    // of 20.20 in one step would give 1.01.
    const QVariantList gstLine {QVariantMap {{"id", "kobu-auto-gst"}, {"label", "GST Amount"}, {"amount", 1.02}}};
    const Rows orders {{{"id", "o1"}, {"order_number", "118"}, {"status", "completed"}, {"subtotal", 20.2}, {"grand_total", 21.22},
                        {"payment_completed", true}, {"charges", gstLine}}};
    Rows items {orderItem("Tea", "996331", 5.0, 10.1, 1), orderItem("Coffee", "996331", 5.0, 10.1, 1)};
    // The half rates are stored on the items, so the bill rounds CGST and SGST each for itself.
    for (Row& item : items)
        item.insert({{"cgst_percent_snapshot", 2.5}, {"sgst_percent_snapshot", 2.5}});
    TavinGstCalculatorData data;
    data.from = data.to = {2026, 1, 5};
    data.orders = RowTable::fromRows(orders);
    data.orderItems = RowTable::fromRows(items);
    data.bills = buildTavinGstSalesBills(OrderSummary::listFromRows(orders, items));
    const OrderBill& bill = data.bills.value("o1");
    // Checks the starting point before the report: if the bill itself had other halves, the
    // figures below would prove nothing.
    ASSERT_DOUBLE_EQ(bill.breakdown.totalCgst, 0.51);
    ASSERT_DOUBLE_EQ(bill.breakdown.totalSgst, 0.51);
    const TavinGstTable table = buildTavinGstCalculatorCsvRows(data, {}, "W", QDateTime({2026, 2, 1}, {9, 30}));
    EXPECT_EQ(joined(rowStarting(table, "SALES / OUTWARD SUPPLY").mid(1, 6)), "2|21.22|20.20|0.51|0.51|1.02");
    // Each line's halves add up to its GST, and the lines' to the bill's.
    EXPECT_EQ(salesCells(table, {2, 9, 10, 11}), (QStringList {"Tea|0.26|0.26|0.52", "Coffee|0.25|0.25|0.50"}));
}

// A purchase reversed in full counts nowhere, one corrected after the
// period only with what still stands; each correction is listed with the
// part it took out, and opening stock and stock added without a purchase
// are listed apart and counted nowhere (no purchase in the stock reports or
// the payout either).
TEST(GstTable, CorrectionsTakeTheirPartOutAndOpeningStockStandsApart)
{
    // The stock before and after sets both the direction and the size of a movement. Item, code
    // and rate are the same throughout, so the rows differ in the type, amounts and link under
    // test.
    const auto stockRow = [](const char* id, const char* type, double previous, double next, QVariant total,
                             const char* corrects = nullptr) {
        // The entered quantity is absolute; the minus sign the report shows for a correction has
        // to come from the two stock levels.
        Row row {{"id", id}, {"movement_type", type}, {"source_type", "manual"}, {"previous_quantity", previous}, {"new_quantity", next},
                 {"entered_quantity", std::abs(next - previous)}, {"entered_unit", "g"}, {"total_cost", total},
                 {"hsn_code_snapshot", "0207"}, {"gst_percent_snapshot", 5.0}, {"inventory_item_name_snapshot", "Chicken"},
                 {"created_at", "2026-01-10T06:00:00.000Z"}};
        // The key is left out, not set to null, for movements that correct nothing.
        if (corrects)
            row.insert("corrects_movement_id", corrects);
        return row;
    };
    TavinGstCalculatorData data;
    data.from = data.to = {2026, 1, 10};
    // Newest first, as read.
    data.stockMovements = {stockRow("c1", "correction", 3000, 1000, QVariant(), "p1"), stockRow("p2", "purchase", 3000, 6000, 1050.0),
                           stockRow("a1", "add", 6000, 6500, 300.0), stockRow("p1", "purchase", 1000, 3000, 720.0),
                           stockRow("o1", "opening", 0, 1000, 25700.0)};
    // Entered on 22 Jan, after the period: it says so, as the payout does.
    Row later = stockRow("c2", "correction", 6000, 5000, QVariant(), "p2");
    later.insert("created_at", "2026-01-22T06:00:00.000Z");
    // Kept apart from the period's movements: it is dated outside the period, yet must still lower
    // a purchase inside it.
    data.laterStockCorrections = {later};
    data.rateCandidates = buildTavinGstRateCandidates({}, {}, data.stockMovements, {});
    const TavinGstTable table = buildTavinGstCalculatorCsvRows(data, {}, "W", QDateTime({2026, 2, 1}, {9, 30}));

    // 720 taken out whole, 1050 less a third: 700.00 at 5 % in four lines.
    EXPECT_EQ(joined(rowStarting(table, "STOCK PURCHASE / INWARD REVIEW").mid(1, 6)), "4|700.00|666.67|16.67|16.66|33.33");
    EXPECT_EQ(joined(rowStarting(table, "STOCK PURCHASE / INWARD REVIEW", 1).mid(3, 7)), "5%|4|700.00|666.67|16.67|16.66|33.33");
    // There is no third row, so the opening stock and the added stock formed no code group of
    // their own.
    EXPECT_TRUE(rowStarting(table, "STOCK PURCHASE / INWARD REVIEW", 2).isEmpty());
    // Counted rows come first, the later correction at their head, and the rows listed apart
    // follow with blank rate and tax cells. A full correction reads "Reverses", a partial one
    // "Corrects", and the late one also gives its date.
    EXPECT_EQ(detailCells(table, 14, {1, 4, 6, 7, 8, 11, 12, 13}, "Chicken", 2),
              (QStringList {"c2|-1000|5%|-350.00|-333.33|-16.67|Correction|Corrects p2 (a correction entered 22 Jan 2026, after the period)",
                            "c1|-2000|5%|-720.00|-685.71|-34.29|Correction|Reverses p1",
                            "p2|3000|5%|1050.00|1000.00|50.00|Purchase|Manual", "p1|2000|5%|720.00|685.71|34.29|Purchase|Manual",
                            "a1|500||300.00|||Add|Listed apart: stock added without a purchase, not in totals",
                            "o1|1000||25700.00|||Opening Stock|Listed apart: not an inward supply, not in totals"}));
    EXPECT_TRUE(tavinGstPdfRateNote(data).contains("Opening stock and stock added without a purchase are listed apart in the purchase "
                                                   "details and left out of the inward totals and the input-tax estimate."));
}

// Each sales row shows its order's time in local time, as Qt's en_US
// formatting writes it.
TEST(GstTable, SalesDatesInLocalTime)
{
    // The times mix UTC, offsets on both sides of it and one text without a zone, with and without
    // milliseconds. Several lie close to midnight or a month's end, where a wrong shift also
    // changes the day.
    const char* const times[] = {"2026-01-05T10:00:00Z",     "2026-02-28T23:59:59.999Z", "2026-03-01T00:30:00.000Z",
                                 "2026-04-30T18:29:00Z",     "2026-05-15T07:07:00+05:30", "2026-06-01 12:00:00",
                                 "2026-07-04T09:05:00.000Z", "2026-08-31T15:45:00Z",     "2026-09-09T09:09:09Z",
                                 "2026-10-31T20:00:00-04:00", "2026-11-11T11:11:00Z",    "2026-12-31T23:59:00Z"};
    TavinGstCalculatorData data;
    // The orders run through the whole year while the period is a single day. The rows still
    // appear, so the builder lists what it is given and does not filter by date.
    data.from = data.to = {2026, 1, 1};
    int n = 0;
    Rows orders;
    Rows items;
    for (const char* time : times) {
        const QString id = QStringLiteral("o%1").arg(++n);
        orders.append({{"id", id}, {"order_number", QStringLiteral("N-%1").arg(n)}, {"status", "completed"}, {"created_at", time}});
        items.append(orderItem("Tea", "996331", 5, 10, 1, qPrintable(id)));
    }
    data.orders = RowTable::fromRows(orders);
    data.orderItems = RowTable::fromRows(items);
    const TavinGstTable table = buildTavinGstCalculatorCsvRows(data, {}, "W", QDateTime::currentDateTime());
    // Fixes the language of the month names, so the expected text does not depend on the machine's
    // locale.
    static const QLocale us(QLocale::English, QLocale::UnitedStates);
    n = 0;
    for (const char* time : times) {
        const QString number = QStringLiteral("N-%1").arg(++n);
        QString text = QLatin1String(time);
        // One entry separates date and time with a space; it is put into the ISO form before being
        // parsed.
        if (text.at(10) == QLatin1Char(' '))
            text[10] = QLatin1Char('T');
        const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
        // A text without a zone is already local and must not be shifted; the others are converted
        // to local time first.
        const QString expected = us.toString(parsed.timeSpec() == Qt::LocalTime ? parsed : parsed.toLocalTime(), "dd MMM yyyy HH:mm");
        QString shown;
        // The order number picks out the row. If it is absent, shown stays empty and the
        // comparison fails with the time in its message.
        for (const QVariantList& cells : table)
            if (cells.size() == 15 && cells.value(1) == number)
                shown = cells.value(0).toString();
        EXPECT_EQ(shown, expected) << time;
    }
}

// Without orders or movements the report still has its summary, with zeros, and a message in place
// of each detail list.
TEST(GstTable, EmptyPeriodShowsMessages)
{
    TavinGstCalculatorData data;
    data.from = data.to = {2026, 1, 1};
    const TavinGstTable table = buildTavinGstCalculatorCsvRows(data, {}, "W", QDateTime::currentDateTime());
    EXPECT_EQ(joined(rowStarting(table, "SALES / OUTWARD SUPPLY").mid(1, 6)), "0|0.00|0.00|0.00|0.00|0.00");
    EXPECT_FALSE(rowStarting(table, "No sales/order item rows found for the selected period.").isEmpty());
    EXPECT_FALSE(rowStarting(table, "No stock purchase-like rows found for the selected period.").isEmpty());
    // Heading, column titles, then the blank row that ends the section: the third being empty
    // shows that no code row was written.
    const int section3 = table.indexOf(QVariantList {"SECTION 3 - SAC / HSN WISE TOTALS"});
    EXPECT_TRUE(table.at(section3 + 2).isEmpty());
}

// The file closes when it goes out of scope on return, so its bytes are on disk before another
// process reads the path. The path is valid as long as the caller keeps dir.
QString writeFile(const QTemporaryDir& dir, const char* name, const QByteArray& bytes)
{
    const QString path = dir.filePath(QLatin1String(name));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// The path reaches the script as sys.argv[1]. A failed assert or an exception in the script gives
// a nonzero exit code, which fails the test with Python's own message. The output keeps the line
// break print() adds.
QString python(const QString& script, const QString& path)
{
    QProcess process;
    process.start("python3", {"-c", script, path});
    process.waitForFinished(30000);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The sheet's dimension and rows as the XLSX file holds them, read back
// with Python's zipfile.
QString sheetDimensionAndData(const TavinGstTable& table)
{
    // Removed on return with the file in it, by which time python() has finished reading.
    QTemporaryDir dir;
    const QString path = writeFile(dir, "r.xlsx", buildTavinGstReportXlsxBytes(table));
    // testzip() gives None when every member's checksum holds. The two slices cut out the
    // dimension and the sheet data, so views and margins have no part in the comparison, and the
    // last character dropped is print's line break.
    return python("import sys,zipfile\n"
                  "z=zipfile.ZipFile(sys.argv[1])\n"
                  "assert z.testzip() is None\n"
                  "s=z.read('xl/worksheets/sheet1.xml').decode()\n"
                  "print(s[s.index('<dimension'):s.index('<sheetViews')]+s[s.index('<sheetData>'):s.index('<pageMargins')])",
                  path)
        .chopped(1);
}

TEST(GstFiles, CsvReadsBackWithPythonCsv)
{
    TavinGstTable table = buildTavinGstCalculatorCsvRows(sampleData(), {}, "W", QDateTime({2026, 2, 1}, {9, 30}));
    // Puts a formula-like text, edge spaces and quotes into the fourth row, where the script looks
    // for them.
    table.insert(3, {"=cmd()", " padded ", "say \"hi\""});
    const QByteArray bytes = buildTavinGstReportCsvBytes(table);
    // Line breaks stand between rows, not after the last one, and the file starts without a byte
    // order mark.
    EXPECT_FALSE(bytes.endsWith("\r\n"));
    EXPECT_TRUE(bytes.endsWith("Generated by,Kobu GST-Ready Report Generator"));
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    // The examples are quoted for their comma, the notes written bare.
    EXPECT_TRUE(bytes.contains("\r\nSAC,996331,18%,\"Tea, masala, Tea\",Saved from order item snapshot.,Sales billed with GST keep"));
    // The 5% comes from the menu alone, as no sample sale used it, so its source and basis differ
    // from those of the 18% row.
    EXPECT_TRUE(bytes.contains("\r\nSAC,996331,5%,Tea,Saved in Kobu menu item master.,Owner/Manager confirmed"));
    // Code 1 comes from the wastage movement: a movement that counts in no total still offers its
    // code and rate as a candidate.
    EXPECT_TRUE(bytes.contains("\r\nHSN,1,5%,Rice,Saved from stock movement snapshot.,Owner"));
    QTemporaryDir dir;
    const QString path = writeFile(dir, "r.csv", bytes);
    const QString out = python("import csv,sys,json\n"
                               "rows=list(csv.reader(open(sys.argv[1],newline='',encoding='utf-8')))\n"
                               "print(json.dumps([len(rows),rows[3],rows[-1]]))",
                               path);
    // The formula-like cell comes back with an apostrophe in front, which makes a spreadsheet read
    // it as text; the spaces and quotes return unchanged. The row count equals the table's size
    // because Python's reader returns blank lines as empty rows.
    EXPECT_EQ(out.trimmed(), QString("[%1, [\"'=cmd()\", \" padded \", \"say \\\"hi\\\"\"], [\"Generated by\", \"Kobu GST-Ready Report "
                                     "Generator\"]]")
                                 .arg(table.size()));
}

// The CSV writer is csvDocument written as it goes: plain cells, cells it
// quotes or marks as text, and non-ASCII text give its bytes.
TEST(GstFiles, CsvIsTheDocumentOfItsCells)
{
    // The second row gathers the starts and characters that need care: signs, @, =, commas,
    // quotes, tabs and both line break characters. The empty row checks that it still takes up a
    // line.
    const TavinGstTable table {{"plain", "Dish 7", "12.50", "", "5%"},
                               {"-5.00", "-x", "+1", "@a", "=1+2", "a,b", "say \"hi\"", " lead", "trail ", "\ttab", "x\ry", "line\nend"},
                               {QStringLiteral("caf\u00e9"), QString::fromUtf16(u"\U0001F600"), "after"},
                               {},
                               {"last", "row"}};
    // Cells go through the shared cell text function first, so this compares the writing of the
    // document and not the formatting of values.
    QList<QStringList> texts;
    for (const QVariantList& row : table) {
        QStringList cells;
        for (const QVariant& cell : row)
            cells.append(tavinSpreadsheetCellText(cell));
        texts.append(cells);
    }
    EXPECT_EQ(buildTavinGstReportCsvBytes(table), csvDocument(texts));
    // Half a surrogate pair ending a row is settled by the encoder with the
    // next row's line break, as a replacement character.
    EXPECT_EQ(buildTavinGstReportCsvBytes(TavinGstTable {{"ends half", QString(QChar(0xD83D))}, {"next", "row"}}),
              QByteArray("ends half,\xEF\xBF\xBD\r\nnext,row"));
}

// Plain and escaped cells share rows: each keeps its own place and text.
TEST(GstFiles, XlsxRowsMixPlainAndEscapedCells)
{
    // The blank in the middle of row 2 must leave a gap: no B2 is written, and the next text still
    // lands in C2. The last row is shorter than the dimension, which follows the widest row.
    const TavinGstTable table {{"a", "b&c", "d"}, {QStringLiteral("\u00e9t\u00e9"), "", " e "}, {"x<y", "plain"}};
    EXPECT_EQ(sheetDimensionAndData(table),
              QString::fromUtf8("<dimension ref=\"A1:C3\"/><sheetData>"
                                "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a</t></is></c>"
                                "<c r=\"B1\" t=\"inlineStr\"><is><t>b&amp;c</t></is></c>"
                                "<c r=\"C1\" t=\"inlineStr\"><is><t>d</t></is></c></row>"
                                "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>\u00e9t\u00e9</t></is></c>"
                                "<c r=\"C2\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> e </t></is></c></row>"
                                "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>x&lt;y</t></is></c>"
                                "<c r=\"B3\" t=\"inlineStr\"><is><t>plain</t></is></c></row>"
                                "</sheetData>"));
}

// Amounts and quantities are number cells with the CSV's digits, so a
// spreadsheet adds them up; codes, names and percents stay texts.
TEST(GstFiles, XlsxHoldsOneSheetOfTextAndNumberRows)
{
    const TavinGstTable table = buildTavinGstCalculatorCsvRows(sampleData(), {}, "W", QDateTime({2026, 2, 1}, {9, 30}));
    const QByteArray bytes = buildTavinGstReportXlsxBytes(table);
    QTemporaryDir dir;
    const QString path = writeFile(dir, "r.xlsx", bytes);
    // Every cell read back as a text ("t", shared or inline) or a number
    // ("n", its value as written), row by row.
    const QString out = python(
        "import sys,zipfile,json\n"
        "import xml.etree.ElementTree as ET\n"
        "m='{http://schemas.openxmlformats.org/spreadsheetml/2006/main}'\n"
        "z=zipfile.ZipFile(sys.argv[1])\n"
        "wb=ET.fromstring(z.read('xl/workbook.xml'))\n"
        "sheet=ET.fromstring(z.read('xl/worksheets/sheet1.xml'))\n"
        "ss=[''.join(t.text or '' for t in si.iter(m+'t')) for si in ET.fromstring(z.read('xl/sharedStrings.xml'))] "
        "if 'xl/sharedStrings.xml' in z.namelist() else []\n"
        "def value(c):\n"
        "  t=c.get('t')\n"
        "  if t=='s': return ['t',ss[int(c.find(m+'v').text)]]\n"
        "  if t=='inlineStr': return ['t',''.join(x.text or '' for x in c.iter(m+'t'))]\n"
        "  v=c.find(m+'v').text\n"
        "  float(v)\n"
        "  return ['n',v]\n"
        "rows=[]\n"
        "for row in sheet.iter(m+'row'):\n"
        "  cells={}\n"
        "  for c in row.iter(m+'c'):\n"
        "    col=0\n"
        "    for ch in c.get('r'):\n"
        "      if ch.isalpha(): col=col*26+ord(ch)-64\n"
        "    cells[col-1]=value(c)\n"
        "  rows.append([cells.get(i,['t','']) for i in range(max(cells)+1)] if cells else [])\n"
        "print(json.dumps([[s.get('name') for s in wb.iter(m+'sheet')],rows]))",
        path);
    // The script turned column letters back into positions and filled gaps with empty texts, so
    // the expected rows are built here as lists of the same kind and text pairs.
    QJsonArray expected;
    for (const QVariantList& row : table) {
        // Empty rows are skipped, as the sheet holds no row for them.
        if (row.isEmpty())
            continue;
        QList<QJsonArray> cells;
        for (const QVariant& cell : row) {
            // Two cell types are written as numbers: 64-bit integers, used for counts, and the
            // report's own number type, used for amounts. A code made of digits is neither, so it
            // keeps its exact text.
            const bool number = cell.typeId() == QMetaType::LongLong || cell.typeId() == QMetaType::fromType<TavinGstNumber>().id();
            cells.append(QJsonArray {number ? "n" : "t", tavinSpreadsheetCellText(cell)});
        }
        // Blank cells are not written, so the script cannot know of any after the last filled one.
        // They are removed here to match, while blanks between cells remain.
        while (!cells.isEmpty() && cells.last().at(1).toString().isEmpty())
            cells.removeLast();
        QJsonArray written;
        for (const QJsonArray& cell : cells)
            written.append(cell);
        expected.append(written);
    }
    const QJsonArray read = QJsonDocument::fromJson(out.toUtf8()).array();
    EXPECT_EQ(read.at(0).toArray(), QJsonArray {"GST Ready Report"});
    // Compares the whole sheet, so a number cell's digits must equal the text the same cell has in
    // the CSV.
    EXPECT_EQ(read.at(1).toArray(), expected);
    // SECTION 1's sales row: its count and amounts are numbers, its label
    // and note texts; a SAC code stays a text.
    const QJsonArray sales = read.at(1).toArray().at(10).toArray();
    EXPECT_EQ(sales.at(0).toArray(), (QJsonArray {"t", "SALES / OUTWARD SUPPLY"}));
    EXPECT_EQ(sales.at(1).toArray(), (QJsonArray {"n", "2"}));
    EXPECT_EQ(sales.at(2).toArray(), (QJsonArray {"n", "198.24"}));
    EXPECT_EQ(sales.at(7).toArray().at(0), "t");
    EXPECT_TRUE(out.contains(QStringLiteral("[\"t\", \"996331\"]")));
}

// Cells are written as libxlsxwriter writes inline strings: markup and
// control characters escaped, edge whitespace preserved, empty rows skipped
// and rows without a cell left out.
TEST(GstFiles, XlsxCellsAreEscapedAsTheSheetWriterDoes)
{
    // An empty row takes no place in the sheet, while the row of three blanks uses up number 5
    // without being written, so the next is row 6. The literal is split after \x01 because the b
    // would otherwise be read as part of the escape.
    TavinGstTable table {{"REPORT"}, {}, {"", " padded "}, {"", "", "tail\n"}, {"", "", "", "\ttab"}, {"", "", ""},
                         {"", QString::fromUtf8("a\x01" "b&c<d>e\"f'")}, {"", "", "x\ry"}, {"", "", "", QStringLiteral("caf\u00e9 ")}};
    // Control characters and the carriage return become _xHHHH_ codes, while a tab or line feed
    // stays and has its space preserved. Quotes need no escape inside element text.
    EXPECT_EQ(sheetDimensionAndData(table),
              QString::fromUtf8("<dimension ref=\"A1:D8\"/><sheetData>"
                                "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>REPORT</t></is></c></row>"
                                "<row r=\"2\"><c r=\"B2\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> padded </t></is></c></row>"
                                "<row r=\"3\"><c r=\"C3\" t=\"inlineStr\"><is><t xml:space=\"preserve\">tail\n</t></is></c></row>"
                                "<row r=\"4\"><c r=\"D4\" t=\"inlineStr\"><is><t xml:space=\"preserve\">\ttab</t></is></c></row>"
                                "<row r=\"6\"><c r=\"B6\" t=\"inlineStr\"><is><t>a_x0001_b&amp;c&lt;d&gt;e\"f'</t></is></c></row>"
                                "<row r=\"7\"><c r=\"C7\" t=\"inlineStr\"><is><t>x_x000D_y</t></is></c></row>"
                                "<row r=\"8\"><c r=\"D8\" t=\"inlineStr\"><is><t xml:space=\"preserve\">caf\u00e9 </t></is></c></row>"
                                "</sheetData>"));
    // A cell longer than a spreadsheet takes fails the file, as before.
    EXPECT_THROW(buildTavinGstReportXlsxBytes(TavinGstTable {{QString(32768, QLatin1Char('x'))}}), std::runtime_error);
    // 32,767 characters is the most a spreadsheet cell holds, so this length must pass and one
    // more must throw.
    EXPECT_NO_THROW(buildTavinGstReportXlsxBytes(TavinGstTable {{QString(32767, QLatin1Char('x'))}}));
}

// A quarter's files go to the device as they are made, in many writes:
// read back, they hold every row in order; a device that takes nothing
// fails the file.
TEST(GstFiles, LongFilesWrittenToAFileReadBackWhole)
{
    // The heading and the empty row come first, so row i of the loop stands at index i + 2, and
    // the whole table has 30,003 rows.
    TavinGstTable table {{"KOBU GST-READY REPORT"}, {}};
    // The multiplication spreads the dish numbers without repeating one, so a lost or doubled
    // block of rows cannot look like its neighbour. The last is 29999 * 7919 % 100003 = 54956.
    for (int i = 0; i < 30000; ++i)
        table.append({QString::number(i), QStringLiteral("Dish %1").arg(i * 7919 % 100003), qint64(i % 5), tavinCsvMoney(i * 1.37)});
    table.append({"END OF REPORT"});
    QTemporaryDir dir;
    // Both writers take the same arguments, so one loop covers them through function pointers; the
    // name decides which script reads the file.
    for (const auto& [name, write] : {std::pair {"r.csv", &writeTavinGstReportCsv}, std::pair {"r.xlsx", &writeTavinGstReportXlsx}}) {
        SCOPED_TRACE(name);
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        write(table, file);
        // Closing flushes what is still buffered, without which the script could read a shortened
        // file.
        file.close();
        // The sheet leaves out the empty second row, so the script puts one back and both formats
        // can be checked at the same indexes. Its pattern reads text and number cells alike.
        const QString script = QString(name).endsWith("csv")
            ? "import csv,sys,json\n"
              "rows=list(csv.reader(open(sys.argv[1],newline='',encoding='utf-8')))\n"
              "print(json.dumps([len(rows),rows[2],rows[30001],rows[-1]]))"
            : "import sys,zipfile,json,re\n"
              "z=zipfile.ZipFile(sys.argv[1]); assert z.testzip() is None\n"
              "x=z.read('xl/worksheets/sheet1.xml').decode()\n"
              "rows=[re.findall(r'<[tv](?: [^>]*)?>(.*?)</[tv]>',r) for r in re.findall(r'<row [^>]*>(.*?)</row>',x)]\n"
              "rows.insert(1,[])\n"
              "print(json.dumps([len(rows),rows[2],rows[30001],rows[-1]]))";
        EXPECT_EQ(python(script, file.fileName()).trimmed(),
                  "[30003, [\"0\", \"Dish 0\", \"0\", \"0.00\"], [\"29999\", \"Dish 54956\", \"4\", \"41098.63\"], [\"END OF REPORT\"]]");
        // A buffer opened for reading refuses writes. The writer has to throw, since returning
        // normally would pass off an incomplete file as finished.
        QBuffer refusing;
        refusing.open(QIODevice::ReadOnly);
        EXPECT_THROW(write(table, refusing), std::runtime_error);
    }
}

TEST(GstFiles, PdfCutsLongSectionsAndKeepsCellsPdfSafe)
{
    // Starts from the common data and replaces the sales lines and movements; the rate candidates
    // stay as they were.
    TavinGstCalculatorData data = sampleData();
    data.branding.restaurantName = QStringLiteral("Caf\u00e9 Lotus");
    Rows items;
    for (int i = 0; i < 31; ++i)
        items.append(orderItem(i == 0 ? "Caf\u00e9 Special" : "Tea", "996331", 18, 118, 1));
    // A name of 300 characters with no break in it makes the last of the 32 lines the widest cell
    // of the table.
    items.append(orderItem(QByteArray(300, 'x').constData(), "996331", 18, 10, 1));
    data.orderItems = RowTable::fromRows(items);
    // The bills must follow the new items, as those in the common data were made from the two old
    // ones.
    data.bills = buildTavinGstSalesBills(OrderSummary::listFromRows(sampleOrders(), items));
    // Without movements the purchase section has to print its message instead of a table.
    data.stockMovements.clear();
    const TavinGstTable table = buildTavinGstCalculatorCsvRows(data, {}, "W", QDateTime({2026, 2, 1}, {9, 30}));
    // The PDF is built by a coroutine, and waitFor blocks until its bytes are ready. The null
    // image means a report without a logo.
    const QByteArray bytes = QCoro::waitFor(buildTavinGstReportPdfBytes(table, data, "W", QImage(), QDateTime({2026, 2, 1}, {9, 30})));
    const test::PdfReading pdf = test::readPdf(bytes);
    // Stops here if the bytes do not load, as the next check takes the first page.
    ASSERT_TRUE(pdf.loaded);
    // A4 in landscape, in points.
    EXPECT_EQ(pdf.pageSizes.first(), QSizeF(841.89, 595.28));
    EXPECT_TRUE(pdf.text.contains(QStringLiteral("Caf\u00e9 Lotus GST-Ready Report")));
    // The heading keeps its accented letter, while the table cell comes out without the non-ASCII
    // part of the name.
    EXPECT_TRUE(pdf.text.contains(QStringLiteral("Caf Special")));
    // 32 lines in tables of 15: the title, then twice continued.
    EXPECT_EQ(pdf.text.count(QStringLiteral("Sales / Outward Supply Details (continued)")), 2);
    EXPECT_TRUE(pdf.text.contains(QStringLiteral("No stock purchase-like rows found for the selected period.")));
    EXPECT_TRUE(pdf.text.contains(QStringLiteral("This section is NOT added to GST totals")));
    // The long name stands whole in the CSV made from the same table, so nothing was shortened in
    // the table itself.
    EXPECT_TRUE(buildTavinGstReportCsvBytes(table).contains(QByteArray(300, 'x')));
}

} // namespace
} // namespace kobu
