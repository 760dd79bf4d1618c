// The tab's loading, periods and PDF report against the embedded store.
#include "app/features/analytics/analytics_load.h"
#include "app/features/analytics/analytics_tab_state.h"
#include "app/features/orders/daily_closing_report.h"
#include "app/shared/bill/orders_day.h"
#include "app/shared/utils/row_values.h"
#include "tests/app/features/analytics/analytics_fixture.h"
#include "tests/support/pdf_reading.h"
#include "tests/support/test_support.h"

#include <QSet>

#include <deque>

namespace kobu::test {
namespace {

using AnalyticsTabStateTest = AnalyticsFixture;

// Gives the loaded order numbers in the tab's own order, so a comparison with a list checks the
// sorting too.
QStringList loadedNumbers(const AnalyticsTabState& state)
{
    QStringList numbers;
    for (const AnalyticsOrderRow& order : state.orders())
        numbers << order.order_number;
    return numbers;
}

// Builds the stored charges of an order that already carries its GST line, as opposed to one whose
// tax has yet to be worked out.
QVariantList gstLine(double amount)
{
    return {QVariantMap {{QStringLiteral("id"), QStringLiteral("kobu-auto-gst")},
                         {QStringLiteral("label"), QStringLiteral("GST Amount")},
                         {QStringLiteral("amount"), amount}}};
}

// Orders 2 and 3 stand on the first and the last millisecond of 15 January and must be loaded,
// while 1 and 4 lie just outside. Net sales are then 80 + 2 × 120 = 320.
TEST_F(AnalyticsTabStateTest, OpensOnTodayAndLoadsItsWholeLocalDay)
{
    seedOrder(1, localTime(2026, 1, 14, 23, 59), {{QStringLiteral("Lassi"), 80}});
    seedOrder(2, localTime(2026, 1, 15, 0, 0), {{QStringLiteral("Lassi"), 80}});
    seedOrder(3, QDateTime(QDate(2026, 1, 15), QTime(23, 59, 59, 999)), {{QStringLiteral("Masala Dosa"), 120, 2}});
    seedOrder(4, localTime(2026, 1, 16, 0, 0), {{QStringLiteral("Lassi"), 80}});
    // This order falls inside the same day, so only the restaurant filter keeps its 999 out of the
    // figures.
    const QString other = createRestaurant(QStringLiteral("Other Place"));
    seedOne(QStringLiteral("orders"), {{QStringLiteral("restaurant_id"), other},
                                       {QStringLiteral("order_number"), 9},
                                       {QStringLiteral("grand_total"), 999.0},
                                       {QStringLiteral("created_at"), QStringLiteral("2026-01-15T10:00:00.000Z")}});

    AnalyticsTabState& state = openState();
    EXPECT_EQ(state.periodDates(), AnalyticsPeriodDates::startingOn(QDate(2026, 1, 15)));
    EXPECT_EQ(state.activeRange().label, QStringLiteral("Daily Report - 15 Jan 2026"));
    EXPECT_EQ(loadedNumbers(state), (QStringList {QStringLiteral("2"), QStringLiteral("3")}));
    EXPECT_EQ(state.orderItems().size(), 2);
    EXPECT_EQ(state.menuItems().size(), 3);
    EXPECT_EQ(state.menuCategories().size(), 2);
    EXPECT_DOUBLE_EQ(state.analytics().netSales, 320);
    EXPECT_FALSE(state.isLoading());
    EXPECT_EQ(state.displayRestaurantName(), QStringLiteral("Spice Hub"));
    ASSERT_TRUE(state.loadedPeriod());
    EXPECT_EQ(state.loadedPeriod()->range, state.activeRange());
}

// Guards the paged reading of a large month: no order may be lost or read twice, and each line
// must end up beside its order.
TEST_F(AnalyticsTabStateTest, AMonthOfManyOrdersIsReadWhole)
{
    // More orders than one page and more ids than one batch.
    Rows orders;
    // The remainder by 14 spreads the orders over 1 to 14 January, so each day has 89 or 90 of
    // them, all created at noon.
    for (int i = 0; i < 1250; ++i)
        orders << Row {{QStringLiteral("restaurant_id"), restaurantId},
                       {QStringLiteral("order_number"), i + 1},
                       {QStringLiteral("status"), QStringLiteral("served")},
                       {QStringLiteral("subtotal"), 100.0},
                       {QStringLiteral("grand_total"), 100.0},
                       // Many orders share each creation time.
                       {QStringLiteral("created_at"), isoUtc(localTime(2026, 1, 1 + i % 14, 12))}};
    Rows lines;
    // Stored last order first, so no read gives them in the orders' order.
    const Rows seeded = seed(QStringLiteral("orders"), orders);
    for (auto order = seeded.crbegin(); order != seeded.crend(); ++order)
        lines << Row {{QStringLiteral("order_id"), order->value(QStringLiteral("id"))},
                      {QStringLiteral("restaurant_id"), restaurantId},
                      {QStringLiteral("menu_item_id"), menuIds.value(QStringLiteral("Lassi"))},
                      {QStringLiteral("item_name"), QStringLiteral("Lassi")},
                      {QStringLiteral("unit_price"), 100.0},
                      {QStringLiteral("quantity"), 1}};
    seed(QStringLiteral("order_items"), lines);

    AnalyticsTabState& state = openState();
    // Choosing a mode changes only the period asked for. The rows change with the load that
    // follows.
    state.setReportMode(AnalyticsReportMode::monthly);
    await(state.loadAnalyticsReport());
    EXPECT_EQ(state.orders().size(), 1250);
    QSet<QString> ids;
    for (const AnalyticsOrderRow& order : state.orders())
        ids.insert(order.id);
    // With the count above, 1250 different ids show that no order came twice in place of a missing
    // one.
    EXPECT_EQ(ids.size(), 1250);
    EXPECT_EQ(state.orderItems().size(), 1250);
    const AnalyticsCalculation c = state.analytics();
    // 1250 orders at 100 each. Their lines all name the same menu item, so they add up to one row
    // with a quantity of 1250.
    EXPECT_DOUBLE_EQ(c.netSales, 125000);
    ASSERT_EQ(c.itemRows.size(), 1);
    EXPECT_EQ(c.itemRows.first().quantity, 1250);
    // Lines follow their orders.
    for (qsizetype i = 0; i < state.orders().size(); ++i)
        ASSERT_EQ(state.orderItems().at(i).order_id, state.orders().at(i).id) << i;

    // In pages smaller than a day's orders, the same rows in the same order.
    const AnalyticsLoadedRows paged = await(loadAnalyticsRows(restaurantId, state.loadedPeriod()->range, 40));
    // Pages of 40 end in the middle of a day's 89 or 90 orders of equal time. Paging by time alone
    // would skip or repeat some of them there, so the id has to settle the place.
    EXPECT_EQ(paged.orders, state.orders());
    EXPECT_EQ(paged.orderItems, state.orderItems());
}

// A period's lines are those a read by its orders' ids gives, in the
// orders' order: orders on the period's first and last instants count,
// those just outside do not, cancelled ones count as any other, and
// another restaurant's orders of the same times bring nothing. A member
// of that other restaurant reads nothing of this one.
TEST_F(AnalyticsTabStateTest, APeriodsLinesAreThoseOfItsOrdersAsAReadByIdsGivesThem)
{
    seedOne(QStringLiteral("restaurant_order_settings"), {{QStringLiteral("restaurant_id"), restaurantId}, {QStringLiteral("gst_enabled"), true}});
    const QString other = createRestaurant(QStringLiteral("Other Place"));
    const AnalyticsRangeInfo january {QDate(2026, 1, 1), QDate(2026, 1, 31), QStringLiteral("January")};
    const struct {
        QDateTime at;
        const char* status;
        bool ours;
    } seeded[] = {
        {localTime(2026, 1, 1, 0, 0), "served", true},
        {QDateTime(QDate(2026, 1, 31), QTime(23, 59, 59, 999)), "cancelled", true},
        {localTime(2026, 2, 1, 0, 0), "served", true},
        {QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59, 999)), "served", true},
        {localTime(2026, 1, 10, 12, 0), "cancelled", true},
        {localTime(2026, 1, 10, 12, 0), "served", false},
        {localTime(2026, 1, 10, 12, 0), "pending", true}, // no lines
        {localTime(2026, 1, 2, 9, 30), "served", true},
    };
    // The ids are kept in the order of the table above, so ids.at(i) belongs to seeded[i] in all
    // that follows.
    QStringList ids;
    for (const auto& order : seeded)
        ids << stringValue(seedOne(QStringLiteral("orders"),
                                   {{QStringLiteral("restaurant_id"), order.ours ? restaurantId : other},
                                    {QStringLiteral("order_number"), ids.size() + 1},
                                    {QStringLiteral("status"), QLatin1String(order.status)},
                                    {QStringLiteral("subtotal"), 200.0},
                                    {QStringLiteral("grand_total"), 200.0},
                                    {QStringLiteral("created_at"), isoUtc(order.at)}})
                                  .value(QStringLiteral("id")));
    Rows lines;
    // Stored interleaved, last order first.
    for (int round = 0; round < 3; ++round) {
        // Going backwards through the orders once a round scatters each order's lines among the
        // others, so the stored order cannot pass for the expected one.
        for (qsizetype i = ids.size() - 1; i >= 0; --i) {
            // Order 6 never gets a line, and the third round leaves out the odd indexes. Orders 0
            // and 4 thus have three lines each, and 1 and 7 have two.
            if (i == 6 || (round == 2 && i % 2 == 1))
                continue;
            lines << Row {{QStringLiteral("order_id"), ids.at(i)},
                          {QStringLiteral("restaurant_id"), seeded[i].ours ? restaurantId : other},
                          {QStringLiteral("menu_item_id"), seeded[i].ours ? QVariant(menuIds.value(QStringLiteral("Lassi"))) : QVariant()},
                          {QStringLiteral("item_name"), QStringLiteral("Line %1.%2").arg(i).arg(round)},
                          {QStringLiteral("unit_price"), 80.0 + round},
                          {QStringLiteral("quantity"), round + 1}};
        }
    }
    seed(QStringLiteral("order_items"), lines);
    signInAs(QStringLiteral("manager"));

    const AnalyticsLoadedRows loaded = await(loadAnalyticsRows(restaurantId, january));
    QStringList orderIds;
    for (const AnalyticsOrderRow& order : loaded.orders)
        orderIds << order.id;
    // Compared as a set, since orders 4 and 6 share a time and their places depend on ids the test
    // does not choose. Left out are 2 and 3, outside the month, and 5, of the other restaurant.
    // The exact order is checked against the store's own read below.
    EXPECT_EQ(QSet<QString>(orderIds.cbegin(), orderIds.cend()), (QSet<QString> {ids.at(0), ids.at(7), ids.at(4), ids.at(6), ids.at(1)}));
    // The end bound is 1 February at local midnight and is read with "less than". This takes in
    // the order at 23:59:59.999 on the 31st and leaves out the one at midnight.
    const AnalyticsPeriodBounds bounds = analyticsPeriodBounds(january);
    QVariantList readIds;
    for (const Row& row : await(backend().from(QStringLiteral("orders")).select(QStringLiteral("id"))
                                    .eq(QStringLiteral("restaurant_id"), restaurantId)
                                    .gte(QStringLiteral("created_at"), bounds.startUtc)
                                    .lt(QStringLiteral("created_at"), bounds.endUtc)
                                    .order(QStringLiteral("created_at")).order(QStringLiteral("id")).execute()))
        readIds << row.value(QStringLiteral("id"));
    // The text list is turned into a list of variants, the type in which the store's read
    // collected its ids.
    EXPECT_EQ(QVariant(orderIds).toList(), readIds);
    const Rows byIds = await(backend().from(QStringLiteral("order_items")).in(QStringLiteral("order_id"), readIds)
                                 .order(QStringLiteral("order_id")).execute());
    QList<AnalyticsOrderItemRow> expected;
    // Regroups the lines under their orders: the outer loop gives the orders' order, and the inner
    // one keeps the lines of an order as the store returned them. An order without lines adds
    // nothing.
    for (const QVariant& id : std::as_const(readIds)) {
        for (const Row& line : byIds) {
            if (line.value(QStringLiteral("order_id")) == id)
                expected << AnalyticsOrderItemRow::fromRow(line);
        }
    }
    // Three lines each for orders 0 and 4, two each for 1 and 7 and none for 6 make ten. The count
    // keeps the next comparison from passing with two empty lists.
    EXPECT_EQ(expected.size(), 10);
    EXPECT_EQ(loaded.orderItems, expected);
    // In pages of one order, the same.
    const AnalyticsLoadedRows paged = await(loadAnalyticsRows(restaurantId, january, 1));
    EXPECT_EQ(paged.orders, loaded.orders);
    EXPECT_EQ(paged.orderItems, loaded.orderItems);

    // Refused, not read as an empty month.
    actAs(createMember(other, QStringLiteral("owner")));
    try {
        await(loadAnalyticsRows(restaurantId, january));
        // Reached only if the read returns instead of throwing.
        ADD_FAILURE() << "another restaurant's month was read";
    } catch (const BackendError& error) {
        EXPECT_EQ(error.code(), QLatin1String(errorcode::notMember));
    }
}

// Orders of one time come by id in the store's order of texts (that of
// their code points), whether a read gives a whole span or pages of it.
TEST_F(AnalyticsTabStateTest, OrdersOfOneTimeComeByIdAsTheStoreOrdersThem)
{
    // The first and third ids tell the two ways of comparing apart. U+1F600 is stored in a QString
    // as a surrogate pair starting with D83D, which is less than FF21, so comparing by UTF-16
    // units would put it before U+FF21. By code points it comes after.
    const QString ids[] = {QStringLiteral("a\U0001F600"), QStringLiteral("b"), QStringLiteral("a\uFF21"),
                           QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("a\u00e9")};
    Rows orders;
    // The first five orders share noon and the sixth is at nine, so the sixth must come first
    // whatever its id.
    for (qsizetype i = 0; i < qsizetype(std::size(ids)); ++i)
        orders << Row {{QStringLiteral("id"), ids[i]},
                       {QStringLiteral("restaurant_id"), restaurantId},
                       {QStringLiteral("order_number"), i + 1},
                       {QStringLiteral("status"), QStringLiteral("served")},
                       {QStringLiteral("subtotal"), 100.0 + double(i)},
                       {QStringLiteral("grand_total"), 100.0 + double(i)},
                       {QStringLiteral("created_at"), isoUtc(localTime(2026, 1, 5, i < 5 ? 12 : 9))}};
    seed(QStringLiteral("orders"), orders);
    AnalyticsTabState& state = openState();
    state.setReportMode(AnalyticsReportMode::monthly);
    await(state.loadAnalyticsReport());
    QStringList read;
    for (const AnalyticsOrderRow& order : state.orders())
        read << order.id;
    // After the order of nine o'clock come "A", "a", "a" with U+FF21, "a" with U+1F600 and "b":
    // capitals before small letters, and a text before the longer ones that begin with it.
    EXPECT_EQ(read, (QStringList {ids[5], ids[4], ids[3], ids[2], ids[0], ids[1]}));
    // Pages of one order are read as the store orders them.
    const AnalyticsLoadedRows paged = await(loadAnalyticsRows(restaurantId, state.loadedPeriod()->range, 1));
    // With one order to a page, each step between the five noon orders has to go by id alone.
    EXPECT_EQ(paged.orders, state.orders());
}

// A refused period leaves the tab as it was, with the figures of the last good load still on hand.
TEST_F(AnalyticsTabStateTest, APeriodBeyondTheCapOrBackwardsIsNotLoaded)
{
    seedOrder(1, localTime(2026, 1, 15, 12), {{QStringLiteral("Lassi"), 80}});
    AnalyticsTabState& state = openState();
    state.setReportMode(AnalyticsReportMode::monthly);
    // From 1 November, 30 + 31 + 29 days reach 29 January as the ninetieth, so the 30th is one too
    // many and the message names the 29th.
    const struct {
        QDate start;
        QDate end;
        QString message;
    } cases[] = {
        {QDate(2025, 11, 1), QDate(2026, 1, 30),
         QStringLiteral("Reports are capped at 90 days per export. Select an end date on or before 29 Jan 2026.")},
        {QDate(2026, 1, 10), QDate(2026, 1, 9), QStringLiteral("The start date cannot be after the end date.")},
    };
    for (const auto& c : cases) {
        state.setDate(AnalyticsTabState::DateField::rangeStart, c.start);
        state.setDate(AnalyticsTabState::DateField::rangeEnd, c.end);
        // Cleared after the dates are set, so the single message expected below comes from the
        // load.
        errors.clear();
        await(state.loadAnalyticsReport());
        EXPECT_EQ(errors, QStringList {c.message});
        EXPECT_FALSE(state.isLoading());
        // Today's order from the opening load is still there. A load of the second, backwards
        // period could not have found it, as it was created on the 15th.
        EXPECT_EQ(state.orders().size(), 1);
    }
}

// Unlike a refused period, a load that fails part way clears the orders, the lines and the menu,
// so old figures are not left standing beside the error.
TEST_F(AnalyticsTabStateTest, AFailedLoadEmptiesTheFiguresAndSaysWhy)
{
    seedOrder(1, localTime(2026, 1, 15, 12), {{QStringLiteral("Lassi"), 80}});
    AnalyticsTabState& state = openState();
    ASSERT_EQ(state.orders().size(), 1);

    // With nobody signed in, the store refuses the reads, and its reason is shown after the tab's
    // own words.
    actAs(QString());
    await(state.loadAnalyticsReport());
    EXPECT_EQ(errors, QStringList {QStringLiteral("Could not load analytics: Not signed in.")});
    EXPECT_TRUE(state.orders().isEmpty() && state.orderItems().isEmpty() && state.menuItems().isEmpty());
    EXPECT_FALSE(state.isLoading());
    // Nothing loaded is nothing to report.
    EXPECT_FALSE(state.canDownloadPdf());
}

// A load belongs to the period chosen when it began. If the choice has changed by the time it
// ends, its rows are thrown away, or a week's figures would stand under a day's caption.
TEST_F(AnalyticsTabStateTest, ALoadEndingAfterAPeriodChangeIsDropped)
{
    seedOrder(1, localTime(2026, 1, 15, 12), {{QStringLiteral("Lassi"), 80}});
    AnalyticsTabState& state = openState();
    // Stored after the tab has opened, on Tuesday the 13th: a weekly load would bring it in and a
    // daily one would not, so its number tells which rows were kept.
    seedOrder(2, localTime(2026, 1, 13, 12), {{QStringLiteral("Lassi"), 80}});

    state.setReportMode(AnalyticsReportMode::weekly);
    // A QCoro task runs at once up to its first wait, so the tab is already loading when the call
    // returns. Holding the task unawaited leaves room to change the period in between.
    QCoro::Task<> weekly = state.loadAnalyticsReport();
    ASSERT_TRUE(state.isLoading());
    state.setReportMode(AnalyticsReportMode::daily);
    // A task can only be moved, not copied, so it is handed over to be awaited.
    await(std::move(weekly));
    EXPECT_FALSE(state.isLoading());
    // Still today's figures, under today's caption.
    EXPECT_EQ(loadedNumbers(state), QStringList {QStringLiteral("1")});
    EXPECT_EQ(state.loadedPeriod()->mode, AnalyticsReportMode::daily);

    // A refresh loads the period chosen at that moment. The daily one still leaves order 2 out,
    // which shows that the dropped load left nothing behind.
    await(state.refreshFromShell());
    EXPECT_EQ(loadedNumbers(state), QStringList {QStringLiteral("1")});
    state.setReportMode(AnalyticsReportMode::weekly);
    await(state.refreshFromShell());
    // Order 2 comes first because rows go by creation time, the 13th before the 15th, and not by
    // number.
    EXPECT_EQ(loadedNumbers(state), (QStringList {QStringLiteral("2"), QStringLiteral("1")}));
}

// Switching restaurants starts a load of its own, and the one still running for the first
// restaurant must not overwrite it, whichever of the two ends first.
TEST_F(AnalyticsTabStateTest, AnotherRestaurantLoadsAfreshAndAnOlderLoadIsDropped)
{
    seedOrder(1, localTime(2026, 1, 15, 12), {{QStringLiteral("Lassi"), 80}});
    AnalyticsTabState& state = openState(QStringLiteral("admin"));
    const QString second = createRestaurant(QStringLiteral("Harbour Cafe"));
    // The signed-in user has to be a member of the second restaurant too, or its rows would be
    // refused.
    addMember(second, userId, QStringLiteral("admin"));
    seedOne(QStringLiteral("orders"), {{QStringLiteral("restaurant_id"), second},
                                       {QStringLiteral("order_number"), 77},
                                       {QStringLiteral("grand_total"), 640.0},
                                       {QStringLiteral("created_at"), isoUtc(localTime(2026, 1, 15, 9))}});

    // Started for the first restaurant and left unfinished while the switch is made.
    QCoro::Task<> stale = state.loadAnalyticsReport();
    RestaurantSummary harbour;
    harbour.id = second;
    harbour.name = QStringLiteral("Harbour Cafe");
    state.setRestaurant(harbour);
    await(std::move(stale));
    // The test gets no task from the switch to await, so it watches the loading flag instead.
    ASSERT_TRUE(waitUntil([&] { return !state.isLoading(); }));
    EXPECT_EQ(loadedNumbers(state), QStringList {QStringLiteral("77")});
    EXPECT_EQ(state.displayRestaurantName(), QStringLiteral("Harbour Cafe"));
    // The order was seeded without lines, and its recorded total still counts as a sale.
    EXPECT_DOUBLE_EQ(state.analytics().netSales, 640);
}

// Today's figures agree with the daily closing report's: each order counts
// at what its bill asks (GST on: an unpaid order without a stored GST line is
// billed with its tax; a paid or tabbed one at what it recorded). The owner's
// tab, left out of the closing report, is a sale here, still unpaid.
TEST_F(AnalyticsTabStateTest, TodaysFiguresAgreeWithTheClosingReport)
{
    seedOne(QStringLiteral("restaurant_order_settings"),
            {{QStringLiteral("restaurant_id"), restaurantId}, {QStringLiteral("gst_enabled"), true}});
    const QDateTime noon = localTime(2026, 1, 15, 12);
    // Unpaid and without a stored GST line, so its 500 is billed with 5 % added, as 525.
    seedOrder(1, noon, {{QStringLiteral("Paneer Tikka"), 250, 2}});
    // Paid with its tax on record: 6 is 5 % of 120, and the total of 126 is taken as it stands.
    seedOrder(2, noon.addSecs(600), {{QStringLiteral("Masala Dosa"), 120}},
              {{QStringLiteral("status"), QStringLiteral("served")},
               {QStringLiteral("charges"), gstLine(6)},
               {QStringLiteral("charges_total"), 6.0},
               {QStringLiteral("grand_total"), 126.0},
               {QStringLiteral("payment_completed"), true},
               {QStringLiteral("order_completed"), true},
               {QStringLiteral("payment_method"), QStringLiteral("UPI")}});
    seedOrder(3, noon.addSecs(900), {{QStringLiteral("Lassi"), 80}},
              {{QStringLiteral("status"), QStringLiteral("tabbed")}, {QStringLiteral("order_completed"), true}});
    seedOrder(4, noon.addSecs(1200), {{QStringLiteral("Lassi"), 80, 3}},
              {{QStringLiteral("status"), QStringLiteral("cancelled")}});
    // Paid at 120 with no GST line. Although GST is on, none is added afterwards, and the two
    // halves of 60 make up the whole payment.
    seedOrder(5, noon.addSecs(1500), {{QStringLiteral("Masala Dosa"), 120}},
              {{QStringLiteral("status"), QStringLiteral("served")},
               {QStringLiteral("payment_completed"), true},
               {QStringLiteral("payment_method"), QStringLiteral("Half UPI and Half Cash")},
               {QStringLiteral("payment_upi_amount"), 60.0},
               {QStringLiteral("payment_cash_amount"), 60.0}});

    AnalyticsTabState& state = openState();
    const AnalyticsCalculation c = state.analytics();
    const DailyClosingReportSummary closing = await(loadDailyClosingReportSummary(restaurantId, QDate(2026, 1, 15)));
    // 500 and its 5 % GST, the paid 126 and the paid 120, the tabbed 80.
    const double ownerTab = 80;
    // This comes to 851. The cancelled order of 3 × 80 is not part of it.
    EXPECT_DOUBLE_EQ(c.netSales, 525 + 126 + 120 + ownerTab);
    EXPECT_DOUBLE_EQ(c.netSales, closing.netSales + ownerTab);
    EXPECT_DOUBLE_EQ(c.pendingCollection, closing.unpaidValue + ownerTab);
    EXPECT_DOUBLE_EQ(c.cancelledValue, closing.cancelledValue);
    EXPECT_DOUBLE_EQ(c.paidCollected, closing.totalCollected());
    EXPECT_EQ(c.orderCount, closing.activeOrderCount + 1);
    // The bill's GST is a charge, so the sales still add up.
    EXPECT_DOUBLE_EQ(c.itemSubtotal + c.charges - c.deductions, c.netSales);
    // The 25 worked out for the unpaid order and the 6 stored with the paid one are joined in one
    // row of 31. The tabbed order and the one paid in halves add nothing.
    EXPECT_EQ(c.chargeDeductionRows.first(),
              (AnalyticsChargeDeductionRow {QStringLiteral("GST Amount"), 31, QStringLiteral("Charge")}));
}

// The tab asks for dates through a prompt it is given, so the test can answer in place of a dialog
// and record what was offered.
TEST_F(AnalyticsTabStateTest, DatesArePickedBetweenTheFirstDayAndToday)
{
    AnalyticsTabState& state = openState();
    struct Asked {
        QString title;
        QDate initial, first, last;
    };
    QList<Asked> asked;
    // One answer for each prompt, in the order of the calls below. The empty one stands for a
    // prompt closed without a choice.
    std::deque<std::optional<QDate>> answers {QDate(2025, 12, 3), std::nullopt, QDate(2026, 1, 10)};
    // The title and dates are taken by value, so the coroutine holds its own copies for as long as
    // it runs.
    state.setDatePrompt([&](QString title, QDate initial, QDate first, QDate last) -> QCoro::Task<std::optional<QDate>> {
        asked.append({title, initial, first, last});
        std::optional<QDate> answer = answers.front();
        answers.pop_front();
        co_return answer;
    });
    using Field = AnalyticsTabState::DateField;
    await(state.pickDate(Field::weeklyStart));
    EXPECT_EQ(state.date(Field::weeklyStart), QDate(2025, 12, 3));
    // This month's end lies after today: the picker opens on today.
    await(state.pickDate(Field::rangeEnd));
    // Nothing was picked, so the field keeps the month's end and does not take over the 15th on
    // which the picker opened.
    EXPECT_EQ(state.date(Field::rangeEnd), QDate(2026, 1, 31));
    await(state.pickDate(Field::daily));
    EXPECT_EQ(state.date(Field::daily), QDate(2026, 1, 10));
    ASSERT_EQ(asked.size(), 3);
    EXPECT_EQ(asked.at(0).title, QStringLiteral("Week Starting"));
    // The picker opens on the field's value from before the pick, the Monday of this week.
    EXPECT_EQ(asked.at(0).initial, QDate(2026, 1, 12));
    EXPECT_EQ(asked.at(1).initial, QDate(2026, 1, 15));
    // The limits are the same for each of the three fields: 1 January 2020 to today.
    for (const Asked& one : asked) {
        EXPECT_EQ(one.first, QDate(2020, 1, 1));
        EXPECT_EQ(one.last, QDate(2026, 1, 15));
    }
    // Picking loads nothing.
    EXPECT_EQ(state.loadedPeriod()->range.label, QStringLiteral("Daily Report - 15 Jan 2026"));
}

// The report is made from the rows on hand and their own period, not from what is chosen at the
// moment, and the audit entry must say the same.
TEST_F(AnalyticsTabStateTest, ThePdfReportsTheLoadedPeriodAndIsAudited)
{
    seedOrder(1, localTime(2026, 1, 15, 9, 20), {{QStringLiteral("Paneer Tikka"), 250, 2}},
              {{QStringLiteral("payment_completed"), true}, {QStringLiteral("payment_method"), QStringLiteral("Cash")}});
    seedOrder(2, localTime(2026, 1, 13, 12), {{QStringLiteral("Lassi"), 80}});
    AnalyticsTabState& state = openState();
    // A new period chosen but not loaded yet: the report keeps to the rows on hand.
    state.setReportMode(AnalyticsReportMode::weekly);

    // Held unawaited so that the flags can be checked, and a second download asked for, while the
    // first is still being made.
    QCoro::Task<> first = state.downloadPdfReport();
    EXPECT_TRUE(state.isGeneratingPdf());
    EXPECT_FALSE(state.canDownloadPdf());
    // Asked for during the first, this one must produce nothing: one file and one message are
    // expected below.
    await(state.downloadPdfReport());
    await(std::move(first));
    EXPECT_FALSE(state.isGeneratingPdf());
    ASSERT_EQ(shares.shared.size(), 1);
    // The name ends in the local date and minute, so 20260115-1400 agrees with the "15 Jan 2026,
    // 2:00 PM" printed on the page.
    EXPECT_EQ(shares.shared.first().second, QStringLiteral("spice-hub-analytics-20260115-1400.pdf"));
    EXPECT_EQ(snacks, QStringList {QStringLiteral("Analytics PDF generated.")});

    const PdfReading pdf = readPdf(shares.shared.first().first);
    ASSERT_TRUE(pdf.loaded);
    // A4 in points is about 595.28 by 841.89, which rounds to 595 by 842.
    EXPECT_EQ(pdf.firstPageSize.toSize(), QSize(595, 842));
    // Line breaks and runs of spaces become single spaces, so a phrase is found even where the
    // page's layout splits it.
    const QString text = pdf.text.simplified();
    for (const char* expected : {"Spice Hub Analytics", "Daily Report - 15 Jan 2026", "Generated: 15 Jan 2026, 2:00 PM",
                                 "Net Sales", "INR 500.00", "Paneer Tikka", "Payment Breakdown", "Charges & Deductions",
                                 "No charges or deductions found.", "Recent Orders", "ORD-1", "Page 1 of"}) {
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected;
    }
    // Neither the caption of the weekly mode chosen above nor the order of the 13th, which only
    // that week would hold, may appear.
    EXPECT_FALSE(text.contains(QStringLiteral("Weekly Report")));
    EXPECT_FALSE(text.contains(QStringLiteral("ORD-2")));

    // The audit entry need not be stored yet when the download ends, so it is waited for before
    // the single row is read.
    ASSERT_TRUE(waitUntil([this] {
        return !await(service(QStringLiteral("audit_logs")).eq(QStringLiteral("action"), QStringLiteral("analytics.report_pdf_generated")).execute())
                    .isEmpty();
    }));
    const Row audit = await(service(QStringLiteral("audit_logs"))
                                .eq(QStringLiteral("action"), QStringLiteral("analytics.report_pdf_generated"))
                                .single());
    EXPECT_EQ(audit.value(QStringLiteral("entity_type")).toString(), QStringLiteral("report"));
    EXPECT_EQ(audit.value(QStringLiteral("entity_label")).toString(), QStringLiteral("Analytics PDF Report"));
    EXPECT_EQ(audit.value(QStringLiteral("summary")).toString(), QStringLiteral("Daily analytics PDF generated."));
    // The range and mode are those of the printed figures, though the tab is set to weekly by now.
    EXPECT_EQ(audit.value(QStringLiteral("new_data")).toMap(),
              (QVariantMap {{QStringLiteral("filename"), QStringLiteral("spice-hub-analytics-20260115-1400.pdf")},
                            {QStringLiteral("range"), QStringLiteral("Daily Report - 15 Jan 2026")},
                            {QStringLiteral("mode"), QStringLiteral("Daily")}}));
}

// A long table is cut into pieces with repeated titles, and rows beyond its limit are left out.
TEST_F(AnalyticsTabStateTest, LongTablesArePrintedInPiecesUpToTheirLimit)
{
    // 45 categories with one sale each.
    QList<SeedLine> lines;
    // Prices fall by one from 1000 while the sort order rises, so the categories stand in the same
    // order by sales as by place in the menu. Section 40, with 961, is the fortieth either way.
    for (int i = 0; i < 45; ++i) {
        const Row category = seedOne(QStringLiteral("menu_categories"),
                                     {{QStringLiteral("restaurant_id"), restaurantId},
                                      {QStringLiteral("name"), QStringLiteral("Section %1").arg(i + 1, 2, 10, QLatin1Char('0'))},
                                      {QStringLiteral("sort_order"), i + 3}});
        const Row item = seedOne(QStringLiteral("menu_items"), {{QStringLiteral("restaurant_id"), restaurantId},
                                                               {QStringLiteral("category_id"), category.value(QStringLiteral("id"))},
                                                               {QStringLiteral("name"), QStringLiteral("Dish %1").arg(i + 1)}});
        // The line carries the menu item's id, which ties the sale to its own category.
        lines.append({QStringLiteral("Dish %1").arg(i + 1), 1000.0 - i, 1, stringValue(item.value(QStringLiteral("id")))});
    }
    seedOrder(1, localTime(2026, 1, 15, 11), lines);
    AnalyticsTabState& state = openState();
    await(state.downloadPdfReport());
    ASSERT_EQ(shares.shared.size(), 1);
    const QString text = readPdf(shares.shared.first().first).text;
    // The title appears twice as a continuation, so the 40 printed rows come in three pieces.
    EXPECT_EQ(text.count(QStringLiteral("Category Performance (continued)")), 2);
    EXPECT_TRUE(text.contains(QStringLiteral("Section 40")));
    // The forty-first category has a sale of 960 like its neighbours and is missing only because
    // of the limit.
    EXPECT_FALSE(text.contains(QStringLiteral("Section 41")));
    EXPECT_EQ(text.count(QStringLiteral("Menu Performance (continued)")), 2);
}

} // namespace
} // namespace kobu::test
