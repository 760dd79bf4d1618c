#pragma once

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace kobu::test {

// A network receipt printer on 127.0.0.1 for a CUPS queue to print to
// (through CUPS's socket backend): every byte it is sent, read independently
// of our code.
class CapturingPrinter {
public:
    CapturingPrinter()
    {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                ++connections;
                QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] { received += socket->readAll(); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString deviceUri() const { return QStringLiteral("socket://127.0.0.1:%1").arg(m_server.serverPort()); }

    QByteArray received;
    int connections = 0;

private:
    QTcpServer m_server;
};

} // namespace kobu::test
