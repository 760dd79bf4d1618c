/*
 * Checks which values the store refuses or takes, and what a schema upgrade does with older rows
 * that newer rules refuse. ValueRulesTest seeds one restaurant and writes to it either through the
 * client as a member or as the store itself through storeSql. The upgrade tests build a database
 * at the version just before a chosen migration, found by a marker in its script, and write rows
 * straight into it. Opening that database with EmbeddedBackend upgrades it, and an expect function
 * then reads back the result. Most row lists and expect functions serve SQLite and PostgreSQL
 * alike, so both engines have to end in the same state. The PostgreSQL tests skip themselves when
 * postgresInProcess says no.
 */
#include "backend/embedded/embedded_backend.h"
#include "backend/embedded/order_numbers.h"
#include "backend/embedded/schema_migrations.h"
#include "backend/embedded/set_aside_rows.h"
#include "backend/embedded/store.h"
#include "backend/postgres/postgres_connection.h"
#include "backend/postgres/postgres_schema.h"
#include "tests/support/backend_fixture.h"
#include "tests/support/test_support.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace kobu::test {
namespace {

// What the store refuses whoever writes: an amount that is no number, a
// count below one, a list too long to read at once, and a change to the
// lines of a bill that was settled.
class ValueRulesTest : public BackendFixture {
public:
    void SetUp() override
    {
        BackendFixture::SetUp();
        // The restaurant comes before the rest because its id goes into the members and rows
        // seeded below.
        restaurant = createRestaurant();
        waiter = createMember(restaurant, QStringLiteral("waiter"));
        manager = createMember(restaurant, QStringLiteral("manager"));
        // With no columns given this is the open order: number 1, one line of tea. The
        // settled-order test tries to move that line away and later adds cakes to it.
        order = orderWith({});
        // The amount test updates inventory_items without a WHERE clause. An update that meets no
        // row breaks no check, so without this row its refusals there would not happen.
        seedOne(QStringLiteral("inventory_items"), {{"restaurant_id", restaurant}, {"name", "Milk"}, {"current_quantity", 5.0}});
        cake = seedOne(QStringLiteral("menu_items"), {{"restaurant_id", restaurant}, {"name", "Cake"}, {"base_price", 100.0}, {"stock_enabled", false}})
                   .value("id")
                   .toString();
    }

    // An order of one line of tea at 20, with these columns.
    QString orderWith(const Row& columns)
    {
        // The counter gives each order its own number, because a restaurant cannot hold the same
        // order number twice. The caller's columns are then laid over these defaults, which is how
        // a test makes a paid or cancelled order.
        Row row{{"restaurant_id", restaurant}, {"order_number", ++orders}, {"grand_total", 20.0}};
        row.insert(columns);
        const QString id = seedOne(QStringLiteral("orders"), row).value("id").toString();
        // The line's total of 20 equals the order's grand_total, so the seeded bill agrees with
        // its lines until a test changes one of them.
        seedOne(QStringLiteral("order_items"),
                {{"restaurant_id", restaurant}, {"order_id", id}, {"item_name", "Tea"}, {"unit_price", 20.0}, {"quantity", 1}, {"line_total", 20.0}});
        return id;
    }
    // A statement run as the store itself, past every check of the client.
    void storeSql(const QString& text, const QVariantList& binds)
    {
        // The lambda captures nothing; the statement and its values reach it through the argument
        // map. A BackendError thrown while it runs comes out of storeSql, which is what the
        // refusal checks in the amount test wait for.
        store().runAsStoreNow(
            [](StoreTransaction& transaction, const QVariantMap& args) -> QVariant {
                transaction.sql(args.value("text").toString(), args.value("binds").toList());
                return {};
            },
            {{"text", text}, {"binds", binds}});
    }
    // Builds the JSON text of a charge list with count entries. For 2 it gives
    // [{"id":"c0","amount":1},{"id":"c1","amount":1}], and for 0 it gives []. The ids run from c0,
    // so no two entries share one.
    static QString charges(int count)
    {
        QStringList entries;
        for (int i = 0; i < count; ++i)
            entries.append(QStringLiteral("{\"id\":\"c%1\",\"amount\":1}").arg(i));
        return QLatin1Char('[') + entries.join(QLatin1Char(',')) + QLatin1Char(']');
    }

    QString restaurant, waiter, manager, order, cake;
    // Orders seeded so far through orderWith, which doubles as the last order number given out.
    // The order made in SetUp takes 1.
    int orders = 0;
};

// Runs raw updates as the store, so a refusal here comes from the store's own rules and not from a
// check of the client. The cases run in order on the same rows, and an accepted value stays in
// place for the ones after it.
TEST_F(ValueRulesTest, TheStoreRefusesAmountsThatAreNoNumberCountsBelowOneAndListsTooLong)
{
    const double infinity = std::numeric_limits<double>::infinity();
    // The statements carry no WHERE clause and so touch whatever rows the table holds; the fixture
    // put one in each table used here. Limits are tried from both sides: a quantity of 0 is
    // refused and 1 taken, 201 charges are refused and 200 taken, a stock of -2.5 is refused and 0
    // taken.
    struct Case {
        const char* sql;
        QVariant value;
        bool refused;
    } cases[] = {
        {"UPDATE orders SET grand_total = ?", infinity, true},
        {"UPDATE orders SET grand_total = ?", -infinity, true},
        {"UPDATE orders SET grand_total = ?", std::nan(""), true},
        {"UPDATE orders SET total_amount = ?", infinity, true},
        {"UPDATE orders SET grand_total = ?", 1e12, false},
        {"UPDATE order_items SET unit_price = ?", infinity, true},
        {"UPDATE inventory_items SET current_quantity = ?", infinity, true},
        {"UPDATE inventory_items SET current_quantity = ?", -2.5, true},
        {"UPDATE inventory_items SET current_quantity = ?", 0.0, false},
        {"UPDATE order_items SET quantity = ?", -3, true},
        {"UPDATE order_items SET quantity = ?", 0, true},
        {"UPDATE order_items SET quantity = ?", 1, false},
        {"UPDATE orders SET charges = ?", charges(201), true},
        {"UPDATE orders SET charges = ?", charges(200), false},
    };
    for (const Case& c : cases) {
        // The value is cut to 20 characters because a list of 201 charges would otherwise flood
        // the trace of a failing case.
        SCOPED_TRACE(std::string(c.sql) + " " + c.value.toString().left(20).toStdString());
        if (c.refused) {
            EXPECT_THROW(storeSql(QString::fromLatin1(c.sql), {c.value}), BackendError);
        } else {
            EXPECT_NO_THROW(storeSql(QString::fromLatin1(c.sql), {c.value}));
        }
    }
    // Reads back what the cases left. grand_total holds 1e12, the one value it accepted,
    // total_amount is still null because its only write was refused, and the quantity is 1 after
    // -3 and 0 were turned away.
    const Row stored = await(service(QStringLiteral("orders")).select(QStringLiteral("grand_total, total_amount, order_items(quantity)"))
                                 .eq(QStringLiteral("id"), order).single());
    EXPECT_EQ(stored.value("grand_total"), QVariant(1e12));
    EXPECT_TRUE(stored.value("total_amount").isNull());
    EXPECT_EQ(stored.value("order_items").toList().value(0).toMap().value("quantity"), QVariant(qint64(1)));
}

// A waiter once added lines to a paid order: its bill said 20 while its
// lines said 320. Lines change through the order procedures, or straight
// only while the order is still open (the counter's fallback writes them so).
TEST_F(ValueRulesTest, TheLinesOfASettledOrderCannotBeWrittenStraight)
{
    // The order's columns are handed to orderWith, and says is the exact message each kind of
    // write must meet. The paid case has the status "served", so there it is the payment that
    // closes the lines and not the status.
    struct Case {
        const char* name;
        Row order;
        const char* says;
    } cases[] = {
        {"paid", {{"payment_completed", true}, {"status", "served"}}, "This order is paid; its items can no longer change."},
        {"completed", {{"status", "completed"}, {"order_completed", true}}, "This order is completed; its items can no longer change."},
        {"cancelled", {{"status", "cancelled"}}, "This order is cancelled; its items can no longer change."},
        {"on an owner tab", {{"status", "tabbed"}}, "This order is on an owner tab; its items can no longer change."},
    };
    // Runs one write and gives back the refusal's message, after checking that its code is
    // notAllowed. A write that goes through gives "(written)", so the failed comparison shows
    // plainly that nothing stopped it. The task is taken by rvalue and moved into await, so it can
    // be awaited once.
    const auto refusal = [](QCoro::Task<Rows>&& write) {
        try {
            await(std::move(write));
        } catch (const BackendError& error) {
            EXPECT_EQ(error.code(), QString::fromLatin1(errorcode::notAllowed));
            return error.message();
        }
        return QStringLiteral("(written)");
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh order for each case, so that the counts further down are not disturbed by the
        // case before.
        const QString settled = orderWith(c.order);
        const Row line{{"restaurant_id", restaurant}, {"order_id", settled}, {"menu_item_id", cake}, {"item_name", "Cake"}, {"unit_price", 100.0}, {"quantity", 3}};
        // The insert is tried as a waiter, the update, the removal and the move as a manager. Both
        // roles must meet the same message, so a higher role does not open a settled bill.
        actAs(waiter);
        EXPECT_EQ(refusal(backend().from(QStringLiteral("order_items")).insert(line)), QLatin1String(c.says));
        actAs(manager);
        EXPECT_EQ(refusal(backend().from(QStringLiteral("order_items")).eq(QStringLiteral("order_id"), settled).update({{"quantity", 9}})),
                  QLatin1String(c.says));
        EXPECT_EQ(refusal(backend().from(QStringLiteral("order_items")).eq(QStringLiteral("order_id"), settled).remove()), QLatin1String(c.says));
        // A line of an open order moved onto the settled one.
        EXPECT_EQ(refusal(backend().from(QStringLiteral("order_items")).eq(QStringLiteral("order_id"), order).update({{"order_id", settled}})),
                  QLatin1String(c.says));
        // Two lines must remain, one on each order, both at quantity 1. An insert that slipped
        // through would make three, a removal one, and the update would show as a quantity of 9.
        // Reading both orders together would not show which one holds a line, so the move is
        // caught by its message above.
        const Rows lines = await(service(QStringLiteral("order_items")).select(QStringLiteral("order_id, quantity"))
                                     .in(QStringLiteral("order_id"), {settled, order}).execute());
        ASSERT_EQ(lines.size(), 2);
        for (const Row& kept : lines)
            EXPECT_EQ(kept.value("quantity"), QVariant(qint64(1)));
    }

    // An open order still takes lines straight, whole units of at least one.
    actAs(waiter);
    const Row cakes{{"restaurant_id", restaurant}, {"order_id", order}, {"menu_item_id", cake}, {"item_name", "Cake"}, {"unit_price", 100.0}, {"quantity", 3}};
    EXPECT_EQ(await(backend().from(QStringLiteral("order_items")).insert(cakes)).size(), 1);
    for (int quantity : {-3, 0}) {
        // Differs from the line that was just accepted in its quantity alone, so a refusal can
        // only come from that.
        Row wrong = cakes;
        wrong.insert(QStringLiteral("quantity"), quantity);
        EXPECT_THROW(await(backend().from(QStringLiteral("order_items")).insert(wrong)), BackendError) << quantity;
    }
    Row half = cakes;
    // A half is above the lower bound of one, so this tests the other half of the rule: quantities
    // are whole units.
    half.insert(QStringLiteral("quantity"), 1.5);
    EXPECT_THROW(await(backend().from(QStringLiteral("order_items")).insert(half)), BackendError);
}

// The same limit of 200 charges that the store puts on the column, met here through the order
// procedure. There the test asks for some BackendError; here the wording matters too, since it
// must say in plain words what is wrong with the order.
TEST_F(ValueRulesTest, APosOrderWithMoreChargesThanTheStoreKeepsIsRefusedPlainly)
{
    // Tea is seeded without stock keeping, so the orders placed below do not depend on a stock
    // count.
    const QString tea = seedOne(QStringLiteral("menu_items"), {{"restaurant_id", restaurant}, {"name", "Tea"}, {"base_price", 20.0}, {"stock_enabled", false}})
                            .value("id")
                            .toString();
    // One charge more than is allowed. The same list is used again after its last entry is
    // removed, so the refused and the accepted order differ by exactly that one charge.
    QVariantList many;
    for (int i = 0; i < 201; ++i)
        many.append(QVariantMap{{"id", QStringLiteral("c%1").arg(i)}, {"label", "Packing"}, {"amount", 1}});
    actAs(waiter);
    try {
        await(backend().rpc(QStringLiteral("create_pos_order_with_stock"),
                            {{"p_restaurant_id", restaurant}, {"p_order_type", "dine_in"},
                             {"p_items", QVariantList{QVariantMap{{"menu_item_id", tea}, {"quantity", 1}}}}, {"p_charges", many}}));
        // Reached only when no exception was thrown. Without this line the test would pass
        // silently if the order were accepted, because the check of the message sits in the catch
        // block.
        ADD_FAILURE() << "the order was placed";
    } catch (const BackendError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("An order can carry at most 200 charges."));
    }
    many.removeLast();
    EXPECT_NO_THROW(await(backend().rpc(QStringLiteral("create_pos_order_with_stock"),
                                        {{"p_restaurant_id", restaurant}, {"p_order_type", "dine_in"},
                                         {"p_items", QVariantList{QVariantMap{{"menu_item_id", tea}, {"quantity", 1}}}}, {"p_charges", many}})));
}

// Writes rows of set-aside data straight into the store and asks for the notice as different
// members. The order of the asking matters: those who may not see the notice ask first, which
// shows that a refused asking does not use it up for the admin who asks next.
TEST_F(ValueRulesTest, WhatAnUpgradeSetAsideIsToldToAnAdminOfItsRestaurantOnce)
{
    const QString other = createRestaurant();
    const QString admin = createMember(restaurant, QStringLiteral("admin"));
    const QString otherAdmin = createMember(other, QStringLiteral("admin"));
    // A kept of 1 marks a row that stayed in its table with a changed value, 0 one that was taken
    // out. The auth_users row belongs to no restaurant, and the last row belongs to the other
    // restaurant.
    const struct {
        const char* table;
        QString restaurant;
        qint64 kept;
    } rows[] = {{"orders", restaurant, 0}, {"orders", restaurant, 1}, {"menu_items", restaurant, 0}, {"auth_users", {}, 0}, {"orders", other, 0}};
    int id = 0;
    // The ids become reject-1 to reject-5. An empty restaurant is bound as NULL and not as an
    // empty string, so that the row counts as one that belongs to no restaurant.
    for (const auto& row : rows)
        storeSql(QStringLiteral("INSERT INTO migration_rejects (id, table_name, row_id, restaurant_id, row_data, reason, kept, migration, "
                                "set_aside_at) VALUES (?, ?, 1, ?, '{}', 'a reason', ?, 'an upgrade', '2026-01-01T10:00:00.000Z')"),
                 {QStringLiteral("reject-%1").arg(++id), QString::fromLatin1(row.table),
                  row.restaurant.isEmpty() ? QVariant() : QVariant(row.restaurant), row.kept});
    const auto notice = [this](const QString& restaurantId) {
        return await(backend().rpc(QStringLiteral("kobu_take_set_aside_notice"), {{"p_restaurant_id", restaurantId}})).toMap();
    };
    // What an asker gets when there is nothing to tell: both maps are there and both are empty.
    // The manager and the other restaurant's admin get this same answer and no error.
    const QVariantMap none{{"set_aside", QVariantMap()}, {"kept", QVariantMap()}};
    actAs(manager);
    EXPECT_EQ(notice(restaurant), none);
    actAs(otherAdmin);
    EXPECT_EQ(notice(restaurant), none);
    actAs(admin);
    // The first admin to ask is told of this restaurant's rows together with the auth_users row
    // that has no restaurant. Orders appear once under set_aside and once under kept, from the two
    // order rows with different kept values. Asking again gives nothing.
    const QVariantMap told = notice(restaurant);
    EXPECT_EQ(told.value("set_aside").toMap(), (QVariantMap{{"orders", 1}, {"menu_items", 1}, {"auth_users", 1}}));
    EXPECT_EQ(told.value("kept").toMap(), (QVariantMap{{"orders", 1}}));
    EXPECT_EQ(notice(restaurant), none);
    actAs(otherAdmin);
    // The other restaurant's own order row was not used up by the first admin's notice. The
    // auth_users row is missing here, because it was already told once.
    EXPECT_EQ(notice(other).value("set_aside").toMap(), (QVariantMap{{"orders", 1}}));
}

// An added check is tied to the one column it names as a whole word.
TEST(ValueRulesUpgradeTest, AnAddedCheckNamesExactlyOneColumnAsAWholeWord)
{
    // The names are chosen to lie inside one another: status within order_status, paid within
    // paid_at. A plain search for the text would find two columns where the expression names one.
    const QList<UpgradeColumn> columns{{QStringLiteral("status")}, {QStringLiteral("order_status")}, {QStringLiteral("paid")},
                                       {QStringLiteral("paid_at")}};
    // The last two cases are refused for opposite reasons: the first of them names both status and
    // order_status, and "statuses" is no column at all, although it begins with the name of one.
    const struct {
        const char* expression;
        const char* column; // empty: refused
    } cases[] = {
        {"status IN ('pending', 'served')", "status"},
        {"order_status IN ('pending')", "order_status"},
        {"(paid_at IS NULL OR paid_at LIKE '____-__-__T%')", "paid_at"},
        {"paid IN (0,1)", "paid"},
        {"length(status) > 0 AND order_status <> ''", ""},
        {"statuses > 0", ""},
    };
    for (const auto& c : cases) {
        const AddedCheck check{QStringLiteral("orders"), QStringLiteral("rule"), QString::fromLatin1(c.expression)};
        // Tests the first character of the name: for an empty string that is the closing zero, so
        // the case expects a BackendError.
        if (*c.column)
            EXPECT_EQ(checkedColumn(check, columns), QString::fromLatin1(c.column)) << c.expression;
        else
            EXPECT_THROW(checkedColumn(check, columns), BackendError) << c.expression;
    }
}

// The file of the version before the given migration, as a store of that
// version made it, with rows written straight into it.
// Addresses an older store kept as typed, lower-cased only: full-width
// letters, a zero-width space at the end, and one whose normal form another
// account already has.
QStringList unnormalAddressRows()
{
    // The quotes are part of the value, so the placeholder for it stands bare in the statements
    // below, while the placeholders for addresses are quoted in the statement text itself.
    const QString now = QStringLiteral("'2026-01-01T10:00:00.000Z'");
    // The word cook in full-width letters. It is used in several tables, so the upgrade has to
    // bring the account, the membership and the invitation to the same address.
    const QString wideCook = QStringLiteral("\uFF43\uFF4F\uFF4F\uFF4B@spice.test");
    return {
        QStringLiteral("INSERT INTO restaurants (id, name, slug, created_at, updated_at) VALUES ('r1', 'Kitchen', 'kitchen', %1, %1);").arg(now),
        QStringLiteral("INSERT INTO auth_users (id, email, created_at, updated_at) VALUES ('u1', '%2', %1, %1), ('u2', 'ravi@spice.test\u200B', %1, %1), "
                       "('u3', 'meena@spice.test', %1, %1), ('u4', '\uFF4Deena@spice.test', %1, %1);")
            .arg(now, wideCook),
        QStringLiteral("INSERT INTO restaurant_members (id, restaurant_id, email, role, created_at, updated_at) VALUES ('m1', 'r1', '%2', 'cook', %1, %1);")
            .arg(now, wideCook),
        QStringLiteral("INSERT INTO platform_admins (id, email, role, created_at) VALUES ('p1', '\uFF4F\uFF50\uFF53@kobu.test', 'super_admin', %1);").arg(now),
        QStringLiteral("INSERT INTO invitation_codes (id, invited_table, invited_id, email, code_hash, expires_at, created_at) "
                       "VALUES ('c1', 'restaurant_members', 'm1', '%2', 'hash', %1, %1);")
            .arg(now, wideCook),
        QStringLiteral("INSERT INTO sign_in_failures (email, failures) VALUES ('%1', 3), ('meena@spice.test', 2);").arg(wideCook),
    };
}

// Reads the addresses back with plain SQL as the store, one line of id and address per row, and
// compares them as one text, so a failure shows the whole outcome. The tables come in a fixed
// order and the rows sorted by id, which keeps the lines in the same order on SQLite and
// PostgreSQL.
void expectNormalAddresses(EmbeddedBackend& upgraded)
{
    const QVariant stored = upgraded.runAsStoreNow([](StoreTransaction& transaction, const QVariantMap&) -> QVariant {
        QStringList found;
        for (const char* table : {"auth_users", "restaurant_members", "platform_admins", "invitation_codes"}) {
            StoreStatement rows = transaction.sql(QStringLiteral("SELECT id, email FROM %1 ORDER BY id").arg(QLatin1String(table)));
            while (rows.next())
                found.append(rows.value(0).toString() + QLatin1Char(' ') + rows.value(1).toString());
        }
        // This table has no id to show, so its lines are the address and the number of failures.
        StoreStatement failures = transaction.sql(QStringLiteral("SELECT email, failures FROM sign_in_failures ORDER BY email"));
        while (failures.next())
            found.append(failures.value(0).toString() + QLatin1Char(' ') + failures.value(1).toString());
        return found;
    });
    EXPECT_EQ(stored.toStringList().join(QLatin1Char('\n')).toStdString(),
              QStringList({QStringLiteral("u1 cook@spice.test"), QStringLiteral("u2 ravi@spice.test"), QStringLiteral("u3 meena@spice.test"),
                           QStringLiteral("u4 \uFF4Deena@spice.test"), QStringLiteral("m1 cook@spice.test"), QStringLiteral("p1 ops@kobu.test"),
                           QStringLiteral("c1 cook@spice.test"), QStringLiteral("meena@spice.test 2")})
                  .join(QLatin1Char('\n'))
                  .toStdString());
}

// Makes store files of an older version and looks into them through SQLite's own C interface, so
// that neither the rows written nor the rows read pass through the store's code. The static
// helpers take the connection as an argument, because the order-words test holds two files open at
// once.
class SqliteUpgradeTest : public StoreFileFixture {
public:
    // The version before the migration whose script holds marker.
    static int versionBefore(const char* marker)
    {
        // Stops at the first migration in the list that holds the marker, so a marker should be
        // text that first appears in the migration under test.
        for (const Migration& migration : schemaMigrations()) {
            if (migration.script.contains(marker))
                return migration.version - 1;
        }
        // No script holds the marker. The tests assert a result above 0 before going on, so a
        // renamed constraint fails at that point and not later with a puzzling comparison.
        return 0;
    }
    // Builds a file by running the migrations up to and including version, then writes the rows.
    // The rows meet the rules of that version and not later ones, which is how values that are now
    // refused get into the file.
    void writeFile(const QString& file, int version, const QString& rows)
    {
        sqlite3* db = open(file);
        // The transaction opened here stays open through the migrations and ends with the COMMIT
        // that is put in front of the rows.
        run(db, QStringLiteral("BEGIN; CREATE TABLE schema_migrations (version BIGINT NOT NULL PRIMARY KEY, applied_at TIMESTAMPTZ NOT NULL);"));
        // applyMigration reports rows it had to set aside through this. The tables are still empty
        // at this point, so nothing is expected in it and nothing reads it.
        SetAsideRows none;
        for (const Migration& migration : schemaMigrations()) {
            // Leaving the loop at the first higher version relies on the migrations being listed
            // in ascending order.
            if (migration.version > version)
                break;
            if (!skippedWhenNew(migration.version))
                applyMigration(db, migration, none);
            // A migration skipped for a new file is recorded as well, so the file's history has no
            // gap and the later upgrade does not take it for one still to be done.
            run(db, QStringLiteral("INSERT INTO schema_migrations VALUES (%1, '2026-01-01T00:00:00.000Z');").arg(migration.version));
        }
        run(db, QStringLiteral("COMMIT;") + rows);
        sqlite3_close(db);
    }
    // sqlite3_open makes the file when it is not there yet, so the same helper serves to build a
    // file and to look into an upgraded one. The caller closes the connection.
    static sqlite3* open(const QString& file)
    {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
        // SQLite keeps added functions per connection and not in the file, so they are registered
        // each time. Without them a statement that calls one would fail with an unknown function.
        addStoreSqlFunctions(db);
        // The text functions the migrations' scripts call.
        addTextFunctions(db);
        return db;
    }
    static void run(sqlite3* db, const QString& sql)
    {
        // sqlite3_exec runs the statements of the text one after another and stops at the first
        // that fails. The message it hands out belongs to the caller and is freed below; freeing a
        // null pointer does nothing. A failure is recorded in the test, which then goes on.
        char* failure = nullptr;
        const int status = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &failure);
        EXPECT_EQ(status, SQLITE_OK) << (failure ? failure : "") << "\n" << sql.left(200).toStdString();
        sqlite3_free(failure);
    }
    // Every row of every column of the statement's answer, as text with types.
    static QStringList rowsOf(sqlite3* db, const QString& sql)
    {
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        QStringList rows;
        while (statement && sqlite3_step(statement) == SQLITE_ROW) {
            QStringList cells;
            for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                // The type is read before the text, because asking for the text may convert the
                // value, after which its type is no longer defined. A text cell becomes "3:seen",
                // an integer "1:6" and a NULL "5:", so NULL and an empty string stay apart.
                const int type = sqlite3_column_type(statement, column);
                const char* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
                cells.append(QString::number(type) + QLatin1Char(':') + QString::fromUtf8(text ? text : ""));
            }
            rows.append(cells.join(QLatin1Char('|')));
        }
        // Finalizing a null statement does nothing, so a statement that failed to prepare ends
        // here with an empty list and the failure already recorded.
        sqlite3_finalize(statement);
        return rows;
    }
    // All rows of every table with their rowids, and every index and
    // trigger; not the settings a store writes when it opens. With like,
    // only of the tables that file holds (a later upgrade adds its own).
    static QStringList contentsOf(sqlite3* db, sqlite3* like = nullptr)
    {
        // With like given, the table names come from that file, so the same tables are read from
        // both. The two names left out differ after an upgrade by their nature: the version
        // history grows, and the settings are written when a store opens.
        const QStringList tables = rowsOf(like ? like : db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                                                          "AND name NOT IN ('schema_migrations', 'store_settings') ORDER BY name"));
        // Indexes later versions add come beside those the file had.
        const QString objects = QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master WHERE type IN ('index', 'trigger') ORDER BY name");
        const QStringList had = rowsOf(like ? like : db, objects);
        QStringList all;
        // An object is compared when its table and its own name are both known from the reference
        // file. Without like, the file is measured against itself and just the objects of the two
        // left-out tables drop out.
        for (const QString& object : rowsOf(db, objects)) {
            // Fields are cut at the bars that rowsOf puts between cells: field 1 is the name and
            // field 2 the table, both with their type prefix, as in "3:orders". The table names
            // came through rowsOf too, so the prefixes match. The SQL text is the last field, so
            // bars inside it do no harm.
            const QString name = object.section(QLatin1Char('|'), 1, 1);
            if (tables.contains(object.section(QLatin1Char('|'), 2, 2))
                && std::any_of(had.cbegin(), had.cend(), [&name](const QString& kept) { return kept.section(QLatin1Char('|'), 1, 1) == name; }))
                all.append(object);
        }
        for (const QString& table : tables) {
            // Takes off the type prefix, so "3:orders" becomes "orders" and can be put into the
            // query below.
            const QString name = table.section(QLatin1Char(':'), 1);
            // The rowid is read beside the columns and the rows are sorted by it, so an upgrade
            // that copied the rows but numbered them anew would show as a difference. This needs
            // tables that have a rowid.
            for (const QString& row : rowsOf(db, QStringLiteral("SELECT rowid, * FROM \"%1\" ORDER BY rowid").arg(name)))
                all.append(name + QLatin1Char('/') + row);
        }
        return all;
    }
    // What SQLite says to one write, undone afterwards: empty when it is taken.
    static QString refusal(sqlite3* db, const QString& sql, const QVariant& value)
    {
        // The savepoint lets the write really happen, with its checks, keys and triggers, and then
        // be undone. So each probe meets the same rows, and an id such as 'new' can be inserted
        // again and again.
        run(db, QStringLiteral("SAVEPOINT probe"));
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        const QByteArray text = value.toString().toUtf8();
        // The value is bound by its type: NULL, a whole number, or text for anything else. That
        // way the probe can tell the number 1 from the text "1". SQLITE_TRANSIENT makes SQLite
        // take its own copy of the text.
        if (value.isNull())
            sqlite3_bind_null(statement, 1);
        else if (value.typeId() == QMetaType::Int)
            sqlite3_bind_int(statement, 1, value.toInt());
        else
            sqlite3_bind_text(statement, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        const int status = sqlite3_step(statement);
        // The message is taken before the statement is finalized and the savepoint rolled back,
        // because later calls on the connection replace it.
        const QString said = status == SQLITE_DONE ? QString() : QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(statement);
        // Rolling back to a savepoint undoes the write but leaves the savepoint in place; RELEASE
        // then removes it, so the next probe does not start inside this one.
        run(db, QStringLiteral("ROLLBACK TO probe; RELEASE probe"));
        return said;
    }
};

// The order words' rules, once lists of words, are now equalities (SQLite
// built a table of a list's words on every write of an order). An older
// file comes over with every row, rowid, index and trigger as it was, its
// keys and cascades working, and the rules refuse exactly what they did,
// with the same words.
TEST_F(SqliteUpgradeTest, TheOrderWordRulesAsEqualitiesRefuseWhatTheListsDidAndAnOlderFileKeepsEverything)
{
    const int before = versionBefore("DROP CONSTRAINT orders_status_check");
    ASSERT_GT(before, 0);
    const QString now = QStringLiteral("'2026-01-01T10:00:00.000Z'");
    QStringList rows{QStringLiteral("INSERT INTO restaurants (id, name, slug, created_at, updated_at) VALUES ('r1', 'Kitchen', 'kitchen', %1, %1);").arg(now)};
    const QStringList statuses{"pending", "accepted", "preparing", "ready", "served", "tabbed", "cancelled", "completed"};
    // Five kinds, NULL included, dealt out over eight statuses by the remainder. For i = 4 the
    // order o5 is "served" with a NULL type, the note 'Table 5' and a total of 5.5; for i = 5 the
    // kinds start again with "dine_in".
    const QVariantList types{"dine_in", "takeaway", "delivery", "pickup", QVariant()};
    for (int i = 0; i < statuses.size(); ++i) {
        const QVariant type = types.at(i % types.size());
        rows.append(QStringLiteral("INSERT INTO orders (id, restaurant_id, order_number, order_type, status, customer_note, grand_total, created_at, updated_at) "
                                   "VALUES ('o%1', 'r1', %1, %2, '%3', 'Table %1', %1.5, %4, %4);")
                        .arg(i + 1)
                        .arg(type.isNull() ? QStringLiteral("NULL") : QLatin1Char('\'') + type.toString() + QLatin1Char('\''), statuses.at(i), now));
        rows.append(QStringLiteral("INSERT INTO order_items (id, order_id, restaurant_id, item_name, quantity, created_at) "
                                   "VALUES ('li%1', 'o%1', 'r1', 'Tea', %1, %2);")
                        .arg(i + 1)
                        .arg(now));
    }
    // A removed order leaves a gap in the rowids.
    rows.append(QStringLiteral("DELETE FROM order_items WHERE order_id = 'o3'; DELETE FROM orders WHERE id = 'o3';"));
    // A trigger someone added to the file.
    rows.append(QStringLiteral("CREATE TRIGGER orders_note_seen AFTER UPDATE OF customer_note ON orders "
                               "BEGIN UPDATE orders SET customer_name = 'seen' WHERE id = NEW.id; END;"));
    // Two files are built from the same rows. One is upgraded, and the other stays at the older
    // version as the measure for both the contents and the refusals.
    const QString old = folder.filePath(QStringLiteral("old.sqlite3"));
    writeFile(path, before, rows.join(QLatin1Char('\n')));
    writeFile(old, before, rows.join(QLatin1Char('\n')));
    sqlite3* oldDb = open(old);
    const QStringList contents = contentsOf(oldDb);
    // Guards against an empty comparison: if the helper found next to nothing, two such lists
    // would agree without proving anything.
    ASSERT_GT(contents.size(), 20);

    {
        // Opening the store upgrades the file. The block ends its life before the test opens the
        // same file again with its own connection.
        EmbeddedBackend upgraded(path);
        EXPECT_EQ(upgraded.schemaVersion(), latestSchemaVersion());
    }
    sqlite3* db = open(path);
    // SQLite checks foreign keys per connection and has this off by default. Without it, the
    // missing order and the cascade further down would test nothing, and the two files would not
    // be asked under the same conditions.
    run(db, QStringLiteral("PRAGMA foreign_keys = ON"));
    run(oldDb, QStringLiteral("PRAGMA foreign_keys = ON"));
    // The contents of the old file were read before the upgrade. Giving the old connection as the
    // measure leaves out tables and indexes that later migrations added.
    EXPECT_EQ(contentsOf(db, oldDb).join(QLatin1Char('\n')).toStdString(), contents.join(QLatin1Char('\n')).toStdString());
    // The check lists one row for each reference that points to nothing, so an empty answer means
    // the rebuilt table kept the ids its lines refer to.
    EXPECT_TRUE(rowsOf(db, QStringLiteral("PRAGMA foreign_key_check")).isEmpty());
    EXPECT_FALSE(rowsOf(db, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'orders'")).value(0).contains(QLatin1String("IN ('")));

    // The valid words of both columns, then near misses: other case, a space before or after, a
    // line break, a part of a word, a wildcard, a text with quotes, and numbers. Each word valid
    // for one column is tried on the other as well.
    const QVariantList values{"pending", "accepted", "preparing", "ready", "served", "tabbed", "cancelled", "completed",
                              "dine_in", "takeaway", "delivery", "pickup", QVariant(), "", "Pending", "PICKUP", " pending", "served ",
                              "pending' OR 'a' = 'a", "completed\n", "pend", "%", 1, 0};
    // Each of the two columns is written by an update and by an insert. The inserts use an id and
    // an order number that no stored order has, so what they are refused for is the word.
    const QStringList writes{QStringLiteral("UPDATE orders SET status = ? WHERE id = 'o1'"),
                             QStringLiteral("UPDATE orders SET order_type = ? WHERE id = 'o1'"),
                             QStringLiteral("INSERT INTO orders (id, restaurant_id, order_number, status) VALUES ('new', 'r1', 99, ?)"),
                             QStringLiteral("INSERT INTO orders (id, restaurant_id, order_number, order_type) VALUES ('new', 'r1', 99, ?)")};
    for (const QString& write : writes) {
        for (const QVariant& value : values) {
            SCOPED_TRACE((write + QStringLiteral(" with ") + (value.isNull() ? QStringLiteral("NULL") : value.toString())).toStdString());
            // The whole message is compared and not just whether there was one, so the rule must
            // also keep its name.
            EXPECT_EQ(refusal(db, write, value), refusal(oldDb, write, value));
        }
    }
    // Not refused alike for want of a rule: each says which it broke.
    EXPECT_EQ(refusal(db, writes.at(0), "Pending"), QStringLiteral("CHECK constraint failed: orders_status_check"));
    // A CHECK lets NULL pass, because its outcome is then unknown and not false. It is the
    // column's NOT NULL that refuses here. order_type has no such rule and takes NULL, as the
    // probe two lines down shows.
    EXPECT_EQ(refusal(db, writes.at(0), QVariant()), QStringLiteral("NOT NULL constraint failed: orders.status"));
    EXPECT_EQ(refusal(db, writes.at(1), "served"), QStringLiteral("CHECK constraint failed: orders_order_type_check"));
    EXPECT_EQ(refusal(db, writes.at(1), QVariant()), QString());
    EXPECT_EQ(refusal(db, writes.at(2), "tabbed"), QString());
    EXPECT_EQ(refusal(db, writes.at(3), "pickup"), QString());

    // Keys, cascades, unique numbers and the trigger work on the new table.
    EXPECT_EQ(refusal(db, QStringLiteral("INSERT INTO order_items (id, order_id, restaurant_id) VALUES ('x', ?, 'r1')"), "missing"),
              QStringLiteral("FOREIGN KEY constraint failed"));
    // Number 2 belongs to o2 in the same restaurant, so the unique index has to object.
    EXPECT_EQ(refusal(db, QStringLiteral("INSERT INTO orders (id, restaurant_id, order_number) VALUES ('dup', 'r1', ?)"), 2),
              QStringLiteral("UNIQUE constraint failed: orders.restaurant_id, orders.order_number"));
    // These changes are not undone. The first fires the added trigger, which sets the customer
    // name; the second should take the line of o4 with it.
    run(db, QStringLiteral("UPDATE orders SET customer_note = 'Window' WHERE id = 'o2'; DELETE FROM orders WHERE id = 'o4';"));
    EXPECT_EQ(rowsOf(db, QStringLiteral("SELECT customer_name FROM orders WHERE id = 'o2'")), QStringList{"3:seen"});
    EXPECT_EQ(rowsOf(db, QStringLiteral("SELECT count(*) FROM order_items WHERE order_id = 'o4'")), QStringList{"1:0"});
    // Eight lines were written, the one of o3 was deleted before the upgrade and the one of o4
    // went with its order, which leaves six.
    EXPECT_EQ(rowsOf(db, QStringLiteral("SELECT count(*) FROM order_items")), QStringList{"1:6"});
    sqlite3_close(db);
    sqlite3_close(oldDb);
}

// Stored addresses are brought into the one form addresses are compared in,
// so that an account, a membership or an invitation kept under another
// spelling is met by its owner's; two accounts are never merged.
TEST_F(SqliteUpgradeTest, StoredAddressesAreBroughtIntoTheirNormalForm)
{
    // The function's name serves as the marker, so the file is built up to just before the first
    // migration that calls it.
    const int before = versionBefore("kobu_address");
    ASSERT_GT(before, 0);
    writeFile(path, before, unnormalAddressRows().join(QLatin1Char('\n')));
    EmbeddedBackend upgraded(path);
    EXPECT_EQ(upgraded.schemaVersion(), latestSchemaVersion());
    expectNormalAddresses(upgraded);
}

// Rows an older store held that the rules against negative amounts and
// charges that are no number refuse, written as plain SQL either store
// runs: each is set aside, or kept with its column's default where other
// rows name it (an order its lines name, an ingredient its ledger names).
QStringList rowsBreakingTheAmountRules()
{
    const QString at = QStringLiteral("'2026-01-01T10:00:00.000Z'");
    // Builds an order with one extra column chosen by the caller. The value goes in as SQL text,
    // so a number stands bare and a JSON list brings its own quotes.
    const auto order = [&at](const char* id, int number, const char* column, const char* value) {
        return QStringLiteral("INSERT INTO orders (id, restaurant_id, order_number, %3, created_at, updated_at) VALUES ('%1', 'r1', %2, %4, %5, %5);")
            .arg(QLatin1String(id)).arg(number).arg(QLatin1String(column), QLatin1String(value), at);
    };
    // The line total is fixed at 0, so the unit price is the one amount of the line that can break
    // a rule.
    const auto line = [&at](const char* id, const char* orderId, const char* price) {
        return QStringLiteral("INSERT INTO order_items (id, order_id, restaurant_id, item_name, unit_price, quantity, line_total, created_at) "
                              "VALUES ('%1', '%2', 'r1', 'Dosa', %3, 1, 0, %4);")
            .arg(QLatin1String(id), QLatin1String(orderId), QLatin1String(price), at);
    };
    // Names with "named" in them mark rows that another row refers to and that must therefore
    // survive: two orders through their lines, and Milk through its movement. li_price refers to
    // an order, but nothing refers to it, so it can go. "Infinity" is written as a JSON text
    // because JSON has no such number.
    return {
        QStringLiteral("INSERT INTO restaurants (id, name, slug, created_at, updated_at) VALUES ('r1', 'Kitchen', 'kitchen', %1, %1);").arg(at),
        order("o_ok", 1, "grand_total", "20"), line("li_ok", "o_ok", "20"),
        line("li_price", "o_ok", "-50"),
        order("o_named_total", 2, "grand_total", "-5"), line("li_named_total", "o_named_total", "5"),
        order("o_total", 3, "grand_total", "-5"),
        order("o_tip", 4, "charges", "'[{\"id\":\"tip\",\"amount\":-1000000}]'"),
        order("o_named_infinity", 5, "charges", "'[{\"id\":\"c\",\"amount\":\"Infinity\"}]'"),
        line("li_named_infinity", "o_named_infinity", "10"),
        QStringLiteral("INSERT INTO menu_items (id, restaurant_id, name, stock_count, created_at) VALUES ('m_stock', 'r1', 'Tea', -1000000000, %1);").arg(at),
        QStringLiteral("INSERT INTO inventory_items (id, restaurant_id, name, current_quantity, created_at, updated_at) "
                       "VALUES ('i_stock', 'r1', 'Salt', -1000000000, %1, %1);").arg(at),
        QStringLiteral("INSERT INTO inventory_items (id, restaurant_id, name, current_quantity, created_at, updated_at) "
                       "VALUES ('i_named', 'r1', 'Milk', -3, %1, %1);").arg(at),
        QStringLiteral("INSERT INTO inventory_movements (id, restaurant_id, inventory_item_id, movement_type, entered_quantity, created_at) "
                       "VALUES ('mv_named', 'r1', 'i_named', 'purchase', 5, %1);").arg(at),
    };
}

// The store, upgraded from those rows, holds what passes and reports the rest.
void expectAmountRulesSettled(EmbeddedBackend& upgraded)
{
    // Sorted here and not by the query, so the comparison does not depend on the order in which
    // either engine returns rows.
    const auto ids = [&upgraded](const char* table) {
        QStringList found;
        for (const Row& row : await(upgraded.service().from(QLatin1String(table)).select(QStringLiteral("id")).execute()))
            found.append(row.value("id").toString());
        found.sort();
        return found;
    };
    EXPECT_EQ(ids("orders"), (QStringList{"o_named_infinity", "o_named_total", "o_ok"}));
    EXPECT_EQ(ids("order_items"), (QStringList{"li_named_infinity", "li_named_total", "li_ok"}));
    EXPECT_TRUE(ids("menu_items").isEmpty());
    EXPECT_EQ(ids("inventory_items"), QStringList{"i_named"});
    const auto one = [&upgraded](const char* table, const char* id) {
        return await(upgraded.service().from(QLatin1String(table)).eq(QStringLiteral("id"), QLatin1String(id)).single());
    };
    // The broken values were replaced and not repaired: the total of -5 becomes 0, the list with
    // the infinite amount becomes an empty list, and the stock of -3 becomes 0.
    EXPECT_EQ(one("orders", "o_named_total").value("grand_total"), QVariant(0.0));
    EXPECT_EQ(one("orders", "o_named_infinity").value("charges"), QVariant(QVariantList()));
    EXPECT_EQ(one("inventory_items", "i_named").value("current_quantity"), QVariant(0.0));

    // Each reject becomes one line such as "orders/o_tip", a space and the reason, with " (kept)"
    // at the end for a row that stayed. The id is taken from the saved JSON, which also shows that
    // the original row can be read back from it.
    const QVariantList rejects = upgraded.runAsStoreNow([](StoreTransaction& transaction, const QVariantMap&) -> QVariant {
        StoreStatement rows = transaction.sql(QStringLiteral("SELECT table_name, row_data, reason, kept FROM migration_rejects ORDER BY table_name, row_id"));
        QVariantList found;
        while (rows.next()) {
            const QString id = QJsonDocument::fromJson(rows.value(1).toString().toUtf8()).object().value(QStringLiteral("id")).toString();
            found.append(QStringLiteral("%1/%2 %3%4").arg(rows.value(0).toString(), id, rows.value(2).toString(),
                                                          rows.value(3).toLongLong() ? QStringLiteral(" (kept)") : QString()));
        }
        return found;
    }).toList();
    const QStringList told = QVariant(rejects).toStringList();
    const struct {
        const char* row;
        const char* rule;
        bool kept;
    } expected[] = {
        {"inventory_items/i_named", "inventory_items_current_quantity_not_negative", true},
        {"inventory_items/i_stock", "inventory_items_current_quantity_not_negative", false},
        {"menu_items/m_stock", "menu_items_stock_count_not_negative", false},
        {"order_items/li_price", "order_items_unit_price_not_negative", false},
        {"orders/o_named_total", "orders_grand_total_not_negative", true},
        {"orders/o_total", "orders_grand_total_not_negative", false},
        {"orders/o_tip", "orders_charges_amounts", false},
        {"orders/o_named_infinity", "orders_charges_amounts", true},
    };
    // The count is checked beside the single entries, so a row that was set aside without need is
    // noticed too. Here o_ok and its line must not appear.
    EXPECT_EQ(told.size(), qsizetype(std::size(expected))) << told.join(QLatin1Char('\n')).toStdString();
    for (const auto& entry : expected) {
        // The space after the name makes the match end where the id ends, so an id cannot be taken
        // for a longer one that begins alike.
        const auto found = std::find_if(told.cbegin(), told.cend(), [&](const QString& line) {
            return line.startsWith(QLatin1String(entry.row) + QLatin1Char(' '));
        });
        ASSERT_NE(found, told.cend()) << entry.row << "\n" << told.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(found->contains(QLatin1String(entry.rule))) << found->toStdString();
        EXPECT_EQ(found->endsWith(QLatin1String(" (kept)")), entry.kept) << found->toStdString();
    }
    // One entry covers the whole upgrade of the restaurant, with counts per table. For orders,
    // o_total and o_tip make the 2 set aside, while o_named_total and o_named_infinity make the 2
    // kept.
    const Rows audit = await(upgraded.service().from(QStringLiteral("audit_logs")).select(QStringLiteral("metadata"))
                                 .eq(QStringLiteral("action"), QStringLiteral("database.rows_set_aside")).execute());
    ASSERT_EQ(audit.size(), 1);
    const QVariantMap counts = audit.first().value("metadata").toMap();
    EXPECT_EQ(counts.value("set_aside").toMap(),
              (QVariantMap{{"orders", 2}, {"order_items", 1}, {"menu_items", 1}, {"inventory_items", 1}}));
    EXPECT_EQ(counts.value("kept").toMap(), (QVariantMap{{"orders", 2}, {"inventory_items", 1}}));
}

TEST_F(SqliteUpgradeTest, RowsBreakingTheAmountRulesAreSetAsideOrKept)
{
    const int before = versionBefore("orders_charges_amounts");
    ASSERT_GT(before, 0);
    writeFile(path, before, rowsBreakingTheAmountRules().join(QLatin1Char('\n')));
    EmbeddedBackend upgraded(path);
    EXPECT_EQ(upgraded.schemaVersion(), latestSchemaVersion());
    expectAmountRulesSettled(upgraded);
}

// An older store whose restaurants cleared orders before the number marks
// existed: the audit trail names the cleared bills' numbers ("ORD-9",
// "Order #7", 8 in a stock count's metadata). Entries naming an order still
// stored, no order at all, or no number count for nothing.
QStringList clearedOrderNumberRows()
{
    const QString at = QStringLiteral("'2026-01-01T10:00:00.000Z'");
    // One restaurant for each situation. The id goes into the name and the slug as well, so the
    // slugs differ.
    const auto restaurant = [&at](const char* id) {
        return QStringLiteral("INSERT INTO restaurants (id, name, slug, created_at, updated_at) VALUES ('%1', 'Kitchen %1', 'kitchen-%1', %2, %2);")
            .arg(QLatin1String(id), at);
    };
    const auto order = [&at](const char* restaurantId, const char* id, int number) {
        return QStringLiteral("INSERT INTO orders (id, restaurant_id, order_number, created_at, updated_at) VALUES ('%2', '%1', %3, %4, %4);")
            .arg(QLatin1String(restaurantId), QLatin1String(id))
            .arg(number)
            .arg(at);
    };
    int entries = 0;
    // Writes one audit entry with ids a1, a2 and so on, counted through a captured reference. The
    // arguments follow the columns from the restaurant to the metadata, so an entry can name its
    // order in the id, the label, the new data or the metadata.
    const auto entry = [&at, &entries](const char* restaurantId, const char* type, const char* entityId, const char* label,
                                       const char* newData, const char* metadata) {
        // A null pointer becomes SQL NULL, anything else a quoted text. Quotes inside the value
        // are not doubled, so the values given must not contain any.
        const auto text = [](const char* value) {
            return value ? QLatin1Char('\'') + QLatin1String(value) + QLatin1Char('\'') : QStringLiteral("NULL");
        };
        return QStringLiteral("INSERT INTO audit_logs (id, restaurant_id, action, entity_type, entity_id, entity_label, new_data, metadata, "
                              "created_at) VALUES ('a%1', '%2', 'order.updated', '%3', %4, %5, %6, %7, %8);")
            .arg(++entries)
            .arg(QLatin1String(restaurantId), QLatin1String(type), text(entityId), text(label), text(newData), text(metadata), at);
    };
    return {
        restaurant("r1"), restaurant("r2"), restaurant("r3"), restaurant("r4"), restaurant("r5"),
        order("r1", "o1", 1), order("r1", "o2", 2), order("r1", "o3", 3),
        entry("r1", "order", "o7", "Order #7", "{\"order_number\":\"7\"}", nullptr),
        entry("r1", "order", "o9", "ORD-9", "{\"status\":\"Accepted\",\"order_number\":\"ORD-9\"}", nullptr),
        entry("r1", "menu_item", "m1", "Paneer", "{\"stock_count\":4}", "{\"order_id\":\"o8\",\"order_number\":8}"),
        // Still stored, whatever number the entry says.
        entry("r1", "order", "o2", "ORD-2", "{\"order_number\":\"ORD-50\"}", nullptr),
        // No order named, or no number.
        entry("r1", "menu_item", "m1", "ORD-77", "{\"order_number\":77}", nullptr),
        entry("r1", "merged_order", "b1", "MRG-12", "{\"merged_order_number\":\"MRG-12\"}", nullptr),
        entry("r1", "order", "o11", "ORD-1x", "{\"order_number\":\"ORD-11.5\"}", nullptr),
        entry("r1", "order", nullptr, "ORD-40", "{\"order_number\":\"40\"}", nullptr),
        // Nothing cleared.
        order("r2", "o21", 5), entry("r2", "order", "o21", "ORD-5", "{\"order_number\":\"ORD-5\"}", nullptr),
        // Marked higher already.
        QStringLiteral("INSERT INTO order_number_marks (restaurant_id, highest_order_number) VALUES ('r3', 20);"),
        entry("r3", "order", "o31", "ORD-12", nullptr, nullptr),
        // A label any member can write: no bill of a restaurant with two
        // cleared orders named carried it.
        entry("r4", "order", "o41", "ORD-12", nullptr, nullptr),
        entry("r4", "order", "o42", "ORD-99999999999", nullptr, nullptr),
        // The same, where bills were numbered above it before the upgrade:
        // the mark stays.
        QStringLiteral("INSERT INTO order_number_marks (restaurant_id, highest_order_number) VALUES ('r5', 100000000005);"),
        entry("r5", "order", "o51", "ORD-99999999999", nullptr, nullptr),
    };
}

// Checks both what the upgrade wrote and what follows from it. The marks are read first, before
// any number is asked for, so they show the state the upgrade left.
void expectClearedNumbersMarked(EmbeddedBackend& upgraded)
{
    // r1 gets 9, the highest of the cleared 7, 9 and 8, while 50, 77 and 40 count for nothing. r2
    // has no mark, so its next number follows its stored order 5. r3 keeps its 20 over the 12 in
    // its trail. For r4 the sum is 0 + 2 × 2 + 1000 = 1004, far below the number in the label. r5
    // keeps its higher mark.
    const QVariant found = upgraded.runAsStoreNow([](StoreTransaction& transaction, const QVariantMap&) -> QVariant {
        QStringList marks;
        StoreStatement rows = transaction.sql(QStringLiteral("SELECT restaurant_id, highest_order_number FROM order_number_marks ORDER BY restaurant_id"));
        while (rows.next())
            marks.append(rows.value(0).toString() + QLatin1Char(' ') + rows.value(1).toString());
        // The next bills' numbers.
        for (const char* restaurant : {"r1", "r2", "r3", "r4", "r5"})
            marks.append(QLatin1String(restaurant) + QStringLiteral(" next ") + QString::number(nextOrderNumber(transaction, QLatin1String(restaurant))));
        return marks;
    });
    // r4: its one stored number (none) and twice its two cleared orders,
    // with the margin of a thousand.
    EXPECT_EQ(found.toStringList(), (QStringList {"r1 9", "r3 20", "r4 1004", "r5 100000000005", "r1 next 10", "r2 next 6", "r3 next 21",
                                                  "r4 next 1005", "r5 next 100000000006"}));
}

TEST_F(SqliteUpgradeTest, NumbersOfOrdersClearedBeforeTheMarksAreNeverGivenAgain)
{
    const int before = versionBefore("cleared_numbers");
    ASSERT_GT(before, 0);
    writeFile(path, before, clearedOrderNumberRows().join(QLatin1Char('\n')));
    EmbeddedBackend upgraded(path);
    EXPECT_EQ(upgraded.schemaVersion(), latestSchemaVersion());
    expectClearedNumbersMarked(upgraded);
}

// An older server's database in a PostgreSQL schema of its own, at the
// version before the migration whose script holds marker, with rows that
// write puts in; the store opens it upgraded for check, and the schema goes.
void upgradeOnPostgres(const char* marker, const std::function<void(PostgresConnection&)>& write,
                       const std::function<void(EmbeddedBackend&)>& check)
{
    const QString database = qEnvironmentVariable("KOBU_TEST_POSTGRES");
    int before = 0;
    // Runs through the whole list, so a marker found in several scripts counts for the last of
    // them, whereas versionBefore takes the first.
    for (const Migration& migration : schemaMigrations()) {
        if (migration.script.contains(marker))
            before = migration.version - 1;
    }
    ASSERT_GT(before, 0);
    // The time in the name keeps the schemas of separate runs apart within the same database.
    const QString schema = QStringLiteral("kobu_upgrade_%1").arg(QDateTime::currentMSecsSinceEpoch());
    // This connection stays outside the new schema, which it creates here and drops at the end,
    // after the others are closed.
    PostgresConnection admin(database);
    admin.runScript(QStringLiteral("CREATE SCHEMA %1").arg(schema));
    // Sets the search path in the connection address, so unqualified table names fall into the new
    // schema. The addition begins with an ampersand, so the address in KOBU_TEST_POSTGRES must
    // already have a query part.
    const QString location = database + QStringLiteral("&options=-csearch_path%3D") + schema;
    {
        // The block closes this connection before the store opens the same schema, so the store
        // finds the older database at rest.
        PostgresConnection old(location);
        // Migrates up to the version before the marker and no further. The check makes sure there
        // is something left for the store to upgrade.
        ASSERT_LT(migratePostgres(old, before), latestSchemaVersion());
        write(old);
    }
    // The folder is declared outside the block below and so outlives the store that is opened
    // there. The variable is set before that store is built.
    QTemporaryDir storage;
    qputenv("KOBU_STORAGE", storage.path().toUtf8());
    {
        // The store is gone before the schema is dropped; a connection still holding locks on its
        // tables could keep the DROP waiting.
        EmbeddedBackend upgraded(location);
        EXPECT_EQ(upgraded.schemaVersion(), latestSchemaVersion());
        check(upgraded);
    }
    admin.runScript(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(schema));
}

// The tests below open EmbeddedBackend on a PostgreSQL address themselves, so they need that
// address and a run that does not use the remote backend.
bool postgresInProcess()
{
    return !qEnvironmentVariable("KOBU_TEST_POSTGRES").isEmpty() && !remoteBackendWanted();
}

// On PostgreSQL too, rows an older server stored that break the new rules
// are set aside when the rules go on, or kept with a safe value where other
// rows name them; the store opens and the restaurant's audit log says so.
TEST(ValueRulesUpgradeTest, OnPostgresqlRowsBreakingTheNewRulesAreSetAsideOrKept)
{
    if (!postgresInProcess())
        GTEST_SKIP() << "needs a PostgreSQL database (KOBU_TEST_POSTGRES) and the store in process";
    // Four rows break a rule: an infinite total, the same on an order that a line names, a list of
    // 201 charges, and a quantity of -3. The values are bound and not written into the SQL, so the
    // infinity goes in as a number.
    const auto write = [](PostgresConnection& old) {
        const QString now = QStringLiteral("2026-01-01T10:00:00.000Z");
        QString many = QStringLiteral("[");
        for (int i = 0; i < 201; ++i)
            many += QStringLiteral("%1{\"id\":\"c%2\",\"amount\":1}").arg(i ? QStringLiteral(",") : QString()).arg(i);
        many += QLatin1Char(']');
        old.run(QStringLiteral("INSERT INTO restaurants (id, name, slug, created_at, updated_at) VALUES ('r1', 'Kitchen', 'kitchen', ?, ?)"), {now, now});
        const QString orderSql = QStringLiteral("INSERT INTO orders (id, restaurant_id, order_number, grand_total, charges, created_at, updated_at) "
                                                "VALUES (?, 'r1', ?, ?, ?, ?, ?)");
        old.run(orderSql, {QStringLiteral("o_ok"), 1, 20.0, QStringLiteral("[]"), now, now});
        old.run(orderSql, {QStringLiteral("o_inf"), 2, std::numeric_limits<double>::infinity(), QStringLiteral("[]"), now, now});
        old.run(orderSql, {QStringLiteral("o_named_inf"), 3, std::numeric_limits<double>::infinity(), QStringLiteral("[]"), now, now});
        old.run(orderSql, {QStringLiteral("o_long"), 4, 20.0, many, now, now});
        const QString lineSql = QStringLiteral("INSERT INTO order_items (id, order_id, restaurant_id, item_name, quantity, created_at) "
                                               "VALUES (?, ?, 'r1', 'Tea', ?, ?)");
        old.run(lineSql, {QStringLiteral("li_ok"), QStringLiteral("o_ok"), 1, now});
        old.run(lineSql, {QStringLiteral("li_neg"), QStringLiteral("o_ok"), -3, now});
        old.run(lineSql, {QStringLiteral("li_named"), QStringLiteral("o_named_inf"), 2, now});
    };
    // Two orders and two lines remain. o_named_inf stays with a total of 0 because li_named refers
    // to it; o_inf, o_long and li_neg are gone.
    upgradeOnPostgres("order_items_quantity_check", write, [](EmbeddedBackend& upgraded) {
        const Rows orders = await(upgraded.service().from(QStringLiteral("orders")).select(QStringLiteral("id, grand_total")).order(QStringLiteral("order_number")).execute());
        ASSERT_EQ(orders.size(), 2);
        EXPECT_EQ(orders.at(0).value("id"), QStringLiteral("o_ok"));
        EXPECT_EQ(orders.at(1).value("id"), QStringLiteral("o_named_inf"));
        EXPECT_EQ(orders.at(1).value("grand_total"), QVariant(0.0));
        const Rows lines = await(upgraded.service().from(QStringLiteral("order_items")).select(QStringLiteral("id")).execute());
        EXPECT_EQ(lines.size(), 2);
        const QVariantList rejects = upgraded.runAsStoreNow([](StoreTransaction& transaction, const QVariantMap&) -> QVariant {
            StoreStatement rows = transaction.sql(QStringLiteral("SELECT table_name || '/' || row_data, kept FROM migration_rejects ORDER BY table_name, reason"));
            QVariantList found;
            while (rows.next())
                found.append(rows.value(0).toString() + (rows.value(1).toLongLong() ? QStringLiteral(" kept") : QString()));
            return found;
        }).toList();
        ASSERT_EQ(rejects.size(), 4);
        const QString all = QVariant(rejects).toStringList().join(QLatin1Char('\n'));
        // The saved rows hold the values as they were before the upgrade: the quantity is still
        // -3, and the infinite total is kept as the text "Infinity", since JSON has no number for
        // it. These parts are looked for in the joined text, so the order of the rejects does not
        // matter.
        for (const char* part : {"\"id\":\"li_neg\"", "\"quantity\":-3", "\"id\":\"o_inf\"", "\"grand_total\":\"Infinity\"", "\"id\":\"o_long\"",
                                 "\"id\":\"o_named_inf\"", " kept"})
            EXPECT_TRUE(all.contains(QLatin1String(part))) << part << "\n" << all.toStdString();
        const Rows audit = await(upgraded.service().from(QStringLiteral("audit_logs")).select(QStringLiteral("metadata"))
                                     .eq(QStringLiteral("action"), QStringLiteral("database.rows_set_aside")).execute());
        ASSERT_EQ(audit.size(), 1);
        // o_inf and o_long are the two set aside, o_named_inf is the one kept.
        EXPECT_EQ(audit.first().value("metadata").toMap().value("set_aside").toMap().value("orders"), QVariant(2));
        EXPECT_EQ(audit.first().value("metadata").toMap().value("kept").toMap().value("orders"), QVariant(1));
    });
}

TEST(ValueRulesUpgradeTest, OnPostgresqlRowsBreakingTheAmountRulesAreSetAsideOrKept)
{
    if (!postgresInProcess())
        GTEST_SKIP() << "needs a PostgreSQL database (KOBU_TEST_POSTGRES) and the store in process";
    // The same rows and the same expectations as the SQLite test, so a difference between the
    // engines in what is set aside, kept or reported fails one of the two.
    upgradeOnPostgres(
        "orders_charges_amounts",
        [](PostgresConnection& old) {
            for (const QString& row : rowsBreakingTheAmountRules())
                old.runScript(row);
        },
        expectAmountRulesSettled);
}

TEST(ValueRulesUpgradeTest, OnPostgresqlNumbersOfOrdersClearedBeforeTheMarksAreNeverGivenAgain)
{
    if (!postgresInProcess())
        GTEST_SKIP() << "needs a PostgreSQL database (KOBU_TEST_POSTGRES) and the store in process";
    upgradeOnPostgres(
        "cleared_numbers",
        [](PostgresConnection& old) {
            // Runs the list entry by entry in its order, so a restaurant is there before the rows
            // that refer to it.
            for (const QString& row : clearedOrderNumberRows())
                old.runScript(row);
        },
        expectClearedNumbersMarked);
}

TEST(ValueRulesUpgradeTest, OnPostgresqlStoredAddressesAreBroughtIntoTheirNormalForm)
{
    if (!postgresInProcess())
        GTEST_SKIP() << "needs a PostgreSQL database (KOBU_TEST_POSTGRES) and the store in process";
    // The lambda writes the shared address rows, and expectNormalAddresses then reads the store
    // while the schema still exists.
    upgradeOnPostgres(
        "kobu_address",
        [](PostgresConnection& old) {
            for (const QString& row : unnormalAddressRows())
                old.runScript(row);
        },
        expectNormalAddresses);
}

// Staff an older store kept with a negative monthly salary: one whose
// attendance names it stays at 0, one no row names is set aside.
QStringList negativeSalaryRows()
{
    const QString at = QStringLiteral("'2026-01-01T10:00:00.000Z'");
    // The salary is the one value that varies between the three, so what happens to each follows
    // from it and from whether another row names the person.
    const auto staff = [&at](const char* id, const char* salary) {
        return QStringLiteral("INSERT INTO kobu_workforce_staff (id, restaurant_id, name, salary_amount, created_at, updated_at) "
                              "VALUES ('%1', 'r1', 'Ravi', %2, %3, %3);")
            .arg(QLatin1String(id), QLatin1String(salary), at);
    };
    return {
        QStringLiteral("INSERT INTO restaurants (id, name, slug, created_at, updated_at) VALUES ('r1', 'Kitchen', 'kitchen', %1, %1);").arg(at),
        staff("s_ok", "18000"), staff("s_named", "-500"), staff("s_alone", "-1"),
        QStringLiteral("INSERT INTO kobu_staff_attendance (id, restaurant_id, staff_id, attendance_date, status, created_at) "
                       "VALUES ('a1', 'r1', 's_named', '2025-12-31', 'present', %1);").arg(at),
    };
}

void expectSalariesSettled(EmbeddedBackend& upgraded)
{
    // Lines such as "s_named 0". s_named stays because the attendance row refers to it, with its
    // -500 turned into 0; s_alone had -1 and no row naming it, so it is missing; s_ok is
    // untouched.
    QStringList staff;
    for (const Row& row : await(upgraded.service().from(QStringLiteral("kobu_workforce_staff")).select(QStringLiteral("id, salary_amount"))
                                    .order(QStringLiteral("id")).execute()))
        staff << row.value("id").toString() + QLatin1Char(' ') + QString::number(row.value("salary_amount").toDouble());
    EXPECT_EQ(staff, (QStringList{"s_named 0", "s_ok 18000"}));
    const QVariant told = upgraded.runAsStoreNow([](StoreTransaction& transaction, const QVariantMap&) -> QVariant {
        // Sorting by kept puts the row that was set aside first and the kept one last, which the
        // final check relies on.
        StoreStatement rows = transaction.sql(QStringLiteral("SELECT reason, kept FROM migration_rejects ORDER BY kept"));
        QStringList found;
        while (rows.next())
            found.append(rows.value(0).toString() + (rows.value(1).toLongLong() ? QStringLiteral(" (kept)") : QString()));
        return found;
    });
    ASSERT_EQ(told.toStringList().size(), 2) << told.toStringList().join('\n').toStdString();
    for (const QString& line : told.toStringList())
        EXPECT_TRUE(line.contains(QStringLiteral("kobu_workforce_staff_salary_amount_not_negative"))) << line.toStdString();
    EXPECT_TRUE(told.toStringList().last().endsWith(QStringLiteral(" (kept)")));
}

TEST_F(SqliteUpgradeTest, NegativeSalariesAreSetAsideOrKeptAtNothing)
{
    // The rule's own name is the marker, and the same name must later appear in the reason given
    // for both rows.
    const int before = versionBefore("kobu_workforce_staff_salary_amount_not_negative");
    ASSERT_GT(before, 0);
    writeFile(path, before, negativeSalaryRows().join(QLatin1Char('\n')));
    EmbeddedBackend upgraded(path);
    EXPECT_EQ(upgraded.schemaVersion(), latestSchemaVersion());
    expectSalariesSettled(upgraded);
}

TEST(ValueRulesUpgradeTest, OnPostgresqlNegativeSalariesAreSetAsideOrKeptAtNothing)
{
    if (!postgresInProcess())
        GTEST_SKIP() << "needs a PostgreSQL database (KOBU_TEST_POSTGRES) and the store in process";
    // Runs the salary rows through the PostgreSQL path, where the default of 0 and the reason's
    // wording must come out as they do on SQLite.
    upgradeOnPostgres(
        "kobu_workforce_staff_salary_amount_not_negative",
        [](PostgresConnection& old) {
            for (const QString& row : negativeSalaryRows())
                old.runScript(row);
        },
        expectSalariesSettled);
}

} // namespace
} // namespace kobu::test
