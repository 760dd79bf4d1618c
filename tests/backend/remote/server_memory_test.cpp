// The real kobu-server program, plain and over TLS, against devices of the
// network that make it hold what they can: answers never read, change
// events never taken, large answers and pictures, calls whose small bodies
// are mostly values, calls to long addresses nobody serves, and event
// connections' pings, messages and subscriptions. While each attack lasts, what the server holds stays
// bounded (its memory as the system counts it) and a terminal's orders are
// answered promptly; and the server stops in order with event connections
// open. Each attack takes a few seconds.
#include "backend/remote/remote_auth.h"
#include "backend/remote/wire_format.h"
#include "backend/server/event_hub.h"
#include "tests/backend/remote/attack_payloads.h"
#include "tests/backend/remote/pos_order.h"
#include "tests/backend/remote/raw_connection.h"
#include "tests/backend/remote/server_program.h"
#include "tests/support/test_support.h"

#include <QElapsedTimer>
#include <QNetworkRequest>
#include <QWebSocket>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace kobu::test {
namespace {

// What an attack may add to the server's memory: far below what the
// attacks below took before the server bounded them.
constexpr qint64 heldBoundMb = 48;

class ServerMemoryTest : public ::testing::TestWithParam<bool> {
public:
    void SetUp() override { setPreferences(&prefs); }
    void TearDown() override
    {
        connections.clear();
        listener.reset();
        stranger.reset();
        terminal.reset();
        processEvents();
        setPreferences(nullptr);
    }

    // The server, an owner's terminal with tea on its menu, and a stranger
    // with a restaurant of its own.
    void serve(const QStringList& options = {})
    {
        ASSERT_TRUE(server.start(GetParam(), options)) << server.printed.toStdString();
        Owner owner = signUpOwner(server, quickRemoteOptions(), QStringLiteral("owner@example.test"), QStringLiteral("Lotus Kitchen"));
        terminal = std::move(owner.backend);
        restaurant = owner.restaurant;
        tea = addTea(*terminal, restaurant);
        Owner strangers = signUpOwner(server, quickRemoteOptions(), QStringLiteral("stranger@example.test"), QStringLiteral("Stranger"));
        strangerRestaurant = strangers.restaurant;
        strangerToken = strangers.token();
        stranger = std::move(strangers.backend);
        // The terminal has been at work.
        for (int order = 0; order < 3; ++order)
            placeOrder();
    }
    void placeOrder()
    {
        await(terminal->rpc(QStringLiteral("create_pos_order_with_stock"), posOrderParams(restaurant, tea, QStringLiteral("Table 4"))));
    }
    RawConnection& connectFrom(const QString& address, int receiveBuffer = 0)
    {
        connections.push_back(std::make_unique<RawConnection>(QHostAddress(address), server.port, receiveBuffer, GetParam()));
        return *connections.back();
    }
    // A connection that reads nothing of what comes.
    RawConnection& neverReading(const QString& address)
    {
        RawConnection& raw = connectFrom(address, 4096);
        raw.reading = false;
        return raw;
    }
    // The stranger's menu grows by count rows of about 700 bytes, calls
    // times.
    void growStrangersMenu(int calls, int count)
    {
        // From a device of the stranger's own, as every other of its calls:
        // the terminal's address holds only the terminal's.
        RawConnection writer(QHostAddress(QStringLiteral("127.0.3.1")), server.port, 0, GetParam());
        for (int call = 0; call < calls; ++call) {
            QueryRequest insert;
            insert.kind = QueryRequest::Kind::Insert;
            insert.table = QStringLiteral("menu_items");
            insert.rows = dishes(strangerRestaurant, count, made);
            const QByteArray body = wire::encodeQuery(insert);
            writer.send(requestHead("query", body.size(), strangerToken) + body);
            std::optional<Answer> answer;
            ASSERT_TRUE(waitUntil([&] { return (answer = writer.takeAnswer()) || writer.closed; }, 60000));
            ASSERT_EQ(answer.value_or(Answer{}).status, 200);
        }
    }
    // An event connection presenting session, as a terminal opens it (its
    // client reads all that comes).
    std::unique_ptr<QWebSocket> openEvents(const QByteArray& session)
    {
        auto socket = std::make_unique<QWebSocket>();
        if (GetParam()) {
            QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
            trusting.setPeerVerifyMode(QSslSocket::VerifyNone);
            socket->setSslConfiguration(trusting);
        }
        QString url = server.url + QStringLiteral("/v1/events?client=attack");
        QNetworkRequest request{QUrl(url.replace(QStringLiteral("http"), QStringLiteral("ws")))};
        request.setRawHeader("Authorization", "Bearer " + session);
        socket->open(request);
        return socket;
    }
    // What the server holds before the attack, once what was done before
    // it has settled.
    void beforeTheAttack()
    {
        pause(300);
        before = server.residentMb();
    }
    // The attack goes on for ms (work runs every 50 ms meanwhile) while the
    // terminal places orders; the server's memory is watched. Gives how
    // much the attack added to it at its highest (since beforeTheAttack),
    // in MB.
    qint64 withstand(const char* attack, int ms, const std::function<void()>& work = {})
    {
        qint64 peak = before;
        qint64 slowest = 0;
        int orders = 0;
        QElapsedTimer lasting;
        lasting.start();
        QElapsedTimer worked;
        worked.start();
        QElapsedTimer ordered;
        ordered.start();
        while (lasting.elapsed() < ms) {
            if (work && worked.elapsed() >= 50) {
                work();
                worked.restart();
            }
            if (ordered.elapsed() >= 200) {
                QElapsedTimer took;
                took.start();
                try {
                    placeOrder();
                    ++orders;
                } catch (const BackendError& error) {
                    ADD_FAILURE() << attack << ": " << error.message().toStdString();
                }
                slowest = std::max(slowest, took.elapsed());
                ordered.restart();
            }
            peak = std::max(peak, server.residentMb());
            pause(5);
        }
        peak = std::max(peak, server.residentMb());
        std::printf("%s (%s): %d orders, the slowest %lld ms; the server's memory %lld MB before, %lld MB at the highest\n", attack,
                    GetParam() ? "TLS" : "plain", orders, slowest, before, peak);
        std::fflush(stdout);
        EXPECT_GT(orders, 0);
        return peak - before;
    }

    ServerProgram server;
    MemoryPreferences prefs;
    std::unique_ptr<RemoteBackend> terminal;
    std::unique_ptr<RemoteBackend> stranger;
    std::unique_ptr<RemoteBackend> listener;
    std::vector<std::unique_ptr<RawConnection>> connections;
    QString restaurant;
    QString tea;
    QString strangerRestaurant;
    QByteArray strangerToken;
    qint64 before = 0;
    int made = 0;
};

// Requests sent without reading their answers: however the answers are
// held (on TLS, encrypted), no more is read than what waits allows.
TEST_P(ServerMemoryTest, AnswersNeverReadStayWithinTheirBound)
{
    serve();
    const QByteArray requests = QByteArray("GET /v1/auth/user HTTP/1.1\r\nHost: kobu\r\n\r\n").repeated(20000);
    beforeTheAttack();
    std::vector<RawConnection*> greedy;
    for (int device = 1; device <= 8; ++device) {
        for (int i = 0; i < 4; ++i)
            greedy.push_back(&neverReading(QStringLiteral("127.0.4.%1").arg(device)));
    }
    const auto feed = [&] {
        for (RawConnection* raw : greedy) {
            if (raw->socket.bytesToWrite() + raw->socket.encryptedBytesToWrite() < requests.size())
                raw->send(requests);
        }
    };
    feed();
    // Each connection holds 64 KB unsent at the most, and on TLS its
    // buffers.
    EXPECT_LT(withstand("answers never read", 8000, feed), heldBoundMb / 2);
}

// Event connections with a session of their own that never read what
// comes, and keep sending pongs, while their restaurant's menu grows: each
// is cut off once what waits for it passes its bound, and a terminal that
// reads hears every change.
TEST_P(ServerMemoryTest, ChangeEventsNeverTakenStayWithinTheirBound)
{
    serve();
    const QList<QByteArray> sessions = signInSessions(server, QStringLiteral("stranger@example.test"), 16);
    ASSERT_EQ(sessions.size(), 16);
    const QByteArray subscribe = menuSubscription(strangerRestaurant);
    beforeTheAttack();
    std::vector<RawConnection*> silent;
    for (qsizetype i = 0; i < sessions.size(); ++i) {
        for (int j = 0; j < 2; ++j) {
            RawConnection& raw = neverReading(QStringLiteral("127.0.5.%1").arg(1 + i));
            raw.send(eventUpgrade(sessions.at(i)));
            silent.push_back(&raw);
        }
    }
    // As a WebSocket client does, each speaks once its upgrade is answered.
    ASSERT_TRUE(waitUntil([&] { return std::all_of(silent.begin(), silent.end(), [](RawConnection* raw) { return raw->upgraded(); }); }));
    for (RawConnection* raw : silent)
        raw->send(textFrame(subscribe));
    // Each listens once its subscription is answered: the answer is looked
    // at where it waits, unread.
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(silent.begin(), silent.end(), [](RawConnection* raw) {
            const QByteArray waiting = raw->socket.peek(4096);
            return waiting.contains("\"ok\":true") && waiting.contains("\"type\":\"ack\"");
        });
    }));
    listener = std::make_unique<RemoteBackend>(server.url, server.terminalOptions());
    await(listener->auth().signInWithPassword(QStringLiteral("stranger@example.test"), QStringLiteral("secret1")));
    int heard = 0;
    listener->channel(QStringLiteral("menu"))
        ->onChange(QStringLiteral("INSERT"), QStringLiteral("menu_items"), QStringLiteral("restaurant_id=eq.") + strangerRestaurant,
                   [&heard](const ChangeEvent&) { ++heard; })
        .subscribe();
    await(listener->settle());
    int calls = 0;
    const auto write = [&] {
        for (RawConnection* raw : silent) {
            if (!raw->closed)
                raw->send(textFrame({}, char(0x8A)));
        }
        if (calls < 60) {
            ++calls;
            growStrangersMenu(1, 100);
        }
    };
    EXPECT_LT(withstand("change events never taken", 5000, write), heldBoundMb);
    // Each learns that it was cut off once it reads.
    for (RawConnection* raw : silent)
        raw->startReading();
    EXPECT_TRUE(waitUntil([&] { return std::all_of(silent.begin(), silent.end(), [](RawConnection* raw) { return raw->closed; }); }, 20000))
        << "a connection that reads nothing was kept";
    EXPECT_TRUE(waitUntil([&] { return heard == calls * 100; }, 20000)) << heard << " of " << calls * 100;
}

// Event connections, with a session and without, send pings as fast as
// they can and never read the pongs Qt writes back by itself: nothing more
// is read from one while its pongs wait, so what they hold stays bounded.
TEST_P(ServerMemoryTest, PingsWhosePongsNobodyReadsStayWithinTheirBound)
{
    serve();
    const QList<QByteArray> sessions = signInSessions(server, QStringLiteral("stranger@example.test"), 4);
    ASSERT_EQ(sessions.size(), 4);
    beforeTheAttack();
    std::vector<RawConnection*> pinging;
    for (int device = 1; device <= 4; ++device) {
        for (const QByteArray& session : {sessions.at(device - 1), sessions.at(device - 1), QByteArray(), QByteArray()}) {
            RawConnection& raw = neverReading(QStringLiteral("127.0.5.%1").arg(device));
            raw.send(eventUpgrade(session));
            pinging.push_back(&raw);
        }
    }
    const QByteArray pings = textFrame(QByteArray(125, 'p'), char(0x89)).repeated(4000);
    const auto ping = [&] {
        for (RawConnection* raw : pinging) {
            // As a WebSocket client does, it speaks once the upgrade is answered.
            if (raw->upgraded() && raw->socket.bytesToWrite() + raw->socket.encryptedBytesToWrite() < pings.size())
                raw->send(pings);
        }
    };
    EXPECT_LT(withstand("pings whose pongs nobody reads", 4000, ping), heldBoundMb);
}

// Signed-in event connections send messages of the largest size, each
// looked up in the store, as fast as their sockets take them: nothing more
// is read from one while its messages wait, so what waits stays bounded.
TEST_P(ServerMemoryTest, MessagesWaitingToBeHandledStayWithinTheirBound)
{
    serve();
    const QList<QByteArray> sessions = signInSessions(server, QStringLiteral("stranger@example.test"), 12);
    ASSERT_EQ(sessions.size(), 12);
    std::vector<std::unique_ptr<QWebSocket>> sockets;
    std::vector<QByteArray> messages;
    int acks = 0;
    for (const QByteArray& session : sessions) {
        for (int i = 0; i < 2; ++i) {
            sockets.push_back(openEvents(session));
            QObject::connect(sockets.back().get(), &QWebSocket::textMessageReceived, [&acks] { ++acks; });
            messages.push_back(wire::toJson(QVariantMap{{"type", "session"}, {"token", QString::fromLatin1(session)}, {"id", 1},
                                                        {"pad", QString(15 * 1024, QLatin1Char('x'))}}));
        }
    }
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(sockets.begin(), sockets.end(), [](const auto& socket) { return socket->state() == QAbstractSocket::ConnectedState; });
    }));
    // Each knows its session once the server answered a first message.
    for (const auto& socket : sockets)
        socket->sendTextMessage(firstPing());
    ASSERT_TRUE(waitUntil([&] { return acks == int(sockets.size()); }));
    beforeTheAttack();
    const auto send = [&] {
        for (size_t i = 0; i < sockets.size(); ++i) {
            while (sockets[i]->state() == QAbstractSocket::ConnectedState && sockets[i]->bytesToWrite() < 1024 * 1024)
                sockets[i]->sendTextMessage(QString::fromLatin1(messages[i]));
        }
    };
    EXPECT_LT(withstand("messages waiting to be handled", 4000, send), heldBoundMb);
    EXPECT_GT(acks, int(sockets.size()) * 2);
}

// Calls whose answers are large (a stranger's own menu of a few MB), never
// read: the answers held stay within the allowance for them.
TEST_P(ServerMemoryTest, LargeAnswersNeverReadStayWithinTheAllowance)
{
    serve({QStringLiteral("--request-memory"), QStringLiteral("16")});
    growStrangersMenu(4, 1600);
    QueryRequest everything;
    everything.table = QStringLiteral("menu_items");
    const QByteArray body = wire::encodeQuery(everything);
    const QByteArray request = requestHead("query", body.size(), strangerToken) + body;
    beforeTheAttack();
    std::vector<RawConnection*> greedy;
    for (int device = 1; device <= 6; ++device) {
        for (int i = 0; i < 4; ++i) {
            greedy.push_back(&neverReading(QStringLiteral("127.0.4.%1").arg(device)));
            greedy.back()->send(request);
        }
    }
    const auto again = [&] {
        // One whose connection gave way asks again on a new one.
        for (RawConnection*& raw : greedy) {
            if (raw->closed) {
                raw = &neverReading(raw->socket.localAddress().toString());
                raw->send(request);
            }
        }
    };
    EXPECT_LT(withstand("large answers never read", 4000, again), heldBoundMb);
}

// A crowd of devices each asks once for a stranger's whole menu (MBs) and
// reads nothing; a terminal then reads its own menu, an ordinary read of
// the same kind, and gets it whole: the answers the crowd leaves unread
// make room for it. How many of the crowd's reads went first depends on
// how fast this machine runs the two programs, so it is printed, not
// judged; the order of the turns is checked in store_turns_test.cpp.
TEST_P(ServerMemoryTest, ATerminalsReadIsAnsweredWholeAmidACrowdsLargeReads)
{
    serve();
    growStrangersMenu(4, 1600);
    int mine = 0;
    await(terminal->from(QStringLiteral("menu_items")).insert(dishes(restaurant, 400, mine)));
    const auto readMenu = [this] {
        return await(terminal->from(QStringLiteral("menu_items")).eq(QStringLiteral("restaurant_id"), restaurant).execute()).size();
    };
    ASSERT_EQ(readMenu(), 401);
    QueryRequest everything;
    everything.table = QStringLiteral("menu_items");
    const QByteArray body = wire::encodeQuery(everything);
    const QByteArray request = requestHead("query", body.size(), strangerToken) + body;
    std::vector<RawConnection*> crowd;
    for (int device = 1; device <= 32; ++device) {
        crowd.push_back(&neverReading(QStringLiteral("127.0.4.%1").arg(device)));
        crowd.back()->send(request);
    }
    const auto served = [&crowd] {
        return std::count_if(crowd.begin(), crowd.end(), [](RawConnection* raw) { return raw->socket.bytesAvailable() > 0 || raw->closed; });
    };
    // The crowd's reads are under way, one after another.
    ASSERT_TRUE(waitUntil([&] { return served() > 0; }, 30000));
    EXPECT_EQ(readMenu(), 401);
    const qsizetype before = served();
    std::printf("%lld of the crowd's %zu reads were served before the terminal's (%s)\n", static_cast<long long>(before), crowd.size(),
                GetParam() ? "TLS" : "plain");
}

// The public address of a picture needs no session: many connections asking
// for the largest picture and reading nothing hold no more than a little
// of it each.
TEST_P(ServerMemoryTest, PicturesAreReadAsTheyAreSent)
{
    serve();
    const QString path = strangerRestaurant + QStringLiteral("/menu/soup/1.png");
    UploadOptions options;
    options.contentType = QStringLiteral("image/png");
    options.cacheControl = QStringLiteral("3600");
    await(stranger->storage().upload(QStringLiteral("restaurant-menu-images"), path, largestPicture(), options));
    const QByteArray request = pictureRequest(path);
    beforeTheAttack();
    for (int device = 1; device <= 6; ++device) {
        for (int i = 0; i < 4; ++i)
            neverReading(QStringLiteral("127.0.4.%1").arg(device)).send(request);
    }
    EXPECT_LT(withstand("pictures never read", 3000), heldBoundMb);

    // One that reads gets the picture whole.
    RawConnection& reader = connectFrom(QStringLiteral("127.0.4.9"));
    reader.send(request);
    std::optional<Answer> answer;
    ASSERT_TRUE(waitUntil([&] { return (answer = reader.takeAnswer()) || reader.closed; }, 30000));
    EXPECT_EQ(answer->status, 200);
}

// Many connections of one session each send a select whose small body is
// a list of 32,000 values: what they make the server hold stays bounded,
// and the terminal's orders go first.
TEST_P(ServerMemoryTest, SmallBodiesOfManyValuesStayWithinTheirBound)
{
    serve();
    const QByteArray body = manyValuesSelect();
    ASSERT_LE(body.size(), 64 * 1024);
    const QByteArray request = requestHead("query", body.size(), strangerToken) + body;
    beforeTheAttack();
    std::vector<RawConnection*> asking;
    constexpr int devices = 8;
    constexpr int each = 30;
    for (int device = 1; device <= devices; ++device) {
        for (int i = 0; i < each; ++i) {
            asking.push_back(&connectFrom(QStringLiteral("127.0.4.%1").arg(device)));
            asking.back()->send(request);
        }
    }
    const auto again = [&] {
        for (RawConnection* raw : asking) {
            while (raw->takeAnswer())
                raw->send(request);
        }
    };
    // Each connection holds its body (64 KB) and, on TLS, its buffers; its
    // parsed form (1.25 MB) waiting for the store would be five times this.
    const qint64 bound = heldBoundMb + devices * each / 4;
    EXPECT_LT(withstand("small bodies of many values", 4000, again), bound);
}

// Devices without a session call addresses nobody serves, each a long path
// of its own, as fast as they are answered: each is refused, and nothing
// the server keeps grows with the paths.
TEST_P(ServerMemoryTest, PathsOfRefusedCallsAreNotKept)
{
    serve();
    beforeTheAttack();
    int asked = 0;
    int refused = 0;
    const auto ask = [&asked](RawConnection& raw) {
        raw.send("GET /v1/x" + QByteArray::number(++asked) + QByteArray(15000, 'a') + " HTTP/1.1\r\nHost: kobu\r\n\r\n");
    };
    for (int device = 1; device <= 4; ++device) {
        for (int i = 0; i < 4; ++i) {
            RawConnection& raw = connectFrom(QStringLiteral("127.0.4.%1").arg(device));
            QObject::connect(&raw.socket, &QTcpSocket::readyRead, [&, connection = &raw] {
                while (const std::optional<Answer> answer = connection->takeAnswer()) {
                    refused += answer->status == 400;
                    ask(*connection);
                }
            });
            ask(raw);
        }
    }
    EXPECT_LT(withstand("paths nobody serves", 4000), heldBoundMb);
    EXPECT_GT(refused, 1000);
}

// Event connections of a stranger's sessions subscribe with as many
// bindings as the largest message holds, as often as they may: what the bounds let
// through is taken, the rest refused saying which bound, and what the
// server holds stays bounded.
TEST_P(ServerMemoryTest, BindingsOfSubscriptionsStayWithinTheirBounds)
{
    serve();
    const QList<QByteArray> sessions = signInSessions(server, QStringLiteral("stranger@example.test"), 8);
    ASSERT_EQ(sessions.size(), 8);
    const auto subscription = [](qint64 key, int bindings) {
        const QVariantList binding(bindings, QVariantMap{{"event", "*"}, {"table", "orders"}});
        return QString::fromUtf8(wire::toJson(QVariantMap{{"type", "subscribe"}, {"id", key}, {"sub", key}, {"bindings", binding}}));
    };
    struct Listener {
        std::unique_ptr<QWebSocket> socket;
        QStringList refusals; // "" for one taken
    };
    std::vector<Listener> listeners(2 * sessions.size());
    for (size_t i = 0; i < listeners.size(); ++i) {
        Listener& listener = listeners[i];
        listener.socket = openEvents(sessions.at(int(i / 2)));
        QObject::connect(listener.socket.get(), &QWebSocket::textMessageReceived, [&listener](const QString& text) {
            const QVariantMap ack = wire::objectFromJson(text.toUtf8());
            listener.refusals << (ack.value("ok").toBool() ? QString() : ack.value("message").toString());
        });
    }
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(listeners.begin(), listeners.end(),
                           [](const Listener& listener) { return listener.socket->state() == QAbstractSocket::ConnectedState; });
    }));
    // Each knows its session once the server answered a first message; until
    // then a connection may send only one.
    for (Listener& listener : listeners)
        listener.socket->sendTextMessage(firstPing());
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(listeners.begin(), listeners.end(), [](const Listener& listener) { return listener.refusals.size() == 1; });
    }));
    for (Listener& listener : listeners)
        listener.refusals.clear();
    // Each session: its first connection takes four subscriptions of 16, its
    // second two more, and nothing beyond.
    const QString perSubscription = QStringLiteral("Too many bindings in one subscription (at most 16).");
    const QString perConnection = QStringLiteral("Too many bindings on one connection (at most 64).");
    const QString perSession = QStringLiteral("Too many bindings for one session (at most 96).");
    for (size_t i = 0; i < listeners.size(); i += 2) {
        QWebSocket& first = *listeners[i].socket;
        QWebSocket& second = *listeners[i + 1].socket;
        first.sendTextMessage(subscription(1, 17));
        for (qint64 key = 2; key <= 6; ++key)
            first.sendTextMessage(subscription(key, 16));
        ASSERT_TRUE(waitUntil([&] { return listeners[i].refusals.size() == 6; }));
        for (qint64 key = 1; key <= 3; ++key)
            second.sendTextMessage(subscription(key, 16));
        ASSERT_TRUE(waitUntil([&] { return listeners[i + 1].refusals.size() == 3; }));
        EXPECT_EQ(listeners[i].refusals, QStringList({perSubscription, {}, {}, {}, {}, perConnection}));
        EXPECT_EQ(listeners[i + 1].refusals, QStringList({{}, {}, perSession}));
    }
    beforeTheAttack();
    std::vector<qsizetype> floodFrom;
    for (const Listener& listener : listeners)
        floodFrom.push_back(listener.refusals.size());
    int sent = 0;
    const auto subscribe = [&] {
        if (sent >= EventHub::maximumSubscriptions)
            return;
        const QString flood = subscription(100 + sent++, 500);
        for (Listener& listener : listeners)
            listener.socket->sendTextMessage(flood);
    };
    EXPECT_LT(withstand("subscriptions of many bindings", 4000, subscribe), heldBoundMb);
    for (size_t i = 0; i < listeners.size(); ++i) {
        const QStringList& refusals = listeners[i].refusals;
        EXPECT_TRUE(waitUntil([&] { return refusals.size() == floodFrom[i] + sent; }));
        EXPECT_EQ(refusals.mid(floodFrom[i]), QStringList(sent, QStringLiteral("The request body holds more than 128 values.")));
    }
}

INSTANTIATE_TEST_SUITE_P(PlainAndTls, ServerMemoryTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Tls" : "Plain"; });

// The operator stops the server (SIGTERM) while terminals and other devices
// hold event connections: it ends in order, every time.
class ServerStopTest : public ::testing::TestWithParam<bool> {
public:
    void SetUp() override { setPreferences(&prefs); }
    void TearDown() override { setPreferences(nullptr); }
    MemoryPreferences prefs;
};

TEST_P(ServerStopTest, AStopWithEventConnectionsOpenEndsInOrder)
{
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        ServerProgram server;
        ASSERT_TRUE(server.start(GetParam())) << server.printed.toStdString();
        std::vector<std::unique_ptr<RemoteBackend>> terminals;
        for (int i = 0; i < 4; ++i) {
            if (i == 0) {
                terminals.push_back(signUpOwner(server, quickRemoteOptions(), QStringLiteral("owner@example.test"), QStringLiteral("Lotus Kitchen")).backend);
            } else {
                terminals.push_back(std::make_unique<RemoteBackend>(server.url, server.terminalOptions()));
                await(terminals.back()->auth().signInWithPassword(QStringLiteral("owner@example.test"), QStringLiteral("secret1")));
            }
            RemoteBackend& terminal = *terminals.back();
            terminal.channel(QStringLiteral("orders"))
                ->onChange(QStringLiteral("*"), QStringLiteral("orders"), {}, [](const ChangeEvent&) {})
                .subscribe();
            await(terminal.settle());
        }
        const QByteArray token = terminals.front()->auth().currentSession()->accessToken.toLatin1();
        std::vector<std::unique_ptr<RawConnection>> devices;
        for (int i = 1; i <= 4; ++i) {
            devices.push_back(std::make_unique<RawConnection>(QHostAddress(QStringLiteral("127.0.6.%1").arg(i)), server.port, 0, GetParam()));
            devices.back()->send(eventUpgrade(i % 2 ? token : QByteArray()));
        }
        ASSERT_TRUE(waitUntil([&] { return std::all_of(devices.begin(), devices.end(), [](const auto& raw) { return raw->upgraded(); }); }));
        EXPECT_EQ(server.stop(), 0) << server.process.readAllStandardError().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(PlainAndTls, ServerStopTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Tls" : "Plain"; });

} // namespace
} // namespace kobu::test
