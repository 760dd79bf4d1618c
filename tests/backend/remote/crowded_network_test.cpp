// The real kobu-server program against a crowd of hostile devices on the
// restaurant's network (addresses 127.0.N.M stand for theirs) while a
// terminal works: event connections that never speak, answers nobody reads,
// and menu imports of the largest size sent with a stranger's session. All
// through each attack the terminal's calls are answered, a terminal starting
// afresh signs in and places an order, and the server's memory stays under
// 500 MB. The crowd is KOBU_CROWD_DEVICES devices (16 by default; 250, most
// of a /24, by hand) for KOBU_CROWD_SECONDS seconds per attack (3), run by
// this program started again in crowd processes of their own, so that the
// terminal is not slowed by the crowd's own work. The answer times and the
// server's memory are printed; no time is asserted. The server has 16
// places a device (the default 512 from 32 devices on), so the crowd holds
// every place and most of it keeps knocking.
#include "backend/remote/remote_auth.h"
#include "backend/remote/remote_backend.h"
#include "backend/remote/wire_format.h"
#include "tests/backend/remote/pos_order.h"
#include "tests/backend/remote/raw_connection.h"
#include "tests/support/served_backend.h"
#include "tests/support/test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <sys/resource.h>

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

// A field of /proc/<pid>/status, in MB.
qint64 statusMb(qint64 pid, const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong() / 1024;
    }
    return 0;
}

// The event loop runs for this long, whatever comes.
void pause(int ms)
{
    QElapsedTimer paused;
    paused.start();
    while (paused.elapsed() < ms)
        processEvents(1);
}

void allowAllFiles()
{
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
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
    using Open = std::function<void(RawConnection&)>;
    using Feed = std::function<void(RawConnection&)>;

    Crowd(quint16 port, int devices, int perDevice, int receiveBuffer, Open open, Feed feed = {})
        : m_first(qEnvironmentVariableIntValue("KOBU_CROWD_FIRST"))
        , m_port(port)
        , m_receiveBuffer(receiveBuffer)
        , m_open(std::move(open))
        , m_feed(std::move(feed))
    {
        for (int device = 0; device < devices; ++device) {
            for (int i = 0; i < perDevice; ++i)
                m_slots.push_back(Slot{device, nullptr, {}});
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
        std::unique_ptr<RawConnection> connection;
        QElapsedTimer closed; // since it was found closed
    };
    void openIn(Slot& slot)
    {
        slot.connection = std::make_unique<RawConnection>(deviceAddress(m_first + slot.device), m_port, m_receiveBuffer);
        RawConnection* raw = slot.connection.get();
        QObject::connect(&raw->socket, &QTcpSocket::connected, [this, raw] { m_open(*raw); });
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
    int m_receiveBuffer;
    Open m_open;
    Feed m_feed;
    std::vector<Slot> m_slots;
    QTimer m_tick;
    static constexpr int reopenMs = 1000;
};

// The attacks, by name: each device's connections and how they are fed.
std::unique_ptr<Crowd> crowdFor(const QString& attack, quint16 port, int devices, const QByteArray& token, const QString& restaurant)
{
    if (attack == QLatin1String("silent-events"))
        return std::make_unique<Crowd>(port, devices, 32, 0, [](RawConnection& raw) { raw.send(eventUpgrade()); });
    if (attack == QLatin1String("unread-answers")) {
        const QByteArray requests = QByteArray("GET /v1/auth/user HTTP/1.1\r\nHost: kobu\r\n\r\n").repeated(5000);
        return std::make_unique<Crowd>(
            port, devices, 4, 4096,
            [requests](RawConnection& raw) {
                raw.reading = false;
                raw.send(requests);
            },
            [requests](RawConnection& raw) {
                if (raw.socket.bytesToWrite() < requests.size())
                    raw.send(requests);
            });
    }
    // The largest body the import takes, in items that each check out but
    // the last, so the whole of it is read, parsed and refused.
    QByteArray body = R"({"p_restaurant_id":")" + restaurant.toLatin1() + R"(","p_replace":false,"p_items":[)";
    const QByteArray item = R"({"category":"Soups","item":{"name":"Tomato soup","base_price":90}},)";
    const QByteArray last = R"({"category":"Soups","item":{"name":" "}}]})";
    body += item.repeated((wire::maximumMenuImportBytes - body.size() - last.size()) / item.size());
    body += last;
    const QByteArray request = requestHead("rpc/" + QByteArray(wire::menuImportProcedure), body.size(), token) + body;
    return std::make_unique<Crowd>(
        port, devices, 2, 0, [request](RawConnection& raw) { raw.send(request); },
        // Answered (or refused as busy): at once again, on a new connection.
        [](RawConnection& raw) {
            if (!raw.received.isEmpty())
                raw.socket.abort();
        });
}

// Not a test of its own: this program started again as one crowd process,
// by CrowdedNetworkTest, runs the attack its environment names until it is
// killed.
TEST(CrowdProcess, Attacks)
{
    const QString attack = qEnvironmentVariable("KOBU_CROWD_ATTACK");
    if (attack.isEmpty())
        GTEST_SKIP() << "run only as a crowd process";
    allowAllFiles();
    const std::unique_ptr<Crowd> crowd = crowdFor(attack, quint16(qEnvironmentVariableIntValue("KOBU_CROWD_PORT")),
                                                  qEnvironmentVariableIntValue("KOBU_CROWD_DEVICES"),
                                                  qEnvironmentVariable("KOBU_CROWD_TOKEN").toLatin1(),
                                                  qEnvironmentVariable("KOBU_CROWD_RESTAURANT"));
    std::printf("crowd ready\n");
    std::fflush(stdout);
    QEventLoop().exec();
}

class CrowdedNetworkTest : public ::testing::Test {
public:
    void SetUp() override
    {
        // The server's sockets, and each crowd process's, are files.
        allowAllFiles();
        setPreferences(&prefs);
        ASSERT_TRUE(folder.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KOBU_DATABASE"), folder.filePath(QStringLiteral("kobu.sqlite3")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), folder.filePath(QStringLiteral("data")));
        environment.remove(QStringLiteral("KOBU_SERVER_SETTINGS"));
        server.setProcessEnvironment(environment);
        // A small crowd overfills a server with fewer places, as a /24 does
        // the default 512: most devices knock again and again.
        server.start(QStringLiteral(KOBU_SERVER_PROGRAM), {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--connections"),
                                                           QString::number(std::min(512, devices * 16)), QStringLiteral("--open-sign-up")});
        static const QRegularExpression served(QStringLiteral(" at (http://127\\.0\\.0\\.1:\\d+)"));
        QString printed;
        ASSERT_TRUE(waitUntil([&] {
            printed += QString::fromUtf8(server.readAllStandardOutput());
            const QRegularExpressionMatch match = served.match(printed);
            if (match.hasMatch())
                url = match.captured(1);
            return !url.isEmpty() || server.state() == QProcess::NotRunning;
        }));
        ASSERT_FALSE(url.isEmpty()) << printed.toStdString();
        port = quint16(QUrl(url).port());

        terminal = std::make_unique<RemoteBackend>(url, terminalOptions());
        await(terminal->auth().signUp(QStringLiteral("owner@example.test"), QStringLiteral("secret1"),
                                      {{"restaurant_name", "Lotus Kitchen"}, {"restaurant_slug", "lotus-kitchen"}}));
        restaurant = await(terminal->from(QStringLiteral("restaurants")).select(QStringLiteral("id")).single()).value("id").toString();
        tea = await(terminal->from(QStringLiteral("menu_items"))
                        .insert({{"restaurant_id", restaurant}, {"name", "Tea"}, {"base_price", 20.0}, {"stock_count", 1000000}}))
                  .value(0)
                  .value("id")
                  .toString();
        std::printf("crowd: %d devices, %d s per attack\n", devices, seconds);
    }
    void TearDown() override
    {
        stopCrowd();
        terminal.reset();
        processEvents();
        server.kill();
        server.waitForFinished(5000);
        setPreferences(nullptr);
    }

    // Starts the attack in crowd processes, each with its share of the
    // devices, and waits until each has opened its connections.
    void startCrowd(const QString& attack, const QByteArray& token = {})
    {
        const int processes = std::clamp(devices / 50, 1, 4);
        for (int i = 0; i < processes; ++i) {
            const int first = devices * i / processes;
            auto crowd = std::make_unique<QProcess>();
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("KOBU_CROWD_ATTACK"), attack);
            environment.insert(QStringLiteral("KOBU_CROWD_PORT"), QString::number(port));
            environment.insert(QStringLiteral("KOBU_CROWD_FIRST"), QString::number(first));
            environment.insert(QStringLiteral("KOBU_CROWD_DEVICES"), QString::number(devices * (i + 1) / processes - first));
            environment.insert(QStringLiteral("KOBU_CROWD_TOKEN"), QString::fromLatin1(token));
            environment.insert(QStringLiteral("KOBU_CROWD_RESTAURANT"), strangerRestaurant);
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
    // on; every call must succeed. The figures are printed.
    void withstand(const char* attack)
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
            peakMb = std::max(peakMb, statusMb(server.processId(), "VmRSS"));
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
                    terminal = std::make_unique<RemoteBackend>(url, terminalOptions());
                    await(terminal->settle());
                    EXPECT_TRUE(waitUntil([this] { return terminal->isReachable(); }, 15000)) << attack;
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
            peakMb = std::max(peakMb, statusMb(server.processId(), "VmRSS"));
            processEvents(2);
        }
        stopCrowd();
        // What the server holds once the crowd has gone.
        pause(2000);
        placeOrder();
        std::sort(times.begin(), times.end());
        const qint64 highWater = statusMb(server.processId(), "VmHWM");
        std::printf("%s: %lld orders, median %lld ms, slowest %lld ms; a terminal starting (sign-in and first order): %lld ms; "
                    "server memory peak %lld MB, %lld MB once the crowd left (high-water mark since its start %lld MB)\n",
                    attack, qint64(times.size()), times.isEmpty() ? -1 : times.at(times.size() / 2), times.isEmpty() ? -1 : times.last(),
                    startTime, peakMb, statusMb(server.processId(), "VmRSS"), highWater);
        std::fflush(stdout);
        EXPECT_EQ(failed, 0) << attack;
        EXPECT_GT(times.size(), 0) << attack;
        EXPECT_LT(highWater, memoryCeilingMb) << attack;
    }
    void placeOrder()
    {
        await(terminal->rpc(QStringLiteral("create_pos_order_with_stock"), posOrderParams(restaurant, tea, QStringLiteral("Table 4"))));
    }

    // A stranger's session and restaurant: with open sign-up anyone may sign up.
    QByteArray strangersSession()
    {
        RemoteBackend stranger(url, quickRemoteOptions());
        await(stranger.auth().signUp(QStringLiteral("stranger@example.test"), QStringLiteral("secret1"),
                                     {{"restaurant_name", "Stranger"}, {"restaurant_slug", "stranger"}}));
        strangerRestaurant = await(stranger.from(QStringLiteral("restaurants")).select(QStringLiteral("id")).single()).value("id").toString();
        return stranger.auth().currentSession()->accessToken.toLatin1();
    }

    const int devices = crowdSetting("KOBU_CROWD_DEVICES", 16);
    const int seconds = crowdSetting("KOBU_CROWD_SECONDS", 3);
    MemoryPreferences prefs;
    QTemporaryDir folder;
    QProcess server;
    QString url;
    quint16 port = 0;
    std::unique_ptr<RemoteBackend> terminal;
    std::vector<std::unique_ptr<QProcess>> crowds;
    QString restaurant;
    QString strangerRestaurant;
    QString tea;
};

TEST_F(CrowdedNetworkTest, EventConnectionsThatNeverSpeak)
{
    startCrowd(QStringLiteral("silent-events"));
    withstand("event connections that never speak");
}

TEST_F(CrowdedNetworkTest, AnswersNobodyReads)
{
    startCrowd(QStringLiteral("unread-answers"));
    withstand("answers nobody reads");
}

TEST_F(CrowdedNetworkTest, LargestMenuImportsFromAStrangersSession)
{
    startCrowd(QStringLiteral("largest-imports"), strangersSession());
    withstand("largest menu imports from a stranger's session");
}

} // namespace
} // namespace kobu::test
