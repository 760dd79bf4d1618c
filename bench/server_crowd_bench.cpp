// How long a terminal waits on kobu-server (on 127.0.0.1, plain) while
// devices of the network make it work for them: it reads a day's orders
// with their lines, as the Orders tab does, and places orders, first on a
// quiet server, then under each attack in turn: a crowd asking a
// stranger's whole menu (MBs) and reading nothing, the same read a
// kilobyte every 0.3 seconds, reads whose small bodies hold 32,000 values,
// and calls to long addresses nobody serves. The day's orders and the
// stranger's menu grow with the scale. The attackers' own work is light and
// runs in this process, beside the server, as the terminal does.
#include "bench/bench_support.h"
#include "backend/server/kobu_server.h"
#include "bench/server_terminals.h"
#include "tests/backend/remote/attack_payloads.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace kobu;
using namespace kobu::bench;
using kobu::test::manyValuesSelect;

int ordersPerDay = 100;
int strangersDishes = 28000;
constexpr int crowdDevices = 32;
constexpr int pauseMs = 200;

QByteArray callRequest(const QByteArray& path, const QByteArray& body, const QByteArray& token)
{
    return "POST /v1/" + path + " HTTP/1.1\r\nHost: kobu\r\nContent-Type: application/json\r\nContent-Length: "
           + QByteArray::number(body.size()) + "\r\nAuthorization: Bearer " + token + "\r\n\r\n" + body;
}

// The whole of one answer read from what came: its length, or 0 while it
// is not whole.
qsizetype wholeAnswer(const QByteArray& received)
{
    const qsizetype end = received.indexOf("\r\n\r\n");
    if (end < 0)
        return 0;
    const QByteArray head = received.left(end).toLower();
    const qsizetype at = head.indexOf("content-length:");
    const qint64 length = at < 0 ? 0 : head.mid(at + 15, head.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
    return received.size() >= end + 4 + length ? end + 4 + length : 0;
}

// Devices 127.0.9.1, 127.0.9.2, ... each with a connection that sends
// ask() when it opens; feed() runs on each every 50 ms, with what it read
// and when it last read. A connection the server closed opens again a
// second later.
class Crowd {
public:
    using Ask = std::function<QByteArray()>;
    using Feed = std::function<void(QTcpSocket&, QByteArray& received, QElapsedTimer& lastRead)>;

    Crowd(quint16 port, int receiveBuffer, Ask ask, Feed feed)
        : m_port(port)
        , m_receiveBuffer(receiveBuffer)
        , m_ask(std::move(ask))
        , m_feed(std::move(feed))
    {
        for (int device = 1; device <= crowdDevices; ++device)
            m_slots.push_back(Slot{device, open(device), {}, {}, {}});
        QObject::connect(&m_tick, &QTimer::timeout, [this] {
            for (Slot& slot : m_slots) {
                if (slot.socket->state() != QAbstractSocket::UnconnectedState) {
                    if (m_feed && slot.socket->state() == QAbstractSocket::ConnectedState)
                        m_feed(*slot.socket, slot.received, slot.lastRead);
                    continue;
                }
                if (!slot.closed.isValid())
                    slot.closed.start();
                else if (slot.closed.hasExpired(1000)) {
                    slot.closed.invalidate();
                    slot.received.clear();
                    slot.socket = open(slot.device);
                }
            }
        });
        m_tick.start(50);
    }

private:
    struct Slot {
        int device;
        std::unique_ptr<QTcpSocket> socket;
        QElapsedTimer closed;
        QByteArray received;
        QElapsedTimer lastRead;
    };
    std::unique_ptr<QTcpSocket> open(int device)
    {
        auto socket = std::make_unique<QTcpSocket>();
        socket->bind(QHostAddress(QStringLiteral("127.0.9.%1").arg(device)));
        QTcpSocket* raw = socket.get();
        QObject::connect(raw, &QTcpSocket::connected, [this, raw] { raw->write(m_ask()); });
        socket->connectToHost(QHostAddress::LocalHost, m_port);
        if (m_receiveBuffer > 0) {
            socket->setReadBufferSize(m_receiveBuffer);
            socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, m_receiveBuffer);
        }
        return socket;
    }

    quint16 m_port;
    int m_receiveBuffer;
    Ask m_ask;
    Feed m_feed;
    std::vector<Slot> m_slots;
    QTimer m_tick;
};

struct Stranger {
    QString restaurant;
    QByteArray token;
};

// Another owner's restaurant with a menu of count dishes of about 700 bytes
// each, and its session.
Stranger seedStranger(BenchStore& bench, int count)
{
    Stranger stranger;
    const QString owner = firstId(bench.insert(QStringLiteral("auth_users"), {{{QStringLiteral("email"), QStringLiteral("stranger@example.test")}}}));
    stranger.restaurant = firstId(bench.insert(QStringLiteral("restaurants"), {{{QStringLiteral("name"), QStringLiteral("Stranger")},
                                                                                {QStringLiteral("slug"), QStringLiteral("stranger")}}}));
    bench.insert(QStringLiteral("restaurant_members"), {{{QStringLiteral("restaurant_id"), stranger.restaurant},
                                                         {QStringLiteral("user_id"), owner},
                                                         {QStringLiteral("email"), QStringLiteral("stranger@example.test")},
                                                         {QStringLiteral("role"), QStringLiteral("admin")},
                                                         {QStringLiteral("is_active"), true}}});
    for (int made = 0; made < count;) {
        Rows dishes;
        for (int i = 0; i < 2000 && made < count; ++i, ++made)
            dishes.append({{QStringLiteral("restaurant_id"), stranger.restaurant},
                           {QStringLiteral("name"), QStringLiteral("Dish %1").arg(made)},
                           {QStringLiteral("description"), QString(600, QLatin1Char('d'))},
                           {QStringLiteral("base_price"), 90.0}});
        bench.insert(QStringLiteral("menu_items"), dishes);
    }
    const Session session = wire::sessionFromMap(
        bench.store.runAsStoreNow(authjobs::sessionWithoutPassword, {{QStringLiteral("id"), owner}}).toMap());
    stranger.token = session.accessToken.toLatin1();
    return stranger;
}

} // namespace

int main(int argc, char** argv)
{
    useOffscreenByDefault();
    QCoreApplication application(argc, argv);
    const int scale = benchScale(argc, argv);
    ordersPerDay *= scale;
    strangersDishes *= scale;
    BenchStore bench;
    const QDateTime day = QDateTime(QDate::currentDate().addDays(-1), QTime(0, 0));
    seedServedDay(bench, day, ordersPerDay, 1);
    const QString tea = teaOf(bench);
    const Stranger stranger = seedStranger(bench, strangersDishes);

    KobuServer server(bench.store);
    ServerSettings settings;
    settings.port = 0;
    if (const QString error = server.listen(settings); !error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::vector<std::unique_ptr<RemoteBackend>> terminals = connectTerminals({server.url()}, bench.store, bench.userId, 1);
    RemoteBackend& terminal = *terminals.front();
    const auto readDay = [&] {
        const Rows rows = QCoro::waitFor(dayOrdersQuery(terminal, bench.restaurant.id, day).execute());
        if (rows.size() != ordersPerDay)
            throw std::runtime_error("the day's read missed orders");
    };
    const auto placeOrder = [&] {
        QCoro::waitFor(terminal.rpc(QStringLiteral("create_pos_order_with_stock"), orderParams(bench.restaurant.id, tea)));
    };
    // Each call after a pause, as a terminal's calls come (faster than any
    // till's); the pause is not counted.
    const auto measure = [&](const char* attack) {
        QElapsedTimer settling;
        settling.start();
        while (!settling.hasExpired(1000))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const auto timeCalls = [](int runs, const std::function<void()>& call) {
            Timings timings;
            for (int run = 0; run < benchRuns(runs); ++run) {
                QElapsedTimer gap;
                gap.start();
                while (!gap.hasExpired(pauseMs))
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                QElapsedTimer took;
                took.start();
                call();
                timings.milliseconds.push_back(double(took.nsecsElapsed()) / 1e6);
            }
            std::sort(timings.milliseconds.begin(), timings.milliseconds.end());
            return timings;
        };
        const QString dayRead = QStringLiteral("%1: the terminal's day (%2 orders, 4 lines each) read").arg(QLatin1String(attack)).arg(ordersPerDay);
        printTimings(qPrintable(dayRead), timeCalls(20, readDay));
        printTimings(qPrintable(QStringLiteral("%1: an order placed").arg(QLatin1String(attack))), timeCalls(40, placeOrder));
    };
    readDay();
    measure("quiet");

    QueryRequest everything;
    everything.table = QStringLiteral("menu_items");
    const QByteArray menuRead = callRequest("query", wire::encodeQuery(everything), stranger.token);
    // Answered: at once again, on the same connection.
    const auto again = [](Crowd::Ask next) {
        return [next](QTcpSocket& socket, QByteArray& received, QElapsedTimer&) {
            received += socket.readAll();
            while (const qsizetype answer = wholeAnswer(received)) {
                received.remove(0, answer);
                socket.write(next());
            }
        };
    };
    {
        Crowd crowd(server.port(), 4096, [&] { return menuRead; }, {});
        measure("32 devices asking a stranger's whole menu, reading nothing");
    }
    {
        Crowd crowd(server.port(), 4096, [&] { return menuRead; }, [](QTcpSocket& socket, QByteArray&, QElapsedTimer& lastRead) {
            if (!lastRead.isValid() || lastRead.hasExpired(300)) {
                socket.read(1024);
                lastRead.start();
            }
        });
        measure("32 devices asking a stranger's whole menu, reading a kilobyte every 0.3 s");
    }
    {
        const QByteArray byValues = callRequest("query", manyValuesSelect(), stranger.token);
        const Crowd::Ask ask = [&byValues] { return byValues; };
        Crowd crowd(server.port(), 0, ask, again(ask));
        measure("32 devices reading by lists of 32,000 values, again as soon as answered");
    }
    {
        int asked = 0;
        const Crowd::Ask longPath = [&asked] {
            return "GET /v1/x" + QByteArray::number(++asked) + QByteArray(15000, 'a') + " HTTP/1.1\r\nHost: kobu\r\n\r\n";
        };
        Crowd crowd(server.port(), 0, longPath, again(longPath));
        measure("32 devices calling long addresses nobody serves, again as soon as answered");
    }
    terminals.clear();
    return 0;
}
