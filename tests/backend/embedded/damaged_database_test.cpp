/*
 * Checks how the embedded store opens a database file that is damaged, half made, or shared with
 * another program. The fixture builds such files on disk, through the store itself, raw bytes or
 * plain SQLite, and the tests then construct an EmbeddedBackend on the same path and look at what
 * it throws or holds. That path is the state everything shares, so a store has to be closed before
 * its file is altered, and cases in a loop first clear what the last one left. Two tests also run
 * the real command line tool as a second process.
 */
#include "backend/embedded/embedded_backend.h"
#include "backend/embedded/schema_migrations.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <functional>
#include <memory>

namespace kobu::test {
namespace {

// Whatever is wrong with the file, the store refuses it with one clear error
// and leaves it as it was: never a crash, never a silent empty store.
class DamagedDatabaseTest : public StoreFileFixture {
public:
    // A database the store made and used, closed again.
    void writeGoodDatabase()
    {
        // The store is local, so it closes on return and callers can rewrite the file. The orders
        // carry 300 notes of 200 characters, 60,000 in all, so the file spans many pages and half
        // of it still cuts through real data.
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
    // SQLite finds a log by the database's name, so a -wal left from one case could be read into
    // the next case's file.
    void removeFiles()
    {
        for (const QString& file : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")})
            QFile::remove(file);
    }
    // Opens at the newest schema, holding nothing yet, and takes a write.
    void expectOpensAsNew()
    {
        // A refusal becomes a recorded failure here rather than an exception that ends the test,
        // so a loop over cases carries on with the next one.
        try {
            EmbeddedBackend store(path);
            EXPECT_EQ(store.schemaVersion(), latestSchemaVersion());
            EXPECT_TRUE(await(store.service().from(QStringLiteral("restaurants")).select(QStringLiteral("id")).execute()).isEmpty());
            await(store.service().from(QStringLiteral("restaurants")).insert(Row{{"name", "Kitchen"}, {"slug", "kitchen"}}));
        } catch (const BackendError& error) {
            ADD_FAILURE() << "the store did not open: " << error.message().toStdString();
        }
    }
    // Goes straight to SQLite, past the store's own checks and migrations, and creates the file if
    // it is absent. For a file in WAL mode, closing the last connection folds the log into the
    // main file, which is the part bytes() reads.
    void runSql(const char* sql)
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        char* failure = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &failure), SQLITE_OK) << (failure ? failure : "");
        sqlite3_free(failure);
        sqlite3_close(db);
    }
};

TEST_F(DamagedDatabaseTest, EachKindOfDamageIsRefusedWithItsReason)
{
    struct Case {
        const char* name;
        std::function<void(DamagedDatabaseTest&)> damage;
        // A fragment looked for in the message, ignoring case. The fragments tell cases apart:
        // "not a database" does not occur within "not a Kobu database".
        const char* reason;
    };
    const Case cases[] = {
        {"truncated", [](DamagedDatabaseTest& t) { t.writeGoodDatabase(); t.replaceWith(t.bytes().left(t.bytes().size() / 2)); },
         "damaged"},
        {"zeroed", [](DamagedDatabaseTest& t) { t.writeGoodDatabase(); t.replaceWith(QByteArray(t.bytes().size(), '\0')); },
         "not a database"},
        {"random bytes", [](DamagedDatabaseTest& t) {
             // Left uninitialized because the loop overwrites all 65,536 bytes, each with a value
             // from 0 to 255.
             QByteArray noise(64 * 1024, Qt::Uninitialized);
             for (char& byte : noise)
                 byte = char(QRandomGenerator::global()->bounded(256));
             t.replaceWith(noise);
         }, "not a database"},
        {"not a database file", [](DamagedDatabaseTest& t) { t.replaceWith("Shopping list\nrice 5 kg\ndal 2 kg\n"); }, "not a database"},
        {"tables dropped", [](DamagedDatabaseTest& t) {
             t.writeGoodDatabase();
             // With foreign keys on, dropping a table first deletes its rows and checks what
             // refers to them. The setting lasts only for this connection.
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
        // Taken after the damage, so the later comparison is with the damaged file, not the good
        // one it came from.
        const QByteArray before = bytes();
        try {
            EmbeddedBackend store(path);
            ADD_FAILURE() << "the store opened";
        } catch (const BackendError& error) {
            // The code is the same for every kind of damage; only the message tells them apart.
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
        // The block closes the store before its file is removed. On Linux an open store would go
        // on using the removed file, and Windows would normally refuse the removal.
        EmbeddedBackend store(path);
        EXPECT_EQ(await(store.service().from(QStringLiteral("orders")).select(QStringLiteral("id")).execute()).size(), 300);
    }
    QFile::remove(path);
    EmbeddedBackend fresh(path);
    EXPECT_TRUE(await(fresh.service().from(QStringLiteral("orders")).select(QStringLiteral("id")).execute()).isEmpty());
}

// A first start cut short (a power cut, a kill) leaves a file with nothing
// in it yet: every later start sets it up as a new database.
TEST_F(DamagedDatabaseTest, AFirstStartCutShortLeavesAFileThatOpensAsANewDatabase)
{
    struct Case {
        const char* name;
        std::function<void(DamagedDatabaseTest&)> leave;
    };
    // Three successive stages: no bytes at all, a database header without tables, and the
    // migrations table without a row in it.
    const Case cases[] = {
        {"empty file", [](DamagedDatabaseTest& t) { t.replaceWith({}); }},
        {"header only", [](DamagedDatabaseTest& t) { t.runSql("PRAGMA journal_mode = WAL;"); }},
        {"no schema version yet", [](DamagedDatabaseTest& t) {
             t.runSql("CREATE TABLE schema_migrations (version BIGINT NOT NULL PRIMARY KEY, applied_at TIMESTAMPTZ NOT NULL);");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        removeFiles();
        c.leave(*this);
        expectOpensAsNew();
    }
}

TEST_F(DamagedDatabaseTest, AMigrateKilledAtAnyPointOfTheFirstStartLeavesAFileThatOpens)
{
    // Gives a condition to poll, not an answer. A missing log has size 0, so walHolds(0) turns
    // true only once the log exists and has content.
    const auto walHolds = [this](qint64 bytes) {
        return [this, bytes] { return QFileInfo(path + QStringLiteral("-wal")).size() > bytes; };
    };
    struct Point {
        const char* name;
        std::function<bool()> reached;
    };
    QElapsedTimer sinceStart;
    // The timer is captured by reference because these conditions are built before it starts; each
    // run restarts it and they read the current run's time.
    const auto after = [&sinceStart](int ms) { return [&sinceStart, ms] { return sinceStart.elapsed() >= ms; }; };
    const Point points[] = {
        {"file made", [this] { return QFileInfo::exists(path); }},
        {"log made", [this] { return QFileInfo::exists(path + QStringLiteral("-wal")); }},
        {"log written", walHolds(0)},
        {"64 KB logged", walHolds(64 * 1024)},
        {"256 KB logged", walHolds(256 * 1024)},
        {"after 5 ms", after(5)},
        {"after 50 ms", after(50)},
        {"after 100 ms", after(100)},
        {"after 150 ms", after(150)},
        {"after 200 ms", after(200)},
        {"after 250 ms", after(250)},
    };
    int cutShort = 0;
    for (const Point& point : points) {
        SCOPED_TRACE(point.name);
        removeFiles();
        QProcess migrate;
        // setProcessEnvironment replaces the whole environment, so the system's variables are
        // copied first and the database path added to them.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KOBU_DATABASE"), path);
        migrate.setProcessEnvironment(environment);
        migrate.start(QStringLiteral(KOBU_BACKEND_TOOL), {QStringLiteral("migrate")});
        ASSERT_TRUE(migrate.waitForStarted());
        sinceStart.start();
        // Watched as closely as the machine allows, then killed as a power cut would.
        while (migrate.state() == QProcess::Running && !point.reached())
            migrate.waitForFinished(0);
        // The tool may finish before its point is reached. That run is not counted as cut short,
        // but its file still has to open.
        if (migrate.state() == QProcess::Running) {
            ++cutShort;
            migrate.kill();
        }
        // A kill only asks for the end; waiting for it keeps the dying process from still holding
        // the file when the store opens it.
        migrate.waitForFinished(10000);
        expectOpensAsNew();
    }
    // One run really cut short is enough, since how far the tool gets by each point depends on the
    // machine.
    EXPECT_GT(cutShort, 0) << "every migrate finished before it could be cut short";
}

// The counter's program keeps its database open while another program
// (kobu-backend's backup, a second tool) opens and closes the same file.
class SharedDatabaseFileTest : public DamagedDatabaseTest {
public:
    static void addRestaurant(EmbeddedBackend& store, const QString& name)
    {
        await(store.service().from(QStringLiteral("restaurants")).insert(Row {{"name", name}, {"slug", name.toLower()}}));
    }
    // What the files on disk hold at this moment, as after a power cut.
    int restaurantsOnDisk()
    {
        // Counting in a copy keeps this extra connection away from the live files. The old copy
        // goes first because QFile::copy does not overwrite.
        const QString copy = QDir(snapshot.path()).filePath(QStringLiteral("copy.sqlite3"));
        QFile::remove(copy);
        QFile::remove(copy + QStringLiteral("-wal"));
        QFile::remove(copy + QStringLiteral("-shm"));
        EXPECT_TRUE(QFile::copy(path, copy));
        if (QFile::exists(path + QStringLiteral("-wal"))) {
            // The log goes along because recent commits may exist only there. The -shm file is not
            // needed: SQLite rebuilds it from the log.
            EXPECT_TRUE(QFile::copy(path + QStringLiteral("-wal"), copy + QStringLiteral("-wal")));
        }
        sqlite3* db = nullptr;
        // Stays -1 when the copy cannot be opened or queried, which keeps a failure apart from an
        // empty table.
        int count = -1;
        if (sqlite3_open(QFile::encodeName(copy).constData(), &db) == SQLITE_OK) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT count(*) FROM restaurants", -1, &statement, nullptr) == SQLITE_OK
                && sqlite3_step(statement) == SQLITE_ROW)
                count = sqlite3_column_int(statement, 0);
            // Has to come before the close, which SQLite refuses while a statement is still open.
            // Finalizing null does nothing.
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        return count;
    }

    QTemporaryDir snapshot;
};

TEST_F(SharedDatabaseFileTest, AnotherProgramClosingTheFileLeavesTheRunningProgramsLogInPlace)
{
    // Stays open to the end of the test; it is the running program whose log must survive.
    EmbeddedBackend store(path);
    addRestaurant(store, QStringLiteral("Kitchen"));
    // Something in this program reads the files and closes them again, as a
    // file dialog does when it looks into the folder; on Linux that drops
    // every record lock the process held on them.
    for (const QString& file : {path, path + QStringLiteral("-shm"), path + QStringLiteral("-wal")}) {
        QFile peek(file);
        ASSERT_TRUE(peek.open(QIODevice::ReadOnly)) << file.toStdString();
        // The read itself is harmless; it is the close at the end of each turn that drops the
        // locks.
        peek.read(64);
    }

    QProcess other;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KOBU_DATABASE"), path);
    other.setProcessEnvironment(environment);
    other.start(QStringLiteral(KOBU_BACKEND_TOOL), {QStringLiteral("migrate")});
    ASSERT_TRUE(other.waitForFinished(60000));
    ASSERT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();

    // The other program saw this one still connected: it neither folded nor
    // removed the log, so what is written next reaches the disk.
    EXPECT_TRUE(QFile::exists(path + QStringLiteral("-wal")));
    addRestaurant(store, QStringLiteral("Bakery"));
    // Kitchen and Bakery make 2. Had the log been removed, the open store on Linux would have
    // written Bakery to a file no longer in the folder, and the copy would lack it.
    EXPECT_EQ(restaurantsOnDisk(), 2);
}

} // namespace
} // namespace kobu::test
