/*
 * Checks that the SQLite store refuses values of the wrong kind, and that a file at schema version
 * 3 is upgraded with its rows converted, set aside or kept. The first group of tests seeds a few
 * rows and tries bad writes two ways: raw SQL through a test procedure, and ordinary client
 * updates. The second group works on a database file at a known path: it writes old content with
 * the SQLite C API, constructs an EmbeddedBackend on it, which runs the upgrade, and reads back
 * the tables and migration_rejects. The raw SQL procedure belongs to one backend object, so it is
 * registered again after a reopen.
 */
#include "backend/embedded/schema_migrations.h"
#include "backend/embedded/store.h"
#include "tests/support/backend_fixture.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <sys/stat.h>

#include <memory>

namespace kobu::test {
namespace {

// Runs SQL on the store's own connection, past every check of the client.
void registerRawSql(EmbeddedBackend& backend)
{
    // The caller passes the statement, its bound values and how many columns to read from each
    // row. A write passes no column count, which reads as 0, and the loop below still steps the
    // statement until it is done.
    backend.registerProcedure(QStringLiteral("test_raw_sql"), [](StoreTransaction& transaction, const QVariantMap& params) {
        StoreStatement statement = transaction.sql(params.value("sql").toString(), params.value("binds").toList());
        QVariantList rows;
        while (statement.next()) {
            QVariantList row;
            // The count comes from the caller and is not taken from the statement, so a query
            // called with too small a number loses its last columns silently.
            for (int column = 0; column < params.value("columns").toInt(); ++column)
                row.append(statement.value(column));
            // Wrapped in a QVariant so that the row stays one element. Appending a QVariantList
            // directly would add its values one by one and flatten the result.
            rows.append(QVariant(row));
        }
        return QVariant(rows);
    });
}

// Needs registerRawSql on the same backend first. The result is a list of rows, each itself a list
// in column order, so an empty result means no row matched. A statement the database refuses comes
// out of await as a BackendError, which the tests below rely on.
QVariantList rawSql(EmbeddedBackend& backend, const QString& sql, const QVariantList& binds = {}, int columns = 0)
{
    return await(backend.service().rpc(QStringLiteral("test_raw_sql"), {{"sql", sql}, {"binds", binds}, {"columns", columns}})).toList();
}

// Seeds one restaurant, member, order and menu item. The raw updates have no WHERE clause and need
// a row to act on: on an empty table an UPDATE with a bad value changes nothing and raises no
// error.
class StrictSchemaTest : public BackendFixture {
public:
    void SetUp() override
    {
        // The base set-up comes first because the lines after it use the store and seed rows
        // through it. The restaurant comes before the other rows, which carry its id.
        BackendFixture::SetUp();
        registerRawSql(store());
        restaurant = createRestaurant();
        admin = createMember(restaurant, QStringLiteral("admin"));
        order = seedOne(QStringLiteral("orders"), {{"restaurant_id", restaurant}, {"order_number", 1}}).value("id").toString();
        dish = seedOne(QStringLiteral("menu_items"), {{"restaurant_id", restaurant}, {"name", "Dosa"}}).value("id").toString();
    }
    QString restaurant, admin, order, dish;
};

TEST_F(StrictSchemaTest, EveryTableIsStrict)
{
    // SQLite reports strict = 1 for a STRICT table, so what this returns are the tables that still
    // accept loosely typed values. SQLite's own tables and the migration bookkeeping table are
    // left out; the latter is declared with types such as TIMESTAMPTZ, which a STRICT table does
    // not allow.
    const QVariantList loose = rawSql(store(), QStringLiteral("SELECT name FROM pragma_table_list WHERE schema = 'main' AND type = 'table' "
                                                             "AND strict = 0 AND name NOT LIKE 'sqlite_%' AND name <> 'schema_migrations'"),
                                      {}, 1);
    EXPECT_TRUE(loose.isEmpty()) << QVariant(loose).toStringList().join(QLatin1Char(' ')).toStdString();
}

// Not even a writer that bypasses the client's checks can store these.
TEST_F(StrictSchemaTest, WronglyTypedValuesCannotBeStoredAtAll)
{
    // The cases cover two kinds of refusal. Text such as 'abc' or a fraction such as 2.5 cannot
    // become the column's number type. A 2 in is_available is a good integer, and 'lost' is good
    // text, so those need a rule on the value itself. The number 5 for status belongs to the
    // second kind too: a strict TEXT column turns it into '5', which is no status.
    struct Case {
        const char* sql;
        QVariant value;
    } cases[] = {
        {"UPDATE menu_items SET base_price = ?", QStringLiteral("abc")},
        {"UPDATE menu_items SET stock_count = ?", QStringLiteral("many")},
        {"UPDATE menu_items SET stock_count = ?", 2.5},
        {"UPDATE menu_items SET is_available = ?", QStringLiteral("true")},
        {"UPDATE menu_items SET is_available = ?", 2},
        {"UPDATE orders SET order_number = ?", QStringLiteral("7a")},
        {"UPDATE orders SET status = ?", 5},
        {"UPDATE orders SET status = ?", QStringLiteral("lost")},
        {"UPDATE orders SET order_type = ?", QStringLiteral("boat")},
        {"UPDATE orders SET charges = ?", QStringLiteral("{\"a\": 1}")},
        {"UPDATE orders SET charges = ?", QStringLiteral("abc")},
        {"UPDATE orders SET created_at = ?", QStringLiteral("2026-01-15 06:30:00")},
        {"UPDATE orders SET completed_at = ?", QStringLiteral("yesterday")},
        {"UPDATE restaurant_members SET role = ?", QStringLiteral("chef")},
        {"UPDATE restaurants SET app_appearance = ?", QStringLiteral("blue")},
    };
    // Each value goes in its own statement, so one refusal cannot hide that another value was
    // accepted.
    for (const Case& c : cases) {
        EXPECT_THROW(rawSql(store(), QString::fromLatin1(c.sql), {c.value}), BackendError) << c.sql << " " << c.value.toString().toStdString();
    }
    // Values of the right kind in the stored form still go in.
    EXPECT_NO_THROW(rawSql(store(), QStringLiteral("UPDATE orders SET completed_at = ?, charges = ?"),
                           {QStringLiteral("2026-01-15T06:30:00.000Z"), QStringLiteral("[{\"id\":\"x\",\"amount\":5}]")}));
}

// Sends the bad values through the client's update call and expects an error that names the
// column, then reads the order back to see that nothing got through.
TEST_F(StrictSchemaTest, ClientWritesAreCheckedAgainstTheDeclaredTypesFirst)
{
    // The updates run as the restaurant's admin, so that a refusal is about the value and not
    // about a missing right. The read at the end goes through service() instead.
    actAs(admin);
    // The id picks the seeded row of the table in question. For charges both a text holding a bare
    // number and a single map are refused, since the column holds a list.
    struct Case {
        const char* table;
        QString id;
        const char* column;
        QVariant value;
    } cases[] = {
        {"orders", order, "charges_total", QStringLiteral("abc")},
        {"orders", order, "charges_total", QVariantMap{{"a", 1}}},
        {"orders", order, "charges", QStringLiteral("10")},
        {"orders", order, "charges", QVariantMap{{"amount", 10}}},
        {"orders", order, "payment_completed", QStringLiteral("yes")},
        {"orders", order, "status", 5},
        {"orders", order, "created_at", QStringLiteral("soon")},
        {"menu_items", dish, "stock_count", 2.5},
    };
    for (const Case& c : cases) {
        // A try block is used in place of EXPECT_THROW because the message has to be looked at as
        // well.
        try {
            await(backend().from(QString::fromLatin1(c.table)).eq(QStringLiteral("id"), c.id).update({{QString::fromLatin1(c.column), c.value}}));
            // Reached only when the update went through. It records a failure and the loop goes on
            // with the next case.
            ADD_FAILURE() << c.column << " took " << c.value.toString().toStdString();
        } catch (const BackendError& error) {
            // The column name in the message tells a refusal of this value from an unrelated
            // failure, such as an unknown table.
            EXPECT_TRUE(error.message().contains(QLatin1String(c.column))) << error.message().toStdString();
        }
    }
    // The seeded order gave no status, charges or total, so these are the column defaults:
    // 'pending', an empty list and 0. A different value would mean that one of the refused updates
    // was stored after all. single() fits because the fixture seeded one order.
    const Row stored = await(service(QStringLiteral("orders")).select(QStringLiteral("status, charges, charges_total")).single());
    EXPECT_EQ(stored.value("status"), QStringLiteral("pending"));
    EXPECT_EQ(stored.value("charges"), QVariantList());
    EXPECT_EQ(stored.value("charges_total"), 0.0);
}

// A file written before the tables were strict: its rows come over typed.
class StrictMigrationTest : public StoreFileFixture {
public:
    // The store is closed before the base fixture tears down, so no connection is open on the file
    // at that point.
    void TearDown() override
    {
        backend.reset();
        StoreFileFixture::TearDown();
    }

    // The file as the store left it at schema version 3, plus rows; relax
    // edits the old schema first.
    void writeOldFile(const QStringList& rows, const QString& relax = {})
    {
        // Written through the plain SQLite API, because opening the path with EmbeddedBackend
        // would upgrade it at once.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        // The bookkeeping table is created by hand, ahead of the migration files, since the
        // versions are inserted into it at the end of the script.
        QStringList script{QStringLiteral("CREATE TABLE schema_migrations (version BIGINT NOT NULL PRIMARY KEY, applied_at TIMESTAMPTZ NOT NULL);")};
        // The path is built at compile time from the test's source directory, so the old schema is
        // read from the real migration files and not from a copy kept here.
        const QDir migrations(QStringLiteral(KOBU_TEST_SOURCE_DIR "/../../../backend/embedded/migrations"));
        // These run in numeric order and stop before the step that makes the tables strict. Adding
        // a later file here would leave the upgrade with less to do, and the bad rows could be
        // refused while the file is being written.
        for (const char* file : {"0001_tables.sql", "0002_internal_tables.sql", "0003_store_settings.sql"}) {
            QFile source(migrations.filePath(QString::fromLatin1(file)));
            ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << file;
            script.append(QString::fromUtf8(source.readAll()));
        }
        // Marks the three steps as done, so that the upgrade starts at version 4 and does not try
        // to create the same tables again.
        script.append(QStringLiteral("INSERT INTO schema_migrations VALUES (1, '2026-01-01T00:00:00.000Z'), (2, '2026-01-01T00:00:00.000Z'), "
                                     "(3, '2026-01-01T00:00:00.000Z');"));
        // Joined with line breaks, so that a file ending in a -- comment cannot swallow the first
        // statement of the next one.
        run(db, script.join(QLatin1Char('\n')));
        if (!relax.isEmpty()) {
            run(db, QStringLiteral("PRAGMA writable_schema = ON;") + relax + QStringLiteral("PRAGMA writable_schema = OFF;"));
            // An open connection goes on using the schema it has already parsed. Reopening makes
            // SQLite read the edited text; without this a row with a NULL e-mail would still be
            // refused by the old NOT NULL.
            sqlite3_close(db);
            ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        }
        // The rows go in last, once the schema has its final, relaxed form.
        run(db, rows.join(QLatin1Char('\n')));
        sqlite3_close(db);
    }
    // Runs several statements in one call. sqlite3_exec stops at the first that fails and leaves
    // the earlier ones in place, so the message printed belongs to that one statement.
    static void run(sqlite3* db, const QString& sql)
    {
        char* failure = nullptr;
        const int status = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &failure);
        EXPECT_EQ(status, SQLITE_OK) << (failure ? failure : "");
        // The message is allocated by SQLite and must be given back to it. It is null after a
        // success, which sqlite3_free accepts.
        sqlite3_free(failure);
    }

    // Empty until a test has prepared its file, because constructing it is what starts the
    // upgrade.
    std::unique_ptr<EmbeddedBackend> backend;
};

// The values are deliberately mixed: numbers and booleans written as text, and two timestamp
// forms. Order o2 is inserted before o1, though its id, number and time all sort later, so a lost
// insertion order shows up in the result.
const QStringList oldRows{
    QStringLiteral("INSERT INTO restaurants (id, name, slug, is_active, created_at, updated_at) VALUES "
                   "('r1', 'Kitchen', 'kitchen', 1, '2026-01-01T10:00:00.000Z', '2026-01-01T10:00:00.000Z');"),
    QStringLiteral("INSERT INTO menu_items (id, restaurant_id, name, base_price, stock_count, is_available, created_at) VALUES "
                   "('m1', 'r1', 'Dosa', '12.5', '7', 'true', '2026-01-01T10:00:00.000Z');"),
    // Rows written by raw inserts that took SQLite's own clock format.
    QStringLiteral("INSERT INTO orders (id, restaurant_id, order_number, status, payment_completed, order_completed, charges, created_at, updated_at) "
                   "VALUES ('o2', 'r1', 2, 'served', 0, 'false', '[{\"id\":\"c\",\"amount\":5}]', '2026-01-02 03:04:05', '2026-01-02 03:04:05');"),
    QStringLiteral("INSERT INTO orders (id, restaurant_id, order_number, status, payment_completed, order_completed, created_at, updated_at) "
                   "VALUES ('o1', 'r1', '1', 'pending', 1, 0, '2026-01-01T11:00:00.000Z', '2026-01-01T11:00:00.000Z');"),
};

// The good path of the upgrade: nothing here breaks a rule once it is converted, so each row is
// expected back with a typed value.
TEST_F(StrictMigrationTest, AnOldFileIsConvertedWithItsRowsKept)
{
    writeOldFile(oldRows);
    backend = std::make_unique<EmbeddedBackend>(path);
    // A lower bound, so that later migrations do not break this test; 4 is the first version after
    // the ones written into the file.
    EXPECT_GE(backend->schemaVersion(), 4);
    registerRawSql(*backend);
    EXPECT_TRUE(rawSql(*backend, QStringLiteral("SELECT name FROM pragma_table_list WHERE type = 'table' AND strict = 0 "
                                                "AND name NOT LIKE 'sqlite_%' AND name <> 'schema_migrations'"),
                       {}, 1)
                    .isEmpty());

    // The text '12.5' is read back as the number 12.5, '7' as the whole number 7 and 'true' as a
    // boolean.
    const Row dish = await(backend->service().from(QStringLiteral("menu_items")).select(QStringLiteral("base_price, stock_count, is_available")).single());
    EXPECT_EQ(dish.value("base_price"), QVariant(12.5));
    EXPECT_EQ(dish.value("stock_count"), QVariant(qint64(7)));
    EXPECT_EQ(dish.value("is_available"), QVariant(true));

    // Insertion order (the reads without an order) survives the move.
    const Rows orders = await(backend->service().from(QStringLiteral("orders"))
                                  .select(QStringLiteral("id, order_number, payment_completed, order_completed, charges, created_at"))
                                  .execute());
    // Stops the test here if the count is off, since at(0) and at(1) below need two rows.
    ASSERT_EQ(orders.size(), 2);
    // o2 comes first because it was inserted first; sorted by id it would be second.
    EXPECT_EQ(orders.at(0).value("id"), QStringLiteral("o2"));
    // The stored '2026-01-02 03:04:05' is taken as UTC: the clock time stays the same and only the
    // form changes, with a T, milliseconds and a Z.
    EXPECT_EQ(orders.at(0).value("created_at"), QStringLiteral("2026-01-02T03:04:05.000Z"));
    EXPECT_EQ(orders.at(0).value("order_completed"), QVariant(false));
    EXPECT_EQ(orders.at(0).value("charges").toList().value(0).toMap().value("amount"), QVariant(5));
    EXPECT_EQ(orders.at(1).value("order_number"), QVariant(qint64(1)));
    EXPECT_EQ(orders.at(1).value("payment_completed"), QVariant(true));

    // The converted store keeps working: keys, cascades, new rows.
    await(backend->service().from(QStringLiteral("order_items")).insert(Row{{"restaurant_id", "r1"}, {"order_id", "o1"}, {"item_name", "Dosa"}}));
    // No order has the id 'nope', so the insert fails only if the reference to orders is still
    // enforced after the tables were converted.
    EXPECT_THROW(await(backend->service().from(QStringLiteral("order_items")).insert(Row{{"restaurant_id", "r1"}, {"order_id", "nope"}})),
                 BackendError);
    // The line added above is the only one in the store and belongs to o1. The table is empty
    // afterwards only if deleting the order takes its lines along.
    await(backend->service().from(QStringLiteral("orders")).eq(QStringLiteral("id"), QStringLiteral("o1")).remove());
    EXPECT_TRUE(await(backend->service().from(QStringLiteral("order_items")).execute()).isEmpty());
}

// The rows an upgrade set aside or kept with a safe value, by "table/id".
QHash<QString, Row> setAsideRows(EmbeddedBackend& backend)
{
    // Keyed by the id inside the saved row. Two records for the same table and id would fall
    // together into one entry, so the size of the hash counts distinct rows.
    QHash<QString, Row> found;
    // The values are picked by position below, so the column order here, the 6 and the indexes 0
    // to 5 must change together.
    const QVariantList rows = rawSql(backend, QStringLiteral("SELECT table_name, row_data, reason, kept, restaurant_id, row_id FROM migration_rejects"), {}, 6);
    for (const QVariant& entry : rows) {
        const QVariantList row = entry.toList();
        // The whole row is saved as the text of a JSON object, with column names as keys.
        const QVariantMap data = QJsonDocument::fromJson(row.value(1).toString().toUtf8()).object().toVariantMap();
        found.insert(row.value(0).toString() + QLatin1Char('/') + data.value("id").toString(),
                     Row{{"row", data}, {"reason", row.value(2)}, {"kept", row.value(3)}, {"restaurant_id", row.value(4)}, {"rowid", row.value(5)}});
    }
    return found;
}

// Every kind of value the strict schema refuses, as an older file may hold
// it: what converts comes over converted; a row that still breaks a rule is
// set aside whole, or kept with a safe value where other rows name it; the
// store opens and says what it did.
TEST_F(StrictMigrationTest, EachValueTheRulesRefuseIsConvertedSetAsideOrKeptAndTheStoreOpens)
{
    // Converted means the row is in its table and not reported, SetAside that it is reported and
    // gone from its table, and Kept that it is in both places.
    enum Outcome { Converted, SetAside, Kept };
    // One bad value in one row. The table and id together must be unique, since they form the key
    // in the report. Where a row is set aside and stored is left empty, the check falls back to
    // the column being present in the saved row.
    struct Case {
        const char* name;
        const char* table;
        const char* id;
        const char* column;
        QString insert;
        Outcome outcome;
        QVariant read;   // the value read after the upgrade (converted or kept)
        QVariant stored; // the value set aside, as the row's JSON holds it
    };
    // The values are pasted into the SQL as they stand, so they bring their own quotes: "'abc'" is
    // text, "2.5" a number and "X'00ff'" bytes.
    const auto item = [](const char* id, const char* columns, const char* values) {
        return QStringLiteral("INSERT INTO menu_items (id, restaurant_id, name, created_at, %2) VALUES ('%1', 'r1', 'Dish', "
                              "'2026-01-01T10:00:00.000Z', %3);").arg(QLatin1String(id), QLatin1String(columns), QLatin1String(values));
    };
    // The calls to arg fill the lowest number still left, so the id, the order number and then the
    // last pair must stay in this sequence. Each order gets a number of its own.
    const auto order = [](const char* id, int number, const char* columns, const char* values) {
        return QStringLiteral("INSERT INTO orders (id, restaurant_id, order_number, created_at, updated_at, %3) VALUES ('%1', 'r1', %2, "
                              "'2026-01-01T11:00:00.000Z', '2026-01-01T11:00:00.000Z', %4);")
            .arg(QLatin1String(id)).arg(number).arg(QLatin1String(columns), QLatin1String(values));
    };
    // Some cases add such a line to their order. This is what turns the outcome from set aside to
    // kept, because removing the order would leave the line pointing at nothing.
    const auto line = [](const char* id, const char* orderId, const char* quantity) {
        return QStringLiteral("INSERT INTO order_items (id, order_id, restaurant_id, item_name, quantity, created_at) VALUES "
                              "('%1', '%2', 'r1', 'Tea', %3, '2026-01-01T11:00:00.000Z');")
            .arg(QLatin1String(id), QLatin1String(orderId), QLatin1String(quantity));
    };
    // Builds a quoted SQL text holding a JSON list of 201 charges, c0 to c200. Each entry is valid
    // by itself, so the length is the only thing wrong with it.
    QString longList = QStringLiteral("'[");
    for (int i = 0; i < 201; ++i)
        longList += QStringLiteral("%1{\"id\":\"c%2\",\"amount\":1}").arg(i ? QStringLiteral(",") : QString()).arg(i);
    // Closes both the JSON list and the SQL text opened above.
    longList += QStringLiteral("]'");
    // Some values need working out. 08:34:05 at +05:30 is 03:04:05 UTC. ' Served' loses its space
    // and capital. 1e999 is too large for a double, so SQLite stores infinity, which JSON cannot
    // hold and which is saved as "Infinity". The array order is also the insert order:
    // o_named_time has no usable time and takes 2026-01-01T11:00:00.000Z from o_named_inf, the
    // order stored just before it, so an order put between them could change that result.
    const Case cases[] = {
        {"a number written as text", "menu_items", "m_price", "base_price", item("m_price", "base_price", "'12.5'"), Converted, 12.5, {}},
        {"text in a number column", "menu_items", "m_abc", "base_price", item("m_abc", "base_price", "'abc'"), SetAside, {}, "abc"},
        {"text in a whole-number column", "menu_items", "m_many", "stock_count", item("m_many", "stock_count", "'many'"), SetAside, {}, "many"},
        {"a fraction in a whole-number column", "menu_items", "m_frac", "stock_count", item("m_frac", "stock_count", "2.5"), SetAside, {}, 2.5},
        {"bytes in a text column", "menu_items", "m_bytes", "description", item("m_bytes", "description", "X'00ff'"), SetAside, {}, "x'00ff'"},
        {"yes in a boolean", "menu_items", "m_yes", "is_available", item("m_yes", "is_available", "'yes'"), Converted, true, {}},
        {"no in a boolean", "menu_items", "m_no", "is_available", item("m_no", "is_available", "'No'"), Converted, false, {}},
        {"a word that is no boolean", "menu_items", "m_maybe", "is_available", item("m_maybe", "is_available", "'maybe'"), SetAside, {}, "maybe"},
        {"a number that is no boolean", "menu_categories", "c_two", "is_active",
         QStringLiteral("INSERT INTO menu_categories (id, restaurant_id, name, is_active, created_at) VALUES ('c_two', 'r1', 'Tea', 2, "
                        "'2026-01-01T10:00:00.000Z');"), SetAside, {}, 2},
        {"a map in a list column", "orders", "o_map", "charges", order("o_map", 10, "charges", "'{\"amount\":5}'"), SetAside, {}, "{\"amount\":5}"},
        {"no JSON in a list column", "orders", "o_tea", "charges", order("o_tea", 11, "charges", "'tea'"), SetAside, {}, "tea"},
        {"a list too long", "orders", "o_long", "charges", order("o_long", 12, "charges", longList.toUtf8().constData()), SetAside, {}, {}},
        {"a list in a map column", "audit_logs", "a_list", "metadata",
         QStringLiteral("INSERT INTO audit_logs (id, restaurant_id, action, metadata, created_at) VALUES ('a_list', 'r1', 'order.created', "
                        "'[1,2]', '2026-01-01T10:00:00.000Z');"), SetAside, {}, "[1,2]"},
        {"a timestamp in another ISO form", "orders", "o_offset", "created_at",
         QStringLiteral("INSERT INTO orders (id, restaurant_id, order_number, created_at, updated_at) VALUES ('o_offset', 'r1', 13, "
                        "'2026-01-02 08:34:05+05:30', '2026-01-02T03:04:05Z');"), Converted, QStringLiteral("2026-01-02T03:04:05.000Z"), {}},
        {"a bad timestamp", "orders", "o_when", "created_at",
         QStringLiteral("INSERT INTO orders (id, restaurant_id, order_number, created_at, updated_at) VALUES ('o_when', 'r1', 14, "
                        "'yesterday', '2026-01-02T03:04:05.000Z');"), SetAside, {}, "yesterday"},
        {"a date with a time", "kobu_staff_attendance", "att_time", "attendance_date",
         QStringLiteral("INSERT INTO kobu_staff_attendance (id, restaurant_id, staff_id, attendance_date, status) VALUES "
                        "('att_time', 'r1', 's1', '2026-01-05T10:00:00Z', 'present');"), Converted, QStringLiteral("2026-01-05"), {}},
        {"a bad date", "kobu_staff_attendance", "att_bad", "attendance_date",
         QStringLiteral("INSERT INTO kobu_staff_attendance (id, restaurant_id, staff_id, attendance_date, status) VALUES "
                        "('att_bad', 'r1', 's1', '5 Jan', 'present');"), SetAside, {}, "5 Jan"},
        {"a vocabulary word in another case", "orders", "o_case", "status", order("o_case", 15, "status", "' Served'"), Converted,
         QStringLiteral("served"), {}},
        {"a word outside its vocabulary", "orders", "o_lost", "status", order("o_lost", 16, "status", "'lost'"), SetAside, {}, "lost"},
        {"a role outside its vocabulary", "restaurant_members", "mem_chef", "role",
         QStringLiteral("INSERT INTO restaurant_members (id, restaurant_id, email, role) VALUES ('mem_chef', 'r1', 'chef@example.test', 'chef');"),
         SetAside, {}, "chef"},
        {"NULL where a value is needed", "restaurant_members", "mem_null", "email",
         QStringLiteral("INSERT INTO restaurant_members (id, restaurant_id, email, role) VALUES ('mem_null', 'r1', NULL, 'cook');"),
         SetAside, {}, {}},
        {"an infinite amount", "orders", "o_inf", "grand_total", order("o_inf", 17, "grand_total", "1e999"), SetAside, {}, "Infinity"},
        {"a quantity below one", "order_items", "li_neg", "quantity", line("li_neg", "o_ok", "-3"), SetAside, {}, -3},
        // Rows that other rows name stay, with the nearest safe value: for a
        // time, that of the row stored before it.
        {"text in a number column of an order with lines", "orders", "o_named", "grand_total",
         order("o_named", 18, "grand_total", "'abc'") + line("li_named", "o_named", "1"), Kept, 0.0, {}},
        {"an infinite amount of an order with lines", "orders", "o_named_inf", "grand_total",
         order("o_named_inf", 19, "grand_total", "1e999") + line("li_named_inf", "o_named_inf", "2"), Kept, 0.0, {}},
        {"a bad timestamp of an order with lines", "orders", "o_named_time", "created_at",
         QStringLiteral("INSERT INTO orders (id, restaurant_id, order_number, created_at, updated_at) VALUES ('o_named_time', 'r1', 20, "
                        "'soon', '2026-01-03T00:00:00.000Z');") + line("li_named_time", "o_named_time", "1"),
         Kept, QStringLiteral("2026-01-01T11:00:00.000Z"), {}},
        {"a restaurant's appearance outside its vocabulary", "restaurants", "r1", "app_appearance", {}, Kept, QStringLiteral("system"), {}},
    };
    // The rows that the cases lean on go first. The restaurant r1 carries the bad appearance
    // 'blue' and is a case itself, which is why that case has no insert of its own. Staff member
    // s1 is named by the attendance rows, and o_ok is a sound order for the line with quantity -3.
    QStringList rows{
        QStringLiteral("INSERT INTO restaurants (id, name, slug, app_appearance, created_at, updated_at) VALUES "
                       "('r1', 'Kitchen', 'kitchen', 'blue', '2026-01-01T10:00:00.000Z', '2026-01-01T10:00:00.000Z');"),
        QStringLiteral("INSERT INTO kobu_workforce_staff (id, restaurant_id, name) VALUES ('s1', 'r1', 'Ravi');"),
        order("o_ok", 1, "grand_total", "40"),
    };
    for (const Case& c : cases)
        rows.append(c.insert);
    // An earlier schema let the e-mail be missing.
    writeOldFile(rows, QStringLiteral("UPDATE sqlite_master SET sql = replace(sql, 'email TEXT NOT NULL', 'email TEXT') "
                                      "WHERE type = 'table' AND name = 'restaurant_members';"));

    // The constructor must get through the upgrade without throwing, however many rows it has to
    // set aside.
    backend = std::make_unique<EmbeddedBackend>(path);
    EXPECT_EQ(backend->schemaVersion(), latestSchemaVersion());
    registerRawSql(*backend);
    const QHash<QString, Row> reported = setAsideRows(*backend);
    // Counted from the table of cases, so the totals further down follow when a case is added. The
    // fixed numbers in the audit check do not and need changing by hand.
    int setAside = 0;
    int kept = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built the same way as the keys in setAsideRows.
        const QString key = QString::fromLatin1(c.table) + QLatin1Char('/') + QString::fromLatin1(c.id);
        const Rows now = await(backend->service().from(QString::fromLatin1(c.table)).select(QStringLiteral("*"))
                                   .eq(QStringLiteral("id"), QString::fromLatin1(c.id)).execute());
        switch (c.outcome) {
        case Converted:
            // A fatal check, since first() must not be called on an empty result.
            ASSERT_EQ(now.size(), 1);
            EXPECT_EQ(now.first().value(QString::fromLatin1(c.column)), c.read);
            EXPECT_FALSE(reported.contains(key));
            break;
        case SetAside: {
            ++setAside;
            EXPECT_TRUE(now.isEmpty());
            ASSERT_TRUE(reported.contains(key));
            const Row entry = reported.value(key);
            EXPECT_EQ(entry.value("kept"), QVariant(false));
            EXPECT_EQ(entry.value("restaurant_id"), QStringLiteral("r1"));
            // The reason has to name the column at fault: for m_abc it must contain base_price.
            EXPECT_TRUE(entry.value("reason").toString().contains(QLatin1String(c.column))) << entry.value("reason").toString().toStdString();
            const QVariantMap whole = entry.value("row").toMap();
            // Compared as text, because a number may change its type on the way through JSON. The
            // overlong list and the NULL e-mail give no value to compare.
            if (c.stored.isValid()) {
                EXPECT_EQ(whole.value(QString::fromLatin1(c.column)).toString(), c.stored.toString());
            }
            // A NULL has to appear in the saved row as well; leaving the column out would hide
            // what was wrong with mem_null.
            EXPECT_TRUE(whole.contains(QString::fromLatin1(c.column)));
            break;
        }
        case Kept: {
            ++kept;
            ASSERT_EQ(now.size(), 1);
            // The replacement depends on the column: 0 for an amount, the earlier row's time for
            // created_at and 'system' for the appearance.
            EXPECT_EQ(now.first().value(QString::fromLatin1(c.column)), c.read);
            ASSERT_TRUE(reported.contains(key));
            EXPECT_EQ(reported.value(key).value("kept"), QVariant(true));
            EXPECT_TRUE(reported.value(key).value("reason").toString().contains(QLatin1String("kept with"))) << reported.value(key).value("reason").toString().toStdString();
            break;
        }
        }
    }
    // 17 set aside and 4 kept make 21. A larger number would mean that a sound row, such as o_ok
    // or one of the added lines, was reported too.
    EXPECT_EQ(reported.size(), setAside + kept);
    // The kept orders keep their lines; nothing names a row that is gone.
    EXPECT_EQ(await(backend->service().from(QStringLiteral("order_items")).select(QStringLiteral("id")).execute()).size(), 3);
    // SQLite returns one row here for each reference whose target is missing.
    EXPECT_TRUE(rawSql(*backend, QStringLiteral("SELECT * FROM pragma_foreign_key_check"), {}, 1).isEmpty());

    // The restaurant's audit log says how many rows of which tables, once.
    const Rows audit = await(backend->service().from(QStringLiteral("audit_logs")).select(QStringLiteral("action, summary, metadata"))
                                 .eq(QStringLiteral("action"), QStringLiteral("database.rows_set_aside")).execute());
    // One entry covers the whole upgrade of this restaurant, not one for each row.
    ASSERT_EQ(audit.size(), 1);
    const QVariantMap counts = audit.first().value("metadata").toMap();
    // These are o_map, o_tea, o_long, o_when, o_lost and o_inf.
    EXPECT_EQ(counts.value("set_aside").toMap().value("orders"), QVariant(6));
    // These are m_abc, m_many, m_frac, m_bytes and m_maybe.
    EXPECT_EQ(counts.value("set_aside").toMap().value("menu_items"), QVariant(5));
    // These are the three orders that have lines: o_named, o_named_inf and o_named_time.
    EXPECT_EQ(counts.value("kept").toMap().value("orders"), QVariant(3));
    EXPECT_EQ(counts.value("kept").toMap().value("restaurants"), QVariant(1));
    EXPECT_TRUE(audit.first().value("summary").toString().contains(QLatin1String("kobu-backend rejects")));

    // The operator's tool lists them and exports each whole.
    const auto tool = [this](const QStringList& arguments) {
        // Runs the built program as a separate process and points it at this file through the
        // environment, while the test still has the store open. A run that takes longer than a
        // minute or ends with an exit code other than 0 counts as a failure.
        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KOBU_DATABASE"), path);
        run.setProcessEnvironment(environment);
        run.start(QStringLiteral(KOBU_BACKEND_TOOL), arguments);
        EXPECT_TRUE(run.waitForFinished(60000));
        EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
        return QString::fromUtf8(run.readAllStandardOutput());
    };
    const QString listed = tool({QStringLiteral("rejects")});
    // With the cases above the first line reads "17 row(s) set aside, 4 kept with a safe value."
    EXPECT_TRUE(listed.startsWith(QStringLiteral("%1 row(s) set aside, %2 kept with a safe value.").arg(setAside).arg(kept))) << listed.toStdString();
    EXPECT_TRUE(listed.contains(QStringLiteral("orders row "))) << listed.toStdString();
    EXPECT_TRUE(listed.contains(QStringLiteral("breaks the rule orders_grand_total_finite"))) << listed.toStdString();
    const QString exportFile = folder.filePath(QStringLiteral("rejects.json"));
    // With a path as second argument the tool writes the rows to that file. The printed text is
    // not needed here; the exit code is checked inside the helper.
    tool({QStringLiteral("rejects"), exportFile});
    QFile exported(exportFile);
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    // The export holds complete rows, so neither the group nor others may read it.
    EXPECT_EQ(exported.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    const QJsonArray entries = QJsonDocument::fromJson(exported.readAll()).array();
    EXPECT_EQ(entries.size(), reported.size());
    // The checks inside the loop run only for the matching entry. Without this flag the test would
    // pass even if the row were missing from the export.
    bool foundBytes = false;
    for (const QJsonValue& entry : entries) {
        const QJsonObject object = entry.toObject();
        if (object.value("table") == QStringLiteral("menu_items") && object.value("row").toObject().value("id") == QStringLiteral("m_bytes")) {
            foundBytes = true;
            EXPECT_EQ(object.value("outcome"), QStringLiteral("set aside"));
            EXPECT_EQ(object.value("row").toObject().value("description"), QStringLiteral("x'00ff'"));
            // A column that had nothing wrong with it, to show that the row is exported whole.
            EXPECT_EQ(object.value("row").toObject().value("name"), QStringLiteral("Dish"));
        }
    }
    EXPECT_TRUE(foundBytes);

    // Opened again, nothing more is set aside or told.
    backend.reset();
    // The old store is released first. Assigning straight over it would construct the new one
    // while the old connection was still open.
    backend = std::make_unique<EmbeddedBackend>(path);
    registerRawSql(*backend);
    // The same 21 records as before: the second opening neither repeats nor clears them.
    EXPECT_EQ(setAsideRows(*backend).size(), reported.size());
    EXPECT_EQ(await(backend->service().from(QStringLiteral("audit_logs")).select(QStringLiteral("id"))
                        .eq(QStringLiteral("action"), QStringLiteral("database.rows_set_aside")).execute()).size(), 1);
}

TEST_F(StrictMigrationTest, TheDatabaseFileIsReadableByItsOwnerOnly)
{
    backend = std::make_unique<EmbeddedBackend>(path);
    // The write gives SQLite a reason to have its -wal and -shm files beside the database, and
    // they last while the store is open. They hold pages and index data of the same database, so
    // the same mode is expected of them.
    await(backend->service().from(QStringLiteral("restaurants")).insert(Row{{"name", "Kitchen"}, {"slug", "kitchen"}}));
    for (const QString& file : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")}) {
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0) << file.toStdString();
        // The mask drops the file type bits that st_mode also carries. What is left must be read
        // and write for the owner and nothing else.
        EXPECT_EQ(info.st_mode & 0777, 0600u) << file.toStdString();
    }
    // A file an earlier version left readable to others is closed up too.
    backend.reset();
    // Closing the last connection normally removes the -wal and -shm files, so the result of chmod
    // is ignored: a missing file is no failure here.
    for (const QString& file : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")})
        ::chmod(QFile::encodeName(file).constData(), 0644);
    // Opening the store again has to bring the mode of an existing file from 0644 back to 0600,
    // not just set it on a new one.
    backend = std::make_unique<EmbeddedBackend>(path);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

} // namespace
} // namespace kobu::test
