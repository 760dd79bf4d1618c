/*
 * Checks how several orders become one bill, first with pure functions on hand-built summaries and
 * then through the tab state and the backend. The pure tests cover which orders may be merged, how
 * equal lines are combined and how a source order is compared with the copy kept in the bill. The
 * store tests seed order rows, open the tab so that its first load holds them, select and merge,
 * then read merged_orders back. A merge leaves its sources eligible, which is why the same two
 * orders can be merged twice.
 */
#include "app/features/orders/merged_source_changes.h"
#include "app/features/orders/order_merge_rules.h"
#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"
#include "tests/app/features/orders/orders_test_support.h"
#include "tests/support/test_support.h"

namespace kobu::test {
namespace {

// The variant defaults to an empty string, so lines built without one agree on it. The id stays
// unset, which lets the merge test prove that the ids it sees were given by mergeOrderItems.
OrderItemSummary dish(const QString& menuItem, const QString& name, double price, qint64 quantity, const QString& variant = {})
{
    OrderItemSummary item;
    item.menu_item_id = menuItem;
    item.variant_id = variant;
    item.item_name = name;
    item.unit_price = price;
    item.quantity = quantity;
    return item;
}

TEST(OrderMergeTest, OnlyOpenUnpaidOrdersAreEligible)
{
    struct Case {
        const char* status;
        bool completed;
        bool paid;
        bool eligible;
    };
    // The first two rows meet the whole rule. The others each fail it in one way: paid, completed,
    // or a status that rules the order out although both flags are false.
    const Case cases[] = {
        {"Pending", false, false, true},  {"Served", false, false, true},   {"Pending", false, true, false},
        {"Served", true, false, false},   {"Cancelled", false, false, false}, {"Tabbed", false, false, false},
    };
    for (const Case& c : cases) {
        OrderSummary order;
        order.id = QStringLiteral("o");
        order.status = QLatin1String(c.status);
        order.order_completed = c.completed;
        order.payment_completed = c.paid;
        // The list holds a single order, so the size after filtering is 1 when it is eligible and
        // 0 when it is not.
        EXPECT_EQ(mergeEligibleOrders({order}).size(), qsizetype(c.eligible ? 1 : 0)) << c.status << c.completed << c.paid;
    }
}

TEST(OrderMergeTest, EqualDishesAtTheSamePriceBecomeOneLine)
{
    // Five lines become four. The two plain Dosa lines at 120 add up to 2 + 3 = 5, while the one
    // at 130 and the one with variant v1 stay apart, so dish, price and variant all have to agree.
    // Merged lines keep the order of first appearance, which the checks by index rely on.
    const QList<OrderItemSummary> merged = mergeOrderItems({dish("m1", "Dosa", 120, 2), dish("m2", "Idli", 60, 1), dish("m1", "Dosa", 120, 3),
                                                            dish("m1", "Dosa", 130, 1), dish("m1", "Dosa", 120, 1, "v1")});
    ASSERT_EQ(merged.size(), 4);
    EXPECT_EQ(merged.at(0).item_name, QStringLiteral("Dosa"));
    EXPECT_EQ(merged.at(0).quantity, 5);
    EXPECT_EQ(merged.at(1).item_name, QStringLiteral("Idli"));
    EXPECT_DOUBLE_EQ(merged.at(2).unit_price, 130);
    EXPECT_EQ(merged.at(3).variant_id, QStringLiteral("v1"));
    EXPECT_TRUE(merged.at(0).id.startsWith(QStringLiteral("item-")));
    EXPECT_NE(merged.at(0).id, merged.at(1).id);
}

// Whether a source order changed since the merge, against the bill's copy.
TEST(OrderMergeTest, SourcesThatChangedSinceTheMergeAreNamedWithWhatChanged)
{
    // The order and the bill's copy start out equal, with 2 x 120 = 240 as the total, so whatever
    // a case reports comes from its own change.
    OrderSummary order;
    order.id = QStringLiteral("o1");
    order.order_number = QStringLiteral("ORD-1");
    order.status = QStringLiteral("Pending");
    order.grand_total = 240;
    order.items = {dish("m1", "Coffee", 120, 2)};
    MergedSourceOrderSummary copy;
    copy.id = order.id;
    copy.orderNumber = order.order_number;
    copy.totalAmount = 240;
    copy.items = order.items;
    MergedOrderSummary bill;
    bill.source_orders = {copy};

    // The reasons are compared in order, and an empty list means that the source must not be
    // reported at all.
    struct Case {
        const char* name;
        std::function<void(OrderSummary&)> change;
        QStringList reasons;
    };
    // Lines and total both count as an edit: 3 x 120 = 360 gives one "edited", and so does a total
    // lowered to 200 with the lines untouched. For a paid order a total that rose from 240 to 252
    // is accepted, but a changed quantity is still reported beside the payment.
    const Case cases[] = {
        {"unchanged", [](OrderSummary&) {}, {}},
        {"a line's quantity", [](OrderSummary& o) { o.items.first().quantity = 3; o.grand_total = 360; }, {"edited"}},
        {"a discount only", [](OrderSummary& o) { o.grand_total = 200; }, {"edited"}},
        {"served, still owing", [](OrderSummary& o) { o.status = QStringLiteral("Served"); o.order_completed = true; }, {}},
        // Paying writes the bill's GST line down: its total is no edit.
        {"paid with its GST recorded", [](OrderSummary& o) { o.payment_completed = true; o.grand_total = 252; }, {"paid"}},
        {"edited, then paid",
         [](OrderSummary& o) { o.items.first().quantity = 3; o.grand_total = 360; o.payment_completed = true; }, {"edited", "paid"}},
        {"cancelled", [](OrderSummary& o) { o.status = QStringLiteral("Cancelled"); }, {"cancelled"}},
        {"on an owner tab", [](OrderSummary& o) { o.status = QStringLiteral("Tabbed"); o.order_completed = true; }, {"on an owner tab"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OrderSummary now = order;
        c.change(now);
        // The current orders are passed as a map keyed by order id, and a source of the bill is
        // matched to its present state through that id.
        const QList<MergedSourceChange> changes = mergedSourceChanges(bill, {{now.id, now}});
        if (c.reasons.isEmpty()) {
            EXPECT_TRUE(changes.isEmpty());
            continue;
        }
        ASSERT_EQ(changes.size(), 1);
        EXPECT_EQ(changes.first().orderNumber, QStringLiteral("ORD-1"));
        EXPECT_EQ(changes.first().reasons, c.reasons);
    }
    // An empty map means the source could not be found. It is reported with a reason of its own
    // and not skipped, and the text puts that reason in brackets after the order number.
    const QList<MergedSourceChange> gone = mergedSourceChanges(bill, {});
    EXPECT_EQ(mergedSourceChangesText(gone), QStringLiteral("ORD-1 (no longer stored)"));
}

// GoogleTest does not allow TEST and TEST_F in one suite, so the tests that need the fixture get a
// class name different from OrderMergeTest.
class OrderMergeStoreTest : public OrdersFixture {};

TEST_F(OrderMergeStoreTest, MergingTwiceGivesTheNextNumberAndKeepsTheSources)
{
    const Row older = seedOrder(1, QStringLiteral("pending"), manualClock->nowUtc().addSecs(-120), {{QStringLiteral("subtotal"), 250.0}});
    const Row newer = seedOrder(2, QStringLiteral("served"), manualClock->nowUtc().addSecs(-60), {{QStringLiteral("subtotal"), 250.0}});
    seedOrder(3, QStringLiteral("pending"), manualClock->nowUtc().addSecs(-30), {{QStringLiteral("payment_completed"), true}});
    openTab(QStringLiteral("manager"));
    EXPECT_EQ(state->mergeEligibleOrders().size(), 2);

    // The number carries the local date, so the clock's UTC time is converted first. Near midnight
    // the two dates can differ.
    const QString prefix = QStringLiteral("MO-") + manualClock->nowUtc().toLocalTime().date().toString(QStringLiteral("yyyyMMdd"));
    // The second round selects the same two orders again and must get -002, since the sources are
    // still eligible after the first merge.
    for (const char* suffix : {"-001", "-002"}) {
        state->openMergeView();
        // The newer order is selected first on purpose: the bill must still list the older one
        // first, as the last check of this test shows.
        state->toggleMergeOrder(stringValue(newer.value("id")));
        state->toggleMergeOrder(stringValue(older.value("id")));
        await(state->mergeSelectedOrdersIntoOne());
        EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
        EXPECT_EQ(snacks.last(), QStringLiteral("Merged order %1%2 created. Source orders kept intact.").arg(prefix, QLatin1String(suffix)));
        EXPECT_EQ(state->currentView(), QStringLiteral("list"));
        EXPECT_EQ(state->mergeEligibleOrders().size(), 2);
    }
    const Rows merged = await(service(QStringLiteral("merged_orders")).eq(QStringLiteral("restaurant_id"), restaurantId).execute());
    ASSERT_EQ(merged.size(), 2);
    // Either row will do here, because both bills were made from the same two sources: 250 + 250 =
    // 500, with the dish lines of both orders joined into one of quantity 4.
    const Row bill = merged.first();
    EXPECT_DOUBLE_EQ(doubleValue(bill.value("subtotal")), 500);
    EXPECT_DOUBLE_EQ(doubleValue(bill.value("grand_total")), 500);
    const QVariantList items = bill.value("items").toList();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first().toMap().value("quantity").toLongLong(), 4);
    const QVariantList sources = bill.value("source_orders").toList();
    ASSERT_EQ(sources.size(), 2);
    EXPECT_EQ(sources.first().toMap().value("id").toString(), stringValue(older.value("id")));
}

TEST_F(OrderMergeStoreTest, FewerThanTwoEligibleOrdersWriteNothing)
{
    const Row open = seedOrder(1, QStringLiteral("pending"), manualClock->nowUtc().addSecs(-120));
    const Row paid = seedOrder(2, QStringLiteral("pending"), manualClock->nowUtc().addSecs(-60), {{QStringLiteral("payment_completed"), true}});
    openTab(QStringLiteral("admin"));
    state->openMergeView();
    state->toggleMergeOrder(stringValue(open.value("id")));
    await(state->mergeSelectedOrdersIntoOne());
    // The earlier refusal kept the open order selected, so this makes two selected orders of which
    // one is eligible. That passes the first check on the number selected and stops at the second,
    // on eligibility.
    state->toggleMergeOrder(stringValue(paid.value("id")));
    await(state->mergeSelectedOrdersIntoOne());
    EXPECT_EQ(errors, (QStringList{QStringLiteral("Select at least 2 orders to merge."), QStringLiteral("Select at least 2 eligible orders.")}));
    EXPECT_TRUE(await(service(QStringLiteral("merged_orders")).eq(QStringLiteral("restaurant_id"), restaurantId).execute()).isEmpty());
}

TEST_F(OrderMergeStoreTest, TheCounterContinuesPastTheHighestNumberOfTheDay)
{
    const Row first = seedOrder(1, QStringLiteral("pending"), manualClock->nowUtc().addSecs(-120));
    const Row second = seedOrder(2, QStringLiteral("pending"), manualClock->nowUtc().addSecs(-60));
    openTab(QStringLiteral("admin"));
    const QString day = manualClock->nowUtc().toLocalTime().date().toString(QStringLiteral("yyyyMMdd"));
    // The next number is taken from the highest numeric suffix of the same day. Here 999 leads to
    // 1000, which shows that the suffix may outgrow three digits, while "abc" is not a number and
    // 5000 belongs to another day.
    for (const QString& number : {QStringLiteral("MO-%1-999").arg(day), QStringLiteral("MO-%1-abc").arg(day), QStringLiteral("MO-19990101-5000")})
        seedOne(QStringLiteral("merged_orders"), {{QStringLiteral("restaurant_id"), restaurantId}, {QStringLiteral("merged_order_number"), number}});
    const QVariantList sources{QVariantMap{{QStringLiteral("id"), first.value("id")}}, QVariantMap{{QStringLiteral("id"), second.value("id")}}};
    // The procedure is called directly, without the tab state, so the day can be passed in and the
    // numbering is tested on its own.
    const QVariantMap params{{QStringLiteral("p_restaurant_id"), restaurantId},
                             {QStringLiteral("p_day"), day},
                             {QStringLiteral("p_merged_order"), QVariantMap{{QStringLiteral("source_orders"), sources}}}};
    auto call = backend().rpc(QStringLiteral("kobu_create_merged_order"), params);
    const QVariant answer = await(std::move(call));
    EXPECT_EQ(answer.toList().value(0).toMap().value("merged_order_number").toString(), QStringLiteral("MO-%1-1000").arg(day));
}

} // namespace
} // namespace kobu::test
