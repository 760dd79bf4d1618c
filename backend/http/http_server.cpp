#include "backend/http/http_server.h"

#include "backend/http/http_head.h"
#include "platform/clock.h"

#include <QPointer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace kobu {

namespace {

// After a refusal the rest of the request is read and dropped for a moment,
// so the client sees the answer rather than a reset; never kept.
constexpr qint64 leastDrainBytes = 1024 * 1024;
constexpr qint64 mostDrainBytes = 32 * 1024 * 1024;
constexpr int drainMs = 2000;
constexpr qint64 readChunk = 64 * 1024;
// From this size a body is handed to the socket as it is, apart from the head.
constexpr qint64 largeBody = 64 * 1024;

QByteArray endOfHead() { return QByteArrayLiteral("\r\n\r\n"); }

// At most limit bytes, asking for no more than have arrived: a read of
// more allocates the whole limit first, and a block that large makes the
// allocator tidy up everything the last answer freed, on every request.
QByteArray readSome(QTcpSocket* socket, qint64 limit) { return socket->read(std::min(limit, socket->bytesAvailable())); }

HttpRequest requestOf(const HttpHead& head, const QHostAddress& peer)
{
    HttpRequest request;
    request.peer = peer;
    request.method = head.method;
    const QUrl url(QString::fromLatin1(head.target));
    request.path = url.path(QUrl::FullyDecoded);
    request.query = QUrlQuery(url);
    request.headers = head.headers;
    request.contentLength = head.contentLength;
    return request;
}

QString headTooLarge() { return QStringLiteral("The request headers are too large."); }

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

struct HttpServer::Connection {
    QTcpSocket* socket = nullptr;
    QHostAddress peer;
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
    qint64 drained = 0;
    qint64 drainLimit = leastDrainBytes;
    // The handshake's, the idle connection's, the request's or the drain's.
    OneShotTimer deadline;
};

HttpServer::HttpServer(HttpRoutes routes, QObject* parent)
    : QObject(parent)
    , m_routes(std::move(routes))
{
}

HttpServer::~HttpServer() { close(); }

bool HttpServer::listen(const QHostAddress& address, quint16 port, const std::optional<QSslConfiguration>& tls)
{
    close();
    m_tls = tls;
    m_server = std::make_unique<Listener>([this](qintptr descriptor) { accept(descriptor); });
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
    std::unique_ptr<QTcpSocket> taken = m_tls ? std::make_unique<QSslSocket>() : std::make_unique<QTcpSocket>();
    if (!taken->setSocketDescriptor(descriptor))
        return;
    const QHostAddress peer = taken->peerAddress();
    // Beyond a cap the connection is closed before anything is read from it.
    if (m_open >= m_limits.total || m_openFrom.value(peer) >= m_limits.perAddress) {
        taken->abort();
        return;
    }
    ++m_open;
    ++m_openFrom[peer];
    QTcpSocket* socket = taken.release();
    // Qt stops reading from the system once this much waits unread.
    socket->setReadBufferSize(readChunk);
    // An answer goes out whole at once: the tail of a large one must
    // not wait for the client's acknowledgement of what went before.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    auto* connection = new Connection;
    connection->socket = socket;
    connection->peer = peer;
    m_connections.insert(socket, connection);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        if (Connection* known = m_connections.value(socket))
            readFrom(known);
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        if (Connection* known = m_connections.value(socket))
            drop(known);
    });
    // A large answer still on its way is no idleness.
    connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] {
        Connection* known = m_connections.value(socket);
        if (known && known->ready && !known->started && !known->busy && !known->draining)
            known->deadline.start(idleTimeoutMs);
    });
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
    delete connection;
    // The WebSocket keeps its place until it ends.
    auto released = std::make_shared<bool>(false);
    const auto giveBack = [this, peer, released] {
        if (!std::exchange(*released, true))
            release(peer);
    };
    connect(socket, &QAbstractSocket::disconnected, this, giveBack);
    connect(socket, &QObject::destroyed, this, giveBack);
    emit upgradeRequested(socket, requestOf(head, peer).path);
    return true;
}

// Reads what has arrived for the connection's next request; once its head
// is whole the request waits for its limit (admit), and once its body is
// whole, for its answer. Either resumes the reading when done. From its
// first byte to its last the request is on its deadline.
void HttpServer::readFrom(Connection* connection)
{
    QTcpSocket* socket = connection->socket;
    while (!connection->busy) {
        if (connection->draining) {
            while (socket->bytesAvailable() > 0)
                connection->drained += socket->read(readChunk).size();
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
                if (more.isEmpty())
                    return;
                connection->buffer += more;
                continue;
            }
            if (end + 4 > maximumHeadBytes) {
                refuse(connection, 431, headTooLarge());
                return;
            }
            const HttpHead head = parseHttpHead(connection->buffer.left(end));
            connection->buffer.remove(0, end + 4);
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
            admit(socket, requestOf(head, connection->peer), head.close);
            return;
        }
        if (connection->keepBody) {
            while (connection->buffer.size() < connection->bodyLeft) {
                const QByteArray more = readSome(socket, std::min(readChunk, connection->bodyLeft - connection->buffer.size()));
                if (more.isEmpty())
                    return;
                connection->buffer += more;
            }
            connection->request.body = connection->buffer.left(connection->bodyLeft);
            connection->buffer.remove(0, connection->bodyLeft);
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
        answer(socket, std::move(request), connection->closeAfter);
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
    connection->request = std::move(head);
    connection->bodyLeft = length;
    connection->keepBody = limit.keep;
    connection->closeAfter = closeAfter;
    readFrom(connection);
}

QCoro::Task<> HttpServer::answer(QTcpSocket* socket, HttpRequest request, bool closeAfter)
{
    const QPointer<HttpServer> self(this);
    const QPointer<QTcpSocket> alive(socket);
    const bool head = request.method == "HEAD";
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
    QByteArray bytes = httpResponseHead(response.status, response.contentType, response.body.size(), closeAfter,
                                        response.extraHeaders);
    // The socket keeps a large body as it is (a day's orders), without
    // copying it behind the head; a small one goes in the head's segment.
    const bool bodyApart = !head && response.body.size() >= largeBody;
    if (!head && !bodyApart)
        bytes += response.body;
    socket->write(bytes);
    if (bodyApart)
        socket->write(response.body);
    connection->busy = false;
    connection->started = false;
    if (closeAfter) {
        connection->draining = true;
        connection->deadline.start(drainMs);
        socket->disconnectFromHost();
        co_return;
    }
    connection->deadline.start(idleTimeoutMs);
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
    m_connections.remove(socket);
    connection->deadline.stop();
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    release(connection->peer);
    delete connection;
}

void HttpServer::release(const QHostAddress& peer)
{
    --m_open;
    auto from = m_openFrom.find(peer);
    if (from != m_openFrom.end() && --from.value() <= 0)
        m_openFrom.erase(from);
}

} // namespace kobu
