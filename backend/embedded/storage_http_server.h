#pragma once

#include "backend/http/http_server.h"

#include <QByteArray>
#include <QIODevice>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace kobu {

// A stored object as the public address serves it: its file, open.
struct ServedObject {
    bool found = false;
    std::shared_ptr<QIODevice> file;
    qint64 size = 0;
    QByteArray contentType;
    qint64 maxAgeSeconds = 3600;
};

// The read-only HTTP/1.1 server of the storage bucket on 127.0.0.1: the
// routes of GET and HEAD on the shared server core, with its deadlines.
// Bodies up to the upload limit are passed over without being kept;
// larger ones are refused.
class StorageHttpServer : public QObject {
    Q_OBJECT
public:
    // Gives the object for a path of the bucket (already checked as safe).
    using Lookup = std::function<QCoro::Task<ServedObject>(QString path)>;

    StorageHttpServer(QString urlPrefix, qint64 maximumBodyBytes, Lookup lookup, QObject* parent = nullptr);

    // Listens on 127.0.0.1; false when the port is taken.
    bool listen(quint16 port);
    void close() { m_http.close(); }
    quint16 port() const { return m_http.port(); }

private:
    QCoro::Task<HttpResponse> answer(HttpRequest request);

    QString m_urlPrefix;
    Lookup m_lookup;
    HttpServer m_http;
};

} // namespace kobu
