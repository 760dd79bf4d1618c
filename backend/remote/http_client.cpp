/*
 * Speaks HTTP/1.1 over one kept TCP or TLS connection, as coroutines on the event loop. send runs
 * exchange, which reuses the connection or has open make a new one, writes the request and gathers
 * the answer until its end is known. Whenever it must wait, it suspends in wait(), and the
 * socket's signals or the patience timer resume it through wake. There is room for a single
 * waiter, so exchanges must not overlap on one client. After each suspension the code checks that
 * the client, and the socket it was using, are still there.
 */
#include "backend/remote/http_client.h"

#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>

#include <chrono>

namespace kobu {

namespace {

// The server drops a connection idle for 30 seconds; one idle this long is
// not reused, so a request never meets a connection closing under it.
constexpr qint64 reuseIdleMs = 20 * 1000;

// valid stays false until the whole head has been read, so each early return of the parser means a
// refused answer.
struct AnswerHead {
    bool valid = false;
    int status = 0;
    qint64 length = -1; // -1: until the connection closes
    bool close = false;
};

// Takes the head without its closing blank line. In "HTTP/1.1 200 OK" the version fills places 0
// to 7, the space is at 8 and the status at 9 to 11, hence the least size of 12.
AnswerHead parseAnswerHead(QByteArrayView head)
{
    AnswerHead answer;
    qsizetype lineEnd = head.indexOf('\n');
    const QByteArrayView statusLine = head.first(lineEnd < 0 ? head.size() : lineEnd).trimmed();
    if (!statusLine.startsWith("HTTP/1.") || statusLine.size() < 12 || statusLine.at(8) != ' ')
        return answer;
    // HTTP/1.0 closes after an answer unless a keep-alive header below says otherwise; 1.1 stays
    // open unless told to close.
    answer.close = statusLine.startsWith("HTTP/1.0");
    bool ok = false;
    answer.status = statusLine.sliced(9, 3).toInt(&ok);
    if (!ok)
        return answer;
    // The last line has no line feed after it: lineEnd becomes -1, the line is still read, and the
    // loop ends.
    while (lineEnd >= 0) {
        const qsizetype start = lineEnd + 1;
        lineEnd = head.indexOf('\n', start);
        const QByteArrayView line = head.sliced(start, (lineEnd < 0 ? head.size() : lineEnd) - start).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArrayView name = line.first(colon).trimmed();
        const QByteArrayView value = line.sliced(colon + 1).trimmed();
        if (name.compare("content-length", Qt::CaseInsensitive) == 0) {
            answer.length = value.toLongLong(&ok);
            if (!ok || answer.length < 0)
                return answer;
        } else if (name.compare("connection", Qt::CaseInsensitive) == 0) {
            if (value.compare("close", Qt::CaseInsensitive) == 0)
                answer.close = true;
            else if (value.compare("keep-alive", Qt::CaseInsensitive) == 0)
                answer.close = false;
        } else if (name.compare("transfer-encoding", Qt::CaseInsensitive) == 0) {
            return answer; // kobu-server always gives a length
        }
    }
    answer.valid = true;
    return answer;
}

} // namespace

HttpClient::HttpClient(const QUrl& server, std::optional<QSslConfiguration> tls, QObject* parent)
    : QObject(parent)
    , m_host(server.host())
    , m_port(quint16(server.port(tls ? 443 : 80)))
    , m_tls(std::move(tls))
{
    m_patience.setSingleShot(true);
    connect(&m_patience, &QTimer::timeout, this, [this] { wake(false); });
}

HttpClient::~HttpClient() { reset(); }

// Gives up the connection; the next exchange opens another. Signals are cut before the abort so
// that it wakes nobody, and the failure flag goes with the socket it described.
void HttpClient::reset()
{
    if (!m_socket)
        return;
    m_socket->disconnect(this);
    m_socket->abort();
    m_socket.release()->deleteLater();
    m_failed = false;
}

// Resumes the waiter from the event loop rather than inside the socket's signal, where the
// coroutine could reset the very socket that is emitting. Several signals in a row make one
// resumption, and the first decides whether it counts as movement or a timeout.
void HttpClient::wake(bool moved)
{
    if (!m_waiter || m_waking)
        return;
    m_waking = true;
    m_patience.stop();
    m_moved = moved;
    const quint64 number = m_waitNumber;
    QMetaObject::invokeMethod(
        this,
        [this, number] {
            // A queued call left from an earlier wait carries an old number and must not resume a
            // later one.
            if (!m_waiter || number != m_waitNumber)
                return;
            m_waking = false;
            // Cleared before resuming, because the coroutine may wait again at once and store its
            // new handle here.
            std::exchange(m_waiter, nullptr).resume();
        },
        Qt::QueuedConnection);
}

// True when the socket did something, false when nothing moved in time.
QCoro::Task<bool> HttpClient::wait(int timeoutMs)
{
    struct Wait {
        HttpClient* client;
        int timeoutMs;
        bool await_ready() const { return false; }
        void await_suspend(std::coroutine_handle<> waiter)
        {
            client->m_waiter = waiter;
            ++client->m_waitNumber;
            client->m_waking = false;
            client->m_patience.start(timeoutMs);
        }
        bool await_resume() const { return client->m_moved; }
    };
    const bool moved = co_await Wait{this, timeoutMs};
    co_return moved;
}

// Gives true once the socket can carry a request, which with TLS means after the handshake. On
// failure it fills in error and refused but leaves the socket for the caller to reset.
QCoro::Task<bool> HttpClient::open(int timeoutMs, QString* error, bool* refused)
{
    const QPointer<HttpClient> self(this);
    if (m_tls) {
        auto* socket = new QSslSocket;
        socket->setSslConfiguration(*m_tls);
        connect(socket, &QSslSocket::encrypted, this, [this] { wake(true); });
        // The errors are not ignored, so the handshake does not go through; the flag makes the
        // loop below give up.
        connect(socket, &QSslSocket::sslErrors, this, [this] { m_failed = true; });
        m_socket.reset(socket);
    } else {
        m_socket = std::make_unique<QTcpSocket>();
    }
    QTcpSocket* socket = m_socket.get();
    const auto moved = [this] { wake(true); };
    connect(socket, &QTcpSocket::connected, this, moved);
    connect(socket, &QTcpSocket::readyRead, this, moved);
    connect(socket, &QTcpSocket::disconnected, this, moved);
    connect(socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        m_failed = true;
        wake(true);
    });
    if (m_tls)
        static_cast<QSslSocket*>(socket)->connectToHostEncrypted(m_host, m_port);
    else
        socket->connectToHost(m_host, m_port);
    // A wake only says that something happened, so the state is examined anew each time: with TLS,
    // connected wakes this loop before encryption is ready. The timeout applies to each wait, not
    // to the whole opening.
    for (;;) {
        if (m_failed || socket->state() == QAbstractSocket::UnconnectedState) {
            *refused = socket->error() == QAbstractSocket::ConnectionRefusedError;
            *error = socket->errorString();
            co_return false;
        }
        const bool ready = socket->state() == QAbstractSocket::ConnectedState
                           && (!m_tls || static_cast<QSslSocket*>(socket)->isEncrypted());
        if (ready)
            break;
        QCoro::Task<bool> waiting = wait(timeoutMs);
        const bool moved = co_await std::move(waiting);
        // During the wait the client may have been destroyed or its socket replaced; self is
        // tested first, as m_socket is a member.
        if (!self || m_socket.get() != socket)
            co_return false;
        if (!moved) {
            *error = QStringLiteral("Connection timed out");
            co_return false;
        }
    }
    // A request goes out whole: nothing waits for an acknowledgement.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    co_return true;
}

QCoro::Task<HttpClient::Answer> HttpClient::send(QByteArray method, QByteArray target, QByteArray headers,
                                                 QByteArray body, int timeoutMs)
{
    const QPointer<HttpClient> self(this);
    // The arguments are copied here because a second try may need them; that one can move them.
    QCoro::Task<Answer> first = exchange(method, target, headers, body, timeoutMs);
    Answer answer = co_await std::move(first);
    // A kept connection the server closed before it read the request (it
    // drops idle ones) is not an outage: once more on a new connection.
    if (!self || answer.reached || !answer.keptConnection || !answer.nothingReceived)
        co_return answer;
    QCoro::Task<Answer> again = exchange(std::move(method), std::move(target), std::move(headers), std::move(body), timeoutMs);
    answer = co_await std::move(again);
    co_return answer;
}

QCoro::Task<HttpClient::Answer> HttpClient::exchange(QByteArray method, QByteArray target, QByteArray headers,
                                                     QByteArray body, int timeoutMs)
{
    const QPointer<HttpClient> self(this);
    Answer answer;
    // Bytes already waiting belong to no request and would be read as the start of the next
    // answer, so such a connection is given up, like a failed, closed or long idle one.
    if (m_socket && (m_failed || m_socket->state() != QAbstractSocket::ConnectedState || m_socket->bytesAvailable() > 0
                     || m_idle.hasExpired(reuseIdleMs)))
        reset();
    if (!m_socket) {
        QCoro::Task<bool> opening = open(timeoutMs, &answer.error, &answer.refused);
        const bool opened = co_await std::move(opening);
        if (!self)
            co_return answer;
        if (!opened) {
            reset();
            co_return answer;
        }
    } else {
        answer.keptConnection = true;
    }
    QTcpSocket* socket = m_socket.get();
    QByteArray request;
    request.reserve(method.size() + target.size() + headers.size() + body.size() + 96);
    // An IPv6 address needs brackets to set its colons apart from the port's: ::1 becomes [::1].
    const QByteArray host = m_host.contains(QLatin1Char(':')) ? '[' + m_host.toLatin1() + ']' : m_host.toLatin1();
    request += method + ' ' + target + " HTTP/1.1\r\nHost: " + host + ':' + QByteArray::number(m_port)
               + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n" + headers + "\r\n";
    request += body;
    socket->write(request);
    answer.sent = true;

    // However it trickles, an answer ends within this: a device posing as
    // the server cannot hold a call forever, while a large answer on a
    // slow network still has ample time.
    QElapsedTimer sent;
    sent.start();
    // With a timeout of 15000 ms the whole answer gets 60000 ms, while each single silence may
    // last 15000.
    const qint64 answerDeadlineMs = 4 * qint64(timeoutMs);
    QByteArray received;
    std::optional<AnswerHead> head;
    qsizetype bodyStart = 0;
    for (;;) {
        // Straight into the answer's bytes, which have room for its whole
        // length once the head told it.
        if (const qint64 available = socket->bytesAvailable(); available > 0) {
            const qsizetype at = received.size();
            received.resize(at + available);
            // Cut back to what read really delivered; its -1 on failure counts as nothing.
            received.resize(at + qMax<qint64>(socket->read(received.data() + at, available), 0));
        }
        bool headArrived = false;
        if (!head) {
            const qsizetype end = received.indexOf("\r\n\r\n");
            if (end >= 0) {
                head = parseAnswerHead(QByteArrayView(received).first(end));
                bodyStart = end + 4;
                headArrived = true;
            }
            if ((end < 0 && received.size() > maximumHeadBytes) || (head && !head->valid)) {
                answer.error = QStringLiteral("The answer is not valid HTTP.");
                reset();
                co_return answer;
            }
        }
        // The length its head declares, or, without one (it ends when the
        // connection closes), what has come so far.
        if (head && (head->length >= 0 ? head->length : received.size() - bodyStart) > maximumAnswerBytes) {
            answer.error = QStringLiteral("The answer is larger than %1 MB.").arg(maximumAnswerBytes / (1024 * 1024));
            answer.tooLarge = true;
            reset();
            co_return answer;
        }
        // Reserved only after the size check above, so a huge declared length cannot claim memory.
        if (headArrived && head->length >= 0)
            received.reserve(bodyStart + head->length);
        // A length of 0 is complete as soon as the head is.
        if (head && head->length >= 0 && received.size() - bodyStart >= head->length)
            break;
        const bool closed = m_failed || socket->state() != QAbstractSocket::ConnectedState;
        if (closed) {
            // Without a declared length, closing is how the answer ends. With one, a close at this
            // point means the body was cut short, and the call fails.
            if (head && head->length < 0 && socket->bytesAvailable() == 0)
                break;
            answer.nothingReceived = received.isEmpty();
            answer.error = socket->errorString();
            reset();
            co_return answer;
        }
        const qint64 left = answerDeadlineMs - sent.elapsed();
        bool moved = false;
        if (left > 0) {
            // Waits for the shorter of the two limits: with a timeout of 15000 ms and 50000
            // already gone, at most 10000 more.
            QCoro::Task<bool> waiting = wait(int(qMin<qint64>(timeoutMs, left)));
            moved = co_await std::move(waiting);
            if (!self || m_socket.get() != socket)
                co_return answer;
        }
        if (!moved) {
            answer.error = QStringLiteral("Operation timed out");
            reset();
            co_return answer;
        }
    }
    answer.reached = true;
    answer.status = head->status;
    // Kept only if the answer ended where its head said. With a length of 100 and 103 body bytes
    // received, the 3 extra would spoil the next answer, so the connection goes; the truncation
    // below removes them from this one.
    if (head->close || received.size() - bodyStart > qMax<qint64>(head->length, 0))
        reset();
    else
        m_idle.start();
    // The body is what follows the head in the bytes read: dropping the
    // head moves no byte, where a slice would copy a large answer whole.
    if (head->length >= 0)
        received.truncate(bodyStart + head->length);
    received.remove(0, bodyStart);
    answer.body = std::move(received);
    co_return answer;
}

} // namespace kobu
