/*
 * Exercises the procedure that moves an order to an owner's tab, checking both the order row and
 * the tab row after each call. The fixture seeds one restaurant, manager, owner and ready order
 * with two lines, and params builds a request that is valid for them. Most tests alter one part of
 * that request or of the stored order and expect a refusal or an empty reply with nothing written.
 * The acting member is chosen with actAs before a call, since permission and the recorded user
 * depend on the session.
 */
#include "tests/support/backend_fixture.h"
#include "tests/support/test_support.h"

#include <QJsonDocument>

namespace kobu::test {
namespace {

// An order goes on an owner's tab with its ledger row in one step: both or
// neither, and only while the order is as the manager's screen showed it.
class OwnerTabProcedureTest : public BackendFixture {
public:
    void SetUp() override
    {
        BackendFixture::SetUp();
        // The fixture's clock is replaced by one the test sets itself, so stored timestamps can be
        // compared exactly. The pointer is only borrowed.
        clock = &useManualClock();
        restaurant = createRestaurant();
        manager = createMember(restaurant, QStringLiteral("manager"));
        owner = seedOne(QStringLiteral("kobu_restaurant_owners"),
                        {{"restaurant_id", restaurant}, {"name", "Arun"}, {"share_percent", 60.0}})
                    .value("id")
                    .toString();
        // The subtotal of 398 is the sum of the lines seeded below: 2 x 120 + 2 x 79. The grand
        // total starts without tax, so a successful tab has to change it.
        order = seedOne(QStringLiteral("orders"), {{"restaurant_id", restaurant},
                                                   {"order_number", 7},
                                                   {"status", "ready"},
                                                   {"subtotal", 398.0},
                                                   {"grand_total", 398.0}})
                    .value("id")
                    .toString();
        // Placed with GST at 5 %: the lines stored their rates.
        const auto line = [this](const char* name, double price) {
            // The line needs the order's id, so the order is seeded first. The two halves of 2.5
            // add up to the 5 percent rate.
            return Row{{"restaurant_id", restaurant}, {"order_id", order}, {"item_name", name}, {"unit_price", price}, {"quantity", 2},
                       {"line_total", price * 2}, {"gst_percent_snapshot", 5.0}, {"cgst_percent_snapshot", 2.5},
                       {"sgst_percent_snapshot", 2.5}};
        };
        seed(QStringLiteral("order_items"), {line("Thali", 120.0), line("Lassi", 79.0)});
    }

    // The default request matches the seeded order: status shown as Ready, not completed, and a
    // bill of 398 plus 5 percent tax, 19.9, making 417.9. The figures in p_tab are deliberately
    // different from the order's, so copying any of them would fail the ledger test.
    QVariantMap params(const QString& ownerId, const QString& shownStatus = QStringLiteral("Ready")) const
    {
        return {{"p_order_id", order},
                {"p_shown_status", shownStatus},
                {"p_order_completed", false},
                {"p_owner_id", ownerId},
                // What an older terminal sends; none of it is taken.
                {"p_tab", QVariantMap{{"order_number", "999"},
                                      {"tab_total", 1.0},
                                      {"item_count", 77},
                                      {"order_snapshot", QVariantMap{{"order_number", "ORD-999"}, {"grand_total", 1.0}}},
                                      {"tabbed_at", "2025-01-01T00:00:00.000Z"}}},
                {"p_bill", QVariantMap{{"grand_total", 417.9},
                                       {"charges", QVariantList{QVariantMap{{"id", "kobu-auto-gst"}, {"label", "GST Amount"}, {"amount", 19.9}}}},
                                       {"charges_total", 19.9}}}};
    }
    // Returns the procedure's reply: a list holding the order's id when the order was tabbed, and
    // an empty list when it was left alone because it had changed. Refusals arrive as a
    // BackendError instead.
    QVariant call(const QVariantMap& sent) { return await(backend().rpc(QStringLiteral("kobu_mark_order_owner_tab"), sent)); }
    QString refusalOf(const QVariantMap& sent)
    {
        try {
            call(sent);
        } catch (const BackendError& error) {
            return error.message();
        }
        // An empty string means no error was raised. That includes the empty-list reply, so tests
        // that expect that reply use call directly.
        return {};
    }
    Row storedOrder() { return await(service(QStringLiteral("orders")).eq(QStringLiteral("id"), order).single()); }
    // Reads the table without a filter, so an entry written under the wrong order, owner or
    // restaurant would be seen too.
    Rows tabRows() { return await(service(QStringLiteral("kobu_owner_tabs")).execute()); }

    ManualClock* clock = nullptr;
    QString restaurant;
    QString manager;
    QString owner;
    QString order;
};

TEST_F(OwnerTabProcedureTest, TheLedgerRowIsTheOrdersOwnFiguresAtTheStoresTime)
{
    // The time must be set before the call, as both the order's completion and the tab entry are
    // expected to carry it, down to the 250 milliseconds.
    clock->setNowUtc(QDateTime(QDate(2026, 3, 9), QTime(13, 5, 7, 250), Qt::UTC));
    const QString now = QStringLiteral("2026-03-09T13:05:07.250Z");
    actAs(manager);
    EXPECT_EQ(call(params(owner)), QVariant(QVariantList{QVariantMap{{"id", order}}}));
    const Row stored = storedOrder();
    EXPECT_EQ(stored.value("status"), QStringLiteral("tabbed"));
    EXPECT_TRUE(stored.value("order_completed").toBool());
    EXPECT_EQ(stored.value("completed_at"), now);
    // Up from the seeded 398: the bill's 19.9 tax is now part of the stored order.
    EXPECT_DOUBLE_EQ(stored.value("grand_total").toDouble(), 417.9);
    EXPECT_DOUBLE_EQ(stored.value("charges_total").toDouble(), 19.9);
    const Rows tabs = tabRows();
    ASSERT_EQ(tabs.size(), 1);
    const Row& tab = tabs.first();
    EXPECT_EQ(tab.value("owner_id"), owner);
    EXPECT_EQ(tab.value("order_id"), order);
    EXPECT_DOUBLE_EQ(tab.value("tab_total").toDouble(), 417.9);
    // The order's own number, not the 999 sent in p_tab.
    EXPECT_EQ(tab.value("order_number"), QStringLiteral("7"));
    // Units are counted, not lines: two of each dish make 4, while the order has two lines.
    EXPECT_EQ(tab.value("item_count").toLongLong(), 4);
    EXPECT_EQ(tab.value("tabbed_at"), now);
    // The snapshot carries the order as billed, with the new grand total beside the untaxed
    // subtotal, and the number in its prefixed form.
    const QVariantMap snapshot = tab.value("order_snapshot").toMap();
    EXPECT_EQ(snapshot.value("order_number"), QStringLiteral("ORD-7"));
    EXPECT_DOUBLE_EQ(snapshot.value("grand_total").toDouble(), 417.9);
    EXPECT_DOUBLE_EQ(snapshot.value("subtotal").toDouble(), 398);
    const QVariantList items = snapshot.value("items").toList();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items.at(1).toMap().value("name"), QStringLiteral("Lassi"));
    EXPECT_DOUBLE_EQ(items.at(1).toMap().value("line_total").toDouble(), 158);
    // Who tabbed it is the session's user, not what a client says.
    EXPECT_EQ(tab.value("tabbed_by_user_id"), manager);
}

// Only the owner-tab action writes a tab entry, with its order; the cancel
// takes it off. Nothing else, of any role, writes one or changes it.
TEST_F(OwnerTabProcedureTest, NoRoleWritesATabEntryDirectly)
{
    // A second order is tabbed properly so there is a real entry to tamper with, while the seeded
    // order stays on no tab for the attempts to add one.
    const QString tabbedOrder = seedOne(QStringLiteral("orders"), {{"restaurant_id", restaurant},
                                                                   {"order_number", 8},
                                                                   {"status", "pending"},
                                                                   {"subtotal", 240.0},
                                                                   {"grand_total", 240.0}})
                                    .value("id")
                                    .toString();
    // The request is reused with its order and shown status replaced. The bill is dropped because
    // its 417.9 belongs to the other order.
    QVariantMap tabbing = params(owner);
    tabbing.insert("p_order_id", tabbedOrder);
    tabbing.insert("p_shown_status", "Pending");
    tabbing.remove("p_bill");
    actAs(manager);
    ASSERT_EQ(call(tabbing), QVariant(QVariantList{QVariantMap{{"id", tabbedOrder}}}));
    // This copy of the whole table is the reference for each role below; comparing complete rows
    // catches a change to any column.
    const Rows before = tabRows();
    ASSERT_EQ(before.size(), 1);

    const Row stray{{"restaurant_id", restaurant}, {"owner_id", owner}, {"order_id", order}, {"order_number", "7"}, {"tab_total", 5000.0}};
    for (const char* role : {"manager", "admin", "waiter", "cook"}) {
        SCOPED_TRACE(role);
        // The list includes manager, the role that may use the procedure, to show that this right
        // does not extend to writing the table directly.
        actAs(createMember(restaurant, QLatin1String(role)));
        // A new entry for an order on no tab, straight or as an upsert.
        EXPECT_THROW(await(backend().from(QStringLiteral("kobu_owner_tabs")).insert(stray)), BackendError);
        EXPECT_THROW(await(backend().from(QStringLiteral("kobu_owner_tabs")).upsert({stray}, QStringLiteral("restaurant_id,order_id"))),
                     BackendError);
        // A tab's total lowered, its time or order moved.
        for (const Row& change : {Row{{"tab_total", 1.0}}, Row{{"tabbed_at", "2025-01-01T00:00:00.000Z"}}, Row{{"order_id", order}}})
            await(backend().from(QStringLiteral("kobu_owner_tabs")).eq(QStringLiteral("order_id"), tabbedOrder).update(change));
        // Neither the updates above nor this removal is expected to raise an error. That they had
        // no effect is shown by the comparison with the earlier copy of the table.
        await(backend().from(QStringLiteral("kobu_owner_tabs")).eq(QStringLiteral("order_id"), tabbedOrder).remove());
        // The order marked tabbed without its entry.
        EXPECT_THROW(await(backend().from(QStringLiteral("orders")).eq(QStringLiteral("id"), order).update({{"status", "tabbed"}})),
                     BackendError);
        EXPECT_EQ(tabRows(), before);
        EXPECT_EQ(storedOrder().value("status"), QStringLiteral("ready"));
    }
    // Paid at the counter, the order keeps no tab entry.
    actAs(manager);
    // An ordinary payment update by the manager must still go through, so the refusals above are
    // not a general block on changing the order.
    await(backend().from(QStringLiteral("orders"))
              .eq(QStringLiteral("id"), order)
              .update({{"payment_method", "Cash"}, {"payment_cash_amount", 398.0}, {"payment_completed", true}, {"payment_status", "paid"}}));
    EXPECT_TRUE(storedOrder().value("payment_completed").toBool());
    EXPECT_EQ(tabRows(), before);
}

// The bill the tab writes down is the bill rule's: a lower total sent with
// the tab is refused, and neither the order nor a tab entry is written.
TEST_F(OwnerTabProcedureTest, TheBillWrittenDownIsTheBillRules)
{
    actAs(manager);
    // The first two bills claim a total of 1 with and without a charges list. The third adds up on
    // its own, 398 + 2 = 400, but its tax falls short of the 19.9 that 5 percent of 398 gives.
    for (const QVariantMap& bill : {QVariantMap{{"grand_total", 1.0}},
                                    QVariantMap{{"grand_total", 1.0}, {"charges", QVariantList{}}, {"charges_total", 0.0}},
                                    QVariantMap{{"grand_total", 400.0},
                                                {"charges", QVariantList{QVariantMap{{"id", "kobu-auto-gst"}, {"label", "GST Amount"}, {"amount", 2.0}}}},
                                                {"charges_total", 2.0}}}) {
        QVariantMap sent = params(owner);
        sent.insert("p_bill", bill);
        // Only the presence of an error is checked, not its wording; the bill is printed so a
        // failure shows which one was accepted.
        EXPECT_FALSE(refusalOf(sent).isEmpty()) << QJsonDocument::fromVariant(bill).toJson().toStdString();
        EXPECT_EQ(storedOrder().value("status"), QStringLiteral("ready"));
        EXPECT_TRUE(tabRows().isEmpty());
    }
}

TEST_F(OwnerTabProcedureTest, AFailingLedgerRowLeavesTheOrderUnchanged)
{
    const QString elsewhere = createRestaurant(QStringLiteral("Other Kitchen"));
    // This owner exists, but in another restaurant, so finding the id alone must not be enough.
    const QString foreignOwner =
        seedOne(QStringLiteral("kobu_restaurant_owners"), {{"restaurant_id", elsewhere}, {"name", "Zara"}, {"share_percent", 40.0}})
            .value("id")
            .toString();
    const Row before = storedOrder();
    actAs(manager);
    // The ledger row is written after the order; its failure takes the
    // order's change back with it.
    for (const QString& ownerId : {QStringLiteral("no-such-owner"), foreignOwner}) {
        SCOPED_TRACE(ownerId.toStdString());
        // The rest of the request is valid, so the owner is the only reason to refuse. An unknown
        // id and another restaurant's owner get the same message.
        EXPECT_EQ(refusalOf(params(ownerId)), QStringLiteral("Owner not found."));
        // Whole rows are compared, so a status, total or completion time left behind by the failed
        // call would be noticed.
        EXPECT_EQ(storedOrder(), before);
        EXPECT_TRUE(tabRows().isEmpty());
    }
}

TEST_F(OwnerTabProcedureTest, AnOrderChangedSinceItWasShownIsLeftAlone)
{
    actAs(manager);
    struct Case {
        const char* name;
        Row change;
        const char* shown;
    };
    // The first case differs in status, the next two only in a flag while the status still
    // matches. In the last, the screen and the stored order agree on cancelled, and the order must
    // still not be tabbed.
    const Case cases[] = {
        {"moved on elsewhere", {{"status", "served"}}, "Ready"},
        {"paid elsewhere", {{"payment_completed", true}}, "Ready"},
        {"completed elsewhere", {{"order_completed", true}}, "Ready"},
        {"cancelled elsewhere", {{"status", "cancelled"}}, "Cancelled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        await(service(QStringLiteral("orders")).eq(QStringLiteral("id"), order).update(c.change));
        // Taken after the case's change, so the comparison covers the procedure alone.
        const Row before = storedOrder();
        // A stale screen is answered with an empty list and no error, unlike the refusals in the
        // other tests.
        EXPECT_EQ(call(params(owner, QLatin1String(c.shown))), QVariant(QVariantList{}));
        EXPECT_EQ(storedOrder(), before);
        EXPECT_TRUE(tabRows().isEmpty());
        // Puts back the three columns the cases touch. Without it a change from one case would
        // carry into the next and could be the real reason for its empty reply.
        await(service(QStringLiteral("orders"))
                  .eq(QStringLiteral("id"), order)
                  .update({{"status", "ready"}, {"payment_completed", false}, {"order_completed", false}}));
    }
}

TEST_F(OwnerTabProcedureTest, OnlyTheRestaurantsManagersMayTab)
{
    // Admin is refused along with waiter and cook, although all three belong to the order's
    // restaurant.
    for (const char* role : {"admin", "waiter", "cook"}) {
        SCOPED_TRACE(role);
        actAs(createMember(restaurant, QLatin1String(role)));
        EXPECT_EQ(refusalOf(params(owner)), QStringLiteral("Only a manager can move an order to an owner tab."));
    }
    // This member has the right role in the wrong restaurant. The reply is that the order is not
    // found, not that the role is missing, so it does not reveal that the order exists.
    actAs(createMember(createRestaurant(QStringLiteral("Other Kitchen")), QStringLiteral("manager")));
    EXPECT_EQ(refusalOf(params(owner)), QStringLiteral("Order not found."));
    // Checked once at the end, which covers all four attempts: if any had gone through, the status
    // or the tab table would show it.
    EXPECT_EQ(storedOrder().value("status"), QStringLiteral("ready"));
    EXPECT_TRUE(tabRows().isEmpty());
}

} // namespace
} // namespace kobu::test
