#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <coroutine>
#include <memory>
#include <optional>

class QTcpSocket;

namespace kobu {

// One kept-alive HTTP/1.1 connection to kobu-server, on the caller's
// thread: a request goes out in one write and its answer is read as it
// arrives, with no thread between. One request at a time.
class HttpClient : public QObject {
    Q_OBJECT
public:
    struct Answer {
        bool reached = false; // false: no answer came (see error)
        int status = 0;
        QByteArray body;
        QString error;
        bool refused = false; // nothing listens at the address
        bool nothingReceived = false; // the connection closed before any answer
        bool keptConnection = false; // sent on a connection opened earlier
        // The request went out, so the server may have acted on it although
        // no answer came; false when no connection was made for it.
        bool sent = false;
        bool tooLarge = false; // the answer was refused for its size
    };

    // An answer's head and body are refused beyond these: a device posing
    // as the server cannot fill the memory.
    static constexpr qint64 maximumHeadBytes = 64 * 1024;
    static constexpr qint64 maximumAnswerBytes = 256 * 1024 * 1024;

    HttpClient(const QUrl& server, std::optional<QSslConfiguration> tls, QObject* parent = nullptr);
    ~HttpClient() override;

    // target is the path and query; headers whole "Name: value\r\n" lines.
    // Gives up when nothing moves for timeoutMs, or when the answer has not
    // ended four times that after the request went out.
    QCoro::Task<Answer> send(QByteArray method, QByteArray target, QByteArray headers, QByteArray body, int timeoutMs);
    // Closes the connection; the next request opens another.
    void reset();

private:
    // Resumes the request waiting in wait(), from the event loop.
    void wake(bool moved);
    QCoro::Task<Answer> exchange(QByteArray method, QByteArray target, QByteArray headers, QByteArray body, int timeoutMs);
    QCoro::Task<bool> wait(int timeoutMs);
    QCoro::Task<bool> open(int timeoutMs, QString* error, bool* refused);

    QString m_host;
    quint16 m_port = 0;
    std::optional<QSslConfiguration> m_tls;
    std::unique_ptr<QTcpSocket> m_socket;
    bool m_failed = false;
    QElapsedTimer m_idle; // since the last answer
    std::coroutine_handle<> m_waiter;
    quint64 m_waitNumber = 0;
    bool m_moved = false;
    bool m_waking = false; // its resumption is on its way
    QTimer m_patience;
};

} // namespace kobu
