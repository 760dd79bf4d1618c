#pragma once

// One connection of a device of the network to kobu-server, spoken to byte
// by byte. Each device has a loopback address of its own (127.0.0.N), as it
// would have its own address on the restaurant's network.

#include <QByteArray>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTcpSocket>

#include <optional>

namespace kobu::test {

struct Answer {
    int status = 0;
    QString message;
};

inline QByteArray requestHead(const QByteArray& path, qint64 length, const QByteArray& token = {})
{
    QByteArray head = "POST /v1/" + path + " HTTP/1.1\r\nHost: kobu\r\nContent-Type: application/json\r\nContent-Length: "
                      + QByteArray::number(length) + "\r\n";
    if (!token.isEmpty())
        head += "Authorization: Bearer " + token + "\r\n";
    return head + "\r\n";
}

// A WebSocket upgrade request for the change events, with the session in it
// when a token is given.
inline QByteArray eventUpgrade(const QByteArray& token = {})
{
    QByteArray head = "GET /v1/events?client=device HTTP/1.1\r\nHost: kobu\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
    if (!token.isEmpty())
        head += "Authorization: Bearer " + token + "\r\n";
    return head + "\r\n";
}

// A text message as a client sends it: one masked frame.
inline QByteArray textFrame(const QByteArray& text)
{
    QByteArray frame;
    frame += char(0x81);
    if (text.size() < 126) {
        frame += char(0x80 | text.size());
    } else {
        frame += char(0x80 | 126);
        frame += char((text.size() >> 8) & 0xFF);
        frame += char(text.size() & 0xFF);
    }
    const quint32 mask = QRandomGenerator::global()->generate();
    const char key[4] = {char(mask >> 24), char(mask >> 16), char(mask >> 8), char(mask)};
    frame.append(key, 4);
    for (qsizetype i = 0; i < text.size(); ++i)
        frame += char(text.at(i) ^ key[i % 4]);
    return frame;
}

class RawConnection {
public:
    // receiveBuffer above 0: the system keeps that little for it unread,
    // and nothing is read while reading is off.
    RawConnection(int device, quint16 port, int receiveBuffer = 0)
        : RawConnection(QHostAddress(QStringLiteral("127.0.0.%1").arg(device)), port, receiveBuffer)
    {
        this->device = device;
    }
    RawConnection(const QHostAddress& address, quint16 port, int receiveBuffer = 0)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] {
            if (reading)
                received += socket.readAll();
        });
        QObject::connect(&socket, &QTcpSocket::disconnected, [this] { closed = true; });
        QObject::connect(&socket, &QTcpSocket::errorOccurred, [this] { closed = true; });
        socket.bind(address);
        if (receiveBuffer > 0) {
            socket.setReadBufferSize(receiveBuffer);
            socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, receiveBuffer);
        }
        socket.connectToHost(QHostAddress::LocalHost, port);
    }
    void send(const QByteArray& bytes) { socket.write(bytes); }
    bool connected() const { return socket.state() == QAbstractSocket::ConnectedState; }
    void startReading()
    {
        reading = true;
        received += socket.readAll();
    }
    // The WebSocket handshake was answered.
    bool upgraded() const { return received.startsWith("HTTP/1.1 101"); }
    // The next whole answer received, read by hand.
    std::optional<Answer> takeAnswer()
    {
        const qsizetype end = received.indexOf("\r\n\r\n");
        if (end < 0)
            return std::nullopt;
        const QByteArray head = received.left(end).toLower();
        const qsizetype at = head.indexOf("content-length:");
        const qint64 length = at < 0 ? 0 : head.mid(at + 15, head.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
        if (received.size() < end + 4 + length)
            return std::nullopt;
        Answer answer;
        answer.status = received.mid(9, 3).toInt();
        answer.message = QJsonDocument::fromJson(received.mid(end + 4, length)).object().value(QStringLiteral("message")).toString();
        received.remove(0, end + 4 + length);
        return answer;
    }

    int device = 0;
    QTcpSocket socket;
    QByteArray received;
    bool reading = true;
    bool closed = false;
    int sent = 0;
};

} // namespace kobu::test
