// The real kobu-server program over a database file, with two terminals of
// it in this process.
#include "backend/client/realtime.h"
#include "backend/postgres/postgres_connection.h"
#include "backend/postgres/postgres_schema.h"
#include "backend/remote/remote_backend.h"
#include "tests/support/served_backend.h"
#include "tests/backend/remote/pos_order.h"
#include "tests/support/test_support.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>

namespace kobu::test {
namespace {

// Runs the server program as a child process and drives it through RemoteBackend clients living in
// the test process, so requests, answers and announced changes cross a real connection. The
// fixture owns the processes, the two terminals and the ids of the restaurant and its one menu
// item, which the order helpers read; a server must be up before a terminal is built on its
// address. The tests kill, restart or limit a program, or restart the database under it, then
// compare what the terminals were told with what the database holds.
class ServerProcessTest : public ::testing::Test {
public:
    void SetUp() override
    {
        setPreferences(&prefs);
        ASSERT_TRUE(folder.isValid());
    }
    void TearDown() override
    {
        // Terminals go before the programs they talk to, and the preferences are withdrawn last,
        // while the member they point at still exists.
        kitchen.reset();
        counter.reset();
        stopServer();
        if (secondServer) {
            secondServer->kill();
            secondServer->waitForFinished(5000);
        }
        setPreferences(nullptr);
    }

    // Starts kobu-server on the port (0: a free one) and gives its address.
    QString startServer(quint16 port)
    {
        // The database path is the same on every call, so a second start after stopServer() opens
        // the data the killed program left behind.
        server = std::make_unique<QProcess>();
        return startProgram(*server, folder.filePath(QStringLiteral("kobu.sqlite3")), port, QStringLiteral("data"));
    }
    // One more kobu-server program over the database, with its own data folder.
    QString startProgram(QProcess& program, const QString& database, quint16 port, const QString& dataFolder,
                         const QStringList& options = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Takes either a file path or the PostgreSQL database named by the test environment; the
        // program gets both through the same variable.
        environment.insert(QStringLiteral("KOBU_DATABASE"), database);
        environment.insert(QStringLiteral("XDG_DATA_HOME"), folder.filePath(dataFolder));
        // A value inherited from the shell that runs the tests must not reach the program; a test
        // that wants settings passes --settings itself.
        environment.remove(QStringLiteral("KOBU_SERVER_SETTINGS"));
        program.setProcessEnvironment(environment);
        // The owners of these tests sign up without an invitation.
        program.start(QStringLiteral(KOBU_SERVER_PROGRAM),
                      QStringList{QStringLiteral("--port"), QString::number(port), QStringLiteral("--open-sign-up")} + options);
        static const QRegularExpression served(QStringLiteral(" at (http://127\\.0\\.0\\.1:\\d+)"));
        QString url;
        QString printed;
        // Output is gathered over several reads, since the address may not be in the first one.
        // The wait also ends when the program exits, so a failed start is reported at once instead
        // of using up the whole timeout.
        waitUntil([&] {
            printed += QString::fromUtf8(program.readAllStandardOutput());
            const QRegularExpressionMatch match = served.match(printed);
            if (match.hasMatch())
                url = match.captured(1);
            return !url.isEmpty() || program.state() == QProcess::NotRunning;
        });
        output += printed;
        // EXPECT rather than ASSERT, because a GoogleTest ASSERT cannot be used in a function that
        // returns a value. Callers get an empty string on failure and must check for it.
        EXPECT_FALSE(url.isEmpty()) << printed.toStdString() << program.readAllStandardError().toStdString();
        return url;
    }
    // As a power cut would: no chance to finish anything.
    void stopServer()
    {
        if (!server)
            return;
        server->kill();
        // Waiting for the process to be gone matters to a caller that starts another program on
        // the same port and database file straight away.
        server->waitForFinished(5000);
        server.reset();
    }

    // Two programs on the PostgreSQL database, emptied first: the counter's
    // terminal on the first and the kitchen's on the second, the owner
    // signed in on both, tea on the menu.
    void startTwoServersOn(const QString& database, qint64 teaStock)
    {
        {
            // The inner scope destroys this connection object before either program starts on the
            // emptied database.
            PostgresConnection connection(database);
            emptyPostgresTables(connection);
        }
        server = std::make_unique<QProcess>();
        const QString firstUrl = startProgram(*server, database, 0, QStringLiteral("first"));
        secondServer = std::make_unique<QProcess>();
        const QString secondUrl = startProgram(*secondServer, database, 0, QStringLiteral("second"));
        // A failed ASSERT leaves only this helper, not the test that called it, so callers wrap
        // the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_FALSE(firstUrl.isEmpty());
        ASSERT_FALSE(secondUrl.isEmpty());
        counter = std::make_unique<RemoteBackend>(firstUrl, quickRemoteOptions());
        kitchen = std::make_unique<RemoteBackend>(secondUrl, quickRemoteOptions());
        await(counter->auth().signUp(QStringLiteral("owner@example.test"), QStringLiteral("secret1"),
                                     {{"restaurant_name", "Spice Route"}, {"restaurant_slug", "spice-route"}}));
        // Sign-up was given the restaurant's name and slug; single() then reads back the one
        // restaurant this owner can see, whose id the later inserts, filters and orders need.
        restaurant = await(counter->from(QStringLiteral("restaurants")).select(QStringLiteral("id")).single()).value("id").toString();
        tea = await(counter->from(QStringLiteral("menu_items"))
                        .insert({{"restaurant_id", restaurant}, {"name", "Tea"}, {"base_price", 20.0}, {"stock_count", teaStock}}))
                  .value(0).value("id").toString();
        // The account was made through the first program, so signing in through the second works
        // only because both use one database.
        await(kitchen->auth().signInWithPassword(QStringLiteral("owner@example.test"), QStringLiteral("secret1")));
    }

    // Places an order for tea through the counter's terminal and returns its id, taken from the
    // first row of the answer. An answer without a row gives an empty string, while a refused call
    // throws BackendError.
    QString placeOrder(const QString& note)
    {
        return await(counter->rpc(QStringLiteral("create_pos_order_with_stock"), posOrderParams(restaurant, tea, note)))
            .toList().value(0).toMap().value(QStringLiteral("id")).toString();
    }

    MemoryPreferences prefs;
    // Declared before the processes, so it is destroyed after them: their data folders, and the
    // SQLite file where one is used, lie inside it.
    QTemporaryDir folder;
    std::unique_ptr<QProcess> server;
    std::unique_ptr<QProcess> secondServer;
    QString output;
    std::unique_ptr<RemoteBackend> counter;
    std::unique_ptr<RemoteBackend> kitchen;
    QString restaurant;
    QString tea;
};

TEST_F(ServerProcessTest, TwoTerminalsShareOneServerAndOutliveItsRestart)
{
    const QString url = startServer(0);
    ASSERT_FALSE(url.isEmpty());
    // The free port the first start picked is kept, because both terminals hold on to this address
    // and can only come back if the restarted program listens there again.
    const quint16 port = quint16(QUrl(url).port());

    // The owner signs up at the counter and signs in in the kitchen too.
    counter = std::make_unique<RemoteBackend>(url, quickRemoteOptions());
    kitchen = std::make_unique<RemoteBackend>(url, quickRemoteOptions());
    await(counter->auth().signUp(QStringLiteral("owner@example.test"), QStringLiteral("secret1"),
                                 {{"restaurant_name", "Spice Route"}, {"restaurant_slug", "spice-route"}}));
    restaurant = await(counter->from(QStringLiteral("restaurants")).select(QStringLiteral("id")).single()).value("id").toString();
    tea = await(counter->from(QStringLiteral("menu_items"))
                    .insert({{"restaurant_id", restaurant}, {"name", "Tea"}, {"base_price", 20.0}, {"stock_count", 40}}))
              .value(0).value("id").toString();
    await(kitchen->auth().signInWithPassword(QStringLiteral("owner@example.test"), QStringLiteral("secret1")));

    QStringList heard;
    int gaps = 0;
    kitchen->channel(QStringLiteral("kitchen-orders"))
        ->onChange(QStringLiteral("INSERT"), QStringLiteral("orders"), QStringLiteral("restaurant_id=eq.") + restaurant,
                   [&](const ChangeEvent& change) { heard << change.newRow.value("customer_note").toString(); })
        .onGap([&] { ++gaps; })
        .subscribe();
    // An order placed before the subscription stands might not be heard, so the first one waits
    // for this.
    await(kitchen->settle());

    const QString first = placeOrder(QStringLiteral("Table 1"));
    ASSERT_FALSE(first.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return heard == QStringList{"Table 1"}; }));

    // The spies are made once both terminals are connected, so they count only the outage that
    // follows and not the first connection.
    QSignalSpy kitchenDown(kitchen.get(), &RemoteBackend::unreachable);
    QSignalSpy kitchenUp(kitchen.get(), &RemoteBackend::reachable);
    stopServer();
    ASSERT_TRUE(waitUntil([&] { return kitchenDown.count() == 1; }));
    EXPECT_EQ(kitchenDown.first().first().toString(), QStringLiteral("Cannot reach the Kobu server at %1. Retrying...").arg(url));
    // A call made while the server is down fails at once for the caller and must not be sent
    // later; the count of stored orders after the restart checks that.
    EXPECT_THROW(placeOrder(QStringLiteral("Never")), BackendError);

    ASSERT_EQ(startServer(port), url);
    // One gap is expected along with the reconnection: changes made during the outage could have
    // been missed, and the subscriber has to be told so.
    ASSERT_TRUE(waitUntil([&] { return kitchenUp.count() == 1 && gaps == 1; }));
    // The counter reconnects on its own schedule, and the next order goes through it, so the
    // kitchen being back is not enough.
    ASSERT_TRUE(waitUntil([&] { return counter->isReachable(); }));
    // The acknowledged order is there; the refused one is not.
    const Rows orders = await(kitchen->from(QStringLiteral("orders")).select(QStringLiteral("id, customer_note")).execute());
    ASSERT_EQ(orders.size(), 1);
    EXPECT_EQ(orders.first().value("id").toString(), first);
    // Sessions outlive the restart, and events flow again.
    placeOrder(QStringLiteral("Table 2"));
    ASSERT_TRUE(waitUntil([&] { return heard.size() == 2; }));
    EXPECT_EQ(heard, (QStringList{"Table 1", "Table 2"}));
    // Neither count has moved since the restart, so the kitchen came back once and stayed
    // connected.
    EXPECT_EQ(gaps, 1);
    EXPECT_EQ(kitchenDown.count(), 1);
}

// The caps on connections come from the settings file or the command line;
// a value that is no count stops the program at start.
TEST_F(ServerProcessTest, ConnectionCapsComeFromTheSettings)
{
    // One value is a number below the lowest count allowed, the other no number at all; both must
    // end in exit code 2 and the same message.
    for (const QString& wrong : {QStringLiteral("0"), QStringLiteral("many")}) {
        QProcess refused;
        refused.start(QStringLiteral(KOBU_SERVER_PROGRAM), {QStringLiteral("--port"), QStringLiteral("0"),
                                                           QStringLiteral("--connections-per-address"), wrong});
        ASSERT_TRUE(refused.waitForFinished(20000));
        EXPECT_EQ(refused.exitCode(), 2) << wrong.toStdString();
        EXPECT_TRUE(refused.readAllStandardError().contains("is not a count of 1 or more")) << wrong.toStdString();
    }

    QFile ini(folder.filePath(QStringLiteral("kobu-server.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("connections-per-address=2\n");
    // Closing writes out the buffered text, which must be on disk before the program reads the
    // file.
    ini.close();
    server = std::make_unique<QProcess>();
    const QString url = startProgram(*server, folder.filePath(QStringLiteral("kobu.sqlite3")), 0, QStringLiteral("data"),
                                     {QStringLiteral("--settings"), ini.fileName()});
    ASSERT_FALSE(url.isEmpty());
    QList<QByteArray> answers;
    QList<bool> closed;
    std::vector<std::unique_ptr<QTcpSocket>> sockets; // after what its signals write to
    for (int i = 0; i < 3; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        // The callbacks capture this index and not a reference to the element, because appending
        // to the lists in later rounds may move their elements.
        const qsizetype at = answers.size();
        answers << QByteArray();
        closed << false;
        // The socket is looked up in the vector, where it is put only further down. That is in
        // time, since readyRead arrives from the event loop, which first runs in the waitUntil
        // below.
        QObject::connect(socket.get(), &QTcpSocket::readyRead, [&answers, &sockets, at] { answers[at] += sockets[size_t(at)]->readAll(); });
        QObject::connect(socket.get(), &QTcpSocket::disconnected, [&closed, at] { closed[at] = true; });
        socket->connectToHost(QHostAddress::LocalHost, quint16(QUrl(url).port()));
        // The connection is still being made here; QTcpSocket buffers the request and sends it
        // once connected.
        socket->write("GET /v1/auth/user HTTP/1.1\r\nHost: kobu\r\n\r\n");
        sockets.push_back(std::move(socket));
        // Each connection is answered or closed before the next one opens, so with a cap of 2 it
        // is surely the third that goes over it. The earlier sockets stay open in the vector and
        // keep counting.
        ASSERT_TRUE(waitUntil([&] { return !answers[at].isEmpty() || closed[at]; }));
    }
    // Only the start of the status line is checked. The request carries no session, and an answer
    // of whatever status shows that the connection was let in.
    EXPECT_TRUE(answers[0].startsWith("HTTP/1.1 ")) << answers[0].toStdString();
    EXPECT_TRUE(answers[1].startsWith("HTTP/1.1 ")) << answers[1].toStdString();
    EXPECT_FALSE(closed[0] || closed[1]);
    // The third from the same address is closed unanswered.
    EXPECT_TRUE(closed[2]);
    EXPECT_TRUE(answers[2].isEmpty());
}

// What one terminal was told about its orders. placeMany() writes here through a pointer, so an
// object must outlive the task that fills it.
struct Placements {
    QStringList ids;
    QList<qint64> numbers;
    int refused = 0;
};

// The ids are taken by value because a coroutine's reference parameters could dangle once it has
// suspended; the client and the tally are pointers the caller keeps alive. Orders go one at a
// time, each sent after the previous answer, so a terminal has at most one in flight.
QCoro::Task<> placeMany(RemoteBackend* client, QString restaurant, QString item, int count, Placements* placed,
                        std::function<void(int)> afterEach)
{
    for (int i = 0; i < count; ++i) {
        try {
            const QVariant answer = co_await client->rpc(QStringLiteral("create_pos_order_with_stock"),
                                                         posOrderParams(restaurant, item, QStringLiteral("P%1").arg(i)));
            const QVariantMap order = answer.toList().value(0).toMap();
            placed->ids << order.value(QStringLiteral("id")).toString();
            placed->numbers << order.value(QStringLiteral("order_number")).toLongLong();
        } catch (const BackendError&) {
            // A refusal does not end the loop, so ids and refusals together add up to count. A
            // lost connection counts as a refusal too, even if the order had been stored.
            ++placed->refused;
        }
        if (afterEach)
            afterEach(i);
    }
}

// Two programs on one PostgreSQL database; one dies as in a power cut while
// both take orders.
TEST_F(ServerProcessTest, AServerKilledDuringAThousandPlacementsLosesNoAcknowledgedOrderAndRepeatsNoNumber)
{
    const QString database = qEnvironmentVariable("KOBU_TEST_POSTGRES");
    if (database.isEmpty())
        GTEST_SKIP() << "needs a PostgreSQL database (KOBU_TEST_POSTGRES)";
    // The stock of 5000 is far above the 1000 orders attempted, so running out of tea cannot be
    // the cause of a refusal.
    ASSERT_NO_FATAL_FAILURE(startTwoServersOn(database, 5000));

    Placements onFirst;
    Placements onSecond;
    // The first program is killed while its terminal waits for an answer.
    bool killed = false;
    const auto killFirst = [&](int placedOnSecond) {
        // The index starts at 0, so this is reached after the second terminal's 201st attempt,
        // with 299 still to come on the surviving program.
        if (placedOnSecond == 200 && !killed) {
            killed = true;
            server->kill();
        }
    };
    // A QCoro task starts running when it is called, so both loops are under way before the first
    // await, and the event loop that await runs drives them together. The order of the two awaits
    // does not matter, but both must finish before the tallies are read.
    QCoro::Task<> first = placeMany(counter.get(), restaurant, tea, 500, &onFirst, {});
    QCoro::Task<> second = placeMany(kitchen.get(), restaurant, tea, 500, &onSecond, killFirst);
    await(std::move(second));
    await(std::move(first));
    ASSERT_TRUE(killed);
    EXPECT_EQ(onSecond.refused, 0);
    EXPECT_GT(onFirst.refused, 0);

    // Read through the kitchen, because the counter's program is dead.
    const Rows stored = await(kitchen->from(QStringLiteral("orders")).select(QStringLiteral("id, order_number")).execute());
    QSet<QString> storedIds;
    // A list and not a set, so that a repeated number stays visible in the comparison below.
    QList<qint64> storedNumbers;
    for (const Row& row : stored) {
        storedIds.insert(row.value(QStringLiteral("id")).toString());
        storedNumbers << row.value(QStringLiteral("order_number")).toLongLong();
    }
    // Every acknowledged order is stored; at most the one in flight when the
    // program died was stored without its answer reaching the terminal.
    const QStringList acknowledged = onFirst.ids + onSecond.ids;
    for (const QString& id : acknowledged)
        EXPECT_TRUE(storedIds.contains(id)) << id.toStdString();
    // With 700 acknowledged orders, for example, 700 or 701 stored ones pass.
    EXPECT_GE(stored.size(), acknowledged.size());
    EXPECT_LE(stored.size(), acknowledged.size() + 1);
    // Numbers run from 1 without a repeat or a hole.
    std::sort(storedNumbers.begin(), storedNumbers.end());
    QList<qint64> expected;
    // The tables were emptied first, so numbering starts at 1. For three orders the sorted numbers
    // must be 1, 2, 3; a repeat such as 1, 2, 2 or a hole such as 1, 2, 4 differs.
    for (qsizetype n = 1; n <= stored.size(); ++n)
        expected << n;
    EXPECT_EQ(storedNumbers, expected);
    const Row item = await(kitchen->from(QStringLiteral("menu_items")).select(QStringLiteral("stock_count")).eq(QStringLiteral("id"), tea).single());
    // Each stored order takes one tea, so 701 orders leave 4299. An order stored without its stock
    // change, or the reverse, would break the sum.
    EXPECT_EQ(item.value(QStringLiteral("stock_count")).toLongLong(), 5000 - stored.size());
}

// On PostgreSQL the program keeps its disk reserve within the database's
// size limit from its settings: rows wait for room, orders go on.
TEST_F(ServerProcessTest, OnPostgresTheDatabaseLimitFromTheSettingsKeepsTheReserve)
{
    const QString database = qEnvironmentVariable("KOBU_TEST_POSTGRES");
    if (database.isEmpty())
        GTEST_SKIP() << "needs a PostgreSQL database (KOBU_TEST_POSTGRES)";
    ASSERT_NO_FATAL_FAILURE(startTwoServersOn(database, 100));
    constexpr qint64 megabyte = 1024 * 1024;
    StoreStatement size = PostgresConnection(database).run(QStringLiteral("SELECT pg_database_size(current_database())"));
    ASSERT_TRUE(size.next());
    // What the limit leaves is below the reserve of 4 MB, above its last part.
    QFile ini(folder.filePath(QStringLiteral("limited.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // The division rounds down, so the limit leaves more than 1 and at most 2 MB: a database of
    // 9.5 MB gets a limit of 9 + 2 = 11 and has 1.5 MB left.
    ini.write(QStringLiteral("disk-reserve=4\ndatabase-limit=%1\n").arg(size.value(0).toLongLong() / megabyte + 2).toUtf8());
    ini.close();
    // Only the counter's program is replaced by one with these settings; the kitchen's keeps
    // running as it was started.
    counter.reset();
    stopServer();
    server = std::make_unique<QProcess>();
    const QString url = startProgram(*server, database, 0, QStringLiteral("limited"), {QStringLiteral("--settings"), ini.fileName()});
    ASSERT_FALSE(url.isEmpty());
    counter = std::make_unique<RemoteBackend>(url, quickRemoteOptions());
    // Signs in instead of up, since the owner is already in the database the new program opens.
    await(counter->auth().signInWithPassword(QStringLiteral("owner@example.test"), QStringLiteral("secret1")));

    try {
        await(counter->from(QStringLiteral("menu_items")).insert({{"restaurant_id", restaurant}, {"name", "Chai"}, {"base_price", 10.0}}));
        ADD_FAILURE() << "a menu item was saved within the reserve";
    } catch (const BackendError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("The database is nearly at the size limit the server sets, so this change cannot be "
                                                  "saved; orders still work. Ask whoever runs the server to raise the limit."));
    }
    // Sent under the same limit that just refused the menu item, so it shows that orders may still
    // use the reserve.
    EXPECT_FALSE(placeOrder(QStringLiteral("Table 9")).isEmpty());
}

// Two programs on one PostgreSQL database, which restarts again and again.
// Each time the kitchen's program reads the next order announced on a
// connection the database ended; the order still reaches the kitchen.
TEST_F(ServerProcessTest, AfterEachDatabaseRestartTheNextOrderThroughTheOtherServerReachesTheKitchen)
{
    const QString database = qEnvironmentVariable("KOBU_TEST_POSTGRES");
    // Names a program that is run without arguments and must exit with 0 once the database has
    // restarted.
    const QString restart = qEnvironmentVariable("KOBU_TEST_POSTGRES_RESTART");
    if (database.isEmpty() || restart.isEmpty())
        GTEST_SKIP() << "needs a PostgreSQL cluster it may restart (scripts/with-postgres)";
    ASSERT_NO_FATAL_FAILURE(startTwoServersOn(database, 500));
    QStringList heard;
    kitchen->channel(QStringLiteral("kitchen-orders"))
        ->onChange(QStringLiteral("INSERT"), QStringLiteral("orders"), QStringLiteral("restaurant_id=eq.") + restaurant,
                   [&](const ChangeEvent& change) { heard << change.newRow.value("customer_note").toString(); })
        .subscribe();
    await(kitchen->settle());
    QSignalSpy kitchenUp(kitchen.get(), &RemoteBackend::reachable);

    int reached = 0;
    for (int round = 1; round <= 4; ++round) {
        SCOPED_TRACE(round);
        // The spy keeps counting over all rounds, so each round compares with the count from
        // before its own restart. More than one reconnection in a round is accepted.
        const qsizetype upBefore = kitchenUp.count();
        QProcess restarting;
        restarting.start(restart, {});
        ASSERT_TRUE(restarting.waitForFinished(60000));
        ASSERT_EQ(restarting.exitCode(), 0) << restarting.readAllStandardError().toStdString();
        // The kitchen's program heard the database go and listens again.
        ASSERT_TRUE(waitUntil([&] { return kitchenUp.count() > upBefore; }, 30000));
        const QString note = QStringLiteral("Round %1").arg(round);
        // The counter's program may not have its database back yet, so refused orders are tried
        // again for up to 30 seconds.
        ASSERT_TRUE(waitUntil([&] {
            try {
                placeOrder(note);
                return true;
            } catch (const BackendError&) {
                return false;
            }
        }, 30000));
        // The note is unique to the round, so an earlier order cannot satisfy this. Looking for it
        // anywhere in the list also allows for a retry that stored the note twice. A missed round
        // is only left out of the count, so the remaining rounds still run.
        if (waitUntil([&] { return heard.contains(note); }, 20000))
            ++reached;
    }
    EXPECT_EQ(reached, 4);
}

} // namespace
} // namespace kobu::test
