// The sales computation over order rows, as tables of cases.
#include "app/features/analytics/analytics_calculation.h"
#include "app/features/analytics/analytics_tables.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

namespace kobu::test {
namespace {

// Builds the value of an order's charges column: a list of maps, with a label and an amount for
// each charge, in the order given.
QVariantList chargeList(std::initializer_list<std::pair<const char*, double>> charges)
{
    QVariantList list;
    for (const auto& [label, amount] : charges)
        list << QVariantMap {{QStringLiteral("label"), QLatin1String(label)}, {QStringLiteral("amount"), amount}};
    return list;
}

// A local time on one fixed day. The hour tables and the printed times are expected in local time
// as well, so the tests hold in whatever zone they run.
QDateTime at(int hour, int minute)
{
    return QDateTime(QDate(2026, 1, 15), QTime(hour, minute));
}

// Builds an order through fromRow, so the parsing of columns is tested with the sums. The order
// number is the id without its first letter: o10 becomes 10 and later prints as ORD-10. The local
// creation time is written out in UTC, and the computation has to bring it back to the local hour.
AnalyticsOrderRow order(const QString& id, const QString& status, const QString& type, double subtotal, double grandTotal,
                        const QDateTime& created, const Row& extra = {})
{
    Row row {{QStringLiteral("id"), id},
             {QStringLiteral("order_number"), id.mid(1)},
             {QStringLiteral("status"), status},
             {QStringLiteral("order_type"), type},
             {QStringLiteral("subtotal"), subtotal},
             {QStringLiteral("grand_total"), grandTotal},
             {QStringLiteral("created_at"), created.toUTC().toString(Qt::ISODateWithMs)}};
    // The extras go in last, so a column given there replaces the default of the same name.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        row.insert(it.key(), it.value());
    return AnalyticsOrderRow::fromRow(row);
}

// Marks an order both paid and completed. The amounts default to 0, which stands for a payment
// recorded without its split; the cases below expect the bill's grand total to be used then.
Row paid(const QString& method, double upi = 0, double cash = 0)
{
    return {{QStringLiteral("payment_completed"), true},
            {QStringLiteral("order_completed"), true},
            {QStringLiteral("payment_method"), method},
            {QStringLiteral("payment_upi_amount"), upi},
            {QStringLiteral("payment_cash_amount"), cash}};
}

// The line total follows from price and quantity, so a quantity of 0 also gives a total of 0. The
// test of unnamed lines uses this to reach the fallback for both values.
AnalyticsOrderItemRow line(const QString& orderId, const QString& menuItemId, const QString& name, double price,
                           qint64 quantity)
{
    return AnalyticsOrderItemRow::fromRow({{QStringLiteral("order_id"), orderId},
                                           {QStringLiteral("menu_item_id"), menuItemId},
                                           {QStringLiteral("item_name"), name},
                                           {QStringLiteral("unit_price"), price},
                                           {QStringLiteral("quantity"), quantity},
                                           {QStringLiteral("line_total"), price * double(quantity)}});
}

// A day with an order in every status, payment method and order type.
struct Day {
    QList<AnalyticsOrderRow> orders;
    QList<AnalyticsOrderItemRow> items;
    // Two dishes share c-mains, so the category figures have to add up more than one item row.
    QList<AnalyticsMenuItemRow> menu {{QStringLiteral("m-paneer"), QStringLiteral("c-mains"), {}},
                                      {QStringLiteral("m-dosa"), QStringLiteral("c-mains"), {}},
                                      {QStringLiteral("m-lassi"), QStringLiteral("c-drinks"), {}}};
    QList<AnalyticsMenuCategoryRow> categories {{QStringLiteral("c-mains"), QStringLiteral("Mains")},
                                                {QStringLiteral("c-drinks"), QStringLiteral("Drinks")}};

    // The expected figures of many tests below are worked out from these rows by hand, so a change
    // to one order or line moves totals, hours, channels, payments and items together.
    Day()
    {
        // Subtotal 500 + 20 packing - 50 discount = 470, the grand total of o1, which stays
        // unpaid.
        Row first {{QStringLiteral("charges"), chargeList({{"Packing", 20}})},
                   {QStringLiteral("charges_total"), 20.0},
                   {QStringLiteral("discount_percent_amount"), 50.0},
                   {QStringLiteral("discount_percent_label"), QStringLiteral("Happy Hour")}};
        // Subtotal 330 + 40 delivery = 370, paid in cash in full.
        Row delivered = paid(QStringLiteral("Cash"), 0, 370);
        delivered.insert(QStringLiteral("charges"), chargeList({{"Delivery", 40}}));
        delivered.insert(QStringLiteral("charges_total"), 40.0);
        // Completed but without a payment, so o8 adds 250 to sales and the same 250 to what is
        // still to be collected.
        Row owner {{QStringLiteral("order_completed"), true}};
        // The gaps are deliberate cases: o5 is a split without amounts, o6 has no order type and
        // is paid without a method, o9 is cancelled under a capital letter, and o10 has a charges
        // total of 40 but no list of charges.
        orders = {
            order(QStringLiteral("o1"), QStringLiteral("pending"), QStringLiteral("dine_in"), 500, 470, at(9, 15), first),
            order(QStringLiteral("o2"), QStringLiteral("served"), QStringLiteral("takeaway"), 240, 240, at(12, 10),
                  paid(QStringLiteral("UPI"))),
            order(QStringLiteral("o3"), QStringLiteral("served"), QStringLiteral("delivery"), 330, 370, at(12, 40), delivered),
            order(QStringLiteral("o4"), QStringLiteral("completed"), QStringLiteral("dine_in"), 500, 500, at(19, 5),
                  paid(QStringLiteral("Half UPI and Half Cash"), 300, 200)),
            order(QStringLiteral("o5"), QStringLiteral("served"), QStringLiteral("pickup"), 160, 160, at(19, 30),
                  paid(QStringLiteral("Half UPI and Half Cash"))),
            order(QStringLiteral("o6"), QStringLiteral("ready"), QString(), 120, 120, at(20, 0),
                  {{QStringLiteral("payment_completed"), true}}),
            order(QStringLiteral("o7"), QStringLiteral("cancelled"), QStringLiteral("dine_in"), 999, 999, at(10, 0)),
            order(QStringLiteral("o8"), QStringLiteral("tabbed"), QStringLiteral("dine_in"), 250, 250, at(13, 0), owner),
            order(QStringLiteral("o9"), QStringLiteral("Cancelled"), QStringLiteral("delivery"), 100, 100, at(11, 0)),
            order(QStringLiteral("o10"), QStringLiteral("accepted"), QStringLiteral("delivery"), 120, 160, at(21, 45),
                  {{QStringLiteral("charges_total"), 40.0}}),
        };
        // o4 sells m-paneer under another name, o7 belongs to a cancelled order, and the o10 line
        // has no menu item and a name with spaces around it. o9 has no lines.
        items = {
            line(QStringLiteral("o1"), QStringLiteral("m-paneer"), QStringLiteral("Paneer Tikka"), 250, 2),
            line(QStringLiteral("o2"), QStringLiteral("m-dosa"), QStringLiteral("Masala Dosa"), 120, 2),
            line(QStringLiteral("o3"), QStringLiteral("m-paneer"), QStringLiteral("Paneer Tikka"), 250, 1),
            line(QStringLiteral("o3"), QStringLiteral("m-lassi"), QStringLiteral("Lassi"), 80, 1),
            line(QStringLiteral("o4"), QStringLiteral("m-paneer"), QStringLiteral("Paneer Tikka (Large)"), 250, 2),
            line(QStringLiteral("o5"), QStringLiteral("m-lassi"), QStringLiteral("Lassi"), 80, 2),
            line(QStringLiteral("o6"), QStringLiteral("m-dosa"), QStringLiteral("Masala Dosa"), 120, 1),
            line(QStringLiteral("o7"), QStringLiteral("m-paneer"), QStringLiteral("Paneer Tikka"), 250, 4),
            line(QStringLiteral("o8"), QStringLiteral("m-paneer"), QStringLiteral("Paneer Tikka"), 250, 1),
            line(QStringLiteral("o10"), QString(), QStringLiteral(" Chef Special "), 120, 1),
        };
    }

    // Passes a fixed moment, later than the orders of the day, in place of the clock.
    AnalyticsCalculation compute() const { return computeAnalytics(orders, items, menu, categories, at(23, 0)); }
};

// The figures must agree with one another: subtotals of 2,220 + 100 charges - 50 deductions give
// net sales of 2,270, which is also 1,390 collected + 880 pending.
TEST(AnalyticsCalculationTest, TotalsCountRevenueOrdersOnly)
{
    const AnalyticsCalculation c = Day().compute();
    // Cancelled orders (any letter case) count nowhere in sales; an order
    // on an owner's tab counts, unpaid, like any other stage.
    const struct {
        const char* figure;
        double actual;
        double expected;
    } figures[] = {
        {"net sales", c.netSales, 470 + 240 + 370 + 500 + 160 + 120 + 250 + 160},
        {"item subtotal", c.itemSubtotal, 500 + 240 + 330 + 500 + 160 + 120 + 250 + 120},
        {"charges", c.charges, 20 + 40 + 40},
        {"deductions", c.deductions, 50},
        {"paid collected", c.paidCollected, 240 + 370 + 500 + 160 + 120},
        {"pending collection", c.pendingCollection, 470 + 250 + 160},
        {"cancelled value", c.cancelledValue, 999 + 100},
        {"average ticket", c.averageTicket, 2270.0 / 8},
    };
    for (const auto& figure : figures)
        EXPECT_DOUBLE_EQ(figure.actual, figure.expected) << figure.figure;
    EXPECT_EQ(c.orderCount, 8);
    // The unpaid three are o1, o8 and o10, the same orders that make up the pending 880.
    EXPECT_EQ(c.unpaidOrderCount, 3);
    EXPECT_EQ(c.completedOrderCount, 5);
}

TEST(AnalyticsCalculationTest, PaymentRowsMergeByLabelLargestFirst)
{
    // The amounts add up to the net sales of 2,270, but the counts add up to 9 for 8 orders,
    // because the split order o4 is counted once under Split UPI and once under Split Cash. Unpaid
    // is a row like the others: 470 + 250 + 160 = 880.
    const QList<AnalyticsPaymentRow> expected {
        {QStringLiteral("Unpaid"), 880, 3},
        {QStringLiteral("Cash"), 370, 1},
        {QStringLiteral("Split UPI"), 300, 1},
        {QStringLiteral("UPI"), 240, 1},
        {QStringLiteral("Split Cash"), 200, 1},
        {QStringLiteral("Split Payment"), 160, 1},
        {QStringLiteral("Paid - Unspecified"), 120, 1},
    };
    EXPECT_EQ(Day().compute().paymentRows, expected);
}

// Tests the two functions side by side on one bill of 400. The collected sum prefers recorded
// amounts and falls back to the bill's total when there are none, so UPI gives 380 with its amount
// and 400 without.
TEST(AnalyticsCalculationTest, PaidCollectionOfEachMethod)
{
    // The two results need not be equal. For Card with 150 + 50 recorded, the collected sum is 200
    // while the breakdown row shows the bill's 400; a lower-case upi is treated as such an
    // unlisted method too, with 380 against 400.
    const struct {
        const char* name;
        Row payment;
        double collected;
        QList<AnalyticsPaymentRow> breakdown;
    } cases[] = {
        {"unpaid", {}, 0, {{QStringLiteral("Unpaid"), 400, 1}}},
        {"UPI without its amount", paid(QStringLiteral("UPI")), 400, {{QStringLiteral("UPI"), 400, 1}}},
        {"UPI with its amount", paid(QStringLiteral("UPI"), 380), 380, {{QStringLiteral("UPI"), 380, 1}}},
        {"cash", paid(QStringLiteral("Cash"), 0, 400), 400, {{QStringLiteral("Cash"), 400, 1}}},
        {"split", paid(QStringLiteral("Half UPI and Half Cash"), 300, 100), 400,
         {{QStringLiteral("Split UPI"), 300, 1}, {QStringLiteral("Split Cash"), 100, 1}}},
        {"split without amounts", paid(QStringLiteral("Half UPI and Half Cash")), 400,
         {{QStringLiteral("Split Payment"), 400, 1}}},
        {"no method", paid(QString()), 400, {{QStringLiteral("Paid - Unspecified"), 400, 1}}},
        {"other method with amounts", paid(QStringLiteral("Card"), 150, 50), 200, {{QStringLiteral("Card"), 400, 1}}},
        {"methods are case-sensitive", paid(QStringLiteral("upi"), 380), 380, {{QStringLiteral("upi"), 400, 1}}},
    };
    for (const auto& c : cases) {
        const AnalyticsOrderRow row =
            order(QStringLiteral("o1"), QStringLiteral("served"), QStringLiteral("dine_in"), 400, 400, at(12, 0), c.payment);
        EXPECT_DOUBLE_EQ(analyticsPaidCollectionForOrder(row), c.collected) << c.name;
        EXPECT_EQ(analyticsPaymentBreakdownForOrder(row), c.breakdown) << c.name;
    }
}

TEST(AnalyticsCalculationTest, ChargesAndDeductionsMergeByTypeAndLabel)
{
    Day day;
    // Another percent discount under the same label, and a charge labelled
    // like a discount: the first merges, the second stays apart.
    day.orders << order(QStringLiteral("o11"), QStringLiteral("served"), QStringLiteral("dine_in"), 200, 165, at(22, 0),
                        {{QStringLiteral("charges"), chargeList({{"Happy Hour", 5}})},
                         {QStringLiteral("charges_total"), 5.0},
                         {QStringLiteral("discount_percent_amount"), 30.0},
                         {QStringLiteral("discount_percent_label"), QStringLiteral(" Happy Hour ")},
                         {QStringLiteral("flat_discount"), 10.0},
                         {QStringLiteral("flat_discount_label"), QStringLiteral("  ")}});
    // Happy Hour is 50 from o1 + 30 from o11 once the label is trimmed, while the charge of 5
    // under that name keeps its own row. A blank flat discount label becomes Amount Discount, and
    // the unlisted 40 of o10 becomes Charges. Delivery and Charges tie at 40 and stand in the
    // order of their orders, o3 before o10.
    const QList<AnalyticsChargeDeductionRow> expected {
        {QStringLiteral("Happy Hour"), 80, QStringLiteral("Deduction")},
        {QStringLiteral("Delivery"), 40, QStringLiteral("Charge")},
        {QStringLiteral("Charges"), 40, QStringLiteral("Charge")},
        {QStringLiteral("Packing"), 20, QStringLiteral("Charge")},
        {QStringLiteral("Amount Discount"), 10, QStringLiteral("Deduction")},
        {QStringLiteral("Happy Hour"), 5, QStringLiteral("Charge")},
    };
    EXPECT_EQ(day.compute().chargeDeductionRows, expected);
}

TEST(AnalyticsCalculationTest, ItemsAndCategoriesFromCountedLines)
{
    const AnalyticsCalculation c = Day().compute();
    // Lines of one menu item are one row under the first line's name; the
    // cancelled orders' lines count nowhere.
    const double net = 2270;
    // Paneer Tikka sums the lines of o1, o3, o4 and o8: 2 + 1 + 2 + 1 = 6 plates for 1,500, or 250
    // a plate. The shares are of net sales, which include charges and discounts, so together they
    // do not reach 100 %.
    const QList<AnalyticsTopItemRow> items {
        {QStringLiteral("Paneer Tikka"), QStringLiteral("Mains"), 6, 1500, 4, 250, 1500 / net * 100},
        {QStringLiteral("Masala Dosa"), QStringLiteral("Mains"), 3, 360, 2, 120, 360 / net * 100},
        {QStringLiteral("Lassi"), QStringLiteral("Drinks"), 3, 240, 2, 80, 240 / net * 100},
        {QStringLiteral("Chef Special"), QStringLiteral("Uncategorized"), 1, 120, 1, 120, 120 / net * 100},
    };
    EXPECT_EQ(c.itemRows, items);
    EXPECT_EQ(c.topItems, items);
    // The best item is optional, so its presence is asserted before it is read.
    ASSERT_TRUE(c.bestItem);
    EXPECT_EQ(c.bestItem->name, QStringLiteral("Paneer Tikka"));
    // The last figure is revenue per line here, not per plate as in the item rows: Mains has 1,500
    // + 360 = 1,860 over 4 + 2 = 6 lines, which gives 310.
    const QList<AnalyticsCategoryRow> categories {
        {QStringLiteral("Mains"), 9, 1860, 6, 310},
        {QStringLiteral("Drinks"), 3, 240, 2, 120},
        {QStringLiteral("Uncategorized"), 1, 120, 1, 120},
    };
    EXPECT_EQ(c.categoryRows, categories);
}

// The load gives lines in the order of their orders; lines in any other
// order, of orders far apart, of cancelled orders or of orders not loaded
// count as they would in that order.
TEST(AnalyticsCalculationTest, LinesCountWhateverTheirOrder)
{
    QList<AnalyticsOrderRow> orders;
    // Each fifth order is cancelled, which makes o5 and o10 the two that must not count.
    for (int i = 1; i <= 12; ++i)
        orders << order(QStringLiteral("o%1").arg(i), i % 5 == 0 ? QStringLiteral("cancelled") : QStringLiteral("served"),
                        QStringLiteral("dine_in"), 100, 100, at(8 + i, 0));
    // Orders 3 to 9 have no lines: more than a few orders apart.
    QList<AnalyticsOrderItemRow> inOrder {
        line(QStringLiteral("o1"), QStringLiteral("m-tea"), QStringLiteral("Tea"), 10, 1),
        line(QStringLiteral("o1"), QStringLiteral("m-cake"), QStringLiteral("Cake"), 50, 1),
        line(QStringLiteral("o2"), QStringLiteral("m-tea"), QStringLiteral("Tea"), 10, 2),
        line(QStringLiteral("o10"), QStringLiteral("m-cake"), QStringLiteral("Cake"), 50, 7),
        line(QStringLiteral("o11"), QStringLiteral("m-tea"), QStringLiteral("Tea"), 10, 3),
        line(QStringLiteral("gone"), QStringLiteral("m-cake"), QStringLiteral("Cake"), 50, 9),
        line(QStringLiteral("o12"), QStringLiteral("m-cake"), QStringLiteral("Cake"), 50, 1),
    };
    // Tea: 1 + 2 + 3 from o1, o2 and o11; Cake: 1 + 1 from o1 and o12 (o10 is
    // cancelled, "gone" was not loaded).
    const auto totals = [](const AnalyticsCalculation& c) {
        // Keyed by name and reduced to quantity and count, so the comparison does not depend on
        // the order of the rows.
        QMap<QString, std::pair<qint64, int>> byName;
        for (const AnalyticsTopItemRow& row : c.itemRows)
            byName.insert(row.name, {row.quantity, row.orders});
        return byName;
    };
    const QMap<QString, std::pair<qint64, int>> expected {{QStringLiteral("Tea"), {6, 3}}, {QStringLiteral("Cake"), {2, 2}}};
    QList<AnalyticsOrderItemRow> reversed(inOrder.crbegin(), inOrder.crend());
    // Holds each of the seven lines once, with the orders jumping back and forth: o11, o1, o10,
    // o1, o12, o2, gone.
    QList<AnalyticsOrderItemRow> interleaved {inOrder.at(4), inOrder.at(0), inOrder.at(3), inOrder.at(1),
                                              inOrder.at(6), inOrder.at(2), inOrder.at(5)};
    for (const auto& [name, lines] : {std::pair {"in order", inOrder}, std::pair {"reversed", reversed},
                                      std::pair {"interleaved", interleaved}}) {
        const AnalyticsCalculation c = computeAnalytics(orders, lines, {}, {}, at(23, 0));
        EXPECT_EQ(totals(c), expected) << name;
        // With no menu passed in, the lines fall into one category, whose quantity is Tea 6 + Cake
        // 2 = 8.
        ASSERT_EQ(c.categoryRows.size(), 1) << name;
        EXPECT_EQ(c.categoryRows.first().quantity, 8) << name;
    }
}

TEST(AnalyticsCalculationTest, LinesWithoutAMenuItemGroupByTrimmedName)
{
    const QList<AnalyticsOrderRow> orders {
        order(QStringLiteral("o1"), QStringLiteral("served"), QStringLiteral("dine_in"), 100, 100, at(12, 0))};
    // The first two names are equal once trimmed, the third is blank, the fourth has an id that
    // the menu lacks, and the fifth belongs to an order that is not in the list.
    const QList<AnalyticsOrderItemRow> items {
        line(QStringLiteral("o1"), QString(), QStringLiteral("Tea "), 10, 1),
        line(QStringLiteral("o1"), QString(), QStringLiteral(" Tea"), 10, 2),
        line(QStringLiteral("o1"), QString(), QStringLiteral("   "), 5, 0),
        line(QStringLiteral("o1"), QStringLiteral("gone"), QStringLiteral("Old Dish"), 20, 1),
        line(QStringLiteral("lost"), QString(), QStringLiteral("Not loaded"), 99, 1),
    };
    const AnalyticsCalculation c = computeAnalytics(orders, items, {}, {}, at(23, 0));
    ASSERT_EQ(c.itemRows.size(), 3);
    EXPECT_EQ(c.itemRows.at(0).name, QStringLiteral("Tea"));
    EXPECT_EQ(c.itemRows.at(0).quantity, 3);
    EXPECT_EQ(c.itemRows.at(1).name, QStringLiteral("Old Dish"));
    EXPECT_EQ(c.itemRows.at(1).category, QStringLiteral("Uncategorized"));
    // A quantity of 0 reads as 1 and the line total as quantity times price.
    EXPECT_EQ(c.itemRows.at(2).name, QStringLiteral("Unnamed item"));
    EXPECT_EQ(c.itemRows.at(2).quantity, 1);
    EXPECT_DOUBLE_EQ(c.itemRows.at(2).revenue, 5);
}

// Lines of one read share a dish's id text; lines of another read hold a
// copy of it. Both count in the dish's one row and its category's.
TEST(AnalyticsCalculationTest, LinesOfOneDishFromSeveralReadsAreOneRow)
{
    const QList<AnalyticsOrderRow> orders {
        order(QStringLiteral("o1"), QStringLiteral("served"), QStringLiteral("dine_in"), 100, 100, at(12, 0))};
    const QString shared = QStringLiteral("m-tea");
    // This constructor copies the characters, so both strings are equal in text but differ in
    // address. The assertion below makes sure of that; if they shared data, the test would no
    // longer cover grouping by content.
    const QString copy(shared.constData(), shared.size());
    ASSERT_NE(copy.constData(), shared.constData());
    // The copied id comes with another name and after a line of another dish, so neither the name
    // nor the neighbouring line can be what joins it to the Tea row.
    const QList<AnalyticsOrderItemRow> items {
        line(QStringLiteral("o1"), shared, QStringLiteral("Tea"), 10, 1),
        line(QStringLiteral("o1"), QStringLiteral("m-cake"), QStringLiteral("Cake"), 50, 1),
        line(QStringLiteral("o1"), shared, QStringLiteral("Tea"), 10, 2),
        line(QStringLiteral("o1"), copy, QStringLiteral("Chai"), 10, 3),
    };
    const QList<AnalyticsMenuItemRow> menu {{QStringLiteral("m-tea"), QStringLiteral("c-drinks"), {}},
                                            {QStringLiteral("m-cake"), QStringLiteral("c-bakes"), {}}};
    const QList<AnalyticsMenuCategoryRow> categories {{QStringLiteral("c-drinks"), QStringLiteral("Drinks")},
                                                      {QStringLiteral("c-bakes"), QStringLiteral("Bakes")}};
    const AnalyticsCalculation c = computeAnalytics(orders, items, menu, categories, at(23, 0));
    ASSERT_EQ(c.itemRows.size(), 2);
    EXPECT_EQ(c.itemRows.at(0).name, QStringLiteral("Tea"));
    EXPECT_EQ(c.itemRows.at(0).quantity, 6);
    // The three lines belong to one order, o1, so this figure counts lines and not distinct
    // orders.
    EXPECT_EQ(c.itemRows.at(0).orders, 3);
    ASSERT_EQ(c.categoryRows.size(), 2);
    EXPECT_EQ(c.categoryRows.at(0).category, QStringLiteral("Drinks"));
    EXPECT_EQ(c.categoryRows.at(0).quantity, 6);
    EXPECT_EQ(c.categoryRows.at(0).lines, 3);
}

// One row per menu item: a row that holds several of its variants is named
// after the item, not after its first line; one variant alone keeps it.
TEST(AnalyticsCalculationTest, ARowOfSeveralVariantsIsNamedAfterItsItem)
{
    const QList<AnalyticsOrderRow> orders {
        order(QStringLiteral("o1"), QStringLiteral("served"), QStringLiteral("dine_in"), 1000, 1000, at(12, 0))};
    // Every line goes to o1 at a price of 100 and leaves out line_total, so the rows differ just
    // in item, variant, names and quantity.
    const auto sold = [](const char* item, const char* variantId, const char* name, const char* variant, qint64 quantity) {
        return AnalyticsOrderItemRow::fromRow({{"order_id", "o1"}, {"menu_item_id", item}, {"variant_id", variantId}, {"item_name", name},
                                               {"variant_name", variant}, {"unit_price", 100.0}, {"quantity", quantity}});
    };
    // The lines of the two dishes alternate, so a row has to gather its variants across other
    // lines: 100 + 48 = 148 for m-biryani. Both m-dal lines have the same variant, so 3 + 2 = 5
    // stays under Dal - Half although the menu says Dal Tadka.
    const QList<AnalyticsOrderItemRow> items {
        sold("m-biryani", "v-half", "Veg Biryani - Half", "Half", 100),
        sold("m-dal", "v-dal-half", "Dal - Half", "Half", 3),
        sold("m-biryani", "v-full", "Veg Biryani - Full", "Full", 48),
        sold("m-dal", "v-dal-half", "Dal - Half", "Half", 2),
        // A dish no longer on the menu: its first line's name, variant off.
        sold("m-gone", "", "Kheer - Small", "Small", 2),
        sold("m-gone", "", "Kheer - Large", "large", 1),
    };
    const QList<AnalyticsMenuItemRow> menu {AnalyticsMenuItemRow::fromRow({{"id", "m-biryani"}, {"category_id", "c"}, {"name", "Veg Biryani"}}),
                                            AnalyticsMenuItemRow::fromRow({{"id", "m-dal"}, {"category_id", "c"}, {"name", "Dal Tadka"}})};
    const AnalyticsCalculation c = computeAnalytics(orders, items, menu, {}, at(23, 0));
    QStringList rows;
    for (const AnalyticsTopItemRow& row : c.itemRows)
        rows << QStringLiteral("%1|%2").arg(row.name).arg(row.quantity);
    EXPECT_EQ(rows, (QStringList {QStringLiteral("Veg Biryani|148"), QStringLiteral("Dal - Half|5"), QStringLiteral("Kheer|3")}));
}

TEST(AnalyticsCalculationTest, HoursChannelsAndRecentOrders)
{
    const AnalyticsCalculation c = Day().compute();
    ASSERT_EQ(c.hourlyData.size(), 24);
    // Just the hours with sales are listed: 12 holds o2 and o3, 240 + 370 = 610, and 19 holds o4
    // and o5, 500 + 160 = 660. The cancelled orders at 10 and 11 must leave those hours at 0; the
    // 999 at 10 would otherwise be the busiest.
    const QList<std::pair<int, double>> sales {{9, 470}, {12, 610}, {13, 250}, {19, 660}, {20, 120}, {21, 160}};
    for (const AnalyticsHourDatum& hour : c.hourlyData) {
        // Stays 0 for an hour that is not in the list, so the quiet hours are checked too.
        double expected = 0;
        for (const auto& [h, amount] : sales)
            expected = h == hour.hour ? amount : expected;
        EXPECT_DOUBLE_EQ(hour.sales, expected) << hour.label.toStdString();
    }
    EXPECT_EQ(c.hourlyData.at(0).label, QStringLiteral("00:00"));
    EXPECT_EQ(c.hourlyData.at(12).orders, 2);
    EXPECT_EQ(c.busiestHour.label, QStringLiteral("19:00"));

    // The order without a type, o6, counts as Dine In: 500 + 500 + 120 + 250 = 1,370. Takeaway and
    // pickup share one row, 240 + 160 = 400. The last figure is sales per order, such as 1,340 / 4
    // = 335.
    const QList<AnalyticsChannelRow> channels {
        {QStringLiteral("Dine In"), 4, 1370, 20, 50, 1340, 620, 335},
        {QStringLiteral("Delivery"), 2, 450, 80, 0, 530, 370, 265},
        {QStringLiteral("Pickup"), 2, 400, 0, 0, 400, 400, 200},
    };
    EXPECT_EQ(c.channelRows, channels);

    ASSERT_EQ(c.recentOrderRows.size(), 8);
    EXPECT_EQ(c.recentOrderRows.first(),
              (QStringList {QStringLiteral("ORD-10"), QStringLiteral("15/01/2026, 9:45:00 PM"), QStringLiteral("Delivery"),
                            QStringLiteral("Accepted"), QStringLiteral("INR 160.00"), QStringLiteral("Unpaid")}));
    // Newest first, so index 1 is o6 from 20:00, which is paid without a method and therefore
    // reads just Paid.
    EXPECT_EQ(c.recentOrderRows.at(1).at(5), QStringLiteral("Paid"));
    // Index 3 is o4 from 19:05. Its stored status is completed, and the table shows that as
    // Served.
    EXPECT_EQ(c.recentOrderRows.at(3).at(3), QStringLiteral("Served"));
    EXPECT_EQ(c.recentOrderRows.last().at(0), QStringLiteral("ORD-1"));
}

TEST(AnalyticsCalculationTest, RecentOrdersAreTheTwentyNewest)
{
    QList<AnalyticsOrderRow> orders;
    // Since 7 and 25 have no common factor, i * 7 % 25 takes each minute from 0 to 24 once, in a
    // mixed order. The orders therefore do not arrive sorted, and the twenty newest run from 8:24
    // back to 8:05.
    for (int i = 0; i < 25; ++i)
        orders << order(QStringLiteral("o%1").arg(i + 1), QStringLiteral("served"), QStringLiteral("dine_in"), 10, 10,
                        at(8, 0).addSecs(60 * ((i * 7) % 25)));
    const AnalyticsCalculation c = computeAnalytics(orders, {}, {}, {}, at(23, 0));
    ASSERT_EQ(c.recentOrderRows.size(), 20);
    // The times are compared as text, which works because they share the date and the hour and
    // have two-digit minutes.
    for (int i = 1; i < c.recentOrderRows.size(); ++i)
        EXPECT_GT(c.recentOrderRows.at(i - 1).at(1), c.recentOrderRows.at(i).at(1));
    EXPECT_EQ(c.recentOrderRows.first().at(1), QStringLiteral("15/01/2026, 8:24:00 AM"));

    // Orders made in the same second keep the order they were loaded in.
    const QList<AnalyticsOrderRow> same {
        order(QStringLiteral("o1"), QStringLiteral("served"), QStringLiteral("dine_in"), 10, 10, at(9, 0)),
        order(QStringLiteral("o2"), QStringLiteral("served"), QStringLiteral("dine_in"), 10, 10, at(9, 0)),
        order(QStringLiteral("o3"), QStringLiteral("served"), QStringLiteral("dine_in"), 10, 10, at(8, 0)),
    };
    QStringList numbers;
    // The loop binds directly to a member of the returned object, which keeps that object alive
    // for the whole loop.
    for (const QStringList& row : computeAnalytics(same, {}, {}, {}, at(23, 0)).recentOrderRows)
        numbers << row.first();
    EXPECT_EQ(numbers, (QStringList {QStringLiteral("ORD-1"), QStringLiteral("ORD-2"), QStringLiteral("ORD-3")}));
}

TEST(AnalyticsCalculationTest, CardsAndHighlights)
{
    const AnalyticsCalculation c = Day().compute();
    const QList<AnalyticsKpiCard> cards = analyticsKpiCards(c);
    ASSERT_EQ(cards.size(), 8);
    EXPECT_EQ(cards.at(0), (AnalyticsKpiCard {QStringLiteral("Net Sales"), QStringLiteral("INR 2,270.00"),
                                              QStringLiteral("Non-cancelled orders in selected period.")}));
    EXPECT_EQ(cards.at(1), (AnalyticsKpiCard {QStringLiteral("Orders"), QStringLiteral("8"),
                                              QStringLiteral("5 completed - 3 unpaid")}));
    // Card 3 shows the money collected, and its caption carries the rest: 470 + 250 + 160 = 880.
    EXPECT_EQ(cards.at(3).caption, QStringLiteral("INR 880.00 still unpaid"));
    // Cancelled value counts both spellings of the status: 999 + 100 = 1,099.
    EXPECT_EQ(cards.at(7).value, QStringLiteral("INR 1,099.00"));

    // The payment split adds the parts of the split order to their methods: UPI 240 + 300 = 540
    // and cash 370 + 200 = 570. The 160 of o5 and the 120 of o6 cannot be put under either method,
    // so the two do not reach the 1,390 collected.
    const QList<AnalyticsSummaryHighlight> expected {
        {QStringLiteral("Busiest Hour"), QStringLiteral("19:00 - INR 660.00")},
        {QStringLiteral("Best Item"), QStringLiteral("Paneer Tikka - INR 1,500.00")},
        {QStringLiteral("Best Category"), QStringLiteral("Mains - INR 1,860.00")},
        {QStringLiteral("Payment Split"), QStringLiteral("UPI INR 540.00 - Cash INR 570.00")},
        {QStringLiteral("Pending Collection"), QStringLiteral("INR 880.00")},
        {QStringLiteral("Discount Given"), QStringLiteral("INR 50.00")},
    };
    EXPECT_EQ(analyticsSummaryHighlights(c), expected);
}

TEST(AnalyticsCalculationTest, APeriodWithoutSales)
{
    // Two ways to have no sales: nothing was loaded, or what was loaded is cancelled. The second
    // must still report its 300 as cancelled value.
    const struct {
        const char* name;
        QList<AnalyticsOrderRow> orders;
        double cancelled;
    } cases[] = {
        {"no orders", {}, 0},
        {"only cancelled orders",
         {order(QStringLiteral("o1"), QStringLiteral("cancelled"), QStringLiteral("dine_in"), 300, 300, at(12, 0))},
         300},
    };
    for (const auto& period : cases) {
        // The same line is passed in both cases. Its order is absent in the first and cancelled in
        // the second, so it must not produce an item row in either.
        const AnalyticsCalculation c = computeAnalytics(
            period.orders, {line(QStringLiteral("o1"), QString(), QStringLiteral("Tea"), 300, 1)}, {}, {}, at(23, 0));
        EXPECT_EQ(c.netSales, 0) << period.name;
        EXPECT_EQ(c.cancelledValue, period.cancelled) << period.name;
        // With no counted orders the average has to be a plain 0 and not the result of a division
        // by zero.
        EXPECT_EQ(c.averageTicket, 0) << period.name;
        EXPECT_TRUE(c.itemRows.isEmpty() && c.categoryRows.isEmpty() && c.paymentRows.isEmpty()) << period.name;
        // The busiest hour falls back to the first hour of the day, so the highlight has to look
        // at the sales to say that there are none.
        EXPECT_EQ(c.busiestHour.label, QStringLiteral("00:00")) << period.name;
        QStringList results;
        for (const AnalyticsSummaryHighlight& highlight : analyticsSummaryHighlights(c))
            results << highlight.result;
        EXPECT_EQ(results, (QStringList {QStringLiteral("No sales yet"), QStringLiteral("No item sales yet"),
                                         QStringLiteral("No category sales yet"),
                                         QStringLiteral("UPI INR 0.00 - Cash INR 0.00"), QStringLiteral("INR 0.00"),
                                         QStringLiteral("INR 0.00")}))
            << period.name;
        // The sections are still listed without sales, but their tables must hold no rows; the 24
        // empty hours must not appear as rows either.
        for (const AnalyticsTableSection& section : analyticsTableSections(c))
            EXPECT_TRUE(section.table.rows.isEmpty()) << section.title.toStdString();
    }
}

TEST(AnalyticsCalculationTest, EqualTopHoursGoToTheEarlier)
{
    // The 18:00 order is loaded first, so the tie at 100 has to be settled by the hour and not by
    // the order of loading.
    const QList<AnalyticsOrderRow> orders {
        order(QStringLiteral("o1"), QStringLiteral("served"), QStringLiteral("dine_in"), 100, 100, at(18, 0)),
        order(QStringLiteral("o2"), QStringLiteral("served"), QStringLiteral("dine_in"), 100, 100, at(11, 0)),
    };
    EXPECT_EQ(computeAnalytics(orders, {}, {}, {}, at(23, 0)).busiestHour.hour, 11);
}

TEST(AnalyticsCalculationTest, BarsAndTables)
{
    const AnalyticsCalculation c = Day().compute();
    // The caption switches between singular and plural: Unpaid covers 3 orders and Cash just 1.
    EXPECT_EQ(analyticsPaymentBars(c).at(0).caption, QStringLiteral("3 orders"));
    EXPECT_EQ(analyticsPaymentBars(c).at(1).caption, QStringLiteral("1 order"));
    EXPECT_EQ(analyticsChannelBars(c).at(0).caption, QStringLiteral("4 orders - avg INR 335.00"));
    EXPECT_EQ(analyticsChargeBars(c).at(0).label, QStringLiteral("Deduction: Happy Hour"));
    // 1,500 / 2,270 = 66.0793 %, shown with three decimals.
    EXPECT_EQ(analyticsTopItemBars(c).at(0).caption, QStringLiteral("6 sold - 66.079% of sales"));
    EXPECT_EQ(analyticsCategoryBars(c).at(0).caption, QStringLiteral("9 items sold"));

    // A bar of 1 % of the largest still fills 4 % of its track.
    const std::optional<QList<double>> fractions =
        analyticsBarFractions({{QStringLiteral("a"), 100, {}}, {QStringLiteral("b"), 1, {}}, {QStringLiteral("c"), 50, {}}});
    ASSERT_TRUE(fractions);
    EXPECT_EQ(*fractions, (QList<double> {1, 0.04, 0.5}));
    // When the largest value is 0 there is nothing to measure against, so the result is empty
    // instead of a list of fractions.
    EXPECT_FALSE(analyticsBarFractions({{QStringLiteral("a"), 0, {}}}));

    // The tables print the same rows as the bars, but the count stands alone as 3, without the
    // word orders.
    const AnalyticsTableData payments = analyticsPaymentTable(c);
    EXPECT_EQ(payments.rows.at(0), (QStringList {QStringLiteral("Unpaid"), QStringLiteral("3"), QStringLiteral("INR 880.00")}));
    EXPECT_EQ(payments.columns.at(1).width, 90);
    EXPECT_EQ(analyticsTopItemsTable(c).rows.at(0),
              (QStringList {QStringLiteral("1"), QStringLiteral("Paneer Tikka"), QStringLiteral("Mains"), QStringLiteral("6"),
                            QStringLiteral("INR 1,500.00"), QStringLiteral("66.079%")}));
}

} // namespace
} // namespace kobu::test
