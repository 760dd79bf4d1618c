/*
 * Exercises the state behind the orders tab without its widgets: loading a day, live reloads,
 * switching restaurant, moving between inner views and opening an order from an alert. A change in
 * the store travels through the realtime channel, which drainEvents delivers; that only marks a
 * refresh as pending, and the reload starts once the manual clock has moved on by 850 ms. Tests
 * therefore seed, drain, advance and settle in that order. Expected days and times rely on a local
 * time zone of Berlin and on a manual clock that stands at 15 January 2026.
 */
#include "app/shared/bill/orders_day.h"
#include "app/features/orders/orders_tab_state.h"
#include "app/shared/utils/row_values.h"
#include "backend/client/realtime.h"
#include "tests/app/features/orders/orders_test_support.h"
#include "tests/support/test_support.h"

namespace kobu::test {
namespace {

// Builds the time in the zone of the running process, so it is Berlin time only while the tests
// run in that zone. The cases around the clock changes depend on it.
QDateTime berlin(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::LocalTime);
}

class OrdersTabStateTest : public OrdersFixture {};

// Follows one insert up to the list and pins the delay from both sides: nothing is loaded after
// 849 ms, and one more millisecond starts the load.
TEST_F(OrdersTabStateTest, AnInsertReachesTheListThroughTheChannelAfterTheSettleDelay)
{
    openTab(QStringLiteral("admin"));
    EXPECT_EQ(state->ordersChannel()->name(), QStringLiteral("kobu-orders-") + restaurantId);
    const Row order = seedOrder(1, QStringLiteral("pending"), manualClock->nowUtc().addSecs(-60));
    drainEvents();
    // The event has arrived but has only armed the refresh; the list stays empty until the delay
    // is over.
    EXPECT_TRUE(state->isRefreshPending());
    EXPECT_TRUE(state->orders().isEmpty());

    manualClock->advance(849);
    EXPECT_TRUE(state->orders().isEmpty());
    manualClock->advance(1);
    settle();

    ASSERT_EQ(state->orders().size(), 1);
    EXPECT_EQ(state->orders().first().id, order.value(QStringLiteral("id")).toString());
    EXPECT_EQ(state->orders().first().status, QStringLiteral("Pending"));
    EXPECT_EQ(state->orders().first().totalItems(), 2);
}

// The second insert restarts the delay. It comes at 500 ms, so there is still no load at 500 + 849
// = 1349 ms and exactly one at 1350 ms, which brings both orders. Counting from the first insert
// would have loaded at 850 ms.
TEST_F(OrdersTabStateTest, TwoQuickInsertsReloadOnce)
{
    openTab(QStringLiteral("admin"));
    const int before = loadsStarted;
    seedOrder(1, QStringLiteral("pending"), manualClock->nowUtc());
    drainEvents();
    manualClock->advance(500);
    seedOrder(2, QStringLiteral("pending"), manualClock->nowUtc());
    drainEvents();
    manualClock->advance(849);
    settle();
    EXPECT_EQ(loadsStarted, before);

    manualClock->advance(1);
    settle();
    EXPECT_EQ(loadsStarted, before + 1);
    EXPECT_EQ(state->orders().size(), 2);
    EXPECT_FALSE(state->isRefreshPending());
}

TEST_F(OrdersTabStateTest, ADayRunsFromLocalMidnightToTheNextLocalMidnight)
{
    // Berlin: 29 March 2026 has 23 hours, 25 October 2026 has 25.
    EXPECT_EQ(ordersDayInterval(QDate(2026, 3, 29)).startUtc, QStringLiteral("2026-03-28T23:00:00.000Z"));
    // The start lies at UTC+1 and the end at UTC+2, so from 23:00 to 22:00 UTC makes 23 hours. In
    // October the end is back at UTC+1, hence 23:00 UTC.
    EXPECT_EQ(ordersDayInterval(QDate(2026, 3, 29)).endUtc, QStringLiteral("2026-03-29T22:00:00.000Z"));
    EXPECT_EQ(ordersDayInterval(QDate(2026, 10, 25)).endUtc, QStringLiteral("2026-10-25T23:00:00.000Z"));

    struct Case {
        QDate day;
        QDateTime created;
        bool listed;
    };
    // Two cases fail if a day is taken as 24 hours. 30 March 00:30 is 22:30 UTC on the 29th,
    // before start plus 24 hours at 23:00, and would be listed wrongly. 25 October 23:30 is 22:30
    // UTC, after start plus 24 hours at 22:00, and would be lost.
    const Case cases[] = {
        {QDate(2026, 3, 29), berlin(2026, 3, 28, 23, 59), false},
        {QDate(2026, 3, 29), berlin(2026, 3, 29, 0, 0), true},
        {QDate(2026, 3, 29), berlin(2026, 3, 29, 23, 59), true},
        {QDate(2026, 3, 29), berlin(2026, 3, 30, 0, 30), false},
        {QDate(2026, 10, 25), berlin(2026, 10, 25, 23, 30), true},
        {QDate(2026, 10, 26), berlin(2026, 10, 25, 23, 30), false},
        {QDate(2026, 1, 15), berlin(2026, 1, 15, 23, 59), true},
    };
    openTab(QStringLiteral("manager"));
    qint64 number = 0;
    for (const Case& c : cases) {
        const Row order = seedOrder(++number, QStringLiteral("pending"), c.created);
        await(state->loadOrders(c.day));
        SCOPED_TRACE(c.created.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(state->historyDate(), std::optional<QDate>(c.day));
        EXPECT_EQ(findLoaded(order.value(QStringLiteral("id")).toString()) != nullptr, c.listed);
        // Each order is removed again, so the next case begins without it.
        await(service(QStringLiteral("orders")).eq(QStringLiteral("id"), order.value(QStringLiteral("id"))).remove());
    }
}

// The orders are one minute apart, numbered from oldest to newest. Of 130 the newest 100 remain,
// from ORD-130 down to 130 - 100 + 1 = ORD-31, so both the limit and the sorting are checked.
TEST_F(OrdersTabStateTest, ADayShowsItsNewestHundredOrders)
{
    openTab(QStringLiteral("admin"));
    Rows rows;
    for (int i = 1; i <= 130; ++i) {
        rows << Row{{QStringLiteral("restaurant_id"), restaurantId},
                    {QStringLiteral("order_number"), i},
                    {QStringLiteral("created_at"), isoUtc(berlin(2026, 1, 15, 0, 0).addSecs(60 * i))}};
    }
    seed(QStringLiteral("orders"), rows);
    await(state->resetOrdersToToday());
    ASSERT_EQ(state->orders().size(), 100);
    EXPECT_EQ(state->orders().first().order_number, QStringLiteral("ORD-130"));
    EXPECT_EQ(state->orders().last().order_number, QStringLiteral("ORD-31"));
}

// A picked day must survive reloads that the channel triggers, and only a refresh asked for by the
// shell gives it up.
TEST_F(OrdersTabStateTest, AHistoryDayStaysThroughLiveReloadsAndTheShellRefreshReturnsToToday)
{
    openTab(QStringLiteral("waiter"));
    const QDate yesterday(2026, 1, 14);
    seedOrder(1, QStringLiteral("pending"), berlin(2026, 1, 14, 12, 0));
    // Queued as the answer to the date prompt, so it has to be in place before the picker is
    // opened.
    prompts.dates.push_back(yesterday);
    await(state->openOrdersDatePicker());
    EXPECT_EQ(state->historyDate(), std::optional<QDate>(yesterday));
    ASSERT_EQ(state->orders().size(), 1);

    // An order of today sets off a reload while yesterday is showing. The reload asks for
    // yesterday again, so the list still holds one order.
    seedOrder(2, QStringLiteral("pending"), manualClock->nowUtc());
    drainEvents();
    manualClock->advance(850);
    settle();
    EXPECT_EQ(state->historyDate(), std::optional<QDate>(yesterday));
    EXPECT_EQ(state->orders().size(), 1);

    // This clears the chosen day, and now ORD-2, which was stored all along, is the one listed.
    await(state->refreshFromShell());
    EXPECT_EQ(state->historyDate(), std::nullopt);
    ASSERT_EQ(state->orders().size(), 1);
    EXPECT_EQ(state->orders().first().order_number, QStringLiteral("ORD-2"));
}

TEST_F(OrdersTabStateTest, AFailedLoadKeepsThePreviousDayAndShowsWhy)
{
    openTab(QStringLiteral("admin"));
    seedOrder(1, QStringLiteral("ready"), manualClock->nowUtc());
    await(state->resetOrdersToToday());
    ASSERT_EQ(state->orders().size(), 1);

    // With nobody signed in the next load is refused. The requested 10 January must not become the
    // shown day, because the list still holds the orders of today.
    actAs(QString());
    await(state->loadOrders(QDate(2026, 1, 10)));
    EXPECT_EQ(state->loadError(), QStringLiteral("Not signed in."));
    EXPECT_EQ(state->orders().size(), 1);
    EXPECT_EQ(state->historyDate(), std::nullopt);
    EXPECT_FALSE(state->isLoading());

    actAs(userId);
    // A load that succeeds also clears the error text of the failed one.
    await(state->resetOrdersToToday());
    EXPECT_TRUE(state->loadError().isEmpty());
}

// A slow load must not put the orders of one restaurant under the name of another, not even for a
// moment.
TEST_F(OrdersTabStateTest, ALoadThatEndsAfterARestaurantSwitchIsDropped)
{
    openTab(QStringLiteral("admin"));
    const QString otherId = createRestaurant(QStringLiteral("Saffron House"));
    addMember(otherId, userId, QStringLiteral("admin"));
    const QString firstOrderId = seedOrder(1, QStringLiteral("pending"), berlin(2026, 1, 14, 12, 0)).value(QStringLiteral("id")).toString();
    seedOrder(9, QStringLiteral("ready"), manualClock->nowUtc(), {}, otherId);
    // Kept only to compare the address after the switch, when the state must have a different
    // channel.
    RealtimeChannel* oldChannel = state->ordersChannel();
    bool firstRestaurantShownUnderSecond = false;
    // Looks at each change signal, since a wrong list that is replaced a moment later would not
    // show in the final checks.
    QObject::connect(state.get(), &OrdersTabState::changed, [&] {
        if (state->restaurant().id == otherId && findLoaded(firstOrderId))
            firstRestaurantShownUnderSecond = true;
    });

    // A history load of the first restaurant is under way when the shell
    // switches restaurant; it ends after the switch.
    QCoro::Task<> lateLoad = state->loadOrders(QDate(2026, 1, 14));
    // The switch comes before the load is awaited. It empties the list at once, without waiting
    // for either load to end.
    state->setRestaurant(restaurantSummary(otherId));
    EXPECT_TRUE(state->orders().isEmpty());
    await(std::move(lateLoad));
    // The awaited task is only the dropped load; the new restaurant's own load and channel are
    // waited for here.
    ASSERT_TRUE(waitUntil([this] { return !state->isLoading() && state->ordersChannel(); }));

    EXPECT_FALSE(firstRestaurantShownUnderSecond);
    ASSERT_EQ(state->orders().size(), 1);
    EXPECT_EQ(state->orders().first().order_number, QStringLiteral("ORD-9"));
    EXPECT_EQ(state->historyDate(), std::nullopt);
    EXPECT_NE(state->ordersChannel(), oldChannel);
    EXPECT_EQ(state->ordersChannel()->name(), QStringLiteral("kobu-orders-") + otherId);
}

// Setting the restaurant again with the same id must keep the open detail and the same channel.
// Another id closes the detail, forgets the selected order and reports -1, the direction of a move
// back.
TEST_F(OrdersTabStateTest, ARestaurantSwitchReturnsToTheListAndRebuildsWithTheSameIdChangeNothing)
{
    openTab(QStringLiteral("admin"));
    const Row order = seedOrder(1, QStringLiteral("pending"), manualClock->nowUtc());
    await(state->resetOrdersToToday());
    state->openDetail(state->orders().first());
    RealtimeChannel* channel = state->ordersChannel();

    state->setRestaurant(restaurantSummary());
    EXPECT_EQ(state->currentView(), QStringLiteral("detail"));
    EXPECT_EQ(state->ordersChannel(), channel);

    const QString otherId = createRestaurant(QStringLiteral("Saffron House"));
    addMember(otherId, userId, QStringLiteral("admin"));
    state->setRestaurant(restaurantSummary(otherId));
    EXPECT_EQ(state->currentView(), QStringLiteral("list"));
    EXPECT_EQ(state->selectedOrderId(), std::nullopt);
    EXPECT_EQ(state->viewDirection(), -1);
    settle();
    EXPECT_TRUE(state->orders().isEmpty());
}

// The shell is told once per move, and the total of 8 is made of detail, edit, back, back, edit,
// close, merged bills and footer. The refused edit and the last footer press add nothing.
TEST_F(OrdersTabStateTest, InnerViewsOpenAndCloseInPairsAndTellTheShell)
{
    openTab(QStringLiteral("manager"));
    seedOrder(1, QStringLiteral("pending"), manualClock->nowUtc(), {{QStringLiteral("discount_percent"), 12.5},
                                                                   {QStringLiteral("flat_discount"), 40.0}});
    seedOrder(2, QStringLiteral("served"), manualClock->nowUtc(), {{QStringLiteral("order_completed"), true}});
    await(state->resetOrdersToToday());
    int notified = 0;
    state->setViewChangedCallback([&notified] { ++notified; });
    // Both orders carry the same creation time unless the clock moves, so the assertion below
    // makes sure that index 1 really is ORD-1.
    const OrderSummary open = state->orders().at(1);
    const OrderSummary completed = state->orders().at(0);
    ASSERT_EQ(open.order_number, QStringLiteral("ORD-1"));

    // A completed order cannot be edited: the view stays on the list and the shell hears nothing.
    state->openEdit(completed);
    EXPECT_EQ(state->currentView(), QStringLiteral("list"));
    EXPECT_EQ(notified, 0);

    state->openDetail(open);
    state->openEdit(open);
    EXPECT_EQ(state->currentView(), QStringLiteral("edit"));
    // The two discounts are written differently: 12.5 percent becomes 12.50 with two decimals,
    // while the flat 40.0 becomes 40.
    EXPECT_EQ(state->editFields().percentDiscount, QStringLiteral("12.50"));
    EXPECT_EQ(state->editFields().flatDiscount, QStringLiteral("40"));
    EXPECT_EQ(state->editItems().size(), 1);
    state->handleShellBackButton();
    EXPECT_EQ(state->currentView(), QStringLiteral("detail"));
    // Leaving the edit view resets its fields, so the next order does not start with these
    // discounts.
    EXPECT_TRUE(state->editFields() == OrderEditFields{});
    state->handleShellBackButton();
    EXPECT_EQ(state->currentView(), QStringLiteral("list"));

    // This time the edit is opened from the list, yet closing it leads to the order's detail.
    state->openEdit(open);
    state->closeEdit();
    EXPECT_EQ(state->currentView(), QStringLiteral("detail"));

    state->openMergedOrdersView();
    EXPECT_EQ(state->selectedOrderId(), std::nullopt);
    state->resetToMainPageFromFooter();
    EXPECT_EQ(state->currentView(), QStringLiteral("list"));
    EXPECT_EQ(state->viewDirection(), -1);
    EXPECT_EQ(state->viewOpenCount(), 2);
    EXPECT_EQ(notified, 8);

    // On the list the footer does nothing.
    state->resetToMainPageFromFooter();
    EXPECT_EQ(notified, 8);
}

TEST_F(OrdersTabStateTest, AnAlertOpensAnOrderCreatedAfterTheLastLoad)
{
    openTab(QStringLiteral("admin"));
    const Row order = seedOrder(31, QStringLiteral("cancelled"), manualClock->nowUtc());
    // A blank id and an empty number name no order, so the call leaves the list as it is.
    await(state->openOrderFromNotification(QStringLiteral(" "), QString()));
    EXPECT_EQ(state->currentView(), QStringLiteral("list"));

    // The new order has not been loaded, as no event was drained and the clock stood still, so the
    // call has to fetch it. The filter moves to the order's own status, which would otherwise risk
    // hiding it.
    await(state->openOrderFromNotification(order.value(QStringLiteral("id")).toString(), QStringLiteral("ORD-31")));
    EXPECT_EQ(state->currentView(), QStringLiteral("detail"));
    EXPECT_EQ(state->statusFilter(), QStringLiteral("Cancelled"));
    EXPECT_EQ(state->selectedOrderId(), order.value(QStringLiteral("id")).toString());

    // An unknown order closes the open detail, puts the filter back to All and shows a hint.
    await(state->openOrderFromNotification(QStringLiteral("missing"), QStringLiteral("ORD-99")));
    EXPECT_EQ(state->currentView(), QStringLiteral("list"));
    EXPECT_EQ(state->statusFilter(), QStringLiteral("All"));
    EXPECT_EQ(snacks.last(), QStringLiteral("Order not found yet. Pull down to refresh Orders."));
}

TEST(FindOrderForNotification, MatchesIdThenNumberWithOrWithoutPrefix)
{
    OrderSummary first;
    first.id = QStringLiteral("a1");
    first.order_number = QStringLiteral("ORD-12");
    OrderSummary second;
    second.id = QStringLiteral("b2");
    second.order_number = QStringLiteral("ORD-7");
    const QList<OrderSummary> orders{first, second};
    struct Case {
        const char* id;
        const char* number;
        const char* expected;
    };
    // The id text is tried as an id first and then as a number, trimmed and with or without the
    // prefix: " ORD-7 " and "7" both give b2. With "x" nothing matches, so the number 12 decides
    // and gives a1. A lower-case "ord-7" in place of the id finds nothing.
    const Case cases[] = {
        {"b2", "", "b2"}, {" ORD-7 ", "", "b2"}, {"7", "", "b2"}, {"x", "12", "a1"},
        {"", "ORD-12", "a1"}, {"ord-7", "", ""}, {"", "", ""}, {"x", "13", ""},
    };
    for (const Case& c : cases) {
        const auto found = findOrderForNotification(orders, QLatin1String(c.id), QLatin1String(c.number));
        SCOPED_TRACE(std::string(c.id) + "/" + c.number);
        // No match is turned into an empty id, so it can be compared with the empty expectation.
        EXPECT_EQ(found ? found->id : QString(), QLatin1String(c.expected));
    }
    // Here the prefix is removed in lower case too, together with the space after it.
    EXPECT_EQ(orderNumberWithoutPrefix(QStringLiteral("ord- 42")), QStringLiteral("42"));
}

} // namespace
} // namespace kobu::test
