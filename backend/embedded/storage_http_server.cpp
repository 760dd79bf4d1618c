#include "backend/embedded/storage_http_server.h"

#include "backend/http/http_head.h"
#include "platform/clock.h"

#include <QPointer>
#include <QTcpSocket>
#include <QUrl>

namespace kobu {

namespace {

// After a refusal the rest of the request is read and dropped for a moment,
// so the client sees the answer rather than a reset.
constexpr qint64 drainBytes = 1024 * 1024;
constexpr int drainMs = 2000;
constexpr qint64 readChunk = 64 * 1024;

} // namespace

struct StorageHttpServer::Connection {
    QTcpSocket* socket = nullptr;
    QByteArray buffer; // the next request's head, never more than the cap
    qint64 skipping = 0; // body bytes still to pass over
    bool busy = false; // an answer is on its way; later requests wait
    bool draining = false; // refused: what comes is dropped, then the connection closes
    qint64 drained = 0;
    OneShotTimer idle;
};

StorageHttpServer::StorageHttpServer(QString urlPrefix, qint64 maximumBodyBytes, Lookup lookup, QObject* parent)
    : QObject(parent)
    , m_urlPrefix(std::move(urlPrefix))
    , m_maximumBodyBytes(maximumBodyBytes)
    , m_lookup(std::move(lookup))
{
    connect(&m_server, &QTcpServer::newConnection, this, &StorageHttpServer::accept);
}

StorageHttpServer::~StorageHttpServer()
{
    for (Connection* connection : std::as_const(m_connections)) {
        connection->socket->disconnect(this);
        connection->socket->abort();
        delete connection->socket;
        delete connection;
    }
}

bool StorageHttpServer::listen(quint16 port)
{
    return m_server.isListening() || m_server.listen(QHostAddress::LocalHost, port);
}

quint16 StorageHttpServer::port() const { return m_server.serverPort(); }

void StorageHttpServer::accept()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(nullptr);
        // Qt stops reading from the system once this much waits unread.
        socket->setReadBufferSize(readChunk);
        auto* connection = new Connection;
        connection->socket = socket;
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
            if (known && !known->busy && !known->draining)
                known->idle.start(idleTimeoutMs);
        });
        connection->idle.start(idleTimeoutMs, [this, connection] { drop(connection); });
        readFrom(connection);
    }
}

void StorageHttpServer::readFrom(Connection* connection)
{
    QTcpSocket* socket = connection->socket;
    while (!connection->busy) {
        if (connection->draining) {
            while (socket->bytesAvailable() > 0)
                connection->drained += socket->read(readChunk).size();
            if (connection->drained > drainBytes)
                drop(connection);
            return;
        }
        if (connection->skipping > 0) {
            const qint64 buffered = std::min<qint64>(connection->skipping, connection->buffer.size());
            connection->buffer.remove(0, buffered);
            connection->skipping -= buffered;
            while (connection->skipping > 0 && socket->bytesAvailable() > 0)
                connection->skipping -= socket->read(std::min(connection->skipping, readChunk)).size();
            if (connection->skipping > 0)
                return;
        }
        const qsizetype end = connection->buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            if (connection->buffer.size() > maximumHeadBytes) {
                refuse(connection, 431, "Request headers are too large.");
                return;
            }
            const QByteArray more = socket->read(maximumHeadBytes + 1 - connection->buffer.size());
            if (more.isEmpty())
                return;
            connection->buffer += more;
            continue;
        }
        if (end + 4 > maximumHeadBytes) {
            refuse(connection, 431, "Request headers are too large.");
            return;
        }
        const HttpHead request = parseHttpHead(connection->buffer.left(end));
        connection->buffer.remove(0, end + 4);
        if (!request.valid) {
            refuse(connection, 400, "Bad request.");
            return;
        }
        if (request.chunked) {
            refuse(connection, 501, "Chunked request bodies are not accepted.");
            return;
        }
        if (request.contentLength > m_maximumBodyBytes) {
            refuse(connection, 413, "The request body is too large.");
            return;
        }
        connection->skipping = request.contentLength;
        connection->busy = true;
        connection->idle.stop();
        answer(socket, QString::fromLatin1(request.method), QString::fromLatin1(request.target), request.close);
    }
}

QCoro::Task<> StorageHttpServer::answer(QTcpSocket* socket, QString method, QString target, bool closeAfter)
{
    const QPointer<StorageHttpServer> self(this);
    const bool head = method == QLatin1String("HEAD");
    ServedObject object;
    int status = 404;
    if (!head && method != QLatin1String("GET")) {
        status = 405;
    } else {
        const QString path = QUrl(target).path(QUrl::FullyDecoded);
        if (path.startsWith(m_urlPrefix)) {
            try {
                object = co_await m_lookup(path.mid(m_urlPrefix.size()));
            } catch (const std::exception&) {
                object = ServedObject();
            }
            if (!self)
                co_return;
            if (object.found)
                status = 200;
        }
    }
    Connection* connection = m_connections.value(socket);
    if (!connection)
        co_return;
    QByteArray response;
    if (status == 200) {
        const QByteArray cache = "Cache-Control: max-age=" + QByteArray::number(object.maxAgeSeconds) + "\r\n";
        response = httpResponseHead(200, object.contentType, object.bytes.size(), closeAfter, cache);
        if (!head)
            response += object.bytes;
    } else {
        const QByteArray body = status == 404 ? QByteArray("Object not found") : httpReason(status);
        response = httpResponseHead(status, "text/plain; charset=utf-8", body.size(), closeAfter);
        if (!head)
            response += body;
    }
    socket->write(response);
    connection->busy = false;
    if (closeAfter) {
        connection->draining = true;
        connection->idle.start(drainMs);
        socket->disconnectFromHost();
        co_return;
    }
    connection->idle.start(idleTimeoutMs);
    readFrom(connection);
}

void StorageHttpServer::refuse(Connection* connection, int status, const QByteArray& reason)
{
    QTcpSocket* socket = connection->socket;
    socket->write(httpResponseHead(status, "text/plain; charset=utf-8", reason.size(), true) + reason);
    socket->flush();
    connection->buffer.clear();
    connection->skipping = 0;
    connection->draining = true;
    connection->idle.start(drainMs);
    readFrom(connection);
}

void StorageHttpServer::drop(Connection* connection)
{
    QTcpSocket* socket = connection->socket;
    m_connections.remove(socket);
    connection->idle.stop();
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    delete connection;
}

} // namespace kobu
