/*
 * Turns bucket uploads and removals into calls sent through the backend, which keeps them in turn
 * with its other calls, and builds public object addresses locally without asking the server.
 */
#include "backend/remote/remote_storage.h"

#include "backend/embedded/embedded_storage.h"
#include "backend/embedded/next_turn.h"
#include "backend/remote/remote_backend.h"
#include "backend/remote/wire_format.h"

#include <QUrl>

namespace kobu {

RemoteStorage::RemoteStorage(RemoteBackend& backend)
    : Storage(&backend)
    , m_backend(backend)
{
}

QCoro::Task<QString> RemoteStorage::upload(const QString& bucket, const QString& path, const QByteArray& bytes,
                                           const UploadOptions& options)
{
    // Refused here as the server would, without sending the bytes.
    if (bytes.size() > EmbeddedStorage::maximumBytes) {
        co_await nextTurn();
        throw BackendError(QStringLiteral("The object exceeded the maximum allowed size"), QString::fromLatin1(errorcode::refused));
    }
    RemoteBackend::Call call;
    call.path = QStringLiteral("storage/object");
    // Encoded first because QUrlQuery reads percent sequences in what it is given: a name holding
    // "%41" goes in as "%2541" and is not taken for "A".
    call.query.addQueryItem(QStringLiteral("bucket"), QString::fromLatin1(QUrl::toPercentEncoding(bucket)));
    call.query.addQueryItem(QStringLiteral("path"), QString::fromLatin1(QUrl::toPercentEncoding(path)));
    call.query.addQueryItem(QStringLiteral("cacheControl"), QString::fromLatin1(QUrl::toPercentEncoding(options.cacheControl)));
    call.query.addQueryItem(QStringLiteral("upsert"), options.upsert ? QStringLiteral("true") : QStringLiteral("false"));
    call.body = bytes;
    // Replaces the default limit of 2 * 1024 * 1024 = 2097152 bytes meant for ordinary calls.
    call.maximumBody = EmbeddedStorage::maximumBytes;
    call.contentType = options.contentType.toLatin1();
    QCoro::Task<QVariantMap> sent = m_backend.send(std::move(call));
    // The reference parameters have all been read by now; nothing after this suspension may use
    // them, as the caller's objects may be gone.
    const QVariantMap answer = co_await std::move(sent);
    // Empty when the answer has no path.
    co_return answer.value(QStringLiteral("path")).toString();
}

QCoro::Task<> RemoteStorage::remove(const QString& bucket, const QStringList& paths)
{
    RemoteBackend::Call call;
    call.path = QStringLiteral("storage/remove");
    // The whole list goes in one call, even when empty.
    call.body = wire::toJson(QVariantMap{{QStringLiteral("bucket"), bucket}, {QStringLiteral("paths"), paths}});
    QCoro::Task<QVariantMap> sent = m_backend.send(std::move(call));
    co_await std::move(sent);
}

QString RemoteStorage::publicUrl(const QString& bucket, const QString& path) const
{
    // The three texts must go in with one arg() call: chained calls would take the "%20" of an
    // encoded space for a place marker. Slashes stay in the path ("a b/c.png" gives "a%20b/c.png")
    // but are encoded in the bucket.
    return QStringLiteral("%1/storage/v1/object/public/%2/%3")
        .arg(m_backend.address(), QString::fromLatin1(QUrl::toPercentEncoding(bucket)),
             QString::fromLatin1(QUrl::toPercentEncoding(path, "/")));
}

} // namespace kobu
