#pragma once

#include "backend/client/storage.h"

#include <QHash>

#include <memory>

class QTemporaryDir;

namespace kobu {

class EmbeddedBackend;
class StorageHttpServer;

// The one public bucket, kept as files under the store's data folder and
// served read-only over HTTP on 127.0.0.1, so public URLs are http addresses.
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

    // The folder holding the files.
    QString root() const;
    // What the HTTP server answers for a path of the bucket; empty when unknown.
    struct Served {
        QByteArray bytes;
        QString contentType;
        QString cacheControl;
        bool found = false;
    };
    Served serve(const QString& path) const;

private:
    struct Meta {
        QString contentType;
        QString cacheControl;
    };
    void ensureServing() const;
    QCoro::Task<QString> uploadChecked(QString path, QByteArray bytes, UploadOptions options);
    QCoro::Task<> removeChecked(QStringList paths);

    EmbeddedBackend& m_backend;
    std::unique_ptr<QTemporaryDir> m_scratch;
    QString m_root;
    mutable std::unique_ptr<StorageHttpServer> m_server;
    mutable quint16 m_port = 0;
    mutable QHash<QString, Meta> m_meta;
};

// Whether a path may name an object: relative, no "." or ".." segments,
// no empty segments or backslashes.
bool isSafeStoragePath(const QString& path);

} // namespace kobu
