/*
 * Serves canned HTTP replies on the loopback address and gives tests the client side too: a
 * blocking GET and a port with no listener. Bytes from a socket gather in m_pending until the
 * request headers are whole, then one reply goes out, chosen by path first and by the default
 * otherwise. The server works through Qt signals, so nothing is answered until the test lets
 * events run; httpGet does so with its own loop.
 */
#pragma once

#include <QByteArray>
#include <QHash>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace kobu::test {

// A web server on 127.0.0.1 that answers every request with one status and
// body (or a per-path answer), and counts the requests.
class LoopbackWebServer {
public:
    LoopbackWebServer(int status, QByteArray body)
        : m_status(status)
        , m_body(std::move(body))
    {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] { answer(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    // Answers requests for this path differently.
    void route(const QString& path, int status, QByteArray body) { m_routes.insert(path, {status, std::move(body)}); }

    QString url(const QString& path = QStringLiteral("/logo.png")) const
    {
        // The path goes in last, so a percent escape in it, such as %20, is not taken for a place
        // marker.
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    int requests() const { return m_requests; }

private:
    void answer(QTcpSocket* socket)
    {
        m_pending[socket] += socket->readAll();
        const QByteArray& request = m_pending[socket];
        // Headers may come in several pieces, so wait for the blank line that ends them. A request
        // body is not waited for, and the property keeps later bytes from being answered or
        // counted again.
        if (!request.contains("\r\n\r\n") || socket->property("answered").toBool())
            return;
        socket->setProperty("answered", true);
        ++m_requests;
        // The second word of "GET /a?x=1 HTTP/1.1" is the whole target, so a route for "/a" does
        // not match it.
        const QString path = QString::fromLatin1(request.split(' ').value(1));
        const auto routed = m_routes.constFind(path);
        const int status = routed != m_routes.constEnd() ? routed->first : m_status;
        const QByteArray body = routed != m_routes.constEnd() ? routed->second : m_body;
        socket->write(QByteArray("HTTP/1.1 ") + QByteArray::number(status) + " X\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        // Closes only after the bytes just written have gone out.
        socket->disconnectFromHost();
        m_pending.remove(socket);
    }

    QTcpServer m_server;
    int m_status;
    QByteArray m_body;
    QHash<QString, std::pair<int, QByteArray>> m_routes;
    QHash<QTcpSocket*, QByteArray> m_pending;
    int m_requests = 0;
};

// What a GET of the address answered.
struct HttpAnswer {
    int status = 0;
    QByteArray contentType;
    QByteArray body;
};

inline HttpAnswer httpGet(const QString& url)
{
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(url)));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    HttpAnswer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->rawHeader("Content-Type"),
                      reply->readAll()};
    delete reply;
    return answer;
}

// A port on 127.0.0.1 where nothing listens.
inline quint16 closedLoopbackPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    // Read before close(), after which the port reads as 0.
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace kobu::test
