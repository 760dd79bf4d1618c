#pragma once

// One connection of a device of the network to kobu-server, spoken to byte
// by byte, plain or over TLS. Each device has a loopback address of its own
// (127.0.0.N), as it would have its own address on the restaurant's network.

#include <QByteArray>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSslSocket>

#include <optional>

namespace kobu::test {

struct Answer {
    int status = 0;
    QString message;
    QJsonObject json;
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

// A message as a client sends it: one masked frame, text unless another
// opcode is given (0x8A: a pong nobody asked for).
inline QByteArray textFrame(const QByteArray& text, char opcode = char(0x81))
{
    QByteArray frame;
    frame += opcode;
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
    RawConnection(int device, quint16 port, int receiveBuffer = 0, bool tls = false)
        : RawConnection(QHostAddress(QStringLiteral("127.0.0.%1").arg(device)), port, receiveBuffer, tls)
    {
        this->device = device;
    }
    RawConnection(const QHostAddress& address, quint16 port, int receiveBuffer = 0, bool tls = false)
        : tls(tls)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] {
            if (reading)
                received += socket.readAll();
        });
        QObject::connect(&socket, &QTcpSocket::disconnected, [this] { closed = true; });
        QObject::connect(&socket, &QTcpSocket::errorOccurred, [this] { closed = true; });
        socket.bind(address);
        // An IPv6 device reaches the server at this machine's IPv6 address.
        const QHostAddress server(address.protocol() == QAbstractSocket::IPv6Protocol ? QHostAddress::LocalHostIPv6
                                                                                       : QHostAddress::LocalHost);
        if (tls) {
            // What is sent before the handshake ends waits for it.
            socket.setPeerVerifyMode(QSslSocket::VerifyNone);
            socket.connectToHostEncrypted(server.toString(), port);
        } else {
            socket.connectToHost(server, port);
        }
        // Only now: the socket under the TLS one, which takes these, is
        // made by the connecting.
        if (receiveBuffer > 0) {
            socket.setReadBufferSize(receiveBuffer);
            socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, receiveBuffer);
        }
    }
    void send(const QByteArray& bytes) { socket.write(bytes); }
    bool connected() const { return socket.state() == QAbstractSocket::ConnectedState; }
    // Connected, and over TLS past the handshake.
    bool ready() const { return connected() && (!tls || socket.isEncrypted()); }
    // Everything sent went to the network.
    bool allSent() const { return socket.bytesToWrite() == 0 && socket.encryptedBytesToWrite() == 0; }
    void startReading()
    {
        reading = true;
        if (socket.isOpen())
            received += socket.readAll();
    }
    // The WebSocket handshake was answered (read or not).
    bool upgraded() { return received.startsWith("HTTP/1.1 101") || socket.peek(12) == "HTTP/1.1 101"; }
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
        answer.json = QJsonDocument::fromJson(received.mid(end + 4, length)).object();
        answer.message = answer.json.value(QStringLiteral("message")).toString();
        received.remove(0, end + 4 + length);
        return answer;
    }

    int device = 0;
    int role = 0; // which of its device's connections, where they differ
    bool tls = false;
    QSslSocket socket;
    QByteArray received;
    bool reading = true;
    bool closed = false;
    int sent = 0;
};

} // namespace kobu::test
