// The change-event socket's limits: too many connections, subscriptions or
// waiting messages from one client end there, and the server keeps serving.
#include "backend/remote/wire_format.h"
#include "backend/server/event_hub.h"
#include "backend/server/kobu_server.h"
#include "tests/support/backend_fixture.h"
#include "tests/support/test_support.h"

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
        server = std::make_unique<KobuServer>(store());
        ServerSettings settings;
        settings.port = 0;
        settings.maximumEventConnections = 2;
        ASSERT_EQ(server->listen(settings), QString());
    }
    void TearDown() override
    {
        sockets.clear();
        server.reset();
        BackendFixture::TearDown();
    }
    QWebSocket& open()
    {
        auto socket = std::make_unique<QWebSocket>();
        QString url = server->url() + QStringLiteral("/v1/events?client=limits");
        socket->open(QUrl(url.replace(QStringLiteral("http://"), QStringLiteral("ws://"))));
        sockets.push_back(std::move(socket));
        return *sockets.back();
    }
    static QByteArray subscribe(int key)
    {
        return wire::toJson(QVariantMap{{QStringLiteral("type"), QStringLiteral("subscribe")},
                                        {QStringLiteral("id"), key},
                                        {QStringLiteral("sub"), qint64(key)},
                                        {QStringLiteral("bindings"), QVariantList{QVariantMap{{QStringLiteral("event"), QStringLiteral("*")},
                                                                                              {QStringLiteral("table"), QStringLiteral("orders")}}}}});
    }

    std::unique_ptr<KobuServer> server;
    std::vector<std::unique_ptr<QWebSocket>> sockets;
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
    EXPECT_EQ(fourth.state(), QAbstractSocket::ConnectedState);
}

TEST_F(EventLimitsTest, SubscriptionsBeyondTheLimitAreRefusedOneByOne)
{
    QWebSocket& socket = open();
    QList<QVariantMap> acks;
    QObject::connect(&socket, &QWebSocket::textMessageReceived,
                     [&acks](const QString& text) { acks << wire::objectFromJson(text.toUtf8()); });
    ASSERT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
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

TEST_F(EventLimitsTest, AFloodOfMessagesClosesOnlyThatConnection)
{
    QWebSocket& flooding = open();
    QWebSocket& quiet = open();
    ASSERT_TRUE(waitUntil([&] { return server->eventConnectionCount() == 2; }));
    // Each waits for the store, so those sent in one go pile up.
    const QString lookup = QString::fromUtf8(
        wire::toJson(QVariantMap{{QStringLiteral("type"), QStringLiteral("session")}, {QStringLiteral("token"), QStringLiteral("not-a-session")}}));
    for (int i = 0; i < EventHub::maximumPendingMessages * 8; ++i)
        flooding.sendTextMessage(lookup);
    ASSERT_TRUE(waitUntil([&] { return flooding.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(flooding.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    EXPECT_EQ(quiet.state(), QAbstractSocket::ConnectedState);
}

} // namespace
} // namespace kobu::test
