#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <QCoro/QCoroTask>

#include <functional>

class QTcpSocket;

namespace kobu {

// A stored object as the public address serves it.
struct ServedObject {
    bool found = false;
    QByteArray bytes;
    QByteArray contentType;
    qint64 maxAgeSeconds = 3600;
};

// The read-only HTTP/1.1 server of the storage bucket on 127.0.0.1. It reads
// at most the request line and headers (16 KB) into memory, passes over
// bodies up to the upload limit without keeping them, refuses larger ones,
// and closes a connection left idle for 30 seconds.
class StorageHttpServer : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 maximumHeadBytes = 16 * 1024;
    static constexpr int idleTimeoutMs = 30 * 1000;
    // Gives the object for a path of the bucket (already checked as safe).
    using Lookup = std::function<QCoro::Task<ServedObject>(QString path)>;

    StorageHttpServer(QString urlPrefix, qint64 maximumBodyBytes, Lookup lookup, QObject* parent = nullptr);
    ~StorageHttpServer() override;

    // Listens on 127.0.0.1; false when the port is taken.
    bool listen(quint16 port);
    void close() { m_server.close(); }
    quint16 port() const;

private:
    struct Connection;
    void accept();
    void readFrom(Connection* connection);
    QCoro::Task<> answer(QTcpSocket* socket, QString method, QString target, bool closeAfter);
    void refuse(Connection* connection, int status, const QByteArray& reason);
    void drop(Connection* connection);

    QTcpServer m_server;
    QString m_urlPrefix;
    qint64 m_maximumBodyBytes;
    Lookup m_lookup;
    QHash<QTcpSocket*, Connection*> m_connections;
};

} // namespace kobu
