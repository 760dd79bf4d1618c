#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QMultiHash>
#include <QObject>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrlQuery>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace kobu {

struct HttpRequest {
    QHostAddress peer; // the caller's address
    QByteArray method;
    QString path; // decoded
    QUrlQuery query;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    qint64 contentLength = 0; // as the head declares it
    QByteArray body;
};

struct HttpResponse {
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    QByteArray extraHeaders; // whole "Name: value\r\n" lines
};

// How much body a request may bring, decided from its head.
struct HttpBodyLimit {
    qint64 bytes = 0;
    HttpResponse refusal; // sent for a larger body
    bool keep = true; // false: the body is read and passed over, never kept
};

// What a server adds to the core: its answers and the limits of its routes.
struct HttpRoutes {
    std::function<QCoro::Task<HttpResponse>(HttpRequest)> answer;
    // From the head alone, before any of the body is read.
    std::function<QCoro::Task<HttpBodyLimit>(HttpRequest head)> limit;
    // A refusal the core makes itself (a head too large, not HTTP), in
    // the server's own words.
    std::function<HttpResponse(int status, const QString& message)> refusal;
    // A first request that asks for a WebSocket is handed over
    // (upgradeRequested) instead of answered.
    bool upgrades = false;
};

// The HTTP/1.1 server core of kobu-server and of the image storage, over
// TLS when given a configuration. What one device on the network can take
// is bounded:
// - connections: a cap in all and one per peer address. One more from an
//   address at its cap is closed at once, before a byte is read or a
//   handshake begun. With every place taken, a newcomer from an address
//   holding one or two takes the place of an idle connection of its own if
//   it has one (a terminal replacing the kept connection it gave up);
//   else that of a connection of the address holding the most, if that
//   address holds at least two more than the newcomer's: an idle one or one
//   not signed in (between requests, in its handshake, its answers unread, a
//   WebSocket without a session) first, else the oldest. So devices end up
//   with even shares, and a terminal gets the two it needs while the
//   devices number fewer than half the cap (a whole /24 for 512);
// - time: a TLS handshake has 10 seconds, and a request 30 from its first
//   byte to the last of its body, however it trickles; a kept connection
//   closes after 30 idle seconds; handshakes run beside each other and
//   never hold up the accepting of others;
// - memory: a request's body is read only after its head: the limit the
//   head earns (routes.limit, which may look the caller up first) is
//   checked against the declared length, and a larger body is refused
//   unread. Bodies above 64 KB held at once, from reading to answer, stay
//   within one allowance for the whole server (503 beyond it). A
//   connection whose answers wait unsent beyond 64 KB is not read further
//   until they drain, and is closed when nothing of them moves for the
//   idle limit.
// One request at a time per connection. Time is the project clock's.
class HttpServer : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 maximumHeadBytes = 16 * 1024;
    static constexpr int idleTimeoutMs = 30 * 1000;
    static constexpr int requestTimeoutMs = 30 * 1000;
    static constexpr int handshakeTimeoutMs = 10 * 1000;
    // Answers waiting to be sent beyond this stop the reading of requests.
    static constexpr qint64 maximumUnsentBytes = 64 * 1024;
    // Bodies up to this size are not counted against the allowance.
    static constexpr qint64 smallBodyBytes = 64 * 1024;
    static constexpr qint64 defaultBodyMemory = 64 * 1024 * 1024;
    struct ConnectionLimits {
        int total = 512;
        int perAddress = 32;
    };

    explicit HttpServer(HttpRoutes routes, QObject* parent = nullptr);
    ~HttpServer() override;

    // False with errorString() when it cannot.
    bool listen(const QHostAddress& address, quint16 port, const std::optional<QSslConfiguration>& tls);
    QString errorString() const;
    quint16 port() const;
    bool isListening() const;
    // Stops listening and drops every connection.
    void close();
    // For the connections accepted from now on.
    void setConnectionLimits(ConnectionLimits limits) { m_limits = limits; }
    // The allowance for request bodies held at once.
    void setBodyMemory(qint64 bytes) { m_bodyMemory = bytes; }
    // Open connections, those handed over as WebSockets included.
    int connectionCount() const { return m_open; }
    // Answers written and not yet taken by the network, all connections.
    qint64 unsentBytes() const;
    // A socket handed over as a WebSocket holds its place as one not signed
    // in (giving way when the server is full) until told otherwise.
    void setSignedIn(QTcpSocket* upgraded, bool signedIn);

signals:
    // The socket's first request asks for a WebSocket; nothing of it was
    // read. The receiver takes the socket, which keeps its place among
    // the connections until it disconnects.
    void upgradeRequested(QTcpSocket* socket, const QString& path);

private:
    struct Connection;
    struct BodyHold;
    struct Upgraded {
        QHostAddress peer;
        quint64 number = 0;
        bool signedIn = false;
        QElapsedTimer since; // handed over
    };
    void accept(qintptr descriptor);
    bool makeRoom(const QHostAddress& newcomer);
    static bool givesWay(const Connection& connection);
    void start(Connection* connection);
    void readFrom(Connection* connection);
    bool offerUpgrade(Connection* connection);
    QCoro::Task<> admit(QTcpSocket* socket, HttpRequest head, bool closeAfter);
    QCoro::Task<> answer(QTcpSocket* socket, HttpRequest request, bool closeAfter, std::shared_ptr<BodyHold> hold);
    void refuse(Connection* connection, int status, const QString& message);
    void refuse(Connection* connection, const HttpResponse& response, qint64 declaredLength = 0);
    void drop(Connection* connection);
    void release(const QHostAddress& peer, QTcpSocket* socket);
    void releaseUpgraded(QTcpSocket* socket);
    void countPlace(const QHostAddress& peer, int change);
    void returnMemorySoon();

    std::unique_ptr<QTcpServer> m_server;
    std::optional<QSslConfiguration> m_tls;
    HttpRoutes m_routes;
    ConnectionLimits m_limits;
    QString m_error;
    QHash<QTcpSocket*, Connection*> m_connections;
    int m_open = 0;
    QHash<QHostAddress, int> m_openFrom;
    QMultiHash<QHostAddress, QTcpSocket*> m_socketsFrom; // every open one, handed over or not
    std::vector<int> m_addressesHolding; // by how many places they hold (index 0 unused)
    QHash<QTcpSocket*, Upgraded> m_upgraded;
    quint64 m_accepted = 0; // numbers the connections, oldest lowest
    qint64 m_bodyMemory = defaultBodyMemory;
    qint64 m_bodyBytes = 0;
    QTimer m_returnMemory;
};

} // namespace kobu
