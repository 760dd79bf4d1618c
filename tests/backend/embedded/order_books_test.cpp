// What a member can write into the books straight through the store, as a
// program on the LAN calling kobu-server can: a new order starts as the
// till writes it, a settled bill keeps its figures for every role, no
// amount is negative or no number, and a cancelled order leaves the owner's
// tab it was on. Run on SQLite, on PostgreSQL and through kobu-server.
#include "tests/support/backend_fixture.h"
#include "tests/support/test_support.h"

#include <QDateTime>

#include <cmath>
#include <functional>
#include <limits>

namespace kobu::test {
namespace {

// Seeds a fresh restaurant with a user per role, writes to the order books as one of those users,
// and compares the store's answer word for word with the expected refusal. Two paths run side by
// side: `backend()` carries the write of whoever `actAs` named last, while `service()` seeds and
// reads back what was really stored. The acting user is shared state that outlasts a loop pass, so
// tests call `actAs({})` before seeding again. Refusals arrive as `BackendError`, and after one
// the tests read the stored rows too, since an error alone does not prove that nothing changed.
class OrderBooksTest : public BackendFixture {
public:
    void SetUp() override
    {
        // The base fixture is set up before anything is seeded through it.
        BackendFixture::SetUp();
        restaurant = createRestaurant();
        // The role name is the key that the case tables look up later. `QHash::value` gives an
        // empty string for an unknown key, so a misspelt role in a case would act as nobody
        // instead of stopping the test.
        for (const char* role : {"admin", "manager", "waiter"})
            members.insert(QLatin1String(role), createMember(restaurant, QLatin1String(role)));
        // This user is given no `createMember` call, so it reaches the restaurant's orders as a
        // platform admin and not through a role in the restaurant.
        const QString console = createUser(QStringLiteral("console@example.test"));
        addPlatformAdmin(console);
        members.insert(QStringLiteral("platform admin"), console);
    }

    // An order of one Dosa at 120, with these columns over it (and these
    // over its line).
    QString orderWith(const Row& columns = {}, const Row& lineColumns = {})
    {
        // The default figures agree with the line below: 1 x 120 = 120. A caller that overrides a
        // price, a quantity or a total has to keep the two in step itself. The counter goes up
        // before use, so the first order of a test is number 1, and later expectations such as
        // "ORD-2" rest on that.
        Row row{{"restaurant_id", restaurant}, {"order_number", ++numbers}, {"order_type", "dine_in"},
                {"subtotal", 120.0}, {"grand_total", 120.0}};
        // Inserting a whole map replaces keys that are already there, so the caller's columns win
        // and the others keep their defaults: `{"status", "served"}` alone still leaves an order
        // of 120.
        row.insert(columns);
        const QString id = seedOne(QStringLiteral("orders"), row).value("id").toString();
        // The line needs the id the store gave the order, so the order is seeded first.
        Row line{{"restaurant_id", restaurant}, {"order_id", id}, {"item_name", "Dosa"}, {"unit_price", 120.0}, {"quantity", 1}, {"line_total", 120.0}};
        line.insert(lineColumns);
        seedOne(QStringLiteral("order_items"), line);
        return id;
    }
    Row stored(const QString& table, const QString& id)
    {
        // Reads through `service`, so a test can look at a row while still acting as a member.
        // `single()` asks for exactly one row, so the id must exist.
        return await(service(table).eq(QStringLiteral("id"), id).single());
    }
    Rows linesOf(const QString& orderId)
    {
        // An order without lines gives an empty list; callers check the size before they use
        // `first()`.
        return await(service(QStringLiteral("order_items")).eq(QStringLiteral("order_id"), orderId).execute());
    }
    // The refusal of a write, or "(written)".
    static QString refusalOf(QCoro::Task<Rows>&& write)
    {
        // Only a `BackendError` counts as a refusal. Another exception passes through and fails
        // the test, so a broken call is not mistaken for a refused one.
        try {
            // A `QCoro::Task` can be moved but not copied, so it is handed on to `await` with a
            // move.
            await(std::move(write));
        } catch (const BackendError& error) {
            return error.message();
        }
        return QStringLiteral("(written)");
    }
    // Builds the full message because the cases compare whole strings: a constraint that is
    // renamed, or a different constraint answering first, shows up as a failure.
    static QString check(const char* name) { return QStringLiteral("new row violates check constraint \"%1\"").arg(QLatin1String(name)); }

    QString restaurant;
    QHash<QString, QString> members;
    // The number of the last order made. GoogleTest builds a new fixture object for each test, so
    // it starts from 0 every time; `QString::number(numbers)` right after `orderWith` names that
    // very order.
    qint64 numbers = 0;
};

// A waiter stored an order born completed, paid and worth 99,999 with no
// lines, another paid and completed 40 days back, a cancelled one dated
// tomorrow, and each was counted. A member's new order starts as the till
// writes it (pending, unpaid, not completed) at the store's own time.
TEST_F(OrderBooksTest, ANewOrderStartsOpenUnpaidAndAtTheStoresTime)
{
    // Taken once, so the dates in the cases and the till's own stamps are all measured from the
    // same instant.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString past = now.addDays(-40).toString(Qt::ISODateWithMs);
    const QString tomorrow = now.addDays(1).toString(Qt::ISODateWithMs);
    const QString opened = QStringLiteral("A new order starts pending, unpaid and not completed.");
    // The row the till writes itself when the store has no order procedure.
    const Row till{{"order_type", "dine_in"}, {"customer_note", "Table 4"}, {"status", "pending"}, {"subtotal", 240.0},
                   {"charges", QVariantList{QVariantMap{{"id", "kobu-auto-gst"}, {"label", "GST Amount"}, {"amount", 12.0}}}},
                   {"charges_total", 12.0}, {"discount_percent", 0.0}, {"discount_percent_amount", 0.0}, {"flat_discount", 0.0},
                   {"grand_total", 252.0}, {"payment_completed", false}, {"order_completed", false},
                   {"created_at", now.toString(Qt::ISODateWithMs)}, {"updated_at", now.toString(Qt::ISODateWithMs)}};
    // Copies the till's row before laying the changes over it, so one case cannot leak into the
    // next and each differs from an accepted row just by the columns it names.
    const auto with = [&till](const Row& columns) {
        Row row = till;
        row.insert(columns);
        return row;
    };
    struct Case {
        const char* name;
        const char* role;
        Row row;
        QString says; // empty: stored
    };
    // Three outcomes are covered. Columns that say the order is already under way or settled are
    // refused with `opened`, even when just one of them is set. A negative discount or charge
    // amount breaks a constraint. The rest are stored, but with the store's own values: a
    // `grand_total` of -252 or a `created_at` 40 days back does not stop the insert, it just does
    // not survive it. The till's figures add up by themselves: 240 + 12 = 252.
    const Case cases[] = {
        {"born settled", "waiter",
         with({{"status", "completed"}, {"order_completed", true}, {"payment_completed", true}, {"grand_total", 99999.0}}), opened},
        {"paid and completed 40 days back", "waiter",
         with({{"status", "served"}, {"order_completed", true}, {"payment_completed", true}, {"created_at", past}}), opened},
        {"cancelled, dated tomorrow", "manager", with({{"status", "cancelled"}, {"created_at", tomorrow}}), opened},
        {"on an owner tab", "manager", with({{"status", "tabbed"}, {"order_completed", true}}), opened},
        {"completed while pending", "manager", with({{"order_completed", true}}), opened},
        {"with a completion time", "waiter", with({{"completed_at", now.toString(Qt::ISODateWithMs)}}), opened},
        {"marked paid", "waiter", with({{"payment_status", "paid"}}), opened},
        // The store figures a new order itself: a total sent counts for nothing.
        {"a total below nothing", "waiter", with({{"grand_total", -252.0}}), {}},
        {"a discount below nothing", "manager", with({{"flat_discount", -100.0}}), check("orders_flat_discount_not_negative")},
        {"a charge below nothing", "waiter",
         with({{"charges", QVariantList{QVariantMap{{"id", "tip"}, {"label", "Tip"}, {"amount", -1000000.0}}}}}),
         check("orders_charges_amounts")},
        {"the till's own row", "waiter", till, {}},
        {"the till's row dated 40 days back", "manager", with({{"created_at", past}, {"updated_at", past}}), {}},
        {"the till's row dated tomorrow", "waiter", with({{"created_at", tomorrow}}), {}},
    };
    // Counts the accepted cases, four in this table, for the comparison with the whole table at
    // the end.
    int kept = 0;
    for (const Case& c : cases) {
        // All cases share the same assertions, so without the trace a failure would not tell which
        // case it belongs to.
        SCOPED_TRACE(c.name);
        actAs(members.value(QLatin1String(c.role)));
        Row row = c.row;
        row.insert(QStringLiteral("restaurant_id"), restaurant);
        // A new number per case, refused ones included, so that no insert repeats an earlier
        // case's number and gets turned down for a reason the case is not about.
        row.insert(QStringLiteral("order_number"), ++numbers);
        Rows written;
        QString says;
        try {
            written = await(backend().from(QStringLiteral("orders")).select(QStringLiteral("id")).insert(row));
        } catch (const BackendError& error) {
            says = error.message();
        }
        // Checked for both outcomes: `says` stays empty when nothing was thrown, so an insert that
        // should be refused but goes through fails here too.
        EXPECT_EQ(says, c.says);
        if (!c.says.isEmpty())
            continue;
        ++kept;
        // Has to stop the test, not just note a failure: after an unexpected refusal `written` is
        // empty, and `first()` on an empty list is undefined.
        ASSERT_EQ(written.size(), 1);
        const Row order = stored(QStringLiteral("orders"), written.first().value("id").toString());
        EXPECT_EQ(order.value("status"), QStringLiteral("pending"));
        EXPECT_EQ(order.value("payment_completed"), QVariant(false));
        EXPECT_EQ(order.value("order_completed"), QVariant(false));
        // No lines yet: nothing to pay (its lines bring its figures).
        EXPECT_DOUBLE_EQ(order.value("grand_total").toDouble(), 0.0);
        // The store's time, whatever the terminal's clock said.
        const QDateTime placed = QDateTime::fromString(order.value("created_at").toString(), Qt::ISODateWithMs);
        // A minute leaves room for a slow run, yet is far below what the cases send: tomorrow is
        // 86,400 seconds off and 40 days back is 3,456,000.
        EXPECT_LE(std::abs(placed.secsTo(QDateTime::currentDateTimeUtc())), 60) << order.value("created_at").toString().toStdString();
        // Both stamps must come from the store. The case dated tomorrow sends a new `created_at`
        // but leaves the till's `updated_at`, so a store that kept either one would show a
        // difference.
        EXPECT_EQ(order.value("updated_at"), order.value("created_at"));
    }
    actAs({});
    // The test seeds no orders itself, so the table must hold just the accepted ones. A refusal
    // that raised its error but still left a row behind would make this count too high.
    EXPECT_EQ(await(service(QStringLiteral("orders")).select(QStringLiteral("id")).execute()).size(), kept);
}

// A manager lowered a paid, completed order's total from 120 to 1 while its
// line still said 120, then marked it unpaid. Once an order is paid,
// cancelled or on an owner tab its bill and payment stay for every role;
// once completed, its bill is only written down as it stands. What the
// Orders tab writes still goes through.
TEST_F(OrderBooksTest, ASettledBillKeepsItsFiguresForEveryRole)
{
    // 5 % of the 120 line is 6, so an order carrying this charge comes to 126. The cases that send
    // 126 are right in their sums; the one that sends 200 is not.
    const QVariantMap gst{{"id", "kobu-auto-gst"}, {"label", "GST Amount"}, {"amount", 6.0}};
    const QVariantMap tip{{"id", "tip"}, {"label", "Tip"}, {"amount", 30.0}};
    const Row paid{{"status", "served"}, {"order_completed", true}, {"payment_completed", true}, {"payment_method", "UPI"},
                   {"payment_upi_amount", 120.0}, {"payment_status", "paid"}};
    // Paid but not completed, which shows that payment alone is enough to close the bill.
    const Row paidOpen{{"status", "accepted"}, {"payment_completed", true}};
    const Row completed{{"status", "served"}, {"order_completed", true}};
    // The state between choosing UPI and confirming the money: the method and amount are stored
    // while the order is still unpaid, so the last step has just the payment flags to write.
    Row completedByUpi = completed;
    completedByUpi.insert({{"payment_method", "UPI"}, {"payment_upi_amount", 120.0}, {"payment_cash_amount", 0.0}});
    // A line placed with GST at 5 %.
    const Row taxed{{"sac_code_snapshot", "996331"}, {"gst_percent_snapshot", 5.0}, {"cgst_percent_snapshot", 2.5}, {"sgst_percent_snapshot", 2.5}};
    const Row cancelled{{"status", "cancelled"}};
    const Row tabbed{{"status", "tabbed"}, {"order_completed", true}};
    const Row open{{"status", "accepted"}};
    // Bill and payment are refused in different words, so a case also shows which of the two rules
    // answered.
    const QString paidBill = QStringLiteral("This order is paid; its bill can no longer change.");
    const QString paidPayment = QStringLiteral("This order is paid; its payment can no longer change.");
    const QString completedBill = QStringLiteral("This order is completed; its bill can no longer change.");
    const QString at = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    // `line` has a default because a single case needs GST on its line; the others keep the plain
    // Dosa line.
    struct Case {
        const char* name;
        Row order;
        const char* role;
        Row patch;
        QString says; // empty: written
        Row line = {};
    };
    // Some refused patches have perfectly good sums, such as 10 % off 120 = 108 or a tip of 30
    // giving 150: it is the order's state that decides, not the arithmetic. Where a patch touches
    // both bill and payment, the bill's message is the one expected, as for the paid, open order
    // that is rewritten. The open order paid at a total of 1 is refused as paid, so the state the
    // patch leads to counts as well as the one it starts from.
    const Case cases[] = {
        {"a paid total lowered", paid, "manager", {{"grand_total", 1.0}}, paidBill},
        {"a paid order marked unpaid", paid, "manager", {{"payment_completed", false}}, paidPayment},
        {"a paid order paid another way", paid, "admin",
         {{"payment_method", "Cash"}, {"payment_cash_amount", 120.0}, {"payment_upi_amount", 0.0}}, paidPayment},
        {"a paid order's charges", paid, "platform admin", {{"charges", QVariantList{gst}}, {"charges_total", 6.0}, {"grand_total", 126.0}}, paidBill},
        {"a paid, open order rewritten", paidOpen, "admin", {{"subtotal", 1.0}, {"grand_total", 1.0}, {"payment_completed", false}}, paidBill},
        {"a cancelled order discounted", cancelled, "manager", {{"flat_discount", 20.0}, {"grand_total", 100.0}},
         QStringLiteral("This order is cancelled; its bill can no longer change.")},
        {"a cancelled order paid", cancelled, "admin", {{"payment_completed", true}, {"payment_status", "paid"}},
         QStringLiteral("This order is cancelled; its payment can no longer change.")},
        {"a tabbed order's total", tabbed, "manager", {{"grand_total", 0.0}},
         QStringLiteral("This order is on an owner tab; its bill can no longer change.")},
        {"a tabbed order paid", tabbed, "manager", {{"payment_completed", true}},
         QStringLiteral("This order is on an owner tab; its payment can no longer change.")},
        {"a completed total lowered", completed, "manager", {{"grand_total", 1.0}}, completedBill},
        {"a completed order discounted", completed, "admin",
         {{"discount_percent", 10.0}, {"discount_percent_amount", 12.0}, {"grand_total", 108.0}}, completedBill},
        {"a completed order's charge added", completed, "admin", {{"charges", QVariantList{tip}}, {"charges_total", 30.0}, {"grand_total", 150.0}},
         completedBill},
        {"a GST line that does not add up", completed, "manager", {{"charges", QVariantList{gst}}, {"charges_total", 6.0}, {"grand_total", 200.0}},
         completedBill},
        {"an open order paid at a lower total", open, "manager", {{"payment_completed", true}, {"grand_total", 1.0}}, paidBill},
        {"an order's time moved back", open, "manager", {{"created_at", "2025-12-01T10:00:00.000Z"}},
         QStringLiteral("An order keeps the time it was placed.")},
        // What the Orders tab writes.
        {"completing", open, "manager", {{"status", "served"}, {"order_completed", true}, {"completed_at", at}, {"updated_at", at}}, {}},
        {"a payment method, the GST written down with it", completed, "manager",
         {{"payment_completed", false}, {"payment_method", "UPI"}, {"payment_upi_amount", 126.0}, {"payment_cash_amount", 0.0},
          {"charges", QVariantList{gst}}, {"charges_total", 6.0}, {"grand_total", 126.0}, {"updated_at", at}}, {}, taxed},
        {"the payment completed", completedByUpi, "admin", {{"payment_completed", true}, {"payment_status", "paid"}, {"updated_at", at}}, {}},
        {"an open order edited", open, "admin", {{"flat_discount", 20.0}, {"grand_total", 100.0}, {"payment_completed", false}}, {}},
    };
    for (const Case& c : cases) {
        // The role is part of the trace because the same rule is tried by manager, admin and
        // platform admin.
        SCOPED_TRACE(std::string(c.name) + " by " + c.role);
        // The previous pass left a member acting, so this is cleared before the next order is
        // seeded. Each case gets its own order and cannot inherit the effect of an earlier patch.
        actAs({});
        const QString id = orderWith(c.order, c.line);
        // Read back from the store and not taken from the seeded columns, so values the store
        // filled in itself are part of the comparison.
        const Row before = stored(QStringLiteral("orders"), id);
        actAs(members.value(QLatin1String(c.role)));
        Rows written;
        QString says;
        try {
            written = await(backend().from(QStringLiteral("orders")).eq(QStringLiteral("id"), id).update(c.patch));
        } catch (const BackendError& error) {
            says = error.message();
            // These refusals share one code, unlike the negative amounts further down, which carry
            // the code of a constraint violation.
            EXPECT_EQ(error.code(), QString::fromLatin1(errorcode::notAllowed));
        }
        EXPECT_EQ(says, c.says);
        const Row after = stored(QStringLiteral("orders"), id);
        if (!c.says.isEmpty()) {
            // Compares the whole row, so a refusal that still changed a single column, even a time
            // stamp, is caught.
            EXPECT_EQ(after, before);
            continue;
        }
        // An update that matched no row without raising an error would also leave `says` empty;
        // the count shows that the order was really reached.
        EXPECT_EQ(written.size(), 1);
        // A column the patch does not name must keep its earlier value, so `before` supplies the
        // expected figure: completing an order expects 120 again, the GST case expects 126.
        EXPECT_DOUBLE_EQ(after.value("grand_total").toDouble(), c.patch.value("grand_total", before.value("grand_total")).toDouble());
        EXPECT_EQ(after.value("payment_completed"), c.patch.value("payment_completed", before.value("payment_completed")));
    }
}

// The editor's one-step save replaced the lines and total of a paid (not yet
// completed) order and marked it unpaid; the owner tab could record any
// total. Both now leave a settled bill as it stands.
TEST_F(OrderBooksTest, TheOrderProceduresLeaveASettledBillAsItStands)
{
    // Accepted and paid but not completed, so it is the payment that must stop the edit.
    const QString paid = orderWith({{"status", "accepted"}, {"payment_completed", true}});
    const QString line = linesOf(paid).value(0).value("id").toString();
    actAs(members.value(QStringLiteral("manager")));
    // The expected line id and the expected total of 120 are what the store holds now. The edit is
    // therefore up to date, and the refusal can be put down to the payment and not to a stale
    // screen.
    const QVariantMap edit{{"p_order_id", paid},
                           {"p_order", QVariantMap{{"subtotal", 240.0}, {"grand_total", 240.0}}},
                           {"p_items", QVariantList{QVariantMap{{"item_name", "Dosa"}, {"unit_price", 120.0}, {"quantity", 2}, {"line_total", 240.0}}}},
                           {"p_expected_item_ids", QVariantList{line}},
                           {"p_expected_grand_total", 120.0}};
    EXPECT_EQ(refusalText(backend().rpc(QStringLiteral("kobu_replace_order_items"), edit)),
              QStringLiteral("This order is paid; its items can no longer change."));
    // The procedure would change order and lines together, so both are read again: neither half
    // may have gone through.
    const Row kept = stored(QStringLiteral("orders"), paid);
    EXPECT_DOUBLE_EQ(kept.value("grand_total").toDouble(), 120.0);
    EXPECT_EQ(kept.value("payment_completed"), QVariant(true));
    const Rows lines = linesOf(paid);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.first().value("quantity"), QVariant(qint64(1)));

    actAs({});
    const QString owner = seedOne(QStringLiteral("kobu_restaurant_owners"), {{"restaurant_id", restaurant}, {"name", "Arun"}, {"share_percent", 60.0}})
                              .value("id")
                              .toString();
    // Completed and unpaid, at 120 with no charge, while its line carries a 5 % GST snapshot. That
    // gap of 6 is what the second attempt below writes down.
    const QString served = orderWith({{"status", "served"}, {"order_completed", true}},
                                      {{"sac_code_snapshot", "996331"}, {"gst_percent_snapshot", 5.0}, {"cgst_percent_snapshot", 2.5},
                                       {"sgst_percent_snapshot", 2.5}});
    actAs(members.value(QStringLiteral("manager")));
    // Not const, because the accepted call reuses this map with a new tab and bill. The order
    // number is the one `orderWith` has just handed out.
    QVariantMap tab{{"p_order_id", served},
                    {"p_shown_status", "Served"},
                    {"p_order_completed", true},
                    {"p_owner_id", owner},
                    {"p_tab", QVariantMap{{"order_number", QString::number(numbers)}, {"tab_total", 1.0}, {"item_count", 1}}},
                    {"p_bill", QVariantMap{{"grand_total", 1.0}}}};
    // Refused in the direct write's words about the figure.
    EXPECT_EQ(refusalText(backend().rpc(QStringLiteral("kobu_mark_order_owner_tab"), tab)),
              QStringLiteral("An order's grand total is what its lines, charges and discounts come to: 120.00."));
    // The refused call must leave no trace on either side: the order is still served and no tab
    // entry exists.
    EXPECT_EQ(stored(QStringLiteral("orders"), served).value("status"), QStringLiteral("served"));
    EXPECT_TRUE(await(service(QStringLiteral("kobu_owner_tabs")).execute()).isEmpty());

    // Written down as it stands, with the GST of its lines the order did not
    // store as a charge.
    tab.insert(QStringLiteral("p_tab"), QVariantMap{{"order_number", QString::number(numbers)}, {"tab_total", 126.0}, {"item_count", 1}});
    // Replaces two keys and leaves the others as they were, so the figures are the sole difference
    // from the refused call. Tab and bill now agree: 120 + 6 = 126.
    tab.insert(QStringLiteral("p_bill"), QVariantMap{{"charges", QVariantList{QVariantMap{{"id", "kobu-auto-gst"}, {"label", "GST Amount"}, {"amount", 6.0}}}},
                                                     {"charges_total", 6.0},
                                                     {"grand_total", 126.0}});
    EXPECT_EQ(refusalText(backend().rpc(QStringLiteral("kobu_mark_order_owner_tab"), tab)), QStringLiteral("<accepted>"));
    // The accepted call moves the order to `tabbed` and stores the GST total in the same step.
    const Row tabbed = stored(QStringLiteral("orders"), served);
    EXPECT_EQ(tabbed.value("status"), QStringLiteral("tabbed"));
    EXPECT_DOUBLE_EQ(tabbed.value("grand_total").toDouble(), 126.0);
}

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
    const QString water = seedOne(QStringLiteral("menu_items"), {{"restaurant_id", restaurant}, {"name", "Water"}, {"base_price", 0.0}})
                              .value("id")
                              .toString();
    // An invalid `QVariant` leaves the key out altogether, which gives the case of a charge
    // without an amount. The list has one entry and replaces the order's charges, so an accepted
    // write wipes the one before it.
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
    // The write is held as a function and not as a task: a `QCoro::Task` starts as soon as it is
    // created, so tasks put in the table would run before `actAs` names the manager. The lambdas
    // capture by reference, so the ids above must live as long as the loop.
    struct Case {
        const char* name;
        std::function<QCoro::Task<Rows>()> write;
        QString says; // empty: written
    };
    // These cases share one order and one menu, so their order matters. The charges total is
    // expected to be 0.00 because the charge writes before it were all refused. After that 12.5 is
    // stored, then 0, and the last case is refused, so 0 is what the end of the test finds.
    // Amounts sent as text follow the same rule as numbers: "12.5" goes in, "-5" does not, and
    // "1e400" is beyond what a double can hold.
    const Case cases[] = {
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
         QStringLiteral("An order's charges total is what its lines, charges and discounts come to: 0.00.")},
        {"a delivery charge below nothing",
         [&] { return insert("restaurant_order_settings", {{"restaurant_id", restaurant}, {"delivery_charge", -40.0}}); },
         check("restaurant_order_settings_delivery_charge_not_negative")},
        {"a free line", [&] {
             // Sends neither a price nor a line total; Water costs 0 on the menu, so a price of
             // nothing must pass where one below nothing does not.
             return insert("order_items", {{"restaurant_id", restaurant}, {"order_id", order}, {"menu_item_id", water}, {"item_name", "Water"}, {"quantity", 2}});
         }, {}},
        {"a dish sold out", [&] { return update("menu_items", dosa, {{"stock_count", 0}}); }, {}},
        {"a charge of the text 12.5", [&] { return update("orders", order, charge(QStringLiteral("12.5"))); }, {}},
        {"a charge of nothing", [&] { return update("orders", order, charge(0.0)); }, {}},
        {"a charge without an amount", [&] { return update("orders", order, charge(QVariant())); },
         QStringLiteral("Each charge of an order needs an amount.")},
    };
    actAs(members.value(QStringLiteral("manager")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString says;
        try {
            await(c.write());
        } catch (const BackendError& error) {
            says = error.message();
            // The SQLSTATE for a check violation. Refusals worded as sentences, such as the one on
            // the charges total, must carry it too.
            EXPECT_EQ(error.code(), QStringLiteral("23514"));
        }
        EXPECT_EQ(says, c.says);
    }
    // Stock went from 5 to 0 through the sold-out case and not to the refused -1,000,000,000.
    // Likewise Large keeps its 80, and the order has its first line plus the free one.
    EXPECT_EQ(stored(QStringLiteral("menu_items"), dosa).value("stock_count"), QVariant(qint64(0)));
    EXPECT_DOUBLE_EQ(stored(QStringLiteral("menu_variants"), large).value("price").toDouble(), 80.0);
    EXPECT_EQ(linesOf(order).size(), 2);

    // An infinity inside a list was written as null: another value, so it
    // is refused. (A terminal's request cannot carry one over the wire.)
    if (!served()) {
        // Refused for its form and not by the charges constraint, so the message names the JSON
        // column.
        const QString refusal = refusalOf(update("orders", order, charge(std::numeric_limits<double>::infinity())));
        EXPECT_EQ(refusal, QStringLiteral("invalid input syntax for type json (column charges): \"a number that is not finite\""));
    }
    actAs({});
    const QVariantList charges = stored(QStringLiteral("orders"), order).value("charges").toList();
    ASSERT_EQ(charges.size(), 1);
    ASSERT_TRUE(charges.first().toMap().contains(QStringLiteral("amount")));
    EXPECT_EQ(charges.first().toMap().value(QStringLiteral("amount")).toDouble(), 0.0);
}

// An order put on an owner's tab could then be cancelled with the passcode
// while its tab row stayed: the owner's tab total and the payout still
// charged it. The cancel takes the entry off in the same step, and the
// audit log says which entry went.
TEST_F(OrderBooksTest, ACancelledOrderLeavesItsOwnersTab)
{
    const QString owner = seedOne(QStringLiteral("kobu_restaurant_owners"), {{"restaurant_id", restaurant}, {"name", "Arun"}, {"share_percent", 60.0}})
                              .value("id")
                              .toString();
    // The two orders get numbers 1 and 2, which the tab entries and the "ORD-2" label below rely
    // on. One is completed and one is not, so both kinds are put on a tab.
    const QString eaten = orderWith({{"status", "served"}, {"order_completed", true}});
    const QString sentBack = orderWith({{"status", "ready"}});
    actAs(members.value(QStringLiteral("manager")));
    for (const auto& [id, shown, completed] : {std::tuple{eaten, "Served", true}, std::tuple{sentBack, "Ready", false}}) {
        const QVariantMap params{{"p_order_id", id},
                                 {"p_shown_status", shown},
                                 {"p_order_completed", completed},
                                 {"p_owner_id", owner},
                                 {"p_tab", QVariantMap{{"order_number", id == eaten ? "1" : "2"}, {"tab_total", 120.0}, {"item_count", 1}}}};
        // Stops the test if either entry is missing, because everything after this compares
        // against two entries.
        ASSERT_EQ(refusalText(backend().rpc(QStringLiteral("kobu_mark_order_owner_tab"), params)), QStringLiteral("<accepted>"));
    }
    // What the ownership ledger reads for the payout.
    const auto tabbed = [this] {
        // This local list hides the fixture's counter of the same name inside the lambda.
        QStringList numbers;
        // Goes through `backend()` and not `service()`, so it shows what the acting member can
        // see; the test switches back to the manager before calling it again.
        for (const Row& row : await(backend().from(QStringLiteral("kobu_owner_tabs"))
                                        .select(QStringLiteral("owner_id, order_number, tab_total, tabbed_at, kobu_restaurant_owners(name)"))
                                        .order(QStringLiteral("order_number"), true)
                                        .execute()))
            numbers.append(row.value("order_number").toString());
        return numbers;
    };
    ASSERT_EQ(tabbed(), (QStringList{"1", "2"}));
    const auto cancel = [](const QString& id, const char* passcode) {
        return refusalText(backend().rpc(QStringLiteral("cancel_order_with_admin_passcode"),
                                         {{"p_order_id", id}, {"p_admin_passcode", QLatin1String(passcode)}}));
    };
    // A wrong passcode must leave the tab alone as well as the order, so the entries are compared
    // again right after.
    EXPECT_EQ(cancel(sentBack, "0000"), QStringLiteral("Invalid admin passcode."));
    EXPECT_EQ(tabbed(), (QStringList{"1", "2"}));

    // Cancelled as admin so that the audit row's `actor_role` can be told from the manager who put
    // the order on the tab.
    actAs(members.value(QStringLiteral("admin")));
    EXPECT_EQ(cancel(sentBack, "7316"), QStringLiteral("<accepted>"));
    EXPECT_EQ(stored(QStringLiteral("orders"), sentBack).value("status"), QStringLiteral("cancelled"));
    actAs(members.value(QStringLiteral("manager")));
    EXPECT_EQ(tabbed(), QStringList{"1"});

    // Just one entry is expected: the attempt with the wrong passcode must not have logged a
    // removal.
    const Rows audit = await(service(QStringLiteral("audit_logs")).eq(QStringLiteral("action"), QStringLiteral("order.owner_tab_removed")).execute());
    ASSERT_EQ(audit.size(), 1);
    // The audit row points at the order, not at the tab entry, which no longer exists. What the
    // entry held is kept in `old_data`, checked below.
    EXPECT_EQ(audit.first().value("entity_id"), sentBack);
    EXPECT_EQ(audit.first().value("entity_label"), QStringLiteral("ORD-2"));
    EXPECT_EQ(audit.first().value("summary"),
              QStringLiteral("ORD-2 cancelled: its Owner Tab entry of 120.00 for Arun was removed, so payouts no longer charge it to that owner."));
    EXPECT_EQ(audit.first().value("actor_role"), QStringLiteral("admin"));
    const QVariantMap was = audit.first().value("old_data").toMap();
    EXPECT_EQ(was.value("owner_id"), owner);
    EXPECT_DOUBLE_EQ(was.value("tab_total").toDouble(), 120.0);

    // Nor does a write of the ledger row put it back on the tab: only the
    // owner-tab action writes one.
    const Rows entry{{{"restaurant_id", restaurant}, {"order_id", sentBack}, {"owner_id", owner}, {"order_number", "2"},
                      {"tab_total", 120.0}, {"item_count", 1}}};
    // The conflict columns find no row now that the entry is gone, so this upsert would insert a
    // new one, and the row-level policy turns it away.
    EXPECT_EQ(refusalOf(backend().from(QStringLiteral("kobu_owner_tabs")).upsert(entry, QStringLiteral("restaurant_id,order_id"))),
              QStringLiteral("new row violates row-level security policy for table \"kobu_owner_tabs\""));
    EXPECT_EQ(tabbed(), QStringList{"1"});

    // A cancel of an order on no tab says nothing of tabs.
    actAs({});
    // Put on no tab, so cancelling it must add no removal to the log. The count stays at 1, and
    // the entry of the other order is untouched.
    const QString plain = orderWith();
    actAs(members.value(QStringLiteral("manager")));
    EXPECT_EQ(cancel(plain, "7316"), QStringLiteral("<accepted>"));
    EXPECT_EQ(await(service(QStringLiteral("audit_logs")).eq(QStringLiteral("action"), QStringLiteral("order.owner_tab_removed")).execute()).size(), 1);
    EXPECT_EQ(tabbed(), QStringList{"1"});
}

} // namespace
} // namespace kobu::test
