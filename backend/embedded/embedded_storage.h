#pragma once

#include "backend/client/storage.h"
#include "backend/embedded/access_rules.h"
#include "backend/embedded/storage_http_server.h"

#include <QTimer>

#include <memory>

class QTemporaryDir;

namespace kobu {

class EmbeddedBackend;
class StoreTransaction;

// What pictures may take of the disk (0: no limit).
struct StorageLimits {
    // All the pictures of one restaurant together.
    qint64 restaurantBytes = 0;
    // Free space kept on the disks of the database and the pictures, so
    // that orders can still be written when pictures have taken the rest.
    qint64 reserveBytes = 0;
};

// The one public bucket, kept as files under the store's data folder and
// served read-only over HTTP on 127.0.0.1, so public URLs are http addresses.
// Rows keep those addresses, so a file database serves on the same port at
// every start: its remembered storage port.
class EmbeddedStorage : public Storage {
    Q_OBJECT
public:
    static constexpr qint64 maximumBytes = 15 * 1024 * 1024;
    static QString bucketName() { return QStringLiteral("restaurant-menu-images"); }

    explicit EmbeddedStorage(EmbeddedBackend& backend);
    ~EmbeddedStorage() override;

    QCoro::Task<QString> upload(const QString& bucket, const QString& path, const QByteArray& bytes,
                                const UploadOptions& options) override;
    QCoro::Task<> remove(const QString& bucket, const QStringList& paths) override;
    QString publicUrl(const QString& bucket, const QString& path) const override;
    // The same for a given user (kobu-server's callers).
    QCoro::Task<QString> uploadAs(Actor actor, QString bucket, QString path, QByteArray bytes, UploadOptions options);
    QCoro::Task<> removeAs(Actor actor, QString bucket, QStringList paths);
    // An object of the bucket as its public address serves it.
    QCoro::Task<ServedObject> servedObject(const QString& path);

    // For the uploads from now on.
    void setLimits(StorageLimits limits) { m_limits = limits; }
    // The folder holding the files.
    QString root() const;
    // Starts the HTTP server on the remembered port (choosing and remembering
    // one the first time). While another program holds the port, which on
    // the same database serves the same folder, it tries again every second.
    void startServing() const;

    // "image/jpeg", "image/png" or "image/webp" by the first bytes; empty
    // for anything else.
    static QString imageTypeOf(const QByteArray& bytes);

private:
    void tryListen() const;
    QCoro::Task<QString> uploadChecked(Actor actor, QString path, QByteArray bytes, UploadOptions options);
    QCoro::Task<> removeChecked(Actor actor, QStringList paths);

    EmbeddedBackend& m_backend;
    std::unique_ptr<QTemporaryDir> m_scratch;
    QString m_root;
    StorageLimits m_limits;
    mutable std::unique_ptr<StorageHttpServer> m_server;
    mutable QTimer m_retry;
    mutable quint16 m_port = 0;
    mutable bool m_warned = false;
};

// Whether a path may name an object: relative, no "." or ".." segments,
// no empty segments or backslashes.
bool isSafeStoragePath(const QString& path);

// The storage port the database remembers; 0 before the first start.
quint16 rememberedStoragePort(StoreTransaction& transaction);
// Sets the remembered port and moves the image addresses rows keep to it;
// the server moves at the next start. Gives the number of rows moved.
int moveStoragePort(StoreTransaction& transaction, quint16 port);

} // namespace kobu
