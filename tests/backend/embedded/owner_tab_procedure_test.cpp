#include "tests/support/backend_fixture.h"
#include "tests/support/test_support.h"

namespace kobu::test {
namespace {

// An order goes on an owner's tab with its ledger row in one step: both or
// neither, and only while the order is as the manager's screen showed it.
class OwnerTabProcedureTest : public BackendFixture {
public:
    void SetUp() override
    {
        BackendFixture::SetUp();
        restaurant = createRestaurant();
        manager = createMember(restaurant, QStringLiteral("manager"));
        owner = seedOne(QStringLiteral("kobu_restaurant_owners"),
                        {{"restaurant_id", restaurant}, {"name", "Arun"}, {"share_percent", 60.0}})
                    .value("id")
                    .toString();
        order = seedOne(QStringLiteral("orders"), {{"restaurant_id", restaurant},
                                                   {"order_number", 7},
                                                   {"status", "ready"},
                                                   {"subtotal", 398.0},
                                                   {"grand_total", 398.0}})
                    .value("id")
                    .toString();
    }

    QVariantMap params(const QString& ownerId, const QString& shownStatus = QStringLiteral("Ready")) const
    {
        return {{"p_order_id", order},
                {"p_shown_status", shownStatus},
                {"p_order_completed", false},
                {"p_owner_id", ownerId},
                {"p_tab", QVariantMap{{"order_number", "7"},
                                      {"tab_total", 417.9},
                                      {"item_count", 2},
                                      {"order_snapshot", QVariantMap{{"order_number", "ORD-7"}}},
                                      {"tabbed_at", "2026-12-14T09:30:00.000Z"}}},
                {"p_bill", QVariantMap{{"grand_total", 417.9},
                                       {"charges", QVariantList{QVariantMap{{"id", "kobu-auto-gst"}, {"label", "GST Amount"}, {"amount", 19.9}}}},
                                       {"charges_total", 19.9}}}};
    }
    QVariant call(const QVariantMap& sent) { return await(backend().rpc(QStringLiteral("kobu_mark_order_owner_tab"), sent)); }
    QString refusalOf(const QVariantMap& sent)
    {
        try {
            call(sent);
        } catch (const BackendError& error) {
            return error.message();
        }
        return {};
    }
    Row storedOrder() { return await(service(QStringLiteral("orders")).eq(QStringLiteral("id"), order).single()); }
    Rows tabRows() { return await(service(QStringLiteral("kobu_owner_tabs")).execute()); }

    QString restaurant;
    QString manager;
    QString owner;
    QString order;
};

TEST_F(OwnerTabProcedureTest, TheOrderAndItsLedgerRowAreWrittenTogether)
{
    actAs(manager);
    EXPECT_EQ(call(params(owner)), QVariant(QVariantList{QVariantMap{{"id", order}}}));
    const Row stored = storedOrder();
    EXPECT_EQ(stored.value("status"), QStringLiteral("tabbed"));
    EXPECT_TRUE(stored.value("order_completed").toBool());
    EXPECT_EQ(stored.value("completed_at"), QStringLiteral("2026-12-14T09:30:00.000Z"));
    EXPECT_DOUBLE_EQ(stored.value("grand_total").toDouble(), 417.9);
    EXPECT_DOUBLE_EQ(stored.value("charges_total").toDouble(), 19.9);
    const Rows tabs = tabRows();
    ASSERT_EQ(tabs.size(), 1);
    EXPECT_EQ(tabs.first().value("owner_id"), owner);
    EXPECT_EQ(tabs.first().value("order_id"), order);
    EXPECT_DOUBLE_EQ(tabs.first().value("tab_total").toDouble(), 417.9);
    // Who tabbed it is the session's user, not what a client says.
    EXPECT_EQ(tabs.first().value("tabbed_by_user_id"), manager);
}

TEST_F(OwnerTabProcedureTest, AFailingLedgerRowLeavesTheOrderUnchanged)
{
    const QString elsewhere = createRestaurant(QStringLiteral("Other Kitchen"));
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
        EXPECT_EQ(refusalOf(params(ownerId)), QStringLiteral("Owner not found."));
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
    const Case cases[] = {
        {"moved on elsewhere", {{"status", "served"}}, "Ready"},
        {"paid elsewhere", {{"payment_completed", true}}, "Ready"},
        {"completed elsewhere", {{"order_completed", true}}, "Ready"},
        {"cancelled elsewhere", {{"status", "cancelled"}}, "Cancelled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        await(service(QStringLiteral("orders")).eq(QStringLiteral("id"), order).update(c.change));
        const Row before = storedOrder();
        EXPECT_EQ(call(params(owner, QLatin1String(c.shown))), QVariant(QVariantList{}));
        EXPECT_EQ(storedOrder(), before);
        EXPECT_TRUE(tabRows().isEmpty());
        await(service(QStringLiteral("orders"))
                  .eq(QStringLiteral("id"), order)
                  .update({{"status", "ready"}, {"payment_completed", false}, {"order_completed", false}}));
    }
}

TEST_F(OwnerTabProcedureTest, OnlyTheRestaurantsManagersMayTab)
{
    for (const char* role : {"admin", "waiter", "cook"}) {
        SCOPED_TRACE(role);
        actAs(createMember(restaurant, QLatin1String(role)));
        EXPECT_EQ(refusalOf(params(owner)), QStringLiteral("Only a manager can move an order to an owner tab."));
    }
    actAs(createMember(createRestaurant(QStringLiteral("Other Kitchen")), QStringLiteral("manager")));
    EXPECT_EQ(refusalOf(params(owner)), QStringLiteral("Order not found."));
    EXPECT_EQ(storedOrder().value("status"), QStringLiteral("ready"));
    EXPECT_TRUE(tabRows().isEmpty());
}

} // namespace
} // namespace kobu::test
