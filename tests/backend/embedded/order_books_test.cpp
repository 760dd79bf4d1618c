// What a member can write into the books straight through the store, as a
// program on the LAN calling kobu-server can: no amount is negative or no
// number. Run on SQLite, on PostgreSQL and through kobu-server.
#include "tests/support/backend_fixture.h"
#include "tests/support/test_support.h"

#include <QDateTime>

#include <cmath>
#include <functional>
#include <limits>

namespace kobu::test {
namespace {

class OrderBooksTest : public BackendFixture {
public:
    void SetUp() override
    {
        BackendFixture::SetUp();
        restaurant = createRestaurant();
        for (const char* role : {"admin", "manager", "waiter"})
            members.insert(QLatin1String(role), createMember(restaurant, QLatin1String(role)));
        const QString console = createUser(QStringLiteral("console@example.test"));
        addPlatformAdmin(console);
        members.insert(QStringLiteral("platform admin"), console);
    }

    // An order of one Dosa at 120, with these columns over it.
    QString orderWith(const Row& columns = {})
    {
        Row row{{"restaurant_id", restaurant}, {"order_number", ++numbers}, {"order_type", "dine_in"},
                {"subtotal", 120.0}, {"grand_total", 120.0}};
        row.insert(columns);
        const QString id = seedOne(QStringLiteral("orders"), row).value("id").toString();
        seedOne(QStringLiteral("order_items"), {{"restaurant_id", restaurant}, {"order_id", id}, {"item_name", "Dosa"},
                                                {"unit_price", 120.0}, {"quantity", 1}, {"line_total", 120.0}});
        return id;
    }
    Row stored(const QString& table, const QString& id)
    {
        return await(service(table).eq(QStringLiteral("id"), id).single());
    }
    Rows linesOf(const QString& orderId)
    {
        return await(service(QStringLiteral("order_items")).eq(QStringLiteral("order_id"), orderId).execute());
    }
    // The refusal of a write, or "(written)".
    static QString refusalOf(QCoro::Task<Rows>&& write)
    {
        try {
            await(std::move(write));
        } catch (const BackendError& error) {
            return error.message();
        }
        return QStringLiteral("(written)");
    }
    static QString check(const char* name) { return QStringLiteral("new row violates check constraint \"%1\"").arg(QLatin1String(name)); }

    QString restaurant;
    QHash<QString, QString> members;
    qint64 numbers = 0;
};

// A line at -50 read back as "Dosa x2 @0", a stock of -1e9 as "0 g", a
// charge of -1,000,000 or "1e400" left the bill while charges_total still
// counted it, and "Infinity" read as "inf". Each is refused, by the same
// rule on both stores; plain values still go in.
TEST_F(OrderBooksTest, NoAmountOrStockIsNegativeOrNoNumber)
{
    const QString order = orderWith();
    const QString dosa = seedOne(QStringLiteral("menu_items"), {{"restaurant_id", restaurant}, {"name", "Dosa"}, {"base_price", 60.0}, {"stock_count", 5}})
                             .value("id")
                             .toString();
    const QString large = seedOne(QStringLiteral("menu_variants"), {{"restaurant_id", restaurant}, {"menu_item_id", dosa}, {"name", "Large"}, {"price", 80.0}})
                              .value("id")
                              .toString();
    const auto line = [&](double price, double total) {
        return Row{{"restaurant_id", restaurant}, {"order_id", order}, {"item_name", "Dosa"}, {"unit_price", price}, {"quantity", 2}, {"line_total", total}};
    };
    const auto charge = [](const QVariant& amount) {
        QVariantMap entry{{"id", "c1"}, {"label", "Service"}};
        if (amount.isValid())
            entry.insert(QStringLiteral("amount"), amount);
        return Row{{"charges", QVariantList{entry}}};
    };
    const auto insert = [](const char* table, const Row& row) { return backend().from(QLatin1String(table)).insert(row); };
    const auto update = [](const char* table, const QString& id, const Row& patch) {
        return backend().from(QLatin1String(table)).eq(QStringLiteral("id"), id).update(patch);
    };
    struct Case {
        const char* name;
        std::function<QCoro::Task<Rows>()> write;
        QString says; // empty: written
    };
    const Case cases[] = {
        {"a line priced below nothing", [&] { return insert("order_items", line(-50, 0)); }, check("order_items_unit_price_not_negative")},
        {"a line's total below nothing", [&] { return insert("order_items", line(50, -100)); }, check("order_items_line_total_not_negative")},
        {"a dish priced below nothing", [&] { return update("menu_items", dosa, {{"base_price", -1.0}}); }, check("menu_items_base_price_not_negative")},
        {"a variant priced below nothing", [&] { return update("menu_variants", large, {{"price", -80.0}}); },
         check("menu_variants_price_not_negative")},
        {"a dish's stock below nothing", [&] { return update("menu_items", dosa, {{"stock_count", -1000000000}}); },
         check("menu_items_stock_count_not_negative")},
        {"an ingredient's stock below nothing",
         [&] { return insert("inventory_items", {{"restaurant_id", restaurant}, {"name", "Salt"}, {"base_unit", "g"}, {"current_quantity", -1e9}}); },
         check("inventory_items_current_quantity_not_negative")},
        {"a charge of -1,000,000", [&] { return update("orders", order, charge(-1000000.0)); }, check("orders_charges_amounts")},
        {"a charge of the text 1e400", [&] { return update("orders", order, charge(QStringLiteral("1e400"))); }, check("orders_charges_amounts")},
        {"a charge of the text Infinity", [&] { return update("orders", order, charge(QStringLiteral("Infinity"))); }, check("orders_charges_amounts")},
        {"a charge of the text -5", [&] { return update("orders", order, charge(QStringLiteral("-5"))); }, check("orders_charges_amounts")},
        {"a charge of yes", [&] { return update("orders", order, charge(true)); }, check("orders_charges_amounts")},
        {"charges counted below nothing", [&] { return update("orders", order, {{"charges_total", -1000000.0}}); },
         check("orders_charges_total_not_negative")},
        {"a delivery charge below nothing",
         [&] { return insert("restaurant_order_settings", {{"restaurant_id", restaurant}, {"delivery_charge", -40.0}}); },
         check("restaurant_order_settings_delivery_charge_not_negative")},
        {"a free line", [&] { return insert("order_items", line(0, 0)); }, {}},
        {"a dish sold out", [&] { return update("menu_items", dosa, {{"stock_count", 0}}); }, {}},
        {"a charge of the text 12.5", [&] { return update("orders", order, charge(QStringLiteral("12.5"))); }, {}},
        {"a charge of nothing", [&] { return update("orders", order, charge(0.0)); }, {}},
        {"a charge without an amount", [&] { return update("orders", order, charge(QVariant())); }, {}},
    };
    actAs(members.value(QStringLiteral("manager")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString says;
        try {
            await(c.write());
        } catch (const BackendError& error) {
            says = error.message();
            EXPECT_EQ(error.code(), QStringLiteral("23514"));
        }
        EXPECT_EQ(says, c.says);
    }
    EXPECT_EQ(stored(QStringLiteral("menu_items"), dosa).value("stock_count"), QVariant(qint64(0)));
    EXPECT_DOUBLE_EQ(stored(QStringLiteral("menu_variants"), large).value("price").toDouble(), 80.0);
    EXPECT_EQ(linesOf(order).size(), 2);

    // An infinity inside a list was written as null: another value, so it
    // is refused. (A terminal's request cannot carry one over the wire.)
    if (!served()) {
        const QString refusal = refusalOf(update("orders", order, charge(std::numeric_limits<double>::infinity())));
        EXPECT_EQ(refusal, QStringLiteral("invalid input syntax for type json (column charges): \"a number that is not finite\""));
    }
    actAs({});
    const QVariantList charges = stored(QStringLiteral("orders"), order).value("charges").toList();
    ASSERT_EQ(charges.size(), 1);
    EXPECT_FALSE(charges.first().toMap().contains(QStringLiteral("amount")));
}

} // namespace
} // namespace kobu::test
