// A month of orders made through the program's own screens: placed at the
// till (through the store's procedure, and on the last days through the
// till's own direct write, as when the procedure is missing), then edited,
// completed, paid, put on an owner's tab, cancelled and merged through the
// Orders tab, on days with GST on and off. Read back, every order's total is
// the sum of its lines, charges and discounts.
#include "app/features/orders/orders_tab_state.h"
#include "app/shared/utils/row_values.h"
#include "backend/embedded/embedded_backend.h"
#include "tests/app/features/pos/pos_test_support.h"
#include "tests/support/test_support.h"

#include <cmath>

namespace kobu::test {
namespace {

// The Orders tab's questions answered as the manager would.
class ManagerAnswers : public OrdersTabPrompts {
public:
    QCoro::Task<std::optional<QDate>> pickOrdersDate(QDate, QDate, QDate) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> askCancelPasscode() override { co_return QStringLiteral("7316"); }
    // The first owner offered, or an empty row if there is none. The test seeds a single owner, so
    // the choice is certain.
    QCoro::Task<std::optional<Row>> pickOwner(Rows owners) override { co_return owners.value(0); }
    QCoro::Task<bool> confirmChangedMergedBill(QString, QString) override { co_return true; }
};

class MonthOfOrdersTest : public PosFixture {
protected:
    // The loaded order with this id, as the Orders tab holds it now.
    static OrderSummary shown(const OrdersTabState& tab, const QString& id)
    {
        // Returns a copy, so it does not follow later changes. The test calls this again before
        // each action to pass on the order as the tab holds it by then. A missing order records a
        // failure and gives an empty one, without ending the test.
        for (const OrderSummary& order : tab.orders()) {
            if (order.id == id)
                return order;
        }
        ADD_FAILURE() << "order " << id.toStdString() << " is not shown";
        return {};
    }
    // Waits until the tab is neither saving nor loading. Callers assert the result, because the
    // next step reads the list that the last one changed.
    bool settleOrders(OrdersTabState& tab)
    {
        return settleWhile([&tab] { return tab.isSaving() || tab.isLoading(); });
    }

    // The tab gets a pointer to this. As a member of the fixture it outlives the tab, which is
    // local to the test.
    ManagerAnswers answers;
};

TEST_F(MonthOfOrdersTest, EveryTotalIsTheSumOfItsLinesChargesAndDiscounts)
{
    // The stock of 100000 is far more than 120 orders can use, so no order here runs short of a
    // dish.
    const QString mains = seedCategory(QStringLiteral("Mains"));
    const QString dosa = seedItem(QStringLiteral("Dosa"), mains, 120, 100000);
    const QString tea = seedItem(QStringLiteral("Tea"), mains, 25.5, 100000);
    const QString thali = seedItem(QStringLiteral("Thali"), mains, 150, 100000);
    // The variant costs 180 against the dish's own 150, so a line billed at the wrong one of the
    // two has a different total.
    const QString large = seedVariant(thali, QStringLiteral("Large"), 180);
    seedOne(QStringLiteral("kobu_restaurant_owners"), {{QStringLiteral("restaurant_id"), restaurantId},
                                                       {QStringLiteral("name"), QStringLiteral("Arun")},
                                                       {QStringLiteral("share_percent"), 100.0}});
    setGst(false);
    POSTabState& pos = openTab(QStringLiteral("manager"));
    OrdersTabState orders(restaurantSummary(), pos.access());
    orders.setPrompts(&answers);
    orders.setAmountPrompt([](QString, double) -> QCoro::Task<std::optional<double>> { co_return 100.0; });
    orders.start();
    ASSERT_TRUE(settleOrders(orders));

    // Each day is counted from this moment, and the same moment bounds the times of the merged
    // bills at the end.
    const QDateTime first = manualClock->nowUtc();
    constexpr int days = 30;
    int placed = 0;
    for (int day = 0; day < days; ++day) {
        SCOPED_TRACE(day);
        manualClock->setNowUtc(first.addDays(day));
        // GST is off on days 0, 3, 6 and so on, 10 of the 30, and on for the other 20.
        setGst(day % 3 != 0);
        // The last days the store has no order procedure: the till writes
        // the order itself.
        if (day == days - 5) {
            // Replaced once, on day 25, and left so for the rest of the month, which makes 20
            // orders by direct write. PGRST202 is the code PostgREST gives for a function it
            // cannot find.
            store().registerProcedure(QStringLiteral("create_pos_order_with_stock"), [](StoreTransaction&, const QVariantMap&) -> QVariant {
                throw BackendError(QStringLiteral("Could not find the function public.create_pos_order_with_stock in the schema cache"),
                                   QStringLiteral("PGRST202"));
            });
        }
        ASSERT_TRUE(settle());
        for (int n = 0; n < 4; ++n) {
            add(dosa);
            // The comparison includes the remainder itself, so each order has one to three cups.
            // Day 0 with n 0 gives one cup, and day 1 with n 1 gives three.
            for (int cups = 0; cups <= (day + n) % 3; ++cups)
                add(tea);
            // Set before the thali is added, so that if the till opens a sheet for the dish, it is
            // answered with the large variant.
            prompts.onSheet = [&](const MenuItemSummary& item) { add(item.id, large); };
            if (n == 1)
                add(thali);
            // Makes sure there is a line for first() to return below, whether or not the order
            // before left one.
            if (pos.chargeLines().isEmpty())
                pos.addChargeLine();
            // The charge runs from 10 for the first order of the day to 13 for the fourth.
            pos.updateChargeLine(pos.chargeLines().first().id, QStringLiteral("Packaging"), 10.0 + n);
            // The four orders cover each mix of discounts: the first has only the flat 7, the
            // second none, the third only 12.5 percent and the fourth both. Both texts are set
            // every time, so nothing carries over from the order before.
            pos.setDiscountPercentText(n >= 2 ? QStringLiteral("12.5") : QString());
            pos.setFlatDiscountText(n % 3 == 0 ? QStringLiteral("7") : QString());
            pos.goToCheckout();
            pos.setOrderType(QStringLiteral("Dine In"));
            pos.setOrderName(QStringLiteral("Table %1").arg(n + 1));
            place();
            ++placed;
            // An emptied cart is the sign that the order went through. If it is not empty the test
            // stops, as the next order would be added on top of this one.
            ASSERT_TRUE(pos.cartItems().isEmpty()) << errors.join(QLatin1Char('|')).toStdString();
        }

        // The clock has moved on a day, so the tab is brought to the new date. It must then hold
        // the four orders just placed and none from earlier days.
        await(orders.resetOrdersToToday());
        ASSERT_TRUE(settleOrders(orders));
        ASSERT_EQ(orders.orders().size(), 4);
        // Newest first.
        const QString fourth = orders.orders().at(0).id;
        // The names follow the order of placing, so index 3 is the order made with n 0. The ids
        // are kept rather than the orders, since the list changes with each step below.
        const QString third = orders.orders().at(1).id;
        const QString second = orders.orders().at(2).id;
        const QString firstOfDay = orders.orders().at(3).id;

        // The first: a cup more and a flat discount, then completed and paid.
        orders.openEdit(shown(orders, firstOfDay));
        // The first order has no thali and its tea was added after the dosa, so its last line is
        // taken as the cup.
        const QString cup = shown(orders, firstOfDay).items.last().id;
        orders.increaseEditItem(cup);
        OrderEditFields fields;
        // Takes the place of the flat 7 given at the till, so the stored total has to be worked
        // out anew from the edited lines and discount.
        fields.flatDiscount = QStringLiteral("15");
        orders.setEditFields(fields, true);
        await(orders.saveEditedOrder());
        ASSERT_TRUE(settleOrders(orders));
        await(orders.completeOrder(shown(orders, firstOfDay)));
        const QString method = day % 2 ? QStringLiteral("UPI") : QStringLiteral("Half UPI and Half Cash");
        await(orders.setPaymentMethod(shown(orders, firstOfDay), method));
        ASSERT_TRUE(settleOrders(orders));
        await(orders.markPaymentComplete(shown(orders, firstOfDay)));
        ASSERT_TRUE(settleOrders(orders));
        EXPECT_TRUE(shown(orders, firstOfDay).payment_completed) << snacks.join(QLatin1Char('|')).toStdString();

        // The second goes on the owner's tab, completed first on odd days.
        if (day % 2) {
            await(orders.completeOrder(shown(orders, second)));
            ASSERT_TRUE(settleOrders(orders));
        }
        // The owner is chosen by the prompt answers above. On even days the order gets here
        // without having been completed first.
        await(orders.openOwnerTabDialog(shown(orders, second)));
        ASSERT_TRUE(settleOrders(orders));
        EXPECT_EQ(shown(orders, second).status, QStringLiteral("Tabbed")) << snacks.join(QLatin1Char('|')).toStdString();

        // The last two are billed together, or the third is cancelled
        // every fourth day.
        if (day % 4 == 3) {
            // True on days 3, 7, 11 and so on to 27, seven in all. On those days the fourth order
            // stays as it was placed, and no bill is merged.
            await(orders.cancelOrderWithPasscode(shown(orders, third)));
            ASSERT_TRUE(settleOrders(orders));
            EXPECT_EQ(shown(orders, third).status, QStringLiteral("Cancelled")) << snacks.join(QLatin1Char('|')).toStdString();
        } else {
            orders.toggleMergeOrder(third);
            orders.toggleMergeOrder(fourth);
            await(orders.mergeSelectedOrdersIntoOne());
            ASSERT_TRUE(settleOrders(orders));
        }
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('|')).toStdString();

    const Rows stored = storedOrders();
    ASSERT_EQ(stored.size(), placed);
    int checked = 0;
    for (const Row& order : stored) {
        SCOPED_TRACE(order.value(QStringLiteral("order_number")).toLongLong());
        double lines = 0;
        for (const Row& line : storedLines(order.value(QStringLiteral("id")).toString())) {
            // Price times quantity needs no rounding to money, so this is held far tighter than
            // the sums below, which may be off by up to half a paisa.
            EXPECT_NEAR(doubleValue(line.value(QStringLiteral("line_total"))),
                        doubleValue(line.value(QStringLiteral("unit_price"))) * double(intValue(line.value(QStringLiteral("quantity")))), 1e-9);
            lines += doubleValue(line.value(QStringLiteral("line_total")));
        }
        double charges = 0;
        for (const QVariant& charge : order.value(QStringLiteral("charges")).toList())
            charges += mapValue(charge).value(QStringLiteral("amount")).toDouble();
        const double subtotal = order.value(QStringLiteral("subtotal")).toDouble();
        const double percent = order.value(QStringLiteral("discount_percent_amount")).toDouble();
        const double flat = order.value(QStringLiteral("flat_discount")).toDouble();
        EXPECT_NEAR(subtotal, lines, 0.005);
        EXPECT_NEAR(order.value(QStringLiteral("charges_total")).toDouble(), charges, 0.005);
        EXPECT_NEAR(percent, subtotal * order.value(QStringLiteral("discount_percent")).toDouble() / 100, 0.005);
        // The total never goes below zero, however large the discounts. On day 0 the fourth order
        // has a dosa and one tea, 145.5, with a charge of 13, 12.5 percent off (18.1875) and 7
        // off, which leaves 133.3125.
        EXPECT_NEAR(order.value(QStringLiteral("grand_total")).toDouble(), std::max(0.0, subtotal + charges - percent - flat), 0.005);
        ++checked;
    }
    EXPECT_EQ(checked, days * 4);
    // Each merged bill is the sum of its orders.
    const Rows merged = await(service(QStringLiteral("merged_orders")).execute());
    // Whole-number division: 30 / 4 is 7, the days with a cancelled order, which leaves 23 merged
    // bills.
    EXPECT_EQ(merged.size(), days - days / 4);
    for (const Row& bill : merged) {
        double subtotal = 0;
        double charges = 0;
        double discounts = 0;
        for (const QVariant& source : bill.value(QStringLiteral("source_orders")).toList()) {
            // Only the id is taken from the bill's own copy of the order. The amounts come from
            // the stored order, so a bill that agrees only with its own copy still fails.
            const Row order = await(service(QStringLiteral("orders")).eq(QStringLiteral("id"), mapValue(source).value(QStringLiteral("id"))).single());
            subtotal += order.value(QStringLiteral("subtotal")).toDouble();
            charges += order.value(QStringLiteral("charges_total")).toDouble();
            // The bill keeps one discount figure, where an order keeps the percentage amount and
            // the flat one apart.
            discounts += order.value(QStringLiteral("discount_percent_amount")).toDouble() + order.value(QStringLiteral("flat_discount")).toDouble();
        }
        EXPECT_NEAR(bill.value(QStringLiteral("subtotal")).toDouble(), subtotal, 0.005);
        EXPECT_NEAR(bill.value(QStringLiteral("charges_total")).toDouble(), charges, 0.005);
        EXPECT_NEAR(bill.value(QStringLiteral("discount_total")).toDouble(), discounts, 0.005);
        EXPECT_NEAR(bill.value(QStringLiteral("grand_total")).toDouble(), std::max(0.0, subtotal + charges - discounts), 0.005);
        // Made at the store's time, on the day its number names.
        const QDateTime made = QDateTime::fromString(bill.value(QStringLiteral("created_at")).toString(), Qt::ISODateWithMs);
        EXPECT_TRUE(made >= first && made < first.addDays(days)) << made.toString(Qt::ISODate).toStdString();
        // The number is made from the local date, so the stored time is turned to local time
        // first. Near midnight the UTC date can be a different one.
        EXPECT_TRUE(bill.value(QStringLiteral("merged_order_number")).toString().startsWith(
            QStringLiteral("MO-") + made.toLocalTime().date().toString(QStringLiteral("yyyyMMdd"))));
    }
    // The owner's tab holds every tabbed order at its total, and no cancelled one.
    const Rows tabs =
        await(service(QStringLiteral("kobu_owner_tabs")).select(QStringLiteral("order_id, order_number, tab_total, tabbed_at")).execute());
    // One order a day goes on the tab, always the second, while the cancelled one is always a
    // third. A count above 30 would mean that another order had got in.
    EXPECT_EQ(tabs.size(), days);
    for (const Row& tab : tabs) {
        const Row order = await(service(QStringLiteral("orders")).eq(QStringLiteral("id"), tab.value(QStringLiteral("order_id"))).single());
        // The store holds the status in lower case, while the Orders tab shows it above as
        // "Tabbed".
        EXPECT_EQ(order.value(QStringLiteral("status")), QStringLiteral("tabbed"));
        EXPECT_NEAR(tab.value(QStringLiteral("tab_total")).toDouble(), order.value(QStringLiteral("grand_total")).toDouble(), 0.005);
        EXPECT_EQ(tab.value(QStringLiteral("order_number")).toString(), order.value(QStringLiteral("order_number")).toString());
        // Tabbed and completed at one time, the store's.
        EXPECT_EQ(tab.value(QStringLiteral("tabbed_at")), order.value(QStringLiteral("completed_at")));
    }
}

} // namespace
} // namespace kobu::test
