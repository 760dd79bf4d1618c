#pragma once

#include "backend/client/storage.h"

namespace kobu {

class RemoteBackend;

// The bucket kept by kobu-server: uploads and removals are calls made as
// the session's user under the store's rules; public addresses point at
// the server, which serves the objects to every terminal.
class RemoteStorage : public Storage {
    Q_OBJECT
public:
    explicit RemoteStorage(RemoteBackend& backend);

    QCoro::Task<QString> upload(const QString& bucket, const QString& path, const QByteArray& bytes,
                                const UploadOptions& options) override;
    QCoro::Task<> remove(const QString& bucket, const QStringList& paths) override;
    QString publicUrl(const QString& bucket, const QString& path) const override;

private:
    RemoteBackend& m_backend;
};

} // namespace kobu
