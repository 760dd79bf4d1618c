#pragma once

#include "backend/http/http_server.h"
#include "backend/server/address_pace.h"

#include <QHostAddress>
#include <QObject>

#include <memory>

class QTcpSocket;
class QWebSocketServer;

namespace kobu {

class EmbeddedBackend;
class EventHub;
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

private:
    QCoro::Task<HttpBodyLimit> bodyLimit(HttpRequest head);
    QCoro::Task<HttpResponse> handle(HttpRequest request);
    QCoro::Task<HttpResponse> route(const HttpRequest& request, const Actor& actor, const QString& token);
    QCoro::Task<HttpResponse> serveObject(HttpRequest request);
    QCoro::Task<Actor> actorOf(const HttpRequest& request, bool checkedByStore);
    void upgrade(QTcpSocket* socket, const QString& path);

    EmbeddedBackend& m_store;
    std::unique_ptr<HttpServer> m_http;
    std::unique_ptr<QWebSocketServer> m_webSockets;
    std::unique_ptr<EventHub> m_events;
    QString m_url;
    // Each sign-in and sign-up costs a password hash: one device gets a
    // few at once, then one in a while.
    AddressPace m_signIns{10, 6 * 1000};
    AddressPace m_signUps{5, 60 * 1000};
};

// The TLS set-up of the settings: none without files, or why it cannot be
// made (in error).
std::optional<QSslConfiguration> serverTlsConfiguration(const ServerSettings& settings, QString* error);

} // namespace kobu
