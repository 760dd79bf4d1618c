// The real kobu-server program over a database file, with two terminals of
// it in this process.
#include "backend/client/realtime.h"
#include "backend/remote/remote_backend.h"
#include "tests/support/served_backend.h"
#include "tests/backend/remote/pos_order.h"
#include "tests/support/test_support.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace kobu::test {
namespace {

class ServerProcessTest : public ::testing::Test {
public:
    void SetUp() override
    {
        setPreferences(&prefs);
        ASSERT_TRUE(folder.isValid());
    }
    void TearDown() override
    {
        kitchen.reset();
        counter.reset();
        stopServer();
        setPreferences(nullptr);
    }

    // Starts kobu-server on the port (0: a free one) and gives its address.
    QString startServer(quint16 port)
    {
        server = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KOBU_DATABASE"), folder.filePath(QStringLiteral("kobu.sqlite3")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), folder.filePath(QStringLiteral("data")));
        environment.remove(QStringLiteral("KOBU_SERVER_SETTINGS"));
        server->setProcessEnvironment(environment);
        server->start(QStringLiteral(KOBU_SERVER_PROGRAM), {QStringLiteral("--port"), QString::number(port)});
        static const QRegularExpression served(QStringLiteral(" at (http://127\\.0\\.0\\.1:\\d+)"));
        QString url;
        waitUntil([&] {
            output += QString::fromUtf8(server->readAllStandardOutput());
            const QRegularExpressionMatch match = served.match(output);
            if (match.hasMatch())
                url = match.captured(1);
            return !url.isEmpty() || server->state() == QProcess::NotRunning;
        });
        EXPECT_FALSE(url.isEmpty()) << output.toStdString() << server->readAllStandardError().toStdString();
        return url;
    }
    // As a power cut would: no chance to finish anything.
    void stopServer()
    {
        if (!server)
            return;
        server->kill();
        server->waitForFinished(5000);
        server.reset();
    }

    QString placeOrder(const QString& note)
    {
        return await(counter->rpc(QStringLiteral("create_pos_order_with_stock"), posOrderParams(restaurant, tea, note)))
            .toList().value(0).toMap().value(QStringLiteral("id")).toString();
    }

    MemoryPreferences prefs;
    QTemporaryDir folder;
    std::unique_ptr<QProcess> server;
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
    await(kitchen->settle());

    const QString first = placeOrder(QStringLiteral("Table 1"));
    ASSERT_FALSE(first.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return heard == QStringList{"Table 1"}; }));

    QSignalSpy kitchenDown(kitchen.get(), &RemoteBackend::unreachable);
    QSignalSpy kitchenUp(kitchen.get(), &RemoteBackend::reachable);
    stopServer();
    ASSERT_TRUE(waitUntil([&] { return kitchenDown.count() == 1; }));
    EXPECT_EQ(kitchenDown.first().first().toString(), QStringLiteral("Cannot reach the Kobu server at %1. Retrying...").arg(url));
    EXPECT_THROW(placeOrder(QStringLiteral("Never")), BackendError);

    ASSERT_EQ(startServer(port), url);
    ASSERT_TRUE(waitUntil([&] { return kitchenUp.count() == 1 && gaps == 1; }));
    ASSERT_TRUE(waitUntil([&] { return counter->isReachable(); }));
    // The acknowledged order is there; the refused one is not.
    const Rows orders = await(kitchen->from(QStringLiteral("orders")).select(QStringLiteral("id, customer_note")).execute());
    ASSERT_EQ(orders.size(), 1);
    EXPECT_EQ(orders.first().value("id").toString(), first);
    // Sessions outlive the restart, and events flow again.
    placeOrder(QStringLiteral("Table 2"));
    ASSERT_TRUE(waitUntil([&] { return heard.size() == 2; }));
    EXPECT_EQ(heard, (QStringList{"Table 1", "Table 2"}));
    EXPECT_EQ(gaps, 1);
    EXPECT_EQ(kitchenDown.count(), 1);
}

} // namespace
} // namespace kobu::test
