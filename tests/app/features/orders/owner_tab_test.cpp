/*
 * Checks how an order is put on an owner's tab: who may do it, what is written to the tab row and
 * to the order, and what stays as it was when the step is refused or fails. The fixture tests open
 * a tab with one seeded order, then either go through the owner dialog with a scripted choice or
 * hand an owner row straight to the marking call. Outcomes are read from the stored rows and also
 * from the tab's own list, so a difference between the two shows up.
 */
#include "app/features/orders/ui/owner_picker_dialog.h"
#include "app/features/orders/orders_tab_state.h"
#include "app/shared/utils/row_values.h"
#include "tests/app/features/orders/orders_test_support.h"
#include "tests/support/test_support.h"

namespace kobu::test {
namespace {

class OwnerTabTest : public OrdersFixture {
protected:
    // The tab is opened first because that signs the member in. The order is created at the manual
    // clock's present time, so it belongs to today, and the explicit reload puts it in the list.
    // The result is a copy and keeps these values when the list changes later, which the
    // stale-order test relies on.
    OrderSummary openWithOrder(const QString& role, qint64 number, const Row& extra = {})
    {
        openTab(role);
        const Row row = seedOrder(number, QStringLiteral("ready"), manualClock->nowUtc(), extra);
        await(state->resetOrdersToToday());
        return *findLoaded(row.value(QStringLiteral("id")).toString());
    }
    QString seedOwner(const QString& name, double share, bool active = true)
    {
        return seedOne(QStringLiteral("kobu_restaurant_owners"), {{QStringLiteral("restaurant_id"), restaurantId},
                                                                  {QStringLiteral("name"), name},
                                                                  {QStringLiteral("share_percent"), share},
                                                                  {QStringLiteral("is_active"), active}})
            .value(QStringLiteral("id"))
            .toString();
    }
    // Takes in every tab row of the restaurant, whichever order it is for, so an empty result
    // means that nothing was written.
    Rows tabRows()
    {
        return await(service(QStringLiteral("kobu_owner_tabs")).eq(QStringLiteral("restaurant_id"), restaurantId).execute());
    }
};

TEST_F(OwnerTabTest, AManagerPutsAnOrderOnTheFirstOwnersTab)
{
    const OrderSummary order = openWithOrder(QStringLiteral("manager"), 7);
    // Arun is seeded after Zara yet expected first, so the offered order is not the order of
    // insertion. The inactive owner must be left out, which makes two, and choice 0 then means
    // Arun.
    seedOwner(QStringLiteral("Zara"), 40);
    const QString arun = seedOwner(QStringLiteral("Arun"), 60);
    seedOwner(QStringLiteral("Former"), 0, false);
    prompts.ownerChoices.push_back(0);

    await(state->openOwnerTabDialog(order));
    ASSERT_EQ(prompts.lastOfferedOwners.size(), 2);
    EXPECT_EQ(stringValue(prompts.lastOfferedOwners.first().value(QStringLiteral("name"))), QStringLiteral("Arun"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(snacks.last(), QStringLiteral("ORD-7 marked as Owner Tab for Arun."));

    const Rows rows = tabRows();
    ASSERT_EQ(rows.size(), 1);
    const Row& tab = rows.first();
    EXPECT_EQ(stringValue(tab.value(QStringLiteral("owner_id"))), arun);
    // The row keeps the bare number "7", while the snapshot further down keeps the displayed form
    // "ORD-7".
    EXPECT_EQ(stringValue(tab.value(QStringLiteral("order_number"))), QStringLiteral("7"));
    // Counts quantity, not lines: the order has a single line of 2 items, and 2 x 125 gives the
    // total of 250.
    EXPECT_EQ(intValue(tab.value(QStringLiteral("item_count"))), 2);
    EXPECT_DOUBLE_EQ(doubleValue(tab.value(QStringLiteral("tab_total"))), 250.0);
    EXPECT_EQ(stringValue(tab.value(QStringLiteral("tabbed_by_user_id"))), userId);
    const Row snapshot = mapValue(tab.value(QStringLiteral("order_snapshot")));
    EXPECT_EQ(stringValue(snapshot.value(QStringLiteral("order_number"))), QStringLiteral("ORD-7"));
    const QVariantList items = snapshot.value(QStringLiteral("items")).toList();
    ASSERT_EQ(items.size(), 1);
    EXPECT_DOUBLE_EQ(doubleValue(mapValue(items.first()).value(QStringLiteral("line_total"))), 250.0);

    EXPECT_EQ(storedStatus(order.id), QStringLiteral("tabbed"));
    // Read without a reload, so the tab must have updated its own entry. The store holds "tabbed"
    // and the list shows "Tabbed".
    const OrderSummary& shown = state->orders().first();
    EXPECT_EQ(shown.status, QStringLiteral("Tabbed"));
    EXPECT_TRUE(shown.order_completed);
    EXPECT_TRUE(shown.completed_at.has_value());
    EXPECT_TRUE(state->ignoreRealtimeUntil().has_value());
}

TEST_F(OwnerTabTest, ThePickerIsNotOpenedWhenTheOrderOrRoleDoesNotAllowIt)
{
    struct Case {
        const char* role;
        Row extra;
        bool withOwners;
        const char* error;
    };
    // Each case breaks one condition and meets the others. The wrong role and the lack of owners
    // give a message; a paid, cancelled or already tabbed order is refused without one, hence the
    // empty text.
    const Case cases[] = {
        {"admin", {}, true, "Owner Tab is available only to the Manager role."},
        {"manager", {{QStringLiteral("payment_completed"), true}}, true, ""},
        {"manager", {{QStringLiteral("status"), QStringLiteral("cancelled")}}, true, ""},
        {"manager", {{QStringLiteral("status"), QStringLiteral("tabbed")}}, true, ""},
        {"manager", {}, false, "Add owner records in Workforce & Ownership Ledger before using Owner Tab."},
    };
    qint64 number = 0;
    for (const Case& c : cases) {
        // The trace takes the number before it is raised below, so a failure marked 0 belongs to
        // the first case, whose order is number 1.
        SCOPED_TRACE(number);
        const QString ownerId = c.withOwners ? seedOwner(QStringLiteral("Arun"), 50) : QString();
        const OrderSummary order = openWithOrder(QLatin1String(c.role), ++number, c.extra);
        // Cleared after the tab is open, so that only messages from the dialog call are compared.
        errors.clear();
        prompts.lastOfferedOwners.clear();
        // A valid choice is waiting, so if the picker did open, an owner could be chosen and the
        // checks on offered owners and tab rows would have something to catch.
        prompts.ownerChoices.push_back(0);
        await(state->openOwnerTabDialog(order));
        EXPECT_EQ(errors.join(QString()), QLatin1String(c.error));
        EXPECT_TRUE(prompts.lastOfferedOwners.isEmpty());
        EXPECT_TRUE(tabRows().isEmpty());
        // The unused choice would otherwise be left for the next case. The owner is removed as
        // well, because the last case needs a restaurant without any.
        prompts.ownerChoices.clear();
        if (!ownerId.isEmpty())
            await(service(QStringLiteral("kobu_restaurant_owners")).eq(QStringLiteral("id"), ownerId).remove());
        state.reset();
    }
}

TEST_F(OwnerTabTest, AnOrderChangedElsewhereIsNotTabbed)
{
    const OrderSummary order = openWithOrder(QStringLiteral("manager"), 3);
    const QString owner = seedOwner(QStringLiteral("Arun"), 100);
    // Changes the stored row behind the copy held in order, which still says unpaid when it is
    // passed on below.
    await(service(QStringLiteral("orders")).eq(QStringLiteral("id"), order.id).update({{QStringLiteral("payment_completed"), true}}));

    await(state->markOrderAsOwnerTab(order, {{QStringLiteral("id"), owner}, {QStringLiteral("name"), QStringLiteral("Arun")}}));
    // Comparing the whole list also proves that no second message was raised.
    EXPECT_EQ(errors, QStringList{QStringLiteral("This order was changed on another device. Reloaded.")});
    EXPECT_TRUE(tabRows().isEmpty());
    EXPECT_EQ(storedStatus(order.id), QStringLiteral("ready"));
    EXPECT_EQ(state->orders().first().status, QStringLiteral("Ready"));
}

TEST_F(OwnerTabTest, ACompletedOrderNotYetPaidGoesOnTheTabAtItsBill)
{
    // Placed with GST (its line stored 5 %) and completed, its GST line
    // lost since: its bill adds 12.50.
    const OrderSummary placed = openWithOrder(QStringLiteral("manager"), 5,
                                              {{QStringLiteral("status"), QStringLiteral("served")},
                                               {QStringLiteral("order_completed"), true}});
    // Two shares of 2.5 % on 250 are 6.25 each, together 12.50, which brings the bill to 262.50.
    // Only the item is changed; the order row still has its grand total of 250.
    await(service(QStringLiteral("order_items"))
              .eq(QStringLiteral("order_id"), placed.id)
              .update({{QStringLiteral("gst_percent_snapshot"), 5.0},
                       {QStringLiteral("cgst_percent_snapshot"), 2.5},
                       {QStringLiteral("sgst_percent_snapshot"), 2.5}}));
    // The copy in placed was made before the percentages were stored, so the order is loaded and
    // copied again before it is marked.
    await(state->resetOrdersToToday());
    ASSERT_NE(findLoaded(placed.id), nullptr);
    const OrderSummary order = *findLoaded(placed.id);
    const QString owner = seedOwner(QStringLiteral("Arun"), 100);
    await(state->markOrderAsOwnerTab(order, {{QStringLiteral("id"), owner}, {QStringLiteral("name"), QStringLiteral("Arun")}}));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(storedStatus(order.id), QStringLiteral("tabbed"));
    const Rows rows = tabRows();
    ASSERT_EQ(rows.size(), 1);
    // The tab takes the bill worked out from the item, 250 + 12.50, and not the 250 stored on the
    // order.
    EXPECT_DOUBLE_EQ(doubleValue(rows.first().value(QStringLiteral("tab_total"))), 262.5);
    // The order records the bill it went on the tab with.
    const Row stored = await(service(QStringLiteral("orders")).eq(QStringLiteral("id"), order.id).single());
    EXPECT_DOUBLE_EQ(doubleValue(stored.value(QStringLiteral("grand_total"))), 262.5);
    EXPECT_DOUBLE_EQ(doubleValue(stored.value(QStringLiteral("charges_total"))), 12.5);
    // The card shows it at once, before any reload.
    EXPECT_DOUBLE_EQ(state->billFor(state->orders().first()).grandTotal, 262.5);
}

TEST_F(OwnerTabTest, AFailedLedgerWriteLeavesTheOrderAsItWas)
{
    const OrderSummary order = openWithOrder(QStringLiteral("manager"), 4);
    // An owner id the ledger does not know fails the tab row.
    await(state->markOrderAsOwnerTab(order, {{QStringLiteral("id"), QStringLiteral("no-such-owner")}}));
    // Exactly one message is required before first() reads it. Only its opening is compared, as
    // the rest depends on the error that the store reports.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().startsWith(QStringLiteral("Could not mark Owner Tab: "))) << errors.first().toStdString();
    // Neither the stored order nor the tab's entry may stay tabbed, and the saving flag must be
    // released after the failure too.
    EXPECT_EQ(storedStatus(order.id), QStringLiteral("ready"));
    EXPECT_EQ(state->orders().first().status, QStringLiteral("Ready"));
    EXPECT_FALSE(state->orders().first().order_completed);
    EXPECT_FALSE(state->isSaving());
}

TEST(OwnerPicker, TheSelectionNamesTheOwnerElseTheFirst)
{
    // Bare rows with an id are enough here, and no fixture is needed. "b" matches the second row,
    // while "zz" matches none and falls back to the first, "a".
    const Rows owners{{{QStringLiteral("id"), QStringLiteral("a")}}, {{QStringLiteral("id"), QStringLiteral("b")}}};
    EXPECT_EQ(ownerForSelection(owners, QStringLiteral("b")).value(QStringLiteral("id")), QStringLiteral("b"));
    EXPECT_EQ(ownerForSelection(owners, QStringLiteral("zz")).value(QStringLiteral("id")), QStringLiteral("a"));
}

} // namespace
} // namespace kobu::test
