#include "backend/http/http_server.h"

#include "backend/http/http_head.h"
#include "platform/clock.h"

#include <QPointer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <limits>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <linux/sockios.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace kobu {

namespace {

// After a refusal the rest of the request is read and dropped for a moment,
// so the client sees the answer rather than a reset; never kept.
constexpr qint64 leastDrainBytes = 1024 * 1024;
constexpr qint64 mostDrainBytes = 32 * 1024 * 1024;
constexpr int drainMs = 2000;
constexpr qint64 readChunk = 64 * 1024;
// How often connections whose answers wait are looked at again.
constexpr int backedUpCheckMs = 100;
// From this size a body is handed to the socket as it is, apart from the head.
constexpr qint64 largeBody = 64 * 1024;
constexpr int listenBacklog = 1024;
// A connection made or answered this recently is not yet idle.
constexpr qint64 settlingMs = 1000;
// A device holding two places takes a third from one holding more at most
// this often: a terminal reconnecting needs it now and then, while a crowd
// wanting more than its share would trade places with itself endlessly.
constexpr qint64 thirdPlaceEveryMs = 10 * 1000;
// Requests taken from one connection in one round of the event loop: a
// caller that sends them without waiting for their answers (no terminal
// does) gets no more than one that waits.
constexpr int maximumBurst = 1;
// What the system holds of a connection's answers not yet taken: enough for
// a fast network, and a bound on answers nobody reads (the system would
// otherwise grow it to megabytes, beyond what the connection may keep
// waiting here).
constexpr int sendBufferBytes = 32 * 1024;

QByteArray endOfHead() { return QByteArrayLiteral("\r\n\r\n"); }

// At most limit bytes, asking for no more than have arrived: a read of
// more allocates the whole limit first, and a block that large makes the
// allocator tidy up everything the last answer freed, on every request.
QByteArray readSome(QTcpSocket* socket, qint64 limit) { return socket->read(std::min(limit, socket->bytesAvailable())); }

HttpRequest requestOf(const HttpHead& head, const QHostAddress& peer, QTcpSocket* caller)
{
    HttpRequest request;
    request.peer = peer;
    request.caller = caller;
    request.method = head.method;
    const QUrl url(QString::fromLatin1(head.target));
    request.path = url.path(QUrl::FullyDecoded);
    request.query = QUrlQuery(url);
    request.headers = head.headers;
    request.contentLength = head.contentLength;
    return request;
}

QString headTooLarge() { return QStringLiteral("The request headers are too large."); }

// The peer of a connection the system handed over, before Qt has it.
QHostAddress peerOf(qintptr descriptor)
{
    sockaddr_storage address{};
#ifdef Q_OS_WIN
    int length = sizeof(address);
    if (::getpeername(SOCKET(descriptor), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return {};
#else
    socklen_t length = sizeof(address);
    if (::getpeername(int(descriptor), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return {};
#endif
    return QHostAddress(reinterpret_cast<const sockaddr*>(&address));
}

void closeDescriptor(qintptr descriptor)
{
#ifdef Q_OS_WIN
    ::closesocket(SOCKET(descriptor));
#else
    ::close(int(descriptor));
#endif
}

// A socket whose reading may be held back (holdReading).
class ReadHold {
public:
    virtual ~ReadHold() = default;
    std::function<bool()> held;
};

template <typename Socket>
class HoldableSocket final : public Socket, public ReadHold {
public:
    qint64 bytesAvailable() const override { return held && held() ? 0 : Socket::bytesAvailable(); }
};

// Takes each connection as the system hands it over: nothing waits in
// Qt's queue of pending connections, where connections still in their TLS
// handshake would count against its length and stop the accepting of
// others.
class Listener final : public QTcpServer {
public:
    explicit Listener(std::function<void(qintptr)> take)
        : m_take(std::move(take))
    {
    }

protected:
    void incomingConnection(qintptr descriptor) override { m_take(descriptor); }

private:
    std::function<void(qintptr)> m_take;
};

} // namespace

QHostAddress deviceAddress(const QHostAddress& peer)
{
    bool isIPv4 = false;
    const quint32 ipv4 = peer.toIPv4Address(&isIPv4);
    if (isIPv4)
        return QHostAddress(ipv4);
    if (peer.protocol() != QAbstractSocket::IPv6Protocol)
        return peer;
    // Without its scope: fe80::1 is one device on whichever link it came.
    return QHostAddress(peer.toIPv6Address());
}

QHostAddress networkOf(const QHostAddress& device)
{
    if (device.protocol() == QAbstractSocket::IPv4Protocol)
        return QHostAddress(device.toIPv4Address() & 0xFFFFFF00u);
    if (device.protocol() != QAbstractSocket::IPv6Protocol)
        return device;
    Q_IPV6ADDR bytes = device.toIPv6Address();
    std::fill(bytes.c + 8, bytes.c + 16, quint8(0));
    return QHostAddress(bytes);
}

void holdReading(QTcpSocket* socket, std::function<bool()> held)
{
    if (auto* holdable = dynamic_cast<ReadHold*>(socket))
        holdable->held = std::move(held);
}

void resumeReading(QTcpSocket* socket)
{
    // From the event loop, not from within whoever let go of the hold.
    QMetaObject::invokeMethod(
        socket,
        [socket] {
            if (socket->bytesAvailable() > 0)
                emit socket->readyRead();
        },
        Qt::QueuedConnection);
}

qint64 heldBytes(const QAbstractSocket* socket)
{
    qint64 held = socket->bytesToWrite();
    if (const auto* secure = qobject_cast<const QSslSocket*>(socket))
        held += secure->encryptedBytesToWrite();
    return held;
}

namespace {

// Besides what a socket holds, what the system still holds for it: sent
// and not yet acknowledged, or not sent at all (on Linux; elsewhere none
// is counted).
qint64 unacknowledgedBytes(const QAbstractSocket* socket)
{
#ifdef Q_OS_LINUX
    int queued = 0;
    if (::ioctl(int(socket->socketDescriptor()), SIOCOUTQ, &queued) == 0)
        return queued;
#else
    Q_UNUSED(socket);
#endif
    return 0;
}

// Whether a connection's answers not taken by its client, here and in the
// system, keep its next requests waiting.
bool backsUp(const QAbstractSocket* socket) { return heldBytes(socket) + unacknowledgedBytes(socket) > HttpServer::maximumUnsentBytes; }

} // namespace

// Given back when the last holder lets go: the connection while the body
// is read, then its answer until it is made, whether or not the caller is
// still there.
HttpBodyShare::HttpBodyShare(HttpServer* server, qint64 bytes)
    : m_server(server)
{
    add(bytes);
}

HttpBodyShare::~HttpBodyShare()
{
    if (!m_server)
        return;
    m_server->m_bodyBytes -= m_bytes;
    m_server->returnMemorySoon();
}

void HttpBodyShare::add(qint64 bytes)
{
    m_bytes += bytes;
    if (m_server)
        m_server->m_bodyBytes += bytes;
}

// A large answer's part of the answers' allowance while the connection
// holds it.
struct HttpServer::AnswerHold {
    AnswerHold(HttpServer* server, const QHostAddress& peer, qint64 bytes)
        : server(server)
        , peer(peer)
        , bytes(bytes)
    {
        server->m_answerBytes += bytes;
        server->m_answerBytesFrom[peer] += bytes;
        held.start();
    }
    ~AnswerHold()
    {
        if (!server)
            return;
        server->m_answerBytes -= bytes;
        if ((server->m_answerBytesFrom[peer] -= bytes) <= 0)
            server->m_answerBytesFrom.remove(peer);
        server->returnMemorySoon();
        emit server->answerRoomFreed();
    }
    QPointer<HttpServer> server;
    QHostAddress peer;
    qint64 bytes;
    QElapsedTimer held;
};

struct HttpServer::Connection {
    QTcpSocket* socket = nullptr;
    QHostAddress peer;
    quint64 number = 0;
    std::shared_ptr<HttpBodyShare> share; // of the admitted request's body
    QByteArray buffer; // the head being read, then the body
    HttpRequest request; // admitted, its body not yet whole
    qint64 bodyLeft = -1; // of the admitted request; -1 while none is
    bool keepBody = true;
    bool closeAfter = false;
    bool ready = false; // its TLS handshake, if any, is done
    bool firstRequest = true;
    bool started = false; // a request's first byte came: its deadline runs
    bool busy = false; // its limit or its answer is on its way; later requests wait
    bool draining = false; // refused: what comes is dropped, then the connection closes
    bool backedUp = false; // its answers wait unsent: nothing more is read until they go
    // The answer being sent: the rest of its body, or of its file.
    QByteArray outgoing;
    std::shared_ptr<QIODevice> file;
    qint64 left = 0;
    bool sending = false;
    bool pumping = false;
    bool closing = false; // the answer sent, the connection closes
    std::unique_ptr<AnswerHold> answerHold;
    QElapsedTimer moved; // since the network last took a byte of it
    int burst = 0; // requests taken since it last ran out of them
    QElapsedTimer quiet; // since it was made or last answered
    qint64 drained = 0;
    qint64 drainLimit = leastDrainBytes;
    // The handshake's, the idle connection's, the request's or the drain's.
    OneShotTimer deadline;
};

HttpServer::HttpServer(HttpRoutes routes, QObject* parent)
    : QObject(parent)
    , m_routes(std::move(routes))
{
    m_returnMemory.setSingleShot(true);
    m_returnMemory.setInterval(1000);
    m_backedUp.setInterval(backedUpCheckMs);
    connect(&m_backedUp, &QTimer::timeout, this, [this] {
        // By socket: reading one connection's next request may close others.
        bool waiting = false;
        for (QTcpSocket* socket : m_connections.keys()) {
            const Connection* connection = m_connections.value(socket);
            if (!connection || !connection->backedUp)
                continue;
            waiting = true;
            progressed(socket);
        }
        if (!waiting)
            m_backedUp.stop();
    });
#ifdef __GLIBC__
    connect(&m_returnMemory, &QTimer::timeout, this, [] { malloc_trim(0); });
#endif
}

HttpServer::~HttpServer() { close(); }

bool HttpServer::listen(const QHostAddress& address, quint16 port, const std::optional<QSslConfiguration>& tls)
{
    close();
    m_tls = tls;
    m_server = std::make_unique<Listener>([this](qintptr descriptor) { accept(descriptor); });
    // A crowd connecting again and again must not fill the system's queue
    // of connections not yet taken, where a terminal's would wait its turn.
    m_server->setListenBacklogSize(listenBacklog);
    if (!m_server->listen(address, port)) {
        m_error = m_server->errorString();
        m_server.reset();
        return false;
    }
    return true;
}

QString HttpServer::errorString() const { return m_error; }

quint16 HttpServer::port() const { return m_server ? m_server->serverPort() : 0; }

bool HttpServer::isListening() const { return m_server && m_server->isListening(); }

void HttpServer::close()
{
    if (m_server) {
        m_server->close();
        m_server.reset();
    }
    const QList<Connection*> connections = m_connections.values();
    for (Connection* connection : connections)
        drop(connection);
}

void HttpServer::accept(qintptr descriptor)
{
    // Beyond a cap the connection is closed before anything is read from
    // it, and before a socket object is made for it: a crowd connecting
    // again and again costs two system calls each time.
    QHostAddress peer = deviceAddress(peerOf(descriptor));
    // A network whose devices of its own all hold places: another of its
    // addresses takes a place as the network's one device more.
    if (!m_openFrom.contains(peer) && m_devicesIn.value(networkOf(peer)) >= m_limits.devicesPerNetwork)
        peer = networkOf(peer);
    if (peer.isNull() || m_openFrom.value(peer) >= m_limits.perAddress || (m_open >= m_limits.total && !makeRoom(peer))) {
        closeDescriptor(descriptor);
        return;
    }
    std::unique_ptr<QTcpSocket> taken;
    if (m_tls)
        taken = std::make_unique<HoldableSocket<QSslSocket>>();
    else
        taken = std::make_unique<HoldableSocket<QTcpSocket>>();
    if (!taken->setSocketDescriptor(descriptor)) {
        closeDescriptor(descriptor);
        return;
    }
    ++m_open;
    countPlace(peer, 1);
    QTcpSocket* socket = taken.release();
    m_socketsFrom.insert(peer, socket);
    // Qt stops reading from the system once this much waits unread.
    socket->setReadBufferSize(readChunk);
    // An answer goes out whole at once: the tail of a large one must
    // not wait for the client's acknowledgement of what went before.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, sendBufferBytes);
    auto* connection = new Connection;
    connection->socket = socket;
    connection->peer = peer;
    connection->number = ++m_accepted;
    connection->quiet.start();
    connection->moved.start();
    m_connections.insert(socket, connection);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        Connection* known = m_connections.value(socket);
        if (!known)
            return;
        // A client that sends its next request has taken the last answer:
        // what the system held of it is gone by now.
        if (known->backedUp && !backsUp(socket))
            known->backedUp = false;
        readFrom(known);
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        if (Connection* known = m_connections.value(socket))
            drop(known);
    });
    // On TLS, what went to the network; bytesWritten only says what was
    // encrypted.
    if (m_tls)
        connect(static_cast<QSslSocket*>(socket), &QSslSocket::encryptedBytesWritten, this, [this, socket] { progressed(socket); });
    else
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { progressed(socket); });
    connection->deadline.start(m_tls ? handshakeTimeoutMs : idleTimeoutMs, [this, connection] { drop(connection); });
    if (!m_tls) {
        start(connection);
        return;
    }
    auto* secure = static_cast<QSslSocket*>(socket);
    secure->setSslConfiguration(*m_tls);
    connect(secure, &QSslSocket::encrypted, this, [this, socket] {
        if (Connection* known = m_connections.value(socket))
            start(known);
    });
    connect(secure, &QAbstractSocket::errorOccurred, this, [this, secure] {
        Connection* known = m_connections.value(secure);
        if (known && !known->ready)
            drop(known);
    });
    secure->startServerEncryption();
}

void HttpServer::start(Connection* connection)
{
    connection->ready = true;
    connection->deadline.start(idleTimeoutMs);
    readFrom(connection);
}

// The first request of a connection is only peeked at: an upgrade leaves
// the socket as it came for the WebSocket server. True while the head is
// incomplete or once the socket is handed over.
bool HttpServer::offerUpgrade(Connection* connection)
{
    QTcpSocket* socket = connection->socket;
    const QByteArray peeked = socket->peek(maximumHeadBytes + 1);
    const qsizetype end = peeked.indexOf(endOfHead());
    if (end < 0)
        return peeked.size() <= maximumHeadBytes;
    connection->firstRequest = false;
    const HttpHead head = parseHttpHead(peeked.left(end));
    if (!head.valid || head.method != "GET" || head.headers.value("upgrade").toLower() != "websocket")
        return false;
    m_connections.remove(socket);
    connection->deadline.stop();
    socket->disconnect(this);
    const QHostAddress peer = connection->peer;
    Upgraded upgraded{peer, connection->number, false, {}};
    upgraded.since.start();
    m_upgraded.insert(socket, upgraded);
    delete connection;
    // The WebSocket keeps its place until it ends.
    connect(socket, &QAbstractSocket::disconnected, this, [this, socket] { releaseUpgraded(socket); });
    connect(socket, &QObject::destroyed, this, [this, socket] { releaseUpgraded(socket); });
    emit upgradeRequested(socket, requestOf(head, peer, socket).path);
    return true;
}

void HttpServer::setSignedIn(QTcpSocket* upgraded, bool signedIn)
{
    const auto known = m_upgraded.find(upgraded);
    if (known != m_upgraded.end())
        known->signedIn = signedIn;
}

qint64 HttpServer::unsentBytes() const
{
    qint64 unsent = 0;
    for (const Connection* connection : m_connections)
        unsent += heldBytes(connection->socket) + unacknowledgedBytes(connection->socket);
    return unsent;
}

// A large answer, or a file, still on its way is no idleness: each piece
// the network takes lets the next go, and answers that went let the
// reading go on.
void HttpServer::progressed(QTcpSocket* socket)
{
    Connection* known = m_connections.value(socket);
    if (!known || !known->ready || known->draining)
        return;
    if (known->sending) {
        known->moved.start();
        known->deadline.start(idleTimeoutMs);
        sendMore(known);
        return;
    }
    if (known->started || known->busy)
        return;
    known->deadline.start(idleTimeoutMs);
    if (known->backedUp && !backsUp(socket)) {
        known->backedUp = false;
        readFrom(known);
    }
}

// The answers' allowance is full: the answer whose client took nothing of
// it for longest gives way if it stood still long enough, else the one
// held longest if held long enough; until there is room or none may go.
bool HttpServer::roomForAnswers(const QHostAddress& asker)
{
    const qint64 askerHolds = asker.isNull() ? std::numeric_limits<qint64>::max() : m_answerBytesFrom.value(asker);
    while (m_answerBytes >= m_answerMemory) {
        Connection* standing = nullptr;
        Connection* oldest = nullptr;
        Connection* most = nullptr; // the longest held of the device holding the most
        qint64 mostBytes = askerHolds;
        for (Connection* connection : std::as_const(m_connections)) {
            if (!connection->answerHold)
                continue;
            if (connection->moved.hasExpired(standingAnswerMs)
                && (!standing || connection->moved.elapsed() > standing->moved.elapsed()))
                standing = connection;
            if (connection->answerHold->held.hasExpired(longestAnswerMs)
                && (!oldest || connection->answerHold->held.elapsed() > oldest->answerHold->held.elapsed()))
                oldest = connection;
            const qint64 holds = m_answerBytesFrom.value(connection->peer);
            if (holds > mostBytes
                || (most && holds == mostBytes && connection->answerHold->held.elapsed() > most->answerHold->held.elapsed())) {
                most = connection;
                mostBytes = holds;
            }
        }
        Connection* givesWay = standing ? standing : oldest ? oldest : most;
        if (!givesWay)
            return false;
        drop(givesWay);
    }
    return true;
}

// A connection just made, or just answered, has a moment to send its
// request before it counts as idle: a terminal's is never taken before it
// could be used.
bool HttpServer::givesWay(const Connection& connection)
{
    if (connection.draining || connection.backedUp || (connection.sending && connection.moved.hasExpired(settlingMs)))
        return true;
    return (!connection.ready || (!connection.started && !connection.busy)) && connection.quiet.hasExpired(settlingMs);
}

// Every place is taken: frees one for a connection from the newcomer's
// address, as the class comment says; false when none may be taken. A
// crowd knocking again and again is refused without a look at any
// connection.
bool HttpServer::makeRoom(const QHostAddress& newcomer)
{
    const int held = m_openFrom.value(newcomer);
    bool tookThird = false;
    struct Choice {
        bool yields = false;
        quint64 number = 0;
        Connection* connection = nullptr;
        QTcpSocket* upgraded = nullptr;
    } best;
    // Among the connections of the addresses looked at, an idle or unsigned
    // one first, the oldest first.
    const auto consider = [&](const QHostAddress& from) {
        for (auto it = m_socketsFrom.constFind(from); it != m_socketsFrom.cend() && it.key() == from; ++it) {
            Choice candidate;
            if (Connection* connection = m_connections.value(it.value())) {
                candidate = Choice{givesWay(*connection), connection->number, connection, nullptr};
            } else if (const auto upgraded = m_upgraded.constFind(it.value()); upgraded != m_upgraded.cend()) {
                candidate = Choice{!upgraded->signedIn && upgraded->since.hasExpired(settlingMs), upgraded->number, nullptr, it.value()};
            } else {
                continue;
            }
            if ((best.connection || best.upgraded)
                && (best.yields > candidate.yields || (best.yields == candidate.yields && candidate.number > best.number)))
                continue;
            best = candidate;
        }
    };
    // A device holding a terminal's share replaces a kept connection of its
    // own that waits idle for its next request (as a terminal does the one
    // it gave up, before the server has seen that end), and takes nobody
    // else's place.
    if (held > 0 && held <= 2) {
        for (auto it = m_socketsFrom.constFind(newcomer); it != m_socketsFrom.cend() && it.key() == newcomer; ++it) {
            Connection* connection = m_connections.value(it.value());
            if (!connection || !connection->ready || connection->started || connection->busy || connection->draining
                || connection->backedUp || connection->sending || !connection->quiet.hasExpired(settlingMs))
                continue;
            if (!best.connection || connection->number < best.number)
                best = Choice{true, connection->number, connection, nullptr};
        }
    }
    if (!best.connection && !best.upgraded) {
        int most = int(m_addressesHolding.size()) - 1;
        while (most > 0 && m_addressesHolding.at(most) == 0)
            --most;
        // A device holding two, as a terminal does, gets a third (a
        // reconnect before the server has seen the end of what it replaces)
        // from one holding more.
        const auto thirdAt = m_thirdPlaceAt.constFind(newcomer);
        const bool third = held == 2 && (thirdAt == m_thirdPlaceAt.cend() || thirdAt->hasExpired(thirdPlaceEveryMs));
        if (most < held + (third ? 1 : 2))
            return false;
        tookThird = most < held + 2;
        for (auto it = m_openFrom.cbegin(); it != m_openFrom.cend(); ++it) {
            if (it.value() == most)
                consider(it.key());
        }
    }
    if (!best.connection && !best.upgraded)
        return false;
    if (tookThird)
        m_thirdPlaceAt[newcomer].start();
    if (best.connection) {
        drop(best.connection);
        return true;
    }
    // Its WebSocket learns of it from the socket; the place is free now.
    releaseUpgraded(best.upgraded);
    best.upgraded->abort();
    return true;
}

void HttpServer::countPlace(const QHostAddress& peer, int change)
{
    int& count = m_openFrom[peer];
    const bool held = count > 0;
    if (count < int(m_addressesHolding.size()))
        --m_addressesHolding[count];
    count += change;
    if (count >= int(m_addressesHolding.size()))
        m_addressesHolding.resize(count + 1, 0);
    ++m_addressesHolding[count];
    const bool holds = count > 0;
    if (!holds) {
        m_openFrom.remove(peer);
        m_thirdPlaceAt.remove(peer);
    }
    const QHostAddress network = networkOf(peer);
    if (held == holds || network == peer)
        return;
    int& devices = m_devicesIn[network];
    devices += holds ? 1 : -1;
    if (devices <= 0)
        m_devicesIn.remove(network);
}

// Reads what has arrived for the connection's next request; once its head
// is whole the request waits for its limit (admit), and once its body is
// whole, for its answer. Either resumes the reading when done. From its
// first byte to its last the request is on its deadline.
void HttpServer::readFrom(Connection* connection)
{
    QTcpSocket* socket = connection->socket;
    while (!connection->busy && !connection->backedUp) {
        if (connection->draining) {
            while (socket->bytesAvailable() > 0)
                connection->drained += socket->skip(readChunk);
            if (connection->drained >= connection->drainLimit)
                drop(connection);
            return;
        }
        if (!connection->started && (!connection->buffer.isEmpty() || socket->bytesAvailable() > 0)) {
            connection->started = true;
            connection->deadline.start(requestTimeoutMs);
        }
        if (connection->firstRequest && m_routes.upgrades && offerUpgrade(connection))
            return;
        if (connection->bodyLeft < 0) {
            const qsizetype end = connection->buffer.indexOf(endOfHead());
            if (end < 0) {
                if (connection->buffer.size() > maximumHeadBytes) {
                    refuse(connection, 431, headTooLarge());
                    return;
                }
                const QByteArray more = readSome(socket, maximumHeadBytes + 1 - connection->buffer.size());
                if (more.isEmpty()) {
                    connection->burst = 0;
                    return;
                }
                connection->buffer += more;
                continue;
            }
            // Requests sent without waiting for their answers are taken a
            // few at a time, every other connection (and whatever else has
            // come) served between: the rest waits for a timer, which fires
            // only in the event loop's next round.
            if (++connection->burst > maximumBurst) {
                connection->burst = 0;
                QTimer::singleShot(0, this, [this, socket] {
                    if (Connection* known = m_connections.value(socket))
                        readFrom(known);
                });
                return;
            }
            if (end + 4 > maximumHeadBytes) {
                refuse(connection, 431, headTooLarge());
                return;
            }
            const HttpHead head = parseHttpHead(connection->buffer.left(end));
            connection->buffer.remove(0, end + 4);
            if (connection->buffer.isEmpty())
                connection->buffer = {};
            if (!head.valid) {
                refuse(connection, 400, QStringLiteral("The request is not valid HTTP."));
                return;
            }
            if (head.chunked) {
                refuse(connection, 411, QStringLiteral("A request body needs its length given."));
                return;
            }
            connection->firstRequest = false;
            connection->busy = true;
            admit(socket, requestOf(head, connection->peer, socket), head.close);
            return;
        }
        if (connection->keepBody) {
            while (connection->buffer.size() < connection->bodyLeft) {
                const QByteArray more = readSome(socket, std::min(readChunk, connection->bodyLeft - connection->buffer.size()));
                if (more.isEmpty())
                    return;
                connection->buffer += more;
            }
            // The body is kept in the buffer it was read into, unless more
            // came behind it.
            if (connection->buffer.size() == connection->bodyLeft) {
                connection->request.body = std::exchange(connection->buffer, {});
            } else {
                connection->request.body = connection->buffer.left(connection->bodyLeft);
                connection->buffer.remove(0, connection->bodyLeft);
            }
        } else {
            const qint64 buffered = std::min<qint64>(connection->bodyLeft, connection->buffer.size());
            connection->buffer.remove(0, buffered);
            connection->bodyLeft -= buffered;
            while (connection->bodyLeft > 0) {
                const qint64 passed = readSome(socket, std::min(readChunk, connection->bodyLeft)).size();
                if (passed == 0)
                    return;
                connection->bodyLeft -= passed;
            }
        }
        HttpRequest request = std::move(connection->request);
        connection->request = {};
        connection->bodyLeft = -1;
        connection->busy = true;
        connection->deadline.stop();
        answer(socket, std::move(request), connection->closeAfter, std::move(connection->share));
        return;
    }
}

QCoro::Task<> HttpServer::admit(QTcpSocket* socket, HttpRequest head, bool closeAfter)
{
    const QPointer<HttpServer> self(this);
    const QPointer<QTcpSocket> alive(socket);
    HttpBodyLimit limit;
    std::optional<QString> failure;
    try {
        QCoro::Task<HttpBodyLimit> deciding = m_routes.limit(head);
        limit = co_await std::move(deciding);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self || !alive)
        co_return;
    Connection* connection = m_connections.value(socket);
    if (!connection)
        co_return;
    connection->busy = false;
    if (failure) {
        refuse(connection, 500, *failure);
        co_return;
    }
    const qint64 length = head.contentLength;
    if (length > limit.bytes) {
        refuse(connection, limit.refusal, length);
        co_return;
    }
    if (limit.keep && length > 0) {
        // One body alone always fits, however small the allowance, and a
        // small one is never refused (a connection holds one at the most).
        // A large one is not read but for a little: a crowd sending large
        // bodies in turn must not keep the server reading them all.
        if (length > smallBodyBytes && m_bodyBytes > 0 && m_bodyBytes + length > m_bodyMemory) {
            refuse(connection, m_routes.refusal(503, QStringLiteral("The server is busy with other large requests. Try again in a moment.")));
            co_return;
        }
        connection->share = std::make_shared<HttpBodyShare>(this, length);
    }
    connection->request = std::move(head);
    connection->bodyLeft = length;
    connection->keepBody = limit.keep;
    // Read into one block of its size: a connection holds its body once.
    if (limit.keep && length > connection->buffer.size())
        connection->buffer.reserve(length);
    connection->closeAfter = closeAfter;
    readFrom(connection);
}

QCoro::Task<> HttpServer::answer(QTcpSocket* socket, HttpRequest request, bool closeAfter, std::shared_ptr<HttpBodyShare> share)
{
    const QPointer<HttpServer> self(this);
    const QPointer<QTcpSocket> alive(socket);
    const bool head = request.method == "HEAD";
    request.bodyShare = share;
    share.reset();
    HttpResponse response;
    try {
        QCoro::Task<HttpResponse> handled = m_routes.answer(std::move(request));
        response = co_await std::move(handled);
    } catch (const std::exception& error) {
        response = m_routes.refusal(500, QString::fromUtf8(error.what()));
    }
    if (!self || !alive)
        co_return;
    Connection* connection = m_connections.value(socket);
    if (!connection)
        co_return;
    connection->moved.start();
    const qint64 length = response.file ? response.fileBytes : response.body.size();
    QByteArray bytes = httpResponseHead(response.status, response.contentType, length, closeAfter, response.extraHeaders);
    // A small body goes in the head's segment; a large one, or a file, in
    // pieces as the client takes them, so that what a client leaves unread
    // stays here once, and on TLS is never encrypted ahead of its reading.
    if (!head && response.file) {
        connection->file = std::move(response.file);
        connection->left = length;
    } else if (!head && length >= largeBody) {
        connection->outgoing = std::move(response.body);
        connection->left = length;
        connection->answerHold = std::make_unique<AnswerHold>(this, connection->peer, length);
        // Answers whose callers were let through without waiting for room
        // make room themselves.
        if (m_answerBytes > m_answerMemory)
            roomForAnswers(connection->peer);
    } else if (!head) {
        bytes += response.body;
    }
    response = {};
    socket->write(bytes);
    connection->sending = true;
    connection->closing = closeAfter;
    connection->deadline.start(idleTimeoutMs);
    sendMore(connection);
}

// Hands the socket the next pieces of the answer while it holds less than
// a piece; once all went, the connection goes on to its next request.
void HttpServer::sendMore(Connection* connection)
{
    if (connection->pumping)
        return;
    connection->pumping = true;
    QTcpSocket* socket = connection->socket;
    while (connection->left > 0 && heldBytes(socket) < answerPieceBytes) {
        const qint64 piece = std::min(connection->left, answerPieceBytes);
        if (connection->file) {
            const QByteArray read = connection->file->read(piece);
            if (read.size() != piece) {
                // The file ended short of the length promised: nothing
                // true can follow on this connection.
                drop(connection);
                return;
            }
            socket->write(read);
        } else {
            socket->write(connection->outgoing.constData() + (connection->outgoing.size() - connection->left), piece);
        }
        connection->left -= piece;
    }
    connection->pumping = false;
    if (connection->left > 0)
        return;
    answered(connection);
}

void HttpServer::answered(Connection* connection)
{
    QTcpSocket* socket = connection->socket;
    connection->outgoing = {};
    connection->file.reset();
    connection->answerHold.reset();
    connection->sending = false;
    connection->busy = false;
    connection->started = false;
    connection->quiet.start();
    if (connection->closing) {
        connection->draining = true;
        connection->deadline.start(drainMs);
        socket->disconnectFromHost();
        return;
    }
    connection->deadline.start(idleTimeoutMs);
    // A caller that sends requests without reading the answers gets no
    // more of them until it has read what waits.
    connection->backedUp = backsUp(socket);
    // What the system holds goes without a word to the socket: it is
    // looked at again now and then.
    if (connection->backedUp && !m_backedUp.isActive())
        m_backedUp.start();
    readFrom(connection);
}

void HttpServer::refuse(Connection* connection, int status, const QString& message)
{
    refuse(connection, m_routes.refusal(status, message));
}

void HttpServer::refuse(Connection* connection, const HttpResponse& response, qint64 declaredLength)
{
    QTcpSocket* socket = connection->socket;
    socket->write(httpResponseHead(response.status, response.contentType, response.body.size(), true,
                                   response.extraHeaders)
                  + response.body);
    socket->flush();
    connection->buffer.clear();
    connection->request = {};
    connection->share.reset();
    connection->bodyLeft = -1;
    connection->draining = true;
    connection->drained = 0;
    connection->drainLimit = std::clamp(declaredLength, leastDrainBytes, mostDrainBytes);
    connection->deadline.start(drainMs);
    readFrom(connection);
}

void HttpServer::drop(Connection* connection)
{
    QTcpSocket* socket = connection->socket;
    if (connection->backedUp || connection->sending)
        returnMemorySoon();
    m_connections.remove(socket);
    connection->deadline.stop();
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    release(connection->peer, socket);
    delete connection;
}

// What a caller made the server hold (answers it did not read, a large
// body) goes back to the system, not only to the allocator, a moment after
// it was freed: once for all freed together.
void HttpServer::returnMemorySoon()
{
#ifdef __GLIBC__
    if (!m_returnMemory.isActive())
        m_returnMemory.start();
#endif
}

void HttpServer::releaseUpgraded(QTcpSocket* socket)
{
    const auto known = m_upgraded.find(socket);
    if (known == m_upgraded.end())
        return;
    const QHostAddress peer = known->peer;
    m_upgraded.erase(known);
    release(peer, socket);
}

void HttpServer::release(const QHostAddress& peer, QTcpSocket* socket)
{
    m_socketsFrom.remove(peer, socket);
    --m_open;
    countPlace(peer, -1);
}

} // namespace kobu
