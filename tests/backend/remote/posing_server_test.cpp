// A terminal against a device on the restaurant's network posing as its
// server: whatever it answers to a query, the terminal reads no more than it
// may, says clearly that the answer could not be used, and goes on once a
// sound answer comes again.
#include "tests/support/backend_fixture.h"
#include "tests/support/test_support.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>
#include <vector>

namespace kobu::test {
namespace {

// Listens on 127.0.0.1 and answers every call with the bytes it is given.
// The event stream's connection is passed through to the real server, so
// the terminal stays connected and only the calls' answers are forged.
class PosingServer {
public:
    // The terminal is pointed at url(), while realPort is where its event stream is carried on to.
    // Listening starts here, so url() is valid as soon as the object exists.
    explicit PosingServer(quint16 realPort)
        : m_realPort(realPort)
    {
        QObject::connect(&m_listener, &QTcpServer::newConnection, [this] {
            // One signal can stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket* socket = m_listener.nextPendingConnection())
                adopt(socket);
        });
        // Port 0 lets the system pick a free port, which url() then reads back from the listener.
        m_listener.listen(QHostAddress::LocalHost, 0);
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_listener.serverPort()); }

    // Raw bytes, status line and headers included, read anew at each call, so a test may change
    // them between calls. Left empty, nothing is written and the caller waits until its own
    // deadline.
    QByteArray answer;
    // Above 0, the answer goes out one byte this often.
    int trickleMs = 0;

private:
    // State of one connection from the terminal, shared by the closures on its sockets and timer.
    // It does not own the two sockets.
    struct Peer {
        QTcpSocket* socket = nullptr;
        QByteArray received;
        QTcpSocket* passedTo = nullptr; // the real server, for the event stream
        std::unique_ptr<QTimer> trickle;
    };

    // Collects what arrives until a whole call is there, then either answers it with the forged
    // bytes or, for a WebSocket upgrade, hands the connection to the real server for good.
    void adopt(QTcpSocket* socket)
    {
        auto peer = std::make_shared<Peer>();
        peer->socket = socket;
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, peer] {
            peer->received += peer->socket->readAll();
            // All bytes held go over together, the upgrade request first if it has not gone yet,
            // so their order holds whether this or the connected handler below runs first.
            if (peer->passedTo) {
                peer->passedTo->write(std::exchange(peer->received, {}));
                return;
            }
            const qsizetype end = peer->received.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            // Header names may come in any case. Lowering keeps the length, so offsets found in
            // head also fit received.
            const QByteArray head = peer->received.first(end).toLower();
            if (head.contains("upgrade: websocket")) {
                // The upgrade request stays in received, because the real server has to see it to
                // answer the handshake.
                passThrough(peer);
                return;
            }
            const qsizetype at = head.indexOf("content-length:");
            // The 15 is the length of "content-length:". From "content-length: 42" the text after
            // it is " 42", trimmed to 42; without the header the body counts as empty.
            const qint64 length = at < 0 ? 0 : head.mid(at + 15, head.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
            // The 4 is the blank line ending the head. Until the body is whole nothing is removed,
            // and the next readyRead looks again from the start.
            if (peer->received.size() < end + 4 + length)
                return;
            // Drops exactly this call, so that the next one on a kept-open connection begins at
            // offset 0.
            peer->received.remove(0, end + 4 + length);
            answerCall(peer);
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [peer] {
            // The timer's closure holds the peer that owns the timer; resetting it here breaks
            // that circle and ends the trickle.
            peer->trickle.reset();
            if (peer->passedTo)
                peer->passedTo->disconnectFromHost();
            // Deferred, since the socket is still emitting the signal that runs this.
            peer->socket->deleteLater();
        });
    }

    void passThrough(const std::shared_ptr<Peer>& peer)
    {
        // A child of the terminal's socket, so it is deleted along with it.
        auto* real = new QTcpSocket(peer->socket);
        peer->passedTo = real;
        QObject::connect(real, &QTcpSocket::connected, real, [peer, real] { real->write(std::exchange(peer->received, {})); });
        QObject::connect(real, &QTcpSocket::readyRead, real, [peer, real] { peer->socket->write(real->readAll()); });
        // A close on either side closes the other, so the terminal notices when the real server
        // drops its event stream.
        QObject::connect(real, &QTcpSocket::disconnected, real, [peer] { peer->socket->disconnectFromHost(); });
        real->connectToHost(QHostAddress::LocalHost, m_realPort);
    }

    void answerCall(const std::shared_ptr<Peer>& peer)
    {
        if (trickleMs <= 0) {
            peer->socket->write(answer);
            return;
        }
        peer->trickle = std::make_unique<QTimer>();
        // A copy of its own, shared by the timer's ticks, so a later change of answer does not
        // alter one already going out.
        auto left = std::make_shared<QByteArray>(answer);
        QObject::connect(peer->trickle.get(), &QTimer::timeout, peer->socket, [peer, left] {
            // Once all is sent the connection stays open and idle; closing it is left to the
            // terminal.
            if (left->isEmpty())
                return;
            peer->socket->write(left->first(1));
            left->remove(0, 1);
        });
        peer->trickle->start(trickleMs);
    }

    QTcpServer m_listener;
    quint16 m_realPort;
};

// The length is taken from the body, so the framing is sound and only the status or the body can
// be what the terminal objects to.
QByteArray answerOf(const QByteArray& body, const QByteArray& status = "200 OK")
{
    return "HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
           + "\r\n\r\n" + body;
}

// The message a read was refused with, or "<accepted>".
template <typename T>
QCoro::Task<> settleRead(QCoro::Task<T> read, std::optional<QString>* outcome)
{
    // The outcome is set only when the read ends, so callers poll has_value(). The optional must
    // outlive the coroutine, which writes through the pointer.
    try {
        co_await std::move(read);
        *outcome = QStringLiteral("<accepted>");
    } catch (const BackendError& error) {
        *outcome = error.message();
    }
}

class PosingServerTest : public BackendFixture {
public:
    // Built in order of need: the posing server takes the real one's port, and the terminal takes
    // the posing server's address.
    void SetUp() override
    {
        BackendFixture::SetUp();
        setPreferences(&prefs);
        restaurant = createRestaurant(QStringLiteral("Lotus Kitchen"));
        waiter = createMember(restaurant, QStringLiteral("waiter"));
        real = std::make_unique<ServedBackend>(store());
        posing = std::make_unique<PosingServer>(real->server().port());
        RemoteOptions options = quickRemoteOptions();
        options.requestTimeoutMs = patienceMs;
        terminal = std::make_unique<RemoteBackend>(posing->url(), options);
        await(terminal->settle());
        real->actAs(*terminal, waiter);
    }
    // Taken down from the terminal backwards, since each part is connected to the next. Events are
    // processed in between so that closes and deferred deletions run while the rest still stands.
    // The preferences are unset last because prefs dies with the fixture.
    void TearDown() override
    {
        terminal.reset();
        processEvents();
        posing.reset();
        real.reset();
        processEvents();
        BackendFixture::TearDown();
        setPreferences(nullptr);
    }

    // What the Orders tab's read of the day meets, as rows and as a table.
    std::vector<QString> readOutcomes()
    {
        std::vector<QString> outcomes;
        for (const bool table : {false, true}) {
            // A refusal that cost the connection is over once it is back.
            EXPECT_TRUE(waitUntil([&] { return terminal->isReachable(); }));
            await(terminal->settle());
            Query query = terminal->from(QStringLiteral("orders")).select(QStringLiteral("*, order_items(*)")).eq(QStringLiteral("restaurant_id"), restaurant);
            std::optional<QString> outcome;
            // Declared after outcome, so it is destroyed first and cannot write to an optional
            // that is gone.
            QCoro::Task<> reading = table ? settleRead(query.executeTable(), &outcome) : settleRead(query.execute(), &outcome);
            // Never a hang: the answer's deadline ends any call.
            EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); }, 60000));
            // Matches no expected text, so a read that never ended shows up in the comparison too.
            outcomes.push_back(outcome.value_or(QStringLiteral("<no end>")));
        }
        return outcomes;
    }

    // Short, so that cases without a usable answer end soon. At 50 ms a byte it lets about 30
    // bytes through, of an answer of over 100,000.
    static constexpr int patienceMs = 1500;
    MemoryPreferences prefs;
    QString restaurant;
    QString waiter;
    std::unique_ptr<ServedBackend> real;
    std::unique_ptr<PosingServer> posing;
    std::unique_ptr<RemoteBackend> terminal;
};

TEST_F(PosingServerTest, ForgedAnswersToAReadAreRefusedWithAClearError)
{
    const QString unreadable = QStringLiteral("The Kobu server at %1 gave an answer that could not be read (status 200).").arg(posing->url());
    // Both cases expecting this declare a huge length but send only a few bytes, so the refusal
    // has to come from the declared length. 300,000,000 is above 256 MB, which is 268,435,456
    // bytes.
    const QString tooLarge = QStringLiteral("The Kobu server at %1 gave an answer larger than 256 MB.").arg(posing->url());
    const QString unreachable = terminal->outageMessage(RemoteBackend::CallEffect::Loads, true);
    // The brackets balance, so the depth is the only thing wrong with this JSON.
    const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
    const struct {
        const char* name;
        QByteArray answer;
        QString expected;
        int trickleMs = 0;
    } cases[] = {
        {"a length beyond what a terminal reads", "HTTP/1.1 200 OK\r\nContent-Length: 300000000\r\n\r\n{\"rows\":[", tooLarge},
        {"a length beyond any memory", "HTTP/1.1 200 OK\r\nContent-Length: 9223372036854775807\r\n\r\n{", tooLarge},
        {"not JSON", answerOf("<html>Welcome</html>"), unreadable},
        {"rows of another type", answerOf(R"({"rows":"none"})"), unreadable},
        {"rows that are not objects", answerOf(R"({"rows":[{"id":"a"},2]})"), unreadable},
        {"no rows", answerOf(R"({"result":[]})"), unreadable},
        {"nesting deep enough to exhaust the stack", answerOf(R"({"rows":[{"id":)" + deep + "}]}"), unreadable},
        {"a head that never ends", "HTTP/1.1 200 OK\r\n" + QByteArray(100 * 1024, 'x'), unreachable},
        {"a body that trickles on and on", "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + QByteArray(100000, ' '),
         unreachable, 50},
        {"a sound answer again", answerOf(R"({"rows":[{"id":"o-1","order_items":[]}]})"), QStringLiteral("<accepted>")},
    };
    // The order matters at the end: the sound answer comes last, on the same terminal, and shows
    // that none of the refusals before it left the terminal unusable.
    for (const auto& c : cases) {
        posing->answer = c.answer;
        posing->trickleMs = c.trickleMs;
        for (const QString& outcome : readOutcomes())
            EXPECT_EQ(outcome.toStdString(), c.expected.toStdString()) << c.name;
    }
}

// A write the server could not make, or whose answer never came, says what
// became of it after the action's own words; a read says it could not load.
TEST_F(PosingServerTest, AFailedCallSaysWhetherAnythingWasSaved)
{
    const QString at = QStringLiteral("the Kobu server at ") + posing->url();
    const QByteArray unavailable = "503 Service Unavailable";
    // Used for a write and a read alike, so the two expected texts differ only by what was asked.
    // The part after the colon, "connection refused", reappears in brackets in both.
    const QByteArray databaseDown =
        answerOf(R"({"message":"The database server cannot be reached: connection refused.","code":"KOBU-NET"})", unavailable);
    // "The server closing" has the same status and code as the database out of reach; only its
    // message differs, and the expected wording differs with it.
    const struct {
        const char* name;
        bool write;
        QByteArray answer;
        QString expected;
    } cases[] = {
        {"the database out of reach", true, databaseDown,
         at + " cannot reach its database (connection refused). Nothing was saved; do it again once the database is back."},
        {"a read with the database out of reach", false, databaseDown,
         at + " cannot reach its database (connection refused), so nothing could be loaded. Try again once the database is back."},
        {"the database lost at the commit", true,
         answerOf(R"({"message":"The database server stopped answering at the commit.","code":"KOBU-UNSURE"})", unavailable),
         at + " lost its database before the change was confirmed, so whether it was saved is not known. Check before doing it again."},
        {"the server closing", true, answerOf(R"({"message":"The server is shutting down.","code":"KOBU-NET"})", unavailable),
         at + " cannot be reached. Nothing was saved; do it again once the server is back."},
        {"no answer to a sent write", true, QByteArray(),
         at + " stopped answering, so whether it was saved is not known. Check before doing it again."},
        {"no answer to a read", false, QByteArray(), at + " cannot be reached, so nothing could be loaded. Try again once the server is back."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        posing->answer = c.answer;
        // A case without an answer may have cost the terminal its connection, and the next must
        // not start before it is back.
        ASSERT_TRUE(waitUntil([&] { return terminal->isReachable(); }));
        await(terminal->settle());
        Query query = terminal->from(QStringLiteral("menu_items"));
        std::optional<QString> outcome;
        // The insert never reaches the real store, because the posing server passes on only the
        // event stream; what the terminal says was saved rests on the forged answer alone.
        QCoro::Task<> calling = c.write ? settleRead(query.insert({{"restaurant_id", restaurant}, {"name", "Tea"}, {"base_price", 20.0}}), &outcome)
                                        : settleRead(query.select(QStringLiteral("*")).execute(), &outcome);
        ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }, 60000));
        EXPECT_EQ(outcome->toStdString(), c.expected.toStdString());
    }
}

} // namespace
} // namespace kobu::test
