/*
 * Checks which changes each role may make to orders, menu items and variants, restaurants and
 * stock movements. Most tests run a table of cases: a row is prepared as the store, the user of
 * the case signs in and attempts the write, and the row is read back as the store. There are two
 * ways to be turned down: most forbidden writes fail with an error and leave the row untouched,
 * while forbidden menu columns are dropped silently and the write succeeds. Several tests reuse
 * one row from case to case, so there the order of the cases matters.
 */
#include "tests/support/backend_fixture.h"
#include "tests/support/test_support.h"

#include <QJsonDocument>

namespace kobu::test {
namespace {

// Menu edits do not use this type, because a forbidden menu column raises no error.
enum class Outcome { Allowed, Refused };

class ColumnRulesTest : public BackendFixture {
public:
    void SetUp() override
    {
        BackendFixture::SetUp();
        restaurant = createRestaurant(QStringLiteral("Rules Kitchen"), QStringLiteral("rules-kitchen"));
        for (const char* name : {"admin", "manager", "waiter", "cook"})
            users.insert(QString::fromLatin1(name), createMember(restaurant, QString::fromLatin1(name)));
        // The platform admin gets no membership in the restaurant. The key "platform admin" has to
        // match the role text in the case tables, since an unknown key would yield an empty user.
        const QString console = createUser(QStringLiteral("console@example.test"));
        addPlatformAdmin(console);
        users.insert(QStringLiteral("platform admin"), console);
    }

    // The outcome of one write, and its error when refused.
    template <typename Write>
    Outcome attempt(Write write)
    {
        // 42501 is the SQLSTATE for insufficient privilege. A BackendError with any other code
        // still returns Refused but fails the test, so a broken constraint cannot pass for a
        // denied right. The write must await its task inside the lambda, or the error would not be
        // thrown within this try.
        try {
            write();
            return Outcome::Allowed;
        } catch (const BackendError& error) {
            EXPECT_EQ(error.code(), QStringLiteral("42501")) << qPrintable(error.message());
            EXPECT_FALSE(error.message().isEmpty());
            return Outcome::Refused;
        }
    }

    // Reads as the store, so the result does not depend on what the user signed in at the moment
    // may see.
    Row stored(const QString& table, const QString& id)
    {
        return await(service(table).eq(QStringLiteral("id"), id).single());
    }

    QString restaurant;
    // User ids by role name, as the case tables spell it.
    QHash<QString, QString> users;
};

TEST_F(ColumnRulesTest, OrderUpdatesFollowTheRoleAndTheStage)
{
    // status, completed and paid describe the order before the write; patch is what the user
    // sends.
    struct Case {
        const char* role;
        const char* status;
        bool completed;
        bool paid;
        Row patch;
        Outcome outcome;
    };
    const QString at = QStringLiteral("2026-01-01T10:00:00Z");
    // The stage matters as much as the role: a waiter may set served from ready but not from
    // preparing. One forbidden column refuses the whole patch, as when a waiter adds
    // order_completed to an otherwise allowed served.
    const Case cases[] = {
        {"waiter", "pending", false, false, {{"status", "accepted"}, {"updated_at", at}}, Outcome::Allowed},
        {"waiter", "ready", false, false, {{"status", "served"}}, Outcome::Allowed},
        {"waiter", "preparing", false, false, {{"status", "served"}}, Outcome::Refused},
        {"waiter", "accepted", false, false, {{"status", "preparing"}}, Outcome::Refused},
        {"waiter", "ready", false, false, {{"status", "served"}, {"order_completed", true}}, Outcome::Refused},
        {"waiter", "accepted", false, false, {{"payment_completed", true}}, Outcome::Refused},
        {"cook", "accepted", false, false, {{"status", "preparing"}, {"updated_at", at}}, Outcome::Allowed},
        {"cook", "preparing", false, false, {{"status", "ready"}}, Outcome::Allowed},
        {"cook", "ready", false, false, {{"status", "served"}}, Outcome::Refused},
        {"cook", "pending", false, false, {{"status", "cancelled"}}, Outcome::Refused},
        {"cook", "preparing", false, false, {{"grand_total", 1.0}}, Outcome::Refused},
        {"manager", "ready", false, false, {{"status", "served"}, {"order_completed", true}, {"completed_at", at}}, Outcome::Allowed},
        // Bill figures as the bill rule makes them of the order (it has no lines).
        {"admin", "served", false, false, {{"subtotal", 0.0}, {"grand_total", 0.0}, {"payment_completed", false}}, Outcome::Allowed},
        // Paid by one of the payment screen's methods, with the bill's amounts.
        {"manager", "served", true, false,
         {{"payment_method", "Cash"}, {"payment_cash_amount", 80.0}, {"payment_upi_amount", 0.0}, {"payment_completed", true}, {"payment_status", "paid"}},
         Outcome::Allowed},
        {"manager", "served", true, false, {{"payment_completed", true}, {"payment_status", "paid"}}, Outcome::Refused},
        // Owner tabs: only through the owner-tab action, which writes the
        // owner's ledger row with the order.
        {"manager", "served", true, false, {{"status", "tabbed"}, {"order_completed", true}, {"completed_at", at}}, Outcome::Refused},
        {"manager", "ready", false, false, {{"status", "tabbed"}, {"order_completed", true}}, Outcome::Refused},
        {"admin", "ready", false, false, {{"status", "tabbed"}, {"order_completed", true}}, Outcome::Refused},
        {"platform admin", "ready", false, false, {{"status", "tabbed"}, {"order_completed", true}}, Outcome::Refused},
        {"manager", "served", true, true, {{"status", "tabbed"}, {"order_completed", true}}, Outcome::Refused},
        // Closed orders keep their stage.
        {"manager", "cancelled", false, false, {{"status", "accepted"}}, Outcome::Refused},
        {"waiter", "cancelled", false, false, {{"status", "accepted"}}, Outcome::Refused},
        {"admin", "tabbed", true, false, {{"status", "served"}}, Outcome::Refused},
        {"admin", "served", true, false, {{"status", "pending"}}, Outcome::Refused},
        {"admin", "cancelled", false, false, {{"order_completed", true}}, Outcome::Refused},
        {"platform admin", "pending", false, false, {{"status", "accepted"}, {"grand_total", 0.0}}, Outcome::Allowed},
    };
    for (const Case& c : cases) {
        const QString label = QStringLiteral("%1: %2 -> %3").arg(QString::fromLatin1(c.role), QString::fromLatin1(c.status),
                                                                 QString::fromUtf8(QJsonDocument::fromVariant(c.patch).toJson(QJsonDocument::Compact)));
        SCOPED_TRACE(label.toStdString());
        // Drops the user of the previous case, so the next order is not prepared under that user's
        // rights.
        actAs({});
        // A new order for each case keeps the cases independent. Its total of 80.0 is what the
        // Cash case pays, with 80.0 in cash and 0.0 by UPI.
        const Row before = seedOne(QStringLiteral("orders"), {{"restaurant_id", restaurant}, {"status", c.status},
                                                              {"order_completed", c.completed}, {"payment_completed", c.paid},
                                                              {"grand_total", 80.0}});
        const QString id = before.value("id").toString();
        actAs(users.value(QString::fromLatin1(c.role)));
        // Declared outside the lambda because attempt() passes on only the outcome, not the
        // answered rows.
        Rows returned;
        const Outcome outcome = attempt([&] {
            returned = await(backend().from(QStringLiteral("orders")).eq(QStringLiteral("id"), id).update(c.patch));
        });
        EXPECT_EQ(outcome, c.outcome);
        const Row after = stored(QStringLiteral("orders"), id);
        // Branches on what happened, not on what was expected, so the row is still checked against
        // the real outcome when the two differ.
        if (outcome == Outcome::Allowed) {
            EXPECT_EQ(returned.size(), 1);
            for (auto it = c.patch.constBegin(); it != c.patch.constEnd(); ++it) {
                // The two times are left out of the comparison, so the test does not require them
                // to be stored exactly as sent.
                if (it.key() != QLatin1String("updated_at") && it.key() != QLatin1String("completed_at")) {
                    // Compared as text, because the value sent and the value stored may differ in
                    // kind.
                    EXPECT_EQ(after.value(it.key()).toString(), it.value().toString()) << qPrintable(it.key());
                }
            }
        } else {
            // The whole row is compared, so a refused patch may not leave even its harmless
            // columns behind.
            EXPECT_EQ(after, before);
        }
    }
}

// The manager's screen undoes a tab whose ledger row failed; once the
// ledger holds the row the order stays tabbed.
TEST_F(ColumnRulesTest, ATabWithoutItsLedgerRowCanBeUndoneByAManager)
{
    // The store writes the tabbed order directly, since the cases above show that users cannot set
    // this status with a plain update.
    const QString id = seedOne(QStringLiteral("orders"), {{"restaurant_id", restaurant}, {"status", "tabbed"}, {"order_completed", true}})
                           .value("id")
                           .toString();
    const Row undo{{"status", "ready"}, {"order_completed", false}, {"completed_at", QVariant()}};
    // Signs out again after each try, so the ledger rows below are not written as the user who
    // just tried.
    const auto undoAs = [&](const char* role) {
        actAs(users.value(QString::fromLatin1(role)));
        const Outcome outcome = attempt([&] { await(backend().from(QStringLiteral("orders")).eq(QStringLiteral("id"), id).update(undo)); });
        actAs({});
        return outcome;
    };
    // No ledger row exists yet, so this refusal comes from the role alone: an admin may not undo a
    // tab even where a manager may.
    EXPECT_EQ(undoAs("admin"), Outcome::Refused);
    const QString owner = seedOne(QStringLiteral("kobu_restaurant_owners"), {{"restaurant_id", restaurant}, {"name", "Arun"}}).value("id").toString();
    seedOne(QStringLiteral("kobu_owner_tabs"), {{"restaurant_id", restaurant}, {"order_id", id}, {"owner_id", owner}});
    // Now the role is right and only the ledger row stands in the way.
    EXPECT_EQ(undoAs("manager"), Outcome::Refused);
    EXPECT_EQ(stored(QStringLiteral("orders"), id).value("status"), QStringLiteral("tabbed"));
    await(service(QStringLiteral("kobu_owner_tabs")).eq(QStringLiteral("order_id"), id).remove());
    // The same user sends the same patch as before. Only the ledger row is gone, which shows that
    // it alone decided the earlier refusal.
    EXPECT_EQ(undoAs("manager"), Outcome::Allowed);
    EXPECT_EQ(stored(QStringLiteral("orders"), id).value("status"), QStringLiteral("ready"));
}

TEST_F(ColumnRulesTest, OrderUpsertIsHeldToTheSameRules)
{
    const QString id = seedOne(QStringLiteral("orders"), {{"restaurant_id", restaurant}, {"status", "pending"}}).value("id").toString();
    actAs(users.value(QStringLiteral("waiter")));
    // The id already exists, so the upsert becomes an update of the pending order. A waiter may
    // not take it from pending to served, nor complete it, whichever call is used.
    const Rows rows{{{"id", id}, {"restaurant_id", restaurant}, {"status", "served"}, {"order_completed", true}}};
    EXPECT_EQ(attempt([&] { await(backend().from(QStringLiteral("orders")).upsert(rows, QStringLiteral("id"))); }),
              Outcome::Refused);
    EXPECT_EQ(stored(QStringLiteral("orders"), id).value("status"), QStringLiteral("pending"));
    // The permitted step from pending to accepted has to pass by the same route, which shows that
    // upserts are judged by their content and not refused outright.
    const Rows accept{{{"id", id}, {"restaurant_id", restaurant}, {"status", "accepted"}}};
    EXPECT_EQ(attempt([&] { await(backend().from(QStringLiteral("orders")).upsert(accept, QStringLiteral("id"))); }),
              Outcome::Allowed);
    EXPECT_EQ(stored(QStringLiteral("orders"), id).value("status"), QStringLiteral("accepted"));
}

TEST_F(ColumnRulesTest, CookMenuEditsKeepOnlyAvailabilityStockAndType)
{
    const Row item{{"restaurant_id", restaurant}, {"name", "Tea"}, {"description", "Hot"}, {"base_price", 20.0},
                   {"stock_count", 5}, {"is_available", true}, {"vavu_type", "unassigned"}};
    // Every value differs from the one in item, so for each column it is visible whether the patch
    // reached the row.
    const Row sheet{{"name", "Chai"}, {"description", "Masala"}, {"base_price", 15.0}, {"stock_count", 9},
                    {"is_available", false}, {"vavu_type", "veg"}};
    struct Case {
        const char* role;
        Row patch;
        QStringList changed; // the columns of the patch that reach the row
    };
    // An empty list means that the write succeeds and changes none of the columns sent, as for a
    // waiter or for a cook who sends only name and price.
    const Case cases[] = {
        {"cook", sheet, {"stock_count", "is_available", "vavu_type"}},
        {"cook", {{"name", "Chai"}, {"base_price", 15.0}}, {}},
        {"manager", sheet, sheet.keys()},
        {"admin", sheet, sheet.keys()},
        {"waiter", sheet, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        const Row before = seedOne(QStringLiteral("menu_items"), item);
        const QString id = before.value("id").toString();
        actAs(users.value(QString::fromLatin1(c.role)));
        // Not wrapped in attempt(): an error here would fail the test, so the call also checks
        // that forbidden columns are dropped and not refused.
        await(backend().from(QStringLiteral("menu_items")).eq(QStringLiteral("id"), id).update(c.patch));
        const Row after = stored(QStringLiteral("menu_items"), id);
        for (auto it = c.patch.constBegin(); it != c.patch.constEnd(); ++it) {
            // For a cook sending the full sheet, stock_count is expected to become 9 while name
            // stays Tea and base_price stays 20.0.
            const QVariant expected = c.changed.contains(it.key()) ? it.value() : before.value(it.key());
            EXPECT_EQ(after.value(it.key()).toString(), expected.toString()) << qPrintable(it.key());
        }
        actAs({});
    }

    const QString itemId = seedOne(QStringLiteral("menu_items"), item).value("id").toString();
    const QString variant = seedOne(QStringLiteral("menu_variants"), {{"restaurant_id", restaurant}, {"menu_item_id", itemId},
                                                                      {"name", "Large"}, {"price", 30.0}})
                                .value("id")
                                .toString();
    actAs(users.value(QStringLiteral("cook")));
    // The patch mixes both kinds of column. Name and price are ignored, availability and type are
    // stored, and the row is still answered as updated.
    const Rows returned = await(backend().from(QStringLiteral("menu_variants")).eq(QStringLiteral("id"), variant)
                                    .update({{"name", "Huge"}, {"price", 1.0}, {"is_available", false}, {"vavu_type", "veg"}}));
    EXPECT_EQ(returned.size(), 1);
    const Row after = stored(QStringLiteral("menu_variants"), variant);
    EXPECT_EQ(after.value("name"), QStringLiteral("Large"));
    EXPECT_DOUBLE_EQ(after.value("price").toDouble(), 30.0);
    EXPECT_EQ(after.value("is_available"), false);
    EXPECT_EQ(after.value("vavu_type"), QStringLiteral("veg"));
}

TEST_F(ColumnRulesTest, RestaurantColumnsByRole)
{
    struct Case {
        const char* role;
        Row patch;
        Outcome outcome;
    };
    const QString at = QStringLiteral("2026-01-01T10:00:00Z");
    // The manager who sends a permitted app_appearance together with a slug is refused as a whole.
    // The cook's case has left "light" by then, so a "dark" that slipped through would be noticed.
    const Case cases[] = {
        {"waiter", {{"app_appearance", "dark"}, {"updated_at", at}}, Outcome::Allowed},
        {"cook", {{"app_appearance", "light"}}, Outcome::Allowed},
        {"waiter", {{"opening_time", "08:00"}}, Outcome::Refused},
        {"cook", {{"is_active", false}}, Outcome::Refused},
        {"manager", {{"auto_access_enabled", true}, {"opening_time", "07:00"}, {"closing_time", "22:00"}}, Outcome::Allowed},
        {"admin", {{"is_active", true}, {"updated_at", at}}, Outcome::Allowed},
        {"admin", {{"name", "Renamed"}}, Outcome::Refused},
        {"manager", {{"app_appearance", "dark"}, {"slug", "taken-over"}}, Outcome::Refused},
        {"platform admin", {{"name", "Console Name"}, {"phone", "12345"}}, Outcome::Allowed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        // All cases share one restaurant and the allowed patches add up, so the row to compare
        // with is read anew each time.
        const Row before = stored(QStringLiteral("restaurants"), restaurant);
        actAs(users.value(QString::fromLatin1(c.role)));
        EXPECT_EQ(attempt([&] {
                      await(backend().from(QStringLiteral("restaurants")).eq(QStringLiteral("id"), restaurant).update(c.patch));
                  }),
                  c.outcome);
        const Row after = stored(QStringLiteral("restaurants"), restaurant);
        // Only the first key of an allowed patch is checked, and a map sorts its keys: the
        // manager's patch is checked by auto_access_enabled. updated_at sorts after the other keys
        // used here, so it is never the one compared.
        if (c.outcome == Outcome::Refused)
            EXPECT_EQ(after, before);
        else
            EXPECT_EQ(after.value(c.patch.firstKey()).toString(), c.patch.first().toString());
        actAs({});
    }
}

TEST_F(ColumnRulesTest, StockMovementTypesByRole)
{
    const QString flour = seedOne(QStringLiteral("inventory_items"), {{"restaurant_id", restaurant}, {"name", "Flour"},
                                                                      {"base_unit", "g"}, {"current_quantity", 1000.0}})
                              .value("id")
                              .toString();
    const auto movement = [&](const char* type) {
        Row row{{"restaurant_id", restaurant}, {"inventory_item_id", flour}, {"movement_type", type},
                {"entered_quantity", 10.0}, {"entered_unit", "g"}, {"reason", "count"}};
        // The type is a plain C string, so it is wrapped in QByteArray to compare the text and not
        // the pointers. The target of 900 must differ from the stock at that point, or the allowed
        // adjustment would change nothing.
        if (QByteArray(type) == "adjustment")
            row.insert("adjustment_target_quantity", 900.0);
        if (QByteArray(type) == "correction") {
            row.insert("quantity_delta_base", -5.0);
            // A correction names the entry it sets right: the latest purchase.
            const Rows bought = await(service(QStringLiteral("inventory_movements")).eq(QStringLiteral("movement_type"), QStringLiteral("purchase")).execute());
            // Without an earlier purchase the reference stays null. That is the cook's situation,
            // whose correction is refused anyway.
            row.insert("corrects_movement_id", bought.isEmpty() ? QVariant() : bought.last().value("id"));
        }
        return row;
    };
    struct Case {
        const char* role;
        const char* type;
        Outcome outcome;
    };
    // The order matters: the manager's purchase has to come before the admin's correction, which
    // needs an entry to refer to. The cook's purchase cannot serve, as it is refused.
    const Case cases[] = {
        {"cook", "purchase", Outcome::Refused},   {"cook", "correction", Outcome::Refused},
        {"cook", "reduce", Outcome::Allowed},     {"cook", "wastage", Outcome::Allowed},
        {"cook", "adjustment", Outcome::Allowed}, {"waiter", "wastage", Outcome::Refused},
        {"manager", "purchase", Outcome::Allowed}, {"admin", "correction", Outcome::Allowed},
        {"platform admin", "purchase", Outcome::Allowed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.role) + " " + c.type);
        const double before = stored(QStringLiteral("inventory_items"), flour).value("current_quantity").toDouble();
        actAs(users.value(QString::fromLatin1(c.role)));
        const Row row = movement(c.type);
        EXPECT_EQ(attempt([&] { await(backend().from(QStringLiteral("inventory_movements")).insert(row)); }), c.outcome);
        actAs({});
        const double after = stored(QStringLiteral("inventory_items"), flour).value("current_quantity").toDouble();
        // Stock is the measure for both outcomes: a refused movement may not touch the quantity,
        // and an allowed one has to move it. By how much is not checked here.
        if (c.outcome == Outcome::Refused)
            EXPECT_DOUBLE_EQ(after, before);
        else
            EXPECT_NE(after, before);
    }
    // An upsert cannot slip a movement past the stock checks.
    actAs(users.value(QStringLiteral("cook")));
    // A cook may insert a reduce movement, as shown above, so its type is not what stops this one.
    // The unusual source_type marks the row so that it can be searched for afterwards.
    Row forged = movement("reduce");
    forged.insert("id", QStringLiteral("5b0c5a4e-0000-4000-8000-000000000001"));
    forged.insert("source_type", "velor");
    EXPECT_THROW(await(backend().from(QStringLiteral("inventory_movements")).upsert({forged}, QStringLiteral("id"))),
                 BackendError);
    actAs({});
    // Looks as the store for the mark, so an empty result means that no such row was written, not
    // that the cook may not see it.
    EXPECT_TRUE(await(service(QStringLiteral("inventory_movements")).eq(QStringLiteral("source_type"), QStringLiteral("velor")).execute()).isEmpty());
}

} // namespace
} // namespace kobu::test
