#include "tests/support/backend_fixture.h"
#include "tests/support/test_support.h"

namespace kobu::test {
namespace {

// A merged bill is made by the store from the source orders it names, at
// the store's time, whatever figures the caller sends; afterwards no role
// changes it.
class MergedBillProcedureTest : public BackendFixture {
public:
    void SetUp() override
    {
        BackendFixture::SetUp();
        clock = &useManualClock();
        clock->setNowUtc(QDateTime(QDate(2026, 3, 9), QTime(13, 5, 7, 250), Qt::UTC));
        restaurant = createRestaurant();
        manager = createMember(restaurant, QStringLiteral("manager"));
    }

    // An open order with one line per {name, price, quantity}.
    QString order(qint64 number, const Row& columns, const QList<std::tuple<const char*, double, qint64>>& lines,
                  const QString& createdAt, const QString& restaurantId = {})
    {
        const QString in = restaurantId.isEmpty() ? restaurant : restaurantId;
        Row row = columns;
        row.insert("restaurant_id", in);
        row.insert("order_number", number);
        row.insert("created_at", createdAt);
        const QString id = seedOne(QStringLiteral("orders"), row).value("id").toString();
        for (const auto& [name, price, quantity] : lines)
            seedOne(QStringLiteral("order_items"), {{"restaurant_id", in}, {"order_id", id}, {"menu_item_id", QString()},
                                                    {"item_name", QLatin1String(name)}, {"unit_price", price}, {"quantity", quantity},
                                                    {"line_total", price * double(quantity)}});
        return id;
    }
    QVariantMap merge(const QStringList& ids, const QVariantMap& forged = {}, const QString& day = QStringLiteral("20260309"))
    {
        QVariantMap sent = forged;
        QVariantList sources;
        for (const QString& id : ids)
            sources << QVariantMap{{"id", id}, {"totalAmount", 1.0}, {"items", QVariantList{}}};
        sent.insert("source_orders", sources);
        const QVariant answer = await(backend().rpc(QStringLiteral("kobu_create_merged_order"),
                                                    {{"p_restaurant_id", restaurant}, {"p_day", day}, {"p_merged_order", sent}}));
        return answer.toList().value(0).toMap();
    }
    QString refusalOf(const QStringList& ids, const QString& day = QStringLiteral("20260309"))
    {
        try {
            merge(ids, {}, day);
        } catch (const BackendError& error) {
            return error.message();
        }
        return QStringLiteral("<merged>");
    }
    Rows bills() { return await(service(QStringLiteral("merged_orders")).eq(QStringLiteral("restaurant_id"), restaurant).execute()); }

    ManualClock* clock = nullptr;
    QString restaurant;
    QString manager;
};

TEST_F(MergedBillProcedureTest, TheBillIsItsSourcesFiguresWhateverIsSent)
{
    const QString newer = order(2, {{"subtotal", 100.0}, {"flat_discount", 30.0}, {"grand_total", 70.0}},
                                {{"Coffee", 50.0, 2}}, QStringLiteral("2026-03-09T12:00:00.000Z"));
    const QString older = order(1,
                                {{"subtotal", 200.0},
                                 {"charges", QVariantList{QVariantMap{{"id", "kobu-auto-gst"}, {"label", "GST Amount"}, {"amount", 10.0}},
                                                          QVariantMap{{"id", "c1"}, {"label", "Packing"}, {"amount", 15.0}}}},
                                 {"charges_total", 25.0},
                                 {"discount_percent", 10.0},
                                 {"discount_percent_amount", 20.0},
                                 {"flat_discount", 5.0},
                                 {"grand_total", 200.0},
                                 {"customer_note", "Table 4"}},
                                {{"Coffee", 50.0, 3}, {"Dosa", 50.0, 1}}, QStringLiteral("2026-03-09T11:00:00.000Z"));
    actAs(manager);
    const QVariantMap answer = merge({newer, older}, {{"subtotal", 0.5}, {"grand_total", 1.0}, {"discount_total", 0.0},
                                                      {"items", QVariantList{}}, {"payment_completed", true}});
    EXPECT_EQ(answer.value("merged_order_number"), QStringLiteral("MO-20260309-001"));
    EXPECT_DOUBLE_EQ(answer.value("grand_total").toDouble(), 270);

    const Rows stored = bills();
    ASSERT_EQ(stored.size(), 1);
    const Row& bill = stored.first();
    EXPECT_DOUBLE_EQ(bill.value("subtotal").toDouble(), 300);
    EXPECT_DOUBLE_EQ(bill.value("charges_total").toDouble(), 25);
    EXPECT_DOUBLE_EQ(bill.value("discount_total").toDouble(), 55);
    EXPECT_DOUBLE_EQ(bill.value("grand_total").toDouble(), 270);
    EXPECT_FALSE(bill.value("payment_completed").toBool());
    EXPECT_FALSE(bill.value("order_completed").toBool());
    EXPECT_EQ(bill.value("status"), QStringLiteral("pending"));
    EXPECT_EQ(bill.value("created_at"), QStringLiteral("2026-03-09T13:05:07.250Z"));
    // The sources oldest first, each with its stored total and lines.
    const QVariantList sources = bill.value("source_orders").toList();
    ASSERT_EQ(sources.size(), 2);
    const QVariantMap first = sources.first().toMap();
    EXPECT_EQ(first.value("id"), older);
    EXPECT_EQ(first.value("orderNumber"), QStringLiteral("ORD-1"));
    EXPECT_EQ(first.value("table"), QStringLiteral("Table 4"));
    EXPECT_DOUBLE_EQ(first.value("totalAmount").toDouble(), 200);
    EXPECT_EQ(first.value("createdAt"), QStringLiteral("2026-03-09T11:00:00.000Z"));
    EXPECT_EQ(first.value("items").toList().size(), 2);
    EXPECT_DOUBLE_EQ(sources.last().toMap().value("totalAmount").toDouble(), 70);
    // Equal dishes at one price become one line.
    const QVariantList items = bill.value("items").toList();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items.first().toMap().value("name"), QStringLiteral("Coffee"));
    EXPECT_EQ(items.first().toMap().value("quantity").toLongLong(), 5);
    EXPECT_EQ(items.last().toMap().value("name"), QStringLiteral("Dosa"));
}

TEST_F(MergedBillProcedureTest, TotalsAreRoundedToThePaisaAndNeverBelowZero)
{
    const struct {
        const char* name;
        double firstSubtotal;
        double secondSubtotal;
        double secondDiscount;
        double subtotal;
        double grandTotal;
    } cases[] = {
        {"tenths that add up in binary to a hair above", 0.1, 0.2, 0, 0.3, 0.3},
        {"half a paisa rounds away from zero", 10.005, 0, 0, 10.01, 10.01},
        {"discounts above the bill", 100, 50, 1000, 150, 0},
    };
    actAs(manager);
    qint64 number = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString a = order(number++, {{"subtotal", c.firstSubtotal}, {"grand_total", c.firstSubtotal}}, {{"Tea", 1.0, 1}},
                                QStringLiteral("2026-03-09T10:00:00.000Z"));
        const QString b = order(number++, {{"subtotal", c.secondSubtotal}, {"flat_discount", c.secondDiscount}, {"grand_total", 0.0}},
                                {{"Tea", 1.0, 1}}, QStringLiteral("2026-03-09T10:01:00.000Z"));
        const QVariantMap answer = merge({a, b});
        const Rows stored = await(service(QStringLiteral("merged_orders"))
                                      .eq(QStringLiteral("merged_order_number"), answer.value("merged_order_number"))
                                      .execute());
        ASSERT_EQ(stored.size(), 1);
        EXPECT_EQ(stored.first().value("subtotal").toDouble(), c.subtotal);
        EXPECT_EQ(stored.first().value("grand_total").toDouble(), c.grandTotal);
    }
}

TEST_F(MergedBillProcedureTest, OnlyOpenUnpaidOrdersOfTheRestaurantAreMerged)
{
    const QString open = order(1, {{"subtotal", 120.0}, {"grand_total", 120.0}}, {{"Tea", 120.0, 1}},
                               QStringLiteral("2026-03-09T10:00:00.000Z"));
    const QString elsewhere = order(9, {{"subtotal", 120.0}, {"grand_total", 120.0}}, {{"Tea", 120.0, 1}},
                                    QStringLiteral("2026-03-09T10:00:00.000Z"), createRestaurant(QStringLiteral("Other Kitchen")));
    const struct {
        const char* name;
        Row columns;
        const char* refusal;
    } cases[] = {
        {"paid", {{"payment_completed", true}}, "ORD-2 is paid and can no longer be merged."},
        {"completed", {{"order_completed", true}}, "ORD-2 is completed and can no longer be merged."},
        {"cancelled", {{"status", "cancelled"}}, "ORD-2 is cancelled and can no longer be merged."},
        {"on an owner tab", {{"status", "tabbed"}, {"order_completed", true}}, "ORD-2 is on an owner tab and can no longer be merged."},
    };
    actAs(manager);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Row columns = c.columns;
        columns.insert("subtotal", 80.0);
        columns.insert("grand_total", 80.0);
        const QString other = order(2, columns, {{"Idli", 80.0, 1}}, QStringLiteral("2026-03-09T10:05:00.000Z"));
        EXPECT_EQ(refusalOf({open, other}), QLatin1String(c.refusal));
        await(service(QStringLiteral("orders")).eq(QStringLiteral("id"), other).remove());
    }
    EXPECT_EQ(refusalOf({open, elsewhere}), QStringLiteral("Order not found."));
    EXPECT_EQ(refusalOf({open}), QStringLiteral("Select at least 2 eligible orders."));
    EXPECT_EQ(refusalOf({open, open}), QStringLiteral("Select at least 2 eligible orders."));
    // The number's day is today's, somewhere.
    const QString second = order(3, {{"subtotal", 80.0}, {"grand_total", 80.0}}, {{"Idli", 80.0, 1}},
                                 QStringLiteral("2026-03-09T10:05:00.000Z"));
    EXPECT_EQ(refusalOf({open, second}, QStringLiteral("20260123")), QStringLiteral("The merged bill needs today's day as yyyyMMdd."));
    EXPECT_TRUE(bills().isEmpty());
    EXPECT_EQ(refusalOf({open, second}, QStringLiteral("20260310")), QStringLiteral("<merged>"));
}

TEST_F(MergedBillProcedureTest, NoRoleWritesOrChangesABillDirectly)
{
    const QString a = order(1, {{"subtotal", 120.0}, {"grand_total", 120.0}}, {{"Tea", 120.0, 1}}, QStringLiteral("2026-03-09T10:00:00.000Z"));
    const QString b = order(2, {{"subtotal", 120.0}, {"grand_total", 120.0}}, {{"Tea", 120.0, 1}}, QStringLiteral("2026-03-09T10:01:00.000Z"));
    actAs(manager);
    merge({a, b});
    // A bill settled before: it keeps being paid.
    await(service(QStringLiteral("merged_orders")).eq(QStringLiteral("restaurant_id"), restaurant).update({{"payment_completed", true}}));
    const Rows before = bills();
    ASSERT_EQ(before.size(), 1);

    const Row bornPaid{{"restaurant_id", restaurant},        {"merged_order_number", "MO-20260123-001"}, {"grand_total", 99999.0},
                       {"payment_completed", true},          {"order_completed", true},                  {"source_orders", QVariantList{}},
                       {"created_at", "2026-01-23T10:00:00.000Z"}};
    const Row changes[] = {{{"grand_total", 0.5}}, {{"payment_completed", false}}, {{"subtotal", 0.5}, {"grand_total", 0.5}},
                           {{"created_at", "2026-01-01T00:00:00.000Z"}}, {{"items", QVariantList{}}}};
    for (const char* role : {"manager", "admin", "waiter", "cook"}) {
        SCOPED_TRACE(role);
        actAs(createMember(restaurant, QLatin1String(role)));
        EXPECT_THROW(await(backend().from(QStringLiteral("merged_orders")).insert(bornPaid)), BackendError);
        for (const Row& change : changes)
            await(backend().from(QStringLiteral("merged_orders")).eq(QStringLiteral("restaurant_id"), restaurant).update(change));
        EXPECT_EQ(bills(), before);
    }
}

} // namespace
} // namespace kobu::test
