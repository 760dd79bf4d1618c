#include "backend/embedded/embedded_backend.h"
#include "tests/support/test_support.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <functional>
#include <memory>

namespace kobu::test {
namespace {

// Whatever is wrong with the file, the store refuses it with one clear error
// and leaves it as it was: never a crash, never a silent empty store.
class DamagedDatabaseTest : public ::testing::Test {
public:
    void SetUp() override
    {
        setPreferences(&prefs);
        ASSERT_TRUE(folder.isValid());
        path = folder.filePath(QStringLiteral("kobu.sqlite3"));
    }
    void TearDown() override { setPreferences(nullptr); }

    // A database the store made and used, closed again.
    void writeGoodDatabase()
    {
        EmbeddedBackend store(path);
        const QString restaurant = await(store.service().from(QStringLiteral("restaurants")).insert(Row{{"name", "Kitchen"}, {"slug", "kitchen"}}))
                                       .value(0).value("id").toString();
        Rows orders;
        for (int i = 1; i <= 300; ++i)
            orders.append({{"restaurant_id", restaurant}, {"order_number", i}, {"customer_note", QString(200, QLatin1Char('x'))}});
        await(store.service().from(QStringLiteral("orders")).insert(orders));
    }
    QByteArray bytes() const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void replaceWith(const QByteArray& content)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
    void runSql(const char* sql)
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        char* failure = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &failure), SQLITE_OK) << (failure ? failure : "");
        sqlite3_free(failure);
        sqlite3_close(db);
    }

    MemoryPreferences prefs;
    QTemporaryDir folder;
    QString path;
};

TEST_F(DamagedDatabaseTest, EachKindOfDamageIsRefusedWithItsReason)
{
    struct Case {
        const char* name;
        std::function<void(DamagedDatabaseTest&)> damage;
        const char* reason;
    };
    const Case cases[] = {
        {"truncated", [](DamagedDatabaseTest& t) { t.writeGoodDatabase(); t.replaceWith(t.bytes().left(t.bytes().size() / 2)); },
         "damaged"},
        {"zeroed", [](DamagedDatabaseTest& t) { t.writeGoodDatabase(); t.replaceWith(QByteArray(t.bytes().size(), '\0')); },
         "not a database"},
        {"random bytes", [](DamagedDatabaseTest& t) {
             QByteArray noise(64 * 1024, Qt::Uninitialized);
             for (char& byte : noise)
                 byte = char(QRandomGenerator::global()->bounded(256));
             t.replaceWith(noise);
         }, "not a database"},
        {"not a database file", [](DamagedDatabaseTest& t) { t.replaceWith("Shopping list\nrice 5 kg\ndal 2 kg\n"); }, "not a database"},
        {"empty file", [](DamagedDatabaseTest& t) { t.replaceWith({}); }, "empty"},
        {"tables dropped", [](DamagedDatabaseTest& t) {
             t.writeGoodDatabase();
             t.runSql("PRAGMA foreign_keys = OFF; DROP TABLE order_items; DROP TABLE orders;");
         }, "orders"},
        {"made by a newer version", [](DamagedDatabaseTest& t) {
             t.writeGoodDatabase();
             t.runSql("INSERT INTO schema_migrations VALUES (999, '2030-01-01T00:00:00.000Z');");
         }, "newer"},
        {"another program's database", [](DamagedDatabaseTest& t) { t.runSql("CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT);"); },
         "not a Kobu database"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path);
        QFile::remove(path + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
        c.damage(*this);
        const QByteArray before = bytes();
        try {
            EmbeddedBackend store(path);
            ADD_FAILURE() << "the store opened";
        } catch (const BackendError& error) {
            EXPECT_EQ(error.code(), QString::fromLatin1(errorcode::unusableDatabase));
            EXPECT_TRUE(error.message().contains(QLatin1String(c.reason), Qt::CaseInsensitive)) << error.message().toStdString();
        }
        EXPECT_EQ(bytes(), before) << "the file was changed";
    }
}

TEST_F(DamagedDatabaseTest, AGoodDatabaseAndANewOneOpen)
{
    writeGoodDatabase();
    {
        EmbeddedBackend store(path);
        EXPECT_EQ(await(store.service().from(QStringLiteral("orders")).select(QStringLiteral("id")).execute()).size(), 300);
    }
    QFile::remove(path);
    EmbeddedBackend fresh(path);
    EXPECT_TRUE(await(fresh.service().from(QStringLiteral("orders")).select(QStringLiteral("id")).execute()).isEmpty());
}

} // namespace
} // namespace kobu::test
