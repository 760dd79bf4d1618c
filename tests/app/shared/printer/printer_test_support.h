#pragma once

#include "platform/printing/raw_printing.h"
#include "tests/support/test_support.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>

#include "tests/support/loopback_http.h"
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <functional>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <ostream>

// Readable failure output for texts.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace kobu::test {

// Stands in for the operating system's printers: records each job and
// answers as told.
class RecordingRawPrinting final : public RawPrinting {
public:
    struct Job {
        QString printerName;
        QByteArray bytes;
    };
    QList<Job> jobs;
    QString failWith;

    QCoro::Task<QStringList> installedPrinters() override { co_return QStringList {QStringLiteral("Counter")}; }
    QCoro::Task<bool> printRaw(QString printerName, QByteArray bytes) override
    {
        jobs.append({printerName, bytes});
        if (!failWith.isEmpty())
            throw PrintError(failWith);
        co_return true;
    }
};

class InstalledRawPrinting {
public:
    explicit InstalledRawPrinting(RawPrinting* printing) { setRawPrinting(printing); }
    ~InstalledRawPrinting() { setRawPrinting(nullptr); }
};

enum class PrinterBehaviour {
    reads, // reads everything and closes after the sender does
    readsSlowly, // reads 1 KB every 20 ms and closes after the sender does
    readsAndNeverCloses, // reads everything and keeps its side open
    readsAllThenResets, // reads the job's length, then resets
    readsAllThenCloses, // reads the job's length, then closes its side in order
    neverReads, // accepts and never reads nor closes
    neverAnswers, // its queue of connections is full: a connection never completes
    hangsUp, // closes at once
    resetsAtOnce, // accepts and resets the connection
    readsThenResets, // reads 1,000 bytes, then resets
    readsThenCloses, // reads 1,000 bytes, then closes (the system resets what it left unread)
};

// Closes a connection with a reset instead of an orderly close.
inline void resetConnection(qintptr descriptor)
{
    const linger abortive {1, 0};
    ::setsockopt(int(descriptor), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    ::close(int(descriptor));
}

// One accepted connection, read straight from its descriptor so that the
// printer decides when (and whether) its side closes.
class PrinterConnection final : public QObject {
public:
    PrinterConnection(qintptr descriptor, PrinterBehaviour behaviour, qsizetype jobBytes, QByteArray* received, int* closed,
                      const std::function<void()>* afterSlowRead, QObject* parent)
        : QObject(parent)
        , m_descriptor(descriptor)
        , m_behaviour(behaviour)
        , m_jobBytes(jobBytes)
        , m_received(received)
        , m_closed(closed)
        , m_afterSlowRead(afterSlowRead)
        , m_readable(descriptor, QSocketNotifier::Read)
    {
        ::fcntl(int(descriptor), F_SETFL, ::fcntl(int(descriptor), F_GETFL) | O_NONBLOCK);
        QObject::connect(&m_readable, &QSocketNotifier::activated, this, [this] { read(); });
        m_pause.setSingleShot(true);
        QObject::connect(&m_pause, &QTimer::timeout, this, [this] {
            if (m_descriptor >= 0)
                m_readable.setEnabled(true);
        });
    }
    ~PrinterConnection() override
    {
        m_readable.setEnabled(false);
        if (m_descriptor >= 0)
            ::close(int(m_descriptor));
    }

private:
    void read()
    {
        char chunk[65536];
        while (m_descriptor >= 0) {
            qsizetype wanted = qsizetype(sizeof chunk);
            if (m_behaviour == PrinterBehaviour::readsSlowly)
                wanted = 1024;
            else if (m_behaviour == PrinterBehaviour::readsThenResets || m_behaviour == PrinterBehaviour::readsThenCloses)
                wanted = 1000 - m_taken;
            const auto count = ::recv(int(m_descriptor), chunk, size_t(wanted), 0);
            if (count > 0) {
                m_received->append(chunk, count);
                m_taken += count;
                const bool readAll = m_taken >= m_jobBytes;
                const bool readThousand = m_taken >= 1000;
                if ((m_behaviour == PrinterBehaviour::readsThenResets && readThousand)
                    || (m_behaviour == PrinterBehaviour::readsAllThenResets && readAll)) {
                    finish(true);
                    return;
                }
                if ((m_behaviour == PrinterBehaviour::readsThenCloses && readThousand)
                    || (m_behaviour == PrinterBehaviour::readsAllThenCloses && readAll)) {
                    finish(false);
                    return;
                }
                if (m_behaviour == PrinterBehaviour::readsSlowly) {
                    m_readable.setEnabled(false);
                    m_pause.start(20);
                    if (*m_afterSlowRead)
                        (*m_afterSlowRead)();
                    return;
                }
                continue;
            }
            if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            // The sender closed (or reset): an orderly printer closes too.
            if (m_behaviour == PrinterBehaviour::readsAndNeverCloses) {
                m_readable.setEnabled(false);
                return;
            }
            finish(false);
            return;
        }
    }
    void finish(bool reset)
    {
        m_readable.setEnabled(false);
        if (reset)
            resetConnection(m_descriptor);
        else
            ::close(int(m_descriptor));
        m_descriptor = -1;
        ++*m_closed;
    }

    qintptr m_descriptor;
    PrinterBehaviour m_behaviour;
    qsizetype m_jobBytes;
    QByteArray* m_received;
    int* m_closed;
    const std::function<void()>* m_afterSlowRead;
    qsizetype m_taken = 0;
    QSocketNotifier m_readable;
    QTimer m_pause;
};

// A listener on 127.0.0.1 whose accepted connections behave as told; its
// receive buffer, when given, is set before listening so that connections
// start with it (a printer's own buffer is small).
class LoopbackListener final : public QTcpServer {
public:
    LoopbackListener(PrinterBehaviour behaviour, int receiveBuffer, qsizetype jobBytes)
        : m_behaviour(behaviour)
        , m_jobBytes(jobBytes)
    {
        const int listening = ::socket(AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer > 0)
            ::setsockopt(listening, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int backlog = behaviour == PrinterBehaviour::neverAnswers ? 0 : 16;
        const bool listens = ::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
            && ::listen(listening, backlog) == 0 && setSocketDescriptor(listening);
        EXPECT_TRUE(listens) << "no listener on 127.0.0.1";
        if (behaviour == PrinterBehaviour::neverAnswers) {
            // One connection nobody accepts fills the queue; later ones wait.
            pauseAccepting();
            socklen_t length = sizeof address;
            ::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length);
            const int filler = ::socket(AF_INET, SOCK_STREAM, 0);
            EXPECT_EQ(::connect(filler, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
            m_unread.append(filler);
        }
    }
    ~LoopbackListener() override
    {
        for (const qintptr descriptor : m_unread)
            ::close(int(descriptor));
    }

    QByteArray received;
    int connections = 0;
    int closed = 0;
    std::function<void()> afterSlowRead;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        ++connections;
        switch (m_behaviour) {
        case PrinterBehaviour::hangsUp:
            ::close(int(descriptor));
            ++closed;
            return;
        case PrinterBehaviour::neverReads:
            m_unread.append(descriptor);
            return;
        case PrinterBehaviour::resetsAtOnce:
            resetConnection(descriptor);
            ++closed;
            return;
        default:
            new PrinterConnection(descriptor, m_behaviour, m_jobBytes, &received, &closed, &afterSlowRead, this);
        }
    }

private:
    PrinterBehaviour m_behaviour;
    qsizetype m_jobBytes;
    QList<qintptr> m_unread;
};

// A network receipt printer on 127.0.0.1 that keeps every byte it reads,
// with a receive buffer as small as a printer's (a few KB), so that one
// that stops reading holds up anything longer. jobBytes tells a printer
// that resets after the whole job how long it is.
class LoopbackPrinter {
public:
    static constexpr int printerReceiveBuffer = 4096;

    explicit LoopbackPrinter(PrinterBehaviour behaviour = PrinterBehaviour::reads, qsizetype jobBytes = 0,
                             int receiveBuffer = printerReceiveBuffer)
        : m_server(behaviour, receiveBuffer, jobBytes)
    {
    }

    quint16 port() const { return m_server.serverPort(); }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }
    const QByteArray& received() const { return m_server.received; }
    int connections() const { return m_server.connections; }
    // Runs after each 1 KB a slowly reading printer takes (to move a clock).
    void afterEachSlowRead(std::function<void()> step) { m_server.afterSlowRead = std::move(step); }

    // Lets the printer's side catch up with a client that has finished.
    void waitForClose(int timeoutMs = 3000)
    {
        QElapsedTimer elapsed;
        elapsed.start();
        while ((m_server.connections == 0 || m_server.closed < m_server.connections) && elapsed.elapsed() < timeoutMs)
            processEvents(1);
    }
    // Lets a printer that keeps its side open read what is on its way.
    void waitForBytes(qsizetype count, int timeoutMs = 3000)
    {
        QElapsedTimer elapsed;
        elapsed.start();
        while (m_server.received.size() < count && elapsed.elapsed() < timeoutMs)
            processEvents(1);
    }

private:
    LoopbackListener m_server;
};

// ESC/POS bytes as text that can be checked by eye: printable ASCII as it
// is, every other byte as <HH>, and a line break after each line feed.
inline QString readableEscPos(const QByteArray& bytes)
{
    QString text;
    for (const char byte : bytes) {
        const auto value = uchar(byte);
        if (value >= 0x20 && value < 0x7F && value != '<')
            text += QLatin1Char(char(value));
        else
            text += QLatin1Char('<') + QString::number(value, 16).toUpper().rightJustified(2, QLatin1Char('0')) + QLatin1Char('>');
        if (value == 0x0A)
            text += QLatin1Char('\n');
    }
    return text;
}

// Compares bytes with fixtures/<name>.txt in their readable form. With
// KOBU_UPDATE_FIXTURES set, writes the file instead (check it by hand!).
inline void expectFixture(const QString& name, const QByteArray& bytes)
{
    const QString path = QStringLiteral(KOBU_TEST_SOURCE_DIR "/fixtures/") + name + QStringLiteral(".txt");
    const QString actual = readableEscPos(bytes);
    QFile file(path);
    if (qEnvironmentVariableIsSet("KOBU_UPDATE_FIXTURES")) {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        file.write(actual.toUtf8());
        return;
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    EXPECT_EQ(QString::fromUtf8(file.readAll()), actual) << name.toStdString();
}

} // namespace kobu::test
