// kobu-server against a hostile device on the restaurant's network: each
// attack, kept small and short, is bounded by the server, and a terminal's
// calls are still answered while it lasts; plain and over TLS.
#include "backend/embedded/accounts.h"
#include "backend/embedded/embedded_storage.h"
#include "backend/embedded/password_hashing.h"
#include "backend/embedded/store.h"
#include "backend/http/http_server.h"
#include "backend/remote/remote_auth.h"
#include "backend/server/kobu_server.h"
#include "tests/backend/remote/pos_order.h"
#include "tests/backend/remote/raw_connection.h"
#include "tests/support/backend_fixture.h"
#include "tests/support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QStorageInfo>
#include <QTcpSocket>
#include <QTimer>

#include <arpa/inet.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace kobu::test {
namespace {

QString fixture(const char* name) { return QDir(QStringLiteral(KOBU_TEST_SOURCE_DIR "/fixtures")).filePath(QLatin1String(name)); }

// Set in the copy of this program that runUnderOwnNetwork starts.
constexpr char ownNetwork[] = "KOBU_TEST_OWN_NETWORK";

// Runs the current test again in a copy of this program with a network of
// its own (a user and network namespace), where it may give the loopback
// device addresses as a LAN gives its devices. Skips when the system makes
// no such namespace.
void runUnderOwnNetwork()
{
    QProcess probe;
    probe.start(QStringLiteral("unshare"), {QStringLiteral("--user"), QStringLiteral("--map-root-user"), QStringLiteral("--net"), QStringLiteral("true")});
    if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        GTEST_SKIP() << "this system makes no network namespace for the test: " << probe.readAllStandardError().toStdString();
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess again;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(ownNetwork), QStringLiteral("1"));
    again.setProcessEnvironment(environment);
    again.setProcessChannelMode(QProcess::MergedChannels);
    again.start(QStringLiteral("unshare"), {QStringLiteral("--user"), QStringLiteral("--map-root-user"), QStringLiteral("--net"),
                                            QCoreApplication::applicationFilePath(),
                                            QStringLiteral("--gtest_filter=%1.%2").arg(QLatin1String(info->test_suite_name()), QLatin1String(info->name()))});
    ASSERT_TRUE(again.waitForFinished(120000));
    const QString printed = QString::fromUtf8(again.readAll());
    EXPECT_EQ(again.exitCode(), 0) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("[  PASSED  ] 1 test"))) << printed.toStdString();
}

// In the network of its own: the loopback device up, holding these IPv6
// addresses besides its own.
bool giveLoopback(const QStringList& addresses)
{
    const int descriptor = ::socket(AF_INET6, SOCK_DGRAM, 0);
    if (descriptor < 0)
        return false;
    ifreq device{};
    std::strncpy(device.ifr_name, "lo", IFNAMSIZ - 1);
    bool done = ::ioctl(descriptor, SIOCGIFFLAGS, &device) == 0;
    device.ifr_flags |= IFF_UP;
    done = done && ::ioctl(descriptor, SIOCSIFFLAGS, &device) == 0;
    // The kernel's in6_ifreq.
    struct {
        in6_addr address;
        quint32 prefixLength;
        int index;
    } given{};
    given.prefixLength = 128;
    given.index = int(::if_nametoindex("lo"));
    for (const QString& address : addresses)
        done = done && ::inet_pton(AF_INET6, address.toLatin1().constData(), &given.address) == 1
               && ::ioctl(descriptor, SIOCSIFADDR, &given) == 0;
    ::close(descriptor);
    return done;
}

class HostileDevicesFixture : public BackendFixture {
public:
    void SetUp() override
    {
        BackendFixture::SetUp();
        setPreferences(&prefs);
        clock = &useManualClock();
        restaurant = createRestaurant(QStringLiteral("Lotus Kitchen"));
        waiter = createMember(restaurant, QStringLiteral("waiter"));
        tea = seedOne(QStringLiteral("menu_items"),
                      {{"restaurant_id", restaurant}, {"name", "Tea"}, {"base_price", 20.0}, {"stock_count", 500}})
                  .value("id")
                  .toString();
    }
    void TearDown() override
    {
        connections.clear();
        terminal.reset();
        processEvents();
        server.reset();
        processEvents();
        BackendFixture::TearDown();
        setPreferences(nullptr);
    }

    void serve(ServerSettings settings = {})
    {
        settings.port = 0;
        if (overTls) {
            settings.certificateFile = fixture("server-cert.pem");
            settings.keyFile = fixture("server-key.pem");
        }
        server = std::make_unique<KobuServer>(store());
        ASSERT_EQ(server->listen(settings), QString());
    }
    // Over TLS, while the devices' connections stay plain: they never
    // start their handshake.
    void serveOverTls()
    {
        ServerSettings settings;
        settings.certificateFile = fixture("server-cert.pem");
        settings.keyFile = fixture("server-key.pem");
        serve(settings);
    }
    // A terminal's options for the server (trusting its certificate).
    RemoteOptions terminalOptions() const
    {
        RemoteOptions options = quickRemoteOptions();
        if (server->url().startsWith(QLatin1String("https:")))
            options.certificateFile = fixture("server-cert.pem");
        return options;
    }
    // The waiter's terminal, started and signed in.
    void startTerminal()
    {
        terminal = std::make_unique<RemoteBackend>(server->url(), terminalOptions());
        await(terminal->settle());
        terminal->remoteAuth().useSession(issueSession(store(), waiter));
    }
    void placeOrder()
    {
        const QVariant placed = await(terminal->rpc(QStringLiteral("create_pos_order_with_stock"),
                                                    posOrderParams(restaurant, tea, QStringLiteral("Table 4"))));
        EXPECT_FALSE(placed.toList().value(0).toMap().value(QStringLiteral("id")).toString().isEmpty());
    }
    // A cook of the restaurant whose password is "kitchen-42"; gives the
    // cook's address.
    QString createCook()
    {
        const QString cook = createMember(restaurant, QStringLiteral("cook"));
        store().runAsStoreNow([cook](StoreTransaction& transaction, const QVariantMap&) -> QVariant {
            accounts::setPassword(transaction, cook, QStringLiteral("kitchen-42"));
            return {};
        });
        return await(service(QStringLiteral("auth_users")).eq(QStringLiteral("id"), cook).single()).value("email").toString();
    }
    // What the terminal does is answered (the call fails the test if not);
    // how long it waited is printed, not judged: the crowd probe and the
    // benchmark measure that.
    void expectAnswered(const std::function<void()>& work)
    {
        QElapsedTimer took;
        took.start();
        work();
        std::printf("the terminal was answered in %lld ms\n", static_cast<long long>(took.elapsed()));
        std::fflush(stdout);
    }
    RawConnection& connectFrom(int device)
    {
        connections.push_back(std::make_unique<RawConnection>(device, server->port(), 0, overTls));
        return *connections.back();
    }
    RawConnection& connectFrom(const QString& address)
    {
        connections.push_back(std::make_unique<RawConnection>(QHostAddress(address), server->port(), 0, overTls));
        return *connections.back();
    }
    // One request on a connection of its own, from an address, once it is
    // connected (past the handshake over TLS, while handshakes stays
    // above 0); its answer and how long it took, or no status when none
    // came within the deadline.
    std::pair<Answer, qint64> timedCall(const QString& from, const QByteArray& request, int deadlineMs)
    {
        RawConnection& raw = connectFrom(from);
        ++handshakes;
        waitUntil([&] { return raw.ready() || raw.closed; }, deadlineMs);
        --handshakes;
        QElapsedTimer took;
        took.start();
        raw.send(request);
        std::optional<Answer> answer;
        waitUntil([&] { return (answer = raw.takeAnswer()) || raw.closed; }, deadlineMs);
        return {answer.value_or(Answer{}), took.elapsed()};
    }
    // The connection was taken in and is served.
    void expectServed(RawConnection& raw)
    {
        raw.send("GET /v1/auth/user HTTP/1.1\r\nHost: kobu\r\n\r\n");
        std::optional<Answer> answer;
        EXPECT_TRUE(waitUntil([&] { return (answer = raw.takeAnswer()) || raw.closed; }, 20000));
        EXPECT_TRUE(answer.has_value());
        EXPECT_FALSE(raw.closed);
    }
    // One call from a device on a connection of its own, and its answer.
    Answer call(int device, const QByteArray& path, const QByteArray& body)
    {
        RawConnection& raw = connectFrom(device);
        raw.send(requestHead(path, body.size()) + body);
        std::optional<Answer> answer;
        EXPECT_TRUE(waitUntil([&] { return (answer = raw.takeAnswer()) || raw.closed; }, 20000));
        return answer.value_or(Answer{});
    }
    // The attack's connections are all open until their deadline, due in
    // dueMs, and all closed once it passed; the terminal is served after.
    void expectCutWhenDue(const std::vector<RawConnection*>& attack, int dueMs)
    {
        const auto closed = [](RawConnection* raw) { return raw->closed; };
        EXPECT_FALSE(std::any_of(attack.begin(), attack.end(), closed));
        clock->advance(dueMs);
        EXPECT_TRUE(waitUntil([&] { return std::all_of(attack.begin(), attack.end(), closed); }, 20000));
        expectAnswered([this] { placeOrder(); });
    }

    bool overTls = false;
    int handshakes = 0;
    MemoryPreferences prefs;
    ManualClock* clock = nullptr;
    std::unique_ptr<KobuServer> server;
    std::unique_ptr<RemoteBackend> terminal;
    std::vector<std::unique_ptr<RawConnection>> connections;
    QString restaurant;
    QString waiter;
    QString tea;
};

// The same, once plain and once over TLS, the only way kobu-server is
// served beyond this machine.
class HostileDevicesTest : public HostileDevicesFixture, public ::testing::WithParamInterface<bool> {
public:
    void SetUp() override
    {
        overTls = GetParam();
        HostileDevicesFixture::SetUp();
    }
};

// No session is needed to start a request: whatever arrives, the whole of
// it must within its deadline.
TEST_P(HostileDevicesTest, RequestsThatStallOrTrickleAreCutAtTheirDeadline)
{
    serve();
    startTerminal();
    const QByteArray head = requestHead("query", 1000);
    struct Case {
        const char* what;
        QByteArray opening;
        QByteArray trickle; // sent every 5 seconds
    };
    const QList<Case> cases{
        {"a body that stalls", head + "{\"kind\":", {}},
        {"a body that trickles", head + "{\"kind\":", " "},
        {"a head that trickles", "POST /v1/query HTTP/1.1\r\nX-Filler: ", "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<RawConnection*> attack;
        for (int i = 0; i < 8; ++i) {
            attack.push_back(&connectFrom(2));
            attack.back()->send(c.opening);
        }
        ASSERT_TRUE(waitUntil([&] {
            return std::all_of(attack.begin(), attack.end(), [](RawConnection* raw) { return raw->connected() && raw->allSent(); });
        }));
        processEvents(5);
        expectAnswered([this] { placeOrder(); });
        for (int second = 5; second <= 25; second += 5) {
            clock->advance(5000);
            for (RawConnection* raw : attack)
                raw->send(c.trickle);
            processEvents(5);
        }
        expectCutWhenDue(attack, 6000);
    }
}

TEST_P(HostileDevicesTest, ConnectionsBeyondTheCapsAreClosedOrTakeTheMostHeldIdlePlace)
{
    ServerSettings settings;
    settings.connections.total = 6;
    settings.connections.perAddress = 2;
    serve(settings);

    // One device at its own cap: its next connection is closed unanswered,
    // and the waiter's terminal is served as ever.
    RawConnection& first = connectFrom(2);
    RawConnection& second = connectFrom(2);
    expectServed(first);
    expectServed(second);
    RawConnection& third = connectFrom(2);
    third.send("GET /v1/auth/user HTTP/1.1\r\nHost: kobu\r\n\r\n");
    EXPECT_TRUE(waitUntil([&] { return third.closed; }, 20000));
    EXPECT_TRUE(third.received.isEmpty());
    expectAnswered([this] {
        startTerminal();
        placeOrder();
    });
    EXPECT_EQ(server->connectionCount(), 4) << "the terminal's calls and its change events count too";

    // Every place taken, the last two by requests under way.
    std::vector<RawConnection*> started{&connectFrom(3), &connectFrom(3)};
    for (RawConnection* raw : started)
        raw->send("GET /v1/auth/user HTTP/1.1\r\n");
    ASSERT_TRUE(waitUntil([&] {
        return server->connectionCount() == settings.connections.total
               && std::all_of(started.begin(), started.end(), [](RawConnection* raw) { return raw->allSent(); });
    }));
    processEvents(5);
    // A newcomer takes the place of the oldest idle connection of an address
    // holding two more than it: the device's first.
    expectServed(connectFrom(4));
    EXPECT_TRUE(waitUntil([&] { return first.closed; }, 20000));
    EXPECT_FALSE(second.closed);
    // No address holds two more than its next one: closed at once, and
    // nobody's place was taken.
    RawConnection& beyond = connectFrom(4);
    EXPECT_TRUE(waitUntil([&] { return beyond.closed; }, 20000));
    EXPECT_FALSE(second.closed);
    EXPECT_FALSE(std::any_of(started.begin(), started.end(), [](RawConnection* raw) { return raw->closed; }));
    expectAnswered([this] { placeOrder(); });

    // A place given back is taken again.
    second.socket.disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return server->connectionCount() == settings.connections.total - 1; }, 20000));
    expectServed(connectFrom(4));
    expectAnswered([this] { placeOrder(); });
}

// A terminal holds two connections; reconnecting one before the server has
// seen the end of the other, it needs a third for a moment: with every
// place taken, it gets it from a device holding more.
TEST_P(HostileDevicesTest, ADeviceHoldingTwoConnectionsIsNotRefusedAThird)
{
    ServerSettings settings;
    settings.connections.total = 6;
    settings.connections.perAddress = 4;
    serve(settings);
    // Every place taken by requests under way: three of one device, two of
    // the terminal's, one of a third device.
    std::vector<RawConnection*> busy;
    for (const int device : {2, 2, 2, 3, 3, 4}) {
        busy.push_back(&connectFrom(device));
        busy.back()->send("GET /v1/auth/user HTTP/1.1\r\n");
    }
    ASSERT_TRUE(waitUntil([&] {
        return server->connectionCount() == settings.connections.total
               && std::all_of(busy.begin(), busy.end(), [](RawConnection* raw) { return raw->ready() && raw->allSent(); });
    }));
    processEvents(5);
    RawConnection& third = connectFrom(3);
    expectServed(third);
    EXPECT_EQ(std::count_if(busy.begin(), busy.begin() + 3, [](RawConnection* raw) { return raw->closed; }), 1)
        << "the place came from the device holding three";
    EXPECT_FALSE(std::any_of(busy.begin() + 3, busy.end(), [](RawConnection* raw) { return raw->closed; }));

    // It gives the third up, and the first device takes a third again while
    // places are free. A third a moment after the last is not taken from
    // it: devices wanting more than their share would trade places
    // endlessly.
    third.socket.abort();
    ASSERT_TRUE(waitUntil([&] { return server->connectionCount() == settings.connections.total - 1; }));
    RawConnection& again = connectFrom(2);
    again.send("GET /v1/auth/user HTTP/1.1\r\n");
    ASSERT_TRUE(waitUntil([&] { return server->connectionCount() == settings.connections.total && again.ready() && again.allSent(); }));
    processEvents(5);
    RawConnection& soon = connectFrom(3);
    EXPECT_TRUE(waitUntil([&] { return soon.closed; }));
    EXPECT_FALSE(again.closed);
    EXPECT_FALSE(std::any_of(busy.begin() + 3, busy.end(), [](RawConnection* raw) { return raw->closed; }));
}

TEST_F(HostileDevicesFixture, ConnectionsThatNeverStartTheirTlsHandshakeHoldUpNoTerminal)
{
    serveOverTls();
    // Forty connections from four devices, none of which ever says a word.
    std::vector<RawConnection*> attack;
    for (int device = 2; device < 6; ++device) {
        for (int i = 0; i < 10; ++i)
            attack.push_back(&connectFrom(device));
    }
    ASSERT_TRUE(waitUntil([&] { return std::all_of(attack.begin(), attack.end(), [](RawConnection* raw) { return raw->connected(); }); }));
    processEvents(5);

    // A terminal starting now connects, signs in and places an order.
    expectAnswered([this] {
        startTerminal();
        placeOrder();
    });
    clock->advance(HttpServer::handshakeTimeoutMs - 1000);
    processEvents(5);
    expectCutWhenDue(attack, 1000);
}

// A body is read only once the head showed whose it is: a caller without
// a session brings a few KB at the most, and a refusal needs none of it.
TEST_P(HostileDevicesTest, AnAnonymousOversizedRequestIsRefusedFromItsHead)
{
    serve();
    startTerminal();
    const QByteArray upload = "storage/object?bucket=restaurant-menu-images&path=" + restaurant.toLatin1() + "/menu/tea/1.jpg";
    struct Case {
        const char* what;
        QByteArray path;
        QByteArray token;
        qint64 length;
        int status;
        QString message;
    };
    const QList<Case> cases{
        {"an upload without a session", upload, {}, 15 * 1024 * 1024, 401, "Not signed in."},
        {"an upload with a made-up token", upload, "not-a-session", 15 * 1024 * 1024, 401, "Your session has ended. Sign in again."},
        {"a call without a session", "query", {}, 100 * 1024, 401, "Not signed in."},
        {"a sign-in of 100 KB", "auth/sign-in", {}, 100 * 1024, 413, "The request body is too large."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<RawConnection*> attack;
        for (int i = 0; i < 10; ++i) {
            attack.push_back(&connectFrom(2));
            attack.back()->send(requestHead(c.path, c.length, c.token));
        }
        for (RawConnection* raw : attack) {
            std::optional<Answer> answer;
            EXPECT_TRUE(waitUntil([&] { return (answer = raw->takeAnswer()) || raw->closed; }, 20000));
            EXPECT_EQ(answer.value_or(Answer{}).status, c.status);
            EXPECT_EQ(answer.value_or(Answer{}).message.toStdString(), c.message.toStdString());
        }
        expectAnswered([this] { placeOrder(); });
        // The device hangs up, and its places are free for the next case.
        for (RawConnection* raw : attack)
            raw->socket.abort();
        ASSERT_TRUE(waitUntil([this] { return server->connectionCount() == 2; }));
    }
}

// Event connections hold places as calls do: a crowd of them, signed in or
// never speaking, gives way to a terminal, and those without a session are
// closed soon after.
TEST_P(HostileDevicesTest, ACrowdOfEventConnectionsGivesWayToATerminal)
{
    ServerSettings settings;
    settings.connections.total = 12;
    settings.connections.perAddress = 6;
    settings.events.sessionMs = 2000;
    serve(settings);
    const QString elsewhere = createRestaurant(QStringLiteral("Elsewhere"));
    for (const bool signedIn : {false, true}) {
        SCOPED_TRACE(signedIn ? "signed in" : "never speaking");
        // Two devices take every place, each socket with a session of its own
        // or none.
        std::vector<RawConnection*> crowd;
        for (int device = 2; device <= 3; ++device) {
            for (int i = 0; i < 6; ++i) {
                crowd.push_back(&connectFrom(device));
                crowd.back()->send(eventUpgrade(signedIn ? issueSession(store(), createMember(elsewhere, QStringLiteral("admin"))).accessToken.toLatin1()
                                                         : QByteArray()));
            }
        }
        ASSERT_TRUE(waitUntil([&] { return server->eventConnectionCount() == 12; }));
        processEvents(10);

        expectAnswered([this] {
            startTerminal();
            placeOrder();
        });
        EXPECT_TRUE(terminal->isReachable());
        // A device with no place yet takes one from the crowd, not from the
        // terminal, which holds no more than its share.
        expectServed(connectFrom(4));
        expectAnswered([this] { placeOrder(); });
        const auto closed = [&crowd] { return std::count_if(crowd.begin(), crowd.end(), [](RawConnection* raw) { return raw->closed; }); };
        if (signedIn) {
            EXPECT_GE(qsizetype(crowd.size()) - closed(), 8) << "only as many gave way as were needed";
        } else {
            EXPECT_TRUE(waitUntil([&] { return closed() == qsizetype(crowd.size()); }, 20000));
            expectAnswered([this] { placeOrder(); });
        }
        terminal.reset();
        connections.clear();
        ASSERT_TRUE(waitUntil([this] { return server->connectionCount() == 0; }));
    }
}

// One connection sends requests without reading the answers: once what
// waits unsent passes a small bound nothing more of it is read, it is
// closed when it does not drain, and one that reads gets every answer.
TEST_P(HostileDevicesTest, AnswersNobodyReadsStopTheReadingOfTheirConnection)
{
    serve();
    startTerminal();
    const QByteArray request = "GET /v1/auth/user HTTP/1.1\r\nHost: kobu\r\n\r\n";
    RawConnection& greedy = connectFrom(2);
    greedy.socket.setReadBufferSize(4096);
    greedy.socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
    greedy.reading = false;
    ASSERT_TRUE(waitUntil([&] { return greedy.connected(); }));
    greedy.send(request.repeated(200000));
    ASSERT_TRUE(waitUntil([this] { return server->unsentBytes() > HttpServer::maximumUnsentBytes; }));
    // However long the server goes on (the terminal's calls keep it busy),
    // no more is answered than fits the bound and the answer that passed it.
    constexpr qint64 oneAnswer = 1024;
    for (int call = 0; call < 5; ++call) {
        placeOrder();
        EXPECT_LE(server->unsentBytes(), HttpServer::maximumUnsentBytes + oneAnswer);
    }
    EXPECT_FALSE(greedy.allSent()) << "the requests were read all the same";
    EXPECT_FALSE(greedy.closed);
    clock->advance(HttpServer::idleTimeoutMs);
    EXPECT_TRUE(waitUntil([&] { return greedy.closed; }, 20000));
    EXPECT_EQ(server->unsentBytes(), 0);

    // Reading what comes, a caller gets every answer of its pipeline in turn.
    RawConnection& reader = connectFrom(3);
    ASSERT_TRUE(waitUntil([&] { return reader.connected(); }));
    constexpr int pipelined = 3000;
    reader.send(request.repeated(pipelined));
    int answered = 0;
    EXPECT_TRUE(waitUntil([&] {
        while (const std::optional<Answer> answer = reader.takeAnswer()) {
            EXPECT_EQ(answer->status, 400);
            ++answered;
        }
        return answered == pipelined || reader.closed;
    }));
    EXPECT_EQ(answered, pipelined);
    expectAnswered([this] { placeOrder(); });
}

// The menu import's and a picture's large bodies are read only for the
// roles that may write them; any other session is refused from the head.
TEST_P(HostileDevicesTest, ALargeBodyIsReadOnlyForThoseWhoMayWriteIt)
{
    serve();
    const QString manager = createMember(restaurant, QStringLiteral("manager"));
    const QString cook = createMember(restaurant, QStringLiteral("cook"));
    const QString other = createRestaurant(QStringLiteral("Other Kitchen"));
    const QString otherManager = createMember(other, QStringLiteral("manager"));
    QByteArray menu = R"({"p_restaurant_id":")" + restaurant.toLatin1() + R"(","p_replace":false,"p_items":[]})";
    menu += QByteArray(3 * 1024 * 1024 - menu.size(), ' ');
    const QByteArray picture = QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray(3 * 1024 * 1024, 'p');
    const QByteArray upload = "storage/object?bucket=" + EmbeddedStorage::bucketName().toLatin1() + "&path=" + restaurant.toLatin1()
                              + "/menu/tea/1.png&cacheControl=3600";
    const QString menuRefusal = QStringLiteral("Only Owner/Admin or Manager can import the menu.");
    const QString pictureRefusal = QStringLiteral("new row violates row-level security policy for the storage bucket");
    struct Case {
        const char* what;
        QString user;
        QByteArray path;
        const QByteArray* body;
        bool read; // else refused from its head
        int status;
        QString message;
    };
    const QList<Case> cases{
        {"a waiter's import", waiter, "rpc/kobu_import_menu_csv", &menu, false, 403, menuRefusal},
        {"a cook's import", cook, "rpc/kobu_import_menu_csv", &menu, false, 403, menuRefusal},
        {"a manager's import", manager, "rpc/kobu_import_menu_csv", &menu, true, 400, QStringLiteral("No valid menu items to import.")},
        {"a waiter's picture", waiter, upload, &picture, false, 400, pictureRefusal},
        {"another restaurant's manager's picture", otherManager, upload, &picture, false, 400, pictureRefusal},
        {"a manager's picture", manager, upload, &picture, true, 200, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawConnection& raw = connectFrom(2);
        raw.send(requestHead(c.path, c.body->size(), issueSession(store(), c.user).accessToken.toLatin1()));
        // A refusal comes from the head alone; a write goes on once its body came.
        std::optional<Answer> answer;
        if (c.read)
            raw.send(*c.body);
        EXPECT_TRUE(waitUntil([&] { return (answer = raw.takeAnswer()) || raw.closed; }, 20000));
        EXPECT_EQ(answer.value_or(Answer{}).status, c.status);
        EXPECT_EQ(answer.value_or(Answer{}).message.toStdString(), c.message.toStdString());
        raw.socket.abort();
    }
}

// Bodies held at once stay within the server's allowance, small ones
// counted as large ones are (each a little, many together much): one more
// large body gets 503 from its head while the terminal's ordinary calls go
// on (a small body is never refused for room), and the allowance is back
// once the holders are gone.
TEST_P(HostileDevicesTest, BodiesInFlightStayWithinTheServersAllowance)
{
    const qint64 length = KobuServer::maximumCallBytes;
    struct Case {
        const char* what;
        int bodies;
        qint64 bodyBytes;
    };
    const QList<Case> cases{
        {"one large body", 1, length},
        {"24 small bodies", 24, 60 * 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServerSettings settings;
        settings.bodyMemoryBytes = 3 * 1024 * 1024;
        serve(settings);
        startTerminal();
        const QByteArray token = terminal->auth().currentSession()->accessToken.toLatin1();
        // Each sent but for its last byte, from a few devices.
        std::vector<RawConnection*> holding;
        for (int i = 0; i < c.bodies; ++i) {
            holding.push_back(&connectFrom(2 + i / 8));
            holding.back()->send(requestHead("query", c.bodyBytes, token) + QByteArray(std::min<qint64>(c.bodyBytes - 1, 64 * 1024), ' '));
        }
        ASSERT_TRUE(waitUntil([&] {
            return std::all_of(holding.begin(), holding.end(), [](RawConnection* raw) { return raw->connected() && raw->allSent(); });
        }));
        processEvents(5);
        // Their admissions go through the store first: a call of the terminal after them sees them done.
        expectAnswered([this] { placeOrder(); });

        RawConnection& refused = connectFrom(7);
        refused.send(requestHead("query", length, token));
        std::optional<Answer> answer;
        EXPECT_TRUE(waitUntil([&] { return (answer = refused.takeAnswer()) || refused.closed; }, 20000));
        EXPECT_EQ(answer.value_or(Answer{}).status, 503);
        EXPECT_EQ(answer.value_or(Answer{}).message.toStdString(), "The server is busy with other large requests. Try again in a moment.");
        expectAnswered([this] { placeOrder(); });

        const int before = server->connectionCount();
        for (RawConnection* raw : holding)
            raw->socket.abort();
        ASSERT_TRUE(waitUntil([&] { return server->connectionCount() == before - int(holding.size()); }));
        RawConnection& admitted = connectFrom(7);
        admitted.send(requestHead("query", length, token) + QByteArray(length, ' '));
        answer.reset();
        EXPECT_TRUE(waitUntil([&] { return (answer = admitted.takeAnswer()) || admitted.closed; }, 20000));
        EXPECT_EQ(answer.value_or(Answer{}).status, 400) << "read and refused as no JSON, not for room";
        connections.clear();
        terminal.reset();
        processEvents();
        server.reset();
    }
}

TEST(DeviceAddress, IsTheAddressItselfAndItsNetworkTheSlashTwentyFourOrSlashSixtyFour)
{
    const QList<std::tuple<const char*, const char*, const char*>> cases{
        {"192.168.1.20", "192.168.1.20", "192.168.1.0"},
        {"::ffff:192.168.1.20", "192.168.1.20", "192.168.1.0"},
        {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2:3:4:5:6", "2001:db8:1:2::"},
        {"2001:db8:1:2::7", "2001:db8:1:2::7", "2001:db8:1:2::"},
        {"fe80::1:2:3:4%lo", "fe80::1:2:3:4", "fe80::"},
        {"::1", "::1", "::"},
    };
    for (const auto& [peer, device, network] : cases) {
        const QHostAddress address = deviceAddress(QHostAddress(QLatin1String(peer)));
        EXPECT_EQ(address.toString().toStdString(), device) << peer;
        EXPECT_EQ(networkOf(address).toString().toStdString(), network) << peer;
    }
}

// On an IPv6 network every device holds addresses of one /64: each address
// is a device of its own, for the places and the pace of sign-ins alike,
// while the addresses of a /64 beyond the devices a network may have (256,
// as many as a /24 holds; 3 here) count together as one device more, so a
// device taking address after address gets no more than a /24 could. An
// IPv4 device reaching a listener on every address (as ::ffff:a.b.c.d) is
// its own IPv4 address.
TEST_P(HostileDevicesTest, EachAddressOfAnIPv6SlashSixtyFourIsADeviceOfItsOwn)
{
    if (!qEnvironmentVariableIsSet(ownNetwork)) {
        runUnderOwnNetwork();
        return;
    }
    QStringList addresses;
    for (int network = 1; network <= 2; ++network) {
        for (int device = 1; device <= 5; ++device)
            addresses << QStringLiteral("2001:db8:%1::%2").arg(network).arg(device);
    }
    ASSERT_TRUE(giveLoopback(addresses));
    ServerSettings settings;
    // Every address needs TLS; plain, this machine's own IPv6 address.
    settings.address = overTls ? QHostAddress(QHostAddress::Any) : QHostAddress(QHostAddress::LocalHostIPv6);
    settings.connections.perAddress = 2;
    settings.connections.devicesPerNetwork = 3;
    serve(settings);

    // One device at its cap shuts no other address of its /64 out.
    expectServed(connectFrom(QStringLiteral("2001:db8:1::1")));
    expectServed(connectFrom(QStringLiteral("2001:db8:1::1")));
    RawConnection& third = connectFrom(QStringLiteral("2001:db8:1::1"));
    third.send("GET /v1/auth/user HTTP/1.1\r\nHost: kobu\r\n\r\n");
    EXPECT_TRUE(waitUntil([&] { return third.closed; }, 20000)) << "a third place for one address";
    EXPECT_TRUE(third.received.isEmpty());
    for (const char* device : {"2001:db8:1::2", "2001:db8:1::2", "2001:db8:1::3"})
        expectServed(connectFrom(QLatin1String(device)));
    // Its network has its three devices: the next addresses share one
    // device's places.
    expectServed(connectFrom(QStringLiteral("2001:db8:1::4")));
    expectServed(connectFrom(QStringLiteral("2001:db8:1::5")));
    RawConnection& shared = connectFrom(QStringLiteral("2001:db8:1::4"));
    EXPECT_TRUE(waitUntil([&] { return shared.closed; }, 20000)) << "a third place for the network's further addresses";
    // Another /64 is another network.
    expectServed(connectFrom(QStringLiteral("2001:db8:2::5")));
    for (const auto& raw : connections)
        raw->socket.abort();
    ASSERT_TRUE(waitUntil([this] { return server->connectionCount() == 0; }));

    // Sign-ins, each on a connection of its own that then closes: ten from
    // one address, then that address waits and another of its /64 does not.
    int tried = 0;
    const auto signInFrom = [&](const char* address) {
        // An address of nobody each time, which no lock of an account holds up.
        const QByteArray body = R"({"email":"nobody)" + QByteArray::number(++tried) + R"(@lotus.test","password":"guess-1"})";
        const Answer answer = timedCall(QLatin1String(address), requestHead("auth/sign-in", body.size()) + body, 30000).first;
        connections.back()->socket.abort();
        EXPECT_TRUE(waitUntil([this] { return server->connectionCount() == 0; }));
        return std::pair{answer.status, answer.message.toStdString()};
    };
    const std::pair<int, std::string> wrong{400, "Invalid login credentials"};
    const std::pair<int, std::string> paced{429, "Too many sign-in attempts from this device. Try again in 6 seconds."};
    for (int attempt = 0; attempt < 10; ++attempt)
        EXPECT_EQ(signInFrom("2001:db8:2::1"), wrong) << attempt;
    EXPECT_EQ(signInFrom("2001:db8:2::1"), paced);
    EXPECT_EQ(signInFrom("2001:db8:2::2"), wrong);
    EXPECT_EQ(signInFrom("2001:db8:2::3"), wrong);
    // Beyond its three devices, the network's further addresses share one allowance.
    for (int attempt = 0; attempt < 10; ++attempt)
        EXPECT_EQ(signInFrom(attempt % 2 ? "2001:db8:2::4" : "2001:db8:2::5"), wrong) << attempt;
    EXPECT_EQ(signInFrom("2001:db8:2::4"), paced);

    if (overTls) {
        for (const QString& device : {QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.3")}) {
            expectServed(connectFrom(device));
            expectServed(connectFrom(device));
        }
        RawConnection& beyond = connectFrom(QStringLiteral("127.0.0.2"));
        EXPECT_TRUE(waitUntil([&] { return beyond.closed; }, 20000));
    }
}

// Pictures of one restaurant stay within its quota, the picture replaced
// not counted, and other restaurants keep theirs.
TEST_P(HostileDevicesTest, PicturesStayWithinTheirRestaurantsQuota)
{
    ServerSettings settings;
    settings.pictures = {100 * 1024, 0};
    serve(settings);
    const QString other = createRestaurant(QStringLiteral("Other Kitchen"));
    const QString otherManager = createMember(other, QStringLiteral("manager"));
    const QString manager = createMember(restaurant, QStringLiteral("manager"));
    const QByteArray picture = QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray(60 * 1024, 'p');
    const auto upload = [this, &picture](const QString& user, const QString& path) -> QString {
        RemoteBackend uploader(server->url(), terminalOptions());
        uploader.remoteAuth().useSession(issueSession(store(), user));
        UploadOptions options;
        options.contentType = QStringLiteral("image/png");
        options.cacheControl = QStringLiteral("3600");
        options.upsert = true;
        try {
            await(uploader.storage().upload(EmbeddedStorage::bucketName(), path, picture, options));
            return QStringLiteral("stored");
        } catch (const BackendError& error) {
            return error.message();
        }
    };
    const QString full = QStringLiteral("This restaurant's pictures have reached their limit of 100 KB. Remove pictures it no longer "
                                        "uses, or ask whoever runs the server to raise the limit.");
    EXPECT_EQ(upload(manager, restaurant + QStringLiteral("/menu/tea/1.png")), QStringLiteral("stored"));
    EXPECT_EQ(upload(manager, restaurant + QStringLiteral("/menu/coffee/1.png")), full);
    EXPECT_EQ(upload(manager, restaurant + QStringLiteral("/menu/tea/1.png")), QStringLiteral("stored"));
    EXPECT_EQ(upload(otherManager, other + QStringLiteral("/menu/tea/1.png")), QStringLiteral("stored"));
}

// Below the free-space reserve no picture is stored, with a clear message,
// and orders are still taken.
TEST_P(HostileDevicesTest, PicturesLeaveTheDisksReserveToOrders)
{
    const QString root = static_cast<EmbeddedStorage&>(store().storage()).root();
    ServerSettings settings;
    settings.pictures = {0, QStorageInfo(root).bytesAvailable() + 1024LL * 1024 * 1024};
    serve(settings);
    RemoteBackend uploader(server->url(), terminalOptions());
    uploader.remoteAuth().useSession(issueSession(store(), createMember(restaurant, QStringLiteral("manager"))));
    UploadOptions options;
    options.cacheControl = QStringLiteral("3600");
    const QByteArray picture = QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray(1024, 'p');
    try {
        await(uploader.storage().upload(EmbeddedStorage::bucketName(), restaurant + QStringLiteral("/menu/tea/1.png"), picture, options));
        ADD_FAILURE() << "a picture was stored below the reserve";
    } catch (const BackendError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("The server's disk is nearly full, so no more pictures can be stored; orders still "
                                                  "work. Free some space on the server, then try again."));
    }
    EXPECT_TRUE(await(service(QStringLiteral("storage_objects")).execute()).isEmpty());
    startTerminal();
    placeOrder();
}

TEST_P(HostileDevicesTest, WrongPasswordSignInsFromManyConnectionsDoNotHoldUpOrders)
{
    serve();
    startTerminal();
    placeOrder();
    // Each device signs in again and again, as soon as it is answered, for
    // addresses nobody has: each of them costs a full password check.
    constexpr int devices = 40;
    constexpr int attemptsEach = 30;
    QList<int> statuses;
    bool stopping = false;
    const auto attempt = [](RawConnection& raw) {
        const QByteArray body = R"({"email":"nobody-)" + QByteArray::number(raw.device) + '-' + QByteArray::number(raw.sent++)
                                + R"(@example.test","password":"guess-1"})";
        raw.send(requestHead("auth/sign-in", body.size()) + body);
    };
    for (int device = 2; device < 2 + devices; ++device) {
        RawConnection& raw = connectFrom(device);
        QObject::connect(&raw.socket, &QTcpSocket::readyRead, [&, connection = &raw] {
            while (const std::optional<Answer> answer = connection->takeAnswer()) {
                statuses << answer->status;
                if (!stopping && connection->sent < attemptsEach)
                    attempt(*connection);
            }
        });
        attempt(raw);
    }
    processEvents(5);
    for (int order = 0; order < 3; ++order)
        expectAnswered([this] { placeOrder(); });
    stopping = true;
    qint64 sent = 0;
    for (const auto& raw : connections)
        sent += raw->sent;
    ASSERT_TRUE(waitUntil([&] { return statuses.size() == sent; }));
    EXPECT_GE(sent, devices);
    // Refused as a wrong password, as too many from one device, or as too
    // many waiting for their check.
    for (const int status : std::as_const(statuses))
        EXPECT_TRUE(status == 400 || status == 429 || status == 503) << status;
}

// Every address of a /24 tries wrong passwords of the restaurant's accounts
// as fast as the server lets each of them (10 at once, then one each 6
// seconds: the clock moves 6 seconds each tenth of a second here, so the
// flood never lets up). Meanwhile a cook signs in from another address and
// a terminal renews its session. KOBU_FLOOD_DEVICES sets the size of the
// flood (24 by default; 250 for the whole /24, where the cook's answer is
// meant to come within 5 s and the renewal within 1 s).
TEST_P(HostileDevicesTest, ACookSignsInAndATerminalRenewsItsSessionWhileAWholeNetworkTriesPasswords)
{
    const int wanted = qEnvironmentVariableIntValue("KOBU_FLOOD_DEVICES");
    const int devices = wanted > 0 ? std::min(wanted, 250) : 24;
    serve();
    startTerminal();
    const QByteArray token = terminal->remoteAuth().currentSession()->accessToken.toLatin1();
    const QString cookEmail = createCook();
    // The accounts the flood guesses at: each wrong password costs a full
    // check until the account locks.
    const QString storedHash = accounts::newPasswordHash(QStringLiteral("staff-password"));
    Rows staff;
    for (int i = 0; i < 2 * devices; ++i)
        staff.append({{"email", QStringLiteral("staff%1@lotus.test").arg(i)}, {"password_hash", storedHash}});
    seed(QStringLiteral("auth_users"), staff);

    QHash<int, int> statuses;
    std::vector<RawConnection*> paced;
    QSet<RawConnection*> answered;
    int guess = 0;
    const auto attempt = [&](RawConnection& raw) {
        const QByteArray body = R"({"email":"staff)" + QByteArray::number(guess++ % staff.size()) + R"(@lotus.test","password":"guess-1"})";
        raw.send(requestHead("auth/sign-in", body.size()) + body);
    };
    for (int device = 1; device <= devices; ++device) {
        for (int connection = 0; connection < 2; ++connection) {
            RawConnection& raw = connectFrom(QStringLiteral("127.0.1.%1").arg(device));
            QObject::connect(&raw.socket, &QTcpSocket::readyRead, [&, connection = &raw] {
                while (const std::optional<Answer> answer = connection->takeAnswer()) {
                    ++statuses[answer->status];
                    answered.insert(connection);
                    if (answer->status == 429)
                        paced.push_back(connection);
                    else
                        attempt(*connection);
                }
            });
            attempt(raw);
        }
    }
    // The clock moves only once every connection is past its handshake,
    // whose deadline it would otherwise pass.
    ASSERT_TRUE(waitUntil([&] { return answered.size() == 2 * devices; }, 60000));
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        if (handshakes > 0)
            return;
        clock->advance(6000);
        for (RawConnection* raw : std::exchange(paced, {}))
            attempt(*raw);
    });
    ticks.start(100);
    ASSERT_TRUE(waitUntil([&] { return statuses.value(400) >= 8 && statuses.value(429) >= devices; }, 60000));

    qint64 signInMs = 0;
    qint64 renewalMs = 0;
    for (int round = 0; round < 3; ++round) {
        const QByteArray body = R"({"email":")" + cookEmail.toLatin1() + R"(","password":"kitchen-42"})";
        const auto [signedIn, signInTook] = timedCall(QStringLiteral("127.0.2.1"), requestHead("auth/sign-in", body.size()) + body, 60000);
        EXPECT_EQ(signedIn.status, 200) << signedIn.message.toStdString();
        signInMs = std::max(signInMs, signInTook);
        const auto [renewed, renewalTook] = timedCall(
            QStringLiteral("127.0.3.1"), "GET /v1/auth/user HTTP/1.1\r\nHost: kobu\r\nAuthorization: Bearer " + token + "\r\n\r\n", 60000);
        EXPECT_EQ(renewed.status, 200) << renewed.message.toStdString();
        renewalMs = std::max(renewalMs, renewalTook);
    }
    ticks.stop();
    // The flood was checked and refused as wrong, locked and too many.
    EXPECT_GE(statuses.value(400), 8);
    std::printf("%d addresses trying passwords: the slowest correct sign-in was answered in %lld ms, the slowest session "
                "renewal in %lld ms (%d refusals as wrong or locked, %d as too many from one address, %d as busy)\n",
                devices, static_cast<long long>(signInMs), static_cast<long long>(renewalMs), statuses.value(400),
                statuses.value(429), statuses.value(503));
}

TEST_P(HostileDevicesTest, SignInsAndSignUpsFromOneDeviceAreSlowedDown)
{
    ServerSettings settings;
    settings.openSignUp = true;
    serve(settings);
    struct Case {
        const char* what;
        QByteArray path;
        std::function<QByteArray(int)> body;
        int free;
        int waitSeconds;
        int allowed; // the status of one let through
        QString refusal;
    };
    const QList<Case> cases{
        {"wrong sign-ins", "auth/sign-in",
         [](int n) { return R"({"email":"guess)" + QByteArray::number(n) + R"(@example.test","password":"guess-1"})"; }, 10, 6, 400,
         "Too many sign-in attempts from this device. Try again in 6 seconds."},
        {"sign-ups", "auth/sign-up",
         [](int n) {
             return R"({"email":"owner)" + QByteArray::number(n) + R"(@example.test","password":"secret1","metadata":{"restaurant_name":"R)"
                    + QByteArray::number(n) + R"("}})";
         },
         5, 60, 200, "Too many sign-ups from this device. Try again in 60 seconds."},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const qint64 restaurantsBefore = await(service(QStringLiteral("restaurants")).select(QStringLiteral("id")).execute()).size();
        for (int i = 0; i < c.free; ++i)
            EXPECT_EQ(call(2, c.path, c.body(++n)).status, c.allowed) << i;
        const Answer slowed = call(2, c.path, c.body(++n));
        EXPECT_EQ(slowed.status, 429);
        EXPECT_EQ(slowed.message.toStdString(), c.refusal.toStdString());
        // Another device is not held up.
        EXPECT_EQ(call(3, c.path, c.body(++n)).status, c.allowed);
        const qint64 made = await(service(QStringLiteral("restaurants")).select(QStringLiteral("id")).execute()).size() - restaurantsBefore;
        EXPECT_EQ(made, c.allowed == 200 ? c.free + 1 : 0);

        clock->advance(c.waitSeconds * 1000);
        EXPECT_EQ(call(2, c.path, c.body(++n)).status, c.allowed);
        EXPECT_EQ(call(2, c.path, c.body(++n)).status, 429);
    }
}

TEST_F(HostileDevicesFixture, PasswordsWaitForTheirCheckInABoundedQueue)
{
    PasswordHashing& hashing = store().passwordHashing();
    std::vector<QCoro::Task<QString>> hashes;
    for (int i = 0; i < PasswordHashing::maximumWaiting + 2; ++i)
        hashes.push_back(hashing.hash(QStringLiteral("secret%1").arg(i)));
    int made = 0;
    QStringList refusals;
    for (QCoro::Task<QString>& hash : hashes) {
        try {
            if (!await(std::move(hash)).isEmpty())
                ++made;
        } catch (const BackendError& error) {
            refusals << error.message();
        }
    }
    EXPECT_EQ(made, PasswordHashing::maximumWaiting);
    EXPECT_EQ(refusals.join(QLatin1Char('|')).toStdString(),
              QStringList(2, QStringLiteral("The server is busy checking passwords. Try again in a moment.")).join(QLatin1Char('|')).toStdString());
    // Room again once those are done.
    EXPECT_TRUE(await(hashing.matches(await(hashing.hash(QStringLiteral("secret1"))), QStringLiteral("secret1"))));
}

// The places are shared between askers: whoever asked least lately goes
// first, and when all are taken, whoever asked most lately gives way. One
// address that fills every place holds half of them once another asks.
TEST_F(HostileDevicesFixture, PasswordChecksAreSharedFairlyBetweenAddresses)
{
    PasswordHashing& hashing = store().passwordHashing();
    QStringList done;
    const auto check = [&done](QCoro::Task<QString> hash, QString label) -> QCoro::Task<> {
        try {
            co_await std::move(hash);
            done << label;
        } catch (const BackendError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("The server is busy checking passwords. Try again in a moment."));
            done << label + QStringLiteral(" busy");
        }
    };
    std::vector<QCoro::Task<>> checks;
    for (int i = 1; i <= PasswordHashing::maximumWaiting; ++i)
        checks.push_back(check(hashing.hash(QStringLiteral("secret%1").arg(i), QStringLiteral("192.168.1.7")), QStringLiteral("A%1").arg(i)));
    for (int i = 1; i <= 6; ++i)
        checks.push_back(check(hashing.hash(QStringLiteral("secret%1").arg(i), QStringLiteral("192.168.1.9")), QStringLiteral("B%1").arg(i)));
    ASSERT_TRUE(waitUntil([&] { return done.size() == PasswordHashing::maximumWaiting + 6; }, 120000));
    EXPECT_EQ(done.join(QLatin1Char(' ')).toStdString(),
              "A8 busy A7 busy A6 busy A5 busy B5 busy B6 busy A1 B1 A2 B2 A3 B3 A4 B4");
}

// An address no account has costs no check, so it needs no place: it is
// answered as a wrong password even while every place is taken.
TEST_P(HostileDevicesTest, AnAddressNoAccountHasNeedsNoPasswordCheck)
{
    serve();
    const QString cookEmail = createCook();
    const auto signIn = [](const QString& email) {
        const QByteArray body = R"({"email":")" + email.toLatin1() + R"(","password":"guess-1"})";
        return requestHead("auth/sign-in", body.size()) + body;
    };
    // One device fills every place with wrong passwords of a real account.
    std::vector<RawConnection*> flood;
    for (int i = 0; i < PasswordHashing::maximumWaiting; ++i) {
        flood.push_back(&connectFrom(2));
        flood.back()->send(signIn(cookEmail));
    }
    const auto [unknown, took] = timedCall(QStringLiteral("127.0.0.2"), signIn(QStringLiteral("nobody@lotus.test")), 60000);
    EXPECT_EQ(unknown.status, 400);
    EXPECT_EQ(unknown.message.toStdString(), "Invalid login credentials");
    for (RawConnection* raw : flood) {
        std::optional<Answer> answer;
        EXPECT_TRUE(waitUntil([&] { return (answer = raw->takeAnswer()) || raw->closed; }, 60000));
        EXPECT_EQ(answer.value_or(Answer{}).status, 400);
    }
}

INSTANTIATE_TEST_SUITE_P(PlainAndTls, HostileDevicesTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Tls" : "Plain"; });

} // namespace
} // namespace kobu::test
