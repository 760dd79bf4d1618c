#include "backend/embedded/embedded_storage.h"

#include "backend/embedded/embedded_backend.h"
#include "backend/embedded/next_turn.h"
#include "backend/embedded/procedure_support.h"
#include "backend/embedded/store.h"
#include "platform/preferences.h"

#include <QAbstractHttpServer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>

namespace kobu {

namespace {

const QString urlPrefix = QStringLiteral("/storage/v1/object/public/");
const QString portKey = QStringLiteral("storage/port");

BackendError storageError(const QString& message)
{
    return BackendError(message, QString::fromLatin1(errorcode::refused));
}

QString filePath(const QString& root, const QString& path)
{
    return QDir(root).filePath(EmbeddedStorage::bucketName() + QLatin1Char('/') + path);
}

// Uploads and removals: admins and managers of the restaurant the path starts with.
void checkWriter(StoreTransaction& transaction, const QString& path)
{
    const QString restaurantId = path.section(QLatin1Char('/'), 0, 0);
    if (!callerHolds(transaction.caller(), restaurantId, role::admin | role::manager))
        throw storageError(QStringLiteral("new row violates row-level security policy for the storage bucket"));
}

} // namespace

bool isSafeStoragePath(const QString& path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QLatin1Char('\\')) || path.contains(QLatin1Char(':'))
        || path.contains(QChar(0)))
        return false;
    for (const QString& segment : path.split(QLatin1Char('/'))) {
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String(".."))
            return false;
    }
    return true;
}

class StorageHttpServer : public QAbstractHttpServer {
public:
    explicit StorageHttpServer(const EmbeddedStorage& storage)
        : m_storage(storage)
    {
    }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override
    {
        QHttpServerResponder responder = makeResponder(request, socket);
        const bool head = request.method() == QHttpServerRequest::Method::Head;
        if (request.method() != QHttpServerRequest::Method::Get && !head) {
            responder.write(QHttpServerResponder::StatusCode::MethodNotAllowed);
            return true;
        }
        const QString urlPath = request.url().path(QUrl::FullyDecoded);
        const QString bucketPrefix = urlPrefix + EmbeddedStorage::bucketName() + QLatin1Char('/');
        const QString path = urlPath.startsWith(bucketPrefix) ? urlPath.mid(bucketPrefix.size()) : QString();
        const EmbeddedStorage::Served served = isSafeStoragePath(path) ? m_storage.serve(path) : EmbeddedStorage::Served();
        if (!served.found) {
            responder.write(QByteArray("Object not found"), QByteArray("text/plain"), QHttpServerResponder::StatusCode::NotFound);
            return true;
        }
        const QByteArray cache = QByteArray("max-age=") + served.cacheControl.toLatin1();
        responder.write(head ? QByteArray() : served.bytes,
                        {{"Content-Type", served.contentType.toLatin1()}, {"Cache-Control", cache}});
        return true;
    }
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override
    {
        makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
    }

private:
    const EmbeddedStorage& m_storage;
};

EmbeddedStorage::EmbeddedStorage(EmbeddedBackend& backend)
    : Storage(&backend)
    , m_backend(backend)
{
    if (backend.path() == QLatin1String(":memory:")) {
        m_scratch = std::make_unique<QTemporaryDir>();
        m_root = m_scratch->path();
    } else {
        const QFileInfo database(backend.path());
        m_root = database.absoluteDir().filePath(database.completeBaseName() + QStringLiteral("-storage"));
    }
}

EmbeddedStorage::~EmbeddedStorage() = default;

QString EmbeddedStorage::root() const { return m_root; }

void EmbeddedStorage::ensureServing() const
{
    if (m_server)
        return;
    const QVariant rows = m_backend.runAsStoreNow([](StoreTransaction& transaction, const QVariantMap&) -> QVariant {
        QVariantList list;
        StoreStatement query = transaction.sql(QStringLiteral("SELECT path, content_type, cache_control FROM storage_objects WHERE bucket = ?"),
                                          {EmbeddedStorage::bucketName()});
        while (query.next())
            list.append(QVariantList{query.value(0), query.value(1), query.value(2)});
        return list;
    });
    for (const QVariant& row : rows.toList()) {
        const QVariantList values = row.toList();
        m_meta.insert(values.value(0).toString(), Meta{values.value(1).toString(), values.value(2).toString()});
    }
    m_server = std::make_unique<StorageHttpServer>(*this);
    // The same port as last time when it is free, since rows keep the URLs.
    const bool remembers = !m_scratch;
    const quint16 wanted = remembers ? quint16(preferences().value(portKey).toUInt()) : 0;
    m_port = m_server->listen(QHostAddress::LocalHost, wanted);
    if (m_port == 0 && wanted != 0)
        m_port = m_server->listen(QHostAddress::LocalHost, 0);
    if (remembers && m_port != 0)
        preferences().setValue(portKey, m_port);
}

EmbeddedStorage::Served EmbeddedStorage::serve(const QString& path) const
{
    Served served;
    const auto meta = m_meta.constFind(path);
    if (meta == m_meta.constEnd())
        return served;
    QFile file(filePath(m_root, path));
    if (!file.open(QIODevice::ReadOnly))
        return served;
    served.bytes = file.readAll();
    served.contentType = meta->contentType.isEmpty() ? QStringLiteral("application/octet-stream") : meta->contentType;
    served.cacheControl = meta->cacheControl.isEmpty() ? QStringLiteral("3600") : meta->cacheControl;
    served.found = true;
    return served;
}

QString EmbeddedStorage::publicUrl(const QString& bucket, const QString& path) const
{
    ensureServing();
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(path, "/"));
    return QStringLiteral("http://127.0.0.1:%1%2%3/%4")
        .arg(m_port)
        .arg(urlPrefix, QString::fromLatin1(QUrl::toPercentEncoding(bucket)), encoded);
}

QCoro::Task<QString> EmbeddedStorage::upload(const QString& bucket, const QString& path, const QByteArray& bytes,
                                             const UploadOptions& options)
{
    std::optional<BackendError> refused;
    if (bucket != bucketName())
        refused = storageError(QStringLiteral("Bucket not found"));
    else if (!isSafeStoragePath(path))
        refused = storageError(QStringLiteral("Invalid key: %1").arg(path));
    else if (bytes.size() > maximumBytes)
        refused = storageError(QStringLiteral("The object exceeded the maximum allowed size"));
    if (refused) {
        co_await nextTurn();
        throw *refused;
    }
    QCoro::Task<QString> work = uploadChecked(path, bytes, options);
    const QString stored = co_await std::move(work);
    co_return stored;
}

QCoro::Task<QString> EmbeddedStorage::uploadChecked(QString path, QByteArray bytes, UploadOptions options)
{
    const QString objectPath = std::move(path);
    const QString contentType = options.contentType;
    const QString cacheControl = options.cacheControl;
    QPointer<EmbeddedStorage> self(this);
    QCoro::Task<QVariant> work = m_backend.runAsSessionUser(
        [](StoreTransaction& transaction, const QVariantMap& args) -> QVariant {
            const QString target = args.value(QStringLiteral("path")).toString();
            const QByteArray data = args.value(QStringLiteral("bytes")).toByteArray();
            checkWriter(transaction, target);
            StoreStatement existing = transaction.sql(QStringLiteral("SELECT id FROM storage_objects WHERE bucket = ? AND path = ?"),
                                                 {EmbeddedStorage::bucketName(), target});
            const QString sha = QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
            const QVariantList values{args.value(QStringLiteral("type")), args.value(QStringLiteral("cache")), qint64(data.size()), sha,
                                      transaction.now()};
            if (existing.next()) {
                if (!args.value(QStringLiteral("upsert")).toBool())
                    throw storageError(QStringLiteral("The resource already exists"));
                transaction.sql(QStringLiteral("UPDATE storage_objects SET content_type = ?, cache_control = ?, size = ?, sha256 = ?, "
                                               "updated_at = ? WHERE id = ?"),
                                QVariantList(values) << existing.value(0));
            } else {
                transaction.sql(QStringLiteral("INSERT INTO storage_objects (content_type, cache_control, size, sha256, updated_at, "
                                               "created_at, id, bucket, path) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                                QVariantList(values) << transaction.now() << QUuid::createUuid().toString(QUuid::WithoutBraces)
                                                     << EmbeddedStorage::bucketName() << target);
            }
            const QString file = filePath(args.value(QStringLiteral("root")).toString(), target);
            QDir().mkpath(QFileInfo(file).absolutePath());
            QSaveFile out(file);
            if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit())
                throw storageError(QStringLiteral("Could not store the file."));
            return target;
        },
        {{QStringLiteral("path"), objectPath},
         {QStringLiteral("bytes"), bytes},
         {QStringLiteral("type"), contentType},
         {QStringLiteral("cache"), cacheControl},
         {QStringLiteral("upsert"), options.upsert},
         {QStringLiteral("root"), m_root}});
    const QVariant stored = co_await std::move(work);
    if (self)
        self->m_meta.insert(objectPath, Meta{contentType, cacheControl});
    co_return stored.toString();
}

QCoro::Task<> EmbeddedStorage::remove(const QString& bucket, const QStringList& paths)
{
    std::optional<BackendError> refused;
    if (bucket != bucketName())
        refused = storageError(QStringLiteral("Bucket not found"));
    for (const QString& path : paths) {
        if (!refused && !isSafeStoragePath(path))
            refused = storageError(QStringLiteral("Invalid key: %1").arg(path));
    }
    if (refused) {
        co_await nextTurn();
        throw *refused;
    }
    QCoro::Task<> work = removeChecked(paths);
    co_await std::move(work);
}

QCoro::Task<> EmbeddedStorage::removeChecked(QStringList paths)
{
    const QStringList targets = std::move(paths);
    QPointer<EmbeddedStorage> self(this);
    QCoro::Task<QVariant> work = m_backend.runAsSessionUser(
        [](StoreTransaction& transaction, const QVariantMap& args) -> QVariant {
            const QString root = args.value(QStringLiteral("root")).toString();
            const QStringList list = args.value(QStringLiteral("paths")).toStringList();
            for (const QString& target : list)
                checkWriter(transaction, target);
            for (const QString& target : list) {
                transaction.sql(QStringLiteral("DELETE FROM storage_objects WHERE bucket = ? AND path = ?"), {EmbeddedStorage::bucketName(), target});
                QFile::remove(filePath(root, target));
            }
            return {};
        },
        {{QStringLiteral("paths"), targets}, {QStringLiteral("root"), m_root}});
    co_await std::move(work);
    if (self) {
        for (const QString& target : targets)
            self->m_meta.remove(target);
    }
}

} // namespace kobu
