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
    neverReads, // accepts and never reads nor closes
    hangsUp, // closes at once
    resetsAtOnce, // accepts and resets the connection
    readsThenResets, // reads 1,000 bytes, then resets
};

// Closes a connection with a reset instead of an orderly close.
inline void resetConnection(qintptr descriptor)
{
    const linger abortive {1, 0};
    ::setsockopt(int(descriptor), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    ::close(int(descriptor));
}

// A listener that hands each connection on as a socket, keeps only its
// descriptor so that nobody ever reads what arrives, or hangs up at once.
class LoopbackListener final : public QTcpServer {
public:
    explicit LoopbackListener(PrinterBehaviour behaviour)
        : m_behaviour(behaviour)
    {
    }
    ~LoopbackListener() override
    {
        for (const qintptr descriptor : m_unread)
            ::close(int(descriptor));
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        if (m_behaviour == PrinterBehaviour::hangsUp) {
            ::close(int(descriptor));
            return;
        }
        if (m_behaviour == PrinterBehaviour::neverReads) {
            m_unread.append(descriptor);
            return;
        }
        if (m_behaviour == PrinterBehaviour::resetsAtOnce) {
            resetConnection(descriptor);
            return;
        }
        auto* socket = new QTcpSocket(this);
        if (m_behaviour == PrinterBehaviour::readsThenResets) {
            // Reads byte by byte so that no more than 1,000 are taken.
            socket->setReadBufferSize(1);
            socket->setSocketDescriptor(descriptor);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                int taken = socket->property("taken").toInt();
                while (taken < 1000 && !socket->read(1).isEmpty())
                    ++taken;
                socket->setProperty("taken", taken);
                if (taken >= 1000) {
                    const qintptr own = socket->socketDescriptor();
                    const linger abortive {1, 0};
                    ::setsockopt(int(own), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
                    socket->abort();
                }
            });
            return;
        }
        socket->setSocketDescriptor(descriptor);
        addPendingConnection(socket);
    }

private:
    PrinterBehaviour m_behaviour;
    QList<qintptr> m_unread;
};

// A network receipt printer on 127.0.0.1 that keeps every byte it is sent,
// or, when it does not read, lets them pile up in the system's buffers.
class LoopbackPrinter {
public:
    explicit LoopbackPrinter(PrinterBehaviour behaviour = PrinterBehaviour::reads)
        : m_server(behaviour)
    {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                ++m_connections;
                QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] { m_received += socket->readAll(); });
                QObject::connect(socket, &QTcpSocket::disconnected, [this, socket] {
                    m_received += socket->readAll();
                    ++m_closed;
                });
            }
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }
    const QByteArray& received() const { return m_received; }
    int connections() const { return m_connections; }

    // Lets the printer's side catch up with a client that has finished.
    void waitForClose(int timeoutMs = 3000)
    {
        QElapsedTimer elapsed;
        elapsed.start();
        while ((m_connections == 0 || m_closed < m_connections) && elapsed.elapsed() < timeoutMs)
            processEvents(1);
    }

private:
    LoopbackListener m_server;
    QByteArray m_received;
    int m_connections = 0;
    int m_closed = 0;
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
