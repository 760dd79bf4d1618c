// Every figure of an order that the bill rule makes of its lines, charges
// and discounts is the store's, whoever writes the order and by whichever
// path (the query interface, the till's procedure, its fall-back write, the
// order editor): a line's price, name and GST rates come from the menu, the
// totals are the rule's to the paisa, percentages and rates lie within 0 to
// 100, every charge holds an amount, and a completion time is the store's.
// Run on SQLite, on PostgreSQL and through kobu-server.
#include "app/shared/bill/order_bill.h"
#include "tests/support/backend_fixture.h"
#include "tests/support/test_support.h"

#include <QDateTime>

#include <functional>

namespace kobu::test {
namespace {

QVariantMap charge(const char* id, const char* label, const QVariant& amount)
{
    QVariantMap entry{{"id", QLatin1String(id)}, {"label", QLatin1String(label)}};
    // An invalid amount leaves the key out of the charge altogether, while
    // QVariant::fromValue(nullptr) is valid and stores the key with a null. The tests need both
    // forms: a charge without an amount and a charge whose amount is null are refused with the
    // same words.
    if (amount.isValid())
        entry.insert(QStringLiteral("amount"), amount);
    return entry;
}

// Holds a restaurant with GST on, one member for each role the tests act as, and a menu with known
// prices and rates. Writes go out as the acting member, and the helpers read back what was stored,
// so that each expected figure can be worked out by hand from the seeded menu.
class OrderFiguresTest : public BackendFixture {
public:
    void SetUp() override
    {
        BackendFixture::SetUp();
        restaurant = createRestaurant();
        for (const char* role : {"admin", "manager", "waiter"})
            members.insert(QLatin1String(role), createMember(restaurant, QLatin1String(role)));
        seedOne(QStringLiteral("restaurant_order_settings"), {{"restaurant_id", restaurant}, {"gst_enabled", true}});
        // The prices are picked for the sums they give. Dosa makes round figures (5 % of 120 is
        // 6), water at 0 % adds to the subtotal but not to the GST, and 5 % of the biryani's
        // 269.50 falls on half a paisa.
        dosa = menuItem("Dosa", 120, 5);
        water = menuItem("Water", 20, 0);
        biryani = menuItem("Biryani", 269.5, 5);
        // A variant's price stands in place of the dish's and is not added to it: a large dosa
        // costs 150, not 270.
        large = seedOne(QStringLiteral("menu_variants"), {{"restaurant_id", restaurant}, {"menu_item_id", dosa}, {"name", "Large"}, {"price", 150.0}})
                    .value("id")
                    .toString();
    }

    QString menuItem(const char* name, double price, double gst)
    {
        // Stock is off for these dishes so that a large quantity, such as the 50 dosas below, is
        // judged by the bill rule alone and not turned down for want of stock.
        return seedOne(QStringLiteral("menu_items"), {{"restaurant_id", restaurant}, {"name", QLatin1String(name)}, {"base_price", price},
                                                      {"gst_percent", gst}, {"stock_enabled", false}})
            .value("id")
            .toString();
    }
    // A role that SetUp did not create gives an empty id here, not an error, so a test that needs
    // another role has to add it to the list in SetUp first.
    void as(const char* role) { actAs(members.value(QLatin1String(role))); }

    static QVariantMap cartLine(const QString& item, int quantity, const QString& variant = {})
    {
        // A cart line names the dish, the variant and the quantity, with neither price nor rate. A
        // test that wants to send tax values of its own adds them to the map afterwards.
        return {{"menu_item_id", item}, {"variant_id", variant.isEmpty() ? QVariant() : QVariant(variant)}, {"quantity", quantity}};
    }
    QVariantMap posParams(const QVariantList& items, const QVariantList& charges = {}, const QVariant& percent = 0,
                          const QVariant& flat = 0)
    {
        // The percentage and the flat discount are variants so that a test can pass whole numbers,
        // decimals or values out of range just as a client would send them.
        return {{"p_restaurant_id", restaurant}, {"p_order_type", "dine_in"}, {"p_customer_note", "Table 4"},
                {"p_customer_name", QVariant()}, {"p_customer_phone", QVariant()}, {"p_delivery_address", QVariant()},
                {"p_items", items}, {"p_charges", charges}, {"p_discount_percent", percent},
                {"p_discount_percent_label", "Discount"}, {"p_flat_discount", flat}, {"p_flat_discount_label", "Discount"}};
    }
    QString placed(const QVariantMap& params)
    {
        // The procedure answers with a list of rows, of which the first holds the order's id. An
        // answer without rows gives an empty id, which shows up in the checks that read the order
        // next.
        return await(backend().rpc(QStringLiteral("create_pos_order_with_stock"), params)).toList().value(0).toMap().value("id").toString();
    }
    // The row the till writes itself when the store has no order procedure.
    Row tillRow(const Row& columns = {})
    {
        // The figures are those of two dosas: 240 plus 12 of GST is 252. They are sent before the
        // order has a line, so they are claims, not facts. Columns given by the caller replace the
        // defaults of the same name.
        Row row{{"restaurant_id", restaurant}, {"order_number", ++numbers}, {"order_type", "dine_in"}, {"status", "pending"},
                {"subtotal", 240.0}, {"charges", QVariantList{charge("kobu-auto-gst", "GST Amount", 12.0)}}, {"charges_total", 12.0},
                {"discount_percent", 0.0}, {"discount_percent_amount", 0.0}, {"flat_discount", 0.0}, {"grand_total", 252.0},
                {"payment_completed", false}, {"order_completed", false}};
        row.insert(columns);
        return row;
    }
    Row stored(const QString& table, const QString& id) { return await(service(table).eq(QStringLiteral("id"), id).single()); }
    Rows linesOf(const QString& orderId)
    {
        // The tests pick lines by position, so the order of creation matters here: without it,
        // lines.at(1) could be the dosa where the water is meant.
        return await(service(QStringLiteral("order_items")).eq(QStringLiteral("order_id"), orderId).order(QStringLiteral("created_at")).execute());
    }
    static QString check(const char* name) { return QStringLiteral("new row violates check constraint \"%1\"").arg(QLatin1String(name)); }

    // The order's figures: subtotal|charges total|percent amount|flat|grand, and its GST line.
    QString figures(const QString& orderId)
    {
        const Row order = stored(QStringLiteral("orders"), orderId);
        double gst = 0;
        // All lines with the GST id are added up, so an order that kept the client's GST line
        // beside the store's would show a sum too high instead of hiding the second line.
        for (const QVariant& line : order.value("charges").toList()) {
            if (line.toMap().value("id") == QLatin1String("kobu-auto-gst"))
                gst += line.toMap().value("amount").toDouble();
        }
        QStringList parts;
        for (const char* column : {"subtotal", "charges_total", "discount_percent_amount", "flat_discount", "grand_total"})
            parts << QString::number(order.value(QLatin1String(column)).toDouble(), 'f', 2);
        // Two fixed decimals make the text comparable to the paisa: 12 reads as 12.00, and a
        // missing column reads as 0.00.
        return parts.join(QLatin1Char('|')) + QStringLiteral(" gst ") + QString::number(gst, 'f', 2);
    }
    // What the bill function every surface reads with asks for the order.
    double billOf(const QString& orderId)
    {
        const Row order = stored(QStringLiteral("orders"), orderId);
        // The bill is worked out afresh from the order's row and its lines, apart from the stored
        // grand total. Comparing the two shows whether what the store wrote and what the shared
        // rule asks for have drifted apart.
        const OrderSummary summary = OrderSummary::fromRow(order, linesOf(orderId));
        return orderBill(summary, summary.items).grandTotal;
    }

    QString restaurant, dosa, water, biryani, large;
    QHash<QString, QString> members;
    qint64 numbers = 100;
};

// A waiter stored a pending order worth 99,999 without lines; a manager set
// an order of 2 x 120 to a subtotal and total of 1, rewrote its line to
// 0.01 x 50, and moved a paid order's completion time; a waiter's line
// claimed -500 % GST. Each write is held to the bill rule.
TEST_F(OrderFiguresTest, DirectWritesHoldEveryFigureToTheBillRule)
{
    as("manager");
    const QString open = placed(posParams({cartLine(dosa, 2)}));
    // The cases below start from this order, so the test stops here if it is wrong: 2 x 120 is
    // 240, 5 % of it is 12, together 252.
    ASSERT_EQ(figures(open), QStringLiteral("240.00|12.00|0.00|0.00|252.00 gst 12.00"));
    const QString line = linesOf(open).value(0).value("id").toString();
    // One dosa comes to 120 plus 6 of GST, the 126 that the cash payment below covers in full.
    const QString paid = placed(posParams({cartLine(dosa, 1)}));
    actAs({});
    // This write gives the paid order its completion time through service(). A case below tries to
    // move it to 2025 as a manager, and the end of the test looks for this very time again.
    await(service(QStringLiteral("orders"))
              .eq(QStringLiteral("id"), paid)
              .update({{"status", "served"}, {"order_completed", true}, {"completed_at", "2026-01-15T10:00:00.000Z"},
                       {"payment_completed", true}, {"payment_method", "Cash"}, {"payment_cash_amount", 126.0}}));
    const auto insert = [](const char* table, const Row& row) { return backend().from(QLatin1String(table)).insert(row); };
    const auto update = [](const char* table, const QString& id, const Row& patch) {
        return backend().from(QLatin1String(table)).eq(QStringLiteral("id"), id).update(patch);
    };
    // A line of water for the open order that is good as it stands. Each case adds only the
    // columns it is about, so a refusal can be laid to those columns.
    const auto lineOf = [&](const Row& columns) {
        Row row{{"restaurant_id", restaurant}, {"order_id", open}, {"menu_item_id", water}, {"item_name", "Water"}, {"quantity", 1}};
        row.insert(columns);
        return row;
    };
    // The refusals are compared word for word, so a change of wording in the store has to be made
    // here too.
    const QString rate = QStringLiteral("A GST rate lies between 0 and 100 %.");
    const QString share = QStringLiteral("A GST share lies between 0 and 100 %.");
    const QString percent = QStringLiteral("A discount percentage lies between 0 and 100.");
    const QString amount = QStringLiteral("Each charge of an order needs an amount.");
    struct Case {
        const char* name;
        const char* role;
        // A function and not a task: the write must start only when the loop calls it, after the
        // case's role is set and the cases before it are done. A task made in the table would
        // start too early.
        std::function<QCoro::Task<Rows>()> write;
        QString says; // "<accepted>" when stored
        QString figuresAfter = {}; // of the open order, when it matters
    };
    // The order of the cases matters. The refused ones come first and must leave the open order at
    // 252.00; the accepted ones at the end build on each other, so moving or removing one changes
    // the figures expected of those after it.
    const Case cases[] = {
        {"subtotal and total set to 1", "manager", [&] { return update("orders", open, {{"subtotal", 1.0}, {"grand_total", 1.0}}); },
         QStringLiteral("An order's subtotal is what its lines, charges and discounts come to: 240.00."),
         QStringLiteral("240.00|12.00|0.00|0.00|252.00 gst 12.00")},
        {"a total of 1, paid", "manager",
         [&] { return update("orders", open, {{"grand_total", 1.0}, {"payment_method", "UPI"}, {"payment_upi_amount", 1.0}}); },
         QStringLiteral("An order's grand total is what its lines, charges and discounts come to: 252.00.")},
        {"a line rewritten to 0.01", "manager", [&] { return update("order_items", line, {{"unit_price", 0.01}, {"quantity", 50}}); },
         QStringLiteral("An order line keeps its item, price and tax rates; only its quantity changes.")},
        {"a line at -500 %", "waiter",
         [&] { return insert("order_items", lineOf({{"gst_percent_snapshot", -500.0}, {"cgst_percent_snapshot", 90.0}, {"sgst_percent_snapshot", 90.0}})); },
         rate},
        {"a line at -18 %", "waiter", [&] { return insert("order_items", lineOf({{"gst_percent_snapshot", -18.0}})); }, rate},
        {"a line at 250 %", "manager", [&] { return insert("order_items", lineOf({{"gst_percent_snapshot", 250.0}})); }, rate},
        {"a line's share at 120 %", "manager", [&] { return insert("order_items", lineOf({{"cgst_percent_snapshot", 120.0}})); }, share},
        {"a dish at -5 %", "manager", [&] { return update("menu_items", water, {{"gst_percent", -5.0}}); }, rate},
        {"a dish at 1,000 %", "admin",
         [&] { return insert("menu_items", {{"restaurant_id", restaurant}, {"name", "Cake"}, {"gst_percent", 1000.0}}); }, rate},
        {"a split at 150 %", "admin",
         [&] {
             // The settings are found by their restaurant, not by an id, which is why this case
             // does not use the update helper above.
             return backend().from(QStringLiteral("restaurant_order_settings")).eq(QStringLiteral("restaurant_id"), restaurant).update({{"cgst_split_percent", 150.0}});
         },
         share},
        {"a charge without an amount beside 1,000,000", "manager",
         [&] { return update("orders", open, {{"charges", QVariantList{charge("tip", "Tip", QVariant())}}, {"charges_total", 1000000.0}}); },
         amount},
        {"a charge of null", "manager",
         [&] { return update("orders", open, {{"charges", QVariantList{charge("tip", "Tip", QVariant::fromValue(nullptr))}}}); }, amount},
        {"a discount of 250 % on a new order", "waiter", [&] { return insert("orders", tillRow({{"discount_percent", 250.0}})); }, percent},
        {"a discount of -10 %", "manager", [&] { return update("orders", open, {{"discount_percent", -10.0}}); }, percent},
        {"a paid order's completion time", "manager",
         [&] { return update("orders", paid, {{"completed_at", "2025-01-01T10:00:00.000Z"}}); },
         QStringLiteral("An order's completion time is the store's.")},
        {"an open order's completion time", "admin", [&] { return update("orders", open, {{"completed_at", "2025-01-01T10:00:00.000Z"}}); },
         QStringLiteral("An order's completion time is the store's.")},
        // What the store computes rather than takes.
        {"a line's price and rate as the client says", "waiter",
         [&] { return insert("order_items", lineOf({{"unit_price", 0.01}, {"line_total", 99999.0}, {"gst_percent_snapshot", 18.0}})); },
         QStringLiteral("<accepted>"), QStringLiteral("260.00|12.00|0.00|0.00|272.00 gst 12.00")},
        {"a quantity", "manager", [&] { return update("order_items", line, {{"quantity", 50}}); }, QStringLiteral("<accepted>"),
         QStringLiteral("6020.00|300.00|0.00|0.00|6320.00 gst 300.00")},
        {"a discount, the rest following", "manager", [&] { return update("orders", open, {{"discount_percent", 12.5}}); },
         QStringLiteral("<accepted>"), QStringLiteral("6020.00|300.00|752.50|0.00|5567.50 gst 300.00")},
        {"a flat discount above the bill", "manager",
         [&] { return update("orders", open, {{"flat_discount", 99999.0}, {"grand_total", 300.0}}); }, QStringLiteral("<accepted>"),
         QStringLiteral("6020.00|300.00|752.50|5267.50|300.00 gst 300.00")},
    };
    // The accepted cases run on from 240 and 12. A water adds 20: 260 and 272. Fifty dosas make
    // 6000 + 20 = 6020 with 300 of GST: 6320. Then 12.5 % of 6020 takes off 752.50: 5567.50. The
    // flat discount of 99,999 is cut to the 5267.50 left of the subtotal, so the GST of 300 is
    // what remains to pay.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        as(c.role);
        // The text is "<accepted>" when the write goes through, so one comparison covers both
        // outcomes, and a write that should have been refused fails with its case's name.
        QString says = refusalText(c.write());
        EXPECT_EQ(says, c.says);
        // Cases without figures are checked by their refusal alone. A refused line that was stored
        // all the same would still show up later, as its 20 would raise the subtotal of the first
        // accepted case above 260.00.
        if (!c.figuresAfter.isEmpty()) {
            EXPECT_EQ(figures(open), c.figuresAfter);
            // Every surface's bill asks what the store holds.
            EXPECT_DOUBLE_EQ(billOf(open), stored(QStringLiteral("orders"), open).value("grand_total").toDouble());
        }
    }
    // The line written with the client's figures holds the menu's.
    as("manager");
    const Rows lines = linesOf(open);
    // Four lines of water were refused and one was accepted, so only that one may stand beside the
    // dosa. The checks below index into the list and need both.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_DOUBLE_EQ(lines.at(1).value("unit_price").toDouble(), 20);
    EXPECT_DOUBLE_EQ(lines.at(1).value("line_total").toDouble(), 20);
    EXPECT_DOUBLE_EQ(lines.at(1).value("gst_percent_snapshot").toDouble(), 0);
    EXPECT_DOUBLE_EQ(lines.at(0).value("line_total").toDouble(), 6000);
    EXPECT_EQ(stored(QStringLiteral("orders"), paid).value("completed_at"), QStringLiteral("2026-01-15T10:00:00.000Z"));
    EXPECT_DOUBLE_EQ(await(service(QStringLiteral("menu_items")).eq(QStringLiteral("id"), water).single()).value("gst_percent").toDouble(), 0);
}

// The till's fall-back write: the order's row goes in first and its lines
// after, each a write of its own. A waiter's row of 99,999 without lines
// holds nothing; the lines bring the figures the rule makes of them.
TEST_F(OrderFiguresTest, TheTillsFallBackWriteEndsWithTheBillRulesFigures)
{
    as("waiter");
    const QString empty = await(backend().from(QStringLiteral("orders")).select(QStringLiteral("id")).insert(tillRow({{"grand_total", 99999.0}})))
                              .value(0)
                              .value("id")
                              .toString();
    // The row claimed a subtotal of 240, a GST line of 12 and a total of 99,999. Without lines the
    // rule makes nothing of it, so each of them is stored as zero and not just the total.
    EXPECT_EQ(figures(empty), QStringLiteral("0.00|0.00|0.00|0.00|0.00 gst 0.00"));

    const QString order = await(backend().from(QStringLiteral("orders")).select(QStringLiteral("id")).insert(tillRow())).value(0).value("id").toString();
    // The first line claims a price of 1 and the second the name "x". Neither may last: the sum
    // below needs the dosa at 120, and the second line is stored under the dish's and the
    // variant's names joined.
    const Rows lines{{{"restaurant_id", restaurant}, {"order_id", order}, {"menu_item_id", dosa}, {"item_name", "Dosa"}, {"unit_price", 1.0},
                      {"quantity", 1}},
                     {{"restaurant_id", restaurant}, {"order_id", order}, {"menu_item_id", dosa}, {"variant_id", large}, {"item_name", "x"},
                      {"quantity", 1}},
                     {{"restaurant_id", restaurant}, {"order_id", order}, {"menu_item_id", water}, {"item_name", "Water"}, {"quantity", 2}}};
    await(backend().from(QStringLiteral("order_items")).select(QStringLiteral("id")).insert(lines));
    // 120 + 150 at 5 %, 40 exempt.
    EXPECT_EQ(figures(order), QStringLiteral("310.00|13.50|0.00|0.00|323.50 gst 13.50"));
    const Rows written = linesOf(order);
    ASSERT_EQ(written.size(), 3);
    EXPECT_EQ(written.at(1).value("item_name"), QStringLiteral("Dosa - Large"));
    EXPECT_DOUBLE_EQ(written.at(1).value("unit_price").toDouble(), 150);
    // The dish's 5 % is split in two equal shares, as the seeded settings name no other split.
    EXPECT_DOUBLE_EQ(written.at(1).value("cgst_percent_snapshot").toDouble(), 2.5);
    EXPECT_DOUBLE_EQ(written.at(2).value("gst_percent_snapshot").toDouble(), 0);
    EXPECT_DOUBLE_EQ(billOf(order), 323.5);

    // A line naming no dish of the menu is no line of an order.
    const Row gone{{"restaurant_id", restaurant}, {"order_id", order}, {"menu_item_id", "no-such-dish"}, {"item_name", "Ghost"}, {"quantity", 1}};
    EXPECT_EQ(refusalText(backend().from(QStringLiteral("order_items")).insert(gone)), QStringLiteral("A cart item no longer exists in the menu."));

    // With GST off, a first line stores no rate: the order carries none.
    actAs({});
    await(service(QStringLiteral("restaurant_order_settings")).eq(QStringLiteral("restaurant_id"), restaurant).update({{"gst_enabled", false}}));
    as("waiter");
    const QString plain = await(backend().from(QStringLiteral("orders")).select(QStringLiteral("id")).insert(tillRow())).value(0).value("id").toString();
    await(backend().from(QStringLiteral("order_items")).insert(
        {{"restaurant_id", restaurant}, {"order_id", plain}, {"menu_item_id", dosa}, {"item_name", "Dosa"}, {"quantity", 2}}));
    // The row sent a GST line of 12 here too. With GST off it is dropped and the total is the bare
    // 2 x 120.
    EXPECT_EQ(figures(plain), QStringLiteral("240.00|0.00|0.00|0.00|240.00 gst 0.00"));
    // No rate is stored as null, which differs from the water above: under GST an exempt dish
    // stores a rate of 0.
    EXPECT_TRUE(linesOf(plain).value(0).value("gst_percent_snapshot").isNull());
}

// The till's procedure turned a -50 charge into 0 and 150 % into 100 %
// where a direct write refused them: each is refused alike, with the same
// words, and a client's prices, rates and GST line are not taken.
TEST_F(OrderFiguresTest, TheTillsProcedureRefusesWhatTheDirectWriteRefuses)
{
    // Each case feeds the same charges and discounts to both paths and has a single expected text,
    // so the two cannot come to differ in their words unnoticed.
    struct Case {
        const char* name;
        QVariantList charges;
        QVariant percent;
        QVariant flat;
        QString says;
    };
    const Case cases[] = {
        {"a charge of -50", {charge("pack", "Packing", -50.0)}, 0, 0, check("orders_charges_amounts")},
        {"a discount of 150 %", {}, 150, 0, QStringLiteral("A discount percentage lies between 0 and 100.")},
        {"a discount of -5 %", {}, -5, 0, QStringLiteral("A discount percentage lies between 0 and 100.")},
        {"a charge without an amount", {charge("pack", "Packing", QVariant())}, 0, 0, QStringLiteral("Each charge of an order needs an amount.")},
        {"a flat discount of -100", {}, 0, -100.0, check("orders_flat_discount_not_negative")},
    };
    as("waiter");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusalText(backend().rpc(QStringLiteral("create_pos_order_with_stock"), posParams({cartLine(dosa, 1)}, c.charges, c.percent, c.flat))),
                  c.says);
        // The row still claims the default total of 252, which fits none of these cases, yet the
        // refusal expected is the one about the bad value itself.
        Row direct = tillRow({{"charges", c.charges}, {"discount_percent", c.percent}, {"flat_discount", c.flat}});
        EXPECT_EQ(refusalText(backend().from(QStringLiteral("orders")).insert(direct)), c.says);
    }
    // Five cases by two paths make ten refusals, and none may leave an order behind, not even one
    // without lines.
    EXPECT_TRUE(await(service(QStringLiteral("orders")).select(QStringLiteral("id")).execute()).isEmpty());

    // A GST line of 1,000,000 and rates of 18 % sent by the client: the
    // store's are the menu's. 5 % of 269.50 off 269.50 is 13.48 (13.475).
    QVariantMap taxed = cartLine(biryani, 1);
    taxed.insert({{"sac_code", "1"}, {"gst_percent", 18}, {"cgst_percent", 9}, {"sgst_percent", 9}});
    const QString order = placed(posParams({taxed}, {charge("pack", "Packing", 10.01), charge("kobu-auto-gst", "GST Amount", 1000000.0)}, 5, 0));
    // GST is taken on the price before the discount, so both are 13.475 and both round up to
    // 13.48. The charges are 10.01 + 13.48 = 23.49, and the total is 269.50 + 23.49 - 13.48 =
    // 279.51. The client's GST line of 1,000,000 leaves no trace.
    EXPECT_EQ(figures(order), QStringLiteral("269.50|23.49|13.48|0.00|279.51 gst 13.48"));
    const Row line = linesOf(order).value(0);
    EXPECT_DOUBLE_EQ(line.value("gst_percent_snapshot").toDouble(), 5);
    EXPECT_EQ(line.value("sac_code_snapshot"), QStringLiteral("996331"));
    EXPECT_DOUBLE_EQ(billOf(order), 279.51);
}

// The order editor changes quantities, never prices; the figures it sends
// must be the rule's.
TEST_F(OrderFiguresTest, TheOrderEditorKeepsPricesAndTheRulesFigures)
{
    as("manager");
    const QString order = placed(posParams({cartLine(dosa, 2), cartLine(water, 1)}));
    const Rows lines = linesOf(order);
    ASSERT_EQ(lines.size(), 2);
    QVariantList ids;
    for (const Row& line : lines)
        ids << line.value("id");
    // The expected ids and the expected total of 272 (260 plus 12 of GST) describe the order
    // before any edit. They hold through the three refusals and are out of date once an edit is
    // accepted, so the accepted call comes last.
    const auto edit = [&](double dosaPrice, qint64 dosas, const QVariantMap& figures) {
        QVariantMap dosaLine{{"menu_item_id", dosa}, {"item_name", "Dosa"}, {"unit_price", dosaPrice}, {"quantity", dosas}};
        QVariantMap waterLine{{"menu_item_id", water}, {"item_name", "Water"}, {"unit_price", 20.0}, {"quantity", 1}};
        return refusalText(backend().rpc(QStringLiteral("kobu_replace_order_items"),
                                       {{"p_order_id", order}, {"p_order", figures}, {"p_items", QVariantList{dosaLine, waterLine}},
                                        {"p_expected_item_ids", ids}, {"p_expected_grand_total", 272.0}}));
    };
    const QVariantList gst{charge("kobu-auto-gst", "GST Amount", 18.0)};
    // These figures agree with each other (3 x 1 + 20 = 23, and 18 more is 41), so the dosa's
    // changed price is the reason left to refuse the edit.
    EXPECT_EQ(edit(1.0, 3, {{"subtotal", 23.0}, {"charges", gst}, {"charges_total", 18.0}, {"grand_total", 41.0}}),
              QStringLiteral("An order edit keeps each line at its price: only quantities change."));
    EXPECT_EQ(edit(120.0, 3, {{"subtotal", 380.0}, {"charges", gst}, {"charges_total", 18.0}, {"grand_total", 1.0}}),
              QStringLiteral("An order's grand total is what its lines, charges and discounts come to: 398.00."));
    EXPECT_EQ(edit(120.0, 3, {{"subtotal", 380.0}, {"discount_percent", 250.0}, {"charges", gst}}),
              QStringLiteral("A discount percentage lies between 0 and 100."));
    // Three refused edits must leave the order as it was placed, with its quantity of two.
    EXPECT_EQ(figures(order), QStringLiteral("260.00|12.00|0.00|0.00|272.00 gst 12.00"));
    EXPECT_EQ(edit(120.0, 3, {{"subtotal", 380.0}, {"charges", gst}, {"charges_total", 18.0}, {"grand_total", 398.0}}),
              QStringLiteral("<accepted>"));
    EXPECT_EQ(figures(order), QStringLiteral("380.00|18.00|0.00|0.00|398.00 gst 18.00"));
    // The editor's lines carry no rate, yet the stored line still has the menu's 5 % after its
    // quantity has changed.
    EXPECT_DOUBLE_EQ(linesOf(order).value(0).value("gst_percent_snapshot").toDouble(), 5);
}

} // namespace
} // namespace kobu::test
