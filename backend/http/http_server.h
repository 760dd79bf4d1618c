#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QMultiHash>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrlQuery>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractSocket;
class QIODevice;
class QTcpServer;
class QTcpSocket;

namespace kobu {

class HttpServer;

// The device a peer address stands for, which every per-address limit
// counts: the address itself, an IPv4-mapped one as its IPv4 address.
QHostAddress deviceAddress(const QHostAddress& peer);
// The network of a device's address: its /24 on IPv4, its /64 on IPv6 (a
// LAN's devices all hold addresses of one /64, and one device may take as
// many of them as it likes). A network has at most devicesPerNetwork devices
// of its own, as a /24 has, in each of the server's tables: its further
// addresses count together as one more device, the network's own address.
QHostAddress networkOf(const QHostAddress& device);
constexpr int devicesPerNetwork = 256;

// Every byte a socket still holds for its peer: on TLS, those already
// encrypted and waiting too.
qint64 heldBytes(const QAbstractSocket* socket);

// The reading of a socket the server made can be held back: while held()
// says so, the socket shows nothing to read, so a reader that takes bytes
// as they come (QWebSocket, which answers pings by itself) takes none, Qt
// stops reading from the system once its buffer is full, and the peer's
// sending waits. An empty held() holds nothing back. resumeReading tells
// the reader of what waits, once held() no longer says so.
void holdReading(QTcpSocket* socket, std::function<bool()> held);
void resumeReading(QTcpSocket* socket);

// A request body's part of the server's allowance for bodies, from its
// first byte until its answer is made: its bytes, and once the route has
// read it, what its parsed form takes.
class HttpBodyShare {
public:
    HttpBodyShare(HttpServer* server, qint64 bytes);
    ~HttpBodyShare();
    HttpBodyShare(const HttpBodyShare&) = delete;
    HttpBodyShare& operator=(const HttpBodyShare&) = delete;
    // Counts this much more (a parsed form); never refused: the bodies
    // admitted were, and what they take counts against the next ones.
    void add(qint64 bytes);

private:
    QPointer<HttpServer> m_server;
    qint64 m_bytes = 0;
};

struct HttpRequest {
    QHostAddress peer; // the caller's device (deviceAddress, or its network's)
    QByteArray method;
    QString path; // decoded
    QUrlQuery query;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    qint64 contentLength = 0; // as the head declares it
    QByteArray body;
    // The connection it came on; null once it is gone.
    QPointer<QTcpSocket> caller;
    // Its body's part of the allowance; null for none.
    std::shared_ptr<HttpBodyShare> bodyShare;
};

struct HttpResponse {
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    QByteArray extraHeaders; // whole "Name: value\r\n" lines
    // Instead of body: this many bytes of an open file, read and sent in
    // pieces as the client takes them.
    std::shared_ptr<QIODevice> file;
    qint64 fileBytes = 0;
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
//   address holds at least two more than the newcomer's (one more than a
//   newcomer's two): an idle one or one not signed in (between requests, in
//   its handshake, its answers unread, a WebSocket without a session)
//   first, else the oldest. So devices end up with even shares, and a
//   terminal gets the two it needs, and a third while it reconnects, while
//   the devices number fewer than half the cap (a whole /24 for 512);
// - time: a TLS handshake has 10 seconds, and a request 30 from its first
//   byte to the last of its body, however it trickles; a kept connection
//   closes after 30 idle seconds; handshakes run beside each other and
//   never hold up the accepting of others;
// - memory: a request's body is read only after its head: the limit the
//   head earns (routes.limit, which may look the caller up first) is
//   checked against the declared length, and a larger body is refused
//   unread. Every body held, from its first byte to its answer, counts
//   against one allowance for the whole server, parsed forms included; a
//   body above 64 KB beyond it is refused (503). What a connection's client
//   has not taken of its answers (here, on TLS the encrypted bytes too, and
//   in the system) is bounded: beyond 16 KB its requests are not read until
//   it drains; an answer of 64 KB or more, and
//   a file, go to the socket in pieces as the client takes them, and such
//   answers held in memory count against a second allowance: while it is
//   full, roomForAnswers() frees it by closing the connections whose
//   answers stand still longest, else those of the device holding the most,
//   and a caller may wait for it. A connection is closed when nothing of
//   what it holds moves for the idle limit.
// Every per-address count is per device (deviceAddress); a network's
// addresses beyond the devices it may have of its own (those holding places)
// count as one device. One request at a time per connection. Time is the
// project clock's.
class HttpServer : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 maximumHeadBytes = 16 * 1024;
    static constexpr int idleTimeoutMs = 30 * 1000;
    static constexpr int requestTimeoutMs = 30 * 1000;
    static constexpr int handshakeTimeoutMs = 10 * 1000;
    // Answers not yet taken by the client beyond this (here, encrypted or
    // not, and in the system) stop the reading of requests: no terminal
    // sends one before its last answer came.
    static constexpr qint64 maximumUnsentBytes = 16 * 1024;
    // Bodies up to this size are never refused for room: each connection
    // holds one at the most.
    static constexpr qint64 smallBodyBytes = 64 * 1024;
    static constexpr qint64 defaultBodyMemory = 64 * 1024 * 1024;
    // Answers from this size go out in pieces of it, and count against the
    // allowance for answers while they are held in memory.
    static constexpr qint64 answerPieceBytes = 64 * 1024;
    // While the answers' allowance is full, an answer whose client took
    // nothing of it for this long gives way, as does, failing that, one
    // held this long however it moves.
    static constexpr int standingAnswerMs = 500;
    static constexpr int longestAnswerMs = 5 * 1000;
    struct ConnectionLimits {
        int total = 512;
        int perAddress = 32;
        int devicesPerNetwork = kobu::devicesPerNetwork;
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
    // The allowance for large answers held at once.
    void setAnswerMemory(qint64 bytes) { m_answerMemory = bytes; }
    // Whether the answers held leave room for one more of asker's; when
    // they do not, the connections whose answers give way (see
    // standingAnswerMs) are closed first, and failing those, one of the
    // device holding the most if that is more than asker holds: however
    // slowly a device reads large answers, it keeps no other device's
    // waiting. A caller that finds none waits for answerRoomFreed.
    bool roomForAnswers(const QHostAddress& asker = {});
    qint64 answerBytes() const { return m_answerBytes; }
    qint64 bodyBytes() const { return m_bodyBytes; }
    // Open connections, those handed over as WebSockets included.
    int connectionCount() const { return m_open; }
    // Answers written and not yet taken by the clients, all connections
    // (on TLS the encrypted bytes too, and what the system holds).
    qint64 unsentBytes() const;
    // A socket handed over as a WebSocket holds its place as one not signed
    // in (giving way when the server is full) until told otherwise.
    void setSignedIn(QTcpSocket* upgraded, bool signedIn);

signals:
    // The socket's first request asks for a WebSocket; nothing of it was
    // read. The receiver takes the socket, which keeps its place among
    // the connections until it disconnects.
    void upgradeRequested(QTcpSocket* socket, const QString& path);
    // Memory held by answers was given back.
    void answerRoomFreed();

private:
    friend class HttpBodyShare;
    struct Connection;
    struct AnswerHold;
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
    QCoro::Task<> answer(QTcpSocket* socket, HttpRequest request, bool closeAfter, std::shared_ptr<HttpBodyShare> share);
    void sendMore(Connection* connection);
    void answered(Connection* connection);
    void progressed(QTcpSocket* socket);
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
    QHash<QHostAddress, int> m_devicesIn; // by network: its addresses holding places as devices of their own
    QHash<QHostAddress, QElapsedTimer> m_thirdPlaceAt; // by device holding places: when it last took a third
    QMultiHash<QHostAddress, QTcpSocket*> m_socketsFrom; // every open one, handed over or not
    std::vector<int> m_addressesHolding; // by how many places they hold (index 0 unused)
    QHash<QTcpSocket*, Upgraded> m_upgraded;
    quint64 m_accepted = 0; // numbers the connections, oldest lowest
    qint64 m_bodyMemory = defaultBodyMemory;
    qint64 m_bodyBytes = 0;
    qint64 m_answerMemory = defaultBodyMemory;
    qint64 m_answerBytes = 0;
    QHash<QHostAddress, qint64> m_answerBytesFrom;
    QTimer m_returnMemory;
    QTimer m_backedUp;
};

} // namespace kobu
