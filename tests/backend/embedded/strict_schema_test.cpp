#include "backend/embedded/store.h"
#include "tests/support/backend_fixture.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <sys/stat.h>

#include <memory>

namespace kobu::test {
namespace {

// Runs SQL on the store's own connection, past every check of the client.
void registerRawSql(EmbeddedBackend& backend)
{
    backend.registerProcedure(QStringLiteral("test_raw_sql"), [](StoreTransaction& transaction, const QVariantMap& params) {
        StoreStatement statement = transaction.sql(params.value("sql").toString(), params.value("binds").toList());
        QVariantList rows;
        while (statement.next()) {
            QVariantList row;
            for (int column = 0; column < params.value("columns").toInt(); ++column)
                row.append(statement.value(column));
            rows.append(QVariant(row));
        }
        return QVariant(rows);
    });
}

QVariantList rawSql(EmbeddedBackend& backend, const QString& sql, const QVariantList& binds = {}, int columns = 0)
{
    return await(backend.service().rpc(QStringLiteral("test_raw_sql"), {{"sql", sql}, {"binds", binds}, {"columns", columns}})).toList();
}

class StrictSchemaTest : public BackendFixture {
public:
    void SetUp() override
    {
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
    const QVariantList loose = rawSql(store(), QStringLiteral("SELECT name FROM pragma_table_list WHERE schema = 'main' AND type = 'table' "
                                                             "AND strict = 0 AND name NOT LIKE 'sqlite_%' AND name <> 'schema_migrations'"),
                                      {}, 1);
    EXPECT_TRUE(loose.isEmpty()) << QVariant(loose).toStringList().join(QLatin1Char(' ')).toStdString();
}

// Not even a writer that bypasses the client's checks can store these.
TEST_F(StrictSchemaTest, WronglyTypedValuesCannotBeStoredAtAll)
{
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
    for (const Case& c : cases) {
        EXPECT_THROW(rawSql(store(), QString::fromLatin1(c.sql), {c.value}), BackendError) << c.sql << " " << c.value.toString().toStdString();
    }
    // Values of the right kind in the stored form still go in.
    EXPECT_NO_THROW(rawSql(store(), QStringLiteral("UPDATE orders SET completed_at = ?, charges = ?"),
                           {QStringLiteral("2026-01-15T06:30:00.000Z"), QStringLiteral("[{\"id\":\"x\",\"amount\":5}]")}));
}

TEST_F(StrictSchemaTest, ClientWritesAreCheckedAgainstTheDeclaredTypesFirst)
{
    actAs(admin);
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
        try {
            await(backend().from(QString::fromLatin1(c.table)).eq(QStringLiteral("id"), c.id).update({{QString::fromLatin1(c.column), c.value}}));
            ADD_FAILURE() << c.column << " took " << c.value.toString().toStdString();
        } catch (const BackendError& error) {
            EXPECT_TRUE(error.message().contains(QLatin1String(c.column))) << error.message().toStdString();
        }
    }
    const Row stored = await(service(QStringLiteral("orders")).select(QStringLiteral("status, charges, charges_total")).single());
    EXPECT_EQ(stored.value("status"), QStringLiteral("pending"));
    EXPECT_EQ(stored.value("charges"), QVariantList());
    EXPECT_EQ(stored.value("charges_total"), 0.0);
}

// A file written before the tables were strict: its rows come over typed.
class StrictMigrationTest : public ::testing::Test {
public:
    void SetUp() override
    {
        setPreferences(&prefs);
        ASSERT_TRUE(folder.isValid());
        path = folder.filePath(QStringLiteral("kobu.sqlite3"));
    }
    void TearDown() override
    {
        backend.reset();
        setPreferences(nullptr);
    }

    // The file as the store left it at schema version 3, plus rows.
    void writeOldFile(const QStringList& rows)
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        QStringList script{QStringLiteral("CREATE TABLE schema_migrations (version BIGINT NOT NULL PRIMARY KEY, applied_at TIMESTAMPTZ NOT NULL);")};
        const QDir migrations(QStringLiteral(KOBU_TEST_SOURCE_DIR "/../../../backend/embedded/migrations"));
        for (const char* file : {"0001_tables.sql", "0002_internal_tables.sql", "0003_store_settings.sql"}) {
            QFile source(migrations.filePath(QString::fromLatin1(file)));
            ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << file;
            script.append(QString::fromUtf8(source.readAll()));
        }
        script.append(QStringLiteral("INSERT INTO schema_migrations VALUES (1, '2026-01-01T00:00:00.000Z'), (2, '2026-01-01T00:00:00.000Z'), "
                                     "(3, '2026-01-01T00:00:00.000Z');"));
        script += rows;
        char* failure = nullptr;
        const int status = sqlite3_exec(db, script.join(QLatin1Char('\n')).toUtf8().constData(), nullptr, nullptr, &failure);
        EXPECT_EQ(status, SQLITE_OK) << (failure ? failure : "");
        sqlite3_free(failure);
        sqlite3_close(db);
    }

    MemoryPreferences prefs;
    QTemporaryDir folder;
    QString path;
    std::unique_ptr<EmbeddedBackend> backend;
};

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

TEST_F(StrictMigrationTest, AnOldFileIsConvertedWithItsRowsKept)
{
    writeOldFile(oldRows);
    backend = std::make_unique<EmbeddedBackend>(path);
    EXPECT_GE(backend->schemaVersion(), 4);
    registerRawSql(*backend);
    EXPECT_TRUE(rawSql(*backend, QStringLiteral("SELECT name FROM pragma_table_list WHERE type = 'table' AND strict = 0 "
                                                "AND name NOT LIKE 'sqlite_%' AND name <> 'schema_migrations'"),
                       {}, 1)
                    .isEmpty());

    const Row dish = await(backend->service().from(QStringLiteral("menu_items")).select(QStringLiteral("base_price, stock_count, is_available")).single());
    EXPECT_EQ(dish.value("base_price"), QVariant(12.5));
    EXPECT_EQ(dish.value("stock_count"), QVariant(qint64(7)));
    EXPECT_EQ(dish.value("is_available"), QVariant(true));

    // Insertion order (the reads without an order) survives the move.
    const Rows orders = await(backend->service().from(QStringLiteral("orders"))
                                  .select(QStringLiteral("id, order_number, payment_completed, order_completed, charges, created_at"))
                                  .execute());
    ASSERT_EQ(orders.size(), 2);
    EXPECT_EQ(orders.at(0).value("id"), QStringLiteral("o2"));
    EXPECT_EQ(orders.at(0).value("created_at"), QStringLiteral("2026-01-02T03:04:05.000Z"));
    EXPECT_EQ(orders.at(0).value("order_completed"), QVariant(false));
    EXPECT_EQ(orders.at(0).value("charges").toList().value(0).toMap().value("amount"), QVariant(5));
    EXPECT_EQ(orders.at(1).value("order_number"), QVariant(qint64(1)));
    EXPECT_EQ(orders.at(1).value("payment_completed"), QVariant(true));

    // The converted store keeps working: keys, cascades, new rows.
    await(backend->service().from(QStringLiteral("order_items")).insert(Row{{"restaurant_id", "r1"}, {"order_id", "o1"}, {"item_name", "Dosa"}}));
    EXPECT_THROW(await(backend->service().from(QStringLiteral("order_items")).insert(Row{{"restaurant_id", "r1"}, {"order_id", "nope"}})),
                 BackendError);
    await(backend->service().from(QStringLiteral("orders")).eq(QStringLiteral("id"), QStringLiteral("o1")).remove());
    EXPECT_TRUE(await(backend->service().from(QStringLiteral("order_items")).execute()).isEmpty());
}

TEST_F(StrictMigrationTest, ARowThatCannotBeConvertedLeavesTheFileAsItWas)
{
    writeOldFile(oldRows + QStringList{QStringLiteral("INSERT INTO menu_items (id, restaurant_id, name, base_price, created_at) VALUES "
                                                      "('m2', 'r1', 'Idli', 'abc', '2026-01-01T10:00:00.000Z');")});
    try {
        backend = std::make_unique<EmbeddedBackend>(path);
        ADD_FAILURE() << "the store opened";
    } catch (const BackendError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("base_price"))) << error.message().toStdString();
    }
    // Read with SQLite alone: the old tables and their rows, at version 3.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    const auto first = [db](const char* sql) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
        const QString value = sqlite3_step(statement) == SQLITE_ROW
            ? QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)))
            : QString();
        sqlite3_finalize(statement);
        return value;
    };
    EXPECT_EQ(first("SELECT max(version) FROM schema_migrations"), QStringLiteral("3"));
    EXPECT_EQ(first("SELECT group_concat(name || ':' || base_price, ' ') FROM menu_items"), QStringLiteral("Dosa:12.5 Idli:abc"));
    EXPECT_EQ(first("SELECT count(*) FROM orders"), QStringLiteral("2"));
    EXPECT_EQ(first("SELECT count(*) FROM pragma_table_list WHERE strict = 1 OR name LIKE 'kobu_old_%'"), QStringLiteral("1"));
    sqlite3_close(db);
}

TEST_F(StrictMigrationTest, TheDatabaseFileIsReadableByItsOwnerOnly)
{
    backend = std::make_unique<EmbeddedBackend>(path);
    await(backend->service().from(QStringLiteral("restaurants")).insert(Row{{"name", "Kitchen"}, {"slug", "kitchen"}}));
    for (const QString& file : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")}) {
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0) << file.toStdString();
        EXPECT_EQ(info.st_mode & 0777, 0600u) << file.toStdString();
    }
    // A file an earlier version left readable to others is closed up too.
    backend.reset();
    for (const QString& file : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")})
        ::chmod(QFile::encodeName(file).constData(), 0644);
    backend = std::make_unique<EmbeddedBackend>(path);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

} // namespace
} // namespace kobu::test
