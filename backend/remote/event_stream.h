#pragma once

#include "backend/remote/turn_queue.h"

#include <QHash>
#include <QObject>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <optional>

class QWebSocket;

namespace kobu {

// How a remote backend waits and retries.
struct RemoteOptions {
    // A call waiting this long for its answer has failed.
    int requestTimeoutMs = 15 * 1000;
    // Reconnecting after a drop waits this long, doubling up to the most.
    int reconnectFirstMs = 250;
    int reconnectMostMs = 5 * 1000;
    // A connection that answers no ping within this time is dropped.
    int pingIntervalMs = 5 * 1000;
    // Keeps the session in the preferences (off for throw-away clients).
    bool persistSession = true;
    // TLS: the server's certificate, or the authority that signed it, when
    // it is not one the system trusts already.
    QString certificateFile;
};

// The WebSocket to kobu-server's /v1/events: connects with the session in
// its upgrade request (the server holds no event connection without one),
// pings, reconnects with backoff after every drop until stopped, and matches
// the server's acks to the requests that asked. The server's pings are
// answered by the socket itself. Its timers run on real time, as socket
// time-outs do: a test's stopped clock must not make a live server look
// dead.
class EventStream : public QObject {
    Q_OBJECT
public:
    enum class State { Connecting, Open, Down };

    EventStream(QUrl url, RemoteOptions options, std::optional<QSslConfiguration> tls, QObject* parent = nullptr);
    ~EventStream() override;

    // The session presented by each connection from now on.
    void setToken(const QString& token) { m_token = token; }
    void start();
    // Closes the connection and makes no other until started again; no
    // loss is reported.
    void stop();
    State state() const { return m_state; }
    // Waits while an attempt is under way; true once open.
    QCoro::Task<bool> settled();
    // Sends a message with a fresh "id" and gives the server's ack, or
    // nullopt when the connection went before it came.
    QCoro::Task<std::optional<QVariantMap>> request(QVariantMap message);
    // Drops the connection now (a failed call proved the server gone).
    void drop();

signals:
    void opened();
    // A connection, or an attempt at one, has failed; a retry is scheduled.
    void lost();
    // Every message but acks.
    void received(const QVariantMap& message);

private:
    void connectNow();
    void onText(const QString& text);
    void onDown();
    void ping();
    void closeSocket();
    void endConnection();

    QUrl m_url;
    RemoteOptions m_options;
    std::optional<QSslConfiguration> m_tls;
    QString m_token;
    QWebSocket* m_socket = nullptr;
    State m_state = State::Down;
    int m_nextDelayMs = 0;
    bool m_awaitingPong = false;
    qint64 m_nextId = 0;
    QHash<qint64, Pending<std::optional<QVariantMap>>> m_acks;
    QList<Pending<bool>> m_settling;
    QTimer m_retry;
    QTimer m_pinger;
};

} // namespace kobu
