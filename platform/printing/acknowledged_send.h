#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <exception>

namespace kobu {

// Why a raw TCP job failed, with the system's own words for it.
class TcpSendError : public std::exception {
public:
    enum class Kind {
        Unreachable, // no connection was made
        Dropped, // connected, then reset or failed before the job was kept
        TimedOut, // a deadline passed first
    };
    TcpSendError(Kind kind, QString reason)
        : m_kind(kind)
        , m_reason(std::move(reason))
        , m_what(m_reason.toUtf8())
    {
    }
    Kind kind() const { return m_kind; }
    const QString& reason() const { return m_reason; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    Kind m_kind;
    QString m_reason;
    QByteArray m_what;
};

// Sends bytes to host:port over one TCP connection. Succeeds once the other
// side's TCP stack acknowledged every byte (nothing left in the send queue)
// within writeTimeoutMs of connecting, and then no reset or error came
// within graceMs of real time (or the other side closed in order first);
// closes then. A
// buffer of ours that took the bytes is not a printer that took them, nor
// is a stack that acknowledged them before its printer threw them away.
// Throws TcpSendError.
QCoro::Task<> sendAcknowledged(QString host, quint16 port, QByteArray bytes, int connectTimeoutMs, int writeTimeoutMs,
                               int graceMs);

} // namespace kobu
