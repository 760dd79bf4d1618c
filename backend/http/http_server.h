#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QSslConfiguration>
#include <QUrlQuery>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace kobu {

struct HttpRequest {
    QByteArray method;
    QString path; // decoded
    QUrlQuery query;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

struct HttpResponse {
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    QByteArray extraHeaders; // whole "Name: value\r\n" lines
};

// kobu-server's HTTP/1.1 server, over TLS when given a configuration. A
// request's body is read only after its head: the limit its head earns is
// checked against the declared length first, and a larger body is refused
// unread. One request at a time per connection; idle connections close
// after 30 seconds. A WebSocket upgrade is handed over untouched.
class HttpServer : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 maximumHeadBytes = 16 * 1024;
    static constexpr int idleTimeoutMs = 30 * 1000;

    using Handler = std::function<QCoro::Task<HttpResponse>(HttpRequest)>;
    struct BodyLimit {
        qint64 bytes = 0;
        HttpResponse refusal; // sent for a larger body
    };
    using Limit = std::function<BodyLimit(const HttpRequest& head)>;

    HttpServer(Handler handler, Limit limit, QObject* parent = nullptr);
    ~HttpServer() override;

    // False with errorString() when it cannot.
    bool listen(const QHostAddress& address, quint16 port, const std::optional<QSslConfiguration>& tls);
    QString errorString() const;
    quint16 port() const;
    bool isListening() const;
    // Stops listening and drops every connection.
    void close();

signals:
    // The socket's first request asks for a WebSocket; nothing of it was
    // read. The receiver takes the socket.
    void upgradeRequested(QTcpSocket* socket, const QString& path);

private:
    struct Connection;
    void accept();
    void readFrom(Connection* connection);
    bool offerUpgrade(Connection* connection);
    QCoro::Task<> answer(QTcpSocket* socket, HttpRequest request, bool closeAfter);
    void refuse(Connection* connection, const HttpResponse& response);
    void drop(Connection* connection);

    std::unique_ptr<QTcpServer> m_server;
    Handler m_handler;
    Limit m_limit;
    QString m_error;
    QHash<QTcpSocket*, Connection*> m_connections;
};

// A JSON body {"message": ..., "code": ...} with this status.
HttpResponse jsonError(int status, const QString& message, const QString& code);

} // namespace kobu
