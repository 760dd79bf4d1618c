/*
 * Keeps one WebSocket alive and turns its signals into a three-state machine. connectNow makes a
 * fresh socket; its success settles whoever waits in settled(), and its failure runs through
 * onDown, which clears up, schedules the retry and then reports the loss. Requests wait in a table
 * keyed by id until onText finds the matching ack or the connection ends, whichever comes first.
 * Every ending passes through endConnection, so no waiter outlives the connection it asked on.
 */
#include "backend/remote/event_stream.h"

#include "backend/remote/wire_format.h"

#include <QNetworkRequest>
#include <QWebSocket>

namespace kobu {

EventStream::EventStream(QUrl url, RemoteOptions options, std::optional<QSslConfiguration> tls, QObject* parent)
    : QObject(parent)
    , m_url(std::move(url))
    , m_options(std::move(options))
    , m_tls(std::move(tls))
{
    m_nextDelayMs = m_options.reconnectFirstMs;
    m_retry.setSingleShot(true);
    m_pinger.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &EventStream::connectNow);
    connect(&m_pinger, &QTimer::timeout, this, &EventStream::ping);
}

EventStream::~EventStream()
{
    // The signals are cut first, so that abort cannot call back into an object being destroyed.
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        delete m_socket;
    }
}

void EventStream::start()
{
    // Does nothing while a connection, an attempt or a scheduled retry exists, so a repeated start
    // does not cut the backoff short.
    if (m_state == State::Down && !m_retry.isActive())
        connectNow();
}

void EventStream::stop()
{
    m_retry.stop();
    m_nextDelayMs = m_options.reconnectFirstMs;
    endConnection();
}

// Nothing more will answer what was asked on the connection.
void EventStream::endConnection()
{
    m_state = State::Down;
    m_pinger.stop();
    closeSocket();
    // The table is emptied before anyone is answered, so code that runs on settling finds no stale
    // entries and cannot change the container being walked.
    const auto acks = std::exchange(m_acks, {});
    for (Pending<std::optional<QVariantMap>> pending : acks)
        pending.settle(std::nullopt);
    const QList<Pending<bool>> waiting = std::exchange(m_settling, {});
    for (Pending<bool> pending : waiting)
        pending.settle(false);
}

void EventStream::closeSocket()
{
    if (!m_socket)
        return;
    // Disconnected before the abort, which would otherwise report a loss here again; deleted later
    // because this can run inside one of the socket's own signals.
    m_socket->disconnect(this);
    m_socket->abort();
    m_socket->deleteLater();
    m_socket = nullptr;
}

void EventStream::connectNow()
{
    closeSocket();
    m_state = State::Connecting;
    m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    if (m_tls)
        m_socket->setSslConfiguration(*m_tls);
    QWebSocket* socket = m_socket;
    connect(socket, &QWebSocket::connected, this, [this, socket] {
        if (socket != m_socket)
            return;
        m_state = State::Open;
        m_nextDelayMs = m_options.reconnectFirstMs;
        m_awaitingPong = false;
        m_pinger.start(m_options.pingIntervalMs);
        const QList<Pending<bool>> waiting = std::exchange(m_settling, {});
        for (Pending<bool> pending : waiting)
            pending.settle(true);
        emit opened();
    });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        if (socket == m_socket)
            onDown();
    });
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this, socket] {
        if (socket == m_socket)
            onDown();
    });
    connect(socket, &QWebSocket::textMessageReceived, this, &EventStream::onText);
    connect(socket, &QWebSocket::pong, this, [this] { m_awaitingPong = false; });
    QNetworkRequest request(m_url);
    request.setTransferTimeout(m_options.requestTimeoutMs);
    if (!m_token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + m_token.toLatin1());
    socket->open(request);
}

void EventStream::onDown()
{
    // One failure can raise both error and disconnected; only the first counts, or the delay would
    // double twice.
    if (m_state == State::Down)
        return;
    endConnection();
    m_retry.start(m_nextDelayMs);
    // With the default options the waits run 250, 500, 1000, 2000, 4000 and then 5000 ms, until a
    // connection opens.
    m_nextDelayMs = std::min(m_nextDelayMs * 2, m_options.reconnectMostMs);
    emit lost();
}

void EventStream::drop()
{
    if (m_state != State::Down)
        onDown();
}

void EventStream::ping()
{
    if (m_state != State::Open || !m_socket)
        return;
    if (m_awaitingPong) {
        // The last ping went unanswered: the server or the way to it is gone.
        onDown();
        return;
    }
    // Stays set until a pong clears it; the next tick finding it still set means a whole interval
    // of silence. A link dying just after a pong is thus noticed within about two intervals.
    m_awaitingPong = true;
    m_socket->ping();
    m_pinger.start(m_options.pingIntervalMs);
}

QCoro::Task<bool> EventStream::settled()
{
    // Only an attempt under way is worth waiting for: while down, even with a retry scheduled, the
    // answer is false at once.
    if (m_state != State::Connecting)
        co_return m_state == State::Open;
    Pending<bool> pending(this);
    m_settling.append(pending);
    const bool open = co_await pending;
    co_return open;
}

QCoro::Task<std::optional<QVariantMap>> EventStream::request(QVariantMap message)
{
    if (m_state != State::Open || !m_socket)
        co_return std::nullopt;
    // Ids keep counting across reconnects, so a late ack cannot match a newer request.
    const qint64 id = ++m_nextId;
    message.insert(QStringLiteral("id"), id);
    Pending<std::optional<QVariantMap>> pending(this);
    m_acks.insert(id, pending);
    m_socket->sendTextMessage(QString::fromUtf8(wire::toJson(message)));
    std::optional<QVariantMap> answer = co_await pending;
    co_return answer;
}

void EventStream::onText(const QString& text)
{
    QVariantMap message;
    try {
        message = wire::objectFromJson(text.toUtf8());
    } catch (const BackendError&) {
        qWarning("The Kobu server sent an unreadable event message.");
        return;
    }
    if (message.value(QStringLiteral("type")).toString() == QLatin1String("ack")) {
        const qint64 id = message.value(QStringLiteral("id")).toLongLong();
        const auto asked = m_acks.find(id);
        if (asked != m_acks.end()) {
            Pending<std::optional<QVariantMap>> pending = asked.value();
            // Erased before settling, since the iterator may not survive what the waiter does
            // next. An ack with an unknown id is dropped.
            m_acks.erase(asked);
            pending.settle(message);
        }
        return;
    }
    emit received(message);
}

} // namespace kobu
