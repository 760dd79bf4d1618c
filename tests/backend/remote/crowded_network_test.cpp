// The real kobu-server program, plain and over TLS, against a crowd of
// hostile devices on the restaurant's network (addresses 127.0.N.M stand for
// theirs) while a terminal works: event connections that never speak,
// answers nobody reads, change events nobody takes, large answers and the
// largest picture never read, small bodies of 32,000 values, and menu
// imports of the largest size sent with a stranger's session; each in turn,
// then all together. All through each attack the terminal's calls are
// answered, a terminal starting afresh signs in and places an order, and
// the server's memory stays under 500 MB. The crowd is KOBU_CROWD_DEVICES
// devices (16 by default; 250, most of a /24, by hand) for
// KOBU_CROWD_SECONDS seconds per attack (3), run by this program started
// again in crowd processes of their own, so that the terminal is not slowed
// by the crowd's own work. The answer times and the server's memory are
// printed; no time is asserted. The server has 16 places a device (the
// default 512 from 32 devices on), so the crowd holds every place and most
// of it keeps knocking.
#include "backend/remote/remote_auth.h"
#include "backend/remote/remote_backend.h"
#include "backend/remote/wire_format.h"
#include "tests/backend/remote/attack_payloads.h"
#include "tests/backend/remote/pos_order.h"
#include "tests/backend/remote/raw_connection.h"
#include "tests/backend/remote/server_program.h"
#include "tests/support/served_backend.h"
#include "tests/support/test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace kobu::test {
namespace {

constexpr qint64 memoryCeilingMb = 500;

int crowdSetting(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// A terminal's own waits, not a test's quick ones.
RemoteOptions terminalOptions()
{
    RemoteOptions options;
    options.persistSession = false;
    return options;
}

// Device i of the crowd: 127.0.2.1, 127.0.2.2, ...; the terminals are 127.0.0.1.
QHostAddress deviceAddress(int i) { return QHostAddress(QStringLiteral("127.0.%1.%2").arg(2 + i / 250).arg(1 + i % 250)); }

// Devices that each keep a number of connections open, opening another a
// second after one closed (as soon as it may, it would only flood the
// system's queue of connections, which no server of ours can help), and
// feed them as the attack goes.
class Crowd {
public:
    // What a new connection of a device (numbered in the crowd) sends.
    using Open = std::function<void(RawConnection&, int device)>;
    using Feed = std::function<void(RawConnection&)>;

    Crowd(quint16 port, bool tls, int devices, int perDevice, int receiveBuffer, Open open, Feed feed = {})
        : m_first(qEnvironmentVariableIntValue("KOBU_CROWD_FIRST"))
        , m_port(port)
        , m_tls(tls)
        , m_receiveBuffer(receiveBuffer)
        , m_open(std::move(open))
        , m_feed(std::move(feed))
    {
        for (int device = 0; device < devices; ++device) {
            for (int i = 0; i < perDevice; ++i)
                m_slots.push_back(Slot{device, i, nullptr, {}});
        }
        QObject::connect(&m_tick, &QTimer::timeout, [this] { tend(); });
        for (Slot& slot : m_slots)
            openIn(slot);
        m_tick.start(50);
    }
    ~Crowd()
    {
        m_tick.stop();
        for (Slot& slot : m_slots) {
            if (slot.connection)
                slot.connection->socket.abort();
        }
    }

private:
    struct Slot {
        int device;
        int role;
        std::unique_ptr<RawConnection> connection;
        QElapsedTimer closed; // since it was found closed
    };
    void openIn(Slot& slot)
    {
        slot.connection = std::make_unique<RawConnection>(deviceAddress(m_first + slot.device), m_port, m_receiveBuffer, m_tls);
        RawConnection* raw = slot.connection.get();
        raw->role = slot.role;
        if (m_receiveBuffer > 0)
            raw->reading = false;
        QObject::connect(&raw->socket, &QTcpSocket::connected, [this, raw, device = m_first + slot.device] { m_open(*raw, device); });
    }
    void tend()
    {
        for (Slot& slot : m_slots) {
            if (slot.connection->closed) {
                if (!slot.closed.isValid())
                    slot.closed.start();
                if (slot.closed.hasExpired(reopenMs)) {
                    slot.closed.invalidate();
                    openIn(slot);
                }
            } else if (m_feed && slot.connection->connected()) {
                m_feed(*slot.connection);
            }
        }
    }

    int m_first; // the number of its first device
    quint16 m_port;
    bool m_tls;
    int m_receiveBuffer;
    Open m_open;
    Feed m_feed;
    std::vector<Slot> m_slots;
    QTimer m_tick;
    static constexpr int reopenMs = 1000;
};

// What the attacks ask for, all from the stranger: its session (one for each
// device, for its change events), its restaurant and its picture.
struct Target {
    QByteArray token;
    QList<QByteArray> deviceTokens;
    QString restaurant;
    QString picture;
};

// The attacks, by name: each device's connections and how they are fed.
std::unique_ptr<Crowd> crowdFor(const QString& attack, quint16 port, bool tls, int devices, const Target& target)
{
    constexpr int unread = 4096; // the little a never-reading device's system keeps
    if (attack == QLatin1String("silent-events"))
        return std::make_unique<Crowd>(port, tls, devices, 32, 0, [](RawConnection& raw, int) { raw.send(eventUpgrade()); });
    if (attack == QLatin1String("unread-answers")) {
        const QByteArray requests = QByteArray("GET /v1/auth/user HTTP/1.1\r\nHost: kobu\r\n\r\n").repeated(5000);
        return std::make_unique<Crowd>(
            port, tls, devices, 4, unread, [requests](RawConnection& raw, int) { raw.send(requests); },
            [requests](RawConnection& raw) {
                if (raw.socket.bytesToWrite() + raw.socket.encryptedBytesToWrite() < requests.size())
                    raw.send(requests);
            });
    }
    if (attack == QLatin1String("untaken-events")) {
        // Each device's session listens to the stranger's menu, which grows,
        // on the two connections a session may hold; it reads nothing and
        // keeps sending pongs.
        const QByteArray subscribe = menuSubscription(target.restaurant);
        auto lastPong = std::make_shared<QElapsedTimer>();
        lastPong->start();
        return std::make_unique<Crowd>(
            port, tls, devices, 2, unread,
            [tokens = target.deviceTokens](RawConnection& raw, int device) { raw.send(eventUpgrade(tokens.value(device))); },
            [subscribe, lastPong](RawConnection& raw) {
                // As a WebSocket client does, it speaks once the upgrade is answered.
                if (!raw.sent && raw.upgraded()) {
                    raw.send(textFrame(subscribe));
                    raw.sent = 1;
                }
                if (raw.sent && lastPong->hasExpired(1000)) {
                    raw.send(textFrame({}, char(0x8A)));
                    lastPong->restart();
                }
            });
    }
    if (attack == QLatin1String("large-answers")) {
        QueryRequest everything;
        everything.table = QStringLiteral("menu_items");
        const QByteArray body = wire::encodeQuery(everything);
        const QByteArray request = requestHead("query", body.size(), target.token) + body;
        return std::make_unique<Crowd>(port, tls, devices, 2, unread, [request](RawConnection& raw, int) { raw.send(request); });
    }
    if (attack == QLatin1String("pictures")) {
        const QByteArray request = pictureRequest(target.picture);
        return std::make_unique<Crowd>(port, tls, devices, 4, unread, [request](RawConnection& raw, int) { raw.send(request); });
    }
    if (attack == QLatin1String("small-bodies")) {
        const QByteArray body = manyValuesSelect();
        const QByteArray request = requestHead("query", body.size(), target.token) + body;
        return std::make_unique<Crowd>(
            port, tls, devices, 8, 0, [request](RawConnection& raw, int) { raw.send(request); },
            // Answered: at once again.
            [request](RawConnection& raw) {
                while (raw.takeAnswer())
                    raw.send(request);
            });
    }
    if (attack == QLatin1String("long-paths")) {
        // Calls nobody serves, each at a long address of its own, as fast as
        // they are refused.
        const auto ask = [](RawConnection& raw) {
            raw.send("GET /v1/x" + QByteArray::number(++raw.sent) + '-' + QByteArray::number(QRandomGenerator::global()->generate())
                     + QByteArray(15000, 'a') + " HTTP/1.1\r\nHost: kobu\r\n\r\n");
        };
        return std::make_unique<Crowd>(
            port, tls, devices, 2, 0, [ask](RawConnection& raw, int) { ask(raw); },
            [ask](RawConnection& raw) {
                while (raw.takeAnswer())
                    ask(raw);
            });
    }
    if (attack == QLatin1String("event-floods")) {
        // Of each device's event connections, two with its session send pings
        // and never read the pongs; two without a session send messages of
        // the largest size; two with its session subscribe again and again
        // with as many bindings as a message holds, reading the refusals.
        const QByteArray pings = textFrame(QByteArray(125, 'p'), char(0x89)).repeated(500);
        const QByteArray large = textFrame(
            wire::toJson(QVariantMap{{"type", "session"}, {"token", "not-a-session"}, {"pad", QString(60000, QLatin1Char('x'))}}));
        const auto subscription = [](int key) {
            const QVariantList bindings(500, QVariantMap{{"event", "*"}, {"table", "orders"}});
            return textFrame(wire::toJson(QVariantMap{{"type", "subscribe"}, {"id", key}, {"sub", key}, {"bindings", bindings}}));
        };
        return std::make_unique<Crowd>(
            port, tls, devices, 6, 0,
            [tokens = target.deviceTokens](RawConnection& raw, int device) {
                // The pinging pair reads nothing, its system keeping a little.
                if (raw.role < 2) {
                    raw.reading = false;
                    raw.socket.setReadBufferSize(unread);
                    raw.socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, unread);
                }
                raw.send(eventUpgrade(raw.role < 2 || raw.role >= 4 ? tokens.value(device) : QByteArray()));
            },
            [pings, large, subscription](RawConnection& raw) {
                // As a WebSocket client does, each speaks once its upgrade is answered.
                if ((raw.sent == 0 && !raw.upgraded()) || raw.socket.bytesToWrite() + raw.socket.encryptedBytesToWrite() > 64 * 1024)
                    return;
                raw.received.clear();
                ++raw.sent;
                if (raw.role < 2)
                    raw.send(pings);
                else if (raw.role < 4)
                    raw.send(large);
                else
                    raw.send(subscription(1 + raw.sent % 64));
            });
    }
    if (attack == QLatin1String("sign-ins")) {
        // Wrong passwords of addresses nobody has, as fast as each device is
        // answered (and paced).
        const auto signIn = [](RawConnection& raw) {
            const QByteArray body = R"({"email":"nobody-)" + QByteArray::number(raw.device) + '-' + QByteArray::number(++raw.sent)
                                    + R"(@example.test","password":"guess-1"})";
            raw.send(requestHead("auth/sign-in", body.size()) + body);
        };
        return std::make_unique<Crowd>(
            port, tls, devices, 2, 0,
            [signIn](RawConnection& raw, int device) {
                raw.device = device;
                signIn(raw);
            },
            [signIn](RawConnection& raw) {
                while (raw.takeAnswer())
                    signIn(raw);
            });
    }
    if (attack == QLatin1String("slow-readers")) {
        // The stranger's whole menu asked for and read a kilobyte every 0.3
        // seconds, so that it never stands still.
        QueryRequest everything;
        everything.table = QStringLiteral("menu_items");
        const QByteArray body = wire::encodeQuery(everything);
        const QByteArray request = requestHead("query", body.size(), target.token) + body;
        auto lastRead = std::make_shared<QElapsedTimer>();
        lastRead->start();
        return std::make_unique<Crowd>(
            port, tls, devices, 2, unread, [request](RawConnection& raw, int) { raw.send(request); },
            [lastRead](RawConnection& raw) {
                if (lastRead->hasExpired(300)) {
                    raw.socket.read(1024);
                    if (raw.role == 1)
                        lastRead->restart();
                }
            });
    }
    // The largest body the import takes, in items that each check out but
    // the last, so the whole of it is read, parsed and refused.
    QByteArray body = R"({"p_restaurant_id":")" + target.restaurant.toLatin1() + R"(","p_replace":false,"p_items":[)";
    const QByteArray item = R"({"category":"Soups","item":{"name":"Tomato soup","base_price":90}},)";
    const QByteArray last = R"({"category":"Soups","item":{"name":" "}}]})";
    body += item.repeated((wire::maximumMenuImportBytes - body.size() - last.size()) / item.size());
    body += last;
    const QByteArray request = requestHead("rpc/" + QByteArray(wire::menuImportProcedure), body.size(), target.token) + body;
    return std::make_unique<Crowd>(
        port, tls, devices, 2, 0, [request](RawConnection& raw, int) { raw.send(request); },
        // Answered (or refused as busy): at once again, on a new connection.
        [](RawConnection& raw) {
            if (!raw.received.isEmpty())
                raw.socket.abort();
        });
}

const QStringList everyAttack{QStringLiteral("silent-events"), QStringLiteral("unread-answers"), QStringLiteral("untaken-events"),
                              QStringLiteral("large-answers"),  QStringLiteral("pictures"),       QStringLiteral("small-bodies"),
                              QStringLiteral("largest-imports"), QStringLiteral("long-paths"),    QStringLiteral("event-floods"),
                              QStringLiteral("sign-ins"),       QStringLiteral("slow-readers")};

// Not a test of its own: this program started again as one crowd process,
// by CrowdedNetworkTest, runs the attack its environment names until it is
// killed.
TEST(CrowdProcess, Attacks)
{
    const QString attack = qEnvironmentVariable("KOBU_CROWD_ATTACK");
    if (attack.isEmpty())
        GTEST_SKIP() << "run only as a crowd process";
    allowAllFiles();
    Target target;
    target.token = qEnvironmentVariable("KOBU_CROWD_TOKEN").toLatin1();
    target.deviceTokens = qEnvironmentVariable("KOBU_CROWD_DEVICE_TOKENS").toLatin1().split(',');
    target.restaurant = qEnvironmentVariable("KOBU_CROWD_RESTAURANT");
    target.picture = qEnvironmentVariable("KOBU_CROWD_PICTURE");
    const std::unique_ptr<Crowd> crowd = crowdFor(attack, quint16(qEnvironmentVariableIntValue("KOBU_CROWD_PORT")),
                                                  qEnvironmentVariableIntValue("KOBU_CROWD_TLS") != 0,
                                                  qEnvironmentVariableIntValue("KOBU_CROWD_DEVICES"), target);
    std::printf("crowd ready\n");
    std::fflush(stdout);
    QEventLoop().exec();
}

class CrowdedNetworkTest : public ::testing::TestWithParam<bool> {
public:
    void SetUp() override
    {
        setPreferences(&prefs);
        // A small crowd overfills a server with fewer places, as a /24 does
        // the default 512: most devices knock again and again.
        ASSERT_TRUE(server.start(GetParam(), {QStringLiteral("--connections"), QString::number(std::min(512, devices * 16))}))
            << server.printed.toStdString();
        Owner owner = signUpOwner(server, terminalOptions(), QStringLiteral("owner@example.test"), QStringLiteral("Lotus Kitchen"));
        terminal = std::move(owner.backend);
        restaurant = owner.restaurant;
        tea = addTea(*terminal, restaurant);
        std::printf("crowd (%s): %d devices, %d s per attack\n", GetParam() ? "TLS" : "plain", devices, seconds);
    }
    void TearDown() override
    {
        stopCrowd();
        terminal.reset();
        processEvents();
        setPreferences(nullptr);
    }

    // Starts the attack in crowd processes, each with its share of the
    // devices, and waits until each has opened its connections.
    void startCrowd(const QString& attack)
    {
        const int processes = std::clamp(devices / 50, 1, 4);
        for (int i = 0; i < processes; ++i) {
            const int first = devices * i / processes;
            auto crowd = std::make_unique<QProcess>();
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("KOBU_CROWD_ATTACK"), attack);
            environment.insert(QStringLiteral("KOBU_CROWD_PORT"), QString::number(server.port));
            environment.insert(QStringLiteral("KOBU_CROWD_TLS"), GetParam() ? QStringLiteral("1") : QStringLiteral("0"));
            environment.insert(QStringLiteral("KOBU_CROWD_FIRST"), QString::number(first));
            environment.insert(QStringLiteral("KOBU_CROWD_DEVICES"), QString::number(devices * (i + 1) / processes - first));
            environment.insert(QStringLiteral("KOBU_CROWD_TOKEN"), QString::fromLatin1(target.token));
            environment.insert(QStringLiteral("KOBU_CROWD_DEVICE_TOKENS"), QString::fromLatin1(target.deviceTokens.join(',')));
            environment.insert(QStringLiteral("KOBU_CROWD_RESTAURANT"), target.restaurant);
            environment.insert(QStringLiteral("KOBU_CROWD_PICTURE"), target.picture);
            crowd->setProcessEnvironment(environment);
            crowd->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=CrowdProcess.Attacks")});
            QByteArray printed;
            ASSERT_TRUE(waitUntil([&] {
                printed += crowd->readAllStandardOutput();
                return printed.contains("crowd ready") || crowd->state() == QProcess::NotRunning;
            })) << printed.toStdString();
            ASSERT_TRUE(printed.contains("crowd ready")) << printed.toStdString() << crowd->readAllStandardError().toStdString();
            crowds.push_back(std::move(crowd));
        }
    }
    void stopCrowd()
    {
        for (const auto& crowd : crowds) {
            crowd->kill();
            crowd->waitForFinished(10000);
        }
        crowds.clear();
    }

    // While the crowd attacks: the terminal places orders one after another,
    // and midway it quits and a terminal starts afresh, signs in and goes
    // on; every call must succeed, and work (if any) runs between them. The
    // figures are printed.
    void withstand(const char* attack, const std::function<void()>& work = {})
    {
        // Time for the crowd to take every place it can.
        pause(1000);
        QList<qint64> times;
        qint64 peakMb = 0;
        int failed = 0;
        QElapsedTimer lasting;
        lasting.start();
        bool started = false;
        qint64 startTime = -1;
        while (lasting.elapsed() < seconds * 1000 || !started) {
            peakMb = std::max(peakMb, server.residentMb());
            if (work)
                work();
            QElapsedTimer took;
            took.start();
            try {
                if (!started && lasting.elapsed() > seconds * 500) {
                    // The terminal is started again: it finds the server
                    // (as it does before anyone can type a password), then
                    // its user signs in and places an order.
                    started = true;
                    terminal.reset();
                    // Its computer takes a while to start again, long
                    // enough for the crowd to knock on the places it gave up.
                    pause(1500);
                    took.restart();
                    terminal = std::make_unique<RemoteBackend>(server.url, server.terminalOptions(terminalOptions()));
                    await(terminal->settle());
                    EXPECT_TRUE(waitUntil([this] { return terminal->isReachable(); }, 20000)) << attack;
                    await(terminal->auth().signInWithPassword(QStringLiteral("owner@example.test"), QStringLiteral("secret1")));
                    placeOrder();
                    startTime = took.elapsed();
                } else {
                    placeOrder();
                    times << took.elapsed();
                }
            } catch (const BackendError& error) {
                if (++failed <= 3)
                    ADD_FAILURE() << attack << ": " << error.message().toStdString();
                // A moment before the next, which an outage would refuse at once.
                pause(200);
            }
            peakMb = std::max(peakMb, server.residentMb());
            processEvents(2);
        }
        stopCrowd();
        // What the server holds once the crowd has gone.
        pause(2000);
        placeOrder();
        std::sort(times.begin(), times.end());
        const qint64 highWater = server.highWaterMb();
        std::printf("%s (%s): %lld orders, median %lld ms, slowest %lld ms; a terminal starting (sign-in and first order): %lld ms; "
                    "server memory peak %lld MB, %lld MB once the crowd left (high-water mark since its start %lld MB)\n",
                    attack, GetParam() ? "TLS" : "plain", qint64(times.size()), times.isEmpty() ? -1 : times.at(times.size() / 2),
                    times.isEmpty() ? -1 : times.last(), startTime, peakMb, server.residentMb(), highWater);
        std::fflush(stdout);
        EXPECT_EQ(failed, 0) << attack;
        EXPECT_GT(times.size(), 0) << attack;
        EXPECT_LT(highWater, memoryCeilingMb) << attack;
    }
    void placeOrder()
    {
        await(terminal->rpc(QStringLiteral("create_pos_order_with_stock"), posOrderParams(restaurant, tea, QStringLiteral("Table 4"))));
    }

    // A stranger: anyone may sign up. Its restaurant's menu holds a few MB
    // of rows, and its largest picture; with deviceSessions, each device
    // has a session of its own, signed in from a few addresses, as the pace
    // allows. Its program is gone before the attack: the terminals'
    // address holds only the terminals' connections.
    void prepareStranger(bool deviceSessions = false)
    {
        Owner strangers = signUpOwner(server, quickRemoteOptions(), QStringLiteral("stranger@example.test"), QStringLiteral("Stranger"));
        target.restaurant = strangers.restaurant;
        target.token = strangers.token();
        for (int call = 0; call < 4; ++call)
            await(strangers.backend->from(QStringLiteral("menu_items")).insert(dishes(target.restaurant, 1600, made)));
        target.picture = target.restaurant + QStringLiteral("/menu/soup/1.png");
        UploadOptions options;
        options.contentType = QStringLiteral("image/png");
        options.cacheControl = QStringLiteral("3600");
        await(strangers.backend->storage().upload(QStringLiteral("restaurant-menu-images"), target.picture, largestPicture(), options));
        if (deviceSessions) {
            target.deviceTokens = signInSessions(server, QStringLiteral("stranger@example.test"), devices);
            ASSERT_EQ(target.deviceTokens.size(), devices);
        }
    }
    // The stranger's menu grows by 200 dishes each quarter of a second, for
    // its listeners, written from a device of its own.
    std::function<void()> menuGrowing()
    {
        auto writer = std::make_shared<std::unique_ptr<RawConnection>>();
        auto grown = std::make_shared<QElapsedTimer>();
        auto waiting = std::make_shared<bool>(false);
        return [this, writer, grown, waiting] {
            if (!*writer || (*writer)->closed) {
                *writer = std::make_unique<RawConnection>(QHostAddress(QStringLiteral("127.0.1.250")), server.port, 0, GetParam());
                *waiting = false;
            }
            while ((*writer)->takeAnswer())
                *waiting = false;
            if (*waiting || (grown->isValid() && !grown->hasExpired(250)))
                return;
            QueryRequest insert;
            insert.kind = QueryRequest::Kind::Insert;
            insert.table = QStringLiteral("menu_items");
            insert.rows = dishes(target.restaurant, 200, made);
            const QByteArray body = wire::encodeQuery(insert);
            (*writer)->send(requestHead("query", body.size(), target.token) + body);
            *waiting = true;
            grown->start();
        };
    }

    const int devices = crowdSetting("KOBU_CROWD_DEVICES", 16);
    const int seconds = crowdSetting("KOBU_CROWD_SECONDS", 3);
    MemoryPreferences prefs;
    ServerProgram server;
    std::unique_ptr<RemoteBackend> terminal;
    std::vector<std::unique_ptr<QProcess>> crowds;
    QString restaurant;
    QString tea;
    Target target;
    int made = 0;
};

TEST_P(CrowdedNetworkTest, EventConnectionsThatNeverSpeak)
{
    startCrowd(QStringLiteral("silent-events"));
    withstand("event connections that never speak");
}

TEST_P(CrowdedNetworkTest, AnswersNobodyReads)
{
    startCrowd(QStringLiteral("unread-answers"));
    withstand("answers nobody reads");
}

TEST_P(CrowdedNetworkTest, ChangeEventsNobodyTakes)
{
    prepareStranger(true);
    startCrowd(QStringLiteral("untaken-events"));
    withstand("change events nobody takes", menuGrowing());
}

TEST_P(CrowdedNetworkTest, LargeAnswersNobodyReads)
{
    prepareStranger();
    startCrowd(QStringLiteral("large-answers"));
    withstand("large answers nobody reads");
}

TEST_P(CrowdedNetworkTest, TheLargestPictureNobodyReads)
{
    prepareStranger();
    startCrowd(QStringLiteral("pictures"));
    withstand("the largest picture nobody reads");
}

TEST_P(CrowdedNetworkTest, SmallBodiesOfManyValues)
{
    prepareStranger();
    startCrowd(QStringLiteral("small-bodies"));
    withstand("small bodies of 32,000 values");
}

TEST_P(CrowdedNetworkTest, LargestMenuImportsFromAStrangersSession)
{
    prepareStranger();
    startCrowd(QStringLiteral("largest-imports"));
    withstand("largest menu imports from a stranger's session");
}

TEST_P(CrowdedNetworkTest, CallsToLongAddressesNobodyServes)
{
    startCrowd(QStringLiteral("long-paths"));
    withstand("calls to long addresses nobody serves");
}

TEST_P(CrowdedNetworkTest, EventConnectionsFloodingPingsMessagesAndBindings)
{
    prepareStranger(true);
    startCrowd(QStringLiteral("event-floods"));
    withstand("event connections flooding pings, messages and bindings");
}

TEST_P(CrowdedNetworkTest, SignInsFromEveryAddress)
{
    startCrowd(QStringLiteral("sign-ins"));
    withstand("sign-ins from every address");
}

TEST_P(CrowdedNetworkTest, LargeAnswersReadSlowly)
{
    prepareStranger();
    startCrowd(QStringLiteral("slow-readers"));
    withstand("large answers read slowly");
}

TEST_P(CrowdedNetworkTest, EveryAttackAtOnce)
{
    prepareStranger(true);
    for (const QString& attack : everyAttack)
        startCrowd(attack);
    withstand("every attack at once", menuGrowing());
}

INSTANTIATE_TEST_SUITE_P(PlainAndTls, CrowdedNetworkTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Tls" : "Plain"; });

} // namespace
} // namespace kobu::test
