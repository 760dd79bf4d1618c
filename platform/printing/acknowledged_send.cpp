#include "platform/printing/acknowledged_send.h"

#include "platform/printing/signal_wait.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <optional>

#ifdef Q_OS_WIN
#include <winsock2.h>
#include <ws2tcpip.h>
#include <mstcpip.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <linux/sockios.h>
#endif
#endif

namespace kobu {

namespace {

#ifdef Q_OS_WIN
using Native = SOCKET;
const Native invalidSocket = INVALID_SOCKET;
constexpr int sendFlags = 0;
int lastError() { return WSAGetLastError(); }
bool wouldBlock(int error) { return error == WSAEWOULDBLOCK || error == WSAEINPROGRESS; }
void closeNative(Native handle) { closesocket(handle); }
bool prepare(Native handle)
{
    u_long on = 1;
    return ioctlsocket(handle, FIONBIO, &on) == 0;
}
void startSockets()
{
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    Q_UNUSED(started);
}
#else
using Native = int;
const Native invalidSocket = -1;
#ifdef MSG_NOSIGNAL
constexpr int sendFlags = MSG_NOSIGNAL; // a reset must be an error, not a SIGPIPE
#else
constexpr int sendFlags = 0;
#endif
int lastError() { return errno; }
bool wouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINPROGRESS || error == EINTR; }
void closeNative(Native handle) { ::close(handle); }
bool prepare(Native handle)
{
    const int flags = fcntl(handle, F_GETFL);
    return flags >= 0 && fcntl(handle, F_SETFL, flags | O_NONBLOCK) == 0 && fcntl(handle, F_SETFD, FD_CLOEXEC) == 0;
}
void startSockets() {}
#endif

enum { ready = 1, tick };

struct OwnedSocket {
    Native handle = invalidSocket;
    ~OwnedSocket()
    {
        if (handle != invalidSocket)
            closeNative(handle);
    }
};

TcpSendError unreachable(int error) { return TcpSendError(TcpSendError::Kind::Unreachable, qt_error_string(error)); }
// The printer was reached: whatever went wrong after, part of the job may
// have come out of it.
TcpSendError dropped(int error) { return TcpSendError(TcpSendError::Kind::Dropped, qt_error_string(error)); }

// A connection the printer accepted and then reset, as against one that
// never came about (refused, no route, no answer).
bool connectedThenReset(int error)
{
#ifdef Q_OS_WIN
    return error == WSAECONNRESET || error == WSAECONNABORTED;
#else
    return error == ECONNRESET || error == ECONNABORTED || error == EPIPE;
#endif
}
TcpSendError timedOut() { return TcpSendError(TcpSendError::Kind::TimedOut, QStringLiteral("The operation timed out")); }

// The socket's pending error (taking it), 0 when there is none.
int takeError(Native handle)
{
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(handle, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0)
        return lastError();
    return error;
}

// Bytes handed to the socket that the other side has not acknowledged yet;
// -1 with the system's error when it cannot be told.
qint64 unacknowledged(Native handle, qint64 handed, int* error)
{
#if defined(Q_OS_LINUX)
    Q_UNUSED(handed);
    // Unsent and unacknowledged bytes together; a reset that came after the
    // last acknowledgement leaves it at 0.
    int queued = 0;
    if (ioctl(handle, SIOCOUTQ, &queued) != 0) {
        *error = lastError();
        return -1;
    }
    return queued;
#elif defined(Q_OS_WIN) && defined(SIO_TCP_INFO)
    DWORD version = 0;
    TCP_INFO_v0 info {};
    DWORD returned = 0;
    if (WSAIoctl(handle, SIO_TCP_INFO, &version, sizeof version, &info, sizeof info, &returned, nullptr, nullptr) != 0) {
        *error = lastError();
        return -1;
    }
    // Bytes in flight leave out those still waiting in the send buffer
    // (a printer whose window is closed), so count what never left too.
    return std::max<qint64>(qint64(info.BytesInFlight), handed - qint64(info.BytesOut));
#else
    Q_UNUSED(handle);
    Q_UNUSED(handed);
    Q_UNUSED(error);
    return 0;
#endif
}

socklen_t fillAddress(const QHostAddress& address, quint16 port, sockaddr_storage& storage)
{
    std::memset(&storage, 0, sizeof storage);
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto* target = reinterpret_cast<sockaddr_in6*>(&storage);
        target->sin6_family = AF_INET6;
        target->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&target->sin6_addr, bytes.c, sizeof bytes.c);
        target->sin6_scope_id = address.scopeId().toUInt();
        return sizeof(sockaddr_in6);
    }
    auto* target = reinterpret_cast<sockaddr_in*>(&storage);
    target->sin_family = AF_INET;
    target->sin_port = htons(port);
    target->sin_addr.s_addr = htonl(address.toIPv4Address());
    return sizeof(sockaddr_in);
}

QCoro::Task<QHostAddress> resolve(QString host, SignalWait& wait)
{
    const QHostAddress literal(host);
    if (!literal.isNull())
        co_return literal;
    std::optional<QHostInfo> found;
    const int lookup = QHostInfo::lookupHost(host, &wait, [&found, &wait](const QHostInfo& info) {
        found = info;
        wait.settle(ready);
    });
    const int outcome = co_await wait.next();
    if (outcome != ready) {
        QHostInfo::abortHostLookup(lookup);
        throw timedOut();
    }
    for (const QHostAddress& address : found->addresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol || address.protocol() == QAbstractSocket::IPv6Protocol)
            co_return address;
    }
    throw TcpSendError(TcpSendError::Kind::Unreachable, found->errorString());
}

} // namespace

QCoro::Task<> sendAcknowledged(QString host, quint16 port, QByteArray bytes, int connectTimeoutMs, int writeTimeoutMs,
                               int graceMs)
{
    startSockets();
    SignalWait connecting(connectTimeoutMs);
    const QHostAddress address = co_await resolve(host, connecting);

    OwnedSocket socket;
    socket.handle = ::socket(address.protocol() == QAbstractSocket::IPv6Protocol ? AF_INET6 : AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket.handle == invalidSocket || !prepare(socket.handle))
        throw unreachable(lastError());
    const qintptr descriptor = qintptr(socket.handle);
    sockaddr_storage target;
    const socklen_t targetLength = fillAddress(address, port, target);
    if (::connect(socket.handle, reinterpret_cast<const sockaddr*>(&target), targetLength) != 0) {
        const int error = lastError();
        if (!wouldBlock(error))
            throw unreachable(error);
        // A refused connection shows as writable here, as an exception on Windows.
        QSocketNotifier writable(descriptor, QSocketNotifier::Write);
        QSocketNotifier failed(descriptor, QSocketNotifier::Exception);
        for (QSocketNotifier* notifier : {&writable, &failed})
            QObject::connect(notifier, &QSocketNotifier::activated, &connecting, [&connecting] { connecting.settle(ready); });
        const int outcome = co_await connecting.next();
        if (outcome != ready)
            throw timedOut();
        if (const int refused = takeError(socket.handle))
            throw connectedThenReset(refused) ? dropped(refused) : unreachable(refused);
    }

    // One deadline for handing the bytes over and their acknowledgement.
    SignalWait writing(writeTimeoutMs);
    {
        QSocketNotifier writable(descriptor, QSocketNotifier::Write);
        writable.setEnabled(false);
        QObject::connect(&writable, &QSocketNotifier::activated, &writing, [&writing] { writing.settle(ready); });
        qint64 sent = 0;
        while (sent < bytes.size()) {
            const auto chunk = int(std::min<qint64>(bytes.size() - sent, 1 << 20));
            const auto count = ::send(socket.handle, bytes.constData() + sent, chunk, sendFlags);
            if (count > 0) {
                sent += count;
                continue;
            }
            const int error = lastError();
            if (count == 0 || !wouldBlock(error))
                throw dropped(error);
            writable.setEnabled(true);
            const int outcome = co_await writing.next();
            writable.setEnabled(false);
            if (outcome == SignalWait::timedOut)
                throw timedOut();
        }
    }
    // Every byte acknowledged: the printer's TCP stack has them. A reset that
    // came meanwhile empties the queue too, so the error is looked at first.
    {
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &writing, [&writing] { writing.settle(tick); });
        poll.start(10);
        while (true) {
            if (const int pending = takeError(socket.handle))
                throw dropped(pending);
            int error = 0;
            const qint64 left = unacknowledged(socket.handle, bytes.size(), &error);
            if (left == 0)
                break;
            if (left < 0)
                throw dropped(error);
            const int outcome = co_await writing.next();
            if (outcome == SignalWait::timedOut)
                throw timedOut();
        }
    }
    // A stack that acknowledged the job has not yet kept it: a printer that
    // resets now threw it away. Printed once the grace passes quietly or the
    // printer closes its side in order; we close then. The grace is real
    // time on the wire, as the polling is: a job that went well never waits
    // on the application's clock.
    bool graceOver = false;
    QTimer grace;
    grace.setSingleShot(true);
    grace.setTimerType(Qt::PreciseTimer);
    QObject::connect(&grace, &QTimer::timeout, &writing, [&writing, &graceOver] {
        graceOver = true;
        writing.settle(tick);
    });
    QSocketNotifier readable(descriptor, QSocketNotifier::Read);
    QObject::connect(&readable, &QSocketNotifier::activated, &writing, [&writing] { writing.settle(ready); });
    grace.start(graceMs);
    char scratch[4096];
    while (true) {
        // One more look after the grace, for a reset that came with its end.
        const bool lastLook = graceOver || writing.expired();
        // Whatever the printer says back (status bytes) is read and let go.
        const auto count = ::recv(socket.handle, scratch, int(sizeof scratch), 0);
        if (count == 0)
            co_return;
        if (count > 0)
            continue;
        const int error = lastError();
        if (!wouldBlock(error))
            throw dropped(error);
        if (const int pending = takeError(socket.handle))
            throw dropped(pending);
        if (lastLook)
            co_return;
        co_await writing.next();
    }
}

} // namespace kobu
