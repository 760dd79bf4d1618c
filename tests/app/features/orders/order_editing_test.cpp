/*
 * Tests order editing at two levels. The plain tests hand made-up lines, charges and text fields
 * to the functions for figures, labels and audit summaries, and compare exact numbers and wording.
 * The OrderEditSaveTest cases seed an order in the backend, open it through the tab state, edit
 * and save it, then read the stored rows back. Each of them seeds before opening the tab, because
 * findLoaded() is dereferenced unchecked and has to find the order among those loaded.
 */
#include "app/features/orders/order_edit_figures.h"
#include "app/shared/bill/orders_day.h"
#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"
#include "tests/app/features/orders/orders_test_support.h"
#include "tests/support/test_support.h"

namespace kobu::test {
namespace {

OrderItemSummary line(const QString& id, const QString& name, double price, qint64 quantity, const QString& variant = {})
{
    OrderItemSummary item;
    item.id = id;
    item.item_name = name;
    item.variant_name = variant;
    item.unit_price = price;
    item.quantity = quantity;
    return item;
}

// Discounts arrive as typed text, so the table covers empty, negative, too large and non-numeric
// input too. Lines of 2 x 150 + 80 = 380 and a charge of 20 give every row the same 400 to start
// from.
TEST(OrderEditFiguresTest, FiguresFollowTheFields)
{
    const QList<OrderItemSummary> items{line("a", "Dal", 150, 2), line("b", "Roti", 80, 1)};
    const QList<OrderChargeLine> charges{{"c1", "Packing", 20}};
    struct Case {
        const char* percent;
        const char* flat;
        double percentAmount;
        double grandTotal;
        double percentStored;
    };
    // First row: the percentage is taken from the 380 subtotal without the charges, so 10% is 38
    // and 380 + 20 - 38 - 15 = 347. Second row: a flat 1000 exceeds the 400 due, and the total
    // stops at 0 instead of going negative.
    const Case cases[] = {
        {"10", "15", 38, 347, 10},
        {"", "1000", 0, 0, 0},
        // Out of its range: refused on save, and meanwhile it takes nothing off.
        {"150", "", 0, 400, 0},
        {"-5", "", 0, 400, 0},
        {"abc", "xyz", 0, 400, 0},
    };
    for (const Case& c : cases) {
        OrderEditFields fields;
        fields.percentDiscount = QLatin1String(c.percent);
        fields.flatDiscount = QLatin1String(c.flat);
        const OrderEditFigures figures = orderEditFigures(items, charges, fields);
        EXPECT_DOUBLE_EQ(figures.subtotal, 380) << c.percent;
        EXPECT_DOUBLE_EQ(figures.chargesTotal, 20) << c.percent;
        EXPECT_DOUBLE_EQ(figures.percent, c.percentStored) << c.percent;
        EXPECT_DOUBLE_EQ(figures.percentAmount, c.percentAmount) << c.percent;
        EXPECT_DOUBLE_EQ(figures.grandTotal, c.grandTotal) << c.percent;
    }
}

// The charge with the id kobu-auto-gst is worked out again from the lines and its passed amount is
// ignored: 19 goes in, but 3 x 100 at 5% gives 15. The other charge is kept as it is, so charges
// are 15 + 20 = 35.
TEST(OrderEditFiguresTest, TheAutomaticGstLineFollowsTheEditedLines)
{
    OrderItemSummary dal = line("a", "Dal", 100, 3);
    dal.gst_percent = 5;
    const QList<OrderChargeLine> charges{{"kobu-auto-gst", "GST Amount", 19}, {"c1", "Packing", 20}};
    const OrderEditFigures figures = orderEditFigures({dal}, charges, {});
    ASSERT_EQ(figures.keptCharges.size(), 2);
    EXPECT_DOUBLE_EQ(figures.keptCharges.first().amount, 15);
    EXPECT_DOUBLE_EQ(figures.chargesTotal, 35);
    EXPECT_DOUBLE_EQ(figures.grandTotal, 335);
}

// The item key joins name, variant and price to two decimals, with the name trimmed and both texts
// in lower case, so spelling differences of that kind do not split an item. localId() must give a
// new value even when the prefix repeats.
TEST(OrderEditTextsTest, CleanNumberAndLabels)
{
    EXPECT_EQ(cleanNumber(10), QStringLiteral("10"));
    EXPECT_EQ(cleanNumber(12.5), QStringLiteral("12.50"));
    EXPECT_EQ(orderEditItemLabel(line("a", "Naan", 40, 1, " Butter ")), QStringLiteral("Naan (Butter)"));
    EXPECT_EQ(orderEditItemLabel(line("a", "Naan", 40, 1, "  ")), QStringLiteral("Naan"));
    // The till's "Item - Variant" names keep their variant once.
    EXPECT_EQ(orderEditItemLabel(line("a", "Veg Biryani - Full", 220, 1, "Full")), QStringLiteral("Veg Biryani - Full"));
    EXPECT_EQ(orderEditItemKey(line("a", " Naan ", 40, 1, "Butter")), QStringLiteral("naan|butter|40.00"));
    EXPECT_NE(localId(QStringLiteral("charge")), localId(QStringLiteral("charge")));
}

// The total is stored as given, not checked against the items, which lets a test build an order
// whose stored total no longer fits its lines.
OrderSummary loadedOrder(QList<OrderItemSummary> items, double grandTotal)
{
    OrderSummary order;
    order.id = QStringLiteral("o1");
    order.order_number = QStringLiteral("ORD-7");
    order.items = std::move(items);
    order.grand_total = grandTotal;
    return order;
}

OrderEditFigures figuresFor(const QList<OrderItemSummary>& items)
{
    return orderEditFigures(items, {}, {});
}

// The removed Naan comes first because entries go by label, although Paneer Tikka is the order's
// first line. The total closes the list: 2 x 200 + 40 = 440 becomes 3 x 200 = 600.
TEST(OrderEditAuditSummaryTest, ChangesAreListedByLabelThenTotals)
{
    const OrderSummary order = loadedOrder({line("a", "Paneer Tikka", 200, 2), line("b", "Naan", 40, 1, "Butter")}, 440);
    const QList<OrderItemSummary> edited{line("a", "Paneer Tikka", 200, 3)};
    EXPECT_EQ(orderEditAuditSummary(order, edited, figuresFor(edited)),
              QStringLiteral("removed 1 x Naan (Butter); Paneer Tikka quantity changed from 2 to 3; total changed from %1 to %2")
                  .arg(formatCurrency(440), formatCurrency(600)));

    EXPECT_EQ(orderEditAuditSummary(order, order.items, figuresFor(order.items)), QStringLiteral("saved without item or total changes"));
    // Same lines, but a stored total of 300 where they add up to 440: the total entry compares the
    // stored value with the new figures, so it appears without any item change.
    const OrderSummary stale = loadedOrder(order.items, 300);
    EXPECT_EQ(orderEditAuditSummary(stale, stale.items, figuresFor(stale.items)),
              QStringLiteral("total changed from %1 to %2").arg(formatCurrency(300), formatCurrency(440)));
}

TEST(OrderEditAuditSummaryTest, RepeatedLinesCountOnceAndOnlyEightEntriesShow)
{
    // Both Tea lines share name, variant and price. They give one entry, which starts from the
    // later line's 4 and not from the sum of 5. The total is 100 before and after (20 + 80, then 5
    // x 20), so no total entry follows.
    const OrderSummary twice = loadedOrder({line("a", "Tea", 20, 1), line("b", "Tea", 20, 4)}, 100);
    const QList<OrderItemSummary> edited{line("a", "Tea", 20, 5)};
    EXPECT_EQ(orderEditAuditSummary(twice, edited, figuresFor(edited)), QStringLiteral("Tea quantity changed from 4 to 5"));

    // Ten removed dishes and a total falling from 100 to 0 are more than the summary holds; it
    // stops at eight entries.
    QList<OrderItemSummary> many;
    for (int i = 0; i < 10; ++i)
        many << line(QString::number(i), QStringLiteral("Dish %1").arg(i), 10, 1);
    const OrderSummary order = loadedOrder(many, 100);
    const QString summary = orderEditAuditSummary(order, {}, figuresFor({}));
    EXPECT_EQ(summary.split(QStringLiteral("; ")).size(), 8);
    EXPECT_TRUE(summary.startsWith(QStringLiteral("removed 1 x Dish 0; removed 1 x Dish 1")));
}

class OrderEditSaveTest : public OrdersFixture {
protected:
    // An order with Dal 2 x 150 and Roti 1 x 80, a custom discount label
    // and a stored total of 380.
    QString seedEditableOrder()
    {
        // The order goes in first because its lines need the id it is given. Its totals are
        // written by hand and must match the lines below, 2 x 150 + 80 = 380, as the cases count
        // from them.
        const Row order = seedOne(QStringLiteral("orders"),
                                  {{QStringLiteral("restaurant_id"), restaurantId},
                                   {QStringLiteral("order_number"), 7},
                                   {QStringLiteral("order_type"), QStringLiteral("dine_in")},
                                   {QStringLiteral("status"), QStringLiteral("pending")},
                                   {QStringLiteral("subtotal"), 380.0},
                                   {QStringLiteral("grand_total"), 380.0},
                                   {QStringLiteral("discount_percent_label"), QStringLiteral("Festival")},
                                   {QStringLiteral("created_at"), isoUtc(manualClock->nowUtc().addSecs(-60))}});
        const QString id = order.value(QStringLiteral("id")).toString();
        const std::tuple<const char*, double, qint64> lines[] = {{"Dal", 150.0, 2}, {"Roti", 80.0, 1}};
        for (const auto& [name, price, quantity] : lines)
            seedOne(QStringLiteral("order_items"), Row{{QStringLiteral("order_id"), id},
                                                       {QStringLiteral("restaurant_id"), restaurantId},
                                                       {QStringLiteral("item_name"), QString::fromLatin1(name)},
                                                       {QStringLiteral("unit_price"), price},
                                                       {QStringLiteral("quantity"), quantity}});
        return id;
    }
    Row storedOrder(const QString& id) { return await(service(QStringLiteral("orders")).eq(QStringLiteral("id"), id).single()); }
    Rows storedLines(const QString& id) { return await(service(QStringLiteral("order_items")).eq(QStringLiteral("order_id"), id).execute()); }
};

// Roti goes from 1 to 0, which removes the line, and Dal from 2 to 3, so the subtotal is 3 x 150 =
// 450. With 20 for packing, 10% off (45) and a flat 15 off, the total is 450 + 20 - 45 - 15 = 410.
TEST_F(OrderEditSaveTest, ASaveWritesTheFiguresTheLinesAndOneAuditEntry)
{
    const QString id = seedEditableOrder();
    openTab(QStringLiteral("manager"));
    state->openEdit(*findLoaded(id));
    ASSERT_EQ(state->currentView(), QStringLiteral("edit"));
    QString dal;
    QString roti;
    for (const OrderItemSummary& item : state->editItems())
        (item.item_name == QLatin1String("Dal") ? dal : roti) = item.id;
    state->decreaseEditItem(roti);
    state->increaseEditItem(dal);
    OrderEditFields fields = state->editFields();
    fields.chargeLabel = QStringLiteral("Packing");
    fields.chargeAmount = QStringLiteral("20");
    fields.percentDiscount = QStringLiteral("10");
    fields.flatDiscount = QStringLiteral("15");
    state->setEditFields(fields, true);
    // Turns the label and amount set in the fields above into a charge, so setEditFields() has to
    // come first.
    state->addChargeLine();
    ASSERT_EQ(state->editCharges().size(), 1);
    await(state->saveEditedOrder());

    EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
    EXPECT_TRUE(snacks.contains(QStringLiteral("Order updated.")));
    EXPECT_EQ(state->currentView(), QStringLiteral("detail"));
    const Row order = storedOrder(id);
    EXPECT_DOUBLE_EQ(doubleValue(order.value("subtotal")), 450);
    EXPECT_DOUBLE_EQ(doubleValue(order.value("charges_total")), 20);
    EXPECT_DOUBLE_EQ(doubleValue(order.value("discount_percent_amount")), 45);
    EXPECT_DOUBLE_EQ(doubleValue(order.value("grand_total")), 410);
    // The custom label is kept; the flat label, never set, saves its default.
    EXPECT_EQ(stringValue(order.value("discount_percent_label")), QStringLiteral("Festival"));
    EXPECT_EQ(stringValue(order.value("flat_discount_label")), QStringLiteral("Amount"));
    const Rows lines = storedLines(id);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(stringValue(lines.first().value("item_name")), QStringLiteral("Dal"));
    EXPECT_EQ(intValue(lines.first().value("quantity")), 3);

    Rows audits;
    // The audit entry is polled for, so the test does not depend on it being written by the time
    // the save returns.
    EXPECT_TRUE(waitUntil([&] {
        audits = await(service(QStringLiteral("audit_logs")).eq(QStringLiteral("action"), QStringLiteral("order.edited")).execute());
        return !audits.isEmpty();
    }));
    ASSERT_EQ(audits.size(), 1);
    EXPECT_EQ(stringValue(audits.first().value("summary")),
              QStringLiteral("ORD-7 edited: Dal quantity changed from 2 to 3; removed 1 x Roti; charges changed from %1 to %2; "
                             "discount percent changed from 0% to 10%; flat discount changed from %3 to %4; total changed from %5 to %6.")
                  .arg(formatCurrency(0), formatCurrency(20), formatCurrency(0), formatCurrency(15), formatCurrency(380), formatCurrency(410)));
}

TEST_F(OrderEditSaveTest, RemovingEveryLineRefusesTheSave)
{
    const QString id = seedEditableOrder();
    openTab(QStringLiteral("admin"));
    state->openEdit(*findLoaded(id));
    // Loops over a copy, because removeEditItem() changes the state's own list during the loop.
    for (const OrderItemSummary& item : QList<OrderItemSummary>(state->editItems()))
        state->removeEditItem(item.id);
    await(state->saveEditedOrder());
    EXPECT_EQ(errors, QStringList{QStringLiteral("An order must have at least one item.")});
    EXPECT_EQ(storedLines(id).size(), 2);
    EXPECT_EQ(state->currentView(), QStringLiteral("edit"));
}

// Calls the replacing function directly with one good line and one whose price is not a number.
// Neither the new totals of 1 nor the good line may survive the failure: the call applies as a
// whole or not at all.
TEST_F(OrderEditSaveTest, AFailingLineLeavesTheOrderAsItWas)
{
    const QString id = seedEditableOrder();
    openTab(QStringLiteral("admin"));
    const OrderSummary loaded = *findLoaded(id);
    QVariantList expectedIds;
    for (const OrderItemSummary& item : loaded.items)
        expectedIds << item.id;
    QVariantMap broken = loaded.items.at(1).toInsertRow(restaurantId, id);
    broken.insert(QStringLiteral("unit_price"), QStringLiteral("not a price"));
    // The expected ids and total match what is stored, so the broken price, and not an order
    // changed meanwhile, is what makes the call fail.
    const QVariantMap params{{QStringLiteral("p_order_id"), id},
                             {QStringLiteral("p_order"), QVariantMap{{QStringLiteral("grand_total"), 1.0}, {QStringLiteral("subtotal"), 1.0}}},
                             {QStringLiteral("p_items"), QVariantList{loaded.items.at(0).toInsertRow(restaurantId, id), broken}},
                             {QStringLiteral("p_expected_item_ids"), expectedIds},
                             {QStringLiteral("p_expected_grand_total"), 380.0}};
    auto call = backend().rpc(QStringLiteral("kobu_replace_order_items"), params);
    EXPECT_ANY_THROW(await(std::move(call)));

    EXPECT_DOUBLE_EQ(doubleValue(storedOrder(id).value("grand_total")), 380);
    const Rows lines = storedLines(id);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(stringValue(lines.at(0).value("id")), loaded.items.at(0).id);
    EXPECT_EQ(stringValue(lines.at(1).value("id")), loaded.items.at(1).id);
}

// The stored total becomes 999 behind the open edit, which was loaded with 380. The save is
// refused: 999 stays, Dal stays at 2 instead of the edited 3, and the saving flag is cleared
// again.
TEST_F(OrderEditSaveTest, AnOrderChangedElsewhereIsNotOverwritten)
{
    const QString id = seedEditableOrder();
    openTab(QStringLiteral("admin"));
    state->openEdit(*findLoaded(id));
    state->increaseEditItem(state->editItems().first().id);
    await(service(QStringLiteral("orders")).eq(QStringLiteral("id"), id).update({{QStringLiteral("grand_total"), 999.0}}));
    await(state->saveEditedOrder());

    EXPECT_EQ(errors, QStringList{QStringLiteral("This order was changed on another device. Reloaded.")});
    EXPECT_DOUBLE_EQ(doubleValue(storedOrder(id).value("grand_total")), 999);
    EXPECT_EQ(intValue(storedLines(id).first().value("quantity")), 2);
    EXPECT_EQ(state->currentView(), QStringLiteral("edit"));
    EXPECT_FALSE(state->isSaving());
}

} // namespace
} // namespace kobu::test
