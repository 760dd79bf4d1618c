#pragma once

#include "backend/embedded/embedded_storage.h"
#include "backend/http/http_server.h"
#include "backend/remote/turn_queue.h"
#include "backend/server/address_pace.h"
#include "backend/server/event_hub.h"
#include "backend/server/store_turns.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QSet>
#include <QThreadPool>

#include <memory>
#include <optional>

class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace kobu {

class EmbeddedBackend;
struct Actor;

struct ServerSettings {
    static constexpr quint16 defaultPort = 8420;
    QHostAddress address = QHostAddress(QHostAddress::LocalHost);
    quint16 port = defaultPort;
    // PEM files; both given means TLS, and an address beyond this machine
    // is served only with them.
    QString certificateFile;
    QString keyFile;
    // Change-event connections beyond this are closed at once, so that one
    // client opening sockets in a loop cannot use up the server.
    int maximumEventConnections = 512;
    // Open connections (calls and change events) in all and from one
    // address of the network; one more is closed at once.
    HttpServer::ConnectionLimits connections;
    // Request bodies held in memory at once, all callers together, and
    // apart from them, large answers waiting for their readers.
    qint64 bodyMemoryBytes = HttpServer::defaultBodyMemory;
    // Pictures: per restaurant, and the free space kept for orders (every
    // other write that grows the store stops there too).
    StorageLimits pictures{1024LL * 1024 * 1024, 1024LL * 1024 * 1024};
    // PostgreSQL: the most the database may take, the reserve kept within
    // it (0: none); unset, StoreRoom::defaultDatabaseLimit where the
    // cluster's disk is not seen from here.
    std::optional<qint64> databaseLimitBytes;
    // Whether a sign-up without an invitation code makes an account (and
    // the new owner's restaurant); off, only invited people get in.
    bool openSignUp = false;
    EventDeadlines events;
};

// The whole client interface of one store for other programs: calls as
// HTTP with JSON (each made as the user of its session token, under that
// user's rules), change events over a WebSocket at /v1/events, and the
// public storage addresses.
class KobuServer : public QObject {
    Q_OBJECT
public:
    // JSON call bodies above this are refused before they are read.
    static constexpr qint64 maximumCallBytes = 2 * 1024 * 1024;
    // All a caller without a session may send, signing in included.
    static constexpr qint64 maximumAnonymousBytes = 8 * 1024;
    // The JSON values one body may hold: each takes memory once read, many
    // times the bytes that wrote it.
    static constexpr qint64 maximumBodyValues = 250 * 1000;

    explicit KobuServer(EmbeddedBackend& store, QObject* parent = nullptr);
    ~KobuServer() override;

    // Empty when listening, else why not.
    QString listen(const ServerSettings& settings);
    // Stops listening and drops every connection.
    void close();
    quint16 port() const;
    // "http://127.0.0.1:8420", or https with TLS.
    QString url() const;
    int eventConnectionCount() const;
    // Every open connection, change events included.
    int connectionCount() const;
    // Answers written to calls' connections and not yet taken by the network.
    qint64 unsentBytes() const;
    // Large answers held for their readers.
    qint64 answerBytes() const;

private:
    QCoro::Task<HttpBodyLimit> bodyLimit(HttpRequest head);
    QCoro::Task<HttpResponse> handle(HttpRequest request);
    QCoro::Task<HttpResponse> route(const HttpRequest& request, const Actor& actor, const QString& token,
                                    std::optional<QVariantMap> parsed);
    // A JSON body read on the parsing thread; throws as reading it would.
    QCoro::Task<QVariantMap> parseAside(QByteArray body, std::shared_ptr<HttpBodyShare> share);
    QCoro::Task<HttpResponse> serveObject(HttpRequest request);
    QCoro::Task<Actor> actorOf(const HttpRequest& request, bool checkedByStore);
    QString callKind(const HttpRequest& request) const;
    void upgrade(QTcpSocket* socket, const QString& path);
    void adoptWebSockets();

    EmbeddedBackend& m_store;
    // Sockets in their WebSocket handshake, and the socket under each
    // WebSocket, which holds its place among the connections. Declared
    // before the servers and the hub: their sockets' handlers erase from
    // these as the sockets go, which they do when those are destroyed.
    QSet<QTcpSocket*> m_upgrading;
    QHash<QWebSocket*, QTcpSocket*> m_underlying;
    std::unique_ptr<HttpServer> m_http;
    std::unique_ptr<QWebSocketServer> m_webSockets;
    std::unique_ptr<EventHub> m_events;
    // How long the store has worked in all; defined where the store's type
    // is complete.
    qint64 storeTimeNs() const;
    // Calls that reach the store, shared fairly between devices.
    StoreTurns m_turns{[this](const QHostAddress& device) { return m_http->roomForAnswers(device); },
                       [this] { return storeTimeNs(); }, this};
    // Requests with a large body go one at a time, their JSON read on a
    // thread of its own: however many wait (within the allowance for
    // bodies), one is read and taken to the store at once, and the
    // answering of every other call goes on meanwhile.
    TurnQueue m_largeBodies{this};
    QThreadPool m_parsing;
    QString m_url;
    // Each sign-in and sign-up costs a password hash: one device gets a
    // few at once, then one in a while.
    AddressPace m_signIns{10, 6 * 1000};
    AddressPace m_signUps{5, 60 * 1000};
    bool m_openSignUp = false;
};

// The TLS set-up of the settings: none without files, or why it cannot be
// made (in error).
std::optional<QSslConfiguration> serverTlsConfiguration(const ServerSettings& settings, QString* error);

} // namespace kobu
