// The store's figures are its own: every amount, quantity, rate and time
// column is named in its register; a payment completes only with the bill's
// amounts; an order placed without GST never bills it; what a person enters
// is kept as bills charge it (two decimals), refused alike by direct writes
// and procedures. Run on SQLite, on PostgreSQL and through kobu-server.
#include "backend/embedded/schema.h"
#include "backend/embedded/store.h"
#include "backend/embedded/store_figures.h"
#include "tests/support/backend_fixture.h"
#include "tests/support/test_support.h"

#include <functional>

namespace kobu::test {
namespace {

// The columns of a schema that hold an amount, a quantity, a rate, a count
// or a time, and that the register does not name.
QStringList unnamedFigureColumns(const Schema& schema)
{
    // Names are collected instead of counted, so that a failing test prints exactly which columns
    // lack an entry.
    QStringList unnamed;
    for (const QString& tableName : schema.tableNames()) {
        for (const ColumnInfo& column : schema.table(tableName)->columns) {
            // The choice goes by the column's kind alone, so a whole number, real number,
            // timestamp or date counts as a figure whatever it is called. A new column of these
            // kinds fails the register test until it is named there.
            const bool figure = column.kind == ColumnKind::Int || column.kind == ColumnKind::Real
                || column.kind == ColumnKind::Timestamp || column.kind == ColumnKind::Date;
            if (figure && !storeFigure(tableName, column.name))
                unnamed << tableName + QLatin1Char('.') + column.name;
        }
    }
    // Sorted so that the message does not depend on the order in which the schema lists its
    // tables.
    unnamed.sort();
    return unnamed;
}

TEST(StoreFigureRegister, NamesEveryFigureColumnOfBothStores)
{
    // An in-memory database is enough, because only the schema the store sets up is inspected.
    Store sqlite(QStringLiteral(":memory:"));
    EXPECT_EQ(unnamedFigureColumns(sqlite.schema()).join(QStringLiteral(", ")), QString());
    // Every entry names a column the store has, with the rule that decides it.
    for (const StoreFigure& figure : storeFigures()) {
        // The reverse check: an entry left behind after a column was renamed or dropped fails
        // here. The table pointer is tested first because an unknown table has no columns to ask.
        const TableInfo* table = sqlite.schema().table(QLatin1String(figure.table));
        EXPECT_TRUE(table && table->hasColumn(QLatin1String(figure.column))) << figure.table << "." << figure.column;
        EXPECT_GT(qstrlen(figure.rule), 0u) << figure.table << "." << figure.column;
    }
    const QString postgres = qEnvironmentVariable("KOBU_TEST_POSTGRES");
    // The SQLite half has already run at this point, and a failure in it still fails the test;
    // skipping leaves out the PostgreSQL half only.
    if (postgres.isEmpty())
        GTEST_SKIP() << "the PostgreSQL store's schema needs KOBU_TEST_POSTGRES";
    Store server(postgres);
    EXPECT_EQ(unnamedFigureColumns(server.schema()).join(QStringLiteral(", ")), QString());
}

TEST(StoreFigureRegister, DecimalsAreCountedOnTheShortestDecimalText)
{
    // The double nearest to 10.005 has a long binary tail, so counting on its exact value would
    // give far more than three. The count is taken on the shortest text that reads back as the
    // same double.
    EXPECT_EQ(decimalsOf(10.005), 3);
    EXPECT_EQ(decimalsOf(10.01), 2);
    EXPECT_EQ(decimalsOf(282.98), 2);
    EXPECT_EQ(decimalsOf(30000), 0);
    // The sum is the double written 0.30000000000000004, not 0.3. Arithmetic that has not been
    // rounded therefore counts as having too many decimals.
    EXPECT_GT(decimalsOf(0.1 + 0.2), 2);
}

class StoreFiguresTest : public BackendFixture {
public:
    void SetUp() override
    {
        // The fixture must be set up first, since the members and the dish are created in its
        // store. The dish costs 120.00 at 5 % GST, which the totals below build on: two of them
        // make 240.00, or 252.00 with 12.00 GST.
        BackendFixture::SetUp();
        restaurant = createRestaurant();
        manager = createMember(restaurant, QStringLiteral("manager"));
        admin = createMember(restaurant, QStringLiteral("admin"));
        dosa = seedOne(QStringLiteral("menu_items"), {{"restaurant_id", restaurant}, {"name", "Dosa"}, {"base_price", 120.0}, {"gst_percent", 5.0},
                                                          {"stock_enabled", false}})
                   .value("id")
                   .toString();
    }

    // Call this before placed(): an order keeps the GST choice that held when it was placed, so
    // changing the settings afterwards would not test the same thing.
    void billGst(bool enabled)
    {
        seedOne(QStringLiteral("restaurant_order_settings"),
                {{"restaurant_id", restaurant}, {"gst_enabled", enabled}, {"cgst_split_percent", 50.0}, {"sgst_split_percent", 50.0}});
    }
    // An order of units Dosa at the till, as the manager.
    QString placed(int units)
    {
        // The manager stays the acting user after the call, so a test that needs somebody else
        // must call actAs() again.
        actAs(manager);
        // The line names only the dish and the quantity. No price is sent, so the totals the tests
        // expect are the store's own.
        const QVariantList items{QVariantMap{{"menu_item_id", dosa}, {"variant_id", QVariant()}, {"quantity", units}}};
        const QVariantList answer = await(backend().rpc(QStringLiteral("create_pos_order_with_stock"),
                                                        {{"p_restaurant_id", restaurant}, {"p_order_type", "dine_in"}, {"p_items", items}}))
                                        .toList();
        // An empty answer gives an empty id instead of an error, and the checks that follow would
        // then fail on the missing order.
        return answer.value(0).toMap().value("id").toString();
    }
    // An order of one line at price, completed (served), as stored.
    QString completedOrder(double price)
    {
        // Seeded as a finished row instead of being placed, so it can carry any total, such as
        // 282.98. Nothing about payment is filled in. The counter gives each order its own number,
        // starting at 101.
        const QString id = seedOne(QStringLiteral("orders"), {{"restaurant_id", restaurant}, {"order_number", ++numbers}, {"order_type", "dine_in"},
                                                             {"status", "served"}, {"order_completed", true}, {"subtotal", price},
                                                             {"grand_total", price}})
                               .value("id")
                               .toString();
        // One unit at the full price keeps the line in step with the order's totals, so a later
        // write is not refused because the figures disagreed from the start.
        seedOne(QStringLiteral("order_items"), {{"restaurant_id", restaurant}, {"order_id", id}, {"menu_item_id", dosa}, {"item_name", "Dosa"},
                                                {"unit_price", price}, {"quantity", 1}, {"line_total", price}});
        return id;
    }
    // Reads through service(), so the result shows what is stored and not what the acting user may
    // see.
    Row stored(const QString& table, const QString& id)
    {
        return await(service(table).eq(QStringLiteral("id"), id).single());
    }
    // Goes through backend() and so is subject to the rights of the acting user, unlike stored().
    // Call actAs() before it.
    QCoro::Task<Rows> update(const char* table, const QString& id, const Row& patch)
    {
        return backend().from(QLatin1String(table)).eq(QStringLiteral("id"), id).update(patch);
    }
    QCoro::Task<QVariant> call(const char* name, const QVariantMap& params) { return backend().rpc(QLatin1String(name), params); }
    // The id is what marks a charge as the GST line; the tests look for it in the stored charges
    // afterwards.
    static QVariantMap gstLine(double amount) { return {{"id", "kobu-auto-gst"}, {"label", "GST Amount"}, {"amount", amount}}; }

    QString restaurant;
    QString manager;
    QString admin;
    QString dosa;
    qint64 numbers = 100;
};

// Builds the store's exact refusal. With "menu item's base price" and "10.005" it reads: The menu
// item's base price has more than two decimals (10.005): amounts are kept to the paisa. The number
// is passed as text so that the comparison does not depend on how a double is printed here.
QString figureWords(const char* field, const char* shown, bool rate = false)
{
    return QStringLiteral("The %1 has more than two decimals (%2): %3.")
        .arg(QLatin1String(field), QLatin1String(shown),
             rate ? QStringLiteral("rates are kept to two decimals, as bills charge them") : QStringLiteral("amounts are kept to the paisa"));
}

// A price of 10.005 printed "3 INR 10.01 INR 30.02", a salary of 30000.555,
// a purchase of 100.005, a discount of 12.345 % charged at 12.35 %: every
// amount and rate a person enters is kept as the bill charges it, refused
// beyond two decimals by every path, and GST rates beyond 100 % and a
// discount percent of "abc" are refused by the procedures as by the direct
// write.
TEST_F(StoreFiguresTest, WhatAPersonEntersIsKeptAsBillsChargeItOnEveryPath)
{
    // The 120.00 order serves the direct writes to orders below. Its total also has to match the
    // two payment parts tried there.
    const QString order = completedOrder(120);
    const QString large = seedOne(QStringLiteral("menu_variants"), {{"restaurant_id", restaurant}, {"menu_item_id", dosa}, {"name", "Large"}, {"price", 150.0}})
                              .value("id")
                              .toString();
    const QString rice = seedOne(QStringLiteral("inventory_items"), {{"restaurant_id", restaurant}, {"name", "Rice"}, {"category", "dry_ration"},
                                                                     {"unit_type", "weight"}, {"base_unit", "kg"}})
                             .value("id")
                             .toString();
    const auto newItem = [&](const QVariantMap& item, const QVariantList& variants = {}) {
        // The defaults make a valid item, and inserting the case's values overwrites those with
        // the same key. Only the figure under test can therefore be the reason for a refusal.
        QVariantMap named{{"name", "Idli"}, {"base_price", 40.0}};
        named.insert(item);
        return call("kobu_create_menu_item", {{"p_restaurant_id", restaurant}, {"p_item", named}, {"p_variants", variants}});
    };
    const auto imported = [&](const QVariantMap& item, const QVariantList& variants = {}) {
        QVariantMap named{{"name", "Vada"}, {"base_price", 30.0}};
        named.insert(item);
        // The import nests each item under its category and does not replace the menu, so the dish
        // seeded in SetUp is still there for the checks at the end.
        return call("kobu_import_menu_csv",
                    {{"p_restaurant_id", restaurant}, {"p_replace", false},
                     {"p_items", QVariantList{QVariantMap{{"category", "Snacks"}, {"item", named}, {"variants", variants}}}}});
    };
    const auto posOrder = [&](const QVariantMap& extra) {
        QVariantMap params{{"p_restaurant_id", restaurant}, {"p_order_type", "dine_in"},
                           {"p_items", QVariantList{QVariantMap{{"menu_item_id", dosa}, {"quantity", 1}}}}};
        params.insert(extra);
        return call("create_pos_order_with_stock", params);
    };
    const auto insert = [](const char* table, const Row& row) { return backend().from(QLatin1String(table)).insert(row); };
    // The two GST shares add up to 100 in every call made here, 33.333 + 66.667 as well as 33.33 +
    // 66.67, so a refusal is about the decimals and not about the sum.
    const auto charges = [&](const QVariant& cgst, const QVariant& sgst, double packaging = 10) {
        return call("kobu_save_order_charge_settings", {{"p_restaurant_id", restaurant}, {"p_packaging_per_item", packaging},
                                                        {"p_delivery_charge", 30.0}, {"p_gst_enabled", false},
                                                        {"p_cgst_split_percent", cgst}, {"p_sgst_split_percent", sgst}});
    };
    const QString gstRange = QStringLiteral("A GST rate lies between 0 and 100 %.");
    struct Case {
        const char* name;
        // Kept as a function so that each write happens when the loop reaches it, as the manager
        // and in table order, and not while the table is being built.
        std::function<QString()> write;
        QString says; // "<accepted>" when written
    };
    const QString accepted = QStringLiteral("<accepted>");
    // The same bad figure is sent along each path that can carry it, by direct write, form
    // procedure and import, and must be refused in the same words. The accepted rows come last;
    // the stored values checked after the loop are partly theirs.
    const Case cases[] = {
        {"a price of 10.005 written", [&] { return refusalText(update("menu_items", dosa, {{"base_price", 10.005}})); },
         figureWords("menu item's base price", "10.005")},
        {"a price of 10.005 through the item form's procedure", [&] { return refusalText(newItem({{"base_price", 10.005}})); },
         figureWords("menu item's base price", "10.005")},
        {"a price of 10.005 imported", [&] { return refusalText(imported({{"base_price", 10.005}})); },
         figureWords("menu item's base price", "10.005")},
        {"a variant at 10.005 written", [&] { return refusalText(update("menu_variants", large, {{"price", 10.005}})); },
         figureWords("variant's price", "10.005")},
        {"a variant at 10.005 through the procedure",
         [&] { return refusalText(newItem({}, {QVariantMap{{"name", "Half"}, {"price", 10.005}}})); }, figureWords("variant's price", "10.005")},
        {"a variant at 10.005 imported",
         [&] { return refusalText(imported({}, {QVariantMap{{"name", "Half"}, {"price", 10.005}}})); }, figureWords("variant's price", "10.005")},
        {"GST 250 % written", [&] { return refusalText(update("menu_items", dosa, {{"gst_percent", 250.0}})); }, gstRange},
        {"GST 250 % through the item form's procedure", [&] { return refusalText(newItem({{"gst_percent", 250.0}})); }, gstRange},
        {"GST 300 % imported", [&] { return refusalText(imported({{"gst_percent", 300.0}})); }, gstRange},
        {"GST 5.125 % imported", [&] { return refusalText(imported({{"gst_percent", 5.125}})); }, figureWords("menu item's gst percent", "5.125", true)},
        {"a salary of 30000.555",
         [&] { return refusalText(insert("kobu_workforce_staff", {{"restaurant_id", restaurant}, {"name", "Ravi"}, {"salary_amount", 30000.555}})); },
         figureWords("staff member's salary amount", "30000.555")},
        {"a purchase of 100.005",
         [&] {
             // One kilogram is an ordinary purchase, which leaves the cost of 100.005 as the only
             // thing to refuse.
             return refusalText(insert("inventory_movements", {{"restaurant_id", restaurant}, {"inventory_item_id", rice}, {"movement_type", "purchase"},
                                                               {"source_type", "manual"}, {"entered_quantity", 1.0}, {"entered_unit", "kg"},
                                                               {"total_cost", 100.005}}));
         },
         figureWords("stock entry's total cost", "100.005")},
        {"payment parts of 100.005 and 19.995",
         [&] {
             // The parts add up to exactly 120.00, the order's total, so a check of the sum alone
             // would let them pass. Both have three decimals, and the refusal names the cash part.
             return refusalText(update("orders", order, {{"payment_method", "Half UPI and Half Cash"}, {"payment_upi_amount", 100.005},
                                                         {"payment_cash_amount", 19.995}}));
         },
         figureWords("order's payment cash amount", "19.995")},
        {"a discount of 12.345 % written", [&] { return refusalText(update("orders", order, {{"discount_percent", 12.345}})); },
         figureWords("order's discount percent", "12.345", true)},
        {"a discount of 12.345 % at the till", [&] { return refusalText(posOrder({{"p_discount_percent", 12.345}})); },
         figureWords("order's discount percent", "12.345", true)},
        {"a discount of abc % written", [&] { return refusalText(update("orders", order, {{"discount_percent", "abc"}})); },
         QStringLiteral("invalid input syntax for type double precision (column discount_percent): \"abc\"")},
        {"a discount of abc % at the till", [&] { return refusalText(posOrder({{"p_discount_percent", "abc"}})); },
         QStringLiteral("invalid input syntax for type double precision (column discount_percent): \"abc\"")},
        {"a flat discount of 5.555 at the till", [&] { return refusalText(posOrder({{"p_flat_discount", 5.555}})); },
         figureWords("order's flat discount", "5.555")},
        {"a charge of 10.005 at the till",
         [&] { return refusalText(posOrder({{"p_charges", QVariantList{QVariantMap{{"id", "c1"}, {"label", "Service"}, {"amount", 10.005}}}}})); },
         QStringLiteral("A charge of the order has more than two decimals (10.005): amounts are kept to the paisa.")},
        {"a charge of 10.005 written",
         [&] { return refusalText(update("orders", order, {{"charges", QVariantList{QVariantMap{{"id", "c1"}, {"label", "Service"}, {"amount", 10.005}}}}})); },
         QStringLiteral("A charge of the order has more than two decimals (10.005): amounts are kept to the paisa.")},
        {"a GST share of 33.333 %", [&] { return refusalText(charges(33.333, 66.667)); },
         figureWords("order settings' cgst split percent", "33.333", true)},
        {"packaging of 10.005", [&] { return refusalText(charges(50, 50, 10.005)); },
         figureWords("order settings' packaging per item", "10.005")},
        {"an owner's share of 12.345 %",
         [&] { return refusalText(insert("kobu_restaurant_owners", {{"restaurant_id", restaurant}, {"name", "Arun"}, {"share_percent", 12.345}})); },
         figureWords("owner's share percent", "12.345", true)},
        // What the program's own forms send goes in.
        {"a price of 10.01", [&] { return refusalText(update("menu_items", dosa, {{"base_price", 10.01}})); }, accepted},
        {"an item at 99.5 with GST 18 %", [&] { return refusalText(newItem({{"base_price", 99.5}, {"gst_percent", 18.0}})); }, accepted},
        {"an imported item at 45.25", [&] { return refusalText(imported({{"base_price", 45.25}})); }, accepted},
        {"a salary of 30000.55",
         [&] { return refusalText(insert("kobu_workforce_staff", {{"restaurant_id", restaurant}, {"name", "Meena"}, {"salary_amount", 30000.55}})); },
         accepted},
        {"a discount of 12.35 % at the till", [&] { return refusalText(posOrder({{"p_discount_percent", 12.35}})); }, accepted},
        {"shares of 33.33 and 66.67 %", [&] { return refusalText(charges(33.33, 66.67)); }, accepted},
    };
    // Set after the seeding above, so every case in the loop runs with a manager's rights.
    actAs(manager);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Compared as standard strings because GoogleTest prints those readably when they differ.
        EXPECT_EQ(c.write().toStdString(), c.says.toStdString());
    }
    actAs({});
    // Nothing refused went in.
    const Row item = stored(QStringLiteral("menu_items"), dosa);
    // 10.01 comes from the one accepted price change. The refused 10.005 would have shown here had
    // it been rounded and stored.
    EXPECT_DOUBLE_EQ(item.value("base_price").toDouble(), 10.01);
    EXPECT_DOUBLE_EQ(item.value("gst_percent").toDouble(), 5.0);
    EXPECT_DOUBLE_EQ(stored(QStringLiteral("menu_variants"), large).value("price").toDouble(), 150.0);
    // Goes through all dishes of the restaurant, including those made by the procedure and the
    // import, because a refused call could have left a new dish behind without touching Dosa.
    for (const Row& row : await(service(QStringLiteral("menu_items")).eq(QStringLiteral("restaurant_id"), restaurant).execute())) {
        EXPECT_LE(decimalsOf(row.value("base_price").toDouble()), 2) << row.value("name").toString().toStdString();
        EXPECT_LE(row.value("gst_percent").toDouble(), 100.0) << row.value("name").toString().toStdString();
    }
    // Only the salary of 30000.55 was accepted, so Ravi, refused at 30000.555, must not be among
    // the staff.
    EXPECT_EQ(await(service(QStringLiteral("kobu_workforce_staff")).execute()).size(), 1);
    EXPECT_EQ(await(service(QStringLiteral("inventory_movements")).eq(QStringLiteral("movement_type"), QStringLiteral("purchase")).execute()).size(), 0);
    // The method in the refused payment was a valid one, so finding it here would mean that the
    // write had been applied in part.
    EXPECT_TRUE(stored(QStringLiteral("orders"), order).value("payment_method").isNull());
    const Rows settings = await(service(QStringLiteral("restaurant_order_settings")).execute());
    // Stops the test if there is no row, because first() on an empty list is not allowed.
    ASSERT_EQ(settings.size(), 1);
    // These are the values of the last accepted save, with 10 for packaging from the helper's
    // default. The calls with 33.333 and with packaging of 10.005 left no trace.
    EXPECT_DOUBLE_EQ(settings.first().value("cgst_split_percent").toDouble(), 33.33);
    EXPECT_DOUBLE_EQ(settings.first().value("packaging_per_item").toDouble(), 10.0);
}

// A 282.98 bill was set paid by Cash 1.00, UPI 1.00, "Half UPI and Half
// Cash" 1.00 + 1.00 or a method "Split", and the closing report then read
// INR 1,333.90 collected against 2,459.81 of paid bills. A payment completes
// only by one of the payment screen's methods, with the bill's amounts.
TEST_F(StoreFiguresTest, APaymentCompletesOnlyByAMethodOfThePaymentScreenWithTheBillsAmounts)
{
    const QString split = QStringLiteral("Half UPI and Half Cash");
    const Row paid{{"payment_completed", true}, {"payment_status", "paid"}};
    // Works on its own copy of the row and adds the two columns that complete a payment. With
    // completes set to false, the row only chooses a method.
    const auto with = [&paid](Row payment, bool completes = true) {
        if (completes)
            payment.insert(paid);
        return payment;
    };
    struct Case {
        const char* name;
        // Left empty when everything is sent in a single write. Splitting the steps shows that a
        // wrong amount may be noted along with a method and is caught only when the payment
        // completes.
        Row method;  // written first, as the screen chooses a method
        Row payment; // then this
        QString says;
    };
    const QString accepted = QStringLiteral("<accepted>");
    // The bill is 282.98 throughout. A split passes when its parts add up, as 100.00 + 182.98
    // does, even if one part is 0.00. A single method needs the whole amount on its own side and
    // nothing on the other. An unknown method is refused already when it is chosen, before any
    // completion.
    const Case cases[] = {
        {"Cash 1.00", {}, with({{"payment_method", "Cash"}, {"payment_cash_amount", 1.0}, {"payment_upi_amount", 0.0}}),
         QStringLiteral("Cash amount must match the total bill.")},
        {"UPI 1.00", {}, with({{"payment_method", "UPI"}, {"payment_upi_amount", 1.0}, {"payment_cash_amount", 0.0}}),
         QStringLiteral("UPI amount must match the total bill.")},
        {"split 1.00 + 1.00", {}, with({{"payment_method", split}, {"payment_upi_amount", 1.0}, {"payment_cash_amount", 1.0}}),
         QStringLiteral("UPI and Cash together must match the total bill.")},
        {"a method Split", {}, with({{"payment_method", "Split"}, {"payment_upi_amount", 282.98}}),
         QStringLiteral("A payment is made by UPI, by Cash, or Half UPI and Half Cash.")},
        {"a method Split chosen only", {}, with({{"payment_method", "Split"}}, false),
         QStringLiteral("A payment is made by UPI, by Cash, or Half UPI and Half Cash.")},
        {"paid with no method", {}, with({}), QStringLiteral("Select a payment method first.")},
        {"UPI 282.98 with 100 in cash besides", {}, with({{"payment_method", "UPI"}, {"payment_upi_amount", 282.98}, {"payment_cash_amount", 100.0}}),
         QStringLiteral("A payment by UPI alone has no cash part.")},
        {"Cash 282.98 with 1 by UPI besides", {}, with({{"payment_method", "Cash"}, {"payment_cash_amount", 282.98}, {"payment_upi_amount", 1.0}}),
         QStringLiteral("A payment in cash alone has no UPI part.")},
        {"Cash chosen at 1.00, then completed", {{"payment_method", "Cash"}, {"payment_cash_amount", 1.0}, {"payment_upi_amount", 0.0}}, paid,
         QStringLiteral("Cash amount must match the total bill.")},
        // What the payment screen writes.
        {"UPI", {{"payment_method", "UPI"}, {"payment_upi_amount", 282.98}, {"payment_cash_amount", 0.0}}, paid, accepted},
        {"Cash", {{"payment_method", "Cash"}, {"payment_upi_amount", 0.0}, {"payment_cash_amount", 282.98}}, paid, accepted},
        {"split 100 + 182.98", {{"payment_method", split}, {"payment_upi_amount", 100.0}, {"payment_cash_amount", 182.98}}, paid, accepted},
        {"split 0 + 282.98", {{"payment_method", split}, {"payment_upi_amount", 0.0}, {"payment_cash_amount", 282.98}}, paid, accepted},
        {"UPI in one write", {}, with({{"payment_method", "UPI"}, {"payment_upi_amount", 282.98}, {"payment_cash_amount", 0.0}}), accepted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        actAs({});
        // A fresh order for every case, since a payment accepted in one would change what the next
        // one meets. It is seeded with no user acting, before the manager takes over.
        const QString order = completedOrder(282.98);
        actAs(manager);
        if (!c.method.isEmpty()) {
            // This first write has to succeed; otherwise the outcome of the second would say
            // nothing about completing a payment.
            ASSERT_EQ(refusalText(update("orders", order, c.method)), QStringLiteral("<accepted>"));
        }
        EXPECT_EQ(refusalText(update("orders", order, c.payment)).toStdString(), c.says.toStdString());
        const Row after = stored(QStringLiteral("orders"), order);
        // The flag is read back from the store, so a refused write that set it all the same would
        // be caught as well.
        EXPECT_EQ(after.value("payment_completed").toBool(), c.says == accepted && c.payment.contains("payment_completed"));
    }
    // An upsert is held to the same rule.
    actAs({});
    const Row order = stored(QStringLiteral("orders"), completedOrder(282.98));
    actAs(admin);
    // Starts from the complete stored row, so the upsert meets an existing id and differs from the
    // order only in its payment fields. Cash of 1.00 against 282.98 must fail as it does in a
    // plain update.
    Row upsert = order;
    upsert.insert({{"payment_method", "Cash"}, {"payment_cash_amount", 1.0}, {"payment_completed", true}});
    upsert.remove(QStringLiteral("order_items"));
    EXPECT_EQ(refusalText(backend().from(QStringLiteral("orders")).upsert({upsert}, QStringLiteral("id"))),
              QStringLiteral("Cash amount must match the total bill."));
    EXPECT_FALSE(stored(QStringLiteral("orders"), order.value("id").toString()).value("payment_completed").toBool());
}

// With GST off, an order of 2 x 120 (240.00, its lines storing no rates)
// became 252.00 when a manager's update, the order edit, the payment write
// or the owner tab carried a GST line. Whether an order bills GST is what
// the store recorded when it was placed.
TEST_F(StoreFiguresTest, AnOrderPlacedWithoutGstNeverBillsIt)
{
    // Has to come before the first placed(), because each order takes over the setting when it is
    // placed.
    billGst(false);
    const QString owner = seedOne(QStringLiteral("kobu_restaurant_owners"), {{"restaurant_id", restaurant}, {"name", "Arun"}, {"share_percent", 60.0}})
                              .value("id")
                              .toString();
    // 2 x 120.00 is 240.00 and there are no charges, so these are the figures the store works out
    // for itself and quotes when others are sent.
    const QString grandTotalWords = QStringLiteral("An order's grand total is what its lines, charges and discounts come to: 240.00.");
    const QString chargesWords = QStringLiteral("An order's charges total is what its lines, charges and discounts come to: 0.00.");
    // The order edit has to name the lines it expects to replace, so their ids are read afresh for
    // each order.
    const auto lineIds = [&](const QString& order) {
        QVariantList ids;
        for (const Row& line : await(service(QStringLiteral("order_items")).eq(QStringLiteral("order_id"), order).execute()))
            ids.append(line.value("id"));
        return ids;
    };
    // Sends the same two dishes again at the same price, along with the ids and total the store
    // already has. Whatever sent adds is then the only difference.
    const auto edit = [&](const QString& order, const QVariantMap& sent) {
        return call("kobu_replace_order_items",
                    {{"p_order_id", order}, {"p_order", sent},
                     {"p_items", QVariantList{QVariantMap{{"menu_item_id", dosa}, {"unit_price", 120.0}, {"quantity", 2}}}},
                     {"p_expected_item_ids", lineIds(order)}, {"p_expected_grand_total", 240.0}});
    };
    const auto tab = [&](const QString& order, const QVariantMap& bill) {
        return call("kobu_mark_order_owner_tab", {{"p_order_id", order}, {"p_shown_status", "Pending"}, {"p_order_completed", false},
                                                  {"p_owner_id", owner}, {"p_bill", bill}});
    };
    // Two kinds of GST line: an arbitrary 1.00, and the 12.00 that 5 % of 240.00 would really come
    // to. The second makes the wrong total of 252.00 look consistent.
    const QVariantList gstOnly{gstLine(1.0)};
    const QVariantList gst12{gstLine(12.0)};
    struct Case {
        const char* name;
        // Takes the order's id because the loop places a new order for every case.
        std::function<QString(const QString&)> write;
        QString says;
    };
    const QString accepted = QStringLiteral("<accepted>");
    // A GST line on its own is accepted but dropped, so the write succeeds and the totals stay as
    // they were. A total that includes GST is refused. Writes that send a charges total are
    // answered about that figure; the order edit sends only a grand total and is answered about
    // that one.
    const Case cases[] = {
        {"an update carrying only a GST line", [&](const QString& id) { return refusalText(update("orders", id, {{"charges", gstOnly}})); },
         accepted},
        {"an update with a GST line and its total",
         [&](const QString& id) { return refusalText(update("orders", id, {{"charges", gst12}, {"charges_total", 12.0}, {"grand_total", 252.0}})); },
         chargesWords},
        {"the order edit carrying a GST line", [&](const QString& id) { return refusalText(edit(id, {{"charges", gstOnly}})); }, accepted},
        {"the order edit with a GST line and its total",
         [&](const QString& id) { return refusalText(edit(id, {{"charges", gst12}, {"grand_total", 252.0}})); }, grandTotalWords},
        {"the payment write with a GST line",
         [&](const QString& id) {
             // The payment is internally consistent, with 252.00 by UPI against a grand total of
             // 252.00, so only the store's own calculation can show that it is wrong.
             return refusalText(update("orders", id, {{"payment_method", "UPI"}, {"payment_upi_amount", 252.0}, {"payment_cash_amount", 0.0},
                                                      {"charges", gst12}, {"charges_total", 12.0}, {"grand_total", 252.0}}));
         },
         chargesWords},
        {"the owner tab carrying only a GST line", [&](const QString& id) { return refusalText(tab(id, {{"charges", gstOnly}})); }, accepted},
        {"the owner tab with a GST line and its total",
         [&](const QString& id) { return refusalText(tab(id, {{"charges", gst12}, {"charges_total", 12.0}, {"grand_total", 252.0}})); },
         chargesWords},
        // Tabbing with a wrong figure is refused in the direct write's words.
        {"the owner tab at a total of 1", [&](const QString& id) { return refusalText(tab(id, {{"grand_total", 1.0}})); }, grandTotalWords},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString order = placed(2);
        actAs(manager);
        EXPECT_EQ(c.write(order).toStdString(), c.says.toStdString());
        // Checked after accepted and refused writes alike: in both cases the order must still come
        // to 240.00 without a GST line.
        const Row after = stored(QStringLiteral("orders"), order);
        EXPECT_DOUBLE_EQ(after.value("grand_total").toDouble(), 240.0);
        EXPECT_DOUBLE_EQ(after.value("charges_total").toDouble(), 0.0);
        for (const QVariant& charge : after.value("charges").toList())
            EXPECT_NE(charge.toMap().value("id"), QStringLiteral("kobu-auto-gst"));
        actAs({});
        // Only the cases that put the order on an owner's tab find entries here; for the others
        // the loop body does not run. The tab must record the store's 240.00, not a figure that
        // was sent.
        for (const Row& entry : await(service(QStringLiteral("kobu_owner_tabs")).eq(QStringLiteral("order_id"), order).execute()))
            EXPECT_DOUBLE_EQ(entry.value("tab_total").toDouble(), 240.0);
    }

    // A line added later is not taxed either.
    const QString order = placed(2);
    actAs(manager);
    await(update("orders", order, {{"charges", gstOnly}}));
    // No price is sent with the new line. Three dishes at 120.00 make 360.00; with 5 % GST the
    // total would be 378.00.
    await(backend().from(QStringLiteral("order_items")).insert({{"restaurant_id", restaurant}, {"order_id", order}, {"menu_item_id", dosa}, {"quantity", 1}}));
    EXPECT_DOUBLE_EQ(stored(QStringLiteral("orders"), order).value("grand_total").toDouble(), 360.0);
}

// An order placed with GST keeps billing it, whatever a later write sends.
TEST_F(StoreFiguresTest, AnOrderPlacedWithGstKeepsBillingIt)
{
    // The setting must be on before the order is placed: 240.00 plus 5 % is 252.00.
    billGst(true);
    const QString order = placed(2);
    EXPECT_DOUBLE_EQ(stored(QStringLiteral("orders"), order).value("grand_total").toDouble(), 252.0);
    actAs(manager);
    // An empty list of charges would remove the GST line if it were taken as sent. The write is
    // accepted, yet the 12.00 must still be billed afterwards.
    EXPECT_EQ(refusalText(update("orders", order, {{"charges", QVariantList{}}})), QStringLiteral("<accepted>"));
    const Row after = stored(QStringLiteral("orders"), order);
    EXPECT_DOUBLE_EQ(after.value("grand_total").toDouble(), 252.0);
    EXPECT_DOUBLE_EQ(after.value("charges_total").toDouble(), 12.0);
}

// A manager's direct write set a paid merged bill unpaid again. A merged
// bill is its sources' figures at the merge and changes for no role.
TEST_F(StoreFiguresTest, ASettledMergedBillChangesForNoRole)
{
    // A platform administrator is tried besides the restaurant's own manager and admin, so the
    // rule is tested above the level of the restaurant too.
    const QString console = createUser(QStringLiteral("console@example.test"));
    addPlatformAdmin(console);
    const QString first = placed(1);
    const QString second = placed(2);
    actAs(manager);
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    // Only the ids of the source orders are sent; the merged bill's figures are left to the store.
    // The call answers with a list whose first entry is the new bill.
    const QVariantMap merged = await(call("kobu_create_merged_order",
                                          {{"p_restaurant_id", restaurant}, {"p_day", day},
                                           {"p_merged_order", QVariantMap{{"source_orders", QVariantList{QVariantMap{{"id", first}},
                                                                                                        QVariantMap{{"id", second}}}}}}}))
                                   .toList()
                                   .value(0)
                                   .toMap();
    const QString bill = merged.value("id").toString();
    ASSERT_FALSE(bill.isEmpty());
    actAs({});
    // Settled through service() with no user acting. The snapshot is taken after this, so it holds
    // the paid state that has to survive.
    await(service(QStringLiteral("merged_orders")).eq(QStringLiteral("id"), bill).update({{"payment_completed", true}, {"order_completed", true}}));
    const Row before = stored(QStringLiteral("merged_orders"), bill);
    for (const QString& who : {manager, admin, console}) {
        actAs(who);
        // The update may be refused with an error or simply change nothing. Both are accepted
        // here, because the comparison with the stored row decides.
        try {
            await(update("merged_orders", bill, {{"payment_completed", false}, {"grand_total", 1.0}}));
        } catch (const BackendError&) {
        }
        // The upsert sends the whole row back with the same id, a second way to overwrite the bill
        // that must not get round the rule for updates.
        Row again = before;
        again.insert({{"payment_completed", false}, {"grand_total", 1.0}});
        try {
            await(backend().from(QStringLiteral("merged_orders")).upsert({again}, QStringLiteral("id")));
        } catch (const BackendError&) {
        }
        actAs({});
        // Compares the complete row, so a change to any column fails the test, not just one to the
        // two that were sent.
        EXPECT_EQ(stored(QStringLiteral("merged_orders"), bill), before);
    }
}

} // namespace
} // namespace kobu::test
