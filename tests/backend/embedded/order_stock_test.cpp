/*
 * Runs order placement, edits and cancellations against the fixture's backend and checks what each
 * does to a dish's stock count, its availability and its audit log entries. Every test places an
 * order for two units of a freshly seeded dish, changes something, then reads the stored rows
 * again. The helpers place, edit and cancel go through the backend's procedures, while item,
 * stockOf and ledger read the outcome from the tables. A session must be set with actAs before an
 * order is placed, because the ledger helper expects the manager's id on each entry.
 */
#include "tests/support/backend_fixture.h"
#include "tests/support/test_support.h"

namespace kobu::test {
namespace {

// A dish's stock follows the food: an order takes it, an edit takes what it
// adds, and what an order gives up before the kitchen accepted it goes back.
class OrderStockTest : public BackendFixture {
public:
    void SetUp() override
    {
        BackendFixture::SetUp();
        restaurant = createRestaurant();
        manager = createMember(restaurant, QStringLiteral("manager"));
        // The category has to exist before the dish that refers to it. Staff Meal is seeded like
        // the tracked dishes apart from this category, so the category alone accounts for its
        // stock standing still.
        const QString inHouse = seedOne(QStringLiteral("menu_categories"),
                                        {{"restaurant_id", restaurant}, {"name", "In House"}, {"sort_order", -999999}})
                                    .value("id")
                                    .toString();
        // Tracking is off but the count is 4 rather than zero or null, so a mistaken deduction
        // would show up as a changed number.
        untracked = dish("Dosa", {{"stock_enabled", false}, {"stock_count", 4}});
        staffMeal = dish("Staff Meal", {{"category_id", inHouse}, {"stock_count", 9}});
    }

    // Seeds a menu item priced at 100 and returns its id. The entries in extra are merged over the
    // defaults, so a key given in both takes the value from extra.
    QString dish(const char* name, const Row& extra)
    {
        Row row{{"restaurant_id", restaurant}, {"name", QLatin1String(name)}, {"base_price", 100.0}};
        row.insert(extra);
        return seedOne(QStringLiteral("menu_items"), row).value("id").toString();
    }
    // Queries the table on every call, so a check made after a change sees the stored state and
    // not an earlier copy. Only the two selected columns are in the row.
    Row item(const QString& id)
    {
        return await(service(QStringLiteral("menu_items")).select(QStringLiteral("stock_count, is_available")).eq(QStringLiteral("id"), id).single());
    }
    qint64 stockOf(const QString& id) { return item(id).value("stock_count").toLongLong(); }

    // Placed at the till: the tracked dish, plus one untracked and one in-house line.
    QVariantMap place(const QString& dishId, qint64 quantity)
    {
        const auto line = [](const QString& id, qint64 units) { return QVariantMap{{"menu_item_id", id}, {"variant_id", QVariant()}, {"quantity", units}}; };
        const QVariantMap params{{"p_restaurant_id", restaurant}, {"p_order_type", "dine_in"}, {"p_customer_note", "Table 2"},
                                 {"p_customer_name", QVariant()}, {"p_customer_phone", QVariant()}, {"p_delivery_address", QVariant()},
                                 {"p_items", QVariantList{line(dishId, quantity), line(untracked, 1), line(staffMeal, 1)}},
                                 {"p_charges", QVariantList{}}, {"p_discount_percent", 0}, {"p_discount_percent_label", "Discount"},
                                 {"p_flat_discount", 0}, {"p_flat_discount_label", "Discount"}};
        // The procedure answers with a list of rows. An empty answer becomes an empty map here, so
        // its id reads as an empty string, which the caller can test for.
        return await(backend().rpc(QStringLiteral("create_pos_order_with_stock"), params)).toList().value(0).toMap();
    }

    // Saved from the editor: every line as stored, the first one's quantity changed.
    QCoro::Task<QVariant> edit(const QString& orderId, qint64 firstQuantity)
    {
        // Both reads finish before the procedure is called, so the ids and the total sent as
        // expectations are the ones stored at that moment.
        const Rows lines = await(service(QStringLiteral("order_items")).eq(QStringLiteral("order_id"), orderId).execute());
        const Row order = await(service(QStringLiteral("orders")).eq(QStringLiteral("id"), orderId).single());
        QVariantList items;
        QVariantList ids;
        for (const Row& line : lines) {
            // The list is still empty only for the first line, which is taken to be the tracked
            // dish because place sends it first. The other lines keep their stored quantity.
            const qint64 quantity = items.isEmpty() ? firstQuantity : line.value("quantity").toLongLong();
            items.append(QVariantMap{{"menu_item_id", line.value("menu_item_id")}, {"item_name", line.value("item_name")},
                                     {"unit_price", line.value("unit_price")}, {"quantity", quantity},
                                     {"line_total", line.value("unit_price").toDouble() * double(quantity)}});
            ids.append(line.value("id"));
        }
        // The task is handed back without being awaited, so a refusal by the procedure surfaces
        // where the caller awaits it.
        return backend().rpc(QStringLiteral("kobu_replace_order_items"),
                             {{"p_order_id", orderId}, {"p_order", QVariantMap{}}, {"p_items", items},
                              {"p_expected_item_ids", ids}, {"p_expected_grand_total", order.value("grand_total")}});
    }
    QCoro::Task<QVariant> cancel(const QString& orderId)
    {
        return backend().rpc(QStringLiteral("cancel_order_with_admin_passcode"), {{"p_order_id", orderId}, {"p_admin_passcode", "7316"}});
    }

    // The stock ledger entries of the dish: operation and the count change.
    QStringList ledger(const QString& dishId)
    {
        QStringList entries;
        // Entries keep the order in which the query returns them, and callers compare whole lists
        // with the placement entry first.
        for (const Row& row : await(service(QStringLiteral("audit_logs"))
                                        .eq(QStringLiteral("action"), QStringLiteral("menu.item.stock_count_changed"))
                                        .eq(QStringLiteral("entity_id"), dishId)
                                        .execute())) {
            const QVariantMap metadata = row.value("metadata").toMap();
            entries << QStringLiteral("%1 %2->%3")
                           .arg(metadata.value("operation").toString())
                           .arg(row.value("old_data").toMap().value("stock_count").toLongLong())
                           .arg(row.value("new_data").toMap().value("stock_count").toLongLong());
            // These two checks run for each entry found, so every call to this helper also
            // verifies who caused the change and how it was labelled.
            EXPECT_EQ(metadata.value("source"), QStringLiteral("user_action"));
            EXPECT_EQ(row.value("user_id"), manager);
        }
        return entries;
    }

    QString restaurant;
    QString manager;
    QString untracked;
    QString staffMeal;
};

TEST_F(OrderStockTest, EditsAndCancelsMoveTheDishesStockByTheTillsRules)
{
    enum class Action { edit, cancel };
    struct Case {
        const char* name;
        qint64 stock;        // the dish's count before the order of 2
        const char* status;  // the order's stage when changed
        Action action;
        qint64 quantity;     // the edited quantity
        // Empty when the change is expected to succeed; otherwise the exact error text.
        QString refusal;
        qint64 after;
        bool available;
        QStringList ledger;  // after the placement's own entry
    };
    // With a stock of 38 the placement leaves 36. Raising the quantity from 2 to 3 takes one more,
    // giving 35; asking for 39 needs 37 more and is refused. Cancel rows carry a quantity of 0
    // that is not used.
    const Case cases[] = {
        {"Pending +1", 38, "pending", Action::edit, 3, {}, 35, true, {"order_edited 36->35"}},
        {"Pending -1", 38, "pending", Action::edit, 1, {}, 37, true, {"order_edited 36->37"}},
        {"Accepted +1", 38, "accepted", Action::edit, 3, {}, 35, true, {"order_edited 36->35"}},
        // The kitchen may have used it: nothing comes back.
        {"Accepted -1", 38, "accepted", Action::edit, 1, {}, 36, true, {}},
        {"beyond stock", 38, "pending", Action::edit, 39, QStringLiteral("Only 36 stock available for Veg Biryani."), 36, true, {}},
        {"the last unit", 3, "pending", Action::edit, 3, {}, 0, false, {"order_edited 1->0"}},
        {"cancel Pending", 38, "pending", Action::cancel, 0, {}, 38, true, {"order_cancelled 36->38"}},
        // Sold out by the order and back on sale when it is cancelled.
        {"cancel Pending at 0", 2, "pending", Action::cancel, 0, {}, 2, true, {"order_cancelled 0->2"}},
        {"cancel Accepted", 38, "accepted", Action::cancel, 0, {}, 36, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own dish with a new id, so earlier cases leave no count or ledger
        // entries behind on it. The untracked and in-house dishes are shared by all cases.
        const QString biryani = dish("Veg Biryani", {{"stock_count", c.stock}});
        actAs(manager);
        const QString orderId = place(biryani, 2).value("id").toString();
        // Stops the whole test, since without an order id nothing below would be meaningful.
        ASSERT_FALSE(orderId.isEmpty());
        const QString placed = QStringLiteral("order_placed %1->%2").arg(c.stock).arg(c.stock - 2);
        EXPECT_EQ(ledger(biryani), QStringList{placed});
        // Sets the stage directly on the row once the order is placed, so the case depends only on
        // the status and not on how the kitchen reached it.
        await(service(QStringLiteral("orders")).eq(QStringLiteral("id"), orderId).update({{"status", QLatin1String(c.status)}}));

        // For an edit, the reads inside the helper happen here, outside the try block below, so
        // only the procedure's own error can count as the expected refusal.
        QCoro::Task<QVariant> change = c.action == Action::edit ? edit(orderId, c.quantity) : cancel(orderId);
        if (c.refusal.isEmpty()) {
            await(std::move(change));
        } else {
            try {
                await(std::move(change));
                ADD_FAILURE() << "the change went through";
            } catch (const BackendError& error) {
                EXPECT_EQ(error.message(), c.refusal);
            }
            // Nothing of the edit was written.
            const Rows lines = await(service(QStringLiteral("order_items")).eq(QStringLiteral("order_id"), orderId).execute());
            // The first line still holds the 2 units that were ordered, not the 39 that were asked
            // for.
            EXPECT_EQ(lines.value(0).value("quantity").toLongLong(), 2);
        }
        EXPECT_EQ(stockOf(biryani), c.after);
        EXPECT_EQ(item(biryani).value("is_available").toBool(), c.available);
        // Comparing the full list also proves absence: where the case lists no entries, the
        // placement must be the only one recorded.
        EXPECT_EQ(ledger(biryani), QStringList{placed} + c.ledger);
        // Untracked and in-house dishes never move.
        EXPECT_EQ(stockOf(untracked), 4);
        EXPECT_EQ(stockOf(staffMeal), 9);
        EXPECT_TRUE(ledger(untracked).isEmpty());
        EXPECT_TRUE(ledger(staffMeal).isEmpty());
    }
}

// A dish the owner took off sale stays off when an order gives units back.
TEST_F(OrderStockTest, AReturnLeavesADishTakenOffSaleOff)
{
    const QString biryani = dish("Veg Biryani", {{"stock_count", 10}});
    actAs(manager);
    const QString orderId = place(biryani, 2).value("id").toString();
    // The count is 8 at this point, so the dish is off sale because of this update and not because
    // it sold out. That is the difference from the case where a cancellation puts a sold-out dish
    // back on sale.
    await(service(QStringLiteral("menu_items")).eq(QStringLiteral("id"), biryani).update({{"is_available", false}}));
    await(cancel(orderId));
    // The two units do come back, from 8 to 10; only the availability flag is left as it was.
    EXPECT_EQ(stockOf(biryani), 10);
    EXPECT_FALSE(item(biryani).value("is_available").toBool());
}

} // namespace
} // namespace kobu::test
