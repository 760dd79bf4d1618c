// The change-event socket's limits: too many connections, subscriptions or
// waiting messages from one client end there, a connection must present a
// live session and keep answering the server's pings, and the server keeps
// serving.
#include "backend/remote/remote_auth.h"
#include "backend/remote/wire_format.h"
#include "backend/server/event_hub.h"
#include "backend/server/kobu_server.h"
#include "tests/backend/remote/attack_payloads.h"
#include "tests/backend/remote/raw_connection.h"
#include "tests/support/backend_fixture.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QNetworkRequest>
#include <QTimer>
#include <QWebSocket>

#include <memory>
#include <vector>

namespace kobu::test {
namespace {

class EventLimitsTest : public BackendFixture {
protected:
    void SetUp() override
    {
        BackendFixture::SetUp();
        setPreferences(&prefs);
        restaurant = createRestaurant(QStringLiteral("Lotus Kitchen"));
        ServerSettings settings;
        settings.maximumEventConnections = 2;
        serve(settings);
    }
    void TearDown() override
    {
        raws.clear();
        sockets.clear();
        terminal.reset();
        processEvents();
        server.reset();
        BackendFixture::TearDown();
        setPreferences(nullptr);
    }
    void serve(ServerSettings settings)
    {
        sockets.clear();
        // One server at a time: each hears the store's commits.
        server.reset();
        server = std::make_unique<KobuServer>(store());
        settings.port = 0;
        ASSERT_EQ(server->listen(settings), QString());
    }
    // A new member's session.
    QString newSession() { return issueSession(store(), createMember(restaurant, QStringLiteral("waiter"))).accessToken; }
    // An event connection presenting the session in its upgrade request
    // (none: it presents none).
    QWebSocket& open(const QString& token)
    {
        auto socket = std::make_unique<QWebSocket>();
        QString url = server->url() + QStringLiteral("/v1/events?client=limits");
        QNetworkRequest request(QUrl(url.replace(QStringLiteral("http://"), QStringLiteral("ws://"))));
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
        socket->open(request);
        sockets.push_back(std::move(socket));
        return *sockets.back();
    }
    QWebSocket& open() { return open(newSession()); }
    RawConnection& rawFrom(int device)
    {
        raws.push_back(std::make_unique<RawConnection>(device, server->port()));
        return *raws.back();
    }
    static bool isClosed(const QWebSocket& socket) { return socket.state() == QAbstractSocket::UnconnectedState; }
    static QByteArray subscribe(int key)
    {
        return wire::toJson(QVariantMap{{QStringLiteral("type"), QStringLiteral("subscribe")},
                                        {QStringLiteral("id"), key},
                                        {QStringLiteral("sub"), qint64(key)},
                                        {QStringLiteral("bindings"), QVariantList{QVariantMap{{QStringLiteral("event"), QStringLiteral("*")},
                                                                                              {QStringLiteral("table"), QStringLiteral("orders")}}}}});
    }

    static QString sessionMessage(const QString& token)
    {
        return QString::fromUtf8(wire::toJson(QVariantMap{{QStringLiteral("type"), QStringLiteral("session")}, {QStringLiteral("token"), token}}));
    }

    MemoryPreferences prefs;
    QString restaurant;
    std::unique_ptr<KobuServer> server;
    std::unique_ptr<RemoteBackend> terminal;
    std::vector<std::unique_ptr<QWebSocket>> sockets;
    std::vector<std::unique_ptr<RawConnection>> raws;
};

TEST_F(EventLimitsTest, AConnectionBeyondTheLimitIsClosedAndAFreedPlaceIsTakenAgain)
{
    QWebSocket& first = open();
    QWebSocket& second = open();
    ASSERT_TRUE(waitUntil([&] { return server->eventConnectionCount() == 2; }));
    QWebSocket& third = open();
    ASSERT_TRUE(waitUntil([&] { return third.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(third.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    EXPECT_EQ(server->eventConnectionCount(), 2);
    EXPECT_EQ(first.state(), QAbstractSocket::ConnectedState);

    second.close();
    ASSERT_TRUE(waitUntil([&] { return server->eventConnectionCount() == 1; }));
    QWebSocket& fourth = open();
    ASSERT_TRUE(waitUntil([&] { return server->eventConnectionCount() == 2; }));
    // The server takes it before its answer to the upgrade reaches the client.
    EXPECT_TRUE(waitUntil([&] { return fourth.state() == QAbstractSocket::ConnectedState; })) << fourth.state();
    EXPECT_EQ(server->eventConnectionCount(), 2);
}

TEST_F(EventLimitsTest, SubscriptionsBeyondTheLimitAreRefusedOneByOne)
{
    QWebSocket& socket = open();
    QList<QVariantMap> acks;
    QObject::connect(&socket, &QWebSocket::textMessageReceived,
                     [&acks](const QString& text) { acks << wire::objectFromJson(text.toUtf8()); });
    ASSERT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    // Until the server knows its session a connection may send one message:
    // its session is known once a first message is answered.
    socket.sendTextMessage(firstPing());
    ASSERT_TRUE(waitUntil([&] { return acks.size() == 1; }));
    acks.clear();
    const int limit = EventHub::maximumSubscriptions;
    for (int key = 1; key <= limit + 1; ++key)
        socket.sendTextMessage(QString::fromUtf8(subscribe(key)));
    // Renewing one already held is not a new one.
    socket.sendTextMessage(QString::fromUtf8(subscribe(1)));
    ASSERT_TRUE(waitUntil([&] { return acks.size() == limit + 2; }));
    for (int i = 0; i < limit; ++i)
        EXPECT_TRUE(acks.at(i).value(QStringLiteral("ok")).toBool()) << i;
    EXPECT_FALSE(acks.at(limit).value(QStringLiteral("ok")).toBool());
    EXPECT_EQ(acks.at(limit).value(QStringLiteral("message")).toString(),
              QStringLiteral("Too many subscriptions on one connection (at most 64)."));
    EXPECT_TRUE(acks.at(limit + 1).value(QStringLiteral("ok")).toBool());
    EXPECT_EQ(socket.state(), QAbstractSocket::ConnectedState);
}

// A flood of made-up sessions: the first ends the connection's session,
// and one more message without a session closes it.
TEST_F(EventLimitsTest, AFloodOfMessagesClosesOnlyThatConnection)
{
    QWebSocket& flooding = open();
    QWebSocket& quiet = open();
    ASSERT_TRUE(waitUntil([&] { return server->eventConnectionCount() == 2; }));
    const QString lookup = sessionMessage(QStringLiteral("not-a-session"));
    for (int i = 0; i < EventHub::maximumPendingMessages * 8; ++i)
        flooding.sendTextMessage(lookup);
    ASSERT_TRUE(waitUntil([&] { return flooding.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(flooding.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    EXPECT_EQ(quiet.state(), QAbstractSocket::ConnectedState);
}

// However it comes, a connection is heard only once it presented a live
// session, and is closed when it did not within its deadline; until then
// it may send one small message, its session, and is closed at once for
// more.
TEST_F(EventLimitsTest, AConnectionWithoutALiveSessionIsHeardNotAndClosedAtItsDeadline)
{
    ServerSettings settings;
    settings.events.sessionMs = 2000;
    serve(settings);
    struct Case {
        const char* what;
        QString upgradeToken;
        QStringList firstMessages;
        bool kept;
        QWebSocketProtocol::CloseCode code = QWebSocketProtocol::CloseCodePolicyViolated;
    };
    const QString live = newSession();
    const QString madeUp = sessionMessage(QStringLiteral("not-a-session"));
    const QList<Case> cases{
        {"silent", {}, {}, false},
        {"a subscription first", {}, {QString::fromUtf8(subscribe(1))}, false},
        {"a made-up session in the upgrade", QStringLiteral("not-a-session"), {}, false},
        {"a made-up session first", {}, {madeUp}, false},
        {"two messages first", {}, {madeUp, madeUp}, false},
        {"a large message first", {}, {sessionMessage(QString(3000, QLatin1Char('t')))}, false, QWebSocketProtocol::CloseCodeTooMuchData},
        {"a live session in the upgrade", newSession(), {}, true},
        {"a live session first", {}, {sessionMessage(live)}, true},
    };
    std::vector<QList<QVariantMap>> acks(cases.size());
    std::vector<QWebSocket*> opened;
    for (qsizetype i = 0; i < cases.size(); ++i) {
        QWebSocket& socket = open(cases.at(i).upgradeToken);
        opened.push_back(&socket);
        QObject::connect(&socket, &QWebSocket::textMessageReceived,
                         [&acks, i](const QString& text) { acks[i] << wire::objectFromJson(text.toUtf8()); });
        QObject::connect(&socket, &QWebSocket::connected, [&socket, messages = cases.at(i).firstMessages] {
            for (const QString& message : messages)
                socket.sendTextMessage(message);
        });
    }
    ASSERT_TRUE(waitUntil([&] {
        for (qsizetype i = 0; i < cases.size(); ++i) {
            if (!cases.at(i).kept && !isClosed(*opened.at(i)))
                return false;
        }
        return true;
    }, 20000));
    for (qsizetype i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases.at(i).what);
        if (!cases.at(i).kept) {
            EXPECT_EQ(opened.at(i)->closeCode(), cases.at(i).code);
        }
        EXPECT_EQ(isClosed(*opened.at(i)), !cases.at(i).kept);
    }
    // Before it closed, the subscription was refused; of two messages, the
    // first was answered and the second closed the connection.
    ASSERT_EQ(acks.at(1).size(), 1);
    EXPECT_EQ(acks.at(1).first().value(QStringLiteral("message")).toString(), QStringLiteral("Not signed in."));
    EXPECT_LE(acks.at(4).size(), 1);
    EXPECT_EQ(opened.at(4)->closeReason(), QStringLiteral("Until its session is known a connection may send only that session, once."));
    EXPECT_EQ(server->eventConnectionCount(), 2);
    // A kept one is heard, once its session is known.
    ASSERT_TRUE(waitUntil([&] { return acks.back().size() == 1; }));
    opened.back()->sendTextMessage(QString::fromUtf8(subscribe(2)));
    ASSERT_TRUE(waitUntil([&] { return acks.back().size() == 2; }));
    EXPECT_TRUE(acks.back().last().value(QStringLiteral("ok")).toBool());
}

// The server pings every event connection: one that answers nothing is cut
// off after the silence limit, one that answers (as Qt's sockets and the
// terminals do by themselves) stays.
TEST_F(EventLimitsTest, AConnectionThatStaysSilentIsCutOffAndOneAnsweringPingsStays)
{
    ServerSettings settings;
    settings.events.pingIntervalMs = 100;
    settings.events.silenceMs = 1500;
    serve(settings);
    terminal = std::make_unique<RemoteBackend>(server->url(), quickRemoteOptions());
    terminal->remoteAuth().useSession(issueSession(store(), createMember(restaurant, QStringLiteral("manager"))));
    await(terminal->settle());
    QStringList heard;
    terminal->channel(QStringLiteral("menu"))
        ->onChange(QStringLiteral("INSERT"), QStringLiteral("menu_items"), QStringLiteral("restaurant_id=eq.") + restaurant,
                   [&heard](const ChangeEvent& change) { heard << change.newRow.value("name").toString(); })
        .subscribe();
    await(terminal->settle());
    // A device that upgrades with a live session and then reads nothing.
    RawConnection& silent = rawFrom(2);
    silent.reading = false;
    silent.send(eventUpgrade(newSession().toLatin1()));
    ASSERT_TRUE(waitUntil([&] { return server->eventConnectionCount() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return silent.closed; }, 20000));
    EXPECT_EQ(server->eventConnectionCount(), 1);
    // The terminal was pinged all that while and is still there.
    EXPECT_TRUE(terminal->isReachable());
    await(terminal->from(QStringLiteral("menu_items")).insert({{"restaurant_id", restaurant}, {"name", "Tea"}, {"base_price", 20.0}}));
    ASSERT_TRUE(waitUntil([&] { return heard == QStringList{"Tea"}; }));
}

// A session holds two event connections at the most; a newer one closes
// its oldest, and nobody else's.
TEST_F(EventLimitsTest, ASessionsNewestEventConnectionsCloseItsOldest)
{
    ServerSettings settings;
    settings.maximumEventConnections = 8;
    serve(settings);
    const QString shared = newSession();
    QWebSocket& other = open();
    QWebSocket& oldest = open(shared);
    ASSERT_TRUE(waitUntil([&] { return server->eventConnectionCount() == 2; }));
    processEvents(10);
    QWebSocket& older = open(shared);
    ASSERT_TRUE(waitUntil([&] { return server->eventConnectionCount() == 3; }));
    processEvents(10);
    QWebSocket& newest = open(shared);
    ASSERT_TRUE(waitUntil([&] { return isClosed(oldest); }));
    EXPECT_EQ(oldest.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    processEvents(10);
    for (QWebSocket* kept : {&other, &older, &newest})
        EXPECT_EQ(kept->state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(server->eventConnectionCount(), 3);
}

// What waits to be sent on an event connection is bounded, plain and over
// TLS (the bytes already encrypted count too), and only taking it proves a
// client reads.
class EventBacklogTest : public EventLimitsTest, public ::testing::WithParamInterface<bool> {
protected:
    void serveWith(EventDeadlines deadlines)
    {
        ServerSettings settings;
        settings.maximumEventConnections = 8;
        settings.events = deadlines;
        if (GetParam()) {
            settings.certificateFile = QDir(QStringLiteral(KOBU_TEST_SOURCE_DIR "/fixtures")).filePath(QStringLiteral("server-cert.pem"));
            settings.keyFile = QDir(QStringLiteral(KOBU_TEST_SOURCE_DIR "/fixtures")).filePath(QStringLiteral("server-key.pem"));
        }
        serve(settings);
        manager = createMember(restaurant, QStringLiteral("manager"));
        // A terminal that reads its events as they come.
        RemoteOptions options = quickRemoteOptions();
        if (GetParam())
            options.certificateFile = settings.certificateFile;
        terminal = std::make_unique<RemoteBackend>(server->url(), options);
        terminal->remoteAuth().useSession(issueSession(store(), manager));
        terminal->channel(QStringLiteral("menu"))
            ->onChange(QStringLiteral("INSERT"), QStringLiteral("menu_items"), QStringLiteral("restaurant_id=eq.") + restaurant,
                       [this](const ChangeEvent&) { ++heard; })
            .subscribe();
        await(terminal->settle());
    }
    // A device with a live session of its own, listening to the menu and
    // reading nothing that comes.
    RawConnection& neverReading()
    {
        raws.push_back(std::make_unique<RawConnection>(QHostAddress(QStringLiteral("127.0.0.2")), server->port(), 4096, GetParam()));
        RawConnection& raw = *raws.back();
        raw.reading = false;
        raw.send(eventUpgrade(issueSession(store(), manager).accessToken.toLatin1()));
        // As a WebSocket client does, it speaks once the upgrade is answered.
        EXPECT_TRUE(waitUntil([&raw] { return raw.upgraded(); }));
        raw.send(textFrame(menuSubscription(restaurant)));
        processEvents(10);
        return raw;
    }
    // count new dishes of the menu in one write: change events of about a
    // kilobyte each.
    void addDishes(int count) { await(terminal->from(QStringLiteral("menu_items")).insert(dishes(restaurant, count, made))); }

    QString manager;
    int heard = 0;
    int made = 0;
};

TEST_P(EventBacklogTest, AConnectionThatTakesNothingIsCutOffPastItsBound)
{
    serveWith({});
    RawConnection& silent = neverReading();
    ASSERT_TRUE(waitUntil([&] { return server->eventConnectionCount() == 2; }));
    processEvents(10);
    // Each write far below the bound; a reader takes them as they come.
    for (int write = 0; write < 8; ++write)
        addDishes(100);
    EXPECT_TRUE(waitUntil([&] { return server->eventConnectionCount() == 1; }, 20000)) << "it was kept, growing";
    // It learns of it once it reads.
    silent.startReading();
    EXPECT_TRUE(waitUntil([&] { return silent.closed; }));
    EXPECT_TRUE(waitUntil([&] { return heard == made; })) << heard << " of " << made;
    EXPECT_TRUE(terminal->isReachable());
}

TEST_P(EventBacklogTest, ItsOwnPongsKeepNoConnectionThatTakesNothing)
{
    serveWith({5000, 100, 1500});
    RawConnection& silent = neverReading();
    ASSERT_TRUE(waitUntil([&] { return server->eventConnectionCount() == 2; }));
    processEvents(10);
    // More than the systems of both ends keep, well within the bound.
    addDishes(200);
    QTimer pongs;
    QObject::connect(&pongs, &QTimer::timeout, [&silent] { silent.send(textFrame({}, char(0x8A))); });
    pongs.start(100);
    EXPECT_TRUE(waitUntil([&] { return silent.closed; }, 20000)) << "its pongs kept it";
    EXPECT_TRUE(waitUntil([&] { return heard == made; })) << heard << " of " << made;
    EXPECT_TRUE(terminal->isReachable());
}

INSTANTIATE_TEST_SUITE_P(PlainAndTls, EventBacklogTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Tls" : "Plain"; });

} // namespace
} // namespace kobu::test
